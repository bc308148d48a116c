/*
 * Holds fetched rows in memory and lets callers walk, edit and read them through typed fields. A
 * packet enters through openOn(); FRecords then keeps rows by id, FBase lists ids in server order,
 * and FView lists the ids shown, with FCur as the position in it. Reads go from TField through
 * fieldValue() to rowValues(), which picks the row to read. Writes need edit or insert state, are
 * converted into FBuffer, and reach the record in Post(), which also logs the change. Notices to
 * controls are held and merged while controls are disabled.
 */
#include "ClientDataSet.h"

#include "FormatSettings.h"

#include <QCborArray>
#include <QSet>
#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

namespace {

EDatabaseError fieldNotFound(const QString &name)
{
    return EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
}

bool isString(const QVariant &v)
{
    return v.typeId() == QMetaType::QString;
}

// Date-time numbers count days (and fractions of a day) from 30 December 1899.
const QDate dayZero(1899, 12, 30);

// The whole part is the day and the fraction is the time since midnight: noon on 1 January 1900
// gives 2.5. The fraction counts forward before day zero too, so 06:00 on 29 December 1899 gives
// -1 + 0.25 = -0.75. An invalid date-time gives 0.0, the same number as day zero at midnight.
double toSerialDateTime(const QDateTime &dt)
{
    if (!dt.isValid())
        return 0.0;
    return double(dayZero.daysTo(dt.date())) + dt.time().msecsSinceStartOfDay() / 86400000.0;
}

QDateTime fromSerialDateTime(double d)
{
    // Rounding down, not towards zero, keeps the time part positive: -0.75 splits into day -1 and
    // 0.25 of a day, which is 06:00.
    const qint64 days = qint64(std::floor(d));
    // Rounding hides the binary error of the fraction. It can reach a full 86400000 ms, and
    // addMSecs() then carries into the next day.
    const int ms = int(std::llround((d - double(days)) * 86400000.0));
    return QDateTime(dayZero.addDays(days), QTime(0, 0)).addMSecs(ms);
}

const QList<QVariant> &emptyRow()
{
    // rowValues() returns a reference, so the empty row must outlive the call.
    static const QList<QVariant> row;
    return row;
}

} // namespace

// The result has one name for each field, in packet order, and a renamed column keeps its own
// spelling before the suffix. IDNO, IDNO, IDNO_1 becomes IDNO, IDNO_2, IDNO_1: the second IDNO
// cannot take IDNO_1, since the packet holds that name further on.
QStringList UniqueFieldNames(const QList<wire::PacketField> &fields)
{
    QStringList names;
    names.reserve(fields.size());
    for (const wire::PacketField &f : fields)
        names << f.name;
    // Names compare as the look-ups do: case ignored.
    QSet<QString> taken;
    // All packet names are gathered before one is changed, so that a made-up name cannot collide
    // with a later column. Without repeats the list goes back untouched.
    bool repeated = false;
    for (const QString &n : names) {
        const QString u = n.toUpper();
        repeated = repeated || taken.contains(u);
        taken.insert(u);
    }
    if (!repeated)
        return names;
    QSet<QString> used;
    for (QString &n : names) {
        QString u = n.toUpper();
        if (used.contains(u)) {
            const QString base = n;
            for (int k = 1;; ++k) {
                n = base + QStringLiteral("_%1").arg(k);
                u = n.toUpper();
                // A candidate must miss both the packet's own names and the names given out so
                // far, which include earlier suffixed ones.
                if (!taken.contains(u) && !used.contains(u))
                    break;
            }
        }
        used.insert(u);
    }
    return names;
}

// ---------------------------------------------------------------- TField

TField::TField(TClientDataSet *ds, const TFieldDef &def, int index)
    : FDataSet(ds), FName(def.Name), FColumnName(def.ColumnName), FType(def.DataType), FSize(def.Size),
      FRequired(def.Required), FOrigin(def.Origin), FIndex(index)
{
}

void TField::SetDisplayLabel(const QString &s)
{
    // The label is part of what views show, so even an unchanged label leads to a reset notice.
    FDisplayLabel = s;
    FDataSet->layoutChanged();
}

void TField::SetVisible(bool v)
{
    if (FVisible == v)
        return;
    FVisible = v;
    FDataSet->layoutChanged();
}

bool TField::IsNumeric() const
{
    return FType == FieldType::Integer || FType == FieldType::LargeInt || FType == FieldType::Float ||
           FType == FieldType::BCD;
}

bool TField::IsDateTime() const
{
    return FType == FieldType::Date || FType == FieldType::Time || FType == FieldType::TimeStamp;
}

QVariant TField::Value() const
{
    return FDataSet->fieldValue(FIndex);
}

// Works on a value passed in, not on the current row, so it also serves values of other rows. Null
// gives an empty text, which cannot be told from an empty string.
QString TField::textOf(const QVariant &v) const
{
    if (v.isNull())
        return QString();
    switch (FType) {
    case FieldType::String:
    case FieldType::Memo:
        return v.toString();
    case FieldType::Integer:
    case FieldType::LargeInt:
        return QString::number(v.toLongLong());
    case FieldType::Float:
    case FieldType::BCD:
        return FloatToStr(v.toDouble());
    case FieldType::Boolean:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Date:
        return DateToStr(v.toDate());
    case FieldType::Time:
        return TimeToStr(v.toTime());
    case FieldType::TimeStamp:
        return DateTimeToStr(v.toDateTime());
    case FieldType::Blob:
        // The bytes are read as UTF-8, the reverse of what convert() does with a text given to a
        // blob field.
        return QString::fromUtf8(v.toByteArray());
    }
    return v.toString();
}

QString TField::AsString() const
{
    return textOf(Value());
}

// Null reads as 0, so callers that must tell the two apart need IsNull(). Floats round to the
// nearest whole number, halves away from zero: 2.5 gives 3 and -2.5 gives -3. Text must be a whole
// number once trimmed, and date, time and blob fields throw.
qint64 TField::AsLargeInt() const
{
    const QVariant v = Value();
    if (v.isNull())
        return 0;
    switch (FType) {
    case FieldType::Integer:
    case FieldType::LargeInt:
        return v.toLongLong();
    case FieldType::Float:
    case FieldType::BCD:
        return qint64(std::llround(v.toDouble()));
    case FieldType::Boolean:
        return v.toBool() ? 1 : 0;
    case FieldType::String:
    case FieldType::Memo: {
        bool ok = false;
        const qint64 r = v.toString().trimmed().toLongLong(&ok);
        if (!ok)
            throw EDatabaseError(QStringLiteral("'%1' is not a valid integer value").arg(v.toString()));
        return r;
    }
    default:
        break;
    }
    throw EDatabaseError(QStringLiteral("Cannot access field '%1' as type Integer").arg(FName));
}

int TField::AsInteger() const
{
    return int(AsLargeInt());
}

// Null reads as 0.0. Dates and time stamps become day numbers, and a time becomes its share of a
// day: 18:00 gives 0.75.
double TField::AsFloat() const
{
    const QVariant v = Value();
    if (v.isNull())
        return 0.0;
    switch (FType) {
    case FieldType::Integer:
    case FieldType::LargeInt:
    case FieldType::Float:
    case FieldType::BCD:
        return v.toDouble();
    case FieldType::Boolean:
        return v.toBool() ? 1.0 : 0.0;
    case FieldType::Date:
    case FieldType::TimeStamp:
        return toSerialDateTime(AsDateTime());
    case FieldType::Time:
        return v.toTime().msecsSinceStartOfDay() / 86400000.0;
    case FieldType::String:
    case FieldType::Memo: {
        bool ok = false;
        const double r = StrToFloat(v.toString(), &ok);
        if (!ok)
            throw EDatabaseError(
                QStringLiteral("'%1' is not a valid floating point value").arg(v.toString()));
        return r;
    }
    case FieldType::Blob:
        break;
    }
    throw EDatabaseError(QStringLiteral("Cannot access field '%1' as type Float").arg(FName));
}

// Null and blank text read as false. Text is judged by its first letter alone, so "Yes" and "true"
// are true, while "1" throws. This is looser than convert(), which compares whole words but takes
// "1" and "0" as well.
bool TField::AsBoolean() const
{
    const QVariant v = Value();
    if (v.isNull())
        return false;
    switch (FType) {
    case FieldType::Boolean:
        return v.toBool();
    case FieldType::Integer:
    case FieldType::LargeInt:
        return v.toLongLong() != 0;
    case FieldType::Float:
    case FieldType::BCD:
        return v.toDouble() != 0.0;
    case FieldType::String:
    case FieldType::Memo: {
        const QString s = v.toString().trimmed();
        if (s.isEmpty())
            return false;
        const QChar c = s.at(0).toUpper();
        if (c == u'T' || c == u'Y')
            return true;
        if (c == u'F' || c == u'N')
            return false;
        throw EDatabaseError(QStringLiteral("'%1' is not a valid boolean value").arg(s));
    }
    default:
        break;
    }
    throw EDatabaseError(QStringLiteral("Cannot access field '%1' as type Boolean").arg(FName));
}

// Null gives an invalid QDateTime. A date gets midnight and a time is placed on day zero, so each
// has both parts. Float and BCD values are taken as day numbers, but integer fields throw.
QDateTime TField::AsDateTime() const
{
    const QVariant v = Value();
    if (v.isNull())
        return QDateTime();
    switch (FType) {
    case FieldType::Date:
        return QDateTime(v.toDate(), QTime(0, 0));
    case FieldType::Time:
        return QDateTime(dayZero, v.toTime());
    case FieldType::TimeStamp:
        return v.toDateTime();
    case FieldType::Float:
    case FieldType::BCD:
        return fromSerialDateTime(v.toDouble());
    case FieldType::String:
    case FieldType::Memo: {
        bool ok = false;
        const QDateTime r = StrToDateTime(v.toString(), &ok);
        if (!ok)
            throw EDatabaseError(QStringLiteral("'%1' is not a valid date and time").arg(v.toString()));
        return r;
    }
    default:
        break;
    }
    throw EDatabaseError(QStringLiteral("Cannot access field '%1' as type DateTime").arg(FName));
}

// Brings a value to the type this field stores, which keeps the rows uniform for the readers
// above. It changes no state and throws when the value does not fit, so a caller can convert first
// and store afterwards.
QVariant TField::convert(const QVariant &v) const
{
    if (v.isNull() || !v.isValid())
        return QVariant();
    const bool str = isString(v);
    // The trimmed copy serves the parsing below. Text and memo fields store the value as given,
    // with its outer spaces.
    const QString s = str ? v.toString().trimmed() : QString();
    // An empty text clears every field but a text field.
    if (str && s.isEmpty() && FType != FieldType::String && FType != FieldType::Memo)
        return QVariant();
    const auto bad = [&](const char *what) {
        return EDatabaseError(
            QStringLiteral("'%1' is not a valid %2").arg(v.toString(), QLatin1String(what)));
    };
    switch (FType) {
    case FieldType::String:
    case FieldType::Memo:
        switch (v.typeId()) {
        case QMetaType::QString:
            return v;
        case QMetaType::Double:
            // Floats, dates and times go through the same formatting functions as textOf(), so a
            // value stored as text reads like one shown from a typed field.
            return FloatToStr(v.toDouble());
        case QMetaType::Bool:
            return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        case QMetaType::QDate:
            return DateToStr(v.toDate());
        case QMetaType::QTime:
            return TimeToStr(v.toTime());
        case QMetaType::QDateTime:
            return DateTimeToStr(v.toDateTime());
        case QMetaType::QByteArray:
            return QString::fromUtf8(v.toByteArray());
        default:
            return v.toString();
        }
    case FieldType::Integer:
    case FieldType::LargeInt: {
        qint64 r = 0;
        // Fractions round as in AsLargeInt(), and dates are refused rather than turned into day
        // numbers. Text must parse in full: "12.5" throws, while the number 12.5 becomes 13.
        bool ok = true;
        if (str)
            r = s.toLongLong(&ok);
        else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
            r = qint64(std::llround(v.toDouble()));
        else if (v.typeId() == QMetaType::Bool)
            r = v.toBool() ? 1 : 0;
        else if (v.canConvert<qint64>() && v.typeId() != QMetaType::QDate &&
                 v.typeId() != QMetaType::QDateTime)
            r = v.toLongLong(&ok);
        else
            ok = false;
        // The value is worked out in 64 bits first so that the narrower range can be tested:
        // 3000000000 fits a LargeInt field but throws for an Integer one.
        if (!ok || (FType == FieldType::Integer && (r < INT_MIN || r > INT_MAX)))
            throw bad("integer value");
        return FType == FieldType::Integer ? QVariant(int(r)) : QVariant(r);
    }
    case FieldType::Float:
    case FieldType::BCD: {
        bool ok = true;
        // A date or date-time is stored as its day number, which AsDateTime() turns back into a
        // date.
        double r = 0;
        if (str)
            r = StrToFloat(s, &ok);
        else if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate)
            r = toSerialDateTime(v.toDateTime());
        else
            r = v.toDouble(&ok);
        if (!ok)
            throw bad("floating point value");
        return r;
    }
    case FieldType::Boolean:
        // The listed words match in full with case ignored, and other text throws. A value that is
        // not text follows QVariant's own rules for toBool().
        if (str) {
            const QString u = s.toUpper();
            if (u == QLatin1String("TRUE") || u == QLatin1String("T") || u == QLatin1String("Y") ||
                u == QLatin1String("YES") || u == QLatin1String("1"))
                return true;
            if (u == QLatin1String("FALSE") || u == QLatin1String("F") || u == QLatin1String("N") ||
                u == QLatin1String("NO") || u == QLatin1String("0"))
                return false;
            throw bad("boolean value");
        }
        return v.toBool();
    case FieldType::Date: {
        // The date stays invalid for source types not handled here, so the check below refuses
        // them. An int is one of these: the double 2.0 gives 1 January 1900, but the integer 2
        // throws.
        QDate d;
        if (str)
            d = StrToDate(s);
        else if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime)
            d = v.toDate();
        else if (v.typeId() == QMetaType::Double)
            d = fromSerialDateTime(v.toDouble()).date();
        if (!d.isValid())
            throw bad("date");
        return d;
    }
    case FieldType::Time: {
        // A date-time gives up its day here. Day numbers are not accepted for times, so a double
        // ends in the error below.
        QTime t;
        if (str)
            t = StrToTime(s);
        else if (v.typeId() == QMetaType::QTime)
            t = v.toTime();
        else if (v.typeId() == QMetaType::QDateTime)
            t = v.toDateTime().time();
        if (!t.isValid())
            throw bad("time");
        return t;
    }
    case FieldType::TimeStamp: {
        QDateTime dt;
        if (str) {
            dt = StrToDateTime(s);
        } else if (v.typeId() == QMetaType::QDateTime) {
            dt = v.toDateTime();
        } else if (v.typeId() == QMetaType::QDate) {
            // A plain date becomes midnight of that day.
            dt = QDateTime(v.toDate(), QTime(0, 0));
        } else if (v.typeId() == QMetaType::Double) {
            dt = fromSerialDateTime(v.toDouble());
        }
        if (!dt.isValid())
            throw bad("date and time");
        return dt;
    }
    case FieldType::Blob:
        return str ? QVariant(v.toString().toUtf8()) : QVariant(v.toByteArray());
    }
    return v;
}

void TField::SetValue(const QVariant &v)
{
    FDataSet->setFieldValue(FIndex, v);
}

void TField::SetAsString(const QString &s)
{
    SetValue(s);
}

// ---------------------------------------------------------------- TClientDataSet

TClientDataSet::TClientDataSet(QObject *parent) : QObject(parent) {}

TClientDataSet::~TClientDataSet() = default;

void TClientDataSet::checkActive() const
{
    if (FState == dsInactive)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

// An open set is left as it is, with no second fetch. beforeOpen is emitted ahead of the fetch, so
// a handler can still change what the provider is asked for.
void TClientDataSet::Open()
{
    if (Active())
        return;
    if (!FConnection)
        throw EDatabaseError(QStringLiteral("Missing data provider or data packet"));
    emit beforeOpen();
    openOn(FConnection->fetch(FProviderName));
}

namespace {
// The controls see a reopened set once, not closed and then open.
struct ControlsHeld {
    TClientDataSet &ds;
    // Tying the hold to a scope keeps the disable count balanced when a fetch or openOn() throws.
    explicit ControlsHeld(TClientDataSet &d) : ds(d) { ds.DisableControls(); }
    ~ControlsHeld() { ds.EnableControls(); }
};
} // namespace

void TClientDataSet::OpenFor(const QString &command, const QString &sql, const QVariantList &args)
{
    const ControlsHeld held(*this);
    // The old rows go before the exchange starts, so a missing connection or a failed call leaves
    // the set closed.
    Close();
    if (!FConnection)
        throw EDatabaseError(QStringLiteral("Missing data provider or data packet"));
    wire::Packet packet = FConnection->fetchFor(FProviderName, command, sql, args);
    emit beforeOpen();
    openOn(std::move(packet));
}

// The packet is decoded before Close(), so malformed data throws while the rows already open are
// still in place. Going through bytes lets the map pass the same decoder as encoded packets, and
// its error is turned into the kind callers of the set expect.
void TClientDataSet::SetData(const QCborMap &packet)
{
    wire::Packet p;
    try {
        p = wire::decodePacket(QCborValue(packet).toCbor());
    } catch (const wire::MalformedData &e) {
        throw EDatabaseError(QString::fromUtf8(e.what()));
    }
    Close();
    emit beforeOpen();
    openOn(std::move(p));
}

void TClientDataSet::OpenPacket(wire::Packet &&packet)
{
    const ControlsHeld held(*this);
    Close();
    emit beforeOpen();
    openOn(std::move(packet));
}

// Expects a closed set: it replaces fields and rows without emitting the close events. It takes
// the row values out of the packet instead of copying them.
void TClientDataSet::openOn(wire::Packet &&packet)
{
    // ProviderName may be set to something else while the rows are open, so their source is
    // remembered apart.
    FRowsProvider = FProviderName;
    FTable = packet.table;
    FKeys = packet.keys;
    FFieldDefs.clear();
    const QStringList names = UniqueFieldNames(packet.fields);
    for (qsizetype i = 0; i < packet.fields.size(); ++i) {
        // ColumnName is filled in just for renamed columns. A second IDNO gets Name IDNO_1 and
        // ColumnName IDNO, and PacketName() then gives IDNO back.
        const wire::PacketField &f = packet.fields[i];
        FFieldDefs << TFieldDef{names[i],   f.type,  f.size,
                                f.required, f.table, names[i] == f.name ? QString() : f.name};
    }
    buildFields();

    FRecords.clear();
    FRecords.reserve(packet.rows.size());
    FBase.clear();
    FBase.reserve(qsizetype(packet.rows.size()));
    for (QList<QVariant> &row : packet.rows) {
        Record r;
        r.cur = std::move(row);
        // A record's id is its index in FRecords, so a fresh set has ids 0, 1, 2 and so on in
        // packet order.
        FBase << int(FRecords.size());
        FRecords.push_back(std::move(r));
    }
    packet.rows.clear();
    FState = dsBrowse;
    // The kept sort and filter settings may not suit the new fields. When applying them throws,
    // the rows are dropped and the set is inactive again before the error goes on.
    try {
        compileFilter();
        rebuildView(-1);
    } catch (...) {
        clearData();
        FState = dsInactive;
        throw;
    }
    // The cursor starts on the first row. Eof is true at once for an empty set, so a loop that
    // runs until Eof() does not enter its body.
    FCur = FView.isEmpty() ? -1 : 0;
    FBof = true;
    FEof = FView.isEmpty();
    // Views are told before the events run, so handlers find the controls already in step with the
    // new rows.
    notifyReset();
    emit stateChanged();
    emit afterOpen();
    emit afterScroll();
}

void TClientDataSet::buildFields()
{
    // This destroys the former TField objects. Pointers to them must not be kept across a reopen;
    // look the fields up again by name.
    FFields.clear();
    for (int i = 0; i < FFieldDefs.size(); ++i)
        FFields.push_back(std::unique_ptr<TField>(new TField(this, FFieldDefs[i], i)));
}

// Drops rows, log and any pending edit, but not the fields, their definitions or the state, which
// the callers deal with.
void TClientDataSet::clearData()
{
    FRecords.clear();
    FBase.clear();
    FView.clear();
    FBuffer.clear();
    FCur = -1;
    FEof = FBof = true;
    FModified = false;
}

void TClientDataSet::Close()
{
    if (!Active())
        return;
    // Emitted while rows and fields can still be read. A pending edit is dropped afterwards, not
    // posted; a handler that wants it must post it here.
    emit beforeClose();
    clearData();
    FFields.clear();
    FState = dsInactive;
    notifyReset();
    emit stateChanged();
    emit afterClose();
}

// A pending edit is posted first and, when logged, counts as a change, so Refresh() then refuses
// instead of losing it.
void TClientDataSet::Refresh()
{
    checkActive();
    CheckBrowseMode();
    if (ChangeCount() > 0)
        throw EDatabaseError(QStringLiteral("Must apply updates before refreshing data"));
    if (!FConnection)
        throw EDatabaseError(QStringLiteral("Missing data provider or data packet"));
    const int recNo = RecNo();
    // The fetch comes before Close(), so the old rows survive when it throws.
    wire::Packet packet = FConnection->fetch(FProviderName);
    Close();
    emit beforeOpen();
    openOn(std::move(packet));
    // The position is a record number, not an identity, so another row may now stand there. It is
    // clamped: from record 8, a refresh that brings 5 rows lands on record 5. Record 1 needs no
    // move.
    if (recNo > 1 && !IsEmpty())
        SetRecNo(recNo);
}

void TClientDataSet::CreateDataSet()
{
    if (FFieldDefs.isEmpty())
        throw EDatabaseError(QStringLiteral("No fields defined. Cannot create dataset"));
    // The definitions are copied into a packet because openOn() clears and refills FFieldDefs.
    // Provider names go in, so a repeated IDNO is made unique again instead of its made-up name
    // passing for the provider's.
    wire::Packet packet;
    for (const TFieldDef &d : FFieldDefs)
        packet.fields << wire::PacketField{d.PacketName(), d.DataType, d.Size, d.Required, d.Origin};
    Close();
    emit beforeOpen();
    openOn(std::move(packet));
}

// The fields stay and the set stays open. Removed rows are not logged as deletions, so they add
// nothing to a delta.
void TClientDataSet::EmptyDataSet()
{
    checkActive();
    if (FState != dsBrowse)
        Cancel();
    clearData();
    notifyReset();
    emit afterScroll();
}

QCborMap TClientDataSet::Data() const
{
    QCborArray fields;
    for (const TFieldDef &d : FFieldDefs)
        fields.append(QCborMap{{QStringLiteral("name"), d.PacketName()},
                               {QStringLiteral("type"), wire::fieldTypeName(d.DataType)},
                               {QStringLiteral("size"), d.Size},
                               {QStringLiteral("required"), d.Required},
                               {QStringLiteral("table"), d.Origin}});
    QCborArray keys;
    for (const QString &k : FKeys)
        keys.append(k);
    QCborArray rows;
    // Going through FBase gives server order and includes rows that the filter hides. Rows marked
    // deleted are left out, and values still in the edit buffer are not part of the result.
    for (int id : FBase) {
        const Record &r = FRecords[id];
        if (r.status == usDeleted)
            continue;
        QCborArray row;
        for (int i = 0; i < FieldCount(); ++i)
            row.append(wire::encodeValue(r.cur.value(i), FFieldDefs[i].DataType));
        rows.append(row);
    }
    return QCborMap{{QStringLiteral("table"), FTable},
                    {QStringLiteral("keys"), keys},
                    {QStringLiteral("fields"), fields},
                    {QStringLiteral("rows"), rows}};
}

// ---- fields

TField *TClientDataSet::Fields(int i) const
{
    if (i < 0 || i >= FieldCount())
        throw EDatabaseError(QStringLiteral("List index out of bounds (%1)").arg(i));
    return FFields[i].get();
}

TField *TClientDataSet::FindField(const QString &name) const
{
    for (const auto &f : FFields)
        if (f->FName.compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

TField *TClientDataSet::FieldByName(const QString &name) const
{
    if (TField *f = FindField(name))
        return f;
    throw fieldNotFound(name);
}

QStringList TClientDataSet::GetFieldNames() const
{
    QStringList names;
    for (const auto &f : FFields)
        names << f->FName;
    return names;
}

const QList<QVariant> &TClientDataSet::rowValues() const
{
    // The order of these tests matters. During a record filter the fields must read the record
    // under test, whatever the cursor or state. Next comes the buffer, so an edit sees its own
    // unposted values, and last the row at the cursor. The reference holds just until rows or
    // buffer change.
    if (FFilterRec >= 0)
        return FRecords[FFilterRec].cur;
    if (FState == dsEdit || FState == dsInsert)
        return FBuffer;
    if (FCur >= 0 && FCur < FView.size())
        return FRecords[FView[FCur]].cur;
    return emptyRow();
}

QVariant TClientDataSet::fieldValue(int index) const
{
    const QList<QVariant> &row = rowValues();
    // The empty row has no columns, so reading a field of a set without a current row gives null
    // rather than an error.
    return index < row.size() ? row[index] : QVariant();
}

void TClientDataSet::setFieldValue(int index, const QVariant &v)
{
    if (FState != dsEdit && FState != dsInsert)
        throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    TField *f = FFields[index].get();
    if (f->FReadOnly)
        throw EDatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(f->FName));
    // convert() runs before the buffer changes, so a bad value throws and leaves the former one
    // and the Modified flag as they were.
    FBuffer[index] = f->convert(v);
    FModified = true;
    emit fieldChanged(f);
    // A row being inserted has no place in FView yet, so there is no row for views to repaint.
    if (FState == dsEdit)
        notifyRow(&TClientDataSet::controlsRowChanged, FCur);
}

// ---- cursor

void TClientDataSet::setCursor(int row)
{
    FCur = row;
    // No flag is needed for a held move, because the last EnableControls() reports the final
    // position anyway.
    if (FDisableCount == 0)
        emit controlsCurrentChanged(row);
}

void TClientDataSet::First()
{
    checkActive();
    // A pending edit is posted before the move. If Post() throws, the cursor stays and the edit
    // remains open.
    CheckBrowseMode();
    setCursor(FView.isEmpty() ? -1 : 0);
    FBof = true;
    FEof = FView.isEmpty();
    emit afterScroll();
}

void TClientDataSet::Last()
{
    checkActive();
    CheckBrowseMode();
    // In an empty view this gives -1, the mark for no current row.
    setCursor(int(FView.size()) - 1);
    FEof = true;
    FBof = FView.isEmpty();
    emit afterScroll();
}

void TClientDataSet::Next()
{
    MoveBy(1);
}

void TClientDataSet::Prior()
{
    MoveBy(-1);
}

// Eof and Bof mean that a move tried to pass the end, not that the cursor is on the end row. With
// 10 rows and FCur 8, Next() goes to 9 and Eof stays false; one more Next() moves 0, which is less
// than 1, and sets Eof. MoveBy(5) from 8 also stops at 9, returns 1 and sets Eof. A distance of 0
// leaves both flags alone.
int TClientDataSet::MoveBy(int distance)
{
    checkActive();
    CheckBrowseMode();
    if (FView.isEmpty()) {
        FEof = FBof = true;
        return 0;
    }
    const int target = std::clamp(FCur + distance, 0, int(FView.size()) - 1);
    const int moved = target - FCur;
    if (distance > 0) {
        FBof = false;
        FEof = moved < distance;
    } else if (distance < 0) {
        FEof = false;
        FBof = moved > distance;
    }
    // No scroll event is sent when the cursor was already at the limit.
    if (moved != 0) {
        setCursor(target);
        emit afterScroll();
    }
    return moved;
}

int TClientDataSet::RecNo() const
{
    if (FState == dsInactive || FState == dsInsert || FCur < 0)
        return -1;
    return FCur + 1;
}

// Numbers outside the range are clamped, so 0 goes to the first row and a number past the end to
// the last. Both end flags are cleared even when the row stays the same.
void TClientDataSet::SetRecNo(int recNo)
{
    checkActive();
    CheckBrowseMode();
    if (FView.isEmpty())
        return;
    const int row = std::clamp(recNo, 1, int(FView.size())) - 1;
    FBof = FEof = false;
    if (row != FCur) {
        setCursor(row);
        emit afterScroll();
    }
}

TBookmark TClientDataSet::GetBookmark() const
{
    if (FState == dsInactive || FCur < 0 || FCur >= FView.size())
        return -1;
    // The bookmark is the record id rather than the position, so sorting does not change it.
    // During an insert it is that of the row the cursor was on before.
    return FView[FCur];
}

bool TClientDataSet::BookmarkValid(TBookmark bm) const
{
    return rowOfBookmark(bm) >= 0;
}

void TClientDataSet::GotoBookmark(TBookmark bm)
{
    checkActive();
    CheckBrowseMode();
    // Looked up after CheckBrowseMode(), since posting can reorder the view and make an earlier
    // position wrong.
    const int row = rowOfBookmark(bm);
    if (row < 0)
        throw EDatabaseError(QStringLiteral("Record not found"));
    FBof = FEof = false;
    setCursor(row);
    emit afterScroll();
}

// Searches the view from its start, so the cost grows with the rows shown. A row hidden by the
// filter gives -1, although its record still exists.
int TClientDataSet::rowOfBookmark(TBookmark bm) const
{
    return bm < 0 ? -1 : int(FView.indexOf(int(bm)));
}

TBookmark TClientDataSet::bookmarkAt(int row) const
{
    return row >= 0 && row < FView.size() ? FView[row] : -1;
}

QVariant TClientDataSet::valueAt(int row, int field) const
{
    if (row < 0 || row >= FView.size() || field < 0 || field >= FieldCount())
        return QVariant();
    // The row being edited shows its unposted values; the others show their stored ones.
    if (row == FCur && FState == dsEdit)
        return FBuffer.value(field);
    return FRecords[FView[row]].cur.value(field);
}

// ---- editing

void TClientDataSet::setState(TDataSetState s)
{
    if (FState == s)
        return;
    FState = s;
    emit stateChanged();
}

void TClientDataSet::CheckBrowseMode()
{
    // Post() throws when a required field is empty, which also stops the operation that called
    // this.
    if (FState == dsEdit || FState == dsInsert)
        Post();
}

void TClientDataSet::Edit()
{
    checkActive();
    if (FState == dsEdit || FState == dsInsert)
        return;
    // An empty set has no row to edit, so Edit() starts a new one and the state becomes dsInsert.
    if (FView.isEmpty()) {
        Append();
        return;
    }
    emit beforeEdit();
    // Edits work on a copy, so Cancel() has nothing to restore in the record.
    FBuffer = FRecords[FView[FCur]].cur;
    FModified = false;
    setState(dsEdit);
    emit afterEdit();
}

void TClientDataSet::startInsert(bool atEnd)
{
    checkActive();
    // Posting may move the current row, so it must come before FCur is used below.
    CheckBrowseMode();
    emit beforeInsert();
    // The place is kept as a position in FBase because the view may be sorted. With FBase 0, 1, 2,
    // 3 and FView 3, 1, 0, 2, inserting at the first shown row gives position 3, that of id 3. An
    // append, or no current row, gives -1.
    FInsertAt = !atEnd && FCur >= 0 ? int(FBase.indexOf(FView[FCur])) : -1;
    // Each column starts as null. afterInsert is emitted in insert state, so its handlers can fill
    // in defaults.
    FBuffer = QList<QVariant>(FieldCount());
    FModified = false;
    setState(dsInsert);
    emit afterInsert();
    emit afterScroll();
}

void TClientDataSet::Insert()
{
    startInsert(false);
}

void TClientDataSet::Append()
{
    startInsert(true);
}

void TClientDataSet::postRecord(bool atEnd, const QVariantList &values)
{
    // This stands outside the try block: if posting an earlier edit throws here, that edit must
    // not be cancelled by the handler below.
    startInsert(atEnd);
    try {
        // Values beyond the last field are ignored, and fields without a value stay as the insert
        // left them.
        for (int i = 0; i < values.size() && i < FieldCount(); ++i)
            setFieldValue(i, values[i]);
        Post();
    } catch (...) {
        Cancel();
        throw;
    }
}

void TClientDataSet::AppendRecord(const QVariantList &values)
{
    postRecord(true, values);
}

void TClientDataSet::InsertRecord(const QVariantList &values)
{
    postRecord(false, values);
}

void TClientDataSet::Post()
{
    if (FState != dsEdit && FState != dsInsert)
        throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    // Emitted before the required fields are checked, so a handler can still supply them. A failed
    // check throws with state and buffer kept, and the user can correct the row.
    emit beforePost();
    for (const auto &f : FFields)
        if (f->FRequired && FBuffer.value(f->FIndex).isNull())
            throw EDatabaseError(QStringLiteral("Field '%1' must have a value").arg(f->FName));

    // Without sort or filter the view is FBase minus the deleted rows, so the changed row's place
    // is known and views get exact row notices. Otherwise one post may move or hide the row, and
    // they get a reset.
    const bool plain = FIndexName.isEmpty() && FIndexFieldNames.isEmpty() && !FFiltered;
    int id;
    if (FState == dsEdit) {
        id = FView[FCur];
        Record &r = FRecords[id];
        // Posting an unchanged buffer logs nothing. The fetched values are saved at the first
        // logged change alone: after edits from A to B to C, orig still holds A. An inserted row
        // stays inserted however often it is edited.
        if (r.cur != FBuffer) {
            if (FLogChanges && r.status == usUnmodified) {
                r.orig = r.cur;
                r.status = usModified;
                r.logSeq = ++FLogSeq;
            }
            r.cur = FBuffer;
        }
    } else {
        Record r;
        r.cur = FBuffer;
        if (FLogChanges) {
            r.status = usInserted;
            r.logSeq = ++FLogSeq;
        }
        id = int(FRecords.size());
        FRecords.push_back(std::move(r));
        // A position of -1, or one no longer inside FBase, puts the row at the end.
        const int at = FInsertAt >= 0 && FInsertAt < FBase.size() ? FInsertAt : int(FBase.size());
        FBase.insert(at, id);
        // FBase still holds rows marked deleted, so they are left out of the count. With ids 0 to
        // 3, id 1 deleted and the new row at position 3, the row number is 2.
        if (plain) {
            // Views learn the new row's place before FView changes.
            const int row = int(std::count_if(FBase.cbegin(), FBase.cbegin() + at,
                                              [&](int b) { return FRecords[b].status != usDeleted; }));
            notifyRow(&TClientDataSet::controlsRowAboutToBeInserted, row);
        }
    }
    const bool inserted = FState == dsInsert;
    FBuffer.clear();
    FModified = false;
    // Set directly instead of by setState(), so stateChanged goes out below, once the view and the
    // cursor agree with the new data.
    FState = dsBrowse;
    rebuildView(id);
    if (!plain) {
        notifyReset();
    } else if (inserted) {
        notifyRow(&TClientDataSet::controlsRowInserted, FCur);
    } else {
        notifyRow(&TClientDataSet::controlsRowChanged, FCur);
    }
    if (FDisableCount == 0)
        emit controlsCurrentChanged(FCur);
    FBof = FEof = FView.isEmpty();
    emit stateChanged();
    emit afterPost();
}

void TClientDataSet::Cancel()
{
    if (FState != dsEdit && FState != dsInsert)
        return;
    const bool wasInsert = FState == dsInsert;
    FBuffer.clear();
    FModified = false;
    setState(dsBrowse);
    // A cancelled insert was never shown as a row. An edited row must be drawn again with its
    // stored values.
    if (!wasInsert)
        notifyRow(&TClientDataSet::controlsRowChanged, FCur);
    emit afterCancel();
    if (wasInsert)
        emit afterScroll();
}

// In insert state this just drops the new row and deletes nothing else. In edit state the unposted
// changes are dropped and the row itself is deleted.
void TClientDataSet::Delete()
{
    checkActive();
    if (FState == dsInsert) {
        Cancel();
        return;
    }
    if (FState == dsEdit)
        Cancel();
    if (FView.isEmpty())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    emit beforeDelete();
    const int row = FCur;
    const int id = FView[row];
    Record &r = FRecords[id];
    if (!FLogChanges || r.status == usInserted) {
        // Never reached the server: it leaves no trace.
        r.status = usUnmodified;
        // The slot is emptied, not erased, because ids are indexes into FRecords and the ones
        // after it would shift.
        r.cur.clear();
        r.orig.clear();
        FBase.removeOne(id);
    } else {
        // A modified row already has its fetched values in orig. Saving cur over them would lose
        // what the server sent.
        if (r.status == usUnmodified)
            r.orig = r.cur;
        r.status = usDeleted;
        r.logSeq = ++FLogSeq;
    }
    // Views hear of the removal while FView still holds the row, and again after it has gone; the
    // two notices must stay on either side of removeAt().
    notifyRow(&TClientDataSet::controlsRowAboutToBeRemoved, row);
    FView.removeAt(row);
    // The cursor stays at the same position, now the following row, unless the last one went.
    // Deleting row 2 of rows 0 to 2 leaves 2 rows, sets Eof and moves the cursor to 1, so a loop
    // that deletes until Eof() ends.
    FEof = row >= FView.size();
    FBof = FView.isEmpty();
    FCur = FView.isEmpty() ? -1 : std::min(row, int(FView.size()) - 1);
    notifyRow(&TClientDataSet::controlsRowRemoved, row);
    if (FDisableCount == 0)
        emit controlsCurrentChanged(FCur);
    emit afterDelete();
    emit afterScroll();
}

TUpdateStatus TClientDataSet::UpdateStatus() const
{
    // A row being inserted has no record yet, so its status comes from the state.
    if (FState == dsInsert)
        return usInserted;
    if (FCur < 0 || FCur >= FView.size())
        return usUnmodified;
    return FRecords[FView[FCur]].status;
}

void TClientDataSet::layoutChanged()
{
    notifyReset();
}

// ---- controls

void TClientDataSet::notifyReset()
{
    // Several held notices collapse into one reset.
    if (FDisableCount > 0)
        FPendingReset = true;
    else
        emit controlsReset();
}

// Gives the row signals one common rule for holding. A held row notice becomes a full reset, since
// its row number may be out of date by the time controls are enabled.
void TClientDataSet::notifyRow(void (TClientDataSet::*sig)(int), int row)
{
    if (FDisableCount > 0)
        FPendingReset = true;
    else
        emit(this->*sig)(row);
}

void TClientDataSet::EnableControls()
{
    // Calls nest, and just the one that brings the count to 0 sends anything. A call without a
    // matching DisableControls() is ignored, so the count cannot go negative.
    if (FDisableCount == 0)
        return;
    if (--FDisableCount > 0)
        return;
    if (FPendingReset) {
        FPendingReset = false;
        emit controlsReset();
    }
    // Comes after the reset, so views set their current row on the new contents. It is sent even
    // when nothing was held, because a held cursor move leaves no mark.
    emit controlsCurrentChanged(FCur);
}

QString FieldText(const TClientDataSet *ds, const QString &name)
{
    // A missing set or column gives an empty text here, where FieldByName() would throw.
    const TField *f = ds && !name.isEmpty() ? ds->FindField(name) : nullptr;
    return f ? f->AsString() : QString();
}
