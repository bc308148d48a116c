// Placement, grid layout and view choice files, the user level, help pages
// and "Confirm Action".
#include "Clock.h"
#include "ConfirmAction.h"
#include "DataSetModel.h"
#include "LayoutFiles.h"
#include "TdmFixture.h"
#include "TestFiles.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTableView>

namespace {

// The per-user folder is emptied before and after each test, because a layout file left there
// would win over the library's file in the next one. Both removals happen while the base fixture
// is set up.
class LayoutTest : public OfflineTdmTest {
protected:
    void SetUp() override
    {
        OfflineTdmTest::SetUp();
        QDir(PerUserFolder()).removeRecursively();
    }
    void TearDown() override
    {
        QDir(PerUserFolder()).removeRecursively();
        OfflineTdmTest::TearDown();
    }
};

// A grid over a local data set with the columns A, B, C, D.
struct Grid {
    Grid()
    {
        // The fields have to be defined first, since CreateDataSet() builds the data set from
        // them.
        for (const char *n : {"A", "B", "C", "D"})
            ds.FieldDefs().append(TFieldDef{QLatin1String(n), FieldType::String, 20, false, QString()});
        ds.CreateDataSet();
        model.setDataSet(&ds);
        view.setModel(&model);
    }
    // Goes through the visual positions and maps each back to its column, so the names come in the
    // order seen on screen, not in the model's order, which moving columns leaves alone.
    QStringList order() const
    {
        QStringList names;
        for (int v = 0; v < view.horizontalHeader()->count(); ++v)
            names << model.fieldOfColumn(view.horizontalHeader()->logicalIndex(v))->FieldName();
        return names;
    }
    // The header reports 0 for a hidden column, which the tests use to tell that a column is
    // hidden.
    int width(const char *field) const
    {
        return view.horizontalHeader()->sectionSize(model.columnOfField(QLatin1String(field)));
    }
    // The order of these three matters: members are destroyed from the last to the first, so the
    // view goes before its model, and the model before its data set.
    TClientDataSet ds;
    TDataSetModel model;
    QTableView view;
};

} // namespace

TEST_F(LayoutTest, WindowPlacementFiles)
{
    const QString dir = dm->LibraryDataFolder();
    QWidget w;
    w.setGeometry(10, 20, 300, 200);
    writeFile(dir + QStringLiteral("table.wnd"), "Width=abc\r\nMaximized=Y\r\nLeft=5\r\n");
    LoadWindowPlacement(dir + QStringLiteral("table.wnd"), &w);
    EXPECT_TRUE(w.isMaximized()) << "Y maximises without reading the rest";

    QWidget n;
    n.setGeometry(10, 20, 300, 200);
    // Maximized comes first here, unlike in a saved file, and N lets the reading go on. Top and
    // Left are applied as they are read; "abc" then ends the reading, so Height=400 is not reached
    // and the size stays 300 by 200.
    writeFile(dir + QStringLiteral("log.wnd"),
              "Maximized=N\r\nTop=70\r\nLeft=60\r\nWidth=abc\r\nHeight=400\r\n");
    LoadWindowPlacement(dir + QStringLiteral("log.wnd"), &n);
    EXPECT_FALSE(n.isMaximized());
    EXPECT_EQ(n.pos(), QPoint(60, 70)) << "the edges before the bad width stay";
    EXPECT_EQ(n.size(), QSize(300, 200));

    // No file: the main windows get their size, centred; other windows maximise.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QWidget admin;
    // The file name alone decides the size here. On a screen of 1920 by 1080 the corner would be
    // at (1920 - 900) / 2 = 510 and (1080 - 698) / 2 = 191.
    LoadWindowPlacement(dir + QStringLiteral("ADMIN.Wnd"), &admin);
    EXPECT_EQ(admin.size(), QSize(900, 698));
    EXPECT_EQ(admin.pos(), QPoint((screen.width() - 900) / 2, (screen.height() - 698) / 2));
    QWidget opt;
    LoadWindowPlacement(dir + QStringLiteral("opt.wnd"), &opt);
    EXPECT_TRUE(opt.isMaximized());

    // Saved, then read back: five lines in order, CR LF.
    QWidget s;
    // Four different numbers, so that two values swapped in writing or reading would show.
    s.setGeometry(11, 22, 333, 244);
    SaveWindowPlacement(dir + QStringLiteral("io.wnd"), &s);
    EXPECT_EQ(readFile(dir + QStringLiteral("io.wnd")),
              QByteArray("Left=11\r\nTop=22\r\nWidth=333\r\nHeight=244\r\nMaximized=N\r\n"));
    QWidget r;
    LoadWindowPlacement(dir + QStringLiteral("io.wnd"), &r);
    EXPECT_EQ(r.geometry(), QRect(11, 22, 333, 244));
}

// A line of a .grd file holds a number, the field name, the heading and the width, parted by "~ ".
// So "0~ B~ Bee~ 55" puts column B first, headed Bee and 55 pixels wide.
TEST_F(LayoutTest, GridLayoutFiles)
{
    const QString user = PerUserFolder();
    {
        Grid g;
        // Line 1 is empty and counted: C goes to position 2. X is no column.
        writeFile(user + QStringLiteral("T.grd"), "0~ B~ Bee~ 55\r\n\r\n2~ C~ Sea~ -5\r\n3~ X~ Ex~ 10\r\n");
        // B moves to the front, which gives B, A, C, D; C is then already at position 2, and the
        // line for X changes nothing.
        LoadGridLayout(&g.view, QStringLiteral("T"));
        EXPECT_EQ(g.order(), (QStringList{QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("C"),
                                          QStringLiteral("D")}));
        EXPECT_EQ(g.width("B"), 55);
        EXPECT_EQ(g.width("C"), 0) << "a negative width hides the column";
        EXPECT_EQ(g.model.headerData(g.model.columnOfField(QStringLiteral("B")), Qt::Horizontal).toString(),
                  QStringLiteral("Bee"));
    }
    {
        // A malformed line ends the reading; what came before stays.
        Grid g;
        writeFile(user + QStringLiteral("M.grd"), "0~ D~ Dee~ 40\r\n1~ A~ Ay~ wide\r\n2~ B~ Bee~ 30\r\n");
        LoadGridLayout(&g.view, QStringLiteral("M"));
        EXPECT_EQ(g.order().first(), QStringLiteral("D"));
        EXPECT_EQ(g.width("D"), 40);
        EXPECT_NE(g.width("B"), 30);
    }
    {
        // The library's file is the default until the user saves a layout;
        // saving goes to the user's folder, and the user's layout then wins.
        Grid g;
        writeFile(dm->LibraryDataFolder() + QStringLiteral("INVENTORY.grd"), "0~ C~ C~ 30\r\n");
        LoadGridLayout(&g.view, QStringLiteral("INVENTORY"));
        EXPECT_EQ(g.order().first(), QStringLiteral("C"));
        SaveGridLayout(&g.view, QStringLiteral("INVENTORY"));
        // Four lines, each ending in CR LF, split at LF into five parts: the last is empty, and
        // the others keep their CR.
        const QList<QByteArray> lines = readFile(user + QStringLiteral("INVENTORY.grd")).split('\n');
        EXPECT_EQ(lines.size(), 5);
        // The saved lines follow the order on screen: C was moved to the front, so A comes second.
        EXPECT_EQ(lines.first(), QByteArray("0~ C~ C~ 30\r"));
        EXPECT_TRUE(lines.at(1).startsWith("1~ A~ A~ "));
        // Puts D first, which neither the library's file nor the saved layout does, so it is plain
        // which file was read.
        writeFile(user + QStringLiteral("INVENTORY.grd"), "0~ D~ D~ 44\r\n");
        Grid mine;
        LoadGridLayout(&mine.view, QStringLiteral("INVENTORY"));
        EXPECT_EQ(mine.order().first(), QStringLiteral("D")) << "the user's layout wins";
        EXPECT_EQ(mine.width("D"), 44);
        // Saving must leave the library's file alone, as it is the default for other users too.
        EXPECT_EQ(readFile(dm->LibraryDataFolder() + QStringLiteral("INVENTORY.grd")),
                  QByteArray("0~ C~ C~ 30\r\n"));
    }
    {
        // With quantities in use the key gets its own file.
        dm->IsQuantity = true;
        Grid g;
        // The user's own INVENTORY.grd of the block above is still there and puts D first. A
        // coming first therefore shows that neither the user's nor the library's plain file is
        // read while IsQuantity is set.
        QFile::remove(dm->LibraryDataFolder() + QStringLiteral("INVENTORY.grd"));
        LoadGridLayout(&g.view, QStringLiteral("INVENTORY"));
        EXPECT_EQ(g.order().first(), QStringLiteral("A")) << "INVENTORY.grd is ignored";
        writeFile(user + QStringLiteral("INVENTORYq.grd"), "0~ B~ B~ 20\r\n");
        LoadGridLayout(&g.view, QStringLiteral("INVENTORY"));
        EXPECT_EQ(g.order().first(), QStringLiteral("B"));
        // resizeSection() takes the column's index in the model, not its place on screen. Section
        // 0 is therefore A, although B is shown first, and the 77 has to appear in A's line.
        g.view.horizontalHeader()->resizeSection(0, 77);
        SaveGridLayout(&g.view, QStringLiteral("INVENTORY"));
        EXPECT_TRUE(readFile(user + QStringLiteral("INVENTORYq.grd")).contains("~ A~ A~ 77"));
    }
}

TEST_F(LayoutTest, ViewChoiceAndFileAge)
{
    // With no file yet, the choice is an empty string, not an error.
    EXPECT_EQ(LoadViewTemplateChoice(QStringLiteral("BORROWERS")), QString());
    SaveViewTemplateChoice(QStringLiteral("BORROWERS"), QStringLiteral("card"));
    // The second save replaces the first; the file holds one line only.
    SaveViewTemplateChoice(QStringLiteral("BORROWERS"), QStringLiteral("short"));
    EXPECT_EQ(readFile(PerUserFolder() + QStringLiteral("BORROWERS.view")), QByteArray("short\r\n"));
    EXPECT_EQ(LoadViewTemplateChoice(QStringLiteral("BORROWERS")), QStringLiteral("short"));
    // Any name survives as UTF-8; a file of an older single-byte release still reads.
    const QString name = QStringLiteral("\u00DCbersicht \u2014 \u65E5\u672C");
    SaveViewTemplateChoice(QStringLiteral("BORROWERS"), name);
    EXPECT_EQ(readFile(PerUserFolder() + QStringLiteral("BORROWERS.view")), name.toUtf8() + "\r\n");
    EXPECT_EQ(LoadViewTemplateChoice(QStringLiteral("BORROWERS")), name);
    // The literal is split because a hex escape takes in every hex digit after it: unsplit, the
    // "be" of "bersicht" would become part of the number. The byte DC followed by a "b" is not
    // valid UTF-8, so the reader has to take the text as single bytes.
    writeFile(PerUserFolder() + QStringLiteral("BORROWERS.view"), "\xDC"
                                                                  "bersicht\r\n");
    EXPECT_EQ(LoadViewTemplateChoice(QStringLiteral("BORROWERS")), QStringLiteral("\u00DCbersicht"));

    const QString f = dm->LibraryDataFolder() + QStringLiteral("scripts.zip");
    writeFile(f, "x");
    QFile file(f);
    // setFileTime() works only on an open file.
    file.open(QIODevice::ReadWrite);
    file.setFileTime(QDateTime(QDate(2024, 3, 1), QTime(18, 0)), QFileDevice::FileModificationTime);
    file.close();
    Clock::setNow(QDateTime(QDate(2024, 3, 8), QTime(23, 0)));
    // The file dates from 1 March, 18:00. At 23:00 on 8 March it is 7 days and 5 hours old, but
    // counted from that day's midnight only 6 days and 6 hours, so it is not yet too old. A minute
    // into 9 March the count is 7 days and 6 hours.
    EXPECT_FALSE(IsFileOlderThanDays(7, f)) << "midnight of today counts, not now";
    Clock::setNow(QDateTime(QDate(2024, 3, 9), QTime(0, 1)));
    EXPECT_TRUE(IsFileOlderThanDays(7, f));
    // A missing file is not reported as old.
    EXPECT_FALSE(IsFileOlderThanDays(7, f + QStringLiteral(".missing")));
    Clock::reset();
}

TEST_F(LayoutTest, UserLevelHidesMenuEntries)
{
    // The backup menu stays at all three levels. ulAdvanced keeps everything checked here, ulPower
    // loses the add and edit menus, and ulEasy also loses maintenance and the seventh entry of the
    // first menu.
    struct Case {
        TUserLevel level;
        bool add, edit, maint, backup, seventh;
    } cases[] = {{ulEasy, false, false, false, true, false},
                 {ulAdvanced, true, true, true, true, true},
                 {ulPower, false, false, true, true, true}};
    for (const Case &c : cases) {
        // Each case needs a new window, because entries once hidden are not shown again by a later
        // call.
        QMainWindow w;
        QMenuBar *bar = w.menuBar();
        QMenu *main = bar->addMenu(QStringLiteral("Main"));
        // Eight entries give the seventh a neighbour on both sides; the sixth is checked below to
        // stay visible.
        for (int i = 0; i < 8; ++i)
            main->addAction(QStringLiteral("Entry %1").arg(i + 1));
        for (const char *t :
             {"Add Items / Borrowers", "Edit / View Table", "Maintenance", "Backup / Restore"})
            bar->addMenu(QLatin1String(t));
        ApplyUserLevelToMenu(bar, c.level);
        // The actions come in the order the menus were added: 0 is Main, and 1 to 4 are the titles
        // of the loop above.
        const QList<QAction *> top = bar->actions();
        EXPECT_TRUE(top.at(0)->isVisible());
        EXPECT_EQ(top.at(1)->isVisible(), c.add) << c.level;
        EXPECT_EQ(top.at(2)->isVisible(), c.edit) << c.level;
        EXPECT_EQ(top.at(3)->isVisible(), c.maint) << c.level;
        EXPECT_EQ(top.at(4)->isVisible(), c.backup) << c.level;
        EXPECT_EQ(main->actions().at(6)->isVisible(), c.seventh) << c.level;
        EXPECT_TRUE(main->actions().at(5)->isVisible());
        // Only hides: a lower level afterwards shows nothing again.
        ApplyUserLevelToMenu(bar, ulAdvanced);
        EXPECT_EQ(top.at(1)->isVisible(), c.add);
    }
}

TEST_F(LayoutTest, ConfirmActionNeedsTheTick)
{
    // Only the tick together with OK confirms; the other three combinations must all return false.
    struct Case {
        bool tick;
        bool ok;
        bool expected;
    } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}, {false, false, false}};
    for (const Case &c : cases) {
        DialogScript script;
        script.form(
            [c](QDialog *d) {
                // static_cast checks nothing at run time, so this relies on ConfirmAction()
                // opening a TConfirmForm.
                auto *f = static_cast<TConfirmForm *>(d);
                EXPECT_EQ(f->Label1->text(), QStringLiteral("Delete 3 items?"));
                EXPECT_EQ(f->windowTitle(), QStringLiteral("Confirm Action"));
                // The box has to be set before the click, since the click is what answers the
                // dialog.
                f->CheckBox1->setChecked(c.tick);
                (c.ok ? f->BitBtn1 : f->BitBtn2)->click();
                return DialogScript::FormResult;
            },
            QStringLiteral("TConfirmForm"));
        EXPECT_EQ(ConfirmAction(QStringLiteral("Delete 3 items?")), c.expected) << c.tick << c.ok;
    }
    // Closed by the frame with the box ticked: not confirmed either.
    DialogScript script;
    script.form([](QDialog *d) {
        static_cast<TConfirmForm *>(d)->CheckBox1->setChecked(true);
        return int(mrCancel);
    });
    EXPECT_FALSE(ConfirmAction(QStringLiteral("x")));
}

TEST_F(LayoutTest, HelpPagesPreferTheLocalCopy)
{
    // The page name is what follows the last slash, without the query: "inventory.htm?topic=3&x=1"
    // gives "inventory.htm". An address ending in a slash has no page, so the name is empty.
    const std::pair<const char *, const char *> names[] = {
        {"https://h.example/help/inventory.htm?topic=3&x=1", "inventory.htm"},
        {"https://h.example/docs/manage-item-quantity-transactions.htm",
         "manage-item-quantity-transactions.htm"},
        {"page.htm?a", "page.htm"},
        {"https://h.example/help/", ""},
    };
    for (const auto &[url, page] : names)
        EXPECT_EQ(TDM::HelpPageName(QLatin1String(url)), QLatin1String(page)) << url;

    QStringList opened;
    // Takes the place of the real opener, so no browser starts and the test can see what would
    // have been opened.
    dm->OpenUrl = [&opened](const QString &u) {
        opened << u;
        return true;
    };
    const QString url = QStringLiteral("https://h.example/help/inventory.htm?topic=3");
    dm->DisplayHelp(url);
    // An empty address opens nothing, which is why three calls to DisplayHelp() leave only two
    // entries in opened.
    dm->DisplayHelp(QString());
    EXPECT_FALSE(dm->LocalHelpInstalled());
    writeFile(dm->GetHelpDir() + QStringLiteral("inventory.htm"), "<html/>");
    // Writes the main help page too; only after these two files exist is local help expected to
    // count as installed.
    writeFile(dm->GetHelpDir() + TDM::HelpPageName(TDM::MainHelpUrl), "<html/>");
    dm->DisplayHelp(url);
    EXPECT_TRUE(dm->LocalHelpInstalled());
    // The same address goes to the web before the local page exists and to the local file
    // afterwards, with the query dropped.
    EXPECT_EQ(opened, (QStringList{url, dm->GetHelpDir() + QStringLiteral("inventory.htm")}));
    // The closing slash matters: file names are appended to this path directly, as above.
    EXPECT_TRUE(dm->GetHelpDir().endsWith(QStringLiteral("cl_temp/Help/")));
}
