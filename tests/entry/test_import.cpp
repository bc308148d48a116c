// The text import: the reader's rules as a table, templates, and imports
// into the staging tables of a real library.
#include "ImportWizard.h"
#include "TdmFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The tests refer to these columns by index in ExpImpFields: 0 is ID, 1 ITEM_NAME, 2 PRICE, 3
// NOTES, 4 CATEGORY, 5 DATE_ADDED. Reordering the list would change what their maps mean.
TImportParser itemParser()
{
    TImportParser p;
    p.Columns = {{QStringLiteral("ID"), FieldType::Integer, 0},
                 {QStringLiteral("ITEM_NAME"), FieldType::String, 10},
                 {QStringLiteral("PRICE"), FieldType::Float, 0},
                 {QStringLiteral("NOTES"), FieldType::Memo, 0},
                 {QStringLiteral("CATEGORY"), FieldType::String, 80},
                 {QStringLiteral("DATE_ADDED"), FieldType::Date, 0}};
    // A fixed locale keeps "1,234.50" and "$7.25" readable whatever the machine's own settings
    // are. The separator is left at its default, which the tests below rely on being a tab.
    p.Locale = QLocale(QLocale::English, QLocale::UnitedStates);
    p.Opt.DateFormat = QStringLiteral("dd/mm/yyyy");
    return p;
}

// Gives one column of the records as text. Null becomes "<null>", so it can be told from an empty
// string, and a record with too few values gives the same, because value() returns an invalid
// variant past the end.
QStringList text(const QList<TImportRecord> &recs, int col)
{
    QStringList out;
    for (const TImportRecord &r : recs)
        out << (r.Values.value(col).isNull() ? QStringLiteral("<null>") : r.Values.value(col).toString());
    return out;
}
} // namespace

TEST(ImportParser, ReadsFieldsByTheOptions)
{
    // Each case is one set of options with its input lines and the expected values of a single
    // table column, one per record. Several lines may give fewer records, as a quoted memo can run
    // over line ends.
    struct Case {
        const char *name;
        QChar sep, delim, memo;
        QList<int> map; // file columns -> table columns
        QStringList lines;
        int col; // table column looked at
        QStringList expected;
    };
    // A default QChar is the null character and means that no such delimiter is used.
    const QChar none, q(QLatin1Char('"')), comma(QLatin1Char(',')), tab(QLatin1Char('\t')),
        tilde(QLatin1Char('~'));
    // The first two cases share one line and differ in the map: CATEGORY is followed by another
    // mapped column in the first and is the last one in the second, where the value ends at the
    // doubled quote. ITEM_NAME holds 10 characters, so "Łódź–Ærø€€€x" loses its last two. Dates
    // read day first, so 09/11/2024 is 9 November. A memo between tildes gets a line break after
    // its last line as well ("~z~" gives "z\n"), while one between quotes does not.
    const Case cases[] = {
        {"quoted fields, a doubled quote inside",
         comma,
         q,
         none,
         {1, 4, 3},
         {R"("A","C""D",B)"},
         4,
         {"C\"D"}},
        {"doubled quote in the last mapped column ends it",
         comma,
         q,
         none,
         {1, 4},
         {R"("A","C""D",B)"},
         4,
         {"C"}},
        {"separator inside quotes", comma, q, none, {1, 4}, {R"("a,b","x")"}, 1, {"a,b"}},
        {"no delimiter: quotes of a number go", comma, none, none, {2}, {R"("12")"}, 2, {"12"}},
        {"no delimiter: quotes of a text go", comma, none, none, {1}, {R"("ab")"}, 1, {"ab"}},
        {"two quotes alone stay", comma, none, none, {1}, {R"("")"}, 1, {"\"\""}},
        {"thousands separator", tab, none, none, {2}, {"1,234.50"}, 2, {"1234.5"}},
        {"currency symbol", tab, none, none, {2}, {"$7.25"}, 2, {"7.25"}},
        {"empty numeric and date cells", tab, none, none, {2, 5}, {"\t"}, 5, {"<null>"}},
        {"text cut to the column's length",
         tab,
         none,
         none,
         {1},
         {QStringLiteral("abcdefghijKLM")},
         1,
         {"abcdefghij"}},
        {"Unicode kept and counted in characters",
         tab,
         none,
         none,
         {1},
         {QStringLiteral("Łódź–Ærø€€€x")},
         1,
         {QStringLiteral("Łódź–Ærø€€")}},
        {"date by the chosen format", tab, none, none, {5}, {"31/12/2023"}, 5, {"2023-12-31"}},
        {"dates with and without leading zeros",
         tab,
         none,
         none,
         {5},
         {"5/1/2024", "05/1/2024", "5/01/2024", "09/11/2024"},
         5,
         {"2024-01-05", "2024-01-05", "2024-01-05", "2024-11-09"}},
        {"a quoted memo keeps its lines without a memo delimiter",
         comma,
         q,
         none,
         {1, 3, 4},
         {R"(a,"Line one)", R"(Line two, with ""comma""",x)", "b,c,y"},
         3,
         {"Line one\nLine two, with \"comma\"", "c"}},
        {"a quoted memo keeps its lines with another memo delimiter",
         comma,
         q,
         tilde,
         {1, 3},
         {R"(a,"~Line one)", R"(Line two~")"},
         3,
         {"Line one\nLine two\n"}},
        {"extra columns ignored, fewer leave empty",
         tab,
         none,
         none,
         {1, 4},
         {"a\tb\tc", "d"},
         4,
         {"b", "<null>"}},
        {"an empty line is an empty record", tab, none, none, {1}, {"a", "", "b"}, 1, {"a", "<null>", "b"}},
        {"control characters dropped",
         tab,
         none,
         none,
         {1},
         {QStringLiteral("a\x01"
                         "b")},
         1,
         {"ab"}},
        {"memo with tildes over two lines",
         tab,
         none,
         tilde,
         {1, 3},
         {"x\t~line one", "line two~", "y\t~z~"},
         3,
         {"line one\nline two\n", "z\n"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new parser for each case, so that no map, option or warning carries over from the one
        // before.
        TImportParser p = itemParser();
        p.Opt.Separator = c.sep;
        p.Opt.Delimiter = c.delim;
        p.Opt.MemoDelimiter = c.memo;
        p.ExpImpFields = c.map;
        QList<TImportRecord> recs;
        // A limit of -1 reads to the end. AbortMessage is printed on failure because it holds the
        // parser's own reason.
        ASSERT_TRUE(p.Parse(c.lines, -1, recs)) << p.AbortMessage.toStdString();
        EXPECT_EQ(text(recs, c.col), c.expected);
    }
}

TEST(ImportParser, HeadersMemoCheckErrorsAndPreview)
{
    TImportParser p = itemParser();
    p.Opt.Separator = QLatin1Char(',');
    // With names in the first line the parser fills ExpImpFields itself, so no map is set here.
    p.Opt.FirstLineNames = true;
    QList<TImportRecord> recs;
    ASSERT_TRUE(p.Parse({"ITEM_NAME, X ,CATEGORY", "a,b,c"}, -1, recs));
    // " X " matches no column and gets -1, so its value "b" is dropped. The entry has to stay in
    // the map, otherwise "c" would move into the wrong column.
    EXPECT_EQ(p.ExpImpFields, (QList<int>{1, -1, 4}));
    ASSERT_EQ(p.Warnings.size(), 1);
    EXPECT_TRUE(p.Warnings[0].contains(QStringLiteral("X, ")));
    EXPECT_EQ(text(recs, 4), QStringList{"c"});

    recs.clear();
    // Not one name in the header is a column, so there is nothing to import and Parse gives up,
    // unlike the single unknown name above, which is only a warning.
    EXPECT_FALSE(p.Parse({"FOO,BAR", "a,b"}, -1, recs));
    EXPECT_TRUE(p.AbortMessage.contains(QStringLiteral("The import function is aborting.")));

    TImportParser m = itemParser();
    m.Opt.MemoDelimiter = QLatin1Char('~');
    m.ExpImpFields = {1, 3};
    // With a memo delimiter chosen, a memo value without it stops the whole parse. That is
    // stricter than a bad number or date, which spoils its own record.
    EXPECT_FALSE(m.Parse({"x\tno tilde"}, -1, recs));
    EXPECT_TRUE(m.AbortIsError);

    // A value that does not fit its column makes an error row with a reason.
    TImportParser e = itemParser();
    e.ExpImpFields = {1, 2, 5};
    recs.clear();
    // Parse still returns true here: a bad row is marked and reading goes on. The empty date in
    // the second row is no error, so PRICE is the reason given.
    ASSERT_TRUE(e.Parse({"ok\t1\t01/02/2020", "bad\tabc\t", "bad date\t2\t2020-13-45"}, -1, recs));
    ASSERT_EQ(recs.size(), 3);
    EXPECT_FALSE(recs[0].Error);
    EXPECT_TRUE(recs[1].Error && recs[1].Reason.contains(QStringLiteral("PRICE")));
    EXPECT_TRUE(recs[2].Error && recs[2].Reason.contains(QStringLiteral("DATE_ADDED")));

    // A line break in a one-line column, or a quote never closed, makes an
    // error row rather than a cut value.
    TImportParser b = itemParser();
    b.Opt.Separator = QLatin1Char(',');
    b.Opt.Delimiter = QLatin1Char('"');
    b.ExpImpFields = {1, 4, 3};
    recs.clear();
    // The first two lines join into one record whose CATEGORY holds a line break. The quote opened
    // in the fourth line never closes and takes "d,e,f" with it, so five lines give three records.
    ASSERT_TRUE(
        b.Parse({R"(a,"two)", R"(lines",n)", "ok,fine,n", R"(c,"never closed,n)", "d,e,f"}, -1, recs));
    ASSERT_EQ(recs.size(), 3);
    EXPECT_TRUE(recs[0].Error && recs[0].Reason.contains(QStringLiteral("CATEGORY")));
    // The reason must stay on one line, because refused rows are listed one to a line in
    // notimported.txt.
    EXPECT_FALSE(recs[0].Reason.contains(QLatin1Char('\n')) || recs[0].Reason.contains(QLatin1Char('\r')));
    EXPECT_FALSE(recs[1].Error);
    EXPECT_TRUE(recs[2].Error && recs[2].Reason.contains(QStringLiteral("CATEGORY")));

    // A preview reads three records of ten.
    QStringList ten;
    for (int i = 1; i <= 10; ++i)
        ten << QStringLiteral("item %1").arg(i);
    e.ExpImpFields = {1};
    recs.clear();
    // The limit counts records, not lines; the two agree here because each item takes one line.
    ASSERT_TRUE(e.Parse(ten, 3, recs));
    const QString preview = e.PreviewText(recs);
    EXPECT_TRUE(preview.contains(QStringLiteral("===== Record 3 =====")));
    EXPECT_FALSE(preview.contains(QStringLiteral("===== Record 4 =====")));
    EXPECT_TRUE(preview.contains(QStringLiteral("<ITEM_NAME>: item 3")));
}

TEST(ImportTemplate, RoundTripAndRefusal)
{
    QTemporaryDir dir;
    const QString f = dir.filePath(QStringLiteral("t.eit"));
    // The tab, the quote and the accented letter are values that trimming or a wrong text encoding
    // would damage on the way through the file.
    const TImportTemplate t{QStringLiteral("\t"), QStringLiteral("\""),
                            QStringLiteral("~"),  QStringLiteral("é"),
                            QStringLiteral("e"),  {QStringLiteral("ITEM_NAME"), QStringLiteral("PRICE")}};
    ASSERT_TRUE(SaveImportTemplate(f, t));
    TImportTemplate back;
    ASSERT_TRUE(LoadImportTemplate(f, back));
    EXPECT_EQ(back.Separator, t.Separator);
    EXPECT_EQ(back.Delimiter, t.Delimiter);
    EXPECT_EQ(back.MemoDelimiter, t.MemoDelimiter);
    EXPECT_EQ(back.ReplaceText, t.ReplaceText);
    EXPECT_EQ(back.Fields, t.Fields);
    QFile shortFile(dir.filePath(QStringLiteral("s.eit")));
    shortFile.open(QIODevice::WriteOnly);
    // Four lines are too few for a template, and the load fails instead of filling the rest with
    // blanks.
    shortFile.write("\t\r\n\r\n\r\nx\r\n");
    shortFile.close();
    EXPECT_FALSE(LoadImportTemplate(shortFile.fileName(), back));
}

// "Plain Text" reads a file as the other text files are read.
TEST(ImportText, PlainTextDecodesByMarkElseUtf8ElseWindows1252)
{
    QTemporaryDir dir;
    const QStringList expected{QStringLiteral("Café\tGröße 5 €"), QStringLiteral("x")};
    // All four byte forms must give the same two lines. They also differ in their line ends, so CR
    // LF, LF alone and CR alone are each covered. The Windows-1252 bytes are not valid UTF-8,
    // which is what triggers the fallback. The literal there is split after \xDF because the
    // following "e" would be read as another hex digit. In the UTF-16 case 17 is the number of
    // code units up to and including "x", two bytes each; utf16() uses the machine's byte order,
    // so the mark FF FE fits a little-endian one.
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"Windows-1252", QByteArray("Caf\xE9\tGr\xF6\xDF"
                                    "e 5 \x80\r\nx\r\n")},
        {"UTF-8", QStringLiteral("Café\tGröße 5 €\nx").toUtf8()},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + QStringLiteral("Café\tGröße 5 €\rx").toUtf8()},
        {"UTF-16 with its mark",
         QByteArray("\xFF\xFE") +
             QByteArray(reinterpret_cast<const char *>(QStringLiteral("Café\tGröße 5 €\r\nx").utf16()),
                        2 * 17)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString f = dir.filePath(QStringLiteral("t.txt"));
        QFile out(f);
        // The cases share one file name, so the old content must go, or the tail of a longer case
        // would stay behind a shorter one.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.bytes);
        out.close();
        EXPECT_EQ(ReadTextLines(f, false), expected);
    }
}

class ImportTest : public TdmTest {
protected:
    void SetUp() override
    {
        TdmTest::SetUp();
        start();
    }
    // Writes into the library's expimp folder and returns the full path. The folder must exist
    // already, since opening a file does not create it. The bytes are on disk when the caller gets
    // the path, because the QFile closes as it goes out of scope.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString f = dm->LibraryDataFolder() + QStringLiteral("expimp/") + name;
        QFile out(f);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        return f;
    }
};

TEST_F(ImportTest, WizardImportsItemsListsRefusedRowsAndCountsStoredOnes)
{
    dm->DeleteOrUpdateQuery(QStringLiteral("DELETE FROM INVENTORY_NEW"));
    // This row is what "old SAW" in the file collides with. It stays in the table and is counted
    // below.
    dm->DeleteOrUpdateQuery(
        QStringLiteral("INSERT INTO INVENTORY_NEW (ID, ITEM_NAME, CATEGORY) VALUES (0, 'Old "
                       "saw', 'x%')"));
    TExpImpDlg dlg;
    // The table has to be named before FormShow, which is called directly here, so no window
    // appears.
    dlg.TableName = INVENTORY_NEW;
    dlg.FormShow();
    dlg.FileEdit1->setText(writeFile(QStringLiteral("items.txt"),
                                     "ITEM_NAME\tCATEGORY\tPRICE\r\nDrill\tPower\t10\r\nold SAW\tHand\t5\r\n"
                                     "Bad price\tHand\tabc\r\nNo category\t\t3\r\nLadder\tx\t1\r\n"));
    // The options outlive the wizard within the program: this file's are set here.
    dlg.SepTabRB->setChecked(true);
    dlg.DelNoneRB->setChecked(true);
    dlg.FirstLineCB->setChecked(true);
    // Turns on the check for duplicates, made on the column picked in FieldCB below.
    dlg.CheckBox1->setChecked(true);
    // The index is looked up in FieldNameLst, so the combo box must list its fields in the same
    // order.
    dlg.FieldCB->setCurrentIndex(dlg.FieldNameLst.indexOf(QStringLiteral("ITEM_NAME")));
    {
        // The script must exist before the click, because the import asks its question and reports
        // its count inside OKBtnClick. The block ends it before the next script is made.
        DialogScript script;
        script.answer(mrYes, QStringLiteral("5 records ready for import."))
            .expect(QStringLiteral("3 items imported."));
        dlg.OKBtnClick();
        EXPECT_TRUE(script.failures().isEmpty()) << script.failures().join(QLatin1Char('|')).toStdString();
    }
    // The duplicate rule compares whole values without case; the bad price is an error row.
    EXPECT_EQ(dlg.LastResult.Stored, 3);
    EXPECT_EQ(dlg.LastResult.Errors, 1);
    EXPECT_EQ(dlg.LastResult.Refused, 1);
    // One row from before plus the three stored.
    EXPECT_EQ(dm->GetRecordCount(QStringLiteral("SELECT ID FROM INVENTORY_NEW")), 4);
    // Duplicates and error rows end up in the same list, and an error row also names the column at
    // fault.
    QFile ni(dlg.ExpImpFolder() + QStringLiteral("notimported.txt"));
    ASSERT_TRUE(ni.open(QIODevice::ReadOnly));
    const QString listed = QString::fromUtf8(ni.readAll());
    EXPECT_TRUE(listed.contains(QStringLiteral("old SAW\t")));
    EXPECT_TRUE(listed.contains(QStringLiteral("Bad price\t")) && listed.contains(QStringLiteral("PRICE")));

    // A second import in the same wizard: keys below the first's, still unique.
    const int first = dlg.FLastRecno;
    // The counter moves on for each record read, not just for those stored: five rows give 5
    // although three went in.
    EXPECT_EQ(first, 5);
    {
        DialogScript script;
        script.answer(mrYes).expect(QStringLiteral("items imported."));
        // The box is already checked, and setting it to the same state would emit no toggled
        // signal. Switching it off and on makes the change happen again for the second run.
        dlg.FirstLineCB->setChecked(false);
        dlg.FirstLineCB->setChecked(true);
        // The same file is imported again, so with the duplicate check on its names would now be
        // refused.
        dlg.CheckBox1->setChecked(false);
        dlg.OKBtnClick();
    }
    // The count goes on from 5 by another five records. Starting again from 0 would reuse keys.
    EXPECT_EQ(dlg.FLastRecno, 10);
}

TEST_F(ImportTest, BorrowersGoToTheirStagingTable)
{
    dm->DeleteOrUpdateQuery(QStringLiteral("DELETE FROM BORROWERS_NEW"));
    TImportParser p;
    // ROWS 0 fetches no records but still brings the columns with their types and sizes, so the
    // parser works with the real table's definition.
    dm->ExecQuery(QStringLiteral("SELECT * FROM BORROWERS_NEW ROWS 0"));
    for (int i = 0; i < dm->ClientDataSet1->FieldCount(); ++i) {
        const TField *f = dm->ClientDataSet1->Fields(i);
        p.Columns << TImportColumn{f->FieldName(), f->DataType(), f->Size()};
    }
    p.Opt.Separator = QLatin1Char(',');
    p.Opt.Delimiter = QLatin1Char('"');
    p.Opt.DateFormat = QStringLiteral("yyyy/mm/dd");
    // Looking the columns up by name keeps the test independent of their order in the table.
    p.ExpImpFields = {p.ColumnIndex(QStringLiteral("NAME")), p.ColumnIndex(QStringLiteral("EXPIRY"))};
    QList<TImportRecord> recs;
    // Bob has no expiry date and is stored all the same, with that column empty.
    ASSERT_TRUE(p.Parse({"\"Nowak, Zoë\",2030/01/31", "Bob,", "Cy,2031/02/28"}, -1, recs));
    // The counter is passed in and updated by the call, so a later import can go on from where
    // this one stopped.
    int last = 0;
    const TImportResult res = StoreImportRecords(*dm, QStringLiteral("BORROWERS_NEW"), p, recs, last);
    EXPECT_EQ(res.Stored, 3);
    EXPECT_EQ(dm->GetRecordCount(QStringLiteral("SELECT ID FROM BORROWERS_NEW")), 3);
    // Searching by value shows that the quoted comma, the accented letter and the date all reached
    // the table, which the row count alone would not.
    EXPECT_EQ(dm->GetRecordCount(QStringLiteral("SELECT ID FROM BORROWERS_NEW WHERE NAME = 'Nowak, Zoë' "
                                                "AND EXPIRY = '2030-01-31'")),
              1);
    EXPECT_EQ(last, 3);
}

// Every value of a spreadsheet's CSV arrives whole: quotes, commas, line
// breaks, non-Latin text, dates with and without leading zeros; a line break
// in a one-line column is an error row listed with its reason.
TEST_F(ImportTest, CsvValuesArriveWholeAndACutValueIsListed)
{
    dm->DeleteOrUpdateQuery(QStringLiteral("DELETE FROM INVENTORY_NEW"));
    TExpImpDlg dlg;
    dlg.TableName = INVENTORY_NEW;
    dlg.FormShow();
    dlg.Utf8RB->setChecked(true);
    // Below the header, four records spread over nine lines, so a reader going line by line would
    // report the wrong number as ready.
    dlg.FileEdit1->setText(
        writeFile(QStringLiteral("sheet.csv"),
                  QStringLiteral("ITEM_NAME,MANUFACTURER,PRICE,NOTES,MAINT_DATE\r\n"
                                 "\"Bohrmaschine \"\"Profi\"\", 18V\",Bosch,\"1,234.50\",\"Line one\r\nLine "
                                 "two, with comma\",1/5/2024\r\n"
                                 "Дрель ударная,Интерскол,12,\"первая\nвторая\",01/05/2024\r\n"
                                 "電動ドリル,マキタ,,\"一行目\r\n二行目\r\n三行目\",\r\n"
                                 "\"Ladder, 3 m\",\"Two\r\nmakers\",3,x,12/31/2024\r\n")
                      .toUtf8()));
    dlg.FirstLineCB->setChecked(true);
    dlg.SepCommaRB->setChecked(true);
    dlg.DelQuoteRB->setChecked(true);
    // Month first: 1/5/2024 and 01/05/2024 both mean 5 January, and 12/31/2024 would fail under a
    // day-first format.
    dlg.DateFmtCB->setCurrentText(QStringLiteral("mm/dd/yyyy"));
    {
        DialogScript script;
        script.answer(mrYes, QStringLiteral("4 records ready for import."))
            .expect(QStringLiteral("3 items imported."));
        dlg.OKBtnClick();
        EXPECT_TRUE(script.failures().isEmpty()) << script.failures().join(QLatin1Char('|')).toStdString();
    }
    EXPECT_EQ(dlg.LastResult.Stored, 3);
    EXPECT_EQ(dlg.LastResult.Errors, 1);

    // An invalid QVariant or QDate is the expected value of an empty cell, as for the price and
    // date of the third row.
    struct Row {
        QString name, maker, notes;
        QVariant price;
        QDate maint;
    };
    const Row rows[] = {
        {QStringLiteral("Bohrmaschine \"Profi\", 18V"), QStringLiteral("Bosch"),
         QStringLiteral("Line one\nLine two, with comma"), 1234.5, QDate(2024, 1, 5)},
        {QStringLiteral("Дрель ударная"), QStringLiteral("Интерскол"), QStringLiteral("первая\nвторая"), 12.0,
         QDate(2024, 1, 5)},
        {QStringLiteral("電動ドリル"), QStringLiteral("マキタ"), QStringLiteral("一行目\n二行目\n三行目"),
         QVariant(), QDate()},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name.toStdString());
        // The name goes into the statement through QuoteSQLText, so that a quote in it cannot end
        // the SQL string.
        dm->ExecQuery(
            QStringLiteral("SELECT * FROM INVENTORY_NEW WHERE ITEM_NAME = '%1'").arg(QuoteSQLText(r.name)));
        TClientDataSet *ds = dm->ClientDataSet1;
        ASSERT_EQ(ds->RecordCount(), 1);
        EXPECT_EQ(ds->FieldByName(QStringLiteral("MANUFACTURER"))->AsString(), r.maker);
        // The file breaks these lines with CR LF in some rows and LF in others; the stored notes
        // have LF in both.
        EXPECT_EQ(ds->FieldByName(QStringLiteral("NOTES"))->AsString(), r.notes);
        const TField *price = ds->FieldByName(QStringLiteral("PRICE"));
        // AsFloat alone could not tell an empty price from a real zero, so null is tested first.
        EXPECT_EQ(price->IsNull() ? QVariant() : QVariant(price->AsFloat()), r.price);
        EXPECT_EQ(ds->FieldByName(QStringLiteral("MAINT_DATE"))->AsDate(), r.maint);
    }
    QFile ni(dlg.ExpImpFolder() + QStringLiteral("notimported.txt"));
    ASSERT_TRUE(ni.open(QIODevice::ReadOnly));
    const QStringList listed = QString::fromUtf8(ni.readAll())
                                   .split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
    // The refused row holds a line break in MANUFACTURER and must still take a single line in the
    // list.
    ASSERT_EQ(listed.size(), 1);
    EXPECT_TRUE(listed[0].startsWith(QStringLiteral("Ladder, 3 m\t")));
    EXPECT_TRUE(listed[0].contains(QStringLiteral("MANUFACTURER")));
}

// The options chosen stay for the next wizard however this one is closed.
TEST_F(ImportTest, OptionsKeptAfterCloseAndEsc)
{
    // Each pass types a different separator, so the second cannot succeed on what the first one
    // left behind.
    for (const bool esc : {false, true}) {
        SCOPED_TRACE(esc ? "Esc" : "Close");
        {
            TExpImpDlg dlg;
            dlg.TableName = INVENTORY_NEW;
            dlg.show();
            // The key press and the click below go to a real window, so it must be on screen
            // first.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg, 60000));
            dlg.SepOtherRB->setChecked(true);
            dlg.Edit1->setText(esc ? QStringLiteral(";") : QStringLiteral("|"));
            dlg.DelQuoteRB->setChecked(true);
            dlg.CheckBox2->setChecked(true);
            if (esc)
                QTest::keyClick(&dlg, Qt::Key_Escape);
            else
                QTest::mouseClick(dlg.CloseBtn, Qt::LeftButton);
            EXPECT_FALSE(dlg.isVisible());
        }
        // The first dialog is already destroyed here, so the options it shows must have been kept
        // outside it.
        TExpImpDlg next;
        next.TableName = INVENTORY_NEW;
        next.FormShow();
        EXPECT_TRUE(next.SepOtherRB->isChecked());
        EXPECT_EQ(next.Edit1->text(), esc ? QStringLiteral(";") : QStringLiteral("|"));
        EXPECT_TRUE(next.DelQuoteRB->isChecked());
        EXPECT_TRUE(next.CheckBox2->isChecked());
        // back to the options a program starts with
        next.SepTabRB->setChecked(true);
        next.DelNoneRB->setChecked(true);
        next.CheckBox2->setChecked(false);
        // This dialog is never closed by a button or key, so the reset options are taken over by
        // hand. Without this they would reach the tests that run later in the same program.
        next.ReadImportOptions();
    }
}

// The pages follow one another with Next and Previous as the user clicks them.
TEST_F(ImportTest, NextAndPreviousWalkTheThreePages)
{
    TExpImpDlg dlg;
    dlg.TableName = INVENTORY_NEW;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg, 60000));
    QTest::keyClicks(dlg.FileEdit1, writeFile(QStringLiteral("walk.txt"), "ITEM_NAME\r\nDrill\r\n"));
    QTest::mouseClick(dlg.SepTabRB, Qt::LeftButton);
    QTest::mouseClick(dlg.DelNoneRB, Qt::LeftButton);
    // Asks whether a widget would be visible inside the dialog, so a control on a page not in
    // front counts as hidden.
    const auto shown = [&](QWidget *w) { return w->isVisibleTo(&dlg); };
    QTest::mouseClick(dlg.NextBtn, Qt::LeftButton);
    EXPECT_TRUE(shown(dlg.DstList) && shown(dlg.PreviewBtn));
    EXPECT_FALSE(shown(dlg.FileEdit1));
    QTest::mouseClick(dlg.NextBtn, Qt::LeftButton);
    EXPECT_TRUE(shown(dlg.OKBtn));
    // The third page is the last, so Next is switched off there, just as Previous is on the first.
    EXPECT_FALSE(dlg.NextBtn->isEnabled());
    // Two clicks lead back from the third page to the first.
    QTest::mouseClick(dlg.PrevBtn, Qt::LeftButton);
    QTest::mouseClick(dlg.PrevBtn, Qt::LeftButton);
    EXPECT_TRUE(shown(dlg.FileEdit1));
    EXPECT_FALSE(dlg.PrevBtn->isEnabled());
}
