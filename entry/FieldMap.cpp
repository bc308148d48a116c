/*
 * Turns a found item into column values and decides whether the item may be added. A mapping line
 * is split by ParseMappingLine, its left side is filled from the item by BuildMappingValue, and
 * ColumnValue fits the text to the column. Separately, TImportRules keeps a mode and a list of
 * comparisons; Load must run before Passes, which hands each rule to Evaluate and combines the
 * answers by mode.
 */
#include "FieldMap.h"

#include "RecordViews.h"

#include <QLocale>

namespace autocat {

QString TFoundItem::Column(const QString &caption) const
{
    const qsizetype i = Columns.indexOf(caption);
    return i < 0 || i >= Values.size() ? QString() : Values.at(i);
}

TMappingLine ParseMappingLine(const QString &line, const QStringList &fieldLabels)
{
    TMappingLine m;
    qsizetype op = line.indexOf(QLatin1String("=>"));
    // "=>" wins wherever it stands; "+>" is looked for only when the line has no "=>". With
    // neither, the result stays invalid.
    if (op < 0) {
        op = line.indexOf(QLatin1String("+>"));
        if (op < 0)
            return m;
        m.Append = true;
    }
    // Blanks before the operator stay in the template and so end up in the built value.
    m.Template = line.left(op);
    QString right = line.mid(op + 2);
    qsizetype i = 0;
    while (i < right.size() && right.at(i) == QLatin1Char(' '))
        ++i;
    right = right.mid(i);
    if (right.startsWith(QLatin1Char('{'))) {
        const qsizetype close = right.indexOf(QLatin1Char('}'));
        right = close < 0 ? right.mid(1) : right.mid(1, close - 1);
    }
    for (const QString &f : fieldLabels)
        if (f.compare(right, Qt::CaseInsensitive) == 0) {
            // Takes the spelling of the label, not that of the line, so "{title}" yields "Title"
            // when the label is written so.
            m.Column = f;
            m.Valid = true;
            break;
        }
    return m;
}

QString BuildMappingValue(const QString &templ, const TFoundItem &item)
{
    QString out;
    for (qsizetype i = 0; i < templ.size(); ++i) {
        if (templ.at(i) != QLatin1Char('[')) {
            out += templ.at(i);
            continue;
        }
        // An unclosed "[" takes the rest of the template as its name and ends the loop. For site S
        // and Author "Poe", "[Author] / [^]" becomes "Poe / S".
        const qsizetype close = templ.indexOf(QLatin1Char(']'), i + 1);
        const QString name = close < 0 ? templ.mid(i + 1) : templ.mid(i + 1, close - i - 1);
        if (name.startsWith(QLatin1Char('$')))
            out += QStringLiteral("\r\n");
        else if (name.startsWith(QLatin1Char('^')))
            out += item.Site;
        else
            out += item.Column(name);
        if (close < 0)
            break;
        i = close;
    }
    return out;
}

QString ColumnValue(QString value, bool isMemo, int maxChars)
{
    if (!isMemo)
        value.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    // Decoding comes before the cut, so maxChars counts decoded characters and no entity is split:
    // "A&amp;B" with a limit of 3 stays whole as "A&B".
    value = DecodeHtmlText(value);
    if (maxChars > 0 && value.size() > maxChars)
        value.truncate(maxChars);
    return value;
}

bool MappingUsable(const QString &mappingText)
{
    return !mappingText.trimmed().isEmpty() && mappingText.contains(QLatin1Char('{'));
}

void TImportRules::Load(const QStringList &lines)
{
    FMode = 0;
    FRules.clear();
    QStringList rest = lines;
    if (!rest.isEmpty()) {
        bool ok = false;
        const int m = rest.first().trimmed().toInt(&ok);
        if (ok) {
            // A first line of "7" gives mode 2 and "-4" gives -1, which makes Passes accept
            // everything. A first line that is no number stays in the list as a rule under mode 0.
            FMode = m > 2 ? 2 : (m < 0 ? -1 : m);
            rest.removeFirst();
        }
    }
    FRules = rest;
}

namespace {

// Resolves one side of a rule: [name] reads the found item, {name} asks the staging callback, and
// other text, or a bracket never closed, stands for itself.
QString ruleOperand(QString text, const TFoundItem &item, const TImportRules::TStagingValue &staging)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char(' '))
        ++i;
    const bool leadingBlanks = i > 0;
    text = text.mid(i);
    if (text.isEmpty() || (text == QLatin1String("\"\"") && !leadingBlanks))
        return {};
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close > 0)
            return item.Column(text.mid(1, close - 1));
    } else if (text.startsWith(QLatin1Char('{'))) {
        const qsizetype close = text.indexOf(QLatin1Char('}'));
        if (close > 0)
            return staging ? staging(text.mid(1, close - 1)) : QString();
    }
    return text;
}

bool toNumber(const QString &s, double &v)
{
    bool ok = false;
    // The system locale goes first, so "1,5" is a number where the comma is the decimal sign; the
    // C locale then accepts "1.5".
    v = QLocale::system().toDouble(s.trimmed(), &ok);
    if (!ok)
        v = QLocale::c().toDouble(s.trimmed(), &ok);
    return ok;
}

} // namespace

bool TImportRules::Evaluate(const QString &rule, const TFoundItem &item, const TStagingValue &staging)
{
    const auto isOpChar = [](QChar c) {
        return c == QLatin1Char('<') || c == QLatin1Char('=') || c == QLatin1Char('>') ||
               c == QLatin1Char('@');
    };
    qsizetype a = 0;
    while (a < rule.size() && !isOpChar(rule.at(a)))
        ++a;
    if (a >= rule.size())
        return true;
    qsizetype b = a;
    // The first run of operator characters splits the rule, so the left side can hold none of
    // them. A rule without an operator, or with an unknown run such as "==", counts as met.
    while (b < rule.size() && isOpChar(rule.at(b)))
        ++b;
    const QString op = rule.mid(a, b - a);
    const QString left = ruleOperand(rule.left(a), item, staging);
    const QString right = ruleOperand(rule.mid(b), item, staging);
    if (op == QLatin1String("@"))
        return !left.isEmpty() && right.contains(left, Qt::CaseSensitive);
    int cmp;
    double x, y;
    // Numbers are compared only if both sides convert: 10 is above 9, while as text "10" sorts
    // before "9".
    if (toNumber(left, x) && toNumber(right, y))
        cmp = x < y ? -1 : (x > y ? 1 : 0);
    else
        cmp = QString::compare(left, right, Qt::CaseSensitive);
    if (op == QLatin1String("<"))
        return cmp < 0;
    if (op == QLatin1String("<="))
        return cmp <= 0;
    if (op == QLatin1String(">"))
        return cmp > 0;
    if (op == QLatin1String(">="))
        return cmp >= 0;
    if (op == QLatin1String("="))
        return cmp == 0;
    if (op == QLatin1String("<>"))
        return cmp != 0;
    return true;
}

bool TImportRules::Passes(const TFoundItem &item, const TStagingValue &staging) const
{
    QStringList rules;
    for (const QString &r : FRules)
        if (!r.isEmpty())
            rules << r;
    if (FRules.isEmpty() || FMode < 0)
        return true;
    // Mode 0 wants every rule met, mode 1 at least one, and mode 2 none.
    switch (FMode) {
    case 0:
        for (const QString &r : rules)
            if (!Evaluate(r, item, staging))
                return false;
        return true;
    case 1:
        for (const QString &r : rules)
            if (Evaluate(r, item, staging))
                return true;
        return false;
    default:
        for (const QString &r : rules)
            if (Evaluate(r, item, staging))
                return false;
        return true;
    }
}

} // namespace autocat
