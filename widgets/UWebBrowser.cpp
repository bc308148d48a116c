/*
 * Shows HTML in a QTextBrowser and keeps its undecoded bytes beside it. Loads from strings,
 * streams and files end in show(), which stores the bytes in FDocument, decodes them and gives the
 * browser a fresh document. Saving works from FDocument and never asks the browser. While a page
 * is shown, resource() answers its requests for pictures and anchorClicked() routes its links.
 * Fetched covers sit in a small cache shared by all browsers, guarded by a mutex.
 */
#include "UWebBrowser.h"

#include "Dialogs.h"
#include "IniFiles.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMetaMethod>
#include <QMutex>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTextBrowser>
#include <QTextDocument>
#include <stdexcept>

QString PseudoLinkPrefix()
{
    return QStringLiteral("http://quen-file.invalid/");
}

bool IsPseudoLink(const QString &url)
{
    return url.contains(PseudoLinkPrefix(), Qt::CaseInsensitive);
}

QString PseudoLinkToFile(const QString &url)
{
    // The prefix may stand anywhere in the text, and what precedes it is dropped. A remainder of
    // "%2Fdocs/a%20b.pdf" gives "/docs/a b.pdf".
    const qsizetype p = url.indexOf(PseudoLinkPrefix(), 0, Qt::CaseInsensitive);
    if (p < 0)
        return {};
    return QUrl::fromPercentEncoding(url.mid(p + PseudoLinkPrefix().size()).toUtf8());
}

bool IsDocumentFile(const QString &path)
{
    if (path.isEmpty() || path.contains(QLatin1Char('\n')))
        return false;
    const QFileInfo fi(path);
    // The executable flag is tested besides the list below, so a program with an unlisted
    // extension is refused where that flag marks it.
    if (!fi.isFile() || fi.suffix().isEmpty() || fi.isExecutable())
        return false;
    static const QStringList programs = {
        QStringLiteral("exe"), QStringLiteral("com"), QStringLiteral("bat"),      QStringLiteral("cmd"),
        QStringLiteral("msi"), QStringLiteral("scr"), QStringLiteral("ps1"),      QStringLiteral("vbs"),
        QStringLiteral("js"),  QStringLiteral("jar"), QStringLiteral("sh"),       QStringLiteral("desktop"),
        QStringLiteral("lnk"), QStringLiteral("app"), QStringLiteral("appimage"), QStringLiteral("run")};
    // Only the last extension counts: "a.pdf.exe" is judged as "exe" and refused.
    return !programs.contains(fi.suffix().toLower());
}

namespace {
// 16,777,216 bytes; a file of exactly this size is still read. It bounds local resources and file
// addresses, not LoadFromFile or streams.
constexpr qint64 MaxResourceBytes = 16 * 1024 * 1024;

QByteArray encoded(const QString &s, QStringConverter::Encoding e)
{
    // Unicode encodings get a byte order mark, which decodeDocument later recognizes; Latin-1 has
    // none.
    QStringEncoder enc(e, QStringConverter::Flag::WriteBom);
    return enc.encode(s);
}

// BOM, then a charset in the page, then UTF-8 when the bytes are valid
// UTF-8, else the single-byte code page.
QString decodeDocument(const QByteArray &b)
{
    if (b.startsWith("\xEF\xBB\xBF") || b.startsWith("\xFF\xFE") || b.startsWith("\xFE\xFF")) {
        // FF FE also begins the UTF-32 little-endian mark, so Qt looks at the data to tell the two
        // apart.
        const auto e = QStringConverter::encodingForData(b);
        QStringDecoder dec(e.value_or(QStringConverter::Utf8));
        return dec.decode(b);
    }
    // Only the first 2048 bytes are searched for the word. A charset that Qt does not know falls
    // through to DecodeTextFile.
    if (b.left(2048).toLower().contains("charset")) {
        if (const auto e = QStringConverter::encodingForHtml(b)) {
            QStringDecoder dec(*e, QStringConverter::Flag::Stateless);
            return dec.decode(b);
        }
    }
    return DecodeTextFile(b);
}

// On failure bytes keeps its old value, which is empty for the callers here, so a missing or
// oversized file gives an empty resource.
QString readLocal(const QString &path, QByteArray &bytes)
{
    QFile f(path);
    if (f.size() > MaxResourceBytes || !f.open(QIODevice::ReadOnly))
        return {};
    bytes = f.readAll();
    return path;
}
} // namespace

TUnicodeWebBrowser::TUnicodeWebBrowser(QTextBrowser *WebBrowser)
    : QObject(WebBrowser), FWebBrowser(WebBrowser)
{
    Q_ASSERT(WebBrowser);
    // With link opening off, the browser only reports a click and keeps its page, which leaves the
    // decision to anchorClicked().
    FWebBrowser->setOpenLinks(false);
    FWebBrowser->setOpenExternalLinks(false);
    connect(FWebBrowser, &QTextBrowser::anchorClicked, this, &TUnicodeWebBrowser::anchorClicked);
    // The provider belongs to the document, not the browser, so show() must set it again on each
    // new one.
    FWebBrowser->document()->setResourceProvider([this](const QUrl &url) { return resource(url); });
}

QVariant TUnicodeWebBrowser::resource(const QUrl &url) const
{
    // A valid empty answer stops the document from looking any further.
    const QString scheme = url.scheme().toLower();
    QByteArray bytes;
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        // Only the cache is asked. A cover is found when RememberCoverBytes was given the same
        // text that toString() returns here.
        bytes = CachedCoverBytes(url.toString());
    } else if (scheme == QLatin1String("file")) {
        readLocal(url.toLocalFile(), bytes);
    } else if (scheme.isEmpty() && QFileInfo(url.path()).isAbsolute()) {
        readLocal(url.path(), bytes);
    } else if (scheme.isEmpty() && FWebBrowser && FWebBrowser->document()->baseUrl().isLocalFile()) {
        // A relative address needs a page that came from a file. A page from a string or stream
        // has an empty base, so it gets nothing.
        readLocal(FWebBrowser->document()->baseUrl().resolved(url).toLocalFile(), bytes);
    }
    return QVariant(bytes);
}

void TUnicodeWebBrowser::anchorClicked(const QUrl &url)
{
    const QString s = url.toString();
    if (IsPseudoLink(s)) {
        // A connected listener takes over entirely: it gets the decoded path without the file
        // check or the question that OpenPseudoLink makes.
        if (isSignalConnected(QMetaMethod::fromSignal(&TUnicodeWebBrowser::PseudoLinkClicked)))
            Q_EMIT PseudoLinkClicked(PseudoLinkToFile(s));
        else
            OpenPseudoLink(s, FWebBrowser);
        return;
    }
    // Listeners hear of the link first but cannot stop the desktop from opening it. Other schemes,
    // such as file, are only reported.
    Q_EMIT LinkClicked(url);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
        scheme == QLatin1String("mailto"))
        QDesktopServices::openUrl(url);
}

bool TUnicodeWebBrowser::OpenPseudoLink(const QString &url, QWidget *)
{
    const QString path = PseudoLinkToFile(url);
    // A url that is no pseudo link gives an empty path and is refused here too.
    if (!IsDocumentFile(path))
        return false;
    if (MessageDlg(QStringLiteral("Open the file \"") + path + QStringLiteral("\"?"), mtConfirmation,
                   mbYesNo) != mrYes)
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

int TUnicodeWebBrowser::NavigationFlags(const QString &URL)
{
    for (const char *p : {"res://", "file://", "about:", "javascript:", "mailto:"})
        if (URL.startsWith(QLatin1String(p), Qt::CaseInsensitive))
            return 2 | 4 | 8;
    return 2;
}

void TUnicodeWebBrowser::show(const QByteArray &bytes, const QUrl &base)
{
    // Stored undecoded, so that SaveToStream without an encoding returns exactly what was loaded.
    FDocument = bytes;
    if (!FWebBrowser)
        return;
    // A new document, nothing of the last page kept (its pictures neither),
    // filled before the browser shows it and laid out once, at the pane's
    // width: without a page size it is not laid out before the browser sets
    // that width. Emptying the shown one first dropped the scroll bar, and
    // the page laid out again when it came back.
    const QTextDocument *old = FWebBrowser->document();
    auto *doc = new QTextDocument(FWebBrowser);
    // The settings are copied before setHtml because a default style sheet acts only on HTML set
    // after it.
    doc->setDefaultFont(old->defaultFont());
    doc->setDefaultStyleSheet(old->defaultStyleSheet());
    doc->setDefaultTextOption(old->defaultTextOption());
    doc->setDocumentMargin(old->documentMargin());
    doc->setResourceProvider([this](const QUrl &url) { return resource(url); });
    // Relative addresses resolve against the base, so it must be in place before the page asks for
    // a linked style sheet or picture.
    doc->setBaseUrl(base);
    doc->setHtml(decodeDocument(bytes));
    doc->setPageSize(QSizeF(0, 0));
    FWebBrowser->setDocument(doc); // the browser deletes the document it owned
}

// Goes through bytes rather than straight to the browser, so FDocument holds the text in the
// requested encoding.
void TUnicodeWebBrowser::LoadFromString(const QString &HTML, QStringConverter::Encoding Encoding)
{
    QByteArray bytes = encoded(HTML, Encoding);
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    LoadFromStream(&buf);
}

void TUnicodeWebBrowser::LoadFromString(const QString &HTML)
{
    // Characters above U+00FF do not survive Latin-1; text that has them needs the other overload
    // with a Unicode encoding.
    LoadFromString(HTML, QStringConverter::Latin1);
}

void TUnicodeWebBrowser::LoadFromStream(QIODevice *Stream)
{
    if (!Stream) {
        NavigateToURL(QStringLiteral("about:blank"));
        return;
    }
    show(Stream->readAll(), QUrl()); // replaces the shown page at once
}

void TUnicodeWebBrowser::LoadFromFile(const QString &FileName)
{
    QFile f(FileName);
    // Opening comes first, so a failure throws while the old page is still shown.
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, f.errorString()).toStdString());
    NavigateToURL(QStringLiteral("about:blank"));
    // The absolute path becomes the base: "a.png" in /d/page.html is read from /d/a.png.
    show(f.readAll(), QUrl::fromLocalFile(QFileInfo(FileName).absoluteFilePath()));
}

void TUnicodeWebBrowser::NavigateToURL(const QString &URL)
{
    const QUrl u(URL);
    const QString scheme = u.scheme().toLower();
    if (scheme == QLatin1String("about")) {
        show(QByteArray(), QUrl());
    } else if (scheme == QLatin1String("file")) {
        QFile f(u.toLocalFile());
        // A file that is too large or cannot be opened leaves the current page as it is.
        if (f.size() <= MaxResourceBytes && f.open(QIODevice::ReadOnly))
            show(f.readAll(), u);
    } else if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
               scheme == QLatin1String("mailto")) {
        QDesktopServices::openUrl(u);
    }
    // javascript: and anything else is never run.
}

bool TUnicodeWebBrowser::NavigateToLocalFile(const QString &FileName)
{
    // False means there is no such file. True does not promise a new page, since NavigateToURL
    // still applies its size limit.
    if (!QFileInfo(FileName).isFile())
        return false;
    NavigateToURL(QUrl::fromLocalFile(QFileInfo(FileName).absoluteFilePath()).toString());
    return true;
}

void TUnicodeWebBrowser::SaveToStream(QIODevice *Stm)
{
    if (Stm)
        Stm->write(FDocument);
}

void TUnicodeWebBrowser::SaveToStream(QIODevice *Stm, QStringConverter::Encoding Encoding)
{
    // Decodes the stored bytes and encodes them anew. A Unicode encoding puts its byte order mark
    // first, and decodeDocument trusts that before any charset named in the page.
    if (Stm)
        Stm->write(encoded(SaveToString(), Encoding));
}

QString TUnicodeWebBrowser::SaveToString() const
{
    return decodeDocument(FDocument);
}

void TUnicodeWebBrowser::SaveToFile(const QString &FileName)
{
    // The document is held in memory, so truncating the very file it was loaded from loses nothing
    // that is still to be written.
    QFile f(FileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(
            QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, f.errorString()).toStdString());
    SaveToStream(&f);
}

void TUnicodeWebBrowser::SaveToFile(const QString &FileName, QStringConverter::Encoding Encoding)
{
    QFile f(FileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(
            QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, f.errorString()).toStdString());
    SaveToStream(&f, Encoding);
}

namespace {
// Guards both containers below, which must change together: coverOrder lists each key of
// coverBytes once, oldest first.
QMutex coverMutex;
QHash<QString, QByteArray> coverBytes;
QStringList coverOrder;
} // namespace

QByteArray CachedCoverBytes(const QString &url)
{
    QMutexLocker lock(&coverMutex);
    // An unknown address gives an empty array, the same as a cover stored empty. The result stays
    // valid after the lock is released, even if the entry is dropped.
    return coverBytes.value(url);
}

void RememberCoverBytes(const QString &url, const QByteArray &bytes)
{
    QMutexLocker lock(&coverMutex);
    // Storing an address again replaces its bytes but keeps its place in the order.
    if (!coverBytes.contains(url))
        coverOrder << url;
    coverBytes.insert(url, bytes);
    // At most 32 covers stay: the 33rd new address pushes out the one first stored.
    while (coverOrder.size() > 32)
        coverBytes.remove(coverOrder.takeFirst());
}
