/*
 * Plans a return as a list of SQL statements and sends them to the server together at the end.
 * CheckIn and CheckInKit both build on planCheckIn, which looks up the loan, queues the LOAN
 * updates, the fine and the unit's new state, and reports what it booked. Planning only reads, so
 * a return that finds no loan leaves the batch untouched. Queries run through temporary datasets
 * shared on TDM, so rows are copied out before the next query reuses one. Statement order counts:
 * the kit release in CheckIn looks at ITEMS and must follow the unit's own update.
 */
#include "CheckIn.h"

#include "ClientDataSet.h"
#include "Clock.h"
#include "DataModule.h"
#include "LoanRules.h"
#include "SqlBatch.h"

#include <QVariant>

namespace {

// The parts of a LOAN row that planning needs. The defaults matter: a row built from TKnownLoan
// has no quantities or item type and keeps Out = In = 0 and Open = true.
struct TLoanRow {
    QString Id, KitId, ItemType, DueDate, DueTime, LoanDate, LoanTime;
    int Out = 0, In = 0;
    bool Open = true;
};

// Copies the matching rows out and closes TmpClientDataSet, so the caller may query again while it
// walks the list. The where text goes into the SQL as it stands, so callers quote values with
// SqlLiteral first.
QList<TLoanRow> readLoans(TDM &dm, const QString &where, bool orderById)
{
    dm.ExecQueryTmp(QStringLiteral("SELECT * FROM ") + LOAN + QStringLiteral(" WHERE ") + where +
                    (orderById ? QStringLiteral(" ORDER BY ID") : QString()));
    TClientDataSet *ds = dm.TmpClientDataSet;
    QList<TLoanRow> rows;
    // Column names come from the open library and may be empty; an empty or unknown name reads as
    // empty text instead of dereferencing a null field.
    auto str = [ds](const QString &c) {
        TField *f = c.isEmpty() ? nullptr : ds->FindField(c);
        return f ? f->AsString() : QString();
    };
    for (ds->First(); !ds->Eof(); ds->Next()) {
        TLoanRow r;
        r.Id = str(QStringLiteral("ID"));
        r.KitId = str(QStringLiteral("KIT_ID"));
        r.ItemType = str(dm.ItemTypeField);
        r.DueDate = str(dm.LoanDueDateField);
        r.DueTime = str(dm.LoanDueTimeField);
        r.LoanDate = str(dm.LoanLoanDateField);
        r.LoanTime = str(dm.LoanLoanTimeField);
        // A NULL quantity becomes 0 here, which the COALESCE in closeRow's WHERE has to mirror.
        r.Out = StrToIntOrZero(str(dm.LoanQtyOutField));
        r.In = StrToIntOrZero(str(dm.LoanQtyInField));
        r.Open = str(dm.LoanReturnDateField).isEmpty();
        rows << r;
    }
    ds->Close();
    return rows;
}

// The overdue fine of the loan, when it is late: the FINES row goes into
// batch; returns the (negative) amount, 0 when none.
double addOverdueFine(TDM &dm, TSqlBatch &batch, const TCheckInRequest &r, const TLoanRow &loan)
{
    // The borrower's fine type is state on the shared rules list, not an argument of GetFine, so
    // it is set anew before each calculation; otherwise the previous borrower's type would still
    // stand there.
    if (dm.FineRulesList)
        dm.FineRulesList->SetPatronType(r.BorFineType);
    const double fine =
        StrToFloatOrZero(dm.GetFine(r.BorIdno, r.ItemIdno, loan.DueDate, QString(), loan.DueTime, QString(),
                                    r.FineItemTypeGiven ? r.FineItemType : QString(), r.FineItemTypeGiven));
    // Fines are negative amounts: -2.50 is written to FINES and returned, while zero or a positive
    // result writes no row.
    if (fine >= 0)
        return 0;
    dm.AddFineInsert(batch, r.BorIdno, Clock::today(), fine, QStringLiteral("fine"),
                     QStringLiteral("overdue item: ") + r.ItemBarcode);
    return fine;
}

// The unit's loan state after the return of `returned` units, and the LOG row.
void addUnitBack(TDM &dm, TSqlBatch &batch, const TCheckInRequest &r, int returned)
{
    const bool qty = dm.UseQuantity;
    const QString now = TimeToHHMM(Clock::time());
    // The unit: back in, by the units this return booked.
    const QString loaned = dm.ItemLoanedField;
    // Clearing KIT_ID_LOAN also takes the unit out of the count in addKitRelease, which looks for
    // members still carrying the kit's number there.
    QString set = QStringLiteral("MISSING = NULL, KIT_ID_LOAN = NULL");
    QVariantList p;
    if (qty) {
        const QString tot = QStringLiteral("COALESCE(") + dm.ItemTotalQtyField + QStringLiteral(", 0)");
        const QString lq = QStringLiteral("COALESCE(") + dm.ItemLoanedQtyField + QStringLiteral(", 0)");
        if (r.IsConsumable) {
            // A returned consumable goes back into the total, and its loaned quantity is not
            // touched. With total 10, loaned 3 and 2 returned, the total becomes 12 and, as 3 <
            // 12, the flag becomes 'N'.
            set += QStringLiteral(", ") + dm.ItemTotalQtyField + QStringLiteral(" = ") + tot +
                   QStringLiteral(" + ?, ") + loaned + QStringLiteral(" = CASE WHEN ") + lq +
                   QStringLiteral(" < ") + tot + QStringLiteral(" + ? THEN 'N' ELSE 'Y' END");
        } else {
            // MAXVALUE stops the loaned quantity at 0. With total 4, loaned 4 and 1 returned, it
            // becomes 3 and the flag 'N', since a unit is available again. The CASE repeats the
            // whole expression because naming the column there would compare the quantity from
            // before the return.
            const QString newLq = QStringLiteral("MAXVALUE(") + lq + QStringLiteral(" - ?, 0)");
            set += QStringLiteral(", ") + dm.ItemLoanedQtyField + QStringLiteral(" = ") + newLq +
                   QStringLiteral(", ") + loaned + QStringLiteral(" = CASE WHEN ") + newLq +
                   QStringLiteral(" < ") + tot + QStringLiteral(" THEN 'N' ELSE 'Y' END");
        }
        // Both quantity branches contain two placeholders for the same number, so it is bound
        // twice; the unit's ID follows because its placeholder stands last, in the WHERE.
        p << returned << returned;
    } else {
        set += QStringLiteral(", ") + loaned + QStringLiteral(" = 'N'");
    }
    if (r.IsMaintCalIn)
        set += QStringLiteral(", MAINT_CAL = NULL");
    p << r.ItemId.toInt();
    batch.Add(QStringLiteral("UPDATE ") + ITEMS + QStringLiteral(" SET ") + set +
                  QStringLiteral(" WHERE ID = ?"),
              p, 1);

    if (!r.LogNote.isEmpty())
        batch.Add(QStringLiteral("INSERT INTO ") + LOG +
                      QStringLiteral(" (TIME_ADDED, PCNAME, IPADDRESS, OPERATION, TABLE_NAME, NOTES)"
                                     " VALUES (?, '', '', ?, ?, ?)"),
                  {now, QStringLiteral("Check In"), LOAN,
                   QStringLiteral("Operator: %1; %2; Borrower: %3; Item: %4 (%5)")
                       .arg(dm.FLoggedinId, r.LogNote, r.BorIdno, r.ItemId, r.ItemBarcode)});
}

// The statements of one return go into batch; nothing is written here.
TCheckInResult planCheckIn(TDM &dm, TSqlBatch &batch, const TCheckInRequest &r)
{
    TCheckInResult res;
    const bool qty = dm.UseQuantity;
    // Ends in AND, so a further condition must follow; openCond supplies it even when restrict is
    // empty.
    const QString base = QStringLiteral("BOR_IDNO = ") + SqlLiteral(r.BorIdno) +
                         QStringLiteral(" AND ITEM_ID = ") + SqlLiteral(r.ItemId) + QStringLiteral(" AND ");
    const QString restrict = r.LoanId.isEmpty()
                                 ? QString()
                                 : QStringLiteral("ID = ") + SqlLiteral(r.LoanId) + QStringLiteral(" AND ");
    // A consumable's loan already carries a return date when it is lent, so with quantities in use
    // it counts as open while fewer units are in than out.
    const QString openCond = qty && r.IsConsumable
                                 ? QString(dm.LoanQtyInField + QStringLiteral(" < ") + dm.LoanQtyOutField)
                                 : QString(dm.LoanReturnDateField + QStringLiteral(" IS NULL"));
    QList<TLoanRow> loans;
    // The caller's row replaces the query only without quantities, because TKnownLoan carries
    // none. Borrower and any requested loan ID must agree; the unit cannot be compared here, so
    // the caller has to pass a loan of r.ItemId.
    if (!qty && !r.Known.Id.isEmpty() && r.Known.BorIdno == r.BorIdno &&
        (r.LoanId.isEmpty() || r.LoanId == r.Known.Id)) {
        const TKnownLoan &k = r.Known;
        loans << TLoanRow{k.Id, k.KitId, QString(), k.DueDate, k.DueTime, k.LoanDate, k.LoanTime};
    } else {
        loans = readLoans(dm, base + restrict + openCond, true);
    }
    if (loans.isEmpty()) {
        res.Error = QStringLiteral("ERROR! LOAN database could not be updated. Item Id: ") + r.ItemId;
        return res;
    }
    // Rows come ordered by ID, so without a chosen loan the one with the lowest ID is booked
    // first. The loan details in the result and the overdue fine refer to this row, even when a
    // surplus reaches further loans.
    const TLoanRow &loan = loans.first();
    res.LoanId = loan.Id;
    res.KitId = loan.KitId;
    res.LoanDate = loan.LoanDate;
    res.LoanTime = loan.LoanTime;
    res.DueDate = loan.DueDate;
    res.DueTime = loan.DueTime;

    const QDate today = Clock::today();
    const QString now = TimeToHHMM(Clock::time());
    const QString ret = dm.LoanReturnDateField, retTime = dm.LoanReturnTimeField;
    int returned = 0;
    int surplus = 0;

    // Queues the update of one LOAN row. newIn is the new total of units in, not the number added,
    // and is ignored without quantities. close stamps the return date and time, reopen clears
    // them, and close wins if both are set.
    auto closeRow = [&](const TLoanRow &row, int newIn, bool close, bool notes, bool reopen) {
        QString set;
        QVariantList p;
        if (qty) {
            set = dm.LoanQtyInField + QStringLiteral(" = ?");
            p << newIn;
        }
        // Adds column and value together, so the placeholders and the bound list stay in the same
        // order.
        auto add = [&](const QString &c, const QVariant &v) {
            set += (set.isEmpty() ? QString() : QStringLiteral(", ")) + c + QStringLiteral(" = ?");
            p << v;
        };
        if (close) {
            add(ret, today);
            add(retTime, now);
        } else if (reopen) {
            add(ret, QVariant());
            add(retTime, QVariant());
        }
        if (notes)
            add(dm.LoanNotesField, CleanLoanText(r.Notes, 253));
        // The row must still be as it was read: a second desk loses the race.
        QString where = QStringLiteral(" WHERE ID = ?");
        p << row.Id.toInt();
        // With quantities the check is on the units in: if the row was read with 2 in and another
        // desk has since booked a third, this WHERE no longer matches. Without them, a return date
        // set meanwhile has the same effect.
        if (qty) {
            where += QStringLiteral(" AND COALESCE(") + dm.LoanQtyInField + QStringLiteral(", 0) = ?");
            p << row.In;
        } else {
            where += QStringLiteral(" AND ") + ret + QStringLiteral(" IS NULL");
        }
        batch.Add(QStringLiteral("UPDATE ") + LOAN + QStringLiteral(" SET ") + set + where, p, 1);
    };

    if (qty) {
        // Example: 5 out, 2 in, 4 handed back. newIn would be 6, so it is capped at 5, the surplus
        // is 1 and returned starts at 3. Since newIn reaches Out, the loan is closed.
        const int want = r.Whole ? loan.Out - loan.In : r.Qty;
        int newIn = loan.In + want;
        if (loan.Out < newIn) {
            surplus = newIn - loan.Out;
            newIn = loan.Out;
        }
        returned = newIn - loan.In;
        // With quantities in use, the notes are written only for a UNIQUE item.
        const bool unique = loan.ItemType.compare(QLatin1String("UNIQUE"), Qt::CaseInsensitive) == 0;
        closeRow(loan, newIn, newIn >= loan.Out, r.SetNotes && unique, false);
        if (surplus > 0) {
            // The first loan is excluded by ID because its update is still waiting in the batch
            // and the table would show its units as out. The search compares quantities, not
            // return dates, and ignores r.LoanId, so a surplus can go beyond the selected loan.
            const QList<TLoanRow> others =
                readLoans(dm,
                          QStringLiteral("ITEM_ID = ") + SqlLiteral(r.ItemId) +
                              QStringLiteral(" AND BOR_IDNO = ") + SqlLiteral(r.BorIdno) +
                              QStringLiteral(" AND ") + dm.LoanQtyInField + QStringLiteral(" < ") +
                              dm.LoanQtyOutField + QStringLiteral(" AND ID <> ") + SqlLiteral(loan.Id),
                          true);
            for (const TLoanRow &o : others) {
                const int outstanding = o.Out - o.In;
                if (outstanding <= 0)
                    continue;
                // Continuing the example, a second loan with 2 units out takes the 1 surplus unit:
                // it stays open with one more in, returned becomes 4 and the loop ends.
                const int take = qMin(outstanding, surplus);
                const bool consumable =
                    o.ItemType.compare(QLatin1String("CONSUMABLE"), Qt::CaseInsensitive) == 0;
                // A row that is still short of units but carries a return date gets that date
                // cleared, so it counts as open again. Consumables are exempt, since their loans
                // have the date from the start.
                closeRow(o, o.In + take, take == outstanding, false,
                         take < outstanding && !consumable && !o.Open);
                returned += take;
                surplus -= take;
                if (surplus == 0)
                    break;
            }
        }
    } else {
        returned = 1;
        closeRow(loan, 0, true, r.SetNotes, false);
    }
    res.Returned = returned;
    // Units that matched no loan are reported here and are not part of returned.
    res.SurplusLeft = surplus;

    // Overdue fine on every return of an overdue loan, partial returns included.
    if (dm.UseFines && r.ChargeFine)
        res.Fine = addOverdueFine(dm, batch, r, loan);

    // Takes the units actually booked on loans, not r.Qty, so a surplus without a loan does not
    // change the unit's quantities.
    addUnitBack(dm, batch, r, returned);
    res.Ok = true;
    return res;
}

// The kit is released when no member is still out under it once this
// batch's own updates are counted.
void addKitRelease(TDM &dm, TSqlBatch &batch, const QString &kitId)
{
    // What counts as a member still out: the loaned flag without quantities, otherwise a loaned
    // quantity above 0 on anything but a consumable, so consumables never hold the kit back.
    QString out = dm.ItemLoanedField + QStringLiteral(" = 'Y'");
    if (dm.UseQuantity)
        out = QStringLiteral("COALESCE(") + dm.ItemLoanedQtyField +
              QStringLiteral(", 0) > 0 AND UPPER(COALESCE(") + dm.ItemTypeField +
              QStringLiteral(", '')) <> 'CONSUMABLE'");
    batch.Add(QStringLiteral("UPDATE ") + KITS + QStringLiteral(" SET ") + KitLoanedColumn(dm) +
                  QStringLiteral(" = NULL WHERE KIT_ID = ? AND NOT EXISTS (SELECT 1 FROM ") + ITEMS +
                  QStringLiteral(" WHERE KIT_ID = ? AND KIT_ID_LOAN = ? AND ") + out + QStringLiteral(")"),
              {kitId.toInt(), kitId.toInt(), kitId.toInt()});
}

} // namespace

QString CleanLoanText(const QString &text, int max)
{
    QString s = text;
    // The pair goes first; replacing CR and LF singly before it would turn one Windows line break
    // into two blanks.
    s.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s.left(max);
}

// Falls back to LOANED when the library names no column of its own.
QString KitLoanedColumn(const TDM &dm)
{
    const QString c = dm.GetFldName(KITS, QStringLiteral("LOANED"));
    return c.isEmpty() ? QStringLiteral("LOANED") : c;
}

QList<TLoanHolder> HoldersOf(TDM &dm, const QString &itemId, bool consumable)
{
    const QString open = consumable ? QString(dm.LoanQtyInField + QStringLiteral("<") + dm.LoanQtyOutField)
                                    : QString(dm.LoanReturnDateField + QStringLiteral(" IS NULL"));
    // Sums the units still out per borrower, so several loans of the same unit give one holder.
    // The result is read by position, as the sum is an unnamed expression.
    dm.Fill(dm.TmpClientDataSet2, "ExecSQL",
            QStringLiteral("SELECT BOR_IDNO, SUM(") + dm.LoanQtyOutField + QStringLiteral("-") +
                dm.LoanQtyInField + QStringLiteral(") FROM ") + LOAN +
                QStringLiteral(" WHERE ITEM_ID=? AND ") + open + QStringLiteral(" GROUP BY BOR_IDNO"),
            {itemId});
    QList<TLoanHolder> holders;
    TClientDataSet *t = dm.TmpClientDataSet2;
    for (t->First(); !t->Eof(); t->Next())
        holders << TLoanHolder{t->Fields(0)->AsString(), t->Fields(1)->AsInteger()};
    return holders;
}

// Fills in only what the LOAN row determines; options such as notes, fine type or log text stay as
// the caller set them. On failure r is not changed.
bool LoanCheckInRequest(TDM &dm, const QString &loanId, TCheckInRequest &r, QString *error)
{
    const auto fail = [error](const char *why) {
        if (error)
            *error = QString::fromLatin1(why);
        return false;
    };
    // The ID is converted to a number before it enters the SQL; text that is not a number becomes
    // 0.
    dm.ExecQueryTmp(QStringLiteral("SELECT * FROM ") + LOAN + QStringLiteral(" WHERE ID = ") +
                    QString::number(loanId.toLongLong()));
    TClientDataSet *ds = dm.TmpClientDataSet;
    ds->First();
    if (ds->IsEmpty())
        return fail("The loan is no longer in the list of loans.");
    auto str = [ds](const QString &c) {
        TField *f = c.isEmpty() ? nullptr : ds->FindField(c);
        return f ? f->AsString() : QString();
    };
    if (!str(dm.LoanReturnDateField).isEmpty())
        return fail("The item of this loan has been returned already.");
    r.LoanId = str(QStringLiteral("ID"));
    r.BorIdno = str(QStringLiteral("BOR_IDNO"));
    r.ItemId = str(QStringLiteral("ITEM_ID"));
    r.ItemIdno = str(QStringLiteral("ITEM_IDNO"));
    r.ItemBarcode = str(QStringLiteral("I_BARCODE"));
    r.IsConsumable = (dm.UseConsumable || dm.UseQuantity) &&
                     str(dm.ItemTypeField).compare(QLatin1String("CONSUMABLE"), Qt::CaseInsensitive) == 0;
    r.Whole = true;
    ds->Close();
    return true;
}

TCheckInResult CheckIn(TDM &dm, const TCheckInRequest &r)
{
    TSqlBatch batch;
    TCheckInResult res = planCheckIn(dm, batch, r);
    if (!res.Ok)
        return res;
    // Queued after planCheckIn's statements, so the NOT EXISTS test already sees this unit as
    // returned.
    if (dm.UseBaskets && r.ReleaseKit && !res.KitId.isEmpty())
        addKitRelease(dm, batch, res.KitId);
    // The caller's statements come last and share the outcome of the return; they are not asked
    // for when planning failed.
    if (r.AddToBatch)
        r.AddToBatch(batch);
    ExecSqlBatch(dm, batch);
    return res;
}

QList<TCheckInResult> CheckInKit(TDM &dm, const QString &borIdno, const QString &kitId,
                                 const TCheckInRequest &common, const QHash<QString, int> &memberQtys)
{
    QList<TCheckInResult> results;
    const bool chosen = dm.UseQuantity && !memberQtys.isEmpty();
    // With chosen quantities a consumable's loan (born returned) counts while units are out.
    const QString open = chosen ? QString(dm.LoanQtyInField + QStringLiteral(" < ") + dm.LoanQtyOutField)
                                : QString(dm.LoanReturnDateField + QStringLiteral(" IS NULL"));
    // Uses the second temporary dataset, because planCheckIn reads through the first. The members
    // are still collected in full and the dataset closed before planning starts.
    dm.ExecQueryTmp2(QStringLiteral("SELECT * FROM ") + LOAN + QStringLiteral(" WHERE BOR_IDNO = ") +
                     SqlLiteral(borIdno) + QStringLiteral(" AND KIT_ID = ") + SqlLiteral(kitId) +
                     QStringLiteral(" AND ") + open + QStringLiteral(" ORDER BY ID"));
    QList<TCheckInRequest> members;
    TClientDataSet *ds = dm.TmpClientDataSet2;
    auto str = [ds](const QString &c) {
        TField *f = c.isEmpty() ? nullptr : ds->FindField(c);
        return f ? f->AsString() : QString();
    };
    for (ds->First(); !ds->Eof(); ds->Next()) {
        const bool consumable =
            (dm.UseConsumable || dm.UseQuantity) &&
            str(dm.ItemTypeField).compare(QLatin1String("CONSUMABLE"), Qt::CaseInsensitive) == 0;
        const QString itemId = str(QStringLiteral("ITEM_ID"));
        // -1 means no quantity was chosen for this member. So 0 skips it, 3 returns three units,
        // and -1 returns everything still out, except for a consumable, which is skipped.
        const int qty = chosen ? memberQtys.value(itemId, -1) : -1;
        if (qty == 0 || (consumable && qty < 0))
            continue;
        TCheckInRequest m = common;
        m.BorIdno = borIdno;
        m.LoanId = str(QStringLiteral("ID"));
        m.ItemId = itemId;
        m.ItemIdno = str(QStringLiteral("ITEM_IDNO"));
        m.ItemBarcode = str(QStringLiteral("I_BARCODE"));
        m.IsConsumable = consumable;
        m.Whole = qty < 0;
        // Only keeps Qty at 1 or more when it is -1; Whole is then true and Qty is not read.
        m.Qty = qMax(qty, 1);
        m.SetNotes = false;
        members << m;
    }
    ds->Close();
    TSqlBatch batch;
    // All members go into one shared batch. A member whose loan is no longer found adds no
    // statement and no result, and the others go ahead.
    for (const TCheckInRequest &m : members) {
        TCheckInResult res = planCheckIn(dm, batch, m);
        if (res.Ok)
            results << res;
    }
    // Not lent is NULL, whichever road brought the kit back.
    batch.Add(QStringLiteral("UPDATE ") + KITS + QStringLiteral(" SET ") + KitLoanedColumn(dm) +
                  QStringLiteral(" = NULL WHERE KIT_ID = ?"),
              {kitId.toInt()});
    ExecSqlBatch(dm, batch);
    return results;
}
