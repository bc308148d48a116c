// Library databases, backups and restores, ID generators and the move of new
// items, against a real quenserver.
#include "TestServer.h"
#include "WireClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <zip.h>

using wire::Param;

namespace {

// Decodes the first n entries of the reply's "params" array, the values a call hands back beside
// its result. The move test reads its three running counters this way.
QList<int> intParams(const WireReply &r, int n)
{
    QList<int> out;
    const QCborArray ps = r.body.value(QStringLiteral("params")).toArray();
    for (int i = 0; i < n; ++i)
        out << wire::decodeParam(ps.at(i)).toInt();
    return out;
}

// Each row is itself an array of column values in SELECT order, so a single value is read as
// at(row).toArray().at(column). A reply without rows gives an empty array, which is why tests
// assert the size before they index.
QCborArray rowsOf(const WireReply &r)
{
    return resultPacket(r).value(QStringLiteral("rows")).toArray();
}

// The open library belongs to a session, so tests that switch to a library of their own switch
// back to db.fdb before they end. On the shared server each test also uses library file names that
// no other test takes.
class LibraryTest : public SharedServerTest {
protected:
    // An orderly refusal is status 200 with a false result, so EXPECT_FALSE(call(...)) accepts
    // only that. Any other status is recorded as a failure, and calls that should end in status
    // 500 therefore go through WireClient directly.
    bool call(WireClient &w, const char *method, const QList<Param> &args)
    {
        const WireReply r = w.call(QString::fromLatin1(method), args);
        EXPECT_EQ(r.status, 200) << method << ": " << r.error().toStdString();
        return resultOf(r).toBool();
    }
    bool call(const char *method, const QList<Param> &args) { return call(c, method, args); }
    // The ASSERT leaves only this helper: a failed statement marks the test as failed, but the
    // test body runs on.
    void exec(WireClient &w, const QString &sql)
    {
        const WireReply r = w.call(QStringLiteral("ExecDeleteOrUpdateQuery"), {Param::str(sql)});
        ASSERT_EQ(r.status, 200) << sql.toStdString() << ": " << r.error().toStdString();
    }
    // Reads from the data files of the library that the client has open, so the same name gives
    // different content after SetLibraryDB. The tests take empty text to mean that there is no
    // such content.
    QString dataFile(WireClient &w, const QString &name)
    {
        const WireReply r =
            w.call(QStringLiteral("ExecDownloadDataFile"), {Param::int64(0), Param::str(name)});
        return QString::fromUtf8(resultOf(r).toBytes());
    }
    // Jobs run in the background; their log ends with a Result line.
    QString waitForLog(WireClient &w, const QString &name)
    {
        // Polls every 100 ms for up to 60 seconds. Any outcome ends the wait, REFUSED and FAILED
        // included, so the caller must check which one it got. The client must have the job's
        // library open, and a new job must have replaced an older log by the time its scheduling
        // call returns, or the old Result line would end the wait at once.
        QElapsedTimer t;
        t.start();
        QString log;
        while (t.elapsed() < 60000) {
            log = dataFile(w, name);
            if (log.contains(QStringLiteral("Result: ")))
                return log;
            QThread::msleep(100);
        }
        // A fatal ASSERT needs a void function, so the timeout is recorded with ADD_FAILURE and
        // the partial log is returned.
        ADD_FAILURE() << "no outcome in " << name.toStdString() << ":\n" << log.toStdString();
        return log;
    }
    // Takes the first column of the first row, so the query must return a row, as an aggregate
    // without GROUP BY does. A NULL reads as 0 here, because toInteger() falls back to 0.
    int count(WireClient &w, const QString &sql)
    {
        const WireReply r = w.select(sql);
        EXPECT_EQ(r.status, 200) << r.error().toStdString();
        return int(rowsOf(r).at(0).toArray().at(0).toInteger());
    }
};

// How many of three descending sort indexes the open library has.
QString descendingSorts()
{
    // Firebird marks a descending index with RDB$INDEX_TYPE = 1, so an ascending index under one
    // of these names would not be counted.
    return QStringLiteral(
        "SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_TYPE = 1 AND RDB$INDEX_NAME IN "
        "('IX_INVENTORY_ITEM_NAME_KEY_D', 'IX_BORROWERS_NAME_KEY_D', 'IX_LOAN_LOANDATE_KEY_D')");
}

// Builds the arguments for methods that take nothing but strings. Calls that mix in integers,
// booleans or bytes write their list out.
QList<Param> str(std::initializer_list<const char *> texts)
{
    QList<Param> out;
    for (const char *t : texts)
        out << Param::str(QString::fromUtf8(t));
    return out;
}

} // namespace

TEST_F(LibraryTest, CreateSwitchRenameAndDelete)
{
    const QString file = resultOf(c.call(QStringLiteral("GetUniqueDbName"))).toString();
    ASSERT_TRUE(file.endsWith(QLatin1String(".fdb"))) << file.toStdString();
    ASSERT_TRUE(call("CreateNewLibrary", {Param::str(QStringLiteral("Tool Room")), Param::str(file)}));
    EXPECT_TRUE(QFileInfo::exists(server->dataDir() + QLatin1Char('/') + file));
    // The data folder is named after the file without its extension: x.fdb gets libdata/x.
    EXPECT_TRUE(
        QFileInfo(server->dataDir() + QStringLiteral("/libdata/") + QFileInfo(file).completeBaseName())
            .isDir());
    // Once the file exists, the server has to propose another name.
    EXPECT_NE(resultOf(c.call(QStringLiteral("GetUniqueDbName"))).toString(), file);
    // Taken, reserved and malformed names.
    EXPECT_FALSE(call("CreateNewLibrary", {Param::str(QStringLiteral("Again")), Param::str(file)}));
    // The cache's own folders on a workstation are no library's folder.
    for (const char *bad : {"db.fdb", "blank.fdb", "../x.fdb", "x.fdb.bak", "a b.fdb", ".x.fdb", "styles.fdb",
                            "Scripts.fdb", "HELP.fdb", "unzip-Ab12.fdb"})
        EXPECT_FALSE(call("CreateNewLibrary", str({"Bad", bad}))) << bad;
    // The file name is well formed here, so the empty display name alone must cause the refusal.
    EXPECT_FALSE(call("CreateNewLibrary", str({"", "named.fdb"})));

    // Runs the query anew at each use, so later checks see the rename and the deletion. It matches
    // DB_FILE as spelt in `file`, and so leaves out the upper-case row added further down.
    const auto dbs = [&] {
        return rowsOf(c.select(QStringLiteral("SELECT DB_NAME FROM DBS WHERE DB_FILE = '%1'").arg(file)));
    };
    ASSERT_EQ(dbs().size(), 1);
    EXPECT_EQ(dbs().at(0).toArray().at(0).toString(), QStringLiteral("Tool Room"));

    // A second client works in the new library: its own tables, options row and grants.
    WireClient desk(server->port());
    ASSERT_TRUE(desk.login(QStringLiteral("I")));
    // The desk session stays in this library until just before the successful delete, and that is
    // what makes the first delete attempt fail.
    ASSERT_TRUE(call(desk, "SetLibraryDB", {Param::str(file)}));
    exec(desk, QStringLiteral("INSERT INTO KITS (KIT_ID, KIT_NAME) VALUES (0, 'only here')"));
    EXPECT_EQ(count(desk, QStringLiteral("SELECT COUNT(*) FROM KITS")), 1);
    EXPECT_EQ(count(desk, QStringLiteral("SELECT COUNT(*) FROM OPTIONS")), 1);
    EXPECT_EQ(count(c, QStringLiteral("SELECT COUNT(*) FROM KITS WHERE KIT_NAME = 'only here'")), 0);

    // A second row for the file, spelt otherwise: the clients list the file once, so
    // a rename and a delete take every row of it.
    exec(c, QStringLiteral("INSERT INTO DBS (DB_NAME, DB_FILE) VALUES ('Twice', '%1')").arg(file.toUpper()));
    // Comparing in upper case counts both spellings of the file, unlike dbs().
    const QString allRows =
        QStringLiteral("SELECT COUNT(*) FROM DBS WHERE UPPER(DB_FILE) = '%1'").arg(file.toUpper());
    ASSERT_TRUE(call("RenameLibrary", {Param::str(file), Param::str(QStringLiteral("Workshop 'B'"))}));
    EXPECT_EQ(dbs().at(0).toArray().at(0).toString(), QStringLiteral("Workshop 'B'"));
    // The quotes in the name are doubled only for this SQL literal; the stored name has single
    // ones. The count of 2 shows that the row with the other spelling was renamed too.
    EXPECT_EQ(count(c, allRows + QStringLiteral(" AND DB_NAME = 'Workshop ''B'''")), 2);
    EXPECT_FALSE(call("RenameLibrary", str({"nothere.fdb", "X"})));
    EXPECT_FALSE(call("RenameLibrary", {Param::str(file), Param::str(QString())}));

    // Only the administrator runs library commands.
    EXPECT_EQ(desk.call(QStringLiteral("DeleteLibrary"), {Param::str(file)}).status, 500);
    // Missing rights show as status 500, whereas a refused command answers 200 with false.
    EXPECT_EQ(desk.call(QStringLiteral("CreateNewLibrary"), str({"X", "x.fdb"})).status, 500);

    // Refused while another session has it open, and always for the main library.
    ASSERT_TRUE(call("SetLibraryDB", {Param::str(file)}));
    // Two sessions have the library open now, the caller's and the desk's. Only the desk's stands
    // in the way, as the delete further down succeeds while the caller still has it open.
    EXPECT_FALSE(call("DeleteLibrary", {Param::str(file)}));
    EXPECT_FALSE(call("DeleteLibrary", str({"db.fdb"})));
    // The main library is recognised whatever the case of its name.
    EXPECT_FALSE(call("DeleteLibrary", str({"DB.FDB"})));
    EXPECT_TRUE(QFileInfo::exists(server->dataDir() + QStringLiteral("/db.fdb")));
    ASSERT_TRUE(call(desk, "SetLibraryDB", str({"db.fdb"})));

    // The caller's own session moves to the main library; the file and its row go.
    exec(c, QStringLiteral("INSERT INTO KITS (KIT_ID, KIT_NAME) VALUES (0, 'doomed')"));
    ASSERT_TRUE(call("DeleteLibrary", {Param::str(file)}));
    EXPECT_FALSE(QFileInfo::exists(server->dataDir() + QLatin1Char('/') + file));
    EXPECT_FALSE(QFileInfo::exists(server->dataDir() + QStringLiteral("/libdata/") +
                                   QFileInfo(file).completeBaseName()));
    EXPECT_EQ(dbs().size(), 0);
    EXPECT_EQ(count(c, allRows), 0);
    EXPECT_EQ(count(c, QStringLiteral("SELECT COUNT(*) FROM KITS WHERE KIT_NAME = 'doomed'")),
              0); // on db.fdb now
    EXPECT_FALSE(call("SetLibraryDB", {Param::str(file)}));
    // The name can be used again, for an empty library.
    ASSERT_TRUE(call("CreateNewLibrary", {Param::str(QStringLiteral("Again")), Param::str(file)}));
    ASSERT_TRUE(call("SetLibraryDB", {Param::str(file)}));
    // A count of 0 shows that the file is new: the deleted library under this name held the kits
    // 'only here' and 'doomed'.
    EXPECT_EQ(count(c, QStringLiteral("SELECT COUNT(*) FROM KITS")), 0);
    ASSERT_TRUE(call("SetLibraryDB", str({"db.fdb"})));
}

TEST_F(LibraryTest, BackupAndRestoreBringRowsAndFilesBack)
{
    ASSERT_TRUE(call("CreateNewLibrary", str({"Backed up", "bk.fdb"})));
    ASSERT_TRUE(call("SetLibraryDB", str({"bk.fdb"})));
    EXPECT_EQ(resultOf(c.call(QStringLiteral("ExecGetBackupFiles"), {Param::boolean(false)})).toString(),
              QString());
    for (int i = 1; i <= 3; ++i)
        exec(c, QStringLiteral("INSERT INTO KITS (KIT_ID, KIT_NAME) VALUES (0, 'kit %1')").arg(i));
    ASSERT_TRUE(
        call("ExecUploadDataFile", {Param::str(QStringLiteral("loan.txt")), Param::bytes("rules v1")}));

    // The first argument picks the job: 0 makes a backup, 1 restores the database, 2 restores the
    // data files. A true result means only that the job was accepted; its outcome has to be read
    // from the log.
    ASSERT_TRUE(call("ScheduleBackupRestore",
                     {Param::int32(0), Param::str(QStringLiteral("bk.fdb")), Param::str(QString())}));
    const QString blog = waitForLog(c, QStringLiteral("last_backup.log"));
    ASSERT_TRUE(blog.contains(QStringLiteral("Result: OK"))) << blog.toStdString();

    // The flag chooses the list: false gives the database backups, true those of the data folder.
    // Entries are separated by CR LF.
    const QStringList dbBackups =
        resultOf(c.call(QStringLiteral("ExecGetBackupFiles"), {Param::boolean(false)}))
            .toString()
            .split(QStringLiteral("\r\n"));
    const QStringList dataBackups =
        resultOf(c.call(QStringLiteral("ExecGetBackupFiles"), {Param::boolean(true)}))
            .toString()
            .split(QStringLiteral("\r\n"));
    // Splitting an empty string still gives one empty element, so a size of 1 rules out extra
    // entries but does not prove that a backup exists. The pattern and suffix checks below do
    // that.
    ASSERT_EQ(dbBackups.size(), 1);
    ASSERT_EQ(dataBackups.size(), 1);
    // An entry is a folder named by eight digits, a hyphen and six digits, followed by the file,
    // as in 20990101-000000/bk.fbk. The restore calls pass it back exactly as listed.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{8}-\\d{6}/bk\\.fbk$")).match(dbBackups[0]).hasMatch())
        << dbBackups[0].toStdString();
    EXPECT_TRUE(dataBackups[0].endsWith(QLatin1String("/bk-data.zip")));

    // Changes after the backup.
    exec(c, QStringLiteral("DELETE FROM KITS"));
    // Rows and file now both differ from the backup, so each restore can be told apart: the
    // database one must bring back three kits and drop 'later', the data one must turn "rules v2"
    // into "rules v1".
    exec(c, QStringLiteral("INSERT INTO KITS (KIT_ID, KIT_NAME) VALUES (0, 'later')"));
    ASSERT_TRUE(
        call("ExecUploadDataFile", {Param::str(QStringLiteral("loan.txt")), Param::bytes("rules v2")}));

    // Unlisted names are refused, with the reason in the log.
    for (const char *bad : {"../../db.fdb", "20990101-000000/bk.fbk", "bk.fbk"}) {
        // The three names fail in different ways: a path that climbs out of the backup folder, a
        // well-formed entry that was never made, and a file name without its dated folder.
        EXPECT_FALSE(call("ScheduleBackupRestore", {Param::int32(1), Param::str(QStringLiteral("bk.fdb")),
                                                    Param::str(QString::fromLatin1(bad))}))
            << bad;
        // The refusal is in the log before the call answers, so it is read at once, without
        // waitForLog.
        EXPECT_TRUE(
            dataFile(c, QStringLiteral("last_restore.log")).contains(QStringLiteral("Result: REFUSED")));
    }
    // A database backup is no valid source for a data restore, although its name is listed.
    EXPECT_FALSE(call("ScheduleBackupRestore",
                      {Param::int32(2), Param::str(QStringLiteral("bk.fdb")), Param::str(dbBackups[0])}));
    // Here the backup exists but the library does not.
    EXPECT_FALSE(call("ScheduleBackupRestore", {Param::int32(1), Param::str(QStringLiteral("nothere.fdb")),
                                                Param::str(dbBackups[0])}));

    // Another session on the library stops a database restore.
    WireClient other(server->port());
    ASSERT_TRUE(other.login(QStringLiteral("L")));
    ASSERT_TRUE(call(other, "SetLibraryDB", str({"bk.fdb"})));
    EXPECT_FALSE(call("ScheduleBackupRestore",
                      {Param::int32(1), Param::str(QStringLiteral("bk.fdb")), Param::str(dbBackups[0])}));
    const QString refused = dataFile(c, QStringLiteral("last_restore.log"));
    EXPECT_TRUE(refused.contains(QStringLiteral("other session"))) << refused.toStdString();
    // The other session has to leave, or the restore below would be refused in the same way.
    ASSERT_TRUE(call(other, "SetLibraryDB", str({"db.fdb"})));

    // The caller's own session may have it open; it is reattached to the restored file.
    ASSERT_TRUE(call("ScheduleBackupRestore",
                     {Param::int32(1), Param::str(QStringLiteral("bk.fdb")), Param::str(dbBackups[0])}));
    const QString rlog = waitForLog(c, QStringLiteral("last_restore.log"));
    ASSERT_TRUE(rlog.contains(QStringLiteral("Result: OK"))) << rlog.toStdString();
    // No SetLibraryDB comes before this query: it works only if the server has attached the
    // session to the restored file again.
    auto kits = rowsOf(c.select(QStringLiteral("SELECT KIT_NAME FROM KITS ORDER BY KIT_NAME")));
    ASSERT_EQ(kits.size(), 3);
    EXPECT_EQ(kits.at(0).toArray().at(0).toString(), QStringLiteral("kit 1"));
    // Generators come back too, and a writer client still has its rights.
    WireClient desk(server->port());
    ASSERT_TRUE(desk.login(QStringLiteral("I")));
    ASSERT_TRUE(call(desk, "SetLibraryDB", str({"bk.fdb"})));
    exec(desk, QStringLiteral("INSERT INTO KITS (KIT_ID, KIT_NAME) VALUES (0, 'after')"));
    ASSERT_TRUE(call(desk, "SetLibraryDB", str({"db.fdb"})));

    EXPECT_EQ(dataFile(c, QStringLiteral("loan.txt")),
              QStringLiteral("rules v2")); // the database restore leaves files alone
    ASSERT_TRUE(call("ScheduleBackupRestore",
                     {Param::int32(2), Param::str(QStringLiteral("bk.fdb")), Param::str(dataBackups[0])}));
    const QString dlog = waitForLog(c, QStringLiteral("last_restore.log"));
    ASSERT_TRUE(dlog.contains(QStringLiteral("Result: OK"))) << dlog.toStdString();
    EXPECT_EQ(dataFile(c, QStringLiteral("loan.txt")), QStringLiteral("rules v1"));
    ASSERT_TRUE(call("SetLibraryDB", str({"db.fdb"})));
}

TEST_F(LibraryTest, DataRestoreRefusesUnsafeZipEntries)
{
    ASSERT_TRUE(call("CreateNewLibrary", str({"Zip", "zipcheck.fdb"})));
    ASSERT_TRUE(call("SetLibraryDB", str({"zipcheck.fdb"})));
    // A restore takes only listed names, so a real backup is made first and its zip is then
    // overwritten in place.
    ASSERT_TRUE(call("ScheduleBackupRestore",
                     {Param::int32(0), Param::str(QStringLiteral("zipcheck.fdb")), Param::str(QString())}));
    ASSERT_TRUE(waitForLog(c, QStringLiteral("last_backup.log")).contains(QStringLiteral("Result: OK")));
    // This library has a single backup, so the list is one entry without a separator and can serve
    // as a path as it is.
    const QString line =
        resultOf(c.call(QStringLiteral("ExecGetBackupFiles"), {Param::boolean(true)})).toString();
    ASSERT_FALSE(line.isEmpty());

    // A zip planted in the backup folder, escaping with "..".
    const QString zip = server->dataDir() + QStringLiteral("/backups/") + line;
    int err = 0;
    // ZIP_TRUNCATE drops the real backup's entries, so the archive holds just the two added below.
    zip_t *za = zip_open(QFile::encodeName(zip).constData(), ZIP_TRUNCATE | ZIP_CREATE, &err);
    ASSERT_NE(za, nullptr);
    // libzip reads these buffers only in zip_close, so they must live until then; the last
    // argument of 0 tells it not to free them. The length 4 leaves out the terminating null.
    static const char good[] = "fine", evil[] = "evil";
    // The harmless entry comes first on purpose. An extraction that checked entries one by one
    // would have written ok.txt before it met the bad one, and the check for ok.txt at the end
    // would fail.
    zip_file_add(za, "ok.txt", zip_source_buffer(za, good, 4, 0), 0);
    zip_file_add(za, "../../escaped.txt", zip_source_buffer(za, evil, 4, 0), 0);
    // The archive is written to disk here, so this has to succeed before the restore is scheduled.
    ASSERT_EQ(zip_close(za), 0);

    // The name is listed, so the job is accepted; the bad entry is found while it runs and shows
    // as FAILED in the log, not as a false result.
    ASSERT_TRUE(call("ScheduleBackupRestore",
                     {Param::int32(2), Param::str(QStringLiteral("zipcheck.fdb")), Param::str(line)}));
    const QString log = waitForLog(c, QStringLiteral("last_restore.log"));
    EXPECT_TRUE(log.contains(QStringLiteral("Result: FAILED"))) << log.toStdString();
    // From libdata/zipcheck the entry "../../escaped.txt" leads to the data directory itself. The
    // next check covers a file that ended up one level lower, in libdata.
    EXPECT_FALSE(QFileInfo::exists(server->dataDir() + QStringLiteral("/escaped.txt")));
    EXPECT_FALSE(QFileInfo::exists(server->dataDir() + QStringLiteral("/libdata/escaped.txt")));
    EXPECT_EQ(dataFile(c, QStringLiteral("ok.txt")), QString()); // nothing of a refused zip is written
    ASSERT_TRUE(call("SetLibraryDB", str({"db.fdb"})));
}

TEST_F(LibraryTest, ResetIdReadsAndSetsGenerators)
{
    // An empty value only reads the generator, a number sets it. Both answer with the resulting
    // value as text, and a refusal answers with an empty string.
    auto reset = [&](const char *gen, const char *val) {
        return resultOf(c.call(QStringLiteral("ResetId"), str({gen, "KITS", val}))).toString();
    };
    ASSERT_TRUE(call("CreateNewLibrary", str({"Ids", "ids.fdb"})));
    ASSERT_TRUE(call("SetLibraryDB", str({"ids.fdb"})));
    EXPECT_EQ(reset("KITS_GEN", ""), QStringLiteral("0"));
    EXPECT_EQ(reset("KITS_GEN", "500"), QStringLiteral("500"));
    // The generator name is accepted in any case, and the value set by the call before is still
    // there.
    EXPECT_EQ(reset("kits_gen", ""), QStringLiteral("500"));
    exec(c, QStringLiteral("INSERT INTO KITS (KIT_ID, KIT_NAME) VALUES (0, 'k')"));
    // A KIT_ID of 0 asks for the next generated id, so with the generator at 500 the new kit gets
    // 501.
    EXPECT_EQ(count(c, QStringLiteral("SELECT MAX(KIT_ID) FROM KITS")), 501);
    // In order: an unknown generator, SQL appended to a valid name, a value with a letter in it
    // and a negative value.
    const std::pair<const char *, const char *> refused[] = {
        {"NO_SUCH_GEN", ""}, {"KITS_GEN; DROP TABLE KITS", ""}, {"KITS_GEN", "12x"}, {"KITS_GEN", "-4"}};
    for (const auto &[gen, val] : refused)
        EXPECT_EQ(reset(gen, val), QString()) << gen << " " << val;
    // Still 501, so none of the refused calls changed the generator, and reading does not advance
    // it.
    EXPECT_EQ(reset("KITS_GEN", ""), QStringLiteral("501"));
    ASSERT_TRUE(call("SetLibraryDB", str({"db.fdb"})));
}

TEST_F(LibraryTest, MoveNewItemModesAndCounters)
{
    ASSERT_TRUE(call("CreateNewLibrary", str({"Moves", "moves.fdb"})));
    WireClient a(server->port());
    ASSERT_TRUE(a.login(QStringLiteral("L")));
    ASSERT_TRUE(call(a, "SetLibraryDB", str({"moves.fdb"})));
    struct Staged {
        int id;
        const char *title, *model, *barcode, *isbn;
    };
    // Rows 1, 3 and 4 are alike, so only the mode decides what becomes of them. Row 2 matches row
    // 1 except for case and brings a barcode, row 5 differs in model, row 6 repeats the barcode of
    // row 2, and rows 7 and 8 share an ISBN but not a title.
    const Staged rows[] = {
        {1, "O'Brien's Drill", "X1", "", ""}, {2, "o'brien's drill", "X1", "B-1", ""},
        {3, "O'Brien's Drill", "X1", "", ""}, {4, "O'Brien's Drill", "X1", "", ""},
        {5, "O'Brien's Drill", "X2", "", ""}, {6, "Saw", "", "B-1", ""},
        {7, "Book A", "", "", "978-1"},       {8, "Other title", "", "", "978-1"},
    };
    // The first arg() fills every %1 with the id, so row 1 gets 'shelf 1' and 'note 1'. The four
    // texts go in together in one pass, so a percent sign in one of them would not be taken for a
    // placeholder. Quotes in titles are doubled for SQL.
    for (const Staged &r : rows)
        exec(a,
             QStringLiteral("INSERT INTO INVENTORY_NEW (ID, ITEM_NAME, MODEL, BARCODE, ISBN, CALL, NOTES) "
                            "VALUES (%1, '%2', '%3', '%4', '%5', 'shelf %1', 'note %1')")
                 .arg(r.id)
                 .arg(QString::fromUtf8(r.title).replace(QLatin1Char('\''), QStringLiteral("''")),
                      QString::fromUtf8(r.model), QString::fromUtf8(r.barcode), QString::fromUtf8(r.isbn)));

    // The server is handed these totals with each call and returns them updated, so they must be
    // carried from one move to the next.
    QList<int> counters{0, 0, 0};
    auto move = [&](int id, int mode, const char *titleF = "ITEM_NAME") {
        const WireReply r =
            a.call(QStringLiteral("ExecMoveNewItem"),
                   {Param::int32(counters[0]), Param::int32(counters[1]), Param::int32(counters[2]),
                    Param::int32(id), Param::str(QStringLiteral("BARCODE")), Param::int32(mode),
                    Param::str(QStringLiteral("ISBN")), Param::str(QString::fromLatin1(titleF)),
                    Param::str(QStringLiteral("MODEL")), Param::str(QStringLiteral("MODELNR")),
                    Param::str(QStringLiteral("TL")), Param::int32(6), Param::boolean(false)});
        EXPECT_EQ(r.status, 200) << r.error().toStdString();
        // An error reply keeps the old counters, so the next call still has three values to send.
        if (r.status == 200)
            counters = intParams(r, 3);
        return resultOf(r).toBool();
    };
    // `ok` is the result of the call. `after` holds running totals, not differences, so a step
    // that moves nothing repeats the totals of the step before.
    struct Step {
        int id, mode;
        bool ok;
        QList<int> after; // items, units, barcodes so far
    };
    // Mode 0 adds a unit to a matching item or else makes a new item, mode 1 makes a new item
    // regardless, and mode 2 moves nothing. Row 2 joins the item of row 1 with its own barcode, so
    // only the units rise, from {1, 1, 1} to {1, 2, 1}. Row 8 joins the item of row 7 but has no
    // barcode, so units and barcodes rise, from {5, 6, 5} to {5, 7, 6}.
    const Step steps[] = {
        {1, 0, true, {1, 1, 1}},  // new item, barcode made
        {2, 0, true, {1, 2, 1}},  // same title in another case and model: one more unit, its own barcode kept
        {3, 2, false, {1, 2, 1}}, // "Do not Add": stays staged
        {4, 1, true, {2, 3, 2}},  // a new item all the same
        {5, 0, true, {3, 4, 3}},  // another model is another item
        {6, 0, true, {4, 5, 4}},  // its barcode B-1 is taken: a new one
        {7, 0, true, {5, 6, 5}},
        {8, 0, true, {5, 7, 6}}, // the same ISBN is the same item, whatever the title
        {99, 0, false, {5, 7, 6}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.id);
        EXPECT_EQ(move(s.id, s.mode), s.ok);
        EXPECT_EQ(counters, s.after);
    }
    // Rows 1, 4, 5, 6 and 7 each made an item. Every staged row except 3 made a unit, which gives
    // the 7 below.
    EXPECT_EQ(count(a, QStringLiteral("SELECT COUNT(*) FROM INVENTORY")), 5);
    EXPECT_EQ(count(a, QStringLiteral("SELECT COUNT(*) FROM ITEMS")), 7);
    // Moved rows leave the staging table in the move's transaction; refused ones stay.
    EXPECT_EQ(count(a, QStringLiteral("SELECT COUNT(*) FROM INVENTORY_NEW")), 1);
    // The items of rows 1, 4 and 5 have this title. Row 2 added its unit to the item of row 1 and
    // so brings no further IDNO.
    EXPECT_EQ(count(a, QStringLiteral("SELECT COUNT(DISTINCT IDNO) FROM ITEMS WHERE IDNO IN (SELECT IDNO "
                                      "FROM INVENTORY WHERE ITEM_NAME = 'O''Brien''s Drill')")),
              3);

    // Ordered by ID, the units follow the order of the moves. Row 3 made none, so the indexes 0 to
    // 6 stand for rows 1, 2, 4, 5, 6, 7 and 8.
    const auto units = rowsOf(a.select(
        QStringLiteral("SELECT BARCODE, CALL, LOANED, ITEM_NOTES, PRINT_ITEM FROM ITEMS ORDER BY ID")));
    ASSERT_EQ(units.size(), 7);
    const QCborArray first = units.at(0).toArray();
    // The prefix "TL" and the 6 digits are the ones passed by the move calls.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^TL\\d{6}$")).match(first.at(0).toString()).hasMatch())
        << first.at(0).toString().toStdString();
    EXPECT_EQ(first.at(1).toString(), QStringLiteral("shelf 1"));
    EXPECT_EQ(first.at(2).toString(), QStringLiteral("N"));
    const auto notes = rowsOf(a.select(QStringLiteral("SELECT NOTES FROM INVENTORY ORDER BY IDNO")));
    EXPECT_EQ(notes.at(0).toArray().at(0).toString(), QStringLiteral("note 1")); // a text blob
    EXPECT_EQ(units.at(1).toArray().at(0).toString(), QStringLiteral("B-1"));
    // Index 4 is row 6, whose barcode B-1 already belonged to the unit of row 2. The replacement
    // is noted on the unit, and PRINT_ITEM is set to 'Y'.
    const QCborArray clashed = units.at(4).toArray();
    EXPECT_NE(clashed.at(0).toString(), QStringLiteral("B-1"));
    EXPECT_EQ(clashed.at(3).toString(), QStringLiteral("new barcode"));
    EXPECT_EQ(clashed.at(4).toString(), QStringLiteral("Y"));
    EXPECT_EQ(count(a, QStringLiteral("SELECT COUNT(DISTINCT BARCODE) FROM ITEMS")), 7);

    // Column names are checked before any SQL; only the administrator's kind may move.
    EXPECT_EQ(
        a.call(QStringLiteral("ExecMoveNewItem"),
               {Param::int32(0), Param::int32(0), Param::int32(0), Param::int32(3),
                Param::str(QStringLiteral("BARCODE")), Param::int32(1), Param::str(QStringLiteral("ISBN")),
                Param::str(QStringLiteral("ITEM_NAME\" FROM RDB$DATABASE --")), Param::str(QString()),
                Param::str(QString()), Param::str(QString()), Param::int32(6), Param::boolean(false)})
            .status,
        500);
    // Row 3 is still staged and mode 1 would move it, so the login kind is what the refusal has to
    // rest on. The count of 7 after the loop shows that no call added a unit before it failed.
    for (const char *kind : {"S", "A", "I"}) {
        WireClient s(server->port());
        ASSERT_TRUE(s.login(QLatin1String(kind)));
        ASSERT_TRUE(call(s, "SetLibraryDB", str({"moves.fdb"})));
        EXPECT_EQ(s.call(QStringLiteral("ExecMoveNewItem"),
                         {Param::int32(0), Param::int32(0), Param::int32(0), Param::int32(3),
                          Param::str(QStringLiteral("BARCODE")), Param::int32(1), Param::str(QString()),
                          Param::str(QString()), Param::str(QString()), Param::str(QString()),
                          Param::str(QString()), Param::int32(6), Param::boolean(false)})
                      .status,
                  500)
            << kind;
    }
    EXPECT_EQ(count(a, QStringLiteral("SELECT COUNT(*) FROM ITEMS")), 7);
    ASSERT_TRUE(call(a, "SetLibraryDB", str({"db.fdb"})));
}

// TEST_F registers tests during static initialisation, before main runs, so the tests defined
// below it are run as well.
int main(int argc, char **argv)
{
    // Qt's event and network classes expect an application object, so it is created before any
    // test and outlives them all.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

TEST_F(LibraryTest, MovedUnitBarcodesKeepThePrefixAndAreFreeAmongUnitsAndKits)
{
    ASSERT_TRUE(call("CreateNewLibrary", str({"Codes", "codes.fdb"})));
    ASSERT_TRUE(call("SetLibraryDB", str({"codes.fdb"})));
    // With the generator at 40 the four moves give units 41 to 44, which is why the loop can look
    // up each unit by 40 plus the case's id.
    ASSERT_EQ(resultOf(c.call(QStringLiteral("ResetId"), str({"ITEMS_GEN", "ITEMS", "40"}))).toString(),
              QStringLiteral("40"));
    // Units are numbered from 41 on; some barcodes are taken by units, some by kits.
    exec(c, QStringLiteral("INSERT INTO ITEMS (ID, BARCODE) VALUES (1000, 'TL000041')"));
    // Together with the units, this kit blocks TL000041, TL900041 and TL990041, so unit 41 needs a
    // fourth try. The units were given the explicit IDs 1000 and 1001 to stay clear of the range
    // the moves use.
    exec(c, QStringLiteral("INSERT INTO KITS (KIT_ID, KIT_NAME, KIT_BARCODE) VALUES (0, 'a', 'TL900041')"));
    exec(c, QStringLiteral("INSERT INTO ITEMS (ID, BARCODE) VALUES (1001, 'TL990041')"));
    exec(c, QStringLiteral("INSERT INTO KITS (KIT_ID, KIT_NAME, KIT_BARCODE) VALUES (0, 'b', 'TL000042')"));
    exec(c, QStringLiteral("INSERT INTO KITS (KIT_ID, KIT_NAME, KIT_BARCODE) VALUES (0, 'c', 'K-7')"));
    ASSERT_TRUE(call("SetLibraryDB", str({"db.fdb"})));

    WireClient a(server->port());
    ASSERT_TRUE(a.login(QStringLiteral("L")));
    ASSERT_TRUE(call(a, "SetLibraryDB", str({"codes.fdb"})));
    struct Case {
        int id;
        const char *given;
        bool suffix;
        const char *expected; // a pattern of the unit's barcode
    };
    // Case 1 ends one digit longer than the 6 asked for, since the shorter candidates are taken.
    // In case 2 a kit has TL000042, so unit 42 gets TL900042. Case 3 finds TL000043 free and adds
    // a hyphen and three digits. Case 4 drops K-7 for the plain number of unit 44.
    const Case cases[] = {
        {1, "", false, "^TL9900410$"},      // the digits change, the prefix stays
        {2, "", false, "^TL900042$"},       // a kit's barcode counts as taken
        {3, "", true, "^TL000043-\\d{3}$"}, // the suffix is part of the free text
        {4, "K-7", false, "^TL000044$"},    // a staged barcode that a kit has is replaced
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.id);
        exec(a,
             QStringLiteral("INSERT INTO INVENTORY_NEW (ID, ITEM_NAME, BARCODE) VALUES (%1, 'Item %1', '%2')")
                 .arg(k.id)
                 .arg(QString::fromLatin1(k.given)));
        const WireReply r = a.call(
            QStringLiteral("ExecMoveNewItem"),
            {Param::int32(0), Param::int32(0), Param::int32(0), Param::int32(k.id),
             Param::str(QStringLiteral("BARCODE")), Param::int32(1), Param::str(QStringLiteral("ISBN")),
             Param::str(QStringLiteral("ITEM_NAME")), Param::str(QString()), Param::str(QString()),
             Param::str(QStringLiteral("TL")), Param::int32(6), Param::boolean(k.suffix)});
        // Stops the test at the first failed move, as the ids expected for later cases count on
        // one new unit per case.
        ASSERT_TRUE(resultOf(r).toBool());
        const auto unit =
            rowsOf(a.select(QStringLiteral("SELECT BARCODE FROM ITEMS WHERE ID = %1").arg(40 + k.id)));
        ASSERT_EQ(unit.size(), 1);
        const QString code = unit.at(0).toArray().at(0).toString();
        EXPECT_TRUE(QRegularExpression(QString::fromLatin1(k.expected)).match(code).hasMatch())
            << code.toStdString();
    }
    ASSERT_TRUE(call(a, "SetLibraryDB", str({"db.fdb"})));
}

TEST_F(LibraryTest, DeletingExcludesOpeningAndRunningJobs)
{
    // A session opening the library and a delete of it race; never do both succeed.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        const QString file = QStringLiteral("race%1.fdb").arg(round);
        ASSERT_TRUE(call("CreateNewLibrary", {Param::str(QStringLiteral("Race")), Param::str(file)}));
        WireClient opener(server->port());
        ASSERT_TRUE(opener.login(QStringLiteral("I")));
        // Shared by both threads: whichever side succeeds first ends both loops. A call already
        // under way still stores its result, which is how a double success would be seen.
        std::atomic<bool> opened{false}, deleted{false};
        // Until the join only this thread uses `opener`, while the main thread keeps to the other
        // client, so no connection is used from two threads.
        std::thread t([&] {
            while (!deleted && !opened)
                opened = resultOf(opener.call(QStringLiteral("SetLibraryDB"), {Param::str(file)})).toBool();
        });
        while (!deleted && !opened)
            deleted = resultOf(c.call(QStringLiteral("DeleteLibrary"), {Param::str(file)})).toBool();
        // The join waits for the opener's last call, so both flags are final when they are
        // compared, and `opener` can be used from this thread again.
        t.join();
        EXPECT_NE(opened, deleted);
        EXPECT_EQ(QFileInfo::exists(server->dataDir() + QLatin1Char('/') + file), !deleted);
        ASSERT_TRUE(call(opener, "SetLibraryDB", str({"db.fdb"})));
    }

    // A delete that meets a running restore is refused; a finished restore never brings a
    // deleted library back.
    ASSERT_TRUE(call("CreateNewLibrary", str({"Restored", "restored.fdb"})));
    ASSERT_TRUE(call("SetLibraryDB", str({"restored.fdb"})));
    ASSERT_TRUE(call("ScheduleBackupRestore",
                     {Param::int32(0), Param::str(QStringLiteral("restored.fdb")), Param::str(QString())}));
    ASSERT_TRUE(waitForLog(c, QStringLiteral("last_backup.log")).contains(QStringLiteral("Result: OK")));
    const QString fbk =
        resultOf(c.call(QStringLiteral("ExecGetBackupFiles"), {Param::boolean(false)})).toString();
    ASSERT_TRUE(call("ScheduleBackupRestore",
                     {Param::int32(1), Param::str(QStringLiteral("restored.fdb")), Param::str(fbk)}));
    // Timing decides whether the restore is still running, so both answers are valid here and the
    // checks below follow the one received.
    const bool deleted = call("DeleteLibrary", str({"restored.fdb"}));
    // The outcome of the job is in its log, which the delete moves aside with the data folder.
    // A delete only succeeds once the job has finished (the delete moves its log aside).
    const QString log = deleted ? QString() : waitForLog(c, QStringLiteral("last_restore.log"));
    // The DBS rows are read from the main library. After a successful delete the session is there
    // already; after a refused one it has to be moved.
    ASSERT_TRUE(call("SetLibraryDB", str({"db.fdb"})));
    EXPECT_EQ(QFileInfo::exists(server->dataDir() + QStringLiteral("/restored.fdb")), !deleted)
        << log.toStdString();
    EXPECT_EQ(count(c, QStringLiteral("SELECT COUNT(*) FROM DBS WHERE DB_FILE = 'restored.fdb'")),
              deleted ? 0 : 1);
    // A refused delete must leave the restore to finish properly, and once it has finished the
    // same delete has to go through.
    if (!deleted) {
        EXPECT_TRUE(log.contains(QStringLiteral("Result: OK"))) << log.toStdString();
        EXPECT_TRUE(call("DeleteLibrary", str({"restored.fdb"})));
    }
}

// Barcode and loan look-ups run on indexes in every new library.
TEST_F(LibraryTest, NewLibrariesHaveTheLookupIndexes)
{
    ASSERT_TRUE(call("CreateNewLibrary", str({"Indexed", "indexed.fdb"})));
    ASSERT_TRUE(call("SetLibraryDB", str({"indexed.fdb"})));
    // RDB$INDICES is Firebird's own list of indexes. Five names are asked for, so a count of 5
    // means that none is missing.
    EXPECT_EQ(count(c, QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME IN "
                                      "('IX_ITEMS_BARCODE', 'IX_BORROWERS_BARCODE', 'IX_LOAN_ITEM_ID', "
                                      "'IX_LOAN_BOR_IDNO', 'IX_KITS_BARCODE')")),
              5);
    EXPECT_EQ(count(c, descendingSorts()), 3);
    ASSERT_TRUE(call("SetLibraryDB", str({"db.fdb"})));
}

// A library made before the descending sort indexes gets them when a server opens it.
TEST_F(LibraryTest, ExistingLibrariesGetTheDescendingSortIndexes)
{
    // This test restarts the server, so it runs one of its own and leaves the shared one alone.
    TestServer own;
    ASSERT_TRUE(own.started()) << own.output().toStdString();
    {
        WireClient w(own.port());
        ASSERT_TRUE(w.login(QStringLiteral("L")));
        ASSERT_TRUE(call(w, "CreateNewLibrary", str({"Older", "older.fdb"})));
        ASSERT_TRUE(call(w, "SetLibraryDB", str({"older.fdb"})));
        // Dropping one index stands for an older library; the count of 2 proves the starting point
        // before the restart.
        exec(w, QStringLiteral("DROP INDEX IX_LOAN_LOANDATE_KEY_D"));
        EXPECT_EQ(count(w, descendingSorts()), 2);
    }
    // The client above has gone out of scope by now, and a new one connects to the restarted
    // server.
    ASSERT_TRUE(own.restart()) << own.output().toStdString();
    WireClient w(own.port());
    ASSERT_TRUE(w.login(QStringLiteral("L")));
    ASSERT_TRUE(call(w, "SetLibraryDB", str({"older.fdb"})));
    EXPECT_EQ(count(w, descendingSorts()), 3);
}

// The lists of loans without their item or borrower: filled when a server
// opens a library made before them, then kept by every change of loans,
// items and borrowers.
TEST_F(LibraryTest, LoansWithoutItemOrBorrowerAreListed)
{
    TestServer own;
    ASSERT_TRUE(own.started()) << own.output().toStdString();
    // Squared ids turn each list into one number. For ids 1 to 4 the squares are 1, 4, 9 and 16,
    // and every selection of them has a different sum, so the sum tells which loans are listed.
    // COALESCE is needed because SUM over an empty table is NULL.
    const auto lists = [this](WireClient &w) {
        return std::pair{count(w, QStringLiteral("SELECT COALESCE(SUM(ID * ID), 0) FROM LOAN_NO_ITEM")),
                         count(w, QStringLiteral("SELECT COALESCE(SUM(ID * ID), 0) FROM LOAN_NO_BORROWER"))};
    };
    {
        WireClient w(own.port());
        ASSERT_TRUE(w.login(QStringLiteral("L")));
        ASSERT_TRUE(call(w, "CreateNewLibrary", str({"Older", "older.fdb"})));
        ASSERT_TRUE(call(w, "SetLibraryDB", str({"older.fdb"})));
        // The triggers go before the tables, as Firebird refuses to drop a table that a trigger
        // still uses. The loans come last, when nothing records them, so only the server's next
        // opening can fill the lists. Loan 2 names item 9 and loan 3 borrower 9, neither of which
        // exists.
        for (const char *s :
             {"DROP TRIGGER LOAN_ORPHANS", "DROP TRIGGER INVENTORY_LOAN_ORPHANS",
              "DROP TRIGGER BORROWERS_LOAN_ORPHANS", "DROP TABLE LOAN_NO_ITEM", "DROP TABLE LOAN_NO_BORROWER",
              "INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (1, 'Drill')",
              "INSERT INTO BORROWERS (BOR_IDNO, NAME) VALUES (1, 'Ann')",
              "INSERT INTO LOAN (ID, ITEM_IDNO, BOR_IDNO) VALUES (1, 1, 1)",
              "INSERT INTO LOAN (ID, ITEM_IDNO, BOR_IDNO) VALUES (2, 9, 1)",
              "INSERT INTO LOAN (ID, ITEM_IDNO, BOR_IDNO) VALUES (3, 1, 9)"})
            exec(w, QString::fromLatin1(s));
    }
    ASSERT_TRUE(own.restart()) << own.output().toStdString();
    WireClient w(own.port());
    ASSERT_TRUE(w.login(QStringLiteral("L")));
    ASSERT_TRUE(call(w, "SetLibraryDB", str({"older.fdb"})));
    EXPECT_EQ(lists(w), std::pair(4, 9)); // loan 2 lacks its item, loan 3 its borrower
    exec(w, QStringLiteral("INSERT INTO LOAN (ID, ITEM_IDNO, BOR_IDNO) VALUES (4, NULL, 1)"));
    // A loan whose item is NULL counts as one without an item, so loan 4 adds 16.
    EXPECT_EQ(lists(w), std::pair(4 + 16, 9));
    exec(w, QStringLiteral("DELETE FROM INVENTORY WHERE IDNO = 1")); // loans 1 and 3
    // With item 1 gone no loan has an item left: 1 + 4 + 9 + 16 is all four.
    EXPECT_EQ(lists(w), std::pair(1 + 4 + 9 + 16, 9));
    exec(w, QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (9, 'Saw')")); // loan 2
    exec(w, QStringLiteral("UPDATE LOAN SET BOR_IDNO = 1 WHERE ID = 3"));
    // Item 9 now exists, so loan 2 leaves the first list. Loan 3 gets a borrower who exists, which
    // empties the second list.
    EXPECT_EQ(lists(w), std::pair(1 + 9 + 16, 0));
    // Changing the borrower's number has the effect of a deletion for loans that still name
    // borrower 1, so they all join the second list.
    exec(w, QStringLiteral("UPDATE BORROWERS SET BOR_IDNO = 5 WHERE BOR_IDNO = 1"));
    exec(w, QStringLiteral("DELETE FROM LOAN WHERE ID = 4"));
    // Deleting loan 4 took it off both lists. Loans 1 and 3 still lack their item, and loans 1, 2
    // and 3 lack their borrower.
    EXPECT_EQ(lists(w), std::pair(1 + 9, 1 + 4 + 9));
}
