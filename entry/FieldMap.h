// Field mapping and import rules of auto cataloguing: which result values go
// into which staging column, and which results are added at all. Pure.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace autocat {

// One found item: the site, the result columns (captions without "Site")
// with their values, and the item link.
struct TFoundItem {
    QString Site;
    QStringList Columns;
    QStringList Values;
    QString Link;
    // The value of the column captioned exactly so; "" when there is none.
    QString Column(const QString &caption) const;
};

struct TMappingLine {
    bool Valid = false;
    bool Append = false; // "+>"
    QString Template;    // left side
    QString Column;      // a name of the staging columns, as there
};

// Splits a mapping line; Valid only when it has an operator and names one of
// fieldLabels (letter case ignored).
TMappingLine ParseMappingLine(const QString &line, const QStringList &fieldLabels);
// The left side with [name], [$] and [^] replaced.
QString BuildMappingValue(const QString &templ, const TFoundItem &item);
// The value as it goes into a column: CR LF -> blank outside memo columns,
// HTML entities decoded, cut to maxChars (<= 0: no cut).
QString ColumnValue(QString value, bool isMemo, int maxChars);
// "Add Checked Items" refuses a mapping without any "{".
bool MappingUsable(const QString &mappingText);

class TImportRules {
public:
    // Line 1 is the mode when it is a whole number (above 2 -> 2, below 0 ->
    // no mode), otherwise a rule.
    void Load(const QStringList &lines);
    int Mode() const { return FMode; }
    QStringList Rules() const { return FRules; }

    // The value of a staging column of the current row, "" when none.
    using TStagingValue = std::function<QString(const QString &name)>;
    bool Passes(const TFoundItem &item, const TStagingValue &staging) const;
    static bool Evaluate(const QString &rule, const TFoundItem &item, const TStagingValue &staging);

private:
    int FMode = 0;
    QStringList FRules;
};

} // namespace autocat
