/*
 * Packs a list of SQL statements into one CBOR request, sends it through ExecBatch and unpacks the
 * answer by position. The index Add returns is used both by references between statements and to
 * look up the results. While a read-ahead scope is open, the reads wanted after the commit travel
 * in the same request, and their packets go to the data module. A refusal by the server surfaces
 * as EDatabaseError.
 */
#include "SqlBatch.h"

#include "ClientDataSet.h"
#include "DataModule.h"
#include "ProviderConnection.h"
#include "ServerProxy.h"
#include "wire.h"

#include <QCborArray>
#include <QCborMap>
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <stdexcept>

namespace {

// Ref(0, 1) becomes the map {"ref": [0, 1]}, column 1 of the first statement; other values take
// the encoding wire uses for statement values.
QCborValue encode(const QVariant &v)
{
    if (v.userType() == qMetaTypeId<TBatchRef>()) {
        const TBatchRef r = v.value<TBatchRef>();
        QCborMap m;
        m.insert(QStringLiteral("ref"), QCborArray{r.stmt, r.col});
        return m;
    }
    return wire::encodeStatementValue(v);
}

// Dates, times and timestamps arrive as a map whose key d, tm or ts tells the type of its ISO
// text. A map with none of these keys gives an invalid QVariant, just as null does.
QVariant decode(const QCborValue &v)
{
    if (v.isMap()) {
        const QCborMap m = v.toMap();
        if (m.contains(QStringLiteral("d")))
            return QDate::fromString(m.value(QStringLiteral("d")).toString(), Qt::ISODate);
        if (m.contains(QStringLiteral("tm")))
            return QTime::fromString(m.value(QStringLiteral("tm")).toString(), Qt::ISODateWithMs);
        if (m.contains(QStringLiteral("ts")))
            return QDateTime::fromString(m.value(QStringLiteral("ts")).toString(), Qt::ISODateWithMs);
        return QVariant();
    }
    if (v.isNull() || v.isUndefined())
        return QVariant();
    if (v.isInteger())
        return v.toInteger();
    if (v.isDouble())
        return v.toDouble();
    if (v.isBool())
        return v.toBool();
    if (v.isByteArray())
        return v.toByteArray();
    return v.toString();
}

} // namespace

// Statements are only appended, so an index stays valid until Clear.
int TSqlBatch::Add(const QString &sql, const QVariantList &params, int expectRows)
{
    FStatements.append({sql, params, expectRows});
    return int(FStatements.size()) - 1;
}

TBatchResult ExecSqlBatch(TDM &dm, const TSqlBatch &batch)
{
    TBatchResult res;
    // An empty batch never reaches the server, and its ReadsAfter are not read either.
    if (batch.IsEmpty())
        return res;
    QCborArray list;
    for (const TSqlBatch::Statement &st : batch.Statements()) {
        QCborMap m;
        m.insert(QStringLiteral("sql"), st.sql);
        QCborArray ps;
        for (const QVariant &v : st.params)
            ps.append(encode(v));
        m.insert(QStringLiteral("p"), ps);
        // A negative expectRows means no check, so the key is left out.
        if (st.expectRows >= 0)
            m.insert(QStringLiteral("expect"), st.expectRows);
        list.append(m);
    }
    QCborMap req;
    req.insert(QStringLiteral("s"), list);
    QList<TFill> reads;
    if (dm.ReadAheadOpen()) {
        QCborArray fills;
        for (const TFill &f : batch.ReadsAfter) {
            if (std::any_of(f.args.begin(), f.args.end(), TDM::IsRef))
                continue; // left to its own fill
            fills.append(QCborArray{f.ds->ProviderName(), QLatin1String(f.command), f.sql,
                                    wire::statementArgs(f.args).toPacket()});
            // Grows in step with fills, so that lists.at(i) in the answer belongs to reads[i] even
            // when fills with references were passed over.
            reads << f;
        }
        if (!fills.isEmpty())
            req.insert(QStringLiteral("reads"), fills);
    }
    QCborMap out;
    try {
        out = dm.ServerMethods1Client()->ExecBatch(req);
    } catch (const EServerError &e) {
        // The server's refusal; a lost link (ETransportError) is passed on as it is.
        throw EDatabaseError(e.message());
    }
    const QCborArray rows = out.value(QStringLiteral("rows")).toArray();
    const QCborArray rets = out.value(QStringLiteral("ret")).toArray();
    for (const QCborValue &n : rows)
        res.Rows.append(int(n.toInteger()));
    for (const QCborValue &r : rets) {
        QVariantList vals;
        if (r.isArray())
            for (const QCborValue &c : r.toArray())
                vals.append(decode(c));
        // A statement that returned no row still adds an empty list; without it the results of
        // later statements would move to a lower index.
        res.Returned.append(vals);
    }
    // The lists read after the commit; without them the fills ask again.
    const QCborArray lists = out.value(QStringLiteral("lists")).toArray();
    if (lists.size() == reads.size()) {
        // The batch is committed by now, so a malformed packet must not throw, or the caller would
        // take the batch for failed. Packets decoded before the bad one are kept.
        try {
            for (qsizetype i = 0; i < reads.size(); ++i)
                dm.KeepReadAhead(reads[i], wire::decodePacket(lists.at(i).toByteArray()));
        } catch (const wire::MalformedData &) {
        }
    }
    return res;
}
