// SQL text without a connection: literals, "contains" conditions, and a
// statement's top-level clauses found outside quoted text, comments and
// parentheses, whatever the case and spacing of the keywords.
#pragma once

#include <QString>

QString QuoteSQLText(const QString &text); // every ' doubled, no enclosing quotes
// An identifier from a file or setting, in double quotes when reserved.
QString QuoteIdentifier(const QString &name);
// A typed text as a LIKE pattern body: quotes doubled, "\", "%" and "_"
// escaped with "\" (the statement adds ESCAPE '\').
QString EscapeLikeText(const QString &text);
// 'text' with every ' doubled.
QString SqlLiteral(const QString &text);
// "(UPPER(<column>) LIKE '%TEXT%' ESCAPE '\')": the rows whose column holds
// the typed text anywhere, any case; "%", "_" and "\" are taken as typed.
QString ContainsCondition(const QString &column, const QString &text);

// Where the keyword (one or more words, e.g. "ORDER BY") starts at the top
// level of the statement, at or after from; -1 when it is not there.
qsizetype FindTopLevelClause(const QString &sql, const QString &keyword, qsizetype from = 0);
// The statement without its top-level ORDER BY clause; the blank before it
// and a ROWS clause after it are kept.
QString WithoutOrderBy(const QString &sql);
// The column list of the top-level ORDER BY, as written ("" when none).
QString OrderByList(const QString &sql);
