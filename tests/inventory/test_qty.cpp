// Total quantity changes with their history rows, low quantity, and the
// quantity history window on one unit and on all.
#include "DataSetModel.h"
#include "LayoutFiles.h"
#include "Quantity.h"
#include "QuantityHistory.h"
#include "test_lost_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

// Runs quantity changes through to the stored totals, the history rows and the windows that show
// them. Each test starts with one unit of each type: 101 lends out part of its total, 102 is
// consumable and 201 is unique. ChangeItemQuantity supplies the history that the window tests then
// filter, sort and measure, so those tests make their changes before opening a form.
class QtyTest : public InventoryTest {
protected:
    void SetUp() override
    {
        // The base set-up must come first: it empties the tables and inserts the three units that
        // the updates below turn into quantity units.
        InventoryTest::SetUp();
        dm->UseQuantity = true;
        dm->SetMainFields();
        sql("UPDATE ITEMS SET ITEM_TYPE='INVENTORY', TOTAL_QTY=10, LOANED_QTY=4 WHERE ID=101");
        sql("UPDATE ITEMS SET ITEM_TYPE='CONSUMABLE', TOTAL_QTY=30 WHERE ID=102");
        sql("UPDATE ITEMS SET ITEM_TYPE='UNIQUE', TOTAL_QTY=1 WHERE ID=201");
    }
    // Gives the total followed by the loan flag, such as 15N. A NULL flag is shown as a dash,
    // since joining it as it is would make the whole text NULL.
    QString unit(int id)
    {
        return value(
            QStringLiteral("SELECT TOTAL_QTY || COALESCE(LOANED, '-') FROM ITEMS WHERE ID=%1").arg(id));
    }
};

TEST_F(QtyTest, ChangesWriteHistoryOnlyWhenTheTotalChanged)
{
    // The rows share one database and build on each other. Unit 101 goes from 10 to 15, stays
    // there because 15 - 12 = 3 is below the 4 on loan, then drops to exactly 4, which is allowed
    // and sets its flag to Y.
    struct Case {
        int id, amount;
        TQtyChangeResult result;
        const char *after;
    } cases[] = {
        {101, 5, TQtyChangeResult::Changed, "15N"},
        {101, -12, TQtyChangeResult::Refused, "15N"}, // 3 left, 4 on loan
        {101, -11, TQtyChangeResult::Changed, "4Y"},  // all on loan
        {102, -2, TQtyChangeResult::Changed, "28N"},
        {201, 1, TQtyChangeResult::Unique, "1-"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ChangeItemQuantity(c.id, c.amount, "count"), c.result) << c.id << " " << c.amount;
        EXPECT_EQ(unit(c.id), c.after) << c.id << " " << c.amount;
    }
    // The refused change and the one on the unique unit leave no row, and the amount keeps its
    // sign.
    EXPECT_EQ(column("SELECT ID || ':' || QTY || ':' || COMMENTS FROM QTY ORDER BY ID0"),
              (QStringList{"101:5:count", "101:-11:count", "102:-2:count"}));
    // Units 101 and 102 are both of item 1, so all three rows carry its IDNO.
    EXPECT_EQ(value("SELECT COUNT(*) FROM QTY WHERE TR_DATE=CURRENT_DATE AND IDNO=1"), "3");
}

TEST_F(QtyTest, LowQuantityCountsUnitsNotOnLoan)
{
    // The first threshold is for inventory units, the second for consumables, and a quantity must
    // be below it to count. Unique unit 201 has a total of 1 and is still not counted under 7.
    EXPECT_EQ(LowQuantityCount(7, 1), 1); // 10 - 4 = 6 < 7
    EXPECT_EQ(LowQuantityCount(6, 1), 0);
    EXPECT_EQ(LowQuantityCount(1, 31), 1); // consumable, nothing on loan
    EXPECT_EQ(LowQuantityCount(0, 0), 0);  // thresholds are at least 1
}

TEST_F(QtyTest, HistoryOnOneUnitKeepsItsFilterUntilCleared)
{
    ChangeItemQuantity(101, 1, "a");
    ChangeItemQuantity(102, 1, "b");
    ChangeItemQuantity(102, 2, "c's");
    TQtyHistForm w;
    w.Id = "102";
    w.show();
    w.Timer1Timer();
    EXPECT_EQ(w.Rows->RecordCount(), 2);
    // Searching with an empty text and then sorting by a title must both keep the restriction to
    // unit 102.
    w.FindBtnClick();
    w.DBGrid1TitleClick(w.Model->columnOfField("QTY"));
    EXPECT_EQ(w.Rows->RecordCount(), 2);
    // Matches the comment c's in spite of the capitals, and the apostrophe must not end the text
    // in the query.
    w.FindCB->setEditText("C'S");
    w.FieldFindCB->setCurrentText("COMMENTS");
    w.FindBtnClick();
    EXPECT_EQ(w.Rows->RecordCount(), 1);
    w.FindCB->setEditText("");
    // Clearing the box reloads by itself, without the find button; the three rows are those of
    // both units.
    w.UnitCB->setChecked(false);
    EXPECT_EQ(w.Rows->RecordCount(), 3);

    // Without an Id the window lists every unit, so the box that limits it to one is hidden.
    TQtyHistForm all;
    all.show();
    all.Timer1Timer();
    EXPECT_EQ(all.Rows->RecordCount(), 3);
    QStringList order; // item, unit, newest first
    for (all.Rows->First(); !all.Rows->Eof(); all.Rows->Next())
        order << all.Rows->FieldByName("COMMENTS")->AsString();
    EXPECT_EQ(order, QStringList({"a", "c's", "b"}));
    EXPECT_FALSE(all.UnitCB->isVisible());
    // The date filter is captioned by what it filters on.
    QStringList captions;
    for (QLabel *l : all.PageControl2->widget(0)->findChildren<QLabel *>())
        if (l->isVisible())
            captions << l->text();
    EXPECT_TRUE(captions.contains("Date Added :")) << captions.join('|').toStdString();
}

// The history's columns: none wider than 100 but the item name (200) and the
// comments (300); the unit and item keys are out of sight.
TEST_F(QtyTest, HistoryColumnWidthsAndHiddenKeys)
{
    ChangeItemQuantity(101, 1, "a");
    // Removes a layout kept from an earlier run before the form is created, so that the form's own
    // widths are measured.
    QFile::remove(PerUserFolder() + QTY + QStringLiteral(".grd"));
    TQtyHistForm w;
    w.show();
    w.Timer1Timer();
    // Reports a hidden column as 0, so one comparison covers both width and visibility. A missing
    // column fails here by name.
    const auto width = [&w](const char *column) {
        const int c = w.Model->columnOfField(QLatin1String(column));
        EXPECT_GE(c, 0) << column;
        return w.DBGrid1->isColumnHidden(c) ? 0 : w.DBGrid1->columnWidth(c);
    };
    EXPECT_EQ(width("ITEM_NAME"), 200);
    EXPECT_EQ(width("COMMENTS"), 300);
    for (const char *key : {"ID", "IDNO", "ID0"})
        EXPECT_EQ(width(key), 0) << key;
    for (int c = 0; c < w.Model->columnCount(); ++c)
        EXPECT_LE(w.DBGrid1->columnWidth(c), 300);
}

// An emptied amount box reads 0, held within its range; Web Help opens the
// page on quantity changes.
TEST_F(QtyTest, AmountBoxEmptiedAndWebHelp)
{
    QString help;
    // Catches the address instead of opening a browser. It holds a reference to the local help, so
    // it is taken off again at the end of the test.
    dm->OpenUrl = [&help](const QString &u) {
        help = u;
        return true;
    };
    // Reading 0 is raised to the minimum: with -5 it stays 0, with 2 it becomes 2.
    const struct {
        bool lost;
        int min, read;
    } cases[] = {{false, -5, 0}, {false, 2, 2}, {true, 0, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.min);
        TSetQtyForm f;
        f.IsLost = c.lost;
        f.show();
        // The key presses need a window that is really on screen and can take the focus.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f, 60000));
        f.SetMinAmount(c.min);
        // Starts from 3, which none of the cases expects, so a box that ignored the keys would
        // fail.
        f.SetAmount(3);
        f.TotalUD->setFocus();
        QTest::keyClick(f.TotalUD, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(f.TotalUD, Qt::Key_Backspace);
        // Return ends the editing, which makes the box turn its empty text into a number.
        QTest::keyClick(f.TotalUD, Qt::Key_Return);
        EXPECT_EQ(f.TotalUD->text(), QString::number(c.read));
        QTest::mouseClick(f.BitBtn12, Qt::LeftButton);
        EXPECT_TRUE(help.endsWith(QStringLiteral("quantity.htm"))) << help.toStdString();
        // Emptied so that the next pass cannot succeed on this pass's address.
        help.clear();
    }
    dm->OpenUrl = nullptr;
}
