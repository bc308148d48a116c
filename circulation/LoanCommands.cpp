/*
 * Changes loans and reservations through short batches run by ExecSqlBatch. Reservation work flows
 * one way: count the free units, read the reservations in order, let ActivationChanges decide,
 * then write only the rows it names. Renewing, moving and deleting loans test the return date
 * inside the SQL, so the state is checked at the moment of the change. Reads share
 * TmpClientDataSet and TmpClientDataSet2, so a result must be used before the next query through
 * the same one. A refused batch becomes false or an error count in the loan commands, while the
 * reservation functions let the exception through.
 */
#include "LoanCommands.h"

#include "ClientDataSet.h"
#include "Clock.h"
#include "DataModule.h"
#include "FormatSettings.h"
#include "SqlBatch.h"

#include <QSet>

namespace {

QString q(const QString &column)
{
    return QLatin1Char('"') + column + QLatin1Char('"');
}

// Text that is not a whole number becomes NULL, and ID = NULL matches no row, so such an ID
// changes nothing.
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

// Returns the table's own spelling, because q() quotes the name and quoted names are compared with
// their case.
QString columnLike(const QStringList &columns, const QString &name)
{
    for (const QString &c : columns)
        if (c.compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return {};
}

QDate fieldDate(TClientDataSet *ds, const QString &column)
{
    TField *f = column.isEmpty() ? nullptr : ds->FindField(column);
    return f && !f->IsNull() ? f->AsDate() : QDate();
}

// With quantities in use all the item's rows count, lent or not; otherwise a unit counts when its
// mark is not 'Y', NULL included.
int freeUnits(TDM &dm, const QString &itemIdno)
{
    const QString loaned = q(dm.ItemLoanedField);
    QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + ITEMS + QStringLiteral(" WHERE IDNO = ") +
                  QString::number(itemIdno.toLongLong());
    if (!dm.UseQuantity)
        sql += QStringLiteral(" AND (") + loaned + QStringLiteral(" <> 'Y' OR ") + loaned +
               QStringLiteral(" IS NULL)");
    dm.ExecQueryTmp(sql);
    return dm.TmpClientDataSet->IsEmpty() ? 0 : dm.TmpClientDataSet->Fields(0)->AsInteger();
}

// The item's current and future reservations, in order, through TmpClientDataSet2.
QList<TReservation> readReservations(TDM &dm, const QString &where)
{
    // Reservations whose end date has passed are left out. The order decides who gets a unit in
    // ActivationChanges: earliest day first, then the lower ID.
    const QString on = ReserveColumn(dm, "RESERVEDON"), until = ReserveColumn(dm, "RESERVEDUNTIL");
    const QString today = DateToSQLText(Clock::today());
    dm.ExecQueryTmp2(QStringLiteral("SELECT * FROM ") + RESERVE + QStringLiteral(" WHERE ") + where +
                     QStringLiteral(" AND (") + q(until) + QStringLiteral(" IS NULL OR ") + q(until) +
                     QStringLiteral(" >= '") + today + QStringLiteral("') ORDER BY ") + q(on) +
                     QStringLiteral(", ID"));
    return ReservationsOf(dm, dm.TmpClientDataSet2);
}

} // namespace

void AddActivationUpdates(TDM &dm, TSqlBatch &b, const QList<TActivationChange> &changes)
{
    const QString from = ReserveColumn(dm, "AVAILABLEFROM"), until = ReserveColumn(dm, "RESERVEDUNTIL");
    // Both dates are written for each change, and an invalid one becomes NULL; that is how an
    // empty change ends an activation.
    for (const TActivationChange &c : changes)
        b.Add(QStringLiteral("UPDATE ") + RESERVE + QStringLiteral(" SET ") + q(from) +
                  QStringLiteral(" = ?, ") + q(until) + QStringLiteral(" = ? WHERE ID = ?"),
              {c.AvailableFrom.isValid() ? QVariant(c.AvailableFrom) : QVariant(),
               c.ReservedUntil.isValid() ? QVariant(c.ReservedUntil) : QVariant(), intOrNull(c.Id)});
}

namespace {

int reactivate(TDM &dm, const QString &itemIdno, bool skipKits)
{
    if (itemIdno.trimmed().isEmpty())
        return 0;
    const int units = freeUnits(dm, itemIdno);
    QString where = QStringLiteral("IDNO = ") + QString::number(itemIdno.toLongLong());
    if (skipKits)
        where += QStringLiteral(" AND KIT_ID IS NULL");
    return ApplyActivation(dm, units, readReservations(dm, where));
}

} // namespace

QString ReserveColumn(const TDM &dm, const char *name)
{
    const QString c = dm.GetFldName(RESERVE, QLatin1String(name));
    return c.isEmpty() ? QString::fromLatin1(name) : c;
}

QList<TReservation> ReservationsOf(TDM &dm, TClientDataSet *ds)
{
    const QString on = ReserveColumn(dm, "RESERVEDON"), from = ReserveColumn(dm, "AVAILABLEFROM"),
                  until = ReserveColumn(dm, "RESERVEDUNTIL"), hold = ReserveColumn(dm, "RESERVEDFOR");
    QList<TReservation> out;
    for (ds->First(); !ds->Eof(); ds->Next()) {
        TReservation r;
        r.Id = ds->FieldByName(QStringLiteral("ID"))->AsString();
        r.ReservedOn = fieldDate(ds, on);
        r.AvailableFrom = fieldDate(ds, from);
        r.ReservedUntil = fieldDate(ds, until);
        r.HoldDays = FieldText(ds, hold).toInt();
        out << r;
    }
    return out;
}

int ApplyActivation(TDM &dm, int units, const QList<TReservation> &res)
{
    const QList<TActivationChange> changes = ActivationChanges(units, res, Clock::today());
    if (changes.isEmpty())
        return 0;
    TSqlBatch b;
    AddActivationUpdates(dm, b, changes);
    ExecSqlBatch(dm, b);
    return int(changes.size());
}

// Hands out the free units in list order, one per reservation. With 1 unit, today the 10th and
// HoldDays 3, a reservation for the 8th without an end date gets the 10th to the 13th and uses up
// the unit; a following one for the 10th that has dates loses them. Once the units are gone,
// reservations for days before today keep what they have. A row without ReservedOn takes no unit.
QList<TActivationChange> ActivationChanges(int units, const QList<TReservation> &res, const QDate &today)
{
    QList<TActivationChange> out;
    for (const TReservation &r : res) {
        if (units > 0 && r.ReservedOn.isValid() && r.ReservedOn <= today) {
            if (!r.ReservedUntil.isValid())
                out << TActivationChange{r.Id, today, today.addDays(r.HoldDays)};
            --units;
        } else if (units > 0 && r.ReservedOn.isValid() && r.ReservedOn > today) {
            // A future reservation is dated only when its day is near: with today the 10th and 3
            // hold days, one for the 12th gets the 12th to the 15th, one for the 20th nothing yet.
            // Both take a unit, so later rows cannot have it.
            if (!r.ReservedUntil.isValid() && r.ReservedOn <= today.addDays(r.HoldDays))
                out << TActivationChange{r.Id, r.ReservedOn, r.ReservedOn.addDays(r.HoldDays)};
            --units;
        } else if (units <= 0 && r.ReservedOn.isValid() && r.ReservedOn >= today) {
            if (r.AvailableFrom.isValid() || r.ReservedUntil.isValid())
                out << TActivationChange{r.Id, {}, {}};
        }
    }
    return out;
}

int ReactivateItemReservations(TDM &dm, const QString &itemIdno)
{
    return reactivate(dm, itemIdno, dm.UseBaskets);
}

int ActivateReservations(TDM &dm, const QStringList &itemIdnos)
{
    int changed = 0;
    QSet<QString> done;
    // A repeated item number is worked through once. Each item is written in its own transaction,
    // so a failure leaves the earlier items changed.
    for (const QString &idno : itemIdnos)
        if (!done.contains(idno)) {
            done.insert(idno);
            changed += reactivate(dm, idno, false);
        }
    return changed;
}

bool RenewLoan(TDM &dm, const QString &loanId, const QDate &newDue, QString *error)
{
    TSqlBatch b;
    // A loan that is gone or returned matches no row; the expected count of 1 turns that into an
    // exception, and so into false.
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
    return dm.GetRecordCount(QStringLiteral("SELECT * FROM ") + RESERVE + QStringLiteral(" WHERE IDNO = ") +
                             QString::number(itemIdno.toLongLong()) + QStringLiteral(" AND BOR_IDNO <> ") +
                             QString::number(borIdno.toLongLong()));
}

// Builds the text and runs nothing. A loan due today is outstanding, not overdue; dsLoanedOut adds
// no date test and so also takes in loans without a due date. With 7 days, dmAddToDue moves a loan
// from the 10th to the 17th, each from its own date, while dmAddToToday gives all of them one
// date, counted from the server's CURRENT_DATE and not from the today argument.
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
    // target and source grow in pairs, so each copied value meets its column; a loan column
    // without a namesake in OLD_LOANS is dropped.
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
    // Adds a pair unless OLD_LOANS lacks the column or it is filled already; an INSERT may not
    // name a column twice.
    const auto also = [&](const QString &oldName, const QString &expr) {
        const QString t = columnLike(oldCols, oldName);
        if (!t.isEmpty() && !target.contains(q(t))) {
            target << q(t);
            source << expr;
        }
    };
    if (hasColumn(loanCols, QStringLiteral("EXTRA1")))
        also(QStringLiteral("USR1"), QStringLiteral("A.\"EXTRA1\""));
    if (hasColumn(loanCols, QStringLiteral("EXTRA2")))
        also(QStringLiteral("USR2"), QStringLiteral("A.\"EXTRA2\""));
    also(dm.LibTitleField, QStringLiteral("C.") + q(dm.LibTitleField));
    also(dm.PatronNameField, QStringLiteral("B.") + q(dm.PatronNameField));
    // The LEFT JOINs let a loan move even when its borrower or title record is gone; those names
    // are then NULL. An open loan selects no row, so the insert misses its expected count and
    // moveOne deletes nothing.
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
    // The copy must come before the delete, since it reads the row from LOAN. In one batch, a loan
    // is never lost or left in both tables.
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
    const QString insert = moveStatement(dm, dm.LoanFieldList, dm.OldLoansFieldList);
    const QString ret = dm.LoanReturnDateField;
    for (const QString &id : loanIds) {
        dm.ExecQueryTmp(QStringLiteral("SELECT ") + q(ret) + QStringLiteral(" FROM ") + LOAN +
                        QStringLiteral(" WHERE ID = ") + QString::number(id.toLongLong()));
        // An ID without a row is skipped like an open loan, so neither counts as an error.
        if (dm.TmpClientDataSet->IsEmpty() || dm.TmpClientDataSet->Fields(0)->IsNull())
            continue; // open loans stay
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
    // The comparison heeds case, and the guard on open loans hangs on it, so callers must pass the
    // name exactly as LOAN has it.
    const bool isLoan = table == LOAN;
    QStringList items;
    for (const QString &id : ids) {
        TSqlBatch b;
        if (table == RESERVE) {
            // The item number must be read before the delete; afterwards nothing leads from the ID
            // to the item.
            dm.ExecQueryTmp(QStringLiteral("SELECT IDNO FROM ") + RESERVE + QStringLiteral(" WHERE ID = ") +
                            QString::number(id.toLongLong()));
            if (!dm.TmpClientDataSet->IsEmpty())
                items << dm.TmpClientDataSet->Fields(0)->AsString();
        }
        QString sql = QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE ID = ?");
        if (isLoan)
            sql += QStringLiteral(" AND ") + q(dm.LoanReturnDateField) + QStringLiteral(" IS NOT NULL");
        // No row count is asked for, so a guarded open loan gives 0 rows and counts as Kept, not
        // as an error. An ID that is already gone counts the same way.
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
    // Runs once per item after all deletions, so freed units are shared out among the reservations
    // that remain.
    for (const QString &idno : QSet<QString>(items.begin(), items.end()))
        ReactivateItemReservations(dm, idno);
    return r;
}
