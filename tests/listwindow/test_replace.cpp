// The Replace tool: the modes on one value as a table, then both routines
// against a real library.
#include "FormatSettings.h"
#include "Replace.h"
#include "TdmFixture.h"

// Checks how values are rewritten, first through pure functions that turn one text into another,
// then through the two routines that store the result in a database. ReplaceInTableSql changes the
// rows its WHERE text picks with one UPDATE, while ReplaceInCurrentRecord is called once for each
// row of the grid's dataset and carries a running number between calls. The fixture refills
// INVENTORY before each of its tests, and the tests read the stored columns back. Number, money
// and date texts depend on the global FormatSettings, so whoever changes it must reset it
// afterwards.
TEST(ReplaceModes, OneValue)
{
    // set is the expected return value: false means the mode leaves the value alone, and result is
    // then not compared. The format number matters to rmNameFormat, where 1 gives "Smith, John"
    // and 0 gives "John Smith".
    struct Case {
        int mode;
        const char *value, *with, *search;
        int format;
        bool set;
        const char *result;
    };
    // search ignores case: "AB" in "abcABc" matches at both places and gives "xcxc". For the
    // insert and append modes it is a condition, so "tool" without "LOAN" stays as it is, and an
    // empty search accepts the value. With rmSubstring an empty search replaces the whole value.
    // The path mode keeps what follows the last backslash, slash or colon, and capitals are set
    // after white space but not after an apostrophe or hyphen. A value that is already in the
    // wanted form returns false.
    const Case cases[] = {
        {rmEntireField, "old", "new", "", 0, true, "new"},
        {rmSubstring, "abcABc", "x", "AB", 0, true, "xcxc"},
        {rmSubstring, "ab", "ab", "AB", 0, true, "ab"}, // inserted text is not searched again
        {rmSubstring, "abc", "zz", "Q", 0, false, ""},
        {rmSubstring, "whole", "new", "", 0, true, "new"},
        {rmInsertInFront, "tool", "X-", "LOAN", 0, false, ""},
        {rmInsertInFront, "on loan", "X-", "LOAN", 0, true, "X-on loan"},
        {rmInsertInFront, "tool", "X-", "", 0, true, "X-tool"},
        {rmAppendToEnd, "Loan 1", "!", "LOAN", 0, true, "Loan 1!"},
        {rmRemoveFilePath, "C:\\img\\a.jpg", "", "", 0, true, "a.jpg"},
        {rmRemoveFilePath, "a.jpg", "", "", 0, false, ""},
        {rmRemoveFilePath, "D:a.jpg", "", "", 0, true, "a.jpg"},
        {rmRemoveFilePath, "img/a.jpg", "", "", 0, true, "a.jpg"},
        {rmRemoveFilePath, "", "", "", 0, false, ""},
        {rmFirstLetterUpper, "john o'neil-smith", "", "", 0, true, "John O'neil-smith"},
        {rmFirstLetterUpper, "a\tb\nc", "", "", 0, true, "A\tB\nC"},
        {rmFirstLetterUpper, "Done", "", "", 0, false, ""},
        {rmUpperCase, "straße", "", "", 0, true, "STRAßE"}, // ASCII letters only
        {rmLowerCase, "ÉCOLE A", "", "", 0, true, "École a"},
        {rmUpperCase, "", "", "", 0, false, ""},
        {rmNameFormat, "John Smith", "", "", 1, true, "Smith, John"},
        {rmNameFormat, "John A. Smith", "", "", 1, true, "Smith, John A."},
        {rmNameFormat, "Smith, John", "", "", 1, false, ""},
        {rmNameFormat, "  Smith,   John ", "", "", 0, true, "John Smith"},
        {rmNameFormat, "Smith", "", "", 0, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.value) + " mode " + std::to_string(c.mode));
        QString out;
        // The table holds UTF-8 bytes, so fromUtf8 is needed for "straße" and "ÉCOLE" to arrive as
        // single letters.
        const bool set = ReplaceTextValue(c.mode, QString::fromUtf8(c.value), QString::fromUtf8(c.with),
                                          QString::fromUtf8(c.search), c.format, out);
        EXPECT_EQ(set, c.set);
        if (c.set) {
            EXPECT_EQ(out, QString::fromUtf8(c.result));
        }
    }
}

TEST(ReplaceModes, NumbersAndMoney)
{
    // The second argument is a least width, filled with zeros. A minus sign counts towards it, so
    // -1 at width 3 becomes "-01", and a longer number such as 12345 is never cut.
    EXPECT_EQ(ReplaceNumberText(5, 4), QStringLiteral("0005"));
    EXPECT_EQ(ReplaceNumberText(7, 3), QStringLiteral("007"));
    EXPECT_EQ(ReplaceNumberText(12345, 3), QStringLiteral("12345"));
    EXPECT_EQ(ReplaceNumberText(-1, 3), QStringLiteral("-01"));
    EXPECT_EQ(ReplaceNumberText(-100, 3), QStringLiteral("-100"));
    EXPECT_EQ(ReplaceNumberText(0, 1), QStringLiteral("0"));
    // The same amount in two notations: the currency sign and the grouping mark go, and the
    // decimal separator in force stays as typed. With a comma in force, the dot in "$1.250,00" is
    // grouping and is dropped.
    FormatSettings().DecimalSeparator = QLatin1Char('.');
    EXPECT_EQ(StripMoneyText(QStringLiteral("$1,250.00")), QStringLiteral("1250.00"));
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    EXPECT_EQ(StripMoneyText(QStringLiteral("$1.250,00")), QStringLiteral("1250,00"));
    // This test has no fixture to clean up after it, and the comma would otherwise carry over into
    // later tests of the same process.
    ResetFormatSettings();
}

class ReplaceTest : public TdmTest {
protected:
    void SetUp() override
    {
        TdmTest::SetUp();
        start();
        // '$1,250.00' below reads as 1250 only while the dot is the decimal separator.
        FormatSettings().DecimalSeparator = QLatin1Char('.');
        dm->DeleteOrUpdateQuery(QStringLiteral("DELETE FROM INVENTORY"));
        // The rows mix filled, NULL and empty values. CUSTOM1 holds a money text, an empty text
        // and a plain number, which are later copied into the numeric PRICE.
        const char *rows[] = {
            "(1, 'drill', 'x', 10, '$1,250.00')",
            "(2, 'saw', NULL, 20, '')",
            "(3, 'hammer', 'y', NULL, '12')",
        };
        for (const char *r : rows)
            dm->DeleteOrUpdateQuery(
                QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME, AUTHOR, PRICE, CUSTOM1) VALUES ") +
                QLatin1String(r));
    }
    void TearDown() override
    {
        // The tests change the separator and the date format, which are shared by the whole
        // process.
        ResetFormatSettings();
        TdmTest::TearDown();
    }
    QStringList column(const QString &col)
    {
        // Ordered by IDNO, so that index 2 of the list is item 3. NULL comes back as "<null>" to
        // keep it apart from an empty text, a difference some tests depend on.
        dm->ExecQueryTmp(QStringLiteral("SELECT ") + col + QStringLiteral(" FROM INVENTORY ORDER BY IDNO"));
        QStringList l;
        for (dm->TmpClientDataSet->First(); !dm->TmpClientDataSet->Eof(); dm->TmpClientDataSet->Next())
            l << (dm->TmpClientDataSet->Fields(0)->IsNull() ? QStringLiteral("<null>")
                                                            : dm->TmpClientDataSet->Fields(0)->AsString());
        return l;
    }
    // Runs a mode over every row of the grid, as the window's loop does.
    void eachRow(int &number, int mode, const QString &field, const QString &with = QString(),
                 const QString &other = QString(), const QString &search = QString())
    {
        // Read again on each call, so that a mode working from the present value sees what earlier
        // statements stored. number is passed by reference and keeps counting from row to row.
        dm->ExecQuery(QStringLiteral("SELECT * FROM INVENTORY ORDER BY IDNO"));
        for (dm->ClientDataSet1->First(); !dm->ClientDataSet1->Eof(); dm->ClientDataSet1->Next())
            ReplaceInCurrentRecord(number, mode, field, with, other, QStringLiteral("IDNO"), search,
                                   QStringLiteral("INVENTORY"), dm.get());
    }
};

TEST_F(ReplaceTest, OneStatementQuotesTextParsesNumbersAndChecksColumns)
{
    // The clause starts with a space because it is joined to the statement as it stands. It leaves
    // out item 3, whose unchanged "hammer" shows that the condition was applied.
    const QString w = QStringLiteral(" WHERE IDNO < 3");
    ReplaceInTableSql(rmEntireField, QStringLiteral("ITEM_NAME"), QStringLiteral("O'Brien's saw"), QString(),
                      QStringLiteral("INVENTORY"), false, false, w, dm.get());
    EXPECT_EQ(column(QStringLiteral("ITEM_NAME")),
              QStringList({QStringLiteral("O'Brien's saw"), QStringLiteral("O'Brien's saw"),
                           QStringLiteral("hammer")}));

    // An empty replacement means NULL in a numeric column, but an empty text in a text column, as
    // the AUTHOR check shows.
    ReplaceInTableSql(rmEntireField, QStringLiteral("PRICE"), QString(), QString(),
                      QStringLiteral("INVENTORY"), false, true, QStringLiteral(" WHERE IDNO = 1"), dm.get());
    EXPECT_EQ(column(QStringLiteral("PRICE")).first(), QStringLiteral("<null>"));
    ReplaceInTableSql(rmEntireField, QStringLiteral("AUTHOR"), QString(), QString(),
                      QStringLiteral("INVENTORY"), false, false, QStringLiteral(" WHERE IDNO = 1"), dm.get());
    EXPECT_EQ(column(QStringLiteral("AUTHOR")).first(), QString());

    // The typed number follows the workstation's comma, while SQL needs a dot. ReplaceTableSqlText
    // returns the statement for comparison, and the call after it stores the value.
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    EXPECT_EQ(ReplaceTableSqlText(rmEntireField, QStringLiteral("PRICE"), QStringLiteral("12,5"), QString(),
                                  QStringLiteral("INVENTORY"), false, true, QString(), dm.get()),
              QStringLiteral("UPDATE INVENTORY SET PRICE=12.5"));
    ReplaceInTableSql(rmEntireField, QStringLiteral("PRICE"), QStringLiteral("12,5"), QString(),
                      QStringLiteral("INVENTORY"), false, true, QStringLiteral(" WHERE IDNO = 2"), dm.get());
    FormatSettings().DecimalSeparator = QLatin1Char('.');
    EXPECT_EQ(column(QStringLiteral("PRICE"))[1], QStringLiteral("12.5"));

    ReplaceInTableSql(rmUpperCase, QStringLiteral("ITEM_NAME"), QString(), QString(),
                      QStringLiteral("INVENTORY"), false, false, QString(), dm.get());
    EXPECT_EQ(column(QStringLiteral("ITEM_NAME"))[2], QStringLiteral("HAMMER"));
    // The field named first receives the value and the other one supplies it. "HAMMER" is expected
    // because the statement before put the names in capitals.
    ReplaceInTableSql(rmOtherField, QStringLiteral("CUSTOM2"), QString(), QStringLiteral("ITEM_NAME"),
                      QStringLiteral("INVENTORY"), false, false, QString(), dm.get());
    EXPECT_EQ(column(QStringLiteral("CUSTOM2"))[2], QStringLiteral("HAMMER"));

    struct Refused {
        int mode;
        const char *field, *with, *other, *where;
        bool numeric;
    };
    // Each entry spoils one argument: an unknown column, SQL text inside a column name or a source
    // name, a numeric value that is no number, and a condition that does not begin with WHERE.
    const Refused refused[] = {
        {rmEntireField, "NOPE", "x", "", "", false},
        {rmEntireField, "ITEM_NAME=1 --", "x", "", "", false},
        {rmOtherField, "ITEM_NAME", "", "1; DELETE", "", false},
        {rmEntireField, "PRICE", "1; DROP TABLE INVENTORY", "", "", true},
        {rmEntireField, "PRICE", "1", "", " OR 1=1", true},
    };
    for (const Refused &r : refused) {
        SCOPED_TRACE(r.field);
        EXPECT_THROW(ReplaceInTableSql(r.mode, QLatin1String(r.field), QLatin1String(r.with),
                                       QLatin1String(r.other), QStringLiteral("INVENTORY"), false, r.numeric,
                                       QLatin1String(r.where), dm.get()),
                     EDatabaseError);
    }
    // An empty text means that the mode has no single statement; RowByRowModes runs rmSubstring
    // over the rows instead.
    EXPECT_TRUE(ReplaceTableSqlText(rmSubstring, QStringLiteral("ITEM_NAME"), QString(), QString(),
                                    QStringLiteral("INVENTORY"), false, false, QString(), dm.get())
                    .isEmpty());
}

TEST_F(ReplaceTest, RowByRowModes)
{
    int n = 5;
    eachRow(n, rmAutoIncrement, QStringLiteral("CUSTOM3")); // 3 rows: width 1
    EXPECT_EQ(column(QStringLiteral("CUSTOM3")),
              QStringList({QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7")}));
    // The number is left one past the last one written: 5, 6 and 7 are stored, and 8 is next.
    EXPECT_EQ(n, 8);
    n = 1;
    eachRow(n, rmAutoDecrement, QStringLiteral("PRICE"));
    EXPECT_EQ(column(QStringLiteral("PRICE")),
              QStringList({QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("-1")}));
    // Set again because the run before counted it down below -1. The same series now goes into a
    // text column, where width 1 adds no zeros.
    n = 1;
    eachRow(n, rmAutoDecrement, QStringLiteral("CUSTOM3"));
    EXPECT_EQ(column(QStringLiteral("CUSTOM3")),
              QStringList({QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("-1")}));

    // The money text is stripped before it is stored as a number: '$1,250.00' gives 1250, and the
    // empty text gives 0, not NULL.
    eachRow(n, rmOtherField, QStringLiteral("PRICE"), QString(), QStringLiteral("CUSTOM1"));
    EXPECT_EQ(column(QStringLiteral("PRICE")),
              QStringList({QStringLiteral("1250"), QStringLiteral("0"), QStringLiteral("12")}));

    // "A" finds the small a in "saw" and "hammer"; "drill" has none and stays. The apostrophe in
    // the inserted text must be quoted for the UPDATE to work.
    eachRow(n, rmSubstring, QStringLiteral("ITEM_NAME"), QStringLiteral("O'"), QString(),
            QStringLiteral("A"));
    EXPECT_EQ(column(QStringLiteral("ITEM_NAME")),
              QStringList({QStringLiteral("drill"), QStringLiteral("sO'w"), QStringLiteral("hO'mmer")}));

    // For rmNameFormat the number argument carries the format, here 1 for "Lee, Ann". The one-word
    // names x and y cannot be turned round and stay.
    n = 1;
    dm->DeleteOrUpdateQuery(QStringLiteral("UPDATE INVENTORY SET AUTHOR='Ann Lee' WHERE IDNO=2"));
    eachRow(n, rmNameFormat, QStringLiteral("AUTHOR"));
    EXPECT_EQ(column(QStringLiteral("AUTHOR")),
              QStringList({QStringLiteral("x"), QStringLiteral("Lee, Ann"), QStringLiteral("y")}));

    // No flag tells this routine that PRICE is numeric, unlike ReplaceInTableSql, yet it must
    // still refuse a text there.
    EXPECT_THROW(eachRow(n, rmEntireField, QStringLiteral("PRICE"), QStringLiteral("abc")), EDatabaseError);
    EXPECT_THROW(eachRow(n, rmEntireField, QStringLiteral("NOPE"), QStringLiteral("abc")), EDatabaseError);
}

TEST_F(ReplaceTest, DatesFollowTheWorkstationFormatInBothRoutines)
{
    dm->DeleteOrUpdateQuery(QStringLiteral("DELETE FROM ITEMS"));
    for (int id : {1, 2})
        dm->DeleteOrUpdateQuery(
            QStringLiteral("INSERT INTO ITEMS (ID, IDNO, BARCODE, DATE_ADDED) VALUES (%1, 1, 'D%1', NULL)")
                .arg(id));
    // The server turns the date into text, as year-month-day, so the comparison does not depend on
    // the ShortDateFormat under test.
    const auto stored = [this] {
        dm->ExecQueryTmp(QStringLiteral("SELECT CAST(DATE_ADDED AS VARCHAR(10)) FROM ITEMS ORDER BY ID"));
        QStringList l;
        for (dm->TmpClientDataSet->First(); !dm->TmpClientDataSet->Eof(); dm->TmpClientDataSet->Next())
            l << (dm->TmpClientDataSet->Fields(0)->IsNull() ? QStringLiteral("<null>")
                                                            : dm->TmpClientDataSet->Fields(0)->AsString());
        return l;
    };
    // The first two cases type the same text: 05/03/2024 is 5 March with the day first and 3 May
    // with the month first.
    const struct {
        const char *format, *typed, *stored;
    } cases[] = {
        {"dd/MM/yyyy", "05/03/2024", "2024-03-05"},
        {"MM/dd/yyyy", "05/03/2024", "2024-05-03"},
        {"dd.MM.yyyy", "31.12.2023", "2023-12-31"},
        {"yyyy-MM-dd", "2024-02-29", "2024-02-29"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        FormatSettings().ShortDateFormat = QLatin1String(c.format);
        const QString want = QLatin1String(c.stored);
        // The statement picks row 1 alone, so row 2 must still be NULL. The loop that follows
        // covers both rows, and row 2 then shows what it wrote.
        ReplaceInTableSql(rmEntireField, QStringLiteral("DATE_ADDED"), QLatin1String(c.typed), QString(),
                          QStringLiteral("ITEMS"), true, false, QStringLiteral(" WHERE ID = 1"), dm.get());
        EXPECT_EQ(stored(), QStringList({want, QStringLiteral("<null>")})) << "one statement";
        int n = 0;
        dm->ExecQuery(QStringLiteral("SELECT * FROM ITEMS ORDER BY ID"));
        for (dm->ClientDataSet1->First(); !dm->ClientDataSet1->Eof(); dm->ClientDataSet1->Next())
            ReplaceInCurrentRecord(n, rmEntireField, QStringLiteral("DATE_ADDED"), QLatin1String(c.typed),
                                   QString(), QStringLiteral("ID"), QString(), QStringLiteral("ITEMS"),
                                   dm.get());
        EXPECT_EQ(stored(), QStringList({want, want})) << "row by row";
        // Cleared so that the next case cannot pass on a date left by this one.
        dm->DeleteOrUpdateQuery(QStringLiteral("UPDATE ITEMS SET DATE_ADDED = NULL"));
    }
    FormatSettings().ShortDateFormat = QStringLiteral("dd/MM/yyyy");
    // A day that does not exist, a text that does not fit the format, and a word.
    for (const char *bad : {"31/02/2024", "2024-13-01x", "tomorrow"})
        EXPECT_THROW(ReplaceInTableSql(rmEntireField, QStringLiteral("DATE_ADDED"), QLatin1String(bad),
                                       QString(), QStringLiteral("ITEMS"), true, false, QString(), dm.get()),
                     EDatabaseError)
            << bad;
    // The refused calls had no WHERE, so a statement that got through would have changed both
    // rows.
    EXPECT_EQ(stored(), QStringList({QStringLiteral("<null>"), QStringLiteral("<null>")}));
}
