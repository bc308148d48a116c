// The view page designer (preview, markup, templates on the server) and the
// home page editor's template lines.
#include "AdminFixture.h"
#include "HomePageSettings.h"
#include "TestFiles.h"
#include "ViewPageDesigner.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>

namespace {
// Checks how markers in HTML templates are replaced by field values or home page settings, and how
// the two editor windows store the results. BuildTemplatePreview, MakeFieldMarkup and
// BuildHomePageLines work on values in memory, so their tests need no server. The window tests run
// with one, and where a template or page is uploaded or deleted they look into its data folder
// too. A marker names a field or gives a number; the record preview counts its columns from 0, the
// home page its values from 1.
std::unique_ptr<TClientDataSet> sampleRow()
{
    // The field definitions must be in place before CreateDataSet, and the dataset must exist
    // before a record goes in.
    auto ds = std::make_unique<TClientDataSet>();
    TFieldDef name, notes, price;
    name.Name = QStringLiteral("NAME");
    name.Size = 80;
    notes.Name = QStringLiteral("NOTES");
    notes.DataType = FieldType::Memo;
    price.Name = QStringLiteral("PRICE");
    price.DataType = FieldType::Float;
    ds->FieldDefs() << name << notes << price;
    ds->CreateDataSet();
    // One value for each conversion: markup to escape, a line break to turn into an HTML one, and
    // a number to format.
    ds->AppendRecord({QStringLiteral("Ann <b>"), QStringLiteral("one\r\ntwo"), 1234.5});
    ds->First();
    return ds;
}
} // namespace

TEST(ViewDesigner, PreviewFillsMarkersEscapedAndStopsAtBodyEnd)
{
    auto row = sampleRow();
    // The markers cover a field name in another letter case, a labelled field, column 2, which is
    // PRICE, and a field the row lacks. The text after the body's end must not reach the page.
    const QStringList lines{QStringLiteral("<HTML><body>"),
                            QStringLiteral("<p><!--KESTROVAN:name--></p>"),
                            QStringLiteral("!!--KESTROVAN:L:PRICE"),
                            QStringLiteral("<!--KESTROVAN:NOTES-->|<!--KESTROVAN:2-->"),
                            QStringLiteral("<!--KESTROVAN:MISSING-->x"),
                            QStringLiteral("</body>"),
                            QStringLiteral("after")};
    const TPreviewResult r = BuildTemplatePreview(lines, row.get(), 0);
    EXPECT_TRUE(r.wasHtml);
    // Body positions are line numbers counted from 1: the end tag is on the sixth line.
    EXPECT_EQ(r.bodyStart, 1);
    EXPECT_EQ(r.bodyEnd, 6);
    // Formatted with the system locale, as the preview does, so the test holds whatever the
    // decimal sign is.
    const QString price = QLocale::system().toString(1234.5, 'f', 2);
    // The note's line break splits line four into two entries, so the price lands behind the
    // note's second half.
    const QStringList want{
        QStringLiteral("<HTML><body>"),
        QStringLiteral("<p>Ann &lt;b&gt;</p>"),
        QStringLiteral("<i><b><font color=\"#0000FF\">PRICE </b></i><font color=\"#000000\">") + price,
        QStringLiteral("one<br>"),
        QStringLiteral("two|") + price,
        QStringLiteral("x"),
        QString(),
        QStringLiteral("</html>"),
        QString()};
    EXPECT_EQ(r.page.split(QStringLiteral("\r\n")), want) << r.page.toStdString();

    // A body without its end gets one; a column number past the row ends the reading.
    const TPreviewResult open = BuildTemplatePreview(
        {QStringLiteral("<body>"), QStringLiteral("a<!--KESTROVAN:9-->"), QStringLiteral("b")}, row.get(), 0);
    // Column 9 leaves the "a" before it but drops the line "b". No closing html tag follows,
    // because the template opened none.
    EXPECT_EQ(open.page, QStringLiteral("<body>\r\na\r\n\r\n</body>"));
}

TEST(ViewDesigner, FieldMarkup)
{
    // The table flag picks a table row instead of a line ending in a break; the name flag adds the
    // field name as a label in front.
    const struct {
        bool table, name;
        QString want;
    } cases[] = {
        {false, false, QStringLiteral("<!--KESTROVAN:TITLE--><br>\r\n")},
        {false, true, QStringLiteral("TITLE&nbsp;<!--KESTROVAN:TITLE--><br>\r\n")},
        {true, false,
         QStringLiteral("<tr> <td class=\"content\"><!--KESTROVAN:TITLE-->&nbsp;</td> </tr>\r\n")},
        {true, true,
         QStringLiteral(
             "<tr> <td class=\"label\">TITLE&nbsp;</td><td class=\"content\"><!--KESTROVAN:TITLE-->"
             "&nbsp;</td> </tr>\r\n")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MakeFieldMarkup(QStringLiteral("TITLE"), c.table, c.name), c.want);
    for (const char *n : {"recview.htm", "PRT.HTM", "prt$.htm", "temp.htm"})
        EXPECT_TRUE(IsReservedTemplateName(QLatin1String(n)));
    EXPECT_FALSE(IsReservedTemplateName(QStringLiteral("card.htm")));
}

namespace {
class DesignerTest : public TdmTest {
protected:
    void SetUp() override
    {
        TdmTest::SetUp();
        start();
        dm->DeleteOrUpdateQuery(
            QStringLiteral("INSERT INTO BORROWERS (BOR_IDNO, NAME) VALUES (0, 'Ann O''Brien')"));
        folder = dm->ViewFolder + QStringLiteral("BORROWERS/");
        writeFile(folder + QStringLiteral("card.htm"), "<p><!--KESTROVAN:NAME--> (borrower)</p>\r\n");
        // A reserved name in the same folder, which the template box must leave out: the test
        // below expects card.htm alone.
        writeFile(folder + QStringLiteral("recview.htm"), "x");
        dm->ExecUploadViewFile(folder + QStringLiteral("card.htm"), QStringLiteral("BORROWERS"));
    }
    QString folder;
    QString remote() const
    {
        return server->dataDir() + QStringLiteral("/libdata/db/view/BORROWERS/card.htm");
    }
};
} // namespace

TEST_F(DesignerTest, PreviewsInsertsAtTheCursorAndDeletesOnTheServer)
{
    // Without this check, the file's absence at the end would not prove that the delete removed
    // it.
    ASSERT_TRUE(QFileInfo::exists(remote()));
    TPrtHtmlDlg d;
    d.ATableName = QStringLiteral("BORROWERS");
    d.show();
    ASSERT_EQ(d.ComboBox1->count(), 1);
    d.ComboBox1->setCurrentIndex(0);
    // QComboBox signals only a change of index, so the handler is called outright and the preview
    // is written even if entry 0 was already current.
    d.ComboBox1Change();
    const QString page = QString::fromUtf8(readFile(folder + QStringLiteral("prt.htm")));
    EXPECT_TRUE(page.contains(QStringLiteral("<p>Ann O'Brien (borrower)</p>"))) << page.toStdString();

    QApplication::clipboard()->setText(QStringLiteral("CLIP"));
    d.Memo1->setPlainText(QStringLiteral("AB"));
    // textCursor returns a copy, so the new position, between A and B, counts only once it is set
    // back.
    QTextCursor c = d.Memo1->textCursor();
    c.setPosition(1);
    d.Memo1->setTextCursor(c);
    d.ListBox1->setCurrentRow(d.ListBox1->count() > 0 ? 0 : -1);
    const QString field = d.ListBox1->currentItem() ? d.ListBox1->currentItem()->text() : QString();
    ASSERT_FALSE(field.isEmpty());
    d.InsertBtnClick();
    // The markup ends in CR LF, which the editor's plain text gives back as one line feed.
    EXPECT_EQ(d.Memo1->toPlainText(),
              QStringLiteral("A<!--KESTROVAN:") + field + QStringLiteral("--><br>\nB"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("CLIP"));

    DialogScript script;
    script.answer(mrYes, QStringLiteral("card.htm template"));
    d.DeleteBtnClick();
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("card.htm")));
    EXPECT_FALSE(QFileInfo::exists(remote()));
}

TEST(HomePage, TemplateLines)
{
    // Marker n reads index n - 1. Markers 9, 11 and 13 hold addresses and take their link text
    // from the value before, so marker 9 links index 8 under the caption Site at index 7.
    const QStringList values{QStringLiteral("Tool <Shed>"),
                             QStringLiteral("1 Main St"),
                             QStringLiteral("555-0100"),
                             QStringLiteral("9-5"),
                             QStringLiteral("Pat"),
                             QStringLiteral("logo.png"),
                             QStringLiteral("Info"),
                             QStringLiteral("Site"),
                             QStringLiteral("https://example.org/?a=1&b=2"),
                             QStringLiteral("Bad"),
                             QStringLiteral("javascript:alert(1)"),
                             QStringLiteral("Mail"),
                             QString()};
    // The text before a marker stays and the rest of its line goes, as with the closing td. A
    // javascript address or an empty one keeps its caption but gets an empty href. A marker with x
    // or 14 yields nothing, for there are 13 values, while one with nothing after its colon stays
    // as typed.
    const struct {
        QString line, want;
    } cases[] = {
        {QStringLiteral("<td><!--KESTROVAN:1--></td>"), QStringLiteral("<td>Tool &lt;Shed&gt;")},
        {QStringLiteral("<b><!--kestrovan:1--></b>"), QStringLiteral("<b>Tool &lt;Shed&gt;")},
        {QStringLiteral("Call !!--KESTROVAN:3"), QStringLiteral("Call 555-0100")},
        {QStringLiteral("<!--KESTROVAN:6-->"), QStringLiteral("<img src=\"logo.png\">")},
        {QStringLiteral("<!--KESTROVAN:9-->"),
         QStringLiteral("<a target=\"_blank\" href=\"https://example.org/?a=1&amp;b=2\">Site</a>")},
        {QStringLiteral("<!--KESTROVAN:11-->"), QStringLiteral("<a target=\"_blank\" href=\"\">Bad</a>")},
        {QStringLiteral("<!--KESTROVAN:13-->"), QStringLiteral("<a target=\"_blank\" href=\"\">Mail</a>")},
        {QStringLiteral("a<!--KESTROVAN:x-->b"), QStringLiteral("a")},
        {QStringLiteral("a<!--KESTROVAN:14-->b"), QStringLiteral("a")},
        {QStringLiteral("ends <!--KESTROVAN:"), QStringLiteral("ends <!--KESTROVAN:")},
        {QStringLiteral("plain"), QStringLiteral("plain")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BuildHomePageLines({c.line}, values), QStringList{c.want}) << c.line.toStdString();
    // The logo: a file of the data folder or a web address, nothing else.
    const struct {
        // Only the src changes: a path that climbs out of the folder, a mailto or a javascript
        // address becomes empty, but the img tag is still written.
        const char *logo, *src;
    } logos[] = {{"../../etc/passwd", ""},
                 {"https://example.org/logo.png", "https://example.org/logo.png"},
                 {"mailto:a@example.org", ""},
                 {"javascript:alert(1)", ""}};
    for (const auto &l : logos) {
        QStringList v = values;
        v[5] = QLatin1String(l.logo);
        EXPECT_EQ(BuildHomePageLines({QStringLiteral("<!--KESTROVAN:6-->")}, v),
                  QStringList{QStringLiteral("<img src=\"%1\">").arg(QLatin1String(l.src))})
            << l.logo;
    }
}

namespace {
class HomePageTest : public TdmTest {
protected:
    void SetUp() override
    {
        TdmTest::SetUp();
        start();
    }
};
} // namespace

// A list of fewer than 13 lines fills no box, however its last line ends.
TEST_F(HomePageTest, ShortListIsIgnored)
{
    const QString list = dm->LibraryDataFolder() + QStringLiteral("homepg.lst");
    for (const char *ending : {"", "\r\n", "\n"}) {
        QByteArray text;
        for (int i = 1; i <= 12; ++i)
            text += "value" + QByteArray::number(i) + (i < 12 ? "\r\n" : ending);
        writeFile(list, text);
        THomePgForm f;
        f.show();
        EXPECT_TRUE(f.LibNameEd->text().isEmpty()) << ending;
    }
    // Thirteen lines, the last one empty, as Save writes them.
    QByteArray text;
    for (int i = 1; i <= 12; ++i)
        text += "value" + QByteArray::number(i) + "\r\n";
    writeFile(list, text + "\r\n");
    THomePgForm f;
    f.show();
    EXPECT_EQ(f.LibNameEd->text(), QStringLiteral("value1"));
    EXPECT_TRUE(f.Url3Ed->text().isEmpty());
}

TEST_F(HomePageTest, SaveWritesTheListAndThePageWithABackup)
{
    const QString dir = dm->LibraryDataFolder();
    // With no template, saving reports it missing but must still write the list.
    QFile::remove(dir + QStringLiteral("home_template.htm"));
    {
        THomePgForm f;
        f.show();
        f.LibNameEd->setText(QStringLiteral("Tool Shed"));
        DialogScript script;
        script.expect(QStringLiteral("does not exist"));
        f.BitBtn1Click();
    }
    EXPECT_TRUE(QString::fromUtf8(readFile(dir + QStringLiteral("homepg.lst")))
                    .startsWith(QStringLiteral("Tool Shed\r\n")));
    writeFile(dir + QStringLiteral("home_template.htm"), "<h1><!--KESTROVAN:1--></h1>\n<p>Hi</p>\n");
    writeFile(dir + QStringLiteral("home.htm"), "old");
    THomePgForm f;
    f.show();
    EXPECT_EQ(f.LibNameEd->text(), QStringLiteral("Tool Shed"));
    f.BitBtn1Click();
    // The page starts with the UTF-8 byte order mark and ends its lines in CR LF, though the
    // template uses bare line feeds. The closing h1 is gone with the rest of the marker's line.
    EXPECT_EQ(readFile(dir + QStringLiteral("home.htm")),
              QByteArray("\xEF\xBB\xBF<h1>Tool Shed\r\n<p>Hi</p>\r\n"));
    // The pattern also matches home_template.htm, so two names mean one backup; home.htm lacks the
    // underscore.
    const QStringList backups = QDir(dir).entryList({QStringLiteral("home_*.htm")}, QDir::Files);
    EXPECT_TRUE(backups.contains(QStringLiteral("home_template.htm")));
    EXPECT_EQ(backups.size(), 2);
    EXPECT_TRUE(QFileInfo::exists(server->dataDir() + QStringLiteral("/libdata/db/home.htm")));
}

TEST_F(DesignerTest, LoadFromAndSaveToAFileRoundTrip)
{
    TPrtHtmlDlg d;
    d.ATableName = QStringLiteral("BORROWERS");
    d.show();
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("copy.htm"));
    // The non-ASCII letters show that the file is UTF-8, and the line feed that it is written as
    // CR LF.
    const QString text = QStringLiteral("<h1>Ünïcode</h1>\n<p><!--KESTROVAN:NAME--></p>");
    d.Memo1->setPlainText(text);
    ASSERT_TRUE(d.SaveToFile(copy));
    EXPECT_EQ(readFile(copy), text.toUtf8().replace("\n", "\r\n"));

    // An existing file is overwritten only after Yes.
    d.Memo1->setPlainText(QStringLiteral("other"));
    {
        DialogScript script;
        script.answer(mrNo, QStringLiteral("File Exists! Overwrite?"));
        EXPECT_FALSE(d.SaveToFile(copy));
    }
    EXPECT_EQ(readFile(copy), text.toUtf8().replace("\n", "\r\n"));

    const QString chosen = d.ComboBox1->currentText();
    ASSERT_TRUE(d.LoadFromFile(copy));
    // Loading turns CR LF back into single line feeds, so the text matches the original exactly.
    EXPECT_EQ(d.Memo1->toPlainText(), text);
    EXPECT_EQ(d.ComboBox1->currentText(), chosen); // the template box is left alone
    {
        DialogScript script;
        script.answer(mrYes, QStringLiteral("File Exists! Overwrite?"));
        d.Memo1->setPlainText(QStringLiteral("second"));
        EXPECT_TRUE(d.SaveToFile(copy));
    }
    // Shorter than the first text, so leftovers of the old file would show here.
    EXPECT_EQ(readFile(copy), QByteArray("second"));
    // A copy only: nothing reached the template folder or the server.
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("copy.htm")));
    EXPECT_EQ(readFile(remote()), QByteArray("<p><!--KESTROVAN:NAME--> (borrower)</p>\r\n"));

    QStringList entries;
    for (QAction *a : d.PopupMenu1->actions())
        entries << a->text();
    EXPECT_TRUE(entries.contains(QStringLiteral("Load From File")));
    EXPECT_TRUE(entries.contains(QStringLiteral("Save To File")));
}
