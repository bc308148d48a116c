// Secrets of the OPTIONS row and the rights on the activity log, against a
// real quenserver; the server's own tables are checked through Firebird's isql.
#include "TestServer.h"
#include "WireClient.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <gtest/gtest.h>

using wire::Param;

namespace {

// Missing rows come out as an empty array, because an absent CBOR key converts to one, so size
// checks fail in an orderly way.
QCborArray rowsOf(const WireReply &r)
{
    return resultPacket(r).value(QStringLiteral("rows")).toArray();
}

// Helpers for the tests below, which take the running server and the client c from the base
// fixture. ownerSql goes to the database beside the server and shows what is really stored; the
// other helpers go through a client and show what the server lets out.
class SecurityTest : public SharedServerTest {
protected:
    QString ownerSql(const QString &dbFile, const QString &sql) { return server->ownerSql(dbFile, sql); }
    // Pass 500 as status to state that the server must refuse the statement. A mismatch is
    // reported with the SQL and the server's message, and the test goes on.
    void exec(WireClient &w, const QString &sql, int status = 200)
    {
        const WireReply r = w.call(QStringLiteral("ExecDeleteOrUpdateQuery"), {Param::str(sql)});
        EXPECT_EQ(r.status, status) << sql.toStdString() << ": " << r.error().toStdString();
    }
    // Changes columns of the OPTIONS row through the resolver, as the settings pages do.
    WireReply saveOptions(WireClient &w, const QMap<QString, QString> &values)
    {
        // The whole row is read first, because the delta has to carry both the field list and the
        // old values just as the server gave them.
        const QCborMap packet = resultPacket(w.select(QStringLiteral("SELECT * FROM OPTIONS")));
        const QCborArray fields = packet.value(QStringLiteral("fields")).toArray();
        const QCborArray row = packet.value(QStringLiteral("rows")).toArray().at(0).toArray();
        // Starting from a copy sends columns not named in values back unchanged, a password marker
        // included. Writing to changed leaves row as it was, so the old values stay true.
        QCborArray changed = row;
        for (int k = 0; k < fields.size(); ++k) {
            // Matching is by field name and not by position. A name that is not a column of
            // OPTIONS is passed over silently, and the delta then carries no change for it.
            const QString n = fields.at(k).toMap().value(QStringLiteral("name")).toString();
            if (values.contains(n))
                changed[k] = values.value(n);
        }
        QCborMap change;
        change.insert(QStringLiteral("op"), QStringLiteral("m"));
        change.insert(QStringLiteral("old"), row);
        change.insert(QStringLiteral("new"), changed);
        QCborMap delta;
        delta.insert(QStringLiteral("table"), QStringLiteral("OPTIONS"));
        // No key columns are named, so only the old row, sent in full, is there to match the
        // stored one.
        delta.insert(QStringLiteral("keys"), QCborArray());
        delta.insert(QStringLiteral("fields"), fields);
        delta.insert(QStringLiteral("changes"), QCborArray{change});
        return w.call(QStringLiteral("Provider.ApplyUpdates"),
                      {Param::str(QStringLiteral("DataSetProvider1")), Param::packet(delta)});
    }
    // The SELECT fixes the positions the tests use: 0 is SMTPPASS and 1 is SERV_P.
    QCborArray secretColumns(WireClient &w)
    {
        return rowsOf(w.select(QStringLiteral("SELECT SMTPPASS, SERV_P FROM OPTIONS"))).at(0).toArray();
    }
};

} // namespace

TEST_F(SecurityTest, SecretsLeaveTheOptionsRowAndNoKindReadsThemBack)
{
    // A library of its own keeps the passwords written here out of db.fdb.
    ASSERT_TRUE(resultOf(c.call(QStringLiteral("CreateNewLibrary"),
                                {Param::str(QStringLiteral("Mail")), Param::str(QStringLiteral("mail.fdb"))}))
                    .toBool());
    ASSERT_TRUE(
        resultOf(c.call(QStringLiteral("SetLibraryDB"), {Param::str(QStringLiteral("mail.fdb"))})).toBool());

    // Saved through the settings row: the row keeps a marker, the server the value.
    const WireReply saved = saveOptions(c, {{QStringLiteral("SMTPPASS"), QStringLiteral("smtp-s3cret")},
                                            {QStringLiteral("SMTPUSERID"), QStringLiteral("mailer")}});
    // A refused change is told by the errors count inside the packet, so the packet is checked and
    // its message printed.
    ASSERT_EQ(resultPacket(saved).value(QStringLiteral("errors")).toInteger(), 0)
        << resultPacket(saved).value(QStringLiteral("message")).toString().toStdString();
    // Even the session that has just saved the password gets the marker back.
    EXPECT_EQ(secretColumns(c).at(0).toString(), QStringLiteral("********"));
    QString stored =
        ownerSql(QStringLiteral("mail.fdb"), QStringLiteral("SELECT NAME, SECRET_VALUE FROM SRV_SECRET"));
    // The marker alone would also fit a lost password; this shows that the value did arrive in the
    // server's table.
    EXPECT_TRUE(stored.contains(QStringLiteral("smtp-s3cret"))) << stored.toStdString();
    // Saving the row again with the marker (the client read it) keeps the value; the row still matches.
    const WireReply again = saveOptions(c, {{QStringLiteral("SMTPUSERID"), QStringLiteral("mailer2")}});
    EXPECT_EQ(resultPacket(again).value(QStringLiteral("errors")).toInteger(), 0)
        << resultPacket(again).value(QStringLiteral("message")).toString().toStdString();
    // Had the marker been taken for a new password, the stored value would now be eight asterisks.
    EXPECT_TRUE(ownerSql(QStringLiteral("mail.fdb"), QStringLiteral("SELECT SECRET_VALUE FROM SRV_SECRET"))
                    .contains(QStringLiteral("smtp-s3cret")));

    // Written by SQL, the web-link password moves out at once too.
    exec(c, QStringLiteral("UPDATE OPTIONS SET SERV_P = 'link-pw'"));
    EXPECT_EQ(secretColumns(c).at(1).toString(), QStringLiteral("********"));
    EXPECT_TRUE(ownerSql(QStringLiteral("mail.fdb"), QStringLiteral("SELECT SECRET_VALUE FROM SRV_SECRET"))
                    .contains(QStringLiteral("link-pw")));

    // No kind reads the table, in any way it may run a statement; nor can the
    // desk or intake kinds write the column by SQL.
    for (const char *kind : {"L", "I", "A", "S"}) {
        // Names the kind in a failure message, since the same checks run four times.
        SCOPED_TRACE(kind);
        WireClient w(server->port());
        ASSERT_TRUE(w.login(QString::fromLatin1(kind)));
        ASSERT_TRUE(resultOf(w.call(QStringLiteral("SetLibraryDB"), {Param::str(QStringLiteral("mail.fdb"))}))
                        .toBool());
        // The plain read comes first; the next statement hides the table in a subquery whose outer
        // table is harmless, so looking at the outer FROM alone would not catch it.
        EXPECT_EQ(w.select(QStringLiteral("SELECT * FROM SRV_SECRET")).status, 500);
        EXPECT_EQ(
            w.select(QStringLiteral("SELECT (SELECT FIRST 1 SECRET_VALUE FROM SRV_SECRET) FROM RDB$DATABASE"))
                .status,
            500);
        const WireReply ro = w.call(QStringLiteral("ExecSQLReadOnly"),
                                    {Param::str(QStringLiteral("SELECT * FROM SRV_SECRET"))});
        // The refusal may come when the statement is set or only when its rows are fetched. With
        // status 200 from the first call the fetch must give 500, otherwise the first call itself
        // must have given it.
        EXPECT_EQ(ro.status == 200 ? w.call(QStringLiteral("Provider.Fetch"),
                                            {Param::str(QStringLiteral("DataSetProviderReadOnly"))})
                                         .status
                                   : ro.status,
                  500);
        // OPTIONS itself stays readable for these kinds, with the marker in place of the password.
        EXPECT_EQ(secretColumns(w).at(0).toString(), QStringLiteral("********"));
        // L is left out because it may write such a column by SQL, as the SERV_P update above did.
        if (QLatin1String(kind) != QLatin1String("L"))
            exec(w, QStringLiteral("UPDATE OPTIONS SET SMTPPASS = 'plain'"), 500);
        // The schema list does not show it.
        ASSERT_EQ(w.call(QStringLiteral("SetSchemaToTables")).status, 200);
        // Between the two schema calls the provider delivers the list of tables instead of the
        // rows of a statement.
        const WireReply tables =
            w.call(QStringLiteral("Provider.Fetch"), {Param::str(QStringLiteral("DataSetProvider1"))});
        // Switched back before the list is examined, so the session is in its normal state again
        // whatever the checks find.
        ASSERT_EQ(w.call(QStringLiteral("ResetSchemaToNormal")).status, 200);
        const QCborArray names = resultPacket(tables).value(QStringLiteral("rows")).toArray();
        // An empty list would pass the loop below without proving anything.
        EXPECT_GT(names.size(), 10);
        for (const QCborValue &n : names)
            EXPECT_NE(n.toArray().at(0).toString(), QStringLiteral("SRV_SECRET"));
    }

    // A search client may not set a secret through the row either.
    WireClient s(server->port());
    ASSERT_TRUE(s.login(QStringLiteral("S")));
    ASSERT_TRUE(
        resultOf(s.call(QStringLiteral("SetLibraryDB"), {Param::str(QStringLiteral("mail.fdb"))})).toBool());
    // Here the refusal shows as a count other than 0 in the packet, unlike the SQL update above,
    // which gets status 500.
    EXPECT_NE(resultPacket(saveOptions(s, {{QStringLiteral("SMTPPASS"), QStringLiteral("mine")}}))
                  .value(QStringLiteral("errors"))
                  .toInteger(),
              0);
    // Checks the stored values too, so an error reported after the value had already been written
    // would be noticed.
    EXPECT_FALSE(ownerSql(QStringLiteral("mail.fdb"), QStringLiteral("SELECT SECRET_VALUE FROM SRV_SECRET"))
                     .contains(QStringLiteral("mine")));
    // An empty password clears it.
    ASSERT_EQ(resultPacket(saveOptions(c, {{QStringLiteral("SMTPPASS"), QString()}}))
                  .value(QStringLiteral("errors"))
                  .toInteger(),
              0);
    // The empty text comes back as NULL and not as the marker, so a client can tell that no
    // password is set.
    EXPECT_TRUE(secretColumns(c).at(0).isNull());
    stored = ownerSql(QStringLiteral("mail.fdb"), QStringLiteral("SELECT SECRET_VALUE FROM SRV_SECRET"));
    // The old value must be gone from the server's table and not just hidden from the row.
    EXPECT_FALSE(stored.contains(QStringLiteral("smtp-s3cret"))) << stored.toStdString();
    ASSERT_TRUE(
        resultOf(c.call(QStringLiteral("SetLibraryDB"), {Param::str(QStringLiteral("db.fdb"))})).toBool());
}

// The clear text enters past the server, travels through a backup and comes back with the restore.
// Only then is the row checked, so the server has to move the password out of a database it did
// not write itself.
TEST_F(SecurityTest, ARestoredOlderBackupLosesItsClearText)
{
    ASSERT_TRUE(
        resultOf(c.call(QStringLiteral("CreateNewLibrary"),
                        {Param::str(QStringLiteral("Old")), Param::str(QStringLiteral("oldsecret.fdb"))}))
            .toBool());
    // Clear text as an older version kept it, written beside the server, then backed up.
    const QString out = ownerSql(QStringLiteral("oldsecret.fdb"),
                                 QStringLiteral("UPDATE OPTIONS SET SMTPPASS = 'old-clear'; COMMIT"));
    // ownerSql hands back only isql's output, so a failed statement has to be found in the text.
    EXPECT_FALSE(out.contains(QStringLiteral("failed"))) << out.toStdString();
    ASSERT_TRUE(
        resultOf(c.call(QStringLiteral("SetLibraryDB"), {Param::str(QStringLiteral("oldsecret.fdb"))}))
            .toBool());
    // Polls the log until the job has written its result line. A status other than 200 ends the
    // wait as well; the text returned then lacks the expected result and the caller's check fails.
    auto waitForResult = [&](const QString &log) {
        for (;;) {
            const WireReply r =
                c.call(QStringLiteral("ExecDownloadDataFile"), {Param::int64(0), Param::str(log)});
            const QString text = QString::fromUtf8(resultOf(r).toBytes());
            if (text.contains(QStringLiteral("Result: ")) || r.status != 200)
                return text;
            QThread::msleep(50);
        }
    };
    // First argument 0 makes a backup and 1, further down, a restore. True means only that the job
    // was accepted; how it ended is read from the log.
    ASSERT_TRUE(resultOf(c.call(QStringLiteral("ScheduleBackupRestore"),
                                {Param::int32(0), Param::str(QStringLiteral("oldsecret.fdb")),
                                 Param::str(QString())}))
                    .toBool());
    ASSERT_TRUE(waitForResult(QStringLiteral("last_backup.log")).contains(QStringLiteral("Result: OK")));
    // The reply is handed on whole as the file for the restore to read.
    const QString fbk =
        resultOf(c.call(QStringLiteral("ExecGetBackupFiles"), {Param::boolean(false)})).toString();
    ASSERT_TRUE(
        resultOf(c.call(QStringLiteral("ScheduleBackupRestore"),
                        {Param::int32(1), Param::str(QStringLiteral("oldsecret.fdb")), Param::str(fbk)}))
            .toBool());
    const QString log = waitForResult(QStringLiteral("last_restore.log"));
    ASSERT_TRUE(log.contains(QStringLiteral("Result: OK"))) << log.toStdString();
    // c has not chosen the library again since the restore, so its session must reach the restored
    // database by itself.
    EXPECT_EQ(secretColumns(c).at(0).toString(), QStringLiteral("********"));
    // The password was moved and not merely blanked: the clear text that came with the backup is
    // now in the server's table.
    EXPECT_TRUE(
        ownerSql(QStringLiteral("oldsecret.fdb"), QStringLiteral("SELECT SECRET_VALUE FROM SRV_SECRET"))
            .contains(QStringLiteral("old-clear")));
    // Leaves c on db.fdb, so nothing it does later lands in this library.
    ASSERT_TRUE(
        resultOf(c.call(QStringLiteral("SetLibraryDB"), {Param::str(QStringLiteral("db.fdb"))})).toBool());
}

TEST_F(SecurityTest, TheActivityLogIsAppendOnlyForClients)
{
    // Rows by the writing kinds; the search kind only reads.
    const std::pair<const char *, int> insertStatus[] = {{"L", 200}, {"I", 200}, {"A", 200}, {"S", 500}};
    for (const auto &[kind, status] : insertStatus) {
        SCOPED_TRACE(kind);
        WireClient w(server->port());
        ASSERT_TRUE(w.login(QString::fromLatin1(kind)));
        // The note carries the kind, so the rows can be counted and picked out at the end.
        exec(w,
             QStringLiteral(
                 "INSERT INTO LOG (TIME_ADDED, OPERATION, TABLE_NAME, NOTES) VALUES ('10:00', 'Edit', "
                 "'ITEMS', 'by %1')")
                 .arg(QString::fromLatin1(kind)),
             status);
        EXPECT_EQ(w.select(QStringLiteral("SELECT COUNT(*) FROM LOG")).status, 200);
        // The refusals below do not hold for L, which prunes the log in the last step.
        if (QLatin1String(kind) == QLatin1String("L"))
            continue;
        exec(w, QStringLiteral("UPDATE LOG SET NOTES = 'rewritten'"), 500);
        exec(w, QStringLiteral("DELETE FROM LOG"), 500);
    }
    const auto count = [&] {
        // The prefix keeps other rows of LOG out of the count.
        return rowsOf(c.select(QStringLiteral("SELECT COUNT(*) FROM LOG WHERE NOTES STARTING WITH 'by '")))
            .at(0)
            .toArray()
            .at(0)
            .toInteger();
    };
    EXPECT_EQ(count(), 3);
    // Pruning is the administrator's.
    exec(c, QStringLiteral("DELETE FROM LOG WHERE NOTES = 'by I'"));
    // Of the three rows only 'by I' goes; 'by L' and 'by A' stay.
    EXPECT_EQ(count(), 2);
}
