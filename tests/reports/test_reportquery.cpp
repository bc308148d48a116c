// The print data query: select list, order, "From Current", quick rows and
// the inventory key, each rewritten statement also run against Firebird.
#include "ReportQuery.h"
#include "TdmFixture.h"

namespace {
// Answers which table holds a column without a database. K and X are in both T1 and T2, which
// brings up the _1 names, and an unknown table has no columns. The single-table cases use TITLE,
// which is not listed for INVENTORY, so their expected results show that columns are not looked up
// there.
bool libraryColumn(const QString &table, const QString &column)
{
    static const QMap<QString, QStringList> cols{{"T1", {"K", "X", "Y"}},
                                                 {"T2", {"K", "X", "Z"}},
                                                 {"INVENTORY", {"IDNO", "ITEM_NAME", "PRICE"}},
                                                 {"ITEMS", {"ID", "IDNO", "BARCODE"}}};
    return cols.value(table).contains(column, Qt::CaseInsensitive);
}

// The cases fill these members by position, so a new member in the middle would shift the values
// after it.
struct Case {
    const char *name;
    QString sql;
    QStringList included;
    QString orderBy;
    QString sortField, sortValue;
    bool asc = true, fromCurrent = false, quick = false;
    QString expected;
};
} // namespace

// The included columns replace the star, and a sort column that is not among them is added behind.
// A chosen order goes to the front of the ORDER BY, and an equal entry later on is dropped: AUTHOR
// before "AUTHOR, TITLE" stays "AUTHOR, TITLE". An entry with a direction is not equal, so "AUTHOR
// DESC" remains. NONE adds no order. A statement with its own select list comes back unchanged.
TEST(ReportQuery, RewriteTable)
{
    // "From Current" compares the first sort column, with <= when descending and >= when
    // ascending, and doubles quotes in the value. It is left out beside an existing WHERE and in
    // the quick preview. The preview takes 11 rows from the start of the range, so ROWS 41 TO 60
    // becomes 41 TO 51. In a join the table named first in the select list keeps the plain column
    // name and the second gets _1: with "B.*, A.*", X is B.X and X_1 is A.X.
    const QList<Case> cases{
        {"plain list",
         "SELECT * FROM INVENTORY WHERE X = 1",
         {"TITLE", "AUTHOR"},
         "NONE",
         {},
         {},
         true,
         false,
         false,
         "SELECT TITLE, AUTHOR FROM INVENTORY WHERE X = 1"},
        {"both included kept",
         "SELECT * FROM INVENTORY",
         {"SUBTITLE", "TITLE"},
         {},
         {},
         {},
         true,
         false,
         false,
         "SELECT SUBTITLE, TITLE FROM INVENTORY"},
        {"order kept behind choice",
         "SELECT * FROM INVENTORY ORDER BY TITLE, AUTHOR DESC",
         {"AUTHOR", "TITLE"},
         "AUTHOR",
         {},
         {},
         true,
         false,
         false,
         "SELECT AUTHOR, TITLE FROM INVENTORY ORDER BY AUTHOR, TITLE, AUTHOR DESC"},
        {"order entry removed",
         "SELECT * FROM INVENTORY ORDER BY AUTHOR, TITLE",
         {"TITLE"},
         "AUTHOR",
         {},
         {},
         true,
         false,
         false,
         "SELECT TITLE, AUTHOR FROM INVENTORY ORDER BY AUTHOR, TITLE"},
        {"order appended",
         "SELECT * FROM INVENTORY",
         {"TITLE"},
         "Author",
         {},
         {},
         true,
         false,
         false,
         "SELECT TITLE, Author FROM INVENTORY ORDER BY Author"},
        {"VALUE quoted",
         "SELECT * FROM INVENTORY ORDER BY TITLE",
         {"VALUE"},
         "VALUE",
         {},
         {},
         true,
         false,
         false,
         "SELECT \"VALUE\" FROM INVENTORY ORDER BY \"VALUE\", TITLE"},
        {"from current descending",
         "SELECT * FROM INVENTORY ORDER BY TITLE",
         {"TITLE"},
         {},
         "TITLE;AUTHOR",
         "O'Brien",
         false,
         true,
         false,
         "SELECT TITLE, AUTHOR FROM INVENTORY WHERE TITLE<='O''Brien' ORDER BY TITLE"},
        {"typed lower-case order",
         "SELECT * FROM INVENTORY order by AUTHOR rows 1 to 5",
         {"TITLE", "AUTHOR"},
         "TITLE",
         {},
         {},
         true,
         false,
         false,
         "SELECT TITLE, AUTHOR FROM INVENTORY ORDER BY TITLE, AUTHOR rows 1 to 5"},
        {"from current not with a typed where",
         "SELECT * FROM INVENTORY where X = 1",
         {"TITLE"},
         {},
         "TITLE",
         "A",
         true,
         true,
         false,
         "SELECT TITLE FROM INVENTORY where X = 1"},
        {"from current not with a WHERE",
         "SELECT * FROM INVENTORY WHERE X = 1",
         {"TITLE"},
         {},
         "TITLE",
         "A",
         true,
         true,
         false,
         "SELECT TITLE FROM INVENTORY WHERE X = 1"},
        {"from current not in the quick preview",
         "SELECT * FROM INVENTORY",
         {"TITLE"},
         {},
         "TITLE",
         "A",
         true,
         true,
         true,
         "SELECT TITLE FROM INVENTORY ROWS 1 TO 11"},
        {"quick rows from the text",
         "SELECT * FROM INVENTORY ROWS 41 TO 60",
         {"TITLE"},
         {},
         {},
         {},
         true,
         false,
         true,
         "SELECT TITLE FROM INVENTORY ROWS 41 TO 51"},
        {"own select list untouched",
         "SELECT TITLE, COUNT(*) FROM INVENTORY GROUP BY TITLE",
         {"TITLE"},
         {},
         "TITLE",
         "A",
         true,
         true,
         false,
         "SELECT TITLE, COUNT(*) FROM INVENTORY GROUP BY TITLE"},
        {"list window sort names with blanks",
         "SELECT * FROM INVENTORY ORDER BY PRICE DESC, IDNO",
         {"ITEM_NAME"},
         {},
         "PRICE; IDNO",
         "22",
         false,
         true,
         false,
         "SELECT ITEM_NAME, PRICE, IDNO FROM INVENTORY WHERE PRICE<='22' ORDER BY PRICE DESC, IDNO"},
        {"joined names follow the select list: B's X comes first there",
         "SELECT B.*, A.* FROM T1 A JOIN T2 B ON A.K = B.K",
         {"X", "X_1", "Y"},
         {},
         {},
         {},
         true,
         false,
         false,
         "SELECT B.X, A.X AS X_1, A.Y FROM T1 A JOIN T2 B ON A.K = B.K"},
        {"joined names of SELECT * follow the FROM list",
         "SELECT * FROM T1 A JOIN T2 B ON A.K = B.K",
         {"X_1", "X"},
         {},
         {},
         {},
         true,
         false,
         false,
         "SELECT B.X AS X_1, A.X FROM T1 A JOIN T2 B ON A.K = B.K"},
        {"joined column nobody holds is skipped",
         "SELECT B.*, A.* FROM T1 A JOIN T2 B ON A.K = B.K",
         {"X", "W"},
         {},
         {},
         {},
         true,
         false,
         false,
         "SELECT B.X FROM T1 A JOIN T2 B ON A.K = B.K"},
        {"inventory key qualified",
         "SELECT B.*, A.* FROM ITEMS A JOIN INVENTORY B ON A.IDNO=B.IDNO ORDER BY IDNO",
         {"BARCODE"},
         {},
         {},
         {},
         true,
         false,
         false,
         "SELECT A.BARCODE FROM ITEMS A JOIN INVENTORY B ON A.IDNO=B.IDNO ORDER BY B.IDNO"},
        {"key rewrite whole words only",
         "SELECT B.*, A.* FROM ITEMS A JOIN INVENTORY B ON A.IDNO=B.IDNO ORDER BY IDNO_1, IDNO",
         {"BARCODE"},
         {},
         {},
         {},
         true,
         false,
         false,
         "SELECT A.BARCODE FROM ITEMS A JOIN INVENTORY B ON A.IDNO=B.IDNO ORDER BY IDNO_1, B.IDNO"},
        {"a joined list's own qualified sort column kept",
         "SELECT B.*, A.* FROM ITEMS A JOIN INVENTORY B ON A.IDNO=B.IDNO ORDER BY B.ITEM_NAME",
         {"BARCODE"},
         {},
         "B.ITEM_NAME",
         "n",
         true,
         true,
         false,
         "SELECT A.BARCODE, B.ITEM_NAME FROM ITEMS A JOIN INVENTORY B ON A.IDNO=B.IDNO WHERE "
         "B.ITEM_NAME>='n' ORDER BY B.ITEM_NAME"},
        {"a qualified sort column of no table of the join is skipped",
         "SELECT B.*, A.* FROM T1 A JOIN T2 B ON A.K = B.K",
         {"X"},
         {},
         "B.W",
         {},
         true,
         false,
         false,
         "SELECT B.X FROM T1 A JOIN T2 B ON A.K = B.K"},
    };
    for (const Case &c : cases) {
        // Built anew for each case, so no setting carries over from the one before. KeyField stays
        // unset, which is why no key column appears in the expected lists.
        TReportQueryInput in;
        in.Included = c.included;
        in.OrderBy = c.orderBy;
        in.SortField = c.sortField;
        in.SortField1Value = c.sortValue;
        in.IsSortAsc = c.asc;
        in.FromCurrent = c.fromCurrent;
        in.QuickPreview = c.quick;
        in.HasColumn = libraryColumn;
        QStringList skipped;
        EXPECT_EQ(RebuildReportQuery(c.sql, in, &skipped), c.expected) << c.name;
        // The name of the case decides what is expected: with "skipped" in it exactly one column
        // must be reported, otherwise none. Renaming a case can therefore change its check.
        if (QString(c.name).contains("skipped"))
            EXPECT_EQ(skipped.size(), 1) << c.name;
        else
            EXPECT_TRUE(skipped.isEmpty()) << c.name << " " << skipped.join(",").toStdString();
    }
    // The probe replaces the row range by the first row alone and drops the closing semicolon,
    // behind which no ROWS clause could stand.
    EXPECT_EQ(ReportProbeQuery("SELECT * FROM INVENTORY ROWS 5 TO 9;"),
              "SELECT * FROM INVENTORY ROWS 1 TO 1");
}

TEST(ReportQuery, NamesAndFiles)
{
    // A single dot, blanks, a dash, an underscore and brackets are allowed.
    for (const char *ok : {"Stock", "Stock 2.5", "a-b_c (1)"})
        EXPECT_TRUE(ValidReportName(ok)) << ok;
    // Path separators, double dots, control characters and blank names are refused. An equals sign
    // would end the key in an ini line, so it cannot be part of a name either.
    for (const char *bad : {"", "  ", "../x", "a/b", "a\\b", "a..b", "tab\tname", "semi;colon", "a=b"})
        EXPECT_FALSE(ValidReportName(bad)) << bad;
    // The extension is added to the whole name; ".5" is not taken for one and replaced.
    EXPECT_EQ(ReportFileName("Stock 2.5"), "Stock 2.5.rpt");
}

class ReportQueryServer : public TdmTest {};

TEST_F(ReportQueryServer, RewrittenStatementsRun)
{
    start();
    // The row counts below hold only if the table has nothing but the 15 items added here.
    dm->DeleteOrUpdateQuery("DELETE FROM INVENTORY");
    // The number in the name is padded to two digits, n01 to n15, so text order equals number
    // order and a comparison with 'n10' splits the rows where expected. The price runs from 1 to
    // 15.
    for (int i = 1; i <= 15; ++i)
        dm->DeleteOrUpdateQuery(
            QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME, AUTHOR, PRICE) VALUES "
                           "(%1, 'n%2', 'O''Brien', %1)")
                .arg(i)
                .arg(i, 2, 10, QLatin1Char('0')));
    // Here the real tables answer whether a column exists; a negative index means it does not.
    const auto has = [this](const QString &t, const QString &c) { return dm->GetFieldNdx(t, c) >= 0; };
    struct Run {
        QString sql;
        QStringList included;
        QString orderBy;
        bool quick, fromCurrent;
        int rows;
    };
    // Prices 6 to 15 give 10 rows, and the second statement returns all 15. The quick preview
    // stops at 11, and from n10 to n15 there are 6. The join gives 0 because no ITEMS row is
    // added, so that run shows that Firebird accepts the rewritten names.
    const QList<Run> runs{
        {"SELECT * FROM INVENTORY WHERE PRICE > 5", {"ITEM_NAME", "AUTHOR"}, "NONE", false, false, 10},
        {"SELECT * FROM INVENTORY ORDER BY ITEM_NAME, AUTHOR DESC",
         {"ITEM_NAME"},
         "AUTHOR",
         false,
         false,
         15},
        {"SELECT * FROM INVENTORY ORDER BY ITEM_NAME", {"PRICE"}, {}, true, false, 11},
        {"SELECT * FROM INVENTORY ORDER BY ITEM_NAME", {"PRICE"}, {}, false, true, 6},
        {"SELECT B.*, A.* FROM ITEMS A JOIN INVENTORY B ON A.IDNO=B.IDNO ORDER BY IDNO",
         {"ITEM_NAME", "BARCODE"},
         {},
         false,
         false,
         0},
    };
    for (const Run &r : runs) {
        TReportQueryInput in;
        in.Included = r.included;
        in.OrderBy = r.orderBy;
        in.QuickPreview = r.quick;
        in.FromCurrent = r.fromCurrent;
        // Set for every run, but the value matters only where FromCurrent is on. The direction is
        // left at its default, and the 6 rows expected there show that it is ascending: descending
        // from n10 would give 10.
        in.SortField = "ITEM_NAME";
        in.SortField1Value = "n10";
        // None of the runs includes IDNO, so the rewrite has to add the key itself for the
        // FindField check below to hold.
        in.KeyField = "IDNO";
        in.HasColumn = has;
        const QString sql = RebuildReportQuery(r.sql, in);
        // Stops at a statement that fails, since the count after it would belong to an earlier
        // result.
        ASSERT_NO_THROW(dm->ExecQueryTmp(sql)) << sql.toStdString();
        EXPECT_EQ(dm->TmpClientDataSet->RecordCount(), r.rows) << sql.toStdString();
        EXPECT_TRUE(dm->TmpClientDataSet->FindField("IDNO")) << sql.toStdString();
    }
}
