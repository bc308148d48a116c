// Schedules' next dates, the due-date searches against the server's
// calendar, and the maintenance and calibration history window.
#include "Clock.h"
#include "Maintenance.h"
#include "MaintenanceHistory.h"
#include "test_lost_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QTemporaryDir>

// Checks upkeep planning from bare date arithmetic up to the window that lists past work. The
// table test passes in its own today and needs no database, while the tests on the MaintTest
// fixture start from the freshly seeded units 101, 102 and 201. Search conditions are SQL text, so
// they are judged by the rows they bring back, either from ITEMS or from a one-row select on a
// fixed date. The certificate test works on files it creates in temporary folders.
TEST(NextScheduledDate, Table)
{
    // Fixed so that the rows can be worked out by hand. A daily schedule of 5 with its last
    // service on 22 July falls on 27 July, already past, so the answer is today. Monthly days are
    // not moved up like this: the service missed in February 2020 keeps its old date.
    const QDate today(2025, 8, 1); // a Friday
    // An empty QDate means no service, no start date or, in next, no date to plan. The day text of
    // skYearly is a step in months, counted from the start date itself: 31 January plus 6 months
    // is 31 July, not after today, and plus 7 is 31 August. Stepping on from the shortened 28
    // February would lose the 31st.
    struct Case {
        int kind;
        const char *day;
        QDate last, start, next;
    } cases[] = {
        {skDaily, "5", today.addDays(-10), {}, today},
        {skDaily, "5", {}, {}, today.addDays(5)},
        {skDaily, "0", {}, {}, {}},
        {skWeekly, "2;", QDate(2024, 1, 1), {}, QDate(2025, 8, 4)}, // Monday, never before today
        {skWeekly, "", {}, {}, {}},
        {skMonthly, "1;14;30", QDate(2025, 8, 20), {}, QDate(2025, 8, 30)},
        {skMonthly, "31", QDate(2025, 9, 1), {}, QDate(2025, 9, 30)},  // the month's last day
        {skMonthly, "14", QDate(2020, 1, 14), {}, QDate(2020, 2, 14)}, // an old service: missed
        {skMonthly, "1;14", QDate(2024, 1, 31), {}, QDate(2024, 2, 1)},
        {skMonthly, "14", {}, {}, QDate(2025, 8, 14)}, // no service yet: from today
        {skMonthly, "0;32;x", {}, {}, {}},
        {skYearly, "1", {}, QDate(2025, 1, 31), QDate(2025, 8, 31)}, // monthly from 31 January
        {skYearly, "1", {}, QDate(2025, 5, 31), QDate(2025, 8, 31)},
        {skYearly, "12", {}, QDate(2024, 2, 29), QDate(2026, 2, 28)}, // yearly from 29 February
        {skYearly, "12", {}, QDate(1990, 6, 15), QDate(2026, 6, 15)}, // old start date
        {skYearly, "9", {}, QDate(2025, 6, 15), QDate(2026, 3, 15)},
        {skYearly, "12", {}, QDate(2026, 1, 10), QDate(2026, 1, 10)},
        {skYearly, "0", {}, QDate(2025, 6, 15), {}},
        {skYearly, "12", {}, {}, {}},
        {skNone, "", {}, {}, {}},
    };
    // The rows have no names, so the failure text carries the inputs that tell them apart.
    for (const Case &c : cases)
        EXPECT_EQ(NextScheduledDate(c.kind, c.day, c.last, c.start, today), c.next)
            << c.kind << " " << c.day << " " << c.last.toString(Qt::ISODate).toStdString() << " "
            << c.start.toString(Qt::ISODate).toStdString();
    // Yearly steps never land on or before today.
    EXPECT_EQ(NextScheduledDate(skYearly, "12", {}, QDate(2024, 8, 1), today), QDate(2026, 8, 1));
}

using MaintTest = InventoryTest;

// Expected offsets are computed from the current day, so the test does not depend on the weekday
// or the day of the month it runs on.
TEST_F(MaintTest, SearchChoicesAgainstDatesRelativeToToday)
{
    // Taken from the server because the conditions compare with its CURRENT_DATE; the local clock
    // could be on another day.
    const QDate today =
        QDate::fromString(value("SELECT CAST(CURRENT_DATE AS VARCHAR(10)) FROM RDB$DATABASE"), Qt::ISODate);
    ASSERT_TRUE(today.isValid());
    // Qt counts Monday as 1. On a Wednesday sinceMonday is 2 and next Monday is 5 days ahead; on a
    // Monday it is 7 days ahead, not today.
    const int sinceMonday = today.dayOfWeek() - 1;
    const QDate nextMonday = today.addDays(7 - sinceMonday);
    // Must stay in ascending order: the position gives the unit's ID, and found() returns offsets
    // in ID order for a direct comparison.
    const QList<int> offsets{-1, 0, 1, 3, 6, 7, 8, 13, 14, 20, 40};
    for (int i = 0; i < offsets.size(); ++i)
        sql(QStringLiteral("INSERT INTO ITEMS (ID, IDNO, MAINT_NEXT) VALUES (%1, 2, '%2')")
                .arg(700 + i)
                .arg(today.addDays(offsets[i]).toString(Qt::ISODate)));
    // Turns the IDs found back into day offsets, so ID 705 reads as 8. The limit of 700 keeps the
    // fixture's own units out.
    auto found = [&](int choice, int n = 0) {
        QList<int> out;
        for (const QString &id : column("SELECT A.ID FROM ITEMS A WHERE A.ID >= 700 AND " +
                                        UpkeepSearchCondition(choice, "MAINT_NEXT", n) + " ORDER BY A.ID"))
            out << offsets[id.toInt() - 700];
        return out;
    };
    // Applies a plain date rule to the same offsets, as a second reckoning independent of the SQL.
    auto expected = [&](auto pred) {
        QList<int> out;
        for (int o : offsets)
            if (pred(today.addDays(o)))
                out << o;
        return out;
    };
    EXPECT_EQ(found(1), offsets);
    // Choice 2 finds units without a date. Those are the fixture's three, which found() would
    // leave out, so the query is written in full here.
    EXPECT_EQ(column("SELECT A.ID FROM ITEMS A WHERE " + UpkeepSearchCondition(2, "MAINT_NEXT", 0)).size(),
              3);
    EXPECT_EQ(found(3), QList<int>{-1});
    // This week starts at today, not at Monday: yesterday is left out even when it belongs to the
    // same week.
    EXPECT_EQ(found(4), expected([&](QDate d) { return d >= today && d < nextMonday; }));
    EXPECT_EQ(found(5), expected([&](QDate d) { return d >= nextMonday && d < nextMonday.addDays(7); }));
    EXPECT_EQ(found(6), expected([&](QDate d) {
                  return d >= today && d.month() == today.month() && d.year() == today.year();
              }));
    // addMonths shortens the day where it has to, so 31 January gives the end of February and the
    // month is still the next one.
    const QDate nm = today.addMonths(1);
    EXPECT_EQ(found(7), expected([&](QDate d) { return d.month() == nm.month() && d.year() == nm.year(); }));
    // Today counts as the first of the n days: with 7, offsets 0 to 6 match and 7 does not. With 0
    // the range is empty.
    EXPECT_EQ(found(8, 7), (QList<int>{0, 1, 3, 6}));
    EXPECT_EQ(found(8, 0), QList<int>{});
    // The limit itself is excluded, so 13 does not match and 14 is the first that does.
    EXPECT_EQ(found(9, 13), (QList<int>{14, 20, 40}));
    EXPECT_EQ(found(10), QList<int>{1});
    EXPECT_TRUE(UpkeepSearchCondition(0, "MAINT_NEXT", 0).isEmpty());
}

TEST_F(MaintTest, WeekRangesHoldAcrossNewYear)
{
    // The server's CURRENT_DATE cannot be moved; the same text on a fixed date can.
    const QString thisWeek = UpkeepSearchCondition(4, "D", 0).replace("CURRENT_DATE", "DATE '2025-12-31'");
    const QString nextWeek = UpkeepSearchCondition(5, "D", 0).replace("CURRENT_DATE", "DATE '2025-12-31'");
    // Selects a single date as column D of a table aliased A, the alias the search test uses too,
    // so the count is 1 if the condition holds and 0 if not.
    auto hits = [&](const QString &cond, const char *d) {
        return count(
            QStringLiteral("SELECT A.D FROM (SELECT CAST('%1' AS DATE) AS D FROM RDB$DATABASE) A WHERE ")
                .arg(d) +
            cond);
    };
    // 31 December 2025 is a Wednesday. Its week runs to Sunday 4 January, and the next one from 5
    // to 11 January.
    EXPECT_EQ(hits(thisWeek, "2026-01-04"), 1); // Sunday of the same week
    EXPECT_EQ(hits(thisWeek, "2026-01-05"), 0);
    EXPECT_EQ(hits(nextWeek, "2026-01-05"), 1);
    EXPECT_EQ(hits(nextWeek, "2026-01-11"), 1);
    EXPECT_EQ(hits(nextWeek, "2026-01-12"), 0);
}

TEST_F(MaintTest, SchedulesAndNextDatesAreWrittenOrRefused)
{
    // Without a last service the daily step counts from today, which makes the expected date today
    // plus 5.
    sql("UPDATE ITEMS SET MAINT_LAST=NULL");
    ASSERT_TRUE(ApplySchedule(false, {101, 102}, skDaily, "5", {}));
    const QString in5 = Clock::today().addDays(5).toString(Qt::ISODate);
    // The three parts are joined in SQL, where one NULL makes the whole text NULL, so a column
    // left unwritten fails the comparison.
    EXPECT_EQ(column("SELECT CAST(MAINT_NEXT AS VARCHAR(10)) || '|' || MAINT_TYPE || '|' || MAINT_DAY FROM "
                     "ITEMS WHERE IDNO=1"),
              (QStringList{in5 + "|1|5", in5 + "|1|5"}));
    {
        // A yearly schedule has nothing to count from without a start date, so it is refused with
        // a message.
        DialogScript s;
        s.expect("start date");
        EXPECT_FALSE(ApplySchedule(true, {101}, skYearly, "12", {}));
    }
    {
        DialogScript s;
        s.expect("is not a date");
        EXPECT_FALSE(SetNextUpkeepDate(false, {101}, "someday"));
    }
    // The refused text left the earlier date in place. An empty text, by contrast, is accepted and
    // clears it.
    EXPECT_EQ(value("SELECT CAST(MAINT_NEXT AS VARCHAR(10)) FROM ITEMS WHERE ID=101"), in5);
    EXPECT_TRUE(SetNextUpkeepDate(false, {101}, ""));
    EXPECT_EQ(value("SELECT CAST(MAINT_NEXT AS VARCHAR(10)) FROM ITEMS WHERE ID=101"), "<null>");
}

TEST(CertificateLink, OnlyDocumentsInsideTheFolders)
{
    QTemporaryDir root, outside;
    // Creates the file and returns its path, so a refusal below is not due to a file that does not
    // exist.
    auto make = [](const QString &p, bool exec = false) {
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write("x");
        f.close();
        if (exec)
            f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        return p;
    };
    const QStringList folders{root.path()};
    EXPECT_TRUE(CertificateLinkAllowed(make(root.filePath("cert.pdf")), folders));
    EXPECT_FALSE(CertificateLinkAllowed(make(root.filePath("run.sh")), folders));
    // The same extension as the accepted file; only the execute permission differs.
    EXPECT_FALSE(CertificateLinkAllowed(make(root.filePath("x.pdf"), true), folders));
    EXPECT_FALSE(CertificateLinkAllowed(make(outside.filePath("cert.pdf")), folders));
    EXPECT_FALSE(CertificateLinkAllowed(root.filePath("missing.pdf"), folders));
    // The text begins with the allowed folder but resolves to the outside file created just above,
    // so comparing the start of the path would not be enough.
    EXPECT_FALSE(CertificateLinkAllowed(
        root.filePath("../") + QFileInfo(outside.path()).fileName() + "/cert.pdf", folders));
}

TEST_F(MaintTest, HistoryWindowModesNewestFirstOneUnitAndSearchesOfTheMode)
{
    // Rows 1 and 2 belong to the calibration mode, 3 and 4 to maintenance. Row 5, with a NULL
    // type, appears in neither list.
    for (const char *row : {"(1, 101, 'CALIBRATION')", "(2, 102, 'CALIBRATION')", "(3, 101, 'Oil')",
                            "(4, 102, '')", "(5, 101, NULL)"})
        sql(QStringLiteral("INSERT INTO MAIN_CAL (MAIN_CAL_ID, ITEM_ID, MAINT_TYPE) VALUES ") + row);
    dm->SaveFilter("MAIN_CAL_ID > 1", "CALIBRATION", "Recent calibrations");
    for (bool cal : {false, true}) {
        TMainCaliForm w;
        // The mode is set before the window is shown, and the timer's handler is then called
        // directly so that the rows are loaded without waiting.
        w.IsCalibration = cal;
        w.show();
        w.List->Timer1Timer();
        QStringList ids;
        for (w.List->Rows->First(); !w.List->Rows->Eof(); w.List->Rows->Next())
            ids << w.List->Rows->FieldByName("MAIN_CAL_ID")->AsString();
        EXPECT_EQ(ids, cal ? QStringList({"2", "1"}) : QStringList({"4", "3"}));
        EXPECT_EQ(w.windowTitle(), cal ? "CALIBRATION HISTORY Table" : "MAINTENANCE HISTORY Table");
        EXPECT_EQ(w.List->Spec.Category, cal ? "CALIBRATION" : "MAINTENANCE");
        // The filter was saved under CALIBRATION, so only that mode offers it.
        EXPECT_EQ(w.List->LoadFilterCB->findText("Recent calibrations") >= 0, cal);
        EXPECT_EQ(w.List->FieldFindCB->findText("MAINT_TYPE") >= 0, !cal);
    }
    // Unit 101 has rows 1, 3 and 5, of which the default maintenance mode shows just row 3.
    // Deleting all displayed rows must therefore leave the unit's calibration, row 1, alone.
    TMainCaliForm one;
    one.ItemId = "101";
    one.show();
    one.List->Timer1Timer();
    EXPECT_EQ(one.List->Rows->RecordCount(), 1);
    {
        DialogScript s;
        s.answer(mrYes, "DELETE ALL displayed");
        one.BitBtn26Click();
    }
    EXPECT_EQ(column("SELECT MAIN_CAL_ID FROM MAIN_CAL ORDER BY 1"), (QStringList{"1", "2", "4", "5"}));
    EXPECT_EQ(one.List->StatusLabel->text(), "All Records deleted.");
}
