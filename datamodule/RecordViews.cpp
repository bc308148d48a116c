/*
 * Turns stored record values into HTML for display, converts ISBNs between both lengths, decodes
 * numeric character references and downloads cover images. RenderViewValue is the entry for
 * display: it tries each kind of link in turn and falls back to escaped text, using
 * FileToPseudoLink for document paths. DecodeHtmlText builds on DecodeHtmlCharRefs, which hands
 * each reference to DecodeHtmlCharRef. The functions keep no state between calls, and input they
 * cannot convert comes back unchanged, escaped or as an empty result.
 */
#include "RecordViews.h"
#include "HttpFetch.h"
#include "UWebBrowser.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

namespace {
QString attr(const QString &s)
{
    // Escapes the double quote too, so a value cannot end the quoted attribute it is put into.
    return s.toHtmlEscaped();
}

bool isWebLink(const QString &t)
{
    // Anchored at both ends: the whole value must be one link. A sentence that merely contains an
    // address is not matched, nor is one with blanks, quotes or angle brackets.
    static const QRegularExpression re(QStringLiteral("^(https?://[^\\s\"'<>]+|mailto:[^\\s\"'<>]+)$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(t).hasMatch();
}

// The href of a stored <a href="..."> link and its visible text.
bool parseStoredLink(const QString &t, QString &href, QString &text)
{
    static const QRegularExpression re(QStringLiteral("<a\\s[^>]*href\\s*=\\s*\"([^\"]*)\"[^>]*>(.*?)</a>"),
                                       QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::DotMatchesEverythingOption);
    const auto m = re.match(t);
    if (!m.hasMatch())
        return false;
    href = m.captured(1).trimmed();
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    // Markup inside the link is stripped, so a link around nothing but an image gives an empty
    // text; the caller then shows something else.
    text = QString(m.captured(2)).remove(tags).trimmed();
    return true;
}
} // namespace

QString FileToPseudoLink(const QString &path, const QString &appFolder)
{
    if (!IsDocumentFile(path))
        return {};
    const QFileInfo fi(path);
    QString icon;
    // A jpg serves as its own thumbnail. Other types take the picture named after their suffix,
    // such as "pdf.jpg", or "any.jpg" if there is none. The folder is joined without a separator,
    // so appFolder must end with one.
    if (fi.suffix().toLower() == QLatin1String("jpg")) {
        icon = path;
    } else {
        icon = appFolder + fi.suffix() + QStringLiteral(".jpg");
        if (!QFileInfo::exists(icon))
            icon = appFolder + QStringLiteral("any.jpg");
    }
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Slash and colon stay readable, the rest is encoded as needed: "C:\docs\a b.pdf" becomes
    // "C:/docs/a%20b.pdf" after the prefix.
    const QString href = PseudoLinkPrefix() + QString::fromLatin1(QUrl::toPercentEncoding(p, "/:"));
    return QStringLiteral("<a href=\"") + attr(href) + QStringLiteral("\"><img src=\"") + attr(icon) +
           QStringLiteral("\">") + fi.fileName().toHtmlEscaped() + QStringLiteral("</a>");
}

QString RenderViewValue(const QString &text, const QString &appFolder)
{
    if (text.isEmpty() || text == QLatin1String(" "))
        return QStringLiteral("&nbsp;");
    // The trimmed copy is for recognizing links; plain text is returned below with its outer
    // blanks.
    const QString t = text.trimmed();
    if (isWebLink(t))
        return QStringLiteral("<a href=\"") + attr(t) + QStringLiteral("\">") + t.toHtmlEscaped() +
               QStringLiteral("</a>");
    if (const QString link = FileToPseudoLink(t, appFolder); !link.isEmpty())
        return link;
    QString href, shown;
    if (parseStoredLink(t, href, shown)) {
        if (isWebLink(href))
            return QStringLiteral("<a href=\"") + attr(href) + QStringLiteral("\">") +
                   (shown.isEmpty() ? href : shown).toHtmlEscaped() + QStringLiteral("</a>");
        QString file = href;
        // Only a file URL is percent-decoded; a bare path is taken literally, as a percent sign
        // may be part of its name.
        if (file.startsWith(QLatin1String("file://"), Qt::CaseInsensitive))
            file = QUrl::fromPercentEncoding(file.mid(7).toUtf8());
        if (const QString link = FileToPseudoLink(file, appFolder); !link.isEmpty())
            return link;
        // A target that is neither a web link nor a document loses its link, so a "javascript:"
        // address ends up as plain text.
        return (shown.isEmpty() ? t : shown).toHtmlEscaped();
    }
    return text.toHtmlEscaped();
}

// ---------------------------------------------------------------------------
// ISBN

namespace {
bool allDigits(const QString &s)
{
    // Accepts ASCII digits only, and an empty text passes; the callers check the length first.
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}
} // namespace

QString Isbn10To13(const QString &s)
{
    if (s.size() != 10)
        return {};
    // The old check digit is dropped without being verified, as ISBN-13 weights differ.
    // "0306406152" gives "978030640615" with the sum 93, so the new digit is 7. The outer modulo
    // turns a 10 into 0.
    const QString d = QStringLiteral("978") + s.left(9);
    if (!allDigits(d))
        return {};
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += d.at(i).digitValue() * (i % 2 == 0 ? 1 : 3);
    return d + QString::number((10 - sum % 10) % 10);
}

QString Isbn13To10(const QString &s)
{
    // Only 978 numbers have an ISBN-10.
    if (s.size() != 13 || !s.startsWith(QLatin1String("978")))
        return {};
    const QString d = s.mid(3, 9);
    if (!allDigits(d))
        return {};
    int sum = 0;
    for (int i = 0; i < 9; ++i)
        sum += d.at(i).digitValue() * (10 - i);
    // Ranges from 1 to 11, hence the two special cases. For "030640615" the sum is 130, the
    // remainder 9 and the check digit 2.
    const int check = 11 - sum % 11;
    return d + (check == 10   ? QStringLiteral("X")
                : check == 11 ? QStringLiteral("0")
                              : QString::number(check));
}

// ---------------------------------------------------------------------------
// Character references

QString DecodeHtmlCharRef(const QString &s)
{
    if (s.size() < 4 || !s.startsWith(QLatin1String("&#")) || !s.endsWith(QLatin1Char(';')))
        return s;
    // Cuts off "&#" and the semicolon: "&#x41;" leaves "x41", which is read as hexadecimal 41 and
    // gives "A".
    QString n = s.mid(2, s.size() - 3);
    int base = 10;
    if (n.startsWith(QLatin1Char('x')) || n.startsWith(QLatin1Char('X'))) {
        base = 16;
        n.remove(0, 1);
    }
    if (n.isEmpty())
        return s;
    for (QChar c : n)
        if (base == 10 ? !c.isDigit() : !isxdigit(c.toLatin1()) || c.unicode() > 127)
            return s;
    bool ok = false;
    const uint code = n.toUInt(&ok, base);
    // Zero, surrogates, values above the Unicode range and numbers too large for uint leave the
    // reference as written.
    if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return s;
    const char32_t c = code;
    return QString::fromUcs4(&c, 1);
}

QString DecodeHtmlCharRefs(const QString &s)
{
    QString out;
    qsizetype i = 0;
    while (i < s.size()) {
        const qsizetype amp = s.indexOf(QLatin1String("&#"), i);
        if (amp < 0) {
            out += s.mid(i);
            break;
        }
        out += s.mid(i, amp - i);
        const qsizetype semi = s.indexOf(QLatin1Char(';'), amp);
        if (semi < 0) {
            out += s.mid(amp);
            break;
        }
        // Decoded output is not scanned again: "&#38;#65;" becomes "&#65;", not "A".
        out += DecodeHtmlCharRef(s.mid(amp, semi - amp + 1));
        i = semi + 1;
    }
    return out;
}

QString DecodeHtmlText(const QString &s)
{
    const QString t = DecodeHtmlCharRefs(s);
    // Repairs UTF-8 that was read as Latin-1; text with wider characters is left alone.
    for (QChar c : t)
        if (c.unicode() > 0xFF)
            return t;
    const QByteArray bytes = t.toLatin1();
    bool multi = false;
    for (char b : bytes)
        if (uchar(b) >= 0x80)
            multi = true;
    if (!multi)
        return t;
    // Stateless makes a sequence cut off at the end count as an error. The bytes C3 A9 become "é",
    // while a lone E9 is invalid UTF-8, so the text is kept as it was.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString r = utf8.decode(bytes);
    return utf8.hasError() ? t : r;
}

// ---------------------------------------------------------------------------
// Cover images

namespace {
bool isImage(const QByteArray &b)
{
    // RIFF is a container for other formats too, so the type at offset 8 must also say WEBP.
    return b.startsWith("\xFF\xD8\xFF") || b.startsWith("\x89PNG\r\n\x1A\n") || b.startsWith("GIF87a") ||
           b.startsWith("GIF89a") || (b.startsWith("RIFF") && b.mid(8, 4) == "WEBP") || b.startsWith("BM");
}
} // namespace

bool FetchCoverImage(const QString &url, QByteArray &body, QString *error)
{
    // Cleared first, so body is empty after every failure.
    body.clear();
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    THttpRequest request;
    request.Url = url;
    request.Headers << QByteArrayLiteral("Accept: text/html, */*");
    request.MaxBytes = MaxCoverBytes;
    const THttpReply reply = HttpFetch(request);
    if (!reply.Ok)
        return fail(reply.Error);
    if (reply.Status != 200)
        return fail(QStringLiteral("status %1").arg(reply.Status));
    if (reply.Body.size() <= 100)
        return fail(QStringLiteral("too short"));
    // Judged by the leading bytes, so an HTML page delivered with status 200 is still refused.
    if (!isImage(reply.Body))
        return fail(QStringLiteral("not an image"));
    body = reply.Body;
    return true;
}
