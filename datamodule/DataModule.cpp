/*
 * Holds the client's session with the library server, together with the data sets and settings
 * that depend on it. DataModuleCreate reads the link file, makes a first server call, which opens
 * the connection and obtains a login, then opens the main library, lists the others and loads the
 * OPTIONS row. SQL that returns rows goes through Fill, which first looks among the rows a
 * TReadAhead scope fetched in one batch; other statements go straight to the server.
 * FSessionLibrary remembers the open library so that a reconnection can select it again.
 * LoadDbOptions brings an older OPTIONS table up to date and then copies the row into fields by
 * walking one table of settings.
 */
#include "DataModule.h"

#include "AboutBox.h"
#include "Clock.h"
#include "Dialogs.h"
#include "FormatSettings.h"
#include "LoanRules.h"
#include "RemoteLogin.h"

#include <QLabel>
#include <QLineEdit>

#include <QCborArray>
#include <QCborValue>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextStream>
#include <algorithm>
#include <variant>

// File names are appended to this without a separator, as with quenlink.ini below, so the value
// must end in a slash. When it is empty, such names are relative to the working directory and
// CacheRoot uses the per-user data folder.
QString AppFolder;
// Put in front of the user name when the connection authenticates: with 'I', the login "anna" is
// sent as "Ianna". FLoggedinId holds the name without it.
QChar ClientKind = QLatin1Char('I');
// Set when the first call to the server fails. DataModuleCreate has then returned early, with no
// library open and no options loaded.
bool ServerLinkFailed = false;
// Filled from the USERFEES column. It is the one entry of optionSettings that lives outside TDM,
// which is why the setting type also admits a plain bool pointer.
bool UseFutureFines = false;

// These names are joined into SQL text as they stand, without quotes, so each must be a valid
// plain identifier.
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

QString DateToSQLText(const QDate &date)
{
    // The month is left without a leading zero while day and year are padded: 5 March 2024 gives
    // "3/05/2024". An invalid date gives "0/00/0000" rather than empty text, so callers must test
    // for one beforehand.
    return QStringLiteral("%1/%2/%3")
        .arg(date.month())
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.year(), 4, 10, QLatin1Char('0'));
}

QString TimeToHHMM(const QTime &time)
{
    // Seconds are dropped, not rounded: 09:05:59 gives "09:05".
    return QStringLiteral("%1:%2")
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'));
}

void QuoteReservedFieldName(QString &name)
{
    // The comparison is exact, so only the upper-case names are quoted. A name that already has
    // its quotes no longer matches, and a second call leaves it alone.
    if (name == QLatin1String("VALUE") || name == QLatin1String("DATE"))
        name = QLatin1Char('"') + name + QLatin1Char('"');
}

void AddTrailingBackslash(QString &path)
{
    // An empty path stays empty; adding a slash would turn it into the root directory.
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
}

int StrToIntOrZero(const QString &text)
{
    bool ok = false;
    // Blanks at the ends are ignored. Empty text, "3.5", "12a" and numbers too large for an int
    // all give 0, so the caller can't tell these from a real 0.
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

// Turns a short date format into one with two-digit days and months and a four-digit year, keeping
// the order and the separator: "d.M.yy" becomes "dd.MM.yyyy". A format that isn't three plain runs
// of d, m or y comes back unchanged. A widened format gives itself again, so repeated calls do no
// harm.
QString WidenShortDateFormat(const QString &format)
{
    // The separator is the first character that is not a date letter.
    QChar sep = QLatin1Char('/');
    for (QChar c : format)
        if (!c.isLetter()) {
            sep = c;
            break;
        }
    const QStringList parts = format.toLower().split(sep, Qt::SkipEmptyParts);
    if (parts.size() != 3)
        return format;
    // Gives the letter a part consists of, or a null character when letters are mixed. The null
    // character reaches the default case below, which gives up and returns the original format; "
    // mm" from a format with blanks after its separators ends that way.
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

// Reads name=value lines. A file that can't be opened leaves the structure's own defaults in
// force, and so does an absent or empty Host or Port. Once the file is open, UseTls and CaFile are
// set whatever it holds: a missing UseTls means off and a missing CaFile means empty.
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
    // The first line with the name wins. Only the first '=' divides the line, so a value may
    // contain more of them; a line starting with '=' has no name and is skipped.
    auto value = [&](const QString &name) -> QString {
        for (const QString &l : lines) {
            const int eq = l.indexOf(QLatin1Char('='));
            if (eq > 0 && l.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return l.mid(eq + 1).trimmed();
        }
        return {};
    };
    // Host and Port count only in a file of at least three lines, and Userid only in one of at
    // least four. Blank lines count too. With two lines, "Host=a" and "Port=1", both settings keep
    // their defaults.
    if (lines.size() > 2) {
        if (const QString h = value(QStringLiteral("Host")); !h.isEmpty())
            s.Host = h;
        if (const QString p = value(QStringLiteral("Port")); !p.isEmpty())
            s.Port = p;
    }
    if (lines.size() > 3)
        s.Userid = value(QStringLiteral("Userid"));
    const QString tls = value(QStringLiteral("UseTls"));
    s.UseTls = tls == QLatin1String("1") || tls.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
               tls.compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0;
    s.CaFile = value(QStringLiteral("CaFile"));
    return s;
}

QString CacheRoot()
{
    QString base = AppFolder;
    // A program folder the user can't write to, as is common for installed programs, sends the
    // cache to the per-user data folder instead.
    if (base.isEmpty() || !QFileInfo(base).isWritable())
        base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    AddTrailingBackslash(base);
    return base + QStringLiteral("cl_temp/");
}

// ---------------------------------------------------------------------------
// Start-up

TDM::TDM(QObject *parent) : QObject(parent)
{
    DM = this;
    // Both callbacks capture this object, so the context must not outlive it; the destructor
    // replaces it with an empty one.
    SetLayoutContext({[this] { return IsQuantity; }, [this] { return LibraryDataFolder(); }});
    SQLConnection1 = new TSQLConnection(this);
    // The hooks must be in place before the first Open: the first supplies host and login, and the
    // second selects the library again after a reconnection.
    SQLConnection1->BeforeConnect = [this](TSQLConnection &c) { SQLConnection1BeforeConnect(c); };
    SQLConnection1->AfterConnect = [this](TSQLConnection &c) { SQLConnection1AfterConnect(c); };
    // Addresses of the member pointers, so that one loop can create the sets and store them. They
    // are children of this module, which Qt deletes with it.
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
    // Releases the side link and the method client, which was built on SQLConnection1, while that
    // connection still exists; as a child object it is deleted later, by the QObject destructor.
    DataModuleDestroy();
    delete LoanRulesList;
    delete FineRulesList;
    // A module created later has taken over DM and the layout context, and both must then stay as
    // they are.
    if (DM == this) {
        DM = nullptr;
        SetLayoutContext({});
    }
}

void TDM::statusText(const QString &s)
{
    if (AboutBox)
        AboutBox->StatLabel->setText(s);
    // Start-up blocks this thread in server calls, so without this the new text would not be
    // painted. Other pending events run here as well, so the caller's state must be fit for them.
    QCoreApplication::processEvents();
}

// Start-up, in an order that matters: settings get start values, the link file is read, the server
// is tried, the main library is opened, and only then are options, field names and the library
// list loaded. Dialogs and event processing happen on the way.
void TDM::DataModuleCreate()
{
    IsOnLineReservations = false;
    FormatSettings().ShortDateFormat = WidenShortDateFormat(FormatSettings().ShortDateFormat);
    // Start values of the settings the OPTIONS row may not hold.
    LostItemFineField = QStringLiteral("PRICE");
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
    FInstanceOwner = true;
    // The rule lists are kept if this runs a second time; the destructor frees them.
    if (!LoanRulesList)
        LoanRulesList = new TLoanRuleList(this);
    if (!FineRulesList)
        FineRulesList = new TFineRuleList(this);
    FLibDataFolder = CacheRoot() + QStringLiteral("db/");
    CreateDataDirs();
    // Must come before the first use of ServerMethods1Client, because opening the connection
    // copies these settings into it.
    Link = ReadLinkSettings(AppFolder + QStringLiteral("quenlink.ini"));
    // The provider is the server-side object a set fetches its rows from, so it has to match the
    // command used to fill it: TmpClientDataSet goes with ExecSQLTmp and BlankClientDataSet with
    // ExecSQLBlank. FetchMany sends the name along with each statement.
    ClientDataSet1->SetProviderName(QStringLiteral("DataSetProvider1"));
    ClientDataSet2->SetProviderName(QStringLiteral("DataSetProvider1"));
    for (TClientDataSet *ds :
         {ClientDataSet3, ClientDataSet4, ClientDataSet5, ClientDataSet6, ClientDataSet7, ClientDataSet8,
          ClientDataSet9, ClientDataSet10, ClientDataSet11, TmpClientDataSet2})
        ds->SetProviderName(QStringLiteral("DataSetProvider1"));
    TmpClientDataSet->SetProviderName(QStringLiteral("TmpDataSetProvider"));
    BlankClientDataSet->SetProviderName(QStringLiteral("BlankDataSetProvider"));
    ServCDS->SetProviderName(QStringLiteral("DataSetProviderUsers"));
    // A server that does not answer ends the start-up here.
    try {
        // The first call creates the method client and opens the connection, so the login dialog
        // appears here. A refused login is reported like an unreachable host if it surfaces as an
        // exception.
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
    QCoreApplication::processEvents();
    if (AboutBox)
        AboutBox->ShowStatus();
    QCoreApplication::processEvents();
    for (QStringList *l :
         {&BorFieldList,      &BorNewFieldList,   &BorOldFieldList,    &FinesFieldList, &LibFieldList,
          &LibNewFieldList,   &LibLostFieldList,  &LibCopiesFieldList, &LoanFieldList,  &OldLoansFieldList,
          &ResFieldList,      &MainCaliFieldList, &BorFldLst,          &BorNewFldLst,   &BorOldFldLst,
          &FinesFldLst,       &LibFldLst,         &LibNewFldLst,       &LibLostFldLst,  &LibCopiesFldLst,
          &LoanFldLst,        &OldLoansFldLst,    &ResFldLst,          &MainCaliFldLst, &DueDateValueList,
          &MaxItemsValueList, &FineValueList,     &RentalFeeValueList, &LoanFieldMap})
        l->clear();
    AdminSkin.clear();
    AddSkin.clear();
    SearchSkin.clear();
    CheckIOSkin.clear();
    // Accepts all three line-end styles. Dropping the empty parts keeps a final line break from
    // adding a nameless skin.
    SkinLst = ServerMethods1Client()->GetSkinList().split(QRegularExpression(QStringLiteral("\r\n|\r|\n")),
                                                          Qt::SkipEmptyParts);
    CreateDropdownLists();
    statusText(QStringLiteral("Downloading Options..."));
    // This is the file that BuildLibraryList puts at index 0 of LibDbList. The options and lists
    // below are read from the library opened here.
    openServerLibrary(QStringLiteral("db.fdb"));
    LoadOptions();
    statusText(QStringLiteral("Initializing Databases..."));
    {
        QString blank, db;
        // One call returns two texts: the field names of the blank template and those of the open
        // library.
        ServerMethods1Client()->GetTableFieldNames(blank, db);
        LoadBlankDbFields(blank);
        LoadFields1(db);
    }
    BuildLibraryList();
    statusText(QStringLiteral("Finalizing Initialization..."));
    // SelectedLibNdx is still -1 here, which LoadDbOptions counts as the main library, so the
    // logins are loaded too.
    LoadDbOptions();
    ClientDataSet3->Close();
    if (!LibNameList.isEmpty())
        SelectedLibNdx = 0;
    UICreateTable();
}

// Fills LibNameList and LibDbList in parallel, with the main library fixed at index 0 whatever the
// order of the rows. Rows ("Annex", "annex.fdb") and ("Central", "db.fdb") give the names Central,
// Annex. ClientDataSet3 is left open on the DBS table.
void TDM::BuildLibraryList()
{
    LibDbList.clear();
    LibNameList.clear();
    SelectedLibNdx = -1;
    ClientDataSet3->Close();
    ExecQuery3(QStringLiteral("SELECT * FROM ") + DBS);
    // "Main" is a placeholder, replaced when the table has a row for db.fdb.
    LibNameList << QStringLiteral("Main");
    LibDbList << QStringLiteral("db.fdb");
    bool mainHasRow = false;
    for (ClientDataSet3->First(); !ClientDataSet3->Eof(); ClientDataSet3->Next()) {
        const QString file = ClientDataSet3->FieldByName(QStringLiteral("DB_FILE"))->AsString();
        const QString name = ClientDataSet3->FieldByName(QStringLiteral("DB_NAME"))->AsString();
        // A file already listed is passed over without regard to case, so two rows for one file
        // give one entry, under the name of the first. The main file is in the list from the start
        // and is not added twice.
        if (!LibDbList.contains(file, Qt::CaseInsensitive)) {
            LibNameList << name;
            LibDbList << file;
        }
        if (file == QLatin1String("db.fdb")) {
            mainHasRow = true;
            LibNameList[0] = name;
        }
    }
    // Gives the main library a row of its own under the placeholder name. Post changes the local
    // set; ApplyUpdates sends the row to the server.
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
    // Resetting an empty pointer does nothing, so the destructor can call this again after an
    // explicit call.
    FSideLink.reset();
    FServerMethods1Client.reset();
}

// Runs ahead of each connect, so a change in Link takes effect at the next connection, not on an
// open one.
void TDM::SQLConnection1BeforeConnect(TSQLConnection &c)
{
    c.HostName = Link.Host;
    c.Port = Link.Port;
    c.UniqueId = Link.Userid;
    c.UseTls = Link.UseTls;
    c.CaFile = Link.CaFile;
    // With a login already known, a reconnection in the middle of work goes through without a
    // dialog.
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

void TDM::SQLConnection1AfterConnect(TSQLConnection &)
{
    // On the very first connect the client object doesn't exist yet, since ServerMethods1Client
    // creates it after Open.
    if (FSessionLibrary.isEmpty() || !FServerMethods1Client)
        return; // the first session of the run: start-up chooses the library
    bool reopened = false;
    try {
        // A reconnection is a new session on the server, so the library has to be selected again
        // before any statement runs. A refusal by the server counts as not reopened; a transport
        // error passes through to the caller.
        reopened = FServerMethods1Client->SetLibraryDB(FSessionLibrary);
    } catch (const EServerError &) {
    }
    // Going on would run the caller's next statement without the library it was written for, so
    // the connect fails instead.
    if (!reopened)
        throw ETransportError(QStringLiteral("The library ") + FSessionLibrary +
                              QStringLiteral(" could not be opened again after the connection was lost."));
}

bool TDM::openServerLibrary(const QString &file)
{
    CloseSideLink(); // it holds the library it has open
    // On refusal FSessionLibrary keeps the earlier name, and a later reconnection goes back to
    // that library. The side link stays closed until the next CountBeside.
    if (!ServerMethods1Client()->SetLibraryDB(file))
        return false;
    FSessionLibrary = file;
    return true;
}

void TDM::CloseAllConnections()
{
    // The method client and FSessionLibrary are kept, so a later connect selects the same library
    // again.
    CloseSideLink();
    SQLConnection1->Close();
}

// Creates the client on first use and opens the connection if needed. If Open throws, no client is
// stored and the next call tries again. Once the client exists, the connection is not checked
// here. The returned pointer belongs to this module and is void after DataModuleDestroy.
TServerMethods1Client *TDM::ServerMethods1Client()
{
    if (!FServerMethods1Client) {
        if (!SQLConnection1->Connected())
            SQLConnection1->Open();
        FServerMethods1Client = std::make_unique<TServerMethods1Client>(SQLConnection1, FInstanceOwner);
    }
    return FServerMethods1Client.get();
}

// Starts a count on a connection of its own, so the main one stays free, and hands back a future
// for the result.
std::future<qint64> TDM::CountBeside(const QString &select)
{
    if (!FSideLink)
        FSideLink = std::make_unique<TSideLink>();
    TSideLink::Target t;
    t.host = Link.Host;
    t.port = Link.Port;
    t.uniqueId = Link.Userid;
    t.useTls = Link.UseTls;
    t.caFile = Link.CaFile;
    // Taken from the main connection, where the login dialog's answer was stored with the
    // ClientKind prefix. The main connection must therefore have been set up first; the side link
    // shows no dialog.
    t.user = SQLConnection1->DSAuthenticationUser;
    t.password = SQLConnection1->DSAuthenticationPassword;
    t.connectTimeoutSec = SQLConnection1->ConnectTimeoutSec;
    t.readTimeoutSec = SQLConnection1->ReadTimeoutSec;
    t.library = FSessionLibrary;
    return FSideLink->Count(t, select);
}

void TDM::CloseSideLink()
{
    // The object itself stays, so the next count can use it again.
    if (FSideLink)
        FSideLink->Close();
}

// ---------------------------------------------------------------------------
// Query layer

namespace {
// Values compare by their text: the server takes each as text.
QString readAheadKey(const TClientDataSet *ds, const char *command, const QString &sql,
                     const QVariantList &args)
{
    // The address of the data set is part of the key: the same SQL meant for two sets gives two
    // entries, and each is used by its own set.
    QString key =
        QString::number(quintptr(ds)) + QLatin1Char('\n') + QLatin1String(command) + QLatin1Char('\n') + sql;
    // A null and an empty text must not share a key, so a null adds the mark 1 and a value adds
    // the mark 2 before its text. An empty string thus ends in mark 2 with nothing after it.
    for (const QVariant &a : args)
        key += !a.isValid() || a.isNull()       ? QStringLiteral("\n\x01")
               : a.typeId() == QMetaType::QDate ? QStringLiteral("\n\x02") + a.toDate().toString(Qt::ISODate)
                                                : QStringLiteral("\n\x02") + a.toString();
    return key;
}
} // namespace

bool TDM::IsRef(const QVariant &v)
{
    // A TFillRef argument stands for a value that an earlier statement of the same batch will
    // produce.
    return v.userType() == qMetaTypeId<TFillRef>();
}

// The way the ExecQuery family and GetRecordCount get their rows. The set is opened from a packet
// read ahead when command, SQL and arguments all match; otherwise the server is asked.
void TDM::Fill(TClientDataSet *ds, const char *command, const QString &q, const QVariantList &args)
{
    // Clears an index left from the set's previous use, so that it isn't applied to the new rows.
    ds->SetIndexName(QString());
    if (!FReadAhead.isEmpty()) {
        const auto it = FReadAhead.find(readAheadKey(ds, command, q, args));
        if (it != FReadAhead.end()) {
            // The packet is moved out before erase makes the iterator invalid. An entry serves one
            // fill: repeating the same query goes to the server and sees changes made since.
            wire::Packet p = std::move(it.value());
            FReadAhead.erase(it);
            ds->OpenPacket(std::move(p));
            return;
        }
    }
    ServerMethods1Client(); // connects, as every call does
    ds->OpenFor(QLatin1String(command), q, args);
}

void TDM::KeepReadAhead(const TFill &f, wire::Packet &&rows)
{
    // Outside a scope nothing would clear the entry, and a much later fill could be given stale
    // rows. A packet already held under the same key is replaced.
    if (FReadAheadScopes > 0)
        FReadAhead.insert(readAheadKey(f.ds, f.command, f.sql, f.args), std::move(rows));
}

// Looks up a column, ignoring case, in the first or last row of an earlier result. No rows or no
// such column gives an invalid value, which readAheadKey treats as null. The index r.fill must lie
// within got.
QVariant TDM::RefValue(const std::vector<wire::Packet> &got, const TFillRef &r)
{
    const wire::Packet &p = got[size_t(r.fill)];
    for (qsizetype c = 0; c < p.fields.size() && !p.rows.empty(); ++c)
        if (p.fields[c].name.compare(r.column, Qt::CaseInsensitive) == 0)
            return (r.last ? p.rows.back() : p.rows.front()).at(c);
    return {};
}

// Sends several statements in one round trip and returns their packets in the same order. It
// stores nothing; TReadAhead does that.
std::vector<wire::Packet> TDM::FetchMany(const QList<TFill> &fills)
{
    // The parameter layout is the same for the whole batch: provider, command and SQL per fill,
    // plus an argument packet if any fill has arguments. Three fills without arguments make 9
    // parameters; if one of them has some, all three carry a packet, empty or not, and there are
    // 12.
    bool withArgs = false;
    for (const TFill &f : fills)
        withArgs = withArgs || !f.args.isEmpty();
    QList<wire::Param> params;
    for (const TFill &f : fills) {
        params << wire::Param::str(f.ds->ProviderName()) << wire::Param::str(QLatin1String(f.command))
               << wire::Param::str(f.sql);
        if (!withArgs)
            continue;
        QCborArray a;
        for (const QVariant &v : f.args) {
            if (!IsRef(v)) {
                a.append(wire::encodeStatementValue(v));
                continue;
            }
            // The server puts in the value itself. A reference to column ID of the first statement
            // is sent as {"ref": [0, "ID"]}, with a third element, true, when the last row is
            // wanted. The map tells it apart from an ordinary value.
            const TFillRef r = v.value<TFillRef>();
            QCborArray ref{r.fill, r.column};
            if (r.last)
                ref.append(true);
            QCborMap m;
            m.insert(QStringLiteral("ref"), ref);
            a.append(m);
        }
        QCborMap m;
        m.insert(QStringLiteral("a"), a);
        params << wire::Param::packet(m);
    }
    ServerMethods1Client(); // connects, as every call does
    wire::Param result;
    SQLConnection1->call(QStringLiteral("Provider.FetchMany"), params, &result);
    const QCborArray packets = QCborValue::fromCbor(result.toBytes()).toArray();
    // Results are matched to fills by position alone, so a different count can't be used. An
    // answer that isn't a CBOR array is read as an empty one and also ends here.
    if (packets.size() != fills.size())
        throw EDatabaseError(
            QStringLiteral("The server sent %1 lists for %2.").arg(packets.size()).arg(fills.size()));
    std::vector<wire::Packet> got;
    for (const QCborValue &p : packets) {
        // A damaged packet is reported as the same exception type as a wrong count, so callers
        // need not know the wire format's own.
        try {
            got.push_back(wire::decodePacket(p.toByteArray()));
        } catch (const wire::MalformedData &e) {
            throw EDatabaseError(QString::fromUtf8(e.what()));
        }
    }
    return got;
}

TDM::TReadAhead::TReadAhead(TDM &dm, const QList<TFill> &fills) : FDm(dm)
{
    // What is sent: the fills not read yet, each once; a fill that follows
    // another not sent is left to its own fill.
    QList<int> sent; // index in fills of each statement sent
    // Maps an index in fills to the position in the batch; -1 means not sent.
    QList<int> sentAt(fills.size(), -1);
    QStringList plainKeys; // of the fills sent without a reference
    for (int i = 0; i < fills.size(); ++i) {
        const TFill &f = fills[i];
        // A fill can be sent when it has SQL and each reference points to an earlier fill that is
        // itself sent. If fill 1 is skipped because its rows are already held, fill 2, which
        // refers to it, is skipped as well.
        bool refs = false, usable = !f.sql.isEmpty();
        for (const QVariant &a : f.args)
            if (IsRef(a)) {
                refs = true;
                const int k = a.value<TFillRef>().fill;
                usable = usable && k >= 0 && k < i && sentAt[k] >= 0;
            }
        if (!usable)
            continue;
        // Duplicates can be recognised only without references, because the key needs the real
        // values, which aren't known before the server answers.
        if (!refs) {
            const QString key = readAheadKey(f.ds, f.command, f.sql, f.args);
            if (plainKeys.contains(key) || FDm.FReadAhead.contains(key))
                continue;
            plainKeys << key;
        }
        sentAt[i] = int(sent.size());
        sent << i;
    }
    // One statement is read by its own fill. The scope counts only once all
    // is read: a failed read leaves nothing behind.
    QHash<QString, wire::Packet> read;
    if (sent.size() >= 2) {
        QList<TFill> toSend;
        for (const int i : sent) {
            TFill f = fills[i];
            for (QVariant &a : f.args)
                if (IsRef(a)) {
                    TFillRef r = a.value<TFillRef>();
                    // The server numbers the statements it receives, not those of the caller's
                    // list. If fills 0, 2 and 3 are sent and 3 refers to 2, the reference becomes
                    // 1.
                    r.fill = sentAt[r.fill];
                    a = QVariant::fromValue(r);
                }
            toSend << f;
        }
        std::vector<wire::Packet> got = FDm.FetchMany(toSend);
        // All keys are worked out before any packet is moved, since RefValue still reads rows out
        // of got.
        QStringList keys;
        for (const TFill &f : toSend) {
            // A reference becomes the value the server used.
            QVariantList args = f.args;
            for (QVariant &a : args)
                if (IsRef(a))
                    a = RefValue(got, a.value<TFillRef>());
            keys << readAheadKey(f.ds, f.command, f.sql, args);
        }
        // If two fills with references turn out to have the same values, they share a key and the
        // later packet replaces the earlier.
        for (qsizetype j = 0; j < sent.size(); ++j)
            read.insert(keys[j], std::move(got[size_t(j)]));
    }
    // Nothing before this point changes the module's read-ahead state. If the fetch throws, the
    // destructor doesn't run, and the count must not have been raised.
    ++FDm.FReadAheadScopes;
    for (auto it = read.begin(); it != read.end(); ++it)
        FDm.FReadAhead.insert(it.key(), std::move(it.value()));
}

TDM::TReadAhead::~TReadAhead()
{
    // Scopes may be nested. Unused packets stay available until the last open scope ends, then go,
    // so they can't serve later fills.
    if (--FDm.FReadAheadScopes == 0)
        FDm.FReadAhead.clear();
}

// The numbered variants differ only in the set they fill. Each call replaces that set's rows, so
// code that loops over one result must run its inner queries on another set.
void TDM::ExecQuery(const QString &aQuery)
{
    fill(ClientDataSet1, "ExecSQL", aQuery);
}
void TDM::ExecQuery3(const QString &aQuery)
{
    fill(ClientDataSet3, "ExecSQL", aQuery);
}
void TDM::ExecQuery4(const QString &aQuery)
{
    fill(ClientDataSet4, "ExecSQL", aQuery);
}
void TDM::ExecQuery5(const QString &aQuery)
{
    fill(ClientDataSet5, "ExecSQL", aQuery);
}
void TDM::ExecQuery6(const QString &aQuery)
{
    fill(ClientDataSet6, "ExecSQL", aQuery);
}
void TDM::ExecQuery7(const QString &aQuery)
{
    fill(ClientDataSet7, "ExecSQL", aQuery);
}
void TDM::ExecQuery8(const QString &aQuery)
{
    fill(ClientDataSet8, "ExecSQL", aQuery);
}
void TDM::ExecQuery9(const QString &aQuery)
{
    fill(ClientDataSet9, "ExecSQL", aQuery);
}
void TDM::ExecQuery10(const QString &aQuery)
{
    fill(ClientDataSet10, "ExecSQL", aQuery);
}
void TDM::ExecQuery11(const QString &aQuery)
{
    fill(ClientDataSet11, "ExecSQL", aQuery);
}
// Uses the separate Tmp command and provider. GetRecordCount fills the same set, so rows fetched
// here don't survive a count.
void TDM::ExecQueryTmp(const QString &aQuery)
{
    fill(TmpClientDataSet, "ExecSQLTmp", aQuery);
}
// Unlike ExecQueryTmp, this goes through the ordinary ExecSQL command and DataSetProvider1.
void TDM::ExecQueryTmp2(const QString &aQuery)
{
    fill(TmpClientDataSet2, "ExecSQL", aQuery);
}
// The Blank command runs on the blank template rather than on the open library.
void TDM::ExecQueryBlank(const QString &aQuery)
{
    fill(BlankClientDataSet, "ExecSQLBlank", aQuery);
}

void TDM::ExecQueryReadOnly(TClientDataSet *ds, const QString &aQuery)
{
    // The server keeps read-only statements on a provider of their own: the
    // set reads from it for this fill, whatever provider it is bound to.
    const QString provider = ds->ProviderName();
    ds->SetProviderName(QStringLiteral("DataSetProviderReadOnly"));
    // The former provider has to come back on failure too; otherwise later ordinary fills of this
    // set would ask the read-only provider.
    try {
        fill(ds, "ExecSQLReadOnly", aQuery);
    } catch (...) {
        ds->SetProviderName(provider);
        throw;
    }
    ds->SetProviderName(provider);
}

// Counts the rows of a query by wrapping it, so "SELECT ID FROM LOAN" becomes "SELECT COUNT(*)
// FROM (SELECT ID FROM LOAN)". The query must be valid as a subquery, without a closing semicolon.
// Empty SQL or a result that isn't a number gives 0; errors from the server are passed on. The
// rows of TmpClientDataSet are replaced.
int TDM::GetRecordCount(const QString &aQuery, const QVariantList &args)
{
    if (aQuery.isEmpty())
        return 0;
    Fill(TmpClientDataSet, "ExecSQLTmp",
         QStringLiteral("SELECT COUNT(*) FROM (") + aQuery + QStringLiteral(")"), args);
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

int TDM::PruneLog(const QDate &cutOff)
{
    return ServerMethods1Client()->ExecPruneLog(cutOff);
}

void TDM::AddToLog(const QString &aOperation, const QString &aTableName, const QString &aNotes)
{
    // ExecAddToLog escapes the operation and table name but inserts the notes as given, so they
    // are escaped here. Code that calls ExecAddToLog directly has to pass notes already escaped.
    ExecAddToLog(aOperation, aTableName, QuoteSQLText(aNotes));
}

void TDM::ExecAddToLog(const QString &aOperation, const QString &aTableName, const QString &aNotes)
{
    // The time comes from this client, in hours and minutes. The statement names no date column
    // and leaves PCNAME and IPADDRESS empty.
    const QString time = TimeToHHMM(Clock::time());
    DeleteOrUpdateQuery(
        QStringLiteral("INSERT INTO ") + LOG +
        QStringLiteral(" (TIME_ADDED, PCNAME, IPADDRESS, OPERATION, TABLE_NAME, NOTES) VALUES ('") +
        QuoteSQLText(time) + QStringLiteral("', '', '', '") + QuoteSQLText(aOperation) +
        QStringLiteral("', '") + QuoteSQLText(aTableName) + QStringLiteral("', '") + aNotes +
        QStringLiteral("')"));
}

// Adds a row to the QTY table. Empty arguments are left out of the column list, so the database
// applies its default or NULL instead of an empty text. With id 12 and qty 5 alone, the columns
// are ID, QTY and TR_DATE. ID is written even when empty.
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
        // Each set is closed in its own try block, so one that fails doesn't leave those after it
        // open.
        try {
            ds->Close();
        } catch (...) {
        }
    }
}

void TDM::SetSchemaToTables2()
{
    // The open rows belong to the schema in force before. The set is closed, the server switched,
    // and the set opened again to fetch under the new one. ResetSchemaToNormal2 undoes this in the
    // same three steps.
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
    // Switches the server without touching any data set; sets that are open keep their rows until
    // they are reopened.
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

void TDM::RemoveOrderByFromSQL(QString &s)
{
    s = WithoutOrderBy(s);
}

void TDM::RemoveSelectFromSQL(QString &s)
{
    // Cuts from SELECT up to the blank before FROM. In "SELECT A, B FROM T", i is 0 and f is 12,
    // so 11 characters go and " FROM T" remains. Clauses inside parentheses don't count. If either
    // word is missing, f is -1 and the text stays unchanged.
    const qsizetype i = FindTopLevelClause(s, QStringLiteral("SELECT"));
    const qsizetype f = i < 0 ? -1 : FindTopLevelClause(s, QStringLiteral("FROM"), i);
    if (f > i)
        s.remove(i, f - 1 - i); // keeps the blank before FROM
}

QString TDM::GetOrderByFieldFromSQL(const QString &s)
{
    QStringList fields;
    // Keeps the first word of each term, which drops ASC and DESC: "name desc, b.id" gives "NAME;
    // B.ID". Without an ORDER BY list the result is empty.
    for (const QString &term : OrderByList(s).split(QLatin1Char(','), Qt::SkipEmptyParts))
        fields << term.simplified().section(QLatin1Char(' '), 0, 0);
    return fields.join(QStringLiteral("; ")).toUpper();
}

// ---------------------------------------------------------------------------
// OPTIONS row

namespace {

bool has(TClientDataSet *ds, const char *col)
{
    return ds->FindField(QLatin1String(col)) != nullptr;
}

// When a setting is read from its column.
enum class TWhen {
    Always,       // the column is part of every library
    MainLibrary,  // logins: only while the main library is open; a missing row keeps them
    IfPresent,    // only when the row has the column; otherwise the start value
    KeepIfAbsent, // only when the row has the guard column; otherwise the field keeps its value
    IfNotEmpty,   // only when the column holds something
    WithQuantity, // only while quantities are in use; an empty number gives the start value
};

using TSettingField = std::variant<QString TDM::*, int TDM::*, double TDM::*, QDate TDM::*, bool TDM::*,
                                   TUserLevel TDM::*, TStartScreen TDM::*, bool *>;

// One column of the OPTIONS row and the setting it feeds. Texts, numbers and
// dates are read as they are (NULL gives empty, 0 or no date); a Boolean is
// true only for "Y", or with OneIsTrue for the integer 1; the two enums are
// bounded by their last value.
struct TOptionSetting {
    // The type of the member behind field decides how the column is converted, so a new setting
    // normally needs just a line in the table below.
    const char *column;
    TSettingField field;
    TWhen when = TWhen::Always;
    QVariant start = {};         // the value with no row, when not empty, 0 or false
    const char *guard = nullptr; // KeepIfAbsent: the column whose presence counts
    bool oneIsTrue = false;
};

// These two overloads let the visitors below treat a TDM member and a global variable alike.
template <class T> T &fieldOf(TDM &dm, T TDM::*f)
{
    return dm.*f;
}
template <class T> T &fieldOf(TDM &, T *f)
{
    return *f;
}

// Read from top to bottom, and the order matters in one place: USE_QTY must stand before the
// WithQuantity entries, which test the value it has just set. An entry without a condition needs
// its column in the row. SERV_U and its companions can be unconditional because optionsUpgrades
// adds them first.
const TOptionSetting optionSettings[] = {
    {"ADMIN_ID", &TDM::Adminid, TWhen::MainLibrary},
    {"ADMIN_PASS", &TDM::AdminPass, TWhen::MainLibrary},
    {"ADD_ID", &TDM::Addid, TWhen::MainLibrary},
    {"ADD_PASS", &TDM::AddPass, TWhen::MainLibrary},
    {"SEARCH_ID", &TDM::Searchid, TWhen::MainLibrary},
    {"SEARCH_PASS", &TDM::SearchPass, TWhen::MainLibrary},
    {"IO_ID", &TDM::IOid, TWhen::MainLibrary},
    {"IO_PASS", &TDM::IOPass, TWhen::MainLibrary},
    {"BC_PREFIX_LIB", &TDM::ItemBarcodePrefix},
    {"BC_LENGTH_LIB", &TDM::ItemBarcodeLength},
    {"BC_FIELD_LIB", &TDM::ItemBarcodeField},
    {"BC_PREFIX_BOR", &TDM::PatronBarcodePrefix},
    {"BC_LENGTH_BOR", &TDM::PatronBarcodeLength},
    {"BC_FIELD_BOR", &TDM::PatronBarcodeField},
    {"BC_IS_SUFFIX", &TDM::IsBarcodeSuffix},
    {"ADD_ON", &TDM::AddIsOn},
    {"SEARCH_ON", &TDM::SearchIsOn},
    {"IO_ON", &TDM::IOIsOn},
    {"IO_SIMPLE_MODE", &TDM::IsIOSimpleMode},
    {"IO_ALLOW", &TDM::IOAllow},
    {"DEF_DD_PERIOD", &TDM::DefaultDueDatePeriod},
    {"DEF_DUE_DATE", &TDM::DefaultDueDate, TWhen::IfPresent},
    {"RULE_I_FIELD", &TDM::RuleItemField},
    {"MAX_ITEMS", &TDM::MaxItems},
    {"RULE_P_FIELD", &TDM::RulePatronField},
    {"DUE_FIELD", &TDM::BorrowerDueField},
    {"FINE_AMOUNT", &TDM::FineAmount},
    {"FINE_TYPE", &TDM::FineType},
    {"MAX_FINE", &TDM::MaxFine},
    {"FINE_I_FIELD", &TDM::FineItemField},
    {"FINE_P_FIELD", &TDM::FinePatronField},
    {"RFEE_AMOUNT", &TDM::RentalFeeAmount},
    {"RFEE_TYPE", &TDM::RentalFeeType},
    {"RFEE_FIELD", &TDM::RentalFeeField},
    {"PAGE_SIZE", &TDM::PageSize},
    {"SMTPSERVER", &TDM::SmtpServerAddress},
    {"SMTPPORT", &TDM::SmtpPort},
    {"SMTPFROM", &TDM::SmtpFrom},
    {"SMTPREPLY", &TDM::SmtpReply},
    {"SMTPSIGNON", &TDM::SmtpSignon},
    {"SMTPUSERID", &TDM::SmtpUserid},
    {"SMTPPASS", &TDM::SmtpPass},
    {"SMTPTYPE", &TDM::SmtpLoginType},
    {"SMTPUSESSL", &TDM::SmtpUseSSL},
    {"USEFINES", &TDM::UseFines},
    {"USERFEES", &UseFutureFines},
    {"IORECEIPT", &TDM::ReceiptHeading},
    {"RES_PERIOD", &TDM::ReservePeriod},
    {"BROWSER_WIDTH", &TDM::BrowserWidth},
    {"BACKUP_DIR", &TDM::BackupFolder, TWhen::IfNotEmpty},
    {"RESTORE_DIR", &TDM::RestoreFolder, TWhen::IfNotEmpty},
    {"AUTOBACKUP", &TDM::AutoBackup, TWhen::IfNotEmpty},
    {"COPYRESTORE", &TDM::CopyRestore},
    {"LAST_IBC_PRINTED", &TDM::Last_IBarcode_Printed},
    {"LAST_PBC_PRINTED", &TDM::Last_PBarcode_Printed},
    {"LAST_IDATE_PRINTED", &TDM::Last_IDate_Printed},
    {"LAST_PDATE_PRINTED", &TDM::Last_PDate_Printed},
    {"ALLOW_NEW_IT", &TDM::AllowNewItems},
    {"ALLOW_NEW_B", &TDM::AllowNewPatrons},
    {"ALLOW_IT", &TDM::AllowItems},
    {"ALLOW_B", &TDM::AllowPatrons},
    {"LOCKOUT_MIN", &TDM::LockoutMinutes},
    {"IS_LARGE_FONT", &TDM::FontLarge, TWhen::Always, {}, nullptr, true},
    {"COVIMG_MODE", &TDM::CoverImgMode},
    {"COVIMG_URL", &TDM::CoverImgURL},
    {"COVIMG_URL2", &TDM::CoverImgURL2},
    {"USER_LEVEL", &TDM::UserLevel},
    {"START_SCR", &TDM::StartScreen},
    {"EXITEMFIELD", &TDM::ExtraItemField},
    {"EXPATRONFIELD", &TDM::ExtraPatronField},
    {"SHOWNOTES", &TDM::ShowNotesField},
    {"SHOWAUTOPROC", &TDM::ShowAutoProcessing},
    {"SCANMODE", &TDM::ScanMode},
    {"DISP_EXTRA", &TDM::DisplayExtra12Fields},
    {"AUTO_WARN", &TDM::AutoWarning},
    {"USE_KITS", &TDM::UseBaskets, TWhen::KeepIfAbsent, true},
    {"IO_LOOKUP", &TDM::ShowIONameLookup, TWhen::KeepIfAbsent},
    {"USE_CONSUMABLE", &TDM::UseConsumable, TWhen::IfPresent},
    {"USE_QTY", &TDM::UseQuantity, TWhen::IfPresent},
    {"ILOW_QTY", &TDM::ILowQuantity, TWhen::WithQuantity, 3},
    {"CLOW_QTY", &TDM::CLowQuantity, TWhen::WithQuantity, 20},
    {"LOW_QTY", &TDM::DisplayLowQty, TWhen::WithQuantity, true},
    {"LOST_FINE", &TDM::LostItemFineField, TWhen::KeepIfAbsent, QStringLiteral("PRICE")},
    {"DAMAGED_FINE", &TDM::DamagedItemFineValue, TWhen::KeepIfAbsent, {}, "LOST_FINE"},
    {"USE_MAINT", &TDM::UseMaintenance, TWhen::IfPresent},
    {"USE_CALIB", &TDM::UseCalibration, TWhen::IfPresent},
    {"START_TAB", &TDM::StartMainTab, TWhen::KeepIfAbsent},
    {"TECHNICIAN_BC", &TDM::Technician_BC, TWhen::KeepIfAbsent},
    {"TECHNICIAN2_BC", &TDM::Technician2_BC, TWhen::KeepIfAbsent},
    {"HIDE_QADD", &TDM::HideQuickAdd, TWhen::KeepIfAbsent},
    {"HIDE_QEDIT", &TDM::HideQuickEdit, TWhen::KeepIfAbsent},
    {"SERV_U", &TDM::ServerUsername},
    {"SERV_P", &TDM::ServerPass},
    {"SERV_AD", &TDM::ServerAddr},
    {"SERV_PORT", &TDM::ServerPort},
    {"SERV_OPACURL", &TDM::ServerOPACURL},
    {"HINTS_ON", &TDM::HintsOn, TWhen::IfPresent},
    {"LOCAL_HELP", &TDM::UseLocalHelp, TWhen::IfPresent},
    {"NO_AUTOCAT", &TDM::NoAutoCat, TWhen::IfPresent},
    {"IO_NO_EDIT", &TDM::IONoEdit, TWhen::IfPresent},
    {"BACKUP_IMG", &TDM::BackupImg, TWhen::IfPresent},
};

void setToStart(TDM &dm, const TOptionSetting &s)
{
    std::visit(
        [&](auto f) {
            auto &v = fieldOf(dm, f);
            using T = std::remove_reference_t<decltype(v)>;
            // Without a start value the field gets its type's zero: empty text, 0, false, no date
            // or the enum value 0.
            if (!s.start.isValid())
                v = T{};
            else if constexpr (std::is_enum_v<T>)
                v = T(s.start.toInt());
            else
                v = s.start.value<T>();
        },
        s.field);
}

void readColumn(TDM &dm, const TOptionSetting &s, TField *col)
{
    std::visit(
        [&](auto f) {
            auto &v = fieldOf(dm, f);
            using T = std::remove_reference_t<decltype(v)>;
            // Only a capital "Y" makes a Boolean true. A number outside an enum's range is moved
            // to the nearer end, so a user level of 99 becomes ulPower and -1 becomes 0.
            if constexpr (std::is_same_v<T, QString>)
                v = col->AsString();
            else if constexpr (std::is_same_v<T, bool>)
                v = s.oneIsTrue ? !col->IsNull() && col->AsInteger() == 1
                                : col->AsString() == QLatin1String("Y");
            else if constexpr (std::is_same_v<T, int>)
                v = col->IsNull() ? 0 : col->AsInteger();
            else if constexpr (std::is_same_v<T, double>)
                v = col->IsNull() ? 0 : col->AsFloat();
            else if constexpr (std::is_same_v<T, QDate>)
                v = col->IsNull() ? QDate() : col->AsDate();
            else if constexpr (std::is_same_v<T, TUserLevel>)
                v = TUserLevel(qBound(0, col->IsNull() ? 0 : col->AsInteger(), int(ulPower)));
            else
                v = TStartScreen(qBound(0, col->IsNull() ? 0 : col->AsInteger(), int(ssManageLoans)));
        },
        s.field);
}

void readSetting(TDM &dm, TClientDataSet *ds, const TOptionSetting &s, bool mainLib)
{
    // The lookup waits until a case asks for it, so the cases that test for a column first don't
    // request one that isn't there.
    const auto column = [&] { return ds->FieldByName(QLatin1String(s.column)); };
    switch (s.when) {
    case TWhen::Always:
        readColumn(dm, s, column());
        break;
    case TWhen::MainLibrary:
        if (mainLib)
            readColumn(dm, s, column());
        break;
    case TWhen::IfPresent:
        if (has(ds, s.column))
            readColumn(dm, s, column());
        else
            setToStart(dm, s);
        break;
    case TWhen::KeepIfAbsent:
        // DAMAGED_FINE uses LOST_FINE as its guard, because the same upgrade step adds both.
        if (has(ds, s.guard ? s.guard : s.column))
            readColumn(dm, s, column());
        break;
    case TWhen::IfNotEmpty:
        if (!column()->AsString().isEmpty())
            readColumn(dm, s, column());
        break;
    case TWhen::WithQuantity:
        if (!dm.UseQuantity)
            break;
        // An empty ILOW_QTY gives 3 and an empty CLOW_QTY gives 20, whereas a stored 0 stays 0. An
        // empty Boolean is not replaced by its start value; it is read like any other and gives
        // false.
        if (TField *f = column(); f->IsNull() && !std::holds_alternative<bool TDM::*>(s.field))
            setToStart(dm, s);
        else
            readColumn(dm, s, f);
        break;
    }
}

// Columns that older libraries lack: when the first is missing, the clauses
// add them to the library and to the blank template.
struct TOptionsUpgrade {
    // If any column named here is absent, all clauses of the group are tried. With just HIDE_QEDIT
    // missing, the other four additions fail as duplicates and are passed over. Columns added by a
    // group but not named here are not checked for.
    QStringList missing;
    QStringList clauses;
};

QList<TOptionsUpgrade> optionsUpgrades()
{
    const QString v1 = QStringLiteral(" VARCHAR( 1) CHARACTER SET UTF8  COLLATE UTF8;");
    const auto text = [](const char *col, int size) {
        // The clause begins with a blank because it is joined directly to the table name: "ALTER
        // TABLE OPTIONS ADD SERV_U VARCHAR(20)" and so on.
        return QStringLiteral(" ADD %1 VARCHAR(%2) CHARACTER SET UTF8  COLLATE UTF8;")
            .arg(QLatin1String(col))
            .arg(size);
    };
    const auto add = [](const char *col, const QString &type) -> QString {
        return QStringLiteral(" ADD ") + QLatin1String(col) + type;
    };
    return {
        {{QStringLiteral("WEBSEARCH_ON")}, {add("WEBSEARCH_ON", v1)}},
        {{QStringLiteral("SERV_U")},
         {text("SERV_U", 20), text("SERV_P", 20), text("SERV_AD", 40), text("SERV_PORT", 10),
          text("SERV_OPACURL", 80)}},
        {{QStringLiteral("HINTS_ON")}, {add("HINTS_ON", v1)}},
        {{QStringLiteral("BACKUP_IMG")}, {add("BACKUP_IMG", v1)}},
        {{QStringLiteral("DEF_DUE_DATE"), QStringLiteral("IO_LOOKUP"), QStringLiteral("USE_KITS"),
          QStringLiteral("HIDE_QADD"), QStringLiteral("HIDE_QEDIT")},
         {add("DEF_DUE_DATE", QStringLiteral(" DATE;")), add("IO_LOOKUP", v1), add("USE_KITS", v1),
          add("HIDE_QADD", v1), add("HIDE_QEDIT", v1)}},
        {{QStringLiteral("USE_TIME")}, {add("USE_TIME", v1)}},
        {{QStringLiteral("NO_INTERNET")},
         {add("NO_INTERNET", v1), add("UPDATE_MODE", QStringLiteral(" INTEGER;")),
          add("LASTINETACCESS", QStringLiteral(" DATE;")), add("LASTUPDATE", QStringLiteral(" DATE;"))}},
        {{QStringLiteral("LOST_FINE")},
         {text("LOST_FINE", 40), add("DAMAGED_FINE", QStringLiteral(" DOUBLE PRECISION;"))}},
        {{QStringLiteral("LOCAL_HELP")},
         {add("LOCAL_HELP", v1), add("NO_AUTOCAT", v1), add("IO_NO_EDIT", v1)}},
    };
}

// Each clause is tried on the open library and on the blank template; one
// that fails (a column that is there already) is passed over; a lost link
// is not.
void alterOptionsTable(TDM &dm, const QStringList &clauses)
{
    for (const QString &c : clauses) {
        const QString st = QStringLiteral("ALTER TABLE ") + OPTIONS + c;
        // The library and the template are tried separately, so a column that exists in one can
        // still be added to the other. The transport error is caught first because the general
        // handler would swallow it.
        try {
            dm.ExecQueryDirect(st);
        } catch (const ETransportError &) {
            throw;
        } catch (const std::exception &) {
        }
        try {
            dm.ExecQueryBlankDirect(st);
        } catch (const ETransportError &) {
            throw;
        } catch (const std::exception &) {
        }
    }
}

void readOptionsRow(TDM &dm)
{
    // Goes to the server directly instead of through Fill, so rows read ahead can't be used. That
    // matters after an upgrade, when the row must show the new columns. The set is left on the
    // first row, which linkWebCatalogue later edits.
    dm.ClientDataSet3->Close();
    dm.ServerMethods1Client()->ExecSQL(QStringLiteral("SELECT * FROM ") + OPTIONS);
    dm.ClientDataSet3->Open();
    dm.ClientDataSet3->First();
}

// Brings an older OPTIONS table up to date; true when columns were added.
bool upgradeOptionsTable(TDM &dm)
{
    TClientDataSet *ds = dm.ClientDataSet3;
    bool added = false;
    for (const TOptionsUpgrade &u : optionsUpgrades()) {
        // Looks at the columns of the row as it was read before the upgrade; the caller reads it
        // again when this function returns true.
        if (std::all_of(u.missing.begin(), u.missing.end(),
                        [ds](const QString &c) { return ds->FindField(c); }))
            continue;
        alterOptionsTable(dm, u.clauses);
        added = true;
    }
    // Changing a column's type uses up one of Firebird's table format
    // versions: only when the type differs.
    if (has(ds, "FINE_AMOUNT")) {
        // An already converted table gives an empty list, and alterOptionsTable then does nothing.
        // The columns are looked for first because a library may lack them.
        QStringList typeChanges;
        for (const char *c : {"FINE_AMOUNT", "MAX_FINE", "RFEE_AMOUNT"})
            if (has(ds, c) && ds->FieldByName(QLatin1String(c))->DataType() != FieldType::Float)
                typeChanges << QStringLiteral(" ALTER %1 TYPE DOUBLE PRECISION;").arg(QLatin1String(c));
        alterOptionsTable(dm, typeChanges);
    }
    return added;
}

// The web-catalogue link: no catalogue is linked, but the row keeps its settings.
void linkWebCatalogue(TDM &dm)
{
    TClientDataSet *ds = dm.ClientDataSet3;
    // Without an address of its own, the catalogue takes the host and port of the current
    // connection, with 1930 if the link has no port.
    if (dm.ServerAddr.isEmpty()) {
        dm.ServerAddr = dm.Link.Host;
        dm.ServerPort = dm.Link.Port.isEmpty() ? QStringLiteral("1930") : dm.Link.Port;
    }
    // Runs when no user name is stored, the link file has a user id and there is a row to edit.
    // Once SERV_U is saved, later loads skip this, so the password isn't generated anew each time.
    if (dm.ServerUsername.isEmpty() && !dm.Link.Userid.isEmpty() && !ds->IsEmpty()) {
        dm.ServerUsername = dm.Link.Userid;
        dm.ServerPass = dm.GenPassCloud();
        ds->Edit();
        // The lengths match the column sizes in optionsUpgrades: 20, 20, 40, 10 and 80 characters.
        // A longer text would not fit the column.
        ds->FieldByName(QStringLiteral("SERV_U"))->SetAsString(dm.ServerUsername.left(20));
        ds->FieldByName(QStringLiteral("SERV_P"))->SetAsString(dm.ServerPass.left(20));
        ds->FieldByName(QStringLiteral("SERV_AD"))->SetAsString(dm.ServerAddr.left(40));
        ds->FieldByName(QStringLiteral("SERV_PORT"))->SetAsString(dm.ServerPort.left(10));
        ds->FieldByName(QStringLiteral("SERV_OPACURL"))->SetAsString(dm.ServerOPACURL.left(80));
        ds->Post();
        ds->ApplyUpdates(0);
        dm.ExecSetUserLink();
    }
}

// Settings an empty column leaves without a usable value.
void applyOptionDefaults(TDM &dm)
{
    // A length of 0 means that nothing was set, since empty numbers are read as 0. The same holds
    // after ResetDbOptions, so a library without an options row also ends up with 6 and 5.
    if (dm.ItemBarcodeLength == 0)
        dm.ItemBarcodeLength = 6;
    if (dm.ItemBarcodeField.isEmpty())
        dm.ItemBarcodeField = QStringLiteral("I_BARCODE");
    if (dm.PatronBarcodeLength == 0)
        dm.PatronBarcodeLength = 5;
    if (dm.PatronBarcodeField.isEmpty())
        dm.PatronBarcodeField = QStringLiteral("B_BARCODE");
    if (dm.PatronPictureField.isEmpty())
        dm.PatronPictureField = QStringLiteral("PICTURE");
    for (QString *f : {&dm.RuleItemField, &dm.RulePatronField, &dm.FineItemField, &dm.FinePatronField})
        if (f->isEmpty())
            *f = QStringLiteral("TYPE");
    dm.BasketBarcodePrefix = QStringLiteral("K");
    // Basket barcodes are one character shorter than item barcodes, 5 for the default 6, so this
    // has to follow the item default above.
    dm.BasketBarcodeLength = dm.ItemBarcodeLength - 1;
}

} // namespace

// Loads the settings of the library now open. Besides start-up, it suits a change of library,
// provided SelectedLibNdx is set beforehand, since the index decides whether logins are read.
void TDM::LoadDbOptions()
{
    ItemPictureField = QStringLiteral("IMAGE");
    readOptionsRow(*this);
    if (upgradeOptionsTable(*this))
        readOptionsRow(*this);
    TClientDataSet *ds = ClientDataSet3;
    // Index 0 is the main library and -1 means none has been selected yet, as during start-up;
    // both count as main.
    const bool mainLib = SelectedLibNdx < 1;
    if (ds->IsEmpty()) {
        ResetDbOptions(); // another library's settings must not stay in force
    } else {
        for (const TOptionSetting &s : optionSettings)
            readSetting(*this, ds, s, mainLib);
        // Other libraries load their own UseQuantity, but IsQuantity, which the layout context
        // reads, keeps the main library's answer.
        if (mainLib)
            IsQuantity = UseQuantity;
        // Restored files are always copied; the column is kept for the settings page.
        CopyRestore = true;
        // What the server says this session is, not a comparison of names.
        if (SQLConnection1->admin())
            IsAdminLoggedIn = true;
        MaintenanceName = QStringLiteral("MAINTENANCE");
        CalibrationName = QStringLiteral("CALIBRATION");
    }
    // Must run while ClientDataSet3 still holds the OPTIONS row, because it writes to that row.
    // The defaults come last, to fill what both branches above left empty.
    linkWebCatalogue(*this);
    SetMainFields();
    applyOptionDefaults(*this);
}

void TDM::ResetDbOptions()
{
    // The main library's logins are spared, so the user can still sign in while another library is
    // open. KeepIfAbsent settings are reset here as well, unlike in an ordinary load.
    for (const TOptionSetting &s : optionSettings)
        if (s.when != TWhen::MainLibrary)
            setToStart(*this, s);
}

QString TDM::GenPassCloud()
{
    return ServerMethods1Client()->ExecGenPassCloud();
}

bool TDM::ExecSetUserLink()
{
    // Sends the current fields, so ServerUsername and ServerPass must be set first, as
    // linkWebCatalogue does.
    return ServerMethods1Client()->ExecSetUserLink(ServerUsername, ServerPass);
}

bool TDM::ExecGetReservationsOn()
{
    // The answer is also kept in IsOnLineReservations, which start-up sets to false.
    IsOnLineReservations = ServerMethods1Client()->ExecGetReservationsOn(ServerUsername);
    return IsOnLineReservations;
}

bool TDM::ExecIsUserLinkValid()
{
    // An error reported by the server counts as an invalid link. A lost connection says nothing
    // about the link's validity and is passed on.
    try {
        return ServerMethods1Client()->ExecIsUserLinkValid();
    } catch (const ETransportError &) {
        throw;
    } catch (const std::exception &) {
        return false;
    }
}

void TDM::ExecGetUsers(const QString &aQuery)
{
    // Closed first so that Open fetches the result of the new query instead of keeping the old
    // rows.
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

QString TDM::GenPass()
{
    static const QString chars =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!@#$%");
    QString out;
    // Draws ten characters from the operating system's random source. The upper bound is
    // exclusive, so the index stays within the text.
    for (int i = 0; i < 10; ++i)
        out += chars.at(int(QRandomGenerator::system()->bounded(quint32(chars.size()))));
    return out;
}

void TDM::AddSpecialPatrons()
{
    // Makes sure a patron with this name exists and has a barcode. Existing rows and barcodes are
    // kept, so repeated calls add nothing.
    auto ensure = [this](bool on, const QString &name) {
        if (!on)
            return;
        const QString sel = QStringLiteral("SELECT BOR_IDNO, ") + PatronBarcodeField +
                            QStringLiteral(" FROM ") + BORROWERS + QStringLiteral(" WHERE ") +
                            PatronNameField + QStringLiteral("='") + QuoteSQLText(name) + QStringLiteral("'");
        ExecQuery3(sel);
        if (ClientDataSet3->IsEmpty())
            DeleteOrUpdateQuery(QStringLiteral("INSERT INTO ") + BORROWERS + QStringLiteral(" (") +
                                PatronNameField + QStringLiteral(", ") +
                                GetFldName(BORROWERS, QStringLiteral("TYPE")) + QStringLiteral(") VALUES('") +
                                QuoteSQLText(name) + QStringLiteral("', 'SPECIAL')"));
        // Read again because an inserted row gets its BOR_IDNO in the database, and the barcode is
        // made from that number. Field 0 is the number and field 1 the barcode, in the order of
        // the SELECT.
        ExecQuery3(sel);
        ClientDataSet3->First();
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
    // The flags, names and field names used here are set by LoadDbOptions and the field set-up, so
    // this must run after them.
    ensure(UseMaintenance, MaintenanceName);
    ensure(UseCalibration, CalibrationName);
}
