// The report display list: pages of drawing operations in inches from the
// paper corner, recorded by TPageCanvas and replayed by the backends
// (painter devices, HTML, plain text).
#pragma once

#include "BarcodeGeometry.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPageLayout>
#include <QPageSize>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <variant>

// Paper choices of the report and label pages.
enum class TPaper { Letter, Legal, A4, Envelope10, Custom };

struct TTextOp {
    QPointF pos; // left end of the baseline
    QString text;
    QFont font; // point size; family as named by the report
    QColor color;
    double ascent = 0; // in inches, measured on the reference resolution
    double width = 0;
};

struct TLineOp {
    QPointF from, to;
    QColor color;
    double width = 0; // pen width in inches; 0 draws one device pixel
};

struct TRectOp {
    QRectF rect;
    QColor pen;
    QColor brush; // invalid: not filled
    double width = 0;
    bool ellipse = false;
};

struct TImageOp {
    QRectF rect;
    QImage image;
};

// A barcode as vector bars: the geometry MakeBarcode made for rotation (0,
// 90, 180 or 270 degrees clockwise), painted into box by PaintBarcode.
struct TBarcodeOp {
    QRectF box;
    int rotation = 0;
    TBarcodeGeometry geometry;
    QFont font;
    QColor color = Qt::black;
};

using TReportOp = std::variant<TTextOp, TLineOp, TRectOp, TImageOp, TBarcodeOp>;

struct TReportPage {
    QList<TReportOp> ops;
};

struct TReportDocument {
    QString title;
    QSizeF paper{8.5, 11}; // as oriented: width and height of the page in inches
    TPaper paperKind = TPaper::Letter;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QList<TReportPage> pages;

    // The page size for a printer or PDF writer, before orientation.
    QPageSize pageSize() const;
};

// Width x height in inches of a paper in portrait; custom gives customSize.
QSizeF PaperSizeInches(TPaper paper, QSizeF customSize = {});
