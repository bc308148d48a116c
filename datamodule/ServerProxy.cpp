/*
 * Turns method calls of the program into remote calls on the server. A typical method packs its
 * arguments into a positional list, takes its command from command(), which creates it at first
 * use, and passes both to execute(), which sends them over the one shared connection and fills a
 * typed result. Arguments the server changes come back in the same list. Downloads also keep the
 * received bytes in a buffer owned by the proxy, one per download method. Errors pass to the
 * caller, except in the methods that run through guarded(), which hands errors other than a
 * transport error to OnFatalError.
 */
#include "ServerProxy.h"

#include "Dialogs.h"

#include <QCoreApplication>

using wire::Param;

namespace {
// An upload stream is read from where the caller left it; no stream travels as null.
Param streamParam(QIODevice *aFile)
{
    // The null keeps its place in the list: parameters are matched by position, so leaving it out
    // would give the server method one argument too few.
    if (!aFile)
        return Param{'y', QVariant()};
    // Loads the rest of the stream into memory in one go and leaves it at its end, so sending the
    // same stream again needs a seek back to the start first.
    return Param::bytes(aFile->readAll());
}
} // namespace

// One handler serves all proxies and can be replaced. quit() only asks the event loop to end, so
// with this default the guarded call still returns to its caller, which runs on for a moment.
std::function<void(const QString &)> TServerMethods1Client::OnFatalError = [](const QString &msg) {
    MessageDlg(msg, mtError, mbOK);
    QCoreApplication::quit();
};

const QString TServerMethods1Client::FatalErrorText =
    QStringLiteral("Server closed the connection! Please, restart the program.");

// The base constructor owns its instances, as the two-argument one does with true.
TServerMethods1Client::TServerMethods1Client(TSQLConnection *ADBXConnection)
    : TServerMethods1Client(ADBXConnection, true)
{
}

// The connection is borrowed: the proxy does not delete it, so it must outlive the calls made
// here. A null one is accepted at this point and is reported only when execute() needs it.
TServerMethods1Client::TServerMethods1Client(TSQLConnection *ADBXConnection, bool AInstanceOwner)
    : FConnection(ADBXConnection), FInstanceOwner(AInstanceOwner)
{
}

// The unique_ptr members release the commands and the download buffers, which ends the life of the
// streams handed out; the connection is left alone.
TServerMethods1Client::~TServerMethods1Client() = default;

// Gives the command of one slot, made on the first call and reused afterwards. The name is read
// only while the slot is empty, so a slot must belong to one server method: a second name passed
// with the same slot would be ignored and the first method called again.
TDBXCommand &TServerMethods1Client::command(Cmd &FCmd, const char *methodName)
{
    if (!FCmd) {
        FCmd = std::make_unique<TDBXCommand>();
        // The server class is put before the name, so "EchoString" becomes
        // "TServerMethods1.EchoString".
        FCmd->Text = QStringLiteral("TServerMethods1.") + QLatin1String(methodName);
        FCmd->Prepared = true;
        // Counts slots filled, not calls made: two calls of the same method add 1.
        ++FCommandsCreated;
    }
    return *FCmd;
}

// The single way out to the connection. The list is not const because the call can write changed
// values back into it, which GetMainStats and others read afterwards. A null result means that the
// server method returns nothing.
void TServerMethods1Client::execute(TDBXCommand &cmd, QList<Param> &params, Param *result)
{
    // Tested before the text is recorded, so a call without a connection leaves FLastCommandText
    // as it was.
    if (!FConnection)
        throw ETransportError(QStringLiteral("No server connection"));
    // Recorded before sending, so the text is there even when the call throws.
    FLastCommandText = cmd.Text;
    FConnection->call(cmd.Text, params, result);
}

// Sends one text or nothing and expects no result. With hasTextParam false the list stays empty
// and paramStr is not sent, not even as an empty text, since that would count as an argument.
void TServerMethods1Client::CreateServerCmd(const QString &cmdStr, const QString &paramStr, Cmd &FCmd,
                                            bool hasTextParam)
{
    // The temporary Latin-1 array lives until the end of this statement, which is enough because
    // command() builds its own string from it.
    TDBXCommand &cmd = command(FCmd, cmdStr.toLatin1().constData());
    QList<Param> params;
    if (hasTextParam)
        params << Param::str(paramStr);
    execute(cmd, params);
}

// Shared by the download methods: calls the server, keeps the bytes in the given slot and lends
// the caller a pointer to that buffer. The caller must not delete it. If the call throws, size
// keeps the value that was passed in.
QIODevice *TServerMethods1Client::download(Cmd &FCmd, Stream &stream, const char *methodName, qint64 &size,
                                           QList<Param> params)
{
    TDBXCommand &cmd = command(FCmd, methodName);
    // Frees the previous download before the call, so the pointer from the last call of this
    // method is dead even if this one fails, and a failure leaves no old content behind.
    stream.reset();
    // The size is the first argument of the server's download methods, so ExecDownloadItemPicture
    // sends size, then file name. The value written back to the list is not used; the size is
    // taken from the bytes received.
    params.prepend(Param::int64(size));
    Param result{'y', QVariant()};
    execute(cmd, params, &result);
    // No stream from the server gives a null pointer and size 0. A stream that is not null but
    // holds no bytes gives size 0 with a valid pointer, so test the pointer to tell the two apart.
    if (result.value.isNull()) {
        size = 0;
        return nullptr;
    }
    // Callers rely on size being the length of the stream they get.
    stream = std::make_unique<QBuffer>();
    // The data must be set before the buffer is opened, as QBuffer ignores setData while it is
    // open. After open the position is 0, ready for reading.
    stream->setData(result.toBytes());
    stream->open(QIODevice::ReadOnly);
    size = stream->size();
    return stream.get();
}

// Runs a server method without parameters and keeps its errors from the caller. As nothing is
// returned, the caller cannot tell from the call itself that it failed.
void TServerMethods1Client::guarded(const char *methodName, Cmd &FCmd)
{
    try {
        // The empty text only fills the argument; false keeps it out of the call.
        CreateServerCmd(QLatin1String(methodName), QString(), FCmd, false);
    } catch (const ETransportError &) {
        // Must stand before the catch-all, which would otherwise treat a transport error as fatal
        // here. The missing connection reported by execute() takes this path too.
        throw; // a lost link restarts the program like any other
    } catch (...) {
        // Calling an empty std::function would throw from inside the handler. With no handler set,
        // the error is dropped silently.
        if (OnFatalError)
            OnFatalError(FatalErrorText);
    }
}

QString TServerMethods1Client::EchoString(const QString &Value)
{
    QList<Param> p{Param::str(Value)};
    // The result is given its type code and a starting value before the call, here 's' for text.
    // The code has to suit the conversion that follows, as 'b' goes with toBool and 'i' with
    // toInt.
    Param r{'s', QString()};
    execute(command(FEchoStringCommand, "EchoString"), p, &r);
    return r.toString();
}

// The methods from here to ExecSQLBlankDirect differ on this side only in server method name and
// slot. The SQL is sent unchanged, and what sets them apart is decided by the server.
void TServerMethods1Client::ExecSQL(const QString &sql)
{
    CreateServerCmd(QStringLiteral("ExecSQL"), sql, FExecSQLCommand);
}

void TServerMethods1Client::ExecSQLDirect(const QString &sql)
{
    CreateServerCmd(QStringLiteral("ExecSQLDirect"), sql, FExecSQLDirectCommand);
}

void TServerMethods1Client::ExecSQLTmp(const QString &sql)
{
    CreateServerCmd(QStringLiteral("ExecSQLTmp"), sql, FExecSQLTmpCommand);
}

void TServerMethods1Client::ExecSQLBlank(const QString &sql)
{
    CreateServerCmd(QStringLiteral("ExecSQLBlank"), sql, FExecSQLBlankCommand);
}

void TServerMethods1Client::ExecSQLBlankDirect(const QString &sql)
{
    CreateServerCmd(QStringLiteral("ExecSQLBlankDirect"), sql, FExecSQLBlankDirectCommand);
}

void TServerMethods1Client::ExecDeleteOrUpdateQuery(const QString &sql)
{
    CreateServerCmd(QStringLiteral("ExecDeleteOrUpdateQuery"), sql, FExecDeleteOrUpdateQueryCommand);
}

// The one text sent here is a database name, not SQL.
void TServerMethods1Client::ExecCloseBlankDb(const QString &dbName)
{
    CreateServerCmd(QStringLiteral("ExecCloseBlankDb"), dbName, FExecCloseBlankDbCommand);
}

// False is the server's answer, not a sign of a failed call: an exception from execute() is not
// caught here and reaches the caller.
bool TServerMethods1Client::ExecBorrowerPictureExists(const QString &fileName)
{
    QList<Param> p{Param::str(fileName)};
    Param r{'b', false};
    execute(command(FExecBorrowerPictureExistsCommand, "ExecBorrowerPictureExists"), p, &r);
    return r.toBool();
}

bool TServerMethods1Client::ExecItemPictureExists(const QString &fileName)
{
    QList<Param> p{Param::str(fileName)};
    Param r{'b', false};
    execute(command(FExecItemPictureExistsCommand, "ExecItemPictureExists"), p, &r);
    return r.toBool();
}

// The file name goes first and the content second. A null aFile is still sent, as a null stream,
// and it is up to the server what to do with it.
bool TServerMethods1Client::ExecUploadBorrowerPicture(const QString &fileName, QIODevice *aFile)
{
    QList<Param> p{Param::str(fileName), streamParam(aFile)};
    Param r{'b', false};
    execute(command(FExecUploadBorrowerPictureCommand, "ExecUploadBorrowerPicture"), p, &r);
    return r.toBool();
}

bool TServerMethods1Client::ExecUploadItemPicture(const QString &fileName, QIODevice *aFile)
{
    QList<Param> p{Param::str(fileName), streamParam(aFile)};
    Param r{'b', false};
    execute(command(FExecUploadItemPictureCommand, "ExecUploadItemPicture"), p, &r);
    return r.toBool();
}

// The server receives size, file name and barcode in that order. The buffer is separate from that
// of ExecDownloadItemPicture, so a borrower picture and an item picture can be held at the same
// time.
QIODevice *TServerMethods1Client::ExecDownloadBorrowerPicture(qint64 &size, const QString &fileName,
                                                              const QString &barcode)
{
    return download(FExecDownloadBorrowerPictureCommand, FBorrowerPictureStream,
                    "ExecDownloadBorrowerPicture", size, {Param::str(fileName), Param::str(barcode)});
}

QIODevice *TServerMethods1Client::ExecDownloadItemPicture(qint64 &size, const QString &fileName)
{
    return download(FExecDownloadItemPictureCommand, FItemPictureStream, "ExecDownloadItemPicture", size,
                    {Param::str(fileName)});
}

QIODevice *TServerMethods1Client::ExecDownloadTextFile(qint64 &size, const QString &fileName)
{
    return download(FExecDownloadTextFileCommand, FTextFileStream, "ExecDownloadTextFile", size,
                    {Param::str(fileName)});
}

bool TServerMethods1Client::ExecUploadTextFile(const QString &fileName, QIODevice *aFile)
{
    QList<Param> p{Param::str(fileName), streamParam(aFile)};
    Param r{'b', false};
    execute(command(FExecUploadTextFileCommand, "ExecUploadTextFile"), p, &r);
    return r.toBool();
}

QIODevice *TServerMethods1Client::ExecDownloadSkin(qint64 &size, const QString &fileName)
{
    return download(FExecDownloadSkinCommand, FSkinStream, "ExecDownloadSkin", size, {Param::str(fileName)});
}

QIODevice *TServerMethods1Client::ExecDownloadDataFile(qint64 &size, const QString &fileName)
{
    return download(FExecDownloadDataFileCommand, FDataFileStream, "ExecDownloadDataFile", size,
                    {Param::str(fileName)});
}

bool TServerMethods1Client::ExecUploadDataFile(const QString &fileName, QIODevice *aFile)
{
    QList<Param> p{Param::str(fileName), streamParam(aFile)};
    Param r{'b', false};
    execute(command(FExecUploadDataFileCommand, "ExecUploadDataFile"), p, &r);
    return r.toBool();
}

bool TServerMethods1Client::ExecUploadViewFile(const QString &fileName, const QString &tableName,
                                               QIODevice *aFile)
{
    // Callers may pass a full local path; only the name goes to the server.
    const qsizetype cut = std::max(fileName.lastIndexOf(u'/'), fileName.lastIndexOf(u'\\'));
    // Takes the part after the last separator of either kind: in "C:\views\a.htm" the last one is
    // at 8, so mid(9) gives "a.htm". With no separator both searches give -1 and mid(0) keeps the
    // whole name. A path that ends in a separator gives an empty name.
    QList<Param> p{Param::str(fileName.mid(cut + 1)), Param::str(tableName), streamParam(aFile)};
    Param r{'b', false};
    execute(command(FExecUploadViewFileCommand, "ExecUploadViewFile"), p, &r);
    return r.toBool();
}

// The empty list leaves size as the only argument, since download() adds it itself.
QIODevice *TServerMethods1Client::ExecDownloadScriptFiles(qint64 &size)
{
    return download(FExecDownloadScriptFilesCommand, FScriptFilesStream, "ExecDownloadScriptFiles", size, {});
}

QIODevice *TServerMethods1Client::ExecDownloadDropdownListFiles(qint64 &size)
{
    return download(FExecDownloadDropdownListFilesCommand, FDropdownListFilesStream,
                    "ExecDownloadDropdownListFiles", size, {});
}

QIODevice *TServerMethods1Client::ExecDownloadViewFiles(qint64 &size)
{
    return download(FExecDownloadViewFilesCommand, FViewFilesStream, "ExecDownloadViewFiles", size, {});
}

QIODevice *TServerMethods1Client::ExecDownloadReportFiles(qint64 &size)
{
    return download(FExecDownloadReportFilesCommand, FReportFilesStream, "ExecDownloadReportFiles", size, {});
}

QString TServerMethods1Client::GetUniqueDbName()
{
    QList<Param> p;
    Param r{'s', QString()};
    execute(command(FGetUniqueDbNameCommand, "GetUniqueDbName"), p, &r);
    return r.toString();
}

QString TServerMethods1Client::GetSkinList()
{
    QList<Param> p;
    Param r{'s', QString()};
    execute(command(FGetSkinListCommand, "GetSkinList"), p, &r);
    return r.toString();
}

bool TServerMethods1Client::DeleteLibrary(const QString &dbFileName)
{
    QList<Param> p{Param::str(dbFileName)};
    Param r{'b', false};
    execute(command(FDeleteLibraryCommand, "DeleteLibrary"), p, &r);
    return r.toBool();
}

// Both arguments are texts, so the compiler will not notice a swap: the library's name goes first,
// its database file second.
bool TServerMethods1Client::CreateNewLibrary(const QString &dbName, const QString &dbFileName)
{
    QList<Param> p{Param::str(dbName), Param::str(dbFileName)};
    Param r{'b', false};
    execute(command(FCreateNewLibraryCommand, "CreateNewLibrary"), p, &r);
    return r.toBool();
}

bool TServerMethods1Client::SetLibraryDB(const QString &dbFileName)
{
    QList<Param> p{Param::str(dbFileName)};
    Param r{'b', false};
    execute(command(FSetLibraryDBCommand, "SetLibraryDB"), p, &r);
    return r.toBool();
}

bool TServerMethods1Client::RenameLibrary(const QString &db0, const QString &dbName1)
{
    QList<Param> p{Param::str(db0), Param::str(dbName1)};
    Param r{'b', false};
    execute(command(FRenameLibraryCommand, "RenameLibrary"), p, &r);
    return r.toBool();
}

// The value of what is passed on as a plain number; its meaning is settled between the caller and
// the server.
bool TServerMethods1Client::ScheduleBackupRestore(int what, const QString &dbFileName, const QString &bakFile)
{
    QList<Param> p{Param::int32(what), Param::str(dbFileName), Param::str(bakFile)};
    Param r{'b', false};
    execute(command(FScheduleBackupRestoreCommand, "ScheduleBackupRestore"), p, &r);
    return r.toBool();
}

// A server error here ends in OnFatalError and not in an exception; only a transport error reaches
// the caller.
void TServerMethods1Client::SetSchemaToTables()
{
    guarded("SetSchemaToTables", FSetSchemaToTablesCommand);
}

void TServerMethods1Client::ResetSchemaToNormal()
{
    guarded("ResetSchemaToNormal", FResetSchemaToNormalCommand);
}

QString TServerMethods1Client::ResetId(const QString &gen, const QString &db, const QString &val)
{
    QList<Param> p{Param::str(gen), Param::str(db), Param::str(val)};
    Param r{'s', QString()};
    execute(command(FResetIdCommand, "ResetId"), p, &r);
    return r.toString();
}

// Both texts travel in both directions: their current content is sent and then replaced by what
// the call left in the list. If the call throws, they stay unchanged.
void TServerMethods1Client::GetTableFieldNames(QString &blankTblFields, QString &dbTblFields)
{
    QList<Param> p{Param::str(blankTblFields), Param::str(dbTblFields)};
    execute(command(FGetTableFieldNamesCommand, "GetTableFieldNames"), p);
    blankTblFields = p[0].toString();
    dbTblFields = p[1].toString();
}

void TServerMethods1Client::GetMainStats(int &totItems, int &totCopies, int &totPatrons, int &totLoanedOut,
                                         int &totOverdue)
{
    // The order here must match both the server method and the indexes read back below; a shift
    // would put one total into another's variable without any error.
    QList<Param> p{Param::int32(totItems), Param::int32(totCopies), Param::int32(totPatrons),
                   Param::int32(totLoanedOut), Param::int32(totOverdue)};
    execute(command(FGetMainStatsCommand, "GetMainStats"), p);
    totItems = p[0].toInt();
    totCopies = p[1].toInt();
    totPatrons = p[2].toInt();
    totLoanedOut = p[3].toInt();
    totOverdue = p[4].toInt();
}

void TServerMethods1Client::UserLoginChanged()
{
    guarded("UserLoginChanged", FUserLoginChangedCommand);
}

// The first three counters go in and come back; the other ten arguments are only sent. The
// counters are written back even when the result is false, so test the result before relying on
// them.
bool TServerMethods1Client::ExecMoveNewItem(int &newItemCnt, int &newCopyCnt, int &newBarCodeCnt, int id,
                                            const QString &ibcFldName, int addCopyMode, const QString &isbnF,
                                            const QString &titleF, const QString &modelF,
                                            const QString &modelnrF, const QString &ibcPrefix, int ibcLength,
                                            bool ibcIsSuffix)
{
    QList<Param> p{Param::int32(newItemCnt),   Param::int32(newCopyCnt), Param::int32(newBarCodeCnt),
                   Param::int32(id),           Param::str(ibcFldName),   Param::int32(addCopyMode),
                   Param::str(isbnF),          Param::str(titleF),       Param::str(modelF),
                   Param::str(modelnrF),       Param::str(ibcPrefix),    Param::int32(ibcLength),
                   Param::boolean(ibcIsSuffix)};
    Param r{'b', false};
    execute(command(FExecMoveNewItemCommand, "ExecMoveNewItem"), p, &r);
    // Positions 0 to 2 are the counters, so a new argument must not be placed before them in the
    // list.
    newItemCnt = p[0].toInt();
    newCopyCnt = p[1].toInt();
    newBarCodeCnt = p[2].toInt();
    return r.toBool();
}

int TServerMethods1Client::ExecSynchronizeLoans()
{
    QList<Param> p;
    Param r{'i', 0};
    // The server knows this method by a misspelt name.
    execute(command(FExecSynchronizeLoansCommand, "ExecSychronizeLoans"), p, &r);
    return r.toInt();
}

QString TServerMethods1Client::ExecGetBackupFiles(bool isData)
{
    QList<Param> p{Param::boolean(isData)};
    Param r{'s', QString()};
    execute(command(FExecGetBackupFilesCommand, "ExecGetBackupFiles"), p, &r);
    return r.toString();
}

// Builds its own list because CreateServerCmd can carry one text at most and this call also needs
// the flag.
void TServerMethods1Client::ExecuteDirect(const QString &sql, bool isBlank)
{
    QList<Param> p{Param::str(sql), Param::boolean(isBlank)};
    execute(command(FExecuteDirectCommand, "ExecuteDirect"), p);
}

bool TServerMethods1Client::ExecUploadReport(const QString &repName, const QString &repDesc,
                                             const QString &repCategory, QIODevice *aFile)
{
    QList<Param> p{Param::str(repName), Param::str(repDesc), Param::str(repCategory), streamParam(aFile)};
    Param r{'b', false};
    execute(command(FExecUploadReportCommand, "ExecUploadReport"), p, &r);
    return r.toBool();
}

bool TServerMethods1Client::ExecUploadLabel(const QString &lblName, const QString &lblDesc,
                                            const QString &lblCategory, QIODevice *aFile)
{
    QList<Param> p{Param::str(lblName), Param::str(lblDesc), Param::str(lblCategory), streamParam(aFile)};
    Param r{'b', false};
    execute(command(FExecUploadLabelCommand, "ExecUploadLabel"), p, &r);
    return r.toBool();
}

bool TServerMethods1Client::ExecDeleteReport(const QString &repName, const QString &repCategory)
{
    QList<Param> p{Param::str(repName), Param::str(repCategory)};
    Param r{'b', false};
    execute(command(FExecDeleteReportCommand, "ExecDeleteReport"), p, &r);
    return r.toBool();
}

bool TServerMethods1Client::ExecDeleteLabel(const QString &lblName, const QString &lblCategory)
{
    QList<Param> p{Param::str(lblName), Param::str(lblCategory)};
    Param r{'b', false};
    execute(command(FExecDeleteLabelCommand, "ExecDeleteLabel"), p, &r);
    return r.toBool();
}

// The SQL comes first here, then name and category, unlike ExecUploadReport, where the name leads.
// All are texts, so a wrong order still compiles.
bool TServerMethods1Client::ExecUploadCustView(const QString &sql, const QString &viewName,
                                               const QString &category)
{
    QList<Param> p{Param::str(sql), Param::str(viewName), Param::str(category)};
    Param r{'b', false};
    execute(command(FExecUploadCustViewCommand, "ExecUploadCustView"), p, &r);
    return r.toBool();
}

bool TServerMethods1Client::ExecUploadStat(const QString &sql, const QString &statName,
                                           const QString &category)
{
    QList<Param> p{Param::str(sql), Param::str(statName), Param::str(category)};
    Param r{'b', false};
    execute(command(FExecUploadStatCommand, "ExecUploadStat"), p, &r);
    return r.toBool();
}

bool TServerMethods1Client::ExecGetReservationsOn(const QString &user)
{
    QList<Param> p{Param::str(user)};
    Param r{'b', false};
    execute(command(FExecGetReservationsOnCommand, "ExecGetReservationsOn"), p, &r);
    return r.toBool();
}

bool TServerMethods1Client::ExecSetUserLink(const QString &user, const QString &lnk)
{
    QList<Param> p{Param::str(user), Param::str(lnk)};
    Param r{'b', false};
    execute(command(FExecSetUserLinkCommand, "ExecSetUserLink"), p, &r);
    return r.toBool();
}

// Nothing comes back through this call: CreateServerCmd asks for no result, so the caller gets no
// user list from it.
void TServerMethods1Client::ExecGetUsers(const QString &sql)
{
    CreateServerCmd(QStringLiteral("ExecGetUsers"), sql, FExecGetUsersCommand);
}

bool TServerMethods1Client::ExecIsUserLinkValid()
{
    QList<Param> p;
    Param r{'b', false};
    execute(command(FExecIsUserLinkValidCommand, "ExecIsUserLinkValid"), p, &r);
    return r.toBool();
}

void TServerMethods1Client::ExecSQLReadOnly(const QString &sql)
{
    QList<Param> p{Param::str(sql)};
    execute(command(FExecSQLReadOnlyCommand, "ExecSQLReadOnly"), p, nullptr);
}

// The whole batch is one packet argument in a single call, which lets the server handle its
// statements together. The answer is a packet as well, starting as an empty map.
QCborMap TServerMethods1Client::ExecBatch(const QCborMap &batch)
{
    QList<Param> p{Param::packet(batch)};
    Param r{'p', QVariant::fromValue(QCborMap())};
    execute(command(FExecBatchCommand, "ExecBatch"), p, &r);
    return r.toPacket();
}

QCborMap TServerMethods1Client::ExecSigning(const QCborMap &request)
{
    QList<Param> p{Param::packet(request)};
    Param r{'p', QVariant::fromValue(QCborMap())};
    execute(command(FExecSigningCommand, "ExecSigning"), p, &r);
    return r.toPacket();
}

QString TServerMethods1Client::ExecGenPassCloud()
{
    QList<Param> p;
    Param r{'s', QString()};
    execute(command(FExecGenPassCloudCommand, "ExecGenPassCloud"), p, &r);
    return r.toString();
}

bool TServerMethods1Client::ExecCheckAdminLogin(const QString &id, const QString &pass)
{
    QList<Param> p{Param::str(id), Param::str(pass)};
    Param r{'b', false};
    execute(command(FExecCheckAdminLoginCommand, "ExecCheckAdminLogin"), p, &r);
    return r.toBool();
}

// The date is sent as ISO text, independent of the local date format: 5 March 2024 goes out as
// "2024-03-05". An invalid date becomes an empty text.
int TServerMethods1Client::ExecPruneLog(const QDate &cutOff)
{
    QList<Param> p{Param::str(cutOff.toString(Qt::ISODate))};
    Param r{'i', 0};
    execute(command(FExecPruneLogCommand, "ExecPruneLog"), p, &r);
    return r.toInt();
}

int TServerMethods1Client::ExecEmptyLibrary(const QString &libraryName)
{
    QList<Param> p{Param::str(libraryName)};
    Param r{'i', 0};
    execute(command(FExecEmptyLibraryCommand, "ExecEmptyLibrary"), p, &r);
    return r.toInt();
}

// The pairs go out together in one text. Splitting them over several calls would lose the single
// transaction that covers them.
QString TServerMethods1Client::ExecRenameFields(const QString &tableName, const QString &renames)
{
    QList<Param> p{Param::str(tableName), Param::str(renames)};
    Param r{'s', QString()};
    execute(command(FExecRenameFieldsCommand, "ExecRenameFields"), p, &r);
    return r.toString();
}

// The name is sent as given, without the path cut that ExecUploadViewFile makes, so pass the bare
// file name.
bool TServerMethods1Client::ExecDeleteViewFile(const QString &fileName, const QString &tableName)
{
    QList<Param> p{Param::str(fileName), Param::str(tableName)};
    Param r{'b', false};
    execute(command(FExecDeleteViewFileCommand, "ExecDeleteViewFile"), p, &r);
    return r.toBool();
}

bool TServerMethods1Client::ExecDeleteDataFile(const QString &fileName)
{
    QList<Param> p{Param::str(fileName)};
    Param r{'b', false};
    execute(command(FExecDeleteDataFileCommand, "ExecDeleteDataFile"), p, &r);
    return r.toBool();
}

// Sends only the page's name; no file content goes with this call.
bool TServerMethods1Client::ExecUploadOPACHomePage(const QString &pgName)
{
    QList<Param> p{Param::str(pgName)};
    Param r{'b', false};
    execute(command(FExecUploadOPACHomePageCommand, "ExecUploadOPACHomePage"), p, &r);
    return r.toBool();
}
