#include "ReserveHolds.h"

#include "ClientModuleUnit1.h"
#include "Clock.h"
#include "LoanCommands.h"
#include "SqlBatch.h"

int ApplyReservationHolds(TDM &dm, TClientDataSet *reservations, int avail)
{
    if (!reservations || !reservations->Active())
        return 0;
    const QList<TActivationChange> changes =
        ActivationChanges(avail, ReservationsOf(dm, reservations), Clock::today());
    if (changes.isEmpty())
        return 0;
    TSqlBatch b;
    AddActivationUpdates(dm, b, changes);
    ExecSqlBatch(dm, b);
    return int(changes.size());
}
