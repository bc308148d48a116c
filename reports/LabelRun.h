// The label run: label positions on the sheets (start label, copies, rows
// per label) and what each label shows (header/footer with field markers,
// body text, memos, pictures, one barcode field, logo), drawn on the page
// canvas of the printing layer. Plain data in, a display list out.
#pragma once

#include "ReportDocument.h"
#include "ReportEngine.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

struct TLabelSettings {
    // The sheet, in inches.
    double LabelW = 2.625, LabelH = 1, PitchW = 2.75, PitchH = 1, Left = 0.1875, Top = 0.5;
    int Across = 3, Down = 10;
    int Shape = 0; // 0 rounded rectangle, 1 rectangle, 2 round
    TPaper Paper = TPaper::Letter;
    QSizeF CustomSize{8.5, 11}; // inches, for TPaper::Custom
    bool Landscape = false;

    int StartLabel = 1, Copies = 1, RecPerLabel = 1;
    bool OneRecord = false;
    bool Outlines = false;     // the label outlines (previews only)
    bool QuickPreview = false; // page 1 only

    // Margins inside a label, in inches.
    double BodyL = 0.15, BodyT = 0.12, HFL = 0.15, HFT = 0.2, LogoL = 2, LogoT = 0.2;
    QString FontName = QStringLiteral("Tahoma");
    int FontSize = 10, FontStyle = 0; // style bits of LabelRec.h
    QColor FontColor = Qt::black;
    QString HFFontName = QStringLiteral("Arial");
    int HFFontSize = 8, HFFontStyle = 0;
    QColor HFFontColor = Qt::black;
    QStringList HFText;

    QStringList Included;  // body entries in order; "+ " prints on the line before
    QStringList AllFields; // every column, "$SPACE" last
    QList<QChar> Kinds;    // kind letter of each AllFields entry: N M D G T
    QStringList FieldAttr; // attribute string of each Included entry
    QString BarField;      // "NONE" or a column
    int BarType = 3, BarSize = 2, BarRotation = 0;
    bool BarReadable = true;
    QString BarFont = QStringLiteral("Arial");
    bool SpaceNewLine = false, SkipBlank = false, NoWrap = false;
    double PictureWidth = 0; // inches; 0 keeps a picture's own size
    QImage Logo;
    // Folders a picture value is looked up in (cover pictures first), and
    // the column whose value names a cover picture "<value>.jpg".
    QStringList PictureFolders;
    QString CoverFolder, IsbnField;
    double PixelsPerInch = 96;
};

// The sheet checked before a run: empty when it can print, else the message.
QString ValidateLabelSheet(const TLabelSettings &s);

// One label position that prints: its sheet (from 1), its number on the
// sheet (from 1, across then down) and the rows it shows.
struct TLabelSlot {
    int sheet = 1, position = 1;
    QList<int> rows;
};
// The printed positions of a run over rowCount rows. Positions before the
// start label on the first sheet stay empty and are not copies (a start
// label past the first sheet leaves all of it empty); each row
// takes copies labels; "1 Record" ends after the first row's copies; with
// several rows per label a copy goes on from where the previous label
// stopped. No rows: copies labels with no body.
QList<TLabelSlot> LabelSequence(int rowCount, int startLabel, int copies, int recPerLabel, bool oneRecord,
                                int perSheet);

// Top-left corner of a position on its sheet, in inches from the paper corner.
QPointF LabelOrigin(const TLabelSettings &s, int position);

// The barcode rectangle of a label, label coordinates: at (x, y), 300
// pixels across by the height choice, no wider than avail, cut to maxHeight.
// *textOff: the height was cut, so the human-readable text is left out.
QRectF LabelBarcodeBox(const TLabelSettings &s, double x, double y, double avail, double maxHeight,
                       bool *textOff);

// Lays the run out. note receives what a label could not show (a value a
// symbology cannot encode).
TReportDocument RunLabels(const TLabelSettings &s, const TReportRows &rows,
                          const std::function<void(const QString &)> &note = {});

// Header/footer line with a field marker "<$FIELD:NAME:$>" replaced: the
// lines to print (word mode breaks the value at its blanks).
QStringList ExpandHeaderLine(const QString &line, const std::function<QString(const QString &)> &value);
// The column names that the header/footer markers of lines name.
QStringList HeaderFooterFields(const QStringList &lines);
