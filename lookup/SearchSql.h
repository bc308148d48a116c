// The statements of the public search, built from names and typed text.
// Every typed value goes through SearchValue; names come from the settings
// and are checked against the library's columns before they get here.
#pragma once

#include "SearchPieces.h"

#include <QString>
#include <QStringList>

namespace SearchSql {

// ASCII letters upper-cased (others kept), single quotes doubled.
QString SearchValue(const QString &text);
QString AsciiUpper(const QString &text);
// "UPPER(col) LIKE '%V%'".
QString ContainsTest(const QString &column, const QString &text);
// "(UPPER(a) LIKE '%V%' OR UPPER(b) LIKE '%V%')": the keyword pseudo-column.
QString KeywordTest(const QStringList &keywordFields, const QString &text);
inline const QString KeywordName = QStringLiteral("<KEYWORD>");

// A column as the statements name it, since both tables hold some names
// (IDNO, AUDIT): "B.NAME" for a column of the items table (B, which wins, as
// the options list it first), "A.NAME" for one of the units table (A), any
// other name (the keyword, SUBJECTS, an unknown one) unchanged.
QString QualifiedColumn(const QString &name, const QStringList &itemColumns, const QStringList &copyColumns);

// gridColumns qualified or not; the keys are listed first, once.
QString BuildSearchSelect(const QStringList &gridColumns, const QString &copies, const QString &items,
                          const QString &itemKey, const QString &copyKey);
// A search statement of BuildSearchSelect led by the items table when its
// condition tests items columns (B.) alone: the join's key is kept from
// the items' primary key, so the server reads the items, tests them and
// fetches each match's units by their item key, instead of reading every
// unit and its item. Other statements come back unchanged.
QString ItemsLedSearch(const QString &statement, const QString &itemKey);
// The simple search; subjectColumns are the four columns of "SUBJECTS".
QString SimpleCondition(const QString &column, const QString &text, const QStringList &subjectColumns);

struct TAdvancedRow {
    QString Column, Text;
};
// Row 1 must have text; rows 2 and 3 count only with a column and text.
QString AdvancedCondition(const TAdvancedRow &r1, const TAdvancedRow &r2, const TAdvancedRow &r3, bool useOr,
                          const QStringList &keywordFields);
// Three boxes: column and text each; empty texts are left out.
QString BrowseCondition(const QStringList &columns, const QStringList &texts);
// The tests of each condition above, for its candidate items.
SearchPieces::TFilter SimpleFilter(const QString &column, const QString &text,
                                   const QStringList &subjectColumns);
SearchPieces::TFilter AdvancedFilter(const TAdvancedRow &r1, const TAdvancedRow &r2, const TAdvancedRow &r3,
                                     bool useOr, const QStringList &keywordFields);
SearchPieces::TFilter BrowseFilter(const QStringList &columns, const QStringList &texts);
// The distinct type-ahead values of one column that begin with typed (case
// insensitive); a list holds at most TypeAheadRows values, the first in order.
inline constexpr int TypeAheadRows = 500;
QString TypeAheadSql(const QString &column, const QString &table, const QString &typed);
// "A,B DESC"; descending[i] for each sort column.
QString SortText(const QStringList &sortFields, const QList<bool> &descending);
QString OrderedQuery(const QString &query, const QString &sortText, const QStringList &sortFields,
                     const QString &copyKey);
// The printed columns ("NAME=width") in place of the listed ones.
QString BuildPrintSql(const QStringList &printList, const QString &lastFullQuery, const QString &copyKey);
// A name from the settings file that may reach SQL: a plain identifier that
// the library has (case-insensitive).
bool KnownColumn(const QString &name, const QStringList &columns);

} // namespace SearchSql
