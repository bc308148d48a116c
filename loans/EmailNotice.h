// The e-mail notice dialog: one message per borrower address, filled from a
// template with the borrower's rows (loans, reservations, fines) and sent
// through the server's mail transport one by one.
#pragma once

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class TClientDataSet;

enum TLoanMode { lmNone, lmOverdue, lmOutstanding };
enum TFineMode { fmAll, fmFines, fmPayments };

// One recipient line: the stored e-mail column of the first borrower with it.
struct TNoticeRecipient {
    QString Email, Name, LastSent, BorIdno, Barcode;
};

// The borrower's address as up to three lines: ADDRESS1, ADDRESS2 and
// "CITY, STATE ZIP"; empty lines dropped.
QStringList BorrowerAddress(const QString &borIdno);

struct TNoticeKind {
    TLoanMode LoanMode = lmNone;
    TFineMode FineMode = fmAll;
    bool IsReservation = false, IsFine = false, IsFineSummary = false, IsBorrowers = false;
    // Printed notices: rows belong to the borrower by BOR_IDNO, item lines carry no author.
    bool Printed = false;
};

// A notice template: line 1 the subject, the rest the body (hasBody: there
// was a second line); false when the file cannot be read or is empty.
bool ReadNoticeTemplate(const QString &path, QString &subject, QStringList &body, bool &hasBody);

// The recipient's body: markers replaced, the recipient's rows of ds listed
// at <ITEM_LIST> and <FINE_LIST>, the borrower's address at <ADDRESS>. Rows
// belong to the recipient when their e-mail column matches its address
// ignoring case and outer blanks (printed notices: by BOR_IDNO).
QStringList FillNoticeTemplate(const TNoticeKind &kind, TClientDataSet *ds, const TNoticeRecipient &to,
                               const QStringList &body);
// The recipient lines of ds: every row (sendAll) or the current one, one line
// per address compared ignoring case; selected (when not empty) gives "1" per
// row for the lines to check. Lines without an address are left out.
QList<TNoticeRecipient> NoticeRecipients(const TNoticeKind &kind, TClientDataSet *ds, bool sendAll,
                                         const QString &borIdno);

class TEmailDlg3 : public QDialog {
    Q_OBJECT
    Q_PROPERTY(bool SendAll MEMBER SendAll)
    Q_PROPERTY(bool IsBorrowers MEMBER IsBorrowers)
    Q_PROPERTY(bool IsReservation MEMBER IsReservation)
    Q_PROPERTY(bool IsFine MEMBER IsFine)
    Q_PROPERTY(bool IsFineSummary MEMBER IsFineSummary)
    Q_PROPERTY(int LoanMode MEMBER LoanMode)
    Q_PROPERTY(int FineMode MEMBER FineMode)
    Q_PROPERTY(QString BorIdno MEMBER BorIdno)
public:
    explicit TEmailDlg3(QWidget *parent = nullptr);

    // The rows to write to; the data module's second scratch set when none is given.
    TClientDataSet *ADataSet = nullptr;
    bool SendAll = false, IsBorrowers = false, IsReservation = false, IsFine = false, IsFineSummary = false;
    int LoanMode = lmNone, FineMode = fmAll;
    QString BorIdno;
    QStringList SelectedLst;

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
    TNoticeKind Kind() const;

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
