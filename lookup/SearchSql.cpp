/*
 * Composes the search statements as text, with the units table as A and the items table as B.
 * BuildSearchSelect gives the part up to the join, a condition function adds the WHERE,
 * ItemsLedSearch may then change the join, and OrderedQuery adds the order. BuildPrintSql later
 * swaps the column list of a finished query. Each condition function has a filter twin that
 * describes the same tests to SearchPieces. The twins must skip the same empty inputs and join
 * tests the same way, or the candidate items would not fit the condition.
 */
#include "SearchSql.h"

#include "DataModule.h"

#include <QRegularExpression>

namespace SearchSql {

// Changes only a to z, by their fixed distance of 32: "m" (109) becomes "M" (77), while "é" stays
// as it is.
QString AsciiUpper(const QString &text)
{
    QString s = text;
    for (QChar &c : s)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return s;
}

QString SearchValue(const QString &text)
{
    return QuoteSQLText(AsciiUpper(text));
}

// A % or _ in the text still acts as a LIKE wildcard, which is why Pieces breaks the text at these
// characters. An empty text would give '%%' and match every non-null value, so the condition
// functions test for it beforehand.
QString ContainsTest(const QString &column, const QString &text)
{
    return QStringLiteral("UPPER(") + column + QStringLiteral(") LIKE '%") + SearchValue(text) +
           QStringLiteral("%'");
}

// The brackets keep the ORs together when AdvancedCondition joins this test to others with AND. An
// empty field list would leave "()", so rowTest checks for that first.
QString KeywordTest(const QStringList &keywordFields, const QString &text)
{
    QStringList parts;
    for (const QString &f : keywordFields)
        parts << ContainsTest(f, text);
    return QLatin1Char('(') + parts.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

static QString rowTest(const QString &column, const QString &text, const QStringList &keywordFields)
{
    if (column == KeywordName && !keywordFields.isEmpty())
        return KeywordTest(keywordFields, text);
    return ContainsTest(AsciiUpper(column), text);
}

// Matching ignores case, but the name is returned in the case it was given.
QString QualifiedColumn(const QString &name, const QStringList &itemColumns, const QStringList &copyColumns)
{
    if (itemColumns.contains(name, Qt::CaseInsensitive))
        return QStringLiteral("B.") + name;
    if (copyColumns.contains(name, Qt::CaseInsensitive))
        return QStringLiteral("A.") + name;
    return name;
}

QString BuildSearchSelect(const QStringList &gridColumns, const QString &copies, const QString &items,
                          const QString &itemKey, const QString &copyKey)
{
    QString cols = QStringLiteral("A.") + itemKey + QStringLiteral(", A.") + copyKey;
    // Compares the part after the last dot, so "B.IDNO" is dropped as well when IDNO is a key. The
    // keys thus remain the first two columns, both read from A, and appear once.
    for (const QString &c : gridColumns)
        if (const QString bare = c.section(QLatin1Char('.'), -1); bare != itemKey && bare != copyKey)
            cols += QStringLiteral(", ") + c;
    return QStringLiteral("SELECT ") + cols + QStringLiteral(" FROM ") + copies + QStringLiteral(" A JOIN ") +
           items + QStringLiteral(" B ON A.") + itemKey + QStringLiteral("=B.") + itemKey;
}

QString ItemsLedSearch(const QString &statement, const QString &itemKey)
{
    // Has to match the end of BuildSearchSelect's text to the letter, or the statement is returned
    // unchanged. The same happens when there is no WHERE directly after it.
    const QString on = QStringLiteral(" B ON A.") + itemKey + QStringLiteral("=B.") + itemKey;
    const QString where = on + QStringLiteral(" WHERE ");
    const qsizetype at = statement.indexOf(where);
    if (at < 0)
        return statement;
    // The condition's names outside its quoted values: none of the units (A.).
    static const QRegularExpression quoted(QStringLiteral("'(?:[^']|'')*'"));
    // The character before "A." must not belong to a longer name, so "DATA." is not taken for the
    // units table.
    static const QRegularExpression unitColumn(QStringLiteral("(^|[^A-Za-z0-9_$.\"])A\\."));
    // Works on a copy whose quoted values are blanked, so a typed text such as "VITAMIN A." does
    // not look like a units column. The statement itself keeps its values.
    QString names = statement.mid(at + where.size());
    names.replace(quoted, QStringLiteral("''"));
    if (names.contains(unitColumn))
        return statement;
    // Turns "=B.IDNO WHERE" into "=B.IDNO+0 WHERE". The sum is an expression, which the index on
    // the key cannot serve, though its value is the same; this requires a numeric key.
    return statement.left(at) + on + QStringLiteral("+0 WHERE ") + statement.mid(at + where.size());
}

// An empty text gives no WHERE, so the search reads every row. The SUBJECTS tests are joined by OR
// without brackets, so an AND added behind them would bind to the last test only.
QString SimpleCondition(const QString &column, const QString &text, const QStringList &subjectColumns)
{
    if (text.isEmpty())
        return {};
    if (column == QLatin1String("SUBJECTS") && !subjectColumns.isEmpty()) {
        QStringList parts;
        for (const QString &c : subjectColumns)
            parts << ContainsTest(c, text);
        return QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" OR "));
    }
    return QStringLiteral(" WHERE ") + ContainsTest(AsciiUpper(column), text);
}

QString AdvancedCondition(const TAdvancedRow &r1, const TAdvancedRow &r2, const TAdvancedRow &r3, bool useOr,
                          const QStringList &keywordFields)
{
    // Without a first row the whole condition is empty, even if rows 2 and 3 are filled in.
    // AdvancedFilter makes the same check.
    if (r1.Text.isEmpty() || r1.Column.isEmpty())
        return {};
    const QString conn = useOr ? QStringLiteral(" OR ") : QStringLiteral(" AND ");
    QString s = QStringLiteral(" WHERE ") + rowTest(r1.Column, r1.Text, keywordFields);
    for (const TAdvancedRow *r : {&r2, &r3})
        if (!r->Column.isEmpty() && !r->Text.isEmpty())
            s += conn + rowTest(r->Column, r->Text, keywordFields);
    return s;
}

// The first box with text gets the WHERE, whichever box it is: the texts "", "abc", "" give "
// WHERE (UPPER(X) LIKE '%ABC%')" for a second column X. Lists of unequal length are read up to the
// shorter one.
QString BrowseCondition(const QStringList &columns, const QStringList &texts)
{
    QString s;
    for (int i = 0; i < 3 && i < columns.size() && i < texts.size(); ++i) {
        if (texts.at(i).isEmpty())
            continue;
        s += s.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ");
        const QString test = ContainsTest(AsciiUpper(columns.at(i)), texts.at(i));
        s += i == 1 ? QLatin1Char('(') + test + QLatin1Char(')') : test;
    }
    return s;
}

// An empty filter makes CandidateJoin return no join. The subject columns form one test, not
// several, because the text may be in any of them. Names need no upper-casing here, as
// ColumnNumber ignores case.
SearchPieces::TFilter SimpleFilter(const QString &column, const QString &text,
                                   const QStringList &subjectColumns)
{
    if (text.isEmpty())
        return {};
    if (column == QLatin1String("SUBJECTS") && !subjectColumns.isEmpty())
        return {{{subjectColumns, text}}, false};
    return {{{{column}, text}}, false};
}

// The twin of rowTest: the keyword fields become one test over several columns, matching the
// bracketed OR of KeywordTest.
static SearchPieces::TTest rowFilter(const QString &column, const QString &text,
                                     const QStringList &keywordFields)
{
    if (column == KeywordName && !keywordFields.isEmpty())
        return {keywordFields, text};
    return {{column}, text};
}

SearchPieces::TFilter AdvancedFilter(const TAdvancedRow &r1, const TAdvancedRow &r2, const TAdvancedRow &r3,
                                     bool useOr, const QStringList &keywordFields)
{
    if (r1.Text.isEmpty() || r1.Column.isEmpty())
        return {};
    SearchPieces::TFilter f{{rowFilter(r1.Column, r1.Text, keywordFields)}, useOr};
    for (const TAdvancedRow *r : {&r2, &r3})
        if (!r->Column.isEmpty() && !r->Text.isEmpty())
            f.Tests << rowFilter(r->Column, r->Text, keywordFields);
    return f;
}

// Or keeps its default of false because BrowseCondition joins the boxes with AND.
SearchPieces::TFilter BrowseFilter(const QStringList &columns, const QStringList &texts)
{
    SearchPieces::TFilter f;
    for (int i = 0; i < 3 && i < columns.size() && i < texts.size(); ++i)
        if (!texts.at(i).isEmpty())
            f.Tests << SearchPieces::TTest{{columns.at(i)}, texts.at(i)};
    return f;
}

QString TypeAheadSql(const QString &column, const QString &table, const QString &typed)
{
    // STARTING WITH on UPPER(column) runs on the expression index of the
    // column, and GROUP BY in the column's order walks its plain index and
    // stops at the cap, where DISTINCT would sort every matching row first.
    QString s = QStringLiteral("SELECT ") + column + QStringLiteral(" FROM ") + table;
    // The typed text is upper-cased to compare with UPPER(column): "o'b" becomes 'O''B'. STARTING
    // WITH has no wildcards, so a typed % is an ordinary character here. With nothing typed, the
    // list is the column's first values in order.
    if (!typed.isEmpty())
        s += QStringLiteral(" WHERE UPPER(") + column + QStringLiteral(") STARTING WITH '") +
             SearchValue(typed) + QLatin1Char('\'');
    return s + QStringLiteral(" GROUP BY ") + column + QStringLiteral(" ORDER BY ") + column +
           QStringLiteral(" ROWS ") + QString::number(TypeAheadRows);
}

// A descending list shorter than sortFields is allowed; the columns beyond its end sort ascending.
QString SortText(const QStringList &sortFields, const QList<bool> &descending)
{
    QStringList parts;
    for (int i = 0; i < sortFields.size(); ++i)
        parts << sortFields.at(i) +
                     (i < descending.size() && descending.at(i) ? QStringLiteral(" DESC") : QString());
    return parts.join(QLatin1Char(','));
}

// sortText is what reaches the statement, while sortFields only tells whether there is a sort and
// whether it includes the key, so both must describe the same columns. The key comes last to
// settle the order of rows with equal sort values.
QString OrderedQuery(const QString &query, const QString &sortText, const QStringList &sortFields,
                     const QString &copyKey)
{
    if (sortFields.isEmpty())
        return query + QStringLiteral(" ORDER BY ") + copyKey;
    QString s = query + QStringLiteral(" ORDER BY ") + sortText;
    if (!sortFields.contains(copyKey))
        s += QStringLiteral(", ") + copyKey;
    return s;
}

QString BuildPrintSql(const QStringList &printList, const QString &lastFullQuery, const QString &copyKey)
{
    QString s = QStringLiteral("SELECT ") + copyKey;
    for (const QString &e : printList) {
        // Takes the name before the "=": "TITLE=2.5" gives TITLE. An entry named "#" or without a
        // name adds no column to the statement.
        const QString name = e.section(QLatin1Char('='), 0, 0);
        if (e != copyKey && name != QLatin1String("#") && !name.isEmpty())
            s += QStringLiteral(", ") + name;
    }
    QString rest = lastFullQuery;
    TDM::RemoveSelectFromSQL(rest);
    // Without the blank, the last column name and the rest of the query could run together.
    if (!rest.startsWith(QLatin1Char(' ')))
        rest.prepend(QLatin1Char(' '));
    return s + rest;
}

// A qualified name fails because the pattern allows no dot, so check names before QualifiedColumn
// adds a prefix. An empty name fails as well.
bool KnownColumn(const QString &name, const QStringList &columns)
{
    static const QRegularExpression ident(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    if (!ident.match(name).hasMatch())
        return false;
    for (const QString &c : columns)
        if (c.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace SearchSql
