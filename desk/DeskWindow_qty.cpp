// Records changed at the desk outside a loan: units of a quantity-tracked
// copy taken out of stock (from the shelf, or lost on a loan), and the
// borrower and item editors opened from the Details tabs.
#include "Clock.h"
#include "DataModule.h"
#include "DeskWindow.h"
#include "Dialogs.h"
#include "RecordEditors.h"
#include "SqlBatch.h"
#include "WindowRegistry.h"

#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <memory>

namespace {

} // namespace

// Works in three stages: re-read the copy and find how many units may go, ask for amount and
// comment, then write all rows in one batch. Sender sets the meaning: RemoveQtyBtn takes units
// lost on the selected loan, while another sender takes them off the shelf. Local rows and labels
// change only after the batch went through.
void TCheckIOForm::RemoveQtyBtnClick(QObject *Sender)
{
    if (I_Id.isEmpty() || I_Idno.isEmpty() || !DM->UseQuantity)
        return;
    const bool lostOnLoan = Sender == RemoveQtyBtn;
    DM->ExecQueryTmp2(QStringLiteral("SELECT * FROM ") + ITEMS + QStringLiteral(" WHERE ID=") +
                      SqlLiteral(I_Id));
    TClientDataSet *unit = DM->TmpClientDataSet2;
    unit->First();
    // The copy may have been deleted since the scan, or the table may have no quantity column;
    // either way there is no count to change.
    if (unit->IsEmpty() || !unit->FindField(DM->ItemTotalQtyField))
        return;
    const QString type = FieldText(unit, DM->ItemTypeField).toUpper();
    if (type == QLatin1String("UNIQUE")) {
        MessageDlg(QStringLiteral("WARNING! Quantity of the selected item cannot be changed\rbecause ") +
                       DM->ItemTypeField + QStringLiteral(" is: UNIQUE!"),
                   mtWarning, mbOK);
        return;
    }
    const bool consumable = type == QLatin1String("CONSUMABLE");
    // The stored counts: another desk may have lent units since the scan.
    const int total = StrToIntOrZero(FieldText(unit, DM->ItemTotalQtyField));
    // A null or empty count reads as 0, which the COALESCE tests in the updates below match.
    const int loaned = StrToIntOrZero(FieldText(unit, DM->ItemLoanedQtyField));
    // Units on the shelf can go; lost units of a loan come off that loan.
    // Consumables left stock when they were handed out.
    const bool fromLoan = lostOnLoan && !consumable;
    // With 10 units in total and 3 on loan, at most 7 can leave the shelf.
    int most = total - loaned;
    QString loanId;
    int loanIn = 0;
    if (fromLoan) {
        TClientDataSet *loans = DM->ClientDataSet4;
        // The selected loan must belong to the item on the desk, or the units would come off
        // another item's loan.
        if (!loans->Active() || loans->IsEmpty() || FieldText(loans, QStringLiteral("ITEM_ID")) != I_Id) {
            MessageDlg(QStringLiteral("Select the loan of this item in the Active Loans list."), mtWarning,
                       mbOK);
            return;
        }
        loanId = FieldText(loans, QStringLiteral("ID"));
        loanIn = StrToIntOrZero(FieldText(loans, DM->LoanQtyInField));
        // A loan with 5 out and 2 in has 3 left to lose. The cap at the copy's own loaned count
        // keeps newLoaned from falling below zero.
        most = qMin(StrToIntOrZero(FieldText(loans, DM->LoanQtyOutField)) - loanIn, loaned);
    }
    if (most <= 0) {
        MessageDlg(fromLoan ? QStringLiteral("WARNING! Nothing of this loan is still out.")
                            : QStringLiteral("WARNING! No units of this item are on the shelf."),
                   mtWarning, mbOK);
        return;
    }

    std::unique_ptr<QDialog> dlg = OpenRegisteredWindow(QStringLiteral("TSetQtyForm"), this);
    if (!dlg)
        return;
    SetWindowField(dlg.get(), "IsLost", true);
    SetWindowField(dlg.get(), "ItemName", I_Title);
    SetWindowField(dlg.get(), "ItemType", I_ItemType);
    SetWindowField(dlg.get(), "Barcode", I_Barcode);
    SetWindowField(dlg.get(), "TotalQty", total);
    SetWindowField(dlg.get(), "MinAmount", 0);
    SetWindowField(dlg.get(), "MaxAmount", most);
    SetWindowField(dlg.get(), "Amount", 1);
    SetWindowField(dlg.get(), "LostOnLoan", lostOnLoan);
    if (ShowModalForm(dlg.get()) != mrOk)
        return;
    // The dialog is given the same limit, but the amount is capped again because the new counts
    // are worked out from it. An amount of 0, which the dialog's minimum allows, ends here without
    // a change.
    const int n = qMin(dlg->property("Amount").toInt(), most);
    if (n <= 0)
        return;
    const QString comment = dlg->property("Comment").toString().trimmed().left(250);
    const int newTotal = total - n;
    // From total 10 and loaned 3, losing 1 on a loan gives 9 and 2, so the shelf keeps its 7.
    // Taking 1 off the shelf gives 9 and 3.
    const int newLoaned = fromLoan ? loaned - n : loaned;
    // Y means that no unit is left to lend: removing all 7 shelf units of that copy gives total 3
    // and loaned 3.
    const QString flag = newTotal <= newLoaned ? QStringLiteral("Y") : QStringLiteral("N");

    // The unit, its history row and the loan change together, and only
    // while nobody changed them since they were read.
    TSqlBatch batch;
    QString set =
        DM->ItemTotalQtyField + QStringLiteral(" = ?, ") + DM->ItemLoanedField + QStringLiteral(" = ?");
    QVariantList values{newTotal, flag};
    // The loaned count is written only when units come off a loan. The placeholders in set and the
    // entries in values must grow in the same order.
    if (fromLoan) {
        set += QStringLiteral(", ") + DM->ItemLoanedQtyField + QStringLiteral(" = ?");
        values << newLoaned;
    }
    // The WHERE clause repeats the counts read above, so the row matches only if both are still
    // the same.
    batch.Add(QStringLiteral("UPDATE ") + ITEMS + QStringLiteral(" SET ") + set +
                  QStringLiteral(" WHERE ID = ? AND COALESCE(") + DM->ItemTotalQtyField +
                  QStringLiteral(", 0) = ? AND COALESCE(") + DM->ItemLoanedQtyField +
                  QStringLiteral(", 0) = ?"),
              values + QVariantList{I_Id.toInt(), total, loaned}, 1);
    QString cols = QStringLiteral("ID, IDNO, QTY, TR_DATE");
    QString marks = QStringLiteral("?, ?, ?, ?");
    // A removal is stored as a negative quantity: 2 units taken out give a QTY of -2.
    QVariantList params{I_Id.toInt(), I_Idno.toInt(), -n, Clock::today()};
    // The column, its placeholder and its value are added together, so the three lists stay
    // equally long; without a comment the column is not mentioned at all.
    if (!comment.isEmpty()) {
        cols += QStringLiteral(", COMMENTS");
        marks += QStringLiteral(", ?");
        params << comment;
    }
    batch.Add(QStringLiteral("INSERT INTO ") + QTY + QStringLiteral(" (") + cols +
                  QStringLiteral(") VALUES (") + marks + QLatin1Char(')'),
              params, 1);
    // The lost units are added to the quantity returned. A loan closed in the meantime has a
    // return date and no longer matches.
    if (fromLoan)
        batch.Add(QStringLiteral("UPDATE ") + LOAN + QStringLiteral(" SET ") + DM->LoanQtyInField +
                      QStringLiteral(" = ? WHERE ID = ? AND COALESCE(") + DM->LoanQtyInField +
                      QStringLiteral(", 0) = ? AND ") + DM->LoanReturnDateField + QStringLiteral(" IS NULL"),
                  {loanIn + n, loanId.toInt(), loanIn}, 1);
    try {
        ExecSqlBatch(*DM, batch);
    } catch (const EDatabaseError &) {
        MessageDlg(QStringLiteral("ERROR! The quantity was not changed. The item or the loan may have been "
                                  "changed by another user; please try again."),
                   mtError, mbOK);
        // Leaving here skips the log entry and the local updates, so the desk keeps showing the
        // counts it had before.
        return;
    }
    DM->AddToLog(QStringLiteral("Remove Quantity"), ITEMS,
                 QStringLiteral("ID: ") + I_Id + QStringLiteral(", -") + QString::number(n));

    // The scratch row shows what is stored now.
    unit->Edit();
    unit->FieldByName(DM->ItemTotalQtyField)->SetValue(newTotal);
    if (TField *f = unit->FindField(DM->ItemLoanedQtyField); f && fromLoan)
        f->SetValue(newLoaned);
    if (TField *f = unit->FindField(DM->ItemLoanedField))
        f->SetValue(flag);
    unit->Post();
    // The batch has already stored these values; merging the change log keeps them from remaining
    // as pending edits of the scratch set.
    unit->MergeChangeLog();
    I_IsLoaned = flag;
    if (fromLoan) {
        // The list row follows; the lost units count as returned, the loan stays open.
        TClientDataSet *loans = DM->ClientDataSet4;
        // The loan is looked up again by its ID instead of trusting the current row; if it is not
        // in the list, there is no row to correct.
        if (loans->Locate(QStringLiteral("ID"), loanId.toInt())) {
            loans->Edit();
            loans->FieldByName(DM->LoanQtyInField)->SetValue(loanIn + n);
            loans->Post();
            loans->MergeChangeLog();
        }
    }
    ShowItemQuantities(unit);
    // I_MaxQty and I_TotalQty are set by ShowItemQuantities, so the label has to come after that
    // call.
    CopiesLabel->setText(QStringLiteral("%1/%2").arg(I_MaxQty).arg(I_TotalQty));
}

// Takes the counts from the given row into the I_ fields, with I_MaxQty as the units not on loan,
// then brings the quantity box and the buttons in line. Without an item on the desk or a row in
// the set, the earlier counts stay.
void TCheckIOForm::ShowItemQuantities(TClientDataSet *itemSet)
{
    if (I_Id.isEmpty() || !itemSet || !itemSet->Active() || itemSet->IsEmpty())
        return;
    I_TotalQty = StrToIntOrZero(FieldText(itemSet, DM->ItemTotalQtyField));
    I_LoanedQty = StrToIntOrZero(FieldText(itemSet, DM->ItemLoanedQtyField));
    I_MaxQty = I_TotalQty - I_LoanedQty;
    if (currentOp() == opCheckOut || InitOp == opMaintOut || InitOp == opCaliOut) {
        MaxQtyLabel->setText(QStringLiteral("of ") + QString::number(I_MaxQty));
        // The maximum is set before the value, which is limited by it. With 4 units free the value
        // becomes 1; with none, both are set to 0, and a negative difference also gives a maximum
        // of 0.
        QtyOutUpDown->setMaximum(qMax(0, I_MaxQty));
        QtyOutUpDown->setValue(qMin(1, QtyOutUpDown->maximum()));
    }
    UpdateDeskButtons();
}

namespace {

// The borrower editor on ClientDataSet3 (read before): -1 after Cancel, else
// the number of errors applying what it saved. Nothing unsaved is kept.
int editBorrower(QWidget *owner, bool adding, QString *addedKey)
{
    TBorrowerEditorFields ed;
    ed.ADataset = DM->ClientDataSet3;
    ed.IsPatronDb = true;
    ed.IsNewRecord = adding;
    // The editor saves the row it re-reads by this key.
    ed.GridKeyField = QStringLiteral("BOR_IDNO");
    ed.DropDownLists = DM->BorDropdownFieldList;
    int errors = -1;
    if (RunBorrowerEditor(owner, ed) == mrOk) {
        // Counting an error beforehand makes an exception from ApplyUpdates end as a failure
        // instead of as -1, which means Cancel.
        errors = 1;
        try {
            errors = ed.ADataset->ApplyUpdates(0);
        } catch (const EDatabaseError &) {
        }
    }
    // Both Cancel and a failed save drop the edits. The new key is passed on only after a save
    // without errors, so callers can take an empty key to mean that nothing was added.
    if (errors != 0)
        ed.ADataset->CancelUpdates();
    else if (addedKey)
        *addedKey = ed.AddedKey;
    return errors;
}

} // namespace

// Reads the borrower afresh into ClientDataSet3, the set editBorrower works on, and reloads the
// desk's borrower only if the save succeeded. The loans list is refreshed in either case.
void TCheckIOForm::BitBtn10Click()
{
    if (B_Idno.isEmpty())
        return;
    guarded([this] {
        DM->ExecQuery3(QStringLiteral("SELECT * FROM ") + BORROWERS + QStringLiteral(" WHERE BOR_IDNO=") +
                       SqlLiteral(B_Idno));
        if (editBorrower(this, false, nullptr) == 0)
            loadBorrower(B_Idno, true);
        RefreshActiveLoans();
    });
}

void TCheckIOForm::BitBtn11Click()
{
    guarded([this] {
        // ROWS 0 returns the columns without a row, which gives the editor an empty set of the
        // right structure.
        DM->ExecQuery3(QStringLiteral("SELECT * FROM ") + BORROWERS + QStringLiteral(" ROWS 0"));
        QString added;
        const int errors = editBorrower(this, true, &added);
        // Cancel returns -1 and matches neither branch, so it leaves no message and no log entry.
        if (errors > 0) {
            StatusBar1->setText(QStringLiteral("ERROR! Borrower could not be added."));
            DM->AddToLog(QStringLiteral("Add Record"), BORROWERS, QStringLiteral("error"));
        } else if (errors == 0) {
            DM->AddToLog(QStringLiteral("Add Record"), BORROWERS, QStringLiteral("BOR_IDNO :") + added);
        }
        RefreshActiveLoans();
        if (added.isEmpty())
            return;
        // The new borrower becomes the desk's current one, shown on the first tab.
        B_Idno = added;
        PageControl2->setCurrentIndex(0);
        loadBorrower(added, true);
    });
}

// Edits the title, found by I_Idno, together with the copy on the desk, found by I_Id. They need
// two datasets, ClientDataSet3 and TmpClientDataSet, because both are open in the editor at once.
void TCheckIOForm::BitBtn12Click()
{
    if (I_Idno.isEmpty())
        return;
    guarded([this] {
        DM->ExecQuery3(QStringLiteral("SELECT * FROM ") + INVENTORY + QStringLiteral(" WHERE IDNO=") +
                       SqlLiteral(I_Idno));
        bool copyFound = false;
        if (!I_Id.isEmpty()) {
            DM->ExecQueryTmp(QStringLiteral("SELECT * FROM ") + ITEMS + QStringLiteral(" WHERE ID=") +
                             SqlLiteral(I_Id));
            copyFound = !DM->TmpClientDataSet->IsEmpty();
        }
        TItemEditorFields ed;
        ed.ADataset = DM->ClientDataSet3;
        QStringList readOnly{QStringLiteral("ID"),         QStringLiteral("IDNO"),  QStringLiteral("LOANED"),
                             QStringLiteral("PRINT"),      QStringLiteral("AUDIT"), QStringLiteral("MISSING"),
                             QStringLiteral("PRINT_ITEM"), DM->ItemTypeField,       QStringLiteral("KIT_ID")};
        // RemoveQtyBtnClick changes the counts together with history and loan rows; editing them
        // here would break that link.
        if (DM->UseQuantity)
            readOnly << DM->ItemTotalQtyField << DM->ItemLoanedQtyField;
        if (!DM->ItemPictureField.isEmpty())
            readOnly << DM->ItemPictureField;
        ed.ReadOnlyFields = readOnly;
        ed.DropDownLists = DM->LibDropdownFieldList;
        ed.CopyDropDownLists = DM->LibCopiesDropdownFieldList;
        ed.IsNewRecord = false;
        ed.LastLibFieldText = QStringLiteral("Copy Info");
        ed.DbName = INVENTORY;
        ed.GridKeyField = QStringLiteral("IDNO");
        // With no copy on the desk, or one that no longer exists, the editor gets the title alone.
        if (copyFound)
            ed.ACopyDataset = DM->TmpClientDataSet;
        RunItemEditor(this, ed);
    });
}
