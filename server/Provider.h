// Providers: a statement's rows as a data packet, and a delta applied back
// to the table the rows came from (see platform/wire.h for both formats).
#pragma once

#include "FbRead.h"
#include "wire.h"

#include <QCborMap>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace provider {

// A statement's rows as a packet written in pieces while they are read, so
// that they can be sent before the last one is. Made, used and destroyed on
// the thread of the attachment.
class PacketStream {
public:
    // Runs statement with the values of its "?" (args); throws when it is
    // refused. keptOpen: the rows may be read over several calls (a cursor of pages).
    PacketStream(QSqlDatabase &db, const QString &statement, const QVariantList &args = {},
                 bool keptOpen = false);
    ~PacketStream();
    PacketStream(const PacketStream &) = delete;
    PacketStream &operator=(const PacketStream &) = delete;
    // Appends the packet's head on the first call, then rows until out holds
    // at least `bytes`; returns false once the packet's end is in out. Throws
    // when reading a row fails.
    bool next(QByteArray &out, qsizetype bytes);
    // The next packet ends after rows rows (a page of a cursor kept open);
    // pageFull() tells afterwards whether it ended there, not at the data's end.
    void startPage(qint64 rows);
    bool pageFull() const { return FPageFull; }

private:
    std::unique_ptr<fb::NativeCursor> FNative; // or the driver's query
    QSqlQuery FQuery;
    QString FOrigin;
    QStringList FKeys;
    QList<wire::PacketField> FFields;
    std::vector<wire::FieldType> FTypes;
    bool FHeadWritten = false;
    qint64 FRowLimit = -1, FRowsInPage = 0;
    bool FPageFull = false;
};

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
