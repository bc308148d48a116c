// TDM: loan, fine and reservation queries and the fine computation.
#include "DataModule.h"

#include "Clock.h"
#include "Dialogs.h"
#include "FormatSettings.h"
#include "LoanRules.h"
#include "SqlBatch.h"

// No borrower number has a control character.
const QString TDM::ArgSlot = QStringLiteral("\x01?");

namespace {
// A value equal to ArgSlot becomes a bare ? in the SQL, so each query built with quoted can carry
// a parameter slot in place of a borrower number. Anything else is escaped by QuoteSQLText and set
// in single quotes, so a number such as 42 is compared as '42'.
QString quoted(const QString &v)
{
    return v == TDM::ArgSlot ? QStringLiteral("?") : QLatin1Char('\'') + QuoteSQLText(v) + QLatin1Char('\'');
}

// Re-enables a data set's controls also when an error ends the walk.
struct ControlsDisabled {
    // Not owned. The data set must outlive this object, since the destructor calls it again.
    TClientDataSet *ds;
    explicit ControlsDisabled(TClientDataSet *d) : ds(d) { ds->DisableControls(); }
    ~ControlsDisabled() { ds->EnableControls(); }
};
} // namespace

// Returns the column name as the table's own list spells it, not as the caller passed it, so a
// setting reaches the SQL text only when it matches a known column. An unknown column gives an
// empty string, and callers must test for that before they build a query.
QString TDM::CheckedColumn(const QString &table, const QString &column) const
{
    const int i = GetFieldNdx(table, column);
    if (i < 0)
        return {};
    // A non-negative index is taken to mean that openList has a list for this table, and i is a
    // position in that list.
    const QStringList *l = openList(table);
    return l->at(i);
}

// Counts the loans a borrower has not returned yet, limited to one inventory category. With
// catField empty or NONE the count is 0 and no query runs. With catValue empty the category is not
// compared, so all open loans count. The result passes through TmpClientDataSet, whose earlier
// content is replaced.
int TDM::CountPatronLoanedItemsInCategory(const QString &b_id, const QString &catField,
                                          const QString &catValue)
{
    if (catField.isEmpty() || catField == QLatin1String("NONE"))
        return 0;
    const QString col = CheckedColumn(INVENTORY, catField);
    // Here an unknown column is an error, while usesRuleItemField quietly leaves it out: a count
    // of 0 would look like a borrower with nothing on loan.
    if (col.isEmpty())
        throw EDatabaseError(QStringLiteral("Column unknown: ") + INVENTORY + QLatin1Char('.') + catField);
    QString inner = QStringLiteral("SELECT B.") + col + QStringLiteral(", A.* FROM ") + LOAN +
                    QStringLiteral(" A JOIN ") + INVENTORY +
                    QStringLiteral(" B ON A.ITEM_IDNO = B.IDNO WHERE A.BOR_IDNO = ") + quoted(b_id);
    if (!catValue.isEmpty())
        inner += QStringLiteral(" AND B.") + col + QStringLiteral(" = ") + quoted(catValue);
    // A loan without a return date is one that is still out. The same test marks open loans in
    // GetLoanQuery and GetPatronOverdueLoans.
    inner += QStringLiteral(" AND A.") + LoanReturnDateField + QStringLiteral(" IS NULL");
    ExecQueryTmp(QStringLiteral("SELECT COUNT(*) FROM (") + inner + QStringLiteral(")"));
    TmpClientDataSet->First();
    if (TmpClientDataSet->IsEmpty() || TmpClientDataSet->FieldCount() == 0)
        return 0;
    return TmpClientDataSet->Fields(0)->AsInteger();
}

// Adds up the FINE column that ReCalcFines fills in. A data set without that column gives 0, which
// is the case when GetLoanQuery ran with UseFutureFines off. The cursor ends on the first record,
// not where the caller had it.
double TDM::GetNewFinesTotal(TClientDataSet *cds)
{
    if (!UseFines || !cds || !cds->FindField(QStringLiteral("FINE")))
        return 0;
    double sum = 0;
    ControlsDisabled off(cds);
    for (cds->First(); !cds->Eof(); cds->Next())
        sum += StrToFloatOrZero(cds->FieldByName(QStringLiteral("FINE"))->AsString());
    // Runs while the controls are still disabled, so they wake up on the first record.
    cds->First();
    return sum;
}

// Lists a borrower's reservations, highest ID first. The inner join supplies the title, so a
// reservation whose IDNO has no inventory row does not appear.
QString TDM::GetReservationQuery(const QString &b_id)
{
    return QStringLiteral("SELECT B.") + LibTitleField + QStringLiteral(", A.") +
           GetFldName(RESERVE, QStringLiteral("RESERVEDON")) + QStringLiteral(", A.") +
           GetFldName(RESERVE, QStringLiteral("AVAILABLEFROM")) + QStringLiteral(", A.") +
           GetFldName(RESERVE, QStringLiteral("RESERVEDUNTIL")) + QStringLiteral(", A.") +
           GetFldName(RESERVE, QStringLiteral("NOTES")) + QStringLiteral(", ID FROM ") + RESERVE +
           QStringLiteral(" A JOIN ") + INVENTORY +
           QStringLiteral(" B ON A.IDNO = B.IDNO WHERE A.BOR_IDNO = ") + quoted(b_id) +
           QStringLiteral(" ORDER BY A.ID DESC");
}

// Reads FINES alone, without a join, so the entries do not depend on whether an item still exists
// in the inventory. Payments saved by SaveFine are in the same table and show up here too.
QString TDM::GetFineQuery(const QString &b_id)
{
    return QStringLiteral("SELECT ") + GetFldName(FINES, QStringLiteral("FINEDATE")) + QStringLiteral(", ") +
           GetFldName(FINES, QStringLiteral("AMOUNT")) + QStringLiteral(", ") +
           GetFldName(FINES, QStringLiteral("WHAT")) + QStringLiteral(", ") +
           GetFldName(FINES, QStringLiteral("NOTE")) + QStringLiteral(", ID FROM ") + FINES +
           QStringLiteral(" WHERE BOR_IDNO = ") + quoted(b_id) + QStringLiteral(" ORDER BY ID DESC");
}

// Has no condition on the return date, so open and returned loans both appear. The quantity
// columns exist in the result only when UseQuantity is on, and code that reads them must test the
// same flag.
QString TDM::GetLoanHistoryQuery(const QString &b_id)
{
    QString q = QStringLiteral("SELECT B.") + LibTitleField + QStringLiteral(", A.I_BARCODE");
    if (UseQuantity)
        q += QStringLiteral(", A.") + GetFldName(LOAN, QStringLiteral("OUT_QTY")) + QStringLiteral(", A.") +
             GetFldName(LOAN, QStringLiteral("IN_QTY"));
    for (const QString *f : {&LoanLoanDateField, &LoanDueDateField, &LoanReturnDateField, &LoanNotesField})
        q += QStringLiteral(", A.") + *f;
    q += QStringLiteral(", A.ITEM_ID, A.ITEM_IDNO, A.ID FROM ") + LOAN + QStringLiteral(" A JOIN ") +
         INVENTORY + QStringLiteral(" B ON A.ITEM_IDNO = B.IDNO WHERE A.BOR_IDNO = ") + quoted(b_id) +
         QStringLiteral(" ORDER BY A.ID DESC");
    return q;
}

namespace {
// Fills col with the checked inventory column and returns true only when it can be put into a
// query. When it returns false col may be empty and must not be used.
bool usesRuleItemField(const TDM &dm, QString &col)
{
    if (dm.RuleItemField.isEmpty() || dm.RuleItemField == QLatin1String("NONE"))
        return false;
    col = dm.CheckedColumn(INVENTORY, dm.RuleItemField);
    return !col.isEmpty(); // a setting that names no column stays out of the SQL
}
} // namespace

// Lists the open loans of one borrower. The set of columns depends on the settings, so readers
// should find fields by name and not by position: with RuleItemField set, for instance, I_BARCODE
// moves from the second column to the third.
QString TDM::GetLoanQuery(const QString &b_id)
{
    QString q = QStringLiteral("SELECT B.") + LibTitleField;
    if (QString col; usesRuleItemField(*this, col))
        q += QStringLiteral(", B.") + col;
    q += QStringLiteral(", A.I_BARCODE");
    if (UseQuantity)
        q += QStringLiteral(", A.") + GetFldName(LOAN, QStringLiteral("OUT_QTY")) + QStringLiteral(", A.") +
             GetFldName(LOAN, QStringLiteral("IN_QTY"));
    for (const QString *f : {&LoanLoanDateField, &LoanLoanTimeField, &LoanDueDateField, &LoanDueTimeField,
                             &LoanReturnDateField, &LoanReturnTimeField, &LoanNotesField})
        q += QStringLiteral(", A.") + *f;
    // A constant column that holds the place for ReCalcFines, which writes the computed fine into
    // it. Without it ReCalcFines and GetNewFinesTotal both return 0.
    if (UseFines && UseFutureFines)
        q += QStringLiteral(", 0.00 AS FINE");
    q += QStringLiteral(", A.ITEM_ID, A.ITEM_IDNO, A.ID");
    if (UseBaskets)
        q += QStringLiteral(", A.KIT_ID");
    q += QStringLiteral(", A.") + GetFldName(LOAN, QStringLiteral("EXTRA1")) + QStringLiteral(", A.") +
         GetFldName(LOAN, QStringLiteral("EXTRA2"));
    if (UseQuantity)
        q += QStringLiteral(", A.") + ItemTypeField;
    q += QStringLiteral(" FROM ") + LOAN + QStringLiteral(" A JOIN ") + INVENTORY +
         QStringLiteral(" B ON A.ITEM_IDNO = B.IDNO WHERE A.BOR_IDNO = ") + quoted(b_id) +
         QStringLiteral(" AND A.") + LoanReturnDateField + QStringLiteral(" IS NULL ORDER BY A.ID DESC");
    return q;
}

// Like GetLoanQuery, but cut down to loans whose due date has passed, and with BOR_IDNO in the
// result. It leaves out the quantity, basket and item type columns whatever the settings are.
QString TDM::GetPatronOverdueLoans(const QString &bor_id)
{
    QString q = QStringLiteral("SELECT B.") + LibTitleField;
    if (QString col; usesRuleItemField(*this, col))
        q += QStringLiteral(", B.") + col;
    q += QStringLiteral(", A.I_BARCODE");
    for (const QString *f : {&LoanLoanDateField, &LoanLoanTimeField, &LoanDueDateField, &LoanDueTimeField,
                             &LoanReturnDateField, &LoanReturnTimeField, &LoanNotesField})
        q += QStringLiteral(", A.") + *f;
    if (UseFines && UseFutureFines)
        q += QStringLiteral(", 0.00 AS FINE");
    q += QStringLiteral(", A.ITEM_ID, A.ITEM_IDNO, A.ID, A.BOR_IDNO, A.") +
         GetFldName(LOAN, QStringLiteral("EXTRA1")) + QStringLiteral(", A.") +
         GetFldName(LOAN, QStringLiteral("EXTRA2"));
    q += QStringLiteral(" FROM ") + LOAN + QStringLiteral(" A JOIN ") + INVENTORY +
         QStringLiteral(" B ON A.ITEM_IDNO = B.IDNO WHERE A.BOR_IDNO = ") + quoted(bor_id) +
         QStringLiteral(" AND A.") + LoanReturnDateField + QStringLiteral(" IS NULL AND A.") +
         LoanDueDateField + QStringLiteral(" < '") + DateToSQLText(Clock::today()) + QStringLiteral("'");
    return q;
}

// Computes the fine for one loan as text with two decimals. The amount is negative because a fine
// is a debt on the borrower's account. With fines off the text is empty; when nothing is owed or a
// date cannot be read it is a formatted zero. The two unnamed parameters are the times, which play
// no part in the result.
QString TDM::GetFine(const QString &b_idno, const QString &i_idno, const QString &dueDate,
                     const QString &returnDate, const QString &, const QString &, const QString &iType,
                     bool iTypeFound)
{
    if (!UseFines)
        return {};
    const QChar sep = FormatSettings().DecimalSeparator;
    const QString none = FloatToFixed2(0, sep);
    // A negative rate means that no rule applies, and FineAmount is used instead. A rule with rate
    // 0 is kept, so a rule can free an item from fines.
    double rate = FineRulesList ? FineRulesList->GetFine(b_idno, i_idno, iType, iTypeFound) : -1.0;
    if (rate < 0)
        rate = FineAmount;
    bool ok = false;
    const QDate due = StrToDate(dueDate, &ok);
    if (!ok)
        return none;
    // An empty return date means the item is still out, so the fine is what would be owed if it
    // came back today.
    QDate back = Clock::today();
    if (!returnDate.isEmpty()) {
        back = StrToDate(returnDate, &ok);
        if (!ok)
            return none;
    }
    // Positive when the item is late. Returning it on the due date or earlier gives 0 or less, and
    // no fine.
    const qint64 days = due.daysTo(back);
    if (days <= 0)
        return none;
    // Weeks and months count the period begun: 7 days late are two weeks.
    const qint64 weeks = days / 7 + 1;
    const qint64 months = days / 31 + 1;
    double amount = 0;
    // Example with rate 0.50, due 1 March and back 8 March, which is 7 days: type 0 gives a flat
    // 0.50, type 1 gives 7 * 0.50 = 3.50, type 2 gives 2 * 0.50 = 1.00 and type 3 gives 1 * 0.50 =
    // 0.50. The second month starts at 31 days. An unknown type charges nothing.
    switch (FineType) {
    case 0:
        amount = rate;
        break;
    case 1:
        amount = double(days) * rate;
        break;
    case 2:
        amount = double(weeks) * rate;
        break;
    case 3:
        amount = double(months) * rate;
        break;
    default:
        return none;
    }
    // The sign is turned here, so rates are kept as positive numbers in the settings and rules.
    return FloatToFixed2(-amount, sep);
}

// Writes a fine into FINE for each loan in cds and returns their sum, which is zero or negative
// for positive rates. With retDate given, all rows are computed as if returned on that day; with
// it empty, each row uses its own return date, or today when it has none. ApplyUpdates is not
// called, so the figures stay in the data set.
double TDM::ReCalcFines(const QString &b_idno, TClientDataSet *cds, const QString &retDate,
                        const QString &retTime)
{
    double sum = 0;
    if (!UseFines || !UseFutureFines || !cds || !cds->FindField(QStringLiteral("FINE")))
        return sum;
    ControlsDisabled off(cds);
    const QDate today = Clock::today();
    // When the item type column is not in the data set, GetFine is told so through its last
    // argument and gets an empty type.
    const bool hasItemField = !FineItemField.isEmpty() && cds->FindField(FineItemField);
    for (cds->First(); !cds->Eof(); cds->Next()) {
        const QString itemNo = cds->FieldByName(QStringLiteral("ITEM_IDNO"))->AsString();
        QString backDate = retDate, backTime = retTime;
        const TField *ret = cds->FieldByName(LoanReturnDateField);
        if (retDate.isEmpty()) {
            backDate = ret->AsString();
            backTime = cds->FieldByName(LoanReturnTimeField)->AsString();
        }
        const TField *due = cds->FieldByName(LoanDueDateField);
        QString fine;
        // The loan was already returned, so no future fine can build up on it.
        if (retDate.isEmpty() && !ret->IsNull() && !backDate.isEmpty()) {
            fine = QStringLiteral("0.0");
        } else if (retDate.isEmpty() && !due->IsNull() && due->AsDate() >= today) {
            fine = QStringLiteral("0.00");
        } else {
            const QString item = hasItemField ? cds->FieldByName(FineItemField)->AsString() : QString();
            fine = GetFine(b_idno, itemNo, due->AsString(), backDate,
                           cds->FieldByName(LoanDueTimeField)->AsString(), backTime, item, hasItemField);
        }
        cds->Edit();
        TField *f = cds->FieldByName(QStringLiteral("FINE"));
        f->SetAsString(fine);
        // Reads the value back from the field, so the sum agrees with what the column shows.
        sum += StrToFloatOrZero(f->AsString());
        cds->Post();
    }
    cds->First();
    return sum;
}

// Stores one fine or payment dated today. The parameter due is only cleared, also when nothing is
// saved. A failing batch is reported in a message box and not thrown, so the caller cannot tell
// from the return that the row is missing.
void TDM::SaveFine(QString &due, const QString &b_Idno, double amount, const QString &note, bool isFine,
                   const QString &what)
{
    due.clear();
    if (!UseFines || b_Idno.isEmpty())
        return;
    // Fines are stored as negative amounts whichever sign the caller uses: 2.50 and -2.50 both
    // become -2.50. A payment keeps its sign, so a positive one reduces the debt in GetFineTotal.
    const double stored = isFine && amount > 0 ? -amount : amount;
    const QString kind = !what.isEmpty() ? what : isFine ? QStringLiteral("fine") : QStringLiteral("payment");
    TSqlBatch b;
    AddFineInsert(b, b_Idno, Clock::today(), stored, kind, note);
    try {
        ExecSqlBatch(*this, b);
    } catch (const std::exception &) {
        MessageDlg(QStringLiteral("ERROR! Fine could not be saved in FINES database."), mtError, mbOK);
    }
}

// Only adds the statement to the batch; nothing reaches the database until the batch is executed.
// This lets a caller save a fine together with other changes. The return value is the one from
// batch.Add.
int TDM::AddFineInsert(TSqlBatch &batch, const QString &b_Idno, const QDate &day, double amount,
                       const QString &what, const QString &note) const
{
    // Falls back to the standard column name when the field list gives none, so the INSERT never
    // has a gap in its column list.
    const auto col = [this](const char *standard) {
        const QString c = GetFldName(FINES, QLatin1String(standard));
        return c.isEmpty() ? QString::fromLatin1(standard) : c;
    };
    // The values must stay in the order of the columns after ID: borrower, date, amount, kind,
    // note. A borrower number that is not numeric would be stored as 0, and a note is cut to 250
    // characters.
    return batch.Add(QStringLiteral("INSERT INTO ") + FINES + QStringLiteral(" (ID, BOR_IDNO, ") +
                         col("FINEDATE") + QStringLiteral(", ") + col("AMOUNT") + QStringLiteral(", ") +
                         col("WHAT") + QStringLiteral(", ") + col("NOTE") +
                         QStringLiteral(") VALUES (0, ?, ?, ?, ?, ?)"),
                     {b_Idno.toLongLong(), day, amount, what, note.left(250)}, 1);
}

// The borrower's balance: fines count negative and payments with their own sign, so a fine of
// -5.00 and a payment of 3.00 give -2.00. An error from the query itself goes to the caller, while
// an error in reading the result gives 0.
double TDM::GetFineTotal(const QString &bor_id)
{
    if (bor_id.isEmpty())
        return 0;
    ExecQueryTmp(QStringLiteral("SELECT SUM(") + GetFldName(FINES, QStringLiteral("AMOUNT")) +
                 QStringLiteral(") FROM ") + FINES + QStringLiteral(" WHERE BOR_IDNO = ") + quoted(bor_id));
    try {
        TmpClientDataSet->First();
        if (TmpClientDataSet->IsEmpty() || TmpClientDataSet->FieldCount() == 0)
            return 0;
        const TField *f = TmpClientDataSet->Fields(0);
        // SUM over no rows yields one row with NULL, so a borrower without entries gets 0 here and
        // not through the test for an empty result.
        return f->IsNull() ? 0 : f->AsFloat();
    } catch (const std::exception &) {
        return 0;
    }
}
