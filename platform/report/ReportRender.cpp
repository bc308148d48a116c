/*
 * Turns a recorded document into output. RenderPage draws one page through a QPainter, scaling
 * inches to device pixels; page images, the PDF and the barcode pictures of the web page are made
 * with it. WriteHtml and RenderText read the operations directly, the first placing them by style
 * sheet, the second on a character grid. SaveDocumentAs picks the writer by file ending, and the
 * writers report failure by returning false with a message. Two helpers stand apart: one checks a
 * page range, the other finds a picture file inside given folders.
 */
#include "ReportRender.h"

#include "Barcode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTransform>
#include <cmath>

namespace {
// Joins several lambdas into one callable, so that std::visit picks the one for the operation's
// type. A new operation type without a lambda of its own does not compile.
template <class... Ts> struct overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts> overloaded(Ts...) -> overloaded<Ts...>;

QFont deviceFont(const QPainter &p, const QFont &f, double dpiY)
{
    // Point sizes follow the device's logical resolution; scale them to dpiY.
    QFont d = f;
    const double logical = p.device() ? p.device()->logicalDpiY() : dpiY;
    // Qt turns points into pixels by the logical resolution, so the size is scaled by the ratio of
    // the two. For 10 points drawn at 300 on a device of 96, 10 * 300 / 96 gives 31.25 points,
    // which at 96 are 41.7 pixels, the same as 10 points at 300.
    d.setPointSizeF(f.pointSizeF() * dpiY / logical);
    return d;
}

// Pen widths are in inches: 0.01 at 1200 dots per inch becomes 12 pixels.
QPen devicePen(const QColor &c, double width, double dpi)
{
    if (width <= 0)
        return QPen(c, 0); // cosmetic: one device pixel
    return QPen(c, width * dpi);
}

void drawBarcode(QPainter &p, const TBarcodeOp &b, double dpiX, double dpiY)
{
    // Geometry without a size has nothing to paint.
    if (b.geometry.size.isEmpty())
        return;
    PaintBarcode(p,
                 QRectF(b.box.left() * dpiX, b.box.top() * dpiY, b.box.width() * dpiX, b.box.height() * dpiY),
                 b.geometry, b.rotation, b.font, false);
}

// Returns false so that a caller can set the message and leave in one statement; error may be
// null.
bool fail(QString *error, const QString &msg)
{
    if (error)
        *error = msg;
    return false;
}

// Fixed notation keeps exponents out of the style sheet values, and the decimal point does not
// depend on the locale.
QString inches(double v)
{
    return QString::number(v, 'f', 4) + QStringLiteral("in");
}

QString htmlColor(const QColor &c)
{
    return c.isValid() ? c.name() : QStringLiteral("none");
}
} // namespace

// Draws the operations in recorded order, so later ones cover earlier ones. dpiX and dpiY are the
// painter's units per inch and need not be the device's own logical resolution. The painter's
// state is saved and put back for the caller.
void RenderPage(QPainter &p, const TReportPage &page, double dpiX, double dpiY)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    QFont lastFont;
    QFont lastDeviceFont;
    bool haveFont = false;
    for (const TReportOp &op : page.ops) {
        std::visit(overloaded{
                       [&](const TTextOp &t) {
                           // Compares the recorded fonts, so the scaled font is built again just
                           // when the recorded one changes.
                           if (!haveFont || !(t.font == lastFont)) {
                               lastFont = t.font;
                               lastDeviceFont = deviceFont(p, t.font, dpiY);
                               haveFont = true;
                               p.setFont(lastDeviceFont);
                           }
                           // Text takes only the pen's colour.
                           if (p.pen().color() != t.color)
                               p.setPen(t.color);
                           p.drawText(QPointF(t.pos.x() * dpiX, t.pos.y() * dpiY), t.text);
                       },
                       [&](const TLineOp &l) {
                           p.setPen(devicePen(l.color, l.width, dpiX));
                           p.drawLine(QPointF(l.from.x() * dpiX, l.from.y() * dpiY),
                                      QPointF(l.to.x() * dpiX, l.to.y() * dpiY));
                       },
                       [&](const TRectOp &r) {
                           const QRectF d(r.rect.x() * dpiX, r.rect.y() * dpiY, r.rect.width() * dpiX,
                                          r.rect.height() * dpiY);
                           p.setPen(r.pen.isValid() ? devicePen(r.pen, r.width, dpiX) : QPen(Qt::NoPen));
                           p.setBrush(r.brush.isValid() ? QBrush(r.brush) : QBrush(Qt::NoBrush));
                           if (r.ellipse) {
                               // Smoothing is turned on for the curve alone and off again, so that
                               // lines and rectangles after it keep hard edges.
                               p.setRenderHint(QPainter::Antialiasing, true);
                               p.drawEllipse(d);
                               p.setRenderHint(QPainter::Antialiasing, false);
                           } else {
                               p.drawRect(d);
                           }
                       },
                       [&](const TImageOp &i) {
                           // The picture is stretched to the rectangle, whatever its own
                           // proportions are.
                           p.drawImage(QRectF(i.rect.x() * dpiX, i.rect.y() * dpiY, i.rect.width() * dpiX,
                                              i.rect.height() * dpiY),
                                       i.image);
                       },
                       [&](const TBarcodeOp &b) {
                           // The barcode leaves its own font, pen and brush set.
                           drawBarcode(p, b, dpiX, dpiY);
                           haveFont = false;
                       },
                   },
                   op);
    }
    p.restore();
}

// A Letter page at 72 dots per inch gives 612 x 792 pixels, and a side is never less than one
// pixel. A page index out of range gives a blank white page.
QImage RenderPageImage(const TReportDocument &doc, int pageIndex, double dpi)
{
    QImage img(qMax(1, qRound(doc.paper.width() * dpi)), qMax(1, qRound(doc.paper.height() * dpi)),
               QImage::Format_RGB32);
    // The image carries the resolution it is drawn at, so deviceFont finds a matching logical
    // resolution and leaves point sizes nearly unchanged.
    const int dpm = qRound(dpi / 0.0254);
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
    img.fill(Qt::white);
    if (pageIndex >= 0 && pageIndex < doc.pages.size()) {
        QPainter p(&img);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        RenderPage(p, doc.pages[pageIndex], dpi, dpi);
    }
    return img;
}

// Works in two steps: the pages are written first, then the closed file is opened again and the
// producer name in it is overwritten in place.
bool WritePdf(const TReportDocument &doc, const QString &path, QString *error)
{
    constexpr int dpi = 1200;
    {
        // The writer lives in its own block so that the file is finished and closed before it is
        // opened again below.
        QPdfWriter w(path);
        w.setResolution(dpi);
        w.setCreator(QStringLiteral("quen report engine " QUEN_VERSION));
        w.setTitle(doc.title);
        // With zero margins the painter's origin is the paper corner, from which the recorded
        // positions are measured.
        w.setPageLayout(
            QPageLayout(doc.pageSize(), doc.orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Inch));
        QPainter p;
        if (!p.begin(&w))
            return fail(error, QStringLiteral("Cannot write %1.").arg(path));
        for (int i = 0; i < doc.pages.size(); ++i) {
            // Beginning to paint already opens the first page, so a new one is asked for from the
            // second on.
            if (i > 0)
                w.newPage();
            RenderPage(p, doc.pages[i], dpi, dpi);
        }
        p.end();
    }
    // The document information names our engine as producer too. The
    // writer puts it near the head of the file, so only the head is read.
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return fail(error, QStringLiteral("Cannot write %1.").arg(path));
    const QByteArray qtProducer = QByteArray("Qt " QT_VERSION_STR);
    // Padded with blanks to the length of the text it replaces. A PDF refers to its objects by
    // byte offset, so a change of length would shift whatever follows.
    const QByteArray ours = QByteArray("quen").leftJustified(qtProducer.size(), ' ');
    QByteArray data;
    qsizetype at = -1, end = -1;
    // Reads 64 KB, then up to 256 KB and so on by factors of four, until the entry and the end of
    // its line are both found or the file ends. data starts at the first byte of the file, so at
    // is a file position too.
    for (qint64 head = 64 * 1024; at < 0 || end < 0; head *= 4) {
        data = f.read(head - data.size()).prepend(data);
        at = data.indexOf("/Producer ");
        end = at >= 0 ? data.indexOf('\n', at) : -1;
        if (f.atEnd())
            break;
    }
    if (at >= 0) {
        if (end < 0)
            end = data.size();
        QByteArray line = data.mid(at, end - at);
        // Written as UTF-16 or as plain bytes depending on the Qt version.
        QByteArray wide, wideOurs;
        // In UTF-16 with the high byte first, a plain character is a zero byte followed by the
        // character itself.
        for (char c : qtProducer)
            wide += QByteArray(1, '\0') + c;
        for (char c : ours)
            wideOurs += QByteArray(1, '\0') + c;
        if (line.contains(wide))
            line.replace(wide, wideOurs);
        else
            line.replace(qtProducer, ours);
        // The line goes back to where it was read, with its length unchanged. Without a producer
        // entry this is skipped and the file stays as written.
        if (!f.seek(at) || f.write(line) != line.size())
            return fail(error, QStringLiteral("Cannot write %1.").arg(path));
    }
    return true;
}

// Writes one file per page. A single page takes path as it is; with more, the page number goes
// before the ending, so out.jpg becomes out1.jpg, out2.jpg and so on. A document without pages
// writes nothing and succeeds.
bool WriteImages(const TReportDocument &doc, const QString &path, const char *format, double dpi, int quality,
                 QStringList *files, QString *error)
{
    const QFileInfo fi(path);
    for (int i = 0; i < doc.pages.size(); ++i) {
        const QString name = doc.pages.size() == 1
                                 ? path
                                 : fi.dir().filePath(fi.completeBaseName() + QString::number(i + 1) +
                                                     QLatin1Char('.') + fi.suffix());
        const QImage img = RenderPageImage(doc, i, dpi);
        QSaveFile out(name);
        // QSaveFile replaces the target at commit, so a failed page leaves an older file of that
        // name in place. Pages written before it stay, and files names them.
        if (!out.open(QIODevice::WriteOnly) || !img.save(&out, format, quality) || !out.commit())
            return fail(error, QStringLiteral("Cannot write %1.").arg(name));
        if (files)
            *files << name;
    }
    return true;
}

// Makes one positioned block per page, with positions and sizes in inches. Lines and shapes are
// gathered in one drawing per page, texts and pictures in the page's body.
bool WriteHtml(const TReportDocument &doc, const QString &path, QString *error)
{
    const QFileInfo fi(path);
    const QString folderName = fi.completeBaseName() + QStringLiteral("_files");
    const QString folder = fi.dir().filePath(folderName);
    int pictures = 0;
    // The folder is made when the first picture needs it. Numbers run on through all pages, so
    // names do not clash, and src is relative to the page file, so the two can be moved together.
    const auto savePicture = [&](const QImage &img, QString *src) {
        if (!QDir().mkpath(folder))
            return false;
        const QString name = QStringLiteral("img%1.png").arg(++pictures);
        *src = folderName + QLatin1Char('/') + name;
        return img.save(folder + QLatin1Char('/') + name, "PNG");
    };
    QString h;
    h += QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>") +
         doc.title.toHtmlEscaped() +
         QStringLiteral(
             "</title>\n<style>.page{position:relative;overflow:hidden;background:#fff;"
             "margin:0.2in auto;box-shadow:2px 2px 4px #888}.page *{position:absolute;margin:0}"
             ".page span{white-space:pre;line-height:1}</style></head>\n<body style=\"background:#ccc\">\n");
    const QString pageStyle =
        QStringLiteral("width:%1;height:%2").arg(inches(doc.paper.width()), inches(doc.paper.height()));
    for (const TReportPage &page : doc.pages) {
        h += QStringLiteral("<div class=\"page\" style=\"") + pageStyle + QStringLiteral("\">\n");
        QString svg;
        QString body;
        // A lambda cannot leave WriteHtml, so a failure is kept here and tested after the page.
        // Once it is false, no further picture of the page is saved.
        bool ok = true;
        for (const TReportOp &op : page.ops) {
            std::visit(
                overloaded{
                    [&](const TTextOp &t) {
                        // The style places a box by its top edge, while the recorded position is
                        // the baseline: a baseline at 2 with an ascent of 0.15 gives a top of
                        // 1.85in.
                        QString style =
                            QStringLiteral("left:%1;top:%2;font-family:'%3';font-size:%4pt;color:%5")
                                .arg(inches(t.pos.x()), inches(t.pos.y() - t.ascent), t.font.family(),
                                     QString::number(t.font.pointSizeF()), t.color.name());
                        if (t.font.bold())
                            style += QStringLiteral(";font-weight:bold");
                        if (t.font.italic())
                            style += QStringLiteral(";font-style:italic");
                        // Both decorations go into one property, as a second text-decoration would
                        // replace the first.
                        if (t.font.underline() || t.font.strikeOut())
                            style += QStringLiteral(";text-decoration:") +
                                     (t.font.underline() ? QStringLiteral("underline ") : QString()) +
                                     (t.font.strikeOut() ? QStringLiteral("line-through") : QString());
                        body += QStringLiteral("<span style=\"") + style + QStringLiteral("\">") +
                                t.text.toHtmlEscaped() + QStringLiteral("</span>\n");
                    },
                    [&](const TLineOp &l) {
                        // Coordinates stay plain inches, since the viewBox set below makes one
                        // unit an inch. A pen width of 0 has no device pixel to go by here and
                        // becomes 0.01 inch.
                        svg += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" stroke=\"%5\" "
                                              "stroke-width=\"%6\"/>")
                                   .arg(l.from.x())
                                   .arg(l.from.y())
                                   .arg(l.to.x())
                                   .arg(l.to.y())
                                   .arg(htmlColor(l.color))
                                   .arg(l.width > 0 ? l.width : 0.01);
                    },
                    [&](const TRectOp &r) {
                        const QString fill = htmlColor(r.brush);
                        const QString stroke = htmlColor(r.pen);
                        const double w = r.width > 0 ? r.width : 0.01;
                        if (r.ellipse)
                            svg +=
                                QStringLiteral("<ellipse cx=\"%1\" cy=\"%2\" rx=\"%3\" ry=\"%4\" fill=\"%5\" "
                                               "stroke=\"%6\" stroke-width=\"%7\"/>")
                                    .arg(r.rect.center().x())
                                    .arg(r.rect.center().y())
                                    .arg(r.rect.width() / 2)
                                    .arg(r.rect.height() / 2)
                                    .arg(fill, stroke)
                                    .arg(w);
                        else
                            svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" "
                                                  "fill=\"%5\" stroke=\"%6\" stroke-width=\"%7\"/>")
                                       .arg(r.rect.x())
                                       .arg(r.rect.y())
                                       .arg(r.rect.width())
                                       .arg(r.rect.height())
                                       .arg(fill, stroke)
                                       .arg(w);
                    },
                    [&](const TImageOp &i) {
                        QString src;
                        ok = ok && savePicture(i.image, &src);
                        // The values are filled in by a single arg call, so a percent sign in the
                        // picture's name is not taken for a placeholder.
                        body +=
                            QStringLiteral("<img src=\"%1\" style=\"left:%2;top:%3;width:%4;height:%5\">\n")
                                .arg(src.toHtmlEscaped(), inches(i.rect.x()), inches(i.rect.y()),
                                     inches(i.rect.width()), inches(i.rect.height()));
                    },
                    [&](const TBarcodeOp &b) {
                        // Bars at print resolution as a picture of their box.
                        constexpr double dpi = 300;
                        QImage img(qMax(1, qRound(b.box.width() * dpi)),
                                   qMax(1, qRound(b.box.height() * dpi)), QImage::Format_RGB32);
                        img.setDotsPerMeterX(qRound(dpi / 0.0254));
                        img.setDotsPerMeterY(qRound(dpi / 0.0254));
                        img.fill(Qt::white);
                        {
                            // The painter is gone at the end of this block, before the image is
                            // saved.
                            QPainter p(&img);
                            TReportPage one;
                            // The picture covers just the barcode's box, so a copy of the
                            // operation is moved to the origin. Drawing it as a page of its own
                            // gives the same painting as print and preview use.
                            TBarcodeOp moved = b;
                            moved.box.moveTopLeft(QPointF(0, 0));
                            one.ops.append(moved);
                            RenderPage(p, one, dpi, dpi);
                        }
                        QString src;
                        ok = ok && savePicture(img, &src);
                        body +=
                            QStringLiteral("<img src=\"%1\" style=\"left:%2;top:%3;width:%4;height:%5\">\n")
                                .arg(src.toHtmlEscaped(), inches(b.box.x()), inches(b.box.y()),
                                     inches(b.box.width()), inches(b.box.height()));
                    },
                },
                op);
        }
        if (!ok)
            return fail(error, QStringLiteral("Cannot write the pictures into %1.").arg(folder));
        // The drawing comes before the body, so texts and pictures lie over lines and shapes
        // whatever their recorded order was. A page without shapes gets no drawing.
        if (!svg.isEmpty())
            h += QStringLiteral(
                     "<svg style=\"left:0;top:0\" width=\"%1\" height=\"%2\" viewBox=\"0 0 %3 %4\">")
                     .arg(inches(doc.paper.width()), inches(doc.paper.height()))
                     .arg(doc.paper.width())
                     .arg(doc.paper.height()) +
                 svg + QStringLiteral("</svg>\n");
        h += body + QStringLiteral("</div>\n");
    }
    h += QStringLiteral("</body></html>\n");
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(h.toUtf8()) < 0 || !out.commit())
        return fail(error, QStringLiteral("Cannot write %1.").arg(path));
    return true;
}

// Puts the texts on a grid of 10 columns and 6 rows to the inch, 85 x 66 for a Letter page; other
// operations are left out. The small subtraction keeps a rounding error from adding a row or
// column.
QString RenderText(const TReportDocument &doc)
{
    constexpr double cpi = 10, lpi = 6;
    const int cols = int(std::ceil(doc.paper.width() * cpi - 1e-9));
    const int rows = int(std::ceil(doc.paper.height() * lpi - 1e-9));
    QString out;
    for (const TReportPage &page : doc.pages) {
        QList<QString> grid(rows, QString(cols, u' '));
        for (const TReportOp &op : page.ops) {
            const auto *t = std::get_if<TTextOp>(&op);
            if (!t)
                continue;
            // The cell of the text's top-left corner.
            const int row = qRound((t->pos.y() - t->ascent) * lpi);
            // A text starts in the cell nearest its left end and takes one cell per character,
            // whatever its measured width. At 1.26 inches it starts in column 13, counted from 0.
            const int col = qRound(t->pos.x() * cpi);
            if (row < 0 || row >= rows)
                continue;
            // Characters beyond either side are left out one by one. Where texts overlap, the
            // later one wins.
            for (int i = 0; i < t->text.size(); ++i)
                if (col + i >= 0 && col + i < cols)
                    grid[row][col + i] = t->text[i];
        }
        // Blank rows at the foot of a page are dropped, as the form feed ends the page; a page
        // without text gives the form feed alone.
        int last = rows;
        while (last > 0 && grid[last - 1].trimmed().isEmpty())
            --last;
        for (int r = 0; r < last; ++r) {
            QString line = grid[r];
            while (line.endsWith(u' '))
                line.chop(1);
            out += line + QStringLiteral("\r\n");
        }
        out += QLatin1Char('\f');
    }
    return out;
}

bool WriteText(const TReportDocument &doc, const QString &path, QString *error)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(RenderText(doc).toUtf8()) < 0 || !out.commit())
        return fail(error, QStringLiteral("Cannot write %1.").arg(path));
    return true;
}

// Pairs of a shown name and its file patterns. SaveDocumentAs tests endings by itself, so a kind
// added here needs a branch there.
QList<TOutputKind> OutputKinds()
{
    return {{QStringLiteral("Adobe Acrobat (PDF)"), QStringLiteral("*.pdf")},
            {QStringLiteral("Web Page (HTML)"), QStringLiteral("*.html;*.htm")},
            {QStringLiteral("JPEG Files (JPG)"), QStringLiteral("*.jpg")},
            {QStringLiteral("Plain Text (TXT)"), QStringLiteral("*.txt")}};
}

// The ending after the last dot decides, in either case: Report.PDF goes to WritePdf. An unknown
// or absent ending fails before a file is touched.
bool SaveDocumentAs(const TReportDocument &doc, const QString &path, QString *error)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == u"pdf")
        return WritePdf(doc, path, error);
    if (ext == u"html" || ext == u"htm")
        return WriteHtml(doc, path, error);
    // At 72 dots per inch a Letter page becomes 612 x 792 pixels. The JPEG quality is 90 of 100;
    // the -1 for PNG leaves the choice to Qt.
    if (ext == u"jpg" || ext == u"jpeg")
        return WriteImages(doc, path, "JPG", 72, 90, nullptr, error);
    if (ext == u"png")
        return WriteImages(doc, path, "PNG", 72, -1, nullptr, error);
    if (ext == u"txt")
        return WriteText(doc, path, error);
    return fail(error, QStringLiteral("Unknown output kind: %1").arg(path));
}

// An empty result means the range can be used. The number of pages is not known here, so a range
// past the end passes.
QString CheckPageRange(int from, int to)
{
    if (from < 1 || to < 1)
        return QStringLiteral("Page numbers start at 1.");
    if (from > to)
        return QStringLiteral("The first page (%1) lies after the last page (%2).").arg(from).arg(to);
    return {};
}

// Returns the full path of the first match in the order of folders, or an empty string when there
// is none.
QString ResolvePicturePath(const QString &value, const QStringList &folders)
{
    if (value.trimmed().isEmpty())
        return {};
    QString v = value;
    // Backslashes become slashes so that fileName can split a Windows path on any platform.
    v.replace(u'\\', u'/');
    for (const QString &folder : folders) {
        if (folder.isEmpty())
            continue;
        // The canonical path has links and dots resolved and is empty for a folder that does not
        // exist, which is then skipped.
        const QString root = QFileInfo(folder).canonicalFilePath();
        if (root.isEmpty())
            continue;
        // A full path counts only when it lies inside the folder; anything
        // else is looked up by its file name alone.
        QStringList candidates;
        // The full path is tried before the bare name, so a file in a subfolder of root is found
        // by its full path.
        if (QFileInfo(v).isAbsolute())
            candidates << v;
        const QString name = QFileInfo(v).fileName();
        if (!name.isEmpty() && name != u".." && name != u".")
            candidates << root + QLatin1Char('/') + name;
        for (const QString &c : candidates) {
            // The candidate is resolved before the comparison, so a link inside the folder that
            // leads out of it does not match. The slash after root matters as well: without it
            // /data/pics2/a.png would count as lying in /data/pics. Folders are ruled out by
            // isFile.
            const QString real = QFileInfo(c).canonicalFilePath();
            if (!real.isEmpty() && real.startsWith(root + QLatin1Char('/')) && QFileInfo(real).isFile())
                return real;
        }
    }
    return {};
}
