/*
 * Applies the hold rule to loaded reservations through ApplyActivation; a missing or closed set
 * changes nothing.
 */
#include "ReserveHolds.h"

#include "ClientDataSet.h"
#include "LoanCommands.h"

int ApplyReservationHolds(TDM &dm, TClientDataSet *reservations, int avail)
{
    if (!reservations || !reservations->Active())
        return 0;
    return ApplyActivation(dm, avail, ReservationsOf(dm, reservations));
}
