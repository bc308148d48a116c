// TDM: the login predicate, help pages and the function-use history UI_HIST.
#include "DataModule.h"

#include "Clock.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QTabWidget>
#include <QUrl>

// Tests and clears login settings, opens help pages, counts how often functions are used and sets
// up the upkeep tabs. Help prefers a page in the local help folder and falls back to the web
// address, with the file name taken from that address. The use counts live in UI_HIST, which
// UICreateTable must have created before UIUpdateFunction can count or the history lists can be
// read. Writing and reading the history share TmpClientDataSet2, so each call replaces the result
// of the one before. A lost connection is passed on to the caller, while other database errors in
// creating or counting are dropped.
const QString TDM::MainHelpUrl = QStringLiteral("https://quen.example.org/help/index.htm");

// One of the two is enough: a login with only a password counts as configured.
bool TDM::LoginConfigured(const QString &id, const QString &pass)
{
    return !id.isEmpty() || !pass.isEmpty();
}

// Empties the four pairs of id and password, after which LoginConfigured is false for each of
// them.
void TDM::ClearLogins()
{
    for (QString *s : {&Adminid, &AdminPass, &Addid, &AddPass, &Searchid, &SearchPass, &IOid, &IOPass})
        s->clear();
}

// Ends in a slash, which callers rely on when they append a page name directly.
QString TDM::GetHelpDir() const
{
    return CacheRoot() + QStringLiteral("Help/");
}

// Takes the text after the last slash and cuts it at the last question mark, so
// "help/loans.htm?x=1" gives "loans.htm". An address ending in a slash gives an empty name, which
// callers must treat as no local page.
QString TDM::HelpPageName(const QString &url)
{
    QString page = url.mid(url.lastIndexOf(QLatin1Char('/')) + 1);
    const int q = page.lastIndexOf(QLatin1Char('?'));
    return q < 0 ? page : page.left(q);
}

void TDM::DisplayHelp(const QString &url)
{
    const QString dir = GetHelpDir();
    if (url.isEmpty() || dir.isEmpty())
        return;
    const QString page = HelpPageName(url);
    const QString local = dir + page;
    // An empty page name would leave only the folder path, so it is ruled out before the disk is
    // asked.
    const bool isLocal = !page.isEmpty() && QFileInfo(local).isFile();
    // OpenUrl, when set, replaces the desktop's browser. It receives a plain file path for a local
    // page and not a file URL, so a handler must accept both kinds of text.
    if (OpenUrl)
        OpenUrl(isLocal ? local : url);
    else
        QDesktopServices::openUrl(isLocal ? QUrl::fromLocalFile(local) : QUrl(url));
}

// Looks only for the main page. Other pages may still be absent, and DisplayHelp checks each one
// by itself.
bool TDM::LocalHelpInstalled() const
{
    const QString dir = GetHelpDir();
    const QString page = HelpPageName(MainHelpUrl);
    return !dir.isEmpty() && !page.isEmpty() && QFileInfo(dir + page).isFile();
}

// Creates the history table with its generator and trigger unless it exists, so it may be called
// at each start. If creation fails for a reason other than the connection, the method returns
// normally and use is simply not counted.
void TDM::UICreateTable()
{
    try {
        // Asks for no rows: the query succeeds only if the table exists, and costs nothing however
        // large it is.
        ExecQueryTmp(QStringLiteral("SELECT * FROM ") + UI_HIST + QStringLiteral(" ROWS 0"));
        return;
    } catch (const ETransportError &) {
        // A broken connection says nothing about whether the table exists, so it must not lead on
        // to the CREATE statements.
        throw;
    } catch (const std::exception &) {
    }
    const QString gen = QStringLiteral("UI_HIST_ID_GEN");
    const QString text = QStringLiteral(" CHARACTER SET UTF8 COLLATE UTF8, ");
    try {
        ExecQueryDirect(
            QStringLiteral("CREATE TABLE ") + UI_HIST + QStringLiteral(" (") +
            QStringList{QStringLiteral("ID INTEGER NOT NULL, "), QStringLiteral("IPADDR VARCHAR(20)") + text,
                        QStringLiteral("CATEGORY VARCHAR(80)") + text,
                        QStringLiteral("SUBCATEGORY VARCHAR(80)") + text,
                        QStringLiteral("NAME VARCHAR(80)") + text, QStringLiteral("USED_CNT INTEGER, "),
                        QStringLiteral("LAST_DATE DATE, "), QStringLiteral("LAST_STAMP DECIMAL( 18, 6), "),
                        QStringLiteral("CONSTRAINT PK_UI_HIST PRIMARY KEY (ID) );")}
                .join(QLatin1Char('\r')));
        try {
            ExecQueryDirect(QStringLiteral("CREATE GENERATOR ") + gen + QStringLiteral(";"));
        } catch (const ETransportError &) {
            throw;
        } catch (const std::exception &) {
            // an existing generator stays
        }
        // A generator left from an earlier table may stand at any number. Setting it back to 0
        // makes the first row of the new table get ID 1.
        ExecQueryDirect(QStringLiteral("SET GENERATOR ") + gen + QStringLiteral(" TO 0;"));
        // The trigger gives out an ID when the new row has none or one that is not positive.
        // UIUpdateFunction depends on this, as it inserts rows with ID -1.
        ExecQueryDirect(QStringLiteral("CREATE TRIGGER UI_HIST_ID_TG FOR ") + UI_HIST +
                        QStringLiteral(" ACTIVE BEFORE INSERT POSITION 0 AS begin if ( (new.ID is null) or "
                                       "(new.ID <= 0) ) then new.ID = gen_id(") +
                        gen + QStringLiteral(", 1); end"));
    } catch (const ETransportError &) {
        throw;
    } catch (const std::exception &) {
    }
}

namespace {
// Days since 30 December 1899, the time of day as the fraction.
double dayStamp(const QDateTime &t)
{
    // Day 0 of the count. Noon on 1 January 1900 is two days and a half later, so it gives 2.5.
    static const QDate epoch(1899, 12, 30);
    return double(epoch.daysTo(t.date())) + t.time().msecsSinceStartOfDay() / 86400000.0;
}
} // namespace

// Adds one to the use count of a function, or starts it at 1 when this category, subcategory and
// name have no row yet. Counting is a side matter, so an ordinary database error must not stop the
// function the user called.
void TDM::UIUpdateFunction(const QString &aCat, const QString &aSubcat, const QString &aName)
{
    try {
        // An empty text may come back from the link as NULL: both count as empty.
        ExecQueryTmp2(QStringLiteral("SELECT * FROM ") + UI_HIST +
                      QStringLiteral(" WHERE COALESCE(IPADDR, '')='' AND CATEGORY='") + QuoteSQLText(aCat) +
                      QStringLiteral("' AND COALESCE(SUBCATEGORY, '')='") + QuoteSQLText(aSubcat) +
                      QStringLiteral("' AND NAME='") + QuoteSQLText(aName) + QStringLiteral("'"));
        TClientDataSet *ds = TmpClientDataSet2;
        // Turns a null string into an empty one that is not null, so the field is given a text and
        // not a missing value.
        const auto text = [](const QString &s) { return s.isNull() ? QStringLiteral("") : s; };
        const QDateTime now = Clock::now();
        ds->First();
        if (!ds->IsEmpty()) {
            ds->Edit();
            ds->FieldByName(QStringLiteral("USED_CNT"))
                ->SetAsInteger(ds->FieldByName(QStringLiteral("USED_CNT"))->AsInteger() + 1);
        } else {
            ds->Append();
            // A placeholder that the insert trigger replaces with the next generated number.
            ds->FieldByName(QStringLiteral("ID"))->SetAsInteger(-1);
            ds->FieldByName(QStringLiteral("IPADDR"))->SetAsString(text(QString()));
            ds->FieldByName(QStringLiteral("CATEGORY"))->SetAsString(text(aCat));
            ds->FieldByName(QStringLiteral("SUBCATEGORY"))->SetAsString(text(aSubcat));
            ds->FieldByName(QStringLiteral("NAME"))->SetAsString(text(aName));
            ds->FieldByName(QStringLiteral("USED_CNT"))->SetAsInteger(1);
        }
        ds->FieldByName(QStringLiteral("LAST_DATE"))->SetValue(now.date());
        // LAST_DATE holds only the day. The stamp adds the time, so UIGetRecent can order several
        // uses on one day.
        ds->FieldByName(QStringLiteral("LAST_STAMP"))->SetAsFloat(dayStamp(now));
        ds->Post();
        // Post only changes the local data set; this call sends the change to the database.
        ds->ApplyUpdates(0);
    } catch (const ETransportError &) {
        throw;
    } catch (const std::exception &) {
        // the use is not counted
    }
}

namespace {
// Appends lines such as "Loans : Return : Print", or "Loans : Print" when there is no subcategory,
// highest value of orderBy first. The text of orderBy goes into the SQL as it is, so it must be a
// fixed column name.
void historyLines(TDM &dm, const QString &orderBy, QStringList &lst, int maxItems)
{
    dm.ExecQueryTmp2(QStringLiteral("SELECT * FROM ") + UI_HIST +
                     QStringLiteral(" WHERE COALESCE(IPADDR, '')='' ORDER BY ") + orderBy +
                     QStringLiteral(" DESC"));
    TClientDataSet *ds = dm.TmpClientDataSet2;
    for (ds->First(); !ds->Eof(); ds->Next()) {
        const QString sub = ds->FieldByName(QStringLiteral("SUBCATEGORY"))->AsString();
        lst << ds->FieldByName(QStringLiteral("CATEGORY"))->AsString() + QStringLiteral(" : ") +
                   (sub.isEmpty() ? QString() : sub + QStringLiteral(" : ")) +
                   ds->FieldByName(QStringLiteral("NAME"))->AsString();
        // The test counts lines that were in lst before the call, and it comes after the append. A
        // caller who wants maxItems new lines must pass an empty list.
        if (lst.size() >= maxItems)
            break;
    }
}
} // namespace

// Latest use first, by the time stamp and not by the day.
void TDM::UIGetRecent(QStringList &lst, int maxItems)
{
    historyLines(*this, QStringLiteral("LAST_STAMP"), lst, maxItems);
}

// Most used first. Functions with equal counts come in no fixed order.
void TDM::UIGetFavorites(QStringList &lst, int maxItems)
{
    historyLines(*this, QStringLiteral("USED_CNT"), lst, maxItems);
}

// Shows the two upkeep tabs according to the settings and picks the one to start on. Both widgets
// must already be pages of tabs, because they are looked up by their index.
void TDM::ShowUpkeepTabs(QTabWidget *tabs, QWidget *maintenance, QWidget *calibration) const
{
    tabs->setTabVisible(tabs->indexOf(maintenance), UseMaintenance);
    tabs->setTabVisible(tabs->indexOf(calibration), UseCalibration);
    // The first tab is the default, and it stays selected unless the lines below find a start tab
    // that is switched on.
    tabs->setCurrentIndex(0);
    if (!IsMainCaliSystem)
        return;
    // A start tab is honoured only if its feature is in use; otherwise a hidden page would be
    // selected.
    if (StartMainTab == 1 && UseMaintenance)
        tabs->setCurrentWidget(maintenance);
    else if (StartMainTab == 2 && UseCalibration)
        tabs->setCurrentWidget(calibration);
}
