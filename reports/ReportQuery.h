// The print data query of the report window as plain functions: the
// select list cut down to the columns a report uses, the order from the
// "Order By" choice, the "From Current" condition, the quick-preview rows
// and the inventory key in the ORDER BY of a joined query.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

struct TReportQueryInput {
    QStringList Included;  // captions of the included list ("+ " for same-line entries)
    QStringList AllFields; // every column of the data set
    QString OrderBy;       // the "Order By" choice; empty or "NONE" for none
    bool Group = false;
    QString GroupHeader; // every name followed by ", "
    bool PrintMarker = false, PrintItemMarker = false;
    QString KeyField;
    QString SortField; // the caller's sort columns, ";" between them
    bool IsSortAsc = true;
    QString SortField1Value;
    bool FromCurrent = false;
    bool QuickPreview = false;
    QString IsbnField;
    // Whether a table of the library has a column.
    std::function<bool(const QString &table, const QString &column)> HasColumn;
};

struct TJoinTable {
    QString name;  // upper case
    QString alias; // "A".."D" or empty
};

// The tables after FROM and JOIN of a joined query's FROM tail; false when
// a FROM or JOIN is not followed by two words.
bool ReportJoinTables(const QString &tail, QList<TJoinTable> *tables);
// The tables in the order their columns come in the select list: "B.*, A.*"
// puts B first; tables the list names no star of keep their place after them.
void OrderJoinTablesBySelect(const QString &selectPart, QList<TJoinTable> *tables);
// alias.column for a joined query, "" when no table holds it; NAME_1 is the
// second table holding NAME, NAME_2 the third (a data set's unique names).
QString QualifyJoinedField(const QList<TJoinTable> &tables, const QString &name,
                           const std::function<bool(const QString &, const QString &)> &hasColumn);
// The select list and the "From Current" condition; columns that no table
// of a join can qualify are left out and named in *skipped. Throws
// std::runtime_error for a FROM or JOIN without its table.
QString BuildReportSelectList(const QString &sql, const TReportQueryInput &in,
                              QStringList *skipped = nullptr);
// The "Order By" choice first in the ORDER BY clause.
QString ApplyReportOrder(const QString &sql, const QString &orderBy);
// The quick preview's ROWS clause: at most 11 rows from the text's own start.
QString ApplyQuickRows(const QString &sql, int firstRecord);
// In a joined query of the inventory, its key IDNO in the ORDER BY as B.IDNO
// (whole identifiers only).
QString QualifyInventoryKeyOrder(const QString &sql);
// The one-row probe of a report text.
QString ReportProbeQuery(const QString &sql);
// The whole rewrite that runs before a print or preview.
QString RebuildReportQuery(const QString &sql, const TReportQueryInput &in, QStringList *skipped = nullptr);
// The file of a report name: the whole name plus ".rpt".
QString ReportFileName(const QString &name);
// A report name as Save accepts it: letters, digits, blank and -_.() only,
// no "..", not empty.
bool ValidReportName(const QString &name);
