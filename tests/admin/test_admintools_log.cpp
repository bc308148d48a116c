// The activity log window over 150 rows: paging, filters, printing, pruning.
#include "ActivityLog.h"
#include "AdminFixture.h"
#include "DataSetModel.h"
#include "ReportPreview.h"
#include "ReportRender.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest/QTest>

// Checks the log's six-month cut-off date, then drives a TLogForm over a LOG table of 150 known
// rows. The fixture empties and refills the table and sets the page size on the shared dm before a
// test builds its form, so the expected counts follow from the row numbers. The tests call the
// button handlers directly and read the labels and counters. DialogScript answers the dialogs, and
// count() asks the database itself what pruning left.
TEST(LogCutOff, SixMonthsBackOrTheMonthsLastDay)
{
    const std::pair<QDate, QDate> cases[] = {
        {QDate(2023, 8, 31), QDate(2023, 2, 28)},
        {QDate(2024, 8, 31), QDate(2024, 2, 29)},
        {QDate(2024, 3, 15), QDate(2023, 9, 15)},
        {QDate(2024, 1, 1), QDate(2023, 7, 1)},
    };
    for (const auto &[today, cut] : cases)
        EXPECT_EQ(LogCutOffDate(today), cut) << today.toString(Qt::ISODate).toStdString();
}

namespace {
class LogWindowTest : public TdmTest {
protected:
    void SetUp() override
    {
        TdmTest::SetUp();
        start();
        // Whatever start() may have logged goes first, so that the table holds exactly the 150
        // rows added below.
        dm->DeleteOrUpdateQuery(QStringLiteral("DELETE FROM LOG"));
        // 150 rows, one every other day back from today; every tenth names O'Brien.
        dm->ExecuteDirect(
            QStringLiteral(
                "EXECUTE BLOCK AS DECLARE I INT = 0; BEGIN WHILE (I < 150) DO BEGIN "
                "INSERT INTO LOG (DATE_ADDED, TIME_ADDED, PCNAME, IPADDRESS, OPERATION, TABLE_NAME, "
                "NOTES) VALUES (CURRENT_DATE - 2 * :I, '10:00', 'PC' || :I, '10.0.0.' || :I, "
                "IIF(MOD(:I, 2) = 0, 'Edit', 'Add'), 'INVENTORY', "
                "IIF(MOD(:I, 10) = 0, 'Lent to O''Brien <b>x</b>', 'row ' || :I)); "
                "I = I + 1; END END"),
            false);
        // Gives three full pages: rows 1 to 50, 51 to 100 and 101 to 150.
        dm->PageSize = 50;
    }
    // Reads the first field of the first row, so the SQL must return a number there. It runs
    // through dm's ClientDataSet3 and replaces what that held.
    int count(const QString &sql)
    {
        dm->ExecQuery3(sql);
        dm->ClientDataSet3->First();
        return dm->ClientDataSet3->Fields(0)->AsInteger();
    }
    void open(TLogForm &f)
    {
        f.show();
        f.DisplayPage();
    }
};
} // namespace

TEST_F(LogWindowTest, PagesUpAndDownAndStopsAtTheEnds)
{
    TLogForm f;
    open(f);
    EXPECT_EQ(f.RecCount, 50);
    EXPECT_EQ(f.TotRecCount, 150);
    EXPECT_EQ(f.RecNoLabel->text(), QStringLiteral("1/150"));
    EXPECT_FALSE(f.BitBtn2->isEnabled());
    EXPECT_TRUE(f.BitBtn3->isEnabled());

    // Page 3 starts at (3 - 1) * 50 + 1 = 101.
    f.GotoPageEd->setText(QStringLiteral("3"));
    f.GotoPgBtnClick();
    EXPECT_EQ(f.First, 101);
    EXPECT_EQ(f.RecCount, 50);
    EXPECT_EQ(f.RecNoLabel->text(), QStringLiteral("101/150"));
    // The last page is exactly full: nothing follows it.
    EXPECT_FALSE(f.BitBtn3->isEnabled());
    EXPECT_TRUE(f.BitBtn2->isEnabled());
    f.BitBtn8Click();
    EXPECT_EQ(f.RecNoLabel->text(), QStringLiteral("102/150"));

    // Pages back from First, not from the row the label shows: row 102 is current, yet the page
    // becomes 51 to 100.
    f.BitBtn2Click();
    EXPECT_EQ(f.First, 51);
    EXPECT_EQ(f.Last, 100);
    f.BitBtn2Click();
    EXPECT_EQ(f.First, 1);
    EXPECT_FALSE(f.BitBtn2->isEnabled());

    f.GotoPageEd->setText(QStringLiteral("x"));
    f.GotoPgBtnClick();
    EXPECT_EQ(f.First, 1);
}

TEST_F(LogWindowTest, FiltersWithAQuoteAndShowsNotesAsText)
{
    TLogForm f;
    open(f);
    // Rows 0, 10 and so on to 140 carry O'Brien, which makes 15, and their even numbers give them
    // all the operation Edit. Both filters match part of the text in any letter case.
    f.NotesEd->setText(QStringLiteral("o'brien"));
    f.OpEd->setText(QStringLiteral("edi"));
    f.BitBtn7Click();
    EXPECT_EQ(f.TotRecCount, 15);
    EXPECT_EQ(f.RecCount, 15);
    EXPECT_FALSE(f.BitBtn3->isEnabled()); // a short page
    // The note is shown as it was typed, never as markup.
    EXPECT_TRUE(f.WebBrowser1->toPlainText().contains(QStringLiteral("O'Brien <b>x</b>")))
        << f.WebBrowser1->toPlainText().toStdString();

    f.BitBtn13Click();
    EXPECT_EQ(f.TotRecCount, 150);
    EXPECT_TRUE(f.NotesEd->text().isEmpty());
}

TEST_F(LogWindowTest, WithoutPagingCountsThePageAndHidesThePagingPanel)
{
    dm->PageSize = 0;
    TLogForm f;
    open(f);
    EXPECT_TRUE(f.PgPanel->isHidden());
    EXPECT_EQ(f.RecCount, 150);
    EXPECT_EQ(f.RecNoLabel->text(), QStringLiteral("1/150"));
}

TEST_F(LogWindowTest, PrintsThePageToPdf)
{
    TLogForm f;
    open(f);
    f.NotesEd->setText(QStringLiteral("O'Brien"));
    f.BitBtn7Click();
    const TReportDocument doc = f.BuildReport();
    const QString text = RenderText(doc);
    EXPECT_TRUE(text.contains(QStringLiteral("Log - All Dates")));
    EXPECT_TRUE(text.contains(QStringLiteral("O'Brien")));
    QTemporaryDir dir;
    const QString pdf = dir.path() + QStringLiteral("/log.pdf");
    DialogScript script;
    // Queued before the click because the preview opens inside BitBtn10Click. The handler saves
    // the PDF in place of a user, and its static_cast relies on the class name given below.
    script.form(
        [&](QDialog *d) {
            EXPECT_TRUE(static_cast<TReportPreviewForm *>(d)->SaveAs(pdf));
            return int(mrOk);
        },
        QStringLiteral("TReportPreviewForm"));
    f.BitBtn10Click();
    // Nothing left in the script means the preview did open and SaveAs was tried.
    EXPECT_EQ(script.remaining(), 0);
    EXPECT_GT(QFileInfo(pdf).size(), 1000);
    EXPECT_EQ(f.RecNoLabel->text(), QStringLiteral("1/15"));
}

TEST_F(LogWindowTest, PruningIsLoggedByTheServerAndEscapeNeverPrunes)
{
    const QDate cut = LogCutOffDate(QDate::currentDate());
    // The rows reach 298 days back and six months are at most 184 days, so some rows are always
    // older. The strict comparison leaves out a row dated on the cut-off day itself, which pruning
    // keeps.
    const int older =
        count(QStringLiteral("SELECT COUNT(*) FROM LOG WHERE DATE_ADDED < '%1'").arg(DateToSQLText(cut)));
    ASSERT_GT(older, 0);
    {
        TLogForm f;
        open(f);
        DialogScript none; // Escape asks nothing and deletes nothing
        QTest::keyClick(&f, Qt::Key_Escape);
        EXPECT_FALSE(f.isVisible());
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM LOG")), 150);

    TLogForm f;
    open(f);
    DialogScript script;
    script.answer(mrNo, QStringLiteral("delete old log items"));
    f.BitBtn26Click();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM LOG")), 150);
    script.answer(mrYes, QStringLiteral("delete old log items"));
    f.BitBtn26Click();
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM LOG WHERE DATE_ADDED < '%1'").arg(DateToSQLText(cut))), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM LOG WHERE OPERATION = 'Delete Log Items'")), 1);
    // The prune adds a log row of its own. With a cut-off 184 days back, rows 93 to 149 go, which
    // is 57, and 150 - 57 + 1 = 94 stay.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM LOG")), 150 - older + 1);
    EXPECT_EQ(f.TotRecCount, 150 - older + 1);
}
