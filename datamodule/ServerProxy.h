// Client side of the server methods of TServerMethods1: one method per server
// method, parameters by position, nothing else. Only TDM calls it.
//
// Upload streams stay the caller's and are read from their current position
// (the caller puts them at 0). A returned download stream belongs to the proxy:
// it stays valid until the next call of the same method or the proxy's end.
#pragma once

#include "SqlConnection.h"

#include <QBuffer>
#include <QCborMap>
#include <QDate>
#include <QIODevice>
#include <QString>
#include <functional>
#include <memory>

// A prepared server command: created at the first call of its method, reused.
struct TDBXCommand {
    QString Text;
    bool Prepared = false;
};

class TServerMethods1Client {
public:
    explicit TServerMethods1Client(TSQLConnection *ADBXConnection);
    TServerMethods1Client(TSQLConnection *ADBXConnection, bool AInstanceOwner);
    ~TServerMethods1Client();
    TServerMethods1Client(const TServerMethods1Client &) = delete;
    TServerMethods1Client &operator=(const TServerMethods1Client &) = delete;

    // Shown by the three methods that catch their own errors; the default
    // shows an error box and asks the application to quit.
    static std::function<void(const QString &)> OnFatalError;
    static const QString FatalErrorText;

    bool InstanceOwner() const { return FInstanceOwner; }
    TSQLConnection *DBXConnection() const { return FConnection; }

    // For tests: command objects created so far, and the last text sent.
    int commandsCreated() const { return FCommandsCreated; }
    QString lastCommandText() const { return FLastCommandText; }

    QString EchoString(const QString &Value);
    void ExecSQL(const QString &sql);
    void ExecSQLDirect(const QString &sql);
    void ExecSQLTmp(const QString &sql);
    void ExecSQLBlank(const QString &sql);
    void ExecSQLBlankDirect(const QString &sql);
    void ExecDeleteOrUpdateQuery(const QString &sql);
    void ExecCloseBlankDb(const QString &dbName);
    bool ExecBorrowerPictureExists(const QString &fileName);
    bool ExecItemPictureExists(const QString &fileName);
    bool ExecUploadBorrowerPicture(const QString &fileName, QIODevice *aFile);
    bool ExecUploadItemPicture(const QString &fileName, QIODevice *aFile);
    QIODevice *ExecDownloadBorrowerPicture(qint64 &size, const QString &fileName, const QString &barcode);
    QIODevice *ExecDownloadItemPicture(qint64 &size, const QString &fileName);
    QIODevice *ExecDownloadTextFile(qint64 &size, const QString &fileName);
    bool ExecUploadTextFile(const QString &fileName, QIODevice *aFile);
    QIODevice *ExecDownloadSkin(qint64 &size, const QString &fileName);
    QIODevice *ExecDownloadDataFile(qint64 &size, const QString &fileName);
    bool ExecUploadDataFile(const QString &fileName, QIODevice *aFile);
    bool ExecUploadViewFile(const QString &fileName, const QString &tableName, QIODevice *aFile);
    QIODevice *ExecDownloadScriptFiles(qint64 &size);
    QIODevice *ExecDownloadDropdownListFiles(qint64 &size);
    QIODevice *ExecDownloadViewFiles(qint64 &size);
    QIODevice *ExecDownloadReportFiles(qint64 &size);
    QString GetUniqueDbName();
    QString GetSkinList();
    bool DeleteLibrary(const QString &dbFileName);
    bool CreateNewLibrary(const QString &dbName, const QString &dbFileName);
    bool SetLibraryDB(const QString &dbFileName);
    bool RenameLibrary(const QString &db0, const QString &dbName1);
    bool ScheduleBackupRestore(int what, const QString &dbFileName, const QString &bakFile);
    void SetSchemaToTables();
    void ResetSchemaToNormal();
    QString ResetId(const QString &gen, const QString &db, const QString &val);
    void GetTableFieldNames(QString &blankTblFields, QString &dbTblFields);
    void GetMainStats(int &totItems, int &totCopies, int &totPatrons, int &totLoanedOut, int &totOverdue);
    void UserLoginChanged();
    bool ExecMoveNewItem(int &newItemCnt, int &newCopyCnt, int &newBarCodeCnt, int id,
                         const QString &ibcFldName, int addCopyMode, const QString &isbnF,
                         const QString &titleF, const QString &modelF, const QString &modelnrF,
                         const QString &ibcPrefix, int ibcLength, bool ibcIsSuffix);
    int ExecSynchronizeLoans();
    QString ExecGetBackupFiles(bool isData);
    void ExecuteDirect(const QString &sql, bool isBlank);
    bool ExecUploadReport(const QString &repName, const QString &repDesc, const QString &repCategory,
                          QIODevice *aFile);
    bool ExecUploadLabel(const QString &lblName, const QString &lblDesc, const QString &lblCategory,
                         QIODevice *aFile);
    bool ExecDeleteReport(const QString &repName, const QString &repCategory);
    bool ExecDeleteLabel(const QString &lblName, const QString &lblCategory);
    bool ExecUploadCustView(const QString &sql, const QString &viewName, const QString &category);
    bool ExecUploadStat(const QString &sql, const QString &statName, const QString &category);
    bool ExecGetReservationsOn(const QString &user);
    bool ExecSetUserLink(const QString &user, const QString &lnk);
    void ExecGetUsers(const QString &sql);
    bool ExecIsUserLinkValid();
    bool ExecUploadOPACHomePage(const QString &pgName);
    // The installation's link password, and the server's check of an
    // administrator id and password.
    QString ExecGenPassCloud();
    void ExecSQLReadOnly(const QString &sql); // a stored SELECT, run with read rights only
    // Statements run all or nothing in one transaction (see SqlBatch.h).
    QCborMap ExecBatch(const QCborMap &batch);
    bool ExecCheckAdminLogin(const QString &id, const QString &pass);
    // Signing of web-service requests by the server (keys kept there).
    QCborMap ExecSigning(const QCborMap &request);
    // Administrator: deletes LOG rows dated before cutOff and logs that; the rows deleted.
    int ExecPruneLog(const QDate &cutOff);
    // Administrator: empties the open library's tables and restarts their
    // generators, in one transaction; the rows deleted.
    int ExecEmptyLibrary(const QString &libraryName);
    // Administrator: renames columns of a table and of its sister tables in
    // one transaction; renames holds "OLD=NEW" lines. The "TABLE.OLD=NEW"
    // lines of what was renamed.
    QString ExecRenameFields(const QString &tableName, const QString &renames);
    bool ExecDeleteViewFile(const QString &fileName, const QString &tableName);
    // Administrator: removes a file of the open library's data folder.
    bool ExecDeleteDataFile(const QString &fileName);

private:
    using Cmd = std::unique_ptr<TDBXCommand>;
    using Stream = std::unique_ptr<QBuffer>;

    // Shared routine of the methods with at most one text parameter.
    void CreateServerCmd(const QString &cmdStr, const QString &paramStr, Cmd &FCmd, bool hasTextParam = true);
    TDBXCommand &command(Cmd &FCmd, const char *methodName);
    void execute(TDBXCommand &cmd, QList<wire::Param> &params, wire::Param *result = nullptr);
    QIODevice *download(Cmd &FCmd, Stream &stream, const char *methodName, qint64 &size,
                        QList<wire::Param> params);
    void guarded(const char *methodName, Cmd &FCmd);

    TSQLConnection *FConnection;
    bool FInstanceOwner = false;
    int FCommandsCreated = 0;
    QString FLastCommandText;

    Cmd FEchoStringCommand;
    Cmd FExecSQLCommand;
    Cmd FExecSQLDirectCommand;
    Cmd FExecSQLTmpCommand;
    Cmd FExecSQLBlankCommand;
    Cmd FExecSQLBlankDirectCommand;
    Cmd FExecDeleteOrUpdateQueryCommand;
    Cmd FExecCloseBlankDbCommand;
    Cmd FExecBorrowerPictureExistsCommand;
    Cmd FExecItemPictureExistsCommand;
    Cmd FExecUploadBorrowerPictureCommand;
    Cmd FExecUploadItemPictureCommand;
    Cmd FExecDownloadBorrowerPictureCommand;
    Cmd FExecDownloadItemPictureCommand;
    Cmd FExecDownloadTextFileCommand;
    Cmd FExecUploadTextFileCommand;
    Cmd FExecDownloadSkinCommand;
    Cmd FExecDownloadDataFileCommand;
    Cmd FExecUploadDataFileCommand;
    Cmd FExecUploadViewFileCommand;
    Cmd FExecDownloadScriptFilesCommand;
    Cmd FExecDownloadDropdownListFilesCommand;
    Cmd FExecDownloadViewFilesCommand;
    Cmd FExecDownloadReportFilesCommand;
    Cmd FGetUniqueDbNameCommand;
    Cmd FGetSkinListCommand;
    Cmd FDeleteLibraryCommand;
    Cmd FCreateNewLibraryCommand;
    Cmd FSetLibraryDBCommand;
    Cmd FRenameLibraryCommand;
    Cmd FScheduleBackupRestoreCommand;
    Cmd FSetSchemaToTablesCommand;
    Cmd FResetSchemaToNormalCommand;
    Cmd FResetIdCommand;
    Cmd FGetTableFieldNamesCommand;
    Cmd FGetMainStatsCommand;
    Cmd FUserLoginChangedCommand;
    Cmd FExecMoveNewItemCommand;
    Cmd FExecSynchronizeLoansCommand;
    Cmd FExecGetBackupFilesCommand;
    Cmd FExecuteDirectCommand;
    Cmd FExecUploadReportCommand;
    Cmd FExecUploadLabelCommand;
    Cmd FExecDeleteReportCommand;
    Cmd FExecDeleteLabelCommand;
    Cmd FExecUploadCustViewCommand;
    Cmd FExecUploadStatCommand;
    Cmd FExecGetReservationsOnCommand;
    Cmd FExecSetUserLinkCommand;
    Cmd FExecGetUsersCommand;
    Cmd FExecIsUserLinkValidCommand;
    Cmd FExecUploadOPACHomePageCommand;
    Cmd FExecGenPassCloudCommand;
    Cmd FExecSQLReadOnlyCommand;
    Cmd FExecBatchCommand;
    Cmd FExecCheckAdminLoginCommand;
    Cmd FExecSigningCommand;
    Cmd FExecPruneLogCommand;
    Cmd FExecEmptyLibraryCommand;
    Cmd FExecRenameFieldsCommand;
    Cmd FExecDeleteViewFileCommand;
    Cmd FExecDeleteDataFileCommand;

    Stream FBorrowerPictureStream;
    Stream FItemPictureStream;
    Stream FTextFileStream;
    Stream FSkinStream;
    Stream FDataFileStream;
    Stream FScriptFilesStream;
    Stream FDropdownListFilesStream;
    Stream FViewFilesStream;
    Stream FReportFilesStream;
};
