// TDM: library databases, backups and server statistics.
#include "DataModule.h"

#include "Dialogs.h"
#include "NewLibraryName.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

namespace {

// Switches, creates, renames and deletes library databases, and hands backup, restore and
// statistics requests to the server. LibDbList and LibNameList run in parallel and SelectedLibNdx
// points into both. SetLibraryDB lets the server switch first, then moves the local data folder,
// then reloads fields and options. Creating, renaming and deleting also ask the server first and
// change the lists only once it has agreed.
const QString DbWordCap = QStringLiteral("Database");
const QString DbWord = QStringLiteral("database");
const QString MainDbFile = QStringLiteral("db.fdb");

// Cache folder of a library: its file name without the extension. Empty when
// the name from DBS would leave the cache root.
QString LibraryCacheFolder(const QString &dbFile)
{
    const QString name = TDM::SafeFileName(dbFile);
    // A name that SafeFileName alters is refused, not mended: SetLibraryDB then gives up the
    // switch and DeleteLibrary removes no folder.
    if (name.isEmpty() || name != dbFile)
        return QString();
    // completeBaseName drops only the last suffix: club.fdb gives club/ and club.old.fdb gives
    // club.old/ below the cache root.
    return CacheRoot() + QFileInfo(name).completeBaseName() + QLatin1Char('/');
}

} // namespace

void TDM::SetLibraryDB(int ndx)
{
    // -1 asks for the first entry; other values must be valid indexes. With an empty list only -1
    // gets through, and the main file is then opened. Asking for the index already selected does
    // nothing, while -1 still goes on to the server.
    if (ndx < -1 || ndx >= LibDbList.size() || (ndx >= 0 && ndx == SelectedLibNdx))
        return;
    const int i = ndx < 0 ? 0 : ndx;
    const QString file = LibDbList.isEmpty() ? MainDbFile : LibDbList.at(i);
    const QString folder = LibraryCacheFolder(file);
    if (folder.isEmpty())
        return;
    // The local folder follows only when the server has switched.
    if (!openServerLibrary(file))
        return;
    FLibDataFolder = folder;
    CreateDataDirs();
    // -1 switches back to the main library; its state is reloaded only when
    // another library's state is in place.
    if (i == SelectedLibNdx || (ndx < 0 && SelectedLibNdx < 0))
        return;
    // Set before the reloads, so that code they reach already sees the new index. With index 2
    // selected, -1 gives i = 0 and reloads; with index 0 selected, -1 has already returned above.
    SelectedLibNdx = i;
    QString blank, db;
    ServerMethods1Client()->GetTableFieldNames(blank, db);
    LoadFields1(db);
    LoadDbOptions();
    LoadOptions();
    UICreateTable(); // every library keeps its own function-use history
}

QString TDM::GetUniqueDbName()
{
    return ServerMethods1Client()->GetUniqueDbName();
}

void TDM::CreateNewLibrary()
{
    TNewLibForm dlg;
    dlg.IsNew = true;
    if (IsQuantity) {
        dlg.UseQtyCB->setChecked(true);
        dlg.UseQtyCB->show();
    }
    if (ShowModalForm(&dlg) != mrOk)
        return;
    const QString name = dlg.LibNameEd->text().trimmed();
    const QString file = dlg.FileNameEd->text();
    const QString error = QStringLiteral("ERROR! ") + DbWordCap + QStringLiteral(" could not be created.");
    if (file.isEmpty()) {
        MessageDlg(error, mtError, mbOK);
        return;
    }
    if (ServerMethods1Client()->CreateNewLibrary(name, file)) {
        // Both lists grow together, which keeps a name and its file at the same index. The new
        // library is not opened here.
        LibNameList << name;
        LibDbList << file;
        MessageDlg(QStringLiteral("New ") + DbWord + QStringLiteral(" created."), mtInformation, mbOK);
    } else {
        MessageDlg(error, mtError, mbOK);
    }
}

void TDM::RenameLibrary()
{
    CloseSideLink();
    if (SelectedLibNdx < 0 || SelectedLibNdx >= LibDbList.size())
        return;
    TNewLibForm dlg;
    dlg.IsNew = false;
    dlg.LibNameEd->setText(LibNameList.value(SelectedLibNdx));
    dlg.FileNameEd->setText(LibDbList.at(SelectedLibNdx));
    if (ShowModalForm(&dlg) != mrOk)
        return;
    const QString name = dlg.LibNameEd->text().trimmed();
    if (name.isEmpty()) {
        MessageDlg(QStringLiteral("ERROR! ") + DbWordCap + QStringLiteral(" Name cannot be blank."), mtError,
                   mbOK);
        return;
    }
    // The file name tells the server which library is meant and stays unchanged; the dialog's file
    // field is not read back.
    if (ServerMethods1Client()->RenameLibrary(LibDbList.at(SelectedLibNdx), name))
        LibNameList[SelectedLibNdx] = name;
    else
        MessageDlg(QStringLiteral("ERROR! ") + DbWordCap + QStringLiteral(" could not be renamed."), mtError,
                   mbOK);
}

bool TDM::DeleteLibrary()
{
    CloseSideLink();
    if (SelectedLibNdx < 0 || SelectedLibNdx >= LibDbList.size())
        return false;
    // Copied before the entries are removed, because the log line and the cache folder below still
    // need them.
    const QString file = LibDbList.at(SelectedLibNdx);
    const QString name = LibNameList.value(SelectedLibNdx);
    if (file.compare(MainDbFile, Qt::CaseInsensitive) == 0) {
        MessageDlg(QStringLiteral("WARNING! Main ") + DbWordCap + QStringLiteral(" cannot be deleted!"),
                   mtError, mbOK);
        return false;
    }
    if (!ServerMethods1Client()->DeleteLibrary(file)) {
        MessageDlg(QStringLiteral("ERROR! ") + DbWordCap + QStringLiteral(" file could not be deleted!") +
                       QLatin1Char('\r') + QStringLiteral("Make sure nobody is using it."),
                   mtError, mbOK);
        return false;
    }
    LibDbList.removeAt(SelectedLibNdx);
    LibNameList.removeAt(SelectedLibNdx);
    SetLibraryDB(0);
    AddToLog(QStringLiteral("Delete ") + DbWordCap, QString(), file + QStringLiteral(" : ") + name);
    const QString folder = LibraryCacheFolder(file);
    if (!folder.isEmpty())
        QDir(folder).removeRecursively();
    return true;
}

void TDM::DropQty()
{
    ClientDataSet3->Close();
    ExecQuery3(QStringLiteral("SELECT * FROM ") + OPTIONS);
    ClientDataSet3->Edit();
    // Each field is looked up before it is used, so an options table without these columns does
    // not stop the method. USE_CONSUMABLE is tried only when USE_QTY exists.
    if (ClientDataSet3->FindField(QStringLiteral("USE_QTY"))) {
        ClientDataSet3->FieldByName(QStringLiteral("USE_QTY"))->SetAsString(QString());
        if (ClientDataSet3->FindField(QStringLiteral("USE_CONSUMABLE")))
            ClientDataSet3->FieldByName(QStringLiteral("USE_CONSUMABLE"))->SetAsString(QString());
    }
    ClientDataSet3->Post();
    // Post only stores the edit in the client dataset; ApplyUpdates sends it to the database and
    // so has to come before Close.
    ClientDataSet3->ApplyUpdates(0);
    ClientDataSet3->Close();
    const QString alter = QStringLiteral("ALTER TABLE ");
    DeleteOrUpdateQuery(alter + LOAN + QStringLiteral(" DROP OUT_QTY, DROP IN_QTY, DROP ITEM_TYPE"));
    DeleteOrUpdateQuery(alter + OLD_LOANS + QStringLiteral(" DROP OUT_QTY, DROP IN_QTY, DROP ITEM_TYPE"));
    DeleteOrUpdateQuery(alter + ITEMS +
                        QStringLiteral(" DROP TOTAL_QTY, DROP LOANED_QTY, DROP ITEM_TYPE, DROP KIT_QTY, "
                                       "DROP AUDIT_QTY, DROP MISSING_QTY"));
    DeleteOrUpdateQuery(alter + INVENTORY_NEW + QStringLiteral(" DROP TOTAL_QTY, DROP ITEM_TYPE"));
    DeleteOrUpdateQuery(alter + INVENTORY_LOST +
                        QStringLiteral(" DROP TOTAL_QTY, DROP LOANED_QTY, DROP ITEM_TYPE"));
}

namespace {
QString OpenLibraryFile(const TDM &dm)
{
    return dm.SelectedLibNdx >= 0 && dm.SelectedLibNdx < dm.LibDbList.size()
               ? dm.LibDbList.at(dm.SelectedLibNdx)
               : MainDbFile;
}
} // namespace

// The first argument selects the job: 0 backs up the database, 1 restores it, 2 restores the data
// zip and 3 backs up the data folder. The unnamed parameters are ignored; the server gets the
// library file and, for a restore, the backup's name.
bool TDM::DoBackup(bool, const QString &, const QString &)
{
    CloseSideLink();
    return ServerMethods1Client()->ScheduleBackupRestore(0, OpenLibraryFile(*this), QString());
}

bool TDM::DoBackupDataFolder()
{
    return ServerMethods1Client()->ScheduleBackupRestore(3, OpenLibraryFile(*this), QString());
}

bool TDM::DoRestore(const QString &, const QString &, const QString &bakFile, bool)
{
    CloseSideLink();
    return ServerMethods1Client()->ScheduleBackupRestore(1, OpenLibraryFile(*this), bakFile);
}

bool TDM::DoRestoreDataZip(const QString &, const QString &bakFile, bool)
{
    CloseSideLink();
    return ServerMethods1Client()->ScheduleBackupRestore(2, OpenLibraryFile(*this), bakFile);
}

QString TDM::ExecGetBackupFiles(bool isData)
{
    return ServerMethods1Client()->ExecGetBackupFiles(isData);
}

// The caller's five variables are passed on by reference for the server call to fill.
void TDM::GetMainStats(int &totItems, int &totCopies, int &totPatrons, int &totLoanedOut, int &totOverdue)
{
    ServerMethods1Client()->GetMainStats(totItems, totCopies, totPatrons, totLoanedOut, totOverdue);
}

QString TDM::ResetId(const QString &gen, const QString &db, const QString &val)
{
    return ServerMethods1Client()->ResetId(gen, db, val);
}
