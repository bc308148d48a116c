// Plain routines behind the HTML record views: value rendering and links,
// template text, ISBN conversion, character references and the cover image
// download. The TDM methods that build the pages are in
// ClientModuleUnit1_views.cpp.
#pragma once

#include <QByteArray>
#include <QString>

class TField;

// Links to local files in a view: the prefix, then the file's path with
// "\" as "/" and percent-encoded. The host is reserved (.invalid), so such a
// link never reaches the network.
QString PseudoLinkPrefix();
bool IsPseudoLink(const QString &url);
// The local path a pseudo link names, or '' when url is none.
QString PseudoLinkToFile(const QString &url);
// An existing regular file with an extension that is not a program or script.
bool IsDocumentFile(const QString &path);

// The pseudo link of a document file with its icon, or '' when path is none.
QString FileToPseudoLink(const QString &path, const QString &appFolder);
// A column value as page text: escaped, "&nbsp;" for '' and " ", a link for
// http, https, mailto or an existing document file (plain or as a stored
// <a href> link).
QString RenderViewValue(const QString &text, const QString &appFolder);

// The bytes of a text file: BOM first, else UTF-8 when valid, else Latin-1.
QString DecodeTextFileBytes(const QByteArray &bytes);

QString Isbn10To13(const QString &s);
QString Isbn13To10(const QString &s);
QString DecodeHtmlCharRef(const QString &s);
QString DecodeHtmlCharRefs(const QString &s);
QString DecodeHtmlText(const QString &s);

// One cover image download: http or https only, at most 3 redirects, time
// limits, status 200, an image signature and at most MaxCoverBytes.
constexpr qint64 MaxCoverBytes = 5 * 1024 * 1024;
bool FetchCoverImage(const QString &url, QByteArray &body, QString *error = nullptr);
// Covers fetched in this run by address, for a view that shows a cover whose
// file was not kept (cover mode 0).
QByteArray CachedCoverBytes(const QString &url);
void RememberCoverBytes(const QString &url, const QByteArray &bytes);
