// The public search's candidate items from the pieces the server keeps: the
// same rows as the plain statements for every kind of search, the texts
// that cannot use them, and the program's own read-only login.
#include "PublicSearch.h"
#include "ReportDocument.h"
#include "SearchFixture.h"
#include "SearchPieces.h"
#include "SearchSql.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

using namespace SearchPieces;

// Checks that a public search narrowed by the stored pieces finds the same rows, in the same
// order, as the plain statement. The fixture inserts items, opens the search window with a fixed
// set of columns, and drives its simple, advanced and browse pages through run(), which returns
// the result list as text. The window's PiecesKept flag chooses the path, and LastFullQuery shows
// by the name INVENTORY_PIECES which path was taken. The flag is settled when the window opens, so
// the trigger's state and the login must be in place before openWindow().
TEST(SearchPiecesTest, PiecesOfTypedTexts)
{
    const QString e = QString::fromUtf8("\xc3\xa9");            // é, kept as typed
    const QString clef = QString::fromUtf8("\xf0\x9d\x84\x9e"); // one character, two UTF-16 units
    // Pieces are the upper-cased windows of three characters, in text order. % and _ end a run, so
    // "cord%drill" has no piece across the gap and "dr%ll" has none at all. A repeated piece
    // counts once, as in "aaaaa". No case here keeps more than four: "item 4242" has seven windows
    // and loses the first three, while "o'brien" has five and loses only the last, IEN, so
    // position alone does not decide what stays.
    struct {
        QString text;
        QStringList pieces;
    } cases[] = {
        {"item", {"ITE", "TEM"}},
        {"item 42", {"ITE", "TEM", "M 4", " 42"}},
        {"item 4242", {"M 4", " 42", "424", "242"}},
        {"ab", {}},
        {"dr%ll", {}},
        {"d_ill", {"ILL"}},
        {"cord%drill", {"COR", "ORD", "DRI", "ILL"}},
        {"%", {}},
        {"o'brien", {"O'B", "'BR", "BRI", "RIE"}},
        {"aaaaa", {"AAA"}},
        {"caf" + e, {"CAF", "AF" + e}},
        {"a" + clef + "bc", {"A" + clef + "B", clef + "BC"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Pieces(c.text), c.pieces) << c.text.toStdString();
    // With an explicit limit of 3, three of the alphabet's 24 windows stay, still in text order
    // but neither the first nor the last three. Ten letters under a limit of 20 keep all 10 - 2 =
    // 8.
    EXPECT_EQ(Pieces("abcdefghijklmnopqrstuvwxyz", 3), QStringList({"JKL", "VWX", "XYZ"}));
    EXPECT_EQ(Pieces("abcdefghij", 20).size(), 8);

    EXPECT_EQ(ColumnNumber("B.ITEM_NAME"), 1);
    EXPECT_EQ(ColumnNumber("model"), 6);
    // 0 means the name has no pieces. "<KEYWORD>" gives 0 although keyword searches below do use
    // the pieces: it stands for several columns, so it has no single number.
    for (const char *other : {"A.BARCODE", "B.NOTES", "TYPE", "<KEYWORD>"})
        EXPECT_EQ(ColumnNumber(other), 0) << other;
}

namespace {

// One search and its expected path. Columns and texts pair up by index; the simple page reads only
// the first of each, and useOr matters only on the advanced page. run() does not read fast, the
// test compares it with the query afterwards.
struct TCase {
    char page; // 's' simple, 'a' advanced, 'b' browse
    QStringList columns, texts;
    bool useOr, fast;
};

// openWindow() must come before run(): it fills the column boxes in which run() looks up names,
// and without an entry findText gives -1 and the condition would be left without a column.
class PiecesTest : public SearchWindowTest {
protected:
    // Items with units whose pieces make the searches below differ; 400 of
    // them share a category, beyond the first count's cap.
    void addItems()
    {
        const char *items[][4] = {
            {"Cordless Drill 18V", "Makita", "DHP-485", "Power tools"},
            {"Drill bit set", "Bosch", "X-Line 34", "Accessories"},
            {"Hammer drill", "Bosch", "GSB 18V-55", "Power tools"},
            {"DRILL PRESS", "Einhell", "TC-BD 350", "Machines"},
            {"Circular saw", "Makita", "HS7601", "Power tools"},
            {"Jigsaw", "Bosch", "PST 700", "Power tools"},
            {"O'Brien wrench", "Stahlwille", "OB-12", "Hand tools"},
            {"Caf\xc3\xa9 grinder",
             "Gr\xc3\xbc\xc3\x9f"
             "e",
             "CG 1", "Kitchen"},
            {"50% off saw", "Saw%Co", "S_1", "Hand tools"},
            {"Tape_measure 5m", "Stanley", "TM5", "Hand tools"},
            {"ab", "ab", "ab", "ab"},
            {"Drillmaster drill drill", "Makita", "DD 18", "Power tools"},
        };
        // Raised before use, so the twelve items get 9301 to 9312.
        int idno = 9300;
        for (const auto &it : items) {
            ++idno;
            // The last four texts go in through one arg() call, which does not scan inserted text
            // for place markers again; the names contain % themselves. QuoteSQLText is needed for
            // the quote in O'Brien.
            dm->ExecQueryDirect(
                QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME, MANUFACTURER, MODEL, "
                               "CATEGORY) VALUES (%1, '%2', '%3', '%4', '%5')")
                    .arg(idno)
                    .arg(QuoteSQLText(QString::fromUtf8(it[0])), QuoteSQLText(QString::fromUtf8(it[1])),
                         QuoteSQLText(QString::fromUtf8(it[2])), QuoteSQLText(QString::fromUtf8(it[3]))));
            // Numbers divisible by three (9303, 9306, 9309, 9312) get two units, so a path that
            // drops or doubles the units of an item shows up as different rows. Unit ids are idno
            // * 10 + unit, such as 93030 and 93031.
            for (int unit = 0; unit < (idno % 3 == 0 ? 2 : 1); ++unit)
                dm->ExecQueryDirect(QStringLiteral("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED) VALUES "
                                                   "(%1, %2, 'P%1', 'N')")
                                        .arg(idno * 10 + unit)
                                        .arg(idno));
        }
        // One block on the server instead of 800 separate statements. It uses IDNO 9401 to 9800
        // and unit ids 94001 to 94400, clear of the unit ids 93010 to 93121 used above.
        dm->ExecQueryDirect(QStringLiteral(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 400) DO BEGIN "
            "INSERT INTO INVENTORY (IDNO, ITEM_NAME, CATEGORY) VALUES (9400 + :I, 'Spare ' || :I, "
            "'Common stock'); INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (94000 + :I, 9400 + :I, "
            "'C' || :I); I = I + 1; END END"));
    }
    void openWindow()
    {
        open();
        w->show();
        // Set after open(), so that these lists replace whatever the window loaded, and before
        // BuildResultColumns(), which builds the list from them.
        w->GridLst = {"ITEM_NAME", "MANUFACTURER", "MODEL", "CATEGORY"};
        w->GridWidths = {120, 80, 80, 80};
        w->BuildResultColumns();
        w->KeywordFields = {"ITEM_NAME", "MANUFACTURER", "MODEL"};
        for (QComboBox *cb : w->ASCB) {
            cb->clear();
            cb->addItems({"ITEM_NAME", "MANUFACTURER", "MODEL", "CATEGORY", "BARCODE", "NOTES", "<KEYWORD>"});
        }
    }
    // The search as a user runs it; the rows of the result list.
    QStringList run(const TCase &c)
    {
        if (c.page == 's') {
            w->PageControl1->setCurrentIndex(0);
            // The position in this list is the button's index, so a simple case must name one of
            // these four columns; another name would give -1.
            const int button =
                QStringList{"ITEM_NAME", "MANUFACTURER", "MODEL", "CATEGORY"}.indexOf(c.columns[0]);
            w->SSCB->setEditText(c.texts[0]);
            QTest::mouseClick(w->SSBtn[button], Qt::LeftButton);
        } else if (c.page == 'a') {
            w->PageControl1->setCurrentIndex(1);
            for (int i = 0; i < 3; ++i) {
                // Boxes beyond the case's columns are set to no choice and their edits cleared,
                // because the same window serves every case and an earlier condition would
                // otherwise still apply.
                w->ASCB[i]->setCurrentIndex(i < c.columns.size() ? w->ASCB[i]->findText(c.columns[i]) : -1);
                w->ASEd[i]->clear();
                if (i < c.texts.size())
                    QTest::keyClicks(w->ASEd[i], c.texts[i]);
            }
            // The And button is taken as the first radio button under the parent of AndOr1Or. The
            // check after the click fails if that button turns out not to switch Or off.
            QRadioButton *andOr =
                c.useOr ? w->AndOr1Or : w->AndOr1Or->parentWidget()->findChildren<QRadioButton *>().first();
            QTest::mouseClick(andOr, Qt::LeftButton);
            EXPECT_EQ(w->AndOr1Or->isChecked(), c.useOr);
            QTest::mouseClick(w->BitBtn1, Qt::LeftButton);
        } else {
            w->PageControl1->setCurrentIndex(2);
            for (int i = 0; i < 3; ++i) {
                // A case with fewer than three columns or texts is filled up with ITEM_NAME and an
                // empty text.
                w->BS[i] = c.columns.value(i, "ITEM_NAME");
                w->BCB[i]->setEditText(c.texts.value(i));
            }
            w->BuildBrowseSearch();
        }
        // Rows stay in list order and cells start at column 1, so comparing two runs also compares
        // their sorting.
        QStringList rows;
        for (int i = 0; i < w->ListView1->topLevelItemCount(); ++i) {
            QStringList cells;
            for (int col = 1; col < w->ListView1->columnCount(); ++col)
                cells << w->ListView1->topLevelItem(i)->text(col);
            rows << cells.join('|');
        }
        return rows;
    }
};

} // namespace

TEST_F(PiecesTest, FastSearchesGiveThePlainRows)
{
    addItems();
    openWindow();
    // The loop sets the flag itself, so this is the only proof here that the window found the
    // pieces on its own.
    ASSERT_TRUE(w->PiecesKept);
    const QString e = QString::fromUtf8("\xc3\xa9"), upperE = QString::fromUtf8("\xc3\x89");
    // With And, one condition that has pieces is enough: "drill" narrows the search even beside a
    // BARCODE. With Or, each condition needs them, since "saw" or "ab" would lose the rows that
    // match only "ab". "50%" has just two characters before the wildcard and stays plain. "nothing
    // like it" uses the pieces and must still end in an empty list.
    const TCase cases[] = {
        {'s', {"ITEM_NAME"}, {"drill"}, false, true},
        {'s', {"ITEM_NAME"}, {"DRILL "}, false, true},
        {'s', {"MANUFACTURER"}, {"bosch"}, false, true},
        {'s', {"MODEL"}, {"18v"}, false, true},
        {'s', {"ITEM_NAME"}, {"cord%drill"}, false, true},
        {'s', {"ITEM_NAME"}, {"dr%ll"}, false, false},
        {'s', {"ITEM_NAME"}, {"d_ill"}, false, true},
        {'s', {"ITEM_NAME"}, {"ab"}, false, false},
        {'s', {"ITEM_NAME"}, {"%"}, false, false},
        {'s', {"ITEM_NAME"}, {"50%"}, false, false},
        {'s', {"ITEM_NAME"}, {"o'brien"}, false, true},
        {'s', {"ITEM_NAME"}, {"caf" + e}, false, true},
        {'s', {"ITEM_NAME"}, {"CAF" + upperE}, false, true},
        {'s', {"ITEM_NAME"}, {"tape_m"}, false, true},
        {'s', {"CATEGORY"}, {"common"}, false, true},
        {'s', {"CATEGORY"}, {"nothing like it"}, false, true},
        {'a', {"ITEM_NAME", "MANUFACTURER"}, {"drill", "makita"}, false, true},
        {'a', {"ITEM_NAME", "MODEL"}, {"saw", "gsb"}, true, true},
        {'a', {"ITEM_NAME", "MODEL", "CATEGORY"}, {"saw", "gsb", "kitchen"}, true, true},
        {'a', {"ITEM_NAME", "MODEL"}, {"saw", "ab"}, true, false},
        {'a', {"ITEM_NAME", "BARCODE"}, {"drill", "P93"}, false, true},
        {'a', {"ITEM_NAME", "BARCODE"}, {"drill", "P93"}, true, false},
        {'a', {"NOTES"}, {"drill"}, false, false},
        {'a', {"<KEYWORD>"}, {"drill"}, false, true},
        {'a', {"<KEYWORD>", "CATEGORY"}, {"makita", "power"}, false, true},
        {'a', {"<KEYWORD>", "CATEGORY"}, {"bosch", "kitchen"}, true, true},
        {'b', {"ITEM_NAME", "MODEL", "CATEGORY"}, {"drill", "18v", ""}, false, true},
        {'b', {"ITEM_NAME", "MODEL", "CATEGORY"}, {"", "", "power"}, false, true},
        {'b', {"ITEM_NAME", "MODEL", "CATEGORY"}, {"ab", "", "tools"}, false, true},
    };
    int matched = 0;
    for (const TCase &c : cases) {
        const std::string what = c.columns.join(',').toStdString() + " " + c.texts.join(',').toStdString() +
                                 (c.useOr ? " OR" : "");
        // Each run overwrites LastFullQuery, so the path is checked before the next search starts.
        w->PiecesKept = true;
        const QStringList fast = run(c);
        EXPECT_EQ(w->LastFullQuery.contains("INVENTORY_PIECES"), c.fast)
            << what << ": " << w->LastFullQuery.toStdString();
        w->PiecesKept = false;
        const QStringList plain = run(c);
        EXPECT_FALSE(w->LastFullQuery.contains("INVENTORY_PIECES")) << what;
        EXPECT_EQ(fast, plain) << what;
        matched += plain.isEmpty() ? 0 : 1;
    }
    EXPECT_GE(matched, 20); // the table tests rows, not empty results
    // A new sort reads the same candidates again.
    w->PiecesKept = true;
    // The loop ends with the flag off and another case in the window; the sort and the printed
    // list below need a search that used the pieces.
    run(cases[0]);
    w->ListView1ColumnClick(2);
    EXPECT_TRUE(w->LastFullQuery.contains("INVENTORY_PIECES")) << w->LastFullQuery.toStdString();
    // The printed list reads the same rows.
    w->PrintLst = {"ITEM_NAME=3", "MODEL=1"};
    TReportDocument doc;
    ASSERT_TRUE(w->BuildResultsDocument(doc));
    EXPECT_EQ(dm->TmpClientDataSet->RecordCount(), w->ListView1->topLevelItemCount());
}

// Pieces whose trigger is off are not read: the search reads every item.
TEST_F(PiecesTest, InactiveTriggerLeavesThePieces)
{
    dm->ExecQueryDirect("ALTER TRIGGER INVENTORY_PIECES_KEEP INACTIVE");
    dm->ExecQueryDirect("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (9901, 'Unlisted drill')");
    dm->ExecQueryDirect("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (99010, 9901, 'U1')");
    // The window must open while the trigger is off. Switching it on again afterwards does not
    // bring the flag back, which matters because the item inserted meanwhile has no pieces and a
    // narrowed search would miss it.
    openWindow();
    dm->ExecQueryDirect("ALTER TRIGGER INVENTORY_PIECES_KEEP ACTIVE");
    EXPECT_FALSE(w->PiecesKept);
    const QStringList rows = run({'s', {"ITEM_NAME"}, {"unlisted"}, false, false});
    EXPECT_EQ(rows.size(), 1);
    EXPECT_FALSE(w->LastFullQuery.contains("INVENTORY_PIECES"));
    dm->ExecQueryDirect("DELETE FROM ITEMS WHERE IDNO = 9901"); // it has no pieces
    dm->ExecQueryDirect("DELETE FROM INVENTORY WHERE IDNO = 9901");
}

// The search program's own login reads the pieces.
TEST_F(PiecesTest, PublicLoginSearchesWithThePieces)
{
    dm->ExecQueryDirect("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (9951, 'Pillar drill')");
    dm->ExecQueryDirect("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (99510, 9951, 'U2')");
    // The items are inserted under the first login, then the connection is replaced by one started
    // with 'S'. DM still points to the destroyed object until it is set again, so that comes
    // before the window opens.
    dm.reset();
    start(QLatin1Char('S'));
    DM = dm.get();
    openWindow();
    ASSERT_TRUE(w->PiecesKept);
    const TCase keyword{'a', {"<KEYWORD>"}, {"pillar dr"}, false, true};
    const QStringList fast = run(keyword);
    EXPECT_TRUE(w->LastFullQuery.contains("INVENTORY_PIECES")) << w->LastFullQuery.toStdString();
    w->PiecesKept = false;
    EXPECT_EQ(fast, run(keyword));
    // Two empty lists would also be equal, so the one expected row is counted.
    EXPECT_EQ(fast.size(), 1);
}
