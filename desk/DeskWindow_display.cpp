// Showing what a scan found: the item with the checks of the desk's
// operation (ShowItem), and the borrower with the warnings (ShowBorrower).
#include "DeskWindow.h"

#include "CheckIn.h"
#include "DataModule.h"
#include "DeskItemRow.h"
#include "DeskWarnings.h"
#include "Dialogs.h"
#include "LoanRules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

namespace {
} // namespace

// Shows the item row waiting in ClientDataSet1 and puts it through the checks of the current tab.
// The row is copied into the I_ members first; the checks then work on those members and report a
// refusal by returning false or by clearing them, which is why several steps return early. Only an
// item that gets past them all reaches the reservation refresh, SetDeskMode and the automatic
// timer at the end.
void TCheckIOForm::ShowItem()
{
    // Runs on each of the many returns, so the mark of a list row cannot leak into the next item
    // shown, which would then skip the checks that ask for DBGrid2Tag 0.
    auto clearFlag = qScopeGuard([this] { DBGrid2Tag = 0; });
    TClientDataSet *ds = DM->ClientDataSet1;
    const bool kit = I_IsBasket;
    // The kit look-up's fields survive the clearing.
    const QString basketId = I_BasketId, basketName = I_BasketName, basketBarcode = I_BasketBarcode,
                  basketLoaned = I_IsBasketLoaned, basketQuery = I_BasketQuery;
    ClearItemDisplay();
    I_IsBasket = kit;
    if (kit) {
        I_BasketName = basketName;
        I_BasketBarcode = basketBarcode;
        I_IsBasketLoaned = basketLoaned;
        I_BasketQuery = basketQuery;
    }
    // ShowBorrower reads its row from this same data set, so once a borrower is loaded the item
    // row can no longer be read here. A kit may go on with an empty set, since its name, barcode
    // and loan state come from the saved fields.
    ds->First();
    if (ds->IsEmpty() && !kit)
        return;
    // Everything read from the item row comes before any borrower load.
    const TDeskItem row = readItemRow(ds, *DM, kit, itemColumns());
    // The kit's own id was not put back with the other kit fields above; it goes in through this
    // argument, while a single item brings the id of the kit it belongs to.
    showItemRow(row, kit ? basketId : row.KitId);
    if (!kit && DM->UseBaskets && InitOp < 4 && !I_BasketId.isEmpty() && !askKitQuestion(row.KitLoan)) {
        ClearItemDisplay();
        return;
    }
    // A row of the Active Loans list whose unit lost its loaned mark: mend it.
    if (DBGrid2Tag == 1 && I_IsLoaned != QLatin1String("Y") && !DM->UseQuantity) {
        // The member is set along with the stored flag, so the steps below already treat the unit
        // as loaned.
        SetItemLoanedFlag(kit ? I_BasketId : I_Id, QStringLiteral("Y"));
        I_IsLoaned = QStringLiteral("Y");
    }
    const TDeskOp op = currentOp();
    // The call returns nothing: its outcome is read from I_Id and I_IsBasket just below, so those
    // tests have to stay behind it.
    if (op != opCheckIn)
        CheckItemReservations();
    if ((I_Id.isEmpty() && !kit) || (kit && !I_IsBasket))
        return; // nothing identified, or the reservation dialog kept it from the loan
    showItemState(row, kit);
    // The period question is not asked once the maintenance check has refused, because || stops at
    // the first true operand.
    if (!checkMaintCal() || !checkLoanPeriod()) {
        ClearItemDisplay();
        return;
    }
    // A kit has its own check here because the single-item checks below skip kits. The answer
    // comes back through I_IsBasket.
    if (kit && DBGrid2Tag == 0 && op == opCheckOut && !DM->UseQuantity && I_IsLoaned == QLatin1String("Y")) {
        CheckKitMembersOnLoan();
        if (!I_IsBasket)
            return; // the operator kept the kit's loans
    }
    // Check-out uses checkForCheckOut, a reservation passes without a check, and check-in and
    // renewal share checkForCheckIn. A check that returns false has already left the desk as it
    // should be, sometimes with the item still shown, so nothing is cleared here.
    if (!kit && DBGrid2Tag == 0 &&
        !(op == opCheckOut ? checkForCheckOut() : op == opReserve || checkForCheckIn()))
        return;
    // This has to follow checkForCheckIn, which may have loaded the holder as the borrower; only
    // then does the comparison with B_Idno recognise the loan being closed.
    if (op == opCheckIn) {
        ShowLoanExtraFields();
        // The notes of the loan a check-in closes, read with the unit.
        if (!I_Open.Id.isEmpty() && I_Open.BorIdno == B_Idno)
            showLoanNotes(I_LoanNotes);
    } else if (op == opRenew && !kit && DM->ClientDataSet4->Active()) {
        DM->ClientDataSet4->Locate(QStringLiteral("ITEM_ID"), I_Id.toInt()); // the loan a renewal moves
    }
    RefreshItemReservations();
    SetDeskMode();
    if (autoProcessingApplies() && BarcodeTimerTag == 0)
        Timer3->start();
    maintItemShown();
}

// The answer depends on BitBtn1 being enabled at that moment, so both ShowItem and ShowBorrower
// ask only after SetDeskMode. Renewals and reservations are never automatic, nor are the two
// InitOp modes excluded here, whichever tab they use.
bool TCheckIOForm::autoProcessingApplies() const
{
    const TDeskOp op = currentOp();
    return AutoInOutCB->isChecked() && BitBtn1->isEnabled() && (op == opCheckOut || op == opCheckIn) &&
           InitOp != opMaintIn && InitOp != opCaliIn;
}

// I_IsBasket must be set before the call, as it decides which fields are taken. For a kit the
// copies, holder, open loan and loan notes are left as ClearItemDisplay left them.
void TCheckIOForm::showItemRow(const TDeskItem &row, const QString &kitId)
{
    const bool kit = I_IsBasket;
    I_Id = row.Id, I_Idno = row.Idno, I_Title = row.Title, I_Barcode = row.Barcode, I_IsLoaned = row.IsLoaned;
    I_ItemType = row.ItemType, I_IsConsumable = row.IsConsumable;
    if (!kit) {
        I_Copies = row.Copies, I_Avail = row.Avail, I_Reserved = row.Reserved;
        I_Holder = row.Holder, I_Open = row.Open, I_LoanNotes = row.LoanNotes;
    }
    I_DueMinutes = row.DueMinutes;
    I_MaxItemsFieldVal = row.MaxItemsFieldVal, I_Type = row.Type;
    I_MainCali = row.MainCali, I_Failed = row.Failed, I_MainNext = row.MainNext, I_CaliNext = row.CaliNext;
    if (DM->UseQuantity) {
        I_TotalQty = row.TotalQty;
        I_MaxQty = row.MaxQty;
        if (currentOp() == opCheckOut) {
            // The maximum goes first because a spin box clamps its value to its range. With 5
            // units free the box offers up to 5 and starts at 1; with 0 or fewer both become 0.
            QtyOutUpDown->setMaximum(qMax(0, I_MaxQty));
            QtyOutUpDown->setValue(qMin(1, QtyOutUpDown->maximum()));
            MaxQtyLabel->setText(QStringLiteral("of ") + QString::number(I_MaxQty));
        }
        CopiesLabel->setText(QStringLiteral("%1/%2").arg(I_MaxQty).arg(I_TotalQty));
    }
    if (DM->UseBaskets)
        I_BasketId = kitId;
    ItemLabel->setText(kit ? I_BasketName : I_Title);
    ItemBCLabel->setText(kit ? I_BasketBarcode : I_Barcode);
    if (kit) {
        // Replaces the mark copied from the row above, so later checks can test I_IsLoaned for
        // kits and single items alike.
        I_IsLoaned = I_IsBasketLoaned;
        CopiesLabel->setText(I_IsBasketLoaned == QLatin1String("Y") ? QStringLiteral("0/1")
                                                                    : QStringLiteral("1/1"));
    } else {
        ConsumableLabel->setText(I_ItemType == QLatin1String("CONSUMABLE") ? QStringLiteral("Consumable Item")
                                 : I_ItemType == QLatin1String("INVENTORY") ? QStringLiteral("Inventory Item")
                                 : I_ItemType == QLatin1String("UNIQUE")    ? QStringLiteral("Unique Item")
                                                                            : QString());
    }
}

void TCheckIOForm::showItemState(const TDeskItem &row, bool kit)
{
    const TDeskOp op = currentOp();
    // With automatic processing on, an ordinary check-out or check-in skips this block and leaves
    // QtyAvail as it was. Kits get theirs further down, where a kit counts as one unit: 0 when
    // loaned, otherwise 1.
    if ((!AutoInOutCB->isChecked() || op == opRenew || op == opReserve || InitOp == opMaintIn ||
         InitOp == opCaliIn) &&
        !kit) {
        QtyAvail = DM->UseQuantity ? 1 : I_Avail;
        ShowItemCopies();
    }
    ItemStatusLabel->setText(I_IsLoaned == QLatin1String("Y") ? QStringLiteral("Checked Out")
                                                              : QStringLiteral("Available"));
    if (kit)
        QtyAvail = I_IsBasketLoaned == QLatin1String("Y") ? 0 : 1;
    else
        ShowItemPicture(row.Picture);
    FillItemDetailsMemo(row.Details);
}

bool TCheckIOForm::checkLoanPeriod()
{
    // A loan rule with period 0: the item is used in the library only.
    if (!DM->LoanRulesList || DM->LoanRulesList->Count() == 0 || currentOp() == opCheckIn)
        return true;
    // The patron type is emptied because the question here is about the item alone, whoever is
    // shown at the desk.
    DM->LoanRulesList->SetItemType(I_MaxItemsFieldVal);
    DM->LoanRulesList->SetPatronType(QString());
    // Any period other than 0 passes at once. For 0 the operator is asked, and the answer becomes
    // the result; on false ShowItem clears the item.
    return DM->LoanRulesList->GetMaxPeriod(QString(), I_Idno, I_Id) != 0 ||
           AskOverride(QStringLiteral("This Item cannot be checked out (can only be used in the library)!"),
                       IsSimpleMode);
}

// By quantity, one free unit is enough. By unit, an item marked as loaned but without a known
// holder passes too, since there is nobody to take it back from.
bool TCheckIOForm::checkForCheckOut()
{
    if (DM->UseQuantity) {
        if (I_MaxQty > 0)
            return true;
        PlayDeskSound(QStringLiteral("error.wav"));
        MessageDlg(QStringLiteral("WARNING! This item is loaned out."), mtWarning, mbOK);
        ClearItemDisplay();
        return false;
    }
    if (I_IsLoaned != QLatin1String("Y") || I_Holder.isEmpty())
        return true;
    return takeBackFromHolder();
}

// Returns true only when the holder's loan has really been closed, so the check-out can go on with
// a free unit. A cancelled dialog, another choice or a failed check-in clears the item and returns
// false.
bool TCheckIOForm::takeBackFromHolder()
{
    PlayDeskSound(QStringLiteral("error.wav"));
    // Fetches only the holder's name for the dialog. It uses a temporary data set, and a holder
    // who is not found gives an empty name.
    DM->Fill(DM->TmpClientDataSet, "ExecSQLTmp",
             QStringLiteral("SELECT ") + DM->PatronNameField + QStringLiteral(" FROM ") + BORROWERS +
                 QStringLiteral(" WHERE BOR_IDNO=?"),
             {I_Holder});
    DM->TmpClientDataSet->First();
    TAction2Form f(this);
    f.Title = I_Title;
    f.Patron = DM->TmpClientDataSet->IsEmpty() ? QString() : DM->TmpClientDataSet->Fields(0)->AsString();
    f.prepare();
    if (!(ShowModalForm(&f) == mrOk && f.Choice() == 1)) {
        ClearItemDisplay();
        return false;
    }
    // The holder's loan goes through the normal return, fine and log included.
    TCheckInRequest r;
    // The return is booked on the holder, not on B_Idno, so the borrower at the desk stays in
    // place for the loan that follows.
    r.BorIdno = I_Holder;
    r.ItemId = I_Id;
    r.ItemIdno = I_Idno;
    r.ItemBarcode = I_Barcode;
    r.FineItemType = I_Type;
    r.FineItemTypeGiven = !DM->FineItemField.isEmpty();
    r.LogNote = QStringLiteral("Check In and Out this item");
    r.Known = I_Open;
    const TCheckInResult res = CheckIn(*DM, r);
    if (!res.Ok) {
        MessageDlg(res.Error, mtError, mbOK);
        ClearItemDisplay();
        return false;
    }
    // The members are brought up to date by hand, and only after CheckIn succeeded, because the
    // item is not read again. Emptying I_Holder and I_Open keeps later steps from working with the
    // closed loan; an available count of 0 becomes 1 before it is shown.
    I_IsLoaned = QStringLiteral("N");
    I_Holder.clear();
    I_Open = {};
    ++QtyAvail;
    ShowItemCopies();
    ItemStatusLabel->setText(QStringLiteral("Available"));
    return true;
}

// Serves check-in and renewal. A renewal passes here when quantities are used or the item is not
// on loan; only a check-in goes on to the quantity check or the offer to switch to check-out.
bool TCheckIOForm::checkForCheckIn()
{
    const bool checkIn = currentOp() == opCheckIn;
    if (DM->UseQuantity)
        return !checkIn || checkQuantityCheckIn();
    if (I_IsLoaned == QLatin1String("Y")) {
        if (!I_Holder.isEmpty() && I_Holder != B_Idno) {
            // The holder comes to the desk; the item stays.
            const QString id = I_Id, idno = I_Idno, title = I_Title, bc = I_Barcode, it = I_ItemType;
            // ShowBorrower can clear the item, either after a completed transaction or through
            // CheckBorrowerHoldsItem. That is why the identifying fields are held in locals and
            // put back afterwards.
            loadBorrower(I_Holder);
            I_Id = id, I_Idno = idno, I_Title = title, I_Barcode = bc, I_ItemType = it;
            I_IsLoaned = QStringLiteral("Y");
            ItemLabel->setText(I_Title);
            ItemBCLabel->setText(I_Barcode);
        }
        return true;
    }
    if (!checkIn)
        return true;
    PlayDeskSound(QStringLiteral("error.wav"));
    TAction1Form f(this);
    const bool toOut = ShowModalForm(&f) == mrOk && f.Choice() == 1;
    if (toOut) {
        // Blocks the tab's change signal, so its handlers do not run while the item is on show.
        // SetDeskMode below then adjusts the desk to the new tab.
        const QSignalBlocker b(TopPg);
        TopPg->setCurrentIndex(opCheckOut);
        ItemStatusLabel->setText(QStringLiteral("Available"));
    } else {
        ClearItemDisplay();
    }
    SetDeskMode();
    // False even after the switch to check-out: ShowItem stops here, so the item stays on show
    // without this call starting the automatic timer.
    return false;
}

bool TCheckIOForm::checkQuantityCheckIn()
{
    // Who holds the units: this borrower, else the only holder.
    const QList<TLoanHolder> holders = HoldersOf(*DM, I_Id, I_IsConsumable);
    // Example: one borrower holds 2 units and another 3. With the second one shown, mine is 3 and
    // I_MaxInQty 3; with nobody shown, mine is 0 and I_MaxInQty is the total, 5.
    int mine = 0, all = 0;
    for (const TLoanHolder &h : holders) {
        all += h.Qty;
        if (h.BorIdno == B_Idno)
            mine = h.Qty;
    }
    I_MaxInQty = mine ? mine : all;
    if (DM->UseConsumable && I_IsConsumable && all > 0 &&
        !AskOverride(QStringLiteral("This is CONSUMABLE item. Are you sure you want to return it?"), false)) {
        ScanBox()->setFocus();
        return false;
    }
    if (all == 0) {
        PlayDeskSound(QStringLiteral("error.wav"));
        TAction1Form f(this);
        f.Label1->setText(B_Idno.isEmpty()
                              ? QStringLiteral("This item was not checked out!")
                              : QStringLiteral("This item was not checked out by selected Borrower!"));
        if (ShowModalForm(&f) == mrOk && f.Choice() == 1) {
            {
                const QSignalBlocker b(TopPg);
                TopPg->setCurrentIndex(opCheckOut);
            }
            // showItemRow set the quantity box only for the check-out tab, which was not current
            // then. The item row is still in ClientDataSet1, as no borrower has been loaded on
            // this path.
            ShowItemQuantities(DM->ClientDataSet1);
        } else {
            ClearItemDisplay();
        }
        SetDeskMode();
        return false;
    }
    // With a single holder there is no doubt whose units come back, so that borrower is loaded and
    // the total is theirs. With several, the item stays and a borrower has to be chosen;
    // ShowBorrower then counts that borrower's units through CheckBorrowerHoldsItem.
    if (!mine && holders.size() == 1 && B_Idno != holders[0].BorIdno) {
        loadBorrower(holders[0].BorIdno);
        mine = all;
    } else if (!mine) {
        PlayDeskSound(QStringLiteral("error.wav"));
        MessageDlg(QStringLiteral(
                       "WARNING! More than 1 Borrower loaned this item. You have to select the Borrower."),
                   mtWarning, mbOK);
        ClearBorrowerDisplay();
        return false;
    }
    // With 3 units held the label reads "of 3"; automatic processing takes back 1 at a time,
    // otherwise all 3 are proposed.
    QtyOutUpDown->setMaximum(mine);
    QtyOutUpDown->setValue(AutoInOutCB->isChecked() ? 1 : mine);
    MaxQtyLabel->setText(QStringLiteral("of ") + QString::number(mine));
    return true;
}

void TCheckIOForm::loadBorrower(const QString &idno, bool showWarnings)
{
    fillFrom(borrowerFill(QStringLiteral("BOR_IDNO"), idno));
    ShowBorrower(showWarnings);
}

// Takes the first row of ClientDataSet1 as the borrower; an empty set leaves the former one on
// show. The B_ members are filled first, as the fines, lists, item check and warnings after them
// depend on them.
void TCheckIOForm::ShowBorrower(bool showWarnings)
{
    TClientDataSet *ds = DM->ClientDataSet1;
    ds->First();
    if (ds->IsEmpty())
        return;
    // The item of a completed transaction does not stay for the next borrower.
    if (I_WasReturnedOrLoaned)
        ClearItemDisplay();
    B_Name = FieldText(ds, DM->PatronNameField);
    B_Idno = FieldText(ds, QStringLiteral("BOR_IDNO"));
    // Has to be worked out before B_Idno0 is overwritten. Showing the same borrower again thus
    // skips both the picture and the reload of the lists.
    const bool changed = B_Idno0 != B_Idno;
    // The picture is looked for (and fetched) once per borrower shown.
    if (changed)
        DM->SetPatronPicture(FieldText(ds, DM->PatronPictureField), FieldText(ds, DM->PatronBarcodeField),
                             PatronImage);
    B_Idno0 = B_Idno;
    B_Barcode = FieldText(ds, DM->PatronBarcodeField);
    const QString status = FieldText(ds, DM->GetFldName(BORROWERS, QStringLiteral("STATUS")));
    B_ExpiryDate = FieldText(ds, DM->GetFldName(BORROWERS, QStringLiteral("EXPIRY")));
    {
        TField *f = ds->FindField(DM->GetFldName(BORROWERS, QStringLiteral("EXPIRY")));
        B_Expiry = f && !f->IsNull() ? f->AsDate() : QDate();
    }
    B_Type = DM->FinePatronField.isEmpty() ? QString() : FieldText(ds, DM->FinePatronField);
    B_MaxItemsFieldVal = usedSetting(DM->RulePatronField) ? FieldText(ds, DM->RulePatronField) : QString();
    // An empty status counts as active; any text other than "Active" leads to the suspended
    // warning.
    B_IsActive = status.isEmpty() || status == QLatin1String("Active");
    PatronLabel->setText(B_Name);
    if (!ComboBox2->isHidden() && !ComboBox2->currentText().isEmpty() && ComboBox2->currentText() != B_Name) {
        const QSignalBlocker b(ComboBox2);
        ComboBox2->setCurrentIndex(-1);
    }
    PatronBCLabel->setText(B_Barcode);
    Status1Label->setText(status);
    if (usedSetting(DM->ExtraPatronField))
        ExtraPFld1Label->setText(FieldText(ds, DM->ExtraPatronField));
    PatronPhLabel->setText(FieldText(ds, DM->GetFldName(BORROWERS, QStringLiteral("PHONE"))));
    PatronTypeLabel->setText(FieldText(ds, DM->GetFldName(BORROWERS, QStringLiteral("TYPE"))));
    // The total is taken from the row when the query supplied it, with null as 0, and asked for
    // separately only when the column is absent. A negative total is money owed: -12.5 is reported
    // below as 12.50.
    if (TField *f = ds->FindField(QStringLiteral("DESK_FINES")))
        PastDue = f->IsNull() ? 0 : f->AsFloat();
    else
        PastDue = DM->GetFineTotal(B_Idno);
    B_Due = QString::number(PastDue, 'f', 2);
    for (QPushButton *b : {PayBtn, Pay1Btn, AddFineBtn, LostFineBtn, DamagedFineBtn})
        b->setEnabled(true);
    ShowFinesPanel();
    FillPatronMemo();
    FillExtraFieldsFromBorrower();
    if (!I_Id.isEmpty() && (I_IsLoaned == QLatin1String("Y") || DM->UseQuantity))
        CheckBorrowerHoldsItem();
    if (changed)
        RefreshBorrowerLists();
    SetDeskMode();
    QStringList warnings;
    if (!B_IsActive)
        warnings << QStringLiteral("Borrower status: Suspended.");
    // The count is read back from the label, so the label must be up to date by now; text that is
    // not a number counts as 0.
    if (const int overdue = PatronOverdueLabel->text().toInt(); overdue > 0)
        warnings << QStringLiteral("Items overdue: %1.").arg(overdue);
    if (DM->UseFines && IsFineLimitExceeded())
        warnings << QStringLiteral("Max Fine amount of ") + QLocale().currencySymbol() +
                        QString::number(DM->MaxFine) +
                        QStringLiteral(" exceeded.\r    The borrower should pay the fine first.");
    if (DM->UseFines && PastDue < 0)
        warnings << QStringLiteral("This borrower has some unpaid fines: ") + QLocale().currencySymbol() +
                        QString::number(-PastDue, 'f', 2);
    // Emptying the list does more than silence the message: it also lets FAutoGo become true
    // below. With showWarnings false, on the other hand, the warnings stay unseen but still hold
    // automatic processing back.
    if (AutoInOutCB->isChecked() && !DM->AutoWarning)
        warnings.clear();
    if (showWarnings && !warnings.isEmpty()) {
        QString msg = QStringLiteral("WARNINGS: %1\r\r").arg(warnings.size());
        for (int i = 0; i < warnings.size(); ++i)
            msg += QStringLiteral("%1. ").arg(i + 1) + warnings[i] + QStringLiteral("        \r");
        PlayDeskSound(QStringLiteral("error.wav"));
        MessageDlg(msg + QStringLiteral("\r"), mtWarning, mbOK);
    }
    // Auto Processing goes on from a borrower shown without warnings; a scan
    // starts it once the scan is done (findBorrowerByBarcode).
    FAutoGo = warnings.isEmpty() && autoProcessingApplies();
    if (FAutoGo && BarcodeTimerTag == 0) {
        Timer3->stop();
        Timer3->start();
    }
}

// Both boxes are emptied first, so nothing of the former borrower remains when the tab is not
// check-out or no column is mapped.
void TCheckIOForm::FillExtraFieldsFromBorrower()
{
    SetBoxText(PatronUsr1Ed, QString());
    SetBoxText(PatronUsr2Ed, QString());
    if (DM->LoanFieldMap.isEmpty() || currentOp() != opCheckOut)
        return;
    TClientDataSet *ds = DM->ClientDataSet1;
    // A map line such as "extra1 = DEPT" fills the first box from column DEPT: case and outer
    // spaces do not matter. If a name occurs twice the last line wins, and a column missing from
    // the row leaves the box empty.
    for (auto [name, box] : {std::pair{"EXTRA1", PatronUsr1Ed}, std::pair{"EXTRA2", PatronUsr2Ed}}) {
        QString column;
        for (const QString &line : DM->LoanFieldMap)
            if (line.section(QLatin1Char('='), 0, 0)
                    .trimmed()
                    .compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                column = line.section(QLatin1Char('='), 1).trimmed();
        if (!column.isEmpty() && ds->FindField(column))
            SetBoxText(box, FieldText(ds, column));
    }
}

// The tab order must match the TDeskOp values, since the index is cast directly. An index of -1,
// when no tab is current, becomes opCheckOut.
TDeskOp TCheckIOForm::currentOp() const
{
    // Modes 4-7 lend on the CHECK OUT tab and take back on the CHECK IN tab.
    return TDeskOp(qBound(int(opCheckOut), TopPg->currentIndex(), int(opReserve)));
}

// Clears the item when the borrower shown has no open loan of it. It acts only for check-in and
// renewal, and leaves kits alone at check-in.
void TCheckIOForm::CheckBorrowerHoldsItem()
{
    const TDeskOp op = currentOp();
    if (B_Idno.isEmpty() || (op != opCheckIn && op != opRenew) ||
        (op == opCheckIn && DM->UseBaskets && I_IsBasket))
        return;
    // By quantity, a loan of 5 with 2 returned is open and counts 3; otherwise a loan is open
    // while it has no return date and counts 1.
    const QString open = DM->UseQuantity
                             ? QString(DM->LoanQtyInField + QStringLiteral("<") + DM->LoanQtyOutField)
                             : QString(DM->LoanReturnDateField + QStringLiteral(" IS NULL"));
    const QString held = DM->UseQuantity
                             ? QString(DM->LoanQtyOutField + QStringLiteral("-") + DM->LoanQtyInField)
                             : QStringLiteral("1");
    DM->Fill(DM->TmpClientDataSet2, "ExecSQL",
             QStringLiteral("SELECT ") + held + QStringLiteral(" FROM ") + LOAN +
                 QStringLiteral(" WHERE BOR_IDNO=? AND ITEM_ID=? AND ") + open,
             {B_Idno, I_Id});
    TClientDataSet *t = DM->TmpClientDataSet2;
    if (DM->UseQuantity) {
        // The borrower may have several open loans of the item, so they are added up: 3 and 1
        // allow 4 to be returned.
        int n = 0;
        for (t->First(); !t->Eof(); t->Next())
            n += t->Fields(0)->AsInteger();
        I_MaxInQty = n;
        MaxQtyLabel->setText(QStringLiteral("of ") + QString::number(n));
        QtyOutUpDown->setMaximum(n);
        QtyOutUpDown->setValue(AutoInOutCB->isChecked() ? qMin(1, n) : n);
    }
    t->First();
    if (t->IsEmpty())
        ClearItemDisplay();
}
