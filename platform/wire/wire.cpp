#include "wire.h"

#include <QCborStreamReader>
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QtEndian>
#include <algorithm>
#include <stdexcept>
#include <zlib.h>

namespace wire {

namespace {
struct TypeName {
    FieldType type;
    const char *name;
};
constexpr TypeName typeNames[] = {
    {FieldType::String, "string"},     {FieldType::Memo, "memo"},   {FieldType::Integer, "integer"},
    {FieldType::LargeInt, "largeint"}, {FieldType::Float, "float"}, {FieldType::BCD, "bcd"},
    {FieldType::Date, "date"},         {FieldType::Time, "time"},   {FieldType::TimeStamp, "timestamp"},
    {FieldType::Boolean, "boolean"},   {FieldType::Blob, "blob"},
};
} // namespace

QString fieldTypeName(FieldType t)
{
    for (const auto &tn : typeNames)
        if (tn.type == t)
            return QString::fromLatin1(tn.name);
    return QStringLiteral("string");
}

FieldType fieldTypeFromName(const QString &name)
{
    for (const auto &tn : typeNames)
        if (name == QLatin1String(tn.name))
            return tn.type;
    return FieldType::String;
}

QCborValue encodeParam(const Param &p)
{
    QCborValue v;
    switch (p.type) {
    case 's':
        v = p.value.toString();
        break;
    case 'i':
        v = qint64(p.value.toInt());
        break;
    case 'l':
        v = p.value.toLongLong();
        break;
    case 'b':
        v = p.value.toBool();
        break;
    case 'y':
        v = p.value.isNull() ? QCborValue(QCborValue::Null) : QCborValue(p.value.toByteArray());
        break;
    case 'p':
        v = p.value.value<QCborMap>();
        break;
    default:
        throw std::runtime_error("unknown parameter type");
    }
    return QCborArray{QString(QChar::fromLatin1(p.type)), v};
}

Param decodeParam(const QCborValue &v)
{
    const QCborArray a = v.toArray();
    const QString t = a.at(0).toString();
    if (a.size() != 2 || t.size() != 1)
        throw std::runtime_error("malformed parameter");
    const QCborValue x = a.at(1);
    Param p;
    p.type = t.at(0).toLatin1();
    switch (p.type) {
    case 's':
        if (!x.isString() && !x.isNull())
            throw std::runtime_error("string parameter expected");
        p.value = x.toString();
        break;
    case 'i':
        if (!x.isInteger() || x.toInteger() < INT32_MIN || x.toInteger() > INT32_MAX)
            throw std::runtime_error("32-bit integer parameter expected");
        p.value = qint32(x.toInteger());
        break;
    case 'l':
        if (!x.isInteger())
            throw std::runtime_error("64-bit integer parameter expected");
        p.value = qint64(x.toInteger());
        break;
    case 'b':
        if (!x.isBool())
            throw std::runtime_error("Boolean parameter expected");
        p.value = x.toBool();
        break;
    case 'y':
        p.value = x.isNull() ? QVariant() : QVariant(x.toByteArray());
        break;
    case 'p':
        p.value = QVariant::fromValue(x.toMap());
        break;
    default:
        throw std::runtime_error("unknown parameter type");
    }
    return p;
}

QCborValue encodeValue(const QVariant &v, FieldType t)
{
    if (v.isNull() || !v.isValid())
        return QCborValue(QCborValue::Null);
    switch (t) {
    case FieldType::String:
    case FieldType::Memo:
        return v.toString();
    case FieldType::Integer:
    case FieldType::LargeInt:
        return v.toLongLong();
    case FieldType::Float:
    case FieldType::BCD:
        return v.toDouble();
    case FieldType::Boolean:
        return v.toBool();
    case FieldType::Date:
        return v.toDate().toString(Qt::ISODate);
    case FieldType::Time:
        return v.toTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    case FieldType::TimeStamp:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    case FieldType::Blob:
        return v.toByteArray();
    }
    return v.toString();
}

QVariant decodeValue(const QCborValue &v, FieldType t)
{
    if (v.isNull() || v.isUndefined())
        return QVariant();
    switch (t) {
    case FieldType::String:
    case FieldType::Memo: {
        // An empty text stays an empty text: a null QString would bind as SQL NULL.
        QString s = v.toString();
        if (s.isNull())
            s = QLatin1String("");
        return s;
    }
    case FieldType::Integer:
        return int(v.toInteger());
    case FieldType::LargeInt:
        return qint64(v.toInteger());
    case FieldType::Float:
    case FieldType::BCD:
        return v.isInteger() ? double(v.toInteger()) : v.toDouble();
    case FieldType::Boolean:
        return v.toBool();
    case FieldType::Date:
        return parseDate(v.toString());
    case FieldType::Time:
        return parseTime(v.toString());
    case FieldType::TimeStamp:
        return parseTimeStamp(v.toString());
    case FieldType::Blob:
        return v.toByteArray();
    }
    return v.toVariant();
}

// Dates and times are parsed by hand: QDateTime::fromString with a pattern
// is too slow for thousand-row packets.
namespace {

// Fixed-width digits at s[pos..pos+n); -1 when any is not a digit.
int digits(QStringView s, qsizetype pos, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        const char16_t c = s.at(pos + i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

} // namespace

QDate parseDate(QStringView s)
{
    if (s.size() != 10 || s.at(4) != u'-' || s.at(7) != u'-')
        return QDate();
    return QDate(digits(s, 0, 4), digits(s, 5, 2), digits(s, 8, 2));
}

// "HH:mm:ss" with up to three digits of milliseconds.
QTime parseTime(QStringView s)
{
    const qsizetype n = s.size();
    if (n < 8 || n == 9 || n > 12 || s.at(2) != u':' || s.at(5) != u':' || (n > 8 && s.at(8) != u'.'))
        return QTime();
    int ms = 0;
    for (qsizetype i = 9; i < 12; ++i) {
        const int d = i < n ? digits(s, i, 1) : 0;
        if (d < 0)
            return QTime();
        ms = ms * 10 + d;
    }
    return QTime(digits(s, 0, 2), digits(s, 3, 2), digits(s, 6, 2), ms);
}

QDateTime parseTimeStamp(QStringView s)
{
    if (s.size() < 19 || (s.at(10) != u'T' && s.at(10) != u' '))
        return QDateTime();
    const QDate d = parseDate(s.first(10));
    const QTime t = parseTime(s.sliced(11));
    return d.isValid() && t.isValid() ? QDateTime(d, t) : QDateTime();
}

// ---------------------------------------------------------------- packets

namespace {

[[noreturn]] void malformed(const char *what)
{
    throw MalformedData(std::string("malformed data: ") + what);
}

void checkReader(QCborStreamReader &r)
{
    if (r.lastError() != QCborError::NoError)
        malformed(r.lastError() == QCborError::EndOfFile ? "truncated" : "invalid CBOR");
}

QString readText(QCborStreamReader &r)
{
    if (!r.isString())
        malformed("text expected");
    auto chunk = r.readString();
    QString s = chunk.data;
    while ((chunk = r.readString()).status == QCborStreamReader::Ok)
        s += chunk.data;
    if (chunk.status == QCborStreamReader::Error)
        malformed("truncated text");
    if (s.isNull())
        s = QLatin1String("");
    return s;
}

QString readTextOrNull(QCborStreamReader &r)
{
    if (r.isNull()) {
        r.next();
        return QString();
    }
    return readText(r);
}

QByteArray readBytes(QCborStreamReader &r)
{
    if (!r.isByteArray())
        malformed("byte string expected");
    auto chunk = r.readByteArray();
    QByteArray b = chunk.data;
    while ((chunk = r.readByteArray()).status == QCborStreamReader::Ok)
        b += chunk.data;
    if (chunk.status == QCborStreamReader::Error)
        malformed("truncated byte string");
    return b;
}

qint64 readInteger(QCborStreamReader &r)
{
    if (!r.isInteger() || (r.isUnsignedInteger() && r.toUnsignedInteger() > quint64(INT64_MAX)) ||
        (r.isNegativeInteger() && quint64(r.toNegativeInteger()) > quint64(INT64_MAX) + 1))
        malformed("integer expected");
    const qint64 v = r.toInteger();
    r.next();
    return v;
}

bool readBool(QCborStreamReader &r)
{
    if (!r.isBool())
        malformed("Boolean expected");
    const bool v = r.toBool();
    r.next();
    return v;
}

void enter(QCborStreamReader &r, bool isContainer, const char *what)
{
    if (!isContainer || !r.enterContainer())
        malformed(what);
}

void leave(QCborStreamReader &r)
{
    checkReader(r);
    if (!r.leaveContainer())
        malformed("unfinished container");
}

QVariant readCell(QCborStreamReader &r, FieldType t)
{
    if (r.isNull() || r.isUndefined()) {
        r.next();
        return QVariant();
    }
    switch (t) {
    case FieldType::String:
    case FieldType::Memo:
        return readText(r);
    case FieldType::Integer: {
        const qint64 v = readInteger(r);
        if (v < INT32_MIN || v > INT32_MAX)
            malformed("integer out of range");
        return int(v);
    }
    case FieldType::LargeInt:
        return readInteger(r);
    case FieldType::Float:
    case FieldType::BCD: {
        double v;
        if (r.isDouble())
            v = r.toDouble();
        else if (r.isFloat())
            v = double(r.toFloat());
        else if (r.isFloat16())
            v = double(float(r.toFloat16()));
        else
            return double(readInteger(r));
        r.next();
        return v;
    }
    case FieldType::Boolean:
        return readBool(r);
    case FieldType::Date:
        if (const QDate d = parseDate(readText(r)); d.isValid())
            return d;
        malformed("date expected");
    case FieldType::Time:
        if (const QTime tm = parseTime(readText(r)); tm.isValid())
            return tm;
        malformed("time expected");
    case FieldType::TimeStamp:
        if (const QDateTime dt = parseTimeStamp(readText(r)); dt.isValid())
            return dt;
        malformed("timestamp expected");
    case FieldType::Blob:
        return readBytes(r);
    }
    malformed("unknown field type");
}

PacketField readField(QCborStreamReader &r)
{
    enter(r, r.isMap(), "field map expected");
    PacketField f;
    while (r.hasNext()) {
        const QString key = readText(r);
        if (key == QLatin1String("name"))
            f.name = readText(r);
        else if (key == QLatin1String("type"))
            f.type = fieldTypeFromName(readText(r));
        else if (key == QLatin1String("size"))
            f.size = int(std::clamp<qint64>(readInteger(r), 0, INT32_MAX));
        else if (key == QLatin1String("required"))
            f.required = readBool(r);
        else if (key == QLatin1String("table"))
            f.table = readTextOrNull(r);
        else
            r.next();
    }
    leave(r);
    return f;
}

void readRows(QCborStreamReader &r, Packet &p, const std::vector<FieldType> &types)
{
    enter(r, r.isArray(), "row list expected");
    const qsizetype nf = qsizetype(types.size());
    while (r.hasNext()) {
        enter(r, r.isArray(), "row expected");
        QList<QVariant> row(nf);
        qsizetype i = 0;
        for (; r.hasNext() && i < nf; ++i)
            row[i] = readCell(r, types[size_t(i)]);
        while (r.hasNext())
            r.next();
        leave(r);
        p.rows.push_back(std::move(row));
    }
    leave(r);
}

} // namespace

Packet decodePacket(QCborStreamReader &r)
{
    Packet p;
    enter(r, r.isMap(), "packet map expected");
    std::vector<FieldType> types;
    bool haveFields = false;
    while (r.hasNext()) {
        const QString key = readText(r);
        if (key == QLatin1String("table")) {
            p.table = readTextOrNull(r);
        } else if (key == QLatin1String("keys")) {
            enter(r, r.isArray(), "key list expected");
            while (r.hasNext())
                p.keys << readText(r);
            leave(r);
        } else if (key == QLatin1String("fields")) {
            enter(r, r.isArray(), "field list expected");
            while (r.hasNext())
                p.fields << readField(r);
            leave(r);
            for (const PacketField &f : p.fields)
                types.push_back(f.type);
            haveFields = true;
        } else if (key == QLatin1String("rows")) {
            if (!haveFields)
                malformed("rows before fields");
            readRows(r, p, types);
        } else {
            r.next();
        }
    }
    leave(r);
    return p;
}

Packet decodePacket(const QByteArray &cbor)
{
    QCborStreamReader r(cbor);
    Packet p = decodePacket(r);
    checkReader(r);
    return p;
}

// ---------------------------------------------------------------- encoding

namespace {

// CBOR heads straight into a byte array: QCborStreamWriter goes through a
// QIODevice per item, which costs more than the items on a large page.
void head(QByteArray &out, quint8 major, quint64 n)
{
    const char m = char(major << 5);
    if (n < 24) {
        out += char(m | char(n));
    } else if (n <= 0xff) {
        out += char(m | 24);
        out += char(n);
    } else if (n <= 0xffff) {
        out += char(m | 25);
        const quint16 be = qToBigEndian(quint16(n));
        out.append(reinterpret_cast<const char *>(&be), 2);
    } else if (n <= 0xffffffffu) {
        out += char(m | 26);
        const quint32 be = qToBigEndian(quint32(n));
        out.append(reinterpret_cast<const char *>(&be), 4);
    } else {
        out += char(m | 27);
        const quint64 be = qToBigEndian(n);
        out.append(reinterpret_cast<const char *>(&be), 8);
    }
}

void putText(QByteArray &out, QStringView s)
{
    const QByteArray u = s.toUtf8();
    head(out, 3, quint64(u.size()));
    out += u;
}

void putInteger(QByteArray &out, qint64 v)
{
    if (v >= 0)
        head(out, 0, quint64(v));
    else
        head(out, 1, quint64(-1 - v));
}

void putDouble(QByteArray &out, double v)
{
    out += char(0xfb);
    const quint64 be = qToBigEndian(qFromUnaligned<quint64>(&v));
    out.append(reinterpret_cast<const char *>(&be), 8);
}

} // namespace

void PacketWriter::begin(const QString &table, const QStringList &keys, const QList<PacketField> &fields)
{
    FFieldCount = int(fields.size());
    head(FOut, 5, 4);
    putText(FOut, u"table");
    putText(FOut, table);
    putText(FOut, u"keys");
    head(FOut, 4, quint64(keys.size()));
    for (const QString &k : keys)
        putText(FOut, k);
    putText(FOut, u"fields");
    head(FOut, 4, quint64(fields.size()));
    for (const PacketField &f : fields) {
        head(FOut, 5, 5);
        putText(FOut, u"name");
        putText(FOut, f.name);
        putText(FOut, u"type");
        putText(FOut, fieldTypeName(f.type));
        putText(FOut, u"size");
        putInteger(FOut, f.size);
        putText(FOut, u"required");
        FOut += char(f.required ? 0xf5 : 0xf4);
        putText(FOut, u"table");
        putText(FOut, f.table);
    }
    putText(FOut, u"rows");
    FOut += char(0x9f); // rows: indefinite length, closed by end()
}

void PacketWriter::beginRow()
{
    head(FOut, 4, quint64(FFieldCount));
}

void PacketWriter::value(const QVariant &v, FieldType t)
{
    if (v.isNull() || !v.isValid()) {
        FOut += char(0xf6);
        return;
    }
    switch (t) {
    case FieldType::String:
    case FieldType::Memo:
        putText(FOut, v.toString());
        return;
    case FieldType::Integer:
    case FieldType::LargeInt:
        putInteger(FOut, v.toLongLong());
        return;
    case FieldType::Float:
    case FieldType::BCD:
        putDouble(FOut, v.toDouble());
        return;
    case FieldType::Boolean:
        FOut += char(v.toBool() ? 0xf5 : 0xf4);
        return;
    case FieldType::Blob: {
        const QByteArray b = v.toByteArray();
        head(FOut, 2, quint64(b.size()));
        FOut += b;
        return;
    }
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::TimeStamp:
        putText(FOut, encodeValue(v, t).toString());
        return;
    }
}

void PacketWriter::end()
{
    FOut += char(0xff);
}

// ---------------------------------------------------------------- replies

QByteArray encodeReply(const QList<Param> &params, const Param *result)
{
    QByteArray out;
    head(out, 5, result ? 2 : 1);
    putText(out, u"params");
    head(out, 4, quint64(params.size()));
    for (const Param &p : params)
        out += encodeParam(p.type == 'y' ? Param{'y', QVariant()} : p).toCbor();
    if (result) {
        putText(out, u"result");
        if (result->type == 'R') {
            head(out, 4, 2);
            putText(out, u"p");
            out += result->value.toByteArray();
        } else {
            out += encodeParam(*result).toCbor();
        }
    }
    return out;
}

void decodeReply(const QByteArray &body, QList<Param> &params, Param *result, Packet *packet)
{
    QCborStreamReader r(body);
    bool haveResult = false;
    const auto param = [&] {
        const QCborValue v = QCborValue::fromCbor(r);
        checkReader(r);
        try {
            return decodeParam(v);
        } catch (const MalformedData &) {
            throw;
        } catch (const std::runtime_error &e) {
            throw MalformedData(e.what());
        }
    };
    enter(r, r.isMap(), "reply map expected");
    while (r.hasNext()) {
        const QString key = readText(r);
        if (key == QLatin1String("params")) {
            enter(r, r.isArray(), "parameter list expected");
            for (qsizetype i = 0; r.hasNext(); ++i) {
                const Param p = param();
                if (i < params.size())
                    params[i] = p;
            }
            leave(r);
        } else if (key == QLatin1String("result") && packet) {
            enter(r, r.isArray(), "result expected");
            if (!r.hasNext() || readText(r) != QLatin1String("p") || !r.hasNext())
                malformed("packet result expected");
            *packet = decodePacket(r);
            leave(r);
            haveResult = true;
            if (result)
                *result = Param{'p', QVariant()};
        } else if (key == QLatin1String("result")) {
            const Param p = param();
            if (result)
                *result = p;
            haveResult = true;
        } else {
            r.next();
        }
    }
    leave(r);
    checkReader(r);
    if (result && !haveResult)
        *result = Param{result->type, QVariant()};
}

QByteArray gzipCompress(const QByteArray &data)
{
    z_stream zs{};
    if (deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    QByteArray out;
    out.resize(qsizetype(deflateBound(&zs, uLong(data.size()))) + 32);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    const qsizetype produced = qsizetype(zs.total_out);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END)
        throw std::runtime_error("gzip compression failed");
    out.resize(produced);
    return out;
}

QByteArray gzipDecompress(const QByteArray &data, qsizetype maxSize)
{
    z_stream zs{};
    if (inflateInit2(&zs, 15 + 32) != Z_OK)
        throw std::runtime_error("inflateInit2 failed");
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = uInt(data.size());
    QByteArray out;
    char buf[65536];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        zs.next_out = reinterpret_cast<Bytef *>(buf);
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&zs);
            throw std::runtime_error("corrupt gzip body");
        }
        out.append(buf, qsizetype(sizeof buf - zs.avail_out));
        if (out.size() > maxSize) {
            inflateEnd(&zs);
            throw std::runtime_error("gzip body too large");
        }
        if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) {
            inflateEnd(&zs);
            throw std::runtime_error("truncated gzip body");
        }
    }
    inflateEnd(&zs);
    return out;
}

} // namespace wire
