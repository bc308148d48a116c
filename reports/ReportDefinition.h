// The report definition file (.rpt): the saved state of the report
// window's design controls, one ini key per control.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

struct TReportDefinition {
    // [Fields]: caption and stored width text ("" for same-line entries).
    QList<QPair<QString, QString>> Fields;
    QString OrderBy;
    bool Group = false, Summary = false, GroupNewPage = false;
    QString GroupByHeader;
    int FieldNames = 0, Layout = 0, Grid = 0, Units = 0, Total = 0;
    QString PictureWidth;
    QString LMargin = QStringLiteral("0"), RMargin = QStringLiteral("0"), TMargin = QStringLiteral("0"),
            BMargin = QStringLiteral("0");
    QString PgWidth = QStringLiteral("8.5"), PgHeight = QStringLiteral("11");
    int PageSize = 0, Orientation = 0;
    QString FontName, FontStyle, FontSize;
    QString FontColor; // "#rrggbb"; empty for black
    QString Title;
    int TitleOpt = 0, PageNo = 0;
    bool Bold = false, Italic = false, Underlined = false;
    int Alignment = 1;
    bool SQL = false;
    QString HiddenQuery;
    QString SQLQuery; // custom view name
};

// Writes def into path: the file's other keys keep their lines, [Fields] is
// written anew. Throws EIniFileException when the file cannot be written.
void WriteReportDefinition(const QString &path, const TReportDefinition &def);
// Reads path; missing keys take their defaults.
TReportDefinition ReadReportDefinition(const QString &path);
// The group header columns from their box text (every name followed by ", ").
QStringList ParseGroupHeaderFields(const QString &text);
QString GroupHeaderText(const QStringList &names);
