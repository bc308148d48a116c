// The fine computation and the loan, fine and reservation queries, run
// against a real library.
#include "RulesFixture.h"

namespace {
// Builds noon on the given day, so a test can pin the clock to a fixed date and its expected day
// counts stay the same whenever it runs.
QDateTime at(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(12, 0));
}
} // namespace

using FineCalc = RulesTest;

// Checks the fine arithmetic alone. The rule list is empty, so each row's rate is FineAmount, and
// FineType decides how many times it is charged.
TEST_F(FineCalc, GetFineTable)
{
    start();
    // Rows with an empty return date are measured against this date, so their results depend on
    // it.
    Clock::setNow(at(2024, 3, 11));
    dm->UseFines = true;
    dm->FineAmount = 0.25;
    dm->MaxFine = 0.5;          // not applied here
    dm->RentalFeeAmount = 9.75; // nor rental fees
    // With a rule left in the list the rate could come from that rule instead of from FineAmount.
    dm->FineRulesList->DeleteAll();
    // A fine comes back as text with two decimals and a minus sign, since it is money owed. Type 1
    // charges per day: 1 to 11 March is 10 days, 10 * 0.25 = 2.50. Type 2 charges a week that has
    // only begun, so 7 days give 7 / 7 + 1 = 2 weeks, or 0.50. Type 3 steps up between 30 and 31
    // days. Type 0 charges once, however late the return.
    const struct {
        int type;
        const char *due, *back, *expected;
    } cases[] = {
        {1, "03/01/2024", "03/11/2024", "-2.50"},
        {1, "03/01/2024", "", "-2.50"}, // back today
        {1, "03/11/2024", "", "0.00"},  // returned on the due day
        {1, "03/12/2024", "03/11/2024", "0.00"},
        {2, "03/04/2024", "03/11/2024", "-0.50"}, // 7 days: two weeks
        {2, "03/05/2024", "03/11/2024", "-0.25"}, // 6 days: one week
        {2, "02/26/2024", "03/11/2024", "-0.75"}, // 14 days: three weeks
        {3, "02/09/2024", "03/11/2024", "-0.50"}, // 31 days: two months
        {3, "02/10/2024", "03/11/2024", "-0.25"}, // 30 days: one month
        {0, "03/01/2024", "03/11/2024", "-0.25"}, // flat fee, once
        {0, "03/11/2024", "03/11/2024", "0.00"},
        {4, "03/01/2024", "03/11/2024", "0.00"}, // unknown type
        {1, "13/45/2024", "03/11/2024", "0.00"}, // unreadable due date
        {1, "03/01/2024", "junk", "0.00"},
        {1, "12/31/2023", "01/01/2025", "-91.75"}, // 367 days over a leap year
    };
    for (const auto &c : cases) {
        dm->FineType = c.type;
        // The streamed values name the failing row, which the line number alone cannot do inside a
        // loop.
        EXPECT_EQ(dm->GetFine(QStringLiteral("1"), QStringLiteral("1"), QLatin1String(c.due),
                              QLatin1String(c.back), QString(), QString(), QString(), false),
                  QLatin1String(c.expected))
            << c.type << " " << c.due << " " << c.back;
    }

    // The amount is formatted with the global separator, so the same ten days now read with a
    // comma.
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    dm->FineType = 1;
    EXPECT_EQ(dm->GetFine(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("03/01/2024"), QString(),
                          QString(), QString(), QString(), false),
              QStringLiteral("-2,50"));
    // With fines switched off the result is an empty string, not "0.00", so callers can tell "no
    // fines" from "nothing owed".
    dm->UseFines = false;
    EXPECT_EQ(dm->GetFine(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("03/01/2024"), QString(),
                          QString(), QString(), QString(), false),
              QString());
}

// Checks where the rate comes from when rules exist. Each call is 10 days late at a daily charge,
// so the result is ten times the rate that was picked.
TEST_F(FineCalc, RateFromTheRules)
{
    start();
    Clock::setNow(at(2024, 3, 11));
    dm->UseFines = true;
    dm->FineType = 1;
    dm->FineAmount = 1.0;
    const QString staff = addBorrower(QStringLiteral("Rita"), QStringLiteral("Staff"));
    const QString guest = addBorrower(QStringLiteral("Gus"), QStringLiteral("Guest"));
    const QString other = addBorrower(QStringLiteral("Olga"), QStringLiteral("Other"));
    const Unit saw = addUnit(QStringLiteral("Saw"), QStringLiteral("Tool"), QStringLiteral("RC-1"));
    TFineRuleList &l = *dm->FineRulesList;
    l.DeleteAll();
    // A rule holds a borrower condition, an item condition and a rate. This one needs both a Staff
    // borrower and a Tool.
    l.AddRule(QStringLiteral("TYPE=Staff"), QStringLiteral("TYPE=Tool"), QStringLiteral("0.10"));
    // The bare "=" sets no condition on the item, and the empty rate is a different case from the
    // "0" in the next rule.
    l.AddRule(QStringLiteral("TYPE=Guest"), QStringLiteral("="), QString());
    l.AddRule(QStringLiteral("TYPE=Other"), QStringLiteral("="), QStringLiteral("0"));
    // The type and found arguments go together: with found false the item's type has to come from
    // the unit itself, with found true the given type is used.
    auto fine = [&](const QString &bor, const QString &type, bool found) {
        return dm->GetFine(bor, saw.idno, QStringLiteral("03/01/2024"), QString(), QString(), QString(), type,
                           found);
    };
    // The saw is stored as a Tool, so the Staff rule matches: 10 * 0.10 = 1.00.
    EXPECT_EQ(fine(staff, QString(), false), QStringLiteral("-1.00"));             // the rule's rate
    EXPECT_EQ(fine(guest, QString(), false), QStringLiteral("-10.00"));            // no fine: FineAmount
    EXPECT_EQ(fine(other, QString(), false), QStringLiteral("0.00"));              // a rate of 0
    // The passed "Drill" overrides the saw's own type and no rule fits. Once rules exist, an
    // unmatched loan costs nothing instead of falling back to FineAmount.
    EXPECT_EQ(fine(staff, QStringLiteral("Drill"), true), QStringLiteral("0.00")); // rules, no match
    EXPECT_EQ(fine(QString(), QString(), false), QStringLiteral("-10.00"));        // no borrower
}

// Follows the fines of a borrower's loans from the query into the FINE column and on to the
// totals.
TEST_F(FineCalc, ReCalcFinesFillsTheFineColumn)
{
    start();
    Clock::setNow(at(2024, 3, 11));
    dm->UseFines = true;
    // This switch is a global, not a member of the data module, and ReCalcFines needs it on to
    // compute anything.
    UseFutureFines = true;
    dm->UseBaskets = false;
    dm->FineType = 1;
    dm->FineAmount = 0.5;
    dm->FineRulesList->DeleteAll();
    const QString bor = addBorrower(QStringLiteral("Fay"), QStringLiteral("Staff"));
    const Unit a = addUnit(QStringLiteral("Ladder"), QStringLiteral("Tool"), QStringLiteral("RF-1"));
    const Unit b = addUnit(QStringLiteral("Sander"), QStringLiteral("Tool"), QStringLiteral("RF-2"));
    const Unit c = addUnit(QStringLiteral("Jigsaw"), QStringLiteral("Tool"), QStringLiteral("RF-3"));
    // 1 to 11 March is 10 days, so this loan costs 10 * 0.5 = 5.00.
    addLoan(bor, a, QStringLiteral("RF-1"), QDate(2024, 2, 20), QDate(2024, 3, 1));  // overdue: 10 days
    addLoan(bor, b, QStringLiteral("RF-2"), QDate(2024, 3, 10), QDate(2024, 3, 11)); // due today
    // The last date is the return date. The loan came back 20 days late, which makes it a real
    // test of the rule that returned loans are left alone.
    addLoan(bor, c, QStringLiteral("RF-3"), QDate(2024, 2, 1), QDate(2024, 2, 10), QDate(2024, 3, 1));

    // Open loans: the overdue one is computed, the one due today is not.
    dm->ExecQuery5(dm->GetLoanQuery(bor));
    TClientDataSet *ds = dm->ClientDataSet5;
    // The returned RF-3 is not among the open loans.
    ASSERT_EQ(ds->RecordCount(), 2);
    // The call returns the total and also writes each row's fine into the dataset, which the next
    // checks read back.
    EXPECT_DOUBLE_EQ(dm->ReCalcFines(bor, ds, QString(), QString()), -5.0);
    // Display controls must be enabled again after the pass, or grids bound to this dataset would
    // stop updating.
    EXPECT_FALSE(ds->ControlsDisabled());
    // Looks the row up by barcode, so the check does not rely on where the pass left the cursor.
    ASSERT_TRUE(ds->Locate(QStringLiteral("I_BARCODE"), QStringLiteral("RF-1")));
    EXPECT_DOUBLE_EQ(ds->FieldByName(QStringLiteral("FINE"))->AsFloat(), -5.0);
    // Adds up the FINE column that ReCalcFines has just filled, so the order of the two calls
    // matters.
    EXPECT_DOUBLE_EQ(dm->GetNewFinesTotal(ds), -5.0);

    // One return date for every row.
    EXPECT_DOUBLE_EQ(dm->ReCalcFines(bor, ds, QStringLiteral("03/15/2024"), QStringLiteral("10:00")),
                     -7.0 - 2.0);
    // Fines written with a decimal comma are read back with it.
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    // The total falls from -9 back to -5, so a new pass replaces the earlier fines and does not
    // add to them.
    EXPECT_DOUBLE_EQ(dm->ReCalcFines(bor, ds, QString(), QString()), -5.0);
    // The separator is global and would otherwise affect the remaining steps.
    FormatSettings().DecimalSeparator = QLatin1Char('.');

    // A returned loan is never fined without a return date given.
    dm->ExecQuery6(QStringLiteral("SELECT A.*, 0.00 AS FINE FROM LOAN A WHERE BOR_IDNO=") + bor +
                   QStringLiteral(" AND RETURNDATE IS NOT NULL"));
    ASSERT_EQ(dm->ClientDataSet6->RecordCount(), 1);
    // By its stored return date this loan would cost 20 * 0.5 = 10.00.
    EXPECT_DOUBLE_EQ(dm->ReCalcFines(bor, dm->ClientDataSet6, QString(), QString()), 0.0);

    // Future fines off: nothing is computed.
    UseFutureFines = false;
    EXPECT_DOUBLE_EQ(dm->ReCalcFines(bor, ds, QString(), QString()), 0.0);
    dm->UseFines = false;
    EXPECT_DOUBLE_EQ(dm->GetNewFinesTotal(ds), 0.0);
}

// Checks how charges and payments are stored and summed: a charge is negative, a payment positive,
// and the balance is their plain sum.
TEST_F(FineCalc, SaveFineAndTotals)
{
    start();
    Clock::setNow(at(2024, 3, 11));
    dm->UseFines = true;
    const QString bor = addBorrower(QStringLiteral("Hal"), QStringLiteral("Staff"));
    const QString clean = addBorrower(QStringLiteral("Ivy"), QStringLiteral("Staff"));
    // Starts non-empty so that the check below proves SaveFine clears it.
    QString due = QStringLiteral("x");
    // The flag true marks a charge, so the positive 2.5 is stored as -2.5. An empty last argument
    // gives the kind "fine".
    dm->SaveFine(due, bor, 2.5, QStringLiteral("late"), true, QString());
    EXPECT_TRUE(due.isEmpty());
    // The flag false marks a payment: the amount stays positive and the kind becomes "payment".
    dm->SaveFine(due, bor, 2.5, QStringLiteral("cash"), false, QString());
    // A charge passed in as negative stays negative and is not flipped. The apostrophe checks that
    // the note is quoted for SQL.
    dm->SaveFine(due, bor, -1.25, QStringLiteral("it's broken"), true, QStringLiteral("damage"));

    dm->ExecQuery4(dm->GetFineQuery(bor));
    TClientDataSet *ds = dm->ClientDataSet4;
    EXPECT_EQ(ds->GetFieldNames(),
              QStringList({QStringLiteral("FINEDATE"), QStringLiteral("AMOUNT"), QStringLiteral("WHAT"),
                           QStringLiteral("NOTE"), QStringLiteral("ID")}));
    ASSERT_EQ(ds->RecordCount(), 3);
    // Newest first, so the rows run opposite to the order they were saved in.
    const struct {
        double amount;
        const char *what, *note;
    } rows[] = {{-1.25, "damage", "it's broken"}, {2.5, "payment", "cash"}, {-2.5, "fine", "late"}};
    ds->First();
    for (const auto &r : rows) {
        EXPECT_DOUBLE_EQ(ds->Fields(1)->AsFloat(), r.amount);
        EXPECT_EQ(ds->Fields(2)->AsString(), QLatin1String(r.what));
        EXPECT_EQ(ds->Fields(3)->AsString(), QString::fromUtf8(r.note));
        EXPECT_EQ(ds->Fields(0)->AsDate(), QDate(2024, 3, 11));
        ds->Next();
    }
    // -2.5 + 2.5 - 1.25 = -1.25, so the borrower still owes the damage.
    EXPECT_DOUBLE_EQ(dm->GetFineTotal(bor), -1.25);
    EXPECT_DOUBLE_EQ(dm->GetFineTotal(clean), 0.0);
    // An empty borrower id gives 0 and does not raise an SQL error.
    EXPECT_DOUBLE_EQ(dm->GetFineTotal(QString()), 0.0);

    dm->UseFines = false;
    dm->SaveFine(due, clean, 5, QString(), true, QString());
    EXPECT_DOUBLE_EQ(dm->GetFineTotal(clean), 0.0);
}

using LoanQueries = RulesTest;

// Pins the column lists of the queries, in order, and the rows each one picks from the same four
// loans.
TEST_F(LoanQueries, ColumnsAndRowsAgainstTheLibrary)
{
    start();
    Clock::setNow(at(2024, 3, 11));
    const QString bor = addBorrower(QStringLiteral("Jo"), QStringLiteral("Staff"));
    const QString other = addBorrower(QStringLiteral("Kim"), QStringLiteral("Staff"));
    const Unit laptop = addUnit(QStringLiteral("Pad"), QStringLiteral("Laptop"), QStringLiteral("Q-1"));
    const Unit drill = addUnit(QStringLiteral("Bosch"), QStringLiteral("Drill"), QStringLiteral("Q-2"));
    const Unit saw = addUnit(QStringLiteral("Makita"), QStringLiteral("Saw"), QStringLiteral("Q-3"));
    addLoan(bor, laptop, QStringLiteral("Q-1"), QDate(2024, 3, 1), QDate(2024, 3, 5));
    addLoan(bor, drill, QStringLiteral("Q-2"), QDate(2024, 3, 2), QDate(2024, 3, 20));
    addLoan(bor, saw, QStringLiteral("Q-3"), QDate(2024, 1, 2), QDate(2024, 1, 9), QDate(2024, 1, 8));
    // Kim holds the saw that Jo has returned, so a query that forgot to filter by borrower would
    // show an extra row.
    addLoan(other, saw, QStringLiteral("Q-3"), QDate(2024, 3, 1), QDate(2024, 3, 2));
    dm->DeleteOrUpdateQuery(QStringLiteral("INSERT INTO RESERVE (ID, IDNO, BOR_IDNO, RESERVEDON, NOTES) "
                                           "VALUES (0, %1, %2, '3/10/2024', 'next week')")
                                .arg(drill.idno, bor));

    auto names = [](const char *list) { return QString::fromLatin1(list).split(QLatin1Char(' ')); };
    dm->RuleItemField = QStringLiteral("TYPE");
    dm->UseQuantity = true;
    dm->SetMainFields();
    dm->UseBaskets = true;
    dm->UseFines = true;
    UseFutureFines = true;
    dm->ExecQuery5(dm->GetLoanQuery(bor));
    // The comparison includes the order of the columns. TYPE, the two quantities, FINE, KIT_ID and
    // ITEM_TYPE depend on the settings above and are gone once these are off.
    EXPECT_EQ(dm->ClientDataSet5->GetFieldNames(),
              names("ITEM_NAME TYPE I_BARCODE OUT_QTY IN_QTY LOANDATE LOANTIME DUEDATE DUETIME RETURNDATE "
                    "RETURNTIME NOTES FINE ITEM_ID ITEM_IDNO ID KIT_ID EXTRA1 EXTRA2 ITEM_TYPE"));
    ASSERT_EQ(dm->ClientDataSet5->RecordCount(), 2);
    dm->ClientDataSet5->First(); // newest first
    EXPECT_EQ(dm->ClientDataSet5->FieldByName(QStringLiteral("I_BARCODE"))->AsString(),
              QStringLiteral("Q-2"));

    dm->RuleItemField = QStringLiteral("NONE");
    dm->UseQuantity = dm->UseBaskets = UseFutureFines = false;
    dm->ExecQuery5(dm->GetLoanQuery(bor));
    EXPECT_EQ(
        dm->ClientDataSet5->GetFieldNames(),
        names("ITEM_NAME I_BARCODE LOANDATE LOANTIME DUEDATE DUETIME RETURNDATE RETURNTIME NOTES ITEM_ID "
              "ITEM_IDNO ID EXTRA1 EXTRA2"));
    // A rule column that the table lacks stays out of the query.
    dm->RuleItemField = QStringLiteral("TYPE FROM LOAN; --");
    // The setting becomes a column name in the SQL text, where quoting as a value cannot help, so
    // it has to be checked against the table.
    EXPECT_EQ(dm->GetLoanQuery(bor).indexOf(QLatin1String("--")), -1);

    dm->RuleItemField = QStringLiteral("TYPE");
    UseFutureFines = true;
    dm->ExecQuery6(dm->GetPatronOverdueLoans(bor));
    EXPECT_EQ(
        dm->ClientDataSet6->GetFieldNames(),
        names("ITEM_NAME TYPE I_BARCODE LOANDATE LOANTIME DUEDATE DUETIME RETURNDATE RETURNTIME NOTES FINE "
              "ITEM_ID ITEM_IDNO ID BOR_IDNO EXTRA1 EXTRA2"));
    // Q-2 is still open but due on 20 March, after the pinned date.
    ASSERT_EQ(dm->ClientDataSet6->RecordCount(), 1);
    EXPECT_EQ(dm->ClientDataSet6->FieldByName(QStringLiteral("I_BARCODE"))->AsString(),
              QStringLiteral("Q-1"));

    dm->ExecQuery7(dm->GetLoanHistoryQuery(bor));
    EXPECT_EQ(dm->ClientDataSet7->GetFieldNames(),
              names("ITEM_NAME I_BARCODE LOANDATE DUEDATE RETURNDATE NOTES ITEM_ID ITEM_IDNO ID"));
    // The history counts returned loans too: Q-1, Q-2 and Jo's own loan of Q-3.
    EXPECT_EQ(dm->ClientDataSet7->RecordCount(), 3);

    dm->ExecQuery8(dm->GetReservationQuery(bor));
    EXPECT_EQ(dm->ClientDataSet8->GetFieldNames(),
              names("ITEM_NAME RESERVEDON AVAILABLEFROM RESERVEDUNTIL NOTES ID"));
    ASSERT_EQ(dm->ClientDataSet8->RecordCount(), 1);
    EXPECT_EQ(dm->ClientDataSet8->Fields(0)->AsString(), QStringLiteral("Bosch"));

    // With "NONE" or an empty column there is no category to count in, so the result is 0 even
    // though two loans are open.
    EXPECT_EQ(dm->CountPatronLoanedItemsInCategory(bor, QStringLiteral("NONE"), QString()), 0);
    EXPECT_EQ(dm->CountPatronLoanedItemsInCategory(bor, QString(), QString()), 0);
    // A column without a value puts no limit on the category and counts both open loans.
    EXPECT_EQ(dm->CountPatronLoanedItemsInCategory(bor, QStringLiteral("TYPE"), QString()), 2);
    EXPECT_EQ(dm->CountPatronLoanedItemsInCategory(bor, QStringLiteral("TYPE"), QStringLiteral("Laptop")), 1);
    // Jo's saw is back and the open saw loan is Kim's.
    EXPECT_EQ(dm->CountPatronLoanedItemsInCategory(bor, QStringLiteral("TYPE"), QStringLiteral("Saw")), 0);
    // The value is compared as one literal. If its quotes ended the string, the OR would match
    // every loan.
    EXPECT_EQ(
        dm->CountPatronLoanedItemsInCategory(bor, QStringLiteral("TYPE"), QStringLiteral("x' OR 'a'='a")), 0);
    // An unknown column raises an error, so it cannot be mistaken for a count of 0.
    EXPECT_THROW(dm->CountPatronLoanedItemsInCategory(bor, QStringLiteral("NO_SUCH"), QString()),
                 EDatabaseError);
    EXPECT_NE(dm->GetFineQuery(QStringLiteral("1' OR '1'='1")).indexOf(QLatin1String("'1'' OR ''1''=''1'")),
              -1);
}
