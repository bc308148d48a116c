// The loans window's row details (the borrower's panes, labels and fine
// figures), its actions on the current row (fines, payments, the borrower
// editor) and the fine summary of Manage Fines.
#include "AmountDelegate.h"

#include "BorrowerOps.h"
#include "BorrowerPanes.h"
#include "ClientDataSet.h"
#include "Clock.h"
#include "DataModule.h"
#include "DataSetModel.h"
#include "Dialogs.h"
#include "FormatSettings.h"
#include "LayoutFiles.h"
#include "ListWindow.h"
#include "LoansWindow.h"
#include "RecordEditors.h"
#include "TablePlacement.h"
#include "WindowRegistry.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

namespace {

// Kind, amount and note of a new fine or payment.
class TFineEntryDlg : public QDialog {
public:
    // Stands in when no TFineForm window is registered. It checks nothing itself: AddFineBtnClick
    // reads the three inputs after the dialog closes and decides there whether to save.
    explicit TFineEntryDlg(QWidget *parent) : QDialog(parent)
    {
        setWindowTitle(QStringLiteral("Add Fine / Payment"));
        auto *l = new QFormLayout(this);
        WhatCB = new QComboBox;
        WhatCB->setEditable(true);
        WhatCB->addItems({QStringLiteral("payment"), QStringLiteral("fine"), QStringLiteral("item lost"),
                          QStringLiteral("damage"), QStringLiteral("other")});
        // Index 1 is "fine", so confirming an untouched list records a charge, not a payment. The
        // box is editable, so the kind may also be free text.
        WhatCB->setCurrentIndex(1);
        AmountEd = new QLineEdit;
        NoteEd = new QLineEdit;
        l->addRow(QStringLiteral("Type :"), WhatCB);
        l->addRow(QStringLiteral("Amount :"), AmountEd);
        l->addRow(QStringLiteral("Note :"), NoteEd);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        l->addRow(buttons);
    }
    QComboBox *WhatCB;
    QLineEdit *AmountEd, *NoteEd;
};

} // namespace

// ---- the window's parts ----

void TLoansForm::buildPanes()
{
    TBorrowerPanesSpec spec;
    for (TClientDataSet *&ds : spec.Sets)
        ds = TBorrowerPanes::NewSet(this);
    spec.FineColumn = true;
    // The panes get both figures of a borrower, the balance and the future fines, from a single
    // FinesDue call.
    spec.Figures = [](const QString &b) {
        const BorrowerOps::TFinesDue due = BorrowerOps::FinesDue(b);
        return TBorrowerFines{due.Balance, due.Future};
    };
    PageControl1 = new TBorrowerPanes(spec);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    DBGrid2 = PageControl1->Grid(TBorrowerPane::Loans);
    DBGrid3 = PageControl1->Grid(TBorrowerPane::History);
    DBGrid4 = PageControl1->Grid(TBorrowerPane::Fines);
    DBGrid5 = PageControl1->Grid(TBorrowerPane::Reservations);
    // These two labels, like the four grids above, belong to PageControl1. The members are only
    // shortcuts to them and hold nothing until this method has run.
    Label43 = PageControl1->BalanceLabel;
    PastDue1Label = PageControl1->BalanceAmount;
    // The window's own fine labels copy the panes' texts whenever the panes report a change. They
    // must therefore exist before the first FinesChanged arrives.
    connect(PageControl1, &TBorrowerPanes::FinesChanged, this, [this] {
        Label39->setText(PageControl1->BalanceCaption());
        PastDueLabel->setText(PageControl1->BalanceText());
        NewFineLabel->setText(PageControl1->FutureText());
    });
}

QString TLoansForm::AmountText(double v)
{
    // Uses the application's default locale, so separators follow it: 1234.5 becomes "1,234.50" in
    // US English.
    return QLocale().toString(v, 'f', 2);
}

bool TLoansForm::FineSummary() const
{
    return IsManageFines && FineSummaryCB->isChecked();
}

void TLoansForm::makeList()
{
    if (List) {
        // The borrowed search page and row details must leave the list first, because Qt deletes
        // child widgets together with their parent. Cutting the model's connections keeps this
        // window's slots from running while the old list goes down.
        takeFromList();
        disconnect(List->Model, nullptr, this, nullptr);
        delete List;
    }
    const TListWindowSpec spec = ModeSpec();
    setWindowTitle(spec.Caption);
    List = new TListWindow(spec, this);
    // A dialog is a top-level window by default. Plain widget flags let it sit inside this
    // window's layout.
    List->setWindowFlags(Qt::Widget);
    // "Close" of the list closes the window.
    connect(List, &QDialog::finished, this, &TLoansForm::done);
    // Index 2 puts the list after the first two items of the root layout, and the stretch of 1
    // gives it the spare height. The cast relies on the root layout being a QVBoxLayout.
    static_cast<QVBoxLayout *>(layout())->insertWidget(2, List, 1);
    placeInList();
    // Made while the window is being shown: show it now, not after the next event loop turn.
    if (isVisible())
        List->show();
    // The delegate is set on the grid of this particular list, so it has to be installed again
    // after each rebuild.
    if (IsManageFines && DM->UseFines)
        List->DBGrid1->setItemDelegate(
            new TAmountDelegate({DM->GetFldName(FINES, QStringLiteral("AMOUNT")), QStringLiteral("BALANCE"),
                                 QStringLiteral("FUTURE_FINES")},
                                false, List->DBGrid1));
    connect(List->Model, &TDataSetModel::currentRowChanged, this, &TLoansForm::RowChanged);
    // A new page has a current row before anyone moves to it.
    connect(List->Model, &TDataSetModel::rowsReplaced, this, [this] {
        // FillFutureFines edits the very rows this signal reports on. A signal raised during that
        // work must not start the fill again.
        if (FFilling)
            return;
        // The fill comes first because it walks the rows and ends on the first one. RowChanged
        // then reads a settled current row.
        FillFutureFines();
        RowChanged();
    });
}

void TLoansForm::done(int r)
{
    if (List)
        List->FormClose();
    // Has to come before QDialog::done, which hides the window and would make isVisible false. A
    // window that was never prepared or shown has no placement worth keeping.
    if (FPrepared && isVisible())
        SaveWindowPlacement(TablePlacementPath(QStringLiteral("table.wnd")), this);
    QDialog::done(r);
}

void TLoansForm::fillActions()
{
    ActionsCB->clear();
    ActionsCB->addItems(
        {QStringLiteral("Print Notice"), QStringLiteral("Email Notice"), QStringLiteral("Edit Borrower")});
    // The list's length depends on the mode, which is why BitBtn35Click compares the texts and not
    // the index. A caption changed here must be changed there too.
    if (DM->UseFines && (IsManageLoans || IsManageFines))
        ActionsCB->addItems({QStringLiteral("Pay Fine"), QStringLiteral("Add Fine")});
    // Nothing is preselected, so Execute does nothing until an action is picked: the empty text
    // matches no branch.
    ActionsCB->setCurrentIndex(-1);
}

void TLoansForm::BitBtn35Click()
{
    const QString action = ActionsCB->currentText();
    if (action == QLatin1String("Print Notice"))
        PrintNotices(false);
    else if (action == QLatin1String("Email Notice"))
        EmailNotices(false);
    else if (action == QLatin1String("Edit Borrower"))
        EditBorrowerOfRow();
    else if (action == QLatin1String("Pay Fine"))
        Pay1BtnClick();
    else if (action == QLatin1String("Add Fine"))
        AddFineBtnClick();
}

void TLoansForm::locateBorrower(const QString &borrower)
{
    // Rereading the page can drop the borrower from it, for instance when a payment takes the row
    // out of the search. The first row then becomes current. RowChanged is called outright, so the
    // details are refreshed even if the position stayed the same.
    List->RefreshPage();
    if (!List->Rows->Locate(QStringLiteral("BOR_IDNO"), borrower) && List->Rows->Active())
        List->Rows->First();
    RowChanged();
}

// ---- fines and payments ----

void TLoansForm::AddFineBtnClick()
{
    // The id is taken before the dialog opens and the list reloads, since the current row may be a
    // different one afterwards.
    const QString borrower = CurrentValue(QStringLiteral("BOR_IDNO"));
    if (borrower.isEmpty())
        return;
    QString what, amount, note;
    bool ok = false;
    if (WindowAvailable(QStringLiteral("TFineForm"))) {
        // The registered window hands back its values as the dynamic or declared properties What,
        // Amount and Note. They are copied into strings here because the dialog is destroyed at
        // the end of this block.
        std::unique_ptr<QDialog> dlg(CreateRegisteredWindow(QStringLiteral("TFineForm"), this));
        ok = ShowModalForm(dlg.get()) == mrOk;
        what = dlg->property("What").toString();
        amount = dlg->property("Amount").toString();
        note = dlg->property("Note").toString();
    } else {
        TFineEntryDlg dlg(this);
        ok = ShowModalForm(&dlg) == mrOk;
        what = dlg.WhatCB->currentText();
        amount = dlg.AmountEd->text();
        note = dlg.NoteEd->text();
    }
    // Confirming with a blank amount saves nothing, just like cancelling.
    if (ok && !amount.trimmed().isEmpty()) {
        // The comparison is exact: only "payment" passes false for the charge flag, and each other
        // kind, typed ones included, passes true. The kind itself is passed along as well.
        const bool payment = what == QLatin1String("payment");
        QString due;
        DM->SaveFine(due, borrower, StrToFloatOrZero(amount), note, !payment, what);
    }
    // The pane is loaded while the list still stands on this borrower. After locateBorrower has
    // reread the page, the current row could belong to someone else. Both calls run after a cancel
    // too.
    LoadFinesPane();
    locateBorrower(borrower);
}

void TLoansForm::Pay1BtnClick()
{
    const QString borrower = CurrentValue(QStringLiteral("BOR_IDNO"));
    if (borrower.isEmpty())
        return;
    // The result of the payment is not looked at, so the pane and the list are reloaded whether or
    // not anything was paid.
    BorrowerOps::PayFine(this, borrower, BorrowerOps::TPayRefusal::WhenBalancePaid);
    LoadFinesPane();
    locateBorrower(borrower);
}

void TLoansForm::EditBorrowerOfRow()
{
    const QString borrower = CurrentValue(QStringLiteral("BOR_IDNO"));
    if (borrower.isEmpty())
        return;
    // Going through toLongLong puts only a number into the SQL text; an id that is not numeric
    // becomes 0. ClientDataSet3 is shared with ShowBorrowerOfRow, so the row details must not be
    // refreshed between this query and ApplyUpdates, or the edited record would be replaced.
    DM->ExecQuery3(QStringLiteral("SELECT * FROM ") + BORROWERS + QStringLiteral(" WHERE BOR_IDNO=") +
                   QString::number(borrower.toLongLong()));
    TBorrowerEditorFields ed;
    ed.ADataset = DM->ClientDataSet3;
    ed.IsPatronDb = true;
    ed.DropDownLists = DM->BorDropdownFieldList;
    ed.GridKeyField = QStringLiteral("BOR_IDNO");
    if (RunBorrowerEditor(this, ed) != mrOk)
        return;
    // The argument 0 tolerates no failed record, and the result is the number of errors. It is
    // kept in r before the list is refreshed, because the refresh can lead to other reads through
    // the shared data set.
    const int r = DM->ClientDataSet3->ApplyUpdates(0);
    List->RefreshPage();
    if (r != 0) {
        DM->AddToLog(QStringLiteral("Edit Record"), BORROWERS,
                     QStringLiteral("error - BOR_IDNO: ") + borrower);
    } else {
        List->Rows->Locate(QStringLiteral("BOR_IDNO"), borrower);
        DM->AddToLog(QStringLiteral("Edit Record"), BORROWERS, QStringLiteral("BOR_IDNO: ") + borrower);
    }
    RowChanged();
}

// ---- row details ----

void TLoansForm::GridTimerTimer()
{
    // Stopping first makes each start of the timer count once. The flag after it is set even when
    // the details are skipped below.
    GridTimer->stop();
    FGridTimerRan = true;
    // While a dialog walks the list, the current row changes only in passing, so reading panes for
    // each step would be wasted work.
    if (FWalking || !List)
        return;
    ShowBorrowerOfRow();
    const bool hasRow = List->Rows->Active() && !List->Rows->IsEmpty();
    TitleLabel->clear();
    IBarcodeLabel->clear();
    if (hasRow || IsOldLoans) {
        // Old loans get the borrower details from above but no panes or item labels. The return
        // stands before the wait cursor is set, so there is nothing to restore.
        if (IsOldLoans)
            return;
        // Override cursors stack, so each one set needs one restore. A failure of the panes is
        // caught and shown in the status line, which lets the code go on to the restore.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // With paging only the shown pane is read.
        try {
            PageControl1->Show(CurrentValue(QStringLiteral("BOR_IDNO")), List->Paging.PageSize != 0);
        } catch (const std::exception &e) {
            StatusLabel->setText(QString::fromUtf8(e.what()));
        }
        // The title and item barcode are filled only for rows of the loans table; in the other
        // tables both labels stay blank.
        if (DbName == LOAN) {
            IBarcodeLabel->setText(CurrentValue(QStringLiteral("I_BARCODE")));
            TitleLabel->setText(CurrentValue(DM->LibTitleField));
        }
        QApplication::restoreOverrideCursor();
        return;
    }
    // With no current row the panes are given an empty borrower, so that they no longer stand for
    // the previous row.
    PageControl1->Show(QString());
}

void TLoansForm::ShowBorrowerOfRow()
{
    // Everything is cleared before the lookups, so an early return cannot leave the previous
    // borrower's name or picture beside the new row.
    PatronLabel->clear();
    PBarcodeLabel->clear();
    Image1->clear();
    WebBrowser2->clear();
    const QString b = CurrentValue(QStringLiteral("BOR_IDNO"));
    if (b.isEmpty())
        return;
    DM->ExecQuery3(QStringLiteral("SELECT * FROM ") + BORROWERS + QStringLiteral(" WHERE BOR_IDNO=") +
                   QString::number(b.toLongLong()));
    TClientDataSet *ds = DM->ClientDataSet3;
    if (ds->IsEmpty())
        return;
    const auto text = [ds](const QString &c) {
        // The column names come from settings and may be blank or missing in the table. Either
        // case gives an empty string instead of a null field being read.
        const TField *f = c.isEmpty() ? nullptr : ds->FindField(c);
        return f ? f->AsString() : QString();
    };
    PatronLabel->setText(text(DM->PatronNameField));
    PBarcodeLabel->setText(text(DM->PatronBarcodeField));
    const QString picture = text(DM->PatronPictureField);
    if (!picture.isEmpty() && QFile::exists(picture))
        Image1->setPixmap(QPixmap(picture));
    QString html;
    // Entry 0, or no selection at all, means the built-in view. From entry 1 on, the text is a
    // template's file name in the borrowers' subfolder of ViewFolder.
    if (ViewTemplate2CB->currentIndex() > 0)
        DM->GetViewStrFromTemplate(
            html, ds, DM->ViewFolder + BORROWERS + QLatin1Char('/') + ViewTemplate2CB->currentText());
    else
        DM->GetDefaultViewStrPatron(html, ds, picture);
    WebBrowser2->setHtml(html);
}

void TLoansForm::LoadFinesPane()
{
    if (!DM->UseFines)
        return;
    // The error ends up in the status line, so AddFineBtnClick and Pay1BtnClick still go on to
    // refresh the list.
    try {
        PageControl1->LoadPane(TBorrowerPane::Fines, CurrentValue(QStringLiteral("BOR_IDNO")));
    } catch (const std::exception &e) {
        StatusLabel->setText(QString::fromUtf8(e.what()));
    }
}

// ---- fine summary ----

void TLoansForm::FineSummaryCBClick()
{
    if (!IsManageFines || !List)
        return;
    const bool on = FineSummaryCB->isChecked();
    // Either way the search starts over: its inputs are reset as "Clear" does.
    FineDateCB->setCurrentIndex(0);
    FineDateDP->setDate(Clock::today());
    Edit7->clear();
    Edit11->clear();
    // The show choices and the date belong to the fine list or to the summary;
    // the summary starts from its first choice.
    const int show = on ? 0 : FineShowRG->currentIndex();
    FineShowRG->clear();
    FineShowRG->addItems(on ? QStringList{QStringLiteral("ALL"), QStringLiteral("Overdue Fines"),
                                          QStringLiteral("Overpaid Fines")}
                            : QStringList{QStringLiteral("Fines and Payments"), QStringLiteral("Fines"),
                                          QStringLiteral("Payments")});
    // Going back to the fine list keeps the position, not the text: "Overdue Fines" at 1 turns
    // into "Fines" at 1. The index was saved before clear() reset it, and qMax turns a missing
    // selection (-1) into 0.
    FineShowRG->setCurrentIndex(qMax(0, show));
    FineDateCB->setEnabled(!on);
    FineDateDP->setEnabled(!on);
    // The open loans must be ready before the new list delivers rows, because FillFutureFines sums
    // from them. Closing them otherwise makes SumFutureFines answer "0.00".
    if (on && DM->UseFines && UseFutureFines)
        PrepareFutureFines();
    else
        PreparedLoans->Close();
    makeList();
    // The list's timer step is run at once instead of waiting for the timer.
    List->Timer1Timer();
}

void TLoansForm::PrepareFutureFines()
{
    const QString title = DM->LibTitleField;
    QStringList cols{QStringLiteral("B.") + title, QStringLiteral("A.I_BARCODE")};
    for (const QString &c :
         {DM->LoanLoanDateField, DM->LoanLoanTimeField, DM->LoanDueDateField, DM->LoanDueTimeField,
          DM->LoanReturnDateField, DM->LoanReturnTimeField, DM->LoanNotesField})
        cols << QStringLiteral("A.") + c;
    // The constant column gives the result a FINE field, which the loop below overwrites for each
    // loan.
    cols << QStringLiteral("0.00 AS FINE") << QStringLiteral("A.ITEM_ID") << QStringLiteral("A.ITEM_IDNO")
         << QStringLiteral("A.ID") << QStringLiteral("A.BOR_IDNO")
         << QStringLiteral("A.") + DM->GetFldName(LOAN, QStringLiteral("EXTRA1"))
         << QStringLiteral("A.") + DM->GetFldName(LOAN, QStringLiteral("EXTRA2"));
    // Only loans without a return date are read, and the inner join leaves out loans whose item
    // has no inventory row. The order by borrower is required: SumFutureFines adds neighbouring
    // rows and stops at the first other borrower.
    DM->ExecQueryReadOnly(PreparedLoans, QStringLiteral("SELECT ") + cols.join(QStringLiteral(", ")) +
                                             QStringLiteral(" FROM ") + LOAN + QStringLiteral(" A JOIN ") +
                                             INVENTORY + QStringLiteral(" B ON A.ITEM_IDNO=B.IDNO WHERE A.") +
                                             DM->LoanReturnDateField +
                                             QStringLiteral(" IS NULL ORDER BY A.BOR_IDNO"));
    TClientDataSet *ds = PreparedLoans;
    for (ds->First(); !ds->Eof(); ds->Next()) {
        const auto text = [ds](const QString &c) {
            const TField *f = ds->FindField(c);
            return f ? f->AsString() : QString();
        };
        // As Check In charges it: the fine rules read the item's own row.
        const QString fine = DM->GetFine(text(QStringLiteral("BOR_IDNO")), text(QStringLiteral("ITEM_IDNO")),
                                         text(DM->LoanDueDateField), QString(), text(DM->LoanDueTimeField),
                                         QString(), QString(), false);
        // The fine is written into the data set in memory; nothing here sends it to the database.
        ds->Edit();
        ds->FieldByName(QStringLiteral("FINE"))->SetAsString(fine);
        ds->Post();
    }
    ds->First();
}

QString TLoansForm::SumFutureFines(const QString &borrower)
{
    double sum = 0;
    TClientDataSet *ds = PreparedLoans;
    if (!IsManageFines || !ds->Active() || ds->IsEmpty())
        return QStringLiteral("0.00");
    // The prepared loans are ordered by borrower: add that borrower's run.
    if (ds->Locate(QStringLiteral("BOR_IDNO"), borrower)) {
        // With fines of 1.50 and 2.25 for borrower 7, followed by a row of borrower 8, the loop
        // stops at 8 and the result is "3.75". An unknown borrower gives "0.00". The position in
        // PreparedLoans moves with each call.
        for (; !ds->Eof() && ds->FieldByName(QStringLiteral("BOR_IDNO"))->AsString() == borrower; ds->Next())
            sum += StrToFloatOrZero(ds->FieldByName(QStringLiteral("FINE"))->AsString());
    }
    return QString::number(sum, 'f', 2);
}

void TLoansForm::FillFutureFines()
{
    if (!FineSummary() || !UseFutureFines || !List || !List->Rows->Active())
        return;
    TClientDataSet *ds = List->Rows;
    TField *f = ds->FindField(QStringLiteral("FUTURE_FINES"));
    if (!f)
        return;
    // Set before the first write, so that the rowsReplaced handler ignores signals caused by the
    // fill.
    FFilling = true;
    // The earlier value is kept and put back at the end, because a dialog may already be walking
    // the list when the fill runs.
    const bool walking = FWalking;
    FWalking = true;
    ds->DisableControls();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (ds->First(); !ds->Eof(); ds->Next()) {
        const QString sum = SumFutureFines(ds->FieldByName(QStringLiteral("BOR_IDNO"))->AsString());
        // The field object always refers to the data set's current row, so the one pointer found
        // above serves the whole loop.
        ds->Edit();
        f->SetAsFloat(StrToFloatOrZero(sum));
        ds->Post();
    }
    ds->First();
    ds->EnableControls();
    QApplication::restoreOverrideCursor();
    FWalking = walking;
    FFilling = false;
}
