/*
 * Turns each requested loan into SQL statements and runs them all as one batch. CheckOut hands the
 * units one by one to AddCheckOut, which adds the LOAN insert, the guarded update of the unit's
 * row and the log rows; the kit flag comes last. The insert must precede the update, which may
 * refer to the new loan's ID. AddCheckOut returns the insert's index, and CheckOut uses it to find
 * that ID in the batch result.
 */
#include "CheckOut.h"

#include "CheckIn.h"
#include "Clock.h"
#include "DataModule.h"
#include "SqlBatch.h"

#include <QVariant>

// Works in minutes from midnight of the due day and splits the sum into days and a time. "23:30"
// plus 90 gives 1500: one day and 60 minutes, so the next day at "01:00". A malformed time, or
// minutes of zero or less, leaves both arguments unchanged; an invalid date stays as it is while
// the time still wraps.
void AddMinutesToDue(QDate &date, QString &time, int minutes)
{
    if (time.size() != 5 || minutes <= 0)
        return;
    bool okH = false, okM = false;
    const int h = time.left(2).toInt(&okH);
    const int m = time.mid(3, 2).toInt(&okM);
    if (!okH || !okM)
        return;
    const qint64 total = qint64(h) * 60 + m + minutes;
    if (date.isValid())
        date = date.addDays(total / 1440);
    const qint64 rest = total % 1440;
    time = QStringLiteral("%1:%2")
               .arg(rest / 60, 2, 10, QLatin1Char('0'))
               .arg(rest % 60, 2, 10, QLatin1Char('0'));
}

QString CleanTimeText(const QString &text)
{
    // isDigit() also accepts digits of other scripts, hence the limit to codes below 128. An empty
    // result makes addColumn leave the column out.
    return !text.isEmpty() && text.at(0).isDigit() && text.at(0).unicode() < 128 ? text : QString();
}

void AddKitLoaned(TSqlBatch &batch, TDM &dm, const QString &kitId, bool loaned)
{
    // Not lent is NULL, whichever road brought the kit back.
    batch.Add(QStringLiteral("UPDATE ") + KITS + QStringLiteral(" SET ") + KitLoanedColumn(dm) +
                  QStringLiteral(" = ? WHERE KIT_ID = ?"),
              {loaned ? QVariant(QStringLiteral("Y")) : QVariant(), kitId.toInt()});
}

void AddOverrideLog(TSqlBatch &batch, TDM &dm, const QString &rule, const TCheckOutRequest &r)
{
    // A single arg() call fills all six places in one pass; chained calls would take a "%1" inside
    // a rule or barcode for a place to fill.
    batch.Add(QStringLiteral("INSERT INTO ") + LOG +
                  QStringLiteral(" (TIME_ADDED, PCNAME, IPADDRESS, OPERATION, TABLE_NAME, NOTES)"
                                 " VALUES (?, '', '', ?, ?, ?)"),
              {TimeToHHMM(Clock::time()), QStringLiteral("Check Out override"), LOAN,
               QStringLiteral("Operator: %1; Rule: %2; Borrower: %3 (%4); Item: %5 (%6)")
                   .arg(dm.FLoggedinId, rule, r.BorIdno, r.BorBarcode, r.ItemId, r.ItemBarcode)});
}

namespace {

// Extends columns, placeholders and parameters together, so they stay aligned. An empty column
// name, an invalid variant or an empty string adds nothing; the number 0 is a value and is
// written.
void addColumn(QString &cols, QString &marks, QVariantList &params, const QString &col, const QVariant &v)
{
    if (col.isEmpty() || !v.isValid() || (v.typeId() == QMetaType::QString && v.toString().isEmpty()))
        return;
    cols += QStringLiteral(", ") + col;
    marks += QStringLiteral(", ?");
    params << v;
}

QString loanCol(const TDM &dm, const char *name)
{
    return dm.GetFldName(LOAN, QLatin1String(name));
}

} // namespace

int AddCheckOut(TSqlBatch &batch, TDM &dm, const TCheckOutRequest &r)
{
    QString cols = QStringLiteral("ID"), marks = QStringLiteral("0");
    QVariantList p;
    addColumn(cols, marks, p, loanCol(dm, "ITEM_ID"), r.ItemId.toInt());
    addColumn(cols, marks, p, loanCol(dm, "ITEM_IDNO"), r.ItemIdno.toInt());
    addColumn(cols, marks, p, loanCol(dm, "BOR_IDNO"), r.BorIdno.toInt());
    addColumn(cols, marks, p, loanCol(dm, "I_BARCODE"), r.ItemBarcode);
    addColumn(cols, marks, p, loanCol(dm, "B_BARCODE"), r.BorBarcode);
    addColumn(cols, marks, p, loanCol(dm, "LOANDATE"), r.LoanDate);
    addColumn(cols, marks, p, loanCol(dm, "LOANTIME"), CleanTimeText(r.LoanTime));
    addColumn(cols, marks, p, loanCol(dm, "DUEDATE"), r.DueDate);
    addColumn(cols, marks, p, loanCol(dm, "DUETIME"), CleanTimeText(r.DueTime));
    addColumn(cols, marks, p, loanCol(dm, "NOTES"), CleanLoanText(r.Notes, 253));
    addColumn(cols, marks, p, loanCol(dm, "EXTRA1"), CleanLoanText(r.Extra1, 79));
    addColumn(cols, marks, p, loanCol(dm, "EXTRA2"), CleanLoanText(r.Extra2, 79));
    const QString ret = loanCol(dm, "RETURNDATE");
    // A one-step loan returns today; a consumable is born returned the day
    // before it was lent; one RETURNDATE either way.
    if (r.IsInOut) {
        addColumn(cols, marks, p, ret, Clock::today());
        addColumn(cols, marks, p, loanCol(dm, "RETURNTIME"), TimeToHHMM(Clock::time()));
    } else if (dm.UseQuantity && r.IsConsumable) {
        // Lent on the 10th, returned on the 9th: with RETURNDATE filled, tests for open loans,
        // which look for NULL, pass this loan over.
        addColumn(cols, marks, p, ret, r.LoanDate.addDays(-1));
    }
    if (dm.UseQuantity) {
        addColumn(cols, marks, p, dm.ItemTypeField, r.ItemType);
        addColumn(cols, marks, p, dm.LoanQtyOutField, r.Qty);
        addColumn(cols, marks, p, dm.LoanQtyInField, 0);
    }
    addColumn(cols, marks, p, loanCol(dm, "MAINT_CAL"), r.MaintCal);
    if (dm.UseBaskets && !r.KitId.isEmpty())
        addColumn(cols, marks, p, QStringLiteral("KIT_ID"), r.KitId.toInt());
    const int insert = batch.Add(QStringLiteral("INSERT INTO ") + LOAN + QStringLiteral(" (") + cols +
                                     QStringLiteral(") VALUES (") + marks + QStringLiteral(") RETURNING ID"),
                                 p, 1);

    // The unit: loaned mark, kit, quantities; the WHERE keeps a second desk
    // from lending units that are gone meanwhile.
    const QString loaned = dm.ItemLoanedField;
    // Placeholders are filled by position, so set must stay in step with up, and where with
    // whereParams; the SET values go first. Without a kit KIT_ID_LOAN becomes NULL, which clears
    // an earlier kit.
    QString set = QStringLiteral("MISSING = NULL, KIT_ID_LOAN = ?");
    QVariantList up{dm.UseBaskets && !r.KitId.isEmpty() ? QVariant(r.KitId.toInt()) : QVariant()};
    QString where = QStringLiteral(" WHERE ID = ?");
    QVariantList whereParams{r.ItemId.toInt()};
    if (r.IsInOut) {
        // Out and back in one step: the units never stay out.
        set += QStringLiteral(", ") + loaned + QStringLiteral(" = NULL");
    } else if (dm.UseQuantity) {
        const QString tot = QStringLiteral("COALESCE(") + dm.ItemTotalQtyField + QStringLiteral(", 0)");
        const QString lq = QStringLiteral("COALESCE(") + dm.ItemLoanedQtyField + QStringLiteral(", 0)");
        // In an UPDATE the right-hand sides see the old row, so the CASE repeats the change, and
        // Qty is bound twice. A consumable with total 10, 3 lent and Qty 7 drops to total 3; 3 < 3
        // fails, so the mark is 'Y'. Another item with total 5, 3 lent and Qty 1 has 4 lent; 4 < 5
        // holds, so it stays 'N'.
        if (r.IsConsumable)
            set += QStringLiteral(", ") + dm.ItemTotalQtyField + QStringLiteral(" = ") + tot +
                   QStringLiteral(" - ?, ") + loaned + QStringLiteral(" = CASE WHEN ") + lq +
                   QStringLiteral(" < ") + tot + QStringLiteral(" - ? THEN 'N' ELSE 'Y' END");
        else
            set += QStringLiteral(", ") + dm.ItemLoanedQtyField + QStringLiteral(" = ") + lq +
                   QStringLiteral(" + ?, ") + loaned + QStringLiteral(" = CASE WHEN ") + lq +
                   QStringLiteral(" + ? < ") + tot + QStringLiteral(" THEN 'N' ELSE 'Y' END");
        up << r.Qty << r.Qty;
        // A second desk may have lent the units meanwhile.
        where += QStringLiteral(" AND ") + tot + QStringLiteral(" - ") + lq + QStringLiteral(" >= ?");
        whereParams << r.Qty;
    } else {
        set += QStringLiteral(", ") + loaned + QStringLiteral(" = 'Y'");
        // NULL needs its own test because NULL <> 'Y' is not true in SQL. With LoanedMarkKept the
        // mark cannot decide, so LOAN is searched for an open loan instead. The insert has run by
        // then and its own row is open, so the Ref to its ID excludes it.
        if (!r.LoanedMarkKept) {
            where += QStringLiteral(" AND (") + loaned + QStringLiteral(" IS NULL OR ") + loaned +
                     QStringLiteral(" <> 'Y')");
        } else {
            where += QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM ") + LOAN +
                     QStringLiteral(" L WHERE L.") + loanCol(dm, "ITEM_ID") + QStringLiteral(" = ? AND L.") +
                     dm.LoanReturnDateField + QStringLiteral(" IS NULL AND L.ID <> ?)");
            whereParams << r.ItemId.toInt() << TSqlBatch::Ref(insert);
        }
    }
    // The day it went out is the desk's today (the one clock).
    if (r.MaintCal == QLatin1String("M") && !r.IsInOut) {
        set += QStringLiteral(", MAINT_LAST = ?, MAINT_CAL = 'M'");
        up << Clock::today();
    } else if (r.MaintCal == QLatin1String("C") && !r.IsInOut) {
        set += QStringLiteral(", CAL_LAST = ?, MAINT_CAL = 'C'");
        up << Clock::today();
    }
    // One row must change; if none matches, the unit's state has moved on and the insert is undone
    // with the rest.
    batch.Add(QStringLiteral("UPDATE ") + ITEMS + QStringLiteral(" SET ") + set + where, up + whereParams, 1);

    for (const QString &rule : r.Overrides)
        AddOverrideLog(batch, dm, rule, r);
    return insert;
}

QStringList CheckOut(TDM &dm, const QList<TCheckOutRequest> &units, const QString &kitId)
{
    TSqlBatch batch;
    QList<int> inserts;
    for (const TCheckOutRequest &r : units) {
        inserts << AddCheckOut(batch, dm, r);
        if (r.AddToBatch)
            r.AddToBatch(batch);
    }
    if (dm.UseBaskets && !kitId.isEmpty())
        AddKitLoaned(batch, dm, kitId, true);
    QStringList ids;
    if (batch.IsEmpty())
        return ids;
    TBatchResult res;
    try {
        res = ExecSqlBatch(dm, batch);
    } catch (const EDatabaseError &e) {
        // The library's own rule: a unit that cannot be out twice is out.
        if (e.message().contains(QLatin1String("UNIT_ALREADY_ON_LOAN")))
            throw EDatabaseError(QStringLiteral("ERROR! This item is on loan already; nothing was changed."));
        // Another desk wrote the unit in the same moment and came first.
        if (e.message().contains(QLatin1String("update conflicts with concurrent update")))
            throw EDatabaseError(QStringLiteral(
                "ERROR! Another desk lent or changed this item at the same moment; nothing was "
                "changed."));
        throw;
    }
    // The result holds a value per statement; inserts picks out the loans, in the order of units.
    for (int i : inserts)
        ids << res.Value(i).toString();
    return ids;
}
