/*
 * Cuts SQL scripts into statements, folds a statement into one line, and loads, saves and searches
 * the list of saved statements. The splitter relies on walkCode, which hands it just the
 * characters outside quotes and comments, and tracks block depth by keywords. A saved entry is a
 * single line with its title before the first "=", so a statement has to go through SqlToOneLine
 * or the like before it fits the list.
 */
#include "SqlScript.h"

#include <QFile>
#include <QSaveFile>

namespace {

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// Walks text and reports, for each character outside quotes and comments,
// its position; quoted and commented ranges are skipped.
template <class Visit> void walkCode(const QString &text, Visit visit)
{
    // visit returns the index of the last character it consumed, and the loop goes on behind it. A
    // quote or block comment that is never closed runs to the end of the text.
    const int n = int(text.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            int j = i + 1;
            while (j < n) {
                if (text.at(j) == c) {
                    // A doubled quote stands for one quote inside the text: 'O''Neil' is skipped
                    // as a whole and does not end after the O.
                    if (j + 1 < n && text.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            i = j;
            continue;
        }
        if (c == QLatin1Char('-') && i + 1 < n && text.at(i + 1) == QLatin1Char('-')) {
            while (i < n && text.at(i) != QLatin1Char('\n') && text.at(i) != QLatin1Char('\r'))
                ++i;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && text.at(i + 1) == QLatin1Char('*')) {
            const int end = int(text.indexOf(QLatin1String("*/"), i + 2));
            // Points at the "/" of the closing mark; the loop's own step then moves past it.
            i = end < 0 ? n : end + 1;
            continue;
        }
        i = visit(i);
    }
}

// Lets the splitter drop a piece such as the closing remark after the last ";".
bool hasCode(const QString &text)
{
    bool found = false;
    walkCode(text, [&](int i) {
        if (!text.at(i).isSpace())
            found = true;
        return i;
    });
    return found;
}

} // namespace

// Tracks keywords to tell which ";" ends a statement. In "CREATE PROCEDURE P AS DECLARE X INT;
// BEGIN X = 1; END; COMMIT" the first ";" falls in the header, the second at depth 1, and the
// third at depth 0 makes the cut, which leaves two statements.
QStringList SplitSqlScript(const QString &text)
{
    QStringList out;
    int depth = 0;
    int start = 0;
    // Between the header of a block (EXECUTE BLOCK, CREATE PROCEDURE ...)
    // and its BEGIN, ";" ends declarations, not the statement.
    bool header = false;
    QString first, previous;
    const auto take = [&](int end) {
        const QString piece = text.mid(start, end - start).trimmed();
        if (hasCode(piece))
            out << piece;
    };
    walkCode(text, [&](int i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char(';')) {
            if (depth == 0 && !header) {
                take(i);
                start = i + 1;
                // The next word found opens a new statement, and an EXECUTE before the cut must
                // not pair with a BLOCK after it.
                first.clear();
                previous.clear();
            }
            return i;
        }
        if (!isWordChar(c) || (i > 0 && isWordChar(text.at(i - 1))))
            return i;
        int j = i;
        while (j < text.size() && isWordChar(text.at(j)))
            ++j;
        const QString word = text.mid(i, j - i).toUpper();
        if (first.isEmpty())
            first = word;
        // The first word decides, because PROCEDURE also occurs where no body follows: "DROP
        // PROCEDURE P;" and "GRANT EXECUTE ON PROCEDURE P TO U;" end at their ";".
        if ((word == QLatin1String("BLOCK") && previous == QLatin1String("EXECUTE")) ||
            ((word == QLatin1String("PROCEDURE") || word == QLatin1String("TRIGGER") ||
              word == QLatin1String("FUNCTION")) &&
             (first == QLatin1String("CREATE") || first == QLatin1String("ALTER") ||
              first == QLatin1String("RECREATE"))))
            header = true;
        previous = word;
        // CASE counts as a level because it closes with END too; otherwise its END would close the
        // BEGIN around it and the next ";" would cut the block in two.
        if (word == QLatin1String("BEGIN")) {
            header = false;
            ++depth;
        } else if (word == QLatin1String("CASE"))
            ++depth;
        else if (word == QLatin1String("END") && depth > 0)
            --depth;
        // Resumes behind the word, so that it is looked at once and not again from its second
        // letter.
        return j - 1;
    });
    // The last statement needs no ";" after it.
    take(int(text.size()));
    return out;
}

QString SqlToOneLine(const QString &sql)
{
    QString out;
    int last = 0;
    const int n = int(sql.size());
    // Only comments outside quotes are rewritten; walkCode skips them, so
    // look for them in the gaps it leaves.
    for (int i = 0; i < n; ++i) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            int j = i + 1;
            // Steps over a doubled quote as a pair and stops at the single one that closes the
            // text.
            while (j < n && !(sql.at(j) == c && !(j + 1 < n && sql.at(j + 1) == c)))
                j += (sql.at(j) == c) ? 2 : 1;
            i = j;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            const int end = int(sql.indexOf(QLatin1String("*/"), i + 2));
            i = end < 0 ? n : end + 1;
            // Existing block comments are passed over, so a "--" inside one is left as it is.
            continue;
        }
        if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            int j = i + 2;
            while (j < n && sql.at(j) != QLatin1Char('\n') && sql.at(j) != QLatin1Char('\r'))
                ++j;
            QString body = sql.mid(i + 2, j - i - 2);
            body.replace(QLatin1String("*/"), QLatin1String("* /"));
            out += sql.mid(last, i - last) + QStringLiteral("/*") + body + QStringLiteral(" */");
            last = j;
            // The loop's step then lands on the line break, which is copied with the following
            // text.
            i = j - 1;
        }
    }
    out += sql.mid(last);
    out.replace(QLatin1Char('\r'), QLatin1Char(' '));
    out.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return out;
}

QStringList LoadSqlList(const QString &path, TIniEncoding *encoding)
{
    *encoding = TIniEncoding::Utf8;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = DecodeTextFile(f.readAll(), encoding);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    // Also removes the empty piece that split leaves behind the last line break, which SaveSqlList
    // writes after every entry.
    lines.removeAll(QString());
    return lines;
}

bool SaveSqlList(const QString &path, const QStringList &lines, TIniEncoding encoding)
{
    // QSaveFile writes to a temporary file and replaces the old list at commit, so a failed save
    // leaves the old list in place and returns false.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QString text;
    for (const QString &l : lines)
        text += l + QStringLiteral("\r\n");
    f.write(EncodeTextFile(text, encoding));
    return f.commit();
}

QString SqlEntryTitle(const QString &line)
{
    // The first "=" separates, so the statement may hold more of them: "Open=SELECT * FROM T WHERE
    // A=1" has the title "Open". A line without "=" is all title and has an empty statement.
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? line : line.left(eq);
}

QString SqlEntryStatement(const QString &line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.mid(eq + 1);
}

int FindSqlEntry(const QStringList &lines, const QString &title)
{
    for (int i = 0; i < lines.size(); ++i)
        if (SqlEntryTitle(lines[i]).compare(title, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// "A; B" becomes "A;" and "B" on two lines. A ";" at the very end leaves an empty last line.
QString SqlForEditor(const QString &statement)
{
    QString s = statement;
    s.replace(QLatin1Char(';'), QLatin1String(";\r\n"));
    QStringList lines = s.split(QLatin1String("\r\n"));
    for (QString &l : lines) {
        int k = 0;
        while (k < l.size() && l.at(k) == QLatin1Char(' '))
            ++k;
        l = l.mid(k);
    }
    return lines.join(QLatin1Char('\n'));
}
