/*
 * Turns label settings and report rows into a finished print document. RunLabels opens a page
 * canvas, takes from LabelSequence which rows go to which position on which sheet, and has one
 * TLabelPainter draw each label at the point LabelOrigin gives. Within a label the header/footer
 * comes first, then the body, which moves a running y position down line by line, then the logo.
 * Barcodes are only queued while labels are drawn, so they must be flushed before each new page
 * and before the document ends. ValidateLabelSheet is separate: RunLabels does not call it.
 * Lengths are in inches, with y growing downwards.
 */
#include "LabelRun.h"

#include "Barcode.h"
#include "LabelRec.h"
#include "PageCanvas.h"
#include "ReportRender.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <cmath>
#include <thread>
#include <vector>

namespace {

// A layout entry with this name stands for a blank instead of a field; indexOf turns it into -10
// and valueOf turns that into one space.
const QString Space = QStringLiteral("$SPACE");
const QString Marker = QStringLiteral("<$FIELD:");
const QString MarkerEnd = QStringLiteral("$>");

// A leading plus marks an entry that continues the line of the entry before it.
bool isInline(const QString &e)
{
    return e.startsWith(QLatin1Char('+'));
}

// Drops two characters, the plus and the one after it, without looking at the second.
QString bare(const QString &e)
{
    return isInline(e) ? e.mid(2) : e;
}

TPrintJustify justifyOf(QChar j)
{
    return j == QLatin1Char('C') ? pjCenter : j == QLatin1Char('R') ? pjRight : pjLeft;
}

// Sets all four styles, on or off, which is why body can call it to undo the extra styles of a
// single field.
void applyStyle(TPageCanvas &c, int style)
{
    c.SetBold(style & fsBold);
    c.SetItalic(style & fsItalic);
    c.SetUnderline(style & fsUnderline);
    c.SetStrikeOut(style & fsStrikeOut);
}

// One label being drawn: positions in label coordinates, y the top of the
// next line.
class TLabelPainter {
public:
    // Keeps references to the settings, rows, canvas and note callback, so all four must outlive
    // the painter.
    TLabelPainter(const TLabelSettings &s, const TReportRows &rows, TPageCanvas &c,
                  const std::function<void(const QString &)> &note)
        : S(s), Rows(rows), C(c), Note(note)
    {
        // A temporary record serves only to decode FieldAttr. The resulting lists run parallel to
        // S.Included, while Columns below runs parallel to S.AllFields and holds a negative number
        // for a field the rows lack.
        TLabelRec attrs;
        attrs.FieldAttr = s.FieldAttr;
        for (int i = 0; i < s.Included.size(); ++i)
            Just << attrs.GetFieldJust(i), Bold << (attrs.GetFieldBold(i) == QLatin1Char('B')),
                Italic << (attrs.GetFieldItalic(i) == QLatin1Char('I')),
                Under << (attrs.GetFieldUnderline(i) == QLatin1Char('U'));
        for (const QString &f : s.AllFields)
            Columns << rows.column(f);
        // BarIndex is a position in AllFields; it is -1 both when no barcode is chosen and when
        // the chosen field is not in the list.
        BarIndex = s.BarField.isEmpty() || s.BarField == QLatin1String("NONE")
                       ? -1
                       : s.AllFields.indexOf(s.BarField);
    }

    // Encodes the barcodes of every row beforehand, on several threads.
    void EncodeBarcodes()
    {
        if (BarIndex < 0 || BarIndex >= Columns.size() || Columns[BarIndex] < 0)
            return;
        const int col = Columns[BarIndex];
        QStringList values;
        QSet<QString> seen;
        // Repeated values are encoded once, and rows too short to have the column are passed over.
        for (const QStringList &r : Rows.rows)
            if (col < r.size() && !r[col].isEmpty() && !seen.contains(r[col])) {
                seen.insert(r[col]);
                values << r[col];
            }
        const int rotation = BarcodeRotationDegrees(S.BarRotation);
        // Sized before the threads start, so each one writes its own elements and the vector never
        // moves; no lock is needed.
        std::vector<TBarcodeResult> codes(size_t(values.size()));
        // Below 256 distinct values the work stays on the calling thread. Above that the hardware
        // count is held between 1 and 8, which also covers a reported count of 0.
        const int threads =
            values.size() < 256 ? 1 : int(qBound(1u, std::thread::hardware_concurrency(), 8u));
        // Each thread takes every threads-th value: with 4 threads, thread 1 encodes values 1, 5,
        // 9 and so on. MakeBarcode therefore runs on several threads at once and must stay free of
        // unguarded shared state.
        const auto encode = [&](int t) {
            for (qsizetype i = t; i < values.size(); i += threads)
                codes[size_t(i)] = MakeBarcode(S.BarType, values[i], S.BarReadable, rotation);
        };
        std::vector<std::thread> pool;
        for (int t = 1; t < threads; ++t)
            pool.emplace_back(encode, t);
        // The calling thread does share 0 itself, so the pool holds one thread fewer than the
        // count.
        encode(0);
        // The join must come before the results are moved and before the locals the threads refer
        // to go out of scope.
        for (std::thread &t : pool)
            t.join();
        Codes.reserve(values.size());
        for (qsizetype i = 0; i < values.size(); ++i)
            Codes.insert(values[i], std::move(codes[size_t(i)]));
    }

    // Draws one label with its top left corner at origin. An empty row list still gives
    // header/footer and logo, with row -1, for which field values come back empty.
    void Label(QPointF origin, const QList<int> &rows)
    {
        O = origin;
        const int first = rows.isEmpty() ? -1 : rows.first();
        headerFooter(first);
        if (S.LabelW > S.BodyL && S.LabelH > S.BodyT)
            for (int k = 0; k < rows.size(); ++k) {
                // Further records on the same label carry on below the last one after half a line
                // of space.
                if (k > 0)
                    Y += lineHeight() / 2;
                body(k == 0, rows[k]);
            }
        if (!S.Logo.isNull() && S.LabelW > S.LogoL && S.LabelH > S.LogoT) {
            // The logo is drawn at its natural size: 192 pixels at 96 per inch gives 2 inches.
            const double w = S.Logo.width() / S.PixelsPerInch, h = S.Logo.height() / S.PixelsPerInch;
            C.StretchDraw(QRectF(O.x() + S.LogoL, O.y() + S.LogoT, w, h), S.Logo);
        }
    }

    // The barcodes of the page after its text: the text of every label in
    // one font, then the bars with theirs, instead of a font change for
    // each label's barcode.
    void FlushBarcodes()
    {
        for (const TPendingBarcode &b : Pending)
            C.DrawBarcode(b.box, b.rotation, b.geometry, S.BarFont);
        // Without this the same bars would be drawn again on the next page.
        Pending.clear();
    }

private:
    struct TPendingBarcode {
        QRectF box;
        int rotation;
        TBarcodeGeometry geometry;
    };
    QList<TPendingBarcode> Pending;
    const TLabelSettings &S;
    const TReportRows &Rows;
    TPageCanvas &C;
    const std::function<void(const QString &)> &Note;
    QList<QChar> Just;
    QList<bool> Bold, Italic, Under;
    QList<int> Columns;
    int BarIndex = -1;
    QHash<QString, TBarcodeResult> Codes; // by value, as the settings draw them
    QPointF O;
    double Y = 0;
    int Row = -1;

    double lineHeight() const { return C.LineHeight(); }
    // The left body margin is taken off both sides: a 4 inch label with a 0.25 margin leaves 3.5.
    double avail() const { return S.LabelW - 2 * S.BodyL; }
    // The small tolerance keeps a last line that fits exactly from being lost to rounding in the
    // running sum.
    bool lineFits() const { return Y + lineHeight() <= S.LabelH + 1e-9; }

    // A missing row, field, column or cell gives an empty string, so callers need no checks of
    // their own.
    QString valueOf(int idx) const
    {
        if (idx == -10)
            return QStringLiteral(" ");
        if (Row < 0 || idx < 0 || idx >= Columns.size() || Columns[idx] < 0)
            return QString();
        const QStringList &r = Rows.rows[Row];
        return Columns[idx] < r.size() ? r[Columns[idx]] : QString();
    }
    QString columnValue(const QString &name) const
    {
        const int c = Rows.column(name);
        if (Row < 0 || c < 0)
            return QString();
        return Rows.rows[Row].value(c);
    }
    int indexOf(const QString &entry) const
    {
        const QString name = bare(entry);
        return name == Space ? -10 : int(S.AllFields.indexOf(name));
    }
    QChar kindOf(int idx) const { return idx >= 0 && idx < S.Kinds.size() ? S.Kinds[idx] : QLatin1Char('T'); }

    // Y is the top of the line, so the font's ascent is added to reach the baseline. Blank text
    // draws nothing but still uses up its line.
    void printAt(double x, const QString &text)
    {
        if (!text.trimmed().isEmpty())
            C.PrintXY(O.x() + x, O.y() + Y + C.FontAscent(), text);
        Y += lineHeight();
    }
    // With 3.5 inches available and text 1.5 wide, centring shifts by 1.0 and right justification
    // by 2.0. Anything as wide as the space starts at the left margin.
    double offsetFor(int entry, double w) const
    {
        const QChar j = entry < Just.size() ? Just[entry] : QLatin1Char('L');
        if (j == QLatin1Char('L') || avail() <= w)
            return 0;
        return j == QLatin1Char('C') ? (avail() - w) / 2 : avail() - w;
    }

public:
    void Outline(QPointF origin)
    {
        O = origin;
        C.SetPen(QColor(160, 160, 160));
        const QRectF r(O, QSizeF(S.LabelW, S.LabelH));
        if (S.Shape == 2) {
            C.Ellipse(r.left(), r.top(), r.right(), r.bottom());
        } else if (S.Shape == 1) {
            C.Rectangle(r.left(), r.top(), r.right(), r.bottom());
        } else {
            // Corners rounded by a 0.2 inch ellipse.
            const double d = qMin(0.2, qMin(r.width(), r.height()) / 2), h = d / 2;
            C.Line(r.left() + h, r.top(), r.right() - h, r.top());
            C.Line(r.left() + h, r.bottom(), r.right() - h, r.bottom());
            C.Line(r.left(), r.top() + h, r.left(), r.bottom() - h);
            C.Line(r.right(), r.top() + h, r.right(), r.bottom() - h);
            const int steps = 6;
            const QPointF centres[4] = {{r.left() + h, r.top() + h},
                                        {r.right() - h, r.top() + h},
                                        {r.right() - h, r.bottom() - h},
                                        {r.left() + h, r.bottom() - h}};
            // Corners go clockwise from the top left. With y pointing down, the angles from 180 to
            // 270 degrees bend round that first corner; each quarter is drawn as six chords of 15
            // degrees.
            for (int q = 0; q < 4; ++q) {
                const double a0 = M_PI + q * M_PI / 2;
                for (int i = 0; i < steps; ++i) {
                    const double a = a0 + i * M_PI / 2 / steps, b = a0 + (i + 1) * M_PI / 2 / steps;
                    C.Line(centres[q].x() + h * std::cos(a), centres[q].y() + h * std::sin(a),
                           centres[q].x() + h * std::cos(b), centres[q].y() + h * std::sin(b));
                }
            }
        }
        // Puts the pen back so the grey does not carry over into later drawing.
        C.SetPen(Qt::black);
    }

private:
    void headerFooter(int row)
    {
        Row = row;
        if (S.HFText.isEmpty())
            return;
        C.SetFont(S.HFFontName, S.HFFontSize > 0 ? S.HFFontSize : 8);
        applyStyle(C, S.HFFontStyle);
        C.SetFontColor(S.HFFontColor);
        Y = S.HFT;
        // Only the left offset is taken off, so header text may run up to the label's right edge.
        const double width = S.LabelW - S.HFL;
        for (const QString &line : S.HFText)
            for (const QString &l :
                 ExpandHeaderLine(line, [&](const QString &n) { return columnValue(n); })) {
                // The first line that does not fit ends the header/footer; later lines are
                // dropped.
                if (!lineFits())
                    return;
                printAt(S.HFL, C.Truncate(l, width));
            }
    }

    void body(bool first, int row)
    {
        Row = row;
        C.SetFont(S.FontName, S.FontSize > 0 ? S.FontSize : 10);
        applyStyle(C, S.FontStyle);
        C.SetFontColor(S.FontColor);
        // Only the first record starts at the top margin; for the others Y has already been moved
        // on by Label.
        if (first)
            Y = S.BodyT;
        for (int i = 0; i < S.Included.size(); ++i) {
            if (!lineFits())
                break;
            const QString &entry = S.Included[i];
            if (isInline(entry))
                continue; // joined to a line before, or after a barcode, memo or picture: nothing
            const int idx = indexOf(entry);
            // Field attributes add to the body style and never take from it; applyStyle at the end
            // of the pass removes them before the next field.
            if (i < Bold.size()) {
                if (Bold[i])
                    C.SetBold(true);
                if (Italic[i])
                    C.SetItalic(true);
                if (Under[i])
                    C.SetUnderline(true);
            }
            // The barcode test comes before the field kinds, so a memo field chosen for the
            // barcode is drawn as bars. The check for idx >= 0 matters because an unknown field
            // and an absent barcode are both -1.
            if (idx >= 0 && idx == BarIndex)
                barcode(i, idx);
            else if (kindOf(idx) == QLatin1Char('M') && idx >= 0)
                memo(i, idx);
            else if (kindOf(idx) == QLatin1Char('G') && idx >= 0)
                picture(i, idx);
            else
                text(i, idx);
            applyStyle(C, S.FontStyle);
        }
    }

    // Wraps text between the body margins and prints as many lines as still fit, dropping the
    // rest. Y is moved by the printed line count here, as the canvas keeps its own position in
    // YPos.
    void printMemo(const QString &text, int entry)
    {
        TMemoBuf m;
        m.SetText(text);
        m.PrintStart = O.x() + S.BodyL;
        m.PrintEnd = O.x() + S.LabelW - S.BodyL;
        m.Justify = justifyOf(entry < Just.size() ? Just[entry] : QLatin1Char('L'));
        // With a 1.0 inch label, Y at 0.4 and lines of 0.15, four lines are left; the tolerance
        // stops 3.9999 from being cut to three.
        const int left = qMax(0, int(std::floor((S.LabelH - Y) / lineHeight() + 1e-9)));
        const int lines = qMin(m.MemoLinesLeft(C), left);
        if (lines <= 0)
            return;
        C.YPos = O.y() + Y + C.FontAscent();
        m.PrintMemo(C, lines);
        Y += lines * lineHeight();
    }

    void memo(int entry, int idx)
    {
        const QString v = valueOf(idx);
        if (v.trimmed().isEmpty() && S.SkipBlank)
            return;
        printMemo(v, entry);
    }

    void text(int entry, int idx)
    {
        QString line = valueOf(idx);
        QString prev = line;
        // Gathers the inline entries that directly follow; body skips them when it reaches them.
        for (int j = entry + 1; j < S.Included.size() && isInline(S.Included[j]); ++j) {
            const QString name = bare(S.Included[j]);
            QString piece;
            if (name == Space)
                piece = QStringLiteral(" ");
            else if (!S.AllFields.contains(name))
                continue;
            else
                piece = valueOf(int(S.AllFields.indexOf(name)));
            // A separating space is added only after a piece that was not empty. Values Ann,
            // empty, Lee give "Ann " and then "Ann Lee", with one space rather than two.
            if (!prev.isEmpty())
                line += QLatin1Char(' ');
            line += piece;
            prev = piece;
        }
        const QString shown = C.Truncate(line, avail());
        // Tests for empty, not blank, so a line made of a space entry is kept even when blank
        // lines are skipped.
        if (shown.isEmpty() && S.SkipBlank)
            return;
        // One-line fields are cut to the width and justified here. A blank line also goes this
        // way, since printAt moves Y down for it.
        if (S.NoWrap || line.trimmed().isEmpty()) {
            printAt(S.BodyL + offsetFor(entry, C.TextWidth(shown)), shown);
            return;
        }
        QString full = line;
        // Puts each word on a line of its own; NoWrap has already returned by now and so takes
        // precedence.
        if (S.SpaceNewLine)
            full.replace(QLatin1Char(' '), QLatin1Char('\n'));
        printMemo(full, entry);
    }

    QString picturePath(int idx) const
    {
        const QString v = valueOf(idx).trimmed();
        if (v.isEmpty()) {
            // With no picture stored, the cover named after the row's ISBN is tried, and only in
            // the cover folder.
            const QString isbn = S.IsbnField.isEmpty() ? QString() : columnValue(S.IsbnField).trimmed();
            if (isbn.isEmpty() || S.CoverFolder.isEmpty())
                return QString();
            return ResolvePicturePath(isbn + QStringLiteral(".jpg"), {S.CoverFolder});
        }
        // Only inside the library's picture folders.
        QString p = ResolvePicturePath(v, S.PictureFolders);
        // A stored path that does not resolve is tried again by its file name alone, in the same
        // folders.
        if (p.isEmpty())
            p = ResolvePicturePath(QFileInfo(v).fileName(), S.PictureFolders);
        return p;
    }

    // A picture that cannot be found or loaded takes no space at all: the return comes before Y
    // moves.
    void picture(int entry, int idx)
    {
        const QString path = picturePath(idx);
        QImage img;
        if (path.isEmpty() || !img.load(path))
            return;
        const double gap = lineHeight() / 2;
        Y += gap;
        double w = img.width() / S.PixelsPerInch, h = img.height() / S.PixelsPerInch;
        const double ratio = img.width() > 0 ? double(img.height()) / img.width() : 0;
        if (S.PictureWidth > 0)
            w = S.PictureWidth, h = w * ratio;
        if (w > avail())
            w = avail(), h = avail() * ratio;
        // The height limit is applied last because the width steps above change the height. An
        // image of ratio 1.5 at width 2 is 3 high; on a 2 inch label with Y at 0.4 it is cut to
        // 1.5 high and, to keep its shape, 1.0 wide.
        if (h > S.LabelH - Y - 0.1) {
            h = qMax(0.0, S.LabelH - Y - 0.1);
            w = ratio > 0 ? h / ratio : 0;
        }
        if (w > 0 && h > 0)
            C.StretchDraw(QRectF(O.x() + S.BodyL + offsetFor(entry, w), O.y() + Y, w, h), img);
        Y += h + gap;
    }

    void barcode(int entry, int idx)
    {
        const QString value = valueOf(idx);
        if (value.isEmpty())
            return;
        bool textOff = false;
        const double top = Y;
        // Placed at x 0 for now; the justification needs the final width, which is settled further
        // down.
        QRectF box = LabelBarcodeBox(S, 0, top, avail(), S.LabelH - top - 0.05, &textOff);
        const int rotation = BarcodeRotationDegrees(S.BarRotation);
        const bool readable = S.BarReadable && !textOff;
        // The prepared codes were made with the BarReadable setting. When a low box turns the text
        // off, the symbol is encoded afresh without it. A quick preview has no prepared codes and
        // encodes here as well.
        const auto known = readable == S.BarReadable ? Codes.constFind(value) : Codes.constEnd();
        const TBarcodeResult code =
            known != Codes.constEnd() ? *known : MakeBarcode(S.BarType, value, readable, rotation);
        // A value that cannot be encoded is reported through Note and leaves no gap on the label.
        if (!code.ok()) {
            if (Note)
                Note(code.error);
            return;
        }
        if (box.width() <= 0 || box.height() <= 0)
            return;
        // Across the page the symbol takes what the box draws at screen
        // resolution: whole pixels per module, so the justification places
        // the bars themselves, not the box around them.
        const double modules = code.geometry.size.width();
        if (rotation % 180 == 0 && modules > 0) {
            // A 1.5 inch box at 96 pixels per inch is 144 pixels; for 95 modules that is one whole
            // pixel each, so the box narrows to 95 / 96 inch. Below one pixel per module the width
            // is left as it was.
            const double perModule = std::floor(box.width() * S.PixelsPerInch / modules);
            if (perModule >= 1)
                box.setWidth(perModule * modules / S.PixelsPerInch);
        }
        box.moveLeft(S.BodyL + offsetFor(entry, box.width()));
        // Stored in page coordinates, because O will belong to another label by the time the queue
        // is drawn.
        Pending.append({box.translated(O), rotation, code.geometry});
        Y = top + box.height() + 0.05;
    }
};

} // namespace

// Returns the message for the first rule broken, or an empty string when the sheet can be laid
// out.
QString ValidateLabelSheet(const TLabelSettings &s)
{
    if (s.Across < 1 || s.Down < 1)
        return QStringLiteral(
            "ERROR! The number of labels across and down must be at least 1 (see Label Type "
            "tab).");
    if (s.LabelW <= 0 || s.LabelH <= 0)
        return QStringLiteral("ERROR! Label width and height must be greater than 0 (see Label Type tab).");
    // Pitch only counts where there is a second label to step to, so a single column or row may
    // leave it at 0.
    if ((s.Across > 1 && s.PitchW <= 0) || (s.Down > 1 && s.PitchH <= 0))
        return QStringLiteral("ERROR! Label pitch must be greater than 0 (see Label Type tab).");
    if (s.Left < 0 || s.Top < 0)
        return QStringLiteral("ERROR! Page margins cannot be negative (see Label Type tab).");
    if (s.LabelW - 2 * s.BodyL <= 0)
        return QStringLiteral("Error! Body Text Left Margin too large (see Body tab).");
    if (s.BodyT >= s.LabelH)
        return QStringLiteral("Error! Body Text Top Margin too large (see Body tab).");
    return QString();
}

// Lays the rows out in printing order. With 3 rows, start label 29, 2 copies, one record per label
// and 30 per sheet, row 0 fills positions 29 and 30, then rows 1 and 2 take positions 1 to 4 of
// sheet 2. With no rows there is still one empty slot per copy.
QList<TLabelSlot> LabelSequence(int rowCount, int startLabel, int copies, int recPerLabel, bool oneRecord,
                                int perSheet)
{
    QList<TLabelSlot> out;
    if (perSheet < 1)
        return out;
    copies = qMax(1, copies);
    recPerLabel = qMax(1, recPerLabel);
    startLabel = qMax(1, startLabel);
    int sheet = 1, position = startLabel;
    if (position > perSheet) // a start label past the first sheet leaves it empty; the next starts at 1
        position = 1, sheet = 2;
    int cursor = 0, copy = 0;
    for (;;) {
        // Rows used up by a copy that went on from the last row: no empty label.
        if (rowCount > 0 && cursor >= rowCount)
            break;
        TLabelSlot slot{sheet, position, {}};
        int n = recPerLabel;
        while (cursor < rowCount && n > 0) {
            slot.rows << cursor;
            --n;
            // The cursor stops on the last row taken instead of moving past it. With one record
            // per label this is what makes the next copy repeat the same row; the step after the
            // last copy moves on.
            if (n > 0)
                ++cursor;
        }
        out << slot;
        if (++position > perSheet)
            position = 1, ++sheet;
        ++copy;
        if (copy < copies)
            continue;
        // Ends after the copies of the first label, whatever rows remain.
        if (oneRecord)
            break;
        ++cursor;
        copy = 0;
        if (cursor >= rowCount)
            break;
    }
    return out;
}

// Positions count from 1, left to right and then down: with 3 across, position 5 is the second
// row's second label.
QPointF LabelOrigin(const TLabelSettings &s, int position)
{
    const int across = qMax(1, s.Across);
    const int r = (position - 1) / across, c = (position - 1) % across;
    return {s.Left + c * s.PitchW, s.Top + r * s.PitchH};
}

// Fits the symbol's nominal box into the space left. Too much width is just cut, but too much
// height also sets textOff, giving the readable text's room to the bars.
QRectF LabelBarcodeBox(const TLabelSettings &s, double x, double y, double avail, double maxHeight,
                       bool *textOff)
{
    const int rotation = BarcodeRotationDegrees(s.BarRotation);
    QRectF box = PlaceBarcode(QPointF(x, y), s.BarSize, rotation, s.PixelsPerInch);
    if (box.width() > avail)
        box.setWidth(qMax(0.0, avail));
    *textOff = false;
    if (box.height() > maxHeight) {
        box.setHeight(qMax(0.0, maxHeight));
        *textOff = true;
    }
    return box;
}

// Replaces the first field marker in the line. A colon after the field name asks for one word per
// line: "By " before the marker and the value "Ann Lee" give "By Ann" and "Lee", with any text
// after the marker on the last line. A line without a complete marker comes back unchanged.
QStringList ExpandHeaderLine(const QString &line, const std::function<QString(const QString &)> &value)
{
    const int m = int(line.indexOf(Marker));
    const int e = int(line.indexOf(MarkerEnd));
    if (m < 0 || e < 0 || e < m + Marker.size())
        return {line};
    QString before = line.left(m);
    const QString after = line.mid(e + MarkerEnd.size());
    const QString inner = line.mid(m + Marker.size(), e - m - Marker.size());
    const int colon = int(inner.indexOf(QLatin1Char(':')));
    const bool words = colon >= 0;
    const QString name = words ? inner.left(colon) : inner;
    QString v = name.isEmpty() ? QString() : value(name);
    QStringList out;
    if (words) {
        int b;
        while ((b = int(v.indexOf(QLatin1Char(' ')))) >= 0) {
            out << before + v.left(b);
            // The leading text belongs to the first word only.
            before.clear();
            v = v.mid(b + 1);
        }
    }
    out << before + v + after;
    return out;
}

// Finds markers by the same rule as ExpandHeaderLine, so at most one name comes from each line.
// Anything from the colon on is cut off, and repeated names are kept.
QStringList HeaderFooterFields(const QStringList &lines)
{
    QStringList out;
    for (const QString &line : lines) {
        const int m = int(line.indexOf(Marker));
        const int e = int(line.indexOf(MarkerEnd));
        if (m < 0 || e < m + Marker.size())
            continue;
        QString inner = line.mid(m + Marker.size(), e - m - Marker.size());
        const int colon = int(inner.indexOf(QLatin1Char(':')));
        if (colon >= 0)
            inner.truncate(colon);
        if (!inner.isEmpty())
            out << inner;
    }
    return out;
}

TReportDocument RunLabels(const TLabelSettings &s, const TReportRows &rows,
                          const std::function<void(const QString &)> &note)
{
    TPageCanvas c;
    c.SetPaper(s.Paper, s.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait, s.CustomSize);
    // Label positions are measured from the paper's edge, so the canvas must not add margins of
    // its own.
    c.SetMargins(0, 0, 0, 0);
    if (s.QuickPreview)
        c.SetPageRange(1, 1);
    c.BeginDoc(QStringLiteral("Labels"));
    const int perSheet = s.Across * s.Down;
    TLabelPainter painter(s, rows, c, note);
    // Quick previews stop after page 1, so encoding the whole row set beforehand would be wasted;
    // barcode encodes what it needs.
    if (!s.QuickPreview)
        painter.EncodeBarcodes();
    // Outlines cover every position on the sheet, used or not, and are drawn before the labels so
    // that the contents lie on top.
    const auto outlines = [&] {
        if (s.Outlines)
            for (int p = 1; p <= perSheet; ++p)
                painter.Outline(LabelOrigin(s, p));
    };
    outlines();
    int sheet = 1;
    for (const TLabelSlot &slot :
         LabelSequence(int(rows.rows.size()), s.StartLabel, s.Copies, s.RecPerLabel, s.OneRecord, perSheet)) {
        // The queue is emptied before NewPage because its boxes belong to the page being left.
        // This also produces the empty first sheet when the start label lies beyond it.
        while (sheet < slot.sheet) {
            painter.FlushBarcodes();
            c.NewPage();
            ++sheet;
            outlines();
        }
        if (s.QuickPreview && c.PastLastPage())
            break;
        painter.Label(LabelOrigin(s, slot.position), slot.rows);
    }
    // The last sheet has no page change after it, so its barcodes are drawn here.
    painter.FlushBarcodes();
    c.EndDoc();
    return c.TakeDocument();
}
