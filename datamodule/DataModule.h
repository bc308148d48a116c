// TDM: the data module of every program, the one road from a window to the
// server. It owns the connection and the proxy, the client data sets, the
// library options as fields, the column-name lists and the local folders.
#pragma once

#include "ClientDataSet.h"
#include "FormatSettings.h"
#include "LayoutFiles.h"
#include "ServerProxy.h"
#include "SideLink.h"
#include "SqlBatch.h"
#include "SqlConnection.h"
#include "SqlText.h"

#include <QChar>
#include <QDate>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <future>
#include <memory>

// ---- Program-wide values of the data module's unit ----
extern QString AppFolder;     // folder of the executable, ending in "/"
extern QChar ClientKind;      // "L" office, "I" desk, "A" intake, "S" lookup
extern bool ServerLinkFailed; // the link test at start-up failed
extern bool UseFutureFines;   // OPTIONS.USERFEES

// Table name variables: every SQL text is built from these.
extern QString INVENTORY, ITEMS, INVENTORY_NEW, INVENTORY_LOST, BORROWERS, BORROWERS_NEW, BORROWERS_OLD, LOAN,
    OLD_LOANS, RESERVE, FINES, LOG, OPTIONS, MAIN_CAL, KITS, QTY, UI_HIST, DBS;

enum TStartScreen { ssMain, ssCatalog, ssPatrons, ssCheckInOut, ssManageLoans };

// ---- SQL text routines ----
QString DateToSQLText(const QDate &date); // "M/dd/yyyy"
QString TimeToHHMM(const QTime &time);
void QuoteReservedFieldName(QString &name); // VALUE and DATE in double quotes
void AddTrailingBackslash(QString &path);   // adds the folder separator "/" of this platform
int StrToIntOrZero(const QString &text);

// The workstation short date format with fixed-width fields and a
// four-digit year ("M/d/yy" -> "MM/dd/yyyy").
QString WidenShortDateFormat(const QString &format);

class QTabWidget;
class TSqlBatch;

// quenlink.ini as the link reads it.
struct TLinkSettings {
    QString Host = QStringLiteral("localhost");
    QString Port = QStringLiteral("1230");
    QString Userid;
    bool UseTls = false;
    QString CaFile;
};
TLinkSettings ReadLinkSettings(const QString &fileName);

// Folders of the workstation.
QString CacheRoot(); // "cl_temp/" beside the program, or the user's data folder when that is read-only

class TDM : public QObject {
    Q_OBJECT
public:
    explicit TDM(QObject *parent = nullptr);
    ~TDM() override;

    // Start-up and end; the programs call DataModuleCreate right after construction.
    void DataModuleCreate();
    void DataModuleDestroy();
    void SQLConnection1BeforeConnect(TSQLConnection &c);
    // A new session after a lost one opens the library the client had; when
    // that fails the link counts as lost (ETransportError).
    void SQLConnection1AfterConnect(TSQLConnection &c);
    void CloseAllConnections();

    TSQLConnection *SQLConnection1;
    // Opens the connection and makes the proxy on first use; throws when the
    // connection fails and tries again at the next use.
    TServerMethods1Client *ServerMethods1Client();

    // Client data sets (see ExecQuery and its kin).
    TClientDataSet *ClientDataSet1, *ClientDataSet2, *ClientDataSet3, *ClientDataSet4, *ClientDataSet5,
        *ClientDataSet6, *ClientDataSet7, *ClientDataSet8, *ClientDataSet9, *ClientDataSet10,
        *ClientDataSet11, *TmpClientDataSet, *TmpClientDataSet2, *BlankClientDataSet, *ServCDS;

    // ---- Query layer ----
    void ExecQuery(const QString &aQuery);
    void ExecQuery3(const QString &aQuery);
    void ExecQuery4(const QString &aQuery);
    void ExecQuery5(const QString &aQuery);
    void ExecQuery6(const QString &aQuery);
    void ExecQuery7(const QString &aQuery);
    void ExecQuery8(const QString &aQuery);
    void ExecQuery9(const QString &aQuery);
    void ExecQuery10(const QString &aQuery);
    void ExecQuery11(const QString &aQuery);
    void ExecQueryTmp(const QString &aQuery);
    void ExecQueryTmp2(const QString &aQuery);
    void ExecQueryBlank(const QString &aQuery);
    int GetRecordCount(const QString &aQuery, const QVariantList &args = {});
    // Given as the borrower of GetLoanQuery, GetLoanHistoryQuery, GetFineQuery
    // or GetReservationQuery: the statement takes the borrower as its "?".
    static const QString ArgSlot;
    // ds opens on the rows of sql, its "?" taking args in order (one exchange,
    // or none when the rows were read ahead); command: the statement method.
    void Fill(TClientDataSet *ds, const char *command, const QString &sql, const QVariantList &args = {});
    // A stored statement (statistic, custom view) into ds: one SELECT with read rights only.
    void ExecQueryReadOnly(TClientDataSet *ds, const QString &aQuery);
    void DeleteOrUpdateQuery(const QString &aQuery);
    void ExecQueryDirect(const QString &aQuery);
    void ExecQueryBlankDirect(const QString &aQuery);
    void ExecuteDirect(const QString &q, bool isBlank);
    // Counts the rows of one SELECT (run read-only) on a second session while
    // this one goes on (see SideLink.h); the future throws when it failed.
    std::future<qint64> CountBeside(const QString &select);
    void CloseSideLink();

    // Administrator: the LOG rows dated before cutOff go, and the server logs that.
    int PruneLog(const QDate &cutOff);
    void AddToLog(const QString &aOperation, const QString &aTableName, const QString &aNotes);
    void ExecAddToLog(const QString &aOperation, const QString &aTableName, const QString &aNotes);
    void AddQtyRecord(const QString &id, const QString &idno, const QString &note, const QString &qty,
                      const QString &is_init);
    void CloseAllDbs();
    void SetSchemaToTables2();
    void ResetSchemaToNormal2();
    void SetSchemaToTables();
    void ResetSchemaToNormal();
    void UserLoginChanged();

    static void RemoveOrderByFromSQL(QString &s);
    static void RemoveSelectFromSQL(QString &s);
    static QString GetOrderByFieldFromSQL(const QString &s);

    // ---- Column-name lists ----
    QStringList BorFieldList, BorNewFieldList, BorOldFieldList, FinesFieldList, LibFieldList, LibNewFieldList,
        LibLostFieldList, LibCopiesFieldList, LoanFieldList, OldLoansFieldList, ResFieldList,
        MainCaliFieldList;
    QStringList BorFldLst, BorNewFldLst, BorOldFldLst, FinesFldLst, LibFldLst, LibNewFldLst, LibLostFldLst,
        LibCopiesFldLst, LoanFldLst, OldLoansFldLst, ResFldLst, MainCaliFldLst;
    bool IsMainCaliSystem = false;

    void LoadBlankDbFields(const QString &s);
    void LoadFields1(const QString &s);
    void LoadFields();
    int GetFldNdx(const QString &db, const QString &fieldName) const;
    int GetFieldNdx(const QString &db, const QString &fieldName) const;
    QString GetFldName(const QString &db, const QString &fieldName) const;
    void SetMainFields();
    QString CreateItemBarcode(int n); // throws EDatabaseError when no free barcode is found
    QString CreatePatronBarcode(int n);
    int GetNumCopiesByTitle(const QString &aTitle);
    int GetNumCopiesByIsbn(const QString &aIsbn);
    bool IsItemCopyAvailable(const QString &item_idno);
    bool MoveNewItem(int &newItemCnt, int &newCopyCnt, int &newBarCodeCnt, int id, const QString &ibcFldName,
                     int addCopyMode, const QString &isbnF, const QString &titleF, const QString &modelF,
                     const QString &modelnrF, const QString &ibcPrefix, int ibcLength, bool ibcIsSuffix);

    // Logical column fields, once per library.
    QString LibTitleField, ItemBarcodeField, ItemLoanedField, LibIsbnField, PatronBarcodeField,
        PatronPictureField, PatronNameField, LoanLoanDateField, LoanLoanTimeField, LoanDueDateField,
        LoanDueTimeField, LoanReturnDateField, LoanReturnTimeField, LoanNotesField, ItemTotalQtyField,
        ItemLoanedQtyField, LoanQtyInField, LoanQtyOutField, ItemTypeField, ItemPictureField;

    // ---- OPTIONS row ----
    void LoadDbOptions();
    void ResetDbOptions(); // start values of every setting but the logins
    QString GenPassCloud();
    bool ExecSetUserLink();
    bool ExecGetReservationsOn();
    bool ExecIsUserLinkValid();
    void ExecGetUsers(const QString &aQuery);
    bool ExecUploadOPACHomePage(const QString &pgName);
    static QString GenPass();
    void AddSpecialPatrons();

    QString Adminid, AdminPass, Addid, AddPass, Searchid, SearchPass, IOid, IOPass;
    QString ItemBarcodePrefix, PatronBarcodePrefix, BasketBarcodePrefix;
    int ItemBarcodeLength = 0, PatronBarcodeLength = 0, BasketBarcodeLength = 0;
    bool IsBarcodeSuffix = false;
    bool AddIsOn = false, SearchIsOn = false, IOIsOn = false, IsIOSimpleMode = false;
    int IOAllow = 0;
    int DefaultDueDatePeriod = 0;
    QDate DefaultDueDate;
    QString RuleItemField, RulePatronField, BorrowerDueField, FineItemField, FinePatronField, RentalFeeField;
    int MaxItems = 0;
    double FineAmount = 0, MaxFine = 0, RentalFeeAmount = 0;
    int FineType = 0, RentalFeeType = 0;
    int PageSize = 0;
    QString SmtpServerAddress, SmtpFrom, SmtpReply, SmtpSignon, SmtpUserid, SmtpPass;
    int SmtpPort = 0, SmtpLoginType = 0;
    bool SmtpUseSSL = false;
    bool UseFines = false;
    QString ReceiptHeading;
    int ReservePeriod = 0;
    int BrowserWidth = 0;
    QString BackupFolder, RestoreFolder;
    bool AutoBackup = false, CopyRestore = false;
    QString Last_IBarcode_Printed, Last_PBarcode_Printed;
    QDate Last_IDate_Printed, Last_PDate_Printed;
    bool AllowNewItems = false, AllowNewPatrons = false, AllowItems = false, AllowPatrons = false;
    int LockoutMinutes = 0;
    bool FontLarge = false;
    int CoverImgMode = 0;
    QString CoverImgURL, CoverImgURL2;
    TUserLevel UserLevel = ulEasy;
    TStartScreen StartScreen = ssMain;
    QString ExtraItemField, ExtraPatronField;
    bool ShowNotesField = false, ShowAutoProcessing = false, DisplayExtra12Fields = false,
         AutoWarning = false;
    int ScanMode = 0;
    bool UseBaskets = true, ShowIONameLookup = false, UseConsumable = false, UseQuantity = false,
         IsQuantity = false;
    int ILowQuantity = 3, CLowQuantity = 20;
    bool DisplayLowQty = true;
    QString LostItemFineField = QStringLiteral("PRICE");
    double DamagedItemFineValue = 0;
    bool UseMaintenance = false, UseCalibration = false;
    int StartMainTab = 0;
    QString Technician_BC, Technician2_BC;
    bool HideQuickAdd = false, HideQuickEdit = false;
    QString ServerUsername, ServerPass, ServerAddr, ServerPort, ServerOPACURL;
    bool HintsOn = false, UseLocalHelp = false, NoAutoCat = false, IONoEdit = false, BackupImg = false;
    bool IsOnLineReservations = false, NoInternet = false, UseCheckForUpdates = false, UseTime = false;
    int UpdateMode = 1;
    QDate LastInternetAccess, LastUpdateCheck;
    bool IsAdminLoggedIn = false;
    QString MaintenanceName, CalibrationName;
    bool FInstanceOwner = true;

    // ---- Libraries ----
    QStringList LibDbList, LibNameList;
    int SelectedLibNdx = -1;
    QString LibraryDataFolder() const { return FLibDataFolder; }
    void SetLibraryDataFolder(const QString &f) { FLibDataFolder = f; }
    void CreateDataDirs();
    void BuildLibraryList();

    // The settings download of the open library, and the history table.
    void LoadOptions();
    void UICreateTable();

    // ---- File transfer and local cache ----
    // Folders end in "/". GraphicDir, CoverImageFolder and ViewFolder follow
    // the library data folder (SetDataSubdirs).
    QString GraphicDir, CoverImageFolder, ViewFolder;
    QString DefaultLib, CertificatesFolder;
    void SetDataSubdirs();
    bool UnzipSkinFiles();
    QString GetScriptDir() const;
    QString GetDataDirRoot() const;
    QString ExecDownloadDataFile(const QString &fileName);
    QString ExecDownloadSkin(const QString &fileName);
    // Window styles: a style name reduced to a safe base name ("" when
    // refused) and its style sheet in the cache ("styles/<base>.qss").
    static QString StyleBaseName(const QString &styleName);
    static QString StyleFile(const QString &styleName);
    QString DownloadTextFile(const QString &fileName);
    QString DownloadItemPicture(const QString &fileName);
    QString DownloadBorrowerPicture(const QString &fileName, const QString &barcode);
    bool ExecDownloadDropdownFiles();
    bool ExecDownloadViewFiles();
    bool ExecDownloadReportFiles();
    bool ExecDownloadScriptFiles();
    void ExecUploadDataFile(const QString &fileName);
    // Removes a file of the library data folder here and on the server;
    // false when the server had no copy or refused (errors other than a
    // lost link are ignored, as for uploads).
    bool ExecDeleteDataFile(const QString &fileName);
    void UploadDataFile(const QString &fName);
    void UploadTextFile(const QString &fileName);
    void ExecUploadViewFile(const QString &fileName, const QString &tableName);
    // The server's copy of a view template; false when it had none.
    bool DeleteViewFile(const QString &fileName, const QString &tableName);
    void UploadItemPicture(const QString &fileName);
    void UploadBorrowerPicture(const QString &fileName);
    // False, after an error box, when the definition could not be sent or the server refused it.
    bool UploadReport(const QString &repName, const QString &repDesc, const QString &repCategory);
    bool UploadLabel(const QString &lblName, const QString &lblDesc, const QString &lblCategory);
    QString GetPictureFileLink(const QString &s0, const QString &barcode) const;
    QString GetPatronPictureLink(const QString &s0, const QString &barcode) const;
    void SetPatronPicture(const QString &fName, const QString &barcode, class QLabel *img);
    void SaveOptions();
    // Copies a server stream into localPath; true when exactly `size` bytes
    // arrived. The file is removed otherwise.
    static bool CopyDownloadStream(QIODevice *stream, qint64 size, const QString &localPath);
    // Unpacks a bundle into targetDir, all or nothing: false when any entry is
    // absolute, holds "..", is a link, or breaks the size caps.
    static bool UnzipBundle(const QString &zipFile, const QString &targetDir);
    // The bare name of a file name or local path; empty when it is refused.
    static QString SafeFileName(const QString &name);
    // The drop-down lists take the open library's folder and reload.
    void LoadDropdownMasterFiles();

    // ---- Library databases ----
    void SetLibraryDB(int ndx);
    QString GetUniqueDbName();
    void CreateNewLibrary();
    void RenameLibrary();
    bool DeleteLibrary();
    void DropQty();
    bool DoBackup(bool quiet, const QString &bFolder, const QString &rFolder);
    // The library's data folder alone, as a job of the server (last_backup.log).
    bool DoBackupDataFolder();
    bool DoRestore(const QString &bFolder, const QString &rFolder, const QString &bakFile, bool copyRestored);
    bool DoRestoreDataZip(const QString &rFolder, const QString &bakFile, bool copyRestored);
    QString ExecGetBackupFiles(bool isData);
    void GetMainStats(int &totItems, int &totCopies, int &totPatrons, int &totLoanedOut, int &totOverdue);
    QString ResetId(const QString &gen, const QString &db, const QString &val);
    int TotalItemsCnt = 0, TotalCopiesCnt = 0, TotalPatronsCnt = 0, LoanedOutCnt = 0, OverdueCnt = 0;

    // ---- Loan and fine rules ----
    class TLoanRuleList *LoanRulesList = nullptr; // created at start-up
    class TFineRuleList *FineRulesList = nullptr;
    int CountPatronLoanedItemsInCategory(const QString &b_id, const QString &catField,
                                         const QString &catValue);
    double GetNewFinesTotal(TClientDataSet *cds);
    QString GetReservationQuery(const QString &b_id);
    QString GetFineQuery(const QString &b_id);
    QString GetLoanHistoryQuery(const QString &b_id);
    QString GetLoanQuery(const QString &b_id);
    QString GetPatronOverdueLoans(const QString &bor_id);
    double ReCalcFines(const QString &b_idno, TClientDataSet *cds, const QString &retDate,
                       const QString &retTime);
    QString GetFine(const QString &b_idno, const QString &i_idno, const QString &dueDate,
                    const QString &returnDate, const QString &dueTime, const QString &returnTime,
                    const QString &iType, bool iTypeFound);
    void SaveFine(QString &due, const QString &b_Idno, double amount, const QString &note, bool isFine,
                  const QString &what);
    double GetFineTotal(const QString &bor_id);
    // Adds the INSERT of one FINES row (its columns named, the key from the
    // server) to a batch; amount as stored: negative for a fine. Returns the
    // statement's index.
    int AddFineInsert(TSqlBatch &batch, const QString &b_Idno, const QDate &day, double amount,
                      const QString &what, const QString &note) const;
    // A column name from settings or rule files, checked against the open
    // library's columns of table; empty when the table has no such column.
    QString CheckedColumn(const QString &table, const QString &column) const;

    // ---- Record views ----
    // Pages end their lines with CR alone; every value is HTML-escaped.
    void GetDefaultViewStr(QString &s, TClientDataSet *aDataSet, const QString &imgURL);
    void GetDefaultViewStr1(QString &s, TClientDataSet *aDataSet, const QString &imgURL, int aWidth);
    void GetDefaultViewStrCopies(QString &s, TClientDataSet *aDataSet, TClientDataSet *aCopiesDataSet,
                                 const QString &imgURL);
    void GetDefaultViewStrCopies1(QString &s, TClientDataSet *aDataSet, TClientDataSet *aCopiesDataSet,
                                  const QString &imgURL, int aWidth);
    void GetDefaultViewStrPatron(QString &s, TClientDataSet *aDataSet, const QString &imgURL);
    void GetViewStrFromTemplate(QString &s, TClientDataSet *aDataSet, const QString &htmFileName);
    void GetViewStrFromTemplate1(QString &s, TClientDataSet *aDataSet, const QString &htmFileName,
                                 const QString &imgURL, int aWidth);
    void GetViewStrFromTemplateCopies(QString &s, TClientDataSet *aDataSet, TClientDataSet *aCopiesDataSet,
                                      const QString &htmFileName);
    void GetViewStrFromTemplateCopies1(QString &s, TClientDataSet *aDataSet, TClientDataSet *aCopiesDataSet,
                                       const QString &htmFileName, const QString &imgURL, int aWidth);
    void BuildDefaultViewStr(QString &s, TClientDataSet *aDataSet, TClientDataSet *aCopiesDataSet,
                             const QString &imgURL, int aWidth);
    void BuildViewStrFromTemplate(QString &s, TClientDataSet *aDataSet, TClientDataSet *aCopiesDataSet,
                                  const QString &htmFileName, const QString &imgURL, int aWidth);
    QString ConvertFileToLink(const QString &s) const;
    void GetViewList(QStringList *lst, const QString &dbName);
    QString GetCoverPageImgLink(const QString &isbn);
    bool UseItemLinks() const;
    QString GetFileNameFromLink(const QString &link) const;
    QString GetImageNameFromLink(const QString &link) const;

    // ---- List-window building blocks ----
    // Catalogues of the library data folder: custview.ini, filters.ini,
    // reports.ini, labels.ini. A null list makes the list operations do nothing.
    void SaveCustomView(const QString &sql, const QString &viewName, const QString &category);
    void LoadCustomView(QString &sql, const QString &viewName, const QString &category);
    void GetCustomViewNames(QStringList *lst, const QString &category);
    void GetCustomViewSQL(QStringList *lst, const QString &category);
    void DeleteCustomView(const QString &viewName, const QString &category);
    void DeleteAllCustomViews(const QString &category);
    void UploadStat(const QString &sql, const QString &statName);
    void SaveFilter(const QString &txt, const QString &dbName, const QString &filterName);
    void LoadFilter(QString &txt, const QString &dbName, const QString &filterName);
    void GetFilters(QStringList *lst, const QString &dbName);
    void GetFilterNames(QStringList *lst, const QString &dbName);
    void GetFilterCategories(QStringList *lst);
    void DeleteFilter(const QString &dbName, const QString &filterName);
    void DeleteAllFilters(const QString &dbName);
    void AddReport(const QString &dbName, const QString &reportName, const QString &reportDesc);
    QString GetReportDesc(const QString &dbName, const QString &reportName);
    void GetReports(QStringList *lst, const QString &dbName);
    void GetReportNames(QStringList *lst, const QString &dbName);
    void GetReportCategories(QStringList *lst);
    void DeleteReport(const QString &dbName, const QString &reportName);
    void DeleteAllReports(const QString &dbName);
    void AddLabel(const QString &dbName, const QString &labelName, const QString &labelDesc);
    QString GetLabelDesc(const QString &dbName, const QString &labelName);
    void GetLabels(QStringList *lst, const QString &dbName);
    void GetLabelNames(QStringList *lst, const QString &dbName);
    void GetLabelCategories(QStringList *lst);
    void DeleteLabel(const QString &dbName, const QString &labelName);
    void DeleteAllLabels(const QString &dbName);
    // Drop-down value lists, children of TDM, created at start-up.
    class TDropDownListClass *LibDropdownFieldList = nullptr, *LibNewDropdownFieldList = nullptr,
                             *BorDropdownFieldList = nullptr, *BorNewDropdownFieldList = nullptr,
                             *LibCopiesDropdownFieldList = nullptr;
    void CreateDropdownLists(); // frees any earlier ones; uses the library data folder
    void FreeDropdownLists();
    void ReloadDropdownLists(); // the library data folder of now, then LoadMasterFile each
    // The first row of ClientDataSet1 from here on whose fldName starts with
    // fldVal, without case.
    bool MyLocate(const QString &fldName, const QString &fldVal);

    // ---- Layout files, help and history ----
    // "Login configured": an id or a password is set (a set password reads
    // as a marker). The gate, the lock-out and IsAdminLoggedIn use only this.
    static bool LoginConfigured(const QString &id, const QString &pass);
    bool AdminLoginConfigured() const { return LoginConfigured(Adminid, AdminPass); }
    void ClearLogins(); // the eight login fields, as a reset on the server leaves them
    QString GetHelpDir() const;
    void DisplayHelp(const QString &url);
    bool LocalHelpInstalled() const;
    static QString HelpPageName(const QString &url);
    static const QString MainHelpUrl;
    // Opens a help address or local file path; tests replace it. Unset: the desktop's handler.
    std::function<bool(const QString &)> OpenUrl;
    // The maintenance and calibration tabs of a main window: shown as the
    // modules are in use, the start tab of the settings current.
    void ShowUpkeepTabs(QTabWidget *tabs, QWidget *maintenance, QWidget *calibration) const;
    void UIUpdateFunction(const QString &aCat, const QString &aSubcat, const QString &aName);
    void UIGetRecent(QStringList &lst, int maxItems);
    void UIGetFavorites(QStringList &lst, int maxItems);

    // ---- Start-up state ----
    TLinkSettings Link;
    QString FLoggedinId, FLoggedInPass;
    QStringList SkinLst;
    QString AdminSkin, AddSkin, SearchSkin, CheckIOSkin;
    // Styles of single windows; empty: the program's style. Kept for the run only.
    bool UseWindowsStyles = false;
    QString MainWndStyle, InOutWndStyle, LibWndStyle, NewLibWndStyle, OldLibWndStyle, BorWndStyle,
        NewBorWndStyle, OldBorWndStyle, LoanWndStyle, RepWndStyle;
    QStringList DueDateValueList, MaxItemsValueList, FineValueList, RentalFeeValueList, LoanFieldMap;

    // Statements read ahead in one exchange. While the scope lives, a fill of
    // one of them (the same set, statement method, text and values) opens on
    // the rows read ahead instead of asking the server; what no fill took is
    // dropped when the scope ends. A value Ref(k, column) is that column of
    // the first row fill k of the same list reads (NULL when none), so that a
    // list can follow the row it belongs to in the same exchange; LastRef
    // names the last row.
    using TFill = ::TFill;
    struct TFillRef {
        int fill = 0;
        QString column;
        bool last = false;
    };
    static QVariant Ref(int fill, const QString &column)
    {
        return QVariant::fromValue(TFillRef{fill, column});
    }
    static QVariant LastRef(int fill, const QString &column)
    {
        return QVariant::fromValue(TFillRef{fill, column, true});
    }
    static bool IsRef(const QVariant &v); // made by Ref or LastRef
    // The value r names in the lists read for it, as the server takes it: the
    // first column of the name, case aside; NULL when the list is empty.
    static QVariant RefValue(const std::vector<wire::Packet> &got, const TFillRef &r);
    // The rows of fills, read in one exchange, in order; a reference names
    // a fill of the same list. No set is opened.
    std::vector<wire::Packet> FetchMany(const QList<TFill> &fills);
    bool ReadAheadOpen() const { return FReadAheadScopes > 0; }
    // Rows read elsewhere (after a batch) for the open read-ahead scope.
    void KeepReadAhead(const TFill &f, wire::Packet &&rows);
    class TReadAhead {
    public:
        TReadAhead(TDM &dm, const QList<TFill> &fills);
        ~TReadAhead();
        TReadAhead(const TReadAhead &) = delete;
        TReadAhead &operator=(const TReadAhead &) = delete;

    private:
        TDM &FDm;
    };

private:
    // The server method command sets q; the set opens on its rows (one exchange).
    void fill(TClientDataSet *ds, const char *command, const QString &q) { Fill(ds, command, q); }
    QHash<QString, wire::Packet> FReadAhead; // by readAheadKey()
    int FReadAheadScopes = 0;
    QStringList *openList(const QString &db);
    const QStringList *openList(const QString &db) const;
    const QStringList *templateList(const QString &db) const;
    void parseFieldText(const QString &s, bool blank);
    QString createBarcode(int n, const QString &prefix, int length, const QString &table,
                          const QString &keyCol, const QString &barcodeCol);
    void statusText(const QString &s);
    // Switches the server session's library and remembers it for a reconnect.
    bool openServerLibrary(const QString &file);

    std::unique_ptr<TServerMethods1Client> FServerMethods1Client;
    std::unique_ptr<TSideLink> FSideLink;
    QString FLibDataFolder;
    QString FSessionLibrary; // the library file the server session has open
};

extern TDM *DM;

Q_DECLARE_METATYPE(TDM::TFillRef)
