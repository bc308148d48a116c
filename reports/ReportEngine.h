// The printing run of the report window: page set-up, header and footer,
// title, and the three layouts (columns with group headers and totals,
// fields in rows, summary), drawn on the page canvas of the printing layer.
#pragma once

#include "ReportDocument.h"

#include <QColor>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class TClientDataSet;

// The rows a run prints, as text, in print order, and the values of their
// numeric columns, which totals add up (without them, the texts read in the
// workstation's number format).
struct TReportRows {
    QStringList names;
    QList<QStringList> rows;
    QList<QList<double>> numbers = {}; // per row and column; 0 for other columns
    int column(const QString &name) const;
    double number(int row, int column) const;
};

struct TReportSettings {
    // Included entries in print order ("+ " for same-line entries).
    QStringList Included;
    // The column catalogue: name, kind letter (N M D G T), width text in
    // report units ("-" in front: totalled).
    QStringList FieldNames;
    QList<QChar> Kinds;
    QStringList Widths;

    bool PrintFieldNames = true;
    int Layout = 0; // 0 columns, 1 rows, 2 rows with a page per record
    bool PrintGrid = true;
    bool UseInches = true;
    bool Totals = true;                                                // "Total Numeric Fields"
    double LMargin = 0.5, RMargin = 0.5, TMargin = 0.5, BMargin = 0.5; // report units
    TPaper Paper = TPaper::Letter;
    double CustomWidth = 8.5, CustomHeight = 11; // report units, for TPaper::Custom
    bool IsPortrait = true;
    QString FontName, FontStyle;
    int FontSize = 10;
    QColor FontColor = Qt::black;
    QString Title;
    bool TitleOnAllPages = false;
    int PageNoAndDate = 0; // 0 none, 1 top, 2 bottom
    bool TitleBold = false, TitleItalic = false, TitleUnderline = false;
    int TitleAlignment = 1;

    bool OneRecord = false;
    QString OrderBy; // "NONE" or empty: none
    bool Group = false, Summary = false, NewPageAfterGroup = false;
    QStringList GroupHeader;
    bool QuickPreview = false;
    int FromPage = 1, ToPage = 9999;
    QDate Today;
    QString DateFormat = QStringLiteral("M/d/yyyy");
    // Folders where picture values are looked up (cover images, graphics).
    QStringList PictureFolders;
    // An empty value of the picture column prints the cover CoverFolder/<ISBN>.jpg.
    QString PictureColumn, IsbnColumn, CoverFolder;
};

// The rows of ds to print: from the key row on for "From Current" (the
// first row when the key is missing), marker columns "PRINT" and
// "PRINT_ITEM" = "Y" when asked for and present.
TReportRows CollectReportRows(TClientDataSet &ds, bool fromCurrent, const QString &keyField,
                              const QString &keyValue, bool printMarker, bool printItemMarker);

// Lays the report out. warning receives the page-fit warning.
TReportDocument RunReport(const TReportSettings &s, const TReportRows &rows,
                          const std::function<void(const QString &)> &warning = {});

// Style bits of a style text ("Regular", "Bold Italic "...): 1 bold, 2 italic, 4 underline, 8 strike-out.
int StyleBitsFromStyleText(const QString &style);
