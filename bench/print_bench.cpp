// print_bench: 10 000 rows of six boxed tab columns, one of them a wrapping
// memo, laid out on the page canvas and written to PDF, against the floor
// of drawing the same strings at the same positions with a bare QPainter on
// a QPdfWriter. Then 3 000 Code 128 labels with their text, encoded and
// laid out on the canvas and written to PDF, against zint rendering the same
// symbols to its own vector buffers drawn as bare QPainter rectangles and
// text. Prints the times and both ratios (goal: at most 1.5 each).
#include "Barcode.h"
#include "PageCanvas.h"
#include "ReportRender.h"

#include <zint.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTextStream>
#include <variant>

namespace {
constexpr int Rows = 10000;

QString cell(int row, int col)
{
    return QStringLiteral("R%1 C%2 value").arg(row).arg(col);
}

// Rows divisible by 4 get the long text and the rest the short one, so 2500 of the 10000 memos are
// meant to wrap and row heights vary down the page.
QString memo(int row)
{
    return row % 4
               ? QStringLiteral("Short note %1.").arg(row)
               : QStringLiteral("Longer note for row %1 that wraps over two or three lines in its column.")
                     .arg(row);
}

// Builds the whole report in memory and hands it over as a document; writing the PDF is left to
// the caller. It depends on nothing but the constants, so repeated calls lay out the same rows.
TReportDocument layOut()
{
    TPageCanvas c;
    c.BeginDoc(QStringLiteral("bench"));
    // Six boxed columns, indexes 0 to 5: five of 1.1 for the cells, the last of those
    // right-aligned, and one of 2.0 for the memo. It is a lambda because the tabs are set again
    // after each page break.
    const auto tabs = [&] {
        c.ClearTabs();
        c.SetTab(c.LeftMargin, pjLeft, 1.1, 4, BOXLINELEFT | BOXLINERIGHT);
        for (int i = 1; i < 5; ++i)
            c.SetTab(-1, i == 4 ? pjRight : pjLeft, 1.1, 4, BOXLINELEFT | BOXLINERIGHT);
        c.SetTab(-1, pjLeft, 2.0, 4, BOXLINELEFT | BOXLINERIGHT);
    };
    tabs();
    TMemoBuf m;
    for (int r = 0; r < Rows; ++r) {
        m.SetText(memo(r));
        // The memo takes its edges from tab 5, and they must be known before its lines are
        // counted, as the width decides where the text wraps.
        m.PrintStart = c.TabAt(5).start();
        m.PrintEnd = c.TabAt(5).end();
        const int lines = m.MemoLinesLeft(c);
        // Breaks the page before the row starts, so a row is not split. One line more than the
        // memo needs must be free: a memo of 3 lines stays with 4 lines left and moves on with 3.
        if (c.LinesLeft() < lines + 1) {
            c.NewPage();
            tabs();
        }
        // Goes back to the first column; the five cells then fill tabs 0 to 4 in order and leave
        // tab 5 to the memo.
        c.ResetTab();
        for (int col = 0; col < 5; ++col)
            c.PrintTab(cell(r, col));
        m.PrintMemo(c, lines);
        // The rule under the row, from the left margin to the right edge of the memo column. It is
        // drawn after the memo, when the current line has moved past the row's text.
        c.Line(c.LeftMargin, c.LineTop(), c.TabAt(5).pos + c.TabAt(5).width, c.LineTop());
    }
    return c.TakeDocument();
}

// The floor: the same strings and rules at the same device positions.
void floorPdf(const TReportDocument &doc, const QString &path)
{
    // The document holds its positions in inches, so multiplying by dpi gives device units: 0.5
    // inch becomes 600.
    constexpr int dpi = 1200;
    QPdfWriter w(path);
    w.setResolution(dpi);
    w.setPageLayout(QPageLayout(doc.pageSize(), doc.orientation, QMarginsF(), QPageLayout::Inch));
    QPainter p(&w);
    QFont f = ReportFont(QStringLiteral("Arial"), 10);
    // Scales the size by the ratio of the chosen resolution to the one the writer reports; where
    // both are 1200, the font stays at 10 points.
    f.setPointSizeF(10.0 * dpi / w.logicalDpiY());
    p.setFont(f);
    for (int i = 0; i < doc.pages.size(); ++i) {
        // QPdfWriter starts with its first page open, so a new one is asked for from the second
        // page on.
        if (i > 0)
            w.newPage();
        for (const TReportOp &op : doc.pages[i].ops) {
            // Text and lines are drawn and other kinds of operation are passed over, which keeps
            // the floor to bare painter calls.
            if (const auto *t = std::get_if<TTextOp>(&op))
                p.drawText(QPointF(t->pos.x() * dpi, t->pos.y() * dpi), t->text);
            else if (const auto *l = std::get_if<TLineOp>(&op))
                p.drawLine(QPointF(l->from.x() * dpi, l->from.y() * dpi),
                           QPointF(l->to.x() * dpi, l->to.y() * dpi));
        }
    }
}
constexpr int Labels = 3000;
constexpr int LabelsPerPage = 30; // 3 across, 10 down on Letter

// Pads the number to five digits, so label 42 reads TOOL-00042 and all labels have the same
// length.
QString labelText(int i)
{
    return QStringLiteral("TOOL-%1").arg(i, 5, 10, QLatin1Char('0'));
}

// Place of label i on its page in inches, filled row by row. Label 34 has n = 4, so column 1 and
// row 1, and its box starts at 3.05, 1.6. The last column ends at 8.2 and the last row at 10.3,
// within Letter's 8.5 by 11.
QRectF labelBox(int i)
{
    const int n = i % LabelsPerPage;
    return QRectF(0.3 + (n % 3) * 2.75, 0.6 + (n / 3) * 1.0, 2.4, 0.7);
}

// Encoding, layout and PDF writing in one go, as the label measure wants the sum. The first label
// that cannot be encoded stops the run with its message in error, before a PDF is written.
bool labelsWithCanvas(const QString &path, QString *error)
{
    TPageCanvas c;
    c.BeginDoc(QStringLiteral("labels"));
    for (int i = 0; i < Labels; ++i) {
        if (i > 0 && i % LabelsPerPage == 0)
            c.NewPage();
        const TBarcodeResult code = MakeBarcode(btCode128B, labelText(i), true, 0);
        if (!code.ok()) {
            *error = code.error;
            return false;
        }
        c.DrawBarcode(labelBox(i), 0, code.geometry, QStringLiteral("Arial"));
    }
    return WritePdf(c.TakeDocument(), path, error);
}

// The floor: zint's own vector output, its rectangles and text drawn as they are.
void labelsFloor(const QString &path)
{
    constexpr int dpi = 1200;
    QPdfWriter w(path);
    w.setResolution(dpi);
    w.setPageLayout(
        QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(), QPageLayout::Inch));
    QPainter p(&w);
    QFont f = ReportFont(QStringLiteral("Arial"), 8);
    f.setPointSizeF(8.0 * dpi / w.logicalDpiY());
    p.setFont(f);
    // Bars are filled without an outline, which would widen them. The pen is switched on for the
    // text of each label and off again before the next one's bars.
    p.setPen(Qt::NoPen);
    QList<QRectF> bars; // one call for the bars of a label, as the canvas draws them
    for (int i = 0; i < Labels; ++i) {
        if (i > 0 && i % LabelsPerPage == 0)
            w.newPage();
        zint_symbol *sym = ZBarcode_Create();
        sym->symbology = BARCODE_CODE128;
        const QByteArray data = labelText(i).toUtf8();
        ZBarcode_Encode(sym, reinterpret_cast<const unsigned char *>(data.constData()), int(data.size()));
        ZBarcode_Buffer_Vector(sym, 0);
        const QRectF box = labelBox(i);
        // Stretches zint's drawing to fill the label box, with a separate factor for each
        // direction: the box is 2.4 * 1200 = 2880 units wide, divided by the width of the symbol.
        const double sx = box.width() * dpi / sym->vector->width;
        const double sy = box.height() * dpi / sym->vector->height;
        p.setBrush(Qt::black);
        // Emptied for each label, as the list is shared between them; otherwise earlier bars would
        // be drawn again.
        bars.clear();
        for (const zint_vector_rect *r = sym->vector->rectangles; r; r = r->next)
            bars.append(QRectF(box.left() * dpi + r->x * sx, box.top() * dpi + r->y * sy, r->width * sx,
                               r->height * sy));
        p.drawRects(bars.constData(), int(bars.size()));
        p.setPen(Qt::black);
        for (const zint_vector_string *t = sym->vector->strings; t; t = t->next)
            p.drawText(QPointF(box.left() * dpi + t->x * sx, box.top() * dpi + t->y * sy),
                       QString::fromUtf8(reinterpret_cast<const char *>(t->text)));
        p.setPen(Qt::NoPen);
        // Frees the symbol together with its vector lists, so this comes after the last use of the
        // rectangles and strings.
        ZBarcode_Delete(sym);
    }
}
} // namespace

int main(int argc, char **argv)
{
    // Set before QGuiApplication is constructed, which is when the platform plugin is chosen; it
    // lets the program run without a display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir tmp;

    // Positions for the floor come from one layout made beforehand.
    const TReportDocument reference = layOut();
    // -1 marks that no round has been timed yet; the first round's time replaces it and later
    // rounds keep the smaller one.
    qint64 best = -1, bestFloor = -1;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer t;
        t.start();
        floorPdf(reference, tmp.filePath(QStringLiteral("floor.pdf")));
        const qint64 f = t.nsecsElapsed();
        t.restart();
        // Laid out afresh inside the measure, so the report's time holds both layout and PDF
        // writing, while the floor draws from positions already worked out.
        const TReportDocument doc = layOut();
        QString error;
        if (!WritePdf(doc, tmp.filePath(QStringLiteral("report.pdf")), &error)) {
            out << "print_bench: " << error << "\n";
            return 1;
        }
        const qint64 e = t.nsecsElapsed();
        bestFloor = bestFloor < 0 ? f : qMin(bestFloor, f);
        best = best < 0 ? e : qMin(best, e);
    }
    out << "rows: " << Rows << ", pages: " << reference.pages.size() << "\n";
    out << "floor (bare QPainter on QPdfWriter): " << bestFloor / 1e6 << " ms\n";
    out << "page canvas to PDF: " << best / 1e6 << " ms\n";
    out << "ratio report/floor: " << QString::number(double(best) / bestFloor, 'f', 2) << " (goal <= 1.5)\n";

    qint64 bestLabels = -1, bestLabelFloor = -1;
    // Same scheme as above: floor and canvas take turns in each of three rounds, and the fastest
    // of each is kept.
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer t;
        t.start();
        labelsFloor(tmp.filePath(QStringLiteral("labels-floor.pdf")));
        const qint64 f = t.nsecsElapsed();
        t.restart();
        QString error;
        if (!labelsWithCanvas(tmp.filePath(QStringLiteral("labels.pdf")), &error)) {
            out << "print_bench: " << error << "\n";
            return 1;
        }
        const qint64 e = t.nsecsElapsed();
        bestLabelFloor = bestLabelFloor < 0 ? f : qMin(bestLabelFloor, f);
        bestLabels = bestLabels < 0 ? e : qMin(bestLabels, e);
    }
    out << "labels: " << Labels << " Code 128 with text\n";
    out << "floor (zint vectors, bare QPainter): " << bestLabelFloor / 1e6 << " ms\n";
    out << "labels on the page canvas to PDF: " << bestLabels / 1e6 << " ms\n";
    // The cast makes this a floating-point division; two whole nanosecond counts would give a
    // whole number and lose the fraction.
    out << "ratio labels/floor: " << QString::number(double(bestLabels) / bestLabelFloor, 'f', 2)
        << " (goal <= 1.5)\n";
    return 0;
}
