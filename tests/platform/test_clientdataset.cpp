/*
 * Tests TClientDataSet against an in-memory provider. PacketStore plays the server: Open fetches a
 * packet from it, the dataset decodes the rows, and ApplyUpdates sends the logged changes back as
 * a delta the tests can read. The DataSetTest fixture opens the same four ITEMS rows for each
 * test, covering field values, cursor, editing, change log, sorting, filtering, searching and
 * events. The remaining tests build their own datasets, from field definitions or from packets
 * with repeated column names, and decode a large packet.
 */
#include "ClientDataSet.h"
#include "FormatSettings.h"

#include <QCborArray>
#include <gtest/gtest.h>

namespace {

// Serves one packet per provider and keeps the deltas it is sent.
class PacketStore : public IProviderConnection {
public:
    QMap<QString, QCborMap> packets;
    // Kept in the order received, including deltas that are answered with errors.
    QList<QCborMap> deltas;
    int fetches = 0;
    // The count reported for the next delta. Anything but 0 tells the dataset that the update
    // failed, and it then keeps its change log.
    int errors = 0;
    QString message;
    bool failFetch = false;

    wire::Packet fetch(const QString &provider) override
    {
        ++fetches;
        if (failFetch)
            throw EServerError(QStringLiteral("Dynamic SQL Error"));
        // Encodes the map to CBOR bytes and decodes it again, so each Open in these tests passes
        // through the real packet decoder. An unknown provider yields an empty map.
        return wire::decodePacket(QCborValue(packets.value(provider)).toCbor());
    }
    QCborMap applyDelta(const QString &, const QCborMap &delta) override
    {
        deltas << delta;
        return QCborMap{{QStringLiteral("errors"), errors}, {QStringLiteral("message"), message}};
    }
};

// Describes one column as a packet does. The table name decides whether a column takes part in
// updates: one that differs from the packet's own table, such as the empty name, is left out of
// deltas.
QCborMap field(const char *name, const char *type, const char *table = "ITEMS", bool required = false,
               int size = 0)
{
    return QCborMap{{QStringLiteral("name"), QString::fromLatin1(name)},
                    {QStringLiteral("type"), QString::fromLatin1(type)},
                    {QStringLiteral("size"), size},
                    {QStringLiteral("required"), required},
                    {QStringLiteral("table"), QString::fromLatin1(table)}};
}

// ITEMS rows: ID, TITLE, PRICE, DUE (date), ADDED (timestamp), LOANED (boolean), and
// an expression column that is not ITEMS'.
QCborMap itemsPacket()
{
    // The rows are chosen for the tests below: the title "apple" occurs twice to show stable
    // sorting, row 2 has nulls in three columns, and row 3 has a timestamp at midnight. Values
    // stand in the order of the fields list, which is how they are matched.
    const QCborValue null(QCborValue::Null);
    QCborArray rows;
    rows.append(QCborArray{1, "Zebra", 12.5, "2024-03-05", "2024-03-05T14:30:15.250", true, 7});
    rows.append(QCborArray{2, "apple", null, null, null, false, 8});
    rows.append(QCborArray{3, "Mango", 3.0, "2023-12-31", "2023-12-31T00:00:00.000", false, 9});
    rows.append(QCborArray{4, "apple", 1.25, "2024-01-15", null, true, 10});
    return QCborMap{
        {QStringLiteral("table"), QStringLiteral("ITEMS")},
        {QStringLiteral("keys"), QCborArray{"ID"}},
        {QStringLiteral("fields"),
         QCborArray{field("ID", "integer", "ITEMS", true), field("TITLE", "string", "ITEMS", false, 80),
                    field("PRICE", "float"), field("DUE", "date"), field("ADDED", "timestamp"),
                    field("LOANED", "boolean"), field("CNT", "largeint", "")}},
        {QStringLiteral("rows"), rows}};
}

class DataSetTest : public ::testing::Test {
protected:
    // Provider name and connection must be set before Open, which fetches through them. Day-first
    // dates and the decimal comma differ from the packet's own formats, so a mix-up of the two
    // shows.
    void SetUp() override
    {
        FormatSettings().ShortDateFormat = QStringLiteral("dd.MM.yyyy");
        FormatSettings().DecimalSeparator = QLatin1Char(',');
        store.packets[QStringLiteral("P")] = itemsPacket();
        ds.SetProviderName(QStringLiteral("P"));
        ds.setConnection(&store);
        ds.Open();
    }
    // The format settings are shared by the whole process and would otherwise carry over into
    // later tests.
    void TearDown() override { ResetFormatSettings(); }

    // Walks the visible rows, so the result follows the active filter and index. The cursor is
    // left on the last row with Eof set, which later checks have to allow for.
    QList<int> ids()
    {
        QList<int> out;
        for (ds.First(); !ds.Eof(); ds.Next())
            out << ds.FieldByName(QStringLiteral("ID"))->AsInteger();
        return out;
    }
    // A negative index picks the latest delta. At least one must have been sent, since last() may
    // not be called on an empty list.
    QCborArray changes(int i = -1) const
    {
        return (i < 0 ? store.deltas.last() : store.deltas.at(i)).value(QLatin1String("changes")).toArray();
    }

    // Declared before ds and so destroyed after it, because the dataset holds a pointer to this
    // store.
    PacketStore store;
    TClientDataSet ds;
};

TEST_F(DataSetTest, OpenDecodesFieldsAndValues)
{
    EXPECT_TRUE(ds.Active());
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.RecordCount(), 4);
    EXPECT_EQ(ds.FieldCount(), 7);
    EXPECT_EQ(ds.OriginTable(), QStringLiteral("ITEMS"));
    EXPECT_EQ(ds.KeyFields(), QStringList{QStringLiteral("ID")});

    // Lookup ignores case, while the field keeps the spelling of the packet.
    TField *title = ds.FieldByName(QStringLiteral("title"));
    EXPECT_EQ(title->FieldName(), QStringLiteral("TITLE"));
    EXPECT_EQ(title->Size(), 80);
    EXPECT_EQ(title->Origin(), QStringLiteral("ITEMS"));
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("ID"))->Required());
    // FindField answers an unknown name with a null pointer, FieldByName with an exception; code
    // that may miss a field has to use the first.
    EXPECT_EQ(ds.FindField(QStringLiteral("NOPE")), nullptr);
    try {
        ds.FieldByName(QStringLiteral("NOPE"));
        FAIL() << "no exception";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Field 'NOPE' not found"));
    }

    EXPECT_EQ(ds.FieldByName(QStringLiteral("DUE"))->Value(), QVariant(QDate(2024, 3, 5)));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("ADDED"))->AsDateTime(),
              QDateTime(QDate(2024, 3, 5), QTime(14, 30, 15, 250)));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("CNT"))->Value().typeId(), QMetaType::LongLong);
    ds.Next();
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("PRICE"))->IsNull());
    // A null number reads as 0 and a null date as empty text, so only IsNull can tell a null from
    // a real zero.
    EXPECT_EQ(ds.FieldByName(QStringLiteral("PRICE"))->AsFloat(), 0.0);
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("DUE"))->AsString().isEmpty());
}

// Both packet files read back into the same rows; the XML packet keeps its
// own value formats whatever the workstation's, and a value XML cannot hold
// never reads back as if it did.
TEST_F(DataSetTest, PacketFilesReadBack)
{
    ds.Append();
    ds.FieldByName(QStringLiteral("ID"))->SetAsInteger(5);
    // Spaces at both ends, line breaks and a tab test the escaping in the XML file: a parser turns
    // raw line breaks and tabs inside an attribute into spaces.
    ds.FieldByName(QStringLiteral("TITLE"))->SetAsString(QStringLiteral(" a \"b\" <c> & 'd'\r\n\tε 漢 "));
    // The sum is not exactly 0.3 in binary, so it reads back equal only if the file keeps all its
    // digits.
    ds.FieldByName(QStringLiteral("PRICE"))->SetAsFloat(0.1 + 0.2);
    ds.Post();
    ds.SetIndexFieldNames(QStringLiteral("TITLE")); // files keep the server order
    for (const TDataPacketFormat format : {dfXML, dfBinary}) {
        const QByteArray bytes = ds.SaveToBytes(format);
        TClientDataSet back;
        back.LoadFromBytes(bytes);
        QString why;
        EXPECT_TRUE(ds.SameData(back, &why)) << int(format) << why.toStdString();
        EXPECT_EQ(back.FieldByName(QStringLiteral("DUE"))->DataType(), FieldType::Date);
    }
    // The packet's date 2024-03-05 is written as 20240305, and the milliseconds follow the seconds
    // without a separator: 15.250 becomes 15250.
    const QByteArray xml = ds.SaveToBytes(dfXML);
    for (const char *part : {"<FIELD attrname=\"PRICE\" fieldtype=\"r8\"/>",
                             "PRICE=\"12.5\" DUE=\"20240305\" ADDED=\"20240305T14:30:15250\" LOANED=\"TRUE\"",
                             "<FIELD attrname=\"TITLE\" fieldtype=\"string\" WIDTH=\"80\"/>"})
        EXPECT_TRUE(xml.contains(part)) << part;

    ds.Edit();
    // Character 7 is not allowed in XML 1.0, not even escaped. Saving or loading may throw, or the
    // data may come back different; in either case same stays false.
    ds.FieldByName(QStringLiteral("TITLE"))->SetAsString(QStringLiteral("bell\x07"));
    ds.Post();
    bool same = false;
    try {
        TClientDataSet back;
        back.LoadFromBytes(ds.SaveToBytes(dfXML));
        same = ds.SameData(back);
    } catch (const EDatabaseError &) {
    }
    EXPECT_FALSE(same);
}

TEST_F(DataSetTest, FieldTextsFollowFormatSettings)
{
    // The expected texts use the fixture's settings, and the timestamp loses its milliseconds on
    // display.
    struct Case {
        const char *field;
        const char *text;
    } cases[] = {{"ID", "1"},
                 {"TITLE", "Zebra"},
                 {"PRICE", "12,5"},
                 {"DUE", "05.03.2024"},
                 {"ADDED", "05.03.2024 14:30:15"},
                 {"LOANED", "True"},
                 {"CNT", "7"}};
    for (const Case &c : cases)
        EXPECT_EQ(ds.FieldByName(QLatin1String(c.field))->AsString(), QLatin1String(c.text)) << c.field;
    // Last and then Prior lead from row 4 to row 3.
    ds.Last();
    ds.Prior(); // row 3: a timestamp at midnight shows the date alone
    EXPECT_EQ(ds.FieldByName(QStringLiteral("ADDED"))->AsString(), QStringLiteral("31.12.2023"));
}

TEST_F(DataSetTest, SettersConvertAndRefuseBadValues)
{
    // In the browse state a field takes no value; Edit or Append has to come first.
    EXPECT_THROW(ds.FieldByName(QStringLiteral("TITLE"))->SetAsString(QStringLiteral("x")), EDatabaseError);
    ds.Edit();
    ds.FieldByName(QStringLiteral("PRICE"))->SetAsString(QStringLiteral("7,75"));
    // Read day first, with a two-digit year, so this is 1 February 2024.
    ds.FieldByName(QStringLiteral("DUE"))->SetAsString(QStringLiteral("1.2.24"));
    ds.FieldByName(QStringLiteral("LOANED"))->SetAsString(QStringLiteral("N"));
    ds.FieldByName(QStringLiteral("ID"))->SetAsString(QStringLiteral("42"));
    ds.FieldByName(QStringLiteral("CNT"))->SetAsString(QString()); // empty text clears a number
    // A refused text leaves the field as it was: ID still holds 42 after the Post.
    EXPECT_THROW(ds.FieldByName(QStringLiteral("ID"))->SetAsString(QStringLiteral("abc")), EDatabaseError);
    // The text fits the format, but February has no 31st day, so the date itself is checked too.
    EXPECT_THROW(ds.FieldByName(QStringLiteral("DUE"))->SetAsString(QStringLiteral("31.02.2024")),
                 EDatabaseError);
    ds.Post();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("PRICE"))->AsFloat(), 7.75);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("DUE"))->AsDateTime().date(), QDate(2024, 2, 1));
    EXPECT_FALSE(ds.FieldByName(QStringLiteral("LOANED"))->AsBoolean());
    EXPECT_EQ(ds.FieldByName(QStringLiteral("ID"))->AsInteger(), 42);
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("CNT"))->IsNull());
    EXPECT_THROW(ds.FieldByName(QStringLiteral("TITLE"))->AsInteger(), EDatabaseError);
}

TEST_F(DataSetTest, CursorFlagsAndMoves)
{
    // Opening puts the cursor on the first row and sets Bof at once.
    EXPECT_TRUE(ds.Bof());
    EXPECT_FALSE(ds.Eof());
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_EQ(ids(), (QList<int>{1, 2, 3, 4}));
    // Eof is set by trying to move past the last row, and the cursor stays there, so RecNo remains
    // 4.
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.RecNo(), 4);
    ds.Last();
    EXPECT_TRUE(ds.Eof());
    int back = 0;
    while (!ds.Bof()) {
        ds.Prior();
        ++back;
    }
    EXPECT_EQ(back, 4); // three moves, then one that only sets Bof
    // MoveBy returns the rows really moved. From row 1 of 4 a request for 10 stops after 3 and
    // sets Eof; a negative count goes back, here from row 4 to row 2.
    EXPECT_EQ(ds.MoveBy(10), 3);
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.MoveBy(-2), -2);
    EXPECT_EQ(ds.RecNo(), 2);
    ds.SetRecNo(4);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("ID"))->AsInteger(), 4);

    // An empty set is at both ends at once, has no record number, and its fields read as null
    // instead of failing.
    ds.EmptyDataSet();
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_TRUE(ds.Eof() && ds.Bof());
    EXPECT_EQ(ds.RecNo(), -1);
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("ID"))->IsNull());
}

TEST_F(DataSetTest, FailedOpenLeavesTheSetClosed)
{
    ds.Close();
    EXPECT_FALSE(ds.Active());
    // The provider's own exception has to reach the caller, and the set must not be left half open
    // with fields but no rows.
    store.failFetch = true;
    EXPECT_THROW(ds.Open(), EServerError);
    EXPECT_FALSE(ds.Active());
    EXPECT_EQ(ds.FieldCount(), 0);

    // Without a provider and a connection there is nowhere to fetch from, which is reported as an
    // error, not as an empty set.
    TClientDataSet orphan;
    EXPECT_THROW(orphan.Open(), EDatabaseError);
}

TEST_F(DataSetTest, DeltaCarriesOriginTableKeysAndOldValues)
{
    ds.Locate(QStringLiteral("ID"), 3);
    ds.Edit();
    ds.FieldByName(QStringLiteral("TITLE"))->SetAsString(QStringLiteral("Papaya"));
    ds.Post();
    EXPECT_EQ(ds.ChangeCount(), 1);
    EXPECT_EQ(ds.UpdateStatus(), usModified);

    // Returns the number of errors. At 0 the changes are merged into the fetched rows and the log
    // is emptied.
    EXPECT_EQ(ds.ApplyUpdates(0), 0);
    ASSERT_EQ(store.deltas.size(), 1);
    const QCborMap delta = store.deltas[0];
    EXPECT_EQ(delta.value(QLatin1String("table")).toString(), QStringLiteral("ITEMS"));
    EXPECT_EQ(delta.value(QLatin1String("keys")).toArray(), QCborArray{"ID"});
    const QCborArray fields = delta.value(QLatin1String("fields")).toArray();
    // Six of the seven columns belong to ITEMS. Old and new values follow the order of this
    // shorter list, so index 1 is TITLE, 3 is DUE and 4 is ADDED.
    ASSERT_EQ(fields.size(), 6); // the expression column CNT stays home
    EXPECT_EQ(fields[4].toMap().value(QLatin1String("type")).toString(), QStringLiteral("timestamp"));
    const QCborMap c = changes().at(0).toMap();
    EXPECT_EQ(c.value(QLatin1String("op")).toString(), QStringLiteral("m"));
    EXPECT_EQ(c.value(QLatin1String("old")).toArray().at(1).toString(), QStringLiteral("Mango"));
    EXPECT_EQ(c.value(QLatin1String("new")).toArray().at(1).toString(), QStringLiteral("Papaya"));
    // Columns that were not edited travel as well, and dates go in the provider's format, not in
    // the one shown on screen.
    EXPECT_EQ(c.value(QLatin1String("new")).toArray().at(3).toString(), QStringLiteral("2023-12-31"));

    // Merged: nothing left to send.
    EXPECT_EQ(ds.ChangeCount(), 0);
    // With an empty log the provider is not called at all, so the number of deltas stays at 1.
    EXPECT_EQ(ds.ApplyUpdates(0), 0);
    EXPECT_EQ(store.deltas.size(), 1);
}

TEST_F(DataSetTest, ChangeLogFoldsInsertsAndDeletes)
{
    // inserted then modified: one insert with the final values
    ds.Append();
    ds.FieldByName(QStringLiteral("ID"))->SetAsInteger(10);
    ds.FieldByName(QStringLiteral("TITLE"))->SetAsString(QStringLiteral("first"));
    ds.Post();
    ds.Edit();
    ds.FieldByName(QStringLiteral("TITLE"))->SetAsString(QStringLiteral("final"));
    ds.Post();
    // inserted then deleted: nothing
    ds.AppendRecord({11, QStringLiteral("gone")});
    ds.Delete();
    // modified then deleted: a delete with the values as fetched
    ds.Locate(QStringLiteral("ID"), 2);
    ds.Edit();
    ds.FieldByName(QStringLiteral("TITLE"))->SetAsString(QStringLiteral("changed"));
    ds.Post();
    ds.Delete();
    // an edit that changes nothing is not logged
    ds.First();
    ds.Edit();
    ds.FieldByName(QStringLiteral("TITLE"))->SetAsString(QStringLiteral("Zebra"));
    ds.Post();

    EXPECT_EQ(ds.ChangeCount(), 2);
    store.errors = 1;
    store.message = QStringLiteral("Record not found or changed by another user");
    EXPECT_EQ(ds.ApplyUpdates(0), 1);
    EXPECT_EQ(ds.LastApplyError(), store.message);
    // Keeping the log lets the user correct the data and apply again without entering the changes
    // a second time.
    EXPECT_EQ(ds.ChangeCount(), 2); // kept after a failure

    const QCborArray c = changes();
    ASSERT_EQ(c.size(), 2);
    EXPECT_EQ(c[0].toMap().value(QLatin1String("op")).toString(), QStringLiteral("i"));
    EXPECT_EQ(c[0].toMap().value(QLatin1String("new")).toArray().at(1).toString(), QStringLiteral("final"));
    EXPECT_EQ(c[1].toMap().value(QLatin1String("op")).toString(), QStringLiteral("d"));
    // The old value is the fetched "apple", not the "changed" posted in between, since the server
    // can match its row only by what it last sent.
    EXPECT_EQ(c[1].toMap().value(QLatin1String("old")).toArray().at(1).toString(), QStringLiteral("apple"));
}

TEST_F(DataSetTest, CancelUpdatesRestoresRowsInServerOrder)
{
    // One delete, one edit and one insert have to be undone together. Row 2 must return between 1
    // and 3, not at the end.
    ds.Locate(QStringLiteral("ID"), 2);
    ds.Delete();
    ds.First();
    ds.Edit();
    ds.FieldByName(QStringLiteral("TITLE"))->SetAsString(QStringLiteral("edited"));
    ds.Post();
    ds.Insert();
    ds.FieldByName(QStringLiteral("ID"))->SetAsInteger(9);
    ds.Post();
    EXPECT_EQ(ids(), (QList<int>{9, 1, 3, 4})); // Insert goes before the current row
    // Works without the provider, from the values the change log keeps.
    ds.CancelUpdates();
    EXPECT_EQ(ids(), (QList<int>{1, 2, 3, 4}));
    EXPECT_EQ(ds.ChangeCount(), 0);
    ds.First();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("TITLE"))->AsString(), QStringLiteral("Zebra"));
}

TEST_F(DataSetTest, EditingRules)
{
    // a required field
    ds.Append();
    ds.FieldByName(QStringLiteral("TITLE"))->SetAsString(QStringLiteral("no id"));
    // ID is marked as required and is still null. The failed Post leaves the set in the insert
    // state, so the value can be filled in or the row dropped with Cancel.
    EXPECT_THROW(ds.Post(), EDatabaseError);
    EXPECT_EQ(ds.State(), dsInsert);
    ds.Cancel();
    EXPECT_EQ(ds.RecordCount(), 4);

    // moving posts a pending edit
    ds.First();
    ds.Edit();
    ds.FieldByName(QStringLiteral("TITLE"))->SetAsString(QStringLiteral("moved"));
    // Any pending edit is posted before the cursor leaves the row, so moving away keeps it; only
    // Cancel discards it.
    ds.Next();
    EXPECT_EQ(ds.State(), dsBrowse);
    ds.First();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("TITLE"))->AsString(), QStringLiteral("moved"));

    // read-only fields refuse values
    ds.FieldByName(QStringLiteral("CNT"))->SetReadOnly(true);
    ds.Edit();
    EXPECT_THROW(ds.FieldByName(QStringLiteral("CNT"))->SetAsInteger(1), EDatabaseError);
    ds.Cancel();

    // Edit on an empty set appends
    ds.EmptyDataSet();
    // There is no row to edit, so the set goes into the insert state. Delete has no such way out
    // and throws.
    ds.Edit();
    EXPECT_EQ(ds.State(), dsInsert);
    ds.Cancel();
    EXPECT_THROW(ds.Delete(), EDatabaseError);
}

TEST_F(DataSetTest, IndexFieldNamesSortsStablyAndClears)
{
    ds.Locate(QStringLiteral("ID"), 3);
    ds.SetIndexFieldNames(QStringLiteral("TITLE"));
    // equal titles keep server order; the current row stays current
    EXPECT_EQ(ds.FieldByName(QStringLiteral("ID"))->AsInteger(), 3);
    // Case is ignored, otherwise "apple" would sort after "Zebra". The two apples stay in server
    // order, 2 before 4.
    EXPECT_EQ(ids(), (QList<int>{2, 4, 3, 1}));
    // False sorts before true, and price decides within each group: 2 with its null and 3 at 3.0,
    // then 4 at 1.25 and 1 at 12.5.
    ds.SetIndexFieldNames(QStringLiteral("LOANED;PRICE"));
    EXPECT_EQ(ids(), (QList<int>{2, 3, 4, 1})); // null price first
    ds.SetIndexFieldNames(QString());
    EXPECT_EQ(ids(), (QList<int>{1, 2, 3, 4}));

    // CNT runs from 7 to 10 over the rows, so descending order turns the IDs around.
    ds.AddIndex(QStringLiteral("IDX0"), QStringLiteral("CNT"), ixDescending);
    ds.SetIndexName(QStringLiteral("IDX0"));
    EXPECT_EQ(ids(), (QList<int>{4, 3, 2, 1}));
    // A named index and a field list exclude each other: setting one clears the other, and an
    // empty index name brings back the server order.
    ds.SetIndexFieldNames(QStringLiteral("ID"));
    EXPECT_TRUE(ds.IndexName().isEmpty());
    ds.SetIndexName(QStringLiteral("IDX0"));
    ds.SetIndexName(QString());
    EXPECT_TRUE(ds.IndexFieldNames().isEmpty());
    EXPECT_EQ(ids(), (QList<int>{1, 2, 3, 4}));

    // An unknown field or index is refused at once, when it is set, not later when the rows are
    // sorted.
    EXPECT_THROW(ds.SetIndexFieldNames(QStringLiteral("TITLE;NOPE")), EDatabaseError);
    EXPECT_THROW(ds.SetIndexName(QStringLiteral("NOPE")), EDatabaseError);

    // a posted row takes its place in the order
    ds.SetIndexFieldNames(QStringLiteral("ID"));
    // ID 0 is the smallest key, so the appended row moves to the front and the cursor goes with
    // it.
    ds.AppendRecord({0, QStringLiteral("zero")});
    EXPECT_EQ(ds.RecNo(), 1);
}

TEST_F(DataSetTest, IndexSurvivesReopenUntilCleared)
{
    // The order is a setting of the dataset, not of the fetched rows, so Close does not drop it.
    // The empty index name also clears an order that was set by field names.
    ds.SetIndexFieldNames(QStringLiteral("TITLE"));
    ds.Close();
    ds.Open();
    EXPECT_EQ(ids(), (QList<int>{2, 4, 3, 1}));
    ds.SetIndexName(QString());
    ds.Close();
    ds.Open();
    EXPECT_EQ(ids(), (QList<int>{1, 2, 3, 4}));
}

TEST_F(DataSetTest, FilterExpressions)
{
    // A trailing * asks for titles that begin with the text, unless foNoPartialCompare makes it an
    // ordinary character. Rows with a null take no part in comparisons: row 2 matches neither the
    // PRICE nor the DUE condition. Dates in a filter use the packet's format whatever the display
    // settings, and brackets may surround a field name.
    struct Case {
        const char *filter;
        TFilterOptions options;
        QList<int> ids;
    } cases[] = {
        {"TITLE = 'apple'", 0, {2, 4}},
        {"TITLE = 'APPLE'", 0, {}},
        {"TITLE = 'APPLE'", foCaseInsensitive, {2, 4}},
        {"TITLE <> 'apple'", 0, {1, 3}},
        {"TITLE LIKE 'M%'", 0, {3}},
        {"title like '%AN_O'", foCaseInsensitive, {3}},
        {"TITLE NOT LIKE '%e%'", 0, {3}},
        {"TITLE = 'Ze*'", 0, {1}},
        {"TITLE = 'Ze*'", foNoPartialCompare, {}},
        {"TITLE = 'apple' AND LOANED = TRUE", 0, {4}},
        {"TITLE = 'Zebra' OR TITLE = 'Mango' AND ID = 1", 0, {1}}, // AND binds tighter
        {"(TITLE = 'Zebra' OR TITLE = 'Mango') AND NOT ID = 1", 0, {3}},
        {"PRICE > 2", 0, {1, 3}},
        {"PRICE IS NULL", 0, {2}},
        {"DUE >= '2024-01-01'", 0, {1, 4}},
        {"[CNT] <= 8", 0, {1, 2}},
    };
    for (const Case &c : cases) {
        // Switched off while options and text change, so no case runs with the new options on the
        // previous filter.
        ds.SetFiltered(false);
        ds.SetFilterOptions(c.options);
        ds.SetFilter(QLatin1String(c.filter));
        ds.SetFiltered(true);
        EXPECT_EQ(ids(), c.ids) << c.filter;
        // RecordCount counts the rows that pass the filter, not the rows fetched.
        EXPECT_EQ(ds.RecordCount(), c.ids.size()) << c.filter;
    }
    ds.SetFiltered(false);
    EXPECT_EQ(ds.RecordCount(), 4);

    ds.SetFiltered(true);
    // The text is parsed when it is set, so a syntax error or an unknown field shows here and not
    // at the next move.
    EXPECT_THROW(ds.SetFilter(QStringLiteral("TITLE = ")), EDatabaseError);
    EXPECT_THROW(ds.SetFilter(QStringLiteral("NOPE = 'x'")), EDatabaseError);
}

TEST_F(DataSetTest, RecordFilterReadsTheTestedRecord)
{
    const QDate today(2024, 2, 1);
    // While a row is tested, the fields of d show that row and not the one under the cursor. The
    // null check comes first, as a row without a due date must not count as overdue. Before 1
    // February 2024 lie 2023-12-31 in row 3 and 2024-01-15 in row 4.
    ds.SetOnFilterRecord([&](TClientDataSet &d) {
        TField *due = d.FieldByName(QStringLiteral("DUE"));
        return !due->IsNull() && due->AsDateTime().date() < today;
    });
    ds.SetFiltered(true);
    EXPECT_EQ(ids(), (QList<int>{3, 4}));
    ds.SetFiltered(false);
    EXPECT_EQ(ds.RecordCount(), 4);
}

TEST_F(DataSetTest, LocateAndLookup)
{
    // A key may be partial, may cover several fields with a list of values, and is converted to
    // the field's type, so the text "3" finds ID 3. A null value finds a null field.
    struct Case {
        const char *fields;
        QVariant values;
        TLocateOptions options;
        int id; // 0: not found
    } cases[] = {
        {"TITLE", QStringLiteral("apple"), 0, 2},
        {"TITLE", QStringLiteral("APPLE"), 0, 0},
        {"TITLE", QStringLiteral("APPLE"), loCaseInsensitive, 2},
        {"TITLE", QStringLiteral("Man"), 0, 0},
        {"TITLE", QStringLiteral("man"), loCaseInsensitive | loPartialKey, 3},
        {"TITLE;LOANED", QVariantList{QStringLiteral("apple"), true}, 0, 4},
        {"ID", QStringLiteral("3"), 0, 3},
        {"PRICE", QVariant(), 0, 2},
        {"DUE", QDate(2024, 1, 15), 0, 4},
    };
    for (const Case &c : cases) {
        // Starting from the last row shows two rules: the search covers the set from its top, so
        // "apple" is found in row 2, and a failed search leaves the cursor on row 4.
        ds.Last();
        EXPECT_EQ(ds.Locate(QLatin1String(c.fields), c.values, c.options), c.id != 0) << c.fields;
        EXPECT_EQ(ds.FieldByName(QStringLiteral("ID"))->AsInteger(), c.id ? c.id : 4) << c.fields;
    }
    ds.First();
    // Returns a plain value for one result field, a list for several and null when nothing
    // matches. The cursor does not move, as the RecNo check at the end confirms.
    EXPECT_EQ(ds.Lookup(QStringLiteral("ID"), 3, QStringLiteral("TITLE")), QVariant(QStringLiteral("Mango")));
    EXPECT_EQ(ds.Lookup(QStringLiteral("ID"), 4, QStringLiteral("TITLE;PRICE")),
              QVariant(QVariantList{QStringLiteral("apple"), 1.25}));
    EXPECT_TRUE(ds.Lookup(QStringLiteral("ID"), 99, QStringLiteral("TITLE")).isNull());
    EXPECT_EQ(ds.RecNo(), 1);
}

TEST_F(DataSetTest, BookmarksSurviveSorting)
{
    ds.Locate(QStringLiteral("ID"), 3);
    const TBookmark bm = ds.GetBookmark();
    ds.SetIndexFieldNames(QStringLiteral("TITLE"));
    ds.First();
    // The bookmark stands for the row itself, so sorting does not change where it leads. Once that
    // row is deleted it is invalid, and using it throws instead of landing on a neighbour.
    ds.GotoBookmark(bm);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("ID"))->AsInteger(), 3);
    ds.Delete();
    EXPECT_FALSE(ds.BookmarkValid(bm));
    EXPECT_THROW(ds.GotoBookmark(bm), EDatabaseError);
}

TEST_F(DataSetTest, ScrollEventsAndDisabledControls)
{
    int scrolls = 0, resets = 0, removed = 0;
    QObject::connect(&ds, &TClientDataSet::afterScroll, [&] { ++scrolls; });
    QObject::connect(&ds, &TClientDataSet::controlsReset, [&] { ++resets; });
    QObject::connect(&ds, &TClientDataSet::controlsRowRemoved, [&] { ++removed; });

    ds.Next();
    ds.Last();
    ds.Next(); // at the end: no move, no event
    // Next and Last moved the cursor once each; the second Next had nowhere to go.
    EXPECT_EQ(scrolls, 2);

    // The calls nest, so it takes as many EnableControls as DisableControls before the controls
    // are told anything.
    ds.DisableControls();
    ds.DisableControls();
    ds.First();
    ds.Delete();
    ds.SetIndexFieldNames(QStringLiteral("TITLE"));
    EXPECT_TRUE(ds.ControlsDisabled());
    ds.EnableControls();
    EXPECT_EQ(resets, 0);
    ds.EnableControls();
    EXPECT_FALSE(ds.ControlsDisabled());
    EXPECT_EQ(resets, 1); // one reset for everything held back
    // The removed row is covered by the reset; a separate notice for it could refer to a position
    // the controls no longer have.
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(scrolls, 4); // events still ran: First and Delete
}

TEST_F(DataSetTest, PostEventsCanVeto)
{
    QObject::connect(&ds, &TClientDataSet::beforePost, [&] {
        if (ds.FieldByName(QStringLiteral("TITLE"))->AsString().isEmpty())
            throw EDatabaseError(QStringLiteral("Title needed"));
    });
    int posted = 0;
    QObject::connect(&ds, &TClientDataSet::afterPost, [&] { ++posted; });
    ds.Edit();
    ds.FieldByName(QStringLiteral("TITLE"))->Clear();
    // The exception thrown in the handler stops the Post before the row is stored. The set stays
    // in the edit state, so a corrected title can be posted, and afterPost runs for that second
    // attempt alone.
    EXPECT_THROW(ds.Post(), EDatabaseError);
    EXPECT_EQ(ds.State(), dsEdit);
    ds.FieldByName(QStringLiteral("TITLE"))->SetAsString(QStringLiteral("ok"));
    ds.Post();
    EXPECT_EQ(posted, 1);
}

TEST(LocalDataSet, CreateFromFieldDefs)
{
    TClientDataSet ds;
    // A local dataset needs no provider: the definitions give the columns, and CreateDataSet opens
    // it empty.
    ds.FieldDefs() << TFieldDef{QStringLiteral("NAME"), FieldType::String, 40, false, {}}
                   << TFieldDef{QStringLiteral("QTY"), FieldType::Integer, 0, false, {}};
    ds.CreateDataSet();
    EXPECT_TRUE(ds.Active());
    EXPECT_TRUE(ds.IsEmpty());
    ds.AppendRecord({QStringLiteral("b"), 2});
    // The quantity arrives as text and is converted, since the field's type decides what is
    // stored.
    ds.AppendRecord({QStringLiteral("a"), QStringLiteral("1")});
    ds.SetIndexFieldNames(QStringLiteral("NAME"));
    ds.First();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("QTY"))->AsInteger(), 1);
    // "x" is no integer. The half-filled row is dropped, so the set is back in the browse state
    // with its two rows.
    EXPECT_THROW(ds.AppendRecord({QStringLiteral("c"), QStringLiteral("x")}), EDatabaseError);
    EXPECT_EQ(ds.RecordCount(), 2);
    EXPECT_EQ(ds.State(), dsBrowse);

    // a copy through Data()
    TClientDataSet copy;
    // Data() passes the rows in the order they were added, not in index order, so "b" comes first
    // in the copy. The change log does not go along, which is why ApplyUpdates has nothing to send
    // and needs no connection yet.
    copy.SetData(ds.Data());
    EXPECT_EQ(copy.RecordCount(), 2);
    EXPECT_EQ(copy.FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("b"));
    EXPECT_EQ(copy.ApplyUpdates(0), 0); // nothing to send
    copy.Delete();
    EXPECT_THROW(copy.ApplyUpdates(0), EDatabaseError) << "no connection to send to";
}

// A join's columns of one name: each field keeps its own value under its own
// name, the provider's names go back in deltas and in Data().
TEST(LocalDataSet, SameNamedColumnsGetUniqueNames)
{
    // Repeated names get the lowest free number. In the third case the second X cannot become X_1,
    // because the packet holds x_1 and case does not count, so it becomes X_2.
    struct Case {
        QStringList packet, expected;
    } cases[] = {
        {{"IDNO", "AUDIT", "IDNO", "AUDIT", "NAME"}, {"IDNO", "AUDIT", "IDNO_1", "AUDIT_1", "NAME"}},
        {{"IDNO", "IDNO", "IDNO"}, {"IDNO", "IDNO_1", "IDNO_2"}},
        // A name the packet holds itself is not given again, case ignored.
        {{"X", "X", "x_1"}, {"X", "X_2", "x_1"}},
        {{"Note", "NOTE"}, {"Note", "NOTE_1"}},
    };
    for (const Case &c : cases) {
        QCborArray fields, row;
        for (int i = 0; i < c.packet.size(); ++i) {
            fields.append(field(qPrintable(c.packet[i]), "string", i < 2 ? "ITEMS" : "INVENTORY"));
            // The value names its column position, so a field that reads its neighbour's value is
            // caught.
            row.append(QStringLiteral("v%1").arg(i));
        }
        TClientDataSet ds;
        ds.SetData(QCborMap{{QStringLiteral("table"), QStringLiteral("ITEMS")},
                            {QStringLiteral("fields"), fields},
                            {QStringLiteral("rows"), QCborArray{row}}});
        ASSERT_EQ(ds.GetFieldNames(), c.expected) << c.packet.join(' ').toStdString();
        for (int i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(ds.FieldByName(c.expected[i])->AsString(), QStringLiteral("v%1").arg(i));
            // FieldName is the unique name used for lookup; ColumnName keeps the provider's
            // spelling for everything that goes back.
            EXPECT_EQ(ds.Fields(i)->ColumnName(), c.packet[i]);
        }
        const QCborArray back = ds.Data().value(QLatin1String("fields")).toArray();
        for (int i = 0; i < c.packet.size(); ++i)
            EXPECT_EQ(back[i].toMap().value(QLatin1String("name")).toString(), c.packet[i]);
    }

    // An ITEMS row of a join edited: the delta names ITEMS' columns as the table has them.
    TClientDataSet ds;
    ds.SetData(
        QCborMap{{QStringLiteral("table"), QStringLiteral("ITEMS")},
                 {QStringLiteral("fields"),
                  QCborArray{field("IDNO", "string", "INVENTORY"), field("AUDIT", "string", "INVENTORY"),
                             field("IDNO", "string"), field("AUDIT", "string")}},
                 {QStringLiteral("rows"), QCborArray{QCborArray{"7", "Y", "7", "N"}}}});
    ds.Edit();
    // AUDIT_1 is the fourth column and belongs to ITEMS; the plain AUDIT is INVENTORY's.
    ds.FieldByName(QStringLiteral("AUDIT_1"))->SetAsString(QStringLiteral("Y"));
    ds.Post();
    const QCborMap delta = ds.BuildDelta();
    const QCborArray sent = delta.value(QLatin1String("fields")).toArray();
    // Only the two ITEMS columns are sent, under their table names without a suffix. In this short
    // list AUDIT has index 1, where the new value is read below.
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].toMap().value(QLatin1String("name")).toString(), QStringLiteral("IDNO"));
    EXPECT_EQ(sent[1].toMap().value(QLatin1String("name")).toString(), QStringLiteral("AUDIT"));
    const QCborMap change = delta.value(QLatin1String("changes")).toArray().at(0).toMap();
    EXPECT_EQ(change.value(QLatin1String("new")).toArray().at(1).toString(), QStringLiteral("Y"));
}

TEST(DataSetDecoding, ThousandRowPacketOfEveryType)
{
    // The types and the values of each row are matched by position, so a type added here needs a
    // value at the same place in the rows, and the loop over the columns needs its count raised.
    const char *types[] = {"integer", "string", "string", "date", "timestamp", "float", "boolean", "largeint",
                           "string",  "memo",   "time",   "date", "integer",   "bcd",   "string"};
    QCborArray fields;
    for (int c = 0; c < 15; ++c)
        fields.append(field(qPrintable(QStringLiteral("F%1").arg(c)), types[c]));
    QCborArray rows;
    for (int r = 0; r < 1000; ++r)
        rows.append(QCborArray{r, "Some title text", "Author, A.", "2024-03-05", "2024-03-05T14:30:15.250",
                               12.5, true, qint64(r) << 33, "ISBN 978-0", "notes notes notes", "10:15:00.000",
                               "2023-01-01", 7, 1.25, QCborValue(QCborValue::Null)});
    PacketStore store;
    store.packets[QStringLiteral("P")] = QCborMap{{QStringLiteral("table"), QStringLiteral("T")},
                                                  {QStringLiteral("fields"), fields},
                                                  {QStringLiteral("rows"), rows}};
    TClientDataSet ds;
    ds.SetProviderName(QStringLiteral("P"));
    ds.setConnection(&store);
    ds.Open();
    ASSERT_EQ(ds.RecordCount(), 1000);
    // Checks the last row, numbered 999, because an error that builds up over the packet shows
    // there.
    ds.Last();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("F4"))->AsDateTime(),
              QDateTime(QDate(2024, 3, 5), QTime(14, 30, 15, 250)));
    // 999 shifted by 33 bits is over 8 * 10^12 and does not fit 32 bits, so a value narrowed on
    // the way would differ.
    EXPECT_EQ(ds.FieldByName(QStringLiteral("F7"))->AsLargeInt(), qint64(999) << 33);
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("F14"))->IsNull());
}

} // namespace
