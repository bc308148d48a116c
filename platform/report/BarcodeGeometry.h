// Vector geometry of one barcode symbol, in modules.
#pragma once
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
struct TBarcodeGeometry {
    QSizeF size;        // the symbol, in modules
    QList<QRectF> bars; // dark rectangles
    struct Text {
        QRectF rect; // where the human-readable text goes
        QString text;
    };
    QList<Text> texts;
};
