/*
 * Rewrites the SQL text of a report before it is run, working on the text alone and asking the
 * HasColumn callback which table holds a column. RebuildReportQuery sets the sequence: the chosen
 * order first, then the quick-preview rows, then the cut-down select list with the start
 * condition, and last the qualified inventory key. In a joined query the tables are first read
 * from the FROM tail and sorted by their stars, because the qualifying of names depends on that
 * order. Names that no table can supply are collected for the caller and do not stop the rewrite.
 */
#include "ReportQuery.h"

#include "DataModule.h"

#include <QRegularExpression>
#include <stdexcept>

namespace {
bool hasOrderBy(const QString &in)
{
    return !in.isEmpty() && in.compare(QLatin1String("NONE"), Qt::CaseInsensitive) != 0;
}

QString quoteValue(const QString &name)
{
    // VALUE is quoted both alone and behind a one-letter alias, so b.VALUE becomes b."VALUE". The
    // match is case-sensitive and covers the whole name; PVALUE or B.VALUE2 pass unchanged.
    static const QRegularExpression aliasValue(QStringLiteral("^([A-Za-z])\\.VALUE$"));
    if (name == QLatin1String("VALUE"))
        return QStringLiteral("\"VALUE\"");
    const auto m = aliasValue.match(name);
    if (m.hasMatch())
        return m.captured(1) + QStringLiteral(".\"VALUE\"");
    return name;
}

QString bare(const QString &caption)
{
    return caption.startsWith(QLatin1String("+ ")) ? caption.mid(2) : caption;
}

// Finds a column whether it is listed plain or behind an alias: for IDNO both "IDNO" and "B.IDNO"
// count. The dot in the suffix test keeps "B.OLDIDNO" from matching.
bool endsWithColumn(const QStringList &list, const QString &name)
{
    for (const QString &e : list)
        if (e.endsWith(QLatin1Char('.') + name) || e == name)
            return true;
    return false;
}
} // namespace

// Splits the tail at white space, drops commas and upper-cases the words, then takes the word
// after FROM or JOIN as the table. "from Items a join Copies b on ..." gives ITEMS with A and
// COPIES with B. The result is false when FROM or JOIN is the very last word; a table without a
// following A to D is accepted with an empty alias.
bool ReportJoinTables(const QString &tail, QList<TJoinTable> *tables)
{
    QStringList words;
    QString w;
    for (const QChar c : tail) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\n') || c == QLatin1Char('\r') ||
            c == QLatin1Char('\t')) {
            if (!w.isEmpty())
                words << w.toUpper();
            w.clear();
        } else if (c != QLatin1Char(',')) {
            w += c;
        }
    }
    if (!w.isEmpty())
        words << w.toUpper(); // the last word counts too: a table at the very end
    tables->clear();
    for (int i = 0; i < words.size(); ++i) {
        if (words[i] != QLatin1String("FROM") && words[i] != QLatin1String("JOIN"))
            continue;
        if (i + 1 >= words.size())
            return false;
        TJoinTable t{words[i + 1], {}};
        if (i + 2 < words.size()) {
            const QString a = words[i + 2];
            if (a == QLatin1String("A") || a == QLatin1String("B") || a == QLatin1String("C") ||
                a == QLatin1String("D"))
                t.alias = a;
        }
        tables->append(t);
        i += 1;
    }
    return true;
}

// Moves a table to the front part for each star found, in reading order: tables A, B with "SELECT
// B.*, A.*" come out as B, A. A second star of the same alias finds nothing left to move and is
// ignored.
void OrderJoinTablesBySelect(const QString &selectPart, QList<TJoinTable> *tables)
{
    static const QRegularExpression star(QStringLiteral("(?:^|[\\s,])([A-Za-z])\\.\\*"));
    QList<TJoinTable> ordered;
    for (auto it = star.globalMatch(selectPart); it.hasNext();) {
        const QString alias = it.next().captured(1).toUpper();
        for (qsizetype i = 0; i < tables->size(); ++i)
            if (tables->at(i).alias == alias) {
                ordered << tables->takeAt(i);
                break;
            }
    }
    *tables = ordered + *tables;
}

QString QualifyJoinedField(const QList<TJoinTable> &tables, const QString &name,
                           const std::function<bool(const QString &, const QString &)> &hasColumn)
{
    QString result;
    // A name a caller qualified already ("B.ITEM_NAME" from a joined list)
    // stays as it is when its alias is a table of the join holding it.
    const int dot = name.indexOf(QLatin1Char('.'));
    if (dot > 0) {
        const QString alias = name.left(dot), column = name.mid(dot + 1);
        for (const TJoinTable &t : tables)
            if (t.alias.compare(alias, Qt::CaseInsensitive) == 0 && hasColumn(t.name, column))
                return quoteValue(t.alias + QLatin1Char('.') + column);
        // A qualified name that fails is not tried again as a plain one; the empty result tells
        // the caller to leave it out.
        return QString();
    }
    // The first aliased table holding the column wins, which is why the tables must already be in
    // select-list order. A real column named X_1 is found here, before the suffix is read as a
    // counter.
    for (const TJoinTable &t : tables)
        if (!t.alias.isEmpty() && hasColumn(t.name, name)) {
            result = t.alias + QLatin1Char('.') + name;
            break;
        }
    if (result.isEmpty()) {
        for (int n = 1; n <= 2 && result.isEmpty(); ++n) {
            const QString suffix = QStringLiteral("_%1").arg(n);
            if (!name.endsWith(suffix) || name.size() <= 2)
                continue;
            const QString base = name.left(name.size() - 2);
            int seen = 0;
            // seen counts the tables holding the base name, so n = 1 stops at the second of them.
            // With ITEM_NAME in both A and B, ITEM_NAME_1 becomes "B.ITEM_NAME AS ITEM_NAME_1";
            // the AS keeps the name under which the report looks the column up.
            for (const TJoinTable &t : tables)
                if (hasColumn(t.name, base) && seen++ == n) {
                    if (!t.alias.isEmpty())
                        result = t.alias + QLatin1Char('.') + base + QStringLiteral(" AS ") + name;
                    break;
                }
        }
    }
    return quoteValue(result);
}

QString BuildReportSelectList(const QString &sql, const TReportQueryInput &in, QStringList *skipped)
{
    const QString upper = sql.toUpper();
    // Just the star forms are cut down. A query that names its columns itself is returned as it
    // came, without the start condition further below.
    if (!upper.contains(QLatin1String("SELECT * ")) && !upper.contains(QLatin1String("SELECT B.*")) &&
        !upper.contains(QLatin1String("SELECT A.*")))
        return sql;
    const int from = upper.indexOf(QLatin1String(" FROM "));
    if (from < 0)
        return sql;
    const QString tail = sql.mid(from + 1);
    const bool joined = upper.contains(QLatin1String("JOIN"));
    QList<TJoinTable> tables;
    if (joined && !ReportJoinTables(tail, &tables))
        throw std::runtime_error("FROM or JOIN without a table");
    // A data set names the second column of a name X_1 in select-list order.
    OrderJoinTablesBySelect(sql.left(from), &tables);
    // Without a join the name passes through unchanged. In a join an unresolved name is noted once
    // in skipped and comes back empty, which add then ignores.
    const auto qualify = [&](const QString &name) -> QString {
        if (!joined)
            return name;
        const QString q = QualifyJoinedField(tables, name, in.HasColumn);
        if (q.isEmpty() && skipped && !skipped->contains(name))
            skipped->append(name);
        return q;
    };
    QStringList list;
    const auto add = [&](const QString &entry) {
        if (!entry.isEmpty() && !list.contains(entry))
            list << entry;
    };
    for (const QString &caption : in.Included)
        add(joined ? qualify(bare(caption)) : quoteValue(bare(caption)));
    const bool order = hasOrderBy(in.OrderBy);
    if (order) {
        bool listed = false;
        for (const QString &caption : in.Included)
            listed = listed || caption.compare(in.OrderBy, Qt::CaseInsensitive) == 0;
        // The order column has to be selected even if the user did not include it, since group
        // breaks are taken from its values in the printed rows.
        if (!listed) {
            QString name = joined ? qualify(in.OrderBy) : in.OrderBy;
            QuoteReservedFieldName(name);
            add(name);
        }
    }
    // A name is complete when its comma arrives, so the text must end with one: "AUTHOR, TITLE, "
    // yields both names. Blanks before a name are skipped, blanks inside it are kept.
    if (in.Group && !in.GroupHeader.isEmpty()) {
        QString name;
        for (const QChar c : in.GroupHeader) {
            if (c == QLatin1Char(',')) {
                if (!name.isEmpty() && name != in.OrderBy && !in.Included.contains(name))
                    add(joined ? qualify(name) : name);
                name.clear();
            } else if (!(c == QLatin1Char(' ') && name.isEmpty())) {
                name += c;
            }
        }
    }
    const auto addOnce = [&](const QString &name) {
        if (name.isEmpty() || endsWithColumn(list, name))
            return;
        add(joined ? qualify(name) : name);
    };
    if (in.PrintMarker)
        addOnce(QStringLiteral("PRINT"));
    if (in.PrintItemMarker)
        addOnce(QStringLiteral("PRINT_ITEM"));
    // The key column is fetched even when it is not printed, because the row collector looks for
    // the current record by it.
    addOnce(in.KeyField);
    if (!in.IsbnField.isEmpty() && in.AllFields.contains(in.IsbnField))
        addOnce(in.IsbnField);
    if (!in.SortField.isEmpty()) {
        // The sort columns are compared with the list as it stood before them; exact repeats among
        // themselves are still dropped by add.
        const QStringList before = list;
        // "A; B" as a list window gives it: names without their blanks.
        for (const QString &part : in.SortField.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString name = part.trimmed();
            if (name.isEmpty())
                continue;
            if (joined) {
                if (!endsWithColumn(before, name))
                    add(qualify(name));
            } else if (!before.contains(name)) {
                QString n = name;
                QuoteReservedFieldName(n);
                add(n);
            }
        }
    }
    if (list.isEmpty())
        list << QStringLiteral("*");
    QString result = QStringLiteral("SELECT ") + list.join(QStringLiteral(", ")) + QLatin1Char(' ') + tail;

    // "From Current" becomes a condition on the first sort column: "TITLE; AUTHOR" ascending with
    // the value Dune gives WHERE TITLE>='Dune', placed ahead of any ORDER BY. A query with its own
    // WHERE, ROWS or HAVING is left alone, as a second WHERE would break it or the condition would
    // change which rows it counts.
    if (in.FromCurrent && !in.QuickPreview && !in.SortField1Value.isEmpty() &&
        FindTopLevelClause(result, QStringLiteral("WHERE")) < 0 &&
        FindTopLevelClause(result, QStringLiteral("ROWS")) < 0 &&
        FindTopLevelClause(result, QStringLiteral("HAVING")) < 0) {
        const QString f = in.SortField.section(QLatin1Char(';'), 0, 0).trimmed();
        const QString cond = QStringLiteral(" WHERE ") + f +
                             (in.IsSortAsc ? QStringLiteral(">='") : QStringLiteral("<='")) +
                             QuoteSQLText(in.SortField1Value) + QLatin1Char('\'');
        const qsizetype ob = FindTopLevelClause(result, QStringLiteral("ORDER BY"));
        if (ob >= 0)
            result.insert(ob, cond.trimmed() + QLatin1Char(' '));
        else
            result += cond;
    }
    return result;
}

// Moves the chosen column to the front and keeps the rest as tie-breakers: choosing TITLE turns
// "ORDER BY AUTHOR, TITLE ROWS 1 TO 5" into "ORDER BY TITLE, AUTHOR ROWS 1 TO 5". The column's old
// entry, plain or quoted, is removed so that it is not listed twice.
QString ApplyReportOrder(const QString &sql, const QString &orderBy)
{
    if (!hasOrderBy(orderBy))
        return sql;
    const qsizetype ob = FindTopLevelClause(sql, QStringLiteral("ORDER BY"));
    const qsizetype rows = FindTopLevelClause(sql, QStringLiteral("ROWS"), qMax<qsizetype>(ob, 0));
    if (ob < 0 && rows < 0)
        return sql + QStringLiteral(" ORDER BY ") + orderBy;
    QStringList entries;
    if (ob >= 0)
        for (const QString &e : OrderByList(sql).split(QLatin1Char(',')))
            entries << e.trimmed().toUpper();
    const QString chosen = orderBy.toUpper();
    if (!entries.removeOne(chosen))
        entries.removeOne(QLatin1Char('"') + chosen + QLatin1Char('"'));
    QString first = chosen;
    QuoteReservedFieldName(first);
    entries.prepend(first);
    QString head = sql.left(ob >= 0 ? ob : rows >= 0 ? rows : sql.size());
    while (!head.isEmpty() && head.back().isSpace())
        head.chop(1);
    const QString newClause = QStringLiteral(" ORDER BY ") + entries.join(QStringLiteral(", "));
    if (rows >= 0)
        return head + newClause + QLatin1Char(' ') + sql.mid(rows);
    return head + newClause;
}

// Keeps the start of an existing ROWS clause and replaces its end: "ROWS 21 TO 40" becomes "ROWS
// 21 TO 31". Both bounds are inclusive, hence 11 rows. An unreadable or negative start falls back
// to firstRecord, and anything below 1 is raised to 1.
QString ApplyQuickRows(const QString &sql, int firstRecord)
{
    QString s = sql;
    int value = firstRecord;
    const int r = s.indexOf(QLatin1String(" ROWS "));
    if (r >= 0) {
        const QString rest = s.mid(r + 6);
        bool ok = false;
        value = rest.section(QLatin1Char(' '), 0, 0).toInt(&ok);
        if (!ok || value < 0)
            value = firstRecord;
        s.truncate(r);
    }
    if (value < 1)
        value = 1;
    return s + QStringLiteral(" ROWS %1 TO %2").arg(value).arg(value + 10);
}

QString QualifyInventoryKeyOrder(const QString &sql)
{
    if (!sql.contains(QLatin1String(" JOIN ")) || !sql.contains(QLatin1String(" INVENTORY")))
        return sql;
    const int ob = sql.indexOf(QLatin1String(" ORDER BY "));
    if (ob < 0)
        return sql;
    // The look-arounds accept IDNO just as a whole, unqualified and unquoted identifier, so
    // B.IDNO, IDNO2 and "IDNO" stay as they are. The first match in the clause is replaced.
    static const QRegularExpression key(QStringLiteral("(?<![\\w.\"$])IDNO(?![\\w$\"])"));
    QString clause = sql.mid(ob);
    const auto m = key.match(clause);
    if (m.hasMatch())
        clause.replace(m.capturedStart(), m.capturedLength(), QStringLiteral("B.IDNO"));
    return sql.left(ob) + clause;
}

QString ReportProbeQuery(const QString &sql)
{
    QString s = QualifyInventoryKeyOrder(sql).trimmed();
    // The semicolon must go first, or the ROWS clause would land behind the end of the statement.
    if (s.endsWith(QLatin1Char(';')))
        s.chop(1);
    const int r = s.indexOf(QLatin1String(" ROWS "));
    if (r >= 0)
        s.truncate(r);
    return s + QStringLiteral(" ROWS 1 TO 1");
}

QString RebuildReportQuery(const QString &sql, const TReportQueryInput &in, QStringList *skipped)
{
    QString s = sql.trimmed();
    if (s.endsWith(QLatin1Char(';')))
        s.chop(1);
    // The order goes in before the rows because ROWS has to follow ORDER BY. The select list comes
    // after both, so its search for clauses sees the text as it will run.
    s = ApplyReportOrder(s, in.OrderBy);
    if (in.QuickPreview)
        s = ApplyQuickRows(s, 1);
    s = BuildReportSelectList(s, in, skipped);
    return QualifyInventoryKeyOrder(s);
}

QString ReportFileName(const QString &name)
{
    return name + QStringLiteral(".rpt");
}

// Letters of any script pass, but slashes, backslashes and colons do not, so a name stays a plain
// file name in the data folder.
bool ValidReportName(const QString &name)
{
    if (name.trimmed().isEmpty() || name.contains(QLatin1String("..")))
        return false;
    for (const QChar c : name)
        if (!(c.isLetterOrNumber() || c == QLatin1Char(' ') || c == QLatin1Char('-') ||
              c == QLatin1Char('_') || c == QLatin1Char('.') || c == QLatin1Char('(') ||
              c == QLatin1Char(')')))
            return false;
    return true;
}
