/*
 * Changes loans and reservations in the database: check-in, renewal, moving to the old loans,
 * deletion, and the holding of reservations when units are free. Current rows are read through the
 * data module's scratch data sets, the changes are collected in a TSqlBatch, and ExecSqlBatch runs
 * them. ActivationChanges only decides, from values passed in, which reservations change; other
 * functions read the rows and write the result. The scratch sets are shared and refilled by the
 * next query, so values must be copied out before another query runs.
 */
#include "LoanCommands.h"

#include "ClientDataSet.h"
#include "ClientModuleUnit1.h"
#include "Clock.h"
#include "FormatSettings.h"
#include "SqlBatch.h"

#include <QSet>

namespace {

// A quoted name is matched by the database with its exact case, so callers must pass the column as
// it is stored.
QString q(const QString &column)
{
    return QLatin1Char('"') + column + QLatin1Char('"');
}

// Text that is not a whole number becomes NULL. As a key it then matches no row, since a
// comparison with NULL is never true, while "12" is bound as the number 12.
QVariant intOrNull(const QString &text)
{
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    return ok ? QVariant(v) : QVariant();
}

bool hasColumn(const QStringList &columns, const QString &name)
{
    return !name.isEmpty() && columns.contains(name, Qt::CaseInsensitive);
}

// Returns the spelling used in the list, not the one asked for, because the result is quoted
// later. Empty when the column is missing.
QString columnLike(const QStringList &columns, const QString &name)
{
    for (const QString &c : columns)
        if (c.compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return {};
}

// An empty column name, an unknown column and a NULL value all give an invalid date, which callers
// test with isValid.
QDate fieldDate(TClientDataSet *ds, const QString &column)
{
    TField *f = column.isEmpty() ? nullptr : ds->FindField(column);
    return f && !f->IsNull() ? f->AsDate() : QDate();
}

QString fieldText(TClientDataSet *ds, const QString &column)
{
    TField *f = column.isEmpty() ? nullptr : ds->FindField(column);
    return f ? f->AsString() : QString();
}

int freeUnits(TDM &dm, const QString &itemIdno)
{
    const QString loaned = q(dm.ItemLoanedField);
    QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + ITEMS + QStringLiteral(" WHERE IDNO = ") +
                  QString::number(itemIdno.toLongLong());
    // With quantities in use every unit row of the item counts, loaned or not. Otherwise the NULL
    // test is needed, because NULL <> 'Y' is not true in SQL and units whose flag was never set
    // would be missed.
    if (!dm.UseQuantity)
        sql += QStringLiteral(" AND (") + loaned + QStringLiteral(" <> 'Y' OR ") + loaned +
               QStringLiteral(" IS NULL)");
    dm.ExecQueryTmp(sql);
    return dm.TmpClientDataSet->IsEmpty() ? 0 : dm.TmpClientDataSet->Fields(0)->AsInteger();
}

// The item's current and future reservations, in order, through TmpClientDataSet2.
QList<TReservation> readReservations(TDM &dm, const QString &where)
{
    // The order matters to ActivationChanges, which hands out units from the first row on; ID
    // settles the order of reservations made for the same day. Rows whose end date lies before
    // today are left out.
    const QString on = dm.GetFldName(RESERVE, QStringLiteral("RESERVEDON"));
    const QString until = dm.GetFldName(RESERVE, QStringLiteral("RESERVEDUNTIL"));
    const QString today = DateToSQLText(Clock::today());
    dm.ExecQueryTmp2(QStringLiteral("SELECT * FROM ") + RESERVE + QStringLiteral(" WHERE ") + where +
                     QStringLiteral(" AND (") + q(until) + QStringLiteral(" IS NULL OR ") + q(until) +
                     QStringLiteral(" >= '") + today + QStringLiteral("') ORDER BY ") + q(on) +
                     QStringLiteral(", ID"));
    return ReservationsOf(dm, dm.TmpClientDataSet2);
}

} // namespace

// Only adds statements, so the caller chooses when they run. An invalid date is written as NULL,
// which is how a reservation loses its hold and waits again.
void AddActivationUpdates(TDM &dm, TSqlBatch &b, const QList<TActivationChange> &changes)
{
    const QString from = dm.GetFldName(RESERVE, QStringLiteral("AVAILABLEFROM"));
    const QString until = dm.GetFldName(RESERVE, QStringLiteral("RESERVEDUNTIL"));
    for (const TActivationChange &c : changes)
        b.Add(QStringLiteral("UPDATE ") + RESERVE + QStringLiteral(" SET ") + q(from) +
                  QStringLiteral(" = ?, ") + q(until) + QStringLiteral(" = ? WHERE ID = ?"),
              {c.AvailableFrom.isValid() ? QVariant(c.AvailableFrom) : QVariant(),
               c.ReservedUntil.isValid() ? QVariant(c.ReservedUntil) : QVariant(), intOrNull(c.Id)});
}

namespace {

int reactivate(TDM &dm, const QString &itemIdno, bool skipKits)
{
    // A blank number would otherwise turn into 0 in the SQL text below.
    if (itemIdno.trimmed().isEmpty())
        return 0;
    const int units = freeUnits(dm, itemIdno);
    QString where = QStringLiteral("IDNO = ") + QString::number(itemIdno.toLongLong());
    if (skipKits)
        where += QStringLiteral(" AND KIT_ID IS NULL");
    return ApplyActivation(dm, units, readReservations(dm, where));
}

} // namespace

QList<TReservation> ReservationsOf(TDM &dm, TClientDataSet *ds)
{
    const QString on = dm.GetFldName(RESERVE, QStringLiteral("RESERVEDON"));
    const QString from = dm.GetFldName(RESERVE, QStringLiteral("AVAILABLEFROM"));
    const QString until = dm.GetFldName(RESERVE, QStringLiteral("RESERVEDUNTIL"));
    QList<TReservation> out;
    for (ds->First(); !ds->Eof(); ds->Next()) {
        TReservation r;
        r.Id = ds->FieldByName(QStringLiteral("ID"))->AsString();
        r.ReservedOn = fieldDate(ds, on);
        r.AvailableFrom = fieldDate(ds, from);
        r.ReservedUntil = fieldDate(ds, until);
        // The hold days are read by position, as the seventh column, so the data set has to come
        // from a SELECT * on the reservations. With fewer columns the hold is 0 days. The loop
        // also leaves the data set at its end.
        r.HoldDays = ds->FieldCount() > 6 ? ds->Fields(6)->AsInteger() : 0;
        out << r;
    }
    return out;
}

int ApplyActivation(TDM &dm, int units, const QList<TReservation> &res)
{
    // Returns the number of reservations changed and runs no batch when there are none. A database
    // error is not caught here and reaches the caller.
    const QList<TActivationChange> changes = ActivationChanges(units, res, Clock::today());
    if (changes.isEmpty())
        return 0;
    TSqlBatch b;
    AddActivationUpdates(dm, b, changes);
    ExecSqlBatch(dm, b);
    return int(changes.size());
}

// Walks the reservations in order and gives each a free unit while units last. Take one unit,
// today 10 May and a hold of 3 days: a reservation for 8 May without an end date is held from 10
// to 13 May and uses up the unit. A following one for 12 May then finds none and loses any dates
// it had.
QList<TActivationChange> ActivationChanges(int units, const QList<TReservation> &res, const QDate &today)
{
    QList<TActivationChange> out;
    for (const TReservation &r : res) {
        if (units > 0 && r.ReservedOn.isValid() && r.ReservedOn <= today) {
            if (!r.ReservedUntil.isValid())
                out << TActivationChange{r.Id, today, today.addDays(r.HoldDays)};
            // The unit is used up even if the reservation already had an end date and needs no
            // change; otherwise the next in line would be given the same unit.
            --units;
        } else if (units > 0 && r.ReservedOn.isValid() && r.ReservedOn > today) {
            // A future reservation gets its dates once its day is no further off than its hold. On
            // 10 May with 3 days, one for 13 May is set to 13 to 16 May, while one for 14 May has
            // to wait, though it still keeps a unit back.
            if (!r.ReservedUntil.isValid() && r.ReservedOn <= today.addDays(r.HoldDays))
                out << TActivationChange{r.Id, r.ReservedOn, r.ReservedOn.addDays(r.HoldDays)};
            --units;
        } else if (units <= 0 && r.ReservedOn.isValid() && r.ReservedOn >= today) {
            // Only reservations for today or later are cleared; earlier ones keep their dates.
            // Testing for an existing date avoids updates that would change nothing.
            if (r.AvailableFrom.isValid() || r.ReservedUntil.isValid())
                out << TActivationChange{r.Id, {}, {}};
        }
    }
    return out;
}

int ReactivateItemReservations(TDM &dm, const QString &itemIdno)
{
    // With baskets in use, reservations that belong to a kit are left out here, whereas
    // ActivateReservations includes them.
    return reactivate(dm, itemIdno, dm.UseBaskets);
}

int ActivateReservations(TDM &dm, const QStringList &itemIdnos)
{
    int changed = 0;
    // A number that appears twice in the list is handled once, so its changes are not counted
    // again.
    QSet<QString> done;
    for (const QString &idno : itemIdnos)
        if (!done.contains(idno)) {
            done.insert(idno);
            changed += reactivate(dm, idno, false);
        }
    return changed;
}

// Closes the loan in one batch, together with the unit's flag, quantities, fine and kit, and
// handles the item's reservations in a second batch once the first has succeeded. A loan that is
// gone or already returned is reported in Error before anything is written.
TLoanCheckInResult CheckInLoan(TDM &dm, const QString &loanId)
{
    TLoanCheckInResult res;
    const QString id = QString::number(loanId.toLongLong());
    dm.ExecQuery8(QStringLiteral("SELECT * FROM ") + LOAN + QStringLiteral(" WHERE ID = ") + id);
    TClientDataSet *loan = dm.ClientDataSet8;
    if (loan->IsEmpty()) {
        res.Error = QStringLiteral("The loan is no longer in the list of loans.");
        return res;
    }
    if (!fieldText(loan, dm.LoanReturnDateField).isEmpty()) {
        res.Error = QStringLiteral("The item of this loan has been returned already.");
        return res;
    }
    // The loan's values are copied before other queries run, and the quantities are those from
    // before the update.
    const QString unit = fieldText(loan, QStringLiteral("ITEM_ID"));
    const QString itemIdno = fieldText(loan, QStringLiteral("ITEM_IDNO"));
    const QString borrower = fieldText(loan, QStringLiteral("BOR_IDNO"));
    const QString kit = fieldText(loan, QStringLiteral("KIT_ID"));
    const QDate due = fieldDate(loan, dm.LoanDueDateField);
    const QString dueTime = fieldText(loan, dm.LoanDueTimeField);
    const int qtyOut = fieldText(loan, dm.LoanQtyOutField).toInt();
    const int qtyIn = fieldText(loan, dm.LoanQtyInField).toInt();

    TSqlBatch b;
    QString set = q(dm.LoanReturnDateField) + QStringLiteral(" = ?, ") + q(dm.LoanReturnTimeField) +
                  QStringLiteral(" = ?");
    if (dm.UseQuantity && !dm.LoanQtyInField.isEmpty())
        set += QStringLiteral(", ") + q(dm.LoanQtyInField) + QStringLiteral(" = ") + q(dm.LoanQtyOutField);
    // Only an open loan is returned: a second check-in changes nothing.
    b.Add(QStringLiteral("UPDATE ") + LOAN + QStringLiteral(" SET ") + set +
              QStringLiteral(" WHERE ID = ? AND ") + q(dm.LoanReturnDateField) + QStringLiteral(" IS NULL"),
          {Clock::today(), TimeToHHMM(Clock::now().time()), intOrNull(id)}, 1);
    // The flag becomes an empty text rather than NULL; freeUnits counts both as not loaned.
    b.Add(QStringLiteral("UPDATE ") + ITEMS + QStringLiteral(" SET ") + q(dm.ItemLoanedField) +
              QStringLiteral(" = '' WHERE ID = ?"),
          {intOrNull(unit)});
    if (dm.UseQuantity) {
        // The quantity still out: 5 lent and 2 already returned leave 3. For a consumable these 3
        // are added to the total quantity, for other items they are taken off the loaned quantity.
        // COALESCE lets a NULL column start from 0.
        const int n = qtyOut - qtyIn;
        dm.ExecQueryTmp(QStringLiteral("SELECT * FROM ") + ITEMS + QStringLiteral(" WHERE ID = ") +
                        QString::number(unit.toLongLong()));
        const bool consumable =
            fieldText(dm.TmpClientDataSet, dm.ItemTypeField).compare(QLatin1String("CONSUMABLE")) == 0;
        const QString col = consumable ? dm.ItemTotalQtyField : dm.ItemLoanedQtyField;
        if (!col.isEmpty() && n != 0)
            b.Add(QStringLiteral("UPDATE ") + ITEMS + QStringLiteral(" SET ") + q(col) +
                      QStringLiteral(" = COALESCE(") + q(col) + QStringLiteral(", 0) ") +
                      (consumable ? QStringLiteral("+") : QStringLiteral("-")) +
                      QStringLiteral(" ? WHERE ID = ?"),
                  {n, intOrNull(unit)});
    }
    if (dm.UseFines) {
        // The fine rules' item column is a column of the item, read from INVENTORY.
        QString kind;
        // Tells GetFine whether the item row was found, which an empty kind alone would not show.
        bool found = false;
        const QString fineCol = dm.CheckedColumn(INVENTORY, dm.FineItemField);
        if (!fineCol.isEmpty() && !itemIdno.isEmpty()) {
            dm.ExecQueryTmp(QStringLiteral("SELECT ") + q(fineCol) + QStringLiteral(" FROM ") + INVENTORY +
                            QStringLiteral(" WHERE IDNO = ") + QString::number(itemIdno.toLongLong()));
            if (!dm.TmpClientDataSet->IsEmpty()) {
                kind = dm.TmpClientDataSet->Fields(0)->AsString();
                found = true;
            }
        }
        const double fine =
            StrToFloatOrZero(dm.GetFine(borrower, unit, due.isValid() ? DateToStr(due) : QString(), QString(),
                                        dueTime, QString(), kind, found));
        if (fine != 0) {
            // A fine is stored as a negative amount whichever sign GetFine returns, so 2.50
            // becomes -2.50. It goes into the same batch as the return.
            res.Fine = fine > 0 ? -fine : fine;
            dm.AddFineInsert(b, borrower, Clock::today(), res.Fine, QStringLiteral("fine"), QString());
        }
    }
    // -1 means that no kit statement was added. The kit update has to follow the unit's update in
    // the batch: by then this unit's flag is cleared, so it no longer counts as being out with the
    // kit.
    int kitStmt = -1;
    if (dm.UseBaskets && !kit.isEmpty())
        // The kit is free again once no other unit of it is out as part of it.
        kitStmt = b.Add(QStringLiteral("UPDATE ") + KITS +
                            QStringLiteral(" SET LOANED = NULL WHERE KIT_ID = ? AND NOT EXISTS "
                                           "(SELECT 1 FROM ") +
                            ITEMS + QStringLiteral(" WHERE KIT_ID = ? AND ") + q(dm.ItemLoanedField) +
                            QStringLiteral(" = 'Y' AND KIT_ID_LOAN = ?)"),
                        {intOrNull(kit), intOrNull(kit), intOrNull(kit)});
    try {
        const TBatchResult r = ExecSqlBatch(dm, b);
        res.KitReleased = kitStmt >= 0 && r.Rows.value(kitStmt) > 0;
    } catch (const std::exception &e) {
        res.Error = QString::fromStdString(e.what());
        // A fine may have been worked out above, but a failed check-in must not report one.
        res.Fine = 0;
        return res;
    }
    res.Ok = true;
    if (!itemIdno.isEmpty()) {
        // Expired reservations of the item go; the first waiting one is held from today.
        const QString on = dm.GetFldName(RESERVE, QStringLiteral("RESERVEDON"));
        const QString from = dm.GetFldName(RESERVE, QStringLiteral("AVAILABLEFROM"));
        const QString until = dm.GetFldName(RESERVE, QStringLiteral("RESERVEDUNTIL"));
        dm.ExecQueryTmp2(QStringLiteral("SELECT * FROM ") + RESERVE + QStringLiteral(" WHERE IDNO = ") +
                         QString::number(itemIdno.toLongLong()) + QStringLiteral(" ORDER BY ") + q(on) +
                         QStringLiteral(", ID"));
        TClientDataSet *ds = dm.TmpClientDataSet2;
        const QDate today = Clock::today();
        TSqlBatch rb;
        bool remaining = false;
        // Deletes expired rows until the first that still stands, handles that one and stops. On
        // 10 May a reservation from 1 to 5 May is deleted; one ending on 10 May still stands,
        // since both dates must lie before today. The rows after it are not touched.
        for (ds->First(); !ds->Eof(); ds->Next()) {
            const QDate rOn = fieldDate(ds, on), rUntil = fieldDate(ds, until);
            if (rOn.isValid() && rOn < today && rUntil.isValid() && rUntil < today) {
                rb.Add(QStringLiteral("DELETE FROM ") + RESERVE + QStringLiteral(" WHERE ID = ?"),
                       {intOrNull(ds->FieldByName(QStringLiteral("ID"))->AsString())});
                continue;
            }
            remaining = true;
            // A reservation that already has an end date keeps its dates.
            if (!rUntil.isValid()) {
                const int hold = ds->FieldCount() > 6 ? ds->Fields(6)->AsInteger() : 0;
                rb.Add(QStringLiteral("UPDATE ") + RESERVE + QStringLiteral(" SET ") + q(from) +
                           QStringLiteral(" = ?, ") + q(until) + QStringLiteral(" = ? WHERE ID = ?"),
                       {today, today.addDays(hold),
                        intOrNull(ds->FieldByName(QStringLiteral("ID"))->AsString())});
            }
            break;
        }
        if (!rb.IsEmpty())
            ExecSqlBatch(dm, rb);
        // True as soon as one unexpired reservation is left, also when it was already on hold
        // before.
        res.ReservationWaits = remaining;
    }
    return res;
}

bool RenewLoan(TDM &dm, const QString &loanId, const QDate &newDue, QString *error)
{
    TSqlBatch b;
    // The test on the return date keeps a returned loan from getting a new due date.
    b.Add(QStringLiteral("UPDATE ") + LOAN + QStringLiteral(" SET ") + q(dm.LoanDueDateField) +
              QStringLiteral(" = ? WHERE ID = ? AND ") + q(dm.LoanReturnDateField) +
              QStringLiteral(" IS NULL"),
          {newDue, intOrNull(loanId)}, 1);
    try {
        ExecSqlBatch(dm, b);
    } catch (const std::exception &e) {
        if (error)
            *error = QString::fromStdString(e.what());
        return false;
    }
    return true;
}

int OthersWaiting(TDM &dm, const QString &itemIdno, const QString &borIdno)
{
    if (itemIdno.isEmpty())
        return 0;
    // Dates are not tested, so a reservation past its end counts as long as its row exists.
    return dm.GetRecordCount(QStringLiteral("SELECT * FROM ") + RESERVE + QStringLiteral(" WHERE IDNO = ") +
                             QString::number(itemIdno.toLongLong()) + QStringLiteral(" AND BOR_IDNO <> ") +
                             QString::number(borIdno.toLongLong()));
}

// Only builds the statement; running it is up to the caller. Adding 7 days to the due date gives
// an expression such as DUE+7, worked out by the database for each row, so a loan without a due
// date stays without one.
QString ModifyDueDateSql(TDM &dm, TDueScope scope, TDueMode mode, const QDate &date, int days,
                         const QDate &today)
{
    const QString due = dm.LoanDueDateField;
    QString value;
    switch (mode) {
    case dmSetDate:
        value = QLatin1Char('\'') + DateToSQLText(date) + QLatin1Char('\'');
        break;
    case dmAddToDue:
        value = due + QStringLiteral("+") + QString::number(days);
        break;
    case dmAddToToday:
        value = QStringLiteral("(CURRENT_DATE+") + QString::number(days) + QLatin1Char(')');
        break;
    }
    QString sql = QStringLiteral("UPDATE ") + LOAN + QStringLiteral(" SET ") + due + QLatin1Char('=') +
                  value + QStringLiteral(" WHERE ") + dm.LoanReturnDateField + QStringLiteral(" IS NULL");
    // A loan due today counts as outstanding, not overdue. Loans without a due date fall into
    // neither of these two scopes, as comparing NULL is never true, but the remaining scope
    // includes them.
    if (scope == dsOutstanding)
        sql +=
            QStringLiteral(" AND ") + due + QStringLiteral(">='") + DateToSQLText(today) + QLatin1Char('\'');
    else if (scope == dsOverdue)
        sql +=
            QStringLiteral(" AND ") + due + QStringLiteral("<'") + DateToSQLText(today) + QLatin1Char('\'');
    return sql;
}

namespace {

// The INSERT ... SELECT that copies one loan into OLD_LOANS by column name.
QString moveStatement(TDM &dm, const QStringList &loanCols, const QStringList &oldCols)
{
    // Both lists must grow together, because the nth source expression fills the nth target
    // column.
    QStringList target, source;
    for (const QString &c : loanCols) {
        if (c.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0)
            continue; // the key trigger gives the new row its own
        const QString t = columnLike(oldCols, c);
        if (!t.isEmpty()) {
            target << q(t);
            source << QStringLiteral("A.") + q(c);
        }
    }
    // Adds a column only if OLD_LOANS has it and no loan column of the same name has filled it
    // already, since naming a target twice would make the INSERT invalid.
    const auto also = [&](const QString &oldName, const QString &expr) {
        const QString t = columnLike(oldCols, oldName);
        if (!t.isEmpty() && !target.contains(q(t))) {
            target << q(t);
            source << expr;
        }
    };
    // EXTRA1 goes to USR1 only when the loan table has that column; selecting a missing one would
    // make the whole statement fail.
    if (hasColumn(loanCols, QStringLiteral("EXTRA1")))
        also(QStringLiteral("USR1"), QStringLiteral("A.\"EXTRA1\""));
    if (hasColumn(loanCols, QStringLiteral("EXTRA2")))
        also(QStringLiteral("USR2"), QStringLiteral("A.\"EXTRA2\""));
    also(dm.LibTitleField, QStringLiteral("C.") + q(dm.LibTitleField));
    also(dm.PatronNameField, QStringLiteral("B.") + q(dm.PatronNameField));
    // The left joins keep a loan whose borrower or item no longer exists; the joined name or title
    // is then NULL. An open loan yields no row.
    return QStringLiteral("INSERT INTO ") + OLD_LOANS + QStringLiteral(" (ID, ") +
           target.join(QStringLiteral(", ")) + QStringLiteral(") SELECT 0, ") +
           source.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + LOAN +
           QStringLiteral(" A LEFT JOIN ") + BORROWERS +
           QStringLiteral(" B ON A.BOR_IDNO = B.BOR_IDNO LEFT JOIN ") + INVENTORY +
           QStringLiteral(" C ON A.ITEM_IDNO = C.IDNO WHERE A.ID = ? AND A.") + q(dm.LoanReturnDateField) +
           QStringLiteral(" IS NOT NULL");
}

bool moveOne(TDM &dm, const QString &insert, const QString &loanId, QString *error)
{
    TSqlBatch b;
    // The insert reads the loan row, so it must come before the delete. The return-date test is in
    // the insert only.
    b.Add(insert, {intOrNull(loanId)}, 1);
    b.Add(QStringLiteral("DELETE FROM ") + LOAN + QStringLiteral(" WHERE ID = ?"), {intOrNull(loanId)}, 1);
    try {
        ExecSqlBatch(dm, b);
    } catch (const std::exception &e) {
        if (error)
            *error = QString::fromStdString(e.what());
        return false;
    }
    return true;
}

} // namespace

bool MoveLoanToOld(TDM &dm, const QString &loanId, QString *error)
{
    return moveOne(dm, moveStatement(dm, dm.LoanFieldList, dm.OldLoansFieldList), loanId, error);
}

TMoveAllResult MoveLoansToOld(TDM &dm, const QStringList &loanIds)
{
    TMoveAllResult r;
    // Built once for the whole list, as only the bound loan ID differs.
    const QString insert = moveStatement(dm, dm.LoanFieldList, dm.OldLoansFieldList);
    const QString ret = dm.LoanReturnDateField;
    for (const QString &id : loanIds) {
        dm.ExecQueryTmp(QStringLiteral("SELECT ") + q(ret) + QStringLiteral(" FROM ") + LOAN +
                        QStringLiteral(" WHERE ID = ") + QString::number(id.toLongLong()));
        if (dm.TmpClientDataSet->IsEmpty() || dm.TmpClientDataSet->Fields(0)->IsNull())
            continue; // open loans stay
        // Each loan has its own batch, so one that fails is counted and the rest still move.
        if (moveOne(dm, insert, id, nullptr))
            ++r.Moved;
        else
            ++r.Errors;
    }
    return r;
}

TDeleteResult DeleteRows(TDM &dm, const QString &table, const QStringList &ids)
{
    TDeleteResult r;
    const bool isLoan = table == LOAN;
    QStringList items;
    for (const QString &id : ids) {
        TSqlBatch b;
        if (table == RESERVE) {
            // The item number has to be read before the delete, because afterwards the row that
            // holds it is gone.
            dm.ExecQueryTmp(QStringLiteral("SELECT IDNO FROM ") + RESERVE + QStringLiteral(" WHERE ID = ") +
                            QString::number(id.toLongLong()));
            if (!dm.TmpClientDataSet->IsEmpty())
                items << dm.TmpClientDataSet->Fields(0)->AsString();
        }
        QString sql = QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE ID = ?");
        // Loans not yet returned do not match and end up in Kept, as does an ID whose row no
        // longer exists.
        if (isLoan)
            sql += QStringLiteral(" AND ") + q(dm.LoanReturnDateField) + QStringLiteral(" IS NOT NULL");
        b.Add(sql, {intOrNull(id)});
        try {
            const TBatchResult br = ExecSqlBatch(dm, b);
            if (br.Rows.value(0) > 0)
                ++r.Deleted;
            else
                ++r.Kept;
        } catch (const std::exception &) {
            ++r.Errors;
        }
    }
    // Runs after all deletes, so units are given out among the reservations that remain. The set
    // removes repeats: three deleted reservations of one item lead to a single pass.
    for (const QString &idno : QSet<QString>(items.begin(), items.end()))
        ReactivateItemReservations(dm, idno);
    return r;
}
