// Library databases and backups from the workstation's side.
#include "LoanRules.h"
#include "TdmFixture.h"
#include "TestFiles.h"
#include "newlib.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QThread>

namespace {

// Names the library in the dialog and clicks its OK button.
DialogScript::FormHandler typeName(const QString &name, QString *proposedFile = nullptr)
{
    return [name, proposedFile](QDialog *d) {
        auto *f = static_cast<TNewLibForm *>(d);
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
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 60000) {
        const QString path = dm.ExecDownloadDataFile(name);
        QFile f(path);
        if (!path.isEmpty() && f.open(QIODevice::ReadOnly)) {
            const QString text = QString::fromUtf8(f.readAll());
            if (text.contains(QStringLiteral("Result: ")))
                return text;
        }
        QThread::msleep(200);
    }
    return QString();
}

} // namespace

using LibrariesTest = TdmTest;

TEST_F(LibrariesTest, CreateSwitchRenameDelete)
{
    start();
    ASSERT_EQ(dm->SelectedLibNdx, 0);
    const QString mainFolder = dm->LibraryDataFolder();
    writeFile(mainFolder + QStringLiteral("dd.txt"), "7\r\n");
    dm->ExecUploadDataFile(QStringLiteral("dd.txt"));
    writeFile(mainFolder + QStringLiteral("loan.txt"), "TYPE=Staff\r\nCATEGORY=Drill\r\n14\r\n2\r\n");
    dm->ExecUploadDataFile(QStringLiteral("loan.txt"));
    dm->LoadOptions();
    ASSERT_EQ(dm->DueDateValueList, QStringList{QStringLiteral("7")});
    ASSERT_EQ(dm->LoanRulesList->Count(), 1);

    QString proposed;
    {
        DialogScript script;
        script.form(typeName(QStringLiteral("Second"), &proposed), QStringLiteral("TNewLibForm"))
            .expect(QStringLiteral("New database created."));
        dm->CreateNewLibrary();
    }
    ASSERT_FALSE(proposed.isEmpty());
    EXPECT_EQ(dm->LibNameList, (QStringList{QStringLiteral("Main"), QStringLiteral("Second")}));
    EXPECT_EQ(dm->LibDbList.last(), proposed);
    EXPECT_EQ(dm->SelectedLibNdx, 0) << "creating does not open";

    dm->SetLibraryDB(1);
    EXPECT_EQ(dm->SelectedLibNdx, 1);
    const QString libFolder = CacheRoot() + QFileInfo(proposed).completeBaseName() + QLatin1Char('/');
    EXPECT_EQ(dm->LibraryDataFolder(), libFolder);
    EXPECT_TRUE(QFileInfo(libFolder + QStringLiteral("db_img")).isDir());
    // The new library has no dd.txt: the main library's values do not stay.
    EXPECT_TRUE(dm->DueDateValueList.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(libFolder + QStringLiteral("dd.txt")));
    EXPECT_EQ(dm->LoanRulesList->Count(), 0);
    EXPECT_EQ(dm->GetRecordCount(QStringLiteral("SELECT * FROM INVENTORY")), 0);

    {
        DialogScript script;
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
    EXPECT_EQ(dm->GetRecordCount(QStringLiteral("SELECT * FROM DBS WHERE DB_NAME = 'Renamed'")), 1);
    dm->SetLibraryDB(1);
    ASSERT_TRUE(dm->DeleteLibrary());
    EXPECT_EQ(dm->LibDbList, QStringList{QStringLiteral("db.fdb")});
    EXPECT_EQ(dm->SelectedLibNdx, 0);
    EXPECT_EQ(dm->LibraryDataFolder(), mainFolder);
    EXPECT_FALSE(QFileInfo::exists(libFolder));
    EXPECT_EQ(dm->DueDateValueList, QStringList{QStringLiteral("7")}) << "the main library's lists reload";
    EXPECT_EQ(dm->GetRecordCount(QStringLiteral("SELECT * FROM LOG WHERE NOTES = '") + proposed +
                                 QStringLiteral(" : Renamed'")),
              1);
}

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
                    f->FileNameEd->clear();
                    f->LibNameEd->setText(QStringLiteral("Nameless"));
                    f->BitBtn1->click();
                    return DialogScript::FormResult;
                },
                QStringLiteral("TNewLibForm"))
            .expect(QStringLiteral("ERROR! Database could not be created."));
        dm->CreateNewLibrary();
    }
    EXPECT_EQ(dm->LibDbList.size(), 1);
    EXPECT_EQ(dm->GetRecordCount(QStringLiteral("SELECT * FROM DBS WHERE DB_NAME = 'Nameless'")), 0);

    {
        DialogScript script;
        script.expect(QStringLiteral("WARNING! Main Database cannot be deleted!"));
        EXPECT_FALSE(dm->DeleteLibrary());
    }
    EXPECT_EQ(dm->LibDbList.size(), 1);

    const QString folder = dm->LibraryDataFolder();
    dm->SetLibraryDB(5);
    dm->LibDbList << QStringLiteral("ghost.fdb");
    dm->LibNameList << QStringLiteral("Ghost");
    dm->SetLibraryDB(1); // the server has no such database
    EXPECT_EQ(dm->SelectedLibNdx, 0);
    EXPECT_EQ(dm->LibraryDataFolder(), folder);
    dm->LibDbList << QStringLiteral("../evil.fdb");
    dm->SetLibraryDB(2);
    EXPECT_EQ(dm->LibraryDataFolder(), folder);

    // The server refuses a name it cannot take; the user hears of it.
    dm->LibDbList.removeLast();
    dm->SelectedLibNdx = 1; // a library the server has no DBS row or file for
    {
        DialogScript script;
        script.form(typeName(QStringLiteral("Other")), QStringLiteral("TNewLibForm"))
            .expect(QStringLiteral("could not be renamed"));
        dm->RenameLibrary();
    }
    EXPECT_EQ(dm->LibNameList.at(1), QStringLiteral("Ghost"));
}

TEST_F(LibrariesTest, BackupThenRestoreBringsRowsAndFilesBack)
{
    // Sessions of earlier tests stay open on the server and would block the restore.
    delete server;
    server = new TestServer();
    ASSERT_TRUE(server->started());
    writeLinkIni(AppFolder, server->port());
    start();
    dm->DeleteOrUpdateQuery(
        QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (0, 'Kept drill')"));
    writeFile(dm->LibraryDataFolder() + QStringLiteral("note.txt"), "before");
    dm->ExecUploadDataFile(QStringLiteral("note.txt"));

    ASSERT_TRUE(dm->DoBackup(true, QString(), QString()));
    const QString backupLog = waitForLog(*dm, QStringLiteral("last_backup.log"));
    ASSERT_TRUE(backupLog.contains(QStringLiteral("Result: OK"))) << backupLog.toStdString();
    const QStringList dbBackups =
        dm->ExecGetBackupFiles(false).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    const QStringList dataBackups =
        dm->ExecGetBackupFiles(true).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(dbBackups.size(), 1);
    ASSERT_EQ(dataBackups.size(), 1);

    dm->DeleteOrUpdateQuery(QStringLiteral("DELETE FROM INVENTORY WHERE ITEM_NAME = 'Kept drill'"));
    writeFile(dm->LibraryDataFolder() + QStringLiteral("note.txt"), "after");
    dm->ExecUploadDataFile(QStringLiteral("note.txt"));

    ASSERT_TRUE(dm->DoRestore(QString(), QString(), dbBackups.first(), false))
        << waitForLog(*dm, QStringLiteral("last_restore.log")).toStdString();
    const QString restoreLog = waitForLog(*dm, QStringLiteral("last_restore.log"));
    ASSERT_TRUE(restoreLog.contains(QStringLiteral("Result: OK"))) << restoreLog.toStdString();
    EXPECT_EQ(dm->GetRecordCount(QStringLiteral("SELECT * FROM INVENTORY WHERE ITEM_NAME = 'Kept drill'")),
              1);

    QFile::remove(dm->LibraryDataFolder() + QStringLiteral("last_restore.log"));
    ASSERT_TRUE(dm->DoRestoreDataZip(QString(), dataBackups.first(), false));
    const QString dataLog = waitForLog(*dm, QStringLiteral("last_restore.log"));
    ASSERT_TRUE(dataLog.contains(QStringLiteral("Result: OK")) &&
                dataLog.contains(QStringLiteral("data folder")))
        << dataLog.toStdString();
    const QString note = dm->ExecDownloadDataFile(QStringLiteral("note.txt"));
    QFile f(note);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("before"));

    EXPECT_FALSE(dm->DoRestore(QString(), QString(), QStringLiteral("../../db.fdb"), false));
}

TEST_F(LibrariesTest, MainStatsAndResetId)
{
    start();
    dm->DeleteOrUpdateQuery(QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (0, 'Counted')"));
    dm->GetMainStats(dm->TotalItemsCnt, dm->TotalCopiesCnt, dm->TotalPatronsCnt, dm->LoanedOutCnt,
                     dm->OverdueCnt);
    EXPECT_EQ(dm->TotalItemsCnt, dm->GetRecordCount(QStringLiteral("SELECT * FROM INVENTORY")));
    EXPECT_EQ(
        dm->ResetId(QStringLiteral("BORROWERS_GEN"), QStringLiteral("BORROWERS"), QStringLiteral("500")),
        QStringLiteral("500"));
    EXPECT_EQ(dm->ResetId(QStringLiteral("BORROWERS_GEN"), QStringLiteral("BORROWERS"), QString()),
              QStringLiteral("500"));
}
