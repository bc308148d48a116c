// The page canvas of every print: a cursor, fonts, tab stops with box
// lines, memo buffers that wrap and continue on the next page, lines,
// shapes, pictures and barcodes, all in inches from the paper corner.
// It records a TReportDocument; the backends replay it. Text is measured
// on one reference resolution, so that every output wraps the same words.
#pragma once

#include "ReportDocument.h"

#include <functional>

enum TPrintJustify { pjLeft, pjCenter, pjRight };

// Box line bits of a tab stop.
enum : int { BOXLINELEFT = 1, BOXLINERIGHT = 2, BOXLINETOP = 4, BOXLINEBOTTOM = 8, BOXLINEALL = 15 };

struct TTabStop {
    double pos = 0; // left edge of the box
    double width = 0;
    TPrintJustify justify = pjLeft;
    int margin = 0; // inner margin in hundredths of an inch
    int boxLines = 0;
    int shade = 0; // percent grey, 0 none
    double start() const { return pos + margin / 100.0; }
    double end() const { return pos + width - margin / 100.0; }
};

class TPageCanvas;

// A text that wraps between PrintStart and PrintEnd and prints a number of
// lines at a time; Pos is where the next line starts (a continuation
// offset that a caller may keep and hand back on the next page).
class TMemoBuf {
public:
    QString Text() const { return FText; }
    void SetText(const QString &text);
    double PrintStart = 0;
    double PrintEnd = 0;
    TPrintJustify Justify = pjLeft;
    int Pos = 0;
    int Size() const { return int(FText.size()); }
    // Nothing left to print from Pos on (blanks only count as nothing).
    bool Empty() const;
    // The lines still needed from Pos on with the canvas's current font.
    int MemoLinesLeft(const TPageCanvas &c) const;
    // Prints up to lines lines (all when 0) from the cursor down, one line
    // height each, and moves Pos past them.
    void PrintMemo(TPageCanvas &c, int lines = 0);
    // The next wrapped line from pos: its text, and where the one after starts.
    QString NextLine(const TPageCanvas &c, int pos, int *next) const;

private:
    QString FText;
};

class TPageCanvas {
public:
    TPageCanvas();

    // Page set-up; takes effect from the next page.
    void SetPaper(TPaper paper, QPageLayout::Orientation orientation, QSizeF customSize = {});
    void SetMargins(double left, double top, double right, double bottom);
    double PageWidth() const { return FDoc.paper.width(); }
    double PageHeight() const { return FDoc.paper.height(); }
    double LeftMargin = 0.5, TopMargin = 0.5, RightMargin = 0.5, BottomMargin = 0.5;
    // The printable band of a page; reset to the margins at each page.
    double SectionTop = 0.5, SectionBottom = 10.5;
    // Pages outside first..last are laid out but not kept (the quick
    // preview keeps page 1 only).
    void SetPageRange(int first, int last);
    bool PastLastPage() const { return FCurrentPage > FLastPage; }

    std::function<void(TPageCanvas &)> OnPrintHeader, OnPrintFooter;

    void BeginDoc(const QString &title = {});
    void NewPage();
    void EndDoc();
    int CurrentPage() const { return FCurrentPage; }
    const TReportDocument &Document() const { return FDoc; }
    TReportDocument TakeDocument();

    // Fonts: name and size in points, styles, colour.
    void SetFont(const QString &name, double size);
    void SetBold(bool on);
    void SetItalic(bool on);
    void SetUnderline(bool on);
    void SetStrikeOut(bool on);
    void SetFontColor(const QColor &c) { FFontColor = c; }
    const QFont &Font() const { return FFont; }
    QColor FontColor() const { return FFontColor; }

    // Line height of the current font, unless set by hand until the next
    // font change.
    double LineHeight() const;
    void SetLineHeight(double inches) { FLineHeight = inches; }
    double FontAscent() const;
    double FontDescent() const;
    double TextWidth(const QString &text) const;
    // text shortened from its end until it is narrower than width.
    QString Truncate(const QString &text, double width) const;

    // The cursor: XPos, and YPos on the baseline of the current line.
    double XPos = 0, YPos = 0;
    double LineTop() const { return YPos - (LineHeight() - FontDescent()); }
    double LineBottom() const { return YPos + FontDescent(); }
    void Home();
    void CR() { XPos = LeftMargin; }
    void LineFeed() { YPos += LineHeight(); }
    void NewLine();
    // Whole lines of the current height that fit below the current line.
    int LinesLeft() const;

    void Print(const QString &text);
    void Println(const QString &text = {});
    void PrintLeft(const QString &text, double x);
    void PrintCenter(const QString &text, double x);
    void PrintRight(const QString &text, double x);
    void PrintXY(double x, double y, const QString &text);
    void PrintJustify(const QString &text, double x1, double x2, TPrintJustify j);

    // Tab stops: pos < 0 places a tab right after the previous one.
    void ClearTabs();
    void SetTab(double pos, TPrintJustify justify, double width, int margin, int boxLines, int shade = 0);
    // Back to before the first tab on the current line.
    void ResetTab() { FTab = -1; }
    // Moves to the next tab and draws its box lines around the current line.
    void Tab();
    // Tab, then text justified inside the tab, cut to its width.
    void PrintTab(const QString &text);
    int TabCount() const { return int(FTabs.size()); }
    const TTabStop &TabAt(int index) const { return FTabs[index]; }
    int CurrentTab() const { return FTab; }
    void DrawTabBox(int index, double top, double bottom);

    void SetPen(const QColor &c, double width = 0);
    void SetBrush(const QColor &c) { FBrush = c; }
    void MoveTo(double x, double y) { FPenPos = QPointF(x, y); }
    void LineTo(double x, double y);
    void Line(double x1, double y1, double x2, double y2);
    void Rectangle(double x1, double y1, double x2, double y2);
    void Ellipse(double x1, double y1, double x2, double y2);
    void StretchDraw(const QRectF &rect, const QImage &image);
    void DrawBarcode(const QRectF &box, int rotation, const TBarcodeGeometry &geometry,
                     const QString &fontName);

    // The rectangle of a picture size w x h (inches) at (x, y), scaled down
    // to keep within maxHeight: a picture never waits for a taller page.
    static QRectF FitPicture(double x, double y, double w, double h, double maxHeight);

private:
    void add(TReportOp op);
    void addShape(double x1, double y1, double x2, double y2, bool ellipse);
    void fontChanged();
    void startPage();
    TReportDocument FDoc;
    int FCurrentPage = 0, FFirstPage = 1, FLastPage = 1 << 30;
    bool FInDoc = false;
    QFont FFont;
    // Name and size of the last SetFont.
    bool FFontSet = false;
    QString FFontName;
    double FFontSize = 0;
    QColor FFontColor = Qt::black;
    double FAscent = 0, FDescent = 0, FFontLineHeight = 0;
    double FLineHeight = -1;
    QList<TTabStop> FTabs;
    int FTab = -1;
    QColor FPen = Qt::black, FBrush;
    double FPenWidth = 0;
    QPointF FPenPos;
    QSizeF FNextPaper{8.5, 11};
    TPaper FNextKind = TPaper::Letter;
    QPageLayout::Orientation FNextOrientation = QPageLayout::Portrait;
};

// Text measures of the reference resolution, in inches.
double ReferenceTextWidth(const QFont &font, const QString &text);
// The font as the report names it, set up to be measured and drawn alike.
QFont ReportFont(const QString &name, double pointSize);
