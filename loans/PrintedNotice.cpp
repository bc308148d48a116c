/*
 * Prints notices to borrowers and edits the message texts they are made from. The notice dialog
 * fills itself once, on its first show, so the caller must set the data set, the kind and SendAll
 * before that. It loads the text for the kind, collects each borrower once, and on Print lays out
 * the text for the checked ones and opens a preview. The message editor loads one of a fixed set
 * of files from the library data folder, saves it there and then uploads it. Both dialogs are
 * created by name once RegisterPrintedNotices has run.
 */
#include "PrintedNotice.h"

#include "ClientDataSet.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "PageCanvas.h"
#include "ReportPreview.h"
#include "ServerProxy.h"
#include "WindowRegistry.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Gives the value as the grids display it, formatting included. A blank or unknown column name
// yields an empty string, so callers need not check optional columns.
QString valueOf(TClientDataSet *ds, const QString &column)
{
    TField *f = column.isEmpty() ? nullptr : ds->FindField(column);
    return f ? f->DisplayText() : QString();
}

// The whole file, first line included; empty when it cannot be read.
bool readLines(const QString &path, QString &text)
{
    QFile f(path);
    // On failure the caller's string is left untouched, so callers go by the result and not by the
    // text.
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
        return false;
    text = QString::fromUtf8(f.readAll()).remove(QLatin1Char('\r'));
    // Only one final line break is removed, the one BitBtn2Click adds on saving. Loading and
    // saving again therefore does not lengthen the file.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return true;
}

} // namespace

TNoticesDlg::TNoticesDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("NoticesDlg"));
    setWindowTitle(QStringLiteral("Print Overdue Notices"));
    auto *root = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    ComboBox1 = new QComboBox;
    Memo1 = new QPlainTextEdit;
    form->addRow(QStringLiteral("Message File :"), ComboBox1);
    form->addRow(QStringLiteral("Notice Text:"), Memo1);
    root->addLayout(form);
    root->addWidget(new QLabel(QStringLiteral("Overdue Borrowers:")));
    ListView1 = new QTreeWidget;
    ListView1->setRootIsDecorated(false);
    ListView1->setHeaderLabels({QStringLiteral("ID"), QStringLiteral("Name")});
    ListView1->setColumnWidth(0, 100);
    root->addWidget(ListView1, 1);
    auto *buttons = new QHBoxLayout;
    Button1 = new QPushButton(QStringLiteral("Select All"));
    Button2 = new QPushButton(QStringLiteral("Unselect All"));
    BitBtn1 = new QPushButton(QStringLiteral("Print"));
    BitBtn1->setDefault(true);
    CloseBtn = new QPushButton(QStringLiteral("Close"));
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(CloseBtn);
    root->addLayout(buttons);
    const auto checkAll = [this](bool on) {
        for (int i = 0; i < ListView1->topLevelItemCount(); ++i)
            ListView1->topLevelItem(i)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    };
    // The helper is captured by copy because it is a local of the constructor, while the
    // connections outlive it.
    connect(Button1, &QPushButton::clicked, this, [checkAll] { checkAll(true); });
    connect(Button2, &QPushButton::clicked, this, [checkAll] { checkAll(false); });
    // The activated signal comes only from the user's own choice. Prepare can thus set the index
    // without the folder's copy being loaded over the downloaded text.
    connect(ComboBox1, &QComboBox::activated, this, &TNoticesDlg::ComboBox1Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TNoticesDlg::BitBtn1Click);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
    resize(560, 560);
}

void TNoticesDlg::showEvent(QShowEvent *e)
{
    Prepare();
    QDialog::showEvent(e);
}

void TNoticesDlg::Prepare()
{
    // Each show of the dialog ends up here. Without the flag a second show would list the files
    // and borrowers twice.
    if (FPrepared)
        return;
    FPrepared = true;
    for (const QString &f :
         QDir(DM->LibraryDataFolder()).entryList({QStringLiteral("prt_*.txt")}, QDir::Files, QDir::Name))
        if (f.compare(QLatin1String("prt_receipt.txt"), Qt::CaseInsensitive) != 0)
            ComboBox1->addItem(f);
    ComboBox1->setCurrentIndex(-1);
    QString file;
    // A fine notice goes before a reservation notice, and the loan mode counts only when neither
    // flag is set. With no match no file is chosen and the memo starts empty.
    if (IsFine) {
        file = QStringLiteral("prt_fine.txt");
        setWindowTitle(QStringLiteral("Print Fine Notice"));
    } else if (IsReservation) {
        file = QStringLiteral("prt_reserve.txt");
        setWindowTitle(QStringLiteral("Print Reservation Notice"));
    } else if (LoanMode == lmOverdue || LoanMode == lmOutstanding) {
        file =
            LoanMode == lmOverdue ? QStringLiteral("prt_overdue.txt") : QStringLiteral("prt_outstanding.txt");
        setWindowTitle(QStringLiteral("Print Overdue/Reminder Notices"));
    } else {
        setWindowTitle(QStringLiteral("Print Notices"));
    }
    if (!file.isEmpty()) {
        QString path, text;
        try {
            path = DM->DownloadTextFile(file);
        } catch (const std::exception &) {
            // A failed download is not reported: the empty path makes readLines return false and
            // the dialog opens with an empty text to type into.
            path.clear();
        }
        // The box was filled before the download. If the file was not in the folder then, findText
        // gives -1 and no name is selected, yet the text still reaches the memo.
        ComboBox1->setCurrentIndex(ComboBox1->findText(file));
        if (readLines(path, text))
            Memo1->setPlainText(text);
    }

    TClientDataSet *ds = ADataSet;
    if (!ds || !ds->Active() || ds->IsEmpty())
        return;
    const QString barcode = ds->FindField(QStringLiteral("B_BARCODE")) ? QStringLiteral("B_BARCODE")
                            : ds->FindField(DM->PatronBarcodeField)    ? DM->PatronBarcodeField
                                                                       : QString();
    const auto add = [&] {
        const QString bor = valueOf(ds, QStringLiteral("BOR_IDNO")).trimmed();
        if (bor.isEmpty())
            return;
        // A borrower with three overdue loans has three rows but gets one notice. The first row
        // found supplies the name and barcode.
        for (const TNoticeRecipient &r : std::as_const(Borrowers))
            if (r.BorIdno.compare(bor, Qt::CaseInsensitive) == 0)
                return;
        Borrowers << TNoticeRecipient{QString(), valueOf(ds, DM->PatronNameField), QString(), bor,
                                      valueOf(ds, barcode)};
    };
    // Sending to all leaves the data set past its last row. Otherwise just the row that is current
    // when the dialog opens is taken.
    if (SendAll)
        for (ds->First(); !ds->Eof(); ds->Next())
            add();
    else
        add();
    // The tree gets its items in the order of Borrowers, and BuildDocument uses the item's
    // position as the index into that list. Sorting the tree would put the wrong borrower on a
    // notice.
    for (const TNoticeRecipient &r : std::as_const(Borrowers)) {
        auto *item = new QTreeWidgetItem(ListView1, {r.BorIdno, r.Name});
        item->setCheckState(0, Qt::Checked);
    }
}

void TNoticesDlg::ComboBox1Click()
{
    QString text;
    // Reads the copy in the folder without asking the server. The name is appended directly, so
    // the folder's path must end with a separator.
    if (readLines(DM->LibraryDataFolder() + ComboBox1->currentText(), text))
        Memo1->setPlainText(text);
}

TReportDocument TNoticesDlg::BuildDocument()
{
    // Works on a copy of the kind, so marking it as printed affects only the template filling
    // below.
    TNoticeKind kind = Kind();
    kind.Printed = true;
    TPageCanvas c;
    c.SetMargins(0.5, 1.0, 0.5, 0.5);
    c.BeginDoc(windowTitle());
    c.SetFont(QStringLiteral("Arial"), 11);
    c.Home();
    // The text comes from the memo, so changes typed there are printed even though they are not
    // saved to the file.
    const QStringList text = Memo1->toPlainText().split(QLatin1Char('\n'));
    bool first = true;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        if (ListView1->topLevelItem(i)->checkState(0) != Qt::Checked)
            continue;
        // A new page before every notice but the first: none follows the last.
        if (!first) {
            c.NewPage();
            c.Home();
        }
        first = false;
        for (const QString &line : FillNoticeTemplate(kind, ADataSet, Borrowers[i], text)) {
            // A template line is not started with fewer than three lines left on the page: with
            // two left it begins on the next one.
            if (c.LinesLeft() < 3) {
                c.NewPage();
                c.Home();
            }
            TMemoBuf memo;
            memo.PrintStart = 0.5;
            memo.PrintEnd = c.PageWidth() - 0.5;
            memo.SetText(line);
            // An empty memo would print nothing and use no height, so a blank template line has to
            // move down explicitly to keep its gap.
            if (memo.Empty()) {
                c.NewLine();
                continue;
            }
            // A paragraph longer than the page goes on over the page break.
            while (!memo.Empty()) {
                // The space is checked again before each step, and the loop ends once PrintMemo
                // has used up the text.
                if (c.LinesLeft() < 1) {
                    c.NewPage();
                    c.Home();
                }
                memo.PrintMemo(c, 1);
            }
        }
    }
    return c.TakeDocument();
}

void TNoticesDlg::BitBtn1Click()
{
    TReportPreviewForm preview(BuildDocument(), this);
    ShowModalForm(&preview);
    // The dialog closes with an accepted result after the preview, whatever was done in it.
    accept();
}

TEmailMsgForm::TEmailMsgForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("EmailMsgForm"));
    setWindowTitle(QStringLiteral("Edit Notification Messages"));
    auto *root = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Message:")));
    Memo1 = new QPlainTextEdit;
    left->addWidget(Memo1, 1);
    root->addLayout(left, 1);
    auto *right = new QVBoxLayout;
    auto *group = new QGroupBox;
    auto *g = new QVBoxLayout(group);
    // The order of these captions must match Files(), because CurrentFile uses the button's
    // position as the index there.
    for (const char *caption :
         {"Email Reservation Notice", "Email Overdue Notice", "Email Outstanding Notice",
          "Print Reservation Notice", "Print Overdue Notice"}) {
        auto *b = new QRadioButton(QLatin1String(caption));
        RadioGroup1 << b;
        g->addWidget(b);
        connect(b, &QRadioButton::clicked, this, &TEmailMsgForm::RadioGroup1Click);
    }
    RadioGroup1.first()->setChecked(true);
    right->addWidget(group);
    right->addStretch();
    BitBtn2 = new QPushButton(QStringLiteral("Save"));
    CloseBtn = new QPushButton(QStringLiteral("Close"));
    right->addWidget(BitBtn2);
    right->addWidget(CloseBtn);
    root->addLayout(right);
    connect(BitBtn2, &QPushButton::clicked, this, &TEmailMsgForm::BitBtn2Click);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
    resize(640, 420);
    // Checking a button in code does not emit clicked, so the first message is loaded by hand,
    // once the memo exists.
    RadioGroup1Click();
}

QStringList TEmailMsgForm::Files()
{
    return {QStringLiteral("email_reserve.txt"), QStringLiteral("email_overdue.txt"),
            QStringLiteral("email_outstanding.txt"), QStringLiteral("prt_reserve.txt"),
            QStringLiteral("prt_overdue.txt")};
}

QString TEmailMsgForm::CurrentFile() const
{
    for (int i = 0; i < RadioGroup1.size(); ++i)
        if (RadioGroup1[i]->isChecked())
            return Files()[i];
    return Files().first();
}

void TEmailMsgForm::RadioGroup1Click()
{
    QString text;
    // The constructor also comes through here, and the DM test lets the form be built without a
    // data module.
    if (DM && readLines(DM->LibraryDataFolder() + CurrentFile(), text))
        Memo1->setPlainText(text);
}

void TEmailMsgForm::BitBtn2Click()
{
    if (MessageDlg(QStringLiteral("Are you sure you want to save this message?"), mtConfirmation, mbYesNo) !=
        mrYes)
        return;
    const QString path = DM->LibraryDataFolder() + CurrentFile();
    QSaveFile f(path);
    // QSaveFile writes to a temporary file and replaces the real one only on commit, so a failed
    // write keeps the old message.
    if (!f.open(QIODevice::WriteOnly) || f.write(Memo1->toPlainText().toUtf8() + "\r\n") < 0 || !f.commit()) {
        MessageDlg(QStringLiteral("Cannot write file \"%1\". %2").arg(path, f.errorString()), mtError, mbOK);
        return;
    }
    // The server's copy is the one the notice dialogs start from.
    QFile saved(path);
    bool uploaded = false;
    try {
        // The upload reads the file just saved, so the server receives the same bytes. A failure
        // here does not undo the local save.
        uploaded = saved.open(QIODevice::ReadOnly) &&
                   DM->ServerMethods1Client()->ExecUploadTextFile(CurrentFile(), &saved);
    } catch (const std::exception &e) {
        MessageDlg(QString::fromUtf8(e.what()), mtError, mbOK);
        return;
    }
    if (!uploaded)
        MessageDlg(QStringLiteral("The message was saved on this workstation but could not be sent to the "
                                  "server."),
                   mtWarning, mbOK);
}

void RegisterPrintedNotices()
{
    // The names are the keys by which other code asks for these windows. Each factory makes a new
    // dialog with the given owner as its parent.
    RegisterWindow(QStringLiteral("TNoticesDlg"), [](QWidget *owner) { return new TNoticesDlg(owner); });
    RegisterWindow(QStringLiteral("TEmailMsgForm"), [](QWidget *owner) { return new TEmailMsgForm(owner); });
}
