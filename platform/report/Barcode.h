// Barcodes of the labels: the label window's symbologies encoded by libzint
// into vector geometry, the box a barcode takes on a label, and painting the
// geometry with module edges on whole device pixels.
#pragma once

#include "BarcodeGeometry.h"

#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QStringList>

class QPainter;

// Bar_Type: positions of the symbology choice.
enum TBarType {
    btEAN128,
    btUPCA,
    btUPCE,
    btCode39,
    btCode25Interleaved,
    btCode128A,
    btCode128B,
    btCode128C,
    btPlessey,
    btCodabar,
    btPostNet,
    btFIM,
    btCount
};

// The entries of the symbology choice, in Bar_Type order.
QStringList BarcodeTypeNames();

// The bar height in pixels of a height choice position (35 to 90); a position
// out of range gives the first height.
int BarcodeHeightPixels(int heightPosition);

// Degrees of a rotation choice position: 0, 90 (top to bottom), 180, 270
// (bottom to top); a position out of range gives 0.
int BarcodeRotationDegrees(int rotationPosition);

struct TBarcodeResult {
    TBarcodeGeometry geometry; // empty when the value cannot be drawn
    QString error;             // why the value cannot be drawn
    QString note;              // how the value was drawn when not as asked
    bool ok() const { return error.isEmpty(); }
};

// Encodes value as barType, turned clockwise by rotation degrees, with the
// human-readable text below the bars when readable.
TBarcodeResult MakeBarcode(int barType, const QString &value, bool readable, int rotation);

// The rectangle in inches that a barcode takes at topLeft: 300 pixels across
// the bars by the chosen height along them, turned for 90 and 270 degrees;
// pixels are the screen's, pixelsPerInch of them to the inch.
QRectF PlaceBarcode(QPointF topLeft, int heightPosition, int rotation, double pixelsPerInch);

// Paints geometry (made with rotation) into box, in the painter's
// coordinates: whole device pixels per module where there is room, the bars
// above a line of the human-readable text in font. Without restoreState
// the painter's pen, brush, font and hints are left as the barcode set them.
void PaintBarcode(QPainter &painter, const QRectF &box, const TBarcodeGeometry &geometry, int rotation,
                  const QFont &font, bool restoreState = true);
