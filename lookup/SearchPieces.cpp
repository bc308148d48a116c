/*
 * Turns the contains-tests of a search into a join that narrows it to candidate items, working on
 * text alone and running no statement itself. Wanted names the (piece, column) pairs whose counts
 * are not known yet. The caller runs CountSql for them and stores the results in the counts hash,
 * from which CandidateJoin picks the pieces with the fewest rows. WithCandidates then puts that
 * join into the search. Since the search keeps its own WHERE, a candidate too many does no harm,
 * but a matching item left out would be lost from the result.
 */
#include "SearchPieces.h"

#include "DataModule.h"
#include "SearchSql.h"

#include <QByteArrayView>

#include <algorithm>
#include <numeric>

namespace SearchPieces {

// The order is part of the stored data: ColumnNumber derives the COL values from it, so moving a
// name would make the statements read another column's pieces.
const QStringList &Columns()
{
    static const QStringList columns{QStringLiteral("ITEM_NAME"),    QStringLiteral("AUTHOR"),
                                     QStringLiteral("CATEGORY"),     QStringLiteral("ISBN"),
                                     QStringLiteral("MANUFACTURER"), QStringLiteral("MODEL")};
    return columns;
}

int ColumnNumber(const QString &column)
{
    QString name = column.trimmed();
    // Only the items table's prefix is taken off: "B.MODEL" becomes "MODEL" and gives 6, while a
    // name with another qualifier gives 0 even if its last part is in the list.
    if (name.startsWith(QLatin1String("B."), Qt::CaseInsensitive))
        name = name.mid(2);
    else if (name.contains(QLatin1Char('.')))
        return 0;
    for (int i = 0; i < Columns().size(); ++i)
        if (Columns().at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i + 1;
    return 0;
}

// How rare a character makes a piece in catalogue texts: digits and rare
// letters more than common letters, blanks and signs least.
static int rarity(uint c)
{
    if (c >= '0' && c <= '9')
        return 3;
    // Lower-case ASCII letters need no case here because Pieces upper-cases the text first. "THE"
    // scores 1+1+1=3 and "JAZ" 3+1+3=7.
    if (c >= 'A' && c <= 'Z')
        return QByteArrayView("ETAOINSHR").contains(char(c)) ? 1
               : QByteArrayView("BVKJXQZ").contains(char(c)) ? 3
                                                             : 2;
    return c > 127 ? 3 : 0;
}

// Works on code points, so a character outside the basic plane counts as one of the three.
// "ab%wxyz" gives WXY and XYZ: the run AB is too short for a piece, and no piece spans the
// wildcard.
QStringList Pieces(const QString &text, int most)
{
    QStringList all;
    QList<int> scores;
    QList<uint> run;
    const auto flush = [&] {
        for (qsizetype i = 0; i + 3 <= run.size(); ++i)
            if (const QString p =
                    QString::fromUcs4(reinterpret_cast<const char32_t *>(run.constData() + i), 3);
                !all.contains(p)) {
                // all and scores grow together, so an index into one is valid for the other; a
                // repeated piece is added to neither.
                all << p;
                scores << rarity(run.at(i)) + rarity(run.at(i + 1)) + rarity(run.at(i + 2));
            }
        run.clear();
    };
    for (uint c : SearchSql::AsciiUpper(text).toUcs4()) {
        if (c == '%' || c == '_')
            flush();
        else
            run << c;
    }
    // The last run has no wildcard after it to flush it.
    flush();
    if (all.size() <= most)
        return all;
    // The rarest looking, in the text's order.
    QList<int> order(all.size());
    // Sorts positions rather than pieces, so the text's order can be restored afterwards. For "THE
    // JAZZ" and most 3, the scores are 3, 2, 4, 4, 7, 7. JAZ, AZZ and the first of the two fours
    // are kept, giving "E J", JAZ, AZZ.
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return scores.at(a) > scores.at(b); });
    order.resize(std::max(most, 0));
    std::sort(order.begin(), order.end());
    QStringList chosen;
    for (int i : order)
        chosen << all.at(i);
    return chosen;
}

namespace {

// A test's covered columns; empty when one of its columns is not covered.
QList<int> numbers(const TTest &t)
{
    // One uncovered column empties the whole list: an item could match through that column alone
    // and would have no piece row to be found by. Repeats such as "MODEL" and "B.MODEL" are
    // merged, or their rows would be counted twice.
    QList<int> out;
    for (const QString &c : t.Columns) {
        const int n = ColumnNumber(c);
        if (n == 0)
            return {};
        if (!out.contains(n))
            out << n;
    }
    return out;
}

// Rows adds up the counts of all the columns, so an item holding the piece in two of them counts
// twice; it serves for ranking only.
struct TChoice {
    QString Piece;
    QList<int> Columns;
    int Rows = 0;
};

// The pieces of a test below cap in every column, the rarest first.
QList<TChoice> rare(const TTest &t, const QHash<TKey, int> &counts, int cap)
{
    QList<TChoice> out;
    const QList<int> cols = numbers(t);
    if (cols.isEmpty())
        return out;
    for (const QString &p : Pieces(t.Text)) {
        TChoice c{p, cols, 0};
        bool below = true;
        for (int col : cols) {
            // A pair without a count is taken to be at the cap, so a piece is never chosen on a
            // guess. With cap 500, counts of 120 and 30 give a choice of 150 rows, while 120 and
            // 500 drop the piece, as 500 may stand for many more.
            const int n = counts.value({p, col}, cap);
            below = below && n < cap;
            c.Rows += n;
        }
        if (below)
            out << c;
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const TChoice &a, const TChoice &b) { return a.Rows < b.Rows; });
    return out;
}

// Gives "P.PIECE='JAZ' AND P.COL=6", or "P.COL IN (1,2)" for several columns. The piece is quoted
// because it may itself contain a single quote.
QString rowsOf(const QString &alias, const TChoice &c)
{
    QStringList cols;
    for (int n : c.Columns)
        cols << QString::number(n);
    const QString col = cols.size() == 1
                            ? QString(QStringLiteral(".COL=") + cols.first())
                            : QStringLiteral(".COL IN (") + cols.join(QLatin1Char(',')) + QLatin1Char(')');
    return alias + QStringLiteral(".PIECE='") + QuoteSQLText(c.Piece) + QStringLiteral("' AND ") + alias +
           col;
}

// The items of the first choice that hold the next ones too.
QString candidates(const QList<TChoice> &choices)
{
    // Needs at least one choice. DISTINCT matters because an item can hold the piece in several
    // columns, and each repeat would double its rows in the outer join.
    QString s = QStringLiteral("SELECT DISTINCT P.IDNO S_IDNO FROM INVENTORY_PIECES P WHERE ") +
                rowsOf(QStringLiteral("P"), choices.first());
    for (int i = 1; i < choices.size(); ++i) {
        const QString q = QStringLiteral("Q") + QString::number(i);
        s += QStringLiteral(" AND EXISTS (SELECT 1 FROM INVENTORY_PIECES ") + q + QStringLiteral(" WHERE ") +
             rowsOf(q, choices.at(i)) + QStringLiteral(" AND ") + q + QStringLiteral(".IDNO=P.IDNO)");
    }
    return s;
}

} // namespace

// A test with an uncovered column asks for nothing. Pairs cut off by most come back from a later
// call, once the earlier ones are in counts.
QList<TKey> Wanted(const TFilter &filter, const QHash<TKey, int> &counts, int pieces, int most)
{
    QList<TKey> out;
    for (const TTest &t : filter.Tests) {
        const QList<int> cols = numbers(t);
        for (const QString &p : cols.isEmpty() ? QStringList() : Pieces(t.Text, pieces))
            for (int col : cols)
                if (const TKey k{p, col}; !counts.contains(k) && !out.contains(k))
                    out << k;
    }
    return out.mid(0, most);
}

// Needs at least one key, as the select list is made of the keys alone. FIRST inside the derived
// table stops each count at cap, so a result equal to cap means "cap or more". The columns are
// named N0, N1 and so on, and RDB$DATABASE supplies the single row.
QString CountSql(const QList<TKey> &keys, int cap)
{
    QStringList cols;
    for (int i = 0; i < keys.size(); ++i)
        cols << QStringLiteral(
                    "(SELECT COUNT(*) FROM (SELECT FIRST %1 1 X FROM INVENTORY_PIECES WHERE PIECE='")
                        .arg(cap) +
                    QuoteSQLText(keys.at(i).first) +
                    QStringLiteral("' AND COL=%1 ORDER BY PIECE, COL)) N%2").arg(keys.at(i).second).arg(i);
    return QStringLiteral("SELECT ") + cols.join(QStringLiteral(", ")) + QStringLiteral(" FROM RDB$DATABASE");
}

QString CandidateJoin(const TFilter &filter, const QHash<TKey, int> &counts, int cap)
{
    QStringList branches;
    if (filter.Or && filter.Tests.size() > 1) {
        // Every test must be answered: an item may match any one of them.
        for (const TTest &t : filter.Tests) {
            // A test without a usable piece ends the attempt, because items matching only that
            // test would be missing from the union.
            const QList<TChoice> r = rare(t, counts, cap);
            if (r.isEmpty())
                return {};
            branches << candidates(r.mid(0, 2));
        }
    } else {
        // With AND an item must pass every test, so pieces of any test may narrow the list and
        // tests without one are skipped. The three choices with the fewest rows are used, even if
        // they all come from one test.
        QList<TChoice> all;
        for (const TTest &t : filter.Tests)
            all << rare(t, counts, cap);
        if (all.isEmpty())
            return {};
        std::stable_sort(all.begin(), all.end(),
                         [](const TChoice &a, const TChoice &b) { return a.Rows < b.Rows; });
        branches << candidates(all.mid(0, 3));
    }
    // UNION, not UNION ALL, keeps an item found by two branches from appearing twice in S.
    return QStringLiteral(" JOIN (") + branches.join(QStringLiteral(" UNION ")) +
           QStringLiteral(") S ON S.S_IDNO=B.IDNO");
}

// Apply this once and after ItemsLedSearch. The join holds a " WHERE " of its own, which a second
// call would find first, and it separates the ON clause from the WHERE that ItemsLedSearch looks
// for together.
QString WithCandidates(const QString &statement, const QString &join)
{
    const qsizetype at = statement.indexOf(QStringLiteral(" WHERE "));
    if (join.isEmpty() || at < 0)
        return statement;
    return statement.left(at) + join + statement.mid(at);
}

// The count is to be compared with the size of Columns(). DISTINCT lets several triggers cover the
// columns between them without counting a shared one twice, and a null inactive flag is read as
// active.
QString KeptSql()
{
    QStringList names;
    for (const QString &c : Columns())
        names << QLatin1Char('\'') + c + QLatin1Char('\'');
    // 114: after insert, update and delete.
    return QStringLiteral(
               "SELECT COUNT(DISTINCT D.RDB$FIELD_NAME) FROM RDB$TRIGGERS T JOIN RDB$DEPENDENCIES D "
               "ON D.RDB$DEPENDENT_NAME = T.RDB$TRIGGER_NAME AND D.RDB$DEPENDENT_TYPE = 2 AND "
               "D.RDB$DEPENDED_ON_TYPE = 0 AND D.RDB$DEPENDED_ON_NAME = 'INVENTORY' WHERE "
               "T.RDB$RELATION_NAME = 'INVENTORY' AND T.RDB$TRIGGER_TYPE = 114 AND "
               "COALESCE(T.RDB$TRIGGER_INACTIVE, 0) = 0 AND D.RDB$FIELD_NAME IN (") +
           names.join(QLatin1Char(',')) +
           QStringLiteral(") AND EXISTS (SELECT 1 FROM RDB$DEPENDENCIES W WHERE W.RDB$DEPENDENT_NAME = "
                          "T.RDB$TRIGGER_NAME AND W.RDB$DEPENDENT_TYPE = 2 AND W.RDB$DEPENDED_ON_NAME = "
                          "'INVENTORY_PIECES')");
}

} // namespace SearchPieces
