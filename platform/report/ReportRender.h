// The backends that replay a TReportDocument: any QPainter device (PDF
// writer, image, printer, preview), HTML and a plain text grid.
#pragma once

#include "ReportDocument.h"

#include <QStringList>

class QPainter;

// Draws page on a painter whose device has dpiX x dpiY logical resolution,
// the paper corner at the painter's origin.
void RenderPage(QPainter &p, const TReportPage &page, double dpiX, double dpiY);
// The page as a white picture at dpi.
QImage RenderPageImage(const TReportDocument &doc, int pageIndex, double dpi);

// Each writer returns false with *error when the file could not be written.
bool WritePdf(const TReportDocument &doc, const QString &path, QString *error);
// One picture per page ("JPG" or "PNG"): path itself for one page, else
// <name><page number>.<ext> beside it. *files gets the names written.
bool WriteImages(const TReportDocument &doc, const QString &path, const char *format, double dpi, int quality,
                 QStringList *files, QString *error);
// Absolutely positioned text, rules and pictures; the pictures go into the
// folder <name>_files beside the page.
bool WriteHtml(const TReportDocument &doc, const QString &path, QString *error);
// A character grid of 10 per inch and 6 lines per inch; pages end with a
// form feed.
QString RenderText(const TReportDocument &doc);
bool WriteText(const TReportDocument &doc, const QString &path, QString *error);

// The output kinds of Save As, in the order they are offered.
struct TOutputKind {
    QString name;    // "Adobe Acrobat (PDF)"
    QString pattern; // "*.pdf"
};
QList<TOutputKind> OutputKinds();
// Writes doc in the kind chosen by the file's extension.
bool SaveDocumentAs(const TReportDocument &doc, const QString &path, QString *error);

// First and last page to print; empty when acceptable, else the message.
QString CheckPageRange(int from, int to);

// A picture named by data, looked up inside folders only: a plain file
// name, or a path that lies in one of them. Empty when none holds it.
QString ResolvePicturePath(const QString &value, const QStringList &folders);
