/*
 * Sends one e-mail for each checked borrower address and shows the outcome per line. The opener
 * sets the notice fields first; the first show then runs Prepare, which reads the recipients,
 * builds the list and loads a default template. ButtonSendClick fills the body for each checked
 * line and mails the messages in turn, while BtnCancelClick can stop the run through FStop.
 * Recipients and the lines of ListView1 share their index, so neither may be sorted, filtered or
 * extended without the other.
 */
#include "EmailNotice.h"

#include "ClientDataSet.h"
#include "Clock.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "FormatSettings.h"
#include "LoanRules.h"
#include "Mail.h"
#include "SendControls.h"
#include "WindowRegistry.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

using NoticeParts::emailColumn;
using NoticeParts::sameAddress;
using NoticeParts::valueOf;

TEmailDlg3::TEmailDlg3(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("EmailDlg3"));
    setWindowTitle(QStringLiteral("Send Email - Overdue/Reminder Notices "));
    auto *root = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    ComboBox1 = new QComboBox;
    EditSubject = new QLineEdit;
    Memo1 = new QPlainTextEdit;
    form->addRow(QStringLiteral("Message File :"), ComboBox1);
    form->addRow(QStringLiteral("Message Subject:"), EditSubject);
    form->addRow(QStringLiteral("Message Body:"), Memo1);
    root->addLayout(form);
    CheckBox1 = new QCheckBox(QStringLiteral("Close After Sending Email"));
    CheckBox1->setChecked(true);
    root->addWidget(CheckBox1);
    root->addWidget(new QLabel(QStringLiteral("Send Email to the following borrowers:")));
    ListView1 = new QTreeWidget;
    ListView1->setRootIsDecorated(false);
    ListView1->setHeaderLabels({QStringLiteral("Email Address"), QStringLiteral("Name"),
                                QStringLiteral("Email Last Sent"), QStringLiteral("Result")});
    ListView1->setColumnWidth(0, 200);
    ListView1->setColumnWidth(1, 180);
    root->addWidget(ListView1, 1);
    auto *buttons = new QHBoxLayout;
    Button1 = new QPushButton(QStringLiteral("Select All"));
    Button2 = new QPushButton(QStringLiteral("Clear All"));
    for (QPushButton *b : {Button1, Button2})
        buttons->addWidget(b);
    std::tie(ButtonSend, BtnCancel, CloseBtn, Memo2) = AddSendControls(this, root, buttons);
    auto *status = new QHBoxLayout;
    StatusText = new QLabel;
    StatusText->setMinimumWidth(380);
    CountText = new QLabel;
    status->addWidget(StatusText, 1);
    status->addWidget(CountText);
    root->addLayout(status);

    // The activated signal fires on a user's choice only, so setting the index in Prepare does not
    // load a template a second time.
    connect(ComboBox1, &QComboBox::activated, this, &TEmailDlg3::ComboBox1Click);
    connect(Button1, &QPushButton::clicked, this, &TEmailDlg3::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TEmailDlg3::Button2Click);
    connect(ButtonSend, &QPushButton::clicked, this, &TEmailDlg3::ButtonSendClick);
    connect(BtnCancel, &QPushButton::clicked, this, &TEmailDlg3::BtnCancelClick);
    resize(640, 620);
}

TNoticeKind TNoticeFields::Kind() const
{
    // The modes are held as plain ints and cast without a range check, so the opener must store
    // values of the two enums.
    TNoticeKind k;
    k.LoanMode = TLoanMode(LoanMode);
    k.FineMode = TFineMode(FineMode);
    k.IsReservation = IsReservation;
    k.IsFine = IsFine;
    k.IsFineSummary = IsFineSummary;
    k.IsBorrowers = IsBorrowers;
    return k;
}

void TEmailDlg3::showEvent(QShowEvent *e)
{
    Prepare();
    QDialog::showEvent(e);
}

void TEmailDlg3::Prepare()
{
    // Later shows return here, which keeps the user's edits and check marks and avoids adding the
    // same lines twice. Fields set after the first show therefore have no effect on the list.
    if (FPrepared)
        return;
    FPrepared = true;
    if (!ADataSet)
        ADataSet = DM->TmpClientDataSet2;
    // The borrower windows open a plain notice without text of their own.
    if (IsBorrowers && EditSubject->text().isEmpty() && Memo1->toPlainText().isEmpty()) {
        EditSubject->setText(QStringLiteral("Notice"));
        Memo1->setPlainText(QStringLiteral("<DATE>\n"));
    }
    for (const QString &f :
         QDir(DM->LibraryDataFolder()).entryList({QStringLiteral("email_*.txt")}, QDir::Files, QDir::Name))
        ComboBox1->addItem(f);
    // Adding the first name to an empty combo box selects it. The choice is cleared so that no
    // template looks chosen before its text is loaded.
    ComboBox1->setCurrentIndex(-1);

    Recipients = NoticeRecipients(Kind(), ADataSet, SendAll, BorIdno);
    // The pre-selection names rows; a line takes the entry of its first row.
    QList<bool> checked(Recipients.size(), true);
    // SelectedLst holds "1" for a selected row, by row position. With rows a, b, a and the list 0,
    // 1, 1, address a is unchecked because its first row says 0, and b is checked. Rows past the
    // end of the list count as unselected.
    if (SendAll && !SelectedLst.isEmpty() && ADataSet->Active()) {
        int row = 0;
        QList<bool> seen(Recipients.size(), false);
        for (ADataSet->First(); !ADataSet->Eof(); ADataSet->Next(), ++row) {
            const QString a = valueOf(ADataSet, emailColumn());
            for (int i = 0; i < Recipients.size(); ++i)
                if (!seen[i] && sameAddress(Recipients[i].Email, a)) {
                    seen[i] = true;
                    checked[i] = row < SelectedLst.size() && SelectedLst[row] == QLatin1String("1");
                }
        }
    }
    for (int i = 0; i < Recipients.size(); ++i) {
        auto *item = new QTreeWidgetItem(
            ListView1, {Recipients[i].Email, Recipients[i].Name, Recipients[i].LastSent, QString()});
        item->setCheckState(0, checked[i] ? Qt::Checked : Qt::Unchecked);
    }

    // The order of the tests decides when several fields are set: fine before reservation,
    // reservation before loan mode. Without a match no default template is loaded.
    QString file;
    if (IsFine) {
        file = QStringLiteral("email_fine.txt");
        setWindowTitle(QStringLiteral("Send Email - Fine Notice"));
    } else if (IsReservation) {
        file = QStringLiteral("email_reserve.txt");
        setWindowTitle(QStringLiteral("Send Email - Reservation Notice"));
    } else if (LoanMode == lmOverdue || LoanMode == lmOutstanding) {
        file = LoanMode == lmOverdue ? QStringLiteral("email_overdue.txt")
                                     : QStringLiteral("email_outstanding.txt");
        setWindowTitle(QStringLiteral("Send Email - Overdue/Reminder Notices"));
    } else {
        setWindowTitle(QStringLiteral("Send Email"));
    }
    if (!file.isEmpty()) {
        QString path;
        // A template that cannot be fetched must not keep the dialog from opening, so the path is
        // just left empty.
        try {
            path = DM->DownloadTextFile(file);
        } catch (const std::exception &) {
            path.clear();
        }
        // findText gives -1 for a name that is not in the box, which leaves it without a
        // selection.
        ComboBox1->setCurrentIndex(ComboBox1->findText(file));
        QString subject;
        QStringList body;
        bool hasBody = false;
        if (ReadNoticeTemplate(path, subject, body, hasBody)) {
            EditSubject->setText(subject);
            if (hasBody)
                Memo1->setPlainText(body.join(QLatin1Char('\n')));
        }
    }
    // This follows the template so that the fixed text replaces whatever was loaded. FixedBody
    // alone decides: once it is set, the subject comes from FixedSubject even if that is empty.
    if (!FixedBody.isEmpty()) {
        Memo1->setPlainText(FixedBody);
        EditSubject->setText(FixedSubject);
        ComboBox1->hide();
        // The form layout created the label from a string and no pointer to it was kept, so it is
        // looked up by its buddy or its text.
        for (QLabel *l : findChildren<QLabel *>())
            if (l->buddy() == ComboBox1 || l->text() == QLatin1String("Message File :"))
                l->hide();
    }
    if (Recipients.isEmpty()) {
        ButtonSend->setEnabled(false);
        MessageDlg(QStringLiteral("Selected borrower(s) have no email addresses."), mtWarning, mbOK);
    }
}

void TEmailDlg3::ComboBox1Click()
{
    QString subject;
    QStringList body;
    bool hasBody = false;
    // A file that cannot be read leaves the user's text alone, and a template without a body
    // replaces only the subject.
    if (!ReadNoticeTemplate(DM->LibraryDataFolder() + ComboBox1->currentText(), subject, body, hasBody))
        return;
    EditSubject->setText(subject);
    if (hasBody)
        Memo1->setPlainText(body.join(QLatin1Char('\n')));
}

void TEmailDlg3::Button1Click()
{
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i)
        ListView1->topLevelItem(i)->setCheckState(0, Qt::Checked);
}

void TEmailDlg3::Button2Click()
{
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i)
        ListView1->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
}

void TEmailDlg3::BtnCancelClick()
{
    // This only raises a flag. The send loop tests it after the current message, so that message
    // is still finished.
    FStop = true;
    StatusText->setText(QStringLiteral("Cancelled."));
}

void TEmailDlg3::ButtonSendClick()
{
    SentCount = FailedCount = 0;
    FStop = false;
    // The checked lines are collected before sending, so check marks changed while events are
    // processed do not alter the current run.
    QList<int> lines;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i)
        if (ListView1->topLevelItem(i)->checkState(0) == Qt::Checked)
            lines << i;
    if (lines.isEmpty()) {
        StatusText->setText(QStringLiteral("No borrower is selected."));
        return;
    }
    // Events are processed between messages, so a second click on Send could start another run
    // inside this one if the button stayed enabled.
    ButtonSend->setEnabled(false);
    BtnCancel->setEnabled(true);
    StatusText->clear();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The body is taken once with its placeholders unfilled; each recipient gets a separately
    // filled copy.
    const QStringList body = Memo1->toPlainText().split(QLatin1Char('\n'));
    const TNoticeKind kind = Kind();
    QString error;
    // Whatever a message raises, the dialog is handed back ready.
    try {
        for (int i : lines) {
            QTreeWidgetItem *item = ListView1->topLevelItem(i);
            const TNoticeRecipient &r = Recipients[i];
            const QStringList text = FillNoticeTemplate(kind, ADataSet, r, body);
            StatusText->setText(QStringLiteral("Sending Message..."));
            const TMailResult res =
                SendMail(*DM, SplitMailAddresses(r.Email), EditSubject->text(), text.join(QLatin1Char('\n')));
            if (!res.Log.isEmpty())
                Memo2->appendPlainText(res.Log.trimmed());
            if (res.Ok) {
                ++SentCount;
                item->setText(3, QStringLiteral("Sent"));
                StatusText->setText(QStringLiteral("Send : %1 messages.").arg(SentCount));
            } else {
                // A message that is reported as failed is counted and the loop goes on to the next
                // line, whereas an exception ends the whole run.
                ++FailedCount;
                item->setText(3, QStringLiteral("Failed: ") + res.Error);
                Memo2->appendPlainText(r.Email + QStringLiteral(": ") + res.Error);
                StatusText->setText(QStringLiteral("Message could not be sent!"));
            }
            CountText->setText(QStringLiteral("%1 sent, %2 failed").arg(SentCount).arg(FailedCount));
            // Cancel is read between messages.
            QApplication::processEvents();
            if (FStop)
                break;
        }
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    // Reached after a normal end and after a caught exception, so the wait cursor is taken back in
    // both cases and before a message box opens.
    QApplication::restoreOverrideCursor();
    BtnCancel->setEnabled(false);
    ButtonSend->setEnabled(true);
    if (!error.isEmpty()) {
        Memo2->appendPlainText(error);
        StatusText->setText(QStringLiteral("ERRORS! Some Message(s) could not be sent."));
        MessageDlg(error, mtError, mbOK);
        return;
    }
    // Failures outrank a cancel: if the second of three messages fails and the user then cancels,
    // the status reports errors.
    StatusText->setText(FailedCount > 0 ? QStringLiteral("ERRORS! Some Message(s) could not be sent.")
                        : FStop         ? QStringLiteral("Cancelled.")
                                        : QStringLiteral("Message(s) sent."));
    // After a failure or a cancel the dialog stays open, so that the Result column and the log can
    // be read.
    if (CheckBox1->isChecked() && FailedCount == 0 && !FStop)
        accept();
}

void RegisterEmailNotice()
{
    // Pictured with the first borrowers of the library as recipients.
    RegisterWindow(
        QStringLiteral("TEmailDlg3"), [](QWidget *owner) { return new TEmailDlg3(owner); },
        [](QDialog *d) {
            // The cast holds because the factory above creates this type. ADataSet stays unset, so
            // Prepare falls back to TmpClientDataSet2, which this query fills.
            auto *f = static_cast<TEmailDlg3 *>(d);
            DM->ExecQueryTmp2(QStringLiteral("SELECT * FROM ") + BORROWERS + QStringLiteral(" WHERE ") +
                              emailColumn() + QStringLiteral(" > '' ROWS 6"));
            f->IsBorrowers = true;
            f->SendAll = true;
        });
}
