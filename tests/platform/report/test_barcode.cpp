// Barcodes drawn as the labels draw them, read back by zbarimg or against
// the bar tables of their standards.
#include "Barcode.h"
#include "ReportTestUtil.h"

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

// Draws barcodes into an image at a chosen resolution and checks the result from its pixels.
// MakeBarcode() turns a value into geometry or an error, Render() paints that geometry into the
// box a label would use, and the image is then read by zbarimg or cut into dark runs along one
// row. Symbologies checked without the reader are compared bar by bar with tables written out in
// the tests. Rotation goes both to MakeBarcode() and to Render(), and the two must agree. The
// printer here lets failed comparisons show a QString as readable text.
void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Heights are chosen in screen pixels; dividing by this gives the inches in which boxes are
// placed, so 56 pixels are 56 / 96 of an inch.
const double kScreenPpi = 96;

// A white page at dpi with the barcode painted into its box, inches from the
// corner, the box placed as a label places it.
struct TRendered {
    QImage image;
    QRect box; // in pixels
};

TRendered Render(const TBarcodeResult &barcode, int heightPosition, int rotation, int dpi,
                 QPointF at = {0.5, 0.5})
{
    const QRectF box = PlaceBarcode(at, heightPosition, rotation, kScreenPpi);
    // The offset is added on both sides, which leaves a white margin round the symbol; readers
    // need that quiet zone to find its ends.
    const QSizeF page = box.size() + QSizeF(2 * at.x(), 2 * at.y());
    TRendered r;
    r.image = QImage(qCeil(page.width() * dpi), qCeil(page.height() * dpi), QImage::Format_RGB32);
    // Dots per metre, 11811 for 300 dpi, so the image's own resolution agrees with the scale used
    // for painting.
    r.image.setDotsPerMeterX(qRound(dpi / 0.0254));
    r.image.setDotsPerMeterY(qRound(dpi / 0.0254));
    r.image.fill(Qt::white);
    QPainter painter(&r.image);
    // One painter unit becomes one inch, the unit of the box.
    painter.scale(dpi, dpi);
    PaintBarcode(painter, box, barcode.geometry, rotation, QFont(QStringLiteral("Liberation Sans"), 8));
    painter.end();
    r.box = QRect(qRound(box.left() * dpi), qRound(box.top() * dpi), qRound(box.width() * dpi),
                  qRound(box.height() * dpi));
    return r;
}

bool Dark(const QImage &image, int x, int y)
{
    // pixel() needs coordinates inside the image, so callers keep x and y in range.
    return qGray(image.pixel(x, y)) < 128;
}

// Dark runs of row y as (start, length).
QList<QPair<int, int>> DarkRuns(const QImage &image, int y)
{
    QList<QPair<int, int>> runs;
    for (int x = 0; x < image.width(); ++x) {
        if (!Dark(image, x, y))
            continue;
        const int start = x;
        // Stops on the first light pixel or at the image's edge. The outer loop then steps over
        // that pixel, which loses nothing because it is known to be light.
        while (x < image.width() && Dark(image, x, y))
            ++x;
        runs.append({start, x - start});
    }
    return runs;
}

} // namespace

TEST(Barcode, EachDecodableSymbologyReadsBack)
{
    struct Case {
        int barType;
        const char *value;
        int rotation;
        const char *read;
    };
    // The reader reports UPC-A as EAN-13 with a leading 0: 01234567890 gets check digit 5 (3 * 20
    // + 25 = 85, 5 short of 90) and reads 0012345678905. UPC-E comes back in its long form,
    // 0123456 as 012345000065. Interleaved 2 of 5 codes digits in pairs, so 12345 gains a 0 in
    // front. Codabar needs start and stop letters, and 123 is given A on both sides.
    const Case cases[] = {
        {btEAN128, "[01]12345678901231", 0, "CODE-128:0112345678901231"},
        {btEAN128, "(10)LOT42", 0, "CODE-128:10LOT42"},
        {btEAN128, "TOOL-0042", 0, "CODE-128:TOOL-0042"},
        {btUPCA, "01234567890", 0, "EAN-13:0012345678905"},
        {btUPCA, "036000291452", 180, "EAN-13:0036000291452"},
        {btUPCE, "0123456", 0, "EAN-13:0012345000065"},
        {btCode39, "DRILL-7 $/+%", 0, "CODE-39:DRILL-7 $/+%"},
        {btCode25Interleaved, "1234567890", 0, "I2/5:1234567890"},
        {btCode25Interleaved, "12345", 270, "I2/5:012345"},
        {btCode128A, "SAW 12", 0, "CODE-128:SAW 12"},
        {btCode128B, "Hammer no. 3", 90, "CODE-128:Hammer no. 3"},
        {btCode128C, "00112233445566", 0, "CODE-128:00112233445566"},
        {btCodabar, "A40156B", 0, "Codabar:A40156B"},
        {btCodabar, "123", 0, "Codabar:A123A"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.value) + " as type " + std::to_string(c.barType));
        const TBarcodeResult barcode = MakeBarcode(c.barType, QString::fromUtf8(c.value), true, c.rotation);
        ASSERT_TRUE(barcode.ok()) << barcode.error.toStdString();
        EXPECT_FALSE(barcode.geometry.texts.isEmpty());
        const TRendered r = Render(barcode, 7, c.rotation, 300);
        EXPECT_EQ(ZbarRead(r.image), QString::fromUtf8(c.read));
    }
}

TEST(Barcode, NotesAndRefusals)
{
    // Plain text under the EAN-128 type is still encoded, but with a note that names Code 128. The
    // note must be absent when the value has an application identifier, or when Code 128 was
    // chosen directly.
    const TBarcodeResult plain = MakeBarcode(btEAN128, QStringLiteral("TOOL-0042"), true, 0);
    ASSERT_TRUE(plain.ok());
    EXPECT_TRUE(plain.note.contains(QStringLiteral("Code 128"))) << plain.note.toStdString();
    EXPECT_TRUE(MakeBarcode(btEAN128, QStringLiteral("[01]12345678901231"), true, 0).note.isEmpty());
    EXPECT_TRUE(MakeBarcode(btCode128B, QStringLiteral("TOOL-0042"), true, 0).note.isEmpty());
    // An unusual length is no error for Postnet: the result is ok and carries a note.
    const TBarcodeResult odd = MakeBarcode(btPostNet, QStringLiteral("1234"), true, 0);
    ASSERT_TRUE(odd.ok());
    EXPECT_EQ(odd.note, QStringLiteral("US Postnet: input length is not standard (5, 9 or 11 characters)."));

    struct Case {
        int barType;
        const char *value;
        const char *says; // a part of the error text
    };
    // UPC-A is checked for characters, for length and for its check digit: 01234567890 needs 5, so
    // the value ending in 1 is refused. The types 12 and -1 lie outside the list and must give an
    // error, not an index out of range.
    const Case refused[] = {
        {btUPCA, "12AB", "Code UPC-A cannot encode \"12AB\": invalid character"},
        {btUPCA, "1234567890123", "Code UPC-A cannot encode"},
        {btUPCA, "012345678901", "Code UPC-A cannot encode"}, // wrong check digit
        {btUPCE, "12345678901", "Code UPC-E cannot encode"},
        {btCode25Interleaved, "12-34", "Code 2of5 interleaved cannot encode"},
        {btCode39, "drill\x01", "CODE39 cannot encode"},
        {btPlessey, "XYZ", "Plessey barcodes cannot encode"},
        {btPostNet, "12A45", "US Postnet cannot encode"},
        {btCodabar, "A12", "Code A Bar"},
        {btEAN128, "[01]123", "Code EAN-128 cannot encode"},
        {btUPCA, "", "There is no value to encode as Code UPC-A"},
        {12, "123", "No barcode type"},
        {-1, "123", "No barcode type"},
    };
    for (const Case &c : refused) {
        const TBarcodeResult r = MakeBarcode(c.barType, QString::fromUtf8(c.value), true, 0);
        SCOPED_TRACE(c.value);
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.says))) << r.error.toStdString();
        // A refusal carries only its error text, so a caller has neither bars to draw nor a note
        // to show.
        EXPECT_TRUE(r.geometry.bars.isEmpty());
        EXPECT_TRUE(r.note.isEmpty());
    }
}

// Bars of a painted symbol, left to right, from the bottom row of its bars.
QList<QPair<int, int>> BottomBars(const TRendered &r, int textHeight = 0)
{
    // Two pixels above the lower edge, clear of rounding there. Tall and short Postnet bars both
    // stand on the base line, so this row meets all of them.
    return DarkRuns(r.image, r.box.bottom() - textHeight - 2);
}

TEST(Barcode, PostNetMatchesItsBarTable)
{
    // 12345 and its check digit 5 (digit sum 15), between two frame bars;
    // digits as five bars, 1 tall and 0 short.
    const QString expected = QStringLiteral("1") + QStringLiteral("00011") + QStringLiteral("00101") +
                             QStringLiteral("00110") + QStringLiteral("01001") + QStringLiteral("01010") +
                             QStringLiteral("01010") + QStringLiteral("1");
    const TBarcodeResult barcode = MakeBarcode(btPostNet, QStringLiteral("12345"), true, 0);
    ASSERT_TRUE(barcode.ok()) << barcode.error.toStdString();
    EXPECT_TRUE(barcode.geometry.texts.isEmpty());
    const TRendered r = Render(barcode, 7, 0, 300);
    const auto all = BottomBars(r);
    // Near the upper edge only the tall bars are met. A bar is tall when the same start and width
    // appear in both rows, and the bars read as 1 + 6 * 5 + 1 = 32 signs.
    const auto tall = DarkRuns(r.image, r.box.top() + 2);
    QString read;
    for (const auto &bar : all) {
        bool isTall = false;
        for (const auto &t : tall)
            isTall = isTall || t == bar;
        read += isTall ? QLatin1Char('1') : QLatin1Char('0');
    }
    EXPECT_EQ(read, expected);
}

TEST(Barcode, FimTypeEMatchesItsBarTable)
{
    // FIM E: nine positions of equal pitch, a bar where the table has 1.
    const TBarcodeResult barcode = MakeBarcode(btFIM, QStringLiteral("any"), true, 0);
    ASSERT_TRUE(barcode.ok()) << barcode.error.toStdString();
    const TRendered r = Render(barcode, 7, 0, 300);
    const auto bars = BottomBars(r);
    ASSERT_EQ(bars.size(), 4);
    // Found from the drawing itself, so the check holds at other resolutions too.
    const int pitch = 2 * bars[0].second; // bars one module wide, two modules apart
    QString read(9, QLatin1Char('0'));
    for (const auto &bar : bars) {
        // Counted from the first bar, which is position 0. The bars must fall on 0, 2, 6 and 8,
        // and the bound is checked before the position is used as an index into the nine
        // characters.
        const int position = (bar.first - bars[0].first) / pitch;
        ASSERT_EQ((bar.first - bars[0].first) % pitch, 0);
        ASSERT_LT(position, 9);
        read[position] = QLatin1Char('1');
    }
    EXPECT_EQ(read, QStringLiteral("101000101"));
}

TEST(Barcode, PlesseyMatchesItsBarTable)
{
    // Each bit one bar, wide for 1 and narrow for 0: start 1101, the hex
    // digits least significant bit first (1: 1000, 2: 0100), then the CRC of
    // x^8+x^7+x^6+x^5+x^3+1 over those bits (00010111).
    const QString expected =
        QStringLiteral("1101") + QStringLiteral("1000") + QStringLiteral("0100") + QStringLiteral("00010111");
    const TBarcodeResult barcode = MakeBarcode(btPlessey, QStringLiteral("12"), false, 0);
    ASSERT_TRUE(barcode.ok()) << barcode.error.toStdString();
    EXPECT_TRUE(barcode.geometry.texts.isEmpty());
    const TRendered r = Render(barcode, 7, 0, 300);
    const auto bars = BottomBars(r);
    // The table covers 4 + 4 + 4 + 8 = 20 bars. More may follow, and those are not compared.
    ASSERT_GE(bars.size(), expected.size());
    // The start is 1101, so its third bar is a narrow one and serves as the measure; a bar more
    // than twice as wide counts as 1.
    const int narrow = bars[2].second; // the start's 0
    QString read;
    for (int i = 0; i < expected.size(); ++i)
        read += bars[i].second > 2 * narrow ? QLatin1Char('1') : QLatin1Char('0');
    EXPECT_EQ(read, expected);
}

TEST(Barcode, UpcAAtNinetyDegreesFillsTheBoxOfItsHeightChoice)
{
    // Height entry "4": 56 by 300 screen pixels, turned to 56 wide and 300 tall.
    const QRectF box = PlaceBarcode({1, 2}, 3, 90, kScreenPpi);
    // Choice 3 is 56 pixels high. A quarter turn swaps the sides but leaves the corner where it
    // was asked for.
    EXPECT_DOUBLE_EQ(box.left(), 1);
    EXPECT_DOUBLE_EQ(box.top(), 2);
    EXPECT_DOUBLE_EQ(box.width(), 56 / kScreenPpi);
    EXPECT_DOUBLE_EQ(box.height(), 300 / kScreenPpi);
    EXPECT_EQ(PlaceBarcode({0, 0}, 3, 0, kScreenPpi).size(), QSizeF(300 / kScreenPpi, 56 / kScreenPpi));

    const TBarcodeResult barcode = MakeBarcode(btUPCA, QStringLiteral("01234567890"), true, 90);
    ASSERT_TRUE(barcode.ok()) << barcode.error.toStdString();
    // The geometry is already turned when it comes from MakeBarcode(), before anything is painted.
    EXPECT_GT(barcode.geometry.size.height(), barcode.geometry.size.width());
    const TRendered r = Render(barcode, 3, 90, 300);
    EXPECT_EQ(ZbarRead(r.image), QStringLiteral("EAN-13:0012345678905"));

    // Nothing outside the box; bars run top to bottom, the text on the left
    // (the bottom of the upright symbol) reads top to bottom.
    QRect ink;
    // The empty rectangle grows by each dark pixel and ends as the bounds of everything drawn.
    for (int y = 0; y < r.image.height(); ++y)
        for (int x = 0; x < r.image.width(); ++x)
            if (Dark(r.image, x, y))
                ink |= QRect(x, y, 1, 1);
    EXPECT_TRUE(r.box.contains(ink)) << ink.x() << "," << ink.y() << " " << ink.width() << "x"
                                     << ink.height();
    // Being inside the box is not enough, a tiny symbol would be too; the ink must cover more than
    // three quarters of the height.
    EXPECT_GT(ink.height(), r.box.height() * 3 / 4);
    // After the turn the tops of the bars are at the right edge, away from the text, so a column
    // there crosses bars only.
    const int barColumn = r.box.right() - 2;
    int barStarts = 0;
    // Counts changes from light to dark. It starts one pixel down so that y - 1 is still in the
    // box. Twelve digits of two bars make 24, and the three guard patterns add two each, which
    // gives 30.
    for (int y = r.box.top() + 1; y <= r.box.bottom(); ++y)
        barStarts += Dark(r.image, barColumn, y) && !Dark(r.image, barColumn, y - 1);
    EXPECT_EQ(barStarts, 30); // UPC-A: 30 bars
    int textInk = 0;
    for (int y = r.box.top(); y <= r.box.bottom(); ++y)
        for (int x = r.box.left(); x < r.box.left() + r.box.width() / 5; ++x)
            textInk += Dark(r.image, x, y);
    EXPECT_GT(textInk, 0);
}

TEST(Barcode, ModuleEdgesFallOnWholeDevicePixels)
{
    // A box off the pixel grid under a scaled painter: every bar and space is
    // a whole number of modules of whole pixels, and no pixel is grey.
    const TBarcodeResult barcode = MakeBarcode(btCode128B, QStringLiteral("Wrench 17"), false, 0);
    ASSERT_TRUE(barcode.ok());
    for (int dpi : {96, 150, 600}) {
        SCOPED_TRACE(dpi);
        // At 96 dpi the left edge would fall at about 30.1 pixels, so the painter has to move the
        // symbol onto whole pixels itself.
        const TRendered r = Render(barcode, 2, 0, dpi, {0.3137, 0.2891});
        const int y = r.box.center().y();
        const auto runs = DarkRuns(r.image, y);
        ASSERT_FALSE(runs.isEmpty());
        // The narrowest bar is taken as one module, which works because Code 128 symbols contain
        // bars of a single module.
        int module = runs.front().second;
        for (const auto &run : runs)
            module = std::min(module, run.second);
        ASSERT_GE(module, 1);
        for (int i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].second % module, 0);
            if (i > 0) {
                // The space is the distance between two starts less the width of the earlier bar.
                EXPECT_EQ((runs[i].first - runs[i - 1].first - runs[i - 1].second) % module, 0);
            }
        }
        // The geometry is measured in modules without a margin. Start, nine characters and check
        // symbol take 11 modules each and the stop 13, so 11 * 11 + 13 = 134 are expected.
        const int modules = (runs.back().first + runs.back().second - runs.front().first) / module;
        EXPECT_EQ(modules, qRound(barcode.geometry.size.width()));
        for (int x = 0; x < r.image.width(); ++x) {
            // A grey value would mean an edge inside a pixel, which a printer could render as a
            // wider or narrower bar.
            const int gray = qGray(r.image.pixel(x, y));
            EXPECT_TRUE(gray == 0 || gray == 255) << x;
        }
    }
}

TEST(Barcode, ChoicePositions)
{
    EXPECT_EQ(BarcodeTypeNames().size(), btCount);
    EXPECT_EQ(BarcodeTypeNames().at(btFIM), QStringLiteral("Postnet FIM"));
    // The heights by position in the choice list; other tests here rely on 3 being 56 pixels.
    const int heights[] = {35, 42, 49, 56, 63, 70, 80, 90};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(BarcodeHeightPixels(i), heights[i]);
    // A position past the end falls back to the first height, and -1, the index of a box without a
    // choice, means no rotation. The valid rotations are the position times 90.
    EXPECT_EQ(BarcodeHeightPixels(8), 35);
    EXPECT_EQ(BarcodeRotationDegrees(1), 90);
    EXPECT_EQ(BarcodeRotationDegrees(3), 270);
    EXPECT_EQ(BarcodeRotationDegrees(-1), 0);
}
