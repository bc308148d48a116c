// One check-in for every caller: the options of the desk, the loans window,
// the audit and the kits window's forced return, with the LOAN, ITEMS,
// FINES, KITS, LOG and RESERVE rows read back.
#include "CheckIn.h"
#include "CirculationFixture.h"
#include "LoanCommands.h"
#include "RenewReserve.h"

#include <QScopeGuard>

namespace {

// Every test empties the tables, seeds its own loans by SQL, returns them through CheckIn and
// compares both the result and the stored rows. For the single loan of a kit member, returnAs
// turns a Caller value into the request which that caller builds, and for the desk and the loans
// window it also runs the reservation step that follows a successful return. A return closes the
// loan, so each case needs a fresh seed first. Due dates, fines and holds are exact because the
// base fixture fixes the clock. Returns by quantity use a seed of their own, after the data module
// is switched to lending quantities.
enum class Caller { Desk, LoansWindow, Audit, KitForcedReturn };

class CheckInTest : public CirculationTest {
protected:
    void SetUp() override
    {
        CirculationTest::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so without this check the
        // settings below would be written to a dm that may not be ready.
        if (HasFatalFailure())
            return;
        dm->UseBaskets = true;
        dm->UseFines = true;
        dm->FineType = 1; // per day
        // Three days late gives 3 * 0.5 = 1.50, stored as the negative amount -1.50.
        dm->FineAmount = 0.5;
    }
    // Borrowers 1 and 2, item 10 with unit 100 (barcode I100) lent to 1 as
    // the only member of kit 7, due `due` days from today; borrower 2 waits
    // for the item (reservation 50, 4 days' hold) and has an expired one (51).
    void lentKitMember(int due)
    {
        // Runs once per case. Most read-backs have no WHERE, so rows left from the previous case
        // would be counted again.
        empty();
        sql("INSERT INTO BORROWERS (BOR_IDNO, BARCODE, NAME) VALUES (1, 'B1', 'ANN')");
        sql("INSERT INTO BORROWERS (BOR_IDNO, BARCODE, NAME) VALUES (2, 'B2', 'BOB')");
        sql("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (10, 'DRILL')");
        // The kit starts as loaned, so a NULL in LOANED afterwards can only come from the return.
        sql("INSERT INTO KITS (KIT_ID, KIT_NAME, KIT_BARCODE, LOANED) VALUES (7, 'Case', 'K7', 'Y')");
        sql("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED, KIT_ID, KIT_ID_LOAN) VALUES (100, 10, 'I100', "
            "'Y', 7, 7)");
        sql(QStringLiteral(
                "INSERT INTO LOAN (ID, ITEM_ID, ITEM_IDNO, BOR_IDNO, I_BARCODE, LOANDATE, DUEDATE, "
                "NOTES, KIT_ID) VALUES (1, 100, 10, 1, 'I100', %1, %2, 'lent', 7)")
                .arg(day(-10), day(due)));
        // AVAILABLEFROM and RESERVEDUNTIL stay NULL, which makes 50 a waiting reservation.
        // Activated on 5 March with 4 days' hold, it gets 5 March and 9 March.
        sql(QStringLiteral(
                "INSERT INTO RESERVE (ID, IDNO, BOR_IDNO, RESERVEDON, RESERVEDFOR) VALUES (50, 10, 2, "
                "%1, 4)")
                .arg(day(-1)));
        // Reserved earlier than 50 for the same item, so a rule that went by RESERVEDON alone
        // would give the unit to this one.
        sql(QStringLiteral("INSERT INTO RESERVE (ID, IDNO, BOR_IDNO, RESERVEDON, RESERVEDUNTIL, RESERVEDFOR) "
                           "VALUES (51, 10, 2, %1, %2, 4)")
                .arg(day(-9), day(-2)));
    }
    // Loan 1 of unit 100 returned the way the caller returns it.
    TCheckInResult returnAs(Caller c)
    {
        TCheckInRequest r;
        r.BorIdno = QStringLiteral("1");
        r.ItemId = QStringLiteral("100");
        r.ItemIdno = QStringLiteral("10");
        switch (c) {
        case Caller::Desk: {
            r.ItemBarcode = QStringLiteral("I100");
            r.FineItemTypeGiven = !dm->FineItemField.isEmpty();
            const TCheckInResult res = CheckIn(*dm, r);
            // A failed return frees no unit, so no hold may be placed then.
            if (res.Ok) {
                // The desk's read of the item's reservations, the unit back on the shelf.
                dm->ExecQuery3(
                    QStringLiteral("SELECT * FROM RESERVE WHERE IDNO = 10 AND (RESERVEDUNTIL IS NULL "
                                   "OR RESERVEDUNTIL >= %1) ORDER BY RESERVEDON, ID")
                        .arg(day(0)));
                // One unit came back, hence the 1. The query has passed reservation 50, whose
                // RESERVEDUNTIL is NULL, and left out 51, which ended two days ago.
                ApplyReservationHolds(*dm, dm->ClientDataSet3, 1);
            }
            return res;
        }
        case Caller::LoansWindow: {
            TCheckInRequest w;
            TCheckInResult res;
            // The request is built from the loan ID alone. On refusal the default result goes back
            // with just its Error filled, which the second return in the test relies on.
            if (!LoanCheckInRequest(*dm, QStringLiteral("1"), w, &res.Error))
                return res;
            res = CheckIn(*dm, w);
            // No count of free units is passed here, unlike on the desk path, yet both paths must
            // leave the same hold.
            if (res.Ok)
                ReactivateItemReservations(*dm, w.ItemIdno);
            return res;
        }
        case Caller::Audit:
            // The audit names the loan itself and runs no reservation step, so reservation 50 is
            // still waiting afterwards.
            r.LoanId = QStringLiteral("1");
            r.LogNote = QStringLiteral("Audit Check In");
            r.ChargeFine = false;
            return CheckIn(*dm, r);
        case Caller::KitForcedReturn:
            r.LoanId = QStringLiteral("1");
            r.Whole = true;
            // Replaces the loan's note 'lent'. The other callers leave SetNotes alone and the old
            // note survives.
            r.SetNotes = true;
            r.Notes = QStringLiteral("fixed return");
            r.LogNote = QStringLiteral("Forced Return");
            r.ChargeFine = false;
            // Keeps KITS.LOANED at 'Y', although the unit itself still loses its KIT_ID_LOAN.
            r.ReleaseKit = false;
            return CheckIn(*dm, r);
        }
        return {};
    }
    // The amount becomes whole cents in SQL, so the comparison is on plain text and free of
    // decimal formatting: -1.50 reads as -150.
    QStringList fines()
    {
        return column("SELECT CAST(AMOUNT * 100 AS INTEGER) || '|' || WHAT || '|' || NOTE FROM FINES");
    }
};

} // namespace

// The desk and the loans window must leave the same rows as each other, and lateness may change
// nothing but the fine.
TEST_F(CheckInTest, EachCallersOptionsWriteTheirRows)
{
    const QStringList fined{"-150|fine|overdue item: I100"}; // 3 days late at 0.50
    const QString held = QStringLiteral("50:%1:%2").arg(iso(0), iso(4)), waiting = QStringLiteral("50:-:-");
    struct Case {
        const char *what;
        Caller caller;
        int due;
        QStringList fines;
        const char *kit; // KITS.LOANED, "-" when released
        const char *log; // the LOG row's note, "" for none
        const char *notes;
        QString reservation;
    } cases[] = {
        {"desk, late", Caller::Desk, -3, fined, "-", "", "lent", held},
        {"desk, on time", Caller::Desk, 5, {}, "-", "", "lent", held},
        {"loans window, late", Caller::LoansWindow, -3, fined, "-", "", "lent", held},
        {"loans window, on time", Caller::LoansWindow, 5, {}, "-", "", "lent", held},
        {"audit, late: no fine", Caller::Audit, -3, {}, "-", "Audit Check In", "lent", waiting},
        {"forced return, late: no fine",
         Caller::KitForcedReturn,
         -3,
         {},
         "Y",
         "Forced Return",
         "fixed return",
         waiting},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        lentKitMember(c.due);
        const TCheckInResult r = returnAs(c.caller);
        ASSERT_TRUE(r.Ok) << r.Error.toStdString();
        EXPECT_EQ(r.Returned, 1);
        // 1.5 and 0.5 are exact in binary, so plain equality on the double holds.
        EXPECT_EQ(r.Fine, c.fines.isEmpty() ? 0.0 : -1.5);
        // Date and time must come from the test clock, which stands at noon.
        EXPECT_EQ(column("SELECT RETURNDATE || ' ' || RETURNTIME || '|' || NOTES FROM LOAN WHERE ID = 1"),
                  QStringList{iso(0) + QStringLiteral(" 12:00|") + QLatin1String(c.notes)});
        EXPECT_EQ(column("SELECT LOANED || '|' || COALESCE(KIT_ID_LOAN, 0) FROM ITEMS"), QStringList{"N|0"});
        EXPECT_EQ(fines(), c.fines);
        EXPECT_EQ(column("SELECT COALESCE(LOANED, '-') FROM KITS"), QStringList{c.kit});
        const QStringList log = column("SELECT NOTES FROM LOG WHERE OPERATION = 'Check In'");
        // An empty note is an empty string and not a null pointer, so its first character decides.
        if (*c.log) {
            // Fatal, because first() must not be called on an empty list.
            ASSERT_EQ(log.size(), 1);
            EXPECT_TRUE(log.first().contains(QLatin1String(c.log))) << log.first().toStdString();
        } else {
            EXPECT_TRUE(log.isEmpty());
        }
        // The one activation rule: the waiting reservation holds the unit,
        // the expired one is neither held nor deleted.
        EXPECT_EQ(column("SELECT ID || ':' || COALESCE(CAST(AVAILABLEFROM AS VARCHAR(10)), '-') || ':' || "
                         "COALESCE(CAST(RESERVEDUNTIL AS VARCHAR(10)), '-') FROM RESERVE ORDER BY ID"),
                  (QStringList{c.reservation, QStringLiteral("51:-:") + iso(-2)}));

        // The same return again finds no open loan and writes nothing.
        const TCheckInResult again = returnAs(c.caller);
        EXPECT_FALSE(again.Ok);
        EXPECT_FALSE(again.Error.isEmpty());
        EXPECT_EQ(fines(), c.fines);
        // Counts the whole LOG and not just 'Check In' rows, so an extra row of another operation
        // would show as well.
        EXPECT_EQ(column("SELECT COUNT(*) FROM LOG"), QStringList{QString::number(*c.log ? 1 : 0)});
    }
}

// Both refusals come while the request is built, before CheckIn is reached, and an unknown loan
// gets another text than a closed one.
TEST_F(CheckInTest, LoanRequestNamesWhyThereIsNothingToReturn)
{
    lentKitMember(5);
    TCheckInRequest r;
    QString error;
    EXPECT_FALSE(LoanCheckInRequest(*dm, QStringLiteral("99"), r, &error));
    EXPECT_EQ(error, QStringLiteral("The loan is no longer in the list of loans."));
    // The unit still says LOANED 'Y' here, so the refusal follows the loan row and not the unit.
    sql("UPDATE LOAN SET RETURNDATE = CURRENT_DATE WHERE ID = 1");
    EXPECT_FALSE(LoanCheckInRequest(*dm, QStringLiteral("1"), r, &error));
    EXPECT_EQ(error, QStringLiteral("The item of this loan has been returned already."));
}

TEST_F(CheckInTest, QuantitiesPartOrWholeFromTheOldestLoanOn)
{
    // Unit 100: 10 in stock, 5 out on loan 1 (2, late) and loan 2 (3, on time).
    auto library = [this] {
        empty();
        sql("INSERT INTO BORROWERS (BOR_IDNO, BARCODE, NAME) VALUES (1, 'B1', 'ANN')");
        sql("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (10, 'SCREWS')");
        // LOANED_QTY must match what the two loans have open, 2 + 3 = 5. LOANED is 'N' even with
        // units out, and stays so after each return.
        sql("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED, ITEM_TYPE, TOTAL_QTY, LOANED_QTY) "
            "VALUES (100, 10, 'I100', 'N', 'INVENTORY', 10, 5)");
        // Both loans have the same LOANDATE, so the expected order has to come from the due date
        // or the ID; loan 1 is first by either.
        for (int id : {1, 2})
            sql(QStringLiteral(
                    "INSERT INTO LOAN (ID, ITEM_ID, ITEM_IDNO, BOR_IDNO, I_BARCODE, LOANDATE, DUEDATE, "
                    "OUT_QTY, IN_QTY, ITEM_TYPE) VALUES (%1, 100, 10, 1, 'I100', %2, %3, %4, 0, "
                    "'INVENTORY')")
                    .arg(id)
                    .arg(day(-10), day(id == 1 ? -3 : 5))
                    .arg(id == 1 ? 2 : 3));
    };
    // A library lending quantities, where a unit may be out on several loans.
    const QString was = column("SELECT COALESCE(USE_QTY, '') FROM OPTIONS").value(0);
    sql("UPDATE OPTIONS SET USE_QTY = 'Y'");
    // OPTIONS is not among the tables that empty() clears. The guard puts the old value back even
    // when an ASSERT leaves the test early.
    const auto restore =
        qScopeGuard([&] { sql(QStringLiteral("UPDATE OPTIONS SET USE_QTY = '%1'").arg(was)); });
    dm->UseQuantity = true;
    dm->SetMainFields();
    // Names no loan, so CheckIn spreads the quantity over the borrower's open loans of the unit.
    auto units = [](int qty) {
        TCheckInRequest r;
        r.BorIdno = QStringLiteral("1");
        r.ItemId = QStringLiteral("100");
        r.ItemIdno = QStringLiteral("10");
        r.Qty = qty;
        return r;
    };
    auto desk = [&](int qty) { return CheckIn(*dm, units(qty)); };
    struct Case {
        const char *what;
        // A function and not a result, so that the return runs after library() has seeded the case
        // and not while the table is built.
        std::function<TCheckInResult()> giveBack;
        QStringList loans; // ID:IN_QTY:open or closed
        // For the desk, returned + surplus is the quantity handed in: six units are 5 returned and
        // 1 left over. loanedQty is 5 - returned.
        int loanedQty, returned, surplus, finesWritten;
    } cases[] = {
        {"desk, one of the late loan", [&] { return desk(1); }, {"1:1:open", "2:0:open"}, 4, 1, 0, 1},
        {"desk, three: surplus to loan 2", [&] { return desk(3); }, {"1:2:closed", "2:1:open"}, 2, 3, 0, 1},
        {"desk, six: one finds no loan", [&] { return desk(6); }, {"1:2:closed", "2:3:closed"}, 0, 5, 1, 1},
        {"loans window, the whole on-time loan",
         [&] {
             TCheckInRequest r;
             // No quantity is set by hand: the request made for loan 2 covers its 3 units, and the
             // older loan 1 stays untouched.
             EXPECT_TRUE(LoanCheckInRequest(*dm, QStringLiteral("2"), r));
             return CheckIn(*dm, r);
         },
         {"1:0:open", "2:3:closed"},
         2,
         3,
         0,
         0},
        {"audit, one of the late loan without a fine",
         [&] {
             TCheckInRequest r = units(1);
             // With a loan named, the row counts equal those of the desk's single unit; just the
             // fine is missing.
             r.LoanId = QStringLiteral("1");
             r.ChargeFine = false;
             return CheckIn(*dm, r);
         },
         {"1:1:open", "2:0:open"},
         4,
         1,
         0,
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        library();
        const TCheckInResult r = c.giveBack();
        ASSERT_TRUE(r.Ok) << r.Error.toStdString();
        EXPECT_EQ(r.Returned, c.returned);
        EXPECT_EQ(r.SurplusLeft, c.surplus);
        EXPECT_EQ(column("SELECT ID || ':' || IN_QTY || ':' || "
                         "TRIM(IIF(RETURNDATE IS NULL, 'open', 'closed')) FROM LOAN ORDER BY ID"),
                  c.loans);
        EXPECT_EQ(column("SELECT LOANED_QTY || '|' || LOANED FROM ITEMS"),
                  QStringList{QString::number(c.loanedQty) + QStringLiteral("|N")});
        // Fines go by late loan and not by unit: three units over both loans still write one row,
        // for loan 1.
        EXPECT_EQ(fines().size(), c.finesWritten);
    }
}
