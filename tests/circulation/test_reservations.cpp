// The one rule that holds reserved copies: the rule itself, and the desk's
// holds over a data set whose columns are found by name.
#include "CirculationFixture.h"
#include "LoanCommands.h"
#include "RenewReserve.h"

TEST(Activation, RuleForOneItem)
{
    const QDate t(2025, 3, 5);
    struct Case {
        const char *what;
        int units;
        QList<TReservation> res;
        QList<TActivationChange> want;
    } cases[] = {
        {"first of two waiting gets the free unit",
         1,
         {{"1", t.addDays(-1), {}, {}, 3}, {"2", t.addDays(-1), {}, {}, 3}},
         {{"1", t, t.addDays(3)}}},
        {"an active one keeps its dates and its unit; tomorrow's is cleared",
         1,
         {{"1", t.addDays(-2), t.addDays(-2), t.addDays(1), 3},
          {"2", t.addDays(1), t.addDays(1), t.addDays(4), 3}},
         {{"2", {}, {}}}},
        {"a far future one is not activated but takes the unit",
         1,
         {{"1", t.addDays(10), {}, {}, 3}, {"2", t, {}, {}, 3}},
         {}},
        {"a near future one is held from its start",
         2,
         {{"1", t.addDays(2), {}, {}, 3}},
         {{"1", t.addDays(2), t.addDays(5)}}},
        {"no unit: a started inactive one is left alone", 0, {{"1", t.addDays(-1), {}, {}, 3}}, {}},
    };
    for (const Case &c : cases) {
        const QList<TActivationChange> got = ActivationChanges(c.units, c.res, t);
        ASSERT_EQ(got.size(), c.want.size()) << c.what;
        for (int i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].Id, c.want[i].Id) << c.what;
            EXPECT_EQ(got[i].AvailableFrom, c.want[i].AvailableFrom) << c.what;
            EXPECT_EQ(got[i].ReservedUntil, c.want[i].ReservedUntil) << c.what;
        }
    }
}

TEST_F(CirculationTest, DeskHoldsReadTheReservationsByColumnName)
{
    // 60 waits with a 4 days' hold, 61 came later; one copy is free.
    sql(QStringLiteral(
            "INSERT INTO RESERVE (ID, IDNO, BOR_IDNO, RESERVEDON, RESERVEDFOR, NOTES) VALUES (60, 10, 1, "
            "%1, 4, 'first')")
            .arg(day(-2)));
    sql(QStringLiteral(
            "INSERT INTO RESERVE (ID, IDNO, BOR_IDNO, RESERVEDON, RESERVEDFOR) VALUES (61, 10, 2, %1, 9)")
            .arg(day(-1)));
    // Columns in another order than the table's.
    dm->ExecQuery3(
        "SELECT NOTES, RESERVEDUNTIL, RESERVEDFOR, AVAILABLEFROM, KIT_ID, IDNO, RESERVEDON, BOR_IDNO, ID "
        "FROM RESERVE WHERE IDNO = 10 ORDER BY RESERVEDON, ID");
    TClientDataSet *ds = dm->ClientDataSet3;
    EXPECT_EQ(ApplyReservationHolds(*dm, ds, 1), 1);
    const QString until = iso(4);
    EXPECT_EQ(column("SELECT ID || ':' || COALESCE(CAST(AVAILABLEFROM AS VARCHAR(10)), '-') || ':' || "
                     "COALESCE(CAST(RESERVEDUNTIL AS VARCHAR(10)), '-') FROM RESERVE ORDER BY ID"),
              (QStringList{QStringLiteral("60:%1:%2").arg(iso(0), until), "61:-:-"}));
    // The data set shows what was written, at its first row.
    EXPECT_EQ(ds->FieldByName("ID")->AsString(), QStringLiteral("60"));
    EXPECT_EQ(ds->FieldByName("AVAILABLEFROM")->AsDate(), Today);
    EXPECT_EQ(ds->FieldByName("RESERVEDUNTIL")->AsDate(), Today.addDays(4));
    EXPECT_EQ(ds->FieldByName("NOTES")->AsString(), QStringLiteral("first"));
    // Nothing left to change: a second pass writes nothing.
    EXPECT_EQ(ApplyReservationHolds(*dm, ds, 1), 0);
}
