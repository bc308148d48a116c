/*
 * Draws small reports on a TPageCanvas, measured in inches, and checks what the backends make of
 * them: PDF, plain text, JPEG, HTML and a rendered page image. A typical test sets paper, margins
 * or tabs, calls BeginDoc, draws, then takes the finished TReportDocument with TakeDocument and
 * either inspects its drawing operations or hands it to a writer. The remaining tests call helpers
 * that need no page, for page ranges, picture scaling and picture paths. The PDF test runs the
 * external tools pdftotext and pdfinfo, and the barcode test reads its symbols back through
 * ZbarRead.
 */
#include "Barcode.h"
#include "PageCanvas.h"
#include "ReportRender.h"
#include "ReportTestUtil.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Printing starts where the left and top margins meet, so the text lands x inches from the left
// edge and top inches from the upper one. The callers derive their expected positions from that.
TReportDocument oneText(const QString &text, double x, double top)
{
    TPageCanvas c;
    c.SetMargins(x, top, 0.5, 0.5);
    c.BeginDoc(QStringLiteral("test"));
    c.Print(text);
    return c.TakeDocument();
}

// Splits the gray scale at its middle: black ink gives a value near 0 and white paper 255, so a
// blended pixel at the edge of a line counts as dark only when ink covers about half of it or
// more. The point must lie inside the image.
bool dark(const QImage &img, int x, int y)
{
    return qGray(img.pixel(x, y)) < 128;
}
} // namespace

TEST(PageCanvas, PdfPutsTextAtItsInchPosition)
{
    QTemporaryDir tmp;
    const QString pdf = tmp.filePath(QStringLiteral("x.pdf"));
    QString error;
    ASSERT_TRUE(WritePdf(oneText(QStringLiteral("X"), 1, 1), pdf, &error)) << error.toStdString();
    bool ok = false;
    const QString html =
        RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}, &ok);
    ASSERT_TRUE(ok) << "pdftotext failed";
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"[0-9.]+\">X</word>"));
    const auto m = word.match(html);
    ASSERT_TRUE(m.hasMatch()) << html.toStdString();
    // PDF lengths are in points, 72 to the inch, and -bbox counts from the top left corner, so
    // margins of 1 inch must show as 72 in both directions. One point of slack covers the space a
    // font leaves around its letters.
    EXPECT_NEAR(m.captured(1).toDouble(), 72, 1.0);
    EXPECT_NEAR(m.captured(2).toDouble(), 72, 1.0);

    // Our own creator and producer in the document information.
    const QString info = RunTool(QStringLiteral("pdfinfo"), {pdf}, &ok);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("Creator: +quen report engine")).match(info).hasMatch())
        << info.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("Producer: +quen")).match(info).hasMatch())
        << info.toStdString();
}

TEST(PageCanvas, TextBackendUsesTenCharactersAndSixLinesPerInch)
{
    const QString text = RenderText(oneText(QStringLiteral("X"), 1, 1));
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // Guards the index below; a shorter text ends the test here instead of reading past the list.
    ASSERT_GT(lines.size(), 6);
    // One inch of margin is 10 characters across and 6 lines down, so six lines come first and X
    // stands at index 6 behind ten spaces.
    EXPECT_EQ(lines[6], QStringLiteral("          X"));
    EXPECT_TRUE(text.endsWith(QLatin1Char('\f')));
}

TEST(PageCanvas, LetterAsJpegAt72DpiIs612By792)
{
    QTemporaryDir tmp;
    TPageCanvas c;
    c.SetPaper(TPaper::Letter, QPageLayout::Portrait);
    c.BeginDoc();
    c.Println(QStringLiteral("one"));
    c.NewPage();
    c.Println(QStringLiteral("two"));
    const TReportDocument doc = c.TakeDocument();
    QStringList files;
    QString error;
    // A Letter page is 8.5 by 11 inches, and at 72 dots per inch that makes 8.5 * 72 = 612 by 11 *
    // 72 = 792 pixels.
    ASSERT_TRUE(WriteImages(doc, tmp.filePath(QStringLiteral("r.jpg")), "JPG", 72, 90, &files, &error));
    // Each page gets a file of its own, with its number, counted from 1, put between base name and
    // extension. The names come back in page order.
    ASSERT_EQ(files,
              QStringList({tmp.filePath(QStringLiteral("r1.jpg")), tmp.filePath(QStringLiteral("r2.jpg"))}));
    for (const QString &f : files) {
        QImageReader r(f);
        EXPECT_EQ(r.format(), "jpeg");
        EXPECT_EQ(r.size(), QSize(612, 792));
    }
}

TEST(PageCanvas, PaperSizesFollowTheOrientation)
{
    // The expected size is width by height in inches after the orientation is applied. Custom
    // sides are taken as given in portrait, even when wider than tall, and swapped in landscape,
    // so 3 by 2 becomes 2 by 3.
    struct Case {
        TPaper paper;
        QPageLayout::Orientation o;
        QSizeF size;
    } cases[] = {
        {TPaper::Letter, QPageLayout::Portrait, {8.5, 11}},
        {TPaper::Legal, QPageLayout::Landscape, {14, 8.5}},
        {TPaper::A4, QPageLayout::Portrait, {210 / 25.4, 297 / 25.4}},
        // The envelope's layout width is that of the oriented page.
        {TPaper::Envelope10, QPageLayout::Landscape, {9.5, 4.125}},
        {TPaper::Custom, QPageLayout::Portrait, {3, 2}},
        {TPaper::Custom, QPageLayout::Landscape, {2, 3}},
    };
    for (const Case &k : cases) {
        TPageCanvas c;
        // The 3 by 2 size goes along in every case but must count for TPaper::Custom only; a named
        // paper that picked it up would fail the checks below.
        c.SetPaper(k.paper, k.o, QSizeF(3, 2));
        c.BeginDoc();
        EXPECT_NEAR(c.PageWidth(), k.size.width(), 1e-9);
        EXPECT_NEAR(c.PageHeight(), k.size.height(), 1e-9);
        const TReportDocument doc = c.TakeDocument();
        // QPageLayout swaps the sides itself for landscape, so the document has to hand over the
        // unturned size along with the orientation, or the page would be turned twice. The wider
        // tolerance of 0.01 inch leaves room for rounding to whole points, at most half of 1/72
        // inch.
        const QSizeF pts =
            QPageLayout(doc.pageSize(), doc.orientation, {}).fullRect(QPageLayout::Inch).size();
        EXPECT_NEAR(pts.width(), k.size.width(), 0.01);
        EXPECT_NEAR(pts.height(), k.size.height(), 0.01);
    }
}

// Widths are built from measured words, so the table holds on any font.
TEST(PageCanvas, MemoWrapsAndContinues)
{
    TPageCanvas c;
    c.SetFont(QStringLiteral("Arial"), 10);
    // Measures in the canvas's current font, so SetFont has to come first. The extra 0.001 inch
    // keeps a line that fits exactly from being broken by rounding.
    const auto w = [&](const char *s) { return c.TextWidth(QString::fromLatin1(s)) + 0.001; };
    // In the third row the width ends 0.001 inch short of "aaa   bbb", so the line breaks there
    // and the whole run of spaces is dropped, not carried over to "bbb ccc". A word without spaces
    // is cut where the width ends, an empty paragraph still takes a line, and empty text takes
    // none.
    struct Case {
        const char *text;
        double width;
        QStringList lines;
    } cases[] = {
        {"aaa bbb ccc", w("aaa bbb ccc"), {"aaa bbb ccc"}},
        {"aaa bbb ccc", w("aaa bbb"), {"aaa bbb", "ccc"}},
        {"aaa   bbb ccc", w("aaa   bbb") - 0.002, {"aaa", "bbb ccc"}},
        {"aaa\nbbb ccc", w("aaa bbb ccc"), {"aaa", "bbb ccc"}},
        {"aaa\n\nbbb", w("aaa bbb"), {"aaa", "", "bbb"}},
        {"abcdefgh", w("abcd"), {"abcd", "efgh"}},
        {"", w("a"), {}},
    };
    for (const Case &k : cases) {
        TMemoBuf m;
        m.SetText(QString::fromLatin1(k.text));
        m.PrintStart = 1;
        m.PrintEnd = 1 + k.width;
        QStringList got;
        int pos = 0;
        while (pos < m.Size()) {
            int next = pos;
            // The caller passes the offset where a line starts and gets back in next the offset
            // where the following one starts.
            got << m.NextLine(c, pos, &next);
            // A line that consumed no text would keep this loop running for ever.
            ASSERT_GT(next, pos);
            pos = next;
        }
        EXPECT_EQ(got, k.lines) << k.text;
        // Counts from the buffer's own position, which the loop above has not moved because it
        // kept its offset in pos.
        EXPECT_EQ(m.MemoLinesLeft(c), k.lines.size()) << k.text;
    }
}

TEST(PageCanvas, MemoRemainderOfAnySizeCarriesToTheNextPage)
{
    // total is the number of lines that must be left over. With total 1 the text is w0 to w3:
    // three lines fill the first page and w3 goes to the second.
    for (int total : {1, 2, 5, 40}) {
        TPageCanvas c;
        c.SetMargins(0.5, 0.5, 0.5, 0.5);
        c.BeginDoc();
        QStringList words;
        for (int i = 0; i < total + 3; ++i)
            words << QStringLiteral("w%1").arg(i);
        TMemoBuf m;
        m.SetText(words.join(QLatin1Char('\n')));
        m.PrintStart = 1;
        m.PrintEnd = 4;
        // Leave exactly 3 lines on the page.
        while (c.LinesLeft() > 3)
            c.NewLine();
        ASSERT_EQ(c.LinesLeft(), 3);
        // The smaller of the two counts is what still fits; passing it stops the memo at the
        // bottom of the page.
        m.PrintMemo(c, qMin(m.MemoLinesLeft(c), c.LinesLeft()));
        EXPECT_EQ(m.MemoLinesLeft(c), total) << total;
        const int kept = m.Pos; // the continuation offset a layout keeps
        c.NewPage();
        // A new buffer receives just the text, the offset and the two edges, which shows that
        // nothing else has to be remembered between pages. The offset counts within this text, so
        // both must be kept together.
        TMemoBuf again;
        again.SetText(m.Text());
        again.Pos = kept;
        again.PrintStart = 1;
        again.PrintEnd = 4;
        again.PrintMemo(c);
        const TReportDocument doc = c.TakeDocument();
        ASSERT_EQ(doc.pages.size(), 2);
        // Each memo line is one drawing operation, so a line lost or printed twice at the page
        // break would change this count.
        EXPECT_EQ(doc.pages[1].ops.size(), total);
        EXPECT_EQ(std::get<TTextOp>(doc.pages[1].ops.last()).text, words.last());
    }
}

TEST(PageCanvas, TabBoxLinesFallOnTheFourEdges)
{
    TPageCanvas c;
    c.SetMargins(1, 1, 0.5, 0.5);
    c.BeginDoc();
    c.ClearTabs();
    // The third and fourth arguments are the width in inches and the inner margin in hundredths of
    // an inch. A position of -1 sets the next tab against the end of this one: 1 + 2 = 3, with
    // text from 3 + 0.08 = 3.08.
    c.SetTab(1, pjLeft, 2, 8, BOXLINEALL);
    c.SetTab(-1, pjRight, 1.5, 8, BOXLINEALL);
    const double top = c.LineTop(), bottom = c.LineBottom();
    c.PrintTab(QStringLiteral("a"));
    c.PrintTab(QStringLiteral("b"));
    EXPECT_NEAR(c.TabAt(1).pos, 3, 1e-9);
    EXPECT_NEAR(c.TabAt(1).start(), 3.08, 1e-9);
    // At 100 dots per inch a pixel is a hundredth of an inch, so the upright edges at 1, 3 and 4.5
    // inches fall on columns 100, 300 and 450.
    const QImage img = RenderPageImage(c.TakeDocument(), 0, 100);
    const int t = qRound(top * 100), b = qRound(bottom * 100);
    const int midY = (t + b) / 2;
    EXPECT_TRUE(dark(img, 100, midY));
    EXPECT_TRUE(dark(img, 300, midY));
    EXPECT_TRUE(dark(img, 450, midY));
    EXPECT_TRUE(dark(img, 200, t));
    EXPECT_TRUE(dark(img, 200, b));
    // The probes just outside the box must stay white, otherwise a line drawn too thick or a
    // filled cell would pass as an edge.
    EXPECT_FALSE(dark(img, 99 - 2, midY));
    EXPECT_FALSE(dark(img, 200, t - 3));
    EXPECT_FALSE(dark(img, 200, b + 3));
    EXPECT_FALSE(dark(img, 250, midY)); // inside the first box, right of "a"
}

TEST(PageCanvas, TabTextIsCutToTheTabAndJustified)
{
    TPageCanvas c;
    c.BeginDoc();
    c.SetTab(1, pjRight, 1, 10, 0);
    c.PrintTab(QStringLiteral("a long text that cannot fit into one inch"));
    const TReportDocument doc = c.TakeDocument();
    const auto &t = std::get<TTextOp>(doc.pages[0].ops.last());
    // The inner margin of 0.1 inch is kept on both sides, leaving 1 - 2 * 0.1 = 0.8 inch for text.
    // Right justified, the text has to end at 1 + 1 - 0.1 = 1.9.
    EXPECT_LT(t.width, 0.8);
    EXPECT_NEAR(t.pos.x() + t.width, 1.9, 0.02);
    EXPECT_LT(c.Truncate(QStringLiteral("abc"), 0).size(), 1);
}

TEST(PageCanvas, HeaderAndFooterRunOnEveryPageAndRangeKeepsPages)
{
    TPageCanvas c;
    // Keeps page 1 alone. Page 2 is still laid out with its header and footer, so page numbers and
    // events run on as in a full report, but it does not reach the document.
    c.SetPageRange(1, 1);
    QStringList events;
    c.OnPrintHeader = [&](TPageCanvas &cv) { events << QStringLiteral("H%1").arg(cv.CurrentPage()); };
    c.OnPrintFooter = [&](TPageCanvas &cv) { events << QStringLiteral("F%1").arg(cv.CurrentPage()); };
    c.BeginDoc();
    c.Println(QStringLiteral("1"));
    c.NewPage();
    c.Println(QStringLiteral("2"));
    EXPECT_TRUE(c.PastLastPage());
    const TReportDocument doc = c.TakeDocument();
    // Compared after TakeDocument, the last call that can finish page 2 and run its footer.
    EXPECT_EQ(events, QStringList({"H1", "F1", "H2", "F2"}));
    EXPECT_EQ(doc.pages.size(), 1);
}

TEST(PageCanvas, PagesAndPicturesAreBounded)
{
    // An empty text means the range is accepted; otherwise the text is the complaint. A single
    // page such as 2 to 2 is valid, while a reversed range or a start at 0 is not.
    EXPECT_TRUE(CheckPageRange(1, 9999).isEmpty());
    EXPECT_TRUE(CheckPageRange(2, 2).isEmpty());
    EXPECT_FALSE(CheckPageRange(3, 2).isEmpty());
    EXPECT_FALSE(CheckPageRange(0, 2).isEmpty());

    // Taller than the printable height: scaled down, never deferred.
    const QRectF r = TPageCanvas::FitPicture(1, 1, 2, 20, 9);
    EXPECT_DOUBLE_EQ(r.height(), 9);
    EXPECT_DOUBLE_EQ(r.width(), 0.9);
    EXPECT_EQ(TPageCanvas::FitPicture(1, 1, 2, 3, 9), QRectF(1, 1, 2, 3));
}

TEST(PageCanvas, PicturePathsStayInThePictureFolders)
{
    QTemporaryDir tmp;
    QDir(tmp.path()).mkpath(QStringLiteral("pics"));
    QDir(tmp.path()).mkpath(QStringLiteral("covers"));
    const auto touch = [&](const QString &rel) {
        QFile f(tmp.filePath(rel));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    };
    touch(QStringLiteral("pics/a.jpg"));
    touch(QStringLiteral("covers/b.jpg"));
    touch(QStringLiteral("secret.jpg"));
    const QStringList folders = {tmp.filePath(QStringLiteral("covers")),
                                 tmp.filePath(QStringLiteral("pics"))};
    // The result is compared in canonical form, because the temporary folder itself may be reached
    // through a symbolic link. The folder has to exist by now, as canonicalFilePath returns an
    // empty string otherwise.
    const QString pics = QFileInfo(tmp.filePath(QStringLiteral("pics"))).canonicalFilePath();
    // A value counts by its file name, looked up in the listed folders, so a path from another
    // machine still finds a.jpg in pics. secret.jpg lies beside those folders and gives an empty
    // result, by relative and by full path alike.
    struct Case {
        QString value;
        QString found;
    } cases[] = {
        {QStringLiteral("a.jpg"), pics + QStringLiteral("/a.jpg")},
        {QStringLiteral("C:\\photos\\a.jpg"), pics + QStringLiteral("/a.jpg")},
        {tmp.filePath(QStringLiteral("pics/a.jpg")), pics + QStringLiteral("/a.jpg")},
        {QStringLiteral("../secret.jpg"), QString()},
        {tmp.filePath(QStringLiteral("secret.jpg")), QString()},
        {QStringLiteral(".."), QString()},
        {QString(), QString()},
    };
    for (const Case &k : cases)
        EXPECT_EQ(ResolvePicturePath(k.value, folders), k.found) << k.value.toStdString();
}

TEST(PageCanvas, HtmlPlacesTextAndKeepsPicturesBeside)
{
    QTemporaryDir tmp;
    TPageCanvas c;
    c.SetMargins(1, 1, 0.5, 0.5);
    c.BeginDoc(QStringLiteral("r"));
    c.Print(QStringLiteral("A & B"));
    QImage pic(10, 10, QImage::Format_RGB32);
    pic.fill(Qt::red);
    c.StretchDraw(QRectF(2, 2, 1, 1), pic);
    c.Rectangle(1, 3, 2, 4);
    const QString path = tmp.filePath(QStringLiteral("out.html"));
    QString error;
    ASSERT_TRUE(WriteHtml(c.TakeDocument(), path, &error)) << error.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    // The ampersand must be escaped, or a browser could read it as the start of an entity.
    EXPECT_TRUE(html.contains(QStringLiteral(">A &amp; B</span>")));
    EXPECT_TRUE(html.contains(QStringLiteral("left:1.0000in")));
    // Pictures go into a folder named after the page, out_files for out.html, and are linked by
    // relative path, so the two can be moved together.
    EXPECT_TRUE(
        html.contains(QStringLiteral("src=\"out_files/img1.png\" style=\"left:2.0000in;top:2.0000in")));
    EXPECT_TRUE(QFile::exists(tmp.filePath(QStringLiteral("out_files/img1.png"))));
    EXPECT_TRUE(html.contains(QStringLiteral("<rect x=\"1\" y=\"3\"")));
}

TEST(PageCanvas, BarcodesOnAPageReadBackStraightAndTurned)
{
    TPageCanvas c;
    c.BeginDoc();
    for (int rotation : {0, 90}) {
        const TBarcodeResult code = MakeBarcode(btCode128B, QStringLiteral("TOOL-0042"), true, rotation);
        ASSERT_TRUE(code.ok()) << code.error.toStdString();
        // The quarter turn swaps the sides of the box, as the bars then run across its narrow
        // side.
        const QRectF box = rotation ? QRectF(4, 1, 0.6, 3.125) : QRectF(1, 1, 3.125, 0.6);
        c.DrawBarcode(box, rotation, code.geometry, QStringLiteral("Arial"));
    }
    // At 200 dots per inch both boxes start on row 200, in columns 200 and 800; the crops begin 50
    // pixels, a quarter inch, above and to the left of them.
    const QImage page = RenderPageImage(c.TakeDocument(), 0, 200);
    // Each symbol alone, with a quiet zone around it.
    EXPECT_EQ(ZbarRead(page.copy(150, 150, 700, 200)), QStringLiteral("CODE-128:TOOL-0042"));
    EXPECT_EQ(ZbarRead(page.copy(750, 150, 200, 700)), QStringLiteral("CODE-128:TOOL-0042"));
}
