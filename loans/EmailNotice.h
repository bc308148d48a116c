// The e-mail notice dialog: one message per borrower address, filled from a
// template with the borrower's rows (loans, reservations, fines) and sent
// through the server's mail transport one by one.
#pragma once

#include "ClientDataSet.h"
#include "NoticeTemplates.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

// What the opener of a notice dialog sets: the rows (all, or the current
// one) and which notice they are for.
struct TNoticeFields {
    // The rows to write to; the data module's second scratch set when none is given.
    TClientDataSet *ADataSet = nullptr;
    bool SendAll = false, IsBorrowers = false, IsReservation = false, IsFine = false, IsFineSummary = false;
    int LoanMode = lmNone, FineMode = fmAll;

    TNoticeKind Kind() const;
};

class TEmailDlg3 : public QDialog, public TNoticeFields {
    Q_OBJECT
    Q_PROPERTY(bool SendAll MEMBER SendAll)
    Q_PROPERTY(bool IsBorrowers MEMBER IsBorrowers)
    Q_PROPERTY(bool IsReservation MEMBER IsReservation)
    Q_PROPERTY(bool IsFine MEMBER IsFine)
    Q_PROPERTY(bool IsFineSummary MEMBER IsFineSummary)
    Q_PROPERTY(int LoanMode MEMBER LoanMode)
    Q_PROPERTY(int FineMode MEMBER FineMode)
    Q_PROPERTY(QString BorIdno MEMBER BorIdno)
    Q_PROPERTY(TClientDataSet *ADataSet MEMBER ADataSet)
    Q_PROPERTY(QString FixedSubject MEMBER FixedSubject)
    Q_PROPERTY(QString FixedBody MEMBER FixedBody)
public:
    explicit TEmailDlg3(QWidget *parent = nullptr);

    QString BorIdno;
    QStringList SelectedLst;
    // A message that is not a notice (the desk's receipt): its subject and
    // text as given, and no template to choose.
    QString FixedSubject, FixedBody;

    QComboBox *ComboBox1;
    QLineEdit *EditSubject;
    QPlainTextEdit *Memo1, *Memo2;
    QCheckBox *CheckBox1;
    QTreeWidget *ListView1; // check, Email Address, Name, Email Last Sent, Result
    QPushButton *ButtonSend, *BtnCancel, *Button1, *Button2, *CloseBtn;
    QLabel *StatusText, *CountText;

    QList<TNoticeRecipient> Recipients; // one per line of ListView1
    int SentCount = 0, FailedCount = 0;

    // Fills the dialog; the first show runs it.
    void Prepare();

public slots:
    void ComboBox1Click();
    void Button1Click();
    void Button2Click();
    void ButtonSendClick();
    void BtnCancelClick();

protected:
    void showEvent(QShowEvent *e) override;

private:
    bool FPrepared = false, FStop = false;
};

// Registers the dialog under its class name.
void RegisterEmailNotice();
