// TDM: the data module of every program, the one road from a window to the
// server. It owns the connection and the proxy, the client data sets, the
// library options as fields, the column-name lists and the local folders.
#pragma once

#include "ClientClassesUnit1.h"
#include "ClientDataSet.h"
#include "SqlConnection.h"

#include <QChar>
#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

// ---- Program-wide values of the data module's unit ----
extern QString AppFolder;     // folder of the executable, ending in "/"
extern QChar ClientKind;      // "L" office, "I" desk, "A" intake, "S" lookup
extern bool ServerLinkFailed; // the link test at start-up failed
extern bool UseFutureFines;   // OPTIONS.USERFEES

// Table name variables: every SQL text is built from these.
extern QString INVENTORY, ITEMS, INVENTORY_NEW, INVENTORY_LOST, BORROWERS, BORROWERS_NEW, BORROWERS_OLD, LOAN,
    OLD_LOANS, RESERVE, FINES, LOG, OPTIONS, MAIN_CAL, KITS, QTY, UI_HIST, DBS;

enum TUserLevel { ulEasy, ulAdvanced, ulPower };
enum TStartScreen { ssMain, ssCatalog, ssPatrons, ssCheckInOut, ssManageLoans };

// ---- SQL text routines ----
QString QuoteSQLText(const QString &text); // every ' doubled, no enclosing quotes
QString DateToSQLText(const QDate &date);  // "M/dd/yyyy"
QString TimeToHHMM(const QTime &time);
void QuoteReservedFieldName(QString &name); // VALUE and DATE in double quotes
void AddTrailingBackslash(QString &path);   // adds the folder separator "/" of this platform
int StrToIntOrZero(const QString &text);
double StrToFloatOrZero(const QString &text);

// Start-up step 2: the workstation short date format with fixed-width
// fields and a four-digit year ("M/d/yy" -> "MM/dd/yyyy").
QString WidenShortDateFormat(const QString &format);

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
QString CacheRoot();     // "cl_temp/" beside the program, or the user's data folder when that is read-only
QString PerUserFolder(); // "quenvault/" in the user's local data folder

class TDM : public QObject {
    Q_OBJECT
public:
    explicit TDM(QObject *parent = nullptr);
    ~TDM() override;

    // Start-up and end; the programs call DataModuleCreate right after construction.
    void DataModuleCreate();
    void DataModuleDestroy();
    void SQLConnection1BeforeConnect(TSQLConnection &c);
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
    int GetRecordCount(const QString &aQuery);
    void DeleteOrUpdateQuery(const QString &aQuery);
    void ExecQueryDirect(const QString &aQuery);
    void ExecQueryBlankDirect(const QString &aQuery);
    void ExecuteDirect(const QString &q, bool isBlank);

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
    QString CreateItemBarcode(int n); // throws EServerError-free EDatabaseError when no free barcode is found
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

    // Filled in by later parts of the module; until then they do the least.
    void LoadOptions();
    void UICreateTable();

    // ---- Start-up state ----
    TLinkSettings Link;
    QString FLoggedinId, FLoggedInPass;
    QStringList SkinLst;
    QString AdminSkin, AddSkin, SearchSkin, CheckIOSkin;
    QStringList DueDateValueList, MaxItemsValueList, FineValueList, RentalFeeValueList, LoanFieldMap;

private:
    void fill(TClientDataSet *ds, void (TServerMethods1Client::*method)(const QString &), const QString &q);
    QStringList *openList(const QString &db);
    const QStringList *openList(const QString &db) const;
    const QStringList *templateList(const QString &db) const;
    void parseFieldText(const QString &s, bool blank);
    QString createBarcode(int n, const QString &prefix, int length, const QString &table,
                          const QString &keyCol, const QString &barcodeCol);
    void statusText(const QString &s);

    std::unique_ptr<TServerMethods1Client> FServerMethods1Client;
    QString FLibDataFolder;
};

extern TDM *DM;
