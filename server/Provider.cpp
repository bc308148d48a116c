/*
 * Turns query results into wire packets and turns a client's delta packet back into INSERT, UPDATE
 * and DELETE statements. For reading, a PacketStream runs its statement when constructed and works
 * out the column types and key; startPage then resets the page state, and repeated calls of next
 * write rows until it returns false. For writing, applyDelta works out the delta's shape once and
 * applies its changes in order within one transaction, so a single failure undoes them all. Both
 * directions take types and keys from the database's system tables. The reading side caches them
 * per thread, and schemaChanged makes those caches stale.
 */
#include "Provider.h"

#include "Schema.h"
#include "wire.h"

#include <QCborArray>
#include <QHash>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <atomic>
#include <stdexcept>

using wire::FieldType;

namespace provider {

QStringList primaryKey(QSqlDatabase &db, const QString &table);

namespace {

// The size is in characters where the database records a character length, else in bytes. A column
// is required when it, or the domain it is based on, is declared NOT NULL.
struct ColumnMeta {
    FieldType type = FieldType::String;
    int size = 0;
    bool required = false;
};

// Column types of a table from the system tables, in column order.
QHash<QString, ColumnMeta> tableMeta(QSqlDatabase &db, const QString &table, QStringList *order = nullptr)
{
    QHash<QString, ColumnMeta> out;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // System names may be padded with blanks, hence the TRIM. The table name is compared exactly,
    // so its case matters.
    q.prepare(QStringLiteral(
        "SELECT TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, F.RDB$FIELD_SUB_TYPE, F.RDB$FIELD_SCALE, "
        "COALESCE(F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_LENGTH), COALESCE(RF.RDB$NULL_FLAG, F.RDB$NULL_FLAG, "
        "0) "
        "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
        "WHERE RF.RDB$RELATION_NAME = ? ORDER BY RF.RDB$FIELD_POSITION"));
    q.addBindValue(table);
    // A failed query looks the same as a table without columns; deltaShape reports both as an
    // unknown table.
    if (!q.exec())
        return out;
    while (q.next()) {
        ColumnMeta m;
        const int t = q.value(1).toInt(), sub = q.value(2).toInt(), scale = q.value(3).toInt();
        m.size = q.value(4).toInt();
        m.required = q.value(5).toInt() != 0;
        // A negative scale means a whole number stored with decimals: code 8 with scale -2 becomes
        // BCD, with scale 0 Integer. A blob is a memo only with subtype 1. A code not listed here
        // travels as a string.
        switch (t) {
        case 7:
        case 8:
            m.type = scale < 0 ? FieldType::BCD : FieldType::Integer;
            break;
        case 16:
            m.type = scale < 0 ? FieldType::BCD : FieldType::LargeInt;
            break;
        case 10:
        case 27:
            m.type = FieldType::Float;
            break;
        case 12:
            m.type = FieldType::Date;
            break;
        case 13:
            m.type = FieldType::Time;
            break;
        case 35:
            m.type = FieldType::TimeStamp;
            break;
        case 23:
            m.type = FieldType::Boolean;
            break;
        case 261:
            m.type = sub == 1 ? FieldType::Memo : FieldType::Blob;
            break;
        default:
            m.type = FieldType::String;
        }
        out.insert(q.value(0).toString(), m);
        if (order)
            *order << q.value(0).toString();
    }
    return out;
}

FieldType typeOfVariant(const QSqlField &f)
{
    // Used when the statement runs through Qt's own query. It sees only the variant type, so a
    // text blob cannot be told from a string or a binary one the way tableMeta does it.
    switch (f.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UInt:
        return FieldType::Integer;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return FieldType::LargeInt;
    case QMetaType::Double:
    case QMetaType::Float:
        return FieldType::Float;
    case QMetaType::QDate:
        return FieldType::Date;
    case QMetaType::QTime:
        return FieldType::Time;
    case QMetaType::QDateTime:
        return FieldType::TimeStamp;
    case QMetaType::Bool:
        return FieldType::Boolean;
    case QMetaType::QByteArray:
        return FieldType::Blob;
    default:
        return FieldType::String;
    }
}

// Shared by all threads. A thread cannot clear another thread's cache, so each entry remembers the
// number it was loaded under and is compared with this one.
std::atomic<int> schemaGeneration{0};

// The generation starts at -1, which differs from the counter's first value 0, so a new entry is
// loaded on first use.
struct CachedMeta {
    int generation = -1;
    QHash<QString, ColumnMeta> meta;
    QStringList pk;
};

// Column types and key of a table, kept per attachment until the schema changes.
const CachedMeta &cachedMeta(QSqlDatabase &db, const QString &table)
{
    // One cache per thread needs no lock. The key includes the connection and database names, so
    // equally named tables of two libraries do not mix.
    static thread_local QHash<QString, CachedMeta> cache;
    const QString key = db.connectionName() + QLatin1Char('|') + db.databaseName() + QLatin1Char('|') + table;
    // The returned reference points into the hash, and a later call for another table may move the
    // entries. Finish using it before calling cachedMeta again.
    CachedMeta &c = cache[key];
    // Read once, before the tables are queried. If the schema changes during the load, the entry
    // keeps the older number and is loaded again next time.
    const int gen = schemaGeneration.load();
    if (c.generation != gen) {
        c.meta = tableMeta(db, table);
        c.pk = primaryKey(db, table);
        c.generation = gen;
    }
    return c;
}

// Does not double quotes inside the name. The names passed in have either passed isIdentifier or
// matched a name in the system tables; keep it so for new callers. Quoting also preserves their
// case.
QString quoted(const QString &ident)
{
    return QLatin1Char('"') + ident + QLatin1Char('"');
}

// A null that still carries a type, for use in the SET part of an UPDATE. BCD has no type of its
// own here and binds as a double, like Float.
QVariant nullOf(FieldType t)
{
    switch (t) {
    case FieldType::Integer:
        return QVariant(QMetaType(QMetaType::Int));
    case FieldType::LargeInt:
        return QVariant(QMetaType(QMetaType::LongLong));
    case FieldType::Float:
    case FieldType::BCD:
        return QVariant(QMetaType(QMetaType::Double));
    case FieldType::Date:
        return QVariant(QMetaType(QMetaType::QDate));
    case FieldType::Time:
        return QVariant(QMetaType(QMetaType::QTime));
    case FieldType::TimeStamp:
        return QVariant(QMetaType(QMetaType::QDateTime));
    case FieldType::Boolean:
        return QVariant(QMetaType(QMetaType::Bool));
    case FieldType::Blob:
        return QVariant(QMetaType(QMetaType::QByteArray));
    default:
        return QVariant(QMetaType(QMetaType::QString));
    }
}

} // namespace

void schemaChanged()
{
    // Nothing is reloaded here: each thread notices the new number at its next cachedMeta call.
    // Call this after changing a table, or streams go on using the old types and keys.
    ++schemaGeneration;
    fb::schemaChanged();
}

// Gives the columns of a compound key in key order. The list is empty for a table without a
// primary key and also when the query fails.
QStringList primaryKey(QSqlDatabase &db, const QString &table)
{
    QStringList keys;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT TRIM(S.RDB$FIELD_NAME) FROM RDB$RELATION_CONSTRAINTS C "
                             "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME "
                             "WHERE C.RDB$RELATION_NAME = ? AND C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
                             "ORDER BY S.RDB$FIELD_POSITION"));
    q.addBindValue(table);
    if (q.exec())
        while (q.next())
            keys << q.value(0).toString();
    return keys;
}

namespace {

// The column type Qt's driver gives a column of no table of the statement's own.
FieldType typeOfColumn(const fb::NativeCursor::Column &c)
{
    // A scaled number becomes Float here but BCD in tableMeta, so a computed sum and the column it
    // adds up can have different types in one packet. Each blob is binary here, whatever its
    // subtype.
    switch (c.sqltype) {
    case SQL_SHORT:
    case SQL_LONG:
        return c.scale < 0 ? FieldType::Float : FieldType::Integer;
    case SQL_INT64:
        return c.scale < 0 ? FieldType::Float : FieldType::LargeInt;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return FieldType::Float;
    case SQL_TYPE_DATE:
        return FieldType::Date;
    case SQL_TYPE_TIME:
        return FieldType::Time;
    case SQL_TIMESTAMP:
        return FieldType::TimeStamp;
    case SQL_BOOLEAN:
        return FieldType::Boolean;
    case SQL_BLOB:
        return FieldType::Blob;
    default:
        return FieldType::String;
    }
}

} // namespace

PacketStream::PacketStream(QSqlDatabase &db, const QString &statement, const QVariantList &args,
                           bool keptOpen)
    : FQuery(db)
{
    // A common form for the columns of both ways to run the statement, so the type and key logic
    // below is written once.
    struct Col {
        QString name, rel;
        FieldType type;
        int size;
    };
    QList<Col> cols;
    // A null result means the native cursor does not take this statement, and Qt's query runs it
    // instead. Each later step tests FNative to know which of the two holds the rows.
    FNative = fb::NativeCursor::open(db, statement, args, keptOpen);
    if (FNative) {
        for (const fb::NativeCursor::Column &c : FNative->columns())
            cols << Col{c.name, c.relation, typeOfColumn(c), c.length};
    } else {
        FQuery.setForwardOnly(true);
        bool ok;
        if (args.isEmpty()) {
            ok = FQuery.exec(statement);
        } else {
            ok = FQuery.prepare(statement);
            for (const QVariant &a : args)
                FQuery.addBindValue(a);
            // After a failed prepare nothing is executed, and lastError still tells of the
            // prepare.
            ok = ok && FQuery.exec();
        }
        if (!ok)
            throw std::runtime_error(FQuery.lastError().text().toStdString());
        // A statement without a result leaves the types and fields empty; next then writes a head
        // without fields and closes the packet.
        if (!FQuery.isSelect())
            return;
        const QSqlRecord rec = FQuery.record();
        for (int i = 0; i < rec.count(); ++i) {
            const QSqlField f = rec.field(i);
            cols << Col{f.name(), f.tableName().trimmed(), typeOfVariant(f), f.length() > 0 ? f.length() : 0};
        }
    }
    // The first column that belongs to a table names the origin. In a query for COUNT(*), B.ID,
    // A.NAME that is B, since the count has no table.
    for (const Col &c : cols)
        if (FOrigin.isEmpty())
            FOrigin = c.rel;
    const CachedMeta *meta = FOrigin.isEmpty() ? nullptr : &cachedMeta(db, FOrigin);
    if (meta)
        FKeys = meta->pk;
    for (const Col &c : cols) {
        ColumnMeta m;
        // Only columns of the origin table found there by name get the types of the system tables.
        // Columns of joined tables, expressions and names the table does not know keep the
        // driver's type and are never required.
        const bool own = meta && c.rel == FOrigin && meta->meta.contains(c.name);
        if (own) {
            m = meta->meta.value(c.name);
        } else {
            m.type = c.type;
            m.size = c.size;
        }
        // FTypes and FFields grow together, one entry per result column, because next uses the
        // column number as index.
        FTypes.push_back(m.type);
        // A key left empty is filled by the table's trigger.
        FFields << wire::PacketField{c.name, m.type, m.size, m.required && !(own && FKeys.contains(c.name)),
                                     c.rel};
    }
}

PacketStream::~PacketStream() = default;

// The statement is not run again: the next page goes on where the cursor stands, with a head of
// its own. A negative count means no row limit.
void PacketStream::startPage(qint64 rows)
{
    FHeadWritten = false;
    FRowLimit = rows;
    FRowsInPage = 0;
    FPageFull = false;
}

// True means the buffer is full and the same page goes on in the next call; false means the packet
// is closed. FPageFull then tells a page cut off by the row limit from the end of the data.
bool PacketStream::next(QByteArray &out, qsizetype bytes)
{
    const int n = int(FTypes.size());
    wire::PacketWriter w(out, n);
    if (!FHeadWritten) {
        w.begin(FOrigin, FKeys, FFields);
        FHeadWritten = true;
    }
    if (FNative) {
        // The size is tested between rows, so a row is never split and the last one may run past
        // the given bytes. An out that already has that size gets no row.
        while (out.size() < bytes) {
            // Tested before the fetch, so the row after the page stays in the cursor for the next
            // one. With a limit of 2 and exactly 2 rows, the first page ends as full and a second
            // page comes out empty.
            if (FRowLimit >= 0 && FRowsInPage >= FRowLimit) {
                FPageFull = true;
                w.end();
                return false;
            }
            if (!FNative->fetch()) {
                w.end();
                return false;
            }
            w.beginRow();
            ++FRowsInPage;
            for (int i = 0; i < n; ++i) {
                const FieldType t = FTypes[size_t(i)];
                const char *text = nullptr;
                qsizetype size = 0;
                // Text goes out as the bytes the database gave.
                if ((t == FieldType::String || t == FieldType::Memo) && FNative->utf8(i, text, size))
                    w.utf8(text, size);
                else
                    w.value(FNative->value(i), t);
            }
        }
        return true;
    }
    if (FQuery.isSelect()) {
        // Same size and row limits as for the native cursor above; keep the two loops alike.
        while (out.size() < bytes) {
            if (FRowLimit >= 0 && FRowsInPage >= FRowLimit) {
                FPageFull = true;
                w.end();
                return false;
            }
            if (!FQuery.next()) {
                // next() is false at the end and when a row could not be read.
                if (FQuery.lastError().type() != QSqlError::NoError)
                    throw std::runtime_error(FQuery.lastError().text().toStdString());
                w.end();
                return false;
            }
            w.beginRow();
            ++FRowsInPage;
            for (int i = 0; i < n; ++i)
                w.value(FQuery.value(i), FTypes[size_t(i)]);
        }
        return true;
    }
    // Reached only for a statement without a result: the packet consists of its head and end.
    w.end();
    return false;
}

QCborMap tableList(QSqlDatabase &db)
{
    QCborMap packet;
    QCborMap fm;
    fm.insert(QStringLiteral("name"), QStringLiteral("TableName"));
    fm.insert(QStringLiteral("type"), QStringLiteral("string"));
    fm.insert(QStringLiteral("size"), 63);
    fm.insert(QStringLiteral("required"), false);
    fm.insert(QStringLiteral("table"), QString());
    QCborArray rows;
    // The server's own tables are left out, so a client does not see them in the list.
    for (const QString &t : Schema::userTables(db))
        if (!Schema::isServerTable(t))
            rows.append(QCborArray{t});
    // With no table named, deltaShape would refuse a delta made from this packet.
    packet.insert(QStringLiteral("table"), QString());
    packet.insert(QStringLiteral("keys"), QCborArray());
    packet.insert(QStringLiteral("fields"), QCborArray{fm});
    packet.insert(QStringLiteral("rows"), rows);
    return packet;
}

namespace {

// A field is not writable when it comes from another table or the table has no such column; it is
// then left out of the SET and INSERT lists.
struct DeltaField {
    QString name;
    FieldType type;
    bool writable;
};

// What a delta says about its table: the fields of its rows and how a
// changed row is found again.
struct DeltaShape {
    QString table;
    // In the order of the values in each change's "old" and "new" arrays. The index lists below
    // therefore serve for the fields and for both rows.
    QList<DeltaField> fields;
    QStringList names;
    QList<int> keyCols;       // fields of the key, when the rows carry all of it
    bool byKey = false;       // found by key; otherwise by all comparable values
    QList<int> allComparable; // writable fields other than blobs and memos
};

// Blobs and memos stay out of the WHERE comparisons, so a change another user made to one of them
// goes unnoticed.
bool comparable(FieldType t)
{
    return t != FieldType::Blob && t != FieldType::Memo;
}

DeltaShape deltaShape(QSqlDatabase &db, const QCborMap &delta)
{
    DeltaShape shape;
    shape.table = delta.value(QStringLiteral("table")).toString().trimmed();
    const QString &table = shape.table;
    // The name comes from the client and goes into the SQL text, where it cannot be a bound value.
    if (table.isEmpty() || !isIdentifier(table))
        throw std::runtime_error("Unable to find the table to update.");
    QStringList order;
    const QHash<QString, ColumnMeta> meta = tableMeta(db, table, &order);
    if (meta.isEmpty())
        throw std::runtime_error(QStringLiteral("Table unknown: %1").arg(table).toStdString());
    for (const QCborValue &fv : delta.value(QStringLiteral("fields")).toArray()) {
        const QCborMap fm = fv.toMap();
        DeltaField f;
        f.name = fm.value(QStringLiteral("name")).toString();
        f.type = wire::fieldTypeFromName(fm.value(QStringLiteral("type")).toString());
        const QString rel = fm.value(QStringLiteral("table")).toString();
        // A field that names no table counts as the table's own. One from a joined table is not
        // writable even if this table has a column of the same name.
        f.writable = meta.contains(f.name) && (rel.isEmpty() || rel == table);
        shape.fields << f;
        shape.names << f.name;
    }
    // Keys the table does not have are dropped; if none remain, the primary key takes their place.
    QStringList keys;
    for (const QCborValue &k : delta.value(QStringLiteral("keys")).toArray())
        if (meta.contains(k.toString()))
            keys << k.toString();
    if (keys.isEmpty())
        keys = primaryKey(db, table);
    for (const QString &k : keys)
        for (int i = 0; i < shape.fields.size(); ++i)
            if (shape.fields[i].name == k)
                shape.keyCols << i;
    // Part of a key is not enough: with keys A and B but only A among the fields, the sizes are 1
    // and 2, and rows are matched by their comparable values instead.
    shape.byKey = !keys.isEmpty() && shape.keyCols.size() == keys.size();
    for (int i = 0; i < shape.fields.size(); ++i)
        if (shape.fields[i].writable && comparable(shape.fields[i].type))
            shape.allComparable << i;
    return shape;
}

void bindWhere(QStringList &where, QVariantList &binds, const QList<DeltaField> &fields,
               const QCborArray &old, const QList<int> &cols)
{
    for (int i : cols) {
        const QVariant v = wire::decodeValue(old.at(i), fields[i].type);
        // In SQL "= NULL" is never true, so a null needs IS NULL, and no value is bound for it.
        // Conditions and values must be added in step, since the marks are filled by position.
        if (v.isNull()) {
            where << quoted(fields[i].name) + QStringLiteral(" IS NULL");
        } else {
            where << quoted(fields[i].name) + QStringLiteral(" = ?");
            binds << v;
        }
    }
}

QString insertStatement(const DeltaShape &shape, const QCborArray &newRow, const QStringList &skip,
                        QVariantList &binds)
{
    QStringList cols, marks;
    for (int i = 0; i < shape.fields.size(); ++i) {
        const DeltaField &f = shape.fields[i];
        // Skipped names are those the column filter returned for this change.
        if (!f.writable || skip.contains(f.name))
            continue;
        const QVariant v = wire::decodeValue(newRow.at(i), f.type);
        if (v.isNull())
            continue; // leaves the column's default
        cols << quoted(f.name);
        marks << QStringLiteral("?");
        binds << v;
    }
    // An empty column list is not valid SQL, so a row with nothing but nulls needs this form.
    if (cols.isEmpty())
        return QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(shape.table));
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(quoted(shape.table), cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

// An UPDATE (modify) or DELETE of one row; empty for a modify that changes
// nothing it may write.
QString changeStatement(const DeltaShape &shape, bool modify, const QCborArray &oldRow,
                        const QCborArray &newRow, const QStringList &skip, QVariantList &binds)
{
    QStringList sets;
    QList<int> changed;
    if (modify) {
        for (int i = 0; i < shape.fields.size(); ++i) {
            const DeltaField &f = shape.fields[i];
            // Only changed columns are written, so two users can change different columns of a row
            // found by key. The encoded values are compared before decoding.
            if (!f.writable || skip.contains(f.name) || oldRow.at(i) == newRow.at(i))
                continue;
            sets << quoted(f.name) + QStringLiteral(" = ?");
            const QVariant v = wire::decodeValue(newRow.at(i), f.type);
            // A null is bound with its type, because unlike in an insert it must really be
            // written.
            binds << (v.isNull() ? nullOf(f.type) : v);
            if (comparable(f.type))
                changed << i;
        }
        // Returning before the WHERE is built makes an untouched row a no-op in applyChange, not
        // an error.
        if (sets.isEmpty())
            return QString();
    }
    QStringList where;
    if (shape.byKey) {
        // The key finds the row; the original values of what we change prove
        // that nobody changed it meanwhile.
        QList<int> cols = shape.keyCols;
        // A changed key column is already in the list and must not be added twice; its old value
        // finds the row. If ID is 7 and NAME goes from a to b, the result is UPDATE "T" SET "NAME"
        // = ? WHERE "ID" = ? AND "NAME" = ? with b, 7, a bound in that order.
        for (int i : changed)
            if (!cols.contains(i))
                cols << i;
        bindWhere(where, binds, shape.fields, oldRow, cols);
    } else {
        // Columns the caller took over hold what the server wrote, not what the client read.
        QList<int> cols;
        for (int i : shape.allComparable)
            if (!skip.contains(shape.fields[i].name))
                cols << i;
        bindWhere(where, binds, shape.fields, oldRow, cols);
    }
    // Without this stop, a row with neither key nor comparable values would change or delete the
    // whole table.
    if (where.isEmpty())
        throw std::runtime_error("Unable to find record. No key specified.");
    const QString cond = where.join(QStringLiteral(" AND "));
    QString sql = modify ? QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                               .arg(quoted(shape.table), sets.join(QStringLiteral(", ")), cond)
                         : QStringLiteral("DELETE FROM %1 WHERE %2").arg(quoted(shape.table), cond);
    // Rows alike in all comparable values cannot be told apart without a key, so only one of them
    // is touched.
    if (!shape.byKey)
        sql += QStringLiteral(" ROWS 1");
    return sql;
}

// Runs one statement of a delta; a modify or delete must meet its row.
void applyChange(QSqlDatabase &db, const DeltaShape &shape, const QCborMap &change,
                 const ColumnFilter &filter)
{
    const QString op = change.value(QStringLiteral("op")).toString();
    const QCborArray oldRow = change.value(QStringLiteral("old")).toArray();
    const QCborArray newRow = change.value(QStringLiteral("new")).toArray();
    // The filter is asked before the SQL is built, for deletes too, and may be absent. It gets the
    // field names and returns those to leave out.
    const QStringList skip = filter ? filter(shape.table, change, shape.names) : QStringList();
    const bool insert = op == QLatin1String("i");
    QVariantList binds;
    QString sql;
    if (insert)
        sql = insertStatement(shape, newRow, skip, binds);
    else if (op == QLatin1String("m") || op == QLatin1String("d"))
        sql = changeStatement(shape, op == QLatin1String("m"), oldRow, newRow, skip, binds);
    else
        throw std::runtime_error("malformed delta");
    if (sql.isEmpty())
        return;
    QSqlQuery q(db);
    if (!q.prepare(sql))
        throw std::runtime_error(q.lastError().text().toStdString());
    // Binding follows the order in which the statement builders added the values: SET first, then
    // WHERE.
    for (const QVariant &b : binds)
        q.addBindValue(b);
    if (!q.exec())
        throw std::runtime_error(q.lastError().text().toStdString());
    // No row affected means that the row is gone or that one of its compared old values no longer
    // matches; the database itself reports no error for this.
    if (!insert && q.numRowsAffected() < 1)
        throw std::runtime_error("Record not found or changed by another user");
}

} // namespace

QCborMap applyDelta(QSqlDatabase &db, const QCborMap &delta, const ColumnFilter &filter)
{
    int errors = 0;
    QString message;
    try {
        // The shape is read before the transaction starts, so a bad table name fails without
        // opening one.
        const DeltaShape shape = deltaShape(db, delta);
        if (!db.transaction())
            throw std::runtime_error(db.lastError().text().toStdString());
        for (const QCborValue &cv : delta.value(QStringLiteral("changes")).toArray())
            applyChange(db, shape, cv.toMap(), filter);
        if (!db.commit())
            throw std::runtime_error(db.lastError().text().toStdString());
    } catch (const std::exception &e) {
        // Also runs when no transaction was opened; its result is ignored so that the first error
        // is the one reported.
        db.rollback();
        // A flag rather than a count: the first failure ends the loop, so the value is 0 or 1.
        errors = 1;
        message = QString::fromUtf8(e.what());
    }
    QCborMap result;
    result.insert(QStringLiteral("errors"), errors);
    result.insert(QStringLiteral("message"), message);
    return result;
}

} // namespace provider
