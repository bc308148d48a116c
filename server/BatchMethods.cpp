// ExecBatch: a list of parameterised statements run all or nothing in one
// transaction of the session's library, with the rights of the session's
// database user.
//
// Request packet: {"s": [{"sql": text, "p": [values], "expect": n}, ...]}
//   values: CBOR null, bool, integer, double, text; {"d": "YYYY-MM-DD"} a date,
//   {"ts": "YYYY-MM-DDTHH:MM:SS.zzz"} a timestamp, {"tm": "HH:MM:SS"} a time,
//   {"ref": [i, c]} column c of the row statement i returned (RETURNING or a
//   SELECT earlier in the batch). "expect" >= 0: the statement must change
//   exactly that many rows, else the whole batch is undone.
//   "reads" (optional): fills read once the batch is committed, as
//   Provider.FetchMany takes them: [[provider, method, sql, {"a": [values]}], ...].
// Reply packet: {"rows": [n, ...], "ret": [[values] or null, ...]} and, when
// every read went well, "lists": [packet bytes, ...] (a failed read does not
// undo the committed batch; the caller reads again).
#include "Schema.h"
#include "ServerMethods.h"
#include "Session.h"

#include <QCborArray>
#include <QCborMap>
#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

using wire::Param;

namespace methods {

namespace {

constexpr int MaxStatements = 10000;

bool isDdlOrTransaction(const QString &sql)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*(CREATE|ALTER|DROP|RECREATE|GRANT|REVOKE|COMMIT|ROLLBACK|SET|SAVEPOINT|RELEASE|"
                       "EXECUTE\\s+BLOCK|SET\\s+TRANSACTION)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(sql).hasMatch();
}

QVariant cborToVariant(const QCborValue &v)
{
    if (v.isNull() || v.isUndefined())
        return QVariant();
    if (v.isBool())
        return v.toBool();
    if (v.isInteger())
        return v.toInteger();
    if (v.isDouble())
        return v.toDouble();
    if (v.isString()) {
        // An empty text stays the empty text: a null QString would bind as NULL.
        const QString s = v.toString();
        return s.isNull() ? QStringLiteral("") : s;
    }
    if (v.isByteArray())
        return v.toByteArray();
    return QVariant();
}

QVariant paramValue(const QCborValue &v, const QList<QSqlRecord> &returned, int self)
{
    if (!v.isMap() || !v.toMap().contains(QStringLiteral("ref")))
        return statementValue(v);
    const QCborArray r = v.toMap().value(QStringLiteral("ref")).toArray();
    const qint64 i = r.at(0).toInteger(-1), c = r.at(1).toInteger(0);
    if (i < 0 || i >= self || i >= returned.size() || returned[i].isEmpty() || c < 0 ||
        c >= returned[i].count())
        fail(QStringLiteral("ERROR! Statement %1 refers to a value no earlier statement returned.")
                 .arg(self + 1));
    return returned[i].value(int(c));
}

void execBatch(Session &s, QList<Param> &p, Param &r)
{
    requireWriter(s, QStringLiteral("Changing the library"));
    const QCborArray stmts = p[0].toPacket().value(QStringLiteral("s")).toArray();
    if (stmts.size() > MaxStatements)
        fail(QStringLiteral("ERROR! Too many statements in one batch."));
    QSqlDatabase &db = s.library();
    if (!db.transaction())
        fail(db.lastError().text());
    QCborArray rows, rets;
    QList<QSqlRecord> returned;
    try {
        for (int i = 0; i < stmts.size(); ++i) {
            const QCborMap st = stmts.at(i).toMap();
            const QString sql = st.value(QStringLiteral("sql")).toString();
            if (sql.trimmed().isEmpty() || isDdlOrTransaction(sql))
                fail(QStringLiteral("ERROR! Statement %1 of the batch is not allowed here.").arg(i + 1));
            QSqlQuery q(db);
            q.setForwardOnly(true);
            if (!q.prepare(sql))
                fail(QStringLiteral("Statement %1: %2").arg(i + 1).arg(q.lastError().text()));
            const QCborArray ps = st.value(QStringLiteral("p")).toArray();
            for (int k = 0; k < ps.size(); ++k)
                q.addBindValue(paramValue(ps.at(k), returned, i));
            if (!q.exec())
                fail(QStringLiteral("Statement %1: %2").arg(i + 1).arg(q.lastError().text()));
            QSqlRecord row;
            QCborValue ret(QCborValue::Null);
            if (q.isSelect() && q.next()) {
                row = q.record();
                QCborArray vals;
                for (int c = 0; c < row.count(); ++c)
                    vals.append(wire::encodeStatementValue(row.value(c)));
                ret = vals;
            }
            const int affected = q.isSelect() ? (row.isEmpty() ? 0 : 1) : q.numRowsAffected();
            q.finish();
            const qint64 expect = st.value(QStringLiteral("expect")).toInteger(-1);
            if (expect >= 0 && affected != expect)
                fail(QStringLiteral("ERROR! Statement %1 changed %2 rows instead of %3; nothing was changed.")
                         .arg(i + 1)
                         .arg(affected)
                         .arg(expect));
            returned.append(row);
            rows.append(affected);
            rets.append(ret);
        }
        if (!db.commit())
            fail(db.lastError().text());
    } catch (...) {
        db.rollback();
        throw;
    }
    QCborMap out;
    out.insert(QStringLiteral("rows"), rows);
    out.insert(QStringLiteral("ret"), rets);
    const QCborArray reads = p[0].toPacket().value(QStringLiteral("reads")).toArray();
    if (!reads.isEmpty()) {
        try {
            QList<Param> fills;
            for (const QCborValue &f : reads) {
                const QCborArray a = f.toArray();
                if (a.size() != 4 || !a.at(3).isMap())
                    fail(QStringLiteral("ExecBatch: bad reads"));
                fills << Param::str(a.at(0).toString()) << Param::str(a.at(1).toString())
                      << Param::str(a.at(2).toString()) << Param::packet(a.at(3).toMap());
            }
            out.insert(QStringLiteral("lists"), readLists(s, fills));
        } catch (const std::exception &) {
            // The batch stands; the lists are read the usual way.
        }
    }
    r = Param::packet(out);
}

} // namespace

void registerBatchMethods(Registry &m)
{
    add(m, "ExecBatch", "p", 'p', execBatch);
}

QVariant statementValue(const QCborValue &v)
{
    if (!v.isMap())
        return cborToVariant(v);
    const QCborMap m = v.toMap();
    if (m.contains(QStringLiteral("d"))) {
        const QDate d = QDate::fromString(m.value(QStringLiteral("d")).toString(), Qt::ISODate);
        if (!d.isValid())
            fail(QStringLiteral("ERROR! Not a date: %1").arg(m.value(QStringLiteral("d")).toString()));
        return d;
    }
    if (m.contains(QStringLiteral("ts"))) {
        const QDateTime t =
            QDateTime::fromString(m.value(QStringLiteral("ts")).toString(), Qt::ISODateWithMs);
        if (!t.isValid())
            fail(QStringLiteral("ERROR! Not a timestamp: %1").arg(m.value(QStringLiteral("ts")).toString()));
        return t;
    }
    if (m.contains(QStringLiteral("tm"))) {
        const QTime t = QTime::fromString(m.value(QStringLiteral("tm")).toString(), Qt::ISODateWithMs);
        if (!t.isValid())
            fail(QStringLiteral("ERROR! Not a time: %1").arg(m.value(QStringLiteral("tm")).toString()));
        return t;
    }
    fail(QStringLiteral("ERROR! Unknown parameter value."));
}

} // namespace methods
