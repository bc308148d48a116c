/*
 * Encodes values as barcodes with zint and paints them with a QPainter. MakeBarcode copies zint's
 * drawing into a TBarcodeGeometry measured in modules and already turned; PaintBarcode turns it
 * back upright, fits it to device pixels and lets a transform turn the result. Both must therefore
 * be given the same rotation. PlaceBarcode supplies a box with the sides swapped to suit that
 * rotation. The text metrics are cached per thread between labels.
 */
#include "Barcode.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTransform>
#include <QVarLengthArray>
#include <cmath>
#include <memory>
#include <zint.h>

namespace {

const int kBarHeights[] = {35, 42, 49, 56, 63, 70, 80, 90};
const double kBoxPixels = 300;

int NormalRotation(int rotation)
{
    // Brings any angle to 0, 90, 180 or 270, rounding down: -90 becomes 270, 450 becomes 90 and
    // 135 becomes 90.
    rotation %= 360;
    if (rotation < 0)
        rotation += 360;
    return rotation - rotation % 90;
}

// A rectangle of an upright symbol of size upright, turned clockwise.
QRectF TurnRect(const QRectF &r, int rotation, const QSizeF &upright)
{
    // Example for 90: in an upright symbol of 100 by 50, the rectangle at (10, 5) sized 20 by 30
    // moves to (50 - 35, 10) = (15, 10), sized 30 by 20.
    switch (rotation) {
    case 90:
        return {upright.height() - r.bottom(), r.left(), r.height(), r.width()};
    case 180:
        return {upright.width() - r.right(), upright.height() - r.bottom(), r.width(), r.height()};
    case 270:
        return {r.top(), upright.width() - r.right(), r.height(), r.width()};
    default:
        return r;
    }
}

// The inverse of TurnRect; turned is the size of the turned symbol.
QRectF UnturnRect(const QRectF &r, int rotation, const QSizeF &turned)
{
    // The same example back: the turned symbol is 50 by 100, and (15, 10) sized 30 by 20 returns
    // to (10, 50 - 45) = (10, 5), sized 20 by 30.
    switch (rotation) {
    case 90:
        return {r.top(), turned.width() - r.right(), r.height(), r.width()};
    case 180:
        return {turned.width() - r.right(), turned.height() - r.bottom(), r.width(), r.height()};
    case 270:
        return {turned.height() - r.bottom(), r.left(), r.height(), r.width()};
    default:
        return r;
    }
}

// zint's message without its "Error 123: " or "Warning 123: " prefix.
QString ZintMessage(const zint_symbol &symbol)
{
    QString text = QString::fromUtf8(symbol.errtxt);
    const qsizetype colon = text.indexOf(QLatin1String(": "));
    if ((text.startsWith(QLatin1String("Error ")) || text.startsWith(QLatin1String("Warning "))) && colon > 0)
        text = text.mid(colon + 2);
    // The message is placed inside a longer sentence, so its first letter is made small.
    if (!text.isEmpty())
        text[0] = text[0].toLower();
    return text;
}

bool IsCodabarStartStop(QChar c)
{
    const QChar u = c.toUpper();
    return u >= QLatin1Char('A') && u <= QLatin1Char('D');
}

// The text measures of a font on a device, kept for the next label.
struct TTextMeasure {
    QFont font;
    int dpiX = 0, dpiY = 0;
    QFontMetricsF metrics{QFont()};
    double height = 0, descent = 0;
};

// The reference points to the thread's single cache entry, so it holds good only until the next
// call on that thread with another font or resolution.
const TTextMeasure &TextMeasure(const QFont &font, QPaintDevice *device)
{
    thread_local TTextMeasure last;
    const int dpiX = device ? device->logicalDpiX() : 0;
    const int dpiY = device ? device->logicalDpiY() : 0;
    // A dpiY of 0 marks the cache as not yet filled; without a device it stays 0 and the font is
    // measured on each call.
    if (last.dpiY == 0 || last.dpiX != dpiX || last.dpiY != dpiY || !(last.font == font)) {
        last.font = font;
        last.dpiX = dpiX;
        last.dpiY = dpiY;
        last.metrics = QFontMetricsF(font, device);
        last.height = last.metrics.height();
        last.descent = last.metrics.descent();
    }
    return last;
}

struct SymbolDeleter {
    void operator()(zint_symbol *s) const { ZBarcode_Delete(s); }
};

} // namespace

QStringList BarcodeTypeNames()
{
    // The position in this list is the type number: MakeBarcode looks its barType up here, so the
    // order must match the bt constants and there must be a name for each.
    return {QStringLiteral("Code EAN-128"),
            QStringLiteral("Code UPC-A"),
            QStringLiteral("Code UPC-E"),
            QStringLiteral("CODE39"),
            QStringLiteral("Code 2of5 interleaved"),
            QStringLiteral("Code 128, Table A"),
            QStringLiteral("Code 128, Table B"),
            QStringLiteral("Code 128, Table C"),
            QStringLiteral("Plessey barcodes"),
            QStringLiteral("Code A Bar (also known as \"USD-4\", \"NW-7\", \"2of7\")"),
            QStringLiteral("US Postnet"),
            QStringLiteral("Postnet FIM")};
}

int BarcodeHeightPixels(int heightPosition)
{
    // Positions outside the table fall back to the lowest height, 35.
    if (heightPosition < 0 || heightPosition >= int(std::size(kBarHeights)))
        return kBarHeights[0];
    return kBarHeights[heightPosition];
}

int BarcodeRotationDegrees(int rotationPosition)
{
    return rotationPosition >= 0 && rotationPosition < 4 ? rotationPosition * 90 : 0;
}

// Checks the type and value, picks zint's symbology, encodes, and copies the vector drawing. On
// failure error is set, the note is empty and the geometry is left unfilled; a note without an
// error means that the symbol can be drawn with a reservation.
TBarcodeResult MakeBarcode(int barType, const QString &value, bool readable, int rotation)
{
    TBarcodeResult result;
    if (barType < 0 || barType >= btCount) {
        result.error = QStringLiteral("No barcode type is chosen.");
        return result;
    }
    const QString typeName = BarcodeTypeNames().at(barType);
    if (value.isEmpty()) {
        result.error = QStringLiteral("There is no value to encode as %1.").arg(typeName);
        return result;
    }
    rotation = NormalRotation(rotation);

    // Frees the symbol on every return. The vector lists read further down belong to it, so their
    // contents are copied into the result.
    std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    // Half scale makes zint's vector units modules.
    symbol->scale = 0.5f;
    symbol->show_hrt = readable ? 1 : 0;
    symbol->input_mode = UNICODE_MODE;
    QString data = value;
    switch (barType) {
    case btEAN128:
        // zint expects application identifiers in square brackets, as in "[01]...", and needs
        // GS1PARENS_MODE to accept "(01)...". Other values would fail as GS1, so they become plain
        // Code 128 with a note.
        if (value.startsWith(QLatin1Char('[')) || value.startsWith(QLatin1Char('('))) {
            symbol->symbology = BARCODE_GS1_128;
            symbol->input_mode = GS1_MODE | (value.startsWith(QLatin1Char('(')) ? GS1PARENS_MODE : 0);
        } else {
            symbol->symbology = BARCODE_CODE128;
            result.note = QStringLiteral("%1: the value has no application identifiers, so it is encoded as "
                                         "Code 128.")
                              .arg(typeName);
        }
        break;
    case btUPCA:
        symbol->symbology = BARCODE_UPCA;
        break;
    case btUPCE:
        symbol->symbology = BARCODE_UPCE;
        break;
    case btCode39:
        symbol->symbology = BARCODE_CODE39;
        break;
    case btCode25Interleaved:
        symbol->symbology = BARCODE_C25INTER;
        break;
    case btCode128A:
    case btCode128B:
    case btCode128C:
        // One component for the three entries; zint picks the code sets.
        symbol->symbology = BARCODE_CODE128;
        break;
    case btPlessey:
        symbol->symbology = BARCODE_PLESSEY;
        break;
    case btCodabar:
        symbol->symbology = BARCODE_CODABAR;
        // Codabar needs a letter from A to D at both ends. "1234" becomes "A1234A" and "a12b"
        // becomes "A12B"; with a letter at one end only, as in "A123", nothing is added and zint
        // judges the value. The size test keeps a single character from being used as both ends.
        if (!IsCodabarStartStop(data.front()) && !IsCodabarStartStop(data.back()))
            data = QLatin1Char('A') + data + QLatin1Char('A');
        else if (data.size() >= 2)
            data = data.front().toUpper() + data.mid(1, data.size() - 2) + data.back().toUpper();
        break;
    case btPostNet:
        symbol->symbology = BARCODE_POSTNET;
        break;
    case btFIM:
        // The mark is always type E; the value only asks for it to be drawn.
        symbol->symbology = BARCODE_FIM;
        data = QStringLiteral("E");
        break;
    }

    const QByteArray bytes = data.toUtf8();
    const int encoded = ZBarcode_Encode(
        symbol.get(), reinterpret_cast<const unsigned char *>(bytes.constData()), int(bytes.size()));
    // Codes below ZINT_ERROR are warnings that still yield a symbol. The text is taken now, before
    // the next zint call works on the same symbol.
    const QString warning = encoded != 0 && encoded < ZINT_ERROR ? ZintMessage(*symbol) : QString();
    int rc = encoded;
    if (rc < ZINT_ERROR)
        rc = ZBarcode_Buffer_Vector(symbol.get(), rotation);
    if (rc >= ZINT_ERROR || !symbol->vector) {
        result.error =
            QStringLiteral("%1 cannot encode \"%2\": %3.").arg(typeName, value, ZintMessage(*symbol));
        // A note about how the value is encoded makes no sense once encoding has failed.
        result.note.clear();
        return result;
    }

    if (!warning.isEmpty()) {
        // Drawn, but not as the standard wants it.
        const QString text = QStringLiteral("%1: %2.").arg(typeName, warning);
        // The EAN-128 case may have left a note already, so the warning is added after it.
        result.note = result.note.isEmpty() ? text : result.note + QLatin1Char(' ') + text;
    }

    const zint_vector &vector = *symbol->vector;
    TBarcodeGeometry &g = result.geometry;
    g.size = QSizeF(vector.width, vector.height);
    for (const zint_vector_rect *r = vector.rectangles; r; r = r->next)
        g.bars.append(QRectF(r->x, r->y, r->width, r->height));
    // zint places a string by its baseline and an anchor; the rectangle is
    // built upright and turned like the bars.
    const QSizeF upright = rotation % 180 ? g.size.transposed() : g.size;
    for (const zint_vector_string *s = vector.strings; s; s = s->next) {
        // The anchor goes through UnturnRect as a rectangle without extent, which turns it as a
        // point.
        const QPointF anchor = UnturnRect(QRectF(s->x, s->y, 0, 0), rotation, g.size).topLeft();
        // Without a width from zint, 0.6 of the font size is reckoned per character: size 10 and
        // length 12 give 72.
        const double width = s->width > 0 ? s->width : s->fsize * s->length * 0.6;
        double left = anchor.x() - width / 2;
        // With 1 the anchor is the left end of the text, with 2 the right end, otherwise its
        // middle.
        if (s->halign == 1)
            left = anchor.x();
        else if (s->halign == 2)
            left = anchor.x() - width;
        // Three quarters of the font size lie above the baseline and one quarter below: at size 8,
        // 6 and 2.
        const QRectF rect(left, anchor.y() - 0.75 * s->fsize, width, s->fsize);
        g.texts.append(
            {TurnRect(rect, rotation, upright), QString::fromUtf8(reinterpret_cast<const char *>(s->text))});
    }
    return result;
}

QRectF PlaceBarcode(QPointF topLeft, int heightPosition, int rotation, double pixelsPerInch)
{
    // With pixelsPerInch 100 and height position 0 the box is 3 by 0.35, or 0.35 by 3 when turned
    // by 90 or 270.
    const double across = kBoxPixels / pixelsPerInch;
    const double along = BarcodeHeightPixels(heightPosition) / pixelsPerInch;
    if (NormalRotation(rotation) % 180)
        return {topLeft, QSizeF(along, across)};
    return {topLeft, QSizeF(across, along)};
}

// Draws the geometry into box, given in the painter's coordinates. Work runs in three steps: the
// box becomes whole device pixels, the upright symbol is scaled to them with a band at the bottom
// for the text, and a transform turns it into place. With restoreState false, the pen, brush, font
// and hints stay as painting left them.
void PaintBarcode(QPainter &painter, const QRectF &box, const TBarcodeGeometry &geometry, int rotation,
                  const QFont &font, bool restoreState)
{
    // Without a size there is nothing to draw, and the divisions by the module counts below would
    // fail.
    if (geometry.size.isEmpty())
        return;
    rotation = NormalRotation(rotation);
    const QRectF mapped = painter.deviceTransform().mapRect(box);
    // QRect counts its right and bottom pixel as inside, hence the - 1: edges at 10 and 110 give
    // pixels 10 to 109, a width of 100.
    const QRect device(QPoint(qRound(mapped.left()), qRound(mapped.top())),
                       QPoint(qRound(mapped.right()) - 1, qRound(mapped.bottom()) - 1));
    if (device.isEmpty())
        return;
    const bool across = rotation % 180;
    const QSizeF modules = across ? geometry.size.transposed() : geometry.size;
    // Width and height are those of the upright symbol, so at 90 and 270 they come from the other
    // side of the device box.
    const int width = across ? device.height() : device.width();
    const int height = across ? device.width() : device.height();

    // The symbol is laid out upright in device pixels, then turned.
    QList<QRectF> bars;
    bars.reserve(geometry.bars.size());
    for (const QRectF &r : geometry.bars)
        bars.append(UnturnRect(r, rotation, geometry.size));
    QList<TBarcodeGeometry::Text> texts;
    texts.reserve(geometry.texts.size());
    // Ends up as the top of the highest text, which divides the bar zone from the text zone;
    // without texts the bars have the full height.
    double textTop = modules.height();
    for (const TBarcodeGeometry::Text &t : geometry.texts) {
        texts.append({UnturnRect(t.rect, rotation, geometry.size), t.text});
        textTop = std::min(textTop, texts.back().rect.top());
    }

    const TTextMeasure &measure = TextMeasure(font, painter.device());
    double textHeight = texts.isEmpty() ? 0 : std::ceil(measure.height);
    // In a height of 40, text of 24 is more than half and is left out.
    if (textHeight > height / 2.0)
        textHeight = 0; // no room for the text: bars only
    const double barHeight = height - textHeight;
    if (textHeight == 0)
        textTop = modules.height();

    // Whole pixels per module where they fit, the symbol centred; else each
    // edge rounded to its nearest pixel.
    const double perModule = width / modules.width();
    // Whole steps give equal modules equal pixels. 113 modules in 300 pixels get 2 each, 226 in
    // all, with an offset of 37. 400 modules do not fit, so the step is 0.75 and the offset 0.
    const int whole = int(std::floor(perModule));
    const double step = whole >= 1 ? whole : perModule;
    const double offset = whole >= 1 ? std::floor((width - whole * modules.width()) / 2) : 0;
    auto xAt = [&](double m) { return int(std::lround(offset + m * step)); };
    // Scales the two zones separately. With textTop 50 of 60 modules, a barHeight of 80 and a
    // textHeight of 20, module 50 lands on 80 and module 55 on 90, so bars that run past textTop
    // reach into the text band. The 1e-9 avoids a division by zero when textTop is 0.
    auto yAt = [&](double m) {
        if (m <= textTop || textTop >= modules.height())
            return int(std::lround(m / std::max(textTop, 1e-9) * barHeight));
        return int(std::lround(barHeight + (m - textTop) / (modules.height() - textTop) * textHeight));
    };

    // Each case moves the turned symbol back into the box: at 90 the upright origin goes to the
    // top right corner, at 180 to the bottom right, at 270 to the bottom left.
    QTransform turn;
    switch (rotation) {
    case 90:
        turn = QTransform(0, 1, -1, 0, device.left() + height, device.top());
        break;
    case 180:
        turn = QTransform(-1, 0, 0, -1, device.left() + width, device.top() + height);
        break;
    case 270:
        turn = QTransform(0, -1, 1, 0, device.left(), device.top() + width);
        break;
    default:
        turn = QTransform::fromTranslate(device.left(), device.top());
    }
    // The device transform of the painter's coordinates is turn itself;
    // upright on an unturned device that is a shift, added by hand so that
    // the painter's transform stays as it is.
    const QTransform oldTransform = painter.transform();
    const QTransform fromDevice = painter.deviceTransform().inverted();
    // Undoing the present device transform after turn leaves just what must be put in front of the
    // painter's own one. For a painter shifted by (100, 50) and a box at device (110, 60), that is
    // a shift of (10, 10).
    const QTransform kept = turn * fromDevice;
    const bool shiftOnly = kept.type() <= QTransform::TxTranslate;
    const QPointF shift = shiftOnly ? QPointF(kept.dx(), kept.dy()) : QPointF();
    if (!shiftOnly)
        painter.setWorldTransform(kept * painter.worldTransform());
    // The painter's state is put back by hand, and only where it changed:
    // a save and restore per label costs more than the label on some
    // devices. A caller that sets its own state keeps none of it.
    const QPainter::RenderHints oldHints = painter.renderHints();
    const QPen oldPen = painter.pen();
    const QBrush oldBrush = painter.brush();
    const QFont oldFont = painter.font();
    // Antialiasing would soften bar edges that have been placed on whole pixels.
    if (oldHints.testFlag(QPainter::Antialiasing))
        painter.setRenderHint(QPainter::Antialiasing, false);

    // All bars in one call: one filled path on vector devices.
    QVarLengthArray<QRectF, 128> rects;
    rects.reserve(bars.size());
    for (const QRectF &r : bars) {
        const int left = xAt(r.left());
        // A bar is at least one pixel wide: if both edges round to 10 it covers 10 to 11. Without
        // this, thin bars could vanish at small steps.
        const int right = std::max(xAt(r.right()), left + 1);
        const int top = yAt(r.top());
        // Bars are cut at the symbol's height, and are at least one pixel high.
        const int bottom = std::max(yAt(std::min(r.bottom(), modules.height())), top + 1);
        rects.append(QRectF(left + shift.x(), top + shift.y(), right - left, bottom - top));
    }
    // An outline would widen the bars and narrow the gaps between them.
    if (painter.pen().style() != Qt::NoPen)
        painter.setPen(Qt::NoPen);
    if (painter.brush() != QBrush(Qt::black))
        painter.setBrush(Qt::black);
    painter.drawRects(rects.constData(), int(rects.size()));

    if (textHeight > 0) {
        if (!painter.testRenderHint(QPainter::TextAntialiasing))
            painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.setFont(font);
        if (painter.pen() != QPen(Qt::black))
            painter.setPen(Qt::black);
        // Centred in its column, the descent resting on the label's bottom.
        const double baseline = barHeight + textHeight - measure.descent;
        for (const TBarcodeGeometry::Text &t : texts) {
            // Only the horizontal place of the text comes from zint. With offset 37 and step 2, a
            // text 40 modules wide starting at 10 is centred on 97; if the font needs 50 pixels,
            // it starts at 72.
            const double center = offset + (t.rect.left() + t.rect.width() / 2) * step;
            const double advance = measure.metrics.horizontalAdvance(t.text);
            painter.drawText(QPointF(center - advance / 2, baseline) + shift, t.text);
        }
    }
    // The transform is put back even when restoreState is false.
    if (!shiftOnly)
        painter.setWorldTransform(oldTransform);
    if (!restoreState)
        return;
    if (painter.brush() != oldBrush)
        painter.setBrush(oldBrush);
    if (painter.pen() != oldPen)
        painter.setPen(oldPen);
    // The font was changed only if text was drawn.
    if (textHeight > 0)
        painter.setFont(oldFont);
    if (painter.renderHints() != oldHints) {
        // setRenderHints touches only the flags it is given, so one call turns the old hints on
        // and another turns all others off.
        painter.setRenderHints(oldHints, true);
        painter.setRenderHints(~oldHints, false);
    }
}
