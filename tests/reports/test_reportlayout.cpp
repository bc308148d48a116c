// The printing run checked on the PDF it writes (pdftotext -bbox): page fit
// with its warning, header and footer, a memo crossing a page, group
// headers with <EMPTY>, the summary report and the marker filter.
#include "ClientDataSet.h"
#include "ReportEngine.h"
#include "ReportRender.h"

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// x and y are the left and top edges of the word's box, counted from the top left corner of the
// page, so a larger y lies further down.
struct Word {
    double x, y;
    QString text;
};
using Pages = QList<QList<Word>>;

// The words of each page, positions in inches.
Pages pdfWords(const TReportDocument &doc)
{
    // Both files go away with this directory when the function returns, so the html is read
    // completely before the pages are built.
    QTemporaryDir dir;
    const QString pdf = dir.filePath("r.pdf"), html = dir.filePath("r.html");
    QString error;
    EXPECT_TRUE(WritePdf(doc, pdf, &error)) << error.toStdString();
    QProcess p;
    p.start("pdftotext", {"-bbox", pdf, html});
    p.waitForFinished(-1);
    QFile f(html);
    f.open(QIODevice::ReadOnly);
    const QString text = QString::fromUtf8(f.readAll());
    Pages pages;
    // One pattern matches either a page tag or a word, so a single pass meets them in document
    // order and the words after a page tag belong to that page.
    static const QRegularExpression re(
        "<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>");
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith("<page")) {
            pages.append(QList<Word>());
            continue;
        }
        // The tool gives points, 72 to the inch: an xMin of 396 becomes 5.5. Angle brackets arrive
        // as entities and are turned back, or the search for <EMPTY> would find nothing. last()
        // needs a page in the list, which the enclosing page tag has added before its first word.
        pages.last().append({m.captured(1).toDouble() / 72, m.captured(2).toDouble() / 72,
                             m.captured(3).replace("&lt;", "<").replace("&gt;", ">")});
    }
    return pages;
}

// The baseline height of the first word text on a page, -1 when absent.
double yOf(const QList<Word> &words, const QString &text)
{
    for (const Word &w : words)
        if (w.text == text)
            return w.y;
    return -1;
}

// Joins the words with single blanks in the order pdftotext lists them, so a test can look for a
// phrase such as "Page 1" or end a word with a blank.
QString pageText(const QList<Word> &words)
{
    QStringList l;
    for (const Word &w : words)
        l << w.text;
    return l.join(' ');
}

// The letters of kinds and the entries of widths run parallel to names, not to included: a field
// may be fetched for grouping or lookup without being printed as a column. The date is fixed so
// that the printed text can be compared.
TReportSettings settings(const QStringList &included, const QStringList &names, const QString &kinds,
                         const QStringList &widths)
{
    TReportSettings s;
    s.Included = included;
    s.FieldNames = names;
    for (const QChar k : kinds)
        s.Kinds << k;
    s.Widths = widths;
    s.FontName = "Arial";
    s.FontStyle = "Regular";
    s.Today = QDate(2024, 3, 5);
    return s;
}
} // namespace

TEST(ReportLayout, PageFitWarnsAndDropsColumns)
{
    // The first three columns take 2 + 3 + 3 = 8 inches and D would make it 9, more than the page
    // holds. So D is left out with one warning while C still prints.
    TReportSettings s = settings({"A", "B", "C", "D"}, {"A", "B", "C", "D"}, "TTTT", {"2", "3", "3", "1"});
    TReportRows rows{{"A", "B", "C", "D"}, {{"a1", "b1", "c1", "dvalue"}}};
    QStringList warnings;
    const Pages pages = pdfWords(RunReport(s, rows, [&](const QString &w) { warnings << w; }));
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(
        warnings[0].startsWith("WARNING! The page is not wide enough to print all selected fields.\r"));
    ASSERT_EQ(pages.size(), 1);
    const QString t = pageText(pages[0]);
    EXPECT_TRUE(t.contains("c1"));
    EXPECT_FALSE(t.contains("dvalue"));
    // The third column starts at 0.5 + 2 + 3 inches.
    for (const Word &w : pages[0]) {
        if (w.text == "c1") {
            // The tolerance is far below a column width, so a column in the wrong place still
            // fails.
            EXPECT_NEAR(w.x, 5.5, 0.15);
        }
    }
}

TEST(ReportLayout, HeaderFooterAndTitle)
{
    // With 1 the page number and date stand in the top half inch, with 2 they stand below 10.5
    // inches.
    for (int where : {1, 2}) {
        TReportSettings s = settings({"A"}, {"A"}, "T", {"2"});
        s.PageNoAndDate = where;
        s.Title = "Stock List";
        TReportRows rows{{"A"}, {{"x"}}};
        const Pages pages = pdfWords(RunReport(s, rows));
        ASSERT_EQ(pages.size(), 1);
        const QString t = pageText(pages[0]);
        EXPECT_TRUE(t.contains("Date 3/5/2024")) << where;
        EXPECT_TRUE(t.contains("Page 1")) << where;
        EXPECT_TRUE(t.contains("Stock List"));
        // The text check on "Page 1" above reports a missing word; this loop by itself would pass
        // without finding one.
        for (const Word &w : pages[0])
            if (w.text == "Page") {
                if (where == 1)
                    EXPECT_LT(w.y, 0.5);
                else
                    EXPECT_GT(w.y, 10.5);
            }
    }
}

TEST(ReportLayout, MemoCrossesPageWithNamesRowAgain)
{
    TReportSettings s = settings({"NAME", "NOTES"}, {"NAME", "NOTES"}, "TM", {"2", "3"});
    // Ninety lines are more than one page takes, so the cell of the first record has to be split.
    QStringList lines;
    for (int i = 1; i <= 90; ++i)
        lines << QString("line%1").arg(i);
    TReportRows rows{{"NAME", "NOTES"}, {{"first", lines.join('\n')}, {"second", "short"}}};
    const Pages pages = pdfWords(RunReport(s, rows));
    ASSERT_GE(pages.size(), 2);
    const QString p1 = pageText(pages[0]), p2 = pageText(pages[1]);
    EXPECT_TRUE(p1.contains("NOTES") && p2.contains("NOTES"));
    // The blank after line1 keeps line10 to line19 from matching in its place.
    EXPECT_TRUE(p1.contains("line1 ") && p2.contains("line90"));
    EXPECT_FALSE(p2.contains("first")); // the other cells stay empty on the new page
    // Counts over all pages, so a line printed again after the break shows up as well as a lost
    // one.
    int seen = 0;
    for (const QList<Word> &page : pages)
        for (const Word &w : page)
            seen += w.text.startsWith("line");
    EXPECT_EQ(seen, 90); // no line lost at the page end
}

TEST(ReportLayout, GroupHeadersWithEmptyAndTotals)
{
    TReportSettings s = settings({"NAME", "QTY"}, {"NAME", "CAT", "QTY"}, "TTN", {"2", "1", "-1"});
    s.OrderBy = "CAT";
    s.Group = true;
    s.GroupHeader = {"CAT"};
    // CAT is fetched but not included, and it prints as the group header instead. The rows come in
    // CAT order: the empty group sums to 1, tools to 2 + 4 = 6.
    TReportRows rows{{"NAME", "CAT", "QTY"}, {{"n1", "", "1"}, {"n2", "tools", "2"}, {"n3", "tools", "4"}}};
    const Pages pages = pdfWords(RunReport(s, rows));
    ASSERT_EQ(pages.size(), 1);
    const QString t = pageText(pages[0]);
    EXPECT_TRUE(t.contains("<EMPTY>"));
    EXPECT_TRUE(t.contains("tools"));
    EXPECT_TRUE(t.contains("Totals: 1")) << t.toStdString();
    EXPECT_TRUE(t.contains("Totals: 6")) << t.toStdString();
}

TEST(ReportLayout, SummaryReport)
{
    TReportSettings s = settings({"G", "Q"}, {"G", "Q"}, "TN", {"6", "-1"});
    s.OrderBy = "G";
    s.Summary = true;
    s.Layout = 1; // no rows totals block after a summary
    // The row with an empty G is left out, so its 9 must not appear. A sums to 1 + 2 = 3 and B to
    // 5.
    TReportRows rows{{"G", "Q"}, {{"", "9"}, {"A", "1"}, {"A", "2"}, {"B", "5"}}};
    QList<Word> page = pdfWords(RunReport(s, rows)).value(0);
    const QString t = pageText(page);
    // yOf gives -1 for a missing word, and two missing words would compare as equal heights below.
    // This check stops the test first.
    ASSERT_GT(yOf(page, "A"), 0) << t.toStdString();
    EXPECT_NEAR(yOf(page, "A"), yOf(page, "3"), 0.05);
    EXPECT_NEAR(yOf(page, "B"), yOf(page, "5"), 0.05);
    EXPECT_LT(yOf(page, "A"), yOf(page, "B"));
    EXPECT_FALSE(t.contains("Totals"));
    EXPECT_FALSE(t.contains("9"));
    // "1 Record" still prints its totals line.
    s.OneRecord = true;
    // The record with the empty key has to go, because one record is printed and it should be the
    // first A. Its line then shows 1, not the 3 of the whole group.
    rows.rows.removeFirst();
    page = pdfWords(RunReport(s, rows)).value(0);
    ASSERT_GT(yOf(page, "A"), 0);
    EXPECT_NEAR(yOf(page, "A"), yOf(page, "1"), 0.05);
}

TEST(ReportLayout, RowsLayoutAndPagePerRecord)
{
    // The "+ " before AUTHOR puts the field behind the one before it without its name, which gives
    // "t1 a1" in the expected text. FieldNames holds the plain name.
    TReportSettings s =
        settings({"TITLE", "+ AUTHOR", "PRICE"}, {"TITLE", "AUTHOR", "PRICE"}, "TTN", {"2", "2", "-1"});
    s.Layout = 2;
    TReportRows rows{{"TITLE", "AUTHOR", "PRICE"}, {{"t1", "a1", "1"}, {"t2", "a2", "2"}, {"t3", "a3", "3"}}};
    const Pages pages = pdfWords(RunReport(s, rows));
    // This layout gives every record a page of its own. The totals, 1 + 2 + 3 = 6, follow the last
    // record.
    ASSERT_EQ(pages.size(), 3);
    EXPECT_TRUE(pageText(pages[0]).startsWith("TITLE: t1 a1 PRICE: 1"));
    EXPECT_TRUE(pageText(pages[2]).endsWith("Totals: PRICE: 6"));
    s.OneRecord = true;
    EXPECT_FALSE(pageText(pdfWords(RunReport(s, rows)).value(0)).contains("Totals"));
}

TEST(ReportLayout, MarkerFilterFromCurrent)
{
    TClientDataSet ds;
    TFieldDef id, name, print;
    id.Name = "IDNO";
    id.DataType = FieldType::Integer;
    name.Name = "NAME";
    name.Size = 20;
    print.Name = "PRINT";
    print.Size = 1;
    ds.FieldDefs() = {id, name, print};
    ds.CreateDataSet();
    ds.AppendRecord({1, "a", "Y"});
    ds.AppendRecord({2, "b", "N"});
    ds.AppendRecord({3, "c", "Y"});
    ds.AppendRecord({4, "d", "N"});
    ds.AppendRecord({5, "e", "Y"});
    // Key 2 is the current row, so a is passed over although it is marked. Of the rows 2 to 5 the
    // marker keeps c and e.
    TReportRows r = CollectReportRows(ds, true, "IDNO", "2", true, false);
    ASSERT_EQ(r.rows.size(), 2);
    EXPECT_EQ(r.rows[0][1], "c");
    EXPECT_EQ(r.rows[1][1], "e");
    // A ticked marker whose column is absent filters nothing; a missing key starts at the first row.
    EXPECT_EQ(CollectReportRows(ds, true, "IDNO", "99", false, true).rows.size(), 5);
}

TEST(ReportLayout, EnvelopeOnTheOrientedPage)
{
    TReportSettings s = settings({"A"}, {"A"}, "T", {"2"});
    s.Paper = TPaper::Envelope10;
    s.IsPortrait = false;
    // Landscape puts the long edge across, hence 9.5 wide and 4.125 high. The size is read from
    // the document, with no PDF written.
    const TReportDocument doc = RunReport(s, TReportRows{{"A"}, {{"x"}}});
    EXPECT_NEAR(doc.paper.width(), 9.5, 1e-6);
    EXPECT_NEAR(doc.paper.height(), 4.125, 1e-6);
}

TEST(ReportLayout, EmptyPictureColumnPrintsTheCoverOfItsIsbn)
{
    QTemporaryDir covers;
    QImage img(20, 30, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(covers.filePath("12345.jpg")));
    // ISBN has a name, kind and width but is not included, so the cover lookup has to work from a
    // column that is not printed.
    TReportSettings s = settings({"TITLE", "PICTURE"}, {"TITLE", "PICTURE", "ISBN"}, "TGT", {"2", "2", "1"});
    s.Layout = 2;
    s.PictureFolders = {covers.path() + "/"};
    s.PictureColumn = "PICTURE";
    s.IsbnColumn = "ISBN";
    s.CoverFolder = covers.path() + "/";
    // Counts the image operations on all pages of the document. It holds s by reference, so the
    // change of PictureColumn further down applies to the later call.
    auto images = [&](const TReportRows &rows) {
        int n = 0;
        for (const TReportPage &p : RunReport(s, rows).pages)
            for (const TReportOp &op : p.ops)
                n += std::holds_alternative<TImageOp>(op);
        return n;
    };
    // A cover for 12345, none for 999 or an empty ISBN; a stored picture value wins.
    EXPECT_EQ(images({{"TITLE", "PICTURE", "ISBN"}, {{"a", "", "12345"}, {"b", "", "999"}, {"c", "", ""}}}),
              1);
    // An ISBN with a path in it gives no picture, and neither does a row set without the ISBN
    // column.
    EXPECT_EQ(images({{"TITLE", "PICTURE", "ISBN"}, {{"a", "", "../12345"}}}), 0);
    EXPECT_EQ(images({{"TITLE", "PICTURE"}, {{"a", ""}}}), 0);
    // No cover exists for 777, so the one image can come only from the stored file name, looked up
    // in PictureFolders.
    EXPECT_EQ(images({{"TITLE", "PICTURE", "ISBN"}, {{"a", "12345.jpg", "777"}}}), 1);
    // The cover takes the place of an empty value only in the column named here, so PICTURE now
    // stays blank.
    s.PictureColumn = "OTHER";
    EXPECT_EQ(images({{"TITLE", "PICTURE", "ISBN"}, {{"a", "", "12345"}}}), 0);
}
