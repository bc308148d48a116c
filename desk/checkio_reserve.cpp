// The reservations of the item on the desk: which are current, and which of
// them hold a copy.
#include "ClientModuleUnit1.h"
#include "ReserveHolds.h"
#include "checkio.h"

void TCheckIOForm::LoadCurrentReservations(const QString &id)
{
    if (id.isEmpty())
        return;
    // A shown kit's reservations are the kit's; a copy's are its item's.
    LoadActiveReservations(StrToIntOrZero(id), DM->UseBaskets && I_IsBasket && !I_BasketId.isEmpty());
}

void TCheckIOForm::ActivateReservations()
{
    ApplyReservationHolds(*DM, DM->ClientDataSet3, QtyAvail);
}
