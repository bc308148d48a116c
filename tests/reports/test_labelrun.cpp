// The label run: positions, copies and start label, the barcode box, the
// sheet checks, header markers and body lines, and a printed sheet of
// barcodes read back by zbarimg from its PDF.
#include "../platform/report/ReportTestUtil.h"
#include "Barcode.h"
#include "LabelRun.h"
#include "ReportRender.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// "A A - B": the rows of each printed position by letter, "-" for none;
// positions skipped before the start label are absent.
QString sequence(int rows, int start, int copies, int perLabel, bool one, int perSheet = 30)
{
    QStringList out;
    for (const TLabelSlot &s : LabelSequence(rows, start, copies, perLabel, one, perSheet)) {
        QString t;
        for (int r : s.rows)
            t += QChar('A' + r);
        out << QStringLiteral("%1:%2").arg(s.position).arg(t.isEmpty() ? QStringLiteral("-") : t);
    }
    return out.join(' ');
}

TReportRows rowsOf(const QStringList &names, const QList<QStringList> &rows)
{
    TReportRows r;
    r.names = names;
    r.rows = rows;
    return r;
}

QStringList texts(const TReportDocument &doc)
{
    QStringList out;
    for (const TReportPage &p : doc.pages)
        for (const TReportOp &op : p.ops)
            if (const auto *t = std::get_if<TTextOp>(&op))
                out << t->text;
    return out;
}

QList<TBarcodeOp> barcodes(const TReportDocument &doc)
{
    QList<TBarcodeOp> out;
    for (const TReportPage &p : doc.pages)
        for (const TReportOp &op : p.ops)
            if (const auto *b = std::get_if<TBarcodeOp>(&op))
                out << *b;
    return out;
}

} // namespace

TEST(LabelRun, PositionsCopiesAndStartLabel)
{
    const struct {
        int rows, start, copies, perLabel;
        bool one;
        const char *expected;
    } cases[] = {
        {2, 1, 2, 1, false, "1:A 2:A 3:B 4:B"},
        // Empty positions before the start label are no copies of the first row.
        {2, 2, 2, 1, false, "2:A 3:A 4:B 5:B"},
        {3, 1, 3, 1, true, "1:A 2:A 3:A"},
        {7, 1, 1, 3, false, "1:ABC 2:DEF 3:G"},
        // Copies of a label with several rows go on from where it stopped.
        {4, 1, 2, 2, false, "1:AB 2:BC 3:D"},
        {0, 1, 2, 1, false, "1:- 2:-"},
        {1, 5, 1, 1, false, "5:A"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sequence(c.rows, c.start, c.copies, c.perLabel, c.one), c.expected)
            << c.rows << " rows, start " << c.start << ", copies " << c.copies;

    // Start label 5 on a 3 x 10 sheet: the first row in row 2, column 2;
    // the next sheet starts at position 1.
    const QList<TLabelSlot> run = LabelSequence(27, 5, 1, 1, false, 30);
    ASSERT_EQ(run.size(), 27);
    EXPECT_EQ(run[0].position, 5);
    EXPECT_EQ(run[25].sheet, 1);
    EXPECT_EQ(run[26].sheet, 2);
    EXPECT_EQ(run[26].position, 1);
    // Start label 35 on that sheet: all of sheet 1 stays empty, sheet 2 starts at 1.
    const QList<TLabelSlot> late = LabelSequence(2, 35, 1, 1, false, 30);
    ASSERT_EQ(late.size(), 2);
    EXPECT_EQ(late[0].sheet, 2);
    EXPECT_EQ(late[0].position, 1);
    EXPECT_EQ(late[1].position, 2);
    TLabelSettings s;
    EXPECT_EQ(LabelOrigin(s, 5), QPointF(0.1875 + 2.75, 0.5 + 1));
}

TEST(LabelRun, SheetChecks)
{
    const auto check = [](auto change) {
        TLabelSettings s;
        change(s);
        return ValidateLabelSheet(s);
    };
    EXPECT_TRUE(check([](TLabelSettings &) {}).isEmpty());
    EXPECT_TRUE(check([](TLabelSettings &s) { s.Across = 0; }).contains("across and down"));
    EXPECT_TRUE(check([](TLabelSettings &s) { s.LabelH = 0; }).contains("width and height"));
    EXPECT_TRUE(check([](TLabelSettings &s) { s.PitchW = 0; }).contains("pitch"));
    EXPECT_TRUE(check([](TLabelSettings &s) { s.BodyL = 1.4; }).contains("Left Margin too large"));
    // One across needs no pitch across.
    EXPECT_TRUE(check([](TLabelSettings &s) {
                    s.Across = 1;
                    s.PitchW = 0;
                }).isEmpty());
}

TEST(LabelRun, BarcodeBoxAndHeightCap)
{
    TLabelSettings s;
    s.BarSize = 3; // 56 pixels
    bool off = true;
    QRectF box = LabelBarcodeBox(s, 0.15, 0.2, 4, 2, &off);
    EXPECT_DOUBLE_EQ(box.width(), 300 / 96.0);
    EXPECT_DOUBLE_EQ(box.height(), 56 / 96.0);
    EXPECT_FALSE(off);
    // Fitted to the width the label has.
    box = LabelBarcodeBox(s, 0.15, 0.2, 2.325, 2, &off);
    EXPECT_DOUBLE_EQ(box.width(), 2.325);
    // Too tall for the rest of the label: cut, and the text left out.
    box = LabelBarcodeBox(s, 0.15, 0.2, 4, 0.3, &off);
    EXPECT_DOUBLE_EQ(box.height(), 0.3);
    EXPECT_TRUE(off);
    // Turned a quarter: 56 across, 300 along.
    s.BarRotation = 1;
    box = LabelBarcodeBox(s, 0, 0, 4, 4, &off);
    EXPECT_DOUBLE_EQ(box.width(), 56 / 96.0);
    EXPECT_DOUBLE_EQ(box.height(), 300 / 96.0);

    // On a label 1 inch high the bars stop 0.05 above the edge, without text.
    TLabelSettings l;
    l.Included = {"CODE"};
    l.AllFields = {"CODE", "$SPACE"};
    l.Kinds = {'T'};
    l.BarField = "CODE";
    l.BarType = btCode128B;
    l.BarSize = 7; // 90 pixels
    l.BodyT = 0.3;
    l.HFText.clear();
    const TReportDocument doc = RunLabels(l, rowsOf({"CODE"}, {{"A1"}}));
    const QList<TBarcodeOp> codes = barcodes(doc);
    ASSERT_EQ(codes.size(), 1);
    EXPECT_NEAR(codes[0].box.top(), 0.5 + 0.3, 1e-9);
    EXPECT_NEAR(codes[0].box.bottom(), 0.5 + 1 - 0.05, 1e-9);
    EXPECT_TRUE(codes[0].geometry.texts.isEmpty());

    // The entry's justification places the bars themselves, not their 300-pixel box.
    l.BodyT = 0.12;
    l.BarSize = 0;
    for (const auto &[just, share] : {std::pair{"L   ", 0}, {"C   ", 1}, {"R   ", 2}}) {
        l.FieldAttr = {QLatin1String(just)};
        const QList<TBarcodeOp> placed = barcodes(RunLabels(l, rowsOf({"CODE"}, {{"A1"}})));
        ASSERT_EQ(placed.size(), 1);
        const double room = l.LabelW - 2 * l.BodyL;
        EXPECT_LT(placed[0].box.width(), room - 0.1) << just;
        EXPECT_NEAR(placed[0].box.left() - (0.1875 + l.BodyL), share * (room - placed[0].box.width()) / 2,
                    1e-9)
            << just;
    }
}

TEST(LabelRun, HeaderMarkersAndBodyLines)
{
    const auto value = [](const QString &n) { return n == "TITLE" ? QString("The Big Book") : QString(); };
    EXPECT_EQ(ExpandHeaderLine("Title: <$FIELD:TITLE:$>", value), QStringList({"Title: The", "Big", "Book"}));
    EXPECT_EQ(ExpandHeaderLine("Title: <$FIELD:TITLE$>", value), QStringList({"Title: The Big Book"}));
    EXPECT_EQ(ExpandHeaderLine("<$FIELD:NOPE$>!", value), QStringList({"!"}));
    EXPECT_EQ(ExpandHeaderLine("$> <$FIELD:TITLE", value), QStringList({"$> <$FIELD:TITLE"}));
    EXPECT_EQ(HeaderFooterFields({"a <$FIELD:TITLE:$>", "<$FIELD:AUTHOR$>", "none"}),
              QStringList({"TITLE", "AUTHOR"}));

    TLabelSettings s;
    s.Across = 1;
    s.Down = 1;
    s.LabelW = 4;
    s.LabelH = 3;
    s.AllFields = {"LAST", "FIRST", "NOTE", "$SPACE"};
    s.Kinds = {'T', 'T', 'T'};
    s.Included = {"LAST", "+ FIRST", "$SPACE", "NOTE"};
    s.HFText = {"Staff"};
    const TReportRows rows = rowsOf({"LAST", "FIRST", "NOTE"}, {{"Smith", "John", "A B C"}, {"", "Ann", ""}});
    s.FieldAttr = {"CB  "};
    const TReportDocument first = RunLabels(s, rows);
    EXPECT_EQ(texts(first).mid(0, 3), QStringList({"Staff", "Smith John", "A B C"}));
    // The bold attribute of the first entry, centred; the next line plain again.
    const auto *name = std::get_if<TTextOp>(&first.pages[0].ops[1]);
    const auto *note = std::get_if<TTextOp>(&first.pages[0].ops[2]);
    ASSERT_TRUE(name && note);
    EXPECT_TRUE(name->font.bold());
    EXPECT_FALSE(note->font.bold());
    EXPECT_GT(name->pos.x(), 0.1875 + 0.15 + 0.5);
    s.FieldAttr.clear();
    s.SpaceNewLine = true;
    EXPECT_EQ(texts(RunLabels(s, rows)).mid(0, 5), QStringList({"Staff", "Smith", "John", "A", "B"}));
    s.NoWrap = true;
    EXPECT_TRUE(texts(RunLabels(s, rows)).contains("A B C"));
    // An empty name before a joined one adds no blank.
    s.Across = 2;
    EXPECT_TRUE(texts(RunLabels(s, rows)).contains("Ann"));
    // A text wider than the label, not wrapped: cut at the right.
    s.Included = {"NOTE"};
    s.LabelW = 0.6;
    s.BodyL = 0.1;
    const QStringList cut = texts(RunLabels(s, rowsOf({"NOTE"}, {{"A very long line of text"}})));
    ASSERT_EQ(cut.size(), 2);
    EXPECT_TRUE(QString("A very long line of text").startsWith(cut[1]));
    EXPECT_LT(cut[1].size(), 10);
}

TEST(LabelRun, PrintedSheetOfBarcodesReadsBack)
{
    TLabelSettings s; // 3 x 10 on Letter
    s.Included = {"TITLE", "CODE"};
    s.AllFields = {"TITLE", "CODE", "$SPACE"};
    s.Kinds = {'T', 'T'};
    s.BarField = "CODE";
    s.BarType = btCode128B;
    s.BarSize = 0;
    s.FontSize = 8;
    TReportRows rows = rowsOf({"TITLE", "CODE"}, {});
    QSet<QString> values;
    for (int i = 0; i < 30; ++i) {
        const QString v = QStringLiteral("QN%1").arg(1000 + i * 37);
        rows.rows << QStringList{QStringLiteral("Drill %1").arg(i + 1), v};
        values << v;
    }
    const TReportDocument doc = RunLabels(s, rows);
    ASSERT_EQ(doc.pages.size(), 1);
    ASSERT_EQ(barcodes(doc).size(), 30);

    QTemporaryDir dir;
    QString error;
    ASSERT_TRUE(WritePdf(doc, dir.filePath("sheet.pdf"), &error)) << error.toStdString();
    bool ok = false;
    RunTool("pdftoppm",
            {"-r", "200", "-png", "-singlefile", dir.filePath("sheet.pdf"), dir.filePath("sheet")}, &ok);
    ASSERT_TRUE(ok);
    const QString read = RunTool("zbarimg", {"-q", dir.filePath("sheet.png")});
    QSet<QString> found;
    for (const QString &line : read.split('\n', Qt::SkipEmptyParts))
        found << line.section(':', 1);
    EXPECT_EQ(found, values) << read.toStdString();
    if (qEnvironmentVariableIsSet("QUEN_LABEL_SHEET_PNG"))
        QFile::copy(dir.filePath("sheet.png"), qEnvironmentVariable("QUEN_LABEL_SHEET_PNG"));
}
