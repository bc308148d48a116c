// Reserving at the desk: the RESERVE tab's action, the holds of an item's
// reservations, and the reservation dialog when a reserved item is lent or
// comes back.
#include "Clock.h"
#include "DataModule.h"
#include "DeskWarnings.h"
#include "DeskWindow.h"
#include "Dialogs.h"
#include "FormatSettings.h"
#include "ProviderConnection.h"
#include "RenewReserve.h"
#include "ReservationActionDialog.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTabWidget>

namespace {
// Closes the WHERE clause of a reservation query, so it has to come last: it carries the ORDER BY
// as well. A row without RESERVEDUNTIL counts as open, and one held until today still does.
// Ordering by RESERVEDON and then ID lets ReserveItem take the first and last rows as the earliest
// and latest reservation.
QString notExpired()
{
    return QStringLiteral(" AND (RESERVEDUNTIL IS NULL OR RESERVEDUNTIL>=") +
           SqlLiteral(DateToSQLText(Clock::today())) + QStringLiteral(") ORDER BY RESERVEDON, ID");
}
} // namespace

// Looks the method up by name in the meta object, with "()" appended so that only one without
// parameters matches. A name the desk lacks is skipped quietly; the direct connection means the
// refresh has finished on return.
void TCheckIOForm::refreshIfPresent(const char *refresh)
{
    // The lists of the lower panel refresh themselves where the desk has them.
    if (metaObject()->indexOfMethod(QByteArray(QByteArray(refresh) + "()").constData()) >= 0)
        QMetaObject::invokeMethod(this, refresh, Qt::DirectConnection);
}

void TCheckIOForm::reservationListsChanged()
{
    refreshIfPresent("RefreshBorrowerReservations");
    refreshIfPresent("RefreshItemReservations");
}

// Works from QtyAvail, which must already describe the item or kit whose reservations are in ds.
void TCheckIOForm::ActivateReservations(TClientDataSet *ds)
{
    ApplyReservationHolds(*DM, ds, QtyAvail);
}

// Replaces whatever ClientDataSet3 held. NotYetReservedByBorrower and the counts in ReserveItem
// read that set, so it must be loaded for the same idno before them.
void TCheckIOForm::LoadOpenReservations(const QString &idno)
{
    DM->ExecQuery3(QStringLiteral("SELECT * FROM ") + RESERVE + QStringLiteral(" WHERE IDNO=") +
                   SqlLiteral(idno) + notExpired());
    DM->ClientDataSet3->First();
}

void TCheckIOForm::LoadCurrentReservations(const QString &id)
{
    if (id.isEmpty())
        return;
    QString where;
    // A kit on the desk is matched by KIT_ID, so id is then the kit's. For a single item with
    // baskets in use, reservations that belong to a kit are left out.
    if (DM->UseBaskets && I_IsBasket && !I_BasketId.isEmpty())
        where = QStringLiteral("KIT_ID=") + SqlLiteral(id);
    else
        where = QStringLiteral("IDNO=") + SqlLiteral(id) +
                (DM->UseBaskets ? QStringLiteral(" AND KIT_ID IS NULL") : QString());
    DM->ExecQuery3(QStringLiteral("SELECT * FROM ") + RESERVE + QStringLiteral(" WHERE ") + where +
                   notExpired());
    DM->ClientDataSet3->First();
}

// A null, closed or empty set answers false before the lookup. The id is compared as a number, so
// borrower must be numeric text.
bool TCheckIOForm::IsReservedByBorrower(TClientDataSet *ds, const QString &borrower)
{
    return ds && ds->Active() && !ds->IsEmpty() &&
           ds->Locate(QStringLiteral("BOR_IDNO"), borrower.toLongLong());
}

// Tests the borrower on the desk against the rows now in ClientDataSet3; idno itself is only
// checked for being empty. A missing id gives false, which stops ReserveItem.
bool TCheckIOForm::NotYetReservedByBorrower(const QString &idno)
{
    return !idno.isEmpty() && !B_Idno.isEmpty() && !IsReservedByBorrower(DM->ClientDataSet3, B_Idno);
}

// With quantities this looks up the single record I_Id and idno plays no part. Otherwise it takes
// the copies of idno that are not lent, where a null loaned flag counts as not lent.
// CountAvailableCopies and the read-ahead in ShowReservationsOnReturn both build their query here,
// so the two stay the same.
TDM::TFill TCheckIOForm::availableCopiesFill(const QString &idno) const
{
    const QString l = DM->ItemLoanedField;
    QString sql = QStringLiteral("SELECT ID FROM ") + ITEMS;
    sql += DM->UseQuantity ? QStringLiteral(" WHERE ID=?")
                           : QStringLiteral(" WHERE IDNO=? AND (") + l + QStringLiteral("<>'Y' OR ") + l +
                                 QStringLiteral(" IS NULL)");
    return {DM->TmpClientDataSet,
            "ExecSQLTmp",
            QStringLiteral("SELECT COUNT(*) FROM (") + sql + QStringLiteral(")"),
            {DM->UseQuantity ? I_Id : idno}};
}

// Overwrites TmpClientDataSet. An empty id, an empty result or text that is no number all count as
// 0.
int TCheckIOForm::CountAvailableCopies(const QString &idno)
{
    if (idno.isEmpty())
        return 0;
    const TDM::TFill f = availableCopiesFill(idno);
    fillFrom(f);
    TClientDataSet *t = DM->TmpClientDataSet;
    t->First();
    return t->IsEmpty() || t->FieldCount() == 0 ? 0 : StrToIntOrZero(t->Fields(0)->AsString());
}

void TCheckIOForm::ReserveBtnClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    if (!B_IsActive &&
        !AskOverride(QStringLiteral("This borrower is Suspended (not Active)!"), IsSimpleMode)) {
        ScanBox()->setFocus();
        return;
    }
    // ReserveItem reports through these two flags. Both still false means that an attempt failed
    // or never started, as with a kit that has no members, and only then is the error shown.
    bool created = false, cancelled = false;
    guarded([&] {
        if (DM->UseBaskets && I_IsBasket && !I_BasketId.isEmpty()) {
            DM->ExecQueryTmp(QStringLiteral("SELECT IDNO FROM ") + ITEMS + QStringLiteral(" WHERE KIT_ID=") +
                             SqlLiteral(I_BasketId) + QStringLiteral(" ORDER BY ID"));
            DM->TmpClientDataSet->First();
            // A kit is reserved through its first member by ID; ReserveItem adds the kit's own id
            // to the reservation.
            if (!DM->TmpClientDataSet->IsEmpty())
                ReserveItem(DM->TmpClientDataSet->Fields(0)->AsString(), created, cancelled);
        } else {
            ReserveItem(I_Idno, created, cancelled);
        }
    });
    if (!created && !cancelled)
        MessageDlg(QStringLiteral("ERROR! Reservion could not be created!"), mtError, mbOK);
}

void TCheckIOForm::ReserveItem(const QString &idno, bool &created, bool &cancelled)
{
    created = false;
    // Set until the insert is about to start, so that leaving early after a warning or a refused
    // override is not reported as an error by ReserveBtnClick.
    cancelled = true;
    auto focus = qScopeGuard([this] { ScanBox()->setFocus(); });
    const int loanPeriod = GetLoanDays();
    LoadOpenReservations(idno);
    if (!NotYetReservedByBorrower(idno)) {
        MessageDlg(QStringLiteral("ALERT! This item is already Reserved by the same borrower!"), mtWarning,
                   mbOK);
        return;
    }
    ActivateReservations(DM->ClientDataSet3);
    TClientDataSet *ds = DM->ClientDataSet3;
    // The rows are sorted by RESERVEDON, so the first and last give the range for the message.
    // Fields(3) is taken by position from a SELECT *, which ties this code to the column order of
    // the table.
    const int n = ds->RecordCount();
    if (n > 0) {
        const QLocale loc;
        ds->First();
        const QString first = loc.toString(ds->Fields(3)->AsDate(), QLocale::ShortFormat);
        ds->Last();
        const QString last = loc.toString(ds->Fields(3)->AsDate(), QLocale::ShortFormat);
        const QString period = QLatin1Char('\r') + QStringLiteral("Loan Period is ") +
                               QString::number(loanPeriod) + QStringLiteral(" days.");
        const QString text =
            n == 1 ? QString(QStringLiteral("There is already a reservation for this item for ") + first +
                             QStringLiteral(" !") + period)
                   : QString(QStringLiteral("There are already ") + QString::number(n) +
                             QStringLiteral(" reservations for this item between ") + first +
                             QStringLiteral(" and ") + last + QStringLiteral(" !") + period);
        if (!AskOverride(text, IsSimpleMode))
            return;
    }
    cancelled = false;
    BitBtn1->setEnabled(false);
    TNewReservation r;
    r.Idno = idno;
    r.BorIdno = B_Idno;
    r.ReservedOn = ResOnDP->date();
    r.HoldDays = ResForEd->value();
    r.Notes = ResNotesEd->text();
    // A hold from the start when a copy is free for it and the day is near enough.
    if (NoReserved < QtyAvail && r.ReservedOn <= Clock::today().addDays(r.HoldDays)) {
        // With QtyAvail 2, NoReserved 1 and HoldDays 3, on the 10th a reservation for the 12th is
        // held from the 12th to the 15th. One for the 14th lies past the 13th and gets no hold
        // yet.
        r.AvailableFrom = r.ReservedOn;
        r.ReservedUntil = r.ReservedOn.addDays(r.HoldDays);
    }
    if (DM->UseBaskets && I_IsBasket && !I_BasketId.isEmpty())
        r.KitId = I_BasketId;
    // On a database error both flags are false, so ReserveBtnClick shows the message; the cause is
    // kept in LastError.
    try {
        AddReservation(*DM, r);
    } catch (const EDatabaseError &e) {
        LastError = QString::fromUtf8(e.what());
        reservationListsChanged();
        return;
    }
    created = true;
    // ClientDataSet3 still holds the rows from before the insert. It is read again so that the
    // holds and NoReserved include the new reservation.
    LoadOpenReservations(idno);
    ActivateReservations(DM->ClientDataSet3);
    NoReserved = DM->ClientDataSet3->RecordCount();
    ReservationsLabel->setText(QString::number(NoReserved));
    StatusBar1->setText(QStringLiteral("Status: RESERVED"));
    reservationListsChanged();
}

void TCheckIOForm::showReserveActionDlg()
{
    const bool kit = DM->UseBaskets && I_IsBasket && !I_BasketId.isEmpty();
    TReserveActionDlg dlg(this);
    dlg.ItemIdNo = I_Idno;
    // With quantities in use a single item passes no basket id; in all other cases I_BasketId goes
    // through as it is.
    dlg.BasketId = DM->UseQuantity && !kit ? QString() : I_BasketId;
    dlg.CopiesAvail = QtyAvail;
    dlg.ResWaitEd->setText(ResWaitEd->text());
    if (kit) {
        dlg.Edit1->setText(I_BasketName);
        dlg.Label1->setText(QStringLiteral("Reserved Kit :"));
        dlg.CopiesAvail = -1;
    } else {
        dlg.Edit1->setText(I_Title);
    }
    dlg.BorrowerIdNo = B_Idno;
    // Comes after the ids and CopiesAvail are set, so that the dialog has them when it builds its
    // choices.
    dlg.AddItems();
    const int r = ShowModalForm(&dlg);
    reservationListsChanged();
    // Closed without "Continue": nothing was decided, so nothing is lent.
    if (r != mrOk || dlg.ItemIndex() == TReserveActionDlg::riDoNotLoan)
        ClearItemDisplay();
}

// For a kit the parameter is I_BasketId and idno is ignored, which is why ShowReservationsOnReturn
// accepts an empty idno for a kit.
TDM::TFill TCheckIOForm::openReservationsFill(const QString &idno, bool isKit) const
{
    return {DM->TmpClientDataSet2,
            "ExecSQL",
            QStringLiteral("SELECT * FROM ") + RESERVE +
                (isKit ? QStringLiteral(" WHERE KIT_ID=?") : QStringLiteral(" WHERE IDNO=?")) + notExpired(),
            {isKit ? I_BasketId : idno}};
}

// QtyAvail is worked out first because ActivateReservations gives out holds from it. Without open
// reservations the method ends there, with QtyAvail updated and no dialog.
void TCheckIOForm::ShowReservationsOnReturn(const QString &idno, const QString &title, bool isKit)
{
    if (idno.isEmpty() && !isKit)
        return;
    const TDM::TFill reservations = openReservationsFill(idno, isKit);
    // What this and the desk read after a return, in one exchange (the loan
    // history is taken by processItem, which keeps the read-ahead).
    QList<TDM::TFill> ahead{reservations};
    // Only queries that will really follow are added: a kit needs no count of copies, and the
    // history is read only when the lower lists show it for a known borrower.
    if (!isKit)
        ahead << availableCopiesFill(idno);
    if (!HideTransactionTables && lowerListsShown() && !B_Idno.isEmpty())
        ahead << historyFill(B_Idno);
    // Kept as a local so that it lives through the fillFrom calls below.
    const TDM::TReadAhead read(*DM, ahead);
    // A kit back on the shelf is one thing to hold.
    QtyAvail = isKit ? 1 : CountAvailableCopies(idno);
    fillFrom(reservations);
    if (DM->TmpClientDataSet2->IsEmpty())
        return;
    // The copy back on the shelf may hold the next reservation now.
    ActivateReservations(DM->TmpClientDataSet2);
    reservationListsChanged();
    TReserveActionDlg dlg(this);
    if (isKit) {
        dlg.Edit1->setText(I_BasketName);
        dlg.Label1->setText(QStringLiteral("Reserved Kit :"));
    } else {
        dlg.Edit1->setText(title);
    }
    dlg.BasketId = DM->UseQuantity && !isKit ? QString() : I_BasketId;
    dlg.ItemIdNo = idno;
    dlg.BorrowerIdNo = B_Idno;
    dlg.AddItems();
    dlg.IsItemReturned = true;
    // The dialog can change reservations, so the lists are refreshed a second time however it
    // ends, even by an exception.
    auto after = qScopeGuard([this] { reservationListsChanged(); });
    ShowModalForm(&dlg);
}
