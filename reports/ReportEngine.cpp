/*
 * Lays a set of rows out on the pages of a TPageCanvas and returns the finished document.
 * CollectReportRows copies the rows out of a dataset beforehand, so the layout itself never
 * touches the dataset; RunReport then makes one TReportRun and calls its run(). That sets up the
 * page, hooks the header and footer into the canvas and picks the columns, rows or summary layout.
 * The layouts share the canvas with its font and tab stops, the running totals and the current
 * group value, so a page break or a group change in one method alters what the next one finds.
 */
#include "ReportEngine.h"

#include "ClientDataSet.h"
#include "FormatSettings.h"
#include "PageCanvas.h"
#include "ReportRender.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <cmath>

namespace {
// Marks that no group has been printed yet. An empty text could not do this, since a first group
// may have an empty value and still needs its header.
const QString NoGroup = QStringLiteral("~^~");

// An entry with this prefix prints behind the entry before it and gets no column or caption of its
// own.
bool isInline(const QString &caption)
{
    return caption.startsWith(QLatin1String("+ "));
}

QString bare(const QString &caption)
{
    return isInline(caption) ? caption.mid(2) : caption;
}

// A number typed or shown in the workstation's format ("." also read); 0 when none.
double numberOf(const QString &text)
{
    bool ok = false;
    const double v = StrToFloat(text.trimmed(), &ok);
    return ok ? v : 0;
}

QString numberText(double v)
{
    return FloatToStr(v);
}

// One run over one set of rows. Settings and rows are held by reference, so both must outlive the
// object.
class TReportRun {
public:
    TReportRun(const TReportSettings &s, const TReportRows &r,
               const std::function<void(const QString &)> &warn)
        : S(s), R(r), Warn(warn)
    {
    }
    TReportDocument run();

private:
    // A column of the columns and summary layouts, made from an entry that is not a same-line one.
    // entry also indexes Totals, while column indexes the rows and is -1 when they lack the field.
    // A dropped column stays in Cols but gets no tab stop.
    struct Col {
        int entry = 0; // position in Included
        QString name;
        double width = 0;
        bool dropped = false;
        bool numeric = false;
        bool totalled = false;
        int column = -1; // in the rows
        bool picturePending = false;
    };

    // The position found here serves FieldNames, Kinds and Widths alike: the three lists run in
    // parallel. Kinds and Widths may be shorter, so their readers check the range again.
    int cat(const QString &name) const
    {
        for (int i = 0; i < S.FieldNames.size(); ++i)
            if (S.FieldNames[i].compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
    // A field without a kind counts as text and is left out of the totals.
    QChar kind(const QString &name) const
    {
        const int i = cat(name);
        return i >= 0 && i < S.Kinds.size() ? S.Kinds[i] : QLatin1Char('T');
    }
    // Settings are in inches or centimetres and the canvas works in inches, so lengths are divided
    // by this.
    double unit() const { return S.UseInches ? 1.0 : 2.54; }
    // A minus sign in the width text marks a totalled field and is no part of the size. With
    // centimetres, -5.08 gives 2 inches; an unknown field gives 0.
    double widthInches(const QString &name) const
    {
        const int i = cat(name);
        return i >= 0 && i < S.Widths.size() ? std::fabs(numberOf(S.Widths[i])) / unit() : 0;
    }
    bool totalled(const QString &name) const
    {
        const int i = cat(name);
        return i >= 0 && i < S.Widths.size() && S.Widths[i].trimmed().startsWith(QLatin1Char('-'));
    }
    // A missing column or a row past the end reads as empty text, so callers may pass the -1 of a
    // failed lookup. The row must not be negative.
    QString valueAt(int row, int c) const
    {
        return c >= 0 && row < R.rows.size() && c < R.rows[row].size() ? R.rows[row][c] : QString();
    }
    QString value(int row, const QString &name) const { return valueAt(row, R.column(name)); }
    double number(int row, const QString &name) const { return R.number(row, R.column(name)); }
    // An order column the rows do not have counts as no order, which turns off both grouping and
    // the summary layout.
    bool hasOrder() const
    {
        return !S.OrderBy.isEmpty() && S.OrderBy != QLatin1String("NONE") && R.column(S.OrderBy) >= 0;
    }
    bool anyTotalled() const
    {
        if (!S.Totals)
            return false;
        for (const QString &w : S.Widths)
            if (w.trimmed().startsWith(QLatin1Char('-')))
                return true;
        return false;
    }
    // The row loops test this, so a quick preview or a page range ends without laying out the rest
    // of the rows.
    bool done() const { return C.PastLastPage(); }

    void setBodyFont();
    void header(TPageCanvas &c);
    void footer(TPageCanvas &c);
    void printTitle();
    void newPage();
    QString findPicture(int row, const QString &value, const QString &name) const;

    void initColumns();
    void setColumnTabs();
    void fieldNamesRow(int nextRow);
    void gridLine();
    void columnsReport();
    void columnsRow(int row);
    void columnTotals();
    void groupHeader(int row, bool columns);

    void rowsReport();
    void rowsRecord(int row);
    void rowsTotals();
    void summaryReport();
    void summaryLine();

    const TReportSettings &S;
    const TReportRows &R;
    std::function<void(const QString &)> Warn;
    TPageCanvas C;
    QList<Col> Cols;
    QList<double> Totals; // per included entry
    QString GroupValue = NoGroup;
    int OrderColumn = -1;
    // Set by fieldNamesRow and used up by gridLine: the boxes around the names already draw the
    // line below them, so the next rule is left out.
    bool NamesJustPrinted = false;
    int Row = 0;
};

// Callers also use this to return to normal text after a bold, italic or underlined stretch.
// Without a font name the size and style settings are ignored and Arial 10 is used.
void TReportRun::setBodyFont()
{
    if (!S.FontName.isEmpty()) {
        C.SetFont(S.FontName, S.FontSize > 0 ? S.FontSize : 10);
        const int bits = StyleBitsFromStyleText(S.FontStyle);
        C.SetBold(bits & 1);
        C.SetItalic(bits & 2);
        C.SetUnderline(bits & 4);
        C.SetStrikeOut(bits & 8);
    } else {
        C.SetFont(QStringLiteral("Arial"), 10);
    }
    C.SetFontColor(S.FontColor.isValid() ? S.FontColor : QColor(Qt::black));
}

// Called by the canvas for its pages. Whatever it prints, it ends in the body font, because the
// layouts go on printing straight after a page break.
void TReportRun::header(TPageCanvas &c)
{
    if (S.PageNoAndDate == 1) {
        c.SetFont(QStringLiteral("Arial"), 8);
        c.SetFontColor(Qt::black);
        // The baseline of a line whose top lies two line heights above the margin. With a margin
        // of 0.5, a line height of 0.125 and a descent of 0.025 it is at 0.35.
        c.YPos = c.TopMargin - 2 * c.LineHeight() + c.LineHeight() - c.FontDescent();
        c.PrintLeft(QStringLiteral("Date ") + S.Today.toString(S.DateFormat), c.LeftMargin);
        c.PrintRight(QStringLiteral("Page ") + QString::number(c.CurrentPage()),
                     c.PageWidth() - c.RightMargin);
        setBodyFont();
        c.Home();
    }
    if (!S.Title.isEmpty() && (c.CurrentPage() == 1 || S.TitleOnAllPages))
        printTitle();
    setBodyFont();
}

void TReportRun::footer(TPageCanvas &c)
{
    if (S.PageNoAndDate != 2)
        return;
    c.SetFont(QStringLiteral("Arial"), 8);
    c.SetFontColor(Qt::black);
    // The mirror of the header: the baseline of the second line below the bottom margin. The small
    // font left behind here is replaced when the header of the next page runs.
    const double y = c.PageHeight() - c.BottomMargin + 2 * c.LineHeight() - c.FontDescent();
    c.YPos = y;
    c.PrintLeft(QStringLiteral("Date ") + S.Today.toString(S.DateFormat), c.LeftMargin);
    c.PrintRight(QStringLiteral("Page ") + QString::number(c.CurrentPage()), c.PageWidth() - c.RightMargin);
}

// Clears the tab stops, so a page with a title starts without them; gridLine and fieldNamesRow set
// them again. An alignment other than 0 or 2 centres the title on the whole page width, whatever
// the margins.
void TReportRun::printTitle()
{
    C.ClearTabs();
    if (S.FontName.isEmpty())
        C.SetFont(QStringLiteral("Arial"), 10);
    else
        C.SetFont(S.FontName, S.FontSize > 0 ? S.FontSize : 10);
    C.SetBold(S.TitleBold);
    C.SetUnderline(S.TitleUnderline);
    C.SetItalic(S.TitleItalic);
    C.CR();
    if (S.TitleAlignment == 0)
        C.PrintLeft(S.Title, C.LeftMargin);
    else if (S.TitleAlignment == 2)
        C.PrintRight(S.Title, C.PageWidth() - C.RightMargin);
    else
        C.PrintCenter(S.Title, C.PageWidth() / 2);
    C.SetBold(false);
    C.SetUnderline(false);
    C.SetItalic(false);
    C.LineFeed();
    C.LineFeed();
    C.CR();
}

void TReportRun::newPage()
{
    C.NewPage();
}

// Gives the path of the picture to draw in place of a value, or an empty text when the value is to
// be printed as text. The callers still load the file and fall back to the text when that fails.
QString TReportRun::findPicture(int row, const QString &value, const QString &name) const
{
    if (value.isEmpty()) {
        // The item's cover, when the picture column is empty and the rows have the ISBN.
        if (S.PictureColumn.isEmpty() || S.CoverFolder.isEmpty() ||
            name.compare(S.PictureColumn, Qt::CaseInsensitive) != 0 || R.column(S.IsbnColumn) < 0)
            return {};
        // The ISBN becomes a file name, so one with a slash, a backslash or two dots in a row is
        // refused; it could lead out of the cover folder.
        const QString isbn = this->value(row, S.IsbnColumn).trimmed();
        if (isbn.isEmpty() || isbn.contains(QLatin1Char('/')) || isbn.contains(QLatin1Char('\\')) ||
            isbn.contains(QLatin1String("..")))
            return {};
        const QString cover = QDir(S.CoverFolder).filePath(isbn + QStringLiteral(".jpg"));
        return QFileInfo::exists(cover) ? cover : QString();
    }
    // Only a value naming a ".jpg" file can be a picture.
    if (!value.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive) || S.PictureFolders.isEmpty())
        return {};
    return ResolvePicturePath(value, S.PictureFolders);
}

// ---- columns layout ----

void TReportRun::initColumns()
{
    // Needs the paper and margins set, as the columns are fitted to the width between the margins.
    Cols.clear();
    for (int i = 0; i < S.Included.size(); ++i) {
        const QString &caption = S.Included[i];
        if (isInline(caption))
            continue;
        Col c;
        c.entry = i;
        c.name = caption;
        c.column = R.column(caption);
        c.width = widthInches(caption);
        c.numeric = kind(caption) == QLatin1Char('N');
        c.totalled = S.Totals && totalled(caption);
        Cols << c;
    }
    const double avail = C.PageWidth() - C.LeftMargin - C.RightMargin;
    double sum = 0;
    bool over = false;
    for (Col &c : Cols) {
        if (over) {
            c.dropped = true;
            continue;
        }
        // The column that crosses the edge is cut to what is left and the ones after it are
        // dropped. With 7.5 inches free, widths 3, 3 and 2 add up to 8, so the third shrinks to
        // 1.5; with 4, 3.5 and 2 nothing is left for the third and it is dropped. The 1e-9 absorbs
        // rounding in the sum.
        sum += c.width;
        if (sum > avail + 1e-9) {
            over = true;
            c.width -= sum - avail;
            if (c.width <= 1e-9)
                c.dropped = true;
        }
    }
    if (over && Warn)
        Warn(QStringLiteral("WARNING! The page is not wide enough to print all selected fields.\r"
                            "Some fields had to be resized or removed from layout."));
}

void TReportRun::setColumnTabs()
{
    // The stops follow the order of Cols without the dropped ones; columnsRow counts on this to
    // match cells and stops. The first starts at the margin and the others join on to it.
    C.ClearTabs();
    bool first = true;
    for (const Col &c : Cols) {
        if (c.dropped)
            continue;
        // A number followed by same-line entries shares its cell with other text, so it is set
        // left instead of right.
        const bool nextInline = c.entry + 1 < S.Included.size() && isInline(S.Included[c.entry + 1]);
        const TPrintJustify j = c.numeric && !nextInline ? pjRight : pjLeft;
        C.SetTab(first ? C.LeftMargin : -1, j, c.width, S.PrintGrid ? 8 : 0,
                 S.PrintGrid ? (BOXLINELEFT | BOXLINERIGHT) : 0);
        first = false;
    }
}

void TReportRun::fieldNamesRow(int nextRow)
{
    // nextRow is the row to be printed below the names. Past the last row the names would head
    // nothing, so they are left out, but a report without any rows still shows them.
    if (nextRow >= R.rows.size() && !R.rows.isEmpty())
        return;
    NamesJustPrinted = true;
    C.ClearTabs();
    bool first = true;
    for (const Col &c : Cols) {
        if (c.dropped)
            continue;
        C.SetTab(first ? C.LeftMargin : -1, S.PrintGrid ? pjCenter : pjLeft, c.width, S.PrintGrid ? 8 : 0,
                 S.PrintGrid ? BOXLINEALL : 0);
        first = false;
    }
    C.SetFontColor(Qt::black);
    C.SetBold(true);
    // Without a grid the underline sets the names apart from the rows.
    if (!S.PrintGrid)
        C.SetUnderline(true);
    C.SetPen(QColor(212, 208, 200));
    C.CR();
    C.ResetTab();
    for (const Col &c : Cols)
        if (!c.dropped)
            C.PrintTab(c.name);
    C.NewLine();
    // The names used their own font and stops; the rows below need the body's again.
    setBodyFont();
    setColumnTabs();
}

void TReportRun::gridLine()
{
    if (!S.PrintGrid && !S.Summary)
        return;
    // A page title may have cleared the stops, and the rule takes its ends from them.
    if (C.TabCount() == 0)
        setColumnTabs();
    C.SetPen(QColor(212, 208, 200));
    // The tabs lie side by side: one rule under all of them.
    if (!NamesJustPrinted && C.TabCount() > 0) {
        const TTabStop &last = C.TabAt(C.TabCount() - 1);
        C.Line(C.TabAt(0).pos, C.LineTop(), last.pos + last.width, C.LineTop());
    }
    // Done even when no rule is drawn, so that the next PrintTab starts at the first column.
    C.ResetTab();
    NamesJustPrinted = false;
}

void TReportRun::groupHeader(int row, bool columns)
{
    // row is the row about to be printed. Past the end nothing is done; the totals of the last
    // group are left to the end of the calling report.
    if (row >= R.rows.size() || !S.Group || !hasOrder())
        return;
    // The value is compared with the previous group's alone, so the rows must come sorted by the
    // order column. With A, B, A the second A opens a group of its own.
    const QString v = valueAt(row, OrderColumn);
    if (v == GroupValue)
        return;
    const bool firstGroup = GroupValue == NoGroup;
    if (!firstGroup) {
        if (columns) {
            columnTotals();
        } else {
            rowsTotals();
            C.NewLine();
        }
    }
    // Moves on when too few lines are left, so that a header does not stand at the foot of a page
    // without its rows. The first group is exempt from the page-per-group setting, which would
    // otherwise leave an empty first page.
    if ((columns && C.LinesLeft() < 6) || (!columns && C.LinesLeft() < 5) ||
        (S.NewPageAfterGroup && !firstGroup))
        newPage();
    if (columns)
        C.NewLine();
    C.SetBold(true);
    C.SetItalic(true);
    C.CR();
    if (S.GroupHeader.size() == 1 && value(row, S.GroupHeader.first()).isEmpty()) {
        C.PrintLeft(QStringLiteral("   <EMPTY>"), C.LeftMargin);
        C.NewLine();
    } else {
        for (const QString &name : S.GroupHeader) {
            const QString gv = value(row, name);
            const QString pic = findPicture(row, gv, name);
            QImage img;
            if (!pic.isEmpty() && img.load(pic) && img.width() > 0) {
                const double x = C.LeftMargin + C.TextWidth(QStringLiteral("   "));
                double w = cat(name) >= 0 ? widthInches(name) : 4;
                const QRectF r = TPageCanvas::FitPicture(x, C.LineTop(), w, w * img.height() / img.width(),
                                                         C.SectionBottom - C.SectionTop);
                // The page break moves the line top, so the rectangle is built again below with
                // the fitted size.
                if (r.bottom() > C.SectionBottom)
                    newPage();
                const QRectF at(x, C.LineTop(), r.width(), r.height());
                C.StretchDraw(at, img);
                C.YPos += at.height();
                C.NewLine();
            } else {
                C.PrintLeft(QStringLiteral("   ") + gv, C.LeftMargin);
                C.NewLine();
            }
        }
    }
    C.SetBold(false);
    C.SetItalic(false);
    C.NewLine();
    // For the first group columnsReport prints the names itself after this call; doing it here too
    // would print them twice.
    if (columns && !firstGroup) {
        if (S.PrintFieldNames)
            fieldNamesRow(row);
        else if (S.PrintGrid) {
            setColumnTabs();
            gridLine();
        }
    }
    setBodyFont();
    // Set last, as the closing totals and the first-group test above depend on the old value.
    GroupValue = v;
}

void TReportRun::columnsReport()
{
    initColumns();
    const int count = S.OneRecord ? qMin<int>(1, R.rows.size()) : int(R.rows.size());
    // The first header comes before the field names; the later ones are asked for after each row,
    // with the row that follows. One record prints without groups.
    if (!S.OneRecord)
        groupHeader(0, true);
    setColumnTabs();
    if (S.PrintFieldNames)
        fieldNamesRow(0);
    gridLine();
    for (int row = 0; row < count && !done(); ++row) {
        setColumnTabs();
        columnsRow(row);
        if (!S.OneRecord)
            groupHeader(row + 1, true);
    }
    // Closes the last group, or the whole report when there are no groups.
    if (!done())
        columnTotals();
}

// A cell's text as wrapped lines; the lines of a memo are measured once.
struct TCellLines {
    QStringList lines;
    int next = 0; // the first line not printed yet
    // Nothing but blanks left to print.
    bool empty() const
    {
        for (int i = next; i < lines.size(); ++i)
            if (!lines[i].trimmed().isEmpty())
                return false;
        return true;
    }
};

void wrapCell(const TPageCanvas &c, const QString &text, double start, double end, TCellLines *out)
{
    out->lines.clear();
    out->next = 0;
    if (text.isEmpty())
        return;
    // One line that fits, as the wrap would give it: trailing blanks dropped.
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))) {
        // The common case skips the memo wrapping. Text of blanks alone leaves n at 0 and goes the
        // long way, as does a line too wide for the cell.
        qsizetype n = text.size();
        while (n > 0 && (text[n - 1] == QLatin1Char(' ') || text[n - 1] == QLatin1Char('\t')))
            --n;
        if (n > 0) {
            const QString line = text.left(n);
            if (c.TextWidth(line) <= end - start) {
                out->lines << line;
                return;
            }
        }
    }
    TMemoBuf buf;
    buf.SetText(text);
    buf.PrintStart = start;
    buf.PrintEnd = end;
    // NextLine has to move next beyond p, or the loop would not end.
    for (int p = 0; p < buf.Size();) {
        int next = p;
        out->lines << buf.NextLine(c, p, &next);
        p = next;
    }
}

void TReportRun::columnsRow(int row)
{
    // Cell texts: the value, then the values of the same-line entries after it.
    struct Cell {
        QString text;
        TCellLines wrap;
        QImage picture;
        bool pending = false;
    };
    // Runs parallel to Cols, dropped columns included, so one index serves both lists.
    QList<Cell> cells(Cols.size());
    for (int i = 0; i < Cols.size(); ++i) {
        const Col &col = Cols[i];
        if (col.dropped)
            continue;
        QString text = valueAt(row, col.column);
        const QString pic = findPicture(row, text, col.name);
        // A picture takes the whole cell: the same-line entries behind it are not printed. A file
        // that cannot be loaded leaves its name as text.
        if (!pic.isEmpty() && cells[i].picture.load(pic) && !cells[i].picture.isNull()) {
            cells[i].pending = true;
            continue;
        }
        for (int e = col.entry + 1; e < S.Included.size() && isInline(S.Included[e]); ++e)
            text += QLatin1Char(' ') + value(row, bare(S.Included[e]));
        cells[i].text = text;
    }
    // Totals count each row once, on its first pass, whatever its length.
    for (const Col &col : Cols)
        if (!col.dropped && col.numeric)
            Totals[col.entry] += R.number(row, col.column);

    // Starting a row needs room for two lines; otherwise it begins on a new page under a fresh set
    // of names.
    if (C.LinesLeft() < 2) {
        newPage();
        if (S.PrintFieldNames)
            fieldNamesRow(row);
        gridLine();
    }
    bool firstPass = true;
    // Each pass prints as much of every cell as the page holds. What remains, long text or a
    // waiting picture, goes to another pass on the next page.
    for (;;) {
        setColumnTabs();
        const double lh = C.LineHeight();
        const double top = C.LineTop();
        const double below = lh - C.FontDescent();
        // The lines that fit, less 0.1 for the space above and below the text. With 1 inch left
        // and lines of 0.15, 0.9 / 0.15 gives 6; the 1e-9 keeps rounding from making it 5. At
        // least one line is printed, so each pass makes progress.
        const int avail = qMax(1, int(std::floor((C.SectionBottom - top - 0.1) / lh + 1e-9)));
        double bottom = top + lh + 0.1;
        bool more = false;
        int t = 0;
        for (int i = 0; i < Cols.size(); ++i) {
            const Col &col = Cols[i];
            if (col.dropped)
                continue;
            // t moves on for kept columns alone, because dropped ones have no stop.
            const TTabStop &tab = C.TabAt(t++);
            Cell &cell = cells[i];
            if (cell.pending) {
                const double w = qMax(0.1, col.width - 0.25);
                const double h = w * cell.picture.height() / qMax(1, cell.picture.width());
                const double room = C.SectionBottom - top - 0.1;
                // A picture too tall for the rest of the page waits for the next one. Within three
                // lines of the top of the section a new page would gain little, so it is shrunk to
                // fit instead; without that limit an oversized picture would wait on every page.
                if (h > room && !(top <= C.SectionTop + lh * 3)) {
                    more = true; // tried again on a fresh page
                    continue;
                }
                const QRectF r = TPageCanvas::FitPicture(tab.pos + 0.1, top + 0.05, w, h, room);
                C.StretchDraw(r, cell.picture);
                cell.pending = false;
                bottom = qMax(bottom, r.bottom() + 0.1);
                continue;
            }
            TCellLines &wrap = cell.wrap;
            const double start = S.PrintGrid ? tab.start() : tab.pos + 0.1;
            const double end = S.PrintGrid ? tab.end() : tab.pos + tab.width - 0.1;
            // Wrapped once; later passes go on from wrap.next. A cell with nothing but blanks left
            // is passed over.
            if (firstPass)
                wrapCell(C, cell.text, start, end, &wrap);
            else if (wrap.empty())
                continue;
            const int n = qMin(int(wrap.lines.size()) - wrap.next, avail);
            // Each cell starts again at the top of the row, since the cell before it moved the
            // position down.
            C.YPos = top + 0.05 + below;
            for (int k = 0; k < n; ++k) {
                C.PrintJustify(wrap.lines[wrap.next++], start, end, tab.justify);
                C.NewLine();
            }
            // The tallest cell sets the height of the row, and the grid lines below are drawn down
            // to it.
            bottom = qMax(bottom, top + 0.05 + n * lh + 0.05);
            if (!wrap.empty())
                more = true;
        }
        if (S.PrintGrid && C.TabCount() > 0) {
            // A box's right edge is the next box's left edge: each drawn once.
            C.SetPen(QColor(212, 208, 200));
            for (int k = 0; k < C.TabCount(); ++k)
                C.Line(C.TabAt(k).pos, top, C.TabAt(k).pos, bottom);
            const TTabStop &last = C.TabAt(C.TabCount() - 1);
            C.Line(last.pos + last.width, top, last.pos + last.width, bottom);
        }
        // Turns the bottom edge into a baseline, so that the next line's top lies exactly on it.
        C.YPos = bottom + below;
        C.CR();
        NamesJustPrinted = false;
        gridLine();
        if (!more || done())
            break;
        firstPass = false;
        newPage();
        if (S.PrintFieldNames)
            fieldNamesRow(row);
        gridLine();
    }
}

void TReportRun::columnTotals()
{
    if (!anyTotalled())
        return;
    setColumnTabs();
    C.SetBold(true);
    C.ResetTab();
    C.CR();
    bool first = true;
    for (const Col &col : Cols) {
        if (col.dropped)
            continue;
        // The first kept column gives its place to the label, even when it is a totalled one.
        if (first) {
            C.PrintTab(QStringLiteral("Totals:"));
            first = false;
        } else if (col.totalled) {
            C.PrintTab(numberText(Totals[col.entry]) + (S.PrintGrid ? QString() : QStringLiteral("  ")));
            // Back to 0, so the next group starts its own sum. Without groups this runs once, for
            // the whole report.
            Totals[col.entry] = 0;
        } else {
            C.Tab();
        }
    }
    C.NewLine();
    if (S.PrintGrid)
        gridLine();
    setBodyFont();
}

// ---- rows layouts ----

void TReportRun::rowsReport()
{
    const int count = S.OneRecord ? qMin<int>(1, R.rows.size()) : int(R.rows.size());
    for (int row = 0; row < count && !done(); ++row) {
        // Here the header comes before its record, at which point the totals still hold the
        // finished group alone.
        if (!S.OneRecord)
            groupHeader(row, false);
        rowsRecord(row);
        // Layout 2 gives each record its own page, with no empty page after the last; the other
        // layouts put a line between records.
        if (S.Layout == 2 && row + 1 < count)
            newPage();
        else if (S.Layout != 2)
            C.NewLine();
    }
    if (!S.OneRecord && !done())
        rowsTotals();
}

void TReportRun::rowsRecord(int row)
{
    setBodyFont();
    // Captions print in italics, so they are measured in italics too. The widest sets one common
    // start for all the values.
    C.SetItalic(true);
    double label = 0;
    for (const QString &caption : S.Included)
        if (!isInline(caption))
            label = qMax(label, C.TextWidth(caption + QStringLiteral(": ")));
    label += 0.1;
    // Captions reaching past half the page would squeeze the values, so these then start at a
    // fixed 0.2 from the margin.
    if (label > (C.PageWidth() - C.RightMargin) / 2)
        label = 0.2;
    if (GroupValue != NoGroup && !S.OneRecord && S.PrintFieldNames)
        label += C.TextWidth(QStringLiteral("   "));
    setBodyFont();
    for (int i = 0; i < S.Included.size() && !done(); ++i) {
        const QString caption = S.Included[i];
        if (isInline(caption))
            continue;
        if (C.LinesLeft() < 1)
            newPage();
        setBodyFont();
        C.CR();
        if (S.PrintFieldNames) {
            C.SetItalic(true);
            C.PrintLeft(caption + QStringLiteral(": "), C.LeftMargin);
            setBodyFont();
        }
        QString text = value(row, caption);
        const QString pic = findPicture(row, text, caption);
        // Added once per record, before any page break can split the value.
        if (kind(caption) == QLatin1Char('N'))
            Totals[i] += number(row, caption);
        for (int e = i + 1; e < S.Included.size() && isInline(S.Included[e]); ++e)
            text += QLatin1Char(' ') + value(row, bare(S.Included[e]));
        const double x = C.LeftMargin + (S.PrintFieldNames ? label : 0);
        QImage img;
        if (!pic.isEmpty() && img.load(pic) && img.width() > 0) {
            const double w = widthInches(caption);
            const double h = w * img.height() / img.width();
            // The picture moves to a new page when it does not fit; one taller than a full page is
            // then fitted to the room there.
            if (C.LineTop() + h > C.SectionBottom)
                newPage();
            const QRectF r = TPageCanvas::FitPicture(x, C.LineTop(), w, h, C.SectionBottom - C.LineTop());
            C.StretchDraw(r, img);
            C.YPos += r.height();
            C.NewLine();
            continue;
        }
        TMemoBuf buf;
        buf.SetText(text);
        buf.PrintStart = x;
        buf.PrintEnd = C.PageWidth() - C.RightMargin;
        for (;;) {
            const int need = buf.MemoLinesLeft(C);
            const int left = C.LinesLeft();
            // With 12 lines to print and 5 left, 5 go here and 7 on the next page. The minimum of
            // one line keeps the loop moving when the page is already full.
            buf.PrintMemo(C, qMin(need, qMax(1, left)));
            if (buf.Empty() || done())
                break;
            newPage();
            setBodyFont();
        }
        // An empty value prints no line, so the caption's line is ended here; the next caption
        // would otherwise land on it.
        if (text.isEmpty())
            C.NewLine();
    }
}

void TReportRun::rowsTotals()
{
    if (!anyTotalled())
        return;
    C.CR();
    C.SetBold(true);
    C.SetUnderline(true);
    C.PrintLeft(QStringLiteral("Totals:"), C.LeftMargin);
    C.NewLine();
    C.SetUnderline(false);
    // Totals follow the order of FieldNames, not that of the report. A same-line entry keeps its
    // prefix in Included, so it does not match and has no total.
    for (int k = 0; k < S.FieldNames.size(); ++k) {
        if (k >= S.Widths.size() || !S.Widths[k].trimmed().startsWith(QLatin1Char('-')))
            continue;
        for (int i = 0; i < S.Included.size(); ++i)
            if (S.Included[i].compare(S.FieldNames[k], Qt::CaseInsensitive) == 0) {
                C.PrintLeft(S.FieldNames[k] + QStringLiteral(": ") + numberText(Totals[i]), C.LeftMargin);
                C.NewLine();
                Totals[i] = 0;
                break;
            }
    }
}

// ---- summary ----

void TReportRun::summaryReport()
{
    initColumns();
    setColumnTabs();
    fieldNamesRow(0);
    gridLine();
    setColumnTabs();
    QString previous;
    const int count = S.OneRecord ? qMin<int>(1, R.rows.size()) : int(R.rows.size());
    for (int row = 0; row < count && !done(); ++row) {
        const QString v = value(row, S.OrderBy);
        // A line is opened with the value in its first column and finished by summaryLine once the
        // value changes. Rows A 2, A 3, B 4 print A with 5 and B with 4. Like the groups, this
        // needs sorted rows.
        if (v != previous) {
            if (!previous.isEmpty())
                summaryLine();
            C.ResetTab();
            C.CR();
            C.PrintTab(v);
            previous = v;
            for (double &t : Totals)
                t = 0;
        }
        for (int i = 0; i < S.Included.size(); ++i)
            if (!isInline(S.Included[i]) && kind(S.Included[i]) == QLatin1Char('N'))
                Totals[i] += number(row, S.Included[i]);
    }
    // The last value has no change after it to finish its line.
    if (!previous.isEmpty() && !done())
        summaryLine();
}

void TReportRun::summaryLine()
{
    bool first = true;
    for (const Col &col : Cols) {
        if (col.dropped)
            continue;
        // The first column already holds the order value.
        if (first) {
            first = false;
            continue;
        }
        C.PrintTab(numberText(Totals[col.entry]));
        Totals[col.entry] = 0;
    }
    C.NewLine();
    gridLine();
    // Breaks the page between two values, so the next one starts under new names and no line is
    // split. Passing 0 names an existing row, so the names are not held back.
    if (C.LinesLeft() <= 2) {
        newPage();
        fieldNamesRow(0);
        gridLine();
        setColumnTabs();
    }
}

TReportDocument TReportRun::run()
{
    const double u = unit();
    const auto orientation = S.IsPortrait ? QPageLayout::Portrait : QPageLayout::Landscape;
    // SetPaper gets inches and an upright sheet: a landscape page entered as 11 by 8.5 is passed
    // as 8.5 by 11 and turned by the orientation.
    QSizeF custom(S.CustomWidth / u, S.CustomHeight / u);
    if (S.Paper == TPaper::Custom && !S.IsPortrait)
        custom.transpose(); // the boxes hold the page as it lies
    C.SetPaper(S.Paper, orientation, custom);
    C.SetMargins(S.LMargin / u, S.TMargin / u, S.RMargin / u, S.BMargin / u);
    if (S.QuickPreview)
        C.SetPageRange(1, 1);
    else
        C.SetPageRange(qMax(1, S.FromPage), S.ToPage > 0 ? S.ToPage : 9999);
    // The header and the page range must be in place before BeginDoc starts the first page. The
    // callbacks hold this object, so it has to live until the document is taken.
    C.OnPrintHeader = [this](TPageCanvas &c) { header(c); };
    C.OnPrintFooter = [this](TPageCanvas &c) { footer(c); };
    Totals = QList<double>(S.Included.size(), 0.0);
    GroupValue = NoGroup;
    OrderColumn = R.column(S.OrderBy);
    C.BeginDoc(S.Title.isEmpty() ? QStringLiteral("Report") : S.Title);
    // A summary without a usable order column falls back to the layout setting, where 0 means
    // columns and other values mean rows.
    if (S.Summary && hasOrder())
        summaryReport();
    else if (S.Layout != 0)
        rowsReport();
    else
        columnsReport();
    return C.TakeDocument();
}
} // namespace

// Numbers collected from the dataset come first; text is parsed just for a row that has no entry
// in numbers. Positions outside the data give 0, so the -1 of a failed column lookup may be passed
// in.
double TReportRows::number(int row, int column) const
{
    if (column < 0 || row < 0)
        return 0;
    if (row < numbers.size())
        return column < numbers[row].size() ? numbers[row][column] : 0;
    return row < rows.size() && column < rows[row].size() ? numberOf(rows[row][column]) : 0;
}

int TReportRows::column(const QString &name) const
{
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Words combine, so "Bold Italic" gives 1 + 2 = 3. The match is case-sensitive, and a text with
// none of the four words gives 0.
int StyleBitsFromStyleText(const QString &style)
{
    if (style == QLatin1String("Regular"))
        return 0;
    int bits = 0;
    if (style.contains(QLatin1String("Bold")))
        bits |= 1;
    if (style.contains(QLatin1String("Italic")))
        bits |= 2;
    if (style.contains(QLatin1String("Underline")))
        bits |= 4;
    if (style.contains(QLatin1String("Strikeout")))
        bits |= 8;
    return bits;
}

// Copies the rows to print, with text and numbers side by side under the same indexes. It moves
// the dataset's position and leaves it on the first record. A closed dataset gives an empty
// result, without field names.
TReportRows CollectReportRows(TClientDataSet &ds, bool fromCurrent, const QString &keyField,
                              const QString &keyValue, bool printMarker, bool printItemMarker)
{
    TReportRows r;
    if (!ds.Active())
        return r;
    const int n = ds.FieldCount();
    QList<int> numeric;
    for (int i = 0; i < n; ++i) {
        r.names << ds.Fields(i)->FieldName();
        if (ds.Fields(i)->IsNumeric())
            numeric << i;
    }
    const TField *key = keyField.isEmpty() ? nullptr : ds.FindField(keyField);
    // A marker column the dataset lacks leaves the pointer null, and the rows are then not
    // filtered by it.
    const TField *mark = printMarker ? ds.FindField(QStringLiteral("PRINT")) : nullptr;
    const TField *itemMark = printItemMarker ? ds.FindField(QStringLiteral("PRINT_ITEM")) : nullptr;
    bool started = !(fromCurrent && key && !keyValue.isEmpty());
    if (!started) {
        // From the key row on; from the first row when no row has the key.
        bool found = false;
        for (ds.First(); !ds.Eof() && !found; ds.Next())
            found = key->AsString() == keyValue;
        started = !found;
    }
    bool reached = started;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        // With keys 1 to 4 and key value 3, rows 3 and 4 are taken; the key row still has to pass
        // the markers.
        if (!reached) {
            if (key->AsString() != keyValue)
                continue;
            reached = true;
        }
        if (mark && mark->AsString() != QLatin1String("Y"))
            continue;
        if (itemMark && itemMark->AsString() != QLatin1String("Y"))
            continue;
        QStringList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row << ds.Fields(i)->AsString();
        r.rows << row;
        // Text fields keep a 0 here, so a column index means the same in numbers and rows.
        QList<double> values(n, 0.0);
        for (int i : numeric)
            values[i] = ds.Fields(i)->AsFloat();
        r.numbers << values;
    }
    ds.First();
    return r;
}

TReportDocument RunReport(const TReportSettings &s, const TReportRows &rows,
                          const std::function<void(const QString &)> &warning)
{
    TReportRun run(s, rows, warning);
    return run.run();
}
