// The page query builder as tables: paging, the three sorts, the WHERE
// pieces, the barcode override, quoting, qualification and memo refusals.
#include "ListQuery.h"

#include <gtest/gtest.h>

namespace {
// Units joined to their items, as the inventory's unit rows are.
TListQueryBuilder joined()
{
    // VALUE and DATE are here because they need quoting, and IDNO stands in both tables so that
    // the choice between them can be tested.
    TListQueryBuilder b;
    b.SelectPart = QStringLiteral("SELECT B.TITLE, A.* ");
    b.FromPart = QStringLiteral(" FROM ITEMS A JOIN INVENTORY B ON A.IDNO=B.IDNO");
    // The kinds run parallel to the column names, entry by entry. The order of the tables counts
    // too: IDNO is taken from INVENTORY, listed first, even though ITEMS comes first in the FROM
    // part.
    b.Sources = {
        {QStringLiteral("INVENTORY"),
         QStringLiteral("B"),
         {QStringLiteral("IDNO"), QStringLiteral("TITLE"), QStringLiteral("CATEGORY"),
          QStringLiteral("VALUE"), QStringLiteral("NOTES"), QStringLiteral("PRICE")},
         {ckNumeric, ckText, ckText, ckNumeric, ckMemo, ckNumeric}},
        {QStringLiteral("ITEMS"),
         QStringLiteral("A"),
         {QStringLiteral("ID"), QStringLiteral("IDNO"), QStringLiteral("BARCODE"),
          QStringLiteral("DATE_ADDED"), QStringLiteral("DATE")},
         {ckNumeric, ckNumeric, ckText, ckDate, ckDate}},
    };
    // The four roles are used apart from each other: the key breaks ties in a sort, the title is
    // the fallback order, and the other two name the columns for the barcode and date searches.
    b.KeyColumn = QStringLiteral("ID");
    b.TitleColumn = QStringLiteral("TITLE");
    b.BarcodeColumn = QStringLiteral("BARCODE");
    b.DateColumn = QStringLiteral("DATE_ADDED");
    return b;
}
} // namespace

// Walks one paging state through its moves. Later steps depend on the page reached earlier, so the
// order of the lines matters.
TEST(ListQueryPaging, Arithmetic)
{
    TPaging p;
    p.Reset(100);
    EXPECT_EQ(p.RowsClause(), QStringLiteral(" ROWS 1 TO 100"));
    EXPECT_FALSE(p.CanPageUp());
    // RecCount is the number of rows the page really brought. Equal to the page size it leaves the
    // next page open; one row fewer, as with 99 below, marks the last page.
    p.RecCount = 100;
    EXPECT_TRUE(p.CanPageDown()); // an exactly full page may have a next one
    p.PageDown();
    EXPECT_EQ(p.RowsClause(), QStringLiteral(" ROWS 101 TO 200"));
    EXPECT_TRUE(p.CanPageUp());
    p.PageUp();
    EXPECT_EQ(p.RowsClause(), QStringLiteral(" ROWS 1 TO 100"));
    p.PageUp(); // not below 1
    EXPECT_EQ(p.First, 1);
    // Page 3 of 100 rows starts at (3 - 1) * 100 + 1 = 201.
    EXPECT_TRUE(p.GoToPage(QStringLiteral("3")));
    EXPECT_EQ(p.RowsClause(), QStringLiteral(" ROWS 201 TO 300"));
    EXPECT_EQ(p.PageNumber(), 3);
    // Refused input leaves the page where it was. The last value has digits only but does not fit
    // a 32-bit integer.
    for (const char *bad : {"", "x", "0", "-2", "99999999999"})
        EXPECT_FALSE(p.GoToPage(QString::fromLatin1(bad))) << bad;
    EXPECT_EQ(p.PageNumber(), 3);
    p.RecCount = 99;
    EXPECT_FALSE(p.CanPageDown());
    // The counter is the first row of the page plus the row within it, less one: 201 + 5 - 1 =
    // 205. A total of zero gives "0/0" whatever the page.
    p.TotRecCount = 250;
    EXPECT_EQ(p.Counter(5), QStringLiteral("205/250"));
    p.TotRecCount = 0;
    EXPECT_EQ(p.Counter(5), QStringLiteral("0/0"));

    // A page size of zero turns paging off: there is no ROWS clause, every move is refused, and
    // the counter shows the row number as it is.
    TPaging none;
    none.Reset(0);
    EXPECT_EQ(none.RowsClause(), QString());
    EXPECT_FALSE(none.PageDown());
    EXPECT_FALSE(none.PageUp());
    EXPECT_FALSE(none.GoToPage(QStringLiteral("2")));
    none.RecCount = 7;
    EXPECT_FALSE(none.CanPageDown());
    none.TotRecCount = 7;
    EXPECT_EQ(none.Counter(3), QStringLiteral("3/7"));
}

// The count that runs beside the page: the counter waits for it without
// blocking, reading it waits, and a failed count is counted again.
TEST(ListQueryPaging, CountArrivingLater)
{
    TPaging p;
    p.Reset(100);
    p.PageDown();
    std::promise<qint64> beside;
    int fallbacks = 0;
    // The fallback raises its counter and yields 7 through the comma operator. The future yields
    // 250, so the two sources can be told apart.
    p.TotRecCount.Await(beside.get_future().share(), [&] { return ++fallbacks, 7; });
    // Nothing has filled the promise yet, and the same thread fills it further down. A Counter
    // that waited here would never return.
    EXPECT_FALSE(p.TotRecCount.Known());
    EXPECT_EQ(p.Counter(5), QStringLiteral("105/..."));
    beside.set_value(250);
    EXPECT_TRUE(p.TotRecCount.Known());
    EXPECT_EQ(p.Counter(5), QStringLiteral("105/250"));
    EXPECT_EQ(fallbacks, 0);

    std::promise<qint64> failed;
    p.TotRecCount.Await(failed.get_future().share(), [&] { return ++fallbacks, 240; });
    // The exception travels through the future. Reading the total then runs the fallback and keeps
    // its 240, so the second read does not raise the number of fallbacks.
    failed.set_exception(std::make_exception_ptr(std::runtime_error("side session lost")));
    EXPECT_EQ(int(p.TotRecCount), 240);
    EXPECT_EQ(int(p.TotRecCount), 240); // counted once
    EXPECT_EQ(fallbacks, 1);
    p.TotRecCount = 3; // a plain number drops what was awaited
    EXPECT_EQ(p.Counter(1), QStringLiteral("101/3"));
}

// Each case applies its clicks to a fresh sort state and compares the resulting ORDER BY. The
// joined builder supplies the table prefixes and the quoting.
TEST(ListQuerySort, Precedence)
{
    const TListQueryBuilder b = joined();
    struct Case {
        const char *name;
        std::function<void(TSortState &)> set;
        const char *orderBy;
    };
    // A title click and the fallback end in the key, so rows of equal value keep a fixed order
    // from page to page. A menu sort and a default sort are written just as chosen, without the
    // key.
    const Case cases[] = {
        {"fallback", [](TSortState &) {}, " ORDER BY B.TITLE, A.ID"},
        {"title click", [](TSortState &s) { s.TitleClick(2, QStringLiteral("CATEGORY")); },
         " ORDER BY B.CATEGORY, A.ID"},
        {"title click twice",
         [](TSortState &s) {
             // A click on the column already sorted turns its direction round: ascending,
             // descending, and ascending again at the third.
             s.TitleClick(2, QStringLiteral("CATEGORY"));
             s.TitleClick(2, QStringLiteral("CATEGORY"));
         },
         " ORDER BY B.CATEGORY DESC, A.ID"},
        {"title click three times",
         [](TSortState &s) {
             for (int i = 0; i < 3; ++i)
                 s.TitleClick(2, QStringLiteral("CATEGORY"));
         },
         " ORDER BY B.CATEGORY, A.ID"},
        {"other column ascending",
         [](TSortState &s) {
             s.TitleClick(2, QStringLiteral("CATEGORY"));
             s.TitleClick(2, QStringLiteral("CATEGORY"));
             // A different column starts ascending and does not inherit the descending order of
             // CATEGORY.
             s.TitleClick(3, QStringLiteral("VALUE"));
         },
         " ORDER BY B.\"VALUE\", A.ID"},
        {"menu add takes the title column first",
         [](TSortState &s) {
             s.TitleClick(2, QStringLiteral("CATEGORY"));
             s.TitleClick(2, QStringLiteral("CATEGORY"));
             // The menu sort begins with the column last sorted by title, in its direction, and
             // the new column is added behind it.
             s.MenuAdd(QStringLiteral("DATE"), false);
         },
         " ORDER BY B.CATEGORY DESC, A.\"DATE\""},
        {"default beats menu",
         [](TSortState &s) {
             s.MenuAdd(QStringLiteral("DATE"), false);
             // Entries have the form "COLUMN=Kind", and a trailing "~" means descending. Setting
             // them puts the default sort in force over the menu sort.
             s.SetDefault({QStringLiteral("CATEGORY=Text"), QStringLiteral("DATE_ADDED=Date~")});
         },
         " ORDER BY B.CATEGORY, A.DATE_ADDED DESC"},
        {"inactive default leaves the title click",
         [](TSortState &s) {
             s.SetDefault({QStringLiteral("CATEGORY=Text")});
             // Clicking a title after the default was set takes the default out of force, so TITLE
             // leads here and CATEGORY does not appear.
             s.TitleClick(1, QStringLiteral("TITLE"));
         },
         " ORDER BY B.TITLE, A.ID"},
        {"unknown columns dropped",
         [](TSortState &s) {
             s.SetDefault({QStringLiteral("NOPE=Text"), QStringLiteral("PRICE=Numeric~")});
         },
         " ORDER BY B.PRICE DESC"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TSortState s;
        c.set(s);
        EXPECT_EQ(b.OrderBy(s), QString::fromLatin1(c.orderBy));
    }
}

TEST(ListQuerySort, DefaultSortFileLines)
{
    // The caller decides which columns exist. Lines naming others are dropped on loading, so a
    // stored sort survives the loss of a column.
    const auto known = [](const QString &c) { return c != QLatin1String("GONE"); };
    TSortState s;
    // The ACTIVE line sets the flag and is not kept among the sort lines. With "N" the lines are
    // still loaded, but they are not in force.
    s.LoadDefault({QStringLiteral("ACTIVE=N"), QStringLiteral("CATEGORY=Text"), QStringLiteral("GONE=Text"),
                   QStringLiteral("DATE_ADDED=Date~")},
                  known);
    EXPECT_FALSE(s.DefaultActive);
    EXPECT_EQ(s.DefaultSort,
              QStringList({QStringLiteral("CATEGORY=Text"), QStringLiteral("DATE_ADDED=Date~")}));
    s.DefaultActive = true;
    EXPECT_EQ(s.DefaultFileLines().first(), QStringLiteral("ACTIVE=Y"));
    // Writing and reading back must give the same flag and the same lines, which holds only if
    // both sides agree on the ACTIVE line coming first.
    TSortState t;
    t.LoadDefault(s.DefaultFileLines(), known);
    EXPECT_TRUE(t.DefaultActive);
    EXPECT_EQ(t.DefaultSort, s.DefaultSort);
    TSortState none;
    none.LoadDefault({}, known);
    EXPECT_TRUE(none.DefaultSort.isEmpty());
}

TEST(ListQueryWhere, PiecesInOrderAndParenthesised)
{
    const TListQueryBuilder b = joined();
    TSearchInputs in;
    // The text is upper-cased, its apostrophe doubled and its two wildcards escaped, then placed
    // between "%" signs, so "_" and "%" match themselves. The column name is found in lower case
    // too.
    in.FindText = QStringLiteral("o'brien_50%");
    in.FindColumn = QStringLiteral("title");
    // DateOp has its own numbering: 3 means ">" and 0 means no date condition, while
    // ConditionPiece below writes ">" for 4. The date is written with the month unpadded and the
    // day in two digits.
    in.DateOp = 3;
    in.Date = QDate(2024, 2, 5);
    // The line break becomes a space. The parentheses around the memo keep its OR from reaching
    // the conditions joined by AND on either side.
    in.Memo = QStringLiteral("B.CATEGORY='X' OR\r\nB.CATEGORY='Y'");
    in.Conditions = {QStringLiteral("A.LOANED='N'")};
    EXPECT_EQ(b.Where(in), QStringLiteral(" WHERE (UPPER(B.TITLE) LIKE '%O''BRIEN\\_50\\%%' ESCAPE '\\')"
                                          " AND (A.DATE_ADDED>'2/05/2024')"
                                          " AND (B.CATEGORY='X' OR B.CATEGORY='Y')"
                                          " AND (A.LOANED='N')"));
    // A find column that no table has is no condition at all.
    in.FindColumn = QStringLiteral("NO_SUCH");
    // The date itself stays set, so the missing piece shows that DateOp alone decides. With the
    // last condition gone as well, even the word WHERE is left out.
    in.DateOp = 0;
    in.Memo.clear();
    EXPECT_EQ(b.Where(in), QStringLiteral(" WHERE (A.LOANED='N')"));
    in.Conditions.clear();
    EXPECT_EQ(b.Where(in), QString());
}

TEST(ListQueryWhere, BarcodeOverride)
{
    const TListQueryBuilder b = joined();
    TSearchInputs in;
    in.FindText = QStringLiteral("drill");
    in.FindColumn = QStringLiteral("TITLE");
    // Kept in the query, this memo would leave no row at all, so it must give way to the barcode
    // like the text and the date.
    in.Memo = QStringLiteral("1=0");
    in.DateOp = 1;
    in.Date = QDate(2024, 1, 1);
    in.Conditions = {QStringLiteral("A.LOANED='N'")};
    // Outer blanks are trimmed and the apostrophe is doubled, while the leading zeros stay because
    // the code is compared as text.
    in.Barcode = QStringLiteral(" 00'1 ");
    TSortState s;
    s.TitleClick(1, QStringLiteral("TITLE"));
    TPaging p;
    p.Reset(50);
    const TQuerySnapshot q = b.Build(in, s, p);
    // The window's own restriction stays; the searches and the order go.
    EXPECT_EQ(q.Where, QStringLiteral(" WHERE (A.BARCODE='00''1') AND (A.LOANED='N')"));
    EXPECT_EQ(q.OrderBy, QString());
    // The two blanks before FROM come from the parts themselves: the select part ends with one and
    // the from part starts with one. The page clause still follows the barcode condition.
    EXPECT_EQ(q.Paged, QStringLiteral("SELECT B.TITLE, A.*  FROM ITEMS A JOIN INVENTORY B ON A.IDNO=B.IDNO"
                                      " WHERE (A.BARCODE='00''1') AND (A.LOANED='N') ROWS 1 TO 50"));
}

TEST(ListQueryWhere, AdvancedSearchPieces)
{
    const TListQueryBuilder b = joined();
    const QDate d(2023, 12, 1);
    struct Case {
        const char *column;
        int op;
        const char *value;
        const char *piece;
    };
    // The operators run 0 contains, 1 less, 2 equal, 3 unequal, 4 greater, 5 empty and 6 not
    // empty. Text is compared in upper case. A date column takes its value from the date argument,
    // so an empty text is no obstacle there. Emptiness of text and memo columns covers both '' and
    // NULL, that of a number NULL alone.
    const Case cases[] = {
        {"TITLE", 0, "a%b", "(UPPER(B.TITLE) LIKE '%A\\%B%' ESCAPE '\\')"},
        {"PRICE", 0, "12", "(B.PRICE LIKE '%12%' ESCAPE '\\')"},
        {"TITLE", 2, "O'Neil", "(UPPER(B.TITLE)='O''NEIL')"},
        {"PRICE", 1, "5", "(B.PRICE<'5')"},
        {"VALUE", 3, "5", "(B.\"VALUE\"<>'5')"},
        {"DATE", 4, "", "(A.\"DATE\">'12/01/2023')"},
        {"CATEGORY", 5, "", "(B.CATEGORY = '' OR B.CATEGORY IS NULL)"},
        {"PRICE", 5, "", "(B.PRICE IS NULL)"},
        {"NOTES", 6, "", "(B.NOTES <> '' AND B.NOTES IS NOT NULL)"},
        {"IDNO", 2, "7", "(B.IDNO='7')"}, // the first table that lists it
        {"TITLE", 2, "", ""},             // a comparison needs a value
        {"NO_SUCH", 2, "1", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.column) + " op " + std::to_string(c.op));
        EXPECT_EQ(b.ConditionPiece(QString::fromLatin1(c.column), c.op, QString::fromLatin1(c.value), d),
                  QString::fromLatin1(c.piece));
    }
    // The first piece takes no connecting word, false joins the next one with OR, and an empty
    // piece leaves the text unchanged, with nothing dangling at its end.
    QString memo = TListQueryBuilder::AppendPiece(QString(), QStringLiteral("(X=1)"), true);
    memo = TListQueryBuilder::AppendPiece(memo, QStringLiteral("(Y=2)"), false);
    memo = TListQueryBuilder::AppendPiece(memo, QString(), true);
    EXPECT_EQ(memo, QStringLiteral("(X=1) OR (Y=2)"));
}

// A grouped list's sums are search fields by their names; other computed columns are not.
TEST(ListQueryWhere, AggregatesByName)
{
    // The names are taken from the select part in upper case: SUM and count(*) qualify, while the
    // constant 0.00 and plain columns do not. A condition on such a name has no table prefix,
    // since it belongs to no table.
    TListQueryBuilder b = joined();
    b.Aggregates = TListQueryBuilder::AggregateNames(QStringLiteral(
        "SELECT C.NAME, SUM(A.AMOUNT) AS BALANCE, 0.00 AS FUTURE_FINES, count(*) as n, C.ID "));
    EXPECT_EQ(b.Aggregates, (QStringList{"BALANCE", "N"}));
    EXPECT_EQ(b.ConditionPiece(QStringLiteral("balance"), 1, QStringLiteral("-10"), {}),
              QStringLiteral("(BALANCE<'-10')"));
    EXPECT_EQ(b.ConditionPiece(QStringLiteral("FUTURE_FINES"), 1, QStringLiteral("1"), {}), QString());
}

// CheckConditionText returns an empty text for an acceptable memo and otherwise something to show
// the user.
TEST(ListQueryWhere, MemoRefusals)
{
    struct Case {
        const char *memo;
        bool ok;
    };
    // A SELECT is accepted inside parentheses but not as the memo itself, and marks inside quotes
    // do not count. "1=1) OR (1=1" has as many opening as closing marks, yet its first ")" would
    // end the parenthesis that Where puts around the memo, so order is checked as well as number.
    // The last case has a valid inner SELECT and fails on its trailing ROWS.
    const Case cases[] = {
        {"B.CATEGORY='A' OR B.CATEGORY='B'", true},
        {"B.IDNO IN (SELECT IDNO FROM LOAN)", true},
        {"TITLE='a;b' AND NOTES='--x'", true}, // inside quotes
        {"1=1; DELETE FROM INVENTORY", false},
        {"1=1 -- rest", false},
        {"1=1 /* x */", false},
        {"1=1) OR (1=1", false},
        {"(1=1", false},
        {"TITLE='open", false},
        {"SELECT * FROM INVENTORY", false},
        {"1=1 UNION SELECT * FROM OPTIONS", false},
        {"1=1 ORDER BY TITLE", false},
        {"DELETE FROM INVENTORY", false},
        {"exists (select 1 from rdb$database) and 1=1 rows 1", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CheckConditionText(QString::fromLatin1(c.memo)).isEmpty(), c.ok) << c.memo;
}

// An ordinary name is upper-cased and left bare, a reserved word is quoted, and a quote inside a
// name is doubled. In LIKE text the backslash is doubled too, because it is the escape sign.
TEST(ListQueryIdentifiers, Quoting)
{
    EXPECT_EQ(QuoteIdentifier(QStringLiteral("title")), QStringLiteral("TITLE"));
    EXPECT_EQ(QuoteIdentifier(QStringLiteral("DATE")), QStringLiteral("\"DATE\""));
    EXPECT_EQ(QuoteIdentifier(QStringLiteral("A\"B")), QStringLiteral("\"A\"\"B\""));
    EXPECT_EQ(EscapeLikeText(QStringLiteral("a\\b'c")), QStringLiteral("a\\\\b''c"));
}

// Where the windows differ: the "Field to Search" entries (borrower list:
// leading names then every column; new borrowers and new items: the leading
// names only; the inventory: every column), and the title sort of the first
// load under a default sort (one line skips it on the inventory, two on the
// new-items and borrower windows).
TEST(ListQueryWindowSettings, FieldChoicesAndTitleSortAtOpen)
{
    const TListQueryBuilder b = joined();
    // Ten names come from eleven listed columns, because IDNO stands in both tables and is offered
    // once. The order is that of the tables, then of their columns.
    const QStringList all{QStringLiteral("IDNO"),  QStringLiteral("TITLE"),   QStringLiteral("CATEGORY"),
                          QStringLiteral("VALUE"), QStringLiteral("NOTES"),   QStringLiteral("PRICE"),
                          QStringLiteral("ID"),    QStringLiteral("BARCODE"), QStringLiteral("DATE_ADDED"),
                          QStringLiteral("DATE")};
    struct Choice {
        QStringList leading;
        bool appendAll;
        QStringList expected;
    } choices[] = {
        {{}, true, all},
        {{}, false, all}, // nothing leading: every column
        {{QStringLiteral("title"), QStringLiteral("CITY"), QStringLiteral("BARCODE"),
          QStringLiteral("TITLE")},
         false,
         {QStringLiteral("TITLE"), QStringLiteral("BARCODE")}}, // unknown and repeated names dropped
        {{QStringLiteral("BARCODE"), QStringLiteral("")},
         true,
         {QStringLiteral("BARCODE"), QStringLiteral("IDNO"), QStringLiteral("TITLE"),
          QStringLiteral("CATEGORY"), QStringLiteral("VALUE"), QStringLiteral("NOTES"),
          QStringLiteral("PRICE"), QStringLiteral("ID"), QStringLiteral("DATE_ADDED"),
          QStringLiteral("DATE")}},
    };
    // With leading names and appendAll the rest follows in table order, so BARCODE moves to the
    // front and is not repeated, and the empty name is skipped.
    for (const Choice &c : choices)
        EXPECT_EQ(b.FieldChoices(c.leading, c.appendAll), c.expected)
            << c.leading.join(QLatin1Char(',')).toStdString();

    // The title sort is left out when the default sort is in force and has at least minLines
    // lines: one TITLE line is enough for a limit of 1 but not for 2. The ACTIVE line does not
    // count.
    struct Open {
        const char *file;
        int minLines;
        bool titleSort;
    } opens[] = {
        {"", 1, true},
        {"ACTIVE=Y\nTITLE=Text", 1, false},
        {"ACTIVE=Y\nTITLE=Text", 2, true},
        {"ACTIVE=Y\nTITLE=Text\nPRICE=Numeric~", 2, false},
        {"ACTIVE=N\nTITLE=Text\nPRICE=Numeric~", 2, true}, // not forced: not in force
    };
    for (const Open &o : opens) {
        TSortState s;
        // Splitting an empty text still gives one empty entry, so the first case also shows that a
        // blank line is not taken for a sort column.
        s.LoadDefault(QString::fromLatin1(o.file).split(QLatin1Char('\n')),
                      [&b](const QString &n) { return b.HasColumn(n); });
        EXPECT_EQ(s.TitleSortAtOpen(o.minLines), o.titleSort) << o.file << " " << o.minLines;
    }
    // A forced default sort (the window sets it on when the file has lines).
    TSortState forced;
    forced.LoadDefault(
        {QStringLiteral("ACTIVE=N"), QStringLiteral("TITLE=Text"), QStringLiteral("NOPE=Text")},
        [&b](const QString &n) { return b.HasColumn(n); });
    // The flag is set by hand over the "N" from the file. NOPE was dropped on loading, which
    // leaves one line, and so the limits 1 and 2 give different answers below.
    forced.DefaultActive = !forced.DefaultSort.isEmpty();
    EXPECT_EQ(b.OrderBy(forced), QStringLiteral(" ORDER BY B.TITLE"));
    EXPECT_FALSE(forced.TitleSortAtOpen(1));
    EXPECT_TRUE(forced.TitleSortAtOpen(2));
}
