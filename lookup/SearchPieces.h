// The candidate items of the public search: the server keeps the
// 3-character pieces of the searchable item columns (INVENTORY_PIECES), and
// a search whose texts have pieces reads only the items that hold the
// rarest of them, its own contains-tests kept, so the rows stay the same.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

namespace SearchPieces {

// The item columns the pieces cover; a column's number in the table is its
// position here plus one.
const QStringList &Columns();
// The number of a column as the statements name it ("B.MODEL" or "MODEL");
// 0 for one the pieces do not cover (a unit column, an unknown name).
int ColumnNumber(const QString &column);

// A contains-test: the text in any of the columns.
struct TTest {
    QStringList Columns;
    QString Text;
};
// The tests of a search, joined by AND or by OR.
struct TFilter {
    QList<TTest> Tests;
    bool Or = false;
};

// The distinct pieces of the runs of text between the LIKE wildcards % and
// _, upper-cased as the statements' values are; at most `most`, those whose
// characters look rarest (digits, rare letters), in the text's order.
QStringList Pieces(const QString &text, int most = 4);

// The pieces' rows are counted per (piece, column number), each up to a cap:
// counting costs about as much as reading them.
using TKey = std::pair<QString, int>;
inline constexpr int SmallCap = 500, LargeCap = 5000;
// The pairs of the first `pieces` pieces of the filter's tests that counts
// lacks, at most `most` (the first tests' first).
QList<TKey> Wanted(const TFilter &filter, const QHash<TKey, int> &counts, int pieces, int most);
// One row: the count of each pair up to cap, in the order given.
QString CountSql(const QList<TKey> &keys, int cap);
// " JOIN (...) S ON S.S_IDNO=B.IDNO", the candidate items: with AND those of
// the rarest piece (tests that cannot be answered left out), with OR those
// of each test's rarest piece. Empty when no piece below cap answers the
// search: it then reads every item, as without pieces.
QString CandidateJoin(const TFilter &filter, const QHash<TKey, int> &counts, int cap);
// The search statement with the join before its WHERE.
QString WithCandidates(const QString &statement, const QString &join);

// One row: the covered columns that an active trigger of INVENTORY writing
// the pieces reads; the pieces are kept when it counts them all.
QString KeptSql();

} // namespace SearchPieces
