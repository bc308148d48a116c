// The printing layer's floor for the benches: a document's strings (in their
// fonts and colours), rules and barcode bars drawn by a bare painter at the
// same device positions, into a PDF.
#pragma once

#include "ReportDocument.h"

#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <variant>

// Walks each page's operations in stored order with one painter, so font and pen carry over from
// one operation to the next. Positions arrive in inches and are multiplied by dpi, so 0.5 in
// becomes 600 device units.
inline void floorPdf(const TReportDocument &doc, const QString &path)
{
    constexpr int dpi = 1200;
    QPdfWriter w(path);
    w.setResolution(dpi);
    // Resolution and layout are set before the painter opens the first page; zero margins put the
    // origin at the paper's corner.
    w.setPageLayout(QPageLayout(doc.pageSize(), doc.orientation, QMarginsF(), QPageLayout::Inch));
    QPainter p(&w);
    QFont last;
    bool haveFont = false;
    for (int i = 0; i < doc.pages.size(); ++i) {
        // The painter already starts on page one, so a break is needed only between pages.
        if (i > 0)
            w.newPage();
        for (const TReportOp &op : doc.pages[i].ops) {
            if (const auto *t = std::get_if<TTextOp>(&op)) {
                // haveFont forces the first setFont, even when that font equals a default QFont;
                // last keeps the unscaled font for comparison.
                if (!haveFont || !(t->font == last)) {
                    last = t->font;
                    haveFont = true;
                    QFont f = t->font;
                    f.setPointSizeF(t->font.pointSizeF() * dpi / w.logicalDpiY());
                    p.setFont(f);
                }
                if (p.pen().color() != t->color)
                    p.setPen(t->color);
                p.drawText(QPointF(t->pos.x() * dpi, t->pos.y() * dpi), t->text);
            } else if (const auto *l = std::get_if<TLineOp>(&op)) {
                p.setPen(l->color);
                p.drawLine(QPointF(l->from.x() * dpi, l->from.y() * dpi),
                           QPointF(l->to.x() * dpi, l->to.y() * dpi));
            } else if (const auto *b = std::get_if<TBarcodeOp>(&op)) {
                const QSizeF m = b->geometry.size;
                // Maps barcode units to device units per axis: a 2 in box over 100 units gives sx
                // = 24. Both geometry sizes must be nonzero.
                const double sx = b->box.width() * dpi / m.width(), sy = b->box.height() * dpi / m.height();
                QList<QRectF> bars;
                for (const QRectF &r : b->geometry.bars)
                    bars << QRectF(b->box.left() * dpi + r.left() * sx, b->box.top() * dpi + r.top() * sy,
                                   r.width() * sx, r.height() * sy);
                p.setPen(Qt::NoPen);
                p.setBrush(Qt::black);
                p.drawRects(bars.constData(), int(bars.size()));
                // Restores a visible pen, since NoPen would hide the captions and any later black
                // text, whose colour check would already match.
                p.setPen(Qt::black);
                for (const TBarcodeGeometry::Text &t : b->geometry.texts)
                    p.drawText(QPointF(b->box.left() * dpi + t.rect.left() * sx,
                                       b->box.top() * dpi + t.rect.bottom() * sy),
                               t.text);
            }
        }
    }
}
