// Keys and rows of new item records: the next value of a generator and the
// INSERT of a data set's current row, shared by the item editor and the
// windows that copy or restore items.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

class TClientDataSet;
class TSqlBatch;

// The next value of a generator, or -1 when it cannot be read.
int NextGeneratorId(const QString &generator);

// An INSERT of the data set's current row into table: every column with a
// value; overrides (column -> value, TSqlBatch::Ref allowed) win. Returns
// the statement's index.
int AddRowInsert(TSqlBatch &batch, const QString &table, TClientDataSet *ds,
                 const QList<QPair<QString, QVariant>> &overrides = {}, const QString &returning = QString());
