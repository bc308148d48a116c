// The client/server link: what travels between TServerMethods1Client and
// quenserver. Both ends include this file; it knows nothing of loans or items.
//
// Transport: HTTP/1.1 (TLS when the server has a certificate), bodies are
// CBOR (application/cbor). A body longer than GzipThreshold bytes is sent
// gzip-compressed with "Content-Encoding: gzip"; both ends accept either.
// The server compresses only for a client that accepts gzip, and not for a
// peer on loopback (compressing costs more there than it saves) unless the
// client refuses the plain form ("Accept-Encoding: gzip, identity;q=0").
// The client likewise sends plain bodies to a server on loopback unless it
// asks for compressed answers.
// A fetched packet is streamed (chunked, below); its length is unknown when
// it starts, so where the server compresses, it does so whatever the length.
//
//   POST /login  {"user": kind letter + user id, "password": text,
//                 "uniqueId": text}
//           200  {"token": text, "kind": "L"|"I"|"A"|"S",
//                 "loginConfigured": bool, "admin": bool}
//           403  {"error": message}                 login refused, or the
//                                                   server's session caps reached
//           415  {"error": message}                 a compressed login body
//           header "X-Login-Delay-Ms": how long a failed try held the answer
//
//   Request bodies: before a login and without a valid session at most 4 KiB,
//   afterwards at most 128 MiB, counted after inflating a gzip body; a
//   body over the limit gets 413 (or, when compressed, the connection closes).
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
//     's' string: text (null reads as an empty text)
//     'i' int32: integer within 32 bits
//     'l' int64: integer
//     'b' Boolean: true or false
//     'y' byte stream: byte string; an absent stream travels as ['y', null].
//         The server never sends a stream back in "params" (always null
//         there): no method changes one in place.
//     'p' data packet or delta: map, below.
//     'R' never travels: a server method returns it for a packet that it
//         encodes itself (value: the packet's CBOR bytes, or in the server
//         a stream that writes them); the reply carries it as ['p', packet],
//         the bytes spliced in as they are.
//   The reply map has "params" first, then "result".
//
// Provider calls use the same /call with these command texts:
//   "Provider.Fetch"        params [s provider]            result p packet
//                           or [s provider, s method, s sql]: first runs the
//                           statement method (ExecSQL, ExecSQLTmp, ExecSQLBlank,
//                           ExecSQLReadOnly, ExecGetUsers) with sql, as its own
//                           call would, then fetches: one exchange for both.
//                           ExecSQLReadOnly keeps its statement on its own
//                           provider "DataSetProviderReadOnly", whose rows
//                           cannot be sent back
//   "Provider.ApplyUpdates" params [s provider, p delta]   result p
//                            {"errors": int, "message": text}
//
// Packet:  {"table": origin table or "", "keys": [column, ...],
//           "fields": [{"name", "type", "size", "required", "table"}],
//           "rows": [[value, ...], ...]}
//   type is one of the FieldType names below; "table" of a field is the
//   table the column comes from ("" for an expression).
//   "fields" comes before "rows"; "rows" is the last key. The server writes
//   "rows" as an indefinite-length array, a row as an array of as many cells
//   as there are fields (a reader fills missing cells with null and skips
//   extra ones). The server sends a fetched packet while it still reads the
//   rows (chunked); when reading fails after the first bytes went out, a
//   text takes the place of the next row: the error message, and nothing
//   follows. A reader raises it as the server's error (RemoteError).
//   Values: null; string/memo text; integer/largeint int; float/bcd double
//   (an integer is accepted); boolean bool; date "yyyy-MM-dd"; time
//   "HH:mm:ss.zzz"; timestamp "yyyy-MM-ddTHH:mm:ss.zzz"; blob bytes.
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
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <stdexcept>
#include <vector>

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

// A value of a statement's "?" as the server's statement methods take it:
// null, bool, integer, double, text or bytes; {"d"|"tm"|"ts": ISO text} for a
// date, time or timestamp.
QCborValue encodeStatementValue(const QVariant &v);
// A fill's values as the provider methods take them after the statement: {"a": [values]}.
Param statementArgs(const QVariantList &args);

// Cell values of packets and deltas.
QCborValue encodeValue(const QVariant &v, FieldType t);
QVariant decodeValue(const QCborValue &v, FieldType t);
// Dates and times as values carry them (see above); invalid when malformed.
QDate parseDate(QStringView s);
QTime parseTime(QStringView s);
QDateTime parseTimeStamp(QStringView s);

// A decoded data packet. Cells: QString (string, memo; never a null QString),
// int, qint64, double (float, bcd), bool, QDate, QTime, QDateTime, QByteArray
// (blob); null is an invalid QVariant.
struct PacketField {
    QString name;
    FieldType type = FieldType::String;
    int size = 0;
    bool required = false;
    QString table;
};
struct Packet {
    QString table;
    QStringList keys;
    QList<PacketField> fields;
    std::vector<QList<QVariant>> rows;
};

// A packet, reply or parameter that does not follow the format above.
class MalformedData : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The error the server raised while it was sending a packet (see above).
class RemoteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a packet straight into rows (no CBOR value tree); throws MalformedData
// on a truncated or malformed packet, RemoteError on the server's error.
Packet decodePacket(const QByteArray &cbor);

// Writes a packet row by row: begin, then per row beginRow and one value per
// field, then end (or fail). A packet may be written in pieces into several
// buffers: a writer made with the field count goes on after begin.
class PacketWriter {
public:
    explicit PacketWriter(QByteArray &out, int fieldCount = 0) : FOut(out), FFieldCount(fieldCount) {}
    void begin(const QString &table, const QStringList &keys, const QList<PacketField> &fields);
    void beginRow();
    void value(const QVariant &v, FieldType t);
    void utf8(const char *text, qsizetype size); // a string or memo value given as UTF-8
    void end();
    // Instead of the next row: the error that ends the packet.
    void fail(const QString &message);

private:
    QByteArray &FOut;
    int FFieldCount = 0;
};

// The body of a /call reply: the parameters as they stand after the call
// ('y' sent back as null) and the result ('R' spliced in as 'p').
QByteArray encodeReply(const QList<Param> &params, const Param *result);
// The start of a reply whose result is a packet: the packet's bytes follow
// and end the reply.
QByteArray encodePacketReplyHead(const QList<Param> &params);

// Reads a /call reply as its bytes arrive, rows as soon as they are whole.
// Returned parameters replace those at their ordinal; *result gets the
// result (its type with a null value when absent). With a packet given, a
// 'p' result is decoded into it instead of into *result.
class ReplyReader {
public:
    ReplyReader(QList<Param> &params, Param *result, Packet *packet = nullptr);
    ~ReplyReader();
    ReplyReader(const ReplyReader &) = delete;
    ReplyReader &operator=(const ReplyReader &) = delete;
    void feed(const char *data, qsizetype size); // throws MalformedData, RemoteError
    void finish();                               // throws MalformedData when the reply is cut short

private:
    friend Packet decodePacket(const QByteArray &cbor);
    struct Impl;
    std::unique_ptr<Impl> d;
};
// The same for a whole body.
void decodeReply(const QByteArray &body, QList<Param> &params, Param *result, Packet *packet = nullptr);

// gzip framing used for bodies over GzipThreshold.
QByteArray gzipCompress(const QByteArray &data);
// One gzip body compressed piece by piece; each piece is flushed so that
// the reader can inflate it before the next one comes.
class GzipStream {
public:
    GzipStream();
    ~GzipStream();
    GzipStream(const GzipStream &) = delete;
    GzipStream &operator=(const GzipStream &) = delete;
    // With last set, the gzip trailer follows the piece.
    QByteArray compress(const char *data, qsizetype size, bool last);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
QByteArray gzipDecompress(const QByteArray &data, qsizetype maxSize = qsizetype(1)
                                                                      << 31); // throws on bad data

} // namespace wire
