/*
 * Turns the outcome of a maintenance or calibration into SQL: one UPDATE of the copy row, one
 * INSERT of a history row, and the query that lists that history. The caller reads the schedule
 * with ReadUpkeepState before the return and passes it on as the State of a TMaintCaliReturn, from
 * which SetNextMaintCaliDate works out the next date. Both writers only add statements with bound
 * values to the caller's batch. Column names come from the library's own naming, so they are
 * joined into the text.
 */
#include "MaintCali.h"

#include "CheckOut.h"
#include "Clock.h"
#include "DataModule.h"
#include "SqlBatch.h"
#include "Upkeep.h"

#include <QLocale>
#include <QVariant>

namespace {
// An empty text becomes an invalid QVariant, so a box left blank is stored as no value and not as
// an empty string.
QVariant textOrNull(const QString &s)
{
    return s.isEmpty() ? QVariant() : QVariant(s);
}

// A column of the library, its standard name when the library has no other.
QString col(const TDM &dm, const QString &table, const char *name)
{
    const QString n = dm.GetFldName(table, QLatin1String(name));
    return n.isEmpty() ? QLatin1String(name) : n;
}

QDate dateOf(TClientDataSet *ds, const QString &name)
{
    // A column missing from the result and a null value both give a null QDate, which the callers
    // take as "no date".
    TField *f = ds->FindField(name);
    return f && !f->IsNull() ? f->AsDate() : QDate();
}
} // namespace

TUpkeepState ReadUpkeepState(TDM &dm, const QString &itemId, bool calibration)
{
    const TUpkeepColumns c = TUpkeepColumns::Of(calibration);
    // Type and Day are read back by position (0 and 1), the dates by name, so the first two
    // columns must keep their places. The ID passes through a number, so only a number reaches the
    // statement.
    dm.ExecQueryTmp2(QStringLiteral("SELECT ") + c.Type + QStringLiteral(", ") + c.Day +
                     QStringLiteral(", ") + c.Date + QStringLiteral(", ") + c.Last + QStringLiteral(", ") +
                     c.Next + QStringLiteral(" FROM ") + ITEMS + QStringLiteral(" WHERE ID=") +
                     QString::number(StrToIntOrZero(itemId)));
    TClientDataSet *ds = dm.TmpClientDataSet2;
    ds->First();
    TUpkeepState s;
    if (!ds->IsEmpty()) {
        // A null type counts as 0, the same as the default of TUpkeepState.
        s.Kind = ds->Fields(0)->IsNull() ? 0 : ds->Fields(0)->AsInteger();
        s.Param = ds->Fields(1)->AsString();
        s.Start = dateOf(ds, c.Date);
        s.Last = dateOf(ds, c.Last);
        s.Next = dateOf(ds, c.Next);
    }
    // The dataset belongs to the data module, so the values are copied into s before it is closed.
    ds->Close();
    return s;
}

QVariant ParseEnteredNumber(const QString &text, bool *ok)
{
    const QString t = text.trimmed();
    *ok = true;
    if (t.isEmpty())
        return {};
    // The locale is tried first, plain C notation second. With a German locale "12,5" passes here,
    // while "12.5" fails here and is read as 12.5 by the second attempt.
    double v = QLocale().toDouble(t, ok);
    if (!*ok)
        v = QLocale::c().toDouble(t, ok);
    // Bad text gives a null value just as blank text does; only ok tells them apart.
    return *ok ? QVariant(v) : QVariant();
}

void SetNextMaintCaliDate(TSqlBatch &batch, TDM &dm, const TMaintCaliReturn &r)
{
    const TUpkeepColumns c = TUpkeepColumns::Of(r.IsCali);
    const QDate today = Clock::today();
    QString set;
    QVariantList p;
    auto add = [&](const QString &column, const QVariant &v) {
        // A column the library has no name for is left out of the UPDATE, unlike in the history
        // row, where col() falls back to the standard name.
        if (column.isEmpty())
            return;
        set += (set.isEmpty() ? QString() : QStringLiteral(", ")) + column + QStringLiteral(" = ?");
        p << v;
    };
    // A copy that passed gets null here, which wipes the "Y" of an earlier failure.
    add(dm.GetFldName(ITEMS, QStringLiteral("FAILED")),
        r.Entry.Failed ? QVariant(QStringLiteral("Y")) : QVariant());
    add(dm.GetFldName(ITEMS, QStringLiteral("RESULT")), textOrNull(r.Entry.Result));
    if (r.IsCali)
        add(dm.GetFldName(ITEMS, QStringLiteral("CERTIFICATELINK")), textOrNull(r.Entry.CertLink));
    // A one-step desk sent the copy out today.
    const QDate last = r.OneStep ? today : r.State.Last;
    // Without one-step the stored LAST only feeds the calculation and is not written.
    if (r.OneStep)
        add(c.Last, today);
    const TNextUpkeep next =
        NextUpkeepAtReturn(r.State.Kind, r.State.Param, last, r.State.Next, r.State.Start, today);
    // Any other outcome leaves the column out of SET, so the stored next date stays.
    if (next.Act == TNextUpkeep::Set)
        add(c.Next, next.Date);
    else if (next.Act == TNextUpkeep::Clear)
        add(c.Next, QVariant());
    // The ID goes in last because its placeholder is the last one in the statement.
    p << StrToIntOrZero(r.ItemId);
    batch.Add(QStringLiteral("UPDATE ") + ITEMS + QStringLiteral(" SET ") + set +
                  QStringLiteral(" WHERE ID = ?"),
              p, 1);
}

void WriteMaintCaliRecord(TSqlBatch &batch, TDM &dm, const TMaintCaliReturn &r)
{
    const TMaintCaliEntry &e = r.Entry;
    bool costOk = false, numberOk = false;
    const QVariant cost = ParseEnteredNumber(e.Cost, &costOk);
    const QVariant number = ParseEnteredNumber(e.Number1, &numberOk);
    // Both numbers are checked before anything is added to the batch. If both are bad, the message
    // quotes Cost.
    if (!costOk || !numberOk)
        throw EDatabaseError(QStringLiteral("\"%1\" is not a number.").arg(costOk ? e.Number1 : e.Cost));
    QStringList cols{QStringLiteral("MAIN_CAL_ID"), QStringLiteral("INVENTORY_IDNO"),
                     QStringLiteral("ITEM_ID")};
    QVariantList p{-1, StrToIntOrZero(r.ItemIdno), StrToIntOrZero(r.ItemId)};
    // Each call extends cols and p together; the INSERT pairs them by position, so neither may
    // grow alone.
    auto add = [&](const char *name, const QVariant &v) {
        cols << col(dm, MAIN_CAL, name);
        p << v;
    };
    add("INVENTORY_NAME", textOrNull(r.Title.left(250)));
    cols << QStringLiteral("TECHNICIAN_IDNO");
    p << StrToIntOrZero(r.TechIdno);
    add("I_BARCODE", textOrNull(r.Barcode));
    add("TECHNICIAN_NAME", textOrNull(r.TechName.left(250)));
    add("T_BARCODE", textOrNull(r.TechBarcode));
    add("DATE_OUT", r.DateOut.isValid() ? QVariant(r.DateOut) : QVariant());
    add("TIME_OUT", textOrNull(CleanTimeText(r.TimeOut)));
    add("DATE_IN", Clock::today());
    add("TIME_IN", TimeToHHMM(Clock::time()));
    // A maintenance without a type keeps an empty text, so that it lists as a maintenance.
    add("MAINT_TYPE", r.IsCali ? QStringLiteral("CALIBRATION") : e.MaintType);
    add("USER1", textOrNull(e.User1));
    add("COST", cost);
    add("NOTE1", textOrNull(e.Note1));
    add("NOTE2", textOrNull(e.Note2));
    add("SUMMARY", textOrNull(e.Summary));
    if (r.IsCali) {
        add("CERTIFICATENO", textOrNull(e.CertNo));
        add("CERTIFICATELINK", textOrNull(e.CertLink));
    }
    add("FAILED", e.Failed ? QVariant(QStringLiteral("Y")) : QVariant());
    add("RESULT", textOrNull(e.Result));
    static const char *texts[] = {"TEXT1", "TEXT2", "TEXT3", "TEXT4", "TEXT5", "TEXT6"};
    // TEXT1 takes Text[0], and so on up to TEXT6 with Text[5].
    for (int i = 0; i < 6; ++i)
        add(texts[i], textOrNull(e.Text[i]));
    add("DATE1", e.Date1.isValid() ? QVariant(e.Date1) : QVariant());
    add("NUMBER1", number);
    add("MEMO1", textOrNull(e.Memo1));
    QStringList marks;
    for (int i = 0; i < cols.size(); ++i)
        marks << QStringLiteral("?");
    batch.Add(QStringLiteral("INSERT INTO ") + MAIN_CAL + QStringLiteral(" (") +
                  cols.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                  marks.join(QStringLiteral(", ")) + QStringLiteral(")"),
              p, 1);
}

QString MaintCaliHistorySql(const TDM &dm, bool calibration, const QString &itemId)
{
    QStringList cols;
    for (const char *name : {"DATE_OUT", "DATE_IN", "TECHNICIAN_NAME", "MAINT_TYPE", "USER1", "FAILED",
                             "RESULT", "COST", "NOTE1"})
        cols << col(dm, MAIN_CAL, name);
    // The certificate number goes before the ID, so MAIN_CAL_ID is the last column: index 9 for
    // maintenance, 10 for calibration.
    if (calibration)
        cols << col(dm, MAIN_CAL, "CERTIFICATENO");
    cols << QStringLiteral("MAIN_CAL_ID");
    // Both kinds share the table, so the type condition separates them. Newest first rests on
    // later rows having higher IDs.
    return QStringLiteral("SELECT ") + cols.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + MAIN_CAL +
           QStringLiteral(" WHERE ITEM_ID=") + QString::number(StrToIntOrZero(itemId)) +
           QStringLiteral(" AND ") + MainCaliTypeCondition(calibration) +
           QStringLiteral(" ORDER BY MAIN_CAL_ID DESC");
}
