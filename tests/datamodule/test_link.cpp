// Client data sets filled and applied through the real server.
#include "SelfSigned.h"
#include "TdmFixture.h"

using LinkTest = TdmTest;

// Takes one row through the whole edit path and reads it back through ClientDataSet3 instead of
// the edited set, because the edited set holds the new values locally and would show them even if
// nothing had reached the server.
TEST_F(LinkTest, FillEditPostApplyAndReadBack)
{
    start();
    // IDNO goes in as 0, and the later check for a positive key shows that the stored row carries
    // another one.
    dm->DeleteOrUpdateQuery(
        QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME, PRICE) VALUES (0, 'Hammer', 12.5)"));
    dm->ExecQuery(QStringLiteral("SELECT * FROM INVENTORY WHERE ITEM_NAME = 'Hammer'"));
    TClientDataSet *ds = dm->ClientDataSet1;
    ASSERT_EQ(ds->RecordCount(), 1);
    EXPECT_GT(ds->FieldByName(QStringLiteral("IDNO"))->AsInteger(), 0); // key from the generator
    ds->Edit();
    // The apostrophe would end a quoted SQL literal early, so this name only arrives whole if the
    // apply passes values on correctly.
    ds->FieldByName(QStringLiteral("ITEM_NAME"))->SetAsString(QStringLiteral("Claw Hammer's Best"));
    ds->FieldByName(QStringLiteral("PRICE"))->SetAsFloat(14.25);
    ds->Post();
    // ApplyUpdates returns how many rows failed: 0 here, 1 in the test with the second session.
    // After a full success the change log must be empty too.
    EXPECT_EQ(ds->ApplyUpdates(0), 0) << ds->LastApplyError().toStdString();
    EXPECT_EQ(ds->ChangeCount(), 0);
    dm->ExecQuery3(QStringLiteral("SELECT ITEM_NAME, PRICE FROM INVENTORY WHERE ITEM_NAME LIKE 'Claw%'"));
    ASSERT_EQ(dm->ClientDataSet3->RecordCount(), 1);
    EXPECT_EQ(dm->ClientDataSet3->Fields(0)->AsString(), QStringLiteral("Claw Hammer's Best"));
    EXPECT_DOUBLE_EQ(dm->ClientDataSet3->Fields(1)->AsFloat(), 14.25);
}

TEST_F(LinkTest, EmptyTextStaysEmptyNotNull)
{
    start();
    // ROWS 0 returns no rows but still describes the columns, which gives the set its fields for
    // the Append.
    dm->ExecQuery(QStringLiteral("SELECT * FROM KITS ROWS 0"));
    TClientDataSet *ds = dm->ClientDataSet1;
    ds->Append();
    ds->FieldByName(QStringLiteral("KIT_NAME"))->SetAsString(QStringLiteral("Empty notes"));
    // A default QString is null as well as empty in Qt, so this is the value most easily written
    // as NULL by mistake.
    ds->FieldByName(QStringLiteral("KIT_NOTES"))->SetAsString(QString());
    ds->Post();
    ASSERT_EQ(ds->ApplyUpdates(0), 0) << ds->LastApplyError().toStdString();
    // In SQL a NULL never equals '', so the count would be 0 if the notes had been stored as NULL.
    EXPECT_EQ(dm->GetRecordCount(
                  QStringLiteral("SELECT * FROM KITS WHERE KIT_NAME = 'Empty notes' AND KIT_NOTES = ''")),
              1);
}

TEST_F(LinkTest, AppendWithKeyZeroGetsTheNextKey)
{
    start();
    dm->ExecQuery(QStringLiteral("SELECT * FROM KITS ROWS 0"));
    TClientDataSet *ds = dm->ClientDataSet1;
    for (const char *name : {"Kit A", "Kit B"}) {
        ds->Append();
        // Both new rows wait in the change log with key 0 at the same time, so equal keys must not
        // clash before the apply.
        ds->FieldByName(QStringLiteral("KIT_ID"))->SetAsInteger(0);
        ds->FieldByName(QStringLiteral("KIT_NAME"))->SetAsString(QLatin1String(name));
        ds->Post();
    }
    ASSERT_EQ(ds->ApplyUpdates(0), 0) << ds->LastApplyError().toStdString();
    // The new keys are read from the database through another set. The order by KIT_ID puts the
    // lower key first, which the check for a + 1 relies on.
    dm->ExecQuery3(
        QStringLiteral("SELECT KIT_ID FROM KITS WHERE KIT_NAME IN ('Kit A', 'Kit B') ORDER BY KIT_ID"));
    ASSERT_EQ(dm->ClientDataSet3->RecordCount(), 2);
    dm->ClientDataSet3->First();
    const int a = dm->ClientDataSet3->Fields(0)->AsInteger();
    dm->ClientDataSet3->Next();
    EXPECT_GT(a, 0);
    // Each insert may draw exactly one key: if the first row got 5, the second must have 6. A key
    // drawn twice for one row would leave a gap.
    EXPECT_EQ(dm->ClientDataSet3->Fields(0)->AsInteger(), a + 1);
}

TEST_F(LinkTest, OriginTableSurvivesTheNextStatementOfTheProvider)
{
    start();
    dm->DeleteOrUpdateQuery(
        QStringLiteral("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED) VALUES (0, 1, 'ORIG-1', 'N')"));
    // This set is filled first but applied last, so it must remember ITEMS as its table from its
    // own fill and not from what the provider ran most recently.
    dm->ExecQuery3(QStringLiteral("SELECT * FROM ITEMS WHERE BARCODE = 'ORIG-1'"));
    // Other data sets on the same provider run a statement on another table,
    // and a stored statement (read-only) after it.
    dm->ExecQuery(QStringLiteral("SELECT * FROM BORROWERS"));
    dm->ExecQueryReadOnly(dm->ClientDataSet4, QStringLiteral("SELECT * FROM ITEMS"));
    TClientDataSet *ds = dm->ClientDataSet3;
    ds->Edit();
    ds->FieldByName(QStringLiteral("LOANED"))->SetAsString(QStringLiteral("Y"));
    ds->Post();
    ASSERT_EQ(ds->ApplyUpdates(0), 0) << ds->LastApplyError().toStdString();
    // Filtering on both columns proves that the LOANED change landed in the row that was fetched.
    EXPECT_EQ(
        dm->GetRecordCount(QStringLiteral("SELECT * FROM ITEMS WHERE BARCODE = 'ORIG-1' AND LOANED = 'Y'")),
        1);
    // The rows of the stored statement are not written back, even after a
    // writable statement ran on the set's own provider.
    dm->ExecQuery(QStringLiteral("SELECT * FROM ITEMS"));
    TClientDataSet *stored = dm->ClientDataSet4;
    stored->Edit();
    stored->FieldByName(QStringLiteral("BARCODE"))->SetAsString(QStringLiteral("ORIG-2"));
    stored->Post();
    // A set that may not be written throws from ApplyUpdates, whereas a row that merely fails is
    // reported through the returned count.
    EXPECT_THROW(stored->ApplyUpdates(0), std::exception);
    // The exception alone would not rule out a write made before it, so the table is checked as
    // well.
    EXPECT_EQ(dm->GetRecordCount(QStringLiteral("SELECT * FROM ITEMS WHERE BARCODE = 'ORIG-2'")), 0);
}

TEST_F(LinkTest, RowChangedByAnotherSessionFailsAndKeepsTheChangeLog)
{
    start();
    // The note starts as 'first', the value ds will hold as the original when it applies.
    dm->DeleteOrUpdateQuery(
        QStringLiteral("INSERT INTO KITS (KIT_ID, KIT_NAME, KIT_NOTES) VALUES (0, 'Race', 'first')"));
    dm->ExecQuery(QStringLiteral("SELECT * FROM KITS WHERE KIT_NAME = 'Race'"));
    {
        // A second workstation changes the same row meanwhile.
        TSQLConnection other;
        // The second session is a connection of its own. It makes its change after ds was filled
        // and before ds is applied, and that order is what creates the conflict.
        other.HostName = QStringLiteral("127.0.0.1");
        other.Port = QString::number(server->port());
        other.DSAuthenticationUser = QStringLiteral("I");
        QList<wire::Param> p{
            wire::Param::str(QStringLiteral("UPDATE KITS SET KIT_NOTES = 'second' WHERE KIT_NAME = 'Race'"))};
        other.call(QStringLiteral("TServerMethods1.ExecDeleteOrUpdateQuery"), p);
    }
    TClientDataSet *ds = dm->ClientDataSet1;
    ds->Edit();
    ds->FieldByName(QStringLiteral("KIT_NOTES"))->SetAsString(QStringLiteral("mine"));
    ds->Post();
    // The set read 'first', but the row now says 'second'. The apply must count one failed row
    // instead of overwriting the newer note.
    EXPECT_EQ(ds->ApplyUpdates(0), 1);
    // The failed edit stays in the log, so the user's input is not lost and the caller can still
    // decide what to do with it.
    EXPECT_EQ(ds->ChangeCount(), 1);
    EXPECT_FALSE(ds->LastApplyError().isEmpty());
    // The other session's note must still be there; 'mine' may not have replaced it.
    EXPECT_EQ(dm->GetRecordCount(QStringLiteral("SELECT * FROM KITS WHERE KIT_NOTES = 'second'")), 1);
}

TEST_F(LinkTest, RefusedLoginAndCompressedBodies)
{
    // This connection uses the fixture's server before start() is called, so the server must
    // already be listening by then.
    TSQLConnection c;
    c.HostName = QStringLiteral("127.0.0.1");
    c.Port = QString::number(server->port());
    c.DSAuthenticationUser = QStringLiteral("Znobody");
    // The exception type matters: the server was reached and said no, unlike the ETransportError a
    // broken link gives.
    EXPECT_THROW(c.Open(), ELoginRefused);

    start();
    // On its own machine the server answers plain unless the client insists.
    dm->SQLConnection1->resetStats();
    dm->ExecQuery(QStringLiteral("SELECT * FROM OPTIONS"));
    EXPECT_EQ(dm->SQLConnection1->stats().compressedReceived, 0);
    // From here on the client insists on compression, and the same query is repeated so that this
    // setting is the only difference.
    dm->SQLConnection1->CompressAnswers = true;
    dm->ExecQuery(QStringLiteral("SELECT * FROM OPTIONS"));
    EXPECT_EQ(dm->SQLConnection1->stats().compressedReceived, 1); // the OPTIONS row is well over 1 KB
    EXPECT_EQ(dm->ClientDataSet1->RecordCount(), 1);
    dm->ServerMethods1Client()->EchoString(QStringLiteral("short"));
    // CompressAnswers is still on, yet the count stays at 1: a short answer is sent plain.
    EXPECT_EQ(dm->SQLConnection1->stats().compressedReceived, 1);
    EXPECT_EQ(dm->ServerMethods1Client()->EchoString(QString(2000, QLatin1Char('z'))).size(), 2000);
    // The 2000 equal characters travel in the request too, and that is the only request body
    // compressed since the reset. The queries and the short echo were sent plain.
    EXPECT_EQ(dm->SQLConnection1->stats().compressedSent, 1);
}

// Runs a server of its own instead of the fixture's, because the certificate has to be given on
// the command line at launch.
TEST(LinkTls, ServerWithCertificateSpeaksTlsOnly)
{
    // Declared first so that it is destroyed last: the folder with the certificate and key
    // outlives the server and the connections that use them.
    QTemporaryDir d;
    const QString cert = d.path() + QStringLiteral("/cert.pem"), key = d.path() + QStringLiteral("/key.pem");
    // Has to come before the server, which is given both paths when it starts.
    SelfSigned ss(cert, key);
    TestServer server({QStringLiteral("--tls-cert"), cert, QStringLiteral("--tls-key"), key});
    ASSERT_TRUE(server.started()) << server.output().toStdString();
    EXPECT_TRUE(server.output().contains(QStringLiteral("(TLS)")));
    TSQLConnection c;
    c.HostName = QStringLiteral("127.0.0.1");
    c.Port = QString::number(server.port());
    c.DSAuthenticationUser = QStringLiteral("S");
    c.UseTls = true;
    // A self-signed certificate is its own issuer, so the client gets the same file as its
    // authority.
    c.CaFile = cert;
    QList<wire::Param> p{wire::Param::str(QStringLiteral("over TLS"))};
    wire::Param r;
    // There is no Open before this call, so the link is made on demand and the call also covers
    // the TLS handshake.
    c.call(QStringLiteral("TServerMethods1.EchoString"), p, &r);
    EXPECT_EQ(r.toString(), QStringLiteral("over TLS"));
    // A page of many chunks, plain and compressed, streamed through TLS.
    QList<wire::Param> sql{wire::Param::str(QStringLiteral(
        "WITH RECURSIVE N (I) AS (SELECT 0 FROM RDB$DATABASE UNION ALL SELECT I + 1 FROM N WHERE I < 99) "
        "SELECT A.I * 100 + B.I AS K, 'row ' || B.I AS S FROM N A CROSS JOIN N B ORDER BY 1"))};
    // N holds 0 to 99, and the cross join of N with itself gives 100 * 100 = 10000 rows. K is A.I
    // * 100 + B.I, so the last row in order is 99 * 100 + 99 = 9999.
    c.call(QStringLiteral("TServerMethods1.ExecSQL"), sql);
    // The statement ran once, but the page is fetched twice, so the second fetch must deliver all
    // rows again from the start.
    for (bool gzip : {false, true}) {
        c.CompressAnswers = gzip;
        const wire::Packet page = c.fetch(QStringLiteral("DataSetProvider1"));
        ASSERT_EQ(page.rows.size(), 10000u);
        EXPECT_EQ(page.rows.back().at(0).toInt(), 9999);
    }
    // Only the second fetch was compressed, and it counts as one answer however many chunks it
    // took.
    EXPECT_EQ(c.stats().compressedReceived, 1);
    // Plain HTTP to the TLS port is no link at all.
    TSQLConnection plain;
    plain.HostName = QStringLiteral("127.0.0.1");
    plain.Port = QString::number(server.port());
    plain.DSAuthenticationUser = QStringLiteral("S");
    // The failure must come from the transport, before any login is judged.
    EXPECT_THROW(plain.Open(), ETransportError);
}

TEST_F(LinkTest, FillsTakeValuesAndFollowTheRowTheyBelongTo)
{
    start();
    dm->DeleteOrUpdateQuery(QStringLiteral("INSERT INTO KITS (KIT_ID, KIT_NAME) VALUES (0, 'it''s')"));
    dm->DeleteOrUpdateQuery(QStringLiteral("INSERT INTO KITS (KIT_ID, KIT_NAME) VALUES (0, 'plain')"));
    const QString byName = QStringLiteral("SELECT KIT_ID, KIT_NAME FROM KITS WHERE KIT_NAME = ?");
    TClientDataSet *ds = dm->ClientDataSet3;
    // The same statement again takes its new values; NULL matches nothing.
    struct Case {
        QVariant value;
        QString found;
    } cases[] = {{QStringLiteral("it's"), QStringLiteral("it's")},
                 {QStringLiteral("plain"), QStringLiteral("plain")},
                 {QStringLiteral("x' OR ''='"), QString()},
                 {QVariant(), QString()}};
    for (const Case &c : cases) {
        // As a bound value the third text is only an odd name that no kit has. Pasted between
        // quotes it would read 'x' OR ''='' and match every row.
        dm->Fill(ds, "ExecSQL", byName, {c.value});
        EXPECT_EQ(ds->IsEmpty() ? QString() : ds->Fields(1)->AsString(), c.found)
            << c.value.toString().toStdString();
    }
    // RDB$DATABASE has exactly one row, so the count is 1 only if both the date and the number
    // arrive intact. The CAST tells the server which type the first marker has.
    dm->Fill(dm->TmpClientDataSet, "ExecSQLTmp",
             QStringLiteral(
                 "SELECT COUNT(*) FROM RDB$DATABASE WHERE CAST(? AS DATE) = DATE '2024-03-05' AND ? = 7"),
             {QDate(2024, 3, 5), 7});
    EXPECT_EQ(dm->TmpClientDataSet->Fields(0)->AsInteger(), 1);
    // Two values for a single marker are refused by the server, not cut down to fit.
    EXPECT_THROW(dm->Fill(ds, "ExecSQL", byName, {1, 2}), EServerError);
    // A statement kept prepared follows a change of its table.
    dm->ServerMethods1Client()->ExecSQLDirect(QStringLiteral("CREATE TABLE TMP_ARGS (X INTEGER)"));
    dm->Fill(ds, "ExecSQL", QStringLiteral("SELECT * FROM TMP_ARGS WHERE X = ?"), {1});
    EXPECT_EQ(ds->FieldCount(), 1);
    dm->ServerMethods1Client()->ExecSQLDirect(QStringLiteral("ALTER TABLE TMP_ARGS ADD Y INTEGER"));
    // Text and value are the same as before, so a statement kept with its old column list would
    // still report one field.
    dm->Fill(ds, "ExecSQL", QStringLiteral("SELECT * FROM TMP_ARGS WHERE X = ?"), {1});
    EXPECT_EQ(ds->FieldCount(), 2);

    // A list that follows the row another list reads comes in the same exchange.
    const QString byId = QStringLiteral("SELECT KIT_NAME FROM KITS WHERE KIT_ID = ?");
    // Reads the running total at each call; the tests compare differences, so earlier traffic does
    // not matter.
    const auto requests = [&] { return dm->SQLConnection1->stats().requests; };
    EXPECT_GT(dm->SQLConnection1->stats().serverMs, 0.0); // each answer states the server's time
    // One name that exists and one that does not: with no row to follow, the reference must act as
    // NULL and the second list must come back empty.
    for (const QString &name : {QStringLiteral("it's"), QStringLiteral("none")}) {
        const qint64 before = requests();
        // Ref(0, KIT_ID) takes its value from the row that list 0 reads, so the server can run the
        // second list without the client knowing the key.
        const TDM::TReadAhead ahead(
            *dm, {{ds, "ExecSQL", byName, {name}},
                  {dm->TmpClientDataSet, "ExecSQLTmp", byId, {TDM::Ref(0, QStringLiteral("KIT_ID"))}}});
        dm->Fill(ds, "ExecSQL", byName, {name});
        // The key is handed over as text, or as NULL when no row was found. Either form must still
        // match the rows read ahead, or the fill would cost a request of its own.
        const QVariant id = ds->IsEmpty() ? QVariant() : QVariant(ds->Fields(0)->AsString());
        dm->Fill(dm->TmpClientDataSet, "ExecSQLTmp", byId, {id});
        // The single request is the read-ahead itself; each fill that missed its rows would add
        // one more.
        EXPECT_EQ(requests() - before, 1) << name.toStdString();
        EXPECT_EQ(dm->TmpClientDataSet->RecordCount(), name == QLatin1String("none") ? 0 : 1);
    }

    // FetchMany reads its lists without opening a set; a LastRef follows the last row.
    {
        const QString all = QStringLiteral("SELECT KIT_ID, KIT_NAME FROM KITS ORDER BY KIT_ID");
        dm->Fill(ds, "ExecSQL", all);
        // With fewer than two kits the first and the last row would be the same, and the Ref and
        // LastRef checks could not differ.
        ASSERT_GE(ds->RecordCount(), 2);
        ds->Last();
        const QString lastName = ds->Fields(1)->AsString();
        // Closed beforehand so that Active() shows whether FetchMany opened the set.
        ds->Close();
        const qint64 before = requests();
        // All three lists name the same set, which does no harm because the rows are returned in
        // the order asked and not loaded into it.
        const auto got = dm->FetchMany({{ds, "ExecSQL", all},
                                        {ds, "ExecSQL", byId, {TDM::LastRef(0, QStringLiteral("KIT_ID"))}},
                                        {ds, "ExecSQL", byId, {TDM::Ref(0, QStringLiteral("KIT_ID"))}}});
        EXPECT_EQ(requests() - before, 1);
        EXPECT_FALSE(ds->Active());
        ASSERT_EQ(got.size(), 3u);
        ASSERT_EQ(got[1].rows.size(), 1u);
        EXPECT_EQ(got[1].rows.front().at(0).toString(), lastName);
        // Ref followed the first row of list 0, so its name has to differ from the one LastRef
        // found.
        EXPECT_NE(got[2].rows.front().at(0).toString(), lastName);
    }

    // Lists read after a batch come with its commit and see what it wrote.
    const QString count = QStringLiteral("SELECT COUNT(*) FROM KITS WHERE KIT_NAME = ?");
    {
        // Nothing is asked for on entry. The scope is open so that rows arriving with the commit
        // can be held for the fill.
        const TDM::TReadAhead scope(*dm, {});
        TSqlBatch b;
        b.Add(QStringLiteral("INSERT INTO KITS (KIT_ID, KIT_NAME) VALUES (0, ?)"), {QStringLiteral("after")},
              1);
        // Set, method, statement and value are the same as in the Fill that follows, so that fill
        // can take these rows.
        b.ReadsAfter << TFill{dm->TmpClientDataSet, "ExecSQLTmp", count, {QStringLiteral("after")}};
        const qint64 before = requests();
        ExecSqlBatch(*dm, b);
        dm->Fill(dm->TmpClientDataSet, "ExecSQLTmp", count, {QStringLiteral("after")});
        // Counted from before the batch, so batch, commit and fill together cost one exchange.
        EXPECT_EQ(requests() - before, 1);
        EXPECT_EQ(dm->TmpClientDataSet->Fields(0)->AsInteger(), 1);
    }
    // A read that fails leaves the batch done; the fill asks again.
    {
        const TDM::TReadAhead scope(*dm, {});
        TSqlBatch b;
        b.Add(QStringLiteral("INSERT INTO KITS (KIT_ID, KIT_NAME) VALUES (0, ?)"), {QStringLiteral("after")},
              1);
        // The insert is valid and only this read is wrong, which keeps the two outcomes apart.
        b.ReadsAfter << TFill{ds, "ExecSQL", QStringLiteral("SELECT NO_SUCH_COLUMN FROM KITS"), {}};
        EXPECT_NO_THROW(ExecSqlBatch(*dm, b));
        // Taken after the batch this time, so the one request counted is the fill's own.
        const qint64 before = requests();
        dm->Fill(dm->TmpClientDataSet, "ExecSQLTmp", count, {QStringLiteral("after")});
        EXPECT_EQ(requests() - before, 1);
        // One row from the previous block plus one from this batch: the insert was committed
        // although the read after it failed.
        EXPECT_EQ(dm->TmpClientDataSet->Fields(0)->AsInteger(), 2);
    }
}

TEST_F(LinkTest, ReadAheadFillsInOneExchangeAndKeepsNothingAfterItsScope)
{
    start();
    dm->DeleteOrUpdateQuery(QStringLiteral("INSERT INTO KITS (KIT_ID, KIT_NAME) VALUES (0, 'ahead 1')"));
    const QString kits = QStringLiteral("SELECT KIT_NAME FROM KITS WHERE KIT_NAME LIKE 'ahead%' ORDER BY 1");
    const QString count = QStringLiteral("SELECT COUNT(*) FROM KITS WHERE KIT_NAME LIKE 'ahead%'");
    const auto requests = [&] { return dm->SQLConnection1->stats().requests; };
    {
        const qint64 before = requests();
        const TDM::TReadAhead ahead(
            *dm, {{dm->ClientDataSet3, "ExecSQL", kits}, {dm->TmpClientDataSet, "ExecSQLTmp", count}});
        // ExecQuery3 and ExecQueryTmp fill the sets named in the read-ahead by the same methods,
        // so both find their rows waiting.
        dm->ExecQuery3(kits);
        dm->ExecQueryTmp(count);
        EXPECT_EQ(requests() - before, 1);
        ASSERT_EQ(dm->ClientDataSet3->RecordCount(), 1);
        EXPECT_EQ(dm->ClientDataSet3->Fields(0)->AsString(), QStringLiteral("ahead 1"));
        EXPECT_EQ(dm->TmpClientDataSet->Fields(0)->AsInteger(), 1);
        // Read once: the same fill again asks the server.
        dm->ExecQuery3(kits);
        EXPECT_EQ(requests() - before, 2);
    }
    // Rows read ahead but not taken are gone with the scope: a later fill sees what changed.
    {
        const TDM::TReadAhead ahead(
            *dm, {{dm->ClientDataSet3, "ExecSQL", kits}, {dm->TmpClientDataSet, "ExecSQLTmp", count}});
    }
    dm->DeleteOrUpdateQuery(QStringLiteral("INSERT INTO KITS (KIT_ID, KIT_NAME) VALUES (0, 'ahead 2')"));
    dm->ExecQuery3(kits);
    // Rows left over from the closed scope would show only 'ahead 1'; two rows prove a fresh read.
    EXPECT_EQ(dm->ClientDataSet3->RecordCount(), 2);
    // A refused statement fails the read-ahead and leaves nothing behind.
    EXPECT_THROW(TDM::TReadAhead(*dm, {{dm->ClientDataSet3, "ExecSQL", kits},
                                       {dm->TmpClientDataSet, "ExecSQLTmp",
                                        QStringLiteral("SELECT NO_SUCH_COLUMN FROM KITS")}}),
                 EServerError);
    const qint64 before = requests();
    dm->ExecQuery3(kits);
    // The first statement of the refused pair was valid, yet its rows may not serve this fill, so
    // one new request is needed.
    EXPECT_EQ(requests() - before, 1);
}
