/*
 * Lays out text, shapes, pictures and barcodes in inches and records them as operations of a
 * TReportDocument; nothing is drawn here. The text methods come down to PrintLeft, which measures
 * the text, moves the cursor and passes an operation to add for the open page. Widths and line
 * heights come from metrics at 1200 dots per inch, held in a cache that all canvases share, so
 * line breaks do not depend on the output device. TMemoBuf wraps long texts with those widths and
 * keeps the offset where printing goes on. BeginDoc opens the first page, NewPage closes one page
 * and opens the next, and EndDoc or TakeDocument finishes the document.
 */
#include "PageCanvas.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <cmath>
#include <utility>

namespace {
constexpr double RefDpi = 1200;

// A paint device of the reference resolution for the font metrics.
const QImage &referenceDevice()
{
    // One pixel is enough, since the metrics take just the resolution from it. QImage keeps that
    // per metre: 1200 / 0.0254 gives 47244.
    static const QImage img = [] {
        QImage i(1, 1, QImage::Format_RGB32);
        const int dpm = qRound(RefDpi / 0.0254);
        i.setDotsPerMeterX(dpm);
        i.setDotsPerMeterY(dpm);
        return i;
    }();
    return img;
}

// A font's metrics and the widths of the short texts measured with it:
// reports print the same values and words over and over.
struct TFontMeasure {
    explicit TFontMeasure(const QFont &font) : metrics(font, &referenceDevice()) {}
    QFontMetricsF metrics;
    QHash<QString, double> widths;
};

// Looks for the font among four recent ones first, then in the hash by its key. A measure is
// allocated once and not freed, so the pointers in recent and the returned reference stay valid
// when the hash grows.
TFontMeasure &measureOf(const QFont &font)
{
    static QHash<QString, TFontMeasure *> cache;
    // The canvas asks for a few fonts by turns (a label's header and body,
    // a report's bold and plain rows): the last ones are kept at hand, as
    // a font's key costs more than comparing fonts.
    struct Recent {
        QFont font;
        TFontMeasure *measure = nullptr;
    };
    static Recent recent[4];
    // Used entries are packed at the front, so the first one without a measure ends the search.
    for (int i = 0; i < 4 && recent[i].measure; ++i)
        if (recent[i].font == font) {
            if (i > 0)
                std::swap(recent[i], recent[0]);
            return *recent[0].measure;
        }
    const QString key = font.key();
    auto it = cache.constFind(key);
    if (it == cache.constEnd())
        it = cache.insert(key, new TFontMeasure(font));
    // Moves the list down by one place. The font that falls off the end keeps its measure in
    // cache.
    for (int i = 3; i > 0; --i)
        recent[i] = recent[i - 1];
    recent[0] = {font, *it};
    return **it;
}

const QFontMetricsF &metrics(const QFont &font)
{
    return measureOf(font).metrics;
}

// Space and tab part words here; a no-break space stays inside its word, and NextLine tests line
// breaks separately.
bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}
} // namespace

// An empty name falls back to Arial, a size of zero or less to 10 points.
QFont ReportFont(const QString &name, double pointSize)
{
    QFont f(name.isEmpty() ? QStringLiteral("Arial") : name);
    f.setPointSizeF(pointSize > 0 ? pointSize : 10);
    // Unhinted outlines scale with the resolution, so widths measured once
    // hold on every device.
    f.setHintingPreference(QFont::PreferNoHinting);
    // Without kerning a text is as wide as its parts together, which NextLine relies on when it
    // adds up words.
    f.setKerning(false);
    return f;
}

// The metrics count pixels at 1200 to the inch, so an advance of 600 becomes 0.5 inch.
double ReferenceTextWidth(const QFont &font, const QString &text)
{
    constexpr qsizetype Cached = 160; // longer texts are measured each time
    // Room for every value of a large report: the preview, the print and a
    // rerun of the same report measure the same texts again.
    constexpr qsizetype MaxEntries = 1 << 17;
    TFontMeasure &m = measureOf(font);
    if (text.size() > Cached)
        return m.metrics.horizontalAdvance(text) / RefDpi;
    if (const auto it = m.widths.constFind(text); it != m.widths.constEnd())
        return *it;
    // A full table is emptied as a whole. That costs new measuring but changes no result.
    if (m.widths.size() >= MaxEntries)
        m.widths.clear();
    const double w = m.metrics.horizontalAdvance(text) / RefDpi;
    m.widths.insert(text, w);
    return w;
}

QSizeF PaperSizeInches(TPaper paper, QSizeF customSize)
{
    switch (paper) {
    case TPaper::Letter:
        return {8.5, 11};
    case TPaper::Legal:
        return {8.5, 14};
    case TPaper::A4:
        return {210 / 25.4, 297 / 25.4};
    case TPaper::Envelope10:
        return {4.125, 9.5};
    case TPaper::Custom:
        break;
    }
    return customSize;
}

// The standard papers go by their own identifiers; a custom one is built from the stored size.
QPageSize TReportDocument::pageSize() const
{
    switch (paperKind) {
    case TPaper::Letter:
        return QPageSize(QPageSize::Letter);
    case TPaper::Legal:
        return QPageSize(QPageSize::Legal);
    case TPaper::A4:
        return QPageSize(QPageSize::A4);
    case TPaper::Envelope10:
        return QPageSize(QPageSize::Comm10E);
    case TPaper::Custom:
        break;
    }
    // paper is stored as oriented, while the page layout turns the page itself. A custom 4 x 6
    // landscape page is stored as 6 x 4 and must go back to 4 x 6 here, or it would be turned
    // twice. ExactMatch keeps the size from being replaced by a standard one close to it.
    const QSizeF portrait = orientation == QPageLayout::Landscape ? paper.transposed() : paper;
    return QPageSize(portrait, QPageSize::Inch, QString(), QPageSize::ExactMatch);
}

// --- memo buffer ---

void TMemoBuf::SetText(const QString &text)
{
    // Pos counts characters of the text without carriage returns, so an offset kept by a caller
    // belongs to this cleaned text and not to the one passed in.
    FText = text;
    FText.remove(u'\r');
    Pos = 0;
}

// White space includes line breaks here, so a text of two line breaks is empty although
// MemoLinesLeft still counts two lines.
bool TMemoBuf::Empty() const
{
    for (qsizetype i = qMax(0, Pos); i < FText.size(); ++i)
        if (!FText[i].isSpace())
            return false;
    return true;
}

// Returns one line without its line break and sets next, which must not be null. While pos lies
// before the end, next comes out greater than pos, and the loops in MemoLinesLeft and PrintMemo
// need that to finish.
QString TMemoBuf::NextLine(const TPageCanvas &c, int pos, int *next) const
{
    const double width = PrintEnd - PrintStart;
    const qsizetype n = FText.size();
    // Most lines fit whole: one measure then, where the line ends in a break
    // or in a word (trailing blanks at the end are left off below).
    qsizetype e = FText.indexOf(u'\n', pos);
    if (e < 0)
        e = n;
    // An empty line (e equals pos) and a last line with trailing blanks go to the word loop below.
    if (e > pos && (e < n || !isBlank(FText[e - 1]))) {
        const QString whole = FText.mid(pos, e - pos);
        // The small margin leaves lines of almost exactly the full width to the word loop, which
        // decides them by its own sum.
        if (c.TextWidth(whole) < width - 1e-6) {
            *next = int(e < n ? e + 1 : n);
            return whole;
        }
    }
    // Fonts are measured without kerning, so a line is as wide as its words
    // and blanks one after another: each is measured once.
    qsizetype i = pos;
    // Stays -1 until a word has fitted, which tells an overlong first word from an ordinary wrap.
    qsizetype lineEnd = -1; // end of the last word that fitted
    double used = 0;
    while (i < n && FText[i] != u'\n') {
        qsizetype j = i;
        while (j < n && isBlank(FText[j]))
            ++j;
        qsizetype k = j;
        while (k < n && !isBlank(FText[k]) && FText[k] != u'\n')
            ++k;
        if (k == j) { // blanks up to a line break or the end
            i = k;
            continue;
        }
        const double blanks = j > i ? c.TextWidth(FText.mid(i, j - i)) : 0;
        const double word = c.TextWidth(FText.mid(j, k - j));
        // With a width of 2 and three words of 0.8 parted by blanks of 0.1, used grows to 0.8 and
        // then 1.7; the third word would make 2.6, so the line ends after the second.
        if (used + blanks + word > width) {
            if (lineEnd < 0) {
                // A word wider than the line is cut at the last character that fits.
                qsizetype m = j + 1;
                // m starts one past the word's first character, so at least one character is taken
                // even when the width is zero. Leading blanks are measured too, as they are part
                // of the returned line.
                while (m < k && c.TextWidth(FText.mid(pos, m + 1 - pos)) <= width)
                    ++m;
                *next = int(m);
                return FText.mid(pos, m - pos);
            }
            break;
        }
        used += blanks + word;
        lineEnd = k;
        i = k;
    }
    if (i < n && FText[i] == u'\n') { // everything up to the line break fits
        *next = int(i + 1);
        return FText.mid(pos, i - pos);
    }
    // No word was found up to the end: the rest is blanks, or nothing, and is used up as one line.
    if (lineEnd < 0) {
        *next = int(n);
        return FText.mid(pos);
    }
    // The blanks after the break belong to neither line.
    qsizetype s = lineEnd;
    while (s < n && isBlank(FText[s]))
        ++s;
    *next = int(s);
    return FText.mid(pos, lineEnd - pos);
}

// Runs the same wrapping as PrintMemo without printing, so both agree as long as the font,
// PrintStart and PrintEnd stay the same. A line break at the very end adds no line: "a" and a
// break count as one.
int TMemoBuf::MemoLinesLeft(const TPageCanvas &c) const
{
    int lines = 0;
    int p = qMax(0, Pos);
    while (p < FText.size()) {
        int next = p;
        NextLine(c, p, &next);
        ++lines;
        p = next;
    }
    return lines;
}

// There is no page break in here: a caller compares MemoLinesLeft with the canvas's LinesLeft,
// passes the lines that fit, and calls again after NewPage. Pos is moved after each line and
// carries the rest over.
void TMemoBuf::PrintMemo(TPageCanvas &c, int lines)
{
    int printed = 0;
    Pos = qMax(0, Pos);
    while (Pos < FText.size() && (lines <= 0 || printed < lines)) {
        int next = Pos;
        const QString line = NextLine(c, Pos, &next);
        c.PrintJustify(line, PrintStart, PrintEnd, Justify);
        c.NewLine();
        Pos = next;
        ++printed;
    }
}

// --- canvas ---

TPageCanvas::TPageCanvas()
{
    // Gives the canvas valid font metrics from the start, since Home and LineHeight depend on
    // them.
    SetFont(QStringLiteral("Arial"), 10);
}

// While a document is open the new paper waits for the next BeginDoc, as a document has one size
// for all its pages. Otherwise it shows in PageWidth and PageHeight at once.
void TPageCanvas::SetPaper(TPaper paper, QPageLayout::Orientation orientation, QSizeF customSize)
{
    QSizeF s = PaperSizeInches(paper, customSize);
    if (orientation == QPageLayout::Landscape)
        s.transpose();
    FNextPaper = s;
    FNextKind = paper;
    FNextOrientation = orientation;
    if (!FInDoc) {
        FDoc.paper = s;
        FDoc.paperKind = paper;
        FDoc.orientation = orientation;
    }
}

void TPageCanvas::SetMargins(double left, double top, double right, double bottom)
{
    LeftMargin = left;
    TopMargin = top;
    RightMargin = right;
    BottomMargin = bottom;
}

// A first page below 1 becomes 1. A last page before the first keeps no page at all.
void TPageCanvas::SetPageRange(int first, int last)
{
    FFirstPage = qMax(1, first);
    FLastPage = last;
}

// The band and the cursor are set before the header runs, so the header prints from the top margin
// and the body goes on where it leaves the cursor.
void TPageCanvas::startPage()
{
    ++FCurrentPage;
    FDoc.pages.append(TReportPage());
    SectionTop = TopMargin;
    SectionBottom = PageHeight() - BottomMargin;
    Home();
    if (OnPrintHeader)
        OnPrintHeader(*this);
}

// Starts from an empty document but keeps the margins, fonts and tabs already set.
void TPageCanvas::BeginDoc(const QString &title)
{
    FDoc = TReportDocument();
    FDoc.title = title;
    FDoc.paper = FNextPaper;
    FDoc.paperKind = FNextKind;
    FDoc.orientation = FNextOrientation;
    FCurrentPage = 0;
    FInDoc = true;
    startPage();
}

// Call it between BeginDoc and EndDoc. The footer runs before the page is dropped or kept, so it
// still prints on the old page.
void TPageCanvas::NewPage()
{
    if (OnPrintFooter)
        OnPrintFooter(*this);
    // Pages outside the range are laid out for their positions only.
    if (FCurrentPage < FFirstPage || FCurrentPage > FLastPage)
        FDoc.pages.removeLast();
    startPage();
}

// FInDoc keeps a second call, such as the one in TakeDocument, from printing the footer again.
void TPageCanvas::EndDoc()
{
    if (!FInDoc)
        return;
    if (OnPrintFooter)
        OnPrintFooter(*this);
    if (FCurrentPage < FFirstPage || FCurrentPage > FLastPage)
        FDoc.pages.removeLast();
    FInDoc = false;
}

// Hands the document over and leaves an empty one of default Letter size behind; BeginDoc brings
// back the paper set by SetPaper.
TReportDocument TPageCanvas::TakeDocument()
{
    EndDoc();
    return std::exchange(FDoc, TReportDocument());
}

// Without a page the operation is dropped, for instance before BeginDoc or after EndDoc has
// removed an unwanted last page.
void TPageCanvas::add(TReportOp op)
{
    if (!FDoc.pages.isEmpty())
        FDoc.pages.last().ops.append(std::move(op));
}

// Must follow each change that alters the metrics. It also ends a line height set by hand.
void TPageCanvas::fontChanged()
{
    const QFontMetricsF &m = metrics(FFont);
    FAscent = m.ascent() / RefDpi;
    FDescent = m.descent() / RefDpi;
    FFontLineHeight = m.lineSpacing() / RefDpi;
    FLineHeight = -1;
}

void TPageCanvas::SetFont(const QString &name, double size)
{
    // The same name and size again give the same font: its styles are kept.
    if (FFontSet && name == FFontName && size == FFontSize) {
        FLineHeight = -1;
        return;
    }
    FFontSet = true;
    FFontName = name;
    FFontSize = size;
    // ReportFont returns a plain font, so the current styles are carried over to the new one.
    QFont f = ReportFont(name, size);
    f.setBold(FFont.bold());
    f.setItalic(FFont.italic());
    f.setUnderline(FFont.underline());
    f.setStrikeOut(FFont.strikeOut());
    FFont = f;
    fontChanged();
}

void TPageCanvas::SetBold(bool on)
{
    if (FFont.bold() == on) {
        FLineHeight = -1;
        return;
    }
    FFont.setBold(on);
    fontChanged();
}

void TPageCanvas::SetItalic(bool on)
{
    if (FFont.italic() == on) {
        FLineHeight = -1;
        return;
    }
    FFont.setItalic(on);
    fontChanged();
}

// Underlining changes no metrics, so nothing is measured again and a line height set by hand
// stays.
void TPageCanvas::SetUnderline(bool on)
{
    if (FFont.underline() == on)
        return;
    FFont.setUnderline(on);
}

void TPageCanvas::SetStrikeOut(bool on)
{
    if (FFont.strikeOut() == on)
        return;
    FFont.setStrikeOut(on);
}

double TPageCanvas::LineHeight() const
{
    return FLineHeight > 0 ? FLineHeight : FFontLineHeight;
}

double TPageCanvas::FontAscent() const
{
    return FAscent;
}

double TPageCanvas::FontDescent() const
{
    return FDescent;
}

double TPageCanvas::TextWidth(const QString &text) const
{
    return ReferenceTextWidth(FFont, text);
}

QString TPageCanvas::Truncate(const QString &text, double width) const
{
    QString s = text;
    while (!s.isEmpty() && TextWidth(s) >= width)
        s.chop(1);
    return s;
}

void TPageCanvas::Home()
{
    XPos = LeftMargin;
    // Puts the baseline so that LineTop equals SectionTop: the first line touches the top of the
    // band.
    YPos = SectionTop + LineHeight() - FontDescent();
    FTab = -1;
}

void TPageCanvas::NewLine()
{
    LineFeed();
    CR();
    FTab = -1;
}

// With LineTop at 10, the band's bottom at 10.5 and lines of 0.25 the result is 2. The tiny
// addition keeps a quotient just under a whole number from losing a line.
int TPageCanvas::LinesLeft() const
{
    const double lh = LineHeight();
    if (lh <= 0)
        return 0;
    // The current line counts when nothing is printed below its top yet.
    const double left = (SectionBottom - LineTop()) / lh;
    return qMax(0, int(std::floor(left + 1e-9)));
}

// Records the text with its baseline at YPos and leaves the cursor at its right end. An empty text
// just moves the cursor.
void TPageCanvas::PrintLeft(const QString &text, double x)
{
    if (text.isEmpty()) {
        XPos = x;
        return;
    }
    TTextOp op;
    op.pos = QPointF(x, YPos);
    op.text = text;
    op.font = FFont;
    op.color = FFontColor;
    op.ascent = FAscent;
    op.width = TextWidth(text);
    XPos = x + op.width;
    add(std::move(op));
}

void TPageCanvas::Print(const QString &text)
{
    PrintLeft(text, XPos);
}

void TPageCanvas::Println(const QString &text)
{
    Print(text);
    NewLine();
}

void TPageCanvas::PrintCenter(const QString &text, double x)
{
    PrintLeft(text, x - TextWidth(text) / 2);
}

void TPageCanvas::PrintRight(const QString &text, double x)
{
    PrintLeft(text, x - TextWidth(text));
}

void TPageCanvas::PrintXY(double x, double y, const QString &text)
{
    YPos = y;
    PrintLeft(text, x);
}

void TPageCanvas::PrintJustify(const QString &text, double x1, double x2, TPrintJustify j)
{
    switch (j) {
    case pjLeft:
        PrintLeft(text, x1);
        break;
    case pjCenter:
        PrintCenter(text, (x1 + x2) / 2);
        break;
    case pjRight:
        PrintRight(text, x2);
        break;
    }
}

void TPageCanvas::ClearTabs()
{
    FTabs.clear();
    FTab = -1;
}

void TPageCanvas::SetTab(double pos, TPrintJustify justify, double width, int margin, int boxLines, int shade)
{
    TTabStop t;
    // A negative position joins the tab to the one before: after a tab at 0.5 of width 2 it starts
    // at 2.5.
    if (pos < 0)
        pos = FTabs.isEmpty() ? LeftMargin : FTabs.last().pos + FTabs.last().width;
    t.pos = pos;
    t.width = width;
    t.justify = justify;
    t.margin = margin;
    t.boxLines = boxLines;
    t.shade = shade;
    FTabs.append(t);
}

// The shade is recorded first so that the box lines lie over it. Those lines go through Line and
// so move the pen position LineTo starts from.
void TPageCanvas::DrawTabBox(int index, double top, double bottom)
{
    if (index < 0 || index >= FTabs.size())
        return;
    const TTabStop &t = FTabs[index];
    const double l = t.pos, r = t.pos + t.width;
    if (t.shade > 0) {
        TRectOp op;
        op.rect = QRectF(QPointF(l, top), QPointF(r, bottom));
        // 20 percent gives 255 - 51 = 204, a light grey; 100 gives black.
        const int g = 255 - qBound(0, t.shade, 100) * 255 / 100;
        op.brush = QColor(g, g, g);
        add(std::move(op));
    }
    if (t.boxLines & BOXLINELEFT)
        Line(l, top, l, bottom);
    if (t.boxLines & BOXLINERIGHT)
        Line(r, top, r, bottom);
    if (t.boxLines & BOXLINETOP)
        Line(l, top, r, top);
    if (t.boxLines & BOXLINEBOTTOM)
        Line(l, bottom, r, bottom);
}

void TPageCanvas::Tab()
{
    ++FTab;
    // Past the last tab there is no box, and the cursor stays at the right edge of the last one;
    // PrintTab then prints its text there uncut.
    if (FTab >= FTabs.size()) {
        XPos = FTabs.isEmpty() ? XPos : FTabs.last().pos + FTabs.last().width;
        return;
    }
    DrawTabBox(FTab, LineTop(), LineBottom());
    XPos = FTabs[FTab].start();
}

void TPageCanvas::PrintTab(const QString &text)
{
    Tab();
    if (FTab >= FTabs.size()) {
        Print(text);
        return;
    }
    const TTabStop &t = FTabs[FTab];
    const QString s = TextWidth(text) > t.end() - t.start() ? Truncate(text, t.end() - t.start()) : text;
    PrintJustify(s, t.start(), t.end(), t.justify);
    // PrintJustify left the cursor at the end of the text; this puts it at the right edge of the
    // box.
    XPos = t.pos + t.width;
}

void TPageCanvas::SetPen(const QColor &c, double width)
{
    FPen = c;
    FPenWidth = width;
}

void TPageCanvas::LineTo(double x, double y)
{
    Line(FPenPos.x(), FPenPos.y(), x, y);
}

void TPageCanvas::Line(double x1, double y1, double x2, double y2)
{
    TLineOp op;
    op.from = QPointF(x1, y1);
    op.to = QPointF(x2, y2);
    op.color = FPen;
    op.width = FPenWidth;
    FPenPos = op.to;
    add(std::move(op));
}

void TPageCanvas::Rectangle(double x1, double y1, double x2, double y2)
{
    addShape(x1, y1, x2, y2, false);
}

void TPageCanvas::Ellipse(double x1, double y1, double x2, double y2)
{
    addShape(x1, y1, x2, y2, true);
}

// A rectangle or ellipse in the current pen and brush.
void TPageCanvas::addShape(double x1, double y1, double x2, double y2, bool ellipse)
{
    TRectOp op;
    // Normalized, so that the corners may be given in either order.
    op.rect = QRectF(QPointF(x1, y1), QPointF(x2, y2)).normalized();
    op.pen = FPen;
    op.brush = FBrush;
    op.width = FPenWidth;
    op.ellipse = ellipse;
    add(std::move(op));
}

void TPageCanvas::StretchDraw(const QRectF &rect, const QImage &image)
{
    if (image.isNull() || rect.isEmpty())
        return;
    add(TImageOp{rect.normalized(), image});
}

void TPageCanvas::DrawBarcode(const QRectF &box, int rotation, const TBarcodeGeometry &geometry,
                              const QString &fontName)
{
    TBarcodeOp op;
    op.box = box.normalized();
    // Brings the angle into 0 to 359: -90 becomes 270 and 450 becomes 90.
    op.rotation = ((rotation % 360) + 360) % 360;
    op.geometry = geometry;
    op.font = ReportFont(fontName, 8);
    add(std::move(op));
}

// Width and height shrink by the same factor: 4 x 8 within 6 becomes 3 x 6. A maxHeight of zero or
// less leaves the size as it is.
QRectF TPageCanvas::FitPicture(double x, double y, double w, double h, double maxHeight)
{
    if (h > maxHeight && h > 0 && maxHeight > 0) {
        w = w * maxHeight / h;
        h = maxHeight;
    }
    return QRectF(x, y, w, h);
}
