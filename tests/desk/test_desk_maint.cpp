// Maintenance and calibration at the desk (the next-date rule, the record
// dialog, the return's copy row and history row) and the kit dialog with
// its per-member quantities, against a real library.
#include "CheckOut.h"
#include "DatePicker.h"
#include "DeskFixture.h"
#include "DeskWindow.h"
#include "KitDialog.h"
#include "MaintenanceRecordDialog.h"
#include "TdmFixture.h"
#include "Upkeep.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

// Checks the next-date calculation as a plain table, then drives the desk window and the kit
// dialog through whole loans and returns and reads the result back with SQL. The desk tests follow
// one path: put a unit in the library, fix the clock, open a mode, scan the technician and the
// unit, then call the timer handler that brings up the record dialog. A dialog script has to be in
// place before that call, since it answers the dialog. The return is then written by a second
// timer handler or by the action button. Kit tests build on the same fixture and its base number.
TEST(NextUpkeepAtReturn, Table)
{
    using N = TNextUpkeep;
    // A default QDate is invalid and stands here for a date the copy doesn't have.
    const QDate none;
    struct Case {
        const char *what;
        // The kind picks the rule. Daily, weekly, monthly and yearly schedules can set or clear a
        // date; kind 0 and the out-of-range kind 5 leave the stored one as it is.
        int kind;
        // Read according to the kind: a count of days, a list of weekdays (2 is Monday), a list of
        // days of the month, or a count of months. List entries that are out of range or not
        // numeric are skipped, so "40;x;7" acts as "7"; a list with nothing usable, such as "0;9",
        // clears the date.
        const char *param;
        // Days count from last, or from today without it: 1 March + 30 is 31 March. A result
        // already passed becomes tomorrow, so 1 January + 30 with today 10 March gives 11 March.
        // Months count from next, then start, then today: 10 November + 6 gives 10 May. A next
        // date well ahead is kept, as with 25 March seen from 5 March.
        QDate last, next, start, today;
        // Set carries the new date, while Clear and Keep carry none. Clear and Keep must not be
        // mixed up: "months 0" drops an existing next date, but "NEXT 40 days ahead" leaves it
        // standing.
        N expect;
    } cases[] = {
        {"days", skDaily, "30", {2025, 3, 1}, none, none, {2025, 3, 10}, {N::Set, {2025, 3, 31}}},
        {"days, passed", skDaily, "30", {2025, 1, 1}, none, none, {2025, 3, 10}, {N::Set, {2025, 3, 11}}},
        {"days, no last", skDaily, "5", none, none, none, {2025, 3, 10}, {N::Set, {2025, 3, 15}}},
        {"days 0", skDaily, "0", {2025, 3, 1}, {2025, 4, 1}, none, {2025, 3, 10}, {N::Clear, {}}},
        {"days abc", skDaily, "abc", {2025, 3, 1}, {2025, 4, 1}, none, {2025, 3, 10}, {N::Clear, {}}},
        // 10 March 2025 is a Monday.
        {"Mondays", skWeekly, "2;", {2025, 3, 3}, none, none, {2025, 3, 10}, {N::Set, {2025, 3, 17}}},
        {"no weekday", skWeekly, "0;9", {2025, 3, 3}, none, none, {2025, 3, 10}, {N::Clear, {}}},
        {"1;15 from LAST",
         skMonthly,
         "1;15",
         {2025, 3, 3},
         none,
         none,
         {2025, 3, 5},
         {N::Set, {2025, 3, 15}}},
        {"1;15 next month",
         skMonthly,
         "1;15",
         {2025, 3, 3},
         none,
         none,
         {2025, 3, 20},
         {N::Set, {2025, 4, 1}}},
        {"after NEXT",
         skMonthly,
         "1;15",
         {2025, 3, 3},
         {2025, 3, 12},
         none,
         {2025, 3, 5},
         {N::Set, {2025, 3, 15}}},
        {"NEXT far", skMonthly, "1;15", {2025, 3, 3}, {2025, 3, 25}, none, {2025, 3, 5}, {N::Keep, {}}},
        {"31st in April", skMonthly, "31", {2025, 4, 4}, none, none, {2025, 4, 4}, {N::Clear, {}}},
        {"only the 7th", skMonthly, "40;x;7", {2025, 3, 3}, none, none, {2025, 3, 5}, {N::Set, {2025, 3, 7}}},
        {"months carry", skYearly, "6", none, {2025, 11, 10}, none, {2025, 11, 1}, {N::Set, {2026, 5, 10}}},
        {"from start", skYearly, "6", none, none, {2025, 1, 15}, {2025, 3, 10}, {N::Set, {2025, 7, 15}}},
        {"NEXT 40 days ahead", skYearly, "6", none, {2025, 4, 19}, none, {2025, 3, 10}, {N::Keep, {}}},
        // A day the target month lacks is its last day; no base is today; N <= 0 clears.
        {"31 January + 1", skYearly, "1", none, {2025, 1, 31}, none, {2025, 1, 20}, {N::Set, {2025, 2, 28}}},
        {"no base", skYearly, "2", none, none, none, {2025, 3, 10}, {N::Set, {2025, 5, 10}}},
        {"months 0", skYearly, "0", none, {2025, 3, 20}, none, {2025, 3, 10}, {N::Clear, {}}},
        {"kind 0", skNone, "5", {2025, 3, 1}, {2025, 3, 2}, none, {2025, 3, 10}, {N::Keep, {}}},
        {"kind 5", 5, "5", {2025, 3, 1}, {2025, 3, 2}, none, {2025, 3, 10}, {N::Keep, {}}},
    };
    for (const Case &c : cases) {
        const N got = NextUpkeepAtReturn(c.kind, QLatin1String(c.param), c.last, c.next, c.start, c.today);
        // The failing row is named together with the action and date that came back, because the
        // loop goes on after a mismatch and several rows may fail in one run.
        EXPECT_TRUE(got == c.expect) << c.what << ": " << int(got.Act) << " "
                                     << got.Date.toString(Qt::ISODate).toStdString();
    }
}

namespace {
// Raised by 100 for each test, so the ids that tests derive from their base stay apart within one
// run as long as they add less than 100.
int nextBase = 5000;
}

// Fixture for a library with one title, one technician and the maintenance and calibration
// features switched on. Units are added by each test, and the helpers derive barcodes from ids:
// "T" plus base for the technician, "I" plus the id for a unit.
class DeskMaintTest : public DeskFixture {
protected:
    void SetUp() override
    {
        TdmTest::SetUp();
        start();
        // The expected dates below are constants, so the clock is pinned to Monday 10 March 2025.
        // Tests that send units out or take them back on other days move it themselves.
        Clock::setNow(QDateTime(QDate(2025, 3, 10), QTime(9, 15)));
        // The counter is raised first and the new value stored, so the first test gets 5100 and
        // the next 5200.
        base = nextBase += 100;
        // The title name comes back later as INVENTORY_NAME in the history row.
        sql(QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (%1, 'Scope')").arg(base));
        // One argument fills both places marked %1, so borrower 5100 has barcode T5100. The title
        // uses the same number in its own table.
        sql(QStringLiteral("INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE, STATUS) VALUES (%1, 'Tech Ann', "
                           "'T%1', 'Active')")
                .arg(base));
        dm->IsMainCaliSystem = dm->UseMaintenance = dm->UseCalibration = true;
        dm->DefaultDueDatePeriod = 7;
    }
    // A unit with a schedule of one side ("MAINT" or "CAL").
    void unit(int id, const QString &side = QStringLiteral("MAINT"), int kind = 1, const QString &day = "30")
    {
        // The side is spliced into the column names, so "CAL" fills CAL_TYPE and CAL_DAY and
        // leaves the MAINT columns unset. By default the unit is due every 30 days.
        sql(QStringLiteral("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED, %1_TYPE, %1_DAY) VALUES (%2, %3, "
                           "'I%2', 'N', %4, '%5')")
                .arg(side)
                .arg(id)
                .arg(base)
                .arg(kind)
                .arg(day));
    }
    QString item(const char *col, int id)
    {
        // The column text goes into the statement as it stands, so an expression works as well as
        // a name.
        return value(QStringLiteral("SELECT %1 FROM ITEMS WHERE ID=%2").arg(QLatin1String(col)).arg(id));
    }
    QString record(const char *col, int id)
    {
        // Looks up by unit and not by record id, so it suits units with a single history row.
        // Joined columns work too, but in SQL one null makes the whole joined text null; columns
        // expected to be null are therefore read on their own.
        return value(
            QStringLiteral("SELECT %1 FROM MAIN_CAL WHERE ITEM_ID=%2").arg(QLatin1String(col)).arg(id));
    }
    // Sends the unit out for maintenance or calibration on day `day` of March.
    void sendOut(int id, int op, int day)
    {
        // The clock stays on this day afterwards. A test that takes the unit back later has to set
        // it again before opening the return mode.
        Clock::setNow(QDateTime(QDate(2025, 3, day), QTime(9, 15)));
        open(op);
        scan(QStringLiteral("T%1").arg(base));
        scan(QStringLiteral("I%1").arg(id));
        // A failed ASSERT leaves only this helper, not the test that called it; the button is then
        // not clicked and the later checks in the test fail as well.
        ASSERT_TRUE(desk->BitBtn1->isEnabled());
        desk->BitBtn1Click();
    }
    // Fills the record dialog's boxes of one side and closes it with the button.
    static void fillRecord(DialogScript &script, std::function<void(TMaintCaliBoxes *)> fill,
                           int button /* 1 OK, 2 Cancel, 3 OK && Process */)
    {
        // Only registers the answer; the lambda runs when the dialog opens. It holds copies of
        // fill and button, but whatever fill itself captured by reference must still exist at that
        // moment.
        script.form(
            [fill, button](QDialog *d) {
                // The cast is unchecked and relies on the class name handed to the script below.
                auto *f = static_cast<TMaintInfoForm *>(d);
                TMaintCaliBoxes *b = f->IsCali ? f->Cali : f->Main;
                // The dialog serves both sides, with maintenance on tab 0 and calibration on tab
                // 1, and must show just the one that matches IsCali.
                EXPECT_TRUE(f->PageControl1->isTabVisible(f->IsCali ? 1 : 0));
                EXPECT_FALSE(f->PageControl1->isTabVisible(f->IsCali ? 0 : 1));
                fill(b);
                (button == 1 ? f->BitBtn1 : button == 2 ? f->BitBtn2 : f->BitBtn3)->click();
                // The clicked button decides how the dialog ends, so the same helper covers OK,
                // Cancel and "OK && Process".
                return DialogScript::FormResult;
            },
            QStringLiteral("TMaintInfoForm"));
    }
};

// Each maintenance and calibration mode opens with its technician's code in
// the scan box: ENTER shows the technician; in timer mode the technician
// comes without a key. No code set leaves the box empty.
TEST_F(DeskMaintTest, TechnicianCodeReadyInTheScanBox)
{
    // A second technician gives calibration a code of its own; with one shared code, a mode that
    // took the wrong setting would still pass.
    sql(QStringLiteral("INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE, STATUS) VALUES (%1, 'Tech Bo', "
                       "'T%1', 'Active')")
            .arg(base + 1));
    const QString maint = QStringLiteral("T%1").arg(base), cali = QStringLiteral("T%1").arg(base + 1);
    const struct {
        int op;
        QString code;
    } cases[] = {{opMaintOut, maint}, {opMaintIn, maint}, {opCaliOut, cali}, {opCaliIn, cali}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.op);
        // Set again on each pass because the end of the pass clears both, and before opening
        // because the mode puts the code in the box as it opens.
        dm->Technician_BC = maint;
        dm->Technician2_BC = cali;
        openOnScreen(c.op);
        EXPECT_EQ(desk->ScanBox()->text(), c.code);
        EXPECT_TRUE(desk->PatronBCLabel->text().isEmpty());
        // ENTER takes the code like a scan: it moves to the technician label and the box is free
        // for the unit.
        QTest::keyClick(desk->ScanBox(), Qt::Key_Return);
        EXPECT_EQ(desk->PatronBCLabel->text(), c.code);
        EXPECT_TRUE(desk->ScanBox()->text().isEmpty());
        dm->Technician_BC.clear();
        dm->Technician2_BC.clear();
        openOnScreen(c.op);
        EXPECT_TRUE(desk->ScanBox()->text().isEmpty());
    }
    dm->Technician_BC = maint;
    // Scan mode 0 is the timer mode. No key is sent from here on, so the label can only be filled
    // by the desk itself.
    dm->ScanMode = 0;
    open(opMaintIn);
    desk->show();
    // Waits in steps of 10 ms, at most 6000 of them or about a minute, and stops as soon as the
    // label is filled. The waiting also runs the event loop, without which no timer would fire.
    for (int i = 0; i < 6000 && desk->PatronBCLabel->text().isEmpty(); ++i)
        QTest::qWait(10);
    EXPECT_EQ(desk->PatronBCLabel->text(), maint);
}

// Out on the 10th, back on the 15th with "OK && Process": the return needs
// no further click, the copy row and one history row are written together.
TEST_F(DeskMaintTest, MaintenanceOutAndInWithHistoryRowAndNextDate)
{
    unit(base + 1);
    sendOut(base + 1, opMaintOut, 10);
    EXPECT_EQ(item("MAINT_CAL", base + 1), QStringLiteral("M"));
    // The expected date is cast by the database too, so both sides reach the comparison through
    // the same conversion to text.
    EXPECT_EQ(item("MAINT_LAST", base + 1), value("SELECT CAST('2025-03-10' AS DATE) FROM RDB$DATABASE"));
    // A record of another unit, written before the return mode opens, so that its type "Greasing"
    // is there when the desk fills its lists.
    sql(QStringLiteral("INSERT INTO MAIN_CAL (MAIN_CAL_ID, ITEM_ID, MAINT_TYPE, USER1) VALUES "
                       "(0, %1, 'Greasing', 'Passed')")
            .arg(base + 2));

    Clock::setNow(QDateTime(QDate(2025, 3, 15), QTime(16, 40)));
    open(opMaintIn);
    EXPECT_TRUE(desk->PageControl1->isTabVisible(desk->PageControl1->indexOf(desk->MainTS)));
    EXPECT_FALSE(desk->PageControl1->isTabVisible(desk->PageControl1->indexOf(desk->CaliTS)));
    EXPECT_GE(desk->MainBoxes->TypeCB->findText(QStringLiteral("Greasing")), 0);
    scan(QStringLiteral("I%1").arg(base + 1));
    ASSERT_EQ(desk->B_Idno, QString::number(base)); // the technician comes with the loan
    EXPECT_TRUE(desk->MaintCaliTimer->isActive());
    // The Cost box works with the locale's separator, so a fixed "12.5" would fail where the
    // separator is a comma.
    const QString cost = QStringLiteral("12") + QLocale().decimalPoint() + QStringLiteral("5");
    {
        DialogScript script;
        fillRecord(
            script,
            [&](TMaintCaliBoxes *b) {
                EXPECT_GE(b->TypeCB->findText(QStringLiteral("Greasing")), 0); // the desk's lists
                b->TypeCB->setEditText(QStringLiteral("Oil change"));
                b->StatusCB->setEditText(QStringLiteral("Passed"));
                b->CostEdit->setText(cost);
                b->FailedCB->setChecked(true);
                b->WhyFailedEdit->setText(QStringLiteral("worn belt"));
                b->TextEdit[0]->setText(QStringLiteral("bay 2"));
            },
            3);
        // The scan only started the timer. Calling its handler directly opens the dialog now,
        // while the script is in scope, and avoids waiting.
        desk->MaintCaliTimerTimer();
    }
    EXPECT_EQ(desk->MainBoxes->WhyFailedEdit->text(), QStringLiteral("worn belt"));
    // "OK && Process" leaves this second timer running; its handler carries out the return without
    // the action button.
    ASSERT_TRUE(desk->Timer3->isActive());
    desk->Timer3Timer();

    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM LOAN WHERE ITEM_ID=%1 AND RETURNDATE IS NULL")
                        .arg(base + 1)),
              QStringLiteral("0"));
    // The mark set on the way out is removed again, so the copy no longer counts as away for
    // maintenance.
    EXPECT_EQ(item("MAINT_CAL", base + 1), QStringLiteral("<null>"));
    EXPECT_EQ(item("FAILED", base + 1), QStringLiteral("Y"));
    EXPECT_EQ(item("RESULT", base + 1), QStringLiteral("worn belt"));
    // Counted from MAINT_LAST, the day the unit went out: 10 March + 30 is 9 April. Counting from
    // the return on the 15th would give 14 April.
    EXPECT_EQ(item("MAINT_NEXT", base + 1), value("SELECT CAST('2025-04-09' AS DATE) FROM RDB$DATABASE"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM MAIN_CAL WHERE ITEM_ID=%1").arg(base + 1)),
              QStringLiteral("1"));
    const QString row =
        QStringLiteral("SELECT MAINT_TYPE || '|' || USER1 || '|' || FAILED || '|' || "
                       "RESULT || '|' || TEXT1 || '|' || DATE_OUT || '|' || DATE_IN || '|' || "
                       "TIME_IN || '|' || TECHNICIAN_IDNO || '|' || T_BARCODE || '|' || "
                       "INVENTORY_NAME FROM MAIN_CAL WHERE ITEM_ID=%1")
            .arg(base + 1);
    // Compared as a number cast by the database and kept out of the joined row, so the text form
    // of a floating-point value doesn't matter.
    EXPECT_EQ(record("COST", base + 1), value("SELECT CAST(12.5 AS DOUBLE PRECISION) FROM RDB$DATABASE"));
    EXPECT_EQ(value(row),
              QStringLiteral("Oil change|Passed|Y|worn belt|bay 2|2025-03-10|2025-03-15|16:40|%1|T%1|"
                             "Scope")
                  .arg(base));
    // A maintenance record leaves the date and certificate number of the calibration side null,
    // not empty.
    EXPECT_EQ(record("DATE1", base + 1), QStringLiteral("<null>"));
    EXPECT_EQ(record("CERTIFICATENO", base + 1), QStringLiteral("<null>"));
    EXPECT_EQ(desk->MainTS->tabText(1), QStringLiteral("Maintenance History(1)"));
}

// OK only fills the desk's boxes; the action button then returns the copy.
// A chosen certificate goes to the copy and the record; Cancel copies
// nothing and keeps the copy's certificate.
TEST_F(DeskMaintTest, CalibrationRecordCertificateAndCancel)
{
    QTemporaryDir certs;
    const QString cert = certs.filePath(QStringLiteral("cert.pdf"));
    {
        // The inner block closes the file before the desk is given its path.
        QFile f(cert);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4");
    }
    // Unit 1 is due every 6 months and gets a new next date; unit 2 has kind 0 and must come
    // through the return without one.
    unit(base + 1, QStringLiteral("CAL"), 4, QStringLiteral("6"));
    unit(base + 2, QStringLiteral("CAL"), 0, QString());
    sql(QStringLiteral("UPDATE ITEMS SET CAL_DATE='2025-01-15', CERTIFICATELINK='/old/c.pdf' WHERE ID=%1")
            .arg(base + 2));
    sendOut(base + 1, opCaliOut, 1);
    sendOut(base + 2, opCaliOut, 1);
    EXPECT_EQ(item("MAINT_CAL", base + 2), QStringLiteral("C"));

    Clock::setNow(QDateTime(QDate(2025, 3, 10), QTime(11, 0)));
    open(opCaliIn);
    // Replaces the file chooser, which would otherwise wait for a user. It is set on the desk's
    // boxes while the click happens in the dialog, so the test also needs the dialog to use the
    // desk's chooser.
    desk->CaliBoxes->ChooseCertificate = [cert](QWidget *, const QString &) { return cert; };
    scan(QStringLiteral("I%1").arg(base + 1));
    {
        DialogScript script;
        fillRecord(
            script,
            [](TMaintCaliBoxes *b) {
                b->WhyFailedEdit->setText(QStringLiteral("in tolerance"));
                b->CertNoEdit->setText(QStringLiteral("C-77"));
                b->Date1DP->SetDate(QDate(2025, 3, 9));
                b->Link1Btn->click();
            },
            1);
        desk->MaintCaliTimerTimer();
    }
    // Plain OK must not start the processing timer. The values are in the desk's boxes, but no
    // history row exists until the action button is clicked.
    EXPECT_FALSE(desk->Timer3->isActive());
    EXPECT_EQ(desk->CaliBoxes->I_CertLink, cert);
    EXPECT_EQ(desk->CaliBoxes->Link1FileLbl->text(), QStringLiteral("cert.pdf"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM MAIN_CAL WHERE ITEM_ID=%1").arg(base + 1)),
              QStringLiteral("0"));
    desk->BitBtn1Click();
    // No type was entered, so the record falls back to CALIBRATION. The certificate path is the
    // one picked in the dialog.
    EXPECT_EQ(
        record("MAINT_TYPE || '|' || CERTIFICATENO || '|' || CERTIFICATELINK || '|' || DATE1", base + 1),
        QStringLiteral("CALIBRATION|C-77|%1|2025-03-09").arg(cert));
    // The failed box was left unticked, which is stored as null and not as "N". A text in the
    // result box alone doesn't mark a failure.
    EXPECT_EQ(record("FAILED", base + 1), QStringLiteral("<null>"));
    EXPECT_EQ(item("CERTIFICATELINK", base + 1), cert);
    // Kind 4 without a next date: six months after today (no start date).
    EXPECT_EQ(item("CAL_NEXT", base + 1), value("SELECT CAST('2025-09-10' AS DATE) FROM RDB$DATABASE"));

    // Scanned without reopening the mode, so the boxes still held the first unit's certificate;
    // the scan has to replace it with this copy's own.
    scan(QStringLiteral("I%1").arg(base + 2));
    EXPECT_EQ(desk->CaliBoxes->I_CertLink, QStringLiteral("/old/c.pdf"));
    // Typed before the dialog opens, so that a Cancel which copied the dialog's "dropped" back
    // would show.
    desk->CaliBoxes->WhyFailedEdit->setText(QStringLiteral("typed on the desk"));
    {
        DialogScript script;
        fillRecord(
            script, [](TMaintCaliBoxes *b) { b->WhyFailedEdit->setText(QStringLiteral("dropped")); }, 2);
        desk->MaintCaliTimerTimer();
    }
    EXPECT_EQ(desk->CaliBoxes->WhyFailedEdit->text(), QStringLiteral("typed on the desk"));
    desk->BitBtn1Click();
    EXPECT_EQ(item("CERTIFICATELINK", base + 2), QStringLiteral("/old/c.pdf"));
    EXPECT_EQ(item("RESULT", base + 2), QStringLiteral("typed on the desk"));
    EXPECT_EQ(item("CAL_NEXT", base + 2), QStringLiteral("<null>")); // kind 0: untouched
    EXPECT_EQ(record("CERTIFICATELINK", base + 2), QStringLiteral("/old/c.pdf"));
    EXPECT_EQ(desk->CaliTS->tabText(2), QStringLiteral("Calibration History(1)"));
}

// One step: out and back in one action, LAST today, the history row.
TEST_F(DeskMaintTest, OneStepMaintenance)
{
    // Weekly on Monday. Today is a Monday too, and the next date must be 17 March, not today.
    unit(base + 1, QStringLiteral("MAINT"), 2, QStringLiteral("2;"));
    // The second argument selects one-step mode, where a single action writes both the loan and
    // its return.
    open(opMaintOut, true);
    EXPECT_EQ(desk->BitBtn1->text(), QStringLiteral("Process"));
    scan(QStringLiteral("T%1").arg(base));
    scan(QStringLiteral("I%1").arg(base + 1));
    ASSERT_TRUE(desk->MaintCaliTimer->isActive());
    {
        DialogScript script;
        fillRecord(
            script, [](TMaintCaliBoxes *b) { b->FailedCB->setChecked(true); }, 3);
        desk->MaintCaliTimerTimer();
    }
    desk->Timer3Timer();
    // The copy began with "N" and ends with null, so a unit that is back in can carry either
    // value.
    EXPECT_EQ(item("LOANED", base + 1), QStringLiteral("<null>"));
    EXPECT_EQ(item("MAINT_CAL", base + 1), QStringLiteral("<null>"));
    EXPECT_EQ(item("MAINT_LAST", base + 1), value("SELECT CAST('2025-03-10' AS DATE) FROM RDB$DATABASE"));
    EXPECT_EQ(item("MAINT_NEXT", base + 1), value("SELECT CAST('2025-03-17' AS DATE) FROM RDB$DATABASE"));
    EXPECT_EQ(item("FAILED", base + 1), QStringLiteral("Y"));
    // Out and in fall on the same day because nothing moves the clock between them.
    EXPECT_EQ(record("DATE_OUT || '|' || DATE_IN || '|' || FAILED", base + 1),
              QStringLiteral("2025-03-10|2025-03-10|Y"));
    EXPECT_EQ(desk->ItemStatusLabel->text(), QStringLiteral("FAILED MAINTENANCE"));
    // Without a type the record still lists as a maintenance.
    EXPECT_EQ(desk->MainTS->tabText(1), QStringLiteral("Maintenance History(1)"));
}

// The Cost box takes digits and the locale's separator only; a cost that is
// still no number refuses the return and nothing is written.
TEST_F(DeskMaintTest, CostBoxAndRefusedReturn)
{
    unit(base + 1);
    sendOut(base + 1, opMaintOut, 10);
    open(opMaintIn);
    scan(QStringLiteral("I%1").arg(base + 1));
    QLineEdit *cost = desk->MainBoxes->CostEdit;
    // Letters are dropped key by key while the digits around them stay, so "1a2", the separator
    // and "5x" leave twelve and a half.
    QTest::keyClicks(cost, QStringLiteral("1a2") + QLocale().decimalPoint() + QStringLiteral("5x"));
    EXPECT_EQ(cost->text(), QStringLiteral("12") + QLocale().decimalPoint() + QStringLiteral("5"));
    // Setting the text from code bypasses the filtering of key presses, which is how an unusable
    // number gets as far as the return.
    cost->setText(QStringLiteral("1..2"));
    {
        DialogScript script;
        script.expect(QStringLiteral("is not a number"));
        desk->BitBtn1Click();
    }
    // The refusal has to come before the first write: the loan is still open, the copy keeps its
    // "M" and there is no history row.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM LOAN WHERE ITEM_ID=%1 AND RETURNDATE IS NULL")
                        .arg(base + 1)),
              QStringLiteral("1"));
    EXPECT_EQ(item("MAINT_CAL", base + 1), QStringLiteral("M"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM MAIN_CAL WHERE ITEM_ID=%1").arg(base + 1)),
              QStringLiteral("0"));
}

// Fixture for kits: the maintenance system is switched off, baskets are on, and one kit shares the
// base number with the title and the borrower.
class KitTest : public DeskMaintTest {
protected:
    void SetUp() override
    {
        // Has to come first, since it assigns base and sets the switch that is turned off right
        // after.
        DeskMaintTest::SetUp();
        dm->IsMainCaliSystem = false;
        dm->UseBaskets = true;
        sql(QStringLiteral("INSERT INTO KITS (KIT_ID, KIT_NAME, KIT_BARCODE) VALUES (%1, 'Case', 'K%1')")
                .arg(base));
    }
    // A member: type, kit quantity, units held and lent.
    void member(int id, const QString &type = QStringLiteral("INVENTORY"), int kitQty = 1, int total = 1,
                int loaned = 0, const QString &mark = QStringLiteral("N"))
    {
        // The two-string arg call fills the lowest markers still open, %3 and %4, so mark comes
        // before type. The id also forms the barcode, and base serves as both title and kit.
        sql(QStringLiteral(
                "INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED, ITEM_TYPE, KIT_ID, KIT_QTY, TOTAL_QTY, "
                "LOANED_QTY) VALUES (%1, %2, 'I%1', '%3', '%4', %2, %5, %6, %7)")
                .arg(id)
                .arg(base)
                .arg(mark, type)
                .arg(kitQty)
                .arg(total)
                .arg(loaned));
    }
    std::unique_ptr<TKitForm> kitForm(bool loan, bool ret, bool renew = false)
    {
        // Builds the dialog without running it modally, so the test can call its methods directly.
        // FormShow comes last because it fills the rows from the fields set before it. A return or
        // a renewal implies that the kit is out. The caller owns the form.
        auto f = std::make_unique<TKitForm>();
        f->KitId = QString::number(base);
        f->KitName = QStringLiteral("Case");
        f->KitBarcode = QStringLiteral("K%1").arg(base);
        f->KitLoaned = ret || renew;
        f->IsLoan = loan;
        f->IsReturn = ret;
        f->IsRenewal = renew;
        f->BorIdno = QString::number(base);
        // The dialog writes to the fixture's list through this pointer, so the choice can still be
        // read after OK. Forms opened later in the same test share that list.
        f->QtyLst = &quantities;
        f->FormShow();
        return f;
    }
    QStringList marks(const TKitForm &f)
    {
        // One mark per row, in row order: "+" or empty for a member taken or left out, or a number
        // when quantities are in use.
        QStringList m;
        for (const TKitRow &r : f.Rows)
            m << r.Mark;
        return m;
    }
    TKitQtyList quantities;
};

// With one of three members already lent, the kit can still go out without it; with all of them
// lent, the dialog leaves only Cancel.
TEST_F(KitTest, MembersLentSeparatelyWithoutQuantities)
{
    member(base + 1);
    member(base + 2, QStringLiteral("INVENTORY"), 1, 1, 0, QStringLiteral("Y"));
    member(base + 3);
    auto f = kitForm(true, false);
    // Checks the grid's model against the rules of Qt's item models and aborts the run on a
    // breach.
    QAbstractItemModelTester tester(f->Grid, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(marks(*f), (QStringList{"+", "", "+"}));
    EXPECT_EQ(f->Msg2L->text(), QStringLiteral("Some items in the kit were LOANED separately."));
    EXPECT_FALSE(f->BitBtn1->isHidden());
    // The first member that can still be lent becomes the current item.
    EXPECT_EQ(f->ItemId, QString::number(base + 1));
    EXPECT_EQ(f->KitStatusL->text(), QStringLiteral("NOT LOANED"));
    EXPECT_EQ(f->Grid->headerData(2, Qt::Horizontal).toString(), dm->ItemBarcodeField);
    EXPECT_FALSE(f->Grid->flags(f->Grid->index(0, 0)) & Qt::ItemIsEditable);

    sql(QStringLiteral("UPDATE ITEMS SET LOANED='Y' WHERE KIT_ID=%1").arg(base));
    f = kitForm(true, false);
    EXPECT_EQ(f->Msg1L->text(), QStringLiteral("WARNING! All items in the kit were LOANED separately."));
    EXPECT_TRUE(f->BitBtn1->isHidden());
    EXPECT_EQ(f->BitBtn2->text(), QStringLiteral("Cancel"));
    EXPECT_TRUE(f->ItemId.isEmpty());
}

// Follows one set of members through lending, returning and renewing, where the starting quantity
// and its upper limit come from different sources.
TEST_F(KitTest, QuantitiesShownBoundedAndRequired)
{
    useQuantities();
    member(base + 1, QStringLiteral("INVENTORY"), 5, 4, 1); // 3 left of 5 wanted
    member(base + 2, QStringLiteral("INVENTORY"), 2, 2, 2); // none left
    member(base + 3, QStringLiteral("CONSUMABLE"), 2, 9, 0);
    auto lend = kitForm(true, false);
    QAbstractItemModelTester tester(lend->Grid, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Each mark is the smaller of the kit quantity and the units left: 5 wanted with 4 - 1 = 3
    // left gives 3, 2 wanted with none left gives 0, and 2 wanted with 9 left gives 2.
    EXPECT_EQ(marks(*lend), (QStringList{"3", "0", "2"}));
    EXPECT_EQ(lend->Msg2L->text(), QStringLiteral("WARNING! Some items in the kit were LOANED separately."));
    EXPECT_EQ(lend->Grid->headerData(0, Qt::Horizontal).toString(), QStringLiteral("QTY"));
    // The ids are in the list as soon as the dialog shows, in row order.
    EXPECT_EQ(quantities.Ids,
              (QStringList{QString::number(base + 1), QString::number(base + 2), QString::number(base + 3)}));
    // Typed quantities: leading zeros go, the row's maximum bounds them.
    lend->StringGrid1SetEditText(0, QStringLiteral("9"));
    EXPECT_EQ(lend->Rows[0].Mark, QStringLiteral("3"));
    lend->StringGrid1SetEditText(2, QStringLiteral("001"));
    EXPECT_EQ(lend->Rows[2].Mark, QStringLiteral("1"));
    EXPECT_EQ(lend->Spinners[2]->Edit->text(), QStringLiteral("1"));
    // The buttons change the same mark as typing does: row 0 goes from 3 to 2, and row 1 can't
    // rise above 0.
    lend->Spinners[0]->Down->click();
    lend->Spinners[1]->Up->click(); // at its maximum 0
    EXPECT_EQ(marks(*lend), (QStringList{"2", "0", "1"}));
    // Nothing chosen: the warning, and the dialog stays.
    for (int r : {0, 2})
        lend->StringGrid1SetEditText(r, QStringLiteral("0"));
    {
        DialogScript script;
        script.expect(QStringLiteral("WARNING! No items selected for this transaction."));
        // Every row is at 0 now, so OK brings the warning and must not set the dialog's result.
        lend->BitBtn1Click();
    }
    EXPECT_NE(lend->result(), int(mrOk));
    lend->StringGrid1SetEditText(2, QStringLiteral("2"));
    lend->BitBtn1Click();
    EXPECT_EQ(lend->result(), int(mrOk));
    // Quantities run parallel to the ids; members left at 0 keep their place, so the two lists
    // stay aligned.
    EXPECT_EQ(quantities.Qtys, (QList<int>{0, 0, 2}));

    // Returning: the open quantities; a consumable starts at 0.
    for (int id : {base + 1, base + 3})
        sql(QStringLiteral(
                "INSERT INTO LOAN (ID, ITEM_ID, ITEM_IDNO, BOR_IDNO, KIT_ID, LOANDATE, DUEDATE, OUT_QTY, "
                "IN_QTY) VALUES (0, %1, %2, %2, %2, '2025-03-01', '2025-03-20', 2, 0)")
                .arg(id)
                .arg(base));
    auto ret = kitForm(false, true);
    // Here the open loans count, not the stock: 2 out and 0 back gives 2. The second member has no
    // loan and shows 0.
    EXPECT_EQ(marks(*ret), (QStringList{"2", "0", "0"}));
    // A consumable starts at 0, but up to the 2 units lent can still be taken back.
    EXPECT_EQ(ret->Spinners[2]->Max, 2);
    // The zeros go first and the limit applies next: "007" becomes 7 and then 2.
    ret->StringGrid1SetEditText(0, QStringLiteral("007"));
    EXPECT_EQ(ret->Rows[0].Mark, QStringLiteral("2"));
    ret->StringGrid1SetEditText(2, QStringLiteral("1"));
    EXPECT_EQ(ret->Rows[2].Mark, QStringLiteral("1"));

    // A renewal marks every member and closes with OK at once.
    auto renew = kitForm(false, false, true);
    EXPECT_EQ(marks(*renew), (QStringList{"+", "+", "+"}));
    // A renewal concerns whole members, so there are no quantities to set even though the library
    // uses them.
    EXPECT_TRUE(renew->Spinners.isEmpty());
    renew->BitBtn1Click();
    EXPECT_EQ(renew->result(), int(mrOk));
}

// The desk lends and takes back the units chosen per member.
TEST_F(KitTest, DeskLendsAndReturnsChosenQuantities)
{
    useQuantities();
    member(base + 1, QStringLiteral("INVENTORY"), 3, 5, 0);
    member(base + 2, QStringLiteral("INVENTORY"), 1, 2, 0);
    auto choose = [](DialogScript &script, QList<int> qty) {
        // Types one quantity per row, in row order, and then clicks OK. The list is captured by
        // value because the handler runs only when the scan opens the dialog, after this lambda
        // has returned.
        script.form(
            [qty](QDialog *d) {
                auto *f = static_cast<TKitForm *>(d);
                for (int i = 0; i < qty.size(); ++i)
                    f->StringGrid1SetEditText(i, QString::number(qty[i]));
                f->BitBtn1->click();
                return DialogScript::FormResult;
            },
            QStringLiteral("TKitForm"));
    };
    open(opCheckOut);
    scan(QStringLiteral("T%1").arg(base));
    {
        DialogScript script;
        choose(script, {2, 0});
        scan(QStringLiteral("K%1").arg(base));
    }
    // OK in the dialog only makes the kit the desk's current choice; the loans are written by the
    // action button below.
    ASSERT_TRUE(desk->I_IsBasket);
    desk->BitBtn1Click();
    // A template for the checks that follow; its two markers take the unit and the kit, and
    // further conditions are appended.
    const QString loans = QStringLiteral("SELECT COUNT(*) FROM LOAN WHERE ITEM_ID=%1 AND KIT_ID=%2");
    EXPECT_EQ(value(loans.arg(base + 1).arg(base) + QStringLiteral(" AND OUT_QTY=2")), QStringLiteral("1"));
    // A member left at 0 gets no loan row at all, while the kit as a whole still counts as lent.
    EXPECT_EQ(value(loans.arg(base + 2).arg(base)), QStringLiteral("0"));
    EXPECT_EQ(item("LOANED_QTY", base + 1), QStringLiteral("2"));
    EXPECT_EQ(value(QStringLiteral("SELECT LOANED FROM KITS WHERE KIT_ID=%1").arg(base)),
              QStringLiteral("Y"));

    open(opCheckIn);
    scan(QStringLiteral("T%1").arg(base));
    {
        DialogScript script;
        choose(script, {1, 0});
        scan(QStringLiteral("K%1").arg(base));
    }
    desk->BitBtn1Click();
    // One of the two units is back, so the same loan row stays open with IN_QTY 1, and the copy's
    // lent quantity falls from 2 to 1.
    EXPECT_EQ(value(loans.arg(base + 1).arg(base) + QStringLiteral(" AND IN_QTY=1 AND RETURNDATE IS NULL")),
              QStringLiteral("1"));
    EXPECT_EQ(item("LOANED_QTY", base + 1), QStringLiteral("1"));

    // Cancelling the dialog forgets the kit.
    {
        DialogScript script;
        // Ends the dialog with the cancel result without touching any of its controls.
        script.form([](QDialog *) { return int(mrCancel); }, QStringLiteral("TKitForm"));
        scan(QStringLiteral("K%1").arg(base));
    }
    EXPECT_FALSE(desk->I_IsBasket);
    EXPECT_TRUE(desk->I_BasketId.isEmpty());
}
