#include "EmailNotice.h"

#include "ClientDataSet.h"
#include "ClientModuleUnit1.h"
#include "Clock.h"
#include "Dialogs.h"
#include "FormatSettings.h"
#include "LoanRules.h"
#include "Mail.h"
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

namespace {

QString valueOf(TClientDataSet *ds, const QString &column)
{
    TField *f = column.isEmpty() ? nullptr : ds->FindField(column);
    return f ? f->DisplayText() : QString();
}

QString emailColumn()
{
    return DM->GetFldName(BORROWERS, QStringLiteral("EMAIL"));
}

QString money(double v)
{
    return FloatToFixed2(std::fabs(v), FormatSettings().DecimalSeparator);
}

bool sameAddress(const QString &a, const QString &b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// Cuts the first marker out of line; true when it was there.
bool cut(QString &line, const QString &marker, const QString &value)
{
    const int at = line.indexOf(marker);
    if (at < 0)
        return false;
    line.replace(at, marker.size(), value);
    return true;
}

} // namespace

bool ReadNoticeTemplate(const QString &path, QString &subject, QStringList &body, bool &hasBody)
{
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
        return false;
    QString text = QString::fromUtf8(f.readAll());
    text.remove(QLatin1Char('\r'));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (text.isEmpty())
        return false;
    subject = lines.first();
    hasBody = lines.size() > 1;
    body = lines.mid(1);
    return true;
}

QStringList BorrowerAddress(const QString &borIdno)
{
    bool isNumber = false;
    borIdno.trimmed().toLongLong(&isNumber);
    if (!isNumber)
        return {};
    DM->ExecQueryTmp(QStringLiteral("SELECT * FROM ") + BORROWERS + QStringLiteral(" WHERE BOR_IDNO=") +
                     borIdno.trimmed());
    TClientDataSet *t = DM->TmpClientDataSet;
    if (t->IsEmpty())
        return {};
    const auto col = [&](const char *name) {
        return valueOf(t, DM->GetFldName(BORROWERS, QLatin1String(name))).trimmed();
    };
    QString place = col("CITY");
    const QString stateZip = QStringList{col("STATE"), col("ZIP")}.join(QLatin1Char(' ')).trimmed();
    if (!place.isEmpty() && !stateZip.isEmpty())
        place += QStringLiteral(", ");
    place += stateZip;
    QStringList out;
    for (const QString &l : {col("ADDRESS1"), col("ADDRESS2"), place})
        if (!l.isEmpty())
            out << l;
    return out;
}

QList<TNoticeRecipient> NoticeRecipients(const TNoticeKind &kind, TClientDataSet *ds, bool sendAll,
                                         const QString &borIdno)
{
    QList<TNoticeRecipient> out;
    if (!ds)
        return out;
    const QString email = emailColumn();
    const QString last = kind.IsFine || kind.IsReservation
                             ? QString()
                             : DM->GetFldName(BORROWERS, QStringLiteral("LASTEMAIL"));
    const QString barcode = kind.IsBorrowers || ds->FindField(DM->PatronBarcodeField)
                                ? DM->PatronBarcodeField
                                : QStringLiteral("B_BARCODE");
    const auto fromRow = [&](TClientDataSet *row, const QString &bor) {
        return TNoticeRecipient{valueOf(row, email), valueOf(row, DM->PatronNameField), valueOf(row, last),
                                bor, valueOf(row, barcode)};
    };
    if (sendAll) {
        if (!ds->Active())
            return out;
        for (ds->First(); !ds->Eof(); ds->Next()) {
            const TNoticeRecipient r = fromRow(ds, valueOf(ds, QStringLiteral("BOR_IDNO")));
            if (r.Email.trimmed().isEmpty())
                continue;
            const bool seen = std::any_of(out.begin(), out.end(), [&](const TNoticeRecipient &o) {
                return sameAddress(o.Email, r.Email);
            });
            if (!seen)
                out << r;
        }
        return out;
    }
    TNoticeRecipient r;
    if (ds->Active() && !ds->IsEmpty() && ds->FindField(email)) {
        r = fromRow(ds, valueOf(ds, QStringLiteral("BOR_IDNO")));
    } else if (!borIdno.isEmpty()) {
        DM->ExecQueryTmp2(QStringLiteral("SELECT * FROM ") + BORROWERS + QStringLiteral(" WHERE BOR_IDNO='") +
                          QuoteSQLText(borIdno) + QLatin1Char('\''));
        TClientDataSet *t = DM->TmpClientDataSet2;
        if (!t->IsEmpty())
            r = TNoticeRecipient{valueOf(t, email), valueOf(t, DM->PatronNameField),
                                 valueOf(t, DM->GetFldName(BORROWERS, QStringLiteral("LASTEMAIL"))), borIdno,
                                 valueOf(t, DM->PatronBarcodeField)};
    }
    if (!r.Email.trimmed().isEmpty())
        out << r;
    return out;
}

QStringList FillNoticeTemplate(const TNoticeKind &kind, TClientDataSet *ds, const TNoticeRecipient &to,
                               const QStringList &body)
{
    const QString email = emailColumn();
    const auto ownRows = [&](const std::function<void()> &each) {
        if (!ds || !ds->Active())
            return;
        for (ds->First(); !ds->Eof(); ds->Next())
            if (kind.Printed ? valueOf(ds, QStringLiteral("BOR_IDNO")).trimmed() == to.BorIdno.trimmed()
                             : sameAddress(valueOf(ds, email), to.Email))
                each();
    };
    const QString author = DM->GetFldName(INVENTORY, QStringLiteral("AUTHOR"));
    QStringList out, address;
    bool withBarcode = false, addressRead = false;
    for (QString line : body) {
        cut(line, QStringLiteral("<BOR_IDNO>"), to.BorIdno);
        cut(line, QStringLiteral("<B_BARCODE>"), to.Barcode);
        if (cut(line, QStringLiteral("<I_BARCODE>"), QString()))
            withBarcode = true;
        cut(line, QStringLiteral("<BORROWER>"), to.Name);
        cut(line, QStringLiteral("<DATE>"), DateToStr(Clock::today()));
        QStringList below;
        if (line.contains(QStringLiteral("<ADDRESS>"))) {
            if (!addressRead)
                address = BorrowerAddress(to.BorIdno);
            addressRead = true;
            cut(line, QStringLiteral("<ADDRESS>"), address.value(0));
            below << address.mid(1);
        }
        if (!kind.IsBorrowers && cut(line, QStringLiteral("<ITEM_LIST>"), QString())) {
            int k = 1;
            ownRows([&] {
                QString first = QString::number(k++) + QStringLiteral(") ") + valueOf(ds, DM->LibTitleField);
                if (!kind.Printed && !author.isEmpty() && ds->FindField(author))
                    first += QStringLiteral(", ") + valueOf(ds, author);
                if (withBarcode)
                    first += QLatin1Char(' ') + valueOf(ds, QStringLiteral("I_BARCODE"));
                const QString due = valueOf(ds, DM->LoanDueDateField);
                const QString back = valueOf(ds, DM->LoanReturnDateField);
                QString second;
                if (kind.IsReservation)
                    second = QStringLiteral("    Reserved Until: ") +
                             valueOf(ds, DM->GetFldName(RESERVE, QStringLiteral("RESERVEDUNTIL")));
                else if (kind.LoanMode == lmOverdue || kind.LoanMode == lmOutstanding || back.isEmpty())
                    second = QStringLiteral("    Due: ") + due;
                else
                    second = QStringLiteral("    Returned: ") + back;
                below << first << second;
            });
        }
        QStringList above;
        if (kind.IsFine && cut(line, QStringLiteral("<FINE_LIST>"), QString())) {
            if (!kind.IsFineSummary)
                above << QString()
                      << (kind.FineMode == fmFines      ? QStringLiteral("All Fines (payments not listed) :")
                          : kind.FineMode == fmPayments ? QStringLiteral("All Payments (fines not listed) :")
                                                        : QStringLiteral("All Fines and Payments :"));
            const QString date = DM->GetFldName(FINES, QStringLiteral("FINEDATE"));
            const QString what = DM->GetFldName(FINES, QStringLiteral("WHAT"));
            const QString amount = DM->GetFldName(FINES, QStringLiteral("AMOUNT"));
            double sum = 0;
            int k = 1;
            ownRows([&] {
                if (kind.IsFineSummary) {
                    const double balance = ds->FieldByName(QStringLiteral("BALANCE"))->AsFloat();
                    below << (balance >= 0 ? QStringLiteral("No fines are due.")
                                           : QStringLiteral("Fines Due : ") + money(balance));
                    return;
                }
                const double a = ds->FieldByName(amount)->AsFloat();
                sum += a;
                below << QString::number(k++) + QStringLiteral(") ") + valueOf(ds, date) + QLatin1Char(' ') +
                             valueOf(ds, what) + QStringLiteral(" : ") + money(a);
            });
            if (kind.FineMode == fmAll && !kind.IsFineSummary)
                below << QString()
                      << (sum >= 0 ? QStringLiteral("No fines are due.")
                                   : QStringLiteral("Fines Due : ") + money(sum));
        }
        out << above << line << below;
    }
    return out;
}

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
    ButtonSend = new QPushButton(QStringLiteral("Send"));
    BtnCancel = new QPushButton(QStringLiteral("Cancel"));
    BtnCancel->setEnabled(false);
    CloseBtn = new QPushButton(QStringLiteral("Close"));
    for (QPushButton *b : {Button1, Button2})
        buttons->addWidget(b);
    buttons->addStretch();
    for (QPushButton *b : {ButtonSend, BtnCancel, CloseBtn})
        buttons->addWidget(b);
    root->addLayout(buttons);
    Memo2 = new QPlainTextEdit;
    Memo2->setReadOnly(true);
    Memo2->setMaximumHeight(90);
    root->addWidget(Memo2);
    auto *status = new QHBoxLayout;
    StatusText = new QLabel;
    StatusText->setMinimumWidth(380);
    CountText = new QLabel;
    status->addWidget(StatusText, 1);
    status->addWidget(CountText);
    root->addLayout(status);

    connect(ComboBox1, &QComboBox::activated, this, &TEmailDlg3::ComboBox1Click);
    connect(Button1, &QPushButton::clicked, this, &TEmailDlg3::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TEmailDlg3::Button2Click);
    connect(ButtonSend, &QPushButton::clicked, this, &TEmailDlg3::ButtonSendClick);
    connect(BtnCancel, &QPushButton::clicked, this, &TEmailDlg3::BtnCancelClick);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
    resize(640, 620);
}

TNoticeKind TEmailDlg3::Kind() const
{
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
    ComboBox1->setCurrentIndex(-1);

    Recipients = NoticeRecipients(Kind(), ADataSet, SendAll, BorIdno);
    // The pre-selection names rows; a line takes the entry of its first row.
    QList<bool> checked(Recipients.size(), true);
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
        try {
            path = DM->DownloadTextFile(file);
        } catch (const std::exception &) {
            path.clear();
        }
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
    FStop = true;
    StatusText->setText(QStringLiteral("Cancelled."));
}

void TEmailDlg3::ButtonSendClick()
{
    SentCount = FailedCount = 0;
    FStop = false;
    QList<int> lines;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i)
        if (ListView1->topLevelItem(i)->checkState(0) == Qt::Checked)
            lines << i;
    if (lines.isEmpty()) {
        StatusText->setText(QStringLiteral("No borrower is selected."));
        return;
    }
    ButtonSend->setEnabled(false);
    BtnCancel->setEnabled(true);
    StatusText->clear();
    QApplication::setOverrideCursor(Qt::WaitCursor);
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
    QApplication::restoreOverrideCursor();
    BtnCancel->setEnabled(false);
    ButtonSend->setEnabled(true);
    if (!error.isEmpty()) {
        Memo2->appendPlainText(error);
        StatusText->setText(QStringLiteral("ERRORS! Some Message(s) could not be sent."));
        MessageDlg(error, mtError, mbOK);
        return;
    }
    StatusText->setText(FailedCount > 0 ? QStringLiteral("ERRORS! Some Message(s) could not be sent.")
                        : FStop         ? QStringLiteral("Cancelled.")
                                        : QStringLiteral("Message(s) sent."));
    if (CheckBox1->isChecked() && FailedCount == 0 && !FStop)
        accept();
}

void RegisterEmailNotice()
{
    // Pictured with the first borrowers of the library as recipients.
    RegisterWindow(
        QStringLiteral("TEmailDlg3"), [](QWidget *owner) { return new TEmailDlg3(owner); },
        [](QDialog *d) {
            auto *f = static_cast<TEmailDlg3 *>(d);
            DM->ExecQueryTmp2(QStringLiteral("SELECT * FROM ") + BORROWERS + QStringLiteral(" WHERE ") +
                              emailColumn() + QStringLiteral(" > '' ROWS 6"));
            f->IsBorrowers = true;
            f->SendAll = true;
        });
}
