// Units written off into the lost items table and brought back, and the
// lost items window over a real library.
#include "DataSetModel.h"
#include "ItemEditor.h"
#include "LostItems.h"
#include "QuickEditGrid.h"
#include "ReportPreview.h"
#include "ReportRender.h"
#include "UserInput.h"
#include "test_lost_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>

using LostTest = InventoryTest;

// Unit 201 is the last unit of item 2, so writing it off must take the item and its reservation
// too. The way back then has to rebuild both the INVENTORY row and the ITEMS row from what the
// lost row kept.
TEST_F(LostTest, LastUnitMovesWithItemAndComesBackUnderOldKeys)
{
    // The reservation points at the item through IDNO, not at the unit. It has to go because item
    // 2 itself disappears with its last unit.
    sql("INSERT INTO RESERVE (ID, IDNO, BOR_IDNO) VALUES (1, 2, 5)");
    {
        // The script sits in its own block so that its answers cover this one move and nothing
        // after it.
        DialogScript s;
        confirmBox(s, "MOVE the selected Item");
        QString status;
        ASSERT_TRUE(MoveItemToLost(201, &status));
        EXPECT_EQ(status, "Copy deleted.");
    }
    EXPECT_EQ(count("SELECT ID FROM ITEMS WHERE ID=201"), 0);
    EXPECT_EQ(count("SELECT IDNO FROM INVENTORY WHERE IDNO=2"), 0);
    EXPECT_EQ(count("SELECT ID FROM RESERVE WHERE IDNO=2"), 0);
    // The unit's key 201 is kept in ITEM_ID, since ID is the lost row's own key. In SQL a null
    // operand makes the whole || result null, so one column left unfilled fails the comparison.
    EXPECT_EQ(value("SELECT ITEM_NAME || '|' || BARCODE || '|' || SERIAL || '|' || ITEM_ID || '|' || IDNO "
                    "FROM INVENTORY_LOST"),
              "Saw|B201|S3|201|2");
    // Today's date is asked of the database rather than of Qt, so a client clock or time zone that
    // differs from the server's does not matter.
    EXPECT_EQ(value("SELECT DATE_LOST FROM INVENTORY_LOST"), value("SELECT CURRENT_DATE FROM RDB$DATABASE"));
    EXPECT_EQ(value("SELECT NOTES FROM LOG WHERE OPERATION='Move Record(s) to INVENTORY_LOST db'"),
              "item IDNO: 2");

    bool shown = false;
    // The lost row's key is assigned during the move, so it is read back instead of assumed.
    const int lostId = value("SELECT ID FROM INVENTORY_LOST").toInt();
    EXPECT_EQ(MoveLostItemBack(lostId, false, shown), TLostBack::Moved);
    // INVENTORY had no row 2 a moment ago, so the name and the category can only have come back
    // through the lost row.
    EXPECT_EQ(value("SELECT ITEM_NAME || '|' || CATEGORY FROM INVENTORY WHERE IDNO=2"), "Saw|Hand");
    EXPECT_EQ(value("SELECT IDNO || '|' || BARCODE || '|' || SERIAL FROM ITEMS WHERE ID=201"), "2|B201|S3");
    EXPECT_EQ(count("SELECT ID FROM INVENTORY_LOST"), 0);
}

// Two keys behave differently on the way back: the unit's ID is replaced when another unit has
// taken it, while the item's IDNO is kept because the item still exists.
TEST_F(LostTest, TakenIdGetsNewKeyAndOtherUnitKeepsItem)
{
    {
        DialogScript s;
        confirmBox(s, "MOVE the selected Item");
        ASSERT_TRUE(MoveItemToLost(101));
    }
    EXPECT_EQ(count("SELECT IDNO FROM INVENTORY WHERE IDNO=1"), 1); // 102 is still there
    // Key 101 is occupied while its former owner is lost. The barcode differs, so the key is the
    // sole conflict and the move back can still succeed.
    sql("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (101, 2, 'OTHER')");
    bool shown = false;
    EXPECT_EQ(MoveLostItemBack(value("SELECT ID FROM INVENTORY_LOST").toInt(), false, shown),
              TLostBack::Moved);
    // The unit is looked up by barcode because its ID is the very thing expected to change.
    const QString id = value("SELECT ID FROM ITEMS WHERE BARCODE='B101'");
    EXPECT_NE(id, "101");
    // A missing row would give an empty string, which also differs from "101". Its toInt() is 0,
    // so this check rules that case out.
    EXPECT_GT(id.toInt(), 0);
    EXPECT_EQ(value("SELECT IDNO FROM ITEMS WHERE BARCODE='B101'"), "1");
}

// An open loan blocks the write-off outright, whereas closed loans merely raise a question. The
// three steps run on the same unit 101, so the first two also have to leave it in place for the
// third.
TEST_F(LostTest, RefusalsLeaveEverythingAndLogWhy)
{
    // No RETURNDATE is given, which makes this an open loan.
    sql("INSERT INTO LOAN (ID, ITEM_ID, ITEM_IDNO) VALUES (1, 101, 1)");
    {
        DialogScript s;
        confirmBox(s, "MOVE the selected Item").expect("checked out and cannot be moved");
        EXPECT_FALSE(MoveItemToLost(101));
    }
    // The query has no filter, so a LOG row written earlier in this test could change what it
    // reads.
    EXPECT_EQ(value("SELECT NOTES FROM LOG"), "errors - item loaned out");
    // Closed loans only: the history question; No changes nothing.
    sql("UPDATE LOAN SET RETURNDATE=CURRENT_DATE");
    {
        DialogScript s;
        // The inner confirmBox queues the first question and hands the script on to the outer one,
        // so the boxes are expected in that order. The final false answers No.
        confirmBox(confirmBox(s, "MOVE the selected Item"), "Loan History", false);
        EXPECT_FALSE(MoveItemToLost(101));
    }
    EXPECT_EQ(count("SELECT ID FROM ITEMS WHERE ID=101"), 1);
    {
        DialogScript s;
        confirmBox(confirmBox(s, "MOVE the selected Item"), "Loan History");
        EXPECT_TRUE(MoveItemToLost(101));
    }
    // Answering Yes costs the loan history: the unit's LOAN rows are deleted along with the move.
    EXPECT_EQ(count("SELECT ID FROM LOAN"), 0);
}

// A clash is handled in two stages. The first attempt puts !! before the lost row's barcode and
// fails silently; a later attempt finds the marked barcode and shows the error box, unless the
// caller's shown flag says that was already done.
TEST_F(LostTest, DuplicateBarcodeIsMarkedThenReportedOncePerBatch)
{
    // B102 belongs to a unit still in ITEMS, and item 3 is not in INVENTORY, so a move back would
    // have to create the item as well as the unit.
    sql("INSERT INTO INVENTORY_LOST (ID, ITEM_ID, IDNO, ITEM_NAME, BARCODE) VALUES (7, 300, 3, 'Level', "
        "'B102')");
    bool shown = false;
    EXPECT_EQ(MoveLostItemBack(7, false, shown), TLostBack::Failed);
    EXPECT_FALSE(shown);
    EXPECT_EQ(value("SELECT BARCODE FROM INVENTORY_LOST WHERE ID=7"), "!!B102");
    {
        DialogScript s;
        // One box is scripted for two failing calls. The first call sets shown through the
        // reference, and the second reads it and stays quiet.
        s.expect("ERROR! This barcode already exists.");
        EXPECT_EQ(MoveLostItemBack(7, false, shown), TLostBack::Failed);
        EXPECT_EQ(MoveLostItemBack(7, false, shown), TLostBack::Failed); // no second box
    }
    // A failed move must not leave half its work behind: the item row for the refused unit may not
    // remain without a unit.
    EXPECT_EQ(count("SELECT IDNO FROM INVENTORY WHERE IDNO=3"), 0);
}

TEST_F(LostTest, DoNotAddDiscardsWhenTitleExistsAndEmptyBarcodeGetsDefault)
{
    sql("INSERT INTO INVENTORY_LOST (ID, ITEM_ID, IDNO, ITEM_NAME) VALUES (8, 400, 1, 'Drill')");
    bool shown = false;
    // With true as the second argument, a title that INVENTORY already has yields Discarded and
    // adds no unit, so item 1 stays at two.
    EXPECT_EQ(MoveLostItemBack(8, true, shown), TLostBack::Discarded);
    EXPECT_EQ(count("SELECT ID FROM ITEMS WHERE IDNO=1"), 2);
    // The same key 8 works again here, which shows that Discarded leaves the lost row in place.
    // With false, the unit joins the existing item as its third.
    EXPECT_EQ(MoveLostItemBack(8, false, shown), TLostBack::Moved);
    EXPECT_EQ(count("SELECT ID FROM ITEMS WHERE IDNO=1"), 3);
    // Row 8 was inserted without a barcode. COALESCE turns a null into the empty text, so both
    // null and empty would fail this check.
    EXPECT_NE(value("SELECT COALESCE(BARCODE, '') FROM ITEMS WHERE ID=400"), "");
}

// With quantities in use, a returning unit gets its type and total from the lost row and starts a
// fresh quantity history, whatever history was left under its key.
TEST_F(LostTest, QuantitiesComeBackWithOneInitialHistoryRow)
{
    dm->UseQuantity = true;
    dm->SetMainFields();
    sql("INSERT INTO INVENTORY_LOST (ID, ITEM_ID, IDNO, ITEM_NAME, BARCODE, ITEM_TYPE, TOTAL_QTY) "
        "VALUES (9, 500, 1, 'Drill', 'C500', 'CONSUMABLE', 12)");
    // ODD is not an accepted type. The unit comes back as UNIQUE with a quantity of 1, and the
    // stored 12 is dropped.
    sql("INSERT INTO INVENTORY_LOST (ID, ITEM_ID, IDNO, ITEM_NAME, BARCODE, ITEM_TYPE, TOTAL_QTY) "
        "VALUES (10, 501, 1, 'Drill', 'C501', 'ODD', 12)");
    // A leftover history row under the key that unit 500 will get back. It has to be gone after
    // the move, or the history would start with 99.
    sql("INSERT INTO QTY (ID0, ID, IDNO, QTY) VALUES (0, 500, 1, 99)");
    bool shown = false;
    EXPECT_EQ(MoveLostItemBack(9, false, shown), TLostBack::Moved);
    EXPECT_EQ(MoveLostItemBack(10, false, shown), TLostBack::Moved);
    // The lost row holds no loaned quantity, so it must come back as 0; a null would turn this
    // whole joined value into null.
    EXPECT_EQ(value("SELECT ITEM_TYPE || TOTAL_QTY || '/' || LOANED_QTY FROM ITEMS WHERE ID=500"),
              "CONSUMABLE12/0");
    EXPECT_EQ(value("SELECT ITEM_TYPE || TOTAL_QTY FROM ITEMS WHERE ID=501"), "UNIQUE1");
    // Comparing the full list also checks the row count: the leftover 99 is gone, and one row
    // remains with 12, the initial flag Y and its comment.
    EXPECT_EQ(column("SELECT QTY || IS_INIT || COMMENTS FROM QTY WHERE ID=500"),
              QStringList{"12Yinitial quantity-was lost"});
}

// Adds ten lost rows with predictable keys, names, barcodes and dates to the base library, plus
// helpers that open the window with its rows loaded. The tests below derive their expected numbers
// from this pattern.
class LostWindowTest : public InventoryTest {
protected:
    void SetUp() override
    {
        // The base setup has to come first, because the inserts below need its database.
        InventoryTest::SetUp();
        // Ten lost rows; three carry barcodes that units already have.
        for (int i = 1; i <= 10; ++i) {
            // Gives B101 for 1 and B102 for 2. For 3 it gives B101 again, which the insert below
            // replaces with B201 so that the three clashes concern three different units. From 4
            // on the codes are L4 to L10, which no unit has.
            const QString bc =
                i <= 3 ? QStringLiteral("B10%1").arg(i % 2 ? 1 : 2) : QStringLiteral("L%1").arg(i);
            // For i = 4 this writes ID 4, ITEM_ID 604, IDNO 14, 'Lost 04', 'L4' and a date four
            // days back. The number is padded to two digits so that text order equals number
            // order; unpadded, 'Lost 10' would sort before 'Lost 2'.
            sql(QStringLiteral(
                    "INSERT INTO INVENTORY_LOST (ID, ITEM_ID, IDNO, ITEM_NAME, BARCODE, DATE_LOST) "
                    "VALUES (%1, %2, %3, 'Lost %4', '%5', DATEADD(DAY, %6, CURRENT_DATE))")
                    .arg(i)
                    .arg(600 + i)
                    .arg(10 + i)
                    .arg(i, 2, 10, QLatin1Char('0'))
                    .arg(i == 3 ? QStringLiteral("B201") : bc)
                    .arg(-i));
        }
    }
    // Calls the timer handler directly instead of waiting for the timer, so a test can read the
    // rows as soon as this returns.
    std::unique_ptr<TLibLostForm> open()
    {
        auto w = std::make_unique<TLibLostForm>();
        w->show();
        w->Timer1Timer();
        return w;
    }
    // For tests that send real mouse clicks, which need a window that is actually exposed. The
    // check is an EXPECT because a gtest ASSERT can't be used in a function that returns a value.
    std::unique_ptr<TLibLostForm> openOnScreen()
    {
        auto w = open();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get(), 60000));
        return w;
    }
    static void selectRows(TLibLostForm &w, std::initializer_list<int> rows)
    {
        w.DBGrid1->clearSelection();
        for (int r : rows)
            w.DBGrid1->selectionModel()->select(w.Model->index(r, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
};

// A batch reports its failures as a total. Rows 1 to 3 clash with existing barcodes and stay, rows
// 4 to 10 move, and the user sees one error box instead of three.
TEST_F(LostWindowTest, TenRowsThreeFailOneErrorBoxOneLogRow)
{
    auto w = open();
    ASSERT_EQ(w->Rows->RecordCount(), 10);
    w->DBGrid1->selectAll();
    {
        DialogScript s;
        s.answer(mrYes, "Move selected items back").expect("ERRORS! 3 record(s) could not be moved.");
        w->BitBtn8Click();
    }
    EXPECT_EQ(count("SELECT ID FROM INVENTORY_LOST"), 3);
    // Units return under their old keys, 600 plus the row number, so rows 4 to 10 give 604 to 610.
    EXPECT_EQ(count("SELECT ID FROM ITEMS WHERE ID BETWEEN 604 AND 610"), 7);
    EXPECT_EQ(column("SELECT NOTES FROM LOG WHERE OPERATION='Move Record(s) back to INVENTORY'"),
              QStringList{"errors"});
    // The window's own row set has to be reloaded after the move, not just the table changed.
    EXPECT_EQ(w->Rows->RecordCount(), 3);
}

TEST_F(LostWindowTest, ListsSortsAndFiltersByDateLost)
{
    // SUM over no rows is null, so COALESCE makes the count 0 before the first use. Comparing with
    // the earlier value keeps the test independent of uses already recorded.
    const QString uses =
        "SELECT COALESCE(SUM(USED_CNT), 0) FROM UI_HIST WHERE CATEGORY='Table' AND NAME='Library-Lost Items'";
    const int usesBefore = value(uses).toInt();
    auto w = open();
    EXPECT_EQ(w->Rows->FieldByName("ITEM_NAME")->AsString(), "Lost 01"); // title order
    EXPECT_EQ(value(uses).toInt(), usesBefore + 1);                      // the opening counts as one use
    // The first click sorts ascending, and since row i was lost i days ago, the oldest date
    // belongs to "Lost 10".
    w->DBGrid1TitleClick(w->Model->columnOfField("DATE_LOST"));
    w->Rows->First();
    EXPECT_EQ(w->Rows->FieldByName("ITEM_NAME")->AsString(), "Lost 10");
    w->RadioGroup3->setCurrentIndex(1); // Less Than
    // The comparison is strict: the row lost exactly 7 days ago is left out. Including it would
    // give 4 rows.
    w->DatePicker1->setDate(QDate::currentDate().addDays(-7));
    w->FindBtnClick();
    EXPECT_EQ(w->Rows->RecordCount(), 3); // lost 8, 9 and 10 days ago
}

// Under a default sort of one line the title column is still the sorted
// column of the first load, so a click on its title turns it descending;
// under two lines the click sorts it ascending.
TEST_F(LostWindowTest, TitleIsTheSortedColumnUnlessTwoDefaultSortLines)
{
    const struct {
        const char *file;
        bool titleSorted;
    } cases[] = {{"ACTIVE=Y\r\nCATEGORY=Text~\r\n", true},
                 {"ACTIVE=Y\r\nCATEGORY=Text~\r\nBARCODE=Text~\r\n", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        // The sort file must be written and closed before the window opens, because the first load
        // depends on it. Truncate removes the previous case's text on the second pass.
        QFile f(dm->LibraryDataFolder() + QStringLiteral("INVENTORY_LOST.sort"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.file);
        f.close();
        auto w = openOnScreen();
        QHeaderView *h = w->DBGrid1->horizontalHeader();
        const int title = w->Model->columnOfField(QStringLiteral("ITEM_NAME"));
        // The point lies 5 pixels inside the title's section at half height, in viewport
        // coordinates, so it hits the right column wherever that column currently stands.
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(title) + 5, h->height() / 2));
        EXPECT_EQ(w->Shown.OrderBy.contains(QStringLiteral("ITEM_NAME DESC")), c.titleSorted)
            << w->Shown.OrderBy.toStdString();
        EXPECT_EQ(w->Rows->FieldByName(QStringLiteral("ITEM_NAME"))->AsString(),
                  c.titleSorted ? QStringLiteral("Lost 10") : QStringLiteral("Lost 01"));
    }
}

// Rows picked in the grid as a user picks them: several are what the
// commands delete; one selected row (the current one) makes Delete Displayed
// Items delete the page.
TEST_F(LostWindowTest, DeletesSelectionWithCountsAndDisplayedDeletesThePage)
{
    // "Delete" of several rows asks no login; "Delete Displayed Items" does.
    dm->Adminid = "admin";
    dm->AdminPass = "secret";
    // Plays the login form by accepting it, without filling in a name or password.
    const auto login = [](QDialog *) { return int(mrOk); };
    auto w = openOnScreen();
    // A click and a shift-click select the range of the first two rows, "Lost 01" and "Lost 02".
    user::clickRow(w->DBGrid1, 0);
    user::clickRow(w->DBGrid1, 1, Qt::ShiftModifier);
    // "Edit" and "Delete" stand above the grid, whatever tab is shown.
    EXPECT_TRUE(w->BitBtn4->isVisible());
    EXPECT_TRUE(w->BitBtn5->isVisible());
    {
        DialogScript s;
        s.answer(mrYes, "DELETE the selected Item(s)");
        user::click(w->BitBtn5);
    }
    ASSERT_TRUE(user::clickTab(w->PageControl2, "Miscellaneous"));
    EXPECT_EQ(count("SELECT ID FROM INVENTORY_LOST"), 8);
    EXPECT_EQ(w->StatusLabel->text(), "Multiple Records deleted.");
    // The grid now starts at "Lost 03", so rows 0, 2 and 4 are "Lost 03", "Lost 05" and "Lost 07".
    // Ctrl adds single rows and leaves the ones between them out.
    user::clickRow(w->DBGrid1, 0);
    user::clickRow(w->DBGrid1, 2, Qt::ControlModifier);
    user::clickRow(w->DBGrid1, 4, Qt::ControlModifier);
    {
        DialogScript s;
        // The order matters: the login comes before the question, and the question names the
        // number of selected rows.
        s.form(login, "TLoginForm").answer(mrYes, "DELETE the 3 selected Items");
        user::click(w->BitBtn26);
    }
    EXPECT_EQ(column("SELECT ITEM_NAME FROM INVENTORY_LOST ORDER BY ID"),
              QStringList({"Lost 04", "Lost 06", "Lost 08", "Lost 09", "Lost 10"}));
    // A single row carries this operation name after both deletions, so the three rows are not
    // logged one by one.
    EXPECT_EQ(value("SELECT COUNT(*) FROM LOG WHERE OPERATION='Delete Selected Records'"), "1");
    // A plain click leaves one row selected, which counts as no selection. The same button now
    // offers all 5 rows on the page.
    user::clickRow(w->DBGrid1, 1);
    {
        DialogScript s;
        s.form(login, "TLoginForm").answer(mrYes, "DELETE ALL 5 displayed Items");
        user::click(w->BitBtn26);
    }
    EXPECT_EQ(count("SELECT ID FROM INVENTORY_LOST"), 0);
    EXPECT_EQ(w->StatusLabel->text(), "All Records deleted.");
    EXPECT_TRUE(w->isEnabled());
}

// "PRINT marker for All Items" marks the rows of the page shown, and clears
// them with the empty text.
TEST_F(LostWindowTest, PrintMarkerForAllItemsOfThePage)
{
    // The page size has to be set before the window loads its first page. With 4 rows a page, the
    // ten rows make pages 1-4, 5-8 and 9-10.
    dm->PageSize = 4;
    auto w = openOnScreen();
    user::click(w->BitBtn3); // page 2: Lost 05 .. Lost 08
    ASSERT_TRUE(user::clickTab(w->PageControl2, "Miscellaneous"));
    // Reads one row beyond each end of the page, 4 and 9, to show that neighbouring pages stay
    // untouched. COALESCE keeps a null marker, shown as "null", apart from one cleared to the
    // empty text.
    const auto marked = [&] {
        return column(
            "SELECT ID || ':' || COALESCE(PRINT, 'null') FROM INVENTORY_LOST WHERE ID BETWEEN 4 AND 9 "
            "ORDER BY ID");
    };
    {
        DialogScript s;
        s.answer(mrNo, "Are you sure you want to Set PRINT marker for all displayed items?");
        user::click(w->BitBtn10);
    }
    EXPECT_EQ(count("SELECT ID FROM INVENTORY_LOST WHERE PRINT='Y'"), 0);
    {
        DialogScript s;
        s.answer(mrYes, "Set PRINT marker for all displayed items");
        user::click(w->BitBtn10);
    }
    EXPECT_EQ(marked(), QStringList({"4:null", "5:Y", "6:Y", "7:Y", "8:Y", "9:null"}));
    // The check box has to follow the current row's new marker without the user moving to another
    // row.
    EXPECT_TRUE(w->PrintMarkerCB->isChecked());
    {
        DialogScript s;
        s.answer(mrYes, "Clear PRINT marker for all displayed items");
        user::click(w->BitBtn14);
    }
    EXPECT_EQ(marked(), QStringList({"4:null", "5:", "6:", "7:", "8:", "9:null"}));
}

// The editor works on the window's current row and can walk on to the next, so on return the
// window has to reload and stand on the last row edited.
TEST_F(LostWindowTest, EditOpensTheItemEditorOnTheRowAndReturnsToWhereItEnded)
{
    auto w = open();
    w->Rows->SetRecNo(4); // "Lost 04", a barcode no unit has
    ASSERT_EQ(w->Rows->FieldByName("ID")->AsString(), "4");
    QStringList seen;
    {
        // The editor runs through the modal runner, so a script plays it.
        DialogScript s;
        s.form(
            [&](QDialog *d) {
                // The cast is unchecked; it relies on the class name passed to form() below
                // matching the dialog that opens.
                auto *f = static_cast<TEditNewLibForm *>(d);
                for (const char *col : {"ID", "DATE_LOST", "IDNO", "ITEM_NAME"}) {
                    const TEntryColumn *c = f->Pages()->FindColumn(TEntrySection::Main, col);
                    // A column that isn't found is recorded without ":ro", so a missing ID,
                    // DATE_LOST or IDNO fails the comparison just as an editable one would.
                    seen << QString::fromLatin1(col) +
                                (c && c->Kind == TEntryControlKind::ReadOnlyLabel ? ":ro" : "");
                }
                for (QLabel *l : f->findChildren<QLabel *>())
                    if (l->text().startsWith("==="))
                        seen << l->text();
                // The edit box is looked up anew for each use instead of being kept, so the lookup
                // stays right even if going to the next row replaces the controls.
                auto name = [f] {
                    return qobject_cast<QLineEdit *>(
                        f->Pages()->FindColumn(TEntrySection::Main, "ITEM_NAME")->Control);
                };
                name()->setText("Lost 04 mended");
                f->NextBtnClick(f->NextBtn); // Save && Next
                name()->setText("Lost 05 mended");
                f->BitBtn1Click(); // Save && Close
                return -1;
            },
            "TEditNewLibForm");
        // The call returns once the editor has closed, so the script must be in place beforehand.
        w->BitBtn4Click();
    }
    EXPECT_EQ(seen, (QStringList{"ID:ro", "DATE_LOST:ro", "IDNO:ro", "ITEM_NAME",
                                 "=== Read-Only Fields ===", "=== Editable Fields ==="}));
    EXPECT_EQ(column("SELECT ITEM_NAME FROM INVENTORY_LOST WHERE ID IN (4, 5) ORDER BY ID"),
              (QStringList{"Lost 04 mended", "Lost 05 mended"}));
    EXPECT_EQ(w->Rows->FieldByName("ID")->AsString(), "5"); // the row the editor ended on
    EXPECT_EQ(w->Rows->FieldByName("ITEM_NAME")->AsString(), "Lost 05 mended");
}

TEST_F(LostWindowTest, ActionsCountPrintAndVerifyBarcodes)
{
    // The count is of units, not of INVENTORY rows: one item with two units gives 2. It also has
    // to ignore case, as the lost row says "Lost 04".
    sql("UPDATE INVENTORY SET ITEM_NAME='lost 04' WHERE IDNO=1"); // two units, another case
    auto w = open();
    w->Rows->SetRecNo(4);
    // Selects an action by its position in the list and runs it, expecting one message. In this
    // test 0 counts instances, 1 prints and 2 verifies a barcode.
    auto run = [&](int action, const QString &expected) {
        DialogScript s;
        s.expect(expected);
        w->ActionLB->setCurrentRow(action);
        w->BitBtn29Click();
    };
    run(0, "There are 2 instances of this Item in INVENTORY table.");
    w->Rows->SetRecNo(5);
    run(0, "There are NO instances of this Item in INVENTORY table.");
    // The typed text is what gets verified, not the row's stored barcode. Marks are refused at the
    // start, as in !!B101, but accepted at the end, as in X!!.
    const struct {
        const char *typed, *says;
    } verify[] = {{"B101", "WARNING! Barcode B101 cannot be used. It already exists."},
                  {"L4", "Barcode L4 can be used."}, // another lost row's barcode does not count
                  {"!!B101", "is marked with !! characters"},
                  {"X!!", "Barcode X!! can be used."}};
    for (const auto &v : verify) {
        w->Edit1->setText(v.typed);
        run(2, v.says);
    }
    // Printing uses the current row, and the count above left row 5 current.
    w->Rows->SetRecNo(4);
    QString page;
    {
        DialogScript s;
        s.form(
            [&](QDialog *d) {
                // The text is taken while the preview is still open, because its document can't be
                // relied on after the dialog closes.
                page = RenderText(static_cast<TReportPreviewForm *>(d)->Preview->Document());
                return mrOk;
            },
            "TReportPreviewForm");
        w->ActionLB->setCurrentRow(1);
        w->BitBtn29Click();
    }
    EXPECT_TRUE(page.contains("Item Information"));
    EXPECT_TRUE(page.contains("ITEM_NAME : Lost 04"));
    EXPECT_TRUE(page.contains("BARCODE : L4"));
    EXPECT_FALSE(page.contains("Loans"));
    // A key with no lost row gives a blank document rather than an error.
    EXPECT_TRUE(RenderText(LostItemInfoDocument(999)).trimmed().isEmpty());
}

// A picture is shown for a plain file name that exists in the graphics folder. Any other case has
// to leave both the path and the image empty.
TEST_F(LostWindowTest, PictureOfTheRowFromTheGraphicsFolderOnly)
{
    QTemporaryDir dir;
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(dir.filePath("drill.png")));
    dm->GraphicDir = dir.path() + "/";
    dm->CoverImageFolder = dir.path() + "/covers/";
    sql("UPDATE INVENTORY_LOST SET IMAGE='drill.png' WHERE ID=4");
    // This path climbs out of the folder and back into it, so it leads to the same existing
    // drill.png. It is therefore refused for its form and not because the file is missing.
    sql("UPDATE INVENTORY_LOST SET IMAGE='../" + QFileInfo(dir.path()).fileName() + "/drill.png' WHERE ID=5");
    // Names a file that isn't in the folder. Row 7 covers the remaining case, a row with no image
    // name.
    sql("UPDATE INVENTORY_LOST SET IMAGE='only-on-server.jpg' WHERE ID=6");
    auto w = open();
    const struct {
        int row;
        bool shown;
    } cases[] = {{4, true}, {5, false}, {6, false}, {7, false}};
    // The row with a picture comes first, so the following rows also prove that the previous
    // picture is cleared.
    for (const auto &c : cases) {
        w->Rows->SetRecNo(c.row);
        w->LoadItemPicture();
        EXPECT_EQ(w->PicturePath, c.shown ? dir.filePath("drill.png") : QString()) << c.row;
        EXPECT_EQ(!w->Image1->pixmap().isNull(), c.shown) << c.row;
    }
}

TEST_F(LostWindowTest, QuickEditAndPrintMarkerSaveTheRowButtonsFollowIt)
{
    auto w = open();
    w->Rows->SetRecNo(4);
    // The buttons and boxes follow the current row through this timer handler, so it is called by
    // hand after moving.
    w->GridTimerTimer();
    for (QWidget *b : std::initializer_list<QWidget *>{w->BitBtn4, w->BitBtn5, w->BitBtn17, w->BitBtn20,
                                                       w->BitBtn8, w->PrintMarkerCB})
        EXPECT_TRUE(b->isEnabled());
    EXPECT_EQ(w->Edit1->text(), "L4");
    EXPECT_EQ(w->TitleLbl->text(), "Lost 04");
    EXPECT_FALSE(w->PrintMarkerCB->isChecked());

    // The pane starts at the fourth column: the row's key, the unit's ID and its item are not in it.
    EXPECT_EQ(w->QuickEdit->GetLabel(0), "DATE_LOST");
    // A negative index means the pane has no such label.
    for (const char *key : {"ID", "ITEM_ID", "IDNO"})
        EXPECT_LT(w->QuickEdit->GetLabelNdx(key), 0) << key;

    // One column typed; another session changes a second one meanwhile, which stays.
    const int serial = w->QuickEdit->GetLabelNdx("SERIAL");
    // Stops the test here if the column is missing, since the index is used for writing next.
    ASSERT_GE(serial, 0);
    w->QuickEdit->SetText(serial, "S-44");
    // Changed behind the window's back, so the pane still holds the old category. Writing all its
    // columns would bring that old value back.
    sql("UPDATE INVENTORY_LOST SET CATEGORY='Other session' WHERE ID=4");
    w->BitBtn20->click();
    EXPECT_EQ(value("SELECT SERIAL || '|' || CATEGORY || '|' || ITEM_NAME FROM INVENTORY_LOST WHERE ID=4"),
              "S-44|Other session|Lost 04");
    EXPECT_EQ(w->StatusLabel->text(), "Item Changes saved.");
    EXPECT_EQ(value("SELECT NOTES FROM LOG WHERE OPERATION='Change Item'"), "ID: 4");
    EXPECT_EQ(w->Rows->FieldByName("ID")->AsString(), "4");

    // A click on the box saves it; a row that has the marker ticks the box without a save.
    w->PrintMarkerCB->click();
    EXPECT_EQ(value("SELECT PRINT FROM INVENTORY_LOST WHERE ID=4"), "Y");
    sql("UPDATE INVENTORY_LOST SET PRINT='Y' WHERE ID=5");
    w->Rows->SetRecNo(5);
    w->GridTimerTimer();
    EXPECT_TRUE(w->PrintMarkerCB->isChecked());
    // The two entries are the quick edit and the first click on the box. Ticking the box for row 5
    // from its stored marker added none.
    EXPECT_EQ(count("SELECT OPERATION FROM LOG WHERE OPERATION='Change Item'"), 2);
    w->PrintMarkerCB->click();
    EXPECT_EQ(value("SELECT PRINT FROM INVENTORY_LOST WHERE ID=5"), "");

    // No row: the buttons go off and the boxes empty.
    w->FindCB->setEditText("no such item");
    // The timer handler is not called after this search, so the search itself has to switch the
    // buttons off and empty the boxes.
    w->FindBtnClick();
    ASSERT_TRUE(w->Rows->IsEmpty());
    for (QWidget *b : std::initializer_list<QWidget *>{w->BitBtn4, w->BitBtn20, w->PrintMarkerCB})
        EXPECT_FALSE(b->isEnabled());
    EXPECT_TRUE(w->Edit1->text().isEmpty());
}
