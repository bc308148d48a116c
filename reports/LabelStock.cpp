/*
 * Reads stock label sizes from INI-style tables and brings decimal text with either separator into
 * the workstation's form. A caller picks a table with StockTableFile, lists its names with
 * ReadStockIndex and loads one with ReadStockLabel. Both readers open the file anew through
 * readLines, so no state is kept between calls. Lengths travel as text; ReadStockLabel turns them
 * into numbers just to convert units.
 */
#include "LabelStock.h"

#include "FormatSettings.h"
#include "IniFiles.h"

#include <QFile>

QString NormalizeDecimalText(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("0");
    const QChar sep = FormatSettings().DecimalSeparator;
    const auto isSep = [&](QChar c) { return c == QLatin1Char('.') || c == QLatin1Char(',') || c == sep; };
    QString out;
    bool sepSeen = false;
    // Scanning from the right makes the last separator the decimal one and drops earlier ones as
    // grouping: with "." as the workstation's separator, "1.234,5" becomes "1234.5". A minus sign
    // is dropped too, so the result is never negative.
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        const QChar c = text[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out.prepend(c);
        else if (isSep(c) && !sepSeen) {
            out.prepend(sep);
            sepSeen = true;
        }
    }
    if (out.startsWith(sep))
        out.prepend(QLatin1Char('0'));
    if (out.isEmpty())
        return QStringLiteral("0");
    return out;
}

double LengthValue(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    bool ok = false;
    double v = StrToFloat(t, &ok);
    if (!ok) {
        // The other separator of a file written on another workstation.
        QString swapped = t;
        swapped.replace(QLatin1Char(','), QLatin1Char('.'));
        v = swapped.toDouble(&ok);
    }
    return ok ? v : 0;
}

QString LengthText(double v)
{
    return FloatToStr(v);
}

QString StockTableFile(int family)
{
    switch (family) {
    case lfNorthAmerica:
        return QStringLiteral("av_na.ini");
    case lfEurope:
        return QStringLiteral("av_eu.ini");
    case lfSpecialized:
        return QStringLiteral("av_sp.ini");
    default:
        return QString();
    }
}

bool StockTableInCentimetres(int family)
{
    return family == lfEurope;
}

namespace {
bool readLines(const QString &path, QStringList *lines)
{
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
        return false;
    QString text = DecodeTextFile(f.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    *lines = text.split(QLatin1Char('\n'));
    return true;
}
} // namespace

bool ReadStockIndex(const QString &path, QStringList *names)
{
    names->clear();
    QStringList lines;
    if (!readLines(path, &lines))
        return false;
    if (lines.isEmpty() || lines.first().trimmed() != QLatin1String("[Index]"))
        return true;
    // The names end at the first blank line or section header, so the stock sections below are not
    // taken for names.
    for (int i = 1; i < lines.size(); ++i) {
        const QString l = lines[i];
        if (l.trimmed().isEmpty() || l.startsWith(QLatin1Char('[')))
            break;
        names->append(l.trimmed());
    }
    return true;
}

bool ReadStockLabel(const QString &path, int family, const QString &stockName, bool toCentimetres,
                    TStockLabel *out)
{
    QStringList lines;
    if (!readLines(path, &lines))
        return false;
    TMemIniFile ini;
    ini.SetStrings(lines);
    // Checked before out is touched, so a false return leaves the caller's values as they were.
    if (ini.ReadSection(stockName).isEmpty())
        return false;
    const auto value = [&](const char *key) {
        return ini.ReadString(stockName, QLatin1String(key), QString());
    };
    const QString shape = value("Shape");
    out->shape = shape == QLatin1String("Round") ? 2 : shape == QLatin1String("Rectangle") ? 1 : 0;
    out->orientation = value("PageOrientation") == QLatin1String("Landscape") ? 1 : 0;
    // At most one of the two flags is set. With both clear the normalised text goes out without a
    // trip through double, so "1.50" keeps its zero.
    const bool toCm = toCentimetres && !StockTableInCentimetres(family);
    const bool toInches = !toCentimetres && StockTableInCentimetres(family);
    const auto number = [&](const char *key) {
        const QString n = NormalizeDecimalText(value(key));
        // The text already has the workstation's separator here, as StrToFloat needs. A width of
        // 2.625 inches becomes 6.6675 centimetres.
        if (toCm)
            return LengthText(StrToFloat(n) * 2.54);
        if (toInches)
            return LengthText(StrToFloat(n) / 2.54);
        return n;
    };
    out->width = number("Width");
    out->height = number("Height");
    out->pitchW = number("SpacingWidth");
    out->pitchH = number("SpacingHeight");
    out->left = number("SpacingLeft");
    out->top = number("SpacingTop");
    out->across = value("Across");
    out->down = value("Down");
    return true;
}
