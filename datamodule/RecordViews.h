// Plain routines behind the HTML record views: value rendering and links,
// template text, ISBN conversion, character references and the cover image
// download. The TDM methods that build the pages are in
// DataModule_views.cpp.
#pragma once

#include <QByteArray>
#include <QString>

class TField;

// The pseudo link of a document file with its icon, or '' when path is none.
QString FileToPseudoLink(const QString &path, const QString &appFolder);
// A column value as page text: escaped, "&nbsp;" for '' and " ", a link for
// http, https, mailto or an existing document file (plain or as a stored
// <a href> link).
QString RenderViewValue(const QString &text, const QString &appFolder);

QString Isbn10To13(const QString &s);
QString Isbn13To10(const QString &s);
QString DecodeHtmlCharRef(const QString &s);
QString DecodeHtmlCharRefs(const QString &s);
QString DecodeHtmlText(const QString &s);

// One cover image download: http or https only, at most 3 redirects, time
// limits, status 200, an image signature and at most MaxCoverBytes.
constexpr qint64 MaxCoverBytes = 5 * 1024 * 1024;
bool FetchCoverImage(const QString &url, QByteArray &body, QString *error = nullptr);
