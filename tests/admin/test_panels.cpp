// The lower panels of the main window: counters, the saved statistic and its
// pie, notices, the report and label catalogues, the quick menu, help links.
#include "PanelsFixture.h"

#include "DataSetModel.h"
#include "IniFiles.h"
#include "LibraryChooser.h"

#include <QAction>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPieSeries>
#include <QPieSlice>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTreeWidget>

namespace {

// Tests the lower panels by preparing rows and ini files, calling the form's own functions in
// place of clicks, and reading the widgets back. The function given to showMain prepares what the
// window loads as it opens; later changes need an explicit refill. Message boxes and windows
// opened on the way are met by a DialogScript set up beforehand, and TPanelProbes notes which
// windows were asked for and with what values. Database rows and library files can outlast a
// single step, so tests with exact expectations empty the tables first or ask for a fresh server.
QStringList itemsOf(QComboBox *c)
{
    QStringList l;
    for (int i = 0; i < c->count(); ++i)
        l << c->itemText(i);
    return l;
}

QStringList itemsOf(QListWidget *w)
{
    QStringList l;
    for (int i = 0; i < w->count(); ++i)
        l << w->item(i)->text();
    return l;
}

QStringList slicesOf(QPieSeries *s)
{
    QStringList l;
    for (QPieSlice *p : s->slices())
        l << p->label() + QLatin1Char('=') + QString::number(p->value());
    return l;
}

// Writes one section per pair, in the given order, with the section name repeated as the "name"
// key. The statement goes in unescaped and has to stay on one line. An empty list gives an empty
// file.
QByteArray statIni(const QList<std::pair<QString, QString>> &sections)
{
    QByteArray b;
    for (const auto &[name, sql] : sections)
        b += ("[" + name + "]\r\nname=" + name + "\r\nsql=" + sql + "\r\n").toUtf8();
    return b;
}

} // namespace

// Swaps the statistics of a window that is already open and selects one as a user would.
class PanelsStatTest : public PanelsTest {
protected:
    void useStatIni(const QList<std::pair<QString, QString>> &sections)
    {
        // The file has to be in place before the new TIniFile is made and the list is filled from
        // it.
        writeLibFile(QStringLiteral("stat.ini"), statIni(sections));
        form->StatIni = std::make_unique<TIniFile>(dm->LibraryDataFolder() + QStringLiteral("stat.ini"));
        form->FillStatList();
    }
    void select(const QString &section)
    {
        // Exactly one entry may carry the name. A failed ASSERT leaves only this helper, and the
        // calling test goes on.
        const auto found = form->StatLB->findItems(section, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << section.toStdString();
        form->StatLB->setCurrentItem(found.first());
        // Setting the current item sends no click signal, so the click function is called by hand.
        form->StatLBClick();
    }
};

TEST_F(PanelsStatTest, CountersMatchTheRows)
{
    // The totals below are exact numbers, which rows left by other tests would change.
    useFreshServer(server);
    showMain([this] {
        for (int i = 0; i < 3; ++i)
            exec(QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (0, 'Drill')"));
        // Five units, two of them marked as loaned. Three LOAN rows below are still open, so the
        // expected 2 can only come from this mark and not from the open loans.
        for (const char *loaned : {"Y", "Y", "", "", ""})
            exec(QStringLiteral("INSERT INTO ITEMS (ID, IDNO, LOANED) VALUES (0, 1, '%1')").arg(loaned));
        for (int i = 0; i < 4; ++i)
            exec(QStringLiteral("INSERT INTO BORROWERS (BOR_IDNO, NAME) VALUES (0, 'B%1')").arg(i));
        // Two overdue, one due later, one overdue but returned.
        for (const char *v : {"CURRENT_DATE - 3, NULL", "CURRENT_DATE - 1, NULL", "CURRENT_DATE + 5, NULL",
                              "CURRENT_DATE - 2, CURRENT_DATE"})
            exec(QStringLiteral("INSERT INTO LOAN (ID, DUEDATE, RETURNDATE) VALUES (0, %1)")
                     .arg(QLatin1String(v)));
        // With an empty stat.ini the window starts without any statistic to select.
        writeLibFile(QStringLiteral("stat.ini"), QByteArray());
    });
    // No statistic selected: nothing runs, the counters stay at 0.
    EXPECT_EQ(form->StatLB->count(), 0);
    for (QLabel *l : {form->TotItemsL, form->TotCopiesL, form->LoanedOutL, form->OverdueL, form->TotPatronsL})
        EXPECT_EQ(l->text(), QStringLiteral("0"));
    EXPECT_EQ(form->Label1->text(), QStringLiteral("Total Tools :"));
    EXPECT_EQ(form->Label2->text(), QStringLiteral("Total Items :"));

    // "Startup" is selected first wherever it stands.
    useStatIni({{QStringLiteral("Loans"), QStringLiteral("SELECT B_BARCODE, COUNT(*) FROM LOAN GROUP BY 1")},
                {QStringLiteral("Startup"),
                 QStringLiteral("SELECT ITEM_NAME, COUNT(*) FROM INVENTORY GROUP BY ITEM_NAME")}});
    EXPECT_EQ(form->StatLB->currentItem()->text(), QStringLiteral("Startup"));
    // The counters, 0 until now, are read again after this call, which also draws the pie.
    form->ShowStatistic();
    EXPECT_EQ(form->TotItemsL->text(), QStringLiteral("3"));
    EXPECT_EQ(form->TotCopiesL->text(), QStringLiteral("5"));
    EXPECT_EQ(form->LoanedOutL->text(), QStringLiteral("2"));
    EXPECT_EQ(form->OverdueL->text(), QStringLiteral("2"));
    // Compared with the table's own count and not with a fixed 4, so borrowers that were there
    // before do no harm.
    EXPECT_EQ(form->TotPatronsL->text(),
              QString::number(count(QStringLiteral("SELECT COUNT(*) FROM BORROWERS"))));
    EXPECT_GE(dm->TotalPatronsCnt, 4);
    EXPECT_EQ(slicesOf(form->Series1), QStringList{QStringLiteral("Drill=3")});
}

TEST_F(PanelsStatTest, PieTakesTheTopTenAndOther)
{
    showMain([this] {
        // The "Text" and "Prices" statements filter by category, but clearing the table also
        // removes rows of the same categories left from before.
        exec(QStringLiteral("DELETE FROM INVENTORY"));
        for (int i = 1; i <= 12; ++i) {
            // Row i has price i, so the rows go in from the lowest value to the highest. The
            // twelfth name has 24 characters, and its slice label is expected to be cut to the
            // first 20.
            const QString name =
                i == 12 ? QStringLiteral("A name of twenty-five ch") : QStringLiteral("N%1").arg(i);
            exec(QStringLiteral(
                     "INSERT INTO INVENTORY (IDNO, ITEM_NAME, CATEGORY, PRICE) VALUES (0, '%1', 'PIE', %2)")
                     .arg(name)
                     .arg(i));
        }
        // MODEL is a text column. Of the three values only "7" reads as a number.
        for (const char *model : {"abc", "7", "x1"})
            exec(QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME, CATEGORY, MODEL) VALUES (0, 'T-%1', "
                                "'TXT', '%1')")
                     .arg(QLatin1String(model)));
    });
    useStatIni(
        {{QStringLiteral("Prices"),
          QStringLiteral("SELECT ITEM_NAME, PRICE FROM INVENTORY WHERE CATEGORY='PIE'")},
         {QStringLiteral("Shifted"),
          QStringLiteral("SELECT ITEM_NAME, PRICE - 2 AS V FROM INVENTORY WHERE CATEGORY='PIE'")},
         {QStringLiteral("Text"),
          QStringLiteral("SELECT ITEM_NAME, MODEL FROM INVENTORY WHERE CATEGORY='TXT'")},
         {QStringLiteral("Empty"), QStringLiteral("SELECT ITEM_NAME, PRICE FROM INVENTORY WHERE 1=0")}});
    const QStringList topTen = {QStringLiteral("A name of twenty-fiv=12"),
                                QStringLiteral("N11=11"),
                                QStringLiteral("N10=10"),
                                QStringLiteral("N9=9"),
                                QStringLiteral("N8=8"),
                                QStringLiteral("N7=7"),
                                QStringLiteral("N6=6"),
                                QStringLiteral("N5=5"),
                                QStringLiteral("N4=4"),
                                QStringLiteral("N3=3")};
    // Builds the expected slices for PRICE - 2 from the list above: "N11=11" becomes "N11=9" and
    // "N3=3" becomes "N3=1". The order stays the same.
    QStringList shifted;
    for (QString s : topTen.mid(0, 10)) {
        const int eq = s.indexOf(QLatin1Char('='));
        shifted << s.left(eq + 1) + QString::number(s.mid(eq + 1).toInt() - 2);
    }
    // Each case names a statistic, the slices it must give and whether the chart panel is shown.
    // In "Prices" the two rows beyond the top ten, 2 and 1, add up to OTHER=3.
    const struct {
        const char *section;
        QStringList slices;
        bool chartShown;
    } cases[] = {
        {"Prices", topTen + QStringList{QStringLiteral("OTHER=3")}, true},
        // Rows 11 and 12 add up to -1: no "OTHER".
        {"Shifted", shifted, true},
        // Text that is no number counts as 0; rows sort by the text, descending.
        {"Text", {QStringLiteral("T-x1=0"), QStringLiteral("T-abc=0"), QStringLiteral("T-7=7")}, true},
        {"Empty", {}, false},
    };
    for (const auto &c : cases) {
        select(QLatin1String(c.section));
        EXPECT_EQ(slicesOf(form->Series1), c.slices) << c.section;
        // isHidden() tells the panel's own state, whatever the visibility of the widgets around
        // it.
        EXPECT_EQ(!form->Panel4->isHidden(), c.chartShown) << c.section;
        EXPECT_EQ(form->DBChart1->chart()->title(), QLatin1String(c.section));
    }
    // A statement that returns no rows hides the chart but is not counted as an error.
    EXPECT_EQ(form->StatsErrCount, 0);

    // A title clicked twice stays bold and sorted ascending, until the next statistic.
    select(QStringLiteral("Prices"));
    EXPECT_EQ(form->DBGrid1->columnWidth(0), 300);
    // The pointer is used again after ShowStatistic below, so the grid has to keep the same model
    // object.
    QAbstractItemModel *grid = form->DBGrid1->model();
    // The second click must not turn the order round: the lowest price, 1, stays in the first row.
    for (int i = 0; i < 2; ++i)
        form->DBGrid1TitleClick(1);
    EXPECT_EQ(form->FSortedColumn, 1);
    EXPECT_TRUE(grid->headerData(1, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(grid->data(grid->index(0, 1)).toDouble(), 1.0);
    // Sorting by another column takes the bold type away from the first one.
    form->DBGrid1TitleClick(0);
    EXPECT_FALSE(grid->headerData(1, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
    form->ShowStatistic();
    // -1 stands for no sorted column. A new run drops the user's sorting along with the bold
    // title.
    EXPECT_EQ(form->FSortedColumn, -1);
    EXPECT_FALSE(grid->headerData(0, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
    // The statement has no ORDER BY and the rows went in from 1 to 12, so 12 in the first row
    // shows the default order: by value, descending.
    EXPECT_EQ(grid->data(grid->index(0, 1)).toDouble(), 12.0);
}

TEST_F(PanelsStatTest, BadStatementGivesOneErrorBoxAndAnEmptyPanel)
{
    showMain([this] {
        exec(QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME, PRICE) VALUES (0, 'Saw', 4)"));
    });
    // "Delete" is no query, "Two" hides a second statement behind a query, and "Broken" names a
    // table that does not exist. The first two would empty INVENTORY if they ran in full.
    useStatIni({{QStringLiteral("Good"), QStringLiteral("SELECT ITEM_NAME, PRICE FROM INVENTORY")},
                {QStringLiteral("Delete"), QStringLiteral("DELETE FROM INVENTORY")},
                {QStringLiteral("Two"), QStringLiteral("SELECT 1 FROM RDB$DATABASE; DELETE FROM INVENTORY")},
                {QStringLiteral("Broken"), QStringLiteral("SELECT NOPE FROM NOWHERE")}});
    // Without a "Startup" section the first entry is selected, so this draws "Good" and leaves
    // slices that the failing statistic has to clear.
    form->ShowStatistic();
    ASSERT_FALSE(form->Series1->slices().isEmpty());
    const int items = count(QStringLiteral("SELECT COUNT(*) FROM INVENTORY"));
    {
        DialogScript script;
        // Set up before the selection, because the box appears while select() is still running.
        script.expect(QStringLiteral("Error(s) in statistics! Correct your \"stat.ini\" file."));
        select(QStringLiteral("Delete"));
        EXPECT_EQ(script.remaining(), 0);
    }
    EXPECT_TRUE(form->Series1->slices().isEmpty());
    EXPECT_FALSE(!form->Panel4->isHidden());
    EXPECT_EQ(form->DBGrid1->model()->rowCount(), 0);
    // A failed run must also leave the window usable: enabled again and without a wait cursor.
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Later errors are silent: a box here would fail the test.
    select(QStringLiteral("Two"));
    select(QStringLiteral("Broken"));
    // Each failure is counted, though only the first one opened a box.
    EXPECT_EQ(form->StatsErrCount, 3);
    // The same number of rows as before shows that neither DELETE was carried out.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM INVENTORY")), items);
    // A good one shows again.
    select(QStringLiteral("Good"));
    EXPECT_FALSE(form->Series1->slices().isEmpty());
}

TEST_F(PanelsTest, NoticesTable)
{
    showMain();
    // The maintenance and calibration dates are only looked at while their modules are on.
    dm->UseMaintenance = dm->UseCalibration = true;
    // Inserts one unit for each day offset, with the date that many days from today in the given
    // column. A negative offset lies in the past.
    const auto insertUnits = [this](const char *col, const QList<int> &days) {
        for (int d : days)
            exec(QStringLiteral("INSERT INTO ITEMS (ID, IDNO, %1) VALUES (0, 1, '%2')")
                     .arg(QLatin1String(col), DateToSQLText(Clock::today().addDays(d))));
    };
    // The first two numbers are the new rows to insert, the lists are day offsets for units, and
    // the text is the whole memo. In the last case 0 and 6 count for maintenance, while 7, 8 and
    // the past -1 do not, which gives "2 Items"; the single calibration date gives the singular
    // form.
    const struct {
        int items, borrowers;
        QList<int> maint, cal;
        const char *text;
    } cases[] = {
        {0, 0, {}, {}, ""},
        {1, 0, {}, {}, "There are 1 NEW Items you may want to move them to main INVENTORY table. "},
        {0, 2, {}, {}, "There are 2 NEW Borrowers - you may want to move them to main  BORROWERS table. "},
        {3,
         2,
         {},
         {},
         "There are 3 NEW Items and there are 2 NEW Borrowers - \nyou may want to move them to main "
         "INVENTORY and "
         "BORROWERS tables. "},
        // Due today counts, in exactly seven days not.
        {0, 0, {0, 7}, {}, "\nThere is 1 Item scheduled for Maintenance in less than 7 days. "},
        {1,
         0,
         {0, 6, 7, -1, 8},
         {3},
         "There are 1 NEW Items you may want to move them to main INVENTORY table. "
         "\nThere are 2 Items scheduled for Maintenance in less than 7 days. "
         "\nThere is 1 Item scheduled for Calibration in less than 7 days. "},
    };
    for (const auto &c : cases) {
        // Each case starts from empty tables, since its text contains exact counts.
        for (const QString &t : {INVENTORY_NEW, BORROWERS_NEW, ITEMS})
            exec(QStringLiteral("DELETE FROM ") + t);
        for (int i = 0; i < c.items; ++i)
            exec(QStringLiteral("INSERT INTO INVENTORY_NEW (ID, ITEM_NAME) VALUES (0, 'New')"));
        for (int i = 0; i < c.borrowers; ++i)
            exec(QStringLiteral("INSERT INTO BORROWERS_NEW (ID, NAME) VALUES (0, 'New')"));
        insertUnits("MAINT_NEXT", c.maint);
        insertUnits("CAL_NEXT", c.cal);
        // The old text must go even in the first case, where there is nothing to report.
        form->MsgMemo->setPlainText(QStringLiteral("old"));
        // Clears the mark that the notices were shown; otherwise the next call would leave the
        // memo as it is.
        form->Timer4Tag = 0;
        form->ShowStartupNotices();
        EXPECT_EQ(form->MsgMemo->toPlainText(), QLatin1String(c.text));
    }
    // Shown once until the mark is cleared; modules that are off count nothing.
    exec(QStringLiteral("INSERT INTO INVENTORY_NEW (ID, ITEM_NAME) VALUES (0, 'New')"));
    // The mark is still set from the last case, so the memo keeps saying 1 although the table now
    // holds two new items.
    form->ShowStartupNotices();
    EXPECT_TRUE(form->MsgMemo->toPlainText().startsWith(QStringLiteral("There are 1 NEW")));
    // The units with dates from the last case are still there, yet only the two new items may be
    // reported.
    dm->UseMaintenance = dm->UseCalibration = false;
    form->Timer4Tag = 0;
    form->ShowStartupNotices();
    EXPECT_EQ(form->MsgMemo->toPlainText(),
              QStringLiteral("There are 2 NEW Items you may want to move them to main INVENTORY table. "));
    // The start screen of the main window fills them.
    form->Timer4Tag = 0;
    form->MsgMemo->clear();
    // With this start screen Timer4Timer shows the notices itself. The mark and the memo are
    // cleared first, so any text must come from that call.
    dm->StartScreen = ssMain;
    form->Timer4Timer();
    EXPECT_FALSE(form->MsgMemo->toPlainText().isEmpty());
    // BORROWERS_NEW needs no cleaning, because the last case inserted no borrowers.
    for (const QString &t : {INVENTORY_NEW, ITEMS})
        exec(QStringLiteral("DELETE FROM ") + t);
}

TEST_F(PanelsTest, KitsViewsAreCreatedOnceAndFollowTheModules)
{
    showMain();
    const QString custview = dm->LibraryDataFolder() + QStringLiteral("custview.ini");
    // Opens the file anew for each read, so it sees what is on disk at that moment. A missing view
    // reads as an empty string.
    const auto view = [&](const QString &cat) {
        return TMemIniFile(custview).ReadString(cat, KITS, QString());
    };
    // Created while the window opened. The RIGHT JOIN keeps kits that have no items.
    EXPECT_EQ(view(QStringLiteral("Reports")),
              QStringLiteral(
                  "SELECT C.KIT_NAME, C.KIT_BARCODE, C.KIT_NOTES, C.KIT_USER1, C.KIT_USER2, C.KIT_USER3, "
                  "B.*, A.* FROM ITEMS A JOIN INVENTORY B ON A.IDNO=B.IDNO RIGHT JOIN KITS C ON "
                  "C.KIT_ID=A.KIT_ID"));
    EXPECT_EQ(view(QStringLiteral("Labels")), QStringLiteral("SELECT * FROM KITS"));

    // An existing view is left as it is.
    dm->SaveCustomView(QStringLiteral("SELECT KIT_NAME FROM KITS"), KITS, QStringLiteral("Reports"));
    dm->SaveCustomView(QStringLiteral("SELECT * FROM FINES"), FINES, QStringLiteral("Reports"));
    dm->SaveCustomView(QStringLiteral("SELECT * FROM LOAN"), QStringLiteral("Loans"),
                       QStringLiteral("Reports"));
    // A view is listed only while its module is on: KITS follows UseBaskets and FINES follows
    // UseFines. "Loans" depends on neither, and "Custom" stays last. The last case turns kits on
    // again and finds the view still stored.
    const struct {
        bool kits, fines;
        QStringList reports, labels;
    } cases[] = {
        {true, true, {"KITS", "FINES", "Loans", "Custom"}, {"KITS", "Custom"}},
        {false, true, {"FINES", "Loans", "Custom"}, {"Custom"}},
        {false, false, {"Loans", "Custom"}, {"Custom"}},
        {true, false, {"KITS", "Loans", "Custom"}, {"KITS", "Custom"}},
    };
    for (const auto &c : cases) {
        dm->UseBaskets = c.kits;
        dm->UseFines = c.fines;
        form->FillReportCategories();
        form->FillLabelCategories();
        EXPECT_EQ(itemsOf(form->ReportCatCB), c.reports) << c.kits << c.fines;
        EXPECT_EQ(itemsOf(form->LabelsCatCB), c.labels) << c.kits << c.fines;
        // Refilling selects the first category and fills the list below it, which starts with the
        // entry for a new template.
        EXPECT_EQ(form->ReportCatCB->currentIndex(), 0);
        EXPECT_EQ(form->ReportLB->item(0)->text(), QStringLiteral("NEW REPORT"));
        EXPECT_EQ(form->LabelsLB->item(0)->text(), QStringLiteral("NEW LABELS"));
    }
    EXPECT_EQ(view(QStringLiteral("Reports")), QStringLiteral("SELECT KIT_NAME FROM KITS"));
    // A deleted one comes back, and the server gets the catalogue.
    dm->DeleteCustomView(KITS, QStringLiteral("Labels"));
    form->FillLabelCategories();
    EXPECT_EQ(view(QStringLiteral("Labels")), QStringLiteral("SELECT * FROM KITS"));
    // With the local copy gone, the view can only come back from the server, which shows that the
    // change was sent there.
    QFile::remove(custview);
    ASSERT_FALSE(dm->ExecDownloadDataFile(QStringLiteral("custview.ini")).isEmpty());
    EXPECT_EQ(view(QStringLiteral("Labels")), QStringLiteral("SELECT * FROM KITS"));
    for (const QString &v : {FINES, QStringLiteral("Loans")})
        dm->DeleteCustomView(v, QStringLiteral("Reports"));
    // Removed because the changed statement would count as an existing view and be kept by later
    // refills.
    dm->DeleteCustomView(KITS, QStringLiteral("Reports"));
    dm->UseBaskets = true;
    dm->UseFines = false;
}

TEST_F(PanelsTest, ReportAndLabelPanelsHandOverToTheirWindows)
{
    showMain([this] {
        dm->SaveCustomView(QStringLiteral("SELECT * FROM LOAN"), QStringLiteral("Loans"),
                           QStringLiteral("Reports"));
        // A section is a category, a key is the template's file name and its value is the
        // description. The "Custom" entry of the panel reads the section "Custom Query".
        writeLibFile(QStringLiteral("reports.ini"),
                     "[Loans]\r\nOverdue.rpt=Overdue loans\r\n[Custom Query]\r\nFree.rpt=Free form\r\n");
        writeLibFile(QStringLiteral("labels.ini"), "[Custom Query]\r\nTags.lab=Tool tags\r\n");
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(Qt::darkGreen);
        // The preview picture has the base name of its template, so this one belongs to
        // Overdue.rpt. Free.jpg below exists but cannot be read as an image.
        ASSERT_TRUE(img.save(dm->LibraryDataFolder() + QStringLiteral("Overdue.jpg"), "JPEG"));
        writeLibFile(QStringLiteral("Free.jpg"), "not a picture");
    });
    // Looked up by name, since other categories may stand before it.
    const int loans = int(itemsOf(form->ReportCatCB).indexOf(QStringLiteral("Loans")));
    ASSERT_GE(loans, 0);
    EXPECT_EQ(itemsOf(form->ReportCatCB).last(), QStringLiteral("Custom"));
    form->ReportCatCB->setCurrentIndex(loans);
    form->ReportCatCBClick();
    EXPECT_EQ(itemsOf(form->ReportLB),
              (QStringList{QStringLiteral("NEW REPORT"), QStringLiteral("Overdue.rpt")}));
    // Row 0 is "NEW REPORT", so the first template is in row 1.
    form->ReportLB->setCurrentRow(1);
    form->ReportLBClick();
    EXPECT_EQ(form->ReportDescLabel->text(), QStringLiteral("Overdue loans"));
    // The label takes the size of the picture it shows.
    EXPECT_EQ(form->Image1->size(), QSize(40, 30));

    // No report window in this build: one clear message.
    {
        DialogScript script;
        script.expect(QStringLiteral("\"Reports\" is not available in this version."));
        form->BitBtn11Click();
        EXPECT_EQ(script.remaining(), 0);
    }

    // From here on both window names lead to a probe, which notes the class and the values it was
    // given. It is created only now because the check above needs the report window to be absent.
    TPanelProbes probes({QStringLiteral("TPrintForm"), QStringLiteral("TLabelForm")});
    {
        DialogScript script;
        script.form(probes.handler());
        form->ReportLBDblClick();
        EXPECT_EQ(script.remaining(), 0);
    }
    // The window gets the category's view as its statement and the template name without the
    // extension.
    EXPECT_EQ(probes.Opened,
              QStringList{QStringLiteral("TPrintForm SQLQuery0=SELECT * FROM LOAN,ReportCategory=Loans,"
                                         "TempReportFile=Overdue,IsFromMainWindow")});
    EXPECT_EQ(probes.DataSets, QList<TClientDataSet *>{dm->TmpClientDataSet});
    // Opening a report leaves the selection in the panel as it was.
    EXPECT_EQ(form->ReportCatCB->currentIndex(), loans);
    EXPECT_EQ(form->ReportLB->currentRow(), 1);

    // "Custom": the catalogue's "Custom Query", no statement; a bad picture shows no picture.
    form->ReportCatCB->setCurrentIndex(form->ReportCatCB->count() - 1);
    form->ReportCatCBClick();
    form->ReportLB->setCurrentRow(1);
    form->ReportLBClick();
    EXPECT_EQ(form->ReportDescLabel->text(), QStringLiteral("Free form"));
    // The picture of the previous selection must not stay when the new one cannot be read.
    EXPECT_TRUE(form->Image1->pixmap().isNull());
    EXPECT_EQ(form->Image1->text(), QStringLiteral("No preview"));
    // The list of opened windows keeps growing, so it is emptied before each new comparison.
    probes.Opened.clear();
    {
        DialogScript script;
        script.form(probes.handler());
        form->BitBtn11Click();
    }
    EXPECT_EQ(probes.Opened,
              QStringList{QStringLiteral("TPrintForm ReportCategory=Custom Query,TempReportFile=Free,"
                                         "IsFromMainWindow")});

    // By name: only with the template file, whose name stays in the folder.
    probes.Opened.clear();
    {
        DialogScript script;
        // Three boxes for four calls. The first report and the labels have no template file yet,
        // the second report's name contains a path, and the last call, with an empty category,
        // does nothing and shows no box.
        script.expect(QStringLiteral("Report template does not exist!"))
            .expect(QStringLiteral("Report template does not exist!"))
            .expect(QStringLiteral("Label template does not exist!"));
        form->OpenReportByName(QStringLiteral("Loans"), QStringLiteral("Overdue.rpt"));
        writeLibFile(QStringLiteral("x.rpt"), "x");
        // The path leads back into the data folder to the x.rpt just written. The file exists, so
        // the box shows that a name with a path in it is turned down.
        form->OpenReportByName(QStringLiteral("Loans"),
                               QStringLiteral("../") + QFileInfo(dm->LibraryDataFolder()).dir().dirName() +
                                   QStringLiteral("/x.rpt"));
        form->OpenLabelsByName(QStringLiteral("Custom"), QStringLiteral("Tags.lab"));
        form->OpenReportByName(QString(), QStringLiteral("Overdue.rpt"));
        EXPECT_EQ(script.remaining(), 0);
    }
    EXPECT_TRUE(probes.Opened.isEmpty());
    writeLibFile(QStringLiteral("Overdue.rpt"), "report");
    writeLibFile(QStringLiteral("Tags.lab"), "labels");
    {
        DialogScript script;
        // The handlers are used in the order in which the windows open, first the report and then
        // the labels.
        script.form(probes.handler()).form(probes.handler());
        form->OpenReportByName(QStringLiteral("Loans"), QStringLiteral("Overdue.rpt"));
        form->OpenLabelsByName(QStringLiteral("Custom"), QStringLiteral("Tags.lab"));
    }
    // The name "Custom" is passed on as "Custom Query", again without a statement.
    EXPECT_EQ(probes.Opened,
              (QStringList{QStringLiteral("TPrintForm SQLQuery0=SELECT * FROM LOAN,ReportCategory=Loans,"
                                          "TempReportFile=Overdue,IsFromMainWindow"),
                           QStringLiteral("TLabelForm LabelCategory=Custom Query,TempLabelFile=Tags,"
                                          "IsFromMainWindow")}));
}

TEST_F(PanelsTest, QuickMenuEntriesRunTheirFunctions)
{
    showMain([this] {
        exec(QStringLiteral("DELETE FROM UI_HIST"));
        // This entry is used most often but has the older stamp, and the report below is the
        // reverse. "Recent" and "most used" must therefore list the two in opposite order.
        exec(QStringLiteral(
            "INSERT INTO UI_HIST (ID, CATEGORY, SUBCATEGORY, NAME, USED_CNT, LAST_STAMP) VALUES "
            "(0, 'Table', '', 'Library', 5, 1)"));
        exec(QStringLiteral(
            "INSERT INTO UI_HIST (ID, CATEGORY, SUBCATEGORY, NAME, USED_CNT, LAST_STAMP) VALUES "
            "(0, 'Report', 'Loans', 'R&D.rpt', 1, 2)"));
        // A view saved under "Reports" becomes a report category, and one under "VIEWS" becomes an
        // entry of the custom views menu.
        dm->SaveCustomView(QStringLiteral("SELECT * FROM LOAN"), QStringLiteral("Loans"),
                           QStringLiteral("Reports"));
        dm->SaveCustomView(QStringLiteral("SELECT * FROM LOAN"), QStringLiteral("Mine & yours"),
                           QStringLiteral("VIEWS"));
        writeLibFile(QStringLiteral("reports.ini"), "[Loans]\r\nOverdue.rpt=x\r\nR&D.rpt=y\r\n");
        writeLibFile(QStringLiteral("stat.ini"),
                     statIni({{QStringLiteral("Per month"), QStringLiteral("")}}));
    });
    // The submenus are checked only after this call, which fills them from the history, the ini
    // files and the saved views.
    form->PopupMenu1Popup();
    EXPECT_FALSE(form->AutoCataloging1->isVisible()) << "no scripts.ini";
    // Marks disabled entries with " (off)", so that a heading can be told from an entry that can
    // be chosen.
    const auto texts = [](QMenu *m) {
        QStringList l;
        for (QAction *a : m->actions())
            l << a->text() + (a->isEnabled() ? QString() : QStringLiteral(" (off)"));
        return l;
    };
    // Qt takes a single "&" in a menu text as a shortcut mark, so names that contain one must have
    // it doubled.
    EXPECT_EQ(texts(form->Recent1),
              (QStringList{QStringLiteral("Report : Loans : R&&D.rpt"), QStringLiteral("Table : Library")}));
    EXPECT_EQ(texts(form->MostUsed1),
              (QStringList{QStringLiteral("Table : Library"), QStringLiteral("Report : Loans : R&&D.rpt")}));
    EXPECT_EQ(texts(form->Statistics1), QStringList{QStringLiteral("Per month")});
    EXPECT_EQ(texts(form->CustomViews1), QStringList{QStringLiteral("Mine && yours")});
    const int loans = int(itemsOf(form->ReportCatCB).indexOf(QStringLiteral("Loans")));
    // The category name is a disabled heading and its templates follow it.
    EXPECT_EQ(texts(form->Reports1),
              (QStringList{QStringLiteral("Loans (off)"), QStringLiteral("Overdue.rpt"),
                           QStringLiteral("R&&D.rpt")}));
    // An entry carries the position of its category in the combo box plus one.
    EXPECT_EQ(form->Reports1->actions().at(2)->property("Tag").toInt(), loans + 1);
    EXPECT_TRUE(form->Labels1->actions().isEmpty());

    TPanelProbes probes({QStringLiteral("TLibForm"), QStringLiteral("TStatForm"),
                         QStringLiteral("TCustomViewForm"), QStringLiteral("TPrintForm")});
    // Only this template exists. Overdue.rpt is listed in the menu but has no file, so choosing it
    // ends in the message expected last.
    writeLibFile(QStringLiteral("R&D.rpt"), "report");
    {
        DialogScript script;
        script.form(probes.handler())
            .form(probes.handler())
            .form(probes.handler())
            .form(probes.handler())
            .expect(QStringLiteral("Report template does not exist!"));
        // Triggered in the order of the script above: library table, report, statistic, custom
        // view, and then the report without a template.
        form->Recent1->actions().at(1)->trigger();
        form->Recent1->actions().at(0)->trigger();
        form->Statistics1->actions().at(0)->trigger();
        form->CustomViews1->actions().at(0)->trigger();
        form->Reports1->actions().at(1)->trigger();
        EXPECT_EQ(script.remaining(), 0);
    }
    form->Timer1->stop();
    // The names arrive with a single "&": the doubling belongs to the menu text and must not reach
    // the windows.
    EXPECT_EQ(probes.Opened,
              (QStringList{QStringLiteral("TLibForm owned"),
                           QStringLiteral("TPrintForm SQLQuery0=SELECT * FROM LOAN,ReportCategory=Loans,"
                                          "TempReportFile=R&D,IsFromMainWindow"),
                           QStringLiteral("TStatForm owned InitStat=Per month"),
                           QStringLiteral("TCustomViewForm owned InitView=Mine & yours")}));
    exec(QStringLiteral("DELETE FROM UI_HIST"));
}

TEST_F(PanelsTest, HelpLinksSearchAndOpenOnlySafeTopics)
{
    // Each line holds a target and a title, separated by a semicolon. The line without a separator
    // is dropped, so seven lines give six topics. The file is written before the window opens,
    // which is when the list is loaded.
    writeFile(AppFolder + QStringLiteral("help.txt"),
              "https://quen.example.org/help/loans.htm;Loans and Fines\n"
              "fines.htm;Fine rules for a LOAN\n"
              "a line without a separator\n"
              "file:///etc/passwd;Loan file\n"
              "../outside.htm;Fine outside, loan\n"
              "javascript:alert(1);Loan. fine script\n"
              "/usr/bin/xterm;Fine loan terminal\n");
    showMain();
    QStringList opened;
    // Records the addresses instead of opening them. It refers to a local list, so it is removed
    // again before the test ends.
    dm->OpenUrl = [&opened](const QString &u) {
        opened << u;
        return true;
    };
    ASSERT_TRUE(QDir().mkpath(dm->GetHelpDir()));
    writeFile(dm->GetHelpDir() + QStringLiteral("fines.htm"), "<html></html>");
    // This file really exists, so a missing file cannot be the reason why its topic does not open.
    writeFile(dm->GetHelpDir() + QStringLiteral("../outside.htm"), "<html></html>");
    const auto titles = [this] {
        QStringList l;
        for (int i = 0; i < form->ListView1->topLevelItemCount(); ++i)
            l << form->ListView1->topLevelItem(i)->text(0);
        return l;
    };
    ASSERT_EQ(titles().size(), 6);

    // The words are separated by a comma, and a title must contain all of them in any letter case.
    // "Loan file" lacks "fine" and is the one topic left out.
    form->HelpSearchEd->setText(QStringLiteral("loan,FINE"));
    // The search starts when the Return key is released, not when it is pressed.
    QKeyEvent enter(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(form->HelpSearchEd, &enter);
    EXPECT_EQ(titles(),
              (QStringList{QStringLiteral("Loans and Fines"), QStringLiteral("Fine rules for a LOAN"),
                           QStringLiteral("Fine outside, loan"), QStringLiteral("Loan. fine script"),
                           QStringLiteral("Fine loan terminal")}));
    // Clears the search field and lists the full set of topics again.
    form->Button2Click();
    EXPECT_TRUE(form->HelpSearchEd->text().isEmpty());
    ASSERT_EQ(titles().size(), 6);

    for (int i = 0; i < 6; ++i) {
        form->ListView1->setCurrentItem(form->ListView1->topLevelItem(i));
        form->ListView1Click();
    }
    // Of the six topics clicked, only the https address and the page inside the help folder are
    // opened. The page's name is completed with the path of that folder.
    EXPECT_EQ(opened, (QStringList{QStringLiteral("https://quen.example.org/help/loans.htm"),
                                   dm->GetHelpDir() + QStringLiteral("fines.htm")}));
    opened.clear();
    form->BitBtn69Click();
    EXPECT_EQ(opened, QStringList{TAdminForm::HelpLinksUrl});
    dm->OpenUrl = nullptr;
}

TEST_F(PanelsTest, WindowStyleFromTheCache)
{
    // The style name and its file have to be there before the window opens, because that is when
    // the style is applied.
    showMain([this] {
        dm->UseWindowsStyles = true;
        dm->MainWndStyle = QStringLiteral("Slate");
        QDir().mkpath(CacheRoot() + QStringLiteral("styles"));
        writeFile(CacheRoot() + QStringLiteral("styles/Slate.qss"), "QMainWindow { background: #334; }");
    });
    EXPECT_TRUE(form->styleSheet().contains(QStringLiteral("#334")));
    // A settings change or a library switch applies the styles again: the
    // program's style is fetched as the server's .qss, the window keeps its own.
    QDir().mkpath(server->dataDir() + QStringLiteral("/shared/styles"));
    // Put only into the server's folder, so finding it in the cache below shows that it was
    // fetched.
    writeFile(server->dataDir() + QStringLiteral("/shared/styles/Teal Line.qss"), "QWidget { color: teal; }");
    dm->AdminSkin = QStringLiteral("Teal Line");
    form->ApplyStyleAndHomePage();
    // The two styles are kept apart: AdminSkin goes to the whole application, MainWndStyle to this
    // window alone.
    EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("teal")));
    EXPECT_TRUE(QFileInfo::exists(CacheRoot() + QStringLiteral("styles/Teal Line.qss")));
    EXPECT_TRUE(form->styleSheet().contains(QStringLiteral("#334")));
    form->ComboBox2->OpenChosen();
    EXPECT_TRUE(form->styleSheet().contains(QStringLiteral("#334")));
    // The application object outlives this test, so its style sheet would carry over to the next
    // one.
    qApp->setStyleSheet(QString());
    // A style that is not in the cache keeps the plain look.
    form.reset();
    dm->MainWndStyle = QStringLiteral("Missing");
    // A new window is needed to see the style name applied at opening. The old one is destroyed
    // first.
    form = std::make_unique<TAdminForm>();
    form->show();
    EXPECT_TRUE(form->styleSheet().isEmpty());
}
