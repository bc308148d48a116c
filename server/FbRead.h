// Reads of the providers through Firebird's own client calls, on an open
// Qt SQL attachment. Qt's driver starts and commits a transaction for every
// statement (a forced write of the database header each time) and reads
// blobs in a way that costs an exception per value; these reads run on one
// read-only, read-committed transaction per attachment that stays open, and
// read blobs by their length.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <ibase.h>
#include <memory>
#include <vector>

namespace fb {

class NativeCursor {
public:
    struct Column {
        QString name;     // the alias, as the driver names it
        QString relation; // the table the column comes from, or ""
        short sqltype = 0, scale = 0, subtype = 0;
        int length = 0; // bytes
        bool nullable = true;
    };

    // The rows of sql when it is a plain SELECT this reader can carry;
    // nullptr otherwise, or when it is refused (the caller then runs it the
    // usual way and reports the driver's error). args: the values of its "?"
    // in order. ownSnapshot: the cursor may stay open across calls, so it
    // reads one snapshot of its own. Other statements stay prepared on their
    // attachment for as long as its read transaction lasts, and are taken
    // again when the same text comes back.
    static std::unique_ptr<NativeCursor> open(QSqlDatabase &db, const QString &sql, const QVariantList &args,
                                              bool ownSnapshot);
    ~NativeCursor();
    NativeCursor(const NativeCursor &) = delete;
    NativeCursor &operator=(const NativeCursor &) = delete;

    const std::vector<Column> &columns() const { return FColumns; }
    // The next row; false at the end. Throws std::runtime_error when a row
    // cannot be read.
    bool fetch();
    // A value of the current row, typed as Qt's driver types it.
    QVariant value(int i);
    // A text value (CHAR, VARCHAR or a text blob) of the current row as its
    // UTF-8 bytes, without a QString; false for a NULL or another type.
    bool utf8(int i, const char *&text, qsizetype &size);

private:
    NativeCursor() = default;
    QByteArray blob(int i); // the bytes of a blob value
    bool prepare(QSqlDatabase &db, const QString &sql);
    bool bind(const QVariantList &args, std::vector<QByteArray> &values);
    QByteArray FScratch;
    isc_db_handle FDb = 0;
    isc_tr_handle FTr = 0; // the transaction the statement runs in
    bool FOwnTr = false;
    bool FShared = false;   // counted among the users of the attachment's read transaction
    bool FExecuted = false; // the statement's cursor is open
    // The prepared statement; it goes back to its attachment's statements
    // when the cursor is done.
    QString FSql;
    isc_stmt_handle FStmt = 0;
    std::vector<char> FDa;   // XSQLDA of the row
    std::vector<char> FInDa; // XSQLDA of the parameters
    std::vector<size_t> FAt; // where each value sits in the row buffer
    size_t FSize = 0;
    std::vector<Column> FColumns;
    std::vector<char> FBuf;
    std::vector<short> FInd, FInInd;
};

// Reads begin a new transaction after a change of the schema.
void schemaChanged();
// Ends every attachment's read transaction that no cursor uses now (the
// others when their cursors close): they hold the tables they read, which a
// DROP or ALTER must wait for.
void endAllReads();
// Ends the read transactions nothing read from for a while, so that tables
// are free for tools beside the server; called now and then.
void endIdleReads();
// Ends the read transaction of db's attachment; called before it is closed.
void endReads(QSqlDatabase &db);

} // namespace fb
