#include "wire.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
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
        return QDate::fromString(v.toString(), Qt::ISODate);
    case FieldType::Time:
        return QTime::fromString(v.toString(), QStringLiteral("HH:mm:ss.zzz"));
    case FieldType::TimeStamp:
        return QDateTime::fromString(v.toString(), QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    case FieldType::Blob:
        return v.toByteArray();
    }
    return v.toVariant();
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
