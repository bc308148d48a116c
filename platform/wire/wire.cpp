/*
 * Turns values, parameters, row packets and whole replies into CBOR and back, and packs bodies
 * with gzip. Single values and parameters go through Qt's CBOR value classes, while packets are
 * written and read directly as bytes. On the writing side begin comes first, then beginRow and one
 * cell per field for each row, then end; encodePacketReplyHead makes the bytes that stand before
 * such a packet. On the reading side ReplyReader takes a reply in pieces through feed, and finish
 * must follow the last piece. decodeReply and decodePacket do both for a body that is already
 * complete.
 */
#include "wire.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <zlib.h>

namespace wire {

namespace {
struct TypeName {
    FieldType type;
    const char *name;
};
// The words are part of the wire format and are looked up in both directions, so a changed word is
// no longer understood by the other end. A FieldType without a row here would go out as "string",
// and its cells would be read back as text.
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

// The comparison is case-sensitive and an unknown name falls back to String, so "Integer" is read
// as String.
FieldType fieldTypeFromName(const QString &name)
{
    for (const auto &tn : typeNames)
        if (name == QLatin1String(tn.name))
            return tn.type;
    return FieldType::String;
}

// Chooses the form by the type the variant holds, as no field type is passed with it. Dates and
// times are wrapped in a one-key map that names their kind, since bare text would look like any
// other string: 5 March 2024 becomes {"d": "2024-03-05"}.
QCborValue encodeStatementValue(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QCborValue(QCborValue::Null);
    QCborMap m;
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return v.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return v.toDouble();
    case QMetaType::QDate:
        m.insert(QStringLiteral("d"), v.toDate().toString(Qt::ISODate));
        return m;
    case QMetaType::QTime:
        m.insert(QStringLiteral("tm"), v.toTime().toString(Qt::ISODateWithMs));
        return m;
    case QMetaType::QDateTime:
        m.insert(QStringLiteral("ts"), v.toDateTime().toString(Qt::ISODateWithMs));
        return m;
    case QMetaType::QByteArray:
        return v.toByteArray();
    // Types without a case of their own travel as text; an unsigned 64-bit 42 arrives as "42".
    default:
        return v.toString();
    }
}

// The values keep their order in the array under the key "a", and the whole list counts as one
// parameter.
Param statementArgs(const QVariantList &args)
{
    QCborArray a;
    for (const QVariant &v : args)
        a.append(encodeStatementValue(v));
    QCborMap m;
    m.insert(QStringLiteral("a"), a);
    return Param::packet(m);
}

// Writes a parameter as an array of type letter and value, the shape decodeParam checks for: an
// 'i' holding 5 becomes ["i", 5]. The result type 'R' has no case here, because encodeReply deals
// with it before calling this.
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
        // A null variant is sent as null, so that it stays apart from an empty byte array.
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
    // at() gives an undefined value for a missing item, so the first item can be read before the
    // size is checked.
    const QString t = a.at(0).toString();
    if (a.size() != 2 || t.size() != 1)
        throw std::runtime_error("malformed parameter");
    const QCborValue x = a.at(1);
    Param p;
    p.type = t.at(0).toLatin1();
    switch (p.type) {
    case 's':
        // A null is accepted too and becomes a null QString.
        if (!x.isString() && !x.isNull())
            throw std::runtime_error("string parameter expected");
        p.value = x.toString();
        break;
    case 'i':
        // Refuses what a cast would cut off: 2147483648 fits a 64-bit parameter but not this one.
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

// Unlike encodeStatementValue, this leaves no mark of the kind of value, so the reader must know
// the field type: a Date and a String with the same text look alike on the wire.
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
        // The milliseconds are written even when they are zero: 08:05 goes out as "08:05:00.000",
        // a length parseTime accepts.
        return v.toTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    case FieldType::TimeStamp:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    case FieldType::Blob:
        return v.toByteArray();
    }
    return v.toString();
}

// Undoes encodeValue when given the same field type. A date or time that does not parse comes back
// as an invalid value, not as an exception, whereas readCell refuses it.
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
        // A whole number may stand as a CBOR integer in a Float field; 3 then becomes 3.0.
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
        // at() needs an index inside the text, so callers check the length before they come here.
        const char16_t c = s.at(pos + i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

} // namespace

// The length and the dashes are checked first, which keeps digits inside the text. The calendar
// check is left to QDate: "2024-02-30" has the right shape and still comes back invalid.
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
    // Nine characters would be a point with no digit after it, so the accepted lengths are 8, 10,
    // 11 and 12.
    if (n < 8 || n == 9 || n > 12 || s.at(2) != u':' || s.at(5) != u':' || (n > 8 && s.at(8) != u'.'))
        return QTime();
    int ms = 0;
    // Missing places count as zeros, which scales a short fraction: for "12:30:05.7" ms goes 7,
    // 70, 700.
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
    // Everything after the separator goes to parseTime, which has no place for a zone, so a suffix
    // such as "Z" makes the whole timestamp invalid.
    const QTime t = parseTime(s.sliced(11));
    return d.isValid() && t.isValid() ? QDateTime(d, t) : QDateTime();
}

// ---------------------------------------------------------------- packets

// Replies and packets are read straight from the bytes: a row at a time as
// they arrive, with no CBOR value tree. A step that runs out of bytes throws
// NeedMore and is tried again, from where it began, with more.
namespace {

[[noreturn]] void malformed(const char *what)
{
    throw MalformedData(std::string("malformed data: ") + what);
}

struct NeedMore {
    const uchar *until; // the bytes known to be needed end here
};

struct Cursor {
    const uchar *p;
    const uchar *end;

    void need(quint64 n) const
    {
        // The exact end is reported so that feed can wait for it. A length above INT32_MAX asks
        // for just one byte more than there is, because p + n could lie beyond what a pointer can
        // hold.
        if (quint64(end - p) < n)
            throw NeedMore{n > quint64(INT32_MAX) ? end + 1 : p + n};
    }
    uchar peek() const
    {
        need(1);
        return *p;
    }
    bool atBreak() const { return peek() == 0xff; }
};

struct Head {
    int major;
    int info;
    quint64 value;
    bool indefinite; // for major 7: a break
};

// Reads an item's first byte and the length or number behind it. The top three bits are the major
// type, the low five either the value itself or the size of what follows: 19 01 F4 gives major 0,
// info 25, two extra bytes and the value 500. Info 31 means indefinite length, which integers and
// tags (majors 0, 1 and 6) cannot have.
Head readHead(Cursor &c)
{
    const uchar b = c.peek();
    Head h{b >> 5, b & 0x1f, 0, false};
    int extra = 0;
    if (h.info < 24)
        h.value = quint64(h.info);
    else if (h.info <= 27)
        extra = 1 << (h.info - 24);
    else if (h.info == 31 && h.major != 0 && h.major != 1 && h.major != 6)
        h.indefinite = true;
    else
        malformed("invalid CBOR");
    // All extra bytes must be present before the loop reads them.
    c.need(quint64(1 + extra));
    for (int i = 1; i <= extra; ++i)
        h.value = h.value << 8 | c.p[i];
    c.p += 1 + extra;
    return h;
}

// The content of a definite or indefinite byte or text string.
QByteArrayView readChunks(Cursor &c, const Head &h, QByteArray &joined)
{
    // A definite string is returned as a view into the input, without a copy, so it is valid only
    // as long as those bytes are.
    if (!h.indefinite) {
        c.need(h.value);
        const QByteArrayView v(reinterpret_cast<const char *>(c.p), qsizetype(h.value));
        c.p += h.value;
        return v;
    }
    // The pieces of an indefinite string must themselves be definite and of the same major type.
    // The view returned at the end points into joined, which the caller must keep until it is done
    // with the view.
    while (!c.atBreak()) {
        const Head k = readHead(c);
        if (k.major != h.major || k.indefinite)
            malformed("invalid CBOR");
        c.need(k.value);
        joined.append(reinterpret_cast<const char *>(c.p), qsizetype(k.value));
        c.p += k.value;
    }
    ++c.p;
    return joined;
}

QString readText(Cursor &c)
{
    const Head h = readHead(c);
    if (h.major != 3)
        malformed("text expected");
    QByteArray joined;
    QString s = QString::fromUtf8(readChunks(c, h, joined));
    // Keeps an empty text from becoming a null string, which readTextOrNull returns for a CBOR
    // null.
    if (s.isNull())
        s = QLatin1String("");
    return s;
}

bool isNullItem(const Cursor &c)
{
    const uchar b = c.peek();
    // f6 is null and f7 is undefined; both count as no value.
    return b == 0xf6 || b == 0xf7;
}

QString readTextOrNull(Cursor &c)
{
    if (isNullItem(c)) {
        ++c.p;
        return QString();
    }
    return readText(c);
}

QByteArray readBytes(Cursor &c)
{
    const Head h = readHead(c);
    if (h.major != 2)
        malformed("byte string expected");
    QByteArray joined;
    const QByteArrayView v = readChunks(c, h, joined);
    // The view points into the input buffer, which may be gone after this feed, so its bytes are
    // copied out; joined already owns its own.
    return h.indefinite ? joined : v.toByteArray();
}

qint64 readInteger(Cursor &c)
{
    const Head h = readHead(c);
    // Values beyond INT64_MAX are refused for both signs. CBOR stores a negative number as -1 - n,
    // so 499 under major 1 is -500, and the largest n let through gives exactly INT64_MIN.
    if ((h.major != 0 && h.major != 1) || h.value > quint64(INT64_MAX))
        malformed("integer expected");
    return h.major == 0 ? qint64(h.value) : -1 - qint64(h.value);
}

bool readBool(Cursor &c)
{
    const uchar b = c.peek();
    if (b != 0xf4 && b != 0xf5)
        malformed("Boolean expected");
    ++c.p;
    return b == 0xf5;
}

double readNumber(Cursor &c)
{
    const uchar b = c.peek();
    // Only f9, fa and fb start a float, of 2, 4 or 8 bytes; anything else has to be an integer.
    if (b < 0xf9 || b > 0xfb)
        return double(readInteger(c));
    const Head h = readHead(c);
    if (h.info == 25) { // half precision
        // Five exponent bits and ten mantissa bits: 3C00 has exponent 15 and mantissa 0, so (0 +
        // 1024) * 2^(15 - 25) = 1. Exponent 0 holds the subnormals, without the added 1024, and
        // exponent 31 holds infinity and NaN.
        const int exp = int(h.value >> 10) & 0x1f, mant = int(h.value & 0x3ff);
        const double v = exp == 0    ? std::ldexp(mant, -24)
                         : exp == 31 ? (mant == 0 ? qInf() : qQNaN())
                                     : std::ldexp(mant + 1024, exp - 25);
        return h.value & 0x8000 ? -v : v;
    }
    if (h.info == 26) {
        const quint32 bits = quint32(h.value);
        float f;
        // readHead has already put the bytes together as a number in host order, so the bits can
        // be copied over without a swap.
        std::memcpy(&f, &bits, sizeof f);
        return double(f);
    }
    double d;
    std::memcpy(&d, &h.value, sizeof d);
    return d;
}

// Steps over one item with everything inside it, which keeps the cursor right after a key the
// reader does not know. Integers, simple values and floats are done once their head is read.
void skipItem(Cursor &c, int depth = 0)
{
    // Limits the recursion, since a nested array costs the input only one byte per level.
    if (depth > 512)
        malformed("nested too deeply");
    const Head h = readHead(c);
    switch (h.major) {
    case 2:
    case 3: {
        QByteArray joined;
        readChunks(c, h, joined);
        return;
    }
    case 4:
    case 5:
        if (h.indefinite) {
            while (!c.atBreak())
                skipItem(c, depth + 1);
            ++c.p;
        } else {
            // A map counts pairs: 3 keys make 6 items to skip.
            for (quint64 i = 0; i < h.value * (h.major == 5 ? 2 : 1); ++i)
                skipItem(c, depth + 1);
        }
        return;
    case 6:
        // A tag is followed by the one item it applies to.
        skipItem(c, depth + 1);
        return;
    case 7:
        // The loops over indefinite items consume their own breaks, so one met here belongs to
        // none of them.
        if (h.indefinite)
            malformed("unexpected break");
        return;
    }
}

// Where a reader stands in an array or map it has entered.
struct Container {
    bool indefinite = false;
    quint64 left = 0; // items (map: keys) still to read

    static Container enter(Cursor &c, int major, const char *what)
    {
        const Head h = readHead(c);
        if (h.major != major)
            malformed(what);
        return Container{h.indefinite, h.value};
    }
    // Whether another item follows; consumes the break at the end.
    bool next(Cursor &c)
    {
        if (indefinite) {
            if (!c.atBreak())
                return true;
            ++c.p;
            return false;
        }
        if (left == 0)
            return false;
        // The item counts as taken before it is read, so the caller must now read or skip it; in a
        // map that means the key and its value.
        --left;
        return true;
    }
};

// Decodes one cell by its column's type and accepts null whatever that type is. A value of the
// wrong kind is an error here, not converted.
QVariant readCell(Cursor &c, FieldType t)
{
    if (isNullItem(c)) {
        ++c.p;
        return QVariant();
    }
    switch (t) {
    case FieldType::String:
    case FieldType::Memo:
        return readText(c);
    case FieldType::Integer: {
        const qint64 v = readInteger(c);
        if (v < INT32_MIN || v > INT32_MAX)
            malformed("integer out of range");
        return int(v);
    }
    case FieldType::LargeInt:
        return readInteger(c);
    case FieldType::Float:
    case FieldType::BCD:
        return readNumber(c);
    case FieldType::Boolean:
        return readBool(c);
    case FieldType::Date:
        if (const QDate d = parseDate(readText(c)); d.isValid())
            return d;
        // malformed does not return, so a bad date cannot run on into the Time case.
        malformed("date expected");
    case FieldType::Time:
        if (const QTime tm = parseTime(readText(c)); tm.isValid())
            return tm;
        malformed("time expected");
    case FieldType::TimeStamp:
        if (const QDateTime dt = parseTimeStamp(readText(c)); dt.isValid())
            return dt;
        malformed("timestamp expected");
    case FieldType::Blob:
        return readBytes(c);
    }
    malformed("unknown field type");
}

// Keys may come in any order; unknown ones are skipped with their values, and a missing one leaves
// the member's default. A size outside 0 to INT32_MAX is moved to the nearer end, so -1 becomes 0.
PacketField readField(Cursor &c)
{
    Container m = Container::enter(c, 5, "field map expected");
    PacketField f;
    while (m.next(c)) {
        const QString key = readText(c);
        if (key == QLatin1String("name"))
            f.name = readText(c);
        else if (key == QLatin1String("type"))
            f.type = fieldTypeFromName(readText(c));
        else if (key == QLatin1String("size"))
            f.size = int(std::clamp<qint64>(readInteger(c), 0, INT32_MAX));
        else if (key == QLatin1String("required"))
            f.required = readBool(c);
        else if (key == QLatin1String("table"))
            f.table = readTextOrNull(c);
        else
            skipItem(c);
    }
    return f;
}

QList<QVariant> readRow(Cursor &c, const std::vector<FieldType> &types)
{
    Container a = Container::enter(c, 4, "row expected");
    const qsizetype nf = qsizetype(types.size());
    QList<QVariant> row(nf);
    // The index is tested before next, so a full row leaves the remaining count to the loop below:
    // with 3 fields and 5 cells, three are read and two skipped.
    for (qsizetype i = 0; i < nf && a.next(c); ++i)
        row[i] = readCell(c, types[size_t(i)]);
    while (a.next(c))
        skipItem(c);
    return row;
}

Param readParam(Cursor &c)
{
    const uchar *start = c.p;
    // Finds where the parameter ends, and throws NeedMore when it is not all there, so fromCbor
    // gets a complete item. The raw data is not copied, which works because it is decoded before
    // the input goes away.
    skipItem(c);
    const QCborValue v = QCborValue::fromCbor(
        QByteArray::fromRawData(reinterpret_cast<const char *>(start), qsizetype(c.p - start)));
    // Turns decodeParam's exception into MalformedData, the type the reader's other checks throw.
    try {
        return decodeParam(v);
    } catch (const std::runtime_error &e) {
        throw MalformedData(e.what());
    }
}

} // namespace

// Reads a reply as a chain of steps, each of which can be repeated. ReplyStart leads to
// ReplyEntry, which handles one key at a time; a packet result goes on through PacketStart,
// PacketEntry and one Row step per row, and ResultEnd returns to ReplyEntry. A step changes
// nothing outside at until its bytes are complete, so run can put at back and try the step again.
struct ReplyReader::Impl {
    enum class Step { ReplyStart, ReplyEntry, PacketStart, PacketEntry, Row, ResultEnd, Done };
    // What a step that ran out of bytes puts back.
    struct Position {
        Step step = Step::ReplyStart;
        // The counters are restored along with the step, because next may have lowered them before
        // the bytes ran out.
        Container reply, result, packet, rows;
    };

    QList<Param> *params = nullptr;
    Param *result = nullptr;
    Packet *packet = nullptr;
    bool bare = false; // a packet alone, not inside a reply
    // Lets finish tell a reply that had no result entry.
    bool haveResult = false;
    bool haveFields = false;
    // The column types in field order, by which each row is decoded; without them rows cannot be
    // read, hence the check of haveFields.
    std::vector<FieldType> types;
    Position at;
    QByteArray pending;   // bytes of a step still incomplete
    qsizetype wanted = 0; // how many the step needs at least

    // Runs every step that the bytes complete; returns the bytes used.
    qsizetype run(const uchar *begin, const uchar *end)
    {
        Cursor c{begin, end};
        while (at.step != Step::Done) {
            const Position saved = at;
            const uchar *from = c.p;
            try {
                step(c);
            } catch (const NeedMore &m) {
                at = saved;
                // Counted from the start of the failed step, which is also where the bytes kept by
                // feed begin.
                wanted = m.until - from;
                return from - begin;
            }
        }
        return end - begin; // anything after the reply is ignored
    }

    void step(Cursor &c)
    {
        switch (at.step) {
        case Step::ReplyStart:
            at.reply = Container::enter(c, 5, "reply map expected");
            at.step = Step::ReplyEntry;
            return;
        case Step::ReplyEntry: {
            if (!at.reply.next(c)) {
                at.step = Step::Done;
                return;
            }
            const QString key = readText(c);
            if (key == QLatin1String("params")) {
                Container a = Container::enter(c, 4, "parameter list expected");
                QList<Param> got;
                while (a.next(c))
                    got << readParam(c);
                // Fills only the parameters the caller passed: further ones are dropped, and those
                // the reply leaves out keep their value.
                for (qsizetype i = 0; i < got.size() && i < params->size(); ++i)
                    (*params)[i] = got[i];
            } else if (key == QLatin1String("result") && packet) {
                // The result is the array ["p", packet]. Only its type letter is read here, so
                // that the rows can be taken one at a time without waiting for the whole result.
                at.result = Container::enter(c, 4, "result expected");
                if (!at.result.next(c) || readText(c) != QLatin1String("p") || !at.result.next(c))
                    malformed("packet result expected");
                at.step = Step::PacketStart;
            } else if (key == QLatin1String("result")) {
                const Param p = readParam(c);
                if (result)
                    *result = p;
                haveResult = true;
            } else {
                skipItem(c);
            }
            return;
        }
        case Step::PacketStart:
            at.packet = Container::enter(c, 5, "packet map expected");
            at.step = Step::PacketEntry;
            return;
        case Step::PacketEntry: {
            if (!at.packet.next(c)) {
                // A bare packet is finished here, while one inside a reply still has its array to
                // close.
                at.step = bare ? Step::Done : Step::ResultEnd;
                return;
            }
            const QString key = readText(c);
            if (key == QLatin1String("table")) {
                packet->table = readTextOrNull(c);
            } else if (key == QLatin1String("keys")) {
                Container a = Container::enter(c, 4, "key list expected");
                // Collected in a local list because a step that runs out of bytes starts again:
                // keys added straight to the packet would then be there twice. The fields below
                // are gathered in the same way.
                QStringList keys;
                while (a.next(c))
                    keys << readText(c);
                packet->keys = keys;
            } else if (key == QLatin1String("fields")) {
                Container a = Container::enter(c, 4, "field list expected");
                QList<PacketField> fields;
                while (a.next(c))
                    fields << readField(c);
                packet->fields = fields;
                types.clear();
                for (const PacketField &f : fields)
                    types.push_back(f.type);
                haveFields = true;
            } else if (key == QLatin1String("rows")) {
                if (!haveFields)
                    malformed("rows before fields");
                at.rows = Container::enter(c, 4, "row list expected");
                at.step = Step::Row;
            } else {
                skipItem(c);
            }
            return;
        }
        case Step::Row:
            if (!at.rows.next(c)) {
                at.step = Step::PacketEntry;
                return;
            }
            if (c.peek() >> 5 == 3) // the server's error instead of a row
                throw RemoteError(readText(c).toStdString());
            // Added only when the row is complete, so a repeated step cannot add it twice. Rows
            // read before an error text stay in the packet.
            packet->rows.push_back(readRow(c, types));
            return;
        case Step::ResultEnd:
            while (at.result.next(c))
                skipItem(c);
            haveResult = true;
            // The rows are already in packet, so the result parameter itself gets only the type
            // 'p' and a null value.
            if (result)
                *result = Param{'p', QVariant()};
            at.step = Step::ReplyEntry;
            return;
        case Step::Done:
            return;
        }
    }
};

ReplyReader::ReplyReader(QList<Param> &params, Param *result, Packet *packet) : d(std::make_unique<Impl>())
{
    // Only the addresses are kept, so the caller's objects must outlive the reader. result and
    // packet may be null; without a packet, the result is read as an ordinary parameter.
    d->params = &params;
    d->result = result;
    d->packet = packet;
}

ReplyReader::~ReplyReader() = default;

void ReplyReader::feed(const char *data, qsizetype size)
{
    const auto *bytes = reinterpret_cast<const uchar *>(data);
    if (d->pending.isEmpty()) {
        // Most bytes are read where they arrive; only an unfinished step's are kept.
        const qsizetype used = d->run(bytes, bytes + size);
        // Copies what the unfinished step has so far, so the caller may reuse its buffer after the
        // call.
        d->pending.append(data + used, size - used);
        return;
    }
    d->pending.append(data, size);
    // An earlier try would stop at the same place. For a 1 MB blob arriving in 16 KB pieces,
    // wanted reaches to the blob's end once its head is read, so the step is not repeated at each
    // piece.
    if (d->pending.size() < d->wanted)
        return; // a long text or blob still coming
    const auto *p = reinterpret_cast<const uchar *>(d->pending.constData());
    // run has returned before remove changes the buffer that p points into; the start of the
    // unfinished step then moves to the front.
    d->pending.remove(0, d->run(p, p + d->pending.size()));
}

// Must follow the last feed, because only here does a cut-off reply show. When the reply had no
// result entry, the result keeps its type and gets a null value.
void ReplyReader::finish()
{
    if (d->at.step != Impl::Step::Done)
        malformed("truncated");
    if (d->result && !d->haveResult)
        *d->result = Param{d->result->type, QVariant()};
}

// Starts the reader at the packet map, past the reply that would surround it, so the parameter
// list is only a placeholder.
Packet decodePacket(const QByteArray &cbor)
{
    Packet p;
    QList<Param> none;
    ReplyReader r(none, nullptr, &p);
    r.d->bare = true;
    r.d->at.step = ReplyReader::Impl::Step::PacketStart;
    r.feed(cbor.constData(), cbor.size());
    r.finish();
    return p;
}

void decodeReply(const QByteArray &body, QList<Param> &params, Param *result, Packet *packet)
{
    ReplyReader r(params, result, packet);
    r.feed(body.constData(), body.size());
    r.finish();
}

// ---------------------------------------------------------------- encoding

namespace {

// CBOR heads straight into a byte array: QCborStreamWriter goes through a
// QIODevice per item, which costs more than the items on a large page.
void head(QByteArray &out, quint8 major, quint64 n)
{
    const char m = char(major << 5);
    // Takes the shortest form that holds n: below 24 it fits into the first byte, while an array
    // head (major 4) for 300 becomes 99 01 2C.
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
    // Most texts are ASCII: written in place, without a UTF-8 copy.
    const qsizetype n = s.size();
    const char16_t *in = s.utf16();
    qsizetype ascii = 0;
    while (ascii < n && in[ascii] < 0x80)
        ++ascii;
    if (ascii < n) {
        // The head counts UTF-8 bytes, not characters, so the length is known only after the
        // conversion: "é" is one character and two bytes.
        const QByteArray u = s.toUtf8();
        head(out, 3, quint64(u.size()));
        out += u;
        return;
    }
    head(out, 3, quint64(n));
    const qsizetype at = out.size();
    out.resize(at + n);
    char *dst = out.data() + at;
    for (qsizetype i = 0; i < n; ++i)
        dst[i] = char(in[i]);
}

// Negative numbers are stored as -1 - v, which cannot overflow: -500 becomes 499 and INT64_MIN
// becomes INT64_MAX.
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
    // Takes the double's bits as an integer so that they can be put into big-endian order.
    const quint64 be = qToBigEndian(qFromUnaligned<quint64>(&v));
    out.append(reinterpret_cast<const char *>(&be), 8);
}

// Fills the places from the right, with leading zeros, and moves p past them: 7 in three places
// gives "007". Digits that do not fit are lost, which is why putDateTime checks the year first.
void putDigits(char *&p, int v, int n)
{
    for (int i = n - 1; i >= 0; --i, v /= 10)
        p[i] = char('0' + v % 10);
    p += n;
}

// Dates and times in the wire's form, written by hand: formatting with a
// pattern costs more than the rest of a row. False for what this does not
// cover (invalid values, years outside 0-9999).
bool putDateTime(QByteArray &out, const QVariant &v, FieldType t)
{
    QDate d;
    QTime tm;
    if (t == FieldType::Date) {
        d = v.toDate();
    } else if (t == FieldType::Time) {
        tm = v.toTime();
    } else {
        const QDateTime dt = v.toDateTime();
        d = dt.date();
        tm = dt.time();
    }
    const bool hasDate = t != FieldType::Time, hasTime = t != FieldType::Date;
    // Nothing has been added to out yet, so after false the caller can still write the value
    // another way.
    if ((hasDate && (!d.isValid() || d.year() < 0 || d.year() > 9999)) || (hasTime && !tm.isValid()))
        return false;
    // Room for the longest form, such as "2024-03-05T08:05:00.000"; a date alone takes 10
    // characters and a time 12.
    char buf[23];
    char *p = buf;
    if (hasDate) {
        putDigits(p, d.year(), 4);
        *p++ = '-';
        putDigits(p, d.month(), 2);
        *p++ = '-';
        putDigits(p, d.day(), 2);
        if (hasTime)
            *p++ = 'T';
    }
    if (hasTime) {
        putDigits(p, tm.hour(), 2);
        *p++ = ':';
        putDigits(p, tm.minute(), 2);
        *p++ = ':';
        putDigits(p, tm.second(), 2);
        *p++ = '.';
        putDigits(p, tm.msec(), 3);
    }
    head(out, 3, quint64(p - buf));
    out.append(buf, p - buf);
    return true;
}

} // namespace

// Writes a map of four keys and leaves it open inside the rows. The fields have to stand before
// the rows, which the reader cannot decode without their types, and the rows come last because end
// closes nothing but their list.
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
        // The count must match the keys written below, or the reader would take the bytes that
        // follow for the wrong item.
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

// Announces as many cells as begin was given fields, so exactly that many calls of value or utf8
// must follow before the next row.
void PacketWriter::beginRow()
{
    head(FOut, 4, quint64(FFieldCount));
}

// t must be the type that begin announced for this column, since the cell itself carries no field
// type and readCell goes by the announced one.
void PacketWriter::value(const QVariant &v, FieldType t)
{
    if (v.isNull() || !v.isValid()) {
        FOut += char(0xf6);
        return;
    }
    switch (t) {
    case FieldType::String:
    case FieldType::Memo:
        if (v.metaType() == QMetaType::fromType<QString>())
            putText(FOut, *static_cast<const QString *>(v.constData())); // no copy
        else
            putText(FOut, v.toString());
        return;
    case FieldType::Integer:
    case FieldType::LargeInt:
        // A variant that holds exactly this type is read in place; others go through the variant's
        // own conversion.
        if (v.metaType() == QMetaType::fromType<int>())
            putInteger(FOut, *static_cast<const int *>(v.constData()));
        else if (v.metaType() == QMetaType::fromType<qlonglong>())
            putInteger(FOut, *static_cast<const qlonglong *>(v.constData()));
        else
            putInteger(FOut, v.toLongLong());
        return;
    case FieldType::Float:
    case FieldType::BCD:
        if (v.metaType() == QMetaType::fromType<double>())
            putDouble(FOut, *static_cast<const double *>(v.constData()));
        else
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
        if (!putDateTime(FOut, v, t))
            putText(FOut, encodeValue(v, t).toString());
        return;
    }
}

// Stands in for value when the text is UTF-8 already: the bytes go out as they are, and size
// counts bytes, not characters.
void PacketWriter::utf8(const char *text, qsizetype size)
{
    head(FOut, 3, quint64(size));
    FOut.append(text, size);
}

// The break closes the row list. The map around it was given a fixed count and needs no end of its
// own.
void PacketWriter::end()
{
    FOut += char(0xff);
}

// Puts a text where the next row would start, which the reader knows by its major type and throws
// as RemoteError. It therefore belongs between rows, not inside one.
void PacketWriter::fail(const QString &message)
{
    putText(FOut, message);
}

// ---------------------------------------------------------------- replies

QByteArray encodeReply(const QList<Param> &params, const Param *result)
{
    QByteArray out;
    head(out, 5, result ? 2 : 1);
    putText(out, u"params");
    head(out, 4, quint64(params.size()));
    // Byte parameters go back as null whatever they hold, so their contents are not sent in the
    // reply.
    for (const Param &p : params)
        out += encodeParam(p.type == 'y' ? Param{'y', QVariant()} : p).toCbor();
    if (result) {
        putText(out, u"result");
        // 'R' marks a result that is already an encoded packet: its bytes go in as they stand,
        // behind the letter "p" that the reader expects.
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

// Makes the start of a reply whose packet is written afterwards. It ends with an array head for
// two items of which only "p" is there, so the packet's bytes must follow directly.
QByteArray encodePacketReplyHead(const QList<Param> &params)
{
    QByteArray out = encodeReply(params, nullptr);
    // Without a result, encodeReply began with a1, a map of one entry; a2 is also a single byte,
    // so it can be replaced in place.
    out[0] = char(0xa2); // the map gets a second entry: the result
    putText(out, u"result");
    head(out, 4, 2);
    putText(out, u"p");
    return out;
}

QByteArray gzipCompress(const QByteArray &data)
{
    z_stream zs{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    if (deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    QByteArray out;
    // The single deflate call below has to finish the stream, so the buffer is sized by zlib's
    // upper bound for this input.
    out.resize(qsizetype(deflateBound(&zs, uLong(data.size()))) + 32);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    const qsizetype produced = qsizetype(zs.total_out);
    // Comes before the check of rc so that zlib's state is freed on failure too.
    deflateEnd(&zs);
    if (rc != Z_STREAM_END)
        throw std::runtime_error("gzip compression failed");
    out.resize(produced);
    return out;
}

QByteArray gzipDecompress(const QByteArray &data, qsizetype maxSize)
{
    z_stream zs{};
    // Adding 32 to the window bits lets zlib tell a gzip header from a zlib one by itself.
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
        // Checked after each round, so the output passes maxSize by no more than one buffer: with
        // a limit of 100000, a second full round makes 131072 bytes and throws.
        if (out.size() > maxSize) {
            inflateEnd(&zs);
            throw std::runtime_error("gzip body too large");
        }
        // With no input left and room still in the buffer, inflate has nothing more to give, so
        // the stream was cut off. A full buffer may have output waiting behind it and gets another
        // round.
        if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) {
            inflateEnd(&zs);
            throw std::runtime_error("truncated gzip body");
        }
    }
    inflateEnd(&zs);
    return out;
}

struct GzipStream::Impl {
    z_stream zs{};
    bool ended = false;
};

GzipStream::GzipStream() : d(std::make_unique<Impl>())
{
    if (deflateInit2(&d->zs, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
}

// Frees zlib's state, also for a stream dropped before its last piece.
GzipStream::~GzipStream()
{
    deflateEnd(&d->zs);
}

// The pieces returned form one gzip stream and must be sent in the order of the calls. Each is
// flushed, so the receiver can unpack it without waiting for the next. Only a call with last set
// writes the trailer; it may carry no data, and further calls throw.
QByteArray GzipStream::compress(const char *data, qsizetype size, bool last)
{
    if (d->ended)
        throw std::logic_error("gzip stream already ended");
    z_stream &zs = d->zs;
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    zs.avail_in = uInt(size);
    QByteArray out;
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    int rc;
    // A filled buffer means that more output may be waiting, so deflate is called again; the last
    // piece goes on until zlib reports the end of the stream.
    do {
        const qsizetype at = out.size();
        out.resize(at + qsizetype(deflateBound(&zs, zs.avail_in)) + 64);
        zs.next_out = reinterpret_cast<Bytef *>(out.data() + at);
        zs.avail_out = uInt(out.size() - at);
        rc = deflate(&zs, flush);
        // Cuts the added room back to the bytes deflate wrote, so the next round continues right
        // behind them.
        out.resize(out.size() - qsizetype(zs.avail_out));
        if (rc == Z_STREAM_ERROR)
            throw std::runtime_error("gzip compression failed");
    } while (last ? rc != Z_STREAM_END : zs.avail_out == 0);
    d->ended = last;
    return out;
}

} // namespace wire
