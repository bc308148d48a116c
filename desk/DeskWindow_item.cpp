// The item panel of the desk: copies, reservations, picture, details, the
// kit question, kit members still out and the maintenance/calibration rules.
#include "CheckIn.h"
#include "CheckOut.h"
#include "Clock.h"
#include "DataModule.h"
#include "DataSetModel.h"
#include "DeskWarnings.h"
#include "DeskWindow.h"
#include "Dialogs.h"
#include "ItemPicture.h"
#include "SqlBatch.h"

#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>

namespace {
} // namespace

// Fills ClientDataSet3 with the reservations of a kit or a title that have no end or end today or
// later, oldest first, lets ActivateReservations work on them and returns how many there are. A
// negative number returns 0 and leaves the data set as it was.
int TCheckIOForm::LoadActiveReservations(int number, bool isKit)
{
    if (number < 0)
        return 0;
    QString where = isKit ? QStringLiteral("KIT_ID=") + SqlLiteral(QString::number(number))
                          : QStringLiteral("IDNO=") + SqlLiteral(QString::number(number));
    // A reservation made for a kit can carry an IDNO too; leaving out rows with a KIT_ID keeps it
    // from being counted against the single title as well.
    if (!isKit && DM->UseBaskets)
        where += QStringLiteral(" AND KIT_ID IS NULL");
    DM->ExecQuery3(QStringLiteral("SELECT * FROM ") + RESERVE + QStringLiteral(" WHERE ") + where +
                   QStringLiteral(" AND (RESERVEDUNTIL IS NULL OR RESERVEDUNTIL>=") +
                   SqlLiteral(DateToSQLText(Clock::today())) + QStringLiteral(") ORDER BY RESERVEDON, ID"));
    ActivateReservations(DM->ClientDataSet3);
    return DM->ClientDataSet3->RecordCount();
}

// Works out how many units are available (QtyAvail) and how many reservations wait for them
// (NoReserved), then shows the count and the expected wait. ShowItemCopies uses QtyAvail
// afterwards.
void TCheckIOForm::CheckItemReservations()
{
    if (I_Idno.isEmpty() && !I_IsBasket)
        return;
    const bool kit = DM->UseBaskets && I_IsBasket && !I_BasketId.isEmpty();
    if (kit) {
        // A kit is lent as one piece, so there is one at most, whatever the number of its members.
        QtyAvail = 1;
        NoReserved = LoadActiveReservations(StrToIntOrZero(I_BasketId), true);
    } else {
        // Counted with the unit's row (read again only when there are some, so
        // their holds are brought up to date); a kit member's reservations are the kit's.
        QtyAvail = DM->UseQuantity ? I_MaxQty : I_Avail;
        // Three cases: a member of a kit, when quantities are not used, takes the reservations of
        // its kit; any other unit with I_Reserved above 0 has its own read; the rest get 0 without
        // a query.
        NoReserved = !(I_BasketId.isEmpty() || DM->UseQuantity)
                         ? LoadActiveReservations(StrToIntOrZero(I_BasketId), true)
                     : I_Reserved > 0 ? LoadActiveReservations(StrToIntOrZero(I_Idno), false)
                                      : 0;
    }
    ReservationsLabel->setText(QString::number(NoReserved));
    // The wait is 0 only when more units are available than reserved. With 1 available, 2 reserved
    // and 14 loan days it is (2 - 1 + 1) * 14 = 28; with 1 and 1 it is still 14, as the one unit
    // goes to the reservation first.
    ResWaitEd->setText(QtyAvail > NoReserved ? QStringLiteral("0")
                                             : QString::number((NoReserved - QtyAvail + 1) * GetLoanDays()));
    // DBGrid2DblClick sets DBGrid2Tag, which keeps this dialog from opening for a unit picked in
    // the loans grid.
    if (NoReserved > 0 && DBGrid2Tag == 0 && I_IsLoaned != QLatin1String("Y") && currentOp() == opCheckOut)
        showReserveActionDlg();
}

// Brings a kit back to "available" before it is lent again: finds the open loans of its members,
// asks once, returns each loan through CheckIn and then clears the marks. A refusal or a failed
// return clears the item display and stops; returns already made in the loop are not undone here.
void TCheckIOForm::CheckKitMembersOnLoan()
{
    // Every member of the kit, lent or not: a kit marked out may have lost
    // its loans, or some members are still out with someone.
    DM->ExecQueryTmp2(QStringLiteral("SELECT ID, IDNO, ") + DM->ItemBarcodeField + QStringLiteral(" FROM ") +
                      ITEMS + QStringLiteral(" WHERE KIT_ID=") + SqlLiteral(I_BasketId) +
                      QStringLiteral(" ORDER BY ID"));
    struct Member {
        QString Id, Idno, Barcode;
    };
    // The members are copied out and the shared data set closed, so the loop does not depend on it
    // while CheckIn runs.
    QList<Member> members;
    TClientDataSet *m = DM->TmpClientDataSet2;
    for (m->First(); !m->Eof(); m->Next())
        members << Member{m->Fields(0)->AsString(), m->Fields(1)->AsString(), m->Fields(2)->AsString()};
    m->Close();
    bool asked = false;
    for (const Member &x : members) {
        DM->ExecQueryTmp(QStringLiteral("SELECT BOR_IDNO FROM ") + LOAN + QStringLiteral(" WHERE ITEM_ID=") +
                         SqlLiteral(x.Id) + QStringLiteral(" AND ") + DM->LoanReturnDateField +
                         QStringLiteral(" IS NULL ORDER BY ID"));
        // Copied for the same reason: the query for the patron's name below refills
        // TmpClientDataSet, which would lose the remaining holders.
        QStringList holders;
        TClientDataSet *t = DM->TmpClientDataSet;
        for (t->First(); !t->Eof(); t->Next())
            holders << t->Fields(0)->AsString();
        // Only the first holder found is named. One agreement covers all further members and
        // holders, so a kit with three members out raises one question, not three.
        if (!holders.isEmpty() && !asked) {
            asked = true;
            PlayDeskSound(QStringLiteral("error.wav"));
            DM->ExecQueryTmp(QStringLiteral("SELECT ") + DM->PatronNameField + QStringLiteral(" FROM ") +
                             BORROWERS + QStringLiteral(" WHERE BOR_IDNO=") + SqlLiteral(holders.first()));
            DM->TmpClientDataSet->First();
            TAction2Form f(this);
            f.Title = I_BasketName;
            f.Patron =
                DM->TmpClientDataSet->IsEmpty() ? QString() : DM->TmpClientDataSet->Fields(0)->AsString();
            f.prepare();
            // Going on takes both mrOk and choice 1; closing the form or any other choice counts
            // as a refusal.
            if (!(ShowModalForm(&f) == mrOk && f.Choice() == 1)) {
                ClearItemDisplay();
                return;
            }
        }
        // Open loans go back through the normal return, fine and log included.
        for (const QString &holder : holders) {
            TCheckInRequest r;
            r.BorIdno = holder;
            r.ItemId = x.Id;
            r.ItemIdno = x.Idno;
            r.ItemBarcode = x.Barcode;
            r.Whole = true;
            r.FineItemTypeGiven = !DM->FineItemField.isEmpty();
            r.LogNote = QStringLiteral("Check In and Out this item");
            const TCheckInResult res = CheckIn(*DM, r);
            if (!res.Ok) {
                MessageDlg(res.Error, mtError, mbOK);
                ClearItemDisplay();
                return;
            }
        }
    }
    // No member is out any more: the marks follow.
    TSqlBatch batch;
    // Also reached when no member had an open loan, which is how a kit that is only marked as out
    // gets its marks cleared. Members and kit are changed in one batch.
    batch.Add(QStringLiteral("UPDATE ") + ITEMS + QStringLiteral(" SET ") + DM->ItemLoanedField +
                  QStringLiteral(" = 'N', KIT_ID_LOAN = NULL WHERE KIT_ID = ?"),
              {I_BasketId.toInt()});
    AddKitLoaned(batch, *DM, I_BasketId, false);
    ExecSqlBatch(*DM, batch);
    // The desk's own copy of the state is set by hand to match the batch, since the item is not
    // read again here. QtyAvail becomes 1 as for any kit that is in.
    I_IsBasketLoaned.clear();
    I_IsLoaned = QStringLiteral("N");
    CopiesLabel->setText(QStringLiteral("1/1"));
    ItemStatusLabel->setText(QStringLiteral("Available"));
    QtyAvail = 1;
}

// Shows the counts that are already in the I_ fields at once and puts off the query for the list
// itself until its tab is in front.
void TCheckIOForm::ShowItemCopies()
{
    const int tab = PageControl1->indexOf(DBGrid1);
    if (I_Idno.isEmpty()) {
        // Without a unit there is nothing to load later, so the mark is taken back; a kit still
        // gets its label, 0/1 when lent and 1/1 when not.
        FCopiesStale = false;
        DM->ClientDataSet7->Close();
        DataSource7->setDataSet(DM->ClientDataSet7);
        PageControl1->setTabText(tab, QStringLiteral("Copies(0)"));
        if (I_IsBasket)
            CopiesLabel->setText(I_IsBasketLoaned == QLatin1String("Y") ? QStringLiteral("0/1")
                                                                        : QStringLiteral("1/1"));
        return;
    }
    // The counts came with the unit; the list itself is read when it is shown.
    PageControl1->setTabText(tab, QStringLiteral("Copies(%1)").arg(I_Copies));
    // The label reads available/total: with quantities, I_MaxQty 3 and I_TotalQty 5 give "3/5".
    // Without quantities the first figure is QtyAvail, which must already be set for this unit, as
    // CheckItemReservations does.
    if (I_IsBasket)
        CopiesLabel->clear();
    else if (DM->UseQuantity)
        CopiesLabel->setText(QStringLiteral("%1/%2").arg(I_MaxQty).arg(I_TotalQty));
    else
        CopiesLabel->setText(QStringLiteral("%1/%2").arg(QtyAvail).arg(I_Copies));
    // The mark has to be set before the call, which does nothing without it. If another tab is in
    // front it stays set and a later call does the reading.
    FCopiesStale = true;
    loadCopiesIfShown();
}

// Reads the copies at most once for each time ShowItemCopies marks them stale, and only while
// their grid is the current tab, so scanning item after item costs no query for a list nobody
// sees.
void TCheckIOForm::loadCopiesIfShown()
{
    if (!FCopiesStale || PageControl1->currentWidget() != DBGrid1 || I_Idno.isEmpty())
        return;
    FCopiesStale = false;
    // The order of the columns is relied on elsewhere: DBGrid1DblClick takes the barcode from
    // column 1, and the widths below expect KIT_ID to be last.
    DM->ExecQuery7(QStringLiteral("SELECT ") + DM->ItemLoanedField + QStringLiteral(", ") +
                   DM->ItemBarcodeField + QStringLiteral(", ID, IDNO") +
                   (DM->UseBaskets ? QStringLiteral(", KIT_ID") : QString()) + QStringLiteral(" FROM ") +
                   ITEMS + QStringLiteral(" WHERE IDNO=") + SqlLiteral(I_Idno) +
                   QStringLiteral(" ORDER BY ID"));
    DataSource7->setDataSet(DM->ClientDataSet7);
    const int cols = DataSource7->columnCount();
    // The loaned flag and, with baskets, the last column are narrow. Of the five columns read with
    // baskets, 0 and 4 get 60 and the others 120; without baskets only column 0 is narrow.
    for (int c = 0; c < cols; ++c)
        DBGrid1->setColumnWidth(c, c == 0 || (DM->UseBaskets && c == cols - 1) ? 60 : 120);
    // The caption set from I_Copies is replaced by the number of rows really read.
    PageControl1->setTabText(PageControl1->indexOf(DBGrid1),
                             QStringLiteral("Copies(%1)").arg(DM->ClientDataSet7->RecordCount()));
}

// Treats the double-clicked copy as if its barcode had been scanned. A copy without a barcode
// cannot be picked this way.
void TCheckIOForm::DBGrid1DblClick()
{
    const QModelIndex i = DBGrid1->currentIndex();
    if (!i.isValid())
        return;
    const QString code = DataSource7->index(i.row(), 1).data().toString();
    if (code.isEmpty())
        return;
    // The tag is up only while the text is put in by the program; the handler is then called
    // directly instead of waiting for the timer.
    BarcodeTimerTag = 1;
    SetScanText(code);
    BarcodeTimerTag = 0;
    BarcodeTimerTimer();
}

void TCheckIOForm::ShowItemPicture(const QString &reference)
{
    // Cleared before loading, so that a reference without a usable picture leaves the box empty
    // rather than showing the previous item.
    ItemImage->clear();
    const QImage image = LoadItemPicture(*DM, reference);
    if (!image.isNull())
        ItemImage->setPixmap(QPixmap::fromImage(
            image.scaled(ItemImage->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TCheckIOForm::FillItemDetailsMemo(const QStringList &lines)
{
    setMemoText(ItemMemo, lines.join(QLatin1Char('\n')));
}

// Fills the two extra boxes from the loan row of the shown unit. It moves the current row of the
// loans list as it goes, which also sets off whatever follows that list's scrolling.
void TCheckIOForm::ShowLoanExtraFields()
{
    TClientDataSet *ds = DM->ClientDataSet4;
    if (I_Id.isEmpty() || B_Idno.isEmpty() || !ds->Active() || ds->IsEmpty())
        return;
    if (!ds->Locate(QStringLiteral("ITEM_ID"), I_Id))
        ds->First();
    if (I_IsLoaned != QLatin1String("Y") && !DM->UseQuantity)
        return;
    // The two columns can have other names in the database, or none. An empty name or a field that
    // is not in the list leaves its box unchanged.
    const QString e1 = DM->GetFldName(LOAN, QStringLiteral("EXTRA1"));
    const QString e2 = DM->GetFldName(LOAN, QStringLiteral("EXTRA2"));
    if (TField *f = e1.isEmpty() ? nullptr : ds->FindField(e1))
        PatronUsr1Ed->setText(f->AsString());
    if (TField *f = e2.isEmpty() ? nullptr : ds->FindField(e2))
        PatronUsr2Ed->setText(f->AsString());
}

// Returns true when the operation may go on. Nothing is asked when checking out a unit that is
// already lent, or when checking in one that did not go out with a kit (kitLoan empty).
bool TCheckIOForm::askKitQuestion(const QString &kitLoan)
{
    const TDeskOp op = currentOp();
    if ((op == opCheckOut && I_IsLoaned == QLatin1String("Y")) || (op == opCheckIn && kitLoan.isEmpty()))
        return true;
    // Indexed by the operation, so the phrases must stay in the order check out, check in, renew,
    // reserve, and op must be one of these four.
    static const char *what[] = {"loan it?", "return it?", "renew it?", "reserve it?"};
    return AskDefaultNo(QStringLiteral("This item belongs to a kit (KIT_ID: ") + I_BasketId +
                            QStringLiteral(").\rDo you still want to ") + QLatin1String(what[op]),
                        true);
}

// Sets the status text, then puts up to three questions: wrong function, due date past the next
// service, and item marked as failed. Returns false as soon as one is not overridden, and the
// caller must then stop the operation.
bool TCheckIOForm::checkMaintCal()
{
    if (!DM->IsMainCaliSystem)
        return true;
    const bool out = I_IsLoaned == QLatin1String("Y");
    // A unit that is out shows why it is out; the failed mark is shown only for one that is in.
    if (out && I_MainCali == QLatin1String("M"))
        ItemStatusLabel->setText(QStringLiteral("In Maintenance"));
    else if (out && I_MainCali == QLatin1String("C"))
        ItemStatusLabel->setText(QStringLiteral("In Calibration"));
    else if (!out && I_Failed == QLatin1String("Y"))
        ItemStatusLabel->setText(QStringLiteral("FAILED MAINTENANCE or CALIBRATION"));
    const TDeskOp op = currentOp();
    const bool m = DM->UseMaintenance, c = DM->UseCalibration;
    // Compares the reason the unit went out with the mode of the desk in InitOp, for check out,
    // check in and renew. The cases exclude each other, so one text at most is asked. A unit with
    // I_MainCali "M" met while InitOp is opCheckIn leads to the text about Maintenance Check In.
    if (op <= opRenew) {
        QString text;
        if (m && I_MainCali.isEmpty() && InitOp == opMaintIn)
            text = QStringLiteral(
                "This Item was not checked out for Maintenance! Please, use Check In function.");
        else if (c && I_MainCali.isEmpty() && InitOp == opCaliIn)
            text = QStringLiteral(
                "This Item was not checked out for Calibration! Please, use Check In function.");
        else if (m && I_MainCali == QLatin1String("M") && InitOp != opMaintIn)
            text =
                QStringLiteral("This Item was checked out for Maintenance! Please, use Maintenance Check In "
                               "function.");
        else if (c && I_MainCali == QLatin1String("C") && InitOp != opCaliIn)
            text =
                QStringLiteral("This Item was checked out for Calibration! Please, use Calibration Check In "
                               "function.");
        if (!text.isEmpty() && !AskOverride(text, IsSimpleMode))
            return false;
    }
    // The due date and the failed mark matter only when something is being lent, so the other
    // operations are finished here.
    if (op != opCheckOut || InitOp > 3)
        return true;
    // Has to run before DueDateDP is read, or the comparison would use a date left from earlier.
    SetCheckOutDates();
    const QDate due = DueDateDP->date();
    const QLocale loc;
    QString text;
    // Only a due date after the service date raises the question; one on the same day passes. If
    // both services fall before the due date, just the maintenance one is mentioned.
    if (m && I_MainNext.isValid() && due > I_MainNext)
        text = QStringLiteral("This Item is scheduled for Maintenance on ") +
               loc.toString(I_MainNext, QLocale::ShortFormat) +
               QStringLiteral(" (before Due Date). It should be returned before that date.");
    else if (c && I_CaliNext.isValid() && due > I_CaliNext)
        text = QStringLiteral("This Item is scheduled for Calibration on ") +
               loc.toString(I_CaliNext, QLocale::ShortFormat) +
               QStringLiteral(" (before Due Date). It should be returned before that date.");
    if (!text.isEmpty() && !AskOverride(text, IsSimpleMode))
        return false;
    // Asked separately, even after the date question was overridden, so accepting a late return
    // does not also accept a failed item.
    if ((m || c) && I_Failed == QLatin1String("Y") &&
        !AskOverride(
            QStringLiteral("This Item is marked as Failed and cannot be checked out until it is repaired "
                           "or replaced."),
            IsSimpleMode))
        return false;
    return true;
}
