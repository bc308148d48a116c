// Library databases and backups from the workstation's side.
#include "LoanRules.h"
#include "NewLibraryName.h"
#include "TdmFixture.h"
#include "TestFiles.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QThread>

namespace {

// Names the library in the dialog and clicks its OK button.
DialogScript::FormHandler typeName(const QString &name, QString *proposedFile = nullptr)
{
    // The handler runs later, when the dialog opens, so the name is captured by value. The string
    // behind proposedFile must still exist at that moment.
    return [name, proposedFile](QDialog *d) {
        auto *f = static_cast<TNewLibForm *>(d);
        // Read before the click, while the field still holds the name the dialog proposed.
        if (proposedFile)
            *proposedFile = f->FileNameEd->text();
        f->LibNameEd->setText(name);
        f->BitBtn1->click();
        return DialogScript::FormResult;
    };
}

// Waits for a job log on the server that has its result line.
QString waitForLog(TDM &dm, const QString &name)
{
    // The server works on the job after the request has returned, so the log may be absent or half
    // written at first. Each pass downloads it again.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 60000) {
        const QString path = dm.ExecDownloadDataFile(name);
        QFile f(path);
        if (!path.isEmpty() && f.open(QIODevice::ReadOnly)) {
            const QString text = QString::fromUtf8(f.readAll());
            // Without this test a log that is still being written would be taken as finished.
            if (text.contains(QStringLiteral("Result: ")))
                return text;
        }
        QThread::msleep(200);
    }
    // After a minute without a result the text is empty, so the callers' checks for "Result: OK"
    // fail.
    return QString();
}

} // namespace

using LibrariesTest = TdmTest;

// Takes a second library through its whole life and checks at each switch that the lists, rules
// and data folder belong to the library now open.
TEST_F(LibrariesTest, CreateSwitchRenameDelete)
{
    start();
    ASSERT_EQ(dm->SelectedLibNdx, 0);
    const QString mainFolder = dm->LibraryDataFolder();
    // The file is written to the local folder first because the upload sends it from there.
    // LoadOptions then fills DueDateValueList from it.
    writeFile(mainFolder + QStringLiteral("dd.txt"), "7\r\n");
    dm->ExecUploadDataFile(QStringLiteral("dd.txt"));
    // One loan rule takes four lines: the borrower condition, the item condition and two numbers.
    writeFile(mainFolder + QStringLiteral("loan.txt"), "TYPE=Staff\r\nCATEGORY=Drill\r\n14\r\n2\r\n");
    dm->ExecUploadDataFile(QStringLiteral("loan.txt"));
    dm->LoadOptions();
    ASSERT_EQ(dm->DueDateValueList, QStringList{QStringLiteral("7")});
    ASSERT_EQ(dm->LoanRulesList->Count(), 1);

    // Filled by the dialog handler while CreateNewLibrary runs.
    QString proposed;
    {
        // The answers are queued before the call, since the dialogs open inside it and would
        // otherwise wait for a user.
        DialogScript script;
        script.form(typeName(QStringLiteral("Second"), &proposed), QStringLiteral("TNewLibForm"))
            .expect(QStringLiteral("New database created."));
        dm->CreateNewLibrary();
    }
    ASSERT_FALSE(proposed.isEmpty());
    EXPECT_EQ(dm->LibNameList, (QStringList{QStringLiteral("Main"), QStringLiteral("Second")}));
    EXPECT_EQ(dm->LibDbList.last(), proposed);
    EXPECT_EQ(dm->SelectedLibNdx, 0) << "creating does not open";

    // The argument is an index into LibDbList, where 0 is the main library.
    dm->SetLibraryDB(1);
    EXPECT_EQ(dm->SelectedLibNdx, 1);
    // The local folder is named after the database file without its extension, not after the
    // library's display name, so renaming the library does not move it.
    const QString libFolder = CacheRoot() + QFileInfo(proposed).completeBaseName() + QLatin1Char('/');
    EXPECT_EQ(dm->LibraryDataFolder(), libFolder);
    EXPECT_TRUE(QFileInfo(libFolder + QStringLiteral("db_img")).isDir());
    // The new library has no dd.txt: the main library's values do not stay.
    EXPECT_TRUE(dm->DueDateValueList.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(libFolder + QStringLiteral("dd.txt")));
    EXPECT_EQ(dm->LoanRulesList->Count(), 0);
    EXPECT_EQ(dm->GetRecordCount(QStringLiteral("SELECT * FROM INVENTORY")), 0);
    // A count beside the main session counts in the library the client has open.
    dm->DeleteOrUpdateQuery(QStringLiteral("INSERT INTO INVENTORY (ITEM_NAME) VALUES ('Only here')"));
    // The count runs in a side session and comes back as a future. A side session that stayed in
    // the main library would not find this single row.
    EXPECT_EQ(dm->CountBeside(QStringLiteral("SELECT * FROM INVENTORY")).get(), 1);

    {
        DialogScript script;
        // Renaming uses the same form as creating, here with the current name filled in and
        // another caption on the button.
        script.form(
            [](QDialog *d) {
                auto *f = static_cast<TNewLibForm *>(d);
                EXPECT_EQ(f->LibNameEd->text(), QStringLiteral("Second"));
                EXPECT_EQ(f->BitBtn1->text(), QStringLiteral("Change"));
                f->LibNameEd->clear();
                f->BitBtn1->click(); // an empty name keeps the dialog open
                EXPECT_TRUE(f->isVisible());
                f->LibNameEd->setText(QStringLiteral("Renamed"));
                f->BitBtn1->click();
                return DialogScript::FormResult;
            },
            QStringLiteral("TNewLibForm"));
        dm->RenameLibrary();
    }
    EXPECT_EQ(dm->LibNameList.at(1), QStringLiteral("Renamed"));

    dm->SetLibraryDB(-1); // the server's DBS lies in the main library
    EXPECT_EQ(dm->SelectedLibNdx, 0);
    EXPECT_EQ(dm->DueDateValueList, QStringList{QStringLiteral("7")}) << "the main library's lists reload";
    // The new name must also reach the server's table, not just the client's list.
    EXPECT_EQ(dm->GetRecordCount(QStringLiteral("SELECT * FROM DBS WHERE DB_NAME = 'Renamed'")), 1);
    // Opened again because DeleteLibrary removes the library that is currently open.
    dm->SetLibraryDB(1);
    // The side session that has just counted there does not hold the library.
    EXPECT_EQ(dm->CountBeside(QStringLiteral("SELECT * FROM INVENTORY")).get(), 1);
    ASSERT_TRUE(dm->DeleteLibrary());
    // The client is back in the main library after the delete, with its folder and lists, and the
    // deleted library's local folder is gone.
    EXPECT_EQ(dm->LibDbList, QStringList{QStringLiteral("db.fdb")});
    EXPECT_EQ(dm->SelectedLibNdx, 0);
    EXPECT_EQ(dm->LibraryDataFolder(), mainFolder);
    EXPECT_FALSE(QFileInfo::exists(libFolder));
    EXPECT_EQ(dm->DueDateValueList, QStringList{QStringLiteral("7")}) << "the main library's lists reload";
    // The deletion is logged in the main library, as the file name and the last display name.
    EXPECT_EQ(dm->GetRecordCount(QStringLiteral("SELECT * FROM LOG WHERE NOTES = '") + proposed +
                                 QStringLiteral(" : Renamed'")),
              1);
}

// A session lost while a library other than the main one is open.
TEST_F(LibrariesTest, ReconnectReopensTheLibraryOrCountsAsALostLink)
{
    start();
    // This row exists only in the main library and the one named 'workshop' only in the second, so
    // a count shows which database answered.
    dm->DeleteOrUpdateQuery(
        QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (0, 'main only')"));
    QString file;
    {
        DialogScript script;
        script.form(typeName(QStringLiteral("Workshop"), &file), QStringLiteral("TNewLibForm"))
            .expect(QStringLiteral("New database created."));
        dm->CreateNewLibrary();
    }
    dm->SetLibraryDB(1);
    ASSERT_EQ(dm->SelectedLibNdx, 1);
    dm->DeleteOrUpdateQuery(QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (0, 'workshop')"));
    const QString count = QStringLiteral("SELECT * FROM INVENTORY WHERE ITEM_NAME = 'workshop'");

    // The server forgets the session; the next call logs in again and is
    // served by the library the client had, not by the main one.
    // With no login id the Remote Login is asked again at each new session.
    DialogScript script;
    // One answer for each new session below: two plain reconnects, the failed reopening, the retry
    // after it and the last reconnect in the main library. Reconnects use them up, so the number
    // must change with the steps.
    answerLogin(script);
    answerLogin(script);
    answerLogin(script);
    answerLogin(script);
    answerLogin(script);
    // Closing the connection stands in for the lost session. The next query has to log in and
    // reopen the library by itself.
    dm->SQLConnection1->Close();
    EXPECT_EQ(dm->GetRecordCount(count), 1);
    dm->SQLConnection1->Close();
    dm->ExecQuery(QStringLiteral("SELECT ITEM_NAME FROM INVENTORY"));
    EXPECT_EQ(dm->ClientDataSet1->RecordCount(), 1);
    EXPECT_EQ(dm->ClientDataSet1->Fields(0)->AsString(), QStringLiteral("workshop"));

    // The library cannot be opened again: a lost link, and no session is left
    // working on the main library.
    dm->SQLConnection1->Close();
    const QString path = server->dataDir() + QLatin1Char('/') + file;
    // With the file moved away the login still succeeds but the library cannot be opened, which is
    // the case under test.
    ASSERT_TRUE(QFile::rename(path, path + QStringLiteral(".away")));
    EXPECT_THROW(dm->GetRecordCount(count), ETransportError);
    // A connection left open here would send later statements to the main library while the client
    // still shows the other one.
    EXPECT_FALSE(dm->SQLConnection1->Connected());
    ASSERT_TRUE(QFile::rename(path + QStringLiteral(".away"), path));
    // The client still remembers which library it had, so the same call works once the file is
    // back.
    EXPECT_EQ(dm->GetRecordCount(count), 1);
    dm->SetLibraryDB(-1);
    // The main library has no such row, which confirms the switch.
    EXPECT_EQ(dm->GetRecordCount(count), 0);
    // With the main library selected, a reconnect must stay there.
    dm->SQLConnection1->Close();
    EXPECT_EQ(dm->GetRecordCount(QStringLiteral("SELECT * FROM INVENTORY WHERE ITEM_NAME = 'main only'")), 1);
    // Every queued login was used, so there were exactly as many new sessions as expected.
    EXPECT_EQ(script.remaining(), 0);
    dm->SetLibraryDB(1); // the next tests share the server
    EXPECT_TRUE(dm->DeleteLibrary());
    // The shared server keeps its rows between tests. This runs after the delete, which returns
    // the client to the main library.
    dm->DeleteOrUpdateQuery(QStringLiteral("DELETE FROM INVENTORY WHERE ITEM_NAME = 'main only'"));
}

// A link that fails while options load must raise an error and leave the loaded lists as they
// were, because an empty rule list would change fines and loan periods.
TEST_F(LibrariesTest, DeadLinkDuringLoadOptionsKeepsListsAndRules)
{
    start();
    const QString folder = dm->LibraryDataFolder();
    writeFile(folder + QStringLiteral("dd.txt"), "7\r\n");
    dm->ExecUploadDataFile(QStringLiteral("dd.txt"));
    // A fine rule takes three lines, one fewer than a loan rule: two conditions and the rate.
    writeFile(folder + QStringLiteral("fine.txt"), "TYPE=Staff\r\n=\r\n0.25\r\n");
    dm->ExecUploadDataFile(QStringLiteral("fine.txt"));
    writeFile(folder + QStringLiteral("loan.txt"), "TYPE=Staff\r\n=\r\n14\r\n2\r\n");
    dm->ExecUploadDataFile(QStringLiteral("loan.txt"));
    dm->LoadOptions();
    ASSERT_EQ(dm->DueDateValueList, QStringList{QStringLiteral("7")});
    ASSERT_EQ(dm->FineRulesList->Count(), 1);
    ASSERT_EQ(dm->LoanRulesList->Count(), 1);

    // Nothing listens where the next login goes.
    dm->SQLConnection1->Close();
    const QString port = dm->Link.Port;
    dm->Link.Port = QStringLiteral("1");
    DialogScript script; // the Remote Login of each attempt
    // Three answers go to the failing calls and the fourth to the LoadOptions that succeeds at the
    // end.
    for (int i = 0; i < 4; ++i)
        answerLogin(script);
    EXPECT_THROW(dm->LoadOptions(), ETransportError);
    EXPECT_THROW(dm->ExecDownloadDataFile(QStringLiteral("dd.txt")), ETransportError);
    EXPECT_THROW(dm->ExecUploadDataFile(QStringLiteral("dd.txt")), ETransportError);
    EXPECT_EQ(dm->DueDateValueList, QStringList{QStringLiteral("7")});
    EXPECT_EQ(dm->FineRulesList->Count(), 1);
    EXPECT_EQ(dm->LoanRulesList->Count(), 1);
    // A failed download must not remove the copy already on disk.
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("fine.txt"))) << "the local copy stays";
    dm->Link.Port = port;
    dm->LoadOptions();
    EXPECT_EQ(dm->DueDateValueList, QStringList{QStringLiteral("7")});
    EXPECT_EQ(script.remaining(), 0);
}

// Each refused action must leave the library lists, the selection and the data folder as they
// were.
TEST_F(LibrariesTest, RefusalsChangeNothing)
{
    start();
    {
        // No file name proposed: nothing goes to the server.
        DialogScript script;
        script
            .form(
                [](QDialog *d) {
                    auto *f = static_cast<TNewLibForm *>(d);
                    // Clears the proposed file name, since the form fills it in by itself.
                    f->FileNameEd->clear();
                    f->LibNameEd->setText(QStringLiteral("Nameless"));
                    f->BitBtn1->click();
                    return DialogScript::FormResult;
                },
                QStringLiteral("TNewLibForm"))
            .expect(QStringLiteral("ERROR! Database could not be created."));
        dm->CreateNewLibrary();
    }
    // Only the main library is listed, and the server has no row for the failed one either.
    EXPECT_EQ(dm->LibDbList.size(), 1);
    EXPECT_EQ(dm->GetRecordCount(QStringLiteral("SELECT * FROM DBS WHERE DB_NAME = 'Nameless'")), 0);

    {
        DialogScript script;
        script.expect(QStringLiteral("WARNING! Main Database cannot be deleted!"));
        EXPECT_FALSE(dm->DeleteLibrary());
    }
    EXPECT_EQ(dm->LibDbList.size(), 1);

    const QString folder = dm->LibraryDataFolder();
    // An index past the end of the list is ignored; the selection is still 0 when checked below.
    dm->SetLibraryDB(5);
    // Adds the library to the client's lists only, so the server has nothing to open.
    dm->LibDbList << QStringLiteral("ghost.fdb");
    dm->LibNameList << QStringLiteral("Ghost");
    dm->SetLibraryDB(1); // the server has no such database
    EXPECT_EQ(dm->SelectedLibNdx, 0);
    EXPECT_EQ(dm->LibraryDataFolder(), folder);
    // The local folder is derived from this name, so a name with a path in it must not move the
    // folder out of its place.
    dm->LibDbList << QStringLiteral("../evil.fdb");
    dm->SetLibraryDB(2);
    EXPECT_EQ(dm->LibraryDataFolder(), folder);

    // The server refuses a name it cannot take; the user hears of it.
    dm->LibDbList.removeLast();
    // Set directly, because SetLibraryDB would refuse to select a library that cannot be opened.
    dm->SelectedLibNdx = 1; // a library the server has no DBS row or file for
    {
        DialogScript script;
        script.form(typeName(QStringLiteral("Other")), QStringLiteral("TNewLibForm"))
            .expect(QStringLiteral("could not be renamed"));
        dm->RenameLibrary();
    }
    // The client's list changes only when the server has accepted the new name.
    EXPECT_EQ(dm->LibNameList.at(1), QStringLiteral("Ghost"));
}

// Backs up a row and a file, changes both, then restores the database and the data folder
// separately and checks that each is back.
TEST_F(LibrariesTest, BackupThenRestoreBringsRowsAndFilesBack)
{
    // Sessions of earlier tests stay open on the server and would block the restore.
    delete server;
    server = new TestServer();
    ASSERT_TRUE(server->started());
    // The new server has its own port, which must be in the settings before the client starts.
    writeLinkIni(AppFolder, server->port());
    start();
    dm->DeleteOrUpdateQuery(
        QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (0, 'Kept drill')"));
    writeFile(dm->LibraryDataFolder() + QStringLiteral("note.txt"), "before");
    dm->ExecUploadDataFile(QStringLiteral("note.txt"));

    ASSERT_TRUE(dm->DoBackup(true, QString(), QString()));
    // DoBackup only starts the job. The log tells when it has ended and how.
    const QString backupLog = waitForLog(*dm, QStringLiteral("last_backup.log"));
    ASSERT_TRUE(backupLog.contains(QStringLiteral("Result: OK"))) << backupLog.toStdString();
    // False lists the database backups and true the data folder backups, one file name per line.
    const QStringList dbBackups =
        dm->ExecGetBackupFiles(false).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    const QStringList dataBackups =
        dm->ExecGetBackupFiles(true).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // Exactly one of each, so first() below is sure to be the backup just made.
    ASSERT_EQ(dbBackups.size(), 1);
    ASSERT_EQ(dataBackups.size(), 1);

    // Changes both after the backup. Without this the checks at the end would pass even if the
    // restore did nothing.
    dm->DeleteOrUpdateQuery(QStringLiteral("DELETE FROM INVENTORY WHERE ITEM_NAME = 'Kept drill'"));
    writeFile(dm->LibraryDataFolder() + QStringLiteral("note.txt"), "after");
    dm->ExecUploadDataFile(QStringLiteral("note.txt"));

    ASSERT_TRUE(dm->DoRestore(QString(), QString(), dbBackups.first(), false))
        << waitForLog(*dm, QStringLiteral("last_restore.log")).toStdString();
    const QString restoreLog = waitForLog(*dm, QStringLiteral("last_restore.log"));
    ASSERT_TRUE(restoreLog.contains(QStringLiteral("Result: OK"))) << restoreLog.toStdString();
    EXPECT_EQ(dm->GetRecordCount(QStringLiteral("SELECT * FROM INVENTORY WHERE ITEM_NAME = 'Kept drill'")),
              1);

    // Both restores report in the same log name, so the first one's local copy is removed before
    // the second starts.
    QFile::remove(dm->LibraryDataFolder() + QStringLiteral("last_restore.log"));
    ASSERT_TRUE(dm->DoRestoreDataZip(QString(), dataBackups.first(), false));
    const QString dataLog = waitForLog(*dm, QStringLiteral("last_restore.log"));
    // The first restore's log also says "Result: OK". The words "data folder" show that this one
    // belongs to the second job.
    ASSERT_TRUE(dataLog.contains(QStringLiteral("Result: OK")) &&
                dataLog.contains(QStringLiteral("data folder")))
        << dataLog.toStdString();
    // Downloaded again, since the local copy still holds "after".
    const QString note = dm->ExecDownloadDataFile(QStringLiteral("note.txt"));
    QFile f(note);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("before"));

    // A name that leads out of the backup folder is refused.
    EXPECT_FALSE(dm->DoRestore(QString(), QString(), QStringLiteral("../../db.fdb"), false));
}

TEST_F(LibrariesTest, MainStatsAndResetId)
{
    start();
    dm->DeleteOrUpdateQuery(QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (0, 'Counted')"));
    // The counts are returned through the arguments, here the data module's own fields.
    dm->GetMainStats(dm->TotalItemsCnt, dm->TotalCopiesCnt, dm->TotalPatronsCnt, dm->LoanedOutCnt,
                     dm->OverdueCnt);
    EXPECT_EQ(dm->TotalItemsCnt, dm->GetRecordCount(QStringLiteral("SELECT * FROM INVENTORY")));
    EXPECT_EQ(
        dm->ResetId(QStringLiteral("BORROWERS_GEN"), QStringLiteral("BORROWERS"), QStringLiteral("500")),
        QStringLiteral("500"));
    // Without a new value the generator is left alone and its current value is returned.
    EXPECT_EQ(dm->ResetId(QStringLiteral("BORROWERS_GEN"), QStringLiteral("BORROWERS"), QString()),
              QStringLiteral("500"));
}
