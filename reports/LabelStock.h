// Lengths of the label window as text, and the stock label tables
// (av_na.ini, av_eu.ini, av_sp.ini) behind its "Label Type" page.
#pragma once

#include <QString>
#include <QStringList>

// A decimal number written with either separator, as the workstation reads
// it: digits stay, only the last of ".", "," and the workstation's
// separator stays (as that separator), anything else goes; "" gives "0".
QString NormalizeDecimalText(const QString &text);
// A length typed in a box or stored in a file, in either separator; 0 for
// empty or invalid text.
double LengthValue(const QString &text);
// A number as the boxes and files show it: shortest form, 15 significant
// digits, the workstation's separator.
QString LengthText(double v);

// Stock families: positions of the "Label Type" choice.
enum TLabelFamily { lfNorthAmerica, lfEurope, lfSpecialized, lfCustom };
// The table file of a family ("" for Custom).
QString StockTableFile(int family);
// Whether the family's numbers are centimetres.
bool StockTableInCentimetres(int family);

// The stock names of a table's index; false when the file cannot be read.
// A first line other than "[Index]" gives no names.
bool ReadStockIndex(const QString &path, QStringList *names);

struct TStockLabel {
    int shape = 0;       // 0 rounded rectangle, 1 rectangle, 2 round
    int orientation = 0; // 0 portrait, 1 landscape
    // Width, Height, SpacingWidth, SpacingHeight, SpacingLeft, SpacingTop as
    // shown: normalised, converted to the window's unit.
    QString width, height, pitchW, pitchH, left, top;
    QString across, down; // as written
};

// The section of stockName; false when it has no keys (no such section or
// no file). toCentimetres: the window's unit.
bool ReadStockLabel(const QString &path, int family, const QString &stockName, bool toCentimetres,
                    TStockLabel *out);
