/*
 * Drives a running server over its wire protocol and compares reply statuses and unpacked rows
 * with what clients count on: SQL behaviour, rights by login kind, paging, compression and the
 * life of a session. The ServerTest cases share one server and its db.fdb until EndServer is
 * called, so they clear tables or choose keys of their own where leftovers would matter. Within a
 * session the order of calls counts: one call sets a provider's statement, and a later
 * Provider.Fetch reads its rows. Cases that need special options, stop the server or look at exit
 * codes start a TestServer of their own.
 */
#include "TestServer.h"
#include "WireClient.h"

#include <QCoreApplication>
#include <QFile>
#include <QScopeGuard>
#include <QThread>
#include <gtest/gtest.h>

using wire::Param;

namespace {

// A reply without rows gives an empty array, so a check of the size reports it before a row is
// looked at.
QCborArray rowsOf(const WireReply &r)
{
    return resultPacket(r).value(QStringLiteral("rows")).toArray();
}

// Adds nothing to ServerSuite but a name of its own for the tests here.
class ServerTest : public ServerSuite {};

} // namespace

TEST_F(ServerTest, FirebirdBehavioursTheClientsRelyOn)
{
    WireClient c(server->port());
    ASSERT_TRUE(c.login(QStringLiteral("L")));
    // The suite's other tests may have left kits behind.
    ASSERT_EQ(
        c.call(QStringLiteral("ExecSQLDirect"), {Param::str(QStringLiteral("DELETE FROM KITS"))}).status,
        200);
    // KIT_ID 0 is sent five times and must be accepted each time, since the real keys come from
    // the generator.
    for (int i = 1; i <= 5; ++i)
        ASSERT_EQ(
            c.call(QStringLiteral("ExecDeleteOrUpdateQuery"),
                   {Param::str(
                       QStringLiteral("INSERT INTO KITS (KIT_ID, KIT_NAME) VALUES (0, 'kit %1')").arg(i))})
                .status,
            200);
    // ROWS paging counts from 1 and is inclusive.
    auto page = c.select(QStringLiteral("SELECT KIT_NAME FROM KITS ORDER BY KIT_NAME ROWS 2 TO 3"));
    ASSERT_EQ(page.status, 200) << page.error().toStdString();
    // Of the kits 1 to 5, ROWS 2 TO 3 gives kit 2 and kit 3: both ends belong to the page.
    ASSERT_EQ(rowsOf(page).size(), 2);
    EXPECT_EQ(rowsOf(page).at(0).toArray().at(0).toString(), QStringLiteral("kit 2"));
    // ROWS 0 gives the columns and no rows.
    auto empty = c.select(QStringLiteral("SELECT * FROM ITEMS ROWS 0"));
    EXPECT_EQ(rowsOf(empty).size(), 0);
    // The field list and the table name must come even without rows, because a client can learn a
    // table's layout this way without reading data.
    EXPECT_GT(resultPacket(empty).value(QStringLiteral("fields")).toArray().size(), 10);
    EXPECT_EQ(resultPacket(empty).value(QStringLiteral("table")).toString(), QStringLiteral("ITEMS"));
    // 'M/dd/yyyy' date literals and quoted numbers into integer columns.
    ASSERT_EQ(c.call(QStringLiteral("ExecDeleteOrUpdateQuery"),
                     {Param::str(QStringLiteral(
                         "INSERT INTO QTY (ID0, ID, QTY, TR_DATE) VALUES (0, '17', '5', '3/05/2024')"))})
                  .status,
              200);
    auto q = c.select(QStringLiteral("SELECT ID, TR_DATE FROM QTY WHERE ID = '17'"));
    ASSERT_EQ(rowsOf(q).size(), 1);
    // The literal is read month first: 3/05/2024 is 5 March. Read day first it would come back as
    // 2024-05-03.
    EXPECT_EQ(rowsOf(q).at(0).toArray().at(1).toString(), QStringLiteral("2024-03-05"));
    // GEN_ID hands out the next key.
    auto g1 = c.select(QStringLiteral("SELECT GEN_ID(KITS_GEN, 1) FROM RDB$DATABASE"));
    auto g2 = c.select(QStringLiteral("SELECT GEN_ID(KITS_GEN, 1) FROM RDB$DATABASE"));
    // Exactly one apart holds only while nobody else draws from KITS_GEN between the two reads.
    EXPECT_EQ(rowsOf(g2).at(0).toArray().at(0).toInteger(), rowsOf(g1).at(0).toArray().at(0).toInteger() + 1);
}

TEST_F(ServerTest, ReadsSeeCommitsAndLeaveTablesFreeForChanges)
{
    // Two sessions of the same kind, so the differences seen below come from transactions and not
    // from rights.
    WireClient a(server->port()), b(server->port());
    ASSERT_TRUE(a.login(QStringLiteral("L")));
    ASSERT_TRUE(b.login(QStringLiteral("L")));
    // A failed ASSERT leaves only this lambda; the test itself goes on.
    auto exec = [](WireClient &c, const QString &sql) {
        const auto r = c.call(QStringLiteral("ExecDeleteOrUpdateQuery"), {Param::str(sql)});
        ASSERT_EQ(r.status, 200) << sql.toStdString() << ": " << r.error().toStdString();
    };
    // Memos of every length, read whole: empty, NULL, one segment and many.
    const QString big = QString(70000, QLatin1Char('x')) + QStringLiteral("Grüße");
    exec(a, QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME, NOTES) VALUES (9001, 'a', '')"));
    exec(a, QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME, NOTES) VALUES (9002, 'b', NULL)"));
    exec(a, QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME, NOTES) VALUES (9003, 'c', 'Säge')"));
    // Builds the same text inside the database, 70 rounds of 1000 x, which avoids an SQL literal
    // of that length.
    exec(a,
         QStringLiteral("EXECUTE BLOCK AS DECLARE N BLOB SUB_TYPE TEXT = ''; DECLARE I INTEGER = 0; BEGIN "
                        "WHILE (I < 70) DO BEGIN N = N || RPAD('', 1000, 'x'); I = I + 1; END "
                        "INSERT INTO INVENTORY (IDNO, ITEM_NAME, NOTES) VALUES (9004, 'd', :N || 'Grüße'); "
                        "END"));
    // Only the four rows added above have an IDNO over 9000.
    auto memos =
        a.select(QStringLiteral("SELECT IDNO, NOTES FROM INVENTORY WHERE IDNO > 9000 ORDER BY IDNO"));
    ASSERT_EQ(rowsOf(memos).size(), 4) << memos.error().toStdString();
    EXPECT_EQ(rowsOf(memos).at(0).toArray().at(1).toString(), QString());
    // Tested with isNull() because toString() gives an empty text for NULL as well.
    EXPECT_TRUE(rowsOf(memos).at(1).toArray().at(1).isNull());
    EXPECT_EQ(rowsOf(memos).at(2).toArray().at(1).toString(), QStringLiteral("Säge"));
    EXPECT_EQ(rowsOf(memos).at(3).toArray().at(1).toString(), big);
    // What another client commits is seen by the next read.
    const QString kits = QStringLiteral("SELECT COUNT(*) FROM KITS");
    // Measured and not assumed, since other tests leave kits behind. It also makes a read before b
    // commits: a session that held on to its old snapshot would miss the new kit below.
    const qint64 before = rowsOf(a.select(kits)).at(0).toArray().at(0).toInteger();
    exec(b, QStringLiteral("INSERT INTO KITS (KIT_ID, KIT_NAME) VALUES (0, 'seen')"));
    EXPECT_EQ(rowsOf(a.select(kits)).at(0).toArray().at(0).toInteger(), before + 1);
    // A table both clients just read can be dropped at once, and is gone for both.
    exec(a, QStringLiteral("CREATE TABLE TMP_READ (X INTEGER)"));
    // Both sessions read the table, so either could keep it in use and block the DROP that
    // follows.
    ASSERT_EQ(a.select(QStringLiteral("SELECT * FROM TMP_READ")).status, 200);
    ASSERT_EQ(b.select(QStringLiteral("SELECT * FROM TMP_READ")).status, 200);
    const auto drop =
        a.call(QStringLiteral("ExecSQLDirect"), {Param::str(QStringLiteral("DROP TABLE TMP_READ"))});
    ASSERT_EQ(drop.status, 200) << drop.error().toStdString();
    // Neither session may go on answering from something it kept from the earlier read.
    EXPECT_NE(a.select(QStringLiteral("SELECT * FROM TMP_READ")).status, 200);
    EXPECT_NE(b.select(QStringLiteral("SELECT * FROM TMP_READ")).status, 200);
}

TEST_F(ServerTest, TablesASessionReadAreFreeForToolsOnceItIdles)
{
    WireClient c(server->port());
    ASSERT_TRUE(c.login(QStringLiteral("L")));
    ASSERT_EQ(c.call(QStringLiteral("ExecSQLDirect"),
                     {Param::str(QStringLiteral("CREATE TABLE TMP_TOOL (X INTEGER)"))})
                  .status,
              200);
    // This read ties the table to the session; no further call is made on it until the table is
    // dropped.
    ASSERT_EQ(c.select(QStringLiteral("SELECT * FROM TMP_TOOL")).status, 200);
    // isql beside the server: the session's reads let go of the table a few seconds after its last read.
    QString out;
    // Tries again only while isql reports the table in use; another error ends the loop at once
    // and fails the check below. The pauses add up to 600 times 200 ms, so two minutes is the
    // least it waits before giving up.
    for (int tries = 0; tries < 600; ++tries) {
        out = server->ownerSql(QStringLiteral("db.fdb"), QStringLiteral("DROP TABLE TMP_TOOL"));
        if (!out.contains(QStringLiteral("in use")))
            break;
        QThread::msleep(200);
    }
    EXPECT_FALSE(out.contains(QStringLiteral("Statement failed"))) << out.toStdString();
    // The session must notice the drop although it was made outside the server.
    EXPECT_NE(c.select(QStringLiteral("SELECT * FROM TMP_TOOL")).status, 200);
}

TEST_F(ServerTest, ParametersAndVarResultsTravelByOrdinal)
{
    WireClient c(server->port());
    ASSERT_TRUE(c.login(QStringLiteral("S")));
    // Umlauts and quotes show that the text is neither re-encoded nor escaped on its way there and
    // back.
    auto echo = c.call(QStringLiteral("EchoString"), {Param::str(QStringLiteral("Grüße 'x'"))});
    ASSERT_EQ(echo.status, 200);
    EXPECT_EQ(wire::decodeParam(echo.body.value(QStringLiteral("result"))).toString(),
              QStringLiteral("Grüße 'x'"));
    // The five parameters go in as -1 and are filled by the method. A value of 0 or more in the
    // reply therefore proves that it was set and not just sent back.
    auto stats = c.call(QStringLiteral("GetMainStats"), {Param::int32(-1), Param::int32(-1), Param::int32(-1),
                                                         Param::int32(-1), Param::int32(-1)});
    ASSERT_EQ(stats.status, 200) << stats.error().toStdString();
    const QCborArray ps = stats.body.value(QStringLiteral("params")).toArray();
    ASSERT_EQ(ps.size(), 5);
    for (const auto &p : ps)
        EXPECT_GE(wire::decodeParam(p).toInt(), 0);
    // A method that answers only through its parameters has no result key at all, not even one
    // holding null.
    EXPECT_FALSE(stats.body.contains(QStringLiteral("result")));
    // Wrong parameter types and counts are refused with a message.
    EXPECT_EQ(c.call(QStringLiteral("EchoString"), {Param::int32(1)}).status, 500);
    EXPECT_EQ(c.call(QStringLiteral("EchoString")).status, 500);
    EXPECT_EQ(c.call(QStringLiteral("NoSuchMethod")).status, 500);
}

TEST_F(ServerTest, LoginsAndRightsByKind)
{
    // The logins this test changes are the next test's: it gets a new server.
    const auto fresh = qScopeGuard([] { EndServer(); });
    // These sessions log in before the passwords change and l is used to the end, so a changed
    // login must not end a session that is already open.
    WireClient s(server->port()), i(server->port()), l(server->port());
    ASSERT_TRUE(s.login(QStringLiteral("S")));
    ASSERT_TRUE(i.login(QStringLiteral("I")));
    ASSERT_TRUE(l.login(QStringLiteral("L")));
    EXPECT_FALSE(WireClient(server->port()).login(QStringLiteral("Xnobody")));

    auto upd = s.call(QStringLiteral("ExecDeleteOrUpdateQuery"),
                      {Param::str(QStringLiteral("UPDATE OPTIONS SET PAGE_SIZE = 5"))});
    // Status 500 covers other failures too, so the message is checked for the missing right as
    // well.
    EXPECT_EQ(upd.status, 500);
    EXPECT_TRUE(upd.error().contains(QStringLiteral("no permission"), Qt::CaseInsensitive))
        << upd.error().toStdString();
    EXPECT_EQ(s.call(QStringLiteral("ExecDeleteOrUpdateQuery"),
                     {Param::str(QStringLiteral("CREATE TABLE X1 (A INTEGER)"))})
                  .status,
              500);
    EXPECT_EQ(i.call(QStringLiteral("ExecDeleteOrUpdateQuery"),
                     {Param::str(QStringLiteral("CREATE TABLE X2 (A INTEGER)"))})
                  .status,
              500);
    // The same kind of update that S was refused is allowed to I.
    EXPECT_EQ(i.call(QStringLiteral("ExecDeleteOrUpdateQuery"),
                     {Param::str(QStringLiteral("UPDATE OPTIONS SET PAGE_SIZE = 7"))})
                  .status,
              200);
    EXPECT_EQ(i.call(QStringLiteral("ResetId"), {Param::str(QStringLiteral("KITS_GEN")),
                                                 Param::str(QStringLiteral("KITS")), Param::str({})})
                  .status,
              500);

    // The desk may change settings, never the client logins or the row itself.
    for (const char *sql : {"UPDATE OPTIONS SET ADMIN_PASS = 'mine'", "UPDATE OPTIONS SET IO_ID = 'x'",
                            "DELETE FROM OPTIONS", "INSERT INTO OPTIONS (ADMIN_ID) VALUES ('x')"})
        EXPECT_EQ(i.call(QStringLiteral("ExecDeleteOrUpdateQuery"), {Param::str(QLatin1String(sql))}).status,
                  500)
            << sql;

    // The administrator may change the schema, and a new table is granted to the other kinds at once.
    ASSERT_EQ(l.call(QStringLiteral("ExecDeleteOrUpdateQuery"),
                     {Param::str(QStringLiteral("CREATE TABLE X3 (A INTEGER)"))})
                  .status,
              200);
    // i logged in before X3 existed, so the grant has to reach sessions that are already open.
    EXPECT_EQ(i.call(QStringLiteral("ExecDeleteOrUpdateQuery"),
                     {Param::str(QStringLiteral("INSERT INTO X3 (A) VALUES (1)"))})
                  .status,
              200);
    // The search kind gets the new table for reading.
    EXPECT_EQ(s.select(QStringLiteral("SELECT * FROM X3")).status, 200);
    // No client kind reads the server's login table.
    EXPECT_EQ(l.select(QStringLiteral("SELECT * FROM SRV_LOGIN")).status, 500);

    // A password saved through the OPTIONS row is hashed away and logins then need it.
    auto opt = l.select(QStringLiteral("SELECT * FROM OPTIONS"));
    QCborMap packet = resultPacket(opt);
    const QCborArray fields = packet.value(QStringLiteral("fields")).toArray();
    // row stays as it was read and is sent as the old values; changed is a copy that takes the new
    // ones.
    QCborArray row = packet.value(QStringLiteral("rows")).toArray().at(0).toArray();
    QCborArray changed = row;
    // Name and password are set in one pass and sent as one change, so the server takes both over
    // together.
    for (int k = 0; k < fields.size(); ++k) {
        const QString n = fields.at(k).toMap().value(QStringLiteral("name")).toString();
        if (n == QLatin1String("SEARCH_ID"))
            changed[k] = QStringLiteral("kiosk");
        if (n == QLatin1String("SEARCH_PASS"))
            changed[k] = QStringLiteral("s3cret!");
    }
    QCborMap delta;
    delta.insert(QStringLiteral("table"), QStringLiteral("OPTIONS"));
    // Without key columns only the old values in the change can match the row.
    delta.insert(QStringLiteral("keys"), QCborArray());
    delta.insert(QStringLiteral("fields"), fields);
    QCborMap change;
    change.insert(QStringLiteral("op"), QStringLiteral("m"));
    change.insert(QStringLiteral("old"), row);
    change.insert(QStringLiteral("new"), changed);
    delta.insert(QStringLiteral("changes"), QCborArray{change});
    auto applied = l.call(QStringLiteral("Provider.ApplyUpdates"),
                          {Param::str(QStringLiteral("DataSetProvider1")), Param::packet(delta)});
    ASSERT_EQ(applied.status, 200) << applied.error().toStdString();
    // Status 200 only says that the request was carried out; a change that was refused is counted
    // in errors.
    EXPECT_EQ(resultPacket(applied).value(QStringLiteral("errors")).toInteger(), 0)
        << resultPacket(applied).value(QStringLiteral("message")).toString().toStdString();
    auto after = l.select(QStringLiteral("SELECT SEARCH_ID, SEARCH_PASS FROM OPTIONS"));
    const QCborArray afterRow = rowsOf(after).at(0).toArray();
    EXPECT_EQ(afterRow.at(0).toString(), QStringLiteral("kiosk"));
    // Only the absence of the clear text is checked, which leaves the form of the hash open.
    EXPECT_NE(afterRow.at(1).toString(), QStringLiteral("s3cret!"));
    // The login text is the kind's letter followed by its ID. With the ID now kiosk, a bare S no
    // longer fits and Skiosk with the password does.
    EXPECT_FALSE(WireClient(server->port()).login(QStringLiteral("S")));
    EXPECT_FALSE(WireClient(server->port()).login(QStringLiteral("Skiosk"), QStringLiteral("wrong")));
    EXPECT_TRUE(WireClient(server->port()).login(QStringLiteral("Skiosk"), QStringLiteral("s3cret!")));
    // A password written by SQL is hashed away at once too.
    ASSERT_EQ(l.call(QStringLiteral("ExecDeleteOrUpdateQuery"),
                     {Param::str(QStringLiteral("UPDATE OPTIONS SET IO_ID = 'desk', IO_PASS = 'typed'"))})
                  .status,
              200);
    const QCborArray ioRow =
        rowsOf(l.select(QStringLiteral("SELECT IO_ID, IO_PASS FROM OPTIONS"))).at(0).toArray();
    EXPECT_EQ(ioRow.at(0).toString(), QStringLiteral("desk"));
    // A plain UPDATE bypasses the resolver used above, so this path needs its own check that the
    // clear text is gone.
    EXPECT_NE(ioRow.at(1).toString(), QStringLiteral("typed"));
    EXPECT_TRUE(WireClient(server->port()).login(QStringLiteral("Idesk"), QStringLiteral("typed")));
    // The old login without ID and password has to stop working as soon as the new one is set.
    EXPECT_FALSE(WireClient(server->port()).login(QStringLiteral("I")));
    auto check = l.call(QStringLiteral("ExecCheckAdminLogin"), {Param::str({}), Param::str({})});
    // Only the search and desk logins were changed, so the administrator still passes with empty
    // name and password.
    EXPECT_TRUE(wire::decodeParam(check.body.value(QStringLiteral("result"))).toBool());
}

TEST_F(ServerTest, StoredStatementsRunReadOnly)
{
    WireClient l(server->port());
    ASSERT_TRUE(l.login(QStringLiteral("L")));
    // Gives the status of setting the statement only. Nothing is read until a fetch, so 200 here
    // does not mean that the rows may be read.
    auto ro = [&](const QString &sql) {
        return l.call(QStringLiteral("ExecSQLReadOnly"), {Param::str(sql)}).status;
    };
    EXPECT_EQ(ro(QStringLiteral("DELETE FROM KITS")), 500);
    // A harmless SELECT in front must not carry a second statement in behind the semicolon.
    EXPECT_EQ(ro(QStringLiteral("SELECT * FROM KITS; DELETE FROM KITS")), 500);
    // Semicolons inside a comment or a string do not separate statements; a plain search for the
    // character would refuse this one.
    EXPECT_EQ(ro(QStringLiteral("SELECT * FROM KITS /* ; */ WHERE KIT_NAME <> ';'")), 200);
    // Leading blanks, lower case and one closing semicolon are accepted. This is also the
    // statement the fetch below reads, as the last one set.
    EXPECT_EQ(ro(QStringLiteral("  select count(*) from ITEMS;")), 200);
    const Param readOnly = Param::str(QStringLiteral("DataSetProviderReadOnly"));
    auto fetched = l.call(QStringLiteral("Provider.Fetch"), {readOnly});
    ASSERT_EQ(fetched.status, 200) << fetched.error().toStdString();
    // COUNT gives one row even for an empty table.
    EXPECT_EQ(rowsOf(fetched).size(), 1);
    // The rows of a stored statement cannot be sent back; rows another
    // statement read before it still can.
    QCborMap delta;
    delta.insert(QStringLiteral("table"), QStringLiteral("ITEMS"));
    // With no changes in it the delta writes nothing, so the status shows only whether the
    // provider takes rows back.
    delta.insert(QStringLiteral("changes"), QCborArray());
    EXPECT_EQ(l.call(QStringLiteral("Provider.ApplyUpdates"), {readOnly, Param::packet(delta)}).status, 500);
    // ExecSQL sets the statement of DataSetProvider1, which is apart from the read-only provider.
    ASSERT_EQ(l.call(QStringLiteral("ExecSQL"), {Param::str(QStringLiteral("SELECT * FROM ITEMS"))}).status,
              200);
    // Set in between on purpose: it must not make the rows of the other provider read-only.
    ASSERT_EQ(ro(QStringLiteral("SELECT COUNT(*) FROM KITS")), 200);
    EXPECT_EQ(l.call(QStringLiteral("Provider.ApplyUpdates"),
                     {Param::str(QStringLiteral("DataSetProvider1")), Param::packet(delta)})
                  .status,
              200);
    // Even a procedure-free SELECT runs with read rights only: the login table stays shut.
    EXPECT_EQ(ro(QStringLiteral("SELECT * FROM SRV_LOGIN")), 200);
    // The statement was accepted above as it is a proper SELECT; the missing right shows only when
    // its rows are read.
    EXPECT_EQ(l.call(QStringLiteral("Provider.Fetch"), {readOnly}).status, 500);
}

TEST_F(ServerTest, FetchCanSetItsStatementInTheSameExchange)
{
    WireClient l(server->port());
    ASSERT_TRUE(l.login(QStringLiteral("L")));
    // Sends provider, method and SQL as three parameters, so that setting the statement and
    // fetching its rows take one exchange. The default provider is the one ExecSQL sets.
    auto fetchWith = [&](const char *method, const QString &sql, const char *provider = "DataSetProvider1") {
        return l.call(QStringLiteral("Provider.Fetch"), {Param::str(QLatin1String(provider)),
                                                         Param::str(QLatin1String(method)), Param::str(sql)});
    };
    auto rows = fetchWith("ExecSQL",
                          QStringLiteral("SELECT 1 FROM RDB$DATABASE UNION ALL SELECT 2 FROM RDB$DATABASE"));
    ASSERT_EQ(rows.status, 200) << rows.error().toStdString();
    // Two rows make this statement easy to tell from the one-row statements used elsewhere in the
    // test.
    EXPECT_EQ(rowsOf(rows).size(), 2);
    // The statement stays on the provider as its own call would leave it.
    EXPECT_EQ(
        rowsOf(l.call(QStringLiteral("Provider.Fetch"), {Param::str(QStringLiteral("DataSetProvider1"))}))
            .size(),
        2);
    // The method's own checks hold, and only statement methods are accepted.
    EXPECT_EQ(
        fetchWith("ExecSQLReadOnly", QStringLiteral("DELETE FROM KITS"), "DataSetProviderReadOnly").status,
        500);
    // ExecSQLDirect runs its statement at once instead of setting it on a provider, so there would
    // be nothing to fetch.
    EXPECT_EQ(fetchWith("ExecSQLDirect", QStringLiteral("DELETE FROM KITS")).status, 500);
    EXPECT_EQ(fetchWith("NoSuchMethod", QStringLiteral("SELECT 1 FROM RDB$DATABASE")).status, 500);
    // A method that sets another provider's statement is refused: the fetch
    // would read a statement it did not name.
    const QString other = QStringLiteral("SELECT 3 FROM RDB$DATABASE");
    // Each pair is a mismatch: ExecSQLTmp belongs to TmpDataSetProvider, ExecSQL to
    // DataSetProvider1 and ExecSQLReadOnly to DataSetProviderReadOnly.
    for (const auto &[method, provider] :
         {std::pair{"ExecSQLTmp", "DataSetProvider1"}, std::pair{"ExecSQL", "TmpDataSetProvider"},
          std::pair{"ExecSQLReadOnly", "DataSetProvider1"}})
        EXPECT_EQ(fetchWith(method, other, provider).status, 500) << method << " " << provider;
    // The same statement with the matching pair works, so the refusals above came from the pairing
    // and not from the SQL.
    EXPECT_EQ(rowsOf(fetchWith("ExecSQLTmp", other, "TmpDataSetProvider")).size(), 1);
    const auto many = l.call(QStringLiteral("Provider.FetchMany"),
                             {Param::str(QStringLiteral("DataSetProvider1")),
                              Param::str(QStringLiteral("ExecSQLTmp")), Param::str(other)});
    // The rule holds for FetchMany too: ExecSQLTmp does not set the statement of DataSetProvider1.
    EXPECT_EQ(many.status, 500);
}

TEST_F(ServerTest, PagesReadOneAfterAnotherGoOnFromOneCursor)
{
    // l turns the pages while other changes the table from a second session.
    WireClient l(server->port()), other(server->port());
    ASSERT_TRUE(l.login(QStringLiteral("L")));
    ASSERT_TRUE(other.login(QStringLiteral("L")));
    ASSERT_EQ(
        l.call(QStringLiteral("ExecSQLDirect"), {Param::str(QStringLiteral("DELETE FROM KITS"))}).status,
        200);
    // Keys far above the generator's, which other tests of the suite draw on.
    for (int i = 1; i <= 17; ++i)
        ASSERT_EQ(l.call(QStringLiteral("ExecSQLDirect"),
                         {Param::str(QStringLiteral("INSERT INTO KITS (KIT_ID, KIT_NAME) VALUES (%1, 'K%2')")
                                         .arg(100000 + i)
                                         .arg(i, 2, 10, QLatin1Char('0')))})
                      .status,
                  200);
    // The order is that of text, and the numbers in the names are padded to two digits so that it
    // is also the order of counting: K02 comes before K10, which K2 would not.
    const QString base = QStringLiteral("SELECT KIT_NAME FROM KITS ORDER BY KIT_NAME");
    // Statement and fetch go in one call, since a separate call to set the statement would come
    // between two pages and end the cursor.
    auto page = [&](int first, int last) {
        const auto r = l.call(QStringLiteral("Provider.Fetch"),
                              {Param::str(QStringLiteral("TmpDataSetProvider")),
                               Param::str(QStringLiteral("ExecSQLTmp")),
                               Param::str(base + QStringLiteral(" ROWS %1 TO %2").arg(first).arg(last))});
        EXPECT_EQ(r.status, 200) << r.error().toStdString();
        QStringList names;
        for (const QCborValue &row : rowsOf(r))
            names << row.toArray().at(0).toString();
        // One joined string lets a check compare the names, their order and their number at once.
        return names.join(QLatin1Char(','));
    };
    EXPECT_EQ(page(1, 5), "K01,K02,K03,K04,K05");
    // Row 6 follows directly on row 5, where the last page ended, which is what lets the open
    // cursor go on.
    EXPECT_EQ(page(6, 10), "K06,K07,K08,K09,K10");
    // A row that sorts first, added meanwhile by another session, does not
    // push the next page back by one: the pages go on from the open cursor.
    ASSERT_EQ(
        other
            .call(QStringLiteral("ExecSQLDirect"),
                  {Param::str(QStringLiteral("INSERT INTO KITS (KIT_ID, KIT_NAME) VALUES (100100, 'K00')"))})
            .status,
        200);
    // Read afresh, this page would be K10 to K14, because K00 has moved the others down by one
    // row.
    EXPECT_EQ(page(11, 15), "K11,K12,K13,K14,K15");
    // Only two of the 17 rows the cursor began with are left, so the page is short.
    EXPECT_EQ(page(16, 20), "K16,K17");
    // A page past the end is empty and not an error.
    EXPECT_EQ(page(21, 25), "");
    // Any other call ends the cursor: the same page is then read afresh.
    EXPECT_EQ(page(1, 5), "K00,K01,K02,K03,K04");
    // The new cursor counts K00 as row 1, so row 6 is now K05.
    EXPECT_EQ(page(6, 10), "K05,K06,K07,K08,K09");
    ASSERT_EQ(l.call(QStringLiteral("EchoString"), {Param::str(QStringLiteral("x"))}).status, 200);
    // The call before ended the cursor, yet the page must still begin at the right row: with K00
    // in front, row 11 is K10.
    EXPECT_EQ(page(11, 15), "K10,K11,K12,K13,K14");
    // Row 13 is K12. Going on from the cursor, which stands behind row 15, would give other rows.
    EXPECT_EQ(page(13, 14), "K12,K13"); // not the page that follows
}

TEST_F(ServerTest, BodiesOverThresholdAreCompressed)
{
    // On loopback only for a client that refuses plain answers.
    WireClient c(server->port());
    ASSERT_TRUE(c.login(QStringLiteral("L")));
    // identity;q=0 says that an uncompressed answer is not acceptable.
    const httplib::Headers gzipOnly{{"Accept-Encoding", "gzip, identity;q=0"}};
    const QString big(3000, QLatin1Char('x'));
    // Built by hand because the call needs headers of its own. The request body is gzip in every
    // case, so the server's unpacking is tested along the way.
    const auto echo = [&](const QString &text, const httplib::Headers &h) {
        QCborMap m;
        m.insert(QStringLiteral("cmd"), QStringLiteral("TServerMethods1.EchoString"));
        m.insert(QStringLiteral("params"), QCborArray{wire::encodeParam(Param::str(text))});
        // The headers are put together in a lambda run on the spot, as h is const and must still
        // gain the encoding of the body.
        return c.postBytes("/call", wire::gzipCompress(QCborValue(m).toCbor()), [&] {
            httplib::Headers all = h;
            all.emplace("Content-Encoding", "gzip");
            return all;
        }());
    };
    // A short text stays plain even for a client that refuses plain answers: below the threshold
    // the size decides.
    EXPECT_FALSE(echo(QStringLiteral("hi"), gzipOnly).gzip);
    auto r = echo(big, gzipOnly);
    ASSERT_EQ(r.status, 200);
    EXPECT_TRUE(r.gzip);
    EXPECT_EQ(wire::decodeParam(r.body.value(QStringLiteral("result"))).toString(), big);
    // The same long text without an Accept-Encoding header comes back plain, so size alone does
    // not bring compression either.
    auto plain = echo(big, {});
    ASSERT_EQ(plain.status, 200);
    EXPECT_FALSE(plain.gzip);
    EXPECT_EQ(wire::decodeParam(plain.body.value(QStringLiteral("result"))).toString(), big);

    // A fetched packet goes out in flushed gzip pieces while the rows are read.
    ASSERT_EQ(c.call(QStringLiteral("ExecSQL"),
                     {Param::str(QStringLiteral(
                         "WITH RECURSIVE N (I) AS (SELECT 0 FROM RDB$DATABASE UNION ALL SELECT I + 1 FROM N "
                         "WHERE I < 99) SELECT A.I * 100 + B.I AS K, 'row ' || (A.I * 100 + B.I) AS S "
                         "FROM N A CROSS JOIN N B ORDER BY 1"))})
                  .status,
              200);
    QCborMap fetch;
    fetch.insert(QStringLiteral("cmd"), QStringLiteral("Provider.Fetch"));
    fetch.insert(QStringLiteral("params"),
                 QCborArray{wire::encodeParam(Param::str(QStringLiteral("DataSetProvider1")))});
    // Posted by hand so that the fetch too can refuse plain answers; the request body is
    // uncompressed this time.
    auto page = c.postBytes("/call", QCborValue(fetch).toCbor(), gzipOnly);
    ASSERT_EQ(page.status, 200);
    EXPECT_TRUE(page.gzip);
    const QCborArray rows = rowsOf(page);
    // N runs from 0 to 99, and joined with itself it gives 100 times 100 rows. K goes from 0 to 99
    // * 100 + 99 = 9999.
    ASSERT_EQ(rows.size(), 10000);
    // Ordered by K, a row's position equals its number. The last one being right shows that the
    // stream was read to its end.
    EXPECT_EQ(rows.at(9999).toArray().at(1).toString(), QStringLiteral("row 9999"));
}

TEST_F(ServerTest, AbandonedFetchLeavesTheSessionUsable)
{
    WireClient c(server->port());
    ASSERT_TRUE(c.login(QStringLiteral("L")));
    // 200 times 200 gives 40000 rows, enough that the reply is still under way when the client
    // hangs up.
    ASSERT_EQ(c.call(QStringLiteral("ExecSQL"),
                     {Param::str(QStringLiteral(
                         "WITH RECURSIVE N (I) AS (SELECT 0 FROM RDB$DATABASE UNION ALL SELECT I + 1 FROM N "
                         "WHERE I < 199) SELECT A.I * 200 + B.I AS K, 'row ' || B.I AS S FROM N A CROSS JOIN "
                         "N B"))})
                  .status,
              200);
    {
        // A client that gives up at the first bytes of the rows and hangs up.
        httplib::Client raw("127.0.0.1", server->port());
        // Made only for its default timeouts; it is not used to connect.
        const TSQLConnection link;
        raw.set_connection_timeout(link.ConnectTimeoutSec, 0);
        raw.set_read_timeout(link.ReadTimeoutSec, 0);
        raw.set_write_timeout(link.ReadTimeoutSec, 0);
        QCborMap fetch;
        fetch.insert(QStringLiteral("cmd"), QStringLiteral("Provider.Fetch"));
        fetch.insert(QStringLiteral("params"),
                     QCborArray{wire::encodeParam(Param::str(QStringLiteral("DataSetProvider1")))});
        const QByteArray body = QCborValue(fetch).toCbor();
        // A bare request is used because it can take a receiver for the content, which is how the
        // reply gets cut off.
        httplib::Request req;
        req.method = "POST";
        req.path = "/call";
        // With the token of c the abandoned fetch belongs to the same session that is used again
        // afterwards.
        req.headers = {{wire::SessionHeader, c.token.toStdString()}, {"Content-Type", wire::ContentType}};
        req.body.assign(body.constData(), size_t(body.size()));
        // Returning false at the first piece makes httplib cancel the transfer, so send fails as
        // expected. Leaving the block then destroys the client and closes its connection.
        req.content_receiver = [](const char *, size_t, uint64_t, uint64_t) { return false; };
        EXPECT_FALSE(raw.send(req));
    }
    // The session is not left locked to the abandoned reply.
    EXPECT_EQ(c.call(QStringLiteral("EchoString"), {Param::str(QStringLiteral("still here"))}).status, 200);
    // A new statement and its rows have to work too, not only a call that leaves the database
    // alone.
    EXPECT_EQ(rowsOf(c.select(QStringLiteral("SELECT 1 AS ONE FROM RDB$DATABASE"))).size(), 1);
}

TEST_F(ServerTest, UnknownSessionIsRefusedAsExpired)
{
    WireClient c(server->port());
    // A token no login ever gave out. The answer is 401 and not the 500 of a failed call, so a
    // client can tell that it has to log in again.
    c.token = QStringLiteral("0123");
    EXPECT_EQ(c.call(QStringLiteral("EchoString"), {Param::str(QStringLiteral("x"))}).status, 401);
    // A session that logged out is gone at once.
    ASSERT_TRUE(c.login(QStringLiteral("L")));
    // Shows that the session worked until now, so the 401 further down comes from the logout.
    EXPECT_EQ(c.call(QStringLiteral("EchoString"), {Param::str(QStringLiteral("x"))}).status, 200);
    c.post("/logout", QCborMap());
    EXPECT_EQ(c.call(QStringLiteral("EchoString"), {Param::str(QStringLiteral("x"))}).status, 401);
}

TEST(ServerSessions, IdleSessionExpires)
{
    TestServer server({QStringLiteral("--idle-minutes"), QStringLiteral("0.02")}); // 1.2 s
    ASSERT_TRUE(server.started()) << server.output().toStdString();
    WireClient c(server.port());
    ASSERT_TRUE(c.login(QStringLiteral("S")));
    // The session is alive right after login. The idle time starts anew with this call.
    EXPECT_EQ(c.call(QStringLiteral("EchoString"), {Param::str(QStringLiteral("x"))}).status, 200);
    // 1.6 s without a call is 0.4 s more than the session may idle.
    QThread::msleep(1600);
    EXPECT_EQ(c.call(QStringLiteral("EchoString"), {Param::str(QStringLiteral("x"))}).status, 401);
}

TEST(ServerSessions, StoppingWaitsForARunningBackup)
{
    // A server of its own, because the test stops it.
    TestServer server;
    ASSERT_TRUE(server.started()) << server.output().toStdString();
    WireClient c(server.port());
    ASSERT_TRUE(c.login(QStringLiteral("L")));
    auto r = c.call(QStringLiteral("ScheduleBackupRestore"),
                    {Param::int32(0), Param::str(QStringLiteral("db.fdb")), Param::str(QString())});
    // The reply only says that the backup was scheduled; it does not wait for the end.
    ASSERT_EQ(r.status, 200) << r.error().toStdString();
    server.stop(); // at once, while gbak may still run
    // With the server stopped the log can no longer be fetched by a call, so it is read from the
    // data directory.
    QFile log(server.dataDir() + QStringLiteral("/libdata/db/last_backup.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The result line is written when the backup ends. Had the stop cut the job short, it would be
    // missing or say something else.
    EXPECT_TRUE(log.readAll().contains("Result: OK"));
}

TEST(ServerCommandLine, ClearErrorsAndExitCodes)
{
    QString out;
    // 2 is the exit code for a command line the server does not accept, and the output has to name
    // the option.
    EXPECT_EQ(TestServer::runOnce({QStringLiteral("--bogus")}, &out), 2);
    EXPECT_TRUE(out.contains(QStringLiteral("bogus")));
    // No directory can be made under /proc, so the data directory fails; that has a code of its
    // own, 4.
    EXPECT_EQ(TestServer::runOnce({QStringLiteral("--data"), QStringLiteral("/proc/nope")}, &out), 4);
    EXPECT_EQ(TestServer::runOnce({QStringLiteral("--help")}, &out), 0);
    EXPECT_TRUE(out.contains(QStringLiteral("--listen")));
    // Keeps a port taken for the next run.
    TestServer first;
    ASSERT_TRUE(first.started());
    QTemporaryDir other;
    // The data directory is a different one, so the taken port is the only thing the two servers
    // clash over; that gives 3.
    EXPECT_EQ(TestServer::runOnce({QStringLiteral("--data"), other.path(), QStringLiteral("--listen"),
                                   QStringLiteral("127.0.0.1:%1").arg(first.port())},
                                  &out),
              3);
    // Port 0 asks for any free port, so a taken port cannot be the cause here. Listening on all
    // addresses is refused with 2, the same code as for an unknown option.
    EXPECT_EQ(TestServer::runOnce({QStringLiteral("--data"), other.path(), QStringLiteral("--listen"),
                                   QStringLiteral("0.0.0.0:0")},
                                  &out),
              2);
}

// The suite has its own main because a Qt application object must exist before the tests use Qt's
// processes and events.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // app lives until the tests have finished, as it is destroyed only when main returns.
    return RUN_ALL_TESTS();
}
