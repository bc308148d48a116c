// The export wizard over a real library: byte-exact text files, pages of an
// ordered statement, CSV quoting, the lossy-encoding warning, write errors.
#include "ClientDataSet.h"
#include "ExportWizard.h"
#include "TdmFixture.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QStatusBar>

namespace {

// Names fall as keys rise: key 1 gets n999, key 250 gets n750. Text order matches number order as
// long as the names have three digits, so rows must stay at 900 or below; key 901 would get n99.
void seed(TDM &dm, int rows)
{
    dm.DeleteOrUpdateQuery(QStringLiteral("DELETE FROM INVENTORY"));
    for (int i = 1; i <= rows; ++i)
        dm.DeleteOrUpdateQuery(QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (%1, 'n%2')")
                                   .arg(i)
                                   .arg(1000 - i));
}

QByteArray readAll(const QString &path)
{
    // Opened without the Text flag, so CR LF pairs reach the comparison unchanged. A file that
    // cannot be opened reads as empty.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class ExportTest : public TdmTest {
protected:
    void SetUp() override
    {
        TdmTest::SetUp();
        start();
    }
    // A wizard over the statement with the fields included.
    std::unique_ptr<TExportForm> wizard(const QString &sql, const QStringList &fields)
    {
        auto f = std::make_unique<TExportForm>();
        f->SQLQuery = sql;
        f->FormShow();
        for (const QString &n : fields)
            f->DstList->addItem(n);
        // The box starts with out.csv even for plain text; TextFileName() gives the name really
        // written, which is out.txt while the CSV box is off.
        f->FileNameEd->setText(dm->LibraryDataFolder() + QStringLiteral("out.csv"));
        return f;
    }
};

TEST_F(ExportTest, TextCasesAreByteExact)
{
    dm->DeleteOrUpdateQuery(QStringLiteral("DELETE FROM INVENTORY"));
    // The name holds a comma, and the memo holds a CR LF, double quotes and a final LF. In the
    // expected files the inner break is kept and the final LF is dropped: the closing quote
    // directly follows the one after two.
    dm->DeleteOrUpdateQuery(
        QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME, NOTES) VALUES "
                       "(1, 'Drill, big', 'line one' || ASCII_CHAR(13) || ASCII_CHAR(10) || "
                       "'line \"two\"' || ASCII_CHAR(10))"));
    // A lone CR inside the name is written as CR LF. NOTES stays null here and comes out as a pair
    // of memo quotes in plain text, but as nothing in CSV.
    dm->DeleteOrUpdateQuery(QStringLiteral(
        "INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (2, 'Saw' || ASCII_CHAR(13) || 'blade')"));
    const QString sql = QStringLiteral("SELECT IDNO, ITEM_NAME, NOTES FROM INVENTORY ORDER BY IDNO;");
    struct Case {
        const char *what;
        std::function<void(TExportForm &)> set;
        QByteArray file;
        const char *warning; // part of the delimiter warning, or nullptr
    } cases[] = {
        {"tabs, memo in double quotes, names first", [](TExportForm &f) { f.FirstLineCB->setChecked(true); },
         "ITEM_NAME\tNOTES\r\nDrill, big\t\"line one\r\nline \"two\"\"\r\nSaw\r\nblade\t\"\"\r\n",
         "Delimiter (or Memo Delimiter) found at least: 1 times"},
        {"quotes delimit with the apostrophe, commas counted",
         [](TExportForm &f) {
             // RadioButton2 puts commas between the values and RadioButton5 puts apostrophes round
             // the name, while the memo keeps its double quotes. The comma inside the name is the
             // one the warning counts.
             f.RadioButton2->setChecked(true);
             f.RadioButton5->setChecked(true);
         },
         "'Drill, big',\"line one\r\nline \"two\"\"\r\n'Saw\r\nblade',\"\"\r\n",
         "Separator found at least: 1 times"},
        {"other with an empty box: no separator", [](TExportForm &f) { f.RadioButton3->setChecked(true); },
         "Drill, big\"line one\r\nline \"two\"\"\r\nSaw\r\nblade\"\"\r\n", "found at least: 1 times"},
        {"CSV quoting: separators, quotes and line breaks inside values",
         [](TExportForm &f) {
             f.RadioButton2->setChecked(true);
             // With CSV on, a value is quoted when it holds a separator, a quote or a line break,
             // and inner quotes are doubled. The values can then be told apart again, so no
             // delimiter warning is scripted.
             f.CsvCB->setChecked(true);
             f.FirstLineCB->setChecked(true);
         },
         "ITEM_NAME,NOTES\r\n\"Drill, big\",\"line one\r\nline \"\"two\"\"\"\r\n\"Saw\r\nblade\",\r\n",
         nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto f = wizard(sql, {QStringLiteral("ITEM_NAME"), QStringLiteral("NOTES")});
        c.set(*f);
        DialogScript script;
        if (c.warning)
            script.expect(QString::fromLatin1(c.warning));
        ASSERT_TRUE(f->ExportToText());
        const QString path = f->TextFileName();
        EXPECT_TRUE(
            path.endsWith(f->CsvCB->isChecked() ? QStringLiteral("out.csv") : QStringLiteral("out.txt")));
        // Three of the cases write the same out.txt, so a later export has to replace the earlier
        // file and not add to it.
        EXPECT_EQ(readAll(path), c.file);
        EXPECT_EQ(f->StatusBar1->currentMessage(), QStringLiteral("DONE."));
    }
}

TEST_F(ExportTest, PagesOfAnOrderedStatementHaveNoRepeats)
{
    seed(*dm, 250);
    auto f = wizard(QStringLiteral("SELECT IDNO, ITEM_NAME FROM INVENTORY ORDER BY ITEM_NAME, IDNO"),
                    {QStringLiteral("IDNO")});
    f->RunQueries.clear();
    ASSERT_TRUE(f->ExportToText());
    const QStringList pages = f->RunQueries;
    // 250 rows take the pages 1 to 100, 101 to 200 and 201 to 300, the last with 50 rows. A
    // fourth, empty page follows, so a short page does not end the run.
    ASSERT_EQ(pages.size(), 4);
    EXPECT_TRUE(pages[0].endsWith(QStringLiteral(" ROWS 1 TO 100")));
    EXPECT_TRUE(pages[3].endsWith(QStringLiteral(" ROWS 301 TO 400")));
    const QList<QByteArray> lines = readAll(f->TextFileName()).split('\n');
    ASSERT_EQ(lines.size(), 251); // the last CR LF leaves an empty piece
    // Names fall as keys rise: the file lists the keys from 250 down, once each.
    for (int i = 0; i < 250; ++i)
        ASSERT_EQ(lines[i], QByteArray::number(250 - i) + '\r') << i;
}

TEST_F(ExportTest, LossyPlainTextAsksAndWriteErrorsSaySo)
{
    dm->DeleteOrUpdateQuery(QStringLiteral("DELETE FROM INVENTORY"));
    dm->DeleteOrUpdateQuery(QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (1, 'Säge')"));
    const QString sql = QStringLiteral("SELECT IDNO, ITEM_NAME FROM INVENTORY ORDER BY IDNO");
    {
        auto f = wizard(sql, {QStringLiteral("ITEM_NAME")});
        DialogScript script;
        script.answer(mrNo, QStringLiteral("plain text cannot keep"));
        EXPECT_FALSE(f->ExportToText());
        // The UTF-8 export below writes the same name, so this check has to come before it.
        EXPECT_FALSE(QFile::exists(f->TextFileName()));
        EXPECT_NE(f->StatusBar1->currentMessage(), QStringLiteral("DONE."));
    }
    {
        auto f = wizard(sql, {QStringLiteral("ITEM_NAME")});
        f->Utf8RB->setChecked(true);
        ASSERT_TRUE(f->ExportToText());
        // The file starts with the three-byte UTF-8 mark, and ä takes the bytes C3 A4. The hex
        // escapes end in the right place because S and g are not hex digits.
        EXPECT_EQ(readAll(f->TextFileName()), QByteArray("\xEF\xBB\xBFS\xC3\xA4ge\r\n"));
    }
    {
        auto f = wizard(sql, {QStringLiteral("ITEM_NAME")});
        f->Utf8RB->setChecked(true);
        // A plain file stands where the path needs a folder, so opening x.txt below it fails
        // whatever rights the user has.
        QFile blocker(dm->LibraryDataFolder() + QStringLiteral("nodir"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        f->FileNameEd->setText(blocker.fileName() + QStringLiteral("/x.txt"));
        DialogScript script;
        script.expect(QStringLiteral("Export failed"));
        EXPECT_FALSE(f->ExportToText());
        EXPECT_EQ(f->StatusBar1->currentMessage(), QStringLiteral("Export failed."));
    }
}

TEST_F(ExportTest, XmlPacketHoldsEveryRowAndField)
{
    seed(*dm, 3);
    auto f = wizard(QStringLiteral("SELECT IDNO, ITEM_NAME FROM INVENTORY ORDER BY IDNO"), {});
    f->FormatXml->setChecked(true);
    f->FileNameEd->setText(dm->LibraryDataFolder() + QStringLiteral("out.XML"));
    ASSERT_TRUE(f->ExportToXml());
    const QByteArray xml = readAll(f->FileNameEd->text());
    EXPECT_TRUE(xml.contains("<FIELD attrname=\"IDNO\" fieldtype=\"i4\"/>"));
    // The space after ROW keeps a longer tag such as ROWDATA out of the count.
    EXPECT_EQ(xml.count("<ROW "), 3);
    EXPECT_TRUE(xml.contains("ITEM_NAME=\"n997\""));
}

TEST(ExportRules, PageableOnlyWithOwnOrderAndNoLimit)
{
    // Paging adds a ROWS clause to the statement. Without an ORDER BY the server may order the
    // rows differently from page to page, so rows could repeat or go missing. A statement with its
    // own ROWS or FIRST limit cannot take a second one.
    EXPECT_TRUE(PageableQuery(QStringLiteral("SELECT * FROM T ORDER BY A, IDNO")));
    EXPECT_FALSE(PageableQuery(QStringLiteral("SELECT * FROM T")));
    EXPECT_FALSE(PageableQuery(QStringLiteral("SELECT * FROM T ORDER BY A ROWS 5")));
    EXPECT_FALSE(PageableQuery(QStringLiteral("SELECT FIRST 3 * FROM T ORDER BY A")));
}
