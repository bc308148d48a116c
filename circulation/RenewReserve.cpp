/*
 * Writes the desk's renewals, new reservations and reservation holds. ApplyReservationHolds works
 * out the changed dates, sends them as one batch and then repeats them in the caller's data set,
 * so the rows on screen match the server without a new query. AddReservation builds a single
 * INSERT, and ExtendDeskLoan hands over to RenewLoan.
 */
#include "RenewReserve.h"

#include "ClientDataSet.h"
#include "Clock.h"
#include "DataModule.h"
#include "LoanCommands.h"
#include "SqlBatch.h"

int ApplyReservationHolds(TDM &dm, TClientDataSet *ds, int avail)
{
    if (!ds || !ds->Active() || ds->IsEmpty())
        return 0;
    const QList<TActivationChange> changes = ActivationChanges(avail, ReservationsOf(dm, ds), Clock::today());
    // Nothing is sent when no row changes; the cursor still goes back to the first row.
    if (changes.isEmpty()) {
        ds->First();
        return 0;
    }
    TSqlBatch b;
    AddActivationUpdates(dm, b, changes);
    ExecSqlBatch(dm, b);
    TField *from = ds->FindField(ReserveColumn(dm, "AVAILABLEFROM"));
    TField *until = ds->FindField(ReserveColumn(dm, "RESERVEDUNTIL"));
    // An invalid date becomes a null value, which clears the column.
    const auto date = [](const QDate &d) { return d.isValid() ? QVariant(d) : QVariant(); };
    for (const TActivationChange &c : changes) {
        // A row that ds no longer holds is skipped here but still counts in the result.
        if (!ds->Locate(QStringLiteral("ID"), c.Id.toLongLong()))
            continue;
        ds->Edit();
        if (from)
            from->SetValue(date(c.AvailableFrom));
        if (until)
            until->SetValue(date(c.ReservedUntil));
        ds->Post();
    }
    // The batch has already stored these edits, so they leave the change log and are not sent a
    // second time.
    ds->MergeChangeLog();
    ds->First();
    return int(changes.size());
}

bool ExtendDeskLoan(TDM &dm, const QString &loanId, const QDate &due, QString *error)
{
    return RenewLoan(dm, loanId, due, error);
}

QString AddReservation(TDM &dm, const TNewReservation &r)
{
    const auto col = [&dm](const char *name) { return ReserveColumn(dm, name); };
    const auto date = [](const QDate &d) { return d.isValid() ? QVariant(d) : QVariant(); };
    // Empty or non-numeric text becomes a null value rather than 0.
    const auto number = [](const QString &s) {
        bool ok = false;
        const qlonglong v = s.toLongLong(&ok);
        return ok ? QVariant(v) : QVariant();
    };
    QStringList cols{
        QStringLiteral("IDNO"), QStringLiteral("BOR_IDNO"), col("RESERVEDON"), col("AVAILABLEFROM"),
        col("RESERVEDUNTIL"),   col("RESERVEDFOR"),         col("NOTES")};
    QVariantList values{number(r.Idno),
                        number(r.BorIdno),
                        date(r.ReservedOn),
                        date(r.AvailableFrom),
                        date(r.ReservedUntil),
                        r.HoldDays,
                        r.Notes};
    if (!r.KitId.isEmpty()) {
        cols << QStringLiteral("KIT_ID");
        values << number(r.KitId);
    }
    QStringList marks;
    for (int i = 0; i < cols.size(); ++i)
        marks << QStringLiteral("?");
    TSqlBatch b;
    const int ins = b.Add(QStringLiteral("INSERT INTO ") + RESERVE + QStringLiteral(" (") +
                              cols.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                              marks.join(QStringLiteral(", ")) + QStringLiteral(") RETURNING ID"),
                          values);
    // RETURNING ID makes the INSERT yield a value, picked out by its position in the batch.
    return ExecSqlBatch(dm, b).Value(ins).toString();
}
