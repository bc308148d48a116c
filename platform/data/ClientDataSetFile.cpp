// Data packet files: the XML data packet and the binary packet (the link's
// own CBOR encoding of a packet, as Data() gives it and SetData reads it).
#include "ClientDataSet.h"

#include <QCborArray>
#include <QCborValue>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// These three formats serve both xmlText and xmlValue, so a change affects reading as well as
// writing. Milliseconds follow the seconds without a separator: 14:05:09.007 becomes
// "14:05:09007".
const QString DateFormat = QStringLiteral("yyyyMMdd");
const QString TimeFormat = QStringLiteral("HH:mm:sszzz");
const QString DateTimeFormat = QStringLiteral("yyyyMMdd'T'HH:mm:sszzz");

// Ties a field type to its "fieldtype" attribute and, where that is not enough, to its SUBTYPE.
// Memo and Blob share "bin.hex" and differ in the subtype alone. A null subtype is not written,
// and is not checked on reading.
struct XmlType {
    FieldType type;
    const char *name;
    const char *subtype;
};
// String has to stay first, because xmlTypeOf falls back to the first entry for a type that is not
// in the table.
const XmlType XmlTypes[] = {
    {FieldType::String, "string", nullptr},      {FieldType::Memo, "bin.hex", "Text"},
    {FieldType::Integer, "i4", nullptr},         {FieldType::LargeInt, "i8", nullptr},
    {FieldType::Float, "r8", nullptr},           {FieldType::BCD, "fixed", nullptr},
    {FieldType::Date, "date", nullptr},          {FieldType::Time, "time", nullptr},
    {FieldType::TimeStamp, "dateTime", nullptr}, {FieldType::Boolean, "boolean", nullptr},
    {FieldType::Blob, "bin.hex", "Binary"},
};

const XmlType &xmlTypeOf(FieldType t)
{
    for (const XmlType &x : XmlTypes)
        if (x.type == t)
            return x;
    return XmlTypes[0];
}

// An XML 1.0 name as an attribute needs it (no colon: no namespaces here).
bool validXmlName(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        const bool start = c.isLetter() || c == u'_';
        const bool inner =
            start || c.isDigit() || c == u'-' || c == u'.' || c.category() == QChar::Mark_NonSpacing;
        // The first character has a narrower rule than the rest: "A1" and "_A" pass, while "1A",
        // "-A" and "A B" do not. Characters are tested as single UTF-16 units, so one that needs a
        // surrogate pair is refused.
        if (i == 0 ? !start : !inner)
            return false;
    }
    return true;
}

QString xmlText(const QVariant &v, FieldType t)
{
    switch (t) {
    case FieldType::Float:
    case FieldType::BCD:
        // The shortest form that reads back as the same double, so 0.1 is written as "0.1" and
        // survives a save and a load unchanged.
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case FieldType::Integer:
    case FieldType::LargeInt:
        return QString::number(v.toLongLong());
    case FieldType::Boolean:
        return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case FieldType::Date:
        return v.toDate().toString(DateFormat);
    case FieldType::Time:
        return v.toTime().toString(TimeFormat);
    case FieldType::TimeStamp:
        return v.toDateTime().toString(DateTimeFormat);
    case FieldType::Blob:
        return QString::fromLatin1(v.toByteArray().toHex());
    case FieldType::String:
    case FieldType::Memo:
        // A memo is written as plain text although its type name is "bin.hex". Only Blob values
        // are turned into hex digits, and xmlValue makes the same distinction.
        break;
    }
    return v.toString();
}

// The inverse of xmlText. A failed conversion is reported through ok rather than thrown, so that
// readXmlPacket can name the field in its message. Text and blob values leave ok true.
QVariant xmlValue(const QString &s, FieldType t, bool *ok)
{
    *ok = true;
    switch (t) {
    case FieldType::Float:
    case FieldType::BCD:
        return s.toDouble(ok);
    case FieldType::Integer:
        return s.toInt(ok);
    case FieldType::LargeInt:
        return s.toLongLong(ok);
    case FieldType::Boolean:
        *ok = s == QLatin1String("TRUE") || s == QLatin1String("FALSE");
        // The spelling is exact: "TRUE" gives true and "FALSE" gives false, while "true" or "1"
        // sets ok to false and the packet is refused.
        return s == QLatin1String("TRUE");
    case FieldType::Date: {
        const QDate d = QDate::fromString(s, DateFormat);
        *ok = d.isValid();
        return d;
    }
    case FieldType::Time: {
        const QTime tm = QTime::fromString(s, TimeFormat);
        *ok = tm.isValid();
        return tm;
    }
    case FieldType::TimeStamp: {
        const QDateTime dt = QDateTime::fromString(s, DateTimeFormat);
        *ok = dt.isValid();
        return dt;
    }
    case FieldType::Blob:
        return QByteArray::fromHex(s.toLatin1());
    case FieldType::String:
    case FieldType::Memo:
        break;
    }
    return s;
}

wire::Packet readXmlPacket(const QByteArray &bytes)
{
    wire::Packet p;
    QXmlStreamReader x(bytes);
    // Maps a field name to its column, which is also its index in p.fields. The lookup is
    // case-sensitive, so a row's attribute must be spelled just like the field's attrname.
    QHash<QString, int> columns;
    const auto fail = [&](const QString &why) {
        throw EDatabaseError(QStringLiteral("Not a readable XML data packet: ") + why);
    };
    bool packet = false;
    // Elements are recognised by name wherever they stand; the nesting is not checked. The order
    // does matter: a FIELD has to come before the rows that use it, since rows are sized and
    // decoded by the fields read so far.
    while (!x.atEnd()) {
        if (x.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes a = x.attributes();
        if (x.name() == QLatin1String("DATAPACKET")) {
            packet = true;
        } else if (x.name() == QLatin1String("FIELD")) {
            const QString name = a.value(QLatin1String("attrname")).toString();
            const QString type = a.value(QLatin1String("fieldtype")).toString();
            const QString sub = a.value(QLatin1String("SUBTYPE")).toString();
            wire::PacketField f;
            f.name = name;
            f.size = a.value(QLatin1String("WIDTH")).toInt();
            f.required = a.value(QLatin1String("required")) == QLatin1String("true");
            bool known = false;
            // A "bin.hex" field with SUBTYPE "Binary" passes over the Memo entry and stops at
            // Blob. Without a SUBTYPE it fits neither entry, stays unknown and makes the packet
            // unreadable.
            for (const XmlType &t : XmlTypes)
                if (type == QLatin1String(t.name) && (!t.subtype || sub == QLatin1String(t.subtype))) {
                    f.type = t.type;
                    known = true;
                    break;
                }
            if (!known || name.isEmpty() || columns.contains(name))
                fail(QStringLiteral("field \"%1\" of type \"%2\"").arg(name, type));
            columns.insert(name, int(p.fields.size()));
            p.fields << f;
        } else if (x.name() == QLatin1String("ROW")) {
            // Each value starts out as an invalid QVariant, which counts as null. A field with no
            // attribute in the row stays that way, matching how SaveToBytes leaves nulls out.
            QList<QVariant> row(p.fields.size());
            for (const QXmlStreamAttribute &v : a) {
                const int c = columns.value(v.name().toString(), -1);
                if (c < 0)
                    fail(QStringLiteral("value of no field \"%1\"").arg(v.name()));
                bool ok = false;
                row[c] = xmlValue(v.value().toString(), p.fields[c].type, &ok);
                if (!ok)
                    fail(QStringLiteral("value \"%1\" of %2").arg(v.value(), v.name()));
            }
            p.rows.push_back(std::move(row));
        }
    }
    // The reader reports atEnd() after a syntax error too, so the loop ends quietly on broken XML.
    // Without this check a cut-off file would load as a shorter set of rows.
    if (x.hasError())
        fail(QStringLiteral("%1 at line %2").arg(x.errorString()).arg(x.lineNumber()));
    if (!packet)
        fail(QStringLiteral("no DATAPACKET"));
    return p;
}

} // namespace

QByteArray TClientDataSet::SaveToBytes(TDataPacketFormat format) const
{
    checkActive();
    if (format == dfBinary)
        return QCborValue(Data()).toCbor();
    // Field names become attribute names in each ROW, so they are checked before anything is
    // written. The binary packet has no such limit and returns earlier.
    for (const TFieldDef &d : FFieldDefs)
        if (!validXmlName(d.Name))
            throw EDatabaseError(
                QStringLiteral("Field '%1' cannot be named in an XML data packet").arg(d.Name));
    QByteArray out;
    QXmlStreamWriter x(&out);
    x.writeStartDocument(QStringLiteral("1.0"), true);
    x.writeStartElement(QStringLiteral("DATAPACKET"));
    x.writeAttribute(QStringLiteral("Version"), QStringLiteral("2.0"));
    x.writeStartElement(QStringLiteral("METADATA"));
    x.writeStartElement(QStringLiteral("FIELDS"));
    for (const TFieldDef &d : FFieldDefs) {
        const XmlType &t = xmlTypeOf(d.DataType);
        x.writeEmptyElement(QStringLiteral("FIELD"));
        x.writeAttribute(QStringLiteral("attrname"), d.Name);
        x.writeAttribute(QStringLiteral("fieldtype"), QLatin1String(t.name));
        if (t.subtype)
            x.writeAttribute(QStringLiteral("SUBTYPE"), QLatin1String(t.subtype));
        if (d.DataType == FieldType::String && d.Size > 0)
            x.writeAttribute(QStringLiteral("WIDTH"), QString::number(d.Size));
        if (d.Required)
            x.writeAttribute(QStringLiteral("required"), QStringLiteral("true"));
    }
    x.writeEndElement();
    x.writeEmptyElement(QStringLiteral("PARAMS"));
    x.writeEndElement();
    x.writeStartElement(QStringLiteral("ROWDATA"));
    // Rows come from FBase, so the current filter and sort order do not affect what is saved.
    // Records are written with their current values, and the change log is not part of the XML.
    for (int id : FBase) {
        const Record &r = FRecords[id];
        if (r.status == usDeleted)
            continue;
        x.writeEmptyElement(QStringLiteral("ROW"));
        for (int i = 0; i < FFieldDefs.size(); ++i) {
            const QVariant v = r.cur.value(i);
            // Null is expressed by the missing attribute. An empty string that is not null gets an
            // empty attribute, so the two remain distinct after loading.
            if (!v.isNull() && v.isValid())
                x.writeAttribute(FFieldDefs[i].Name, xmlText(v, FFieldDefs[i].DataType));
        }
    }
    x.writeEndElement();
    x.writeEndElement();
    x.writeEndDocument();
    if (x.hasError())
        throw EDatabaseError(QStringLiteral("The XML data packet could not be written"));
    return out;
}

void TClientDataSet::LoadFromBytes(const QByteArray &bytes)
{
    // The format is found from the content, not from a file name. Leading white space is skipped
    // just for this look; either reader then gets all the bytes. A CBOR map cannot begin with '<',
    // so the two formats do not collide.
    qsizetype i = 0;
    while (i < bytes.size() && QChar::isSpace(uchar(bytes[i])))
        ++i;
    if (i < bytes.size() && bytes[i] == '<') {
        // Parsing comes before Close(), so an unreadable XML packet throws while the data set is
        // still open with its old rows.
        wire::Packet p = readXmlPacket(bytes);
        Close();
        emit beforeOpen();
        openOn(std::move(p));
        return;
    }
    QCborParserError error;
    const QCborValue v = QCborValue::fromCbor(bytes, &error);
    if (error.error != QCborError::NoError || !v.isMap())
        throw EDatabaseError(QStringLiteral("Not a readable data packet"));
    SetData(v.toMap());
}

void TClientDataSet::SaveToFile(const QString &fileName, TDataPacketFormat format) const
{
    // The bytes are complete before the file is touched, so a field name that XML cannot carry
    // leaves an existing file as it was.
    const QByteArray bytes = SaveToBytes(format);
    QSaveFile f(fileName);
    // QSaveFile writes to a temporary file and replaces the target in commit(). If opening,
    // writing or committing fails, the old file remains.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw EDatabaseError(QStringLiteral("Cannot write %1: %2").arg(fileName, f.errorString()));
}

void TClientDataSet::LoadFromFile(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EDatabaseError(QStringLiteral("Cannot open %1: %2").arg(fileName, f.errorString()));
    LoadFromBytes(f.readAll());
}

// Compares field names and then the live rows by position in FBase, whatever filter or sort order
// either side has. Record status and change logs do not count. The first difference found ends the
// comparison.
bool TClientDataSet::SameData(const TClientDataSet &other, QString *difference) const
{
    const auto differ = [&](const QString &what) {
        if (difference)
            *difference = what;
        return false;
    };
    if (GetFieldNames() != other.GetFieldNames())
        return differ(QStringLiteral("the fields differ"));
    const auto live = [](const TClientDataSet &ds) {
        QList<int> ids;
        for (int id : ds.FBase)
            if (ds.FRecords[id].status != usDeleted)
                ids << id;
        return ids;
    };
    const QList<int> mine = live(*this), theirs = live(other);
    // This data set is the reference in the message: with 3 rows here and 2 in the other one, it
    // reads "2 rows instead of 3".
    if (mine.size() != theirs.size())
        return differ(QStringLiteral("%1 rows instead of %2").arg(theirs.size()).arg(mine.size()));
    for (qsizetype r = 0; r < mine.size(); ++r)
        for (int c = 0; c < FieldCount(); ++c) {
            const QVariant x = FRecords[mine[r]].cur.value(c), y = other.FRecords[theirs[r]].cur.value(c);
            // Nullness is compared first: two nulls are equal, and a null differs from an empty
            // string or a zero.
            if (x.isNull() != y.isNull() || (!x.isNull() && x != y))
                return differ(QStringLiteral("row %1, field %2 differs").arg(r + 1).arg(FFieldDefs[c].Name));
        }
    return true;
}
