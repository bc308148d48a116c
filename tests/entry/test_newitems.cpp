// The new-items window over a real library: list, delete, copies, the move
// into the inventory with an abort, and the server's refusal to other kinds.
#include "../inventory/UserInput.h"
#include "ClientDataSet.h"
#include "ConfirmAction.h"
#include "ItemEditor.h"
#include "ItemInfoPrint.h"
#include "ModalLoop.h"
#include "NewItemsWindow.h"
#include "QuickEditGrid.h"
#include "ReportPreview.h"
#include "ReportRender.h"
#include "TdmFixture.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <atomic>
#include <httplib.h>
#include <thread>

namespace {
// Only the shape of the picture matters to the tests: they tell one file from another by whether
// it is wider than high, so callers pass either 60x20 or 20x60. The encoded bytes gather in b
// through the buffer, and no file is touched.
QByteArray jpeg(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    QByteArray b;
    QBuffer buf(&b);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG");
    return b;
}
// Creates the missing folders first, since opening a file for writing does not make them, and
// replaces a file of the same name. The ASSERT leaves this helper alone: a failed open is
// reported, but the calling test runs on without the file.
void writeFile(const QString &path, const QByteArray &b)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(b);
}
// Answers the move's confirmation with OK by its form class, without touching its controls; the
// modal-loop test ticks the box and clicks OK for real. The script is passed back so that further
// answers can be chained.
DialogScript &confirmMove(DialogScript &s)
{
    return s.form([](QDialog *) { return int(mrOk); }, QStringLiteral("TConfirmForm"));
}
} // namespace

class NewItemsTest : public TdmTest {
protected:
    // Gives each test the same start: an admin login, no earlier staged rows, and ten new ones.
    // The base SetUp and start() come first because the lines after them work through dm.
    void SetUp() override
    {
        TdmTest::SetUp();
        start();
        dm->IsAdminLoggedIn = true;
        dm->DeleteOrUpdateQuery(QStringLiteral("DELETE FROM INVENTORY_NEW"));
        // Items an earlier test moved in would take the next move's rows as copies.
        dm->DeleteOrUpdateQuery(QStringLiteral("DELETE FROM ITEMS WHERE IDNO IN (SELECT IDNO FROM INVENTORY "
                                               "WHERE ITEM_NAME LIKE 'New tool %')"));
        // The ITEMS delete above finds its units through these titles, so this one has to come
        // second. In the other order the units would no longer be matched and would stay behind.
        dm->DeleteOrUpdateQuery(QStringLiteral("DELETE FROM INVENTORY WHERE ITEM_NAME LIKE 'New tool %'"));
        // The first arg fills %1 and the second fills %2 padded to two digits, so i = 7 gives 'New
        // tool 07' with model 'M7'. The padding makes titles sort in number order, and the fixed
        // old date lets the copy test see that a copy gets a new one.
        for (int i = 1; i <= 10; ++i)
            dm->DeleteOrUpdateQuery(QStringLiteral("INSERT INTO INVENTORY_NEW (ITEM_NAME, MODEL, DATE_ADDED) "
                                                   "VALUES ('New tool %2', 'M%1', '2020-01-02')")
                                        .arg(i)
                                        .arg(i, 2, 10, QLatin1Char('0')));
        // With this setting the ten rows are listed together, as the first test checks. The paging
        // test overrides it before it opens the window.
        dm->PageSize = 0;
    }
    // What the grid timer runs after a row change.
    static void visit(TLibNewForm *w) { w->GridTimerTimer(); }
    // Runs the load timer's handler and then the grid timer's by hand, so the rows and the panes
    // for the current row are filled on return with no waiting. Settings and table rows a test
    // wants in the first load must be in place before this call.
    std::unique_ptr<TLibNewForm> open()
    {
        auto w = std::make_unique<TLibNewForm>();
        w->show();
        w->Timer1Timer();
        visit(w.get());
        return w;
    }
    // Counts in the table itself, not in the window's dataset, so comparing it with
    // Rows->RecordCount() shows whether the list and the database agree.
    int staged() { return dm->GetRecordCount(QStringLiteral("SELECT ID FROM INVENTORY_NEW")); }
    int count(const QString &where)
    {
        return dm->GetRecordCount(QStringLiteral("SELECT ID FROM INVENTORY_NEW WHERE ") + where);
    }
    // Returns the first column of the first row as text. No row also gives an empty string, so an
    // empty result does not tell a missing row from an empty value. The query replaces what
    // TmpClientDataSet2 held before.
    QString one(const QString &sql)
    {
        dm->ExecQueryTmp2(sql);
        return dm->TmpClientDataSet2->IsEmpty() ? QString() : dm->TmpClientDataSet2->Fields(0)->AsString();
    }
    // Sets a pane's value by column name, without key events. An unknown column stops here before
    // SetText gets a negative index, but the ASSERT ends this helper and not the test that called
    // it.
    static void type(TDbEditGrid *g, const char *column, const QString &text)
    {
        const int i = g->GetLabelNdx(QLatin1String(column));
        ASSERT_GE(i, 0) << column;
        g->SetText(i, text);
    }
};

TEST_F(NewItemsTest, ListsDeletesAndCopies)
{
    auto w = open();
    ASSERT_EQ(w->Rows->RecordCount(), 10);
    // indexOf gives -1 for a page that is not in the tab widget. The tab is here because SetUp
    // logs in as admin; the last test has no such login and expects the negative index.
    EXPECT_GE(w->PageControl2->indexOf(w->MoveItemsTab), 0);

    // Delete logs the key of the deleted row.
    w->Rows->SetRecNo(2);
    // The key has to be read before the delete, because afterwards the dataset no longer stands on
    // that row and the log entry could not be checked against it.
    const QString key = w->Rows->FieldByName(QStringLiteral("ID"))->AsString();
    {
        DialogScript s;
        s.answer(mrYes, QStringLiteral("DELETE the selected Item"));
        w->BitBtn5Click();
    }
    EXPECT_EQ(w->Rows->RecordCount(), 9);
    EXPECT_EQ(staged(), 9);
    EXPECT_EQ(w->StatusBar1->text(), QStringLiteral("Record deleted."));
    dm->ExecQueryTmp(QStringLiteral("SELECT NOTES FROM LOG WHERE OPERATION = 'Delete Record'"));
    EXPECT_EQ(dm->TmpClientDataSet->Fields(0)->AsString(), QStringLiteral("ID: ") + key);

    // "Execute" with nothing chosen does nothing; "Barcode Verify" of a "!!" code asks nothing.
    w->ActionLB->setCurrentRow(-1);
    w->BitBtn29Click();
    w->Edit1->setText(QStringLiteral("!!123"));
    {
        DialogScript s;
        s.expect(QStringLiteral("marked with !! characters"));
        w->VerifyBarcode();
    }
}

// The row commands and the row panes follow the grid as a user meets it:
// after the first page load, a click on another row, and a page without rows.
TEST_F(NewItemsTest, RowCommandsFollowTheSelectedRow)
{
    TLibNewForm w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, 60000));
    // An active dataset is not enough to go on: the title and the buttons follow the row when the
    // grid timer fires, so both timers must have stopped before the panes are compared.
    ASSERT_TRUE(
        user::waitFor([&] { return w.Rows->Active() && !w.Timer1->isActive() && !w.GridTimer->isActive(); }));
    ASSERT_EQ(w.Rows->RecordCount(), 10);
    const QList<QWidget *> commands{w.BitBtn4, w.BitBtn5, w.BitBtn20,     w.BitBtn17,
                                    w.BitBtn7, w.MoveBtn, w.PrintMarkerCB};
    // Returns the states in the order of the commands list, so a failed comparison shows by
    // position which control is wrong.
    auto enabled = [&] {
        QList<bool> on;
        for (QWidget *c : commands)
            on << c->isEnabled();
        return on;
    };
    // Reads the record that is current at the time of the call, so the same check after a click
    // compares the label with the newly selected row.
    auto title = [&] { return w.Rows->FieldByName(QStringLiteral("ITEM_NAME"))->AsString(); };
    EXPECT_EQ(enabled(), QList<bool>(commands.size(), true));
    EXPECT_EQ(w.TitleLbl->text(), title());

    // The click counts grid rows from 0 while RecNo counts from 1, so row 3 is record 4. The wait
    // covers the grid timer too, since the record changes before the panes do.
    user::clickRow(w.DBGrid1, 3);
    ASSERT_TRUE(user::waitFor([&] { return w.Rows->RecNo() == 4 && !w.GridTimer->isActive(); }));
    EXPECT_EQ(w.TitleLbl->text(), title());
    EXPECT_EQ(enabled(), QList<bool>(commands.size(), true));

    // Empties the table directly and reloads, which gives a page with no current row. The commands
    // must then be off and the title blank, not left over from the row shown before.
    dm->DeleteOrUpdateQuery(QStringLiteral("DELETE FROM INVENTORY_NEW"));
    w.RefreshPage();
    ASSERT_TRUE(user::waitFor([&] { return !w.GridTimer->isActive(); }));
    EXPECT_EQ(w.Rows->RecordCount(), 0);
    EXPECT_EQ(enabled(), QList<bool>(commands.size(), false));
    EXPECT_TRUE(w.TitleLbl->text().isEmpty());
}

// "Print Item Info" of the actions list shows the row's record print in the
// preview, which saves it as PDF with no printer installed.
TEST_F(NewItemsTest, PrintItemInfoPreviewsTheSelectedRow)
{
    // The seeded models run from M1 to M10, so this exact match changes one row. It is done before
    // the window exists, so that its first load already carries the values the print is checked
    // for.
    dm->DeleteOrUpdateQuery(QStringLiteral("UPDATE INVENTORY_NEW SET BARCODE = 'B7', SERIAL = 'S-7', "
                                           "ITEM_NOTES = 'Grip worn' WHERE MODEL = 'M7'"));
    TLibNewForm w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, 60000));
    ASSERT_TRUE(user::waitFor([&] { return w.Rows->Active() && !w.Timer1->isActive(); }));
    ASSERT_TRUE(w.Rows->Locate(QStringLiteral("MODEL"), QStringLiteral("M7")));
    // Locate has already moved the dataset; the click then selects the same row as a user would.
    // RecNo counts from 1 and grid rows from 0, hence the minus one.
    user::clickRow(w.DBGrid1, w.Rows->RecNo() - 1);
    ASSERT_TRUE(user::waitFor([&] { return !w.GridTimer->isActive(); }));
    // The action list must be on the visible page before a mouse click can reach it.
    ASSERT_TRUE(user::clickTab(w.PageControl3, w.PageControl3->tabText(w.PageControl3->indexOf(w.MiscTab))));
    QListWidgetItem *action = w.ActionLB->item(2);
    ASSERT_EQ(action->text(), QStringLiteral("Print Item Info"));
    // visualItemRect is in the viewport's coordinates, so the click goes to the viewport and not
    // to the list widget around it.
    QTest::mouseClick(w.ActionLB->viewport(), Qt::LeftButton, {},
                      w.ActionLB->visualItemRect(action).center());

    // The folder is removed when dir goes out of scope, so the PDF has to be read back within this
    // test.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("info.pdf"));
    QString page;
    bool saved = false;
    {
        DialogScript s;
        // The preview is read and saved inside the callback, while the form is open. Text and
        // result leave it through the captured variables and are checked after the click returns.
        // The cast rests on the form class named with the callback.
        s.form(
            [&](QDialog *d) {
                auto *preview = static_cast<TReportPreviewForm *>(d);
                page = RenderText(preview->Preview->Document());
                saved = preview->SaveAs(pdf);
                return int(mrOk);
            },
            QStringLiteral("TReportPreviewForm"));
        user::click(w.BitBtn29);
        EXPECT_TRUE(s.failures().isEmpty()) << s.failures().join(QLatin1Char('|')).toStdString();
    }
    for (const char *line : {"Item Information", "ITEM_NAME : New tool 07", "MODEL : M7", "BARCODE : B7",
                             "SERIAL : S-7", "ITEM_NOTES : Grip worn"})
        EXPECT_TRUE(page.contains(QLatin1String(line))) << line;
    EXPECT_TRUE(saved);
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A PDF file starts with these five characters, so this tells a real PDF from an empty or
    // differently written file.
    EXPECT_TRUE(f.read(5) == "%PDF-");
    // No row has the key -1, so this covers a missing record: its document must render no text,
    // not a page of empty labels.
    EXPECT_TRUE(RenderText(ItemInfoDocument(INVENTORY_NEW, QStringLiteral("ID"), QStringLiteral("-1")))
                    .trimmed()
                    .isEmpty());
}

// Two Miscellaneous tabs: above the list the displayed items (export, delete,
// PRINT markers), beside it the row panes between Quick Edit and Quick Add.
// "Save" and "Add Copy" sit under the Quick Edit pane, "Save New" under Quick Add.
// The action list runs the command of the row chosen with the mouse, from
// Execute or from a double click on the row.
TEST_F(NewItemsTest, ActionListRunsTheChosenRow)
{
    TLibNewForm w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, 60000));
    ASSERT_TRUE(user::waitFor([&] { return w.Rows->Active() && !w.Timer1->isActive(); }));
    user::clickRow(w.DBGrid1, 0);
    ASSERT_TRUE(user::waitFor([&] { return !w.GridTimer->isActive(); }));
    ASSERT_TRUE(user::clickTab(w.PageControl3, QStringLiteral("Miscellaneous")));
    // Actions 0 and 3 are each run both ways, once from Execute and once by double click. The
    // empty text for action 0 leaves the barcode box cleared.
    const struct {
        int row;
        bool doubleClick;
        const char *typed, *message;
    } cases[] = {{0, false, "", "There are NO instances of this Item"},
                 {3, true, "NB-1", "Barcode NB-1 can be used."},
                 {3, false, "!!7", "marked with !! characters"},
                 {0, true, "", "There are NO instances of this Item"}};
    for (const auto &c : cases) {
        w.Edit1->clear();
        QTest::keyClicks(w.Edit1, QLatin1String(c.typed));
        const QPoint at = w.ActionLB->visualItemRect(w.ActionLB->item(c.row)).center();
        DialogScript s;
        s.expect(QLatin1String(c.message));
        // The plain click selects the row in both variants; what follows it runs the command. The
        // script is new for each case, so nothing left from one case can answer for the next.
        QTest::mouseClick(w.ActionLB->viewport(), Qt::LeftButton, {}, at);
        if (c.doubleClick)
            QTest::mouseDClick(w.ActionLB->viewport(), Qt::LeftButton, {}, at);
        else
            user::click(w.BitBtn29);
        EXPECT_EQ(w.ActionLB->currentRow(), c.row);
        // Nothing remaining means the expected message really appeared. Without this check a
        // command that did nothing could pass.
        EXPECT_EQ(s.remaining(), 0) << c.message;
    }
}

TEST_F(NewItemsTest, TabsAboveAndBesideTheList)
{
    TLibNewForm w;
    // Joins the captions in tab order, so one comparison covers names, number and order.
    const auto captions = [](QTabWidget *t) {
        QStringList c;
        for (int i = 0; i < t->count(); ++i)
            c << t->tabText(i);
        return c.join(QLatin1Char(','));
    };
    EXPECT_EQ(captions(w.PageControl2),
              QStringLiteral("Search,Advanced Search,Add Items,Move Items,Replace,Miscellaneous"));
    EXPECT_EQ(captions(w.PageControl3), QStringLiteral("View,Quick Edit,Miscellaneous,Quick Add"));
    // These page indexes hold because the caption order was checked just above: 5 is the last tab
    // over the list, 1 and 3 are the two quick panes. A change in tab order has to be followed
    // here.
    QWidget *listMisc = w.PageControl2->widget(5), *edit = w.PageControl3->widget(1),
            *add = w.PageControl3->widget(3);
    EXPECT_EQ(w.PageControl3->widget(2), w.MiscTab);
    for (QWidget *b : {static_cast<QWidget *>(w.BitBtn16), static_cast<QWidget *>(w.BitBtn26),
                       static_cast<QWidget *>(w.BitBtn10), static_cast<QWidget *>(w.BitBtn14)})
        EXPECT_TRUE(listMisc->isAncestorOf(b)) << b->metaObject()->className();
    // The controls are of different classes, and a braced list in a range-for needs one element
    // type, hence the casts to QWidget.
    for (QWidget *b : {static_cast<QWidget *>(w.ActionLB), static_cast<QWidget *>(w.Edit1),
                       static_cast<QWidget *>(w.BitBtn7), static_cast<QWidget *>(w.PrintMarkerCB),
                       static_cast<QWidget *>(w.Image1)})
        EXPECT_TRUE(w.MiscTab->isAncestorOf(b));
    EXPECT_TRUE(w.PageControl3->widget(0)->isAncestorOf(w.WebBrowser1));
    EXPECT_TRUE(edit->isAncestorOf(w.BitBtn20) && edit->isAncestorOf(w.BitBtn17) &&
                edit->isAncestorOf(w.QuickEditBox));
    EXPECT_TRUE(add->isAncestorOf(w.BitBtn22) && add->isAncestorOf(w.QuickAddBox));
    // The note has no member of its own to look up, so it is found by its full text among the
    // labels of the tab. The comparison is exact and includes the trailing blank.
    bool note = false;
    for (const QLabel *l : w.MiscTab->findChildren<QLabel *>())
        note = note ||
               l->text() == QLatin1String("If you have a pre-printed barcode label for the selected item "
                                          "scan it in and click on Save Barcode. ");
    EXPECT_TRUE(note);
}

// The window takes the style chosen for it in the settings.
TEST_F(NewItemsTest, WindowStyleFromTheSettings)
{
    const QString sheet = QStringLiteral("QPushButton { color: rgb(1, 2, 3); }");
    writeFile(TDM::StyleFile(QStringLiteral("Slate")), sheet.toUtf8());
    dm->NewLibWndStyle = QStringLiteral("Slate");
    // A new window is built for each setting, and its sheet is checked without showing it, so the
    // style must be applied during construction. With the switch off, the chosen name must have no
    // effect even though its file exists.
    for (const bool use : {false, true}) {
        dm->UseWindowsStyles = use;
        TLibNewForm w;
        EXPECT_EQ(w.styleSheet(), use ? sheet : QString());
    }
    // The switch is still on from the last pass of the loop, so this covers a chosen style that
    // has no file: the window opens with an empty sheet.
    dm->NewLibWndStyle = QStringLiteral("No such style");
    TLibNewForm plain;
    EXPECT_TRUE(plain.styleSheet().isEmpty());
    QFile::remove(TDM::StyleFile(QStringLiteral("Slate")));
}

TEST_F(NewItemsTest, CopySelectedItemLandsOnTheCopy)
{
    auto w = open();
    // "Copy Selected Item" leaves the list on the new copy, with the title unchanged.
    w->Rows->First();
    const QString title = w->Rows->FieldByName(QStringLiteral("ITEM_NAME"))->AsString();
    // Title and model are the same on both rows, so the key alone tells the copy from its source.
    // It is read now because the command moves the list.
    const int original = w->Rows->FieldByName(QStringLiteral("ID"))->AsInteger();
    const QString model = w->Rows->FieldByName(QStringLiteral("MODEL"))->AsString();
    {
        DialogScript s;
        s.expect(QStringLiteral("Item copied successfully."));
        w->ActionLB->setCurrentRow(1);
        w->BitBtn29Click();
    }
    EXPECT_EQ(staged(), 11);
    EXPECT_NE(w->Rows->FieldByName(QStringLiteral("ID"))->AsInteger(), original);
    EXPECT_EQ(w->Rows->FieldByName(QStringLiteral("ITEM_NAME"))->AsString(), title);
    EXPECT_EQ(w->Rows->FieldByName(QStringLiteral("MODEL"))->AsString(), model);
    // The copy is added today, not on the source's date.
    EXPECT_NE(w->Rows->FieldByName(QStringLiteral("DATE_ADDED"))->AsDateTime().date(), QDate(2020, 1, 2));
    EXPECT_EQ(dm->GetRecordCount(QStringLiteral("SELECT ID FROM INVENTORY_NEW WHERE ITEM_NAME = '") + title +
                                 QLatin1Char('\'')),
              2);
    // "Add Copy" leaves it on the row that was copied.
    w->Rows->First();
    // Unlike the command above, this one must not move the list, so the key is compared for
    // equality after the copy: 11 rows become 12 and the selection stays.
    const int copied = w->Rows->FieldByName(QStringLiteral("ID"))->AsInteger();
    w->BitBtn17Click();
    EXPECT_EQ(staged(), 12);
    EXPECT_EQ(w->Rows->FieldByName(QStringLiteral("ID"))->AsInteger(), copied);
}

// Add and Edit hand the row to the item editor: key and date read-only, a new
// page after CUSTOM9; the list lands on the added row, or on the row the
// editor ended on.
TEST_F(NewItemsTest, AddAndEditThroughTheItemEditor)
{
    auto w = open();
    // Builds the script's callback for one title. The title is captured by value because the
    // callback runs later, when the temporary string passed to fill is gone.
    auto fill = [](const QString &title) {
        return [title](QDialog *d) {
            auto *f = static_cast<TEditNewLibForm *>(d);
            const TEntryFormPages *p = f->Pages();
            for (const char *c : {"ID", "DATE_ADDED"})
                EXPECT_EQ(p->FindColumn(TEntrySection::Main, QLatin1String(c))->Kind,
                          TEntryControlKind::ReadOnlyLabel)
                    << c;
            EXPECT_LT(p->FindColumn(TEntrySection::Main, QStringLiteral("CUSTOM9"))->Page,
                      p->FindColumn(TEntrySection::Main, QStringLiteral("BARCODE"))->Page);
            qobject_cast<QLineEdit *>(
                p->FindColumn(TEntrySection::Main, QStringLiteral("ITEM_NAME"))->Control)
                ->setText(title);
            f->BitBtn1Click();
            return DialogScript::FormResult;
        };
    };
    {
        DialogScript s;
        s.form(fill(QStringLiteral("Added in the editor")), QStringLiteral("TEditNewLibForm"));
        w->BitBtn21Click();
    }
    EXPECT_EQ(staged(), 11);
    EXPECT_EQ(w->Rows->FieldByName(QStringLiteral("ITEM_NAME"))->AsString(),
              QStringLiteral("Added in the editor"));
    // The label is checked without visit(), so the command itself must bring the panes to the
    // added row.
    EXPECT_EQ(w->TitleLbl->text(), QStringLiteral("Added in the editor"));

    w->Rows->First();
    const QString key = w->Rows->FieldByName(QStringLiteral("ID"))->AsString();
    {
        DialogScript s;
        s.form(fill(QStringLiteral("Renamed in the editor")), QStringLiteral("TEditNewLibForm"));
        w->BitBtn4Click();
    }
    // The title has changed, so the unchanged key is the proof that the list is still on the
    // edited row.
    EXPECT_EQ(w->Rows->FieldByName(QStringLiteral("ID"))->AsString(), key);
    EXPECT_EQ(w->Rows->FieldByName(QStringLiteral("ITEM_NAME"))->AsString(),
              QStringLiteral("Renamed in the editor"));
    EXPECT_EQ(dm->GetRecordCount(
                  QStringLiteral("SELECT ID FROM INVENTORY_NEW WHERE ITEM_NAME = 'Renamed in the editor'")),
              1);
}

// A picture name is looked for among the covers first and the graphics second;
// a row with no picture but an ISBN gets its cover downloaded once.
TEST_F(NewItemsTest, ItemPictureAndCoverDownload)
{
    httplib::Server srv;
    // The handler runs on the server's own threads while the test reads the count, so it has to be
    // atomic.
    std::atomic<int> hits{0};
    const QByteArray cover = jpeg(20, 60);
    // The route captures the name between /c/ and .jpg. One ISBN gets a picture and any other name
    // a 404, so a wrongly built name shows up as a missing cover.
    srv.Get(R"(/c/(.+)\.jpg)", [&](const httplib::Request &r, httplib::Response &res) {
        ++hits;
        if (r.matches[1] == "0306406152")
            res.set_content(std::string(cover.constData(), size_t(cover.size())), "image/jpeg");
        else
            res.status = 404;
    });
    // The port is bound before the thread starts, so its number is known for the address below and
    // the socket already exists when the window asks for the cover.
    const int port = srv.bind_to_any_port("127.0.0.1");
    std::thread t([&] { srv.listen_after_bind(); });
    // Stops the server when the test ends, also on an early return from a failed ASSERT. stop()
    // must come before join(), as the thread is still inside the listen call; a thread destroyed
    // unjoined would end the program. Being declared last, this object goes before the server and
    // the thread it refers to.
    struct Stop {
        httplib::Server &s;
        std::thread &t;
        ~Stop()
        {
            s.stop();
            t.join();
        }
    } stop{srv, t};
    // arg replaces only %1, the port. The &0 stays in the setting and is where the ISBN goes,
    // giving a request for /c/0306406152.jpg.
    dm->CoverImgURL = QStringLiteral("http://127.0.0.1:%1/c/&0.jpg").arg(port);
    dm->CoverImgMode = 1;
    writeFile(dm->GraphicDir + QStringLiteral("wide.jpg"), jpeg(60, 20));
    // The same name lies in both folders with opposite shapes: 60x20 among the graphics, 20x60
    // among the covers. The shape shown for the row therefore tells which folder was used.
    writeFile(dm->GraphicDir + QStringLiteral("both.jpg"), jpeg(60, 20));
    writeFile(dm->CoverImageFolder + QStringLiteral("both.jpg"), jpeg(20, 60));
    dm->DeleteOrUpdateQuery(QStringLiteral("DELETE FROM INVENTORY_NEW"));
    dm->DeleteOrUpdateQuery(QStringLiteral(
        "INSERT INTO INVENTORY_NEW (ITEM_NAME, ISBN) VALUES ('Cover row', 'ISBN 0-306-40615-2')"));
    dm->DeleteOrUpdateQuery(
        QStringLiteral("INSERT INTO INVENTORY_NEW (ITEM_NAME, IMAGE) VALUES ('Graphic row', 'wide.jpg')"));
    dm->DeleteOrUpdateQuery(
        QStringLiteral("INSERT INTO INVENTORY_NEW (ITEM_NAME, IMAGE) VALUES ('Both row', 'both.jpg')"));
    auto w = open();
    // Landscape (true) or portrait picture shown for the row; false when none.
    auto shows = [&](const char *title) -> std::optional<bool> {
        // EXPECT is used because ASSERT cannot stand in a lambda that returns a value.
        EXPECT_TRUE(w->Rows->Locate(QStringLiteral("ITEM_NAME"), QLatin1String(title)));
        visit(w.get());
        const QPixmap p = w->Image1->pixmap();
        if (p.isNull())
            return std::nullopt;
        // 60x20 gives true and 20x60 gives false. A row without a picture has already left with
        // nullopt, which equals neither, so a missing picture cannot pass for a portrait one.
        return p.width() > p.height();
    };
    EXPECT_EQ(shows("Cover row"), std::optional<bool>(false));
    EXPECT_EQ(hits, 1);
    // The download is stored under the bare ISBN, with the word, blanks and hyphens of the field
    // removed. The later visit depends on this name to find it.
    EXPECT_TRUE(QFileInfo(dm->CoverImageFolder + QStringLiteral("0306406152.jpg")).isFile());
    EXPECT_EQ(shows("Graphic row"), std::optional<bool>(true));
    EXPECT_EQ(shows("Both row"), std::optional<bool>(false));
    EXPECT_EQ(shows("Cover row"), std::optional<bool>(false));
    EXPECT_EQ(hits, 1); // the second visit finds it in the cover folder
}

TEST(CoverIsbn, DigitsAndAFinalX)
{
    // Digits are kept and separators and letters dropped; an x counts only after digits, and comes
    // out in upper case. So "../../etc/x" and a lone "X" give nothing, which matters because the
    // result is used as a file name.
    const struct {
        const char *in, *out;
    } cases[] = {{"0-306-40615-2", "0306406152"},
                 {"ISBN 978 0 306 40615 7", "9780306406157"},
                 {" 0-8044-2957-x ", "080442957X"},
                 {"../../etc/x", ""},
                 {"X", ""},
                 {"", ""}};
    for (const auto &c : cases)
        EXPECT_EQ(CoverIsbn(QLatin1String(c.in)), QLatin1String(c.out)) << c.in;
}

// Quick Edit "Save" and "Print Marker", Quick Add "Save New" with its duplicate question.
TEST_F(NewItemsTest, QuickPanesSave)
{
    auto w = open();
    ASSERT_TRUE(w->Rows->Locate(QStringLiteral("ITEM_NAME"), QStringLiteral("New tool 04")));
    const QString key = w->Rows->FieldByName(QStringLiteral("ID"))->AsString();
    // The pane must be filled from the row before anything is typed, since a later fill would
    // overwrite the typed text.
    visit(w.get());
    EXPECT_EQ(w->QuickEdit->GetText(w->QuickEdit->GetLabelNdx(QStringLiteral("MODEL"))),
              QStringLiteral("M4"));

    // An empty title saves nothing.
    type(w->QuickEdit, "ITEM_NAME", QString());
    {
        DialogScript s;
        s.expect(QStringLiteral("The TITLE field cannot be empty."));
        w->BitBtn20Click();
    }
    EXPECT_EQ(count(QStringLiteral("ITEM_NAME = 'New tool 04'")), 1);
    // A long title is cut to 247 characters and "..."; another long text is stored as typed.
    type(w->QuickEdit, "ITEM_NAME", QString(300, QLatin1Char('t')));
    type(w->QuickEdit, "NOTES", QString(300, QLatin1Char('n')));
    w->BitBtn20Click();
    EXPECT_EQ(w->StatusBar1->text(), QStringLiteral("Item Changes saved."));
    EXPECT_EQ(one(QStringLiteral("SELECT ITEM_NAME FROM INVENTORY_NEW WHERE ID = ") + key),
              QString(247, QLatin1Char('t')) + QStringLiteral("..."));
    EXPECT_EQ(one(QStringLiteral("SELECT NOTES FROM INVENTORY_NEW WHERE ID = ") + key).size(), 300);
    EXPECT_EQ(w->Rows->FieldByName(QStringLiteral("ID"))->AsString(), key);
    // Ticking "Print Marker" saves the pane with PRINT "Y".
    visit(w.get());
    type(w->QuickEdit, "MODEL", QStringLiteral("M4b"));
    w->PrintMarkerCB->click();
    // Joining the two columns lets one comparison show that the marker and the typed model were
    // saved together. In SQL a null on either side makes the whole result null, so a column left
    // unset fails as well.
    EXPECT_EQ(one(QStringLiteral("SELECT PRINT || MODEL FROM INVENTORY_NEW WHERE ID = ") + key),
              QStringLiteral("YM4b"));

    // "Save New" with a staged title asks; No keeps the pane.
    type(w->QuickAdd, "ITEM_NAME", QStringLiteral("New tool 03"));
    type(w->QuickAdd, "MODEL", QStringLiteral("Q1"));
    {
        DialogScript s;
        s.answer(mrNo, QStringLiteral("Item already exists!"));
        w->BitBtn22Click();
    }
    EXPECT_EQ(w->StatusBar1->text(), QStringLiteral("ERROR! Item could not be added."));
    EXPECT_EQ(staged(), 10);
    {
        DialogScript s;
        s.answer(mrYes, QStringLiteral("Item already exists!"));
        w->BitBtn22Click();
    }
    EXPECT_EQ(w->StatusBar1->text(), QStringLiteral("Item Added."));
    // The key condition makes sure that the added row was given a real ID.
    EXPECT_EQ(count(QStringLiteral("ITEM_NAME = 'New tool 03' AND MODEL = 'Q1' AND ID > 0")), 1);
    EXPECT_EQ(w->QuickAdd->GetText(0), QString());
}

// PRINT Set/Clear and "Delete Displayed Items" touch the displayed page only;
// a refused delete is counted and the other rows still go.
TEST_F(NewItemsTest, DisplayedRowsCommandsWithPaging)
{
    // Must be set before the window loads, or the first page would hold the ten rows.
    dm->PageSize = 4;
    auto w = open();
    ASSERT_EQ(w->Rows->RecordCount(), 4);
    const struct {
        bool set;
        int marked;
    } print[] = {{true, 4}, {false, 0}};
    for (const auto &c : print) {
        DialogScript s;
        s.answer(mrYes, c.set ? QStringLiteral("Set PRINT marker") : QStringLiteral("Clear PRINT marker"));
        w->BitBtn10Click(c.set);
        EXPECT_EQ(count(QStringLiteral("PRINT = 'Y'")), c.marked);
    }

    // One displayed row goes behind the window's back: its delete is refused.
    dm->DeleteOrUpdateQuery(QStringLiteral("DELETE FROM INVENTORY_NEW WHERE ID = ") +
                            w->Rows->FieldByName(QStringLiteral("ID"))->AsString());
    // The first run deletes three of the four displayed rows and fails on the missing one: 9 - 3 =
    // 6. The list then shows a new page of four, and the second run leaves 6 - 4 = 2.
    const struct {
        const char *status, *log;
        int left;
    } del[] = {{"ERROR!1 records could not be deleted.", "1 errors", 6},
               {"All Records deleted.", "4 records deleted", 2}};
    for (const auto &c : del) {
        {
            DialogScript s;
            s.answer(mrYes, QStringLiteral("DELETE ALL displayed"));
            w->BitBtn26Click();
        }
        EXPECT_EQ(w->StatusBar1->text(), QLatin1String(c.status));
        EXPECT_EQ(staged(), c.left);
        EXPECT_TRUE(w->isEnabled());
        // The count of 1 shows that a run logs one summary entry, not one for each row.
        EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM LOG WHERE OPERATION = 'Delete ALL Records' "
                                     "AND NOTES = '") +
                      QLatin1String(c.log) + QLatin1Char('\'')),
                  QStringLiteral("1"));
    }
}

// "Save Barcode": nothing for the row's own barcode, refused for a unit's,
// asked before it is written.
TEST_F(NewItemsTest, SaveBarcode)
{
    dm->DeleteOrUpdateQuery(QStringLiteral("INSERT INTO INVENTORY (ITEM_NAME) VALUES ('Stocked')"));
    dm->DeleteOrUpdateQuery(
        QStringLiteral("INSERT INTO ITEMS (IDNO, BARCODE) SELECT MAX(IDNO), 'UNIT-1' FROM INVENTORY"));
    // The ten rows get the same barcode, so the first case holds whichever row the window opens
    // on.
    dm->DeleteOrUpdateQuery(QStringLiteral("UPDATE INVENTORY_NEW SET BARCODE = 'OWN-1'"));
    auto w = open();
    const QString key = w->Rows->FieldByName(QStringLiteral("ID"))->AsString();
    // The cases build on one another: the stored value stays OWN-1 through the own, refused and
    // declined cases, and changes only with the final Yes.
    const struct {
        const char *typed;
        const char *message; // nullptr: no dialog
        int answer;
        const char *stored;
    } cases[] = {{"OWN-1", nullptr, 0, "OWN-1"},
                 {"UNIT-1", "This Barcode cannot be used", mrOk, "OWN-1"},
                 {"NEW-1", "Save a new barcode?", mrNo, "OWN-1"},
                 {"NEW-1", "Save a new barcode?", mrYes, "NEW-1"}};
    for (const auto &c : cases) {
        w->Edit1->setText(QLatin1String(c.typed));
        {
            DialogScript s;
            if (c.message)
                s.answer(c.answer, QLatin1String(c.message));
            // The confirmation follows the question, so it is scripted second, and only for Yes. A
            // No must end without a further message.
            if (c.answer == mrYes)
                s.expect(QStringLiteral("Barcode NEW-1 Saved."));
            w->BitBtn7Click();
        }
        EXPECT_EQ(one(QStringLiteral("SELECT BARCODE FROM INVENTORY_NEW WHERE ID = ") + key),
                  QLatin1String(c.stored))
            << c.typed;
    }
    EXPECT_EQ(w->Rows->FieldByName(QStringLiteral("BARCODE"))->AsString(), QStringLiteral("NEW-1"));
    EXPECT_EQ(w->BarcodeLbl->text(), QStringLiteral("NEW-1"));
}

TEST_F(NewItemsTest, MovingAllRowsStopsAfterTheAbortedRow)
{
    auto w = open();
    w->RadioGroup2->setCurrentIndex(1);
    // The hook gets the number of rows handled so far. Pressing Abort at 3 makes the stop
    // repeatable: the third row is finished, the fourth is not begun, so 3 of 10 gives 30% and
    // seven rows stay staged.
    w->AfterMoveRow = [](int processed) {
        if (processed == 3)
            MoveStatusForm->BitBtn1Click();
    };
    {
        DialogScript s;
        confirmMove(s);
        w->MoveItemsBtnClick();
    }
    // The lines below use this pointer, so a missing progress window must end the test here.
    ASSERT_TRUE(MoveStatusForm);
    EXPECT_EQ(MoveStatusForm->L1->text(), QStringLiteral("10"));
    EXPECT_EQ(MoveStatusForm->L3->text(), QStringLiteral("30%"));
    EXPECT_EQ(MoveStatusForm->L8->text(), QStringLiteral("3"));
    EXPECT_TRUE(MoveStatusForm->BitBtn2->isEnabled());
    // After an abort the window stays locked until the progress window is closed, which happens
    // further down.
    EXPECT_FALSE(w->isEnabled());
    EXPECT_EQ(w->Rows->RecordCount(), 7);
    EXPECT_EQ(staged(), 7);
    EXPECT_EQ(
        dm->GetRecordCount(QStringLiteral("SELECT ID FROM ITEMS WHERE IDNO IN (SELECT IDNO FROM INVENTORY "
                                          "WHERE ITEM_NAME LIKE 'New tool %')")),
        3);
    MoveStatusForm->BitBtn2Click();
    // Lets the events queued by the close be handled before the pointer and the lock are checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(MoveStatusForm);
    EXPECT_TRUE(w->isEnabled());
}

// The window in its own modal loop: the move's progress window answers a
// real click on Abort (made after the third row), and its Close unlocks the window.
TEST_F(NewItemsTest, MoveProgressAnswersClicksWhileTheWindowIsModal)
{
    TLibNewForm w;
    w.RadioGroup2->setCurrentIndex(1);
    // The abort is clicked from the hook because it has to land exactly after the third row; a
    // queued step would have no fixed timing against the move.
    w.AfterMoveRow = [](int processed) {
        if (processed == 3 && MoveStatusForm)
            ModalLoop::clickNow(MoveStatusForm->BitBtn1);
    };
    ModalLoop loop(&w);
    // The steps are queued here and run inside exec(). The confirmation and progress windows do
    // not exist yet, so their buttons are given as lambdas that look them up when the step's turn
    // comes and return null while the window is absent. Escape closes the window at the end, which
    // lets exec() return.
    loop.waitFor("the rows", [&] { return w.Rows->Active() && w.Rows->RecordCount() == 10; })
        .clickTab(w.PageControl2, QStringLiteral("Move Items"))
        .click(w.MoveBtn)
        .click("the confirmation's box",
               [] {
                   auto *c = ModalLoop::window<TConfirmForm>();
                   return c ? c->CheckBox1 : nullptr;
               })
        .click("the confirmation's OK",
               [] {
                   auto *c = ModalLoop::window<TConfirmForm>();
                   return c ? c->BitBtn1 : nullptr;
               })
        .click("Close", [] { return MoveStatusForm ? MoveStatusForm->BitBtn2 : nullptr; })
        .waitFor("the window unlocked", [&] { return !MoveStatusForm && w.isEnabled(); })
        .key(Qt::Key_Escape);
    loop.exec();
    EXPECT_EQ(staged(), 7);
    EXPECT_FALSE(w.isVisible());
}

TEST(MoveProgress, PercentAndElapsedText)
{
    EXPECT_EQ(MovePercent(1, 8), 12); // a half goes to the even neighbour
    // 3 of 8 is 37.5 and goes up to 38, while 12.5 above goes down to 12. Together they rule out
    // both cutting off, which would give 37, and rounding halves up, which would give 13.
    EXPECT_EQ(MovePercent(3, 8), 38);
    EXPECT_EQ(MovePercent(3, 10), 30);
    EXPECT_EQ(ElapsedText(3661), QStringLiteral("01:01:01"));
    // Hours are not wrapped at a day: 90005 seconds show as 25 hours and 5 seconds, not as
    // 01:00:05.
    EXPECT_EQ(ElapsedText(25 * 3600 + 5), QStringLiteral("25:00:05"));
}

// Uses the base fixture, so none of the seeding or the admin login of the other tests applies; the
// library kind is passed to start() and the single staged row is inserted by hand.
TEST_F(TdmTest, NewItemsMoveRefusedToOtherKindsAndTabHidden)
{
    start(QLatin1Char('A'));
    dm->DeleteOrUpdateQuery(QStringLiteral("INSERT INTO INVENTORY_NEW (ID, ITEM_NAME) VALUES (77, 'Kept')"));
    int a = 0, b = 0, c = 0;
    // Calls the move on dm directly, with no window in between, so the refusal cannot come from a
    // hidden tab. The row must still be staged afterwards.
    EXPECT_THROW(dm->MoveNewItem(a, b, c, 77, QStringLiteral("BARCODE"), 0, QStringLiteral("ISBN"),
                                 QStringLiteral("ITEM_NAME"), QString(), QString(), QString(), 6, false),
                 std::exception);
    EXPECT_EQ(dm->GetRecordCount(QStringLiteral("SELECT ID FROM INVENTORY_NEW WHERE ID = 77")), 1);
    dm->IsAdminLoggedIn = false;
    TLibNewForm w;
    w.show();
    EXPECT_LT(w.PageControl2->indexOf(w.MoveItemsTab), 0);
}
