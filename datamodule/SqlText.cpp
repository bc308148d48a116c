/*
 * Builds pieces of SQL text and finds clauses in a finished statement without parsing it fully.
 * The quoting functions share QuoteSQLText, and the LIKE helpers put their backslashes in before
 * the quotes are doubled. The clause functions search a blanked upper-case view of the statement,
 * made by topLevelView, and apply the positions found there to the original text, so the caller
 * gets its own spelling back.
 */
#include "SqlText.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

// Does not add the enclosing quotes, so the result belongs inside a literal; SqlLiteral adds them.
QString QuoteSQLText(const QString &text)
{
    if (!text.contains(QLatin1Char('\'')))
        return text;
    QString s = text;
    s.replace(QLatin1Char('\''), QStringLiteral("''"));
    return s;
}

namespace {
// Words that would pass isPlainIdentifier but still need double quotes as a name.
const QSet<QString> &reservedWords()
{
    static const QSet<QString> words = {
        QStringLiteral("DATE"),      QStringLiteral("VALUE"),    QStringLiteral("TIME"),
        QStringLiteral("TIMESTAMP"), QStringLiteral("USER"),     QStringLiteral("ORDER"),
        QStringLiteral("GROUP"),     QStringLiteral("POSITION"), QStringLiteral("ROWS"),
        QStringLiteral("YEAR"),      QStringLiteral("MONTH"),    QStringLiteral("DAY"),
        QStringLiteral("START"),     QStringLiteral("END"),      QStringLiteral("CHAR"),
        QStringLiteral("COUNT"),     QStringLiteral("FROM"),     QStringLiteral("WHERE"),
        QStringLiteral("SELECT"),    QStringLiteral("TABLE"),
    };
    return words;
}

// Expects upper-cased text: a lower-case letter makes the match fail.
bool isPlainIdentifier(const QString &s)
{
    static const QRegularExpression re(QStringLiteral("^[A-Z][A-Z0-9_$]*$"));
    return re.match(s).hasMatch();
}
} // namespace

// The name is upper-cased before any quoting: " title " gives TITLE, "Order" gives "ORDER" in
// double quotes, and "my col" gives "MY COL" in double quotes. A blank name gives an empty string.
QString QuoteIdentifier(const QString &name)
{
    const QString n = name.trimmed().toUpper();
    if (n.isEmpty())
        return {};
    if (reservedWords().contains(n) || !isPlainIdentifier(n))
        return QLatin1Char('"') + QString(n).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
               QLatin1Char('"');
    return n;
}

QString EscapeLikeText(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        // The backslash is escaped as well, since it is the escape character itself: O'Neil 5%
        // becomes O''Neil 5\%.
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            out += QLatin1Char('\\');
        out += c;
    }
    return QuoteSQLText(out);
}

QString SqlLiteral(const QString &text)
{
    return QLatin1Char('\'') + QuoteSQLText(text) + QLatin1Char('\'');
}

// Both sides are upper-cased, which makes the match ignore case. For column TITLE and the text 5%
// the result is (UPPER(TITLE) LIKE '%5\%%' ESCAPE '\'), where only the outer percent signs are
// wildcards.
QString ContainsCondition(const QString &column, const QString &text)
{
    QString body;
    for (const QChar c : text.toUpper()) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            body += QLatin1Char('\\');
        body += c;
    }
    // Both values go in with a single arg call. With two chained calls, a "%2" inside the first
    // value would be taken for a place marker.
    return QStringLiteral("(UPPER(%1) LIKE '%%2%' ESCAPE '\\')").arg(column, QuoteSQLText(body));
}

namespace {
// The statement upper-cased, with quoted text, comments and everything
// inside parentheses blanked, so that only top-level keywords remain at
// their own positions.
QString topLevelView(const QString &sql)
{
    QString u = sql.toUpper();
    QChar quote;
    int depth = 0;
    for (qsizetype i = 0; i < u.size(); ++i) {
        const QChar c = u.at(i);
        // Quotes are handled before parentheses, so a "(" inside a literal does not change the
        // depth. A doubled quote closes and reopens the text at once, with the same result.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            u[i] = QLatin1Char(' ');
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            u[i] = QLatin1Char(' ');
        } else if (c == QLatin1Char('-') && u.mid(i, 2) == QLatin1String("--")) {
            // Stops at the line feed and leaves it in place, so words on both sides of the comment
            // stay apart.
            while (i < u.size() && u.at(i) != QLatin1Char('\n'))
                u[i++] = QLatin1Char(' ');
        } else if (c == QLatin1Char('/') && u.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = u.indexOf(QLatin1String("*/"), i + 2);
            const qsizetype stop = end < 0 ? u.size() : end + 2;
            for (; i < stop; ++i)
                u[i] = QLatin1Char(' ');
            // The loop adds one again; without this step back the character after the comment
            // would be skipped.
            --i;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            // A stray ")" must not take the depth below 0, or the next "(" would only bring it
            // back to 0 and its contents would stay visible.
            depth = qMax(0, depth - 1);
        } else if (depth > 0) {
            u[i] = QLatin1Char(' ');
        }
    }
    return u;
}

// "order by" becomes \bORDER\s+BY\b, which accepts line breaks, and comments blanked by
// topLevelView, between the words, and does not match inside REORDER.
QRegularExpression keywordPattern(const QString &keyword)
{
    const QStringList words = keyword.simplified().toUpper().split(QLatin1Char(' '));
    QStringList parts;
    for (const QString &w : words)
        parts << QRegularExpression::escape(w);
    return QRegularExpression(QStringLiteral("\\b") + parts.join(QStringLiteral("\\s+")) +
                              QStringLiteral("\\b"));
}
} // namespace

qsizetype FindTopLevelClause(const QString &sql, const QString &keyword, qsizetype from)
{
    // from is passed as an offset, so the returned position still counts from the start of the
    // statement.
    const QRegularExpressionMatch m = keywordPattern(keyword).match(topLevelView(sql), from);
    return m.hasMatch() ? m.capturedStart() : -1;
}

namespace {
// Start and end (exclusive) of the top-level ORDER BY clause, with its
// column list starting at list; false when there is none.
bool orderByClause(const QString &sql, qsizetype &start, qsizetype &list, qsizetype &end)
{
    // In "SELECT A FROM T ORDER BY A ROWS 1 TO 10" start is 16, list is 24 and end is 27. When
    // there is no clause the three results are left unset, so callers must test the return value
    // before they read them.
    const QString view = topLevelView(sql);
    const QRegularExpressionMatch m = keywordPattern(QStringLiteral("ORDER BY")).match(view);
    if (!m.hasMatch())
        return false;
    start = m.capturedStart();
    list = m.capturedEnd();
    end = sql.size();
    // The nearest of these clauses ends the list, whatever their order here; with none of them it
    // runs to the end of the statement.
    for (const char *next : {"ROWS", "FOR UPDATE", "WITH LOCK", "UNION"}) {
        const QRegularExpressionMatch n = keywordPattern(QLatin1String(next)).match(view, list);
        if (n.hasMatch())
            end = qMin(end, n.capturedStart());
    }
    return true;
}
} // namespace

QString WithoutOrderBy(const QString &sql)
{
    qsizetype start, list, end;
    if (!orderByClause(sql, start, list, end))
        return sql;
    // The example above gives "SELECT A FROM T ROWS 1 TO 10": the blank before ORDER stays and
    // separates the two parts.
    return sql.left(start) + sql.mid(end);
}

QString OrderByList(const QString &sql)
{
    qsizetype start, list, end;
    if (!orderByClause(sql, start, list, end))
        return {};
    return sql.mid(list, end - list).trimmed();
}
