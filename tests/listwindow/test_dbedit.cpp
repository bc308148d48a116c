// The quick-edit grid over an item row and a unit row of a real library, with
// value lists of both tables.
#include "DropDownLists.h"
#include "FormatSettings.h"
#include "ListWindow.h"
#include "QuickEditGrid.h"
#include "TdmFixture.h"
#include "TestFiles.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>

namespace {

// Sends a left-button event straight to the widget, with x in the widget's own coordinates. On
// release the set of held buttons is empty, as Qt reports it.
void mouse(QWidget *w, QEvent::Type type, int x)
{
    QMouseEvent e(type, QPointF(x, 1), w->mapToGlobal(QPointF(x, 1)), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

class DbEditTest : public TdmTest {
protected:
    void SetUp() override
    {
        TdmTest::SetUp();
        start();
        const QString dir = dm->LibraryDataFolder();
        // Keys are field numbers and values the kind of list: field 4 (CATEGORY) gets 0, a locked
        // list, and field 5 (TYPE) gets 2, a list that takes new values.
        writeFile(dir + QStringLiteral("INVENTORY.lst"), "4=0\r\n5=2\r\n");
        writeFile(dir + QStringLiteral("INVENTORY_4.txt"), "Tools\r\nPower\r\n");
        // An empty list file, so whatever is found in this list later was added by the test
        // itself.
        writeFile(dir + QStringLiteral("INVENTORY_5.txt"), "");
        writeFile(dir + QStringLiteral("ITEMS.lst"), "7=2\r\n");
        writeFile(dir + QStringLiteral("ITEMS_7.txt"), "");
        items = std::make_unique<TDropDownListClass>(INVENTORY, dir, dm.get());
        units = std::make_unique<TDropDownListClass>(ITEMS, dir, dm.get());
        // Units refer to items through IDNO, so they are cleared before the items.
        dm->DeleteOrUpdateQuery(QStringLiteral("DELETE FROM ITEMS"));
        dm->DeleteOrUpdateQuery(QStringLiteral("DELETE FROM INVENTORY"));
        dm->DeleteOrUpdateQuery(
            QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME, ISBN, CATEGORY, PRICE, NOTES) "
                           "VALUES (1, 'Drill', 'isbn-1', 'Power', 12.5, 'two\nlines')"));
        dm->DeleteOrUpdateQuery(QStringLiteral("INSERT INTO ITEMS (ID, IDNO, BARCODE, SERIAL, ITEM_TYPE) "
                                               "VALUES (1, 1, 'B1', 'SN-9', 'Unique')"));
        // Each query fills a data set of its own: this one ClientDataSet1 and the next
        // ClientDataSet3, which build() hands to the grid as main and copy data set.
        dm->ExecQuery(QStringLiteral("SELECT * FROM INVENTORY"));
        dm->ExecQuery3(QStringLiteral("SELECT * FROM ITEMS"));
        box.resize(300, 400);
    }
    // Item fields from ITEM_NAME on, unit fields from BARCODE on.
    void build(TDbEditGrid &g, int first = 1)
    {
        g.FirstFieldNdx = first;
        g.FirstCopyFieldNdx = 2;
        g.DropDownLists = items.get();
        g.CopyDropDownLists = units.get();
        g.CopyDataset = dm->ClientDataSet3;
        // Field numbers run on from the item fields into the unit fields, so the count of item
        // fields plus 4 means field 4 of the units.
        g.SetReadOnly(dm->ClientDataSet1->FieldCount() + 4); // SERIAL of the units
        g.AddDivider(QStringLiteral("Unit"), QStringLiteral("CUSTOM9"));
        // Comes last, because the rows are built here from the settings above. The width of the
        // box, 300, gives the positions the tests expect.
        g.Init(dm->ClientDataSet1, &box);
    }
    // Gives -1 when no row has the caption, which is why callers check it before indexing
    // FieldLst.
    int row(const TDbEditGrid &g, const char *caption) const { return g.GetLabelNdx(QLatin1String(caption)); }
    std::unique_ptr<TDropDownListClass> items, units;
    QScrollArea box;
};

TEST_F(DbEditTest, RowKindsFollowTheFields)
{
    TDbEditGrid g;
    build(g);
    // Rows 0 to 24 hold item fields, so the first unit row is 25.
    ASSERT_EQ(g.FFirstCopyEditNdx, 25);
    EXPECT_EQ(g.GetLabel(0), QStringLiteral("ITEM_NAME"));
    EXPECT_EQ(g.GetLabel(25), QStringLiteral("BARCODE"));
    struct Case {
        const char *caption;
        TEditRowKind kind;
        const char *text;
    };
    // A null text skips the comparison: DATE_ADDED is not set by the insert, so only its row kind
    // is checked.
    const Case cases[] = {
        {"ITEM_NAME", erEdit, "Drill"},  {"CATEGORY", erCombo, "Power"},   {"TYPE", erCombo, ""},
        {"PRICE", erNumeric, "12.5"},    {"NOTES", erMemo, "two\nlines"},  {"SERIAL", erLabel, "SN-9"},
        {"DATE_ADDED", erDate, nullptr}, {"ITEM_TYPE", erCombo, "Unique"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caption);
        const int r = row(g, c.caption);
        ASSERT_GE(r, 0);
        EXPECT_EQ(g.RowKind(r), c.kind);
        if (c.text) {
            EXPECT_EQ(g.GetText(r), QString::fromUtf8(c.text));
        }
    }
    auto *locked = static_cast<QComboBox *>(g.FieldLst[row(g, "CATEGORY")]);
    auto *autoAdd = static_cast<QComboBox *>(g.FieldLst[row(g, "TYPE")]);
    EXPECT_FALSE(locked->isEditable());
    EXPECT_TRUE(autoAdd->isEditable());
    // The list file has "Tools" before "Power"; the box shows them sorted.
    EXPECT_EQ(locked->itemText(0), QStringLiteral("Power")); // sorted
    EXPECT_EQ(g.FieldLst[row(g, "NOTES")]->height(), 60);
    EXPECT_EQ(g.FieldLst[row(g, "PRICE")]->width(), 100);
    EXPECT_EQ(g.FieldLst[row(g, "DATE_ADDED")]->width(), 100);

    // The heading follows the CUSTOM9 row and comes before the unit rows.
    ASSERT_EQ(g.DividerLabelLst.size(), 1);
    EXPECT_EQ(g.DividerLabelLst[0]->text(), QStringLiteral("=== Unit ==="));
    // One row height of 24 below the CUSTOM9 row plus a gap of 8; the first unit row then follows
    // 24 below the heading.
    EXPECT_EQ(g.DividerLabelLst[0]->y(), g.FieldLst[row(g, "CUSTOM9")]->y() + 24 + 8);
    EXPECT_EQ(g.FieldLst[25]->y(), g.DividerLabelLst[0]->y() + 24);

    // Captions are matched with regard to case, unlike the names in the catalogues.
    EXPECT_EQ(g.GetLabelNdx(QStringLiteral("item_name")), -1);
    // A row number past the end gives empty text, and setting text there does nothing.
    EXPECT_EQ(g.GetLabel(99), QString());
    EXPECT_EQ(g.GetText(99), QString());
    g.SetText(99, QStringLiteral("x"));

    TDbEditGrid skip2;
    QScrollArea other;
    other.resize(300, 400);
    // Starting at field 2 makes ISBN row 0. Without a copy data set there is no first unit row,
    // hence -1.
    skip2.FirstFieldNdx = 2;
    skip2.Init(dm->ClientDataSet1, &other);
    EXPECT_EQ(skip2.GetText(0), QStringLiteral("isbn-1"));
    EXPECT_EQ(skip2.FFirstCopyEditNdx, -1);
}

TEST_F(DbEditTest, SplitterPositionAndDragging)
{
    // The position does not simply grow with the width: 250 gives 60, 300 gives 24 and 600 gives
    // 124.
    const int widths[][2] = {{300, 24}, {200, 60}, {600, 124}, {250, 60}};
    for (const auto &w : widths)
        EXPECT_EQ(TDbEditGrid::SplitterLeftFor(w[0]), w[1]) << w[0];

    TDbEditGrid g;
    build(g);
    EXPECT_EQ(g.Splitter->x(), 24);
    EXPECT_EQ(g.Splitter->width(), 4);
    QWidget *name = g.FieldLst[0];
    // Splitter at 24, its width of 4 and a gap of 4 make 32. The field then takes what is left of
    // 300 less 28 on the right, which is 240.
    EXPECT_EQ(name->x(), 32);
    EXPECT_EQ(name->width(), 300 - 32 - 28);
    EXPECT_EQ(g.LabelLst[0]->width(), 24 - 8 - 2);

    mouse(g.Splitter, QEvent::MouseButtonPress, 1);
    EXPECT_EQ(g.Splitter->property("Tag").toInt(), 1);
    // Pressed at 1 and moved to 41 is a shift of 40, so the splitter goes from 24 to 64.
    mouse(g.Splitter, QEvent::MouseMove, 41);
    EXPECT_EQ(g.Splitter->x(), 64);
    // The splitter has moved along with the mouse, so the same grab point is again at x 1.
    mouse(g.Splitter, QEvent::MouseButtonRelease, 1);
    EXPECT_EQ(g.Splitter->property("Tag").toInt(), 0);
    EXPECT_EQ(name->x(), 72);
    EXPECT_EQ(name->width(), 300 - 72 - 28);
    EXPECT_EQ(g.LabelLst[0]->width(), 64 - 8 - 2);
    QWidget *price = g.FieldLst[row(g, "PRICE")];
    EXPECT_EQ(price->x(), 72);
    // Numeric fields keep their fixed width of 100 and only shift sideways.
    EXPECT_EQ(price->width(), 100);
}

TEST_F(DbEditTest, NumericTextAndKeys)
{
    // A global setting, fixed here so the texts do not depend on the machine's locale and reset at
    // the end of the test.
    FormatSettings().DecimalSeparator = QLatin1Char('.');
    TDbEditGrid g;
    build(g);
    const int price = row(g, "PRICE");
    // One decimal or a bare separator is padded to two places; whole numbers, three decimals and
    // empty text stay as they are.
    const char *cases[][2] = {
        {"12.5", "12.50"}, {"12", "12"}, {"12.345", "12.345"}, {"12.", "12.00"}, {"", ""}};
    for (const auto &c : cases) {
        g.SetText(price, QLatin1String(c[0]));
        EXPECT_EQ(g.GetText(price), QLatin1String(c[1])) << c[0];
    }
    auto *edit = static_cast<QLineEdit *>(g.FieldLst[price]);
    edit->clear();
    // The check goes by character, not by the number as a whole: letters are dropped, but a minus
    // sign is accepted even at the end.
    QTest::keyClicks(edit, QStringLiteral("1a2.5-x"));
    EXPECT_EQ(edit->text(), QStringLiteral("12.5-"));
    // Pasted and inserted text passes the same check as typed text.
    edit->clear();
    QGuiApplication::clipboard()->setText(QStringLiteral("$1,234.5 EUR"));
    edit->paste();
    EXPECT_EQ(edit->text(), QStringLiteral("1234.5"));
    edit->setCursorPosition(1);
    // Only the "9" gets in, after the first digit, and the cursor moves by one place, not by the
    // two characters passed.
    edit->insert(QStringLiteral("x9"));
    EXPECT_EQ(edit->text(), QStringLiteral("19234.5"));
    EXPECT_EQ(edit->cursorPosition(), 2);
    ResetFormatSettings();
}

TEST_F(DbEditTest, CombosFeedTheirOwnTablesList)
{
    TDbEditGrid g;
    build(g);
    const int type = row(g, "TYPE"), category = row(g, "CATEGORY"), unitType = row(g, "ITEM_TYPE");

    g.SetText(type, QStringLiteral("Drill"));
    EXPECT_EQ(g.GetText(type), QStringLiteral("Drill"));
    g.SetText(unitType, QStringLiteral("Kit"));
    EXPECT_EQ(g.GetText(unitType), QStringLiteral("Kit"));
    QStringList l;
    items->GetListItems(5, l);
    // The new value is in the shared list object and not just in the box, so the list was extended
    // by setting the text.
    EXPECT_EQ(l, QStringList({QStringLiteral("Drill")}));
    units->GetListItems(7, l);
    EXPECT_EQ(l, QStringList({QStringLiteral("Kit")}));
    // "Kit" went to the list of the units only; the items' list must not pick it up.
    EXPECT_EQ(items->GetItemIndex(5, QStringLiteral("Kit")), -1);
    // The box stays sorted, letter case aside, when a value joins it.
    auto *typeBox = static_cast<QComboBox *>(g.FieldLst[type]);
    EXPECT_EQ(typeBox->count(), 1); // building set the empty text without adding it
    g.SetText(type, QStringLiteral("axe"));
    g.SetText(type, QStringLiteral("Chisel"));
    QStringList shown;
    for (int i = 0; i < typeBox->count(); ++i)
        shown << typeBox->itemText(i);
    EXPECT_EQ(shown, QStringList({QStringLiteral("axe"), QStringLiteral("Chisel"), QStringLiteral("Drill")}));

    // A locked list selects only what it lists and never grows.
    g.SetText(category, QStringLiteral("Tools"));
    EXPECT_EQ(g.GetText(category), QStringLiteral("Tools"));
    // An unlisted value clears the selection; it neither keeps "Tools" nor joins the list, which
    // stays at two entries.
    g.SetText(category, QStringLiteral("Saws"));
    EXPECT_EQ(g.GetText(category), QString());
    items->GetListItems(4, l);
    EXPECT_EQ(l.size(), 2);

    // Clears rows of every kind, the read-only label of SERIAL and the locked combo included.
    g.ClearAll();
    for (const char *c : {"ITEM_NAME", "TYPE", "CATEGORY", "PRICE", "NOTES", "SERIAL", "DATE_ADDED"})
        EXPECT_EQ(g.GetText(row(g, c)), QString()) << c;
}

TEST(FieldTextAsUtf8, MemoAndOthers)
{
    EXPECT_EQ(FieldTextAsUtf8(nullptr), QString());
    TClientDataSet ds;
    TFieldDef memo;
    memo.Name = QStringLiteral("M");
    memo.DataType = FieldType::Memo;
    TFieldDef num;
    num.Name = QStringLiteral("N");
    num.DataType = FieldType::Integer;
    ds.FieldDefs() << memo << num;
    ds.CreateDataSet();
    // Five bytes of UTF-8 for three characters; decoding them twice or as a single-byte code page
    // would change the text.
    ds.AppendRecord({QString::fromUtf8("\xC3\xA9t\xC3\xA9"), 7});
    EXPECT_EQ(FieldTextAsUtf8(ds.Fields(0)), QString::fromUtf8("\xC3\xA9t\xC3\xA9"));
    EXPECT_EQ(FieldTextAsUtf8(ds.Fields(1)), QStringLiteral("7"));
}

// In any list window the Quick panes show the key columns and the keys a row
// refers to, and take no typing there.
TEST_F(DbEditTest, KeyColumnsAreNeverEditableInAQuickPane)
{
    TListWindowSpec spec;
    spec.ClassName = QStringLiteral("TUnitListForm");
    spec.FromPart = QStringLiteral(" FROM ITEMS");
    spec.Tables = {{QStringLiteral("ITEMS"), QString()}};
    spec.ColumnPart = QStringLiteral("SELECT ID, IDNO, BARCODE, SERIAL ");
    spec.KeyColumn = QStringLiteral("ID");
    spec.TitleColumn = QStringLiteral("BARCODE");
    spec.LayoutKey = QStringLiteral("UNITLIST");
    spec.Placement = false;
    TListWindow w(spec);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, 60000));
    // The timer handlers are called directly, so the test does not wait for the timers to run out.
    w.Timer1Timer();
    w.GridTimerTimer();
    // The tab is found by its caption and clicked as a user would, so the window's own handling of
    // the tab change runs.
    for (int i = 0; i < w.PageControl2->count(); ++i)
        if (w.PageControl2->tabText(i) == QStringLiteral("Quick Edit"))
            QTest::mouseClick(w.PageControl2->tabBar(), Qt::LeftButton, {},
                              w.PageControl2->tabBar()->tabRect(i).center());
    ASSERT_TRUE(w.QuickEditBox->isVisible());
    for (const char *column : {"ID", "IDNO", "BARCODE"}) {
        SCOPED_TRACE(column);
        const int r = row(*w.QuickEdit, column);
        ASSERT_GE(r, 0);
        // ID is the row's own key and IDNO refers to the item; BARCODE is the one column of the
        // three that may be edited.
        const bool key = QLatin1String(column) != QLatin1String("BARCODE");
        EXPECT_EQ(w.QuickEdit->RowKind(r) == erLabel, key);
        QTest::keyClicks(w.QuickEdit->FieldLst[r], QStringLiteral("7"));
        // Typing reaches only the edit: "B1" becomes "B17", while both key columns keep the 1 they
        // were inserted with.
        EXPECT_EQ(w.QuickEdit->GetText(r), key ? QStringLiteral("1") : QStringLiteral("B17"));
    }
}
