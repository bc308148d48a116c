// Statistics: the chart lists, the save and organize dialog with its uploads,
// the read-only Display, the rows printed through the report window and a
// chart printed to PDF.
#include "AdminFixture.h"
#include "RegisterReports.h"
#include "ReportPreview.h"
#include "ReportRender.h"
#include "ReportWindow.h"
#include "StatChart.h"
#include "Statistics.h"
#include "StatisticsSave.h"
#include "TestFiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPieSeries>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedBarSeries>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {
// Builds in memory what a statistic's query returns, a text column and a number column, and keeps
// the order of the given rows.
std::unique_ptr<TClientDataSet> groups(const QList<std::pair<QString, double>> &rows)
{
    auto ds = std::make_unique<TClientDataSet>();
    TFieldDef name, n;
    name.Name = QStringLiteral("CATEGORY");
    // Wider than the 40-character name used below, so a shortened name must be the work of
    // BuildChartLists and not of the field.
    name.Size = 60;
    n.Name = QStringLiteral("TOTAL");
    n.DataType = FieldType::Float;
    ds->FieldDefs() << name << n;
    // The fields have to be defined before this call, and records can be added only after it.
    ds->CreateDataSet();
    for (const auto &[g, v] : rows)
        ds->AppendRecord({g, v});
    return ds;
}

// Gives the section names in file order, so comparing two files also compares the order of their
// statistics.
QStringList sectionsOf(const QString &file)
{
    return TMemIniFile(file).ReadSections();
}
} // namespace

TEST(ChartLists, TenGroupsThenOtherWithTheRest)
{
    QList<std::pair<QString, double>> rows;
    // Row i has the value i, which makes the sum of any range easy to check; the first name is 40
    // characters long to test the cut to 30.
    for (int i = 1; i <= 25; ++i)
        rows.append({i == 1 ? QString(40, QLatin1Char('x')) : QStringLiteral("G%1").arg(i), double(i)});
    auto ds = groups(rows);
    QStringList names, values;
    BuildChartLists(ds.get(), names, values);
    // Ten groups of their own plus one for the rest. This is an ASSERT because the lines below
    // index into the lists.
    ASSERT_EQ(names.size(), 11);
    EXPECT_EQ(names[0], QString(30, QLatin1Char('x')));
    EXPECT_EQ(names[10], QStringLiteral("OTHER"));
    // Groups 11 to 25 are added up: 15 values with a mean of 18 give 270.
    EXPECT_DOUBLE_EQ(StrToFloatOrZero(values[10]),
                     11 + 12 + 13 + 14 + 15 + 16 + 17 + 18 + 19 + 20 + 21 + 22 + 23 + 24 + 25);

    rows.clear();
    for (int i = 1; i <= 12; ++i)
        rows.append({QStringLiteral("G%1").arg(i), i > 10 ? 0.0 : 5.0});
    ds = groups(rows);
    // The lists still hold the 11 entries of the first call, so a size of 10 also shows that
    // BuildChartLists starts them anew.
    BuildChartLists(ds.get(), names, values);
    EXPECT_EQ(names.size(), 10); // the rest adds up to 0: no "OTHER"
}

namespace {
// Gives each test a local stat.ini with three statistics. A section is normally named after its
// statistic; the one shown at start-up sits in the section "Startup" instead, and its real title,
// here Items, is found only under the key "name".
class StatTest : public TdmTest {
protected:
    void SetUp() override
    {
        TdmTest::SetUp();
        start();
        // Has to follow start(), because local() asks dm for the folder.
        writeFile(local(),
                  "[Loans]\r\nname=Loans\r\nsql=SELECT OPERATION, COUNT(*) FROM LOG GROUP BY 1\r\n"
                  "[Startup]\r\nname=Items\r\nsql=SELECT TABLE_NAME, COUNT(*) FROM LOG GROUP BY 1\r\n"
                  "[Days]\r\nname=Days\r\nsql=SELECT DATE_ADDED, COUNT(*) FROM LOG GROUP BY 1\r\n");
    }
    QString local() const { return dm->LibraryDataFolder() + QStringLiteral("stat.ini"); }
    // The server's own copy, read straight from its data folder, so the tests can tell an upload
    // from a merely local save.
    QString remote() const { return server->dataDir() + QStringLiteral("/libdata/db/stat.ini"); }
    static QStringList listOf(QListWidget *l)
    {
        QStringList s;
        for (int i = 0; i < l->count(); ++i)
            s << l->item(i)->text();
        return s;
    }
};
} // namespace

TEST_F(StatTest, SaveStoresOneLineWithItsCommentAndUploads)
{
    TStatForm f;
    f.show();
    EXPECT_EQ(f.Edit1->text(), QStringLiteral("Loans"));
    f.Edit1->setText(QStringLiteral("By table"));
    f.Memo1->setPlainText(QStringLiteral("SELECT TABLE_NAME, -- the group\nCOUNT(*) FROM LOG\nGROUP BY 1"));
    DialogScript script;
    // The handler runs while BitBtn6Click is waiting for the dialog, so the checks inside see the
    // form as it was opened.
    script.form(
        [](QDialog *d) {
            // The cast is unchecked; it holds because this handler is tied to the class name
            // TStatSaveForm.
            auto *s = static_cast<TStatSaveForm *>(d);
            EXPECT_EQ(s->Edit1->text(), QStringLiteral("By table"));
            // Presses the real button, then leaves the dialog's result to the form instead of
            // forcing one.
            s->BitBtn1->click();
            return DialogScript::FormResult;
        },
        QStringLiteral("TStatSaveForm"));
    f.BitBtn6Click();
    const TMemIniFile ini(local());
    EXPECT_EQ(ini.ReadSections(), (QStringList{"Loans", "Startup", "Days", "By table"}));
    // The value must fit on one line of the ini file, so line breaks become blanks and the "--"
    // comment is closed; otherwise it would swallow COUNT(*) and all that follows.
    EXPECT_EQ(ini.ReadString(QStringLiteral("By table"), QStringLiteral("sql"), QString()),
              QStringLiteral("SELECT TABLE_NAME, /* the group */ COUNT(*) FROM LOG GROUP BY 1"));
    EXPECT_EQ(sectionsOf(remote()), ini.ReadSections());

    // The statement still runs after the trip through the file.
    f.ComboBox1->setCurrentIndex(3);
    // Index 3 is the new statistic, the fourth section counted from 0. The handler is called
    // directly to load it before the display.
    f.ComboBox1Change();
    f.Button1Click();
    EXPECT_TRUE(f.BitBtn3->isEnabled());
}

TEST_F(StatTest, OrganizeRenamesMovesTicksAndDeletesTheLastOne)
{
    {
        TStatSaveForm s;
        s.IsOrganize = true;
        s.show();
        EXPECT_EQ(s.windowTitle(), QStringLiteral("Organize Statistics"));
        // Selecting the start-up statistic is no change.
        s.ListBox1->setCurrentRow(1);
        s.ListBox1Click();
        EXPECT_TRUE(s.CheckBox1->isChecked());
        // The list shows the section name "Startup", the edit box the real title from the key
        // "name".
        EXPECT_EQ(s.Edit1->text(), QStringLiteral("Items"));
        // Tag stays 0 as long as nothing has been edited.
        EXPECT_EQ(s.Tag, 0);

        s.ListBox1->setCurrentRow(0);
        s.ListBox1Click();
        s.Edit1->setText(QStringLiteral("Loans by kind"));
        // The change handler is called directly after the text is set, so that BitBtn1Click finds
        // a pending rename and asks about it.
        s.Edit1Change();
        DialogScript script;
        script.answer(mrYes, QStringLiteral("Rename"));
        s.BitBtn1Click();
        EXPECT_EQ(listOf(s.ListBox1), (QStringList{"Loans by kind", "Startup", "Days"}));

        // The renamed entry is still selected, so it is the one that trades places with its lower
        // neighbour.
        s.BitBtn5Click(); // down
        EXPECT_EQ(listOf(s.ListBox1), (QStringList{"Startup", "Loans by kind", "Days"}));
        s.ListBox1->setCurrentRow(2);
        s.ListBox1Click();
        // Two sections change names without moving: Days, in row 2, becomes "Startup", and the
        // former "Startup" in row 0 takes back its title Items.
        s.CheckBox1->click(); // Days becomes the start-up statistic
        EXPECT_EQ(listOf(s.ListBox1), (QStringList{"Items", "Loans by kind", "Startup"}));
        // A title with an equals sign is refused here as well; the file checked below shows no
        // trace of it.
        s.Edit1->setText(QStringLiteral("x=y"));
        script.expect(QStringLiteral("cannot contain"));
        s.BitBtn1Click();
        s.Edit1->setText(QStringLiteral("Days"));
        // Closing by reject does not undo the work: the rename, the move and the new start-up
        // choice are all in the file afterwards.
        s.reject();
    }
    TMemIniFile ini(local());
    EXPECT_EQ(ini.ReadSections(), (QStringList{"Items", "Loans by kind", "Startup"}));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Startup"), QStringLiteral("name"), QString()),
              QStringLiteral("Days"));
    // The statement has to travel with its section when the name changes from Startup to Items.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Items"), QStringLiteral("sql"), QString()),
              QStringLiteral("SELECT TABLE_NAME, COUNT(*) FROM LOG GROUP BY 1"));
    EXPECT_EQ(sectionsOf(remote()), ini.ReadSections());

    {
        TStatSaveForm s;
        s.IsOrganize = true;
        s.show();
        DialogScript script;
        for (int i = 0; i < 3; ++i) {
            script.answer(mrYes, QStringLiteral("DELETE"));
            // Works from the end of the list, rows 2, 1 and 0, so each pass selects an entry that
            // still exists.
            s.ListBox1->setCurrentRow(s.ListBox1->count() - 1);
            s.BitBtn3Click();
        }
        EXPECT_EQ(s.ListBox1->count(), 0);
        s.reject();
    }
    EXPECT_TRUE(sectionsOf(local()).isEmpty());
    EXPECT_TRUE(sectionsOf(remote()).isEmpty()); // the last deletion reached the server
}

TEST_F(StatTest, DisplayRunsOnlyASingleSelect)
{
    TStatForm f;
    f.show();
    f.Memo1->setPlainText(QStringLiteral("DELETE FROM LOG"));
    // The refusal reaches the caller as an exception, not as a dialog, so no DialogScript is
    // needed.
    EXPECT_ANY_THROW(f.Button1Click());
    // Begins with a SELECT, so looking at the first word alone would let the DELETE behind it
    // through.
    f.Memo1->setPlainText(QStringLiteral("SELECT 1 FROM RDB$DATABASE; DELETE FROM LOG"));
    EXPECT_ANY_THROW(f.Button1Click());
}

TEST_F(StatTest, InitStatOpensAndDisplaysIt)
{
    TStatForm f;
    // Must be set before show(), which picks the statistic and displays it without a click.
    f.InitStat = QStringLiteral("Days");
    f.show();
    EXPECT_EQ(f.ComboBox1->currentText(), QStringLiteral("Days"));
    EXPECT_TRUE(f.BitBtn2->isEnabled());
}

TEST(ChartWindow, PrintsTheChartToPdf)
{
    TChartForm f;
    f.NameLst = QStringList{"Drills", "Saws", "OTHER"};
    // "x" is no number, yet its group must keep a slice: the pie is expected to have three.
    f.ValueLst = QStringList{"4", "x", "7.5"};
    f.Title = QStringLiteral("Loans");
    f.show();
    // Entry 1 is the pie. Changing the index is enough to swap the two series, with no handler
    // called by hand.
    f.ComboBox1->setCurrentIndex(1);
    EXPECT_TRUE(f.PieSeries->isVisible());
    EXPECT_FALSE(f.BarSeries->isVisible());
    EXPECT_EQ(f.PieSeries->count(), 3);
    QTemporaryDir dir;
    const QString pdf = dir.path() + QStringLiteral("/chart.pdf");
    DialogScript script;
    script.form(
        [&](QDialog *d) {
            auto *p = static_cast<TReportPreviewForm *>(d);
            EXPECT_EQ(p->Preview->PageCount(), 1);
            EXPECT_TRUE(p->SaveAs(pdf));
            return int(mrOk);
        },
        QStringLiteral("TReportPreviewForm"));
    f.BitBtn2Click();
    // A size of more than 1000 bytes tells a page with content from an empty or cut-off file.
    EXPECT_GT(QFileInfo(pdf).size(), 1000);
}

TEST_F(StatTest, PrintHandsTheRowsToTheReportWindowAndPrintsToPdf)
{
    // The rows carry a text that is easy to find again, so the printed page can be searched for
    // data that came from this query.
    for (int i = 0; i < 3; ++i)
        dm->DeleteOrUpdateQuery(
            QStringLiteral("INSERT INTO LOG (OPERATION, TABLE_NAME) VALUES ('Stat print probe', 'LOAN')"));
    RegisterReportsWindows();
    TStatForm f;
    f.show();
    // The statement of Loans groups by OPERATION, which the later search for the probe text and
    // the column heading depends on.
    ASSERT_EQ(f.Edit1->text(), QStringLiteral("Loans"));
    // The statistic has to be displayed first; BitBtn2 prints the rows that this leaves behind.
    f.Button1Click();
    QTemporaryDir dir;
    const QString pdf = dir.path() + QStringLiteral("/stat.pdf");
    QString text;
    DialogScript script;
    script.form(
        [&](QDialog *d) {
            // Checked cast: if another window answers to the name, the handler reports it and
            // cancels instead of using a null pointer.
            auto *p = qobject_cast<TPrintForm *>(d);
            EXPECT_TRUE(p);
            if (!p)
                return int(mrCancel);
            EXPECT_EQ(p->SQLQuery0, f.Memo1->toPlainText());
            EXPECT_EQ(p->ListBox2a->topLevelItemCount(), 2); // every column included
            EXPECT_EQ(dm->TmpClientDataSet->Tag, 1);         // marked while the window is open
            // The report is built inside the handler, while the window is open; text and the PDF
            // outlive it and are checked after the click has returned.
            const TReportDocument doc = p->BuildReport(false);
            text = RenderText(doc);
            QString error;
            EXPECT_TRUE(WritePdf(doc, pdf, &error)) << error.toStdString();
            return int(mrOk);
        },
        QStringLiteral("TPrintForm"));
    f.BitBtn2Click();
    EXPECT_EQ(script.remaining(), 0);
    EXPECT_TRUE(text.contains(QStringLiteral("Stat print probe"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("OPERATION"))) << text.toStdString();
    EXPECT_GT(QFileInfo(pdf).size(), 1000);
    // The mark set for the open window must be gone once it has closed.
    EXPECT_EQ(dm->TmpClientDataSet->Tag, 0);
    EXPECT_TRUE(f.BitBtn2->isEnabled());
}
