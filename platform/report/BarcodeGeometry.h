// The vector geometry of one encoded barcode symbol, in modules (the
// narrowest bar's width), as the encoder returns it and the page canvas
// draws it.
#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

struct TBarcodeGeometry {
    QSizeF size; // the whole symbol, human-readable text included
    QList<QRectF> bars;
    struct Text {
        QRectF rect;
        QString text;
    };
    QList<Text> texts;
};
