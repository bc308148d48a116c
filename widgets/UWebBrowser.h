// TUnicodeWebBrowser: puts HTML held in a string, a file or a stream into a
// QTextBrowser that a window owns, and reads the shown document back. The
// browser never runs scripts and never fetches from the network: images come
// from local files or the covers fetched in this run. Links are not followed
// in place: pseudo links to local files go to the owner (PseudoLinkClicked,
// or a confirmed desktop open when nobody listens), http, https and mailto
// to the desktop.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringConverter>
#include <QTextBrowser>
#include <QUrl>

// Links to local files in a view: the prefix, then the file's path with
// "\" as "/" and percent-encoded. The host is reserved (.invalid), so such a
// link never reaches the network.
QString PseudoLinkPrefix();
bool IsPseudoLink(const QString &url);
// The local path a pseudo link names, or '' when url is none.
QString PseudoLinkToFile(const QString &url);
// An existing regular file with an extension that is not a program or script.
bool IsDocumentFile(const QString &path);

// Covers fetched in this run by address, for a view that shows a cover whose
// file was not kept (cover mode 0).
QByteArray CachedCoverBytes(const QString &url);
void RememberCoverBytes(const QString &url, const QByteArray &bytes);

class QIODevice;
class QWidget;

class TUnicodeWebBrowser : public QObject {
    Q_OBJECT
public:
    explicit TUnicodeWebBrowser(QTextBrowser *WebBrowser);

    QTextBrowser *WebBrowser() const { return FWebBrowser; }

    void LoadFromString(const QString &HTML, QStringConverter::Encoding Encoding);
    void LoadFromString(const QString &HTML);   // the single-byte code page (Latin-1)
    void LoadFromStream(QIODevice *Stream);     // from the stream's current position
    void LoadFromFile(const QString &FileName); // throws when the file cannot be read
    void NavigateToURL(const QString &URL);
    bool NavigateToLocalFile(const QString &FileName);

    void SaveToStream(QIODevice *Stm); // the document's bytes as loaded
    void SaveToStream(QIODevice *Stm, QStringConverter::Encoding Encoding);
    QString SaveToString() const;
    void SaveToFile(const QString &FileName); // throws when the file cannot be written
    void SaveToFile(const QString &FileName, QStringConverter::Encoding Encoding);

    // 2 (no history); 14 (no cache read or write) for res:, file:, about:,
    // javascript: and mailto: addresses.
    static int NavigationFlags(const QString &URL);
    // Asks, then opens the file that a pseudo link names through the desktop;
    // false when it is no document file or the user declines.
    static bool OpenPseudoLink(const QString &url, QWidget *parent = nullptr);

signals:
    void PseudoLinkClicked(const QString &fileName);
    void LinkClicked(const QUrl &url);

private:
    void show(const QByteArray &bytes, const QUrl &base);
    void anchorClicked(const QUrl &url);
    QVariant resource(const QUrl &url) const;

    QPointer<QTextBrowser> FWebBrowser;
    QByteArray FDocument;
};
