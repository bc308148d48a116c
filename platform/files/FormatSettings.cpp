/*
 * Converts numbers, dates and times to text and back by one shared set of formats. The set is
 * built from the system locale at first use and handed out by reference, so a change made through
 * FormatSettings() shows in the next conversion. A failed read gives an invalid or zero result;
 * where a reader offers the ok flag, it tells failure from a real zero.
 */
#include "FormatSettings.h"

#include "Clock.h"

#include <QLocale>
#include <QRegularExpression>

namespace {
TFormatSettings systemSettings()
{
    TFormatSettings fs;
    const QLocale loc = QLocale::system();
    fs.ShortDateFormat = loc.dateFormat(QLocale::ShortFormat);
    fs.DecimalSeparator = loc.decimalPoint().isEmpty() ? QLatin1Char('.') : loc.decimalPoint().at(0);
    return fs;
}

TFormatSettings &settings()
{
    static TFormatSettings fs = systemSettings();
    return fs;
}
} // namespace

QChar TFormatSettings::DateSeparator() const
{
    // The first character that is not a letter counts: "M/d/yy" gives "/". A pattern of letters
    // alone falls back to "/".
    for (QChar c : ShortDateFormat)
        if (!c.isLetter())
            return c;
    return QLatin1Char('/');
}

TFormatSettings &FormatSettings()
{
    return settings();
}

void ResetFormatSettings()
{
    settings() = systemSettings();
}

QString FloatToStr(double v)
{
    // Fifteen digits hide binary rounding: 0.1 + 0.2 comes out as 0.3.
    QString s = QString::number(v, 'g', 15);
    if (settings().DecimalSeparator != QLatin1Char('.'))
        s.replace(QLatin1Char('.'), settings().DecimalSeparator);
    return s;
}

double StrToFloat(const QString &s, bool *ok)
{
    QString t = s.trimmed();
    // Only the workstation separator is swapped, so with "," both "1,5" and "1.5" read as 1.5.
    if (settings().DecimalSeparator != QLatin1Char('.'))
        t.replace(settings().DecimalSeparator, QLatin1Char('.'));
    bool good = false;
    const double v = t.toDouble(&good);
    if (ok)
        *ok = good;
    return good ? v : 0.0;
}

double StrToFloatOrZero(const QString &text)
{
    QString s = text.trimmed();
    if (s.isEmpty())
        return 0;
    bool negative = false;
    // The sign comes off first and StrToFloat trims the rest again, so "- 2.5" gives -2.5.
    if (s.startsWith(QLatin1Char('-'))) {
        negative = true;
        s.remove(0, 1);
    }
    bool ok = false;
    const double v = StrToFloat(s, &ok);
    if (!ok)
        return 0;
    return negative ? -v : v;
}

QString DateToStr(const QDate &d)
{
    return d.isValid() ? d.toString(settings().ShortDateFormat) : QString();
}

QString TimeToStr(const QTime &t)
{
    return t.isValid() ? t.toString(settings().LongTimeFormat) : QString();
}

QString DateTimeToStr(const QDateTime &dt)
{
    if (!dt.isValid())
        return QString();
    // StrToDateTime reads a text without a time as midnight, so leaving it out loses nothing.
    if (dt.time() == QTime(0, 0))
        return DateToStr(dt.date());
    return DateToStr(dt.date()) + QLatin1Char(' ') + TimeToStr(dt.time());
}

QDate StrToDate(const QString &s, bool *ok)
{
    if (ok)
        *ok = false;
    const QString t = s.trimmed();
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    static const QRegularExpression parts(QStringLiteral("^(\\d{1,4})\\D(\\d{1,4})\\D(\\d{1,4})$"));
    int y = 0, m = 0, d = 0;
    // ISO goes first because it also fits the looser pattern, where "M/d/yy" would take 2024 for
    // the month.
    if (const auto mi = iso.match(t); mi.hasMatch()) {
        y = mi.captured(1).toInt();
        m = mi.captured(2).toInt();
        d = mi.captured(3).toInt();
    } else if (const auto mp = parts.match(t); mp.hasMatch()) {
        // The order of d, M and y in the short date format decides which part is which.
        const QString f = settings().ShortDateFormat;
        struct Pos {
            qsizetype at;
            char what;
        } order[3] = {{f.indexOf(QLatin1Char('d')), 'd'},
                      {f.indexOf(QLatin1Char('M')), 'M'},
                      {f.indexOf(QLatin1Char('y')), 'y'}};
        // Once sorted by position, order[i] names the part that group i + 1 holds: with
        // "d.M.yyyy", "5.3.2024" is 5 March.
        std::sort(std::begin(order), std::end(order), [](Pos a, Pos b) { return a.at < b.at; });
        for (int i = 0; i < 3; ++i) {
            const int v = mp.captured(i + 1).toInt();
            switch (order[i].what) {
            case 'd':
                d = v;
                break;
            case 'M':
                m = v;
                break;
            default:
                y = v;
                // One or two digits get the current century, then move by 100 into the span from
                // 49 years back to 50 ahead. In 2024, 74 stays 2074 and 75 becomes 1975; in 2080,
                // 20 becomes 2120.
                if (mp.captured(i + 1).size() <= 2) {
                    const int now = Clock::today().year();
                    y += now - now % 100;
                    if (y > now + 50)
                        y -= 100;
                    else if (y <= now - 50)
                        y += 100;
                }
            }
        }
    } else {
        return QDate();
    }
    const QDate r(y, m, d);
    if (ok)
        *ok = r.isValid();
    return r;
}

QTime StrToTime(const QString &s, bool *ok)
{
    static const QRegularExpression re(
        QStringLiteral("^(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2})(?:[.,](\\d{1,3}))?)?\\s*([AaPp][Mm])?$"));
    const auto m = re.match(s.trimmed());
    QTime t;
    if (m.hasMatch()) {
        int h = m.captured(1).toInt();
        const QString ap = m.captured(5).toUpper();
        if (ap == QLatin1String("PM") && h < 12)
            h += 12;
        else if (ap == QLatin1String("AM") && h == 12)
            h = 0;
        // Seconds and fraction left out read as 0. The fraction is padded on the right, so ".5"
        // means 500 ms.
        t = QTime(h, m.captured(2).toInt(), m.captured(3).toInt(),
                  m.captured(4).leftJustified(3, QLatin1Char('0')).toInt());
    }
    if (ok)
        *ok = t.isValid();
    return t;
}

QDateTime StrToDateTime(const QString &s, bool *ok)
{
    QString t = s.trimmed();
    t.replace(QLatin1Char('T'), QLatin1Char(' '));
    // Only the first space splits, so "3/5/24 1:05 PM" keeps its PM with the time.
    const qsizetype sp = t.indexOf(QLatin1Char(' '));
    bool dok = false, tok = true;
    const QDate d = StrToDate(sp < 0 ? t : t.left(sp), &dok);
    QTime tm(0, 0);
    if (sp >= 0)
        tm = StrToTime(t.mid(sp + 1), &tok);
    if (ok)
        *ok = dok && tok;
    return dok && tok ? QDateTime(d, tm) : QDateTime();
}

QString ElapsedText(qint64 seconds)
{
    // A negative span shows as 00:00:00; 90061 seconds give 25:01:01.
    seconds = qMax<qint64>(0, seconds);
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}
