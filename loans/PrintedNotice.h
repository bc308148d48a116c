// Printed notices: one per chosen borrower from a text template, through the
// report canvas (preview, printer, PDF); and the notice template editor.
#pragma once

#include "EmailNotice.h"
#include "ReportDocument.h"

#include <QDialog>

class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class TClientDataSet;

class TNoticesDlg : public QDialog, public TNoticeFields {
    Q_OBJECT
    Q_PROPERTY(bool SendAll MEMBER SendAll)
    Q_PROPERTY(bool IsReservation MEMBER IsReservation)
    Q_PROPERTY(bool IsFine MEMBER IsFine)
    Q_PROPERTY(bool IsFineSummary MEMBER IsFineSummary)
    Q_PROPERTY(int LoanMode MEMBER LoanMode)
    Q_PROPERTY(int FineMode MEMBER FineMode)
public:
    explicit TNoticesDlg(QWidget *parent = nullptr);

    QComboBox *ComboBox1;
    QPlainTextEdit *Memo1;
    QTreeWidget *ListView1; // check, ID, Name
    QPushButton *BitBtn1, *Button1, *Button2, *CloseBtn;
    QList<TNoticeRecipient> Borrowers; // one per line of ListView1

    void Prepare();
    // The notices of the checked lines: each from a new page, a long one
    // continuing on the next; no page after the last notice.
    TReportDocument BuildDocument();

public slots:
    void ComboBox1Click();
    void BitBtn1Click(); // Print: the preview with its printer and Save As

protected:
    void showEvent(QShowEvent *e) override;

private:
    bool FPrepared = false;
};

// The editor of the notice templates: saves into the library data folder and
// uploads the file, so that the notice dialogs of every workstation get it.
class TEmailMsgForm : public QDialog {
    Q_OBJECT
public:
    explicit TEmailMsgForm(QWidget *parent = nullptr);
    QPlainTextEdit *Memo1;
    QList<QRadioButton *> RadioGroup1;
    QPushButton *BitBtn2, *CloseBtn;

    static QStringList Files();
    QString CurrentFile() const;

public slots:
    void RadioGroup1Click();
    void BitBtn2Click(); // Save
};

void RegisterPrintedNotices();
