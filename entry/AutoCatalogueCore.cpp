/*
 * Turns a search choice and a typed term into what a web lookup needs, using plain functions that
 * keep no changing state between calls. The site settings give the search types, and a chosen type
 * selects the sites that have an address template for it. A term goes through CleanTerm first,
 * since the ISBN length and prefix tests count characters and a hyphen would defeat them. The
 * cleaned term is then put into an address or a JSON body, and the address decides the kind of
 * request. The last two functions filter values by form, returning an empty string or false for a
 * rejected one.
 */
#include "AutoCatalogueCore.h"

#include "IniFiles.h"

#include <QRegularExpression>
#include <QUrl>

namespace autocat {

QString SearchTypeCode(const QString &searchType)
{
    // Without a hyphen the code is empty, so IsIsbnSearch then treats the type as an ordinary text
    // search.
    const qsizetype p = searchType.indexOf(QLatin1Char('-'));
    return p < 0 ? QString() : searchType.left(p);
}

bool IsIsbnSearch(const QString &searchType)
{
    return SearchTypeCode(searchType).toUpper() == QLatin1String("ISBN");
}

QString CleanTerm(const QString &term, bool isbnSearch)
{
    qsizetype a = 0, b = term.size();
    const auto edge = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
    };
    while (a < b && edge(term.at(a)))
        ++a;
    while (b > a && edge(term.at(b - 1)))
        --b;
    QString t = term.mid(a, b - a);
    if (!isbnSearch)
        return t;
    QString out;
    for (QChar c : t) {
        // The explicit range keeps ASCII digits alone, where isDigit would also let other scripts'
        // digits through. Hyphens and inner spaces drop out here.
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out += c;
        else if (c == QLatin1Char('x') || c == QLatin1Char('X'))
            out += QLatin1Char('X');
    }
    return out;
}

QChar Isbn10CheckDigit(const QString &nine)
{
    int sum = 0;
    for (int i = 0; i < 9; ++i) {
        // Missing positions and non-digits count as zero, so short input still yields a character.
        const QChar c = i < nine.size() ? nine.at(i) : QChar();
        const int d = c.isDigit() && c.unicode() < 128 ? c.unicode() - '0' : 0;
        sum += d * (10 - i);
    }
    const int r = sum % 11;
    // The weights run from 10 down to 2. For 030640615 the sum is 130, the remainder 9 and the
    // check digit 2. Remainder 0 needs its own case, because 11 - 0 is not a digit.
    const int check = r == 0 ? 0 : 11 - r;
    return check == 10 ? QLatin1Char('X') : QChar(u'0' + check);
}

QString To10IfPossible(const QString &cleaned)
{
    // Other prefixes, such as 979, have no 10-digit form and pass unchanged. The old check digit
    // is dropped and recomputed because the two forms weight digits differently: 9780306406157
    // becomes 0306406152.
    if (cleaned.size() == 13 && cleaned.startsWith(QLatin1String("978"))) {
        const QString nine = cleaned.mid(3, 9);
        return nine + Isbn10CheckDigit(nine);
    }
    return cleaned;
}

bool IsRequestableIsbn(const QString &cleaned)
{
    return cleaned.size() == 10 || cleaned.size() == 13;
}

bool ValidateIsbn(const QString &text, QString &message)
{
    const auto onlyOf = [&](const QString &allowed) {
        for (QChar c : text)
            if (!allowed.contains(c))
                return false;
        return true;
    };
    if (text.size() > 12) {
        if (text.size() != 13) {
            message = QStringLiteral("Error: it is not a 13-digit number");
            return false;
        }
        if (!onlyOf(QStringLiteral("0123456789"))) {
            message = QStringLiteral("Error: invalid characters entered");
            return false;
        }
        int s = 0;
        for (int i = 0; i < 12; ++i)
            s += (text.at(i).unicode() - '0') * (i % 2 == 0 ? 1 : 3);
        // The outer remainder turns 10 into 0 when the sum is a multiple of ten. For 978030640615
        // the sum is 93, giving 7.
        const QChar c(u'0' + (10 - s % 10) % 10);
        if (c != text.at(12)) {
            message = QStringLiteral("Check digit incorrect. Valid check digit is: %1").arg(c);
            return false;
        }
        message = QStringLiteral("Valid 13-digit ISBN number");
        return true;
    }
    // 11 or 12 characters are neither form.
    if (text.size() != 10) {
        message = QStringLiteral("Error: it is not a 10-digit number");
        return false;
    }
    if (!onlyOf(QStringLiteral("0123456789xX"))) {
        message = QStringLiteral("Error: invalid characters entered");
        return false;
    }
    const QChar c = Isbn10CheckDigit(text.left(9));
    if (c != text.at(9)) {
        message = QStringLiteral("Check digit incorrect. Valid check digit is: %1").arg(c);
        return false;
    }
    message = QStringLiteral("Valid 10-digit ISBN number");
    return true;
}

QStringList SearchTypes(const TMemIniFile &ini)
{
    QStringList out;
    for (const QString &section : ini.ReadSections())
        for (const QString &key : ini.ReadSection(section)) {
            // The value of a "$" key is a search type, which in turn is the key name that
            // SiteOffers looks up for the address.
            if (!key.startsWith(QLatin1Char('$')))
                continue;
            const QString v = ini.ReadString(section, key, QString());
            if (!v.isEmpty() && !out.contains(v))
                out << v;
        }
    return out;
}

bool SiteOffers(const TMemIniFile &ini, const QString &site, const QString &searchType)
{
    return !searchType.isEmpty() && !ini.ReadString(site, searchType, QString()).isEmpty();
}

QStringList SitesFor(const TMemIniFile &ini, const QString &searchType)
{
    QStringList out;
    for (const QString &s : ini.ReadSections())
        if (SiteOffers(ini, s, searchType))
            out << s;
    return out;
}

QStringList ApplySearchOrder(const QStringList &sites0, QStringList optLines, int &mode)
{
    mode = 0;
    // A lone line is taken as a site name, so the mode is read only when more lines follow.
    if (optLines.size() > 1) {
        bool ok = false;
        const int m = optLines.first().trimmed().toInt(&ok);
        if (!ok)
            return sites0;
        mode = m;
        optLines.removeFirst();
    }
    if (optLines.isEmpty())
        return sites0;
    QStringList order = optLines;
    for (const QString &s : sites0)
        if (!order.contains(s))
            order << s;
    QStringList out;
    for (const QString &s : order)
        if (sites0.contains(s))
            out << s;
    return out;
}

QString BuildAddress(const QString &templ, const QString &term, const QString &accessKey)
{
    // The key goes in before the term is placed; encoding turns any "@" in it into %40, so the
    // next search cannot hit it. Just the first occurrence of each placeholder is replaced.
    QString a = templ;
    qsizetype p = a.indexOf(QLatin1String("^1"));
    if (p >= 0)
        a.replace(p, 2, QString::fromLatin1(QUrl::toPercentEncoding(accessKey)));
    p = a.indexOf(QLatin1Char('@'));
    if (p >= 0)
        a.replace(p, 1, QString::fromLatin1(QUrl::toPercentEncoding(term)));
    return a;
}

TRequestKind RequestKindOf(const QString &address, const QString &serviceHost)
{
    // With an empty host the prefix test below would match every https address.
    if (serviceHost.isEmpty())
        return TRequestKind::Plain;
    const QString a = address.toLower();
    const QString host = serviceHost.toLower();
    if (a.startsWith(QStringLiteral("http://") + host + QStringLiteral("/onca/xml?")))
        return TRequestKind::Rest;
    if (a.startsWith(QStringLiteral("https://") + host))
        return TRequestKind::Json;
    return TRequestKind::Plain;
}

QString BuildPayload(const QString &payloadTemplate, const QString &term)
{
    QString escaped;
    for (QChar c : term) {
        switch (c.unicode()) {
        case '"':
            escaped += QStringLiteral("\\\"");
            break;
        case '\\':
            escaped += QStringLiteral("\\\\");
            break;
        default:
            if (c.unicode() < 0x20)
                escaped += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                escaped += c;
        }
    }
    QString body = payloadTemplate;
    const qsizetype p = body.indexOf(QLatin1Char('@'));
    if (p >= 0)
        body.replace(p, 1, escaped);
    body.remove(QLatin1Char('\r'));
    body.remove(QLatin1Char('\n'));
    return body;
}

QString PayloadOperation(const QString &payloadTemplate)
{
    // The match is literal, including the one space after the colon. No match means GetItems, but
    // a name that is not 1 to 64 letters gives an empty string.
    static const QString marker = QStringLiteral("\"Operation\": \"");
    const qsizetype p = payloadTemplate.indexOf(marker);
    if (p < 0)
        return QStringLiteral("GetItems");
    const qsizetype start = p + marker.size();
    const qsizetype q = payloadTemplate.indexOf(QLatin1Char('"'), start);
    if (q < 0)
        return QStringLiteral("GetItems");
    static const QRegularExpression letters(QStringLiteral("^[A-Za-z]{1,64}$"));
    const QString op = payloadTemplate.mid(start, q - start);
    return letters.match(op).hasMatch() ? op : QString();
}

QString SafeCoverKey(const QString &key)
{
    // This tests the form, not the check digit. Upper-casing gives keys ending in x or X one
    // spelling.
    static const QRegularExpression re(QStringLiteral("^(\\d{9}[\\dXx]|\\d{13})$"));
    return re.match(key).hasMatch() ? key.toUpper() : QString();
}

bool IsOpenableLink(const QString &link)
{
    const QUrl u(link, QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    return u.isValid() && !u.isRelative() && !u.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace autocat
