/*
 * Checks the binary format between client and server, first on bytes built in memory and then
 * against a running server. PacketWriter emits a table page as begin, rows and end; decodePacket
 * turns it back into fields and rows, and a reply wraps parameters around such a packet. The
 * in-memory tests cut, split and distort the bytes to show that incomplete data raises
 * MalformedData while an error sent by the server raises RemoteError. The server tests run SQL
 * through one connection and fetch the page, so they also cover the types the database really
 * delivers.
 */
#include "ServerSuite.h"
#include "SqlConnection.h"
#include "wire.h"

#include <QCborStreamReader>
#include <gtest/gtest.h>

using wire::FieldType;
using wire::Packet;
using wire::PacketField;
using wire::Param;

namespace {

QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

// One column per field type; the first row holds a value of each, the second
// only NULLs.
struct TypedColumn {
    FieldType type;
    QVariant value;
};
const QList<TypedColumn> &typedColumns()
{
    // Values sit where a lossy path would show: 9007199254740993 is 2^53 + 1, which a double
    // cannot hold, the integer is the smallest 32-bit one, and 70000 characters exceed a 16-bit
    // length. The blob needs its explicit length because it starts with a zero byte.
    static const QList<TypedColumn> cols{
        {FieldType::String, qs("Bohrmaschine – 18 V")},
        {FieldType::Memo, QString(70000, u'm')},
        {FieldType::Integer, int(-2147483647 - 1)},
        {FieldType::LargeInt, qint64(9007199254740993LL)},
        {FieldType::Float, 0.1},
        {FieldType::BCD, 1234.56},
        {FieldType::Date, QDate(2024, 2, 29)},
        {FieldType::Time, QTime(23, 59, 58, 7)},
        {FieldType::TimeStamp, QDateTime(QDate(1999, 12, 31), QTime(0, 0, 1, 250))},
        {FieldType::Boolean, false},
        {FieldType::Blob, QByteArray("\x00\x01\xff", 3)},
    };
    return cols;
}

// Field names are the type names in upper case, so the key STRING names the first column.
QByteArray typedPacket(int rows = 1)
{
    QList<PacketField> fields;
    for (const auto &c : typedColumns())
        fields << PacketField{wire::fieldTypeName(c.type).toUpper(), c.type, 0, false, qs("T")};
    QByteArray out;
    wire::PacketWriter w(out);
    w.begin(qs("T"), {qs("STRING")}, fields);
    // Even rows hold the values and odd rows only NULLs: three rows give values, NULLs, values.
    for (int r = 0; r < rows; ++r) {
        w.beginRow();
        for (const auto &c : typedColumns())
            w.value(r % 2 == 0 ? c.value : QVariant(), c.type);
    }
    w.end();
    return out;
}

} // namespace

TEST(WirePacket, EveryFieldTypeAndNullComesBackAsWritten)
{
    const Packet p = wire::decodePacket(typedPacket(2));
    EXPECT_EQ(p.table, qs("T"));
    EXPECT_EQ(p.keys, QStringList{qs("STRING")});
    ASSERT_EQ(p.fields.size(), typedColumns().size());
    ASSERT_EQ(p.rows.size(), 2u);
    for (qsizetype i = 0; i < typedColumns().size(); ++i) {
        const auto &c = typedColumns()[i];
        SCOPED_TRACE(wire::fieldTypeName(c.type).toStdString());
        EXPECT_EQ(p.fields[i].type, c.type);
        // Types are compared on their own because QVariant finds an int and a qint64 of the same
        // number equal.
        EXPECT_EQ(p.rows[0][i].typeId(), c.value.typeId());
        EXPECT_EQ(p.rows[0][i], c.value);
        EXPECT_FALSE(p.rows[1][i].isValid());
    }
}

TEST(WirePacket, EmptyTextsStayTextsAndShortOrLongRowsAreEvened)
{
    QByteArray out;
    wire::PacketWriter w(out);
    // With end directly after begin the page has fields but no rows, and it must still decode.
    w.begin(QString(), {},
            {PacketField{qs("A"), FieldType::String, 0, false, QString()},
             PacketField{qs("B"), FieldType::Integer, 0, false, QString()}});
    w.end();
    Packet p = wire::decodePacket(out);
    EXPECT_TRUE(p.rows.empty());
    EXPECT_TRUE(p.table.isEmpty());

    // A row of one cell and a row of three: missing cells are null, extra ones skipped.
    const QCborMap m{{qs("fields"), QCborArray{QCborMap{{qs("name"), qs("A")}, {qs("type"), qs("string")}},
                                               QCborMap{{qs("name"), qs("B")}, {qs("type"), qs("integer")}}}},
                     {qs("rows"), QCborArray{QCborArray{qs("")}, QCborArray{qs("x"), 5, 6}}}};
    p = wire::decodePacket(QCborValue(m).toCbor());
    ASSERT_EQ(p.rows.size(), 2u);
    // An empty text is a non-null string, whereas a NULL or missing cell is an invalid variant.
    // Callers can tell the two apart only while this holds.
    EXPECT_FALSE(p.rows[0][0].toString().isNull());
    EXPECT_FALSE(p.rows[0][1].isValid());
    EXPECT_EQ(p.rows[1], (QList<QVariant>{qs("x"), 5}));
}

TEST(WirePacket, TruncatedOrMalformedPacketsFailWithAnError)
{
    // Every cut of a valid packet fails cleanly.
    const QByteArray whole = typedPacket(3);
    // Tries every cut in the first 64 bytes, then steps by about 1/64 of the position. The packet
    // is over 140,000 bytes because of its two long memos, so decoding it at every length would be
    // slow. The full length is left out, as it is valid.
    for (qsizetype n = 0; n < whole.size(); n += 1 + n / 64)
        EXPECT_THROW(wire::decodePacket(whole.left(n)), wire::MalformedData) << "cut at " << n;

    // Builds an otherwise valid packet of one field and one row, so that the cell alone can be the
    // cause of a failure.
    const auto packet = [](const char *type, const QCborValue &cell) {
        const QCborMap m{{qs("fields"), QCborArray{QCborMap{{qs("name"), qs("A")}, {qs("type"), qs(type)}}}},
                         {qs("rows"), QCborArray{QCborArray{cell}}}};
        return QCborValue(m).toCbor();
    };
    // The decoder converts nothing: a number sent as text is refused, and so is 1 for a boolean.
    // Values must also fit and exist: 2^40 is too large for an integer, and 2024-02-30 is well
    // formed but no such day.
    const struct {
        const char *type;
        QCborValue cell;
    } wrong[] = {
        {"integer", qs("12")},
        {"integer", qint64(1) << 40},
        {"largeint", 1.5},
        {"string", 12},
        {"boolean", 1},
        {"date", qs("2024-02-30")},
        {"date", qs("5.3.2024")},
        {"time", qs("25:00:00")},
        {"timestamp", qs("2024-01-01")},
        {"blob", qs("text")},
        {"float", qs("1.5")},
    };
    for (const auto &w : wrong)
        EXPECT_THROW(wire::decodePacket(packet(w.type, w.cell)), wire::MalformedData)
            << w.type << " " << w.cell.toDiagnosticNotation().toStdString();

    // Three wrong outer shapes: an array in place of the map, a map without fields, and no bytes
    // at all.
    EXPECT_THROW(wire::decodePacket(QCborValue(QCborArray{1, 2}).toCbor()), wire::MalformedData);
    EXPECT_THROW(wire::decodePacket(QCborValue(QCborMap{{qs("rows"), QCborArray{}}}).toCbor()),
                 wire::MalformedData);
    EXPECT_THROW(wire::decodePacket(QByteArray()), wire::MalformedData);
}

TEST(WireReply, ParametersAndSplicedPacketsRoundTrip)
{
    const QByteArray packet = typedPacket(1);
    QList<Param> sent{Param::str(qs("x")), Param::int32(-7), Param::int64(qint64(1) << 40),
                      Param::boolean(true), Param::bytes(QByteArray("data"))};
    // Holds a packet that is already encoded; encodeReply puts those bytes into the reply as its
    // result.
    const Param spliced{'R', packet};
    const QByteArray body = wire::encodeReply(sent, &spliced);

    // One slot for each parameter sent, since values come back by position.
    QList<Param> back(5);
    Packet p;
    Param result{'p', {}};
    wire::decodeReply(body, back, &result, &p);
    EXPECT_EQ(back[0].toString(), qs("x"));
    EXPECT_EQ(back[1].toInt(), -7);
    EXPECT_EQ(back[2].toInt64(), qint64(1) << 40);
    EXPECT_TRUE(back[3].toBool());
    EXPECT_FALSE(back[4].value.isValid()); // streams are never sent back
    EXPECT_EQ(p.rows.size(), 1u);

    // Without a packet to fill, the same reply gives the packet as a map.
    wire::decodeReply(body, back, &result);
    EXPECT_EQ(result.toPacket().value(qs("rows")).toArray().size(), 1);

    // A procedure's reply has no result: the caller's result goes null.
    Param none = Param::str(qs("stale"));
    wire::decodeReply(wire::encodeReply(sent, nullptr), back, &none);
    // The caller's type stays and only the old text is cleared, so a stale value cannot pass for
    // an answer.
    EXPECT_EQ(none.type, 's');
    EXPECT_TRUE(none.toString().isEmpty());

    for (qsizetype n = 0; n < body.size(); n += 7)
        EXPECT_THROW(wire::decodeReply(body.left(n), back, &result, &p), wire::MalformedData);
}

TEST(WireReply, ReadPieceByPieceAsWhole)
{
    // Any split of the bytes gives the same reply: here every piece size from
    // one byte (each step waits for more) to more than the whole.
    const QByteArray packet = typedPacket(3);
    const QByteArray body = wire::encodePacketReplyHead({Param::str(qs("x")), Param::int32(4)}) + packet;
    const Param spliced{'R', packet};
    // The head followed by the packet's bytes equals the reply encoded in one go, so a sender can
    // write the head first and the rows as they come.
    EXPECT_EQ(body, wire::encodeReply({Param::str(qs("x")), Param::int32(4)}, &spliced));
    for (qsizetype piece : {qsizetype(1), qsizetype(2), qsizetype(7), qsizetype(1000), body.size() + 1}) {
        SCOPED_TRACE(piece);
        QList<Param> back(2);
        Packet p;
        Param result{'p', {}};
        // The reader fills the objects given here, so they have to outlive it. They are created
        // anew for each piece size, which keeps an earlier pass from hiding a value that was not
        // filled.
        wire::ReplyReader r(back, &result, &p);
        for (qsizetype at = 0; at < body.size(); at += piece)
            r.feed(body.constData() + at, std::min(piece, body.size() - at));
        r.finish();
        EXPECT_EQ(back[0].toString(), qs("x"));
        EXPECT_EQ(back[1].toInt(), 4);
        ASSERT_EQ(p.rows.size(), 3u);
        // Row 2 is an even row and so holds values again, after the NULLs of row 1.
        EXPECT_EQ(p.rows[2][0], typedColumns()[0].value);
        EXPECT_EQ(p.rows[2][1].toString().size(), 70000);
        EXPECT_FALSE(p.rows[1][0].isValid());
    }
}

TEST(WireReply, ErrorInsteadOfARowIsTheServersError)
{
    QByteArray out;
    wire::PacketWriter w(out);
    w.begin(qs("T"), {}, {PacketField{qs("A"), FieldType::Integer, 0, false, qs("T")}});
    w.beginRow();
    w.value(1, FieldType::Integer);
    // A second writer on the same bytes adds the error where the next row would start. The first
    // writer's end is never called, so the page is closed by the error alone.
    wire::PacketWriter(out, 1).fail(qs("connection lost while reading"));
    try {
        wire::decodePacket(out);
        // Without this, a decoder that accepted the cut page would leave the try block quietly and
        // pass.
        FAIL() << "a packet cut by an error decoded";
    } catch (const wire::RemoteError &e) {
        EXPECT_STREQ(e.what(), "connection lost while reading");
    }
    // Inside a reply too, and before the whole message came it is a cut reply.
    const QByteArray body = wire::encodePacketReplyHead({}) + out;
    QList<Param> none;
    Packet p;
    EXPECT_THROW(wire::decodeReply(body, none, nullptr, &p), wire::RemoteError);
    EXPECT_THROW(wire::decodeReply(body.chopped(3), none, nullptr, &p), wire::MalformedData);
}

// Packets as the real server sends them.
class WireServerTest : public ServerSuite {
protected:
    void SetUp() override
    {
        ServerSuite::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked before server is used.
        if (HasFatalFailure())
            return;
        conn.HostName = server->host();
        conn.Port = QString::number(server->port());
        conn.DSAuthenticationUser = qs("L");
    }
    void exec(const QString &method, const QString &sql)
    {
        QList<Param> p{Param::str(sql)};
        conn.call(qs("TServerMethods1.") + method, p);
    }
    // Takes two calls on the same connection: ExecSQL hands over the query, then fetch draws its
    // rows from the provider. The fetch names no SQL, so the page is that of the query executed
    // just before.
    Packet select(const QString &sql)
    {
        exec(qs("ExecSQL"), sql);
        return conn.fetch(qs("DataSetProvider1"));
    }
    TSQLConnection conn;
};

TEST_F(WireServerTest, EveryColumnTypeAndNullArriveTyped)
{
    exec(qs("ExecSQLDirect"),
         qs("CREATE TABLE WIRE_TYPES (ID INTEGER NOT NULL PRIMARY KEY, S VARCHAR(40), M BLOB SUB_TYPE TEXT, "
            "B BIGINT, F DOUBLE PRECISION, N NUMERIC(12,2), D DATE, T TIME, TS TIMESTAMP, BO BOOLEAN, "
            "BL BLOB)"));
    exec(qs("ExecDeleteOrUpdateQuery"),
         qs("INSERT INTO WIRE_TYPES VALUES (1, 'Säge', 'long text', 9007199254740993, 0.25, 1234.56, "
            "'2024-02-29', '23:59:58.0070', '1999-12-31 00:00:01.2500', TRUE, x'00FF')"));
    exec(qs("ExecDeleteOrUpdateQuery"), qs("INSERT INTO WIRE_TYPES (ID) VALUES (2)"));
    const Packet p = select(qs("SELECT * FROM WIRE_TYPES ORDER BY ID"));
    EXPECT_EQ(p.table, qs("WIRE_TYPES"));
    EXPECT_EQ(p.keys, QStringList{qs("ID")});
    const QList<FieldType> types{FieldType::Integer,  FieldType::String, FieldType::Memo,
                                 FieldType::LargeInt, FieldType::Float,  FieldType::BCD,
                                 FieldType::Date,     FieldType::Time,   FieldType::TimeStamp,
                                 FieldType::Boolean,  FieldType::Blob};
    // NUMERIC(12,2) arrives as a BCD field holding a double. The fractions in the SQL have four
    // digits, so .0070 is 7 ms and .2500 is 250 ms.
    const QList<QVariant> first{1,
                                qs("Säge"),
                                qs("long text"),
                                qint64(9007199254740993LL),
                                0.25,
                                1234.56,
                                QDate(2024, 2, 29),
                                QTime(23, 59, 58, 7),
                                QDateTime(QDate(1999, 12, 31), QTime(0, 0, 1, 250)),
                                true,
                                QByteArray("\x00\xff", 2)};
    ASSERT_EQ(p.fields.size(), types.size());
    ASSERT_EQ(p.rows.size(), 2u);
    for (qsizetype i = 0; i < types.size(); ++i) {
        SCOPED_TRACE(p.fields[i].name.toStdString());
        EXPECT_EQ(p.fields[i].type, types[i]);
        EXPECT_EQ(p.rows[0][i], first[i]);
        // The second row was inserted with an ID only; every other column must be NULL.
        if (i > 0) {
            EXPECT_FALSE(p.rows[1][i].isValid());
        }
    }
}

TEST_F(WireServerTest, EmptyAndBigPages)
{
    // ROWS 0 gives no rows, but the description of the columns must still arrive.
    const Packet empty = select(qs("SELECT * FROM ITEMS ROWS 0"));
    EXPECT_TRUE(empty.rows.empty());
    EXPECT_GT(empty.fields.size(), 10);

    // 40 000 generated rows, well past one gzip window and any read buffer.
    const Packet big = select(
        qs("WITH RECURSIVE N (I) AS (SELECT 0 FROM RDB$DATABASE UNION ALL SELECT I + 1 FROM N WHERE I "
           "< 199) SELECT A.I * 200 + B.I AS K, 'row ' || (A.I * 200 + B.I) AS S FROM N A CROSS JOIN N B "
           "ORDER BY 1"));
    // N counts from 0 to 199, and joining it with itself gives 200 * 200 rows. K is A.I * 200 +
    // B.I, so in sorted order row r holds K = r: row 1994 comes from 9 * 200 + 194.
    ASSERT_EQ(big.rows.size(), 40000u);
    // Samples 41 rows spread over the whole page, so lost, doubled or shifted rows show up.
    for (size_t r = 0; r < big.rows.size(); r += 997) {
        EXPECT_EQ(big.rows[r][0].toLongLong(), qint64(r));
        EXPECT_EQ(big.rows[r][1].toString(), qs("row %1").arg(r));
    }
}

TEST_F(WireServerTest, ServerErrorsStayServerErrors)
{
    EXPECT_THROW(select(qs("SELECT NO_SUCH_COLUMN FROM ITEMS")), EServerError);
    // The link is still usable afterwards.
    EXPECT_EQ(select(qs("SELECT 1 AS ONE FROM RDB$DATABASE")).rows.size(), 1u);

    // A row that fails long after the first rows went out is an error too,
    // never a short page; compressed or not.
    for (bool gzip : {false, true}) {
        SCOPED_TRACE(gzip);
        conn.CompressAnswers = gzip;
        try {
            // The divisor is zero only for A.I = 100 and B.I = 0, as 100 * 200 + 0 - 20000 = 0.
            // There is no ORDER BY, because a sort would have to compute all rows, and meet the
            // error, before the first one is sent.
            select(qs("WITH RECURSIVE N (I) AS (SELECT 0 FROM RDB$DATABASE UNION ALL SELECT I + 1 FROM N "
                      "WHERE I < 199) SELECT A.I * 200 + B.I AS K, 'row ' || B.I AS S, "
                      "1 / (A.I * 200 + B.I - 20000) AS D FROM N A CROSS JOIN N B"));
            // Unlike FAIL, this does not leave the function, so the check after the catch and the
            // compressed pass still run.
            ADD_FAILURE() << "a page cut by an error arrived";
        } catch (const EServerError &e) {
            // The text has to be that of the division, so a broken link reported as some other
            // error does not pass.
            EXPECT_TRUE(e.message().contains(qs("divide"), Qt::CaseInsensitive)) << e.what();
        }
        // Uses the same connection again: leftovers of the broken page would spoil this answer.
        EXPECT_EQ(select(qs("SELECT 1 AS ONE FROM RDB$DATABASE")).rows.size(), 1u);
    }
}
