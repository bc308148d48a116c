// The desk's receipt buttons and the buttons this part adds to the desk:
// the borrower's Details tab with the editor buttons, Edit Item on the
// item's Details tab, and the two Remove Qty buttons.
#include "Clock.h"
#include "DataModule.h"
#include "DeskWarnings.h"
#include "DeskWindow.h"
#include "Dialogs.h"
#include "NoticeTemplates.h"
#include "Receipt.h"
#include "ReportPreview.h"
#include "ReportPrint.h"
#include "WindowRegistry.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QVBoxLayout>

// Adds the receipt, editor and Remove Qty buttons to the desk and produces receipts for the
// current borrower. buildDeskExtras has to run first, because the other methods use the widgets it
// creates; setUpDeskExtras then sets what is visible, and UpdateDeskButtons derives what is
// enabled from the borrower and item on the desk. Printing and mailing share one path:
// ReceiptLoans picks the rows, receiptSource adds the settings, and a server template or the
// built-in layout gives the text. Text for the Details memos is held back while they are hidden,
// so it has to be read through memoText.
void TCheckIOForm::buildDeskExtras(QVBoxLayout *buttons, QVBoxLayout *loanButtons)
{
    PrintBtn = new QPushButton(QStringLiteral("Print Receipt"), this);
    PreviewBtn = new QPushButton(QStringLiteral("Preview,Print"), this);
    EmailBtn = new QPushButton(QStringLiteral("Email Receipt"), this);
    // Under Check Out and Clear.
    int at = buttons->indexOf(BitBtn3) + 1;
    // With BitBtn3 at index 1 the three buttons take 2, 3 and 4. If it were not in the layout,
    // indexOf would give -1 and they would start at the top.
    for (QPushButton *b : {PrintBtn, PreviewBtn, EmailBtn}) {
        b->setEnabled(false);
        buttons->insertWidget(at++, b);
    }
    RemoveQtyBtn2 = new QPushButton(QStringLiteral("Remove Qty"), this);
    RemoveQtyBtn2->hide();
    buttons->insertWidget(buttons->count() - 1, RemoveQtyBtn2); // above the stretch
    RemoveQtyBtn = new QPushButton(QStringLiteral("Remove Qty"), ReturnAllBtn->parentWidget());
    RemoveQtyBtn->setObjectName(QStringLiteral("RemoveQtyBtn"));
    RemoveQtyBtn->hide();
    loanButtons->insertWidget(loanButtons->indexOf(ReturnAllBtn) + 1, RemoveQtyBtn);

    // The borrower's Details tab, between "Borrower" and "Lookup".
    auto *details = new QWidget;
    auto *dl = new QVBoxLayout(details);
    PatronMemo = new QPlainTextEdit(details);
    PatronMemo->setReadOnly(true);
    PatronMemo->installEventFilter(this);
    // ItemMemo is not created here; it must already exist and be a page of PageControl1 when this
    // method runs.
    ItemMemo->installEventFilter(this);
    dl->addWidget(PatronMemo, 1);
    auto *db = new QHBoxLayout;
    BitBtn10 = new QPushButton(QStringLiteral("Edit Borrower"), details);
    BitBtn11 = new QPushButton(QStringLiteral("Add Borrower"), details);
    BitBtn10->setEnabled(false);
    db->addWidget(BitBtn10);
    db->addWidget(BitBtn11);
    db->addStretch();
    dl->addLayout(db);
    PageControl2->insertTab(1, details, QStringLiteral("Details"));

    // Edit Item under the item's details memo.
    const int memoTab = PageControl1->indexOf(ItemMemo);
    auto *itemDetails = new QWidget;
    auto *il = new QVBoxLayout(itemDetails);
    // removeTab does not delete the page, so the memo keeps its contents and can move into the new
    // container. memoTab was read beforehand, which lets the container take the same position.
    PageControl1->removeTab(memoTab);
    ItemMemo->setParent(itemDetails);
    il->addWidget(ItemMemo, 1);
    BitBtn12 = new QPushButton(QStringLiteral("Edit Item"), itemDetails);
    BitBtn12->setEnabled(false);
    il->addWidget(BitBtn12, 0, Qt::AlignLeft);
    PageControl1->insertTab(memoTab, itemDetails, QStringLiteral("Details"));

    // Both buttons share one handler, which tells printing from preview by the button passed to
    // it.
    connect(PrintBtn, &QPushButton::clicked, this, [this] { PrintBtnClick(PrintBtn); });
    connect(PreviewBtn, &QPushButton::clicked, this, [this] { PrintBtnClick(PreviewBtn); });
    connect(EmailBtn, &QPushButton::clicked, this, &TCheckIOForm::EmailBtnClick);
    // RemoveQtyBtnClick does not call guarded itself, unlike the other handlers that use the
    // database, so both of its connections wrap it.
    connect(RemoveQtyBtn, &QPushButton::clicked, this,
            [this] { guarded([this] { RemoveQtyBtnClick(RemoveQtyBtn); }); });
    connect(RemoveQtyBtn2, &QPushButton::clicked, this,
            [this] { guarded([this] { RemoveQtyBtnClick(RemoveQtyBtn2); }); });
    connect(BitBtn10, &QPushButton::clicked, this, &TCheckIOForm::BitBtn10Click);
    connect(BitBtn11, &QPushButton::clicked, this, &TCheckIOForm::BitBtn11Click);
    connect(BitBtn12, &QPushButton::clicked, this, &TCheckIOForm::BitBtn12Click);
}

// Applies the options that hold for the whole desk session, so it needs DM to be present. The
// editor buttons disappear in simple mode or when IONoEdit is set.
void TCheckIOForm::setUpDeskExtras()
{
    RemoveQtyBtn->setVisible(DM->UseQuantity);
    RemoveQtyBtn2->setVisible(DM->UseQuantity);
    const bool editing = !IsSimpleMode && !DM->IONoEdit;
    for (QPushButton *b : {BitBtn10, BitBtn11, BitBtn12})
        b->setVisible(editing);
    UpdateDeskButtons();
}

// Works out each state from the current fields without remembering anything, so it can be called
// after any change of borrower, item or counts.
void TCheckIOForm::UpdateDeskButtons()
{
    const bool borrower = !B_Idno.isEmpty();
    for (QPushButton *b : {PrintBtn, PreviewBtn, EmailBtn})
        b->setEnabled(borrower);
    BitBtn10->setEnabled(borrower && !IsSimpleMode);
    BitBtn12->setEnabled(!I_Idno.isEmpty() && !IsSimpleMode);
    // Without a borrower the memo is emptied, so the details of the previous one do not stay on
    // screen.
    if (!borrower)
        setMemoText(PatronMemo, QString());
    // A basket has no single copy to count. With DM null this is false, and both Remove Qty
    // buttons are disabled.
    const bool quantity = DM && DM->UseQuantity && !I_Id.isEmpty() && !I_IsBasket;
    RemoveQtyBtn2->setEnabled(quantity && I_TotalQty > 0);
    TClientDataSet *loans = DM ? DM->ClientDataSet4 : nullptr;
    // Losing units on a loan also needs a row in the loans list. Whether that row belongs to the
    // item is checked only on the click, in RemoveQtyBtnClick.
    RemoveQtyBtn->setEnabled(quantity && I_TotalQty > 0 && I_ItemType != QLatin1String("UNIQUE") && loans &&
                             loans->Active() && !loans->IsEmpty());
}

void TCheckIOForm::FillPatronMemo()
{
    // Every column but the first, as name and value lines.
    TClientDataSet *ds = DM->ClientDataSet1;
    QStringList lines;
    // A column CITY holding Rome gives the two lines "CITY :" and "   Rome". DESK_FINES is left
    // out, and an empty set gives an empty memo.
    if (!ds->IsEmpty())
        for (int i = 1; i < ds->FieldCount(); ++i)
            if (ds->Fields(i)->FieldName() != QLatin1String("DESK_FINES"))
                lines << ds->Fields(i)->FieldName() + QStringLiteral(" :")
                      << QStringLiteral("   ") + ds->Fields(i)->AsString();
    setMemoText(PatronMemo, lines.join(QLatin1Char('\n')));
}

namespace {
// The dynamic property under which setMemoText leaves text for a hidden memo and memoText finds
// it.
const char *const PendingText = "deskPendingText";
}

void TCheckIOForm::setMemoText(QPlainTextEdit *memo, const QString &text)
{
    // A Details memo out of sight gets its text when it is shown: laying text
    // out is a good part of what a scan costs, and those tabs are seldom open.
    if (!memo->isVisible()) {
        // A later text replaces the waiting one, so several scans with the tab closed leave only
        // the last to be laid out.
        memo->setProperty(PendingText, text);
        return;
    }
    // Setting an invalid QVariant removes the property, after which memoText reads from the widget
    // again.
    memo->setProperty(PendingText, QVariant());
    SetMemoText(memo, text);
}

QString TCheckIOForm::memoText(const QPlainTextEdit *memo) const
{
    const QVariant pending = memo->property(PendingText);
    // Validity is tested, not emptiness: a hidden memo that was cleared has a valid empty text
    // waiting and must not return its old contents.
    return pending.isValid() ? pending.toString() : memo->toPlainText();
}

// Returns a dataset that belongs to DM: the desk's own loans list, or the shared scratch set when
// quantities are in use. The caller must not delete it, and the next ExecQueryTmp replaces the
// scratch contents.
TClientDataSet *TCheckIOForm::ReceiptLoans()
{
    if (!DM->UseQuantity)
        return DM->ClientDataSet4;
    // Consumables count too: they are born returned, the day before their loan date.
    const QString ret = DM->LoanReturnDateField, loanDate = DM->LoanLoanDateField;
    QStringList cols{QStringLiteral("B.") + DM->LibTitleField, QStringLiteral("A.I_BARCODE"),
                     QStringLiteral("A.") + DM->LoanQtyOutField, QStringLiteral("A.") + DM->LoanQtyInField};
    // KIT_ID is there only with baskets in use, so the columns after it have no fixed position.
    if (DM->UseBaskets)
        cols << QStringLiteral("A.KIT_ID");
    for (const QString &c : {loanDate, DM->LoanLoanTimeField, DM->LoanDueDateField, DM->LoanDueTimeField, ret,
                             DM->LoanReturnTimeField, DM->LoanNotesField})
        cols << QStringLiteral("A.") + c;
    cols << QStringLiteral("A.ITEM_ID") << QStringLiteral("A.ITEM_IDNO") << QStringLiteral("A.ID");
    for (const char *extra : {"EXTRA1", "EXTRA2"}) {
        const QString c = DM->GetFldName(LOAN, QLatin1String(extra));
        // An extra field without a name in the loan table is left out, since an empty name would
        // spoil the SELECT.
        if (!c.isEmpty())
            cols << QStringLiteral("A.") + c;
    }
    // A loan is listed if it has no return date or if that date lies before the loan date: lent on
    // the 10th and returned on the 9th marks a consumable. The newest loans come first, by ID.
    DM->ExecQueryTmp(QStringLiteral("SELECT ") + cols.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                     LOAN + QStringLiteral(" A JOIN ") + INVENTORY +
                     QStringLiteral(" B ON A.ITEM_IDNO = B.IDNO WHERE A.BOR_IDNO='") + QuoteSQLText(B_Idno) +
                     QStringLiteral("' AND (A.") + ret + QStringLiteral(" IS NULL OR A.") + ret +
                     QStringLiteral(" < A.") + loanDate + QStringLiteral(") ORDER BY A.ID DESC"));
    DM->TmpClientDataSet->First();
    return DM->TmpClientDataSet;
}

namespace {

// Collects what TReceipt needs from the loans, the borrower and the current settings. Loans is
// only pointed to, so the dataset has to stay open while the receipt is being built.
TReceiptSource receiptSource(TClientDataSet *loans, const QString &borIdno, const QString &borName)
{
    TReceiptSource s;
    s.Loans = loans;
    s.BorIdno = borIdno;
    s.BorName = borName;
    s.Heading = DM->ReceiptHeading;
    s.Today = Clock::today();
    s.UseQuantity = DM->UseQuantity;
    // Fines need both switches on.
    s.ShowFines = DM->UseFines && UseFutureFines;
    s.TitleField = DM->LibTitleField;
    s.LoanDateField = DM->LoanLoanDateField;
    s.DueDateField = DM->LoanDueDateField;
    s.QtyOutField = DM->LoanQtyOutField;
    return s;
}

// A receipt template from the server; empty when it has none or the
// download failed.
bool fetchTemplate(const QString &name, QStringList &lines)
{
    QString path;
    // Either kind of failure gives false, which sends the callers to the built-in layout, so a
    // receipt can still be made without the template.
    try {
        path = DM->DownloadTextFile(name);
    } catch (const EServerError &) {
        return false;
    } catch (const EDatabaseError &) {
        return false;
    }
    return ReadReceiptTemplate(path, lines);
}

} // namespace

// Builds the printable receipt for B_Idno, which PrintBtnClick has checked to be present, and
// shows nothing itself.
TReportDocument TCheckIOForm::RvSystem1Print()
{
    TClientDataSet *loans = ReceiptLoans();
    // The grid is not redrawn while the receipt walks its rows.
    loans->DisableControls();
    TReportDocument doc;
    try {
        TReceipt receipt(receiptSource(loans, B_Idno, B_Name));
        QStringList lines;
        TReceiptText text;
        if (fetchTemplate(QStringLiteral("prt_receipt.txt"), lines))
            text.Lines = receipt.FromTemplate(lines);
        else
            text = receipt.BuiltIn(true);
        doc = PrintReceipt(text);
    } catch (...) {
        // Controls have to be enabled again on this path too, or the grid would stay frozen after
        // an error; the exception then goes on to the caller.
        loans->EnableControls();
        throw;
    }
    // Goes back to the first row before the grid is redrawn.
    if (loans->Active())
        loans->First();
    loans->EnableControls();
    return doc;
}

void TCheckIOForm::PrintBtnClick(QObject *Sender)
{
    if (B_Idno.isEmpty())
        return;
    TReportDocument doc;
    guarded([&] { doc = RvSystem1Print(); });
    // If RvSystem1Print throws, doc has no pages, so neither the preview nor the print dialog
    // opens.
    if (doc.pages.isEmpty())
        return;
    if (Sender == PreviewBtn) {
        TReportPreviewForm preview(doc, this);
        preview.setWindowTitle(QStringLiteral("Report Preview"));
        preview.setWindowState(Qt::WindowMaximized);
        ShowModalForm(&preview);
    } else {
        PrintWithDialog(doc, this);
    }
}

void TCheckIOForm::EmailBtnClick()
{
    if (B_Idno.isEmpty())
        return;
    guarded([this] {
        TClientDataSet *loans = ReceiptLoans();
        loans->DisableControls();
        QStringList body;
        {
            // The guard ends with this block, before the dialog opens, because the dialog is given
            // the same dataset and needs its controls enabled. It also covers an exception while
            // the text is built.
            auto enable = qScopeGuard([loans] { loans->EnableControls(); });
            TReceipt receipt(receiptSource(loans, B_Idno, B_Name));
            QStringList lines;
            // Fetched from the server like the printed one, so every desk mails the same receipt.
            body = fetchTemplate(QStringLiteral("email_receipt.txt"), lines) ? receipt.FromTemplate(lines)
                                                                             : receipt.BuiltIn(false).Lines;
        }
        std::unique_ptr<QDialog> dlg = OpenRegisteredWindow(QStringLiteral("TEmailDlg3"), this,
                                                            {{"ADataSet", QVariant::fromValue(loans)},
                                                             {"SendAll", false},
                                                             {"BorIdno", B_Idno},
                                                             {"LoanMode", int(lmNone)},
                                                             {"FixedSubject", QStringLiteral("Receipt")},
                                                             {"FixedBody", body.join(QLatin1Char('\n'))}});
        // No dialog is shown if the window could not be created.
        if (dlg)
            ShowModalForm(dlg.get());
    });
}
