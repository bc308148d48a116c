// The client/server link: what travels between TServerMethods1Client and
// quenserver. Both ends include this file; it knows nothing of loans or items.
//
// Transport: HTTP/1.1 (TLS when the server has a certificate), bodies are
// CBOR (application/cbor). A body longer than GzipThreshold bytes is sent
// gzip-compressed with "Content-Encoding: gzip"; both ends accept either.
//
//   POST /login  {"user": kind letter + user id, "password": text,
//                 "uniqueId": text}
//           200  {"token": text, "kind": "L"|"I"|"A"|"S",
//                 "loginConfigured": bool, "admin": bool}
//           403  {"error": message}                 login refused
//
//   POST /call   header "X-Session: <token>"
//                {"cmd": "TServerMethods1.ExecSQL", "params": [Param, ...]}
//           200  {"params": [Param, ...], "result": Param}
//                 params: every parameter as it stands after the call (var
//                 parameters changed); result: absent for a procedure
//           500  {"error": message}    the method raised; message unchanged
//           401  {"error": message}    no such session or session expired:
//                                      the client treats it as a lost link
//
//   POST /logout header "X-Session: <token>"   ends the session (204)
//
//   A Param is a two-element array [type, value]; type is one character:
//     's' string, 'i' int32, 'l' int64, 'b' Boolean, 'y' byte stream
//     (value: byte string; an absent stream travels as [ 'y', null ]),
//     'p' data packet or delta (value: map, below).
//
// Provider calls use the same /call with these command texts:
//   "Provider.Fetch"        params [s provider]            result p packet
//   "Provider.ApplyUpdates" params [s provider, p delta]   result p
//                            {"errors": int, "message": text}
//
// Packet:  {"table": origin table or "", "keys": [column, ...],
//           "fields": [{"name", "type", "size", "required", "table"}],
//           "rows": [[value, ...], ...]}
//   type is one of the FieldType names below; "table" of a field is the
//   table the column comes from ("" for an expression).
//   Values: null; string/memo text; integer/largeint int; float/bcd double;
//   boolean bool; date "yyyy-MM-dd"; time "HH:mm:ss.zzz";
//   timestamp "yyyy-MM-ddTHH:mm:ss.zzz"; blob bytes.
//
// Delta:   {"table": origin table, "keys": [column, ...],
//           "fields": [{"name", "type"}, ...],
//           "changes": [{"op": "i"|"m"|"d", "old": [value...] (m, d),
//                        "new": [value...] (i, m)}]}
//   The server applies all changes in one transaction or none; a modify or
//   delete that meets no row is an error.
#pragma once

#include <QByteArray>
#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QString>
#include <QVariant>

namespace wire {

constexpr int GzipThreshold = 1024;
constexpr const char *ContentType = "application/cbor";
constexpr const char *SessionHeader = "X-Session";

enum class FieldType { String, Memo, Integer, LargeInt, Float, BCD, Date, Time, TimeStamp, Boolean, Blob };

QString fieldTypeName(FieldType t);
FieldType fieldTypeFromName(const QString &name);

// A typed positional parameter of a server method.
struct Param {
    char type = 's';
    QVariant value; // QString, qint32, qint64, bool, QByteArray (null = no stream), QCborMap

    static Param str(const QString &s) { return {'s', s}; }
    static Param int32(qint32 v) { return {'i', v}; }
    static Param int64(qint64 v) { return {'l', v}; }
    static Param boolean(bool v) { return {'b', v}; }
    static Param bytes(const QByteArray &b) { return {'y', b}; }
    static Param packet(const QCborMap &m) { return {'p', QVariant::fromValue(m)}; }

    QString toString() const { return value.toString(); }
    qint32 toInt() const { return value.toInt(); }
    qint64 toInt64() const { return value.toLongLong(); }
    bool toBool() const { return value.toBool(); }
    QByteArray toBytes() const { return value.toByteArray(); }
    QCborMap toPacket() const { return value.value<QCborMap>(); }
};

QCborValue encodeParam(const Param &p);
Param decodeParam(const QCborValue &v); // throws std::runtime_error on a malformed value

// Cell values of packets and deltas.
QCborValue encodeValue(const QVariant &v, FieldType t);
QVariant decodeValue(const QCborValue &v, FieldType t);

// gzip framing used for bodies over GzipThreshold.
QByteArray gzipCompress(const QByteArray &data);
QByteArray gzipDecompress(const QByteArray &data, qsizetype maxSize = qsizetype(1)
                                                                      << 31); // throws on bad data

} // namespace wire
