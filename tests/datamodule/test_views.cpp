// HTML record views from fixture templates, links, cover images from a local
// HTTP peer, ISBN and character references, and the browser wrapper.
#include "DataModule.h"
#include "Dialogs.h"
#include "RecordViews.h"
#include "TdmFixture.h"
#include "TestFiles.h"
#include "UWebBrowser.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <httplib.h>
#include <memory>
#include <thread>

namespace {

// Encodes a plain 40 by 60 picture as JPEG in memory. The bytes double as the reference cover that
// the fetch tests must accept, so they have to stay larger than the 53-byte body that is expected
// to be refused.
QByteArray jpegBytes(QColor color = Qt::darkCyan)
{
    QImage img(40, 60, QImage::Format_RGB32);
    img.fill(color);
    QByteArray b;
    QBuffer buf(&b);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG");
    return b;
}

// Builds an in-memory data set whose fields are all strings of up to 250 characters. Values are
// matched to names by position; with no values the set keeps its fields but has no record, which
// DefaultPages relies on.
void makeSet(TClientDataSet &ds, const QStringList &names, const QVariantList &values)
{
    for (const QString &n : names)
        ds.FieldDefs().append(TFieldDef{n, FieldType::String, 250, false, QString()});
    ds.CreateDataSet();
    if (!values.isEmpty())
        ds.AppendRecord(values);
}
} // namespace

// The views need the folders of a TDM only.
class ViewTest : public OfflineTdmTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, because the lines below already use dm and FApp.
        OfflineTdmTest::SetUp();
        QDir().mkpath(dm->LibraryDataFolder() + QStringLiteral("view"));
        // The blank in the folder name is deliberate: link tests check that it turns into %20 and
        // back.
        doc = FApp.path() + QStringLiteral("/My Docs/Manual.pdf");
        writeFile(doc, "%PDF-1.4");
        // The field order matters, since templates also address fields by number: 0 is IDNO, 1 is
        // TITLE and 2 is LOCATION. TITLE carries characters that HTML must escape, EMPTY is a null
        // string and BLANK is a single space.
        makeSet(rec,
                {QStringLiteral("IDNO"), QStringLiteral("TITLE"), QStringLiteral("LOCATION"),
                 QStringLiteral("EMPTY"), QStringLiteral("BLANK"), QStringLiteral("DOC"),
                 QStringLiteral("URL")},
                {QStringLiteral("7"), QStringLiteral("Drill <Pro> & Co"), QStringLiteral("Shelf 3"),
                 QString(), QStringLiteral(" "), doc, QStringLiteral("https://example.org/a?b=1&c=2")});
        // The quote in the serial number shows up as &quot; when unit values are escaped. Here too
        // the position counts: X1 in a template means SERIAL.
        makeSet(units, {QStringLiteral("BARCODE"), QStringLiteral("SERIAL")},
                {QStringLiteral("B-1"), QStringLiteral("SN\"9")});
    }
    // Writes the template to a fixed file, replacing that of the previous call, and renders it
    // with the fixture's record. The result string starts as "stale", so a renderer that appended
    // to it instead of replacing it would fail every comparison.
    QString fill(const QByteArray &templ, bool withUnits = true, const QString &img = QStringLiteral("c.jpg"))
    {
        const QString f = dm->LibraryDataFolder() + QStringLiteral("view/INVENTORY/t.htm");
        writeFile(f, templ);
        QString s = QStringLiteral("stale");
        dm->GetViewStrFromTemplateCopies1(s, &rec, withUnits ? &units : nullptr, f, img, 100);
        return s;
    }

    TClientDataSet rec, units;
    QString doc;
};

// Runs one-line templates through fill and compares the whole output, so stray blanks and line
// ends count as failures too.
TEST_F(ViewTest, TemplateMarkers)
{
    // The label form puts the field name, followed by a blank, in front of the value. L:TITLE and
    // L1 must give the same text, since both lead to field 1.
    const QString label =
        QStringLiteral("<i><b><font color=\"#0000FF\">TITLE </b></i><font color=\"#000000\">");
    const QString title = QStringLiteral("Drill &lt;Pro&gt; &amp; Co");
    // A number picks a field by position and $ marks hexadecimal, so 0 gives "7" and $2 gives
    // "Shelf 3". Number 99 is past the last field and gives a non-breaking space, as do unknown
    // names and blank values, while $FFFFFFFF and an empty name give nothing. The marker word
    // matches in either case, but the X prefix for the unit set must be upper case. A line holding
    // COVERIMG gets the picture and leaves its other markers as they are.
    const struct {
        const char *line;
        QString expected;
    } cases[] = {
        {"Title: <!--KESTROVAN:TITLE--><br>", QStringLiteral("Title: ") + title + QStringLiteral("<br>\r")},
        {"<!--kestrovan:TITLE-->", title + QStringLiteral("\r")},
        {"<!-- KESTROVAN:TITLE-->", QStringLiteral("<!-- KESTROVAN:TITLE-->\r")},
        {"<!--KESTROVAN:L:TITLE-->", label + title + QStringLiteral("\r")},
        {"<!--KESTROVAN:LOCATION-->", QStringLiteral("Shelf 3\r")},
        {"<!--KESTROVAN:L1-->", label + title + QStringLiteral("\r")},
        {"<!--KESTROVAN:0--> / <!--KESTROVAN:$2-->", QStringLiteral("7 / Shelf 3\r")},
        {"a<!--KESTROVAN:$FFFFFFFF-->b", QStringLiteral("ab\r")},
        {"a<!--KESTROVAN:99-->b", QStringLiteral("a&nbsp;b\r")},
        {"a<!--KESTROVAN:-->b", QStringLiteral("ab\r")},
        {"<!--KESTROVAN:TITLE -->", QStringLiteral("&nbsp;\r")},
        {"<!--KESTROVAN:EMPTY--><!--KESTROVAN:BLANK-->", QStringLiteral("&nbsp;&nbsp;\r")},
        {"<!--KESTROVAN:XBARCODE-->|<!--KESTROVAN:X1-->", QStringLiteral("B-1|SN&quot;9\r")},
        {"<!--KESTROVAN:BARCODE-->", QStringLiteral("B-1\r")}, // the unit set when the record lacks it
        {"<!--KESTROVAN:xBARCODE-->", QStringLiteral("&nbsp;\r")},
        {"<!--KESTROVAN:#TODAY_DATE-->", QStringLiteral("&nbsp;\r")},
        {"!!--KESTROVAN:LOCATION--> end", QStringLiteral("Shelf 3--> end\r")},
        {"<!--KESTROVAN:LOCATION", QStringLiteral("Shelf 3\r")},
        {"<!--KESTROVAN:URL-->",
         QStringLiteral(
             "<a href=\"https://example.org/a?b=1&amp;c=2\">https://example.org/a?b=1&amp;c=2</a>\r")},
        {"<!--KESTROVAN:COVERIMG-->", QStringLiteral("\r<img src=\"c.jpg\" width=\"100\">")},
        {"<!--KESTROVAN:TITLE--> <!--KESTROVAN:COVERIMG-->x",
         QStringLiteral("<!--KESTROVAN:TITLE--> <img src=\"c.jpg\" width=\"100\">x\r")},
        {"!!--KESTROVAN:COVERIMG-->", QStringLiteral("<img src=\"c.jpg\" width=\"100\">-->\r")},
    };
    // Each template ends in CR LF while the expected text ends in a single CR, so the line end is
    // normalised in every case.
    for (const auto &c : cases)
        EXPECT_EQ(fill(QByteArray(c.line) + "\r\n"), c.expected) << c.line;

    // The cover line's picture runs into the next line; no unit set: "&nbsp;".
    EXPECT_EQ(fill("<!--KESTROVAN:COVERIMG-->\r\nnext <!--KESTROVAN:XBARCODE-->", false),
              QStringLiteral("\r<img src=\"c.jpg\" width=\"100\">next &nbsp;\r"));
    // Without an image name no img tag is written, and just the line end remains.
    EXPECT_EQ(fill("<!--KESTROVAN:COVERIMG-->", true, QString()), QStringLiteral("\r"));
    // The start and end of the link are checked separately because the folder in between differs
    // from run to run.
    const QString link = fill("<!--KESTROVAN:DOC-->");
    EXPECT_TRUE(link.startsWith(QStringLiteral("<a href=\"") + PseudoLinkPrefix())) << link.toStdString();
    EXPECT_TRUE(link.contains(QStringLiteral("My%20Docs/Manual.pdf\">"))) << link.toStdString();
}

TEST_F(ViewTest, TemplateEncodingsAndMissingTemplate)
{
    // The same word is read as UTF-8 with a byte order mark, as UTF-8 without one, and as
    // single-byte text whose bytes F6 DF are not valid UTF-8. The literals are split before the
    // "e" because a hex escape would otherwise take it as a further digit.
    EXPECT_EQ(fill("\xEF\xBB\xBFGr\xC3\xB6\xC3\x9F"
                   "e"),
              QStringLiteral("Größe\r"));
    EXPECT_EQ(fill("Gr\xC3\xB6\xC3\x9F"
                   "e"),
              QStringLiteral("Größe\r"));
    EXPECT_EQ(fill("Gr\xF6\xDF"
                   "e"),
              QStringLiteral("Größe\r"));
    // The length of 6 is given explicitly: two bytes of byte order mark and two UTF-16 characters.
    // Without it the array would end at the first zero byte.
    EXPECT_EQ(fill(QByteArray("\xFF\xFE"
                              "A\0B\0",
                              6)),
              QStringLiteral("AB\r"));

    QString s, d;
    // With no template file the result must equal the default page built with an empty picture
    // name, even though c.jpg is passed here.
    dm->GetViewStrFromTemplate1(s, &rec, FApp.path() + QStringLiteral("/none.htm"), QStringLiteral("c.jpg"),
                                100);
    dm->GetDefaultViewStr(d, &rec, QString());
    EXPECT_EQ(s, d); // default page, without the picture
}

TEST_F(ViewTest, DefaultPages)
{
    // A set without a record yields an empty table and no picture, although a picture name is
    // given. No style sheet exists yet, so the head stays empty as well.
    TClientDataSet empty;
    makeSet(empty, {QStringLiteral("A")}, {});
    QString s;
    dm->GetDefaultViewStr(s, &empty, QStringLiteral("p.jpg"));
    EXPECT_EQ(s, QStringLiteral("<html> <head>\r</head>\r<body>\r<table>\r</table>\r</body></html>\r"));

    QStringList names;
    QVariantList values;
    // Twelve fields are two more than the ten rows the picture spans, which forces the split into
    // a second table. The angle brackets in the values test escaping.
    for (int i = 0; i < 12; ++i) {
        names << QStringLiteral("C%1").arg(i);
        values << QStringLiteral("v<%1>").arg(i);
    }
    TClientDataSet wide;
    makeSet(wide, names, values);
    // The cache root's style sheet is copied once and never over an existing one.
    writeFile(CacheRoot() + QStringLiteral("style.css"), "td { color: red; }\nth {}\n");
    dm->GetDefaultViewStrCopies1(s, &wide, &units, QStringLiteral("p \"x\".jpg"), 100);
    // The sheet's LF line ends come out as CR LF, followed by one more CR before the closing tag.
    EXPECT_TRUE(
        s.startsWith(QStringLiteral("<html> <head>\r<STYLE type=\"text/css\">\rtd { color: red; }\r\nth "
                                    "{}\r\n\r</STYLE>\r</head>\r")))
        << s.toStdString();
    // Twelve record fields and two unit fields make 14 rows.
    EXPECT_EQ(s.count(QStringLiteral("<tr>")), 14);
    EXPECT_EQ(s.count(QStringLiteral("rowspan=\"10\"")), 1);
    EXPECT_TRUE(s.contains(QStringLiteral("<img src=\"p &quot;x&quot;.jpg\">")));
    EXPECT_TRUE(s.contains(QStringLiteral("<td class=\"content\">v&lt;0&gt;</td>")));
    // The rows past the picture's ten follow in a second table, not one nested in the first.
    const qsizetype second = s.indexOf(QStringLiteral("</table>\r<table>\r"));
    // This has to stop the test on failure, because the comparisons below mean nothing without a
    // real offset.
    ASSERT_GT(second, 0);
    // C9 is the tenth row and the last beside the picture; C10 opens the second table.
    EXPECT_LT(s.indexOf(QStringLiteral("<td class=\"label\">C9</td>")), second);
    EXPECT_GT(s.indexOf(QStringLiteral("<td class=\"label\">C10</td>")), second);
    EXPECT_EQ(s.count(QStringLiteral("<table>")), s.count(QStringLiteral("</table>")));
    EXPECT_TRUE(
        s.contains(QStringLiteral("</tr>\r</table>\r<h3 id=\"copyinfo\">Item Information</h3>\r<table>\r")));
    EXPECT_TRUE(s.endsWith(QStringLiteral("</tr>\r</table>\r</body></html>\r")));

    // The page must still show the first sheet after this change, which proves that the earlier
    // call made a copy and that the copy wins.
    writeFile(CacheRoot() + QStringLiteral("style.css"), "changed");
    QString p;
    // The patron page takes no unit set, so the item heading is missing, and with an empty picture
    // name no cell spans several rows.
    dm->GetDefaultViewStrPatron(p, &wide, QString());
    EXPECT_TRUE(p.contains(QStringLiteral("td { color: red; }")));
    EXPECT_FALSE(p.contains(QStringLiteral("copyinfo")));
    EXPECT_FALSE(p.contains(QStringLiteral("rowspan")));
}

TEST_F(ViewTest, FileLinksAndLinkParsing)
{
    // No icon for the pdf extension exists yet, so the link falls back to any.jpg.
    const QString link = dm->ConvertFileToLink(doc);
    EXPECT_EQ(link, QStringLiteral("<a href=\"") + PseudoLinkPrefix() +
                        QString(doc).replace(QStringLiteral(" "), QStringLiteral("%20")) +
                        QStringLiteral("\"><img src=\"") + AppFolder +
                        QStringLiteral("any.jpg\">Manual.pdf</a>"));
    // From here on the extension has its own icon. Later expectations in this test depend on this
    // file, so it has to be written before them.
    writeFile(AppFolder + QStringLiteral("pdf.jpg"), jpegBytes());
    EXPECT_TRUE(dm->ConvertFileToLink(doc).contains(AppFolder + QStringLiteral("pdf.jpg")));
    EXPECT_EQ(PseudoLinkToFile(PseudoLinkPrefix() + QStringLiteral("/a/My%20Docs/x.pdf")),
              QStringLiteral("/a/My Docs/x.pdf"));

    // Quotes and angle brackets are allowed in Unix file names, so the visible link text has to be
    // escaped.
    const QString odd = FApp.path() + QStringLiteral("/a\"b<c>.txt");
    writeFile(odd, "x");
    EXPECT_TRUE(dm->ConvertFileToLink(odd).contains(QStringLiteral(">a&quot;b&lt;c&gt;.txt</a>")));
    const QString script = FApp.path() + QStringLiteral("/run.sh");
    writeFile(script, "#!/bin/sh\n");
    // A missing file, an existing script, a folder and an empty string all come back unchanged:
    // existing on disk is not enough to become a link.
    for (const QString &s : {QStringLiteral("no such file.pdf"), script, FApp.path(), QString()})
        EXPECT_EQ(dm->ConvertFileToLink(s), s);

    // Stored links become links only for the web, mail or an existing document.
    const struct {
        // A refused link keeps its caption as plain text. An accepted file link is rebuilt from
        // the path, so the stored caption "Manual" gives way to the file name. Mail links are
        // rewritten with lower-case tags, and loose markup is escaped.
        QString stored, expected;
    } cases[] = {
        {QStringLiteral("<a href=\"javascript:alert(1)\">x</a>"), QStringLiteral("x")},
        {QStringLiteral("<a href=\"file://") + doc + QStringLiteral("\">Manual</a>"),
         dm->ConvertFileToLink(doc)},
        {QStringLiteral("<a href=\"file:///nope.pdf\">Gone</a>"), QStringLiteral("Gone")},
        {QStringLiteral("<A HREF=\"mailto:a@b.org\">mail</A>"),
         QStringLiteral("<a href=\"mailto:a@b.org\">mail</a>")},
        {QStringLiteral("javascript:alert(1)"), QStringLiteral("javascript:alert(1)")},
        {QStringLiteral("<img src=x onerror=alert(1)>"),
         QStringLiteral("&lt;img src=x onerror=alert(1)&gt;")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RenderViewValue(c.stored, AppFolder), c.expected) << c.stored.toStdString();

    EXPECT_EQ(dm->GetFileNameFromLink(QStringLiteral("<A HREF=\"file:///Docs/My File.pdf\">x</a>")),
              QStringLiteral("/Docs/My File.pdf"));
    EXPECT_EQ(dm->GetFileNameFromLink(QStringLiteral("no link")), QString());
    EXPECT_EQ(dm->GetImageNameFromLink(QStringLiteral("<a href=\"x\"><img src=\"/i/pdf.jpg\">x</a>")),
              QStringLiteral("/i/pdf.jpg"));
    // A plain path is accepted as well as a link and gives the icon for its extension. The file
    // must exist: /nope.pdf has the same extension but gives an empty name.
    EXPECT_EQ(dm->GetImageNameFromLink(doc), AppFolder + QStringLiteral("pdf.jpg"));
    EXPECT_EQ(dm->GetImageNameFromLink(QStringLiteral("/nope.pdf")), QString());
}

TEST_F(ViewTest, ViewList)
{
    QStringList l;
    // Asking for a list creates the folder, here in lower case, and returns nothing for it.
    dm->GetViewList(&l, QStringLiteral("BORROWERS"));
    EXPECT_TRUE(l.isEmpty());
    EXPECT_TRUE(QDir(dm->LibraryDataFolder() + QStringLiteral("view/borrowers")).exists());
    writeFile(dm->LibraryDataFolder() + QStringLiteral("view/INVENTORY/a.htm"), "a");
    writeFile(dm->LibraryDataFolder() + QStringLiteral("view/INVENTORY/prt.htm"), "p");
    writeFile(dm->LibraryDataFolder() + QStringLiteral("view/INVENTORY/b.txt"), "b");
    dm->GetViewList(&l, QStringLiteral("INVENTORY"));
    // Sorted first, so the check does not depend on the order in which the folder is read. The
    // .txt file must not appear.
    l.sort();
    EXPECT_EQ(l, QStringList({QStringLiteral("a.htm"), QStringLiteral("prt.htm")}));
    QStringList none;
    // A name that climbs out of the view folder adds nothing, and a null list has to be tolerated
    // without a crash.
    dm->GetViewList(&none, QStringLiteral("../INVENTORY"));
    dm->GetViewList(nullptr, QStringLiteral("INVENTORY"));
    EXPECT_TRUE(none.isEmpty());
}

// Both directions drop the old check digit and compute a new one. For 978030640615 the weights 1
// and 3 in turn sum to 93, so the digit is 7. For 030640615 the weights 10 down to 2 sum to 130,
// which leaves 9 modulo 11, so the digit is 2.
TEST(Isbn, Conversions)
{
    EXPECT_EQ(Isbn10To13(QStringLiteral("0306406152")), QStringLiteral("9780306406157"));
    EXPECT_EQ(Isbn10To13(QStringLiteral("030640615?")), QStringLiteral("9780306406157")); // tenth not read
    EXPECT_EQ(Isbn13To10(QStringLiteral("9780306406157")), QStringLiteral("0306406152"));
    EXPECT_EQ(Isbn13To10(QStringLiteral("978030640615?")),
              QStringLiteral("0306406152")); // check digit not read
    // Covers the check value 10, written as X: the weighted sum of 080442957 is 199, which leaves
    // 1 modulo 11.
    EXPECT_EQ(Isbn13To10(Isbn10To13(QStringLiteral("080442957X"))), QStringLiteral("080442957X"));
    // Numbers starting with 979 have no ten-digit form. The others are one digit short, one too
    // long, contain a letter or are empty, and each gives an empty string.
    for (const char *bad : {"9790306406157", "978030640615", "97803064061570", "97803064061A7", ""})
        EXPECT_EQ(Isbn13To10(QLatin1String(bad)), QString()) << bad;
    // Nine characters, a letter O in place of a zero, and eleven characters.
    for (const char *bad : {"030640615", "03064O6152", "03064061522"})
        EXPECT_EQ(Isbn10To13(QLatin1String(bad)), QString()) << bad;
}

TEST(CharRefs, DecodeTable)
{
    // A reference that cannot be decoded stays as written. 1114112 is one past the last Unicode
    // code point, D800 is half of a surrogate pair, and 99999999999 does not fit in 32 bits.
    // Leading zeros are accepted however many there are, and 128512 needs two UTF-16 units.
    const struct {
        QString in, out;
    } cases[] = {
        {QStringLiteral("&#233;"), QStringLiteral("é")},
        {QStringLiteral("&#x41;"), QStringLiteral("A")},
        {QStringLiteral("&#X41;"), QStringLiteral("A")},
        {QStringLiteral("&#a;"), QStringLiteral("&#a;")},
        {QStringLiteral("&#xZZ;"), QStringLiteral("&#xZZ;")},
        {QStringLiteral("&#;"), QStringLiteral("&#;")},
        {QStringLiteral("&#1114112;"), QStringLiteral("&#1114112;")},
        {QStringLiteral("&#xD800;"), QStringLiteral("&#xD800;")},
        {QStringLiteral("&#128512;"), QString::fromUtf8("\xF0\x9F\x98\x80")},
        {QStringLiteral("&#0000000065;"), QStringLiteral("A")},
        {QStringLiteral("&#x00000000041;"), QStringLiteral("A")},
        {QStringLiteral("&#99999999999;"), QStringLiteral("&#99999999999;")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DecodeHtmlCharRef(c.in), c.out) << c.in.toStdString();
    // Good references are replaced one by one while a malformed one and one without its semicolon
    // stay in place.
    EXPECT_EQ(DecodeHtmlCharRefs(QStringLiteral("a&#65;b&#x42;c&#bad;d&#67")),
              QStringLiteral("aAbBc&#bad;d&#67"));
    // 195 and 169 are the two UTF-8 bytes of é, so the decoded characters are read again as UTF-8.
    // The next case must not be: 233 alone is not valid UTF-8 and 8364 is no byte.
    EXPECT_EQ(DecodeHtmlText(QStringLiteral("Caf&#195;&#169;")), QStringLiteral("Café"));
    EXPECT_EQ(DecodeHtmlText(QStringLiteral("Caf&#233; &#8364;")), QStringLiteral("Café €"));
}

// A local HTTP peer for the cover images.
class CoverTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        // Records each requested name, whether or not it is found, so tests can check which forms
        // were tried and in what order. Just the 13-digit name has a cover.
        srv.Get(R"(/c/(.+)\.jpg)", [this](const httplib::Request &r, httplib::Response &res) {
            hits.push_back(r.matches[1]);
            if (r.matches[1] == "9780306406157")
                res.set_content(std::string(cover.constData(), size_t(cover.size())), "image/jpeg");
            else
                res.status = 404;
        });
        // Starts with the JPEG signature but is 53 bytes long, so size alone must rule it out.
        srv.Get("/small", [](const httplib::Request &, httplib::Response &res) {
            res.set_content(std::string("\xFF\xD8\xFF") + std::string(50, 'x'), "image/jpeg");
        });
        srv.Get("/html", [](const httplib::Request &, httplib::Response &res) {
            res.set_content(std::string("<html>") + std::string(500, 'x'), "text/html");
        });
        // Three bytes more than MaxCoverBytes, because the signature comes on top of the filler.
        srv.Get("/big", [](const httplib::Request &, httplib::Response &res) {
            res.set_content(std::string("\xFF\xD8\xFF") + std::string(size_t(MaxCoverBytes), 'x'),
                            "image/jpeg");
        });
        // Sends a perfectly good cover with status 500, so the status has to decide.
        srv.Get("/gone", [this](const httplib::Request &, httplib::Response &res) {
            res.status = 500;
            res.set_content(std::string(cover.constData(), size_t(cover.size())), "image/jpeg");
        });
        // Counts down through redirects: /hop/2 reaches the cover after three of them, /hop/4
        // after five.
        srv.Get(R"(/hop/(\d+))", [](const httplib::Request &r, httplib::Response &res) {
            const int n = std::stoi(r.matches[1]);
            res.set_redirect(n == 0 ? "/c/9780306406157.jpg" : "/hop/" + std::to_string(n - 1));
        });
        srv.Get("/ftp", [](const httplib::Request &, httplib::Response &res) {
            res.set_redirect("ftp://127.0.0.1/x.jpg");
        });
        // Binding comes before the thread starts, so the port is known when base is built. The
        // system picks a free one, which keeps parallel runs from colliding.
        port = srv.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { srv.listen_after_bind(); });
        base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    }
    void TearDown() override
    {
        // Stopping makes the listening call return, so the join can finish. Both must happen
        // before the fixture is destroyed, since the handlers use its members and a thread still
        // joinable in its destructor ends the program.
        srv.stop();
        thread.join();
        ViewTest::TearDown();
    }
    QByteArray cover = jpegBytes();
    httplib::Server srv;
    std::thread thread;
    int port = 0;
    QString base;
    std::vector<std::string> hits;
};

TEST_F(CoverTest, FetchRules)
{
    const struct {
        const char *path;
        // Three redirects are followed and five are not; a redirect to another scheme is refused.
        bool ok;
    } cases[] = {{"/c/9780306406157.jpg", true},
                 {"/c/0.jpg", false},
                 {"/small", false},
                 {"/html", false},
                 {"/big", false},
                 {"/gone", false},
                 {"/hop/2", true},
                 {"/hop/4", false},
                 {"/ftp", false}};
    for (const auto &c : cases) {
        QByteArray body;
        EXPECT_EQ(FetchCoverImage(base + QLatin1String(c.path), body), c.ok) << c.path;
        // A refused fetch must leave the body empty, with no partial data for the caller to use by
        // mistake.
        EXPECT_EQ(body.isEmpty(), !c.ok) << c.path;
    }
    QByteArray body;
    EXPECT_FALSE(FetchCoverImage(QStringLiteral("file:///etc/passwd"), body));
    EXPECT_FALSE(FetchCoverImage(QString(), body));
}

TEST_F(CoverTest, CoverLinkByModeAndCache)
{
    // The &0 in the address is replaced by the ISBN.
    dm->CoverImgURL = base + QStringLiteral("/c/&0.jpg");
    dm->CoverImgMode = 1;
    const QString first = dm->GetCoverPageImgLink(QStringLiteral("0-306-40615-2"));
    EXPECT_EQ(first, base + QStringLiteral("/c/9780306406157.jpg"));
    // The number is first tried as typed, which gives 404, and then in its 13-digit form.
    EXPECT_EQ(hits, (std::vector<std::string>{"0-306-40615-2", "9780306406157"}));
    // The file is named after the ten-digit form without dashes, so both spellings used below find
    // the same one.
    const QString cached = dm->LibraryDataFolder() + QStringLiteral("cover_img/0306406152.jpg");
    EXPECT_TRUE(QFileInfo::exists(cached));
    EXPECT_EQ(dm->GetCoverPageImgLink(QStringLiteral("0-306-40615-2")),
              QUrl::fromLocalFile(cached).toString());
    // Still two requests, so the second answer came from the file.
    EXPECT_EQ(hits.size(), 2u);
    dm->CoverImgMode = 4;
    EXPECT_EQ(dm->GetCoverPageImgLink(QStringLiteral("0306406152")), QUrl::fromLocalFile(cached).toString());

    // With the file gone, mode 4 has nothing to return, although mode 1 found this cover on the
    // server.
    QFile::remove(cached);
    EXPECT_EQ(dm->GetCoverPageImgLink(QStringLiteral("0306406152")), QString());
    dm->CoverImgMode = 0;
    EXPECT_EQ(dm->GetCoverPageImgLink(QStringLiteral("9780306406157")), first);
    EXPECT_FALSE(QFileInfo::exists(cached)); // mode 0 keeps no file
    // The picture is held in memory under its address, byte for byte as served.
    EXPECT_EQ(CachedCoverBytes(first), cover);

    hits.clear();
    // Wrong lengths and path characters are turned down before any request is made. Mode 0 is
    // still set, and it would otherwise ask the server.
    for (const char *isbn : {"978030640615", "../../etc/passwd", "0306406152/..", "12345678901234"})
        EXPECT_EQ(dm->GetCoverPageImgLink(QLatin1String(isbn)), QString()) << isbn;
    EXPECT_TRUE(hits.empty());
    dm->CoverImgMode = 2;
    EXPECT_EQ(dm->GetCoverPageImgLink(QStringLiteral("9780306406157")), QString());
    // The cached file was removed above, so an empty address leaves mode 1 without a source.
    dm->CoverImgURL.clear();
    dm->CoverImgMode = 1;
    EXPECT_EQ(dm->GetCoverPageImgLink(QStringLiteral("9780306406157")), QString());
}

TEST(WebBrowser, LoadSaveAndNavigate)
{
    QTextBrowser tb;
    TUnicodeWebBrowser wb(&tb);
    const QString page = QStringLiteral("<html><body><p>Größe 5 €</p></body></html>");
    wb.LoadFromString(page, QStringConverter::Utf8);
    EXPECT_EQ(tb.toPlainText(), QStringLiteral("Größe 5 €"));
    // The wrapper returns the page as it was loaded, not the HTML that the text browser would
    // generate from it.
    EXPECT_EQ(wb.SaveToString(), page);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    wb.SaveToStream(&out);
    EXPECT_TRUE(out.data().startsWith("\xEF\xBB\xBF"));

    wb.LoadFromString(page); // through the single-byte code page
    // The umlaut and ß survive the code page, but the euro sign has no place in it and becomes a
    // question mark.
    EXPECT_EQ(tb.toPlainText(), QStringLiteral("Größe 5 ?"));
    wb.LoadFromString(QStringLiteral("<p>second</p>"), QStringConverter::Utf8);
    EXPECT_EQ(tb.toPlainText(), QStringLiteral("second"));

    QTemporaryDir dir;
    const QString f = dir.filePath(QStringLiteral("p.htm"));
    wb.SaveToFile(f, QStringConverter::Utf16LE);
    // Clearing the page first ensures that the text seen afterwards really comes from the file. It
    // is loaded without naming an encoding, so UTF-16 has to be recognised.
    wb.LoadFromString(QString(), QStringConverter::Utf8);
    EXPECT_TRUE(tb.toPlainText().isEmpty());
    wb.LoadFromFile(f);
    EXPECT_EQ(tb.toPlainText(), QStringLiteral("second"));
    // Loading a missing file throws, while navigating to one returns false. Both leave the current
    // page in place, as does a script address.
    EXPECT_THROW(wb.LoadFromFile(dir.filePath(QStringLiteral("none.htm"))), std::runtime_error);
    EXPECT_FALSE(wb.NavigateToLocalFile(dir.filePath(QStringLiteral("none.htm"))));
    EXPECT_EQ(tb.toPlainText(), QStringLiteral("second"));
    wb.NavigateToURL(QStringLiteral("javascript:alert(1)"));
    EXPECT_EQ(tb.toPlainText(), QStringLiteral("second"));

    // Schemes are compared without regard to case, and an address without one is treated like a
    // web address.
    const struct {
        const char *url;
        int flags;
    } cases[] = {{"FILE://c/x.htm", 14}, {"about:blank", 14}, {"Res://x", 14},  {"javascript:x", 14},
                 {"mailto:a@b", 14},     {"http://x", 2},     {"https://x", 2}, {"x.htm", 2}};
    for (const auto &c : cases)
        EXPECT_EQ(TUnicodeWebBrowser::NavigationFlags(QLatin1String(c.url)), c.flags) << c.url;
}

TEST(WebBrowser, LinksGoToTheOwnerAndNothingIsFetched)
{
    QTextBrowser tb;
    TUnicodeWebBrowser wb(&tb);
    // The spies count as listeners, so clicks are passed on as signals and no dialog appears. They
    // must be connected before the first click.
    QSignalSpy pseudo(&wb, &TUnicodeWebBrowser::PseudoLinkClicked);
    QSignalSpy other(&wb, &TUnicodeWebBrowser::LinkClicked);
    Q_EMIT tb.anchorClicked(QUrl(PseudoLinkPrefix() + QStringLiteral("/tmp/My%20Docs/a.pdf")));
    ASSERT_EQ(pseudo.count(), 1);
    EXPECT_EQ(pseudo.at(0).at(0).toString(), QStringLiteral("/tmp/My Docs/a.pdf"));
    Q_EMIT tb.anchorClicked(QUrl(QStringLiteral("javascript:alert(1)")));
    EXPECT_EQ(other.count(), 1);

    // Nobody listening: a confirmation first, and a declined one opens nothing.
    QTextBrowser tb2;
    TUnicodeWebBrowser wb2(&tb2);
    QTemporaryDir dir;
    const QString doc = dir.filePath(QStringLiteral("a b.pdf"));
    writeFile(doc, "%PDF");
    {
        // The scripted answer is No. That none remains afterwards proves the question was asked,
        // and it must mention the file name.
        DialogScript script;
        script.answer(mrNo, QStringLiteral("a b.pdf"));
        Q_EMIT tb2.anchorClicked(
            QUrl(PseudoLinkPrefix() + QString(doc).replace(QStringLiteral(" "), QStringLiteral("%20"))));
        EXPECT_EQ(script.remaining(), 0);
    }
    EXPECT_FALSE(TUnicodeWebBrowser::OpenPseudoLink(PseudoLinkPrefix() + QStringLiteral("/nope.pdf")));

    const QUrl remote(QStringLiteral("http://127.0.0.1:9/never.jpg"));
    // A remote picture gives no data until its bytes have been remembered. The same document must
    // then find them, so the first miss may not stick.
    EXPECT_TRUE(tb.document()->resource(QTextDocument::ImageResource, remote).toByteArray().isEmpty());
    RememberCoverBytes(remote.toString(), jpegBytes());
    EXPECT_FALSE(tb.document()->resource(QTextDocument::ImageResource, remote).toByteArray().isEmpty());
}

TEST_F(ViewTest, RecordViewScreenshot)
{
    const QString coverFile = dm->LibraryDataFolder() + QStringLiteral("cover_img/0306406152.jpg");
    // The strong red is what the pixel search below looks for, so the two must be changed
    // together.
    writeFile(coverFile, jpegBytes(QColor(200, 60, 40)));
    writeFile(dm->LibraryDataFolder() + QStringLiteral("view/style.css"),
              "td.label { font-weight: bold; color: #204080; }\n");
    QString page;
    dm->GetDefaultViewStrCopies1(page, &rec, &units, QUrl::fromLocalFile(coverFile).toString(), 100);

    QTextBrowser tb;
    tb.resize(520, 420);
    TUnicodeWebBrowser wb(&tb);
    wb.LoadFromString(page, QStringConverter::Utf8);
    tb.show();
    QApplication::processEvents();
    // The title reads unescaped here because the browser has decoded the entities again.
    EXPECT_TRUE(tb.toPlainText().contains(QStringLiteral("Drill <Pro> & Co")));
    EXPECT_TRUE(tb.toPlainText().contains(QStringLiteral("Item Information")));
    const QImage shot = tb.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    const QString path = QStringLiteral("/tmp/quen-record-view.png");
    EXPECT_TRUE(shot.save(path));
    // The cover shows: its red is somewhere in the picture.
    bool red = false;
    // Every second pixel in both directions is enough for a picture of this size, and the loops
    // end at the first match.
    for (int y = 0; y < shot.height() && !red; y += 2)
        for (int x = 0; x < shot.width() && !red; x += 2) {
            const QColor c = shot.pixelColor(x, y);
            // The limits leave room around 200, 60, 40, because JPEG compression and scaling shift
            // the colour slightly.
            red = c.red() > 170 && c.green() < 100 && c.blue() < 80;
        }
    EXPECT_TRUE(red) << path.toStdString();
}
