// Providers: a statement's rows as a data packet, and a delta applied back
// to the table the rows came from (see platform/wire.h for both formats).
#pragma once

#include <QCborMap>
#include <QSqlDatabase>
#include <QString>
#include <functional>

namespace provider {

// The statement's rows as an encoded packet (CBOR bytes of the map).
QByteArray fetch(QSqlDatabase &db, const QString &statement);
// One row per user table, column "TableName".
QCborMap tableList(QSqlDatabase &db);

// Lets the caller take over columns before they are written (the login and
// secret columns of OPTIONS); returns the columns to leave out of the
// statement and out of the match on original values.
using ColumnFilter =
    std::function<QStringList(const QString &table, const QCborMap &change, const QStringList &fieldNames)>;

// All changes in one transaction; returns {"errors": n, "message": first error}.
QCborMap applyDelta(QSqlDatabase &db, const QCborMap &delta, const ColumnFilter &filter = {});

QStringList primaryKey(QSqlDatabase &db, const QString &table);
// Column types are cached per attachment; any DDL statement calls this.
void schemaChanged();

} // namespace provider
