/*
 * Sends one notice for each ticked reservation, filling a text template from that reservation's
 * record. On the first show the subject and body are loaded from a template on the server, and the
 * operator can edit them. Sending first collects the numbers of the ticked records, then makes
 * each current in turn, fills the markers from it and mails the result. The data set belongs to
 * the opener and must stay open while the dialog runs; its cursor is moved here. WasEmailError
 * carries a failed connection from the single send back to the loop and ends it.
 */
#include "ReservationNoticeMail.h"

#include "ClientDataSet.h"
#include "Clock.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "FormatSettings.h"
#include "LayoutFiles.h"
#include "Mail.h"
#include "ProviderConnection.h"
#include "SendControls.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// RESERVEDUNTIL: the sixth column of the reservation rows.
constexpr int ReservedUntilColumn = 5;

// Only the first occurrence in the line is replaced: a second <DATE> in the same line stays as
// typed. Without the marker the line is unchanged.
void replaceFirst(QString &line, const QString &marker, const QString &value)
{
    const int at = line.indexOf(marker);
    if (at >= 0)
        line.replace(at, marker.size(), value);
}
} // namespace

TEmailDlg3a::TEmailDlg3a(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("EmailDlg3a"));
    setWindowTitle(QStringLiteral("Send Email - Reservation Notice"));
    auto *root = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    EditSubject = new QLineEdit;
    Memo1 = new QPlainTextEdit;
    form->addRow(QStringLiteral("Message Subject:"), EditSubject);
    form->addRow(QStringLiteral("Message Body:"), Memo1);
    root->addLayout(form, 1);
    CheckBox1 = new QCheckBox(QStringLiteral("Close After Sending Email"));
    CheckBox1->setChecked(true);
    root->addWidget(CheckBox1);
    std::tie(ButtonSend, BtnCancel, CloseBtn, Memo2) = AddSendControls(this, root, new QHBoxLayout);
    auto *status = new QHBoxLayout;
    StatusBar1Panel0 = new QLabel;
    StatusBar1Panel0->setFixedWidth(380);
    StatusBar1Panel1 = new QLabel;
    StatusBar1Panel1->setFixedWidth(100);
    status->addWidget(StatusBar1Panel0);
    status->addWidget(StatusBar1Panel1);
    status->addStretch();
    root->addLayout(status);
    connect(ButtonSend, &QPushButton::clicked, this, &TEmailDlg3a::ButtonSendClick);
    resize(560, 480);
}

// The template is loaded on the first show only, so a later show event does not overwrite text the
// operator has edited.
void TEmailDlg3a::showEvent(QShowEvent *e)
{
    if (!FShown)
        FormShow();
    QDialog::showEvent(e);
}

void TEmailDlg3a::FormShow()
{
    FShown = true;
    ApplyFormFont(this, DM->FontLarge);
    setWindowTitle(QStringLiteral("Send Email - Reservation Notice"));
    QString path;
    try {
        path = DM->DownloadTextFile(QStringLiteral("email_reserve.txt"));
    } catch (const EServerError &) {
        path.clear(); // no template on the server: the operator types the text
    }
    EditSubject->clear();
    Memo1->clear();
    QString subject;
    QStringList body;
    bool hasBody = false;
    // When no template can be read both fields stay empty. A template without a body sets the
    // subject alone.
    if (ReadNoticeTemplate(path, subject, body, hasBody)) {
        EditSubject->setText(subject);
        if (hasBody)
            Memo1->setPlainText(body.join(QLatin1Char('\n')));
    }
}

// Works on the data set's current record, so the caller must position it first. The lines passed
// in are not changed and can be reused for the next record.
QStringList TEmailDlg3a::FillReservationNotice(const QStringList &lines) const
{
    // A missing data set, an unmapped column and an unknown field all give empty text, so their
    // marker is removed rather than left in the message.
    const auto text = [this](const QString &column) {
        TField *f = column.isEmpty() || !ADataSet ? nullptr : ADataSet->FindField(column);
        return f ? f->AsString() : QString();
    };
    // The opener's title has priority; the record's own title field is used only when none was
    // given.
    const QString title = BookTitle.isEmpty() ? text(DM->LibTitleField) : BookTitle;
    // Read by position, as the joined rows may hold more than one date; the count is checked so
    // that a shorter row gives empty text.
    const QString until = ADataSet && ADataSet->FieldCount() > ReservedUntilColumn
                              ? ADataSet->Fields(ReservedUntilColumn)->AsString()
                              : QString();
    QStringList out;
    for (QString line : lines) {
        replaceFirst(line, QStringLiteral("<BORROWER>"), text(DM->PatronNameField));
        replaceFirst(line, QStringLiteral("<DATE>"), DateToStr(Clock::today()));
        // The title is put in quotation marks, so <BOOK_LIST> becomes "Walden" for the title
        // Walden.
        replaceFirst(line, QStringLiteral("<BOOK_LIST>"), QLatin1Char('"') + title + QLatin1Char('"'));
        replaceFirst(line, QStringLiteral("<RESERVED_UNTIL>"), until);
        out << line;
    }
    return out;
}

// Sends one message and writes the server's log and the reason of a failure to Memo2.
bool TEmailDlg3a::SendCurrentMessage(const QStringList &to, const QString &subject, const QString &body)
{
    BtnCancel->setEnabled(true);
    const TMailResult r = SendMail(*DM, to, subject, body);
    BtnCancel->setEnabled(false);
    if (!r.Log.isEmpty())
        Memo2->appendPlainText(r.Log.trimmed());
    if (r.Ok)
        return true;
    Memo2->appendPlainText(to.join(QStringLiteral("; ")) + QStringLiteral(": ") + r.Error);
    // A failed connection would hit the following messages as well, so it is reported in a box and
    // flagged to stop the loop. Other failures concern this message only, and the loop goes on.
    if (r.ConnectFailed) {
        MessageDlg(QStringLiteral("Error! Could not connect to SMTP server."), mtError, mbOK);
        StatusBar1Panel0->clear();
        WasEmailError = true;
    }
    return false;
}

void TEmailDlg3a::ButtonSendClick()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SentCount = FailedCount = 0;
    WasEmailError = false;
    // Shared by both ways out of the method, so the wait cursor set above is taken back exactly
    // once and the buttons return to their idle state.
    const auto finish = [this] {
        QApplication::restoreOverrideCursor();
        ButtonSend->setEnabled(true);
        BtnCancel->setEnabled(false);
        StatusBar1Panel0->setText(WasEmailError || FailedCount > 0
                                      ? QStringLiteral("ERRORS! Some Message(s) could not be sent.")
                                      : QStringLiteral("Message(s) sent."));
    };
    // The ticked rows, in row order; a row past the end of the list counts as ticked.
    QList<int> rows;
    // Record numbers are gathered in a pass of their own: the total is then known for the progress
    // text, and the sending loop can reposition the set freely.
    if (ADataSet && ADataSet->Active() && !SelectedLst.isEmpty()) {
        int n = 0;
        for (ADataSet->First(); !ADataSet->Eof(); ADataSet->Next(), ++n)
            if (n >= SelectedLst.size() || SelectedLst[n] != QLatin1String("0"))
                rows << ADataSet->RecNo();
    }
    if (rows.isEmpty()) {
        finish();
        return;
    }
    // The loop below processes events, so the button has to be off or a second click would start
    // this method again in the middle of a run.
    ButtonSend->setEnabled(false);
    StatusBar1Panel0->clear();
    BtnCancel->setEnabled(true);
    const QString email = DM->GetFldName(BORROWERS, QStringLiteral("EMAIL"));
    // The template is split once and the memo is never written to, so the markers are still there
    // for each record.
    const QStringList body = Memo1->toPlainText().split(QLatin1Char('\n'));
    for (int recNo : rows) {
        // Makes the record current for both the address below and FillReservationNotice.
        ADataSet->SetRecNo(recNo);
        TField *f = email.isEmpty() ? nullptr : ADataSet->FindField(email);
        QStringList to = f ? SplitMailAddresses(f->AsString()) : QStringList();
        to.removeAll(QString());
        const QString text = FillReservationNotice(body).join(QLatin1Char('\n'));
        // Set by an earlier record's failed connection; the remaining records are neither tried
        // nor counted as failed.
        if (WasEmailError)
            break;
        QApplication::processEvents();
        // A record without an address counts as failed, with no attempt to send.
        const bool sent = !to.isEmpty() && SendCurrentMessage(to, EditSubject->text(), text);
        if (!sent) {
            ++FailedCount;
            if (!WasEmailError)
                StatusBar1Panel0->setText(QStringLiteral("Message could not be sent!"));
        } else {
            ++SentCount;
            StatusBar1Panel0->setText(QStringLiteral("Send : ") + QString::number(SentCount) +
                                      QStringLiteral(" messages."));
        }
        // Shows messages sent out of records ticked: with three ticked and one lacking an address,
        // the run ends at 2 / 3.
        StatusBar1Panel1->setText(QStringLiteral("%1 / %2").arg(SentCount).arg(rows.size()));
        QApplication::processEvents();
    }
    finish();
    if (CheckBox1->isChecked())
        accept();
}
