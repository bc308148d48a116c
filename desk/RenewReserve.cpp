/*
 * Gives and withdraws reservation holds, extends loans and stores new reservations for the desk.
 * Changes to holds are worked out from the loaded rows, written to the database as one batch and
 * then repeated in those rows, so the list on screen agrees without being read again. New
 * reservations go through the same kind of batch, which also returns the number of the new row.
 */
#include "RenewReserve.h"

#include "ClientDataSet.h"
#include "ClientModuleUnit1.h"
#include "Clock.h"
#include "LoanCommands.h"
#include "SqlBatch.h"

namespace {
// RESERVE as SELECT * returns it; the hold days have no other name at the desk.
enum { colId = 0, colOn = 3, colFrom = 4, colUntil = 5, colHoldDays = 6 };

// A NULL date becomes an invalid QDate, and the write below turns an invalid date back into NULL.
QDate dateAt(TClientDataSet *ds, int col)
{
    TField *f = ds->Fields(col);
    return f->IsNull() ? QDate() : f->AsDate();
}
} // namespace

int ApplyReservationHolds(TDM &dm, TClientDataSet *ds, int avail)
{
    // Columns are read by position up to 6, so a set with fewer than 7 columns is refused.
    if (!ds || !ds->Active() || ds->IsEmpty() || ds->FieldCount() <= colHoldDays)
        return 0;
    QList<TReservation> rows;
    // The rows keep the order of the data set, so the caller's sorting decides who comes first.
    for (ds->First(); !ds->Eof(); ds->Next())
        rows << TReservation{ds->Fields(colId)->AsString(), dateAt(ds, colOn), dateAt(ds, colFrom),
                             dateAt(ds, colUntil), ds->Fields(colHoldDays)->AsInteger()};
    const QList<TActivationChange> changes = ActivationChanges(avail, rows, Clock::today());
    if (changes.isEmpty()) {
        ds->First();
        return 0;
    }
    // The database is written before the loaded rows are touched, so the rows follow only once the
    // batch call has returned.
    TSqlBatch b;
    AddActivationUpdates(dm, b, changes);
    ExecSqlBatch(dm, b);
    for (const TActivationChange &c : changes) {
        if (!ds->Locate(ds->Fields(colId)->FieldName(), c.Id.toLongLong()))
            continue;
        ds->Edit();
        ds->Fields(colFrom)->SetValue(c.AvailableFrom.isValid() ? QVariant(c.AvailableFrom) : QVariant());
        ds->Fields(colUntil)->SetValue(c.ReservedUntil.isValid() ? QVariant(c.ReservedUntil) : QVariant());
        ds->Post();
    }
    // Accepts the edits as the new base state of the set; they are already stored and must not
    // remain as pending changes.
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
    // Uses the column name configured for the table and falls back on the given name when there is
    // none.
    const auto col = [&dm](const char *name) {
        const QString c = dm.GetFldName(RESERVE, QLatin1String(name));
        return c.isEmpty() ? QString::fromLatin1(name) : c;
    };
    const auto date = [](const QDate &d) { return d.isValid() ? QVariant(d) : QVariant(); };
    // Text that is not a whole number, the empty one included, is stored as NULL.
    const auto number = [](const QString &s) {
        bool ok = false;
        const qlonglong v = s.toLongLong(&ok);
        return ok ? QVariant(v) : QVariant();
    };
    QStringList cols{
        QStringLiteral("IDNO"), QStringLiteral("BOR_IDNO"), col("RESERVEDON"), col("AVAILABLEFROM"),
        col("RESERVEDUNTIL"),   col("RESERVEDFOR"),         col("NOTES")};
    // The values must stay in the order of cols, as the parameters are matched by position alone.
    QVariantList values{number(r.Idno),
                        number(r.BorIdno),
                        date(r.ReservedOn),
                        date(r.AvailableFrom),
                        date(r.ReservedUntil),
                        r.HoldDays,
                        r.Notes};
    // Name and value are added together, so the statement has 8 columns and marks for a kit and 7
    // otherwise.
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
    // ins picks this statement's result out of the batch, the ID that RETURNING delivers.
    return ExecSqlBatch(dm, b).Value(ins).toString();
}
