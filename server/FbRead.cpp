/*
 * Reads rows through Firebird's client API on the attachment that Qt's driver already holds.
 * NativeCursor::open() borrows the handle, chooses a transaction, takes a kept statement or
 * prepares one, binds the arguments and executes; where a step does not suit it returns null, and
 * the caller can turn to the driver. fetch() then fills one row buffer, which value() and utf8()
 * decode by column. Cursors without a snapshot of their own share one read transaction per
 * attachment and its store of prepared statements, both kept in reads under readsMutex. The
 * destructor hands statements back, and the last cursor closes a transaction marked as ending.
 */
#include "FbRead.h"

#include "FbEmbed.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QTime>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace fb {

namespace {

// A statement kept prepared on its attachment, as a cursor left it.
struct Prepared {
    // The exact text is the key: the same query with other spacing is another statement.
    QString sql;
    isc_stmt_handle stmt = 0;
    // The descriptors as raw bytes. Their data pointers still lead into the last cursor's buffers
    // and must be set anew before use.
    std::vector<char> da, inDa;
    std::vector<size_t> at;
    size_t size = 0;
    std::vector<NativeCursor::Column> columns;
};
constexpr size_t MaxPrepared = 48; // per attachment

// The read transaction of each attachment. It is begun again after a change
// of the schema and after a while: an old one may still know dropped tables.
struct Reads {
    // 0 while the attachment has no read transaction.
    isc_tr_handle tr = 0;
    // The value of the global counter when the transaction began; a difference means the schema
    // has changed since.
    int generation = 0;
    // begun gives the age that open() checks, used the idle time that endIdleReads() checks.
    std::chrono::steady_clock::time_point begun, used;
    int cursors = 0;             // open on it now
    bool ending = false;         // ends when the last cursor closes
    std::vector<Prepared> stmts; // kept prepared, the latest used last
};
// Guards reads and what is in it. Calls into Firebird are made outside it, as they may block.
std::mutex readsMutex;
QHash<isc_db_handle, Reads> reads;
std::atomic<int> generation{0};
constexpr std::chrono::seconds ReadsLifetime{2};

bool failed(const ISC_STATUS *status)
{
    // An error has 1 in the first place and a code in the second; with a 0 there the call went
    // well.
    return status[0] == 1 && status[1] != 0;
}

bool handleOf(QSqlDatabase &db, isc_db_handle &out)
{
    if (!db.isOpen() || !db.driver())
        return false;
    // The driver hands out the attachment's handle as it stores it.
    const QVariant h = db.driver()->handle();
    // The next step reads the variant's bytes as a handle, so the type has to match exactly.
    if (h.metaType() != QMetaType::fromType<isc_db_handle>())
        return false;
    out = *static_cast<const isc_db_handle *>(h.constData());
    return out != 0;
}

void commitRead(isc_tr_handle tr)
{
    if (!tr)
        return;
    ISC_STATUS_ARRAY status{};
    isc_commit_transaction(status, &tr);
}

// Returns 0 on failure. The read committed kind sees what others commit after it began, so one
// transaction can serve many queries; the snapshot keeps one view of the data for as long as its
// cursor lives.
isc_tr_handle startRead(isc_db_handle &db, bool snapshot)
{
    static const char readCommitted[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                         isc_tpb_rec_version, isc_tpb_nowait};
    static const char consistent[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_concurrency, isc_tpb_nowait};
    ISC_STATUS_ARRAY status{};
    isc_tr_handle tr = 0;
    if (snapshot)
        isc_start_transaction(status, &tr, 1, &db, short(sizeof consistent), consistent);
    else
        isc_start_transaction(status, &tr, 1, &db, short(sizeof readCommitted), readCommitted);
    return failed(status) ? 0 : tr;
}

// Where a value of each type sits in the row buffer.
bool carried(short type)
{
    // False leaves the whole statement to the driver. A type added here needs a branch in value()
    // as well, which otherwise returns an empty QVariant.
    switch (type) {
    case SQL_TEXT:
    case SQL_VARYING:
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_BLOB:
    case SQL_BOOLEAN:
    case SQL_NULL:
        return true;
    default:
        return false;
    }
}

// A value of the row buffer, which need not be aligned for its type.
template <typename T> T valueAt(const char *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Firebird's scale is a negative power of ten: 12345 with scale -2 is divided twice and gives
// 123.45.
double scaled(qint64 v, short scale)
{
    double d = double(v);
    for (int i = 0; i < -scale; ++i)
        d /= 10;
    return d;
}

QDate dateOf(ISC_DATE d)
{
    // Day 0 of Firebird's calendar; earlier dates are negative numbers.
    static const QDate base(1858, 11, 17);
    return base.addDays(d);
}

QTime timeOf(ISC_TIME t)
{
    // Firebird counts ten-thousandths of a second: one hour is 36,000,000, which gives 3,600,000
    // milliseconds.
    return QTime::fromMSecsSinceStartOfDay(int(t / 10));
}

} // namespace

namespace {

void drop(isc_stmt_handle stmt)
{
    ISC_STATUS_ARRAY status{};
    if (stmt)
        isc_dsql_free_statement(status, &stmt, DSQL_drop);
}

// Ends a read transaction and frees the statements prepared with it: they
// hold the tables they name as the transaction does.
void release(isc_tr_handle tr, std::vector<Prepared> &&stmts)
{
    // The statements go before the transaction they were prepared in. With 0 and an empty list the
    // whole call does nothing, which open() and the destructor rely on.
    for (Prepared &p : stmts)
        drop(p.stmt);
    commitRead(tr);
}

// Room for n columns, all zero. The pointer leads into bytes, so it is void once the vector is
// assigned again.
XSQLDA *sqlda(std::vector<char> &bytes, int n)
{
    bytes.assign(XSQLDA_LENGTH(n), 0);
    auto *da = reinterpret_cast<XSQLDA *>(bytes.data());
    da->version = SQLDA_VERSION1;
    da->sqln = short(n);
    return da;
}

// A parameter's value as the text Firebird converts to the column's type.
bool argText(const QVariant &v, QByteArray &out)
{
    switch (v.typeId()) {
    case QMetaType::QDate:
        out = v.toDate().toString(Qt::ISODate).toLatin1();
        return v.toDate().isValid();
    case QMetaType::QTime:
        out = v.toTime().toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1();
        return v.toTime().isValid();
    case QMetaType::QDateTime:
        out = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
        return v.toDateTime().isValid();
    case QMetaType::Bool:
        out = v.toBool() ? "TRUE" : "FALSE";
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        // 17 significant digits are enough to get the same double back.
        out = QByteArray::number(v.toDouble(), 'g', 17);
        return true;
    case QMetaType::QByteArray:
        return false; // bytes go the driver's way
    default:
        out = v.toString().toUtf8();
        // bind() stores the length in a short, so longer text is left to the driver.
        return out.size() <= 32767;
    }
}

} // namespace

std::unique_ptr<NativeCursor> NativeCursor::open(QSqlDatabase &db, const QString &sql,
                                                 const QVariantList &args, bool ownSnapshot)
{
    // A block or procedure that returns rows may write as well: the driver runs those.
    static const QRegularExpression plain(QStringLiteral("^\\s*(SELECT|WITH)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    if (!plain.match(sql).hasMatch())
        return nullptr;
    // From here on each early return leaves the cleaning up to the destructor, which undoes just
    // what was reached: the statement, the place among the open cursors, the transaction.
    std::unique_ptr<NativeCursor> c(new NativeCursor);
    if (!handleOf(db, c->FDb))
        return nullptr;
    c->FSql = sql;
    // A snapshot belongs to this cursor alone: it is not entered in reads, and its statement is
    // not kept.
    if (ownSnapshot) {
        c->FTr = startRead(c->FDb, true);
        c->FOwnTr = true;
    } else {
        // Transactions begin and end outside the lock: a call on an attachment
        // busy with a long statement waits for it, and must not stall the others.
        isc_tr_handle stale = 0;
        std::vector<Prepared> staleStmts;
        {
            std::lock_guard lock(readsMutex);
            Reads &r = reads[c->FDb];
            const auto now = std::chrono::steady_clock::now();
            // An outdated transaction is replaced only when no cursor is open on it; otherwise the
            // new cursor joins it all the same.
            if (r.tr && r.cursors == 0 &&
                (r.ending || r.generation != generation.load() || now - r.begun > ReadsLifetime)) {
                stale = r.tr;
                r.tr = 0;
                staleStmts.swap(r.stmts);
            }
            if (r.tr) {
                c->FTr = r.tr;
                r.used = now;
                // Counted under the same lock that found the transaction, so nobody can end it
                // before the cursor uses it.
                ++r.cursors;
                c->FShared = true;
                const auto it = std::find_if(r.stmts.begin(), r.stmts.end(),
                                             [&](const Prepared &p) { return p.sql == sql; });
                // A statement prepared before a change of the schema is not used again.
                if (it != r.stmts.end() && !r.ending && r.generation == generation.load()) {
                    c->FStmt = it->stmt;
                    c->FDa = std::move(it->da);
                    c->FInDa = std::move(it->inDa);
                    c->FAt = std::move(it->at);
                    c->FSize = it->size;
                    c->FColumns = std::move(it->columns);
                    // Taken out of the store while in use: a second cursor of the same text
                    // prepares a statement of its own.
                    r.stmts.erase(it);
                }
            }
        }
        release(stale, std::move(staleStmts));
        if (!c->FTr) {
            // Read before the transaction starts. If the schema changes in between, the
            // transaction counts as outdated, never as newer than it is.
            const int gen = generation.load();
            const isc_tr_handle tr = startRead(c->FDb, false);
            if (!tr)
                return nullptr;
            std::lock_guard lock(readsMutex);
            Reads &r = reads[c->FDb]; // only this attachment's thread begins its transaction
            r.tr = tr;
            r.generation = gen;
            r.begun = r.used = std::chrono::steady_clock::now();
            r.ending = false;
            r.cursors = 1;
            c->FTr = tr;
            c->FShared = true;
        }
    }
    if (!c->FTr)
        return nullptr;
    // A kept statement brings its descriptors and layout with it and skips this.
    if (!c->FStmt && !c->prepare(db, sql))
        return nullptr;
    // One buffer for the row: each value at an aligned offset.
    auto *da = reinterpret_cast<XSQLDA *>(c->FDa.data());
    c->FBuf.assign(c->FSize + 8, 0);
    c->FInd.assign(size_t(da->sqld), 0);
    // Done for a kept statement too, since its pointers still lead into the buffer of the cursor
    // before. FBuf and FInd must not be resized after this.
    for (int i = 0; i < da->sqld; ++i) {
        XSQLVAR &v = da->sqlvar[i];
        v.sqldata = c->FBuf.data() + c->FAt[size_t(i)];
        v.sqlind = &c->FInd[size_t(i)];
    }
    // Lives here because the input descriptor points into these texts until the statement has been
    // executed.
    std::vector<QByteArray> values;
    if (!c->bind(args, values))
        return nullptr;
    ISC_STATUS_ARRAY status{};
    isc_dsql_execute(status, &c->FTr, &c->FStmt, SQL_DIALECT_V6,
                     c->FInDa.empty() ? nullptr : reinterpret_cast<XSQLDA *>(c->FInDa.data()));
    if (failed(status))
        return nullptr;
    // Tells the destructor that there is a cursor to close and a statement worth keeping.
    c->FExecuted = true;
    return c;
}

// Prepares the statement, checks that it suits, and lays out the row buffer. On false the
// statement may be half set up; the destructor drops it.
bool NativeCursor::prepare(QSqlDatabase &db, const QString &sql)
{
    ISC_STATUS_ARRAY status{};
    isc_dsql_allocate_statement(status, &FDb, &FStmt);
    if (failed(status)) {
        FStmt = 0;
        return false;
    }
    // A first guess that spares most queries a second call; with 40 columns sqld comes back as 40,
    // above sqln, and the statement is described again below.
    XSQLDA *da = sqlda(FDa, 32);
    const QByteArray text = sql.toUtf8();
    // The call takes the length as an unsigned short.
    if (text.size() > 65535)
        return false;
    isc_dsql_prepare(status, &FTr, &FStmt, static_cast<unsigned short>(text.size()), text.constData(),
                     SQL_DIALECT_V6, da);
    // This cursor is still counted on the shared transaction, so endReads() only marks it; the
    // commit comes when the last cursor on it closes.
    if (failed(status)) {
        // A transaction gone bad is not kept: the next read starts another.
        if (!FOwnTr)
            endReads(db);
        return false;
    }
    // Only a plain SELECT: anything that may write goes the usual way.
    static const char typeItem[] = {isc_info_sql_stmt_type};
    char info[16] = {};
    isc_dsql_sql_info(status, &FStmt, sizeof typeItem, typeItem, sizeof info, info);
    if (failed(status) || info[0] != isc_info_sql_stmt_type)
        return false;
    // The answer is the item's byte, two bytes of length, then the value: the length is at info +
    // 1 and the value at info + 3.
    const short len = short(isc_vax_integer(info + 1, 2));
    if (isc_vax_integer(info + 3, len) != isc_info_sql_stmt_select)
        return false;
    if (da->sqld > da->sqln) {
        da = sqlda(FDa, da->sqld);
        isc_dsql_describe(status, &FStmt, SQL_DIALECT_V6, da);
        if (failed(status))
            return false;
    }
    FSize = 0;
    FAt.assign(size_t(da->sqld), 0);
    for (int i = 0; i < da->sqld; ++i) {
        XSQLVAR &v = da->sqlvar[i];
        // The lowest bit only says whether the column may be NULL; the rest is the type.
        const short type = short(v.sqltype & ~1);
        if (!carried(type))
            return false;
        // Text of one byte per character other than UTF8 is left to the driver.
        if ((type == SQL_TEXT || type == SQL_VARYING) && (v.sqlsubtype & 0xff) != 4 &&
            (v.sqlsubtype & 0xff) != 0 && (v.sqlsubtype & 0xff) != 2)
            return false;
        // Rounds up to a multiple of 8. A 4-byte integer followed by a VARYING of 40 lands at
        // offsets 0 and 8, and with the two length bytes of the text the row takes 50.
        FSize = (FSize + 7) & ~size_t(7);
        FAt[size_t(i)] = FSize;
        FSize += size_t(v.sqllen) + (type == SQL_VARYING ? 2 : 0);
        Column col;
        col.name = QString::fromUtf8(v.aliasname, v.aliasname_length).simplified();
        col.relation = QString::fromUtf8(v.relname, v.relname_length).trimmed();
        col.sqltype = type;
        col.scale = v.sqlscale;
        col.subtype = v.sqlsubtype;
        col.length = v.sqllen;
        // Noted before the bit is forced on below, so it keeps what the database said.
        col.nullable = v.sqltype & 1;
        FColumns.push_back(col);
        v.sqltype = short(v.sqltype | 1); // every value may come as NULL
    }
    // The parameters, if any.
    XSQLDA in{};
    // Room for one parameter is enough to learn their number; the real descriptor is then made to
    // measure.
    in.version = SQLDA_VERSION1;
    in.sqln = 1;
    isc_dsql_describe_bind(status, &FStmt, SQL_DIALECT_V6, &in);
    if (failed(status))
        return false;
    if (in.sqld > 0) {
        XSQLDA *ida = sqlda(FInDa, in.sqld);
        isc_dsql_describe_bind(status, &FStmt, SQL_DIALECT_V6, ida);
        if (failed(status))
            return false;
    }
    return true;
}

// Every parameter goes as text (NULL as such); Firebird converts it to the
// type the statement wants there, as it would a literal.
bool NativeCursor::bind(const QVariantList &args, std::vector<QByteArray> &values)
{
    auto *ida = FInDa.empty() ? nullptr : reinterpret_cast<XSQLDA *>(FInDa.data());
    // Checked before the loop, which relies on a descriptor with one place for each argument.
    if ((ida ? ida->sqld : 0) != args.size())
        return false; // the driver reports the mismatch
    values.resize(size_t(args.size()));
    // Sized before the loop takes addresses into it; growing it later would leave them dangling.
    FInInd.assign(size_t(args.size()), 0);
    for (int i = 0; i < args.size(); ++i) {
        XSQLVAR &v = ida->sqlvar[i];
        const QVariant &a = args[i];
        v.sqlind = &FInInd[size_t(i)];
        v.sqltype = SQL_TEXT | 1;
        v.sqlscale = 0;
        v.sqlsubtype = 4; // UTF8
        if (!a.isValid() || a.isNull()) {
            // -1 marks NULL; the data pointer is not needed then.
            FInInd[size_t(i)] = -1;
            v.sqldata = nullptr;
            v.sqllen = 0;
            continue;
        }
        if (!argText(a, values[size_t(i)]))
            return false;
        v.sqldata = values[size_t(i)].data();
        v.sqllen = short(values[size_t(i)].size());
    }
    return true;
}

NativeCursor::~NativeCursor()
{
    ISC_STATUS_ARRAY status{};
    // Closes only the cursor; the statement stays prepared and can be executed again.
    if (FStmt && FExecuted)
        isc_dsql_free_statement(status, &FStmt, DSQL_close);
    if (FOwnTr) {
        drop(FStmt);
        if (FTr)
            isc_commit_transaction(status, &FTr);
        return;
    }
    // open() gave up before it joined a transaction, so there is no count to take down.
    if (!FShared) {
        drop(FStmt);
        return;
    }
    isc_tr_handle ended = 0;
    std::vector<Prepared> endedStmts;
    // By default this cursor's own statement is dropped. If it is kept, this becomes 0, or the
    // oldest kept one when the store is full.
    isc_stmt_handle dropped = FStmt;
    {
        std::lock_guard lock(readsMutex);
        const auto it = reads.find(FDb);
        // The entry may have gone or hold another transaction by now; then the count is not this
        // cursor's to change.
        if (it != reads.end() && it->tr == FTr) {
            // A statement that ran well is kept for the next cursor of its text.
            if (FStmt && FExecuted && !it->ending && it->generation == generation.load()) {
                Prepared p{FSql,           FStmt, std::move(FDa),     std::move(FInDa),
                           std::move(FAt), FSize, std::move(FColumns)};
                dropped = 0;
                // With 48 kept, the one at the front, unused the longest, makes room for this one.
                if (it->stmts.size() >= MaxPrepared) {
                    dropped = it->stmts.front().stmt;
                    it->stmts.erase(it->stmts.begin());
                }
                it->stmts.push_back(std::move(p));
            }
            // The last cursor on a marked transaction takes it out of reads together with its kept
            // statements; they are ended below, outside the lock.
            if (--it->cursors == 0 && it->ending) {
                ended = it->tr;
                endedStmts.swap(it->stmts);
                reads.erase(it);
            }
        }
    }
    drop(dropped);
    release(ended, std::move(endedStmts));
}

bool NativeCursor::fetch()
{
    ISC_STATUS_ARRAY status{};
    const ISC_STATUS r =
        isc_dsql_fetch(status, &FStmt, SQL_DIALECT_V6, reinterpret_cast<XSQLDA *>(FDa.data()));
    // 100 is Firebird's code for no more rows. A real error throws instead, or a broken read would
    // pass for the end of the list.
    if (r == 100)
        return false;
    if (failed(status))
        throw std::runtime_error(statusText(status).toStdString());
    return true;
}

// Valid only after fetch() returned true, and for an i within the columns, which is not checked.
QVariant NativeCursor::value(int i)
{
    const auto *da = reinterpret_cast<const XSQLDA *>(FDa.data());
    const XSQLVAR &v = da->sqlvar[i];
    const Column &col = FColumns[size_t(i)];
    const char *p = v.sqldata;
    if (FInd[size_t(i)] < 0 || col.sqltype == SQL_NULL) {
        // Numbers get a null of the type their other rows have, so a column keeps one type: a
        // scaled column gives a null double.
        switch (col.sqltype) {
        case SQL_SHORT:
        case SQL_LONG:
            return col.scale < 0 ? QVariant(QMetaType(QMetaType::Double))
                                 : QVariant(QMetaType(QMetaType::Int));
        case SQL_INT64:
            return col.scale < 0 ? QVariant(QMetaType(QMetaType::Double))
                                 : QVariant(QMetaType(QMetaType::LongLong));
        default:
            return QVariant();
        }
    }
    switch (col.sqltype) {
    case SQL_TEXT:
        // Fixed-length text comes at its full length, padding blanks included.
        return QString::fromUtf8(p, col.length);
    case SQL_VARYING:
        // The first two bytes hold the length, the text follows.
        return QString::fromUtf8(p + 2, valueAt<short>(p));
    case SQL_SHORT: {
        const short x = valueAt<short>(p);
        return col.scale < 0 ? QVariant(scaled(x, col.scale)) : QVariant(int(x));
    }
    case SQL_LONG: {
        const ISC_LONG x = valueAt<ISC_LONG>(p);
        return col.scale < 0 ? QVariant(scaled(x, col.scale)) : QVariant(int(x));
    }
    case SQL_INT64: {
        const ISC_INT64 x = valueAt<ISC_INT64>(p);
        return col.scale < 0 ? QVariant(scaled(x, col.scale)) : QVariant(qlonglong(x));
    }
    case SQL_FLOAT:
        return double(valueAt<float>(p));
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return valueAt<double>(p);
    case SQL_TYPE_DATE:
        return dateOf(valueAt<ISC_DATE>(p));
    case SQL_TYPE_TIME:
        return timeOf(valueAt<ISC_TIME>(p));
    case SQL_TIMESTAMP: {
        const auto ts = valueAt<ISC_TIMESTAMP>(p);
        return QDateTime(dateOf(ts.timestamp_date), timeOf(ts.timestamp_time));
    }
    case SQL_BOOLEAN:
        return *p != 0;
    case SQL_BLOB: {
        const QByteArray bytes = blob(i);
        if (col.subtype == 1)
            return QString::fromUtf8(bytes);
        return bytes;
    }
    default:
        return QVariant();
    }
}

// The row holds only the blob's id. The content is fetched here through the cursor's transaction,
// which must still be open, and a failure throws.
QByteArray NativeCursor::blob(int i)
{
    const auto *da = reinterpret_cast<const XSQLDA *>(FDa.data());
    ISC_QUAD id = valueAt<ISC_QUAD>(da->sqlvar[i].sqldata);
    ISC_STATUS_ARRAY status{};
    isc_blob_handle blob = 0;
    isc_open_blob2(status, &FDb, &FTr, &blob, &id, 0, nullptr);
    if (failed(status))
        throw std::runtime_error(statusText(status).toStdString());
    // Read by its length: asking past the end costs more than the value.
    static const char items[] = {isc_info_blob_total_length, isc_info_blob_max_segment};
    char info[64] = {};
    isc_blob_info(status, &blob, sizeof items, items, sizeof info, info);
    // -1 stays if the length cannot be learned, and leads to the exception at the end.
    qint64 total = -1, maxSegment = 65535;
    // Each answer is an item byte, two bytes of length and the value; the order of the items does
    // not matter.
    for (const char *q = info; !failed(status) && q < info + sizeof info && *q != isc_info_end;) {
        const char item = *q++;
        const short len = short(isc_vax_integer(q, 2));
        q += 2;
        if (item == isc_info_blob_total_length)
            total = isc_vax_integer(q, len);
        else if (item == isc_info_blob_max_segment)
            maxSegment = isc_vax_integer(q, len);
        else
            break;
        q += len;
    }
    QByteArray bytes;
    if (total > 0) {
        bytes.resize(qsizetype(total));
        qint64 got = 0;
        while (got < total) {
            // One call gives at most one segment, and its length is an unsigned short. With
            // 100,000 bytes in full segments of 65,535 the loop asks for 65,535 and then 34,465.
            unsigned short n = 0;
            const auto ask = static_cast<unsigned short>(
                std::min<qint64>({total - got, std::max<qint64>(maxSegment, 1), 65535}));
            const ISC_STATUS r = isc_get_segment(status, &blob, &n, ask, bytes.data() + got);
            // isc_segment means that only part of a segment fitted, which is no error here.
            if (r != 0 && r != isc_segment)
                break;
            got += n;
            if (n == 0)
                break;
        }
        bytes.resize(qsizetype(got));
    }
    // A status of its own, so that closing does not wipe out an error from the reading above.
    ISC_STATUS_ARRAY closing{};
    isc_close_blob(closing, &blob);
    if (total < 0 || failed(status))
        throw std::runtime_error(statusText(status).toStdString());
    return bytes;
}

// Gives the bytes without making a QString. False means NULL or not text. The pointer holds until
// the next fetch(), and for a blob only until the next blob is asked for, as they share FScratch.
bool NativeCursor::utf8(int i, const char *&text, qsizetype &size)
{
    const auto *da = reinterpret_cast<const XSQLDA *>(FDa.data());
    const XSQLVAR &v = da->sqlvar[i];
    const Column &col = FColumns[size_t(i)];
    if (FInd[size_t(i)] < 0)
        return false;
    switch (col.sqltype) {
    case SQL_TEXT:
        text = v.sqldata;
        size = col.length;
        return true;
    case SQL_VARYING:
        text = v.sqldata + 2;
        size = valueAt<short>(v.sqldata);
        return true;
    case SQL_BLOB:
        if (col.subtype != 1)
            return false;
        FScratch = blob(i);
        text = FScratch.constData();
        size = FScratch.size();
        return true;
    default:
        return false;
    }
}

void schemaChanged()
{
    // Ends nothing by itself: open() compares the number and replaces outdated transactions as
    // they fall free.
    ++generation;
}

namespace {
// Ends the read transactions for which pred holds; with markBusy, those in
// use end when their last cursor closes.
template <typename Pred> void endReadsWhere(Pred pred, bool markBusy)
{
    // Collected under the lock and ended after it, so that a slow commit does not hold up the
    // other attachments.
    std::vector<std::pair<isc_tr_handle, std::vector<Prepared>>> ended;
    {
        std::lock_guard lock(readsMutex);
        for (auto it = reads.begin(); it != reads.end();) {
            if (!pred(*it)) {
                ++it;
            } else if (it->cursors > 0) {
                // A mark once set stays, also when a later call comes without markBusy.
                it->ending = it->ending || markBusy;
                ++it;
            } else {
                ended.emplace_back(it->tr, std::move(it->stmts));
                it = reads.erase(it);
            }
        }
    }
    for (auto &[tr, stmts] : ended)
        release(tr, std::move(stmts));
}
} // namespace

void endAllReads()
{
    endReadsWhere([](const Reads &) { return true; }, true);
}

void endIdleReads()
{
    const auto now = std::chrono::steady_clock::now();
    // used is set when a cursor opens, not while it fetches, so a long read may look idle here;
    // without markBusy it is left alone.
    endReadsWhere([now](const Reads &r) { return now - r.used > ReadsLifetime; }, false);
}

void endReads(QSqlDatabase &db)
{
    isc_db_handle h = 0;
    // Needs an open database, so it must be called before the attachment is closed.
    if (!handleOf(db, h))
        return;
    isc_tr_handle ended = 0;
    std::vector<Prepared> stmts;
    {
        std::lock_guard lock(readsMutex);
        const auto it = reads.find(h);
        if (it == reads.end())
            return;
        if (it->cursors > 0) {
            it->ending = true; // the last cursor ends it
            return;
        }
        ended = it->tr;
        stmts.swap(it->stmts);
        reads.erase(it);
    }
    release(ended, std::move(stmts));
}

} // namespace fb
