/*
 * Connects the client to the library server and keeps what the windows share: data sets,
 * column-name lists and the settings of the open library. DataModuleCreate runs the start-up in a
 * fixed order: defaults, link settings, first connect, main library, field lists, library list,
 * OPTIONS row. Queries go through fill, which has the server run a statement and then opens a data
 * set on the provider, so a new query replaces the rows of the set it uses. Field names come from
 * matching the standard schema with the open library's columns by position.
 */
#include "ClientModuleUnit1.h"

#include "Clock.h"
#include "Dialogs.h"
#include "FormatSettings.h"
#include "LoanRules.h"
#include "_about1.h"
#include "login1.h"

#include <QLabel>
#include <QLineEdit>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextStream>

// File names are appended to it directly, so it must be set before DataModuleCreate and end with a
// slash. When it is empty, the link file is looked for in the current directory and CacheRoot uses
// the per-user location.
QString AppFolder;
// Put in front of the user id at sign-in: with 'I', the id anna is sent as Ianna.
QChar ClientKind = QLatin1Char('I');
// Set when the first call to the server fails. DataModuleCreate then returns early, with the
// library, field lists and options not loaded.
bool ServerLinkFailed = false;
bool UseFutureFines = false;

// The SQL in this module is built from these names, while tableLists holds the same names as
// literals. A name changed here alone would make openList and templateList return null for that
// table.
QString INVENTORY = QStringLiteral("INVENTORY"), ITEMS = QStringLiteral("ITEMS"),
        INVENTORY_NEW = QStringLiteral("INVENTORY_NEW"), INVENTORY_LOST = QStringLiteral("INVENTORY_LOST"),
        BORROWERS = QStringLiteral("BORROWERS"), BORROWERS_NEW = QStringLiteral("BORROWERS_NEW"),
        BORROWERS_OLD = QStringLiteral("BORROWERS_OLD"), LOAN = QStringLiteral("LOAN"),
        OLD_LOANS = QStringLiteral("OLD_LOANS"), RESERVE = QStringLiteral("RESERVE"),
        FINES = QStringLiteral("FINES"), LOG = QStringLiteral("LOG"), OPTIONS = QStringLiteral("OPTIONS"),
        MAIN_CAL = QStringLiteral("MAIN_CAL"), KITS = QStringLiteral("KITS"), QTY = QStringLiteral("QTY"),
        UI_HIST = QStringLiteral("UI_HIST"), DBS = QStringLiteral("DBS");

TDM *DM = nullptr;

// ---------------------------------------------------------------------------
// SQL text routines

QString QuoteSQLText(const QString &text)
{
    // Doubling the apostrophe keeps it inside the SQL literal: O'Brien becomes O''Brien. The
    // caller adds the outer quotes and must not pass text that is already doubled, or the stored
    // value gains an apostrophe.
    if (!text.contains(QLatin1Char('\'')))
        return text;
    QString s = text;
    s.replace(QLatin1Char('\''), QStringLiteral("''"));
    return s;
}

// Month first with slashes, the order in which Firebird reads a slashed date. The month is not
// padded: 5 March 2024 gives 3/05/2024.
QString DateToSQLText(const QDate &date)
{
    return QStringLiteral("%1/%2/%3")
        .arg(date.month())
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.year(), 4, 10, QLatin1Char('0'));
}

// Seconds are dropped, not rounded: 09:05:59 gives 09:05.
QString TimeToHHMM(const QTime &time)
{
    return QStringLiteral("%1:%2")
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'));
}

// The comparison is case-sensitive and exact, so DATE becomes "DATE" in double quotes, while date
// or an already quoted name stays as it is.
void QuoteReservedFieldName(QString &name)
{
    if (name == QLatin1String("VALUE") || name == QLatin1String("DATE"))
        name = QLatin1Char('"') + name + QLatin1Char('"');
}

// The character added is a forward slash, which Qt accepts on each platform. An empty path stays
// empty, since a lone slash would turn it into the root directory.
void AddTrailingBackslash(QString &path)
{
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
}

// Outer blanks are allowed, but the rest must be a whole number that fits an int: " 12 " gives 12,
// while "12a", empty text and an overflowing number give 0.
int StrToIntOrZero(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

double StrToFloatOrZero(const QString &text)
{
    QString s = text.trimmed();
    if (s.isEmpty())
        return 0;
    bool negative = false;
    // The sign is taken off before the conversion and put back at the end, so StrToFloat gets the
    // digits without a leading minus: "-2.5" is read as 2.5 and returned as -2.5.
    if (s.startsWith(QLatin1Char('-'))) {
        negative = true;
        s.remove(0, 1);
    }
    bool ok = false;
    const double v = StrToFloat(s, &ok);
    if (!ok)
        return 0;
    return negative ? -v : v;
}

// Widens day and month to two digits and the year to four, keeping their order and separator:
// M/d/yy becomes MM/dd/yyyy and d.M.yy becomes dd.MM.yyyy. A format that does not split into three
// plain day, month and year fields is returned unchanged.
QString WidenShortDateFormat(const QString &format)
{
    // The separator is the first character that is not a date letter.
    QChar sep = QLatin1Char('/');
    for (QChar c : format)
        if (!c.isLetter()) {
            sep = c;
            break;
        }
    // Empty parts are skipped, so a closing separator does no harm: d.M.yy. still yields three
    // parts, and the result has no closing dot.
    const QStringList parts = format.toLower().split(sep, Qt::SkipEmptyParts);
    if (parts.size() != 3)
        return format;
    // Gives the letter a part consists of, or a null character when its letters differ. A part
    // with a blank in it, as in "d. M. yyyy", therefore falls to the default case and the whole
    // format stays as it was.
    auto kind = [](const QString &p) -> QChar {
        if (p.isEmpty())
            return QChar();
        const QChar c = p.at(0);
        for (QChar x : p)
            if (x != c)
                return QChar();
        return c;
    };
    QString out;
    for (const QString &p : parts) {
        QString field;
        switch (kind(p).toLatin1()) {
        case 'm':
            field = QStringLiteral("MM");
            break;
        case 'd':
            field = QStringLiteral("dd");
            break;
        case 'y':
            field = QStringLiteral("yyyy");
            break;
        default:
            return format;
        }
        if (!out.isEmpty())
            out += sep;
        out += field;
    }
    return out;
}

// Reads name=value lines in free order. A file that cannot be opened gives the default settings,
// and an empty Host or Port keeps its default.
TLinkSettings ReadLinkSettings(const QString &fileName)
{
    TLinkSettings s;
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return s;
    QStringList lines;
    QTextStream in(&f);
    while (!in.atEnd())
        lines << in.readLine();
    // The first line with the name wins, ignoring case and blanks around it. Only the first equals
    // sign splits the line, so a value may contain others; a line that starts with one is passed
    // over.
    auto value = [&](const QString &name) -> QString {
        for (const QString &l : lines) {
            const int eq = l.indexOf(QLatin1Char('='));
            if (eq > 0 && l.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return l.mid(eq + 1).trimmed();
        }
        return {};
    };
    // Host and Port count only in a file of at least three lines, and Userid needs at least four.
    // Blank lines count too, so a shorter file keeps the defaults even if it names them.
    if (lines.size() > 2) {
        if (const QString h = value(QStringLiteral("Host")); !h.isEmpty())
            s.Host = h;
        if (const QString p = value(QStringLiteral("Port")); !p.isEmpty())
            s.Port = p;
    }
    if (lines.size() > 3)
        s.Userid = value(QStringLiteral("Userid"));
    const QString tls = value(QStringLiteral("UseTls"));
    // TLS is on for 1, true or Y, the words in upper or lower case; another value or a missing
    // line leaves it off.
    s.UseTls = tls == QLatin1String("1") || tls.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
               tls.compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0;
    s.CaFile = value(QStringLiteral("CaFile"));
    return s;
}

// The cache lies beside the program when that folder is writable and otherwise in the user's local
// application data, so an installation in a protected folder still has a place to write.
QString CacheRoot()
{
    QString base = AppFolder;
    if (base.isEmpty() || !QFileInfo(base).isWritable())
        base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    AddTrailingBackslash(base);
    return base + QStringLiteral("cl_temp/");
}

// Creates the folder when it is missing, so callers can open files in it directly; the path ends
// with a slash.
QString PerUserFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    AddTrailingBackslash(base);
    const QString f = base + QStringLiteral("quenvault/");
    QDir().mkpath(f);
    return f;
}

// ---------------------------------------------------------------------------
// Start-up

TDM::TDM(QObject *parent) : QObject(parent)
{
    // Set first, so that code reached from the rest of the constructor already finds the module
    // through DM.
    DM = this;
    SQLConnection1 = new TSQLConnection(this);
    // Both hooks run inside the connection's open: the first supplies address and login, the
    // second reopens the library after a lost connection.
    SQLConnection1->BeforeConnect = [this](TSQLConnection &c) { SQLConnection1BeforeConnect(c); };
    SQLConnection1->AfterConnect = [this](TSQLConnection &c) { SQLConnection1AfterConnect(c); };
    // Addresses of the member pointers, so one loop can create the sets and bind them to the
    // connection. Provider names follow in DataModuleCreate, and a set cannot be filled before
    // then.
    TClientDataSet **sets[] = {&ClientDataSet1,    &ClientDataSet2,     &ClientDataSet3,  &ClientDataSet4,
                               &ClientDataSet5,    &ClientDataSet6,     &ClientDataSet7,  &ClientDataSet8,
                               &ClientDataSet9,    &ClientDataSet10,    &ClientDataSet11, &TmpClientDataSet,
                               &TmpClientDataSet2, &BlankClientDataSet, &ServCDS};
    for (TClientDataSet **ds : sets) {
        *ds = new TClientDataSet(this);
        (*ds)->setConnection(SQLConnection1);
    }
}

TDM::~TDM()
{
    // The server client uses SQLConnection1, so it goes before the connection, which is a child
    // object and is deleted later by QObject.
    DataModuleDestroy();
    delete LoanRulesList;
    delete FineRulesList;
    // Checked so that destroying an older module does not clear the pointer to a newer one.
    if (DM == this)
        DM = nullptr;
}

void TDM::statusText(const QString &s)
{
    if (AboutBox)
        AboutBox->StatLabel->setText(s);
    // Start-up blocks the event loop, and without this the new text would not be painted. Other
    // pending events run here as well, so handlers can be entered in the middle of start-up.
    QCoreApplication::processEvents();
}

// The numbered steps depend on each other. The link settings must be read before the first server
// call, the library opened before its options and fields are loaded, and the standard field list
// loaded before LoadDbOptions resolves names with it. A failed first call ends the method after
// step 8.
void TDM::DataModuleCreate()
{
    // 1.
    IsOnLineReservations = false;
    // 2.
    FormatSettings().ShortDateFormat = WidenShortDateFormat(FormatSettings().ShortDateFormat);
    // 3.
    LostItemFineField = QStringLiteral("PRICE");
    // These values hold until LoadDbOptions reads the OPTIONS row, and stay in force for columns
    // the library lacks.
    DamagedItemFineValue = 0;
    NoInternet = UseCheckForUpdates = false;
    UpdateMode = 1;
    LastInternetAccess = LastUpdateCheck = QDate();
    HideQuickAdd = HideQuickEdit = IsQuantity = false;
    ILowQuantity = 3;
    CLowQuantity = 20;
    DisplayLowQty = UseBaskets = true;
    UseQuantity = UseConsumable = IsMainCaliSystem = false;
    StartMainTab = 0;
    Technician_BC.clear();
    Technician2_BC.clear();
    FontLarge = IsAdminLoggedIn = UseTime = false;
    // Passed to the server client when that is created, so it has to be set before the first
    // ServerMethods1Client call below.
    FInstanceOwner = true;
    if (!LoanRulesList)
        LoanRulesList = new TLoanRuleList(this);
    if (!FineRulesList)
        FineRulesList = new TFineRuleList(this);
    // 4.
    FLibDataFolder = CacheRoot() + QStringLiteral("db/");
    // Needs FLibDataFolder, set just above.
    CreateDataDirs();
    // 5.
    Link = ReadLinkSettings(AppFolder + QStringLiteral("quenlink.ini"));
    // 6.
    ClientDataSet1->SetProviderName(QStringLiteral("DataSetProvider1"));
    ClientDataSet2->SetProviderName(QStringLiteral("DataSetProvider1"));
    for (TClientDataSet *ds :
         {ClientDataSet3, ClientDataSet4, ClientDataSet5, ClientDataSet6, ClientDataSet7, ClientDataSet8,
          ClientDataSet9, ClientDataSet10, ClientDataSet11, TmpClientDataSet2})
        ds->SetProviderName(QStringLiteral("DataSetProvider1"));
    // The Tmp and Blank sets and ServCDS have providers of their own, so filling them does not
    // disturb the result kept for the sets on DataSetProvider1.
    TmpClientDataSet->SetProviderName(QStringLiteral("TmpDataSetProvider"));
    BlankClientDataSet->SetProviderName(QStringLiteral("BlankDataSetProvider"));
    ServCDS->SetProviderName(QStringLiteral("DataSetProviderUsers"));
    // 7. and 8.
    try {
        // The first call creates the client, which opens the connection and shows the login
        // dialog. A wrong address and a refused login both surface here.
        ServerMethods1Client()->EchoString(QStringLiteral("Hello"));
    } catch (const std::exception &e) {
        MessageDlg(QString::fromUtf8(e.what()), mtError, mbOK);
        MessageDlg(QStringLiteral("Connection with the Host could not be established!!! {Host :") +
                       Link.Host + QStringLiteral(", Port :") + Link.Port + QStringLiteral("}") +
                       QLatin1Char('\r') +
                       QStringLiteral("Make sure that the server program is running and it uses the same IP "
                                      "Address and Port as specified ") +
                       QStringLiteral("in your settings."),
                   mtError, mbOK);
        ServerLinkFailed = true;
        return;
    }
    // 9.
    QCoreApplication::processEvents();
    if (AboutBox)
        AboutBox->ShowStatus();
    QCoreApplication::processEvents();
    // 10.
    for (QStringList *l :
         {&BorFieldList,      &BorNewFieldList,   &BorOldFieldList,    &FinesFieldList, &LibFieldList,
          &LibNewFieldList,   &LibLostFieldList,  &LibCopiesFieldList, &LoanFieldList,  &OldLoansFieldList,
          &ResFieldList,      &MainCaliFieldList, &BorFldLst,          &BorNewFldLst,   &BorOldFldLst,
          &FinesFldLst,       &LibFldLst,         &LibNewFldLst,       &LibLostFldLst,  &LibCopiesFldLst,
          &LoanFldLst,        &OldLoansFldLst,    &ResFldLst,          &MainCaliFldLst, &DueDateValueList,
          &MaxItemsValueList, &FineValueList,     &RentalFeeValueList, &LoanFieldMap})
        l->clear();
    // 11.
    AdminSkin.clear();
    AddSkin.clear();
    SearchSkin.clear();
    CheckIOSkin.clear();
    // The server's list may use Windows, old Mac or Unix line ends. The two-character end comes
    // first in the pattern so that it is taken as one break.
    SkinLst = ServerMethods1Client()->GetSkinList().split(QRegularExpression(QStringLiteral("\r\n|\r|\n")),
                                                          Qt::SkipEmptyParts);
    // 12.
    CreateDropdownLists();
    // 13.
    statusText(QStringLiteral("Downloading Options..."));
    // The calls that follow read from the open library. openServerLibrary also records the name,
    // so that a later reconnect returns to it.
    openServerLibrary(QStringLiteral("db.fdb"));
    LoadOptions();
    // 14.
    statusText(QStringLiteral("Initializing Databases..."));
    {
        QString blank, db;
        // One call yields both texts: the standard schema and the open library's columns. The
        // standard one is loaded first because LoadFields1 ends in SetMainFields, which looks
        // names up in it.
        ServerMethods1Client()->GetTableFieldNames(blank, db);
        LoadBlankDbFields(blank);
        LoadFields1(db);
    }
    // 15.
    BuildLibraryList();
    // 16.
    statusText(QStringLiteral("Finalizing Initialization..."));
    LoadDbOptions();
    ClientDataSet3->Close();
    // Set after LoadDbOptions, which treats both -1 and 0 as the main library.
    if (!LibNameList.isEmpty())
        SelectedLibNdx = 0;
    UICreateTable();
}

// Fills two lists that run in parallel: the name at an index belongs to the file at the same
// index. The main library is put at index 0 before the table is read, so it is present even when
// DBS is empty.
void TDM::BuildLibraryList()
{
    LibDbList.clear();
    LibNameList.clear();
    SelectedLibNdx = -1;
    ClientDataSet3->Close();
    ExecQuery3(QStringLiteral("SELECT * FROM ") + DBS);
    LibNameList << QStringLiteral("Main");
    LibDbList << QStringLiteral("db.fdb");
    bool mainHasRow = false;
    for (ClientDataSet3->First(); !ClientDataSet3->Eof(); ClientDataSet3->Next()) {
        const QString file = ClientDataSet3->FieldByName(QStringLiteral("DB_FILE"))->AsString();
        const QString name = ClientDataSet3->FieldByName(QStringLiteral("DB_NAME"))->AsString();
        // Compared ignoring case, so a second row for a file already listed adds no second entry.
        if (!LibDbList.contains(file, Qt::CaseInsensitive)) {
            LibNameList << name;
            LibDbList << file;
        }
        // The stored name replaces the placeholder Main at index 0, wherever in the table its row
        // stands.
        if (file == QLatin1String("db.fdb")) {
            mainHasRow = true;
            LibNameList[0] = name;
        }
    }
    // Adds the main library's row to DBS under the name Main, so that the next start finds it
    // there.
    if (!mainHasRow) {
        ClientDataSet3->Append();
        ClientDataSet3->FieldByName(QStringLiteral("DB_NAME"))->SetAsString(LibNameList.first());
        ClientDataSet3->FieldByName(QStringLiteral("DB_FILE"))->SetAsString(LibDbList.first());
        ClientDataSet3->Post();
        ClientDataSet3->ApplyUpdates(0);
    }
}

void TDM::DataModuleDestroy()
{
    FServerMethods1Client.reset();
}

// Runs before each connect, so a change to Link takes effect at the next one.
void TDM::SQLConnection1BeforeConnect(TSQLConnection &c)
{
    c.HostName = Link.Host;
    c.Port = Link.Port;
    c.UniqueId = Link.Userid;
    c.UseTls = Link.UseTls;
    c.CaFile = Link.CaFile;
    // A reconnect uses the kept login and shows no dialog, which matters because it can happen in
    // the middle of a query.
    if (!FLoggedinId.isEmpty()) {
        c.DSAuthenticationUser = QString(ClientKind) + FLoggedinId;
        c.DSAuthenticationPassword = FLoggedInPass;
        return;
    }
    TLoginForm1 dlg;
    if (ShowModalForm(&dlg) == mrOk) {
        c.DSAuthenticationUser = QString(ClientKind) + dlg.Edit1->text();
        c.DSAuthenticationPassword = dlg.Edit2->text();
        FLoggedinId = dlg.Edit1->text();
        FLoggedInPass = dlg.Edit2->text();
    }
    // Cancelled: the connect goes on with the parameters as they are.
}

// After a reconnect the new server session has no library chosen by this client yet. The last one
// opened is chosen again before the interrupted call goes on, so that its statement does not run
// without it.
void TDM::SQLConnection1AfterConnect(TSQLConnection &)
{
    // On the first connect the client object does not exist yet: ServerMethods1Client creates it
    // only after Open has returned.
    if (FSessionLibrary.isEmpty() || !FServerMethods1Client)
        return; // the first session of the run: start-up chooses the library
    bool reopened = false;
    try {
        // Uses the member and not ServerMethods1Client(), since this already runs within a
        // connect.
        reopened = FServerMethods1Client->SetLibraryDB(FSessionLibrary);
    } catch (const EServerError &) {
    }
    // A refusal by the server and a false result are reported alike as a transport error, which
    // the catch blocks in this module pass on instead of ignoring.
    if (!reopened)
        throw ETransportError(QStringLiteral("The library ") + FSessionLibrary +
                              QStringLiteral(" could not be opened again after the connection was lost."));
}

// The name is stored only after the server has opened the file. After a failed switch, a reconnect
// still returns to the library that was open before.
bool TDM::openServerLibrary(const QString &file)
{
    if (!ServerMethods1Client()->SetLibraryDB(file))
        return false;
    FSessionLibrary = file;
    return true;
}

void TDM::CloseAllConnections()
{
    SQLConnection1->Close();
}

// Created on first use and kept. The module owns the object: callers must not delete it or hold
// the pointer past DataModuleDestroy, after which the next call makes a new one.
TServerMethods1Client *TDM::ServerMethods1Client()
{
    if (!FServerMethods1Client) {
        if (!SQLConnection1->Connected())
            SQLConnection1->Open();
        FServerMethods1Client = std::make_unique<TServerMethods1Client>(SQLConnection1, FInstanceOwner);
    }
    return FServerMethods1Client.get();
}

// ---------------------------------------------------------------------------
// Query layer

void TDM::fill(TClientDataSet *ds, void (TServerMethods1Client::*method)(const QString &), const QString &q)
{
    // An index chosen for the previous result may name a column the new one lacks.
    ds->SetIndexName(QString());
    ds->Close();
    (ServerMethods1Client()->*method)(q);
    ds->Open();
}

void TDM::ExecQuery(const QString &aQuery)
{
    fill(ClientDataSet1, &TServerMethods1Client::ExecSQL, aQuery);
}
void TDM::ExecQuery3(const QString &aQuery)
{
    fill(ClientDataSet3, &TServerMethods1Client::ExecSQL, aQuery);
}
void TDM::ExecQuery4(const QString &aQuery)
{
    fill(ClientDataSet4, &TServerMethods1Client::ExecSQL, aQuery);
}
void TDM::ExecQuery5(const QString &aQuery)
{
    fill(ClientDataSet5, &TServerMethods1Client::ExecSQL, aQuery);
}
void TDM::ExecQuery6(const QString &aQuery)
{
    fill(ClientDataSet6, &TServerMethods1Client::ExecSQL, aQuery);
}
void TDM::ExecQuery7(const QString &aQuery)
{
    fill(ClientDataSet7, &TServerMethods1Client::ExecSQL, aQuery);
}
void TDM::ExecQuery8(const QString &aQuery)
{
    fill(ClientDataSet8, &TServerMethods1Client::ExecSQL, aQuery);
}
void TDM::ExecQuery9(const QString &aQuery)
{
    fill(ClientDataSet9, &TServerMethods1Client::ExecSQL, aQuery);
}
void TDM::ExecQuery10(const QString &aQuery)
{
    fill(ClientDataSet10, &TServerMethods1Client::ExecSQL, aQuery);
}
void TDM::ExecQuery11(const QString &aQuery)
{
    fill(ClientDataSet11, &TServerMethods1Client::ExecSQL, aQuery);
}
// Has a provider of its own, so a lookup here leaves the numbered sets alone. GetRecordCount and
// the copy counts use this set too, and calling them replaces its rows.
void TDM::ExecQueryTmp(const QString &aQuery)
{
    fill(TmpClientDataSet, &TServerMethods1Client::ExecSQLTmp, aQuery);
}
// Unlike ExecQueryTmp, this one goes through ExecSQL and shares DataSetProvider1 with the numbered
// sets. Making a barcode replaces its rows.
void TDM::ExecQueryTmp2(const QString &aQuery)
{
    fill(TmpClientDataSet2, &TServerMethods1Client::ExecSQL, aQuery);
}
void TDM::ExecQueryBlank(const QString &aQuery)
{
    fill(BlankClientDataSet, &TServerMethods1Client::ExecSQLBlank, aQuery);
}

void TDM::ExecQueryReadOnly(TClientDataSet *ds, const QString &aQuery)
{
    // The server keeps read-only statements on DataSetProvider1: the set reads
    // from it for this fill, whatever provider it is bound to.
    const QString provider = ds->ProviderName();
    ds->SetProviderName(QStringLiteral("DataSetProvider1"));
    // The provider name is put back on success and on failure alike; otherwise a set such as
    // TmpClientDataSet would later read another set's result.
    try {
        fill(ds, &TServerMethods1Client::ExecSQLReadOnly, aQuery);
    } catch (...) {
        ds->SetProviderName(provider);
        throw;
    }
    ds->SetProviderName(provider);
}

// The query is wrapped as a derived table, so it must be one SELECT without a closing semicolon.
// An empty query or a result that is not a number gives 0. The rows held by TmpClientDataSet are
// lost.
int TDM::GetRecordCount(const QString &aQuery)
{
    if (aQuery.isEmpty())
        return 0;
    ExecQueryTmp(QStringLiteral("SELECT COUNT(*) FROM (") + aQuery + QStringLiteral(")"));
    TmpClientDataSet->First();
    if (TmpClientDataSet->IsEmpty() || TmpClientDataSet->FieldCount() == 0)
        return 0;
    bool ok = false;
    const int n = TmpClientDataSet->Fields(0)->Value().toInt(&ok);
    return ok ? n : 0;
}

void TDM::DeleteOrUpdateQuery(const QString &aQuery)
{
    ServerMethods1Client()->ExecDeleteOrUpdateQuery(aQuery);
}

void TDM::ExecQueryDirect(const QString &aQuery)
{
    ServerMethods1Client()->ExecSQLDirect(aQuery);
}

void TDM::ExecQueryBlankDirect(const QString &aQuery)
{
    ServerMethods1Client()->ExecSQLBlankDirect(aQuery);
}

void TDM::ExecuteDirect(const QString &q, bool isBlank)
{
    ServerMethods1Client()->ExecuteDirect(q, isBlank);
}

// Takes plain notes and doubles their apostrophes. Text that is already doubled goes to
// ExecAddToLog instead, or it would be doubled twice.
void TDM::AddToLog(const QString &aOperation, const QString &aTableName, const QString &aNotes)
{
    ExecAddToLog(aOperation, aTableName, QuoteSQLText(aNotes));
}

// aNotes goes into the statement as it is, so its apostrophes must be doubled by the caller; the
// operation and the table name are quoted here.
void TDM::ExecAddToLog(const QString &aOperation, const QString &aTableName, const QString &aNotes)
{
    const QString time = TimeToHHMM(Clock::time());
    DeleteOrUpdateQuery(
        QStringLiteral("INSERT INTO ") + LOG +
        QStringLiteral(" (TIME_ADDED, PCNAME, IPADDRESS, OPERATION, TABLE_NAME, NOTES) VALUES ('") +
        QuoteSQLText(time) + QStringLiteral("', '', '', '") + QuoteSQLText(aOperation) +
        QStringLiteral("', '") + QuoteSQLText(aTableName) + QStringLiteral("', '") + aNotes +
        QStringLiteral("')"));
}

// Only ID is written unconditionally. An empty argument leaves its column out of the INSERT, so
// the column takes its default instead of an empty string, which Firebird would refuse for a
// number. With idno 7, qty 3 and the rest empty, the columns are ID, IDNO, QTY and TR_DATE.
void TDM::AddQtyRecord(const QString &id, const QString &idno, const QString &note, const QString &qty,
                       const QString &is_init)
{
    QString cols = QStringLiteral("ID");
    QString vals = QLatin1Char('\'') + QuoteSQLText(id) + QLatin1Char('\'');
    const std::pair<const char *, QString> optional[] = {{"IDNO", idno},
                                                         {"QTY", qty},
                                                         {"IS_INIT", is_init},
                                                         {"TR_DATE", DateToSQLText(Clock::today())},
                                                         {"COMMENTS", note}};
    for (const auto &[col, val] : optional) {
        if (val.isEmpty())
            continue;
        cols += QStringLiteral(", ") + QLatin1String(col);
        vals += QStringLiteral(", '") + QuoteSQLText(val) + QLatin1Char('\'');
    }
    DeleteOrUpdateQuery(QStringLiteral("INSERT INTO ") + QTY + QStringLiteral(" (") + cols +
                        QStringLiteral(") VALUES (") + vals + QStringLiteral(")"));
}

void TDM::CloseAllDbs()
{
    for (TClientDataSet *ds :
         {ClientDataSet1, ClientDataSet2, ClientDataSet3, ClientDataSet4, ClientDataSet5, ClientDataSet6,
          ClientDataSet7, ClientDataSet8, ClientDataSet9, ClientDataSet10, TmpClientDataSet}) {
        // A set that fails to close must not keep the following ones open.
        try {
            ds->Close();
        } catch (...) {
        }
    }
}

// TmpClientDataSet2 is closed during the switch and opened afterwards without a new statement, so
// it shows what its provider delivers under the new schema setting. SetSchemaToTables makes the
// same switch and leaves the data sets alone.
void TDM::SetSchemaToTables2()
{
    TmpClientDataSet2->Close();
    ServerMethods1Client()->SetSchemaToTables();
    TmpClientDataSet2->Open();
}

void TDM::ResetSchemaToNormal2()
{
    TmpClientDataSet2->Close();
    ServerMethods1Client()->ResetSchemaToNormal();
    TmpClientDataSet2->Open();
}

void TDM::SetSchemaToTables()
{
    ServerMethods1Client()->SetSchemaToTables();
}

void TDM::ResetSchemaToNormal()
{
    ServerMethods1Client()->ResetSchemaToNormal();
}

void TDM::UserLoginChanged()
{
    ServerMethods1Client()->UserLoginChanged();
}

namespace {
// The upper-cased text with quoted literals and quoted identifiers blanked
// out, so that keyword searches never match inside them. Same length.
QString keywordView(const QString &s)
{
    QString u = s.toUpper();
    QChar quote;
    for (int i = 0; i < u.size(); ++i) {
        const QChar c = u.at(i);
        // A doubled apostrophe needs no special case: in 'it''s' the second mark closes the
        // literal and the third opens it again at once, so the text on both sides is blanked. The
        // quote marks themselves stay.
        if (quote.isNull()) {
            if (c == QLatin1Char('\'') || c == QLatin1Char('"'))
                quote = c;
        } else if (c == quote) {
            quote = QChar();
        } else {
            u[i] = QLatin1Char('#');
        }
    }
    return u;
}
} // namespace

// Positions are found in the masked text and applied to the original, which works because both
// have the same length. The keywords need single blanks around them; a clause after a line break
// is not found.
void TDM::RemoveOrderByFromSQL(QString &s)
{
    if (s.isEmpty())
        return;
    const QString u = keywordView(s);
    const int p = u.indexOf(QLatin1String(" ORDER BY "));
    if (p < 0)
        return;
    // A ROWS clause behind the sort is kept: "A ORDER BY B ROWS 1" becomes "A ROWS 1". Without
    // one, the text is cut after the blank before ORDER. When ROWS stands before ORDER BY, the
    // text is left unchanged.
    const int r = u.indexOf(QLatin1String(" ROWS "));
    if (r > p)
        s.remove(p + 1, r - p); // keeps one blank before ROWS
    else if (r < 0)
        s.truncate(p + 1);
}

// Cuts from the first SELECT up to the blank before the next FROM: "SELECT A, B FROM T" becomes "
// FROM T". The leading blank stays, so a caller can put a new column list in front.
void TDM::RemoveSelectFromSQL(QString &s)
{
    if (s.isEmpty())
        return;
    const QString u = keywordView(s);
    const int i = u.indexOf(QLatin1String("SELECT "));
    if (i < 0)
        return;
    const int f = u.indexOf(QLatin1String(" FROM "), i);
    if (f < 0)
        return;
    s.remove(i, f - i);
}

// Turns the sort columns into an upper-case list separated by semicolons, with the direction
// dropped: "ORDER BY name DESC, id" gives "NAME; ID".
QString TDM::GetOrderByFieldFromSQL(const QString &s)
{
    if (s.isEmpty())
        return {};
    const QString u = keywordView(s);
    const int p = u.indexOf(QLatin1String(" ORDER BY "));
    if (p < 0)
        return {};
    QString out;
    // Starts behind the ten characters of " ORDER BY ". DESC is stepped over and the list goes on;
    // another word after a blank, such as ROWS or ASC, ends it.
    for (int i = p + 10; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == QLatin1Char(',')) {
            out += QStringLiteral("; ");
            ++i; // the blank after the comma
        } else if (c == QLatin1Char(' ')) {
            if (s.mid(i + 1, 4).toUpper() == QLatin1String("DESC"))
                i += 4;
            else
                break;
        } else {
            out += c;
        }
    }
    return out.toUpper();
}

// ---------------------------------------------------------------------------
// Column-name lists

namespace {
// Ties a section code of the server's field text to its table and to two lists of TDM: open holds
// the library's own column names, tmpl the standard ones. The member pointers let one loop serve
// both lists.
struct TableLists {
    const char *code;
    const char *table;
    QStringList TDM::*open;
    QStringList TDM::*tmpl;
};
const TableLists tableLists[] = {
    {"B", "BORROWERS", &TDM::BorFieldList, &TDM::BorFldLst},
    {"BN", "BORROWERS_NEW", &TDM::BorNewFieldList, &TDM::BorNewFldLst},
    {"BO", "BORROWERS_OLD", &TDM::BorOldFieldList, &TDM::BorOldFldLst},
    {"F", "FINES", &TDM::FinesFieldList, &TDM::FinesFldLst},
    {"L", "INVENTORY", &TDM::LibFieldList, &TDM::LibFldLst},
    {"LN", "INVENTORY_NEW", &TDM::LibNewFieldList, &TDM::LibNewFldLst},
    {"LL", "INVENTORY_LOST", &TDM::LibLostFieldList, &TDM::LibLostFldLst},
    {"LC", "ITEMS", &TDM::LibCopiesFieldList, &TDM::LibCopiesFldLst},
    {"LO", "LOAN", &TDM::LoanFieldList, &TDM::LoanFldLst},
    {"OL", "OLD_LOANS", &TDM::OldLoansFieldList, &TDM::OldLoansFldLst},
    {"R", "RESERVE", &TDM::ResFieldList, &TDM::ResFldLst},
    {"MC", "MAIN_CAL", &TDM::MainCaliFieldList, &TDM::MainCaliFldLst},
};

int indexOfCi(const QStringList &l, const QString &name)
{
    for (int i = 0; i < l.size(); ++i)
        if (l[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}
} // namespace

// Matches the exact upper-case table name, not the section code; an unknown table gives null,
// which callers must check. The returned list belongs to the module.
QStringList *TDM::openList(const QString &db)
{
    for (const auto &t : tableLists)
        if (db == QLatin1String(t.table))
            return &(this->*t.open);
    return nullptr;
}

const QStringList *TDM::openList(const QString &db) const
{
    for (const auto &t : tableLists)
        if (db == QLatin1String(t.table))
            return &(this->*t.open);
    return nullptr;
}

const QStringList *TDM::templateList(const QString &db) const
{
    for (const auto &t : tableLists)
        if (db == QLatin1String(t.table))
            return &(this->*t.tmpl);
    return nullptr;
}

// The text consists of sections: a line such as <LN> names the table, and the lines up to the next
// marker are its columns in order. That order matters, because GetFldName matches the two lists by
// position.
void TDM::parseFieldText(const QString &s, bool blank)
{
    // Cleared for each table first, so a table missing from this text does not keep the columns of
    // the library opened before.
    for (const auto &t : tableLists)
        (this->*(blank ? t.tmpl : t.open)).clear();
    bool sawMC = false;
    QStringList *current = nullptr;
    for (const QString &line : s.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1Char('<'))) {
            // Drops the first and last character, so <LN> gives LN. An unknown code leaves current
            // null and its columns are skipped, instead of being added to the previous table.
            const QString code = line.mid(1, line.size() - 2);
            current = nullptr;
            for (const auto &t : tableLists)
                if (code == QLatin1String(t.code))
                    current = &(this->*(blank ? t.tmpl : t.open));
            if (code == QLatin1String("MC"))
                sawMC = true;
            continue;
        }
        if (current)
            current->append(line);
    }
    if (!blank)
        IsMainCaliSystem = sawMC; // follows the open library, not the template
}

void TDM::LoadBlankDbFields(const QString &s)
{
    parseFieldText(s, true);
}

// The standard lists must be loaded already, because SetMainFields looks its names up in them.
void TDM::LoadFields1(const QString &s)
{
    parseFieldText(s, false);
    SetMainFields();
}

// Finds the columns by querying each table instead of parsing the server's text. One row is
// requested at most, and an empty table still delivers its column names. A lost connection is not
// caught and ends the loop.
void TDM::LoadFields()
{
    for (const auto &t : tableLists)
        (this->*t.open).clear();
    IsMainCaliSystem = false;
    for (const auto &t : tableLists) {
        try {
            ClientDataSet3->Close();
            ServerMethods1Client()->ExecSQL(QStringLiteral("SELECT * FROM ") + QLatin1String(t.table) +
                                            QStringLiteral(" ROWS 1 TO 1"));
            ClientDataSet3->Open();
        } catch (const EServerError &) {
            continue; // a table this library lacks is skipped
        }
        QStringList &l = this->*t.open;
        for (int i = 0; i < ClientDataSet3->FieldCount(); ++i)
            l << ClientDataSet3->Fields(i)->FieldName();
        // Reached only when MAIN_CAL could be opened, so the flag tells whether the library has
        // that table.
        if (QLatin1String(t.code) == QLatin1String("MC"))
            IsMainCaliSystem = true;
    }
    ClientDataSet3->Close();
    SetMainFields();
}

// Position of a column in the standard schema, or -1. The name as given is tried first; the
// aliases apply to the borrower tables only, so PHONE is looked up as PHONE1 there and stays
// unknown elsewhere.
int TDM::GetFldNdx(const QString &db, const QString &fieldName) const
{
    const QStringList *l = templateList(db);
    if (!l)
        return -1;
    const int i = indexOfCi(*l, fieldName);
    if (i >= 0)
        return i;
    // One column goes by two names in the windows; the schema keeps one.
    static const std::pair<const char *, const char *> aliases[] = {{"PHONE", "PHONE1"},
                                                                    {"B_BARCODE", "BARCODE"}};
    for (const auto &[alias, name] : aliases)
        if (fieldName.compare(QLatin1String(alias), Qt::CaseInsensitive) == 0 &&
            (db == BORROWERS || db == BORROWERS_NEW || db == BORROWERS_OLD))
            return indexOfCi(*l, QLatin1String(name));
    return -1;
}

// Position in the open library's own list, without aliases; it agrees with GetFldNdx only while
// both lists have the same columns in the same order.
int TDM::GetFieldNdx(const QString &db, const QString &fieldName) const
{
    const QStringList *l = openList(db);
    return l ? indexOfCi(*l, fieldName) : -1;
}

// Translates a standard name into the library's own. If the standard list has ITEM_NAME at
// position 1 and the library has TITLE there, the result is TITLE. A name the standard list lacks
// gives an empty string.
QString TDM::GetFldName(const QString &db, const QString &fieldName) const
{
    const int i = GetFldNdx(db, fieldName);
    if (i < 0)
        return {};
    const QStringList *l = openList(db);
    const QStringList *t = templateList(db);
    // Lists of different length cannot be matched by position: use the standard name.
    if (!l || i >= l->size() || l->size() != t->size())
        return t->at(i);
    return l->at(i);
}

// Has to run again after each change of library or field lists, since the SQL here is built from
// these members. A column missing from the standard schema leaves its member empty.
void TDM::SetMainFields()
{
    LibTitleField = GetFldName(INVENTORY, QStringLiteral("ITEM_NAME"));
    ItemBarcodeField = GetFldName(ITEMS, QStringLiteral("BARCODE"));
    ItemLoanedField = GetFldName(ITEMS, QStringLiteral("LOANED"));
    LibIsbnField = GetFldName(INVENTORY, QStringLiteral("ISBN"));
    PatronBarcodeField = GetFldName(BORROWERS, QStringLiteral("BARCODE"));
    PatronPictureField = GetFldName(BORROWERS, QStringLiteral("PICTURE"));
    PatronNameField = GetFldName(BORROWERS, QStringLiteral("NAME"));
    LoanLoanDateField = GetFldName(LOAN, QStringLiteral("LOANDATE"));
    LoanLoanTimeField = GetFldName(LOAN, QStringLiteral("LOANTIME"));
    LoanDueDateField = GetFldName(LOAN, QStringLiteral("DUEDATE"));
    LoanDueTimeField = GetFldName(LOAN, QStringLiteral("DUETIME"));
    LoanReturnDateField = GetFldName(LOAN, QStringLiteral("RETURNDATE"));
    LoanReturnTimeField = GetFldName(LOAN, QStringLiteral("RETURNTIME"));
    LoanNotesField = GetFldName(LOAN, QStringLiteral("NOTES"));
    // Resolved only when quantities are in use. At start-up the first call comes before the option
    // is read, so LoadDbOptions calls this method again afterwards.
    if (UseQuantity) {
        ItemTotalQtyField = GetFldName(ITEMS, QStringLiteral("TOTAL_QTY"));
        ItemLoanedQtyField = GetFldName(ITEMS, QStringLiteral("LOANED_QTY"));
        LoanQtyInField = GetFldName(LOAN, QStringLiteral("IN_QTY"));
        LoanQtyOutField = GetFldName(LOAN, QStringLiteral("OUT_QTY"));
        ItemTypeField = GetFldName(ITEMS, QStringLiteral("ITEM_TYPE"));
    }
}

namespace {
// Barcode suffixes are not secrets: one generator, seeded once.
QRandomGenerator &suffixRandom()
{
    // Static, so the system generator is asked for a seed once and the sequence goes on from call
    // to call.
    static QRandomGenerator g(QRandomGenerator::system()->generate());
    return g;
}
} // namespace

// Builds prefix plus padded number and changes it until no other record has it. With prefix L,
// length 6 and n 42 it tries L000042, L900042, L990042 and then L9900420 up to L990042999. It
// replaces the rows of TmpClientDataSet2, stores nothing and throws when no code is free.
QString TDM::createBarcode(int n, const QString &prefix, int length, const QString &table,
                           const QString &keyCol, const QString &barcodeCol)
{
    if (n <= 0)
        return {};
    // A number longer than the field keeps its last digits: 1234567 at length 6 gives 234567. A
    // length of 0 or less leaves only the prefix.
    QString digits = QString::number(n);
    if (digits.size() > length)
        digits = digits.right(qMax(0, length));
    else
        digits = digits.rightJustified(length, QLatin1Char('0'));
    // True when the candidate can be used: no row has it or, with ownRecordFree, the single row
    // that has it is record n. That lets a record be given its own barcode again.
    auto count = [&](const QString &candidate, bool ownRecordFree) -> bool {
        ExecQueryTmp2(QStringLiteral("SELECT ") + keyCol + QStringLiteral(" FROM ") + table +
                      QStringLiteral(" WHERE ") + barcodeCol + QStringLiteral("='") +
                      QuoteSQLText(candidate) + QStringLiteral("'"));
        const int rows = TmpClientDataSet2->RecordCount();
        if (rows == 0)
            return true;
        if (ownRecordFree && rows == 1) {
            TmpClientDataSet2->First();
            return TmpClientDataSet2->Fields(0)->AsInteger() == n;
        }
        return false;
    };
    QString candidate = prefix + digits;
    bool free = count(candidate, true);
    // On a collision the digits change and the prefix stays: the desk tells
    // items from borrowers by it.
    if (!free && !digits.isEmpty()) {
        QString d = digits;
        d[0] = QLatin1Char('9');
        candidate = prefix + d;
        free = count(candidate, false);
        // The second digit is replaced only if there is one; at length 1 the search goes straight
        // on to appended numbers.
        if (!free && d.size() > 1) {
            d[1] = QLatin1Char('9');
            candidate = prefix + d;
            free = count(candidate, false);
        }
        if (!free) {
            const QString base = candidate;
            // Appending makes the code up to three characters longer than the configured length.
            for (int k = 0; k <= 999 && !free; ++k) {
                candidate = base + QString::number(k);
                free = count(candidate, false);
            }
        }
    }
    if (!free)
        throw EDatabaseError(QStringLiteral("ERROR! No free barcode could be made for record %1.").arg(n));
    if (IsBarcodeSuffix) {
        // With suffixes on, the free code serves as the stem for a dash and three random digits
        // from 000 to 998, as in L000042-317. Each try is checked again, and after 50 taken ones
        // the method gives up.
        const QString base = candidate;
        for (int tries = 0; tries < 50; ++tries) {
            candidate =
                base + QStringLiteral("-%1").arg(suffixRandom().bounded(999), 3, 10, QLatin1Char('0'));
            if (count(candidate, true))
                return candidate;
        }
        throw EDatabaseError(QStringLiteral("ERROR! No free barcode could be made for record %1.").arg(n));
    }
    return candidate;
}

QString TDM::CreateItemBarcode(int n)
{
    return createBarcode(n, ItemBarcodePrefix, ItemBarcodeLength, ITEMS, QStringLiteral("ID"),
                         ItemBarcodeField);
}

QString TDM::CreatePatronBarcode(int n)
{
    return createBarcode(n, PatronBarcodePrefix, PatronBarcodeLength, BORROWERS, QStringLiteral("BOR_IDNO"),
                         PatronBarcodeField);
}

// Several INVENTORY rows can share a title, so the ITEMS rows of each are added up. The title is
// compared in upper case on both sides.
int TDM::GetNumCopiesByTitle(const QString &aTitle)
{
    TmpClientDataSet->Close();
    const QString t = QuoteSQLText(aTitle).toUpper();
    ExecQueryTmp(QStringLiteral("SELECT * FROM ") + INVENTORY + QStringLiteral(" WHERE UPPER(") +
                 LibTitleField + QStringLiteral(")='") + t + QStringLiteral("'"));
    // The ids are collected first because the ITEMS queries reuse the same data set and would
    // destroy the rows being walked.
    QList<int> ids;
    for (TmpClientDataSet->First(); !TmpClientDataSet->Eof(); TmpClientDataSet->Next())
        ids << TmpClientDataSet->FieldByName(QStringLiteral("IDNO"))->AsInteger();
    int n = 0;
    for (int id : ids) {
        ExecQueryTmp(QStringLiteral("SELECT * FROM ") + ITEMS + QStringLiteral(" WHERE IDNO='") +
                     QString::number(id) + QStringLiteral("'"));
        n += TmpClientDataSet->RecordCount();
    }
    TmpClientDataSet->Close();
    return n;
}

int TDM::GetNumCopiesByIsbn(const QString &aIsbn)
{
    // An empty ISBN would match the titles stored with an empty one and count their copies
    // together.
    if (aIsbn.isEmpty())
        return 0;
    TmpClientDataSet->Close();
    ExecQueryTmp(QStringLiteral("SELECT * FROM ") + INVENTORY + QStringLiteral(" WHERE ") + LibIsbnField +
                 QStringLiteral("='") + QuoteSQLText(aIsbn) + QStringLiteral("'"));
    QList<int> ids;
    for (TmpClientDataSet->First(); !TmpClientDataSet->Eof(); TmpClientDataSet->Next())
        ids << TmpClientDataSet->FieldByName(QStringLiteral("IDNO"))->AsInteger();
    int n = 0;
    for (int id : ids) {
        ExecQueryTmp(QStringLiteral("SELECT * FROM ") + ITEMS + QStringLiteral(" WHERE IDNO='") +
                     QString::number(id) + QStringLiteral("'"));
        n += TmpClientDataSet->RecordCount();
    }
    TmpClientDataSet->Close();
    return n;
}

// One copy with LOANED equal to N is enough. A copy whose flag is null does not match the
// condition and counts as not available.
bool TDM::IsItemCopyAvailable(const QString &item_idno)
{
    ExecQueryTmp(QStringLiteral("SELECT * FROM ") + ITEMS + QStringLiteral(" WHERE IDNO='") +
                 QuoteSQLText(item_idno) + QStringLiteral("' AND LOANED='N'"));
    const bool available = !TmpClientDataSet->IsEmpty();
    TmpClientDataSet->Close();
    return available;
}

bool TDM::MoveNewItem(int &newItemCnt, int &newCopyCnt, int &newBarCodeCnt, int id, const QString &ibcFldName,
                      int addCopyMode, const QString &isbnF, const QString &titleF, const QString &modelF,
                      const QString &modelnrF, const QString &ibcPrefix, int ibcLength, bool ibcIsSuffix)
{
    return ServerMethods1Client()->ExecMoveNewItem(newItemCnt, newCopyCnt, newBarCodeCnt, id, ibcFldName,
                                                   addCopyMode, isbnF, titleF, modelF, modelnrF, ibcPrefix,
                                                   ibcLength, ibcIsSuffix);
}

// ---------------------------------------------------------------------------
// OPTIONS row

namespace {
// These readers use the field without a null check, so a column that a library may lack must be
// tested with has first. A null number counts as 0 and a null date as an invalid QDate.
QString textOf(TClientDataSet *ds, const char *col)
{
    return ds->FieldByName(QLatin1String(col))->AsString();
}
int intOf(TClientDataSet *ds, const char *col)
{
    TField *f = ds->FieldByName(QLatin1String(col));
    return f->IsNull() ? 0 : f->AsInteger();
}
double numOf(TClientDataSet *ds, const char *col)
{
    TField *f = ds->FieldByName(QLatin1String(col));
    return f->IsNull() ? 0 : f->AsFloat();
}
QDate dateOf(TClientDataSet *ds, const char *col)
{
    TField *f = ds->FieldByName(QLatin1String(col));
    return f->IsNull() ? QDate() : f->AsDate();
}
// Only an upper-case Y is true; N, an empty value or a lower-case y is false.
bool flagOf(TClientDataSet *ds, const char *col)
{
    return ds->FieldByName(QLatin1String(col))->AsString() == QLatin1String("Y");
}
bool has(TClientDataSet *ds, const char *col)
{
    return ds->FindField(QLatin1String(col)) != nullptr;
}
} // namespace

// Adds OPTIONS columns the library lacks, copies the row into the members and fills gaps with
// defaults. The order matters: the columns must exist before they are read, UseQuantity must be
// known before SetMainFields, and the defaults come last so that they only fill what is still
// empty. ClientDataSet3 is used throughout and stays open at the end.
void TDM::LoadDbOptions()
{
    ItemPictureField = QStringLiteral("IMAGE");
    auto readRow = [this] {
        ClientDataSet3->Close();
        ServerMethods1Client()->ExecSQL(QStringLiteral("SELECT * FROM ") + OPTIONS);
        ClientDataSet3->Open();
        ClientDataSet3->First();
    };
    readRow();
    TClientDataSet *ds = ClientDataSet3;
    bool added = false;
    // Runs each clause on the open library and on the blank one. Errors from the server are
    // ignored because a column may exist already: when one of a group is missing, the whole group
    // is added and the others fail. A lost connection is passed on, as nothing after it could
    // succeed.
    auto alter = [this, &added](const QStringList &clauses) {
        for (const QString &c : clauses) {
            const QString st = QStringLiteral("ALTER TABLE ") + OPTIONS + c;
            try {
                ExecQueryDirect(st);
            } catch (const ETransportError &) {
                throw;
            } catch (const std::exception &) {
            }
            try {
                ExecQueryBlankDirect(st);
            } catch (const ETransportError &) {
                throw;
            } catch (const std::exception &) {
            }
        }
        added = true;
    };
    const QString v1 = QStringLiteral(" VARCHAR( 1) CHARACTER SET UTF8  COLLATE UTF8;");
    if (!has(ds, "WEBSEARCH_ON"))
        alter({QStringLiteral(" ADD WEBSEARCH_ON") + v1});
    if (!has(ds, "SERV_U"))
        alter({QStringLiteral(" ADD SERV_U VARCHAR(20) CHARACTER SET UTF8  COLLATE UTF8;"),
               QStringLiteral(" ADD SERV_P VARCHAR(20) CHARACTER SET UTF8  COLLATE UTF8;"),
               QStringLiteral(" ADD SERV_AD VARCHAR(40) CHARACTER SET UTF8  COLLATE UTF8;"),
               QStringLiteral(" ADD SERV_PORT VARCHAR(10) CHARACTER SET UTF8  COLLATE UTF8;"),
               QStringLiteral(" ADD SERV_OPACURL VARCHAR(80) CHARACTER SET UTF8  COLLATE UTF8;")});
    if (!has(ds, "HINTS_ON"))
        alter({QStringLiteral(" ADD HINTS_ON") + v1});
    if (!has(ds, "BACKUP_IMG"))
        alter({QStringLiteral(" ADD BACKUP_IMG") + v1});
    if (!has(ds, "DEF_DUE_DATE") || !has(ds, "IO_LOOKUP") || !has(ds, "USE_KITS") || !has(ds, "HIDE_QADD") ||
        !has(ds, "HIDE_QEDIT"))
        alter({QStringLiteral(" ADD DEF_DUE_DATE DATE;"), QStringLiteral(" ADD IO_LOOKUP") + v1,
               QStringLiteral(" ADD USE_KITS") + v1, QStringLiteral(" ADD HIDE_QADD") + v1,
               QStringLiteral(" ADD HIDE_QEDIT") + v1});
    // Changing a column's type uses up one of Firebird's table format
    // versions: only when the type differs.
    if (has(ds, "FINE_AMOUNT")) {
        // A type change adds no column, so on its own it does not cause the row to be read again;
        // the saved flag keeps what earlier additions asked for.
        bool wasAdded = added;
        QStringList typeChanges;
        for (const char *c : {"FINE_AMOUNT", "MAX_FINE", "RFEE_AMOUNT"})
            if (has(ds, c) && ds->FieldByName(QLatin1String(c))->DataType() != FieldType::Float)
                typeChanges << QStringLiteral(" ALTER %1 TYPE DOUBLE PRECISION;").arg(QLatin1String(c));
        if (!typeChanges.isEmpty())
            alter(typeChanges);
        added = wasAdded;
    }
    if (!has(ds, "USE_TIME"))
        alter({QStringLiteral(" ADD USE_TIME") + v1});
    if (!has(ds, "NO_INTERNET"))
        alter({QStringLiteral(" ADD NO_INTERNET") + v1, QStringLiteral(" ADD UPDATE_MODE INTEGER;"),
               QStringLiteral(" ADD LASTINETACCESS DATE;"), QStringLiteral(" ADD LASTUPDATE DATE;")});
    if (!has(ds, "LOST_FINE"))
        alter({QStringLiteral(" ADD LOST_FINE VARCHAR(40) CHARACTER SET UTF8  COLLATE UTF8;"),
               QStringLiteral(" ADD DAMAGED_FINE DOUBLE PRECISION;")});
    if (!has(ds, "LOCAL_HELP"))
        alter({QStringLiteral(" ADD LOCAL_HELP") + v1, QStringLiteral(" ADD NO_AUTOCAT") + v1,
               QStringLiteral(" ADD IO_NO_EDIT") + v1});
    if (added)
        readRow();

    // Both -1, the value during start-up, and 0 stand for the main library.
    const bool mainLib = SelectedLibNdx < 1;
    if (ds->IsEmpty())
        ResetDbOptions(); // another library's settings must not stay in force
    if (!ds->IsEmpty()) {
        // The login pairs come from the main library only, so switching to another library keeps
        // them in force. ResetDbOptions leaves them alone for the same reason.
        if (mainLib) {
            Adminid = textOf(ds, "ADMIN_ID");
            AdminPass = textOf(ds, "ADMIN_PASS");
            Addid = textOf(ds, "ADD_ID");
            AddPass = textOf(ds, "ADD_PASS");
            Searchid = textOf(ds, "SEARCH_ID");
            SearchPass = textOf(ds, "SEARCH_PASS");
            IOid = textOf(ds, "IO_ID");
            IOPass = textOf(ds, "IO_PASS");
        }
        // What the server says this session is, not a comparison of names.
        if (SQLConnection1->admin())
            IsAdminLoggedIn = true;
        MaintenanceName = QStringLiteral("MAINTENANCE");
        CalibrationName = QStringLiteral("CALIBRATION");
        ItemBarcodePrefix = textOf(ds, "BC_PREFIX_LIB");
        ItemBarcodeLength = intOf(ds, "BC_LENGTH_LIB");
        ItemBarcodeField = textOf(ds, "BC_FIELD_LIB");
        PatronBarcodePrefix = textOf(ds, "BC_PREFIX_BOR");
        PatronBarcodeLength = intOf(ds, "BC_LENGTH_BOR");
        PatronBarcodeField = textOf(ds, "BC_FIELD_BOR");
        IsBarcodeSuffix = flagOf(ds, "BC_IS_SUFFIX");
        AddIsOn = flagOf(ds, "ADD_ON");
        SearchIsOn = flagOf(ds, "SEARCH_ON");
        IOIsOn = flagOf(ds, "IO_ON");
        IsIOSimpleMode = flagOf(ds, "IO_SIMPLE_MODE");
        IOAllow = intOf(ds, "IO_ALLOW");
        DefaultDueDatePeriod = intOf(ds, "DEF_DD_PERIOD");
        DefaultDueDate = QDate();
        if (has(ds, "DEF_DUE_DATE"))
            DefaultDueDate = dateOf(ds, "DEF_DUE_DATE");
        RuleItemField = textOf(ds, "RULE_I_FIELD");
        MaxItems = intOf(ds, "MAX_ITEMS");
        RulePatronField = textOf(ds, "RULE_P_FIELD");
        BorrowerDueField = textOf(ds, "DUE_FIELD");
        FineAmount = numOf(ds, "FINE_AMOUNT");
        FineType = intOf(ds, "FINE_TYPE");
        MaxFine = numOf(ds, "MAX_FINE");
        FineItemField = textOf(ds, "FINE_I_FIELD");
        FinePatronField = textOf(ds, "FINE_P_FIELD");
        RentalFeeAmount = numOf(ds, "RFEE_AMOUNT");
        RentalFeeType = intOf(ds, "RFEE_TYPE");
        RentalFeeField = textOf(ds, "RFEE_FIELD");
        PageSize = intOf(ds, "PAGE_SIZE");
        SmtpServerAddress = textOf(ds, "SMTPSERVER");
        SmtpPort = intOf(ds, "SMTPPORT");
        SmtpFrom = textOf(ds, "SMTPFROM");
        SmtpReply = textOf(ds, "SMTPREPLY");
        SmtpSignon = textOf(ds, "SMTPSIGNON");
        SmtpUserid = textOf(ds, "SMTPUSERID");
        SmtpPass = textOf(ds, "SMTPPASS");
        SmtpLoginType = intOf(ds, "SMTPTYPE");
        SmtpUseSSL = flagOf(ds, "SMTPUSESSL");
        UseFines = flagOf(ds, "USEFINES");
        UseFutureFines = flagOf(ds, "USERFEES");
        ReceiptHeading = textOf(ds, "IORECEIPT");
        ReservePeriod = intOf(ds, "RES_PERIOD");
        BrowserWidth = intOf(ds, "BROWSER_WIDTH");
        // An empty folder or AUTOBACKUP column keeps the value already held, unlike most settings
        // here, which take the row's value even when it is empty.
        if (const QString b = textOf(ds, "BACKUP_DIR"); !b.isEmpty())
            BackupFolder = b;
        if (const QString r = textOf(ds, "RESTORE_DIR"); !r.isEmpty())
            RestoreFolder = r;
        if (!textOf(ds, "AUTOBACKUP").isEmpty())
            AutoBackup = flagOf(ds, "AUTOBACKUP");
        CopyRestore = flagOf(ds, "COPYRESTORE");
        CopyRestore = true;
        Last_IBarcode_Printed = textOf(ds, "LAST_IBC_PRINTED");
        Last_PBarcode_Printed = textOf(ds, "LAST_PBC_PRINTED");
        Last_IDate_Printed = dateOf(ds, "LAST_IDATE_PRINTED");
        Last_PDate_Printed = dateOf(ds, "LAST_PDATE_PRINTED");
        AllowNewItems = flagOf(ds, "ALLOW_NEW_IT");
        AllowNewPatrons = flagOf(ds, "ALLOW_NEW_B");
        AllowItems = flagOf(ds, "ALLOW_IT");
        AllowPatrons = flagOf(ds, "ALLOW_B");
        LockoutMinutes = intOf(ds, "LOCKOUT_MIN");
        FontLarge = intOf(ds, "IS_LARGE_FONT") == 1;
        CoverImgMode = intOf(ds, "COVIMG_MODE");
        CoverImgURL = textOf(ds, "COVIMG_URL");
        CoverImgURL2 = textOf(ds, "COVIMG_URL2");
        // Limited to the range before the cast, so a stored 7 becomes 2 and a negative number 0;
        // the cast would otherwise give a value outside the enumeration.
        UserLevel = TUserLevel(qBound(0, intOf(ds, "USER_LEVEL"), 2));
        StartScreen = TStartScreen(qBound(0, intOf(ds, "START_SCR"), 4));
        ExtraItemField = textOf(ds, "EXITEMFIELD");
        ExtraPatronField = textOf(ds, "EXPATRONFIELD");
        ShowNotesField = flagOf(ds, "SHOWNOTES");
        ShowAutoProcessing = flagOf(ds, "SHOWAUTOPROC");
        ScanMode = intOf(ds, "SCANMODE");
        DisplayExtra12Fields = flagOf(ds, "DISP_EXTRA");
        AutoWarning = flagOf(ds, "AUTO_WARN");
        if (has(ds, "USE_KITS"))
            UseBaskets = flagOf(ds, "USE_KITS");
        if (has(ds, "IO_LOOKUP"))
            ShowIONameLookup = flagOf(ds, "IO_LOOKUP");
        // A missing column switches the feature off, so the value of the library opened before
        // does not linger.
        UseConsumable = has(ds, "USE_CONSUMABLE") && flagOf(ds, "USE_CONSUMABLE");
        UseQuantity = has(ds, "USE_QTY") && flagOf(ds, "USE_QTY");
        // IsQuantity follows the main library, while UseQuantity follows the one open now.
        if (mainLib)
            IsQuantity = UseQuantity;
        if (UseQuantity) {
            // A null limit takes the default, but a stored 0 is kept; intOf alone could not tell
            // the two apart.
            ILowQuantity = ds->FieldByName(QStringLiteral("ILOW_QTY"))->IsNull() ? 3 : intOf(ds, "ILOW_QTY");
            CLowQuantity = ds->FieldByName(QStringLiteral("CLOW_QTY"))->IsNull() ? 20 : intOf(ds, "CLOW_QTY");
            DisplayLowQty = flagOf(ds, "LOW_QTY");
        }
        if (has(ds, "LOST_FINE")) {
            LostItemFineField = textOf(ds, "LOST_FINE");
            DamagedItemFineValue = numOf(ds, "DAMAGED_FINE");
        }
        UseMaintenance = has(ds, "USE_MAINT") && flagOf(ds, "USE_MAINT");
        UseCalibration = has(ds, "USE_CALIB") && flagOf(ds, "USE_CALIB");
        if (has(ds, "START_TAB"))
            StartMainTab = intOf(ds, "START_TAB");
        if (has(ds, "TECHNICIAN_BC"))
            Technician_BC = textOf(ds, "TECHNICIAN_BC");
        if (has(ds, "TECHNICIAN2_BC"))
            Technician2_BC = textOf(ds, "TECHNICIAN2_BC");
        if (has(ds, "HIDE_QADD"))
            HideQuickAdd = flagOf(ds, "HIDE_QADD");
        if (has(ds, "HIDE_QEDIT"))
            HideQuickEdit = flagOf(ds, "HIDE_QEDIT");
        ServerUsername = textOf(ds, "SERV_U");
        ServerPass = textOf(ds, "SERV_P");
        ServerAddr = textOf(ds, "SERV_AD");
        ServerPort = textOf(ds, "SERV_PORT");
        ServerOPACURL = textOf(ds, "SERV_OPACURL");
        HintsOn = has(ds, "HINTS_ON") && flagOf(ds, "HINTS_ON");
        UseLocalHelp = has(ds, "LOCAL_HELP") && flagOf(ds, "LOCAL_HELP");
        NoAutoCat = has(ds, "NO_AUTOCAT") && flagOf(ds, "NO_AUTOCAT");
        IONoEdit = has(ds, "IO_NO_EDIT") && flagOf(ds, "IO_NO_EDIT");
        BackupImg = has(ds, "BACKUP_IMG") && flagOf(ds, "BACKUP_IMG");
    }
    // 6. The web-catalogue link: no catalogue is linked, but the row keeps its settings.
    if (ServerAddr.isEmpty()) {
        // Host and port are taken from the link together. When the row has an address, its stored
        // port is used as well, even if that is empty.
        ServerAddr = Link.Host;
        ServerPort = Link.Port.isEmpty() ? QStringLiteral("1930") : Link.Port;
    }
    if (ServerUsername.isEmpty() && !Link.Userid.isEmpty() && !ds->IsEmpty()) {
        // Happens once per library: a link user is configured but the row names none yet. The
        // stored row then has a name, and later loads skip this block.
        ServerUsername = Link.Userid;
        ServerPass = GenPassCloud();
        ds->Edit();
        // left() fits each value to the width its column is given in the ALTER statements above,
        // such as 20 characters for SERV_U.
        ds->FieldByName(QStringLiteral("SERV_U"))->SetAsString(ServerUsername.left(20));
        ds->FieldByName(QStringLiteral("SERV_P"))->SetAsString(ServerPass.left(20));
        ds->FieldByName(QStringLiteral("SERV_AD"))->SetAsString(ServerAddr.left(40));
        ds->FieldByName(QStringLiteral("SERV_PORT"))->SetAsString(ServerPort.left(10));
        ds->FieldByName(QStringLiteral("SERV_OPACURL"))->SetAsString(ServerOPACURL.left(80));
        ds->Post();
        ds->ApplyUpdates(0);
        // Sends ServerUsername and ServerPass, so both members must be set before this call.
        ExecSetUserLink();
    }
    // 7.
    SetMainFields();
    // 8.
    if (ItemBarcodeLength == 0)
        ItemBarcodeLength = 6;
    if (ItemBarcodeField.isEmpty())
        ItemBarcodeField = QStringLiteral("I_BARCODE");
    if (PatronBarcodeLength == 0)
        PatronBarcodeLength = 5;
    if (PatronBarcodeField.isEmpty())
        PatronBarcodeField = QStringLiteral("B_BARCODE");
    // SetMainFields leaves a name empty when the standard schema lacks the column, and the fixed
    // name steps in.
    if (PatronPictureField.isEmpty())
        PatronPictureField = QStringLiteral("PICTURE");
    for (QString *f : {&RuleItemField, &RulePatronField, &FineItemField, &FinePatronField})
        if (f->isEmpty())
            *f = QStringLiteral("TYPE");
    BasketBarcodePrefix = QStringLiteral("K");
    // One less than the item length, after that has its default: 6 gives 5.
    BasketBarcodeLength = ItemBarcodeLength - 1;
}

// Used when the open library has no OPTIONS row. The zero lengths and empty field names set here
// are filled by the defaults at the end of LoadDbOptions, and the cleared server address is
// replaced by the link's.
void TDM::ResetDbOptions()
{
    ItemBarcodePrefix.clear();
    PatronBarcodePrefix.clear();
    ItemBarcodeLength = PatronBarcodeLength = 0;
    ItemBarcodeField.clear();
    PatronBarcodeField.clear();
    IsBarcodeSuffix = false;
    AddIsOn = SearchIsOn = IOIsOn = IsIOSimpleMode = false;
    IOAllow = DefaultDueDatePeriod = MaxItems = FineType = RentalFeeType = PageSize = 0;
    DefaultDueDate = QDate();
    RuleItemField.clear();
    RulePatronField.clear();
    BorrowerDueField.clear();
    FineItemField.clear();
    FinePatronField.clear();
    RentalFeeField.clear();
    FineAmount = MaxFine = RentalFeeAmount = 0;
    SmtpServerAddress.clear();
    SmtpFrom.clear();
    SmtpReply.clear();
    SmtpSignon.clear();
    SmtpUserid.clear();
    SmtpPass.clear();
    SmtpPort = SmtpLoginType = 0;
    SmtpUseSSL = UseFines = UseFutureFines = false;
    ReceiptHeading.clear();
    ReservePeriod = BrowserWidth = LockoutMinutes = CoverImgMode = ScanMode = 0;
    AllowNewItems = AllowNewPatrons = AllowItems = AllowPatrons = false;
    FontLarge = false;
    CoverImgURL.clear();
    CoverImgURL2.clear();
    UserLevel = ulEasy;
    StartScreen = ssMain;
    ExtraItemField.clear();
    ExtraPatronField.clear();
    ShowNotesField = ShowAutoProcessing = DisplayExtra12Fields = AutoWarning = false;
    UseBaskets = true;
    ShowIONameLookup = UseConsumable = UseQuantity = false;
    // The same starting values as in DataModuleCreate, here and for the fine settings below; a
    // change must be made in both places.
    ILowQuantity = 3;
    CLowQuantity = 20;
    DisplayLowQty = true;
    LostItemFineField = QStringLiteral("PRICE");
    DamagedItemFineValue = 0;
    UseMaintenance = UseCalibration = false;
    StartMainTab = 0;
    Technician_BC.clear();
    Technician2_BC.clear();
    HideQuickAdd = HideQuickEdit = false;
    ServerUsername.clear();
    ServerPass.clear();
    ServerAddr.clear();
    ServerPort.clear();
    ServerOPACURL.clear();
    HintsOn = UseLocalHelp = NoAutoCat = IONoEdit = BackupImg = false;
    BackupFolder.clear();
    RestoreFolder.clear();
    AutoBackup = CopyRestore = false;
    Last_IBarcode_Printed.clear();
    Last_PBarcode_Printed.clear();
    Last_IDate_Printed = Last_PDate_Printed = QDate();
}

QString TDM::GenPassCloud()
{
    return ServerMethods1Client()->ExecGenPassCloud();
}

bool TDM::ExecSetUserLink()
{
    return ServerMethods1Client()->ExecSetUserLink(ServerUsername, ServerPass);
}

// The answer is also kept in IsOnLineReservations. ServerUsername must be loaded first, since the
// question is asked for that user.
bool TDM::ExecGetReservationsOn()
{
    IsOnLineReservations = ServerMethods1Client()->ExecGetReservationsOn(ServerUsername);
    return IsOnLineReservations;
}

// An error reported by the server counts as an invalid link, but a lost connection is passed on,
// because it says nothing about the link.
bool TDM::ExecIsUserLinkValid()
{
    try {
        return ServerMethods1Client()->ExecIsUserLinkValid();
    } catch (const ETransportError &) {
        throw;
    } catch (const std::exception &) {
        return false;
    }
}

// ServCDS is opened even after the server has refused the query, and then shows what its provider
// holds. A lost connection leaves it closed.
void TDM::ExecGetUsers(const QString &aQuery)
{
    ServCDS->Close();
    try {
        ServerMethods1Client()->ExecGetUsers(aQuery);
    } catch (const ETransportError &) {
        throw;
    } catch (const std::exception &) {
    }
    ServCDS->Open();
}

bool TDM::ExecUploadOPACHomePage(const QString &pgName)
{
    try {
        ServerMethods1Client()->ExecUploadOPACHomePage(pgName);
    } catch (const ETransportError &) {
        throw;
    } catch (const std::exception &) {
    }
    return false;
}

// Ten characters, each drawn from the 67 in the list. The system generator is used here, not the
// seeded one behind the barcode suffixes.
QString TDM::GenPass()
{
    static const QString chars =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!@#$%");
    QString out;
    for (int i = 0; i < 10; ++i)
        out += chars.at(int(QRandomGenerator::system()->bounded(quint32(chars.size()))));
    return out;
}

// Makes sure that the borrowers standing for maintenance and calibration exist and have a barcode,
// each only when its option is on. Options and field names must be loaded before, and a second
// call changes nothing that is already in place.
void TDM::AddSpecialPatrons()
{
    auto ensure = [this](bool on, const QString &name) {
        if (!on)
            return;
        // The column order matters: Fields(0) is read below as the record number and Fields(1) as
        // the barcode.
        const QString sel = QStringLiteral("SELECT BOR_IDNO, ") + PatronBarcodeField +
                            QStringLiteral(" FROM ") + BORROWERS + QStringLiteral(" WHERE ") +
                            PatronNameField + QStringLiteral("='") + QuoteSQLText(name) + QStringLiteral("'");
        ExecQuery3(sel);
        if (ClientDataSet3->IsEmpty())
            DeleteOrUpdateQuery(QStringLiteral("INSERT INTO ") + BORROWERS + QStringLiteral(" (") +
                                PatronNameField + QStringLiteral(", ") +
                                GetFldName(BORROWERS, QStringLiteral("TYPE")) + QStringLiteral(") VALUES('") +
                                QuoteSQLText(name) + QStringLiteral("', 'SPECIAL')"));
        // Queried again because an inserted row gets its BOR_IDNO on the server, and the barcode
        // is made from that number.
        ExecQuery3(sel);
        ClientDataSet3->First();
        // An existing barcode is kept, as labels may already have been printed with it.
        if (!ClientDataSet3->IsEmpty() && ClientDataSet3->Fields(1)->AsString().isEmpty()) {
            const QString bc = CreatePatronBarcode(ClientDataSet3->Fields(0)->AsInteger());
            // CreatePatronBarcode used another data set; the row is still current here.
            ClientDataSet3->Edit();
            ClientDataSet3->Fields(1)->SetAsString(bc);
            ClientDataSet3->Post();
            ClientDataSet3->ApplyUpdates(0);
        }
        ClientDataSet3->Close();
    };
    ensure(UseMaintenance, MaintenanceName);
    ensure(UseCalibration, CalibrationName);
}
