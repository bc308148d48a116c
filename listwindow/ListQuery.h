// The page query of a list window, without widgets: search inputs, the three
// sorts and the page position give the SELECT, its WHERE part and the paged
// text. Every list window composes one TListQueryBuilder.
#pragma once

#include "SqlText.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <future>

enum TColumnKind { ckOther, ckText, ckMemo, ckDate, ckNumeric };

// The columns one table of the FROM part brings, with the alias that
// qualifies them ("" for an unjoined query).
struct TColumnSource {
    QString Table;
    QString Alias;
    QStringList Columns;      // upper case, table order
    QList<TColumnKind> Kinds; // same length as Columns, or empty (ckOther)
    // The table's indexes on plain columns: their columns in order (upper
    // case) and whether the index is descending. Unknown: not read.
    QList<QPair<QStringList, bool>> Indexes;
    bool IndexesKnown = false;
    // Text columns with a collation of their own: the server's equality of
    // their values may not be this program's (the same text, ending blanks aside).
    QStringList Collated;
    // A table of the first table's keys that have no row of this one (an
    // outer joined table) in its column ID, kept by triggers; empty when there is none or
    // its triggers are missing.
    QString OrphanTable;
};

class TClientDataSet;
// Reads the indexes of src's table into it through ds; on failure they stay
// unknown. src's orphan table is kept only when active triggers of src's
// table and of one other table write it.
void LoadIndexes(TColumnSource &src, TClientDataSet *ds);

// Why a free-text condition is refused; empty when it is a condition the
// page query may append.
QString CheckConditionText(const QString &condition);

// A search's record count, which may still be on its way from a count
// running beside the page: reading it waits for it, Known() does not.
class TRecordCount {
public:
    TRecordCount(int n = -1) : FValue(n) {}
    TRecordCount &operator=(int n)
    {
        FPending = {};
        FFallback = {};
        FValue = n;
        return *this;
    }
    operator int() const;
    // The count of future; fallback counts when future fails.
    void Await(std::shared_future<qint64> future, std::function<int()> fallback);
    bool Known() const; // set, or arrived
private:
    mutable int FValue;
    mutable std::shared_future<qint64> FPending;
    mutable std::function<int()> FFallback;
};

struct TPaging {
    int PageSize = 0; // 0: no paging
    int First = 1, Last = 0;
    int RecCount = 0;
    TRecordCount TotRecCount;

    void Reset(int pageSize); // page 1
    void ToFirstPage();
    bool PageDown();
    bool PageUp();
    bool GoToPage(const QString &text); // false: nothing done
    int PageNumber() const;
    bool CanPageUp() const { return PageSize > 0 && First > 1; }
    bool CanPageDown() const { return PageSize > 0 && RecCount >= PageSize; }
    QString RowsClause() const; // " ROWS f TO l", empty without paging
    QString Counter(int recNo) const;

    // Keyset paging: the sort values and key of the last row of each page
    // shown (SQL literals), by page number, for the statement KeysetSelect.
    // The page after a remembered one continues from it instead of counting
    // rows from the start.
    QString KeysetSelect;
    QMap<int, QStringList> PageEnds;
    void RememberPageEnd(const QString &select, const QStringList &values);
    const QStringList *StartAfter(const QString &select) const; // null: page 1 or not remembered
};

// One term of a page's ORDER BY: a plain column and the field that holds it.
struct TOrderTerm {
    QString Expr;  // as in the statement: "B.ITEM_NAME"
    QString Field; // the row's field: "ITEM_NAME"
    bool Desc = false;
};

class TField;
// A value as a literal the keyset condition compares with: "NULL" when
// null, empty when the type is not compared exactly (floats, times, blobs).
QString KeysetLiteral(const TField *f);

struct TSortState {
    QStringList DefaultSort; // "NAME=Type" with "~" for descending
    bool DefaultActive = false;
    QList<QPair<QString, bool>> MenuSort; // column, descending
    int TitleIndex = -1;
    QString TitleColumn;
    bool TitleDesc = false;

    // A second click on the same column sorts descending, a third ascending.
    void TitleClick(int index, const QString &column);
    void MenuSortOnly(int index, const QString &column, bool desc);
    void MenuAdd(const QString &column, bool desc);
    void SetDefault(const QStringList &lines); // on when it has lines
    // Reads a ".sort" file's lines: ACTIVE=Y|N first; lines naming no known column dropped.
    void LoadDefault(const QStringList &fileLines, const std::function<bool(const QString &)> &known);
    QStringList DefaultFileLines() const;
    QStringList SortColumns() const; // the columns of the sort in force
    // Whether the first load sorts by the title column: not while a default
    // sort of at least minDefaultLines columns is in force.
    bool TitleSortAtOpen(int minDefaultLines) const;
};

struct TSearchInputs {
    QString FindText, FindColumn;
    int DateOp = 0; // 0 all, 1 less than, 2 equal to, 3 greater than
    QDate Date;
    QString Memo;
    QStringList Conditions; // the window's own restrictions
    QString Barcode;
};

// The query a page showed: everything that works on "the displayed rows"
// (count, Replace, reports, labels, export) reads this, not the inputs.
struct TQuerySnapshot {
    QString From;    // " FROM ..." of the SELECT
    QString Where;   // empty or " WHERE ..."; a grouped list: " GROUP BY ..." and its " HAVING ..."
    QString OrderBy; // empty or " ORDER BY ..."
    QString Select;  // unpaged text
    QString Paged;   // as sent
    // The page's full order (the key last): the fields whose values of the
    // last row continue the next page; empty when the order is not plain columns.
    QList<TOrderTerm> PageOrder;
    // The same page read along the leading column's index alone: Walk, its
    // first WalkRows rows in that column's order, and WalkGroup, at most
    // WalkLimit rows whose leading value is the one ("?") of Walk's last
    // row; MergeWalkedPage orders their ties. Empty: Paged is read.
    QString Walk, WalkGroup;
    int WalkRows = 0, WalkLimit = 0;
    // WalkOthers, when not empty: rows Walk, an inner join, cannot read, as
    // their outer joined rows are missing, unsorted; with WalkOthersArgs
    // "?", each the value of Walk's last row.
    QString WalkOthers;
    int WalkOthersArgs = 0;
    // The same page when the rows read apart have values: every part cut to
    // the page and sorted together by the server, as Walk with its group
    // WalkUnionGroup (WalkUnionGroupArgs "?"), nothing read apart.
    QString WalkUnion, WalkUnionGroup;
    int WalkUnionGroupArgs = 0;
    // The reads tell nothing of the rows after the walk's last one: a walk
    // that ended before the page is not used.
    bool WalkFullOnly = false;
    bool isEmpty() const { return Select.isEmpty(); }
};

namespace wire {
struct Packet;
}
enum class TWalkMerge { Merged, NotThisPage, NotThisOrder, OthersHaveValues };
// The page of a walked read: walk's rows without those group read again,
// then group's, the rows of each leading value in the order of terms' other
// terms, cut to pageSize; into walk. Otherwise walk is left as it was: not
// this page when the last leading value of a full page is NULL or group
// reached limit rows; not this order when a term's field is missing or
// named twice, or its type is compared otherwise by the server (times, and
// text after the leading term). others, when given, are rows read apart
// (TQuerySnapshot::WalkOthers): OthersHaveValues when one of them has a
// leading value, not this page when they may not all be there. fullOnly:
// not this page when the walk did not fill it (TQuerySnapshot::WalkFullOnly).
TWalkMerge MergeWalkedPage(wire::Packet &walk, wire::Packet &&group, const QList<TOrderTerm> &terms,
                           int pageSize, int limit, wire::Packet *others = nullptr, bool fullOnly = false);

// A page of an order led by an outer joined table's column read along that
// column's index: as TQuerySnapshot's Walk, WalkGroup, WalkOthers,
// WalkOthersArgs, WalkUnion, WalkUnionGroup and WalkUnionGroupArgs.
struct TOrphanWalk {
    QString Walk, Group, Others, Union, UnionGroup;
    int OthersArgs = 0, UnionGroupArgs = 0;
};

class TListQueryBuilder {
public:
    QString SelectPart; // "SELECT ... " up to FROM, column part included
    QString FromPart;   // " FROM T" or " FROM T A JOIN U B ON ..."
    QList<TColumnSource> Sources;
    QString KeyColumn, TitleColumn, BarcodeColumn, DateColumn;
    QString DefaultOrderBy; // " ORDER BY ..." when no sort is chosen; empty: title, then key
    QString GroupByPart;    // " GROUP BY ..." of a grouped list: the conditions then filter the groups
    QStringList Aggregates; // names of a grouped list's sums and counts ("SUM(...) AS BALANCE")

    const TColumnSource *SourceOf(const QString &column) const;
    bool HasColumn(const QString &column) const { return SourceOf(column) != nullptr; }
    TColumnKind KindOf(const QString &column) const;
    // The column quoted when reserved and qualified with its table's alias;
    // empty when no table has it.
    QString Qualified(const QString &column) const;
    // The "Field to Search" entries: the leading names the tables have, then,
    // when appendAll, every other column in table order.
    QStringList FieldChoices(const QStringList &leading, bool appendAll) const;
    // The names a column part gives its aggregates, upper case: "SUM(A.X) AS BALANCE" gives BALANCE.
    static QStringList AggregateNames(const QString &columnPart);

    QStringList WherePieces(const TSearchInputs &in) const; // each parenthesised
    QString Where(const TSearchInputs &in) const;
    QString OrderBy(const TSortState &sort) const;
    QString FallbackOrderBy() const;
    TQuerySnapshot Build(const TSearchInputs &in, const TSortState &sort, const TPaging &paging) const;
    // The FROM part with the table of column first, when it is an inner join
    // whose ON names only that table and the first one; else FromPart.
    QString FromLedBy(const QString &column) const;
    // The terms of orderBy with the key added last; empty when a term is not a plain column.
    QList<TOrderTerm> PageOrder(const QString &orderBy) const;
    // Whether a page in the order of terms, read from from, is bounded by the
    // leading column's value of the page's last row: not when an index of
    // the leading table holds the whole order (the page walks it and stops),
    // nor when the leading column has no index to walk or lies in an outer
    // joined table (the bound would cost a second pass over the rows).
    bool BoundsPage(const QString &from, const QList<TOrderTerm> &terms) const;
    // Rows after the row with these values, in the order of terms; with
    // leadNotNull, only those with a leading value (a descending order puts
    // NULL last), so that Firebird bounds its walk of the index.
    static QString AfterCondition(const QList<TOrderTerm> &terms, const QStringList &values,
                                  bool leadNotNull = false);
    // The page of an order led by a column of an outer joined table whose
    // missing rows the server lists (TColumnSource::OrphanTable): those rows,
    // read by key from the list, and the others, read as an inner join led
    // by the column's index and bounded by the leading value of its first
    // rows, sorted together once. pieces are the page's WHERE pieces, rows
    // its ROWS clause. Empty when the statement does not allow it: the join
    // is not a plain one on the first table, the column has no index to
    // walk, or the SELECT part's columns are not all known by distinct names.
    // walk, when given, takes the page read along the column's index, first
    // rows long, when each other outer join's missing rows are listed too;
    // else it is left empty.
    // walkPieces, when given, stand for pieces in the walk and its group.
    QString OrphanSplitPage(const QList<TOrderTerm> &terms, const QStringList &pieces, int first,
                            const QString &rows, TOrphanWalk *walk = nullptr,
                            const QStringList *walkPieces = nullptr) const;

    // One Advanced Search piece: op 0 Contains .. 6 Is Not Empty; empty when
    // the column is unknown or a comparing op has no value.
    QString ConditionPiece(const QString &column, int op, const QString &value, const QDate &date) const;
    static QString AppendPiece(const QString &memo, const QString &piece, bool isAnd);
};
