// TAdminForm: opening windows, the window codes and the dispatch timer, the
// start screen, the desk buttons, the "Apps" tab and the help buttons.
#include "AdminWindow.h"

#include "AboutBox.h"
#include "AdminLogin.h"
#include "AppEvents.h"
#include "DataModule.h"
#include "DataSetModel.h"
#include "Dialogs.h"
#include "WindowRegistry.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTextBrowser>
#include <QTimer>
#include <memory>
#include <stdexcept>

namespace {
// Looked up by WindowTitle, chiefly to name a window in the "not available" message. A class
// without a row here is shown under its class name.
const std::pair<const char *, const char *> windowTitles[] = {
    {"TLibForm", "Inventory"},
    {"TLibLostForm", "Inventory - Lost Items"},
    {"TLibNewForm", "Inventory - New Items"},
    {"TPatronsForm", "Borrowers"},
    {"TPatronsNewForm", "New Borrowers"},
    {"TPatronsOldForm", "Former Borrowers"},
    {"TLoansForm", "Loans, Reservations and Fines"},
    {"TCheckIOForm", "Check Out / Check In"},
    {"TCustomViewForm", "Custom Views"},
    {"TStatForm", "Statistics"},
    {"TOptionsForm", "Options"},
    {"TLogForm", "Log"},
    {"TAuditDlg", "Inventory Audit"},
    {"TEditBasketsForm", "Kits"},
    {"TMainCaliForm", "Maintenance and Calibration History"},
    {"TQtyHistForm", "Manage Quantities"},
    {"TRawSQLForm", "Run SQL"},
    {"TSupportForm", "Support Form"},
    {"TResetIdForm", "Reset IDs"},
    {"THtmlSearchForm", "Add Records from Internet"},
    {"TPrintForm", "Reports"},
    {"TLabelForm", "Labels"},
    {"TChangeFieldsForm", "Change Field Names"},
};

// The window codes a closed window may leave in its Tag.
enum : int {
    wcCheckOut = 10,
    wcManageLoans = 11,
    wcManageReservations = 12,
    wcCatalog = 13,
    wcPatrons = 14,
    wcStatistics = 15,
    wcCustomViews = 16,
    wcOptions = 18,
    wcManageFines = 19,
    wcAddItems = 21,
    wcAddPatrons = 31,
    wcLibrary = 41,
    wcNewItems = 42,
    wcLostItems = 43,
    wcBorrowers = 44,
    wcNewBorrowers = 45,
    wcOldBorrowers = 46,
    wcLoans = 47,
    wcOldLoans = 48,
    wcFines = 49,
    wcReservations = 50,
    wcLog = 51,
    wcCreateLibrary = 61,
    wcRenameLibrary = 62,
    wcDeleteLibrary = 63,
    wcEmptyLibrary = 64,
    wcAudit = 65,
    wcBackup = 71,
    wcBackupLog = 72,
    wcRestore = 73,
    wcRestoreData = 74,
    wcRestoreLog = 75,
};

// What each window code opens: a registered window, shown with a hand-over
// and owned by the main window or by nothing, with at most one Boolean mode
// field set; or, where the window needs more than that, the handler that
// opens it (the database commands run the handlers of their buttons).
struct TWindowCode {
    int code;
    const char *windowClass;
    bool owned;
    const char *mode;
    void (*run)(TAdminForm *);
};

// Several codes may open the same window: 13 and 41 both give TLibForm. The TLoansForm rows differ
// only in their mode field, and the row without one opens it with its defaults. The lambdas
// capture nothing, which is what lets them convert to plain function pointers.
const TWindowCode windowCodes[] = {
    {wcCheckOut, nullptr, false, nullptr, [](TAdminForm *f) { f->BitBtn9Click(nullptr); }},
    {wcManageLoans, "TLoansForm", false, "IsManageLoans", nullptr},
    {wcManageReservations, "TLoansForm", false, "IsManageReservations", nullptr},
    {wcCatalog, "TLibForm", true, nullptr, nullptr},
    {wcPatrons, "TPatronsForm", true, nullptr, nullptr},
    {wcStatistics, nullptr, false, nullptr, [](TAdminForm *f) { f->BitBtn20Click(); }},
    {wcCustomViews, "TCustomViewForm", true, nullptr, nullptr},
    {wcOptions, nullptr, false, nullptr, [](TAdminForm *f) { f->Button3Click(); }},
    {wcManageFines, "TLoansForm", false, "IsManageFines", nullptr},
    {wcAddItems, "TLibNewForm", true, "IsAddItems", nullptr},
    {wcAddPatrons, "TPatronsNewForm", true, "IsAddPatrons", nullptr},
    {wcLibrary, "TLibForm", true, nullptr, nullptr},
    {wcNewItems, "TLibNewForm", true, nullptr, nullptr},
    {wcLostItems, "TLibLostForm", true, nullptr, nullptr},
    {wcBorrowers, "TPatronsForm", true, nullptr, nullptr},
    {wcNewBorrowers, "TPatronsNewForm", true, nullptr, nullptr},
    {wcOldBorrowers, "TPatronsOldForm", true, nullptr, nullptr},
    {wcLoans, "TLoansForm", false, nullptr, nullptr},
    {wcOldLoans, "TLoansForm", false, "IsOldLoans", nullptr},
    {wcFines, "TLoansForm", false, "IsFines", nullptr},
    {wcReservations, "TLoansForm", false, "IsReservations", nullptr},
    {wcLog, "TLogForm", true, nullptr, nullptr},
    {wcCreateLibrary, nullptr, false, nullptr, [](TAdminForm *f) { f->CreateLibraryClick(); }},
    {wcRenameLibrary, nullptr, false, nullptr, [](TAdminForm *f) { f->RenameLibraryClick(); }},
    {wcDeleteLibrary, nullptr, false, nullptr, [](TAdminForm *f) { f->DeleteLibraryClick(); }},
    {wcEmptyLibrary, nullptr, false, nullptr, [](TAdminForm *f) { f->EmptyLibraryClick(); }},
    {wcAudit, "TAuditDlg", true, nullptr, nullptr},
    {wcBackup, nullptr, false, nullptr, [](TAdminForm *f) { f->BackupClick(); }},
    {wcBackupLog, nullptr, false, nullptr, [](TAdminForm *f) { f->BackupLogClick(); }},
    {wcRestore, nullptr, false, nullptr, [](TAdminForm *f) { f->RestoreClick(); }},
    {wcRestoreData, nullptr, false, nullptr, [](TAdminForm *f) { f->RestoreDataClick(); }},
    {wcRestoreLog, nullptr, false, nullptr, [](TAdminForm *f) { f->RestoreLogClick(); }},
};

// Null for a code without a row, such as 0 or 17. openByCode turns that into "nothing to open" and
// not an error.
const TWindowCode *findWindowCode(int code)
{
    for (const TWindowCode &w : windowCodes)
        if (w.code == code)
            return &w;
    return nullptr;
}

// A null object and an object without a Tag property both give 0, as an invalid QVariant converts
// to 0.
int tagOf(QObject *o)
{
    return o ? o->property("Tag").toInt() : 0;
}
} // namespace

// Only properties declared with Q_PROPERTY pass the check, so a misspelt name in windowCodes or in
// a caller's field list throws the first time that window is opened.
void TAdminForm::SetWindowField(QObject *window, const char *name, const QVariant &value)
{
    // A mode field the window does not declare is a wiring fault, not a
    // dynamic property to be ignored.
    if (window->metaObject()->indexOfProperty(name) < 0)
        throw std::logic_error(std::string(window->metaObject()->className()) + " has no field " + name);
    window->setProperty(name, value);
}

QString TAdminForm::WindowTitle(const QString &className)
{
    for (const auto &[cls, title] : windowTitles)
        if (className == QLatin1String(cls))
            return QLatin1String(title);
    return className;
}

void TAdminForm::NotAvailable(const QString &what)
{
    MessageDlg(QStringLiteral("\"") + what + QStringLiteral("\" is not available in this version."),
               mtInformation, mbOK);
}

// The caller owns the result even when it has this form as parent: a QObject removes itself from
// its parent when destroyed, so it is not deleted twice. On null the user has already been told,
// so callers just return.
std::unique_ptr<QDialog> TAdminForm::createWindow(const QString &className, bool owned)
{
    std::unique_ptr<QDialog> dlg(CreateRegisteredWindow(className, owned ? this : nullptr));
    if (!dlg)
        NotAvailable(WindowTitle(className));
    return dlg;
}

// True means the window was created and shown, not that it was accepted. It returns after the
// window has closed, so callers can refresh their data straight away.
bool TAdminForm::OpenWindow(const QString &className, bool owned,
                            const QList<std::pair<const char *, QVariant>> &fields, bool handOver)
{
    std::unique_ptr<QDialog> dlg = createWindow(className, owned);
    if (!dlg)
        return false;
    // The statistics grid lets go of the data set the next window shares.
    if (handOver)
        DataSource1->setDataSet(nullptr);
    // Declared after dlg, so it runs while the window still exists and its Tag can be read. It
    // also covers an exception from SetWindowField, in which case the window is freed and the
    // timer started just the same.
    const auto handOverTag = qScopeGuard([&] {
        if (handOver)
            handOverFrom(dlg);
    });
    // The fields are set before the window is shown, so its show handling already sees the chosen
    // mode.
    for (const auto &[name, value] : fields)
        SetWindowField(dlg.get(), name, value);
    ShowModalForm(dlg.get());
    return true;
}

// The window's Tag goes to the dispatch timer, and the window is freed.
void TAdminForm::handOverFrom(std::unique_ptr<QDialog> &dlg)
{
    Timer1Tag = tagOf(dlg.get());
    dlg.reset();
    Timer1->start();
}

// The common way in for buttons and for the dispatch timer. Code 48, for example, finds the
// TLoansForm row, sets IsOldLoans to true and opens the window without an owner and with a
// hand-over. False means an unknown code or a window that could not be created.
bool TAdminForm::openByCode(int code)
{
    const TWindowCode *w = findWindowCode(code);
    if (!w)
        return false;
    // Handlers do their own opening and any hand-over, so their outcome is not known here and true
    // only says that the code was recognised.
    if (w->run) {
        w->run(this);
        return true;
    }
    QList<std::pair<const char *, QVariant>> fields;
    if (w->mode)
        fields.append({w->mode, true});
    return OpenWindow(QLatin1String(w->windowClass), w->owned, fields, true);
}

// ---------------------------------------------------------------------------
// Buttons with a window code hand-over

void TAdminForm::BitBtn1Click()
{
    openByCode(wcLibrary);
}
void TAdminForm::BitBtn2Click()
{
    openByCode(wcBorrowers);
}
void TAdminForm::BitBtn3Click()
{
    openByCode(wcLoans);
}
void TAdminForm::BitBtn4Click()
{
    openByCode(wcFines);
}
void TAdminForm::BitBtn22Click()
{
    openByCode(wcManageFines);
}
void TAdminForm::BitBtn27Click()
{
    openByCode(wcManageLoans);
}
void TAdminForm::BitBtn29Click()
{
    openByCode(wcReservations);
}
void TAdminForm::BitBtn30Click()
{
    openByCode(wcOldLoans);
}
void TAdminForm::BitBtn36Click()
{
    openByCode(wcManageReservations);
}
void TAdminForm::BitBtn23Click()
{
    openByCode(wcNewItems);
}
void TAdminForm::BitBtn50Click()
{
    openByCode(wcAddItems);
}
void TAdminForm::BitBtn24Click()
{
    openByCode(wcLostItems);
}
void TAdminForm::BitBtn25Click()
{
    openByCode(wcNewBorrowers);
}
void TAdminForm::BitBtn51Click()
{
    openByCode(wcAddPatrons);
}
void TAdminForm::BitBtn33Click()
{
    openByCode(wcOldBorrowers);
}
void TAdminForm::BitBtn41Click()
{
    openByCode(wcLog);
}
void TAdminForm::BitBtn10Click()
{
    openByCode(wcCustomViews);
}
void TAdminForm::BitBtn52Click()
{
    openByCode(wcAudit);
}
// Has its own handler because pointStatIni must follow once the window has closed, and only if it
// was opened; the code table reaches it through run.
void TAdminForm::BitBtn20Click()
{
    if (OpenWindow(QStringLiteral("TStatForm"), true, {}, true))
        pointStatIni();
}

// Sender decides the operation through its Tag. The code table passes null and the start screen
// passes the form itself; neither is a push button, so both open the window with operation 0.
void TAdminForm::BitBtn9Click(QObject *Sender)
{
    auto *b = qobject_cast<QPushButton *>(Sender);
    const bool oneStep = b && (b == MaintInOutBtn || b == CalInOutBtn);
    const int op = b ? tagOf(b) : 0;
    // The simple desk and the allowed operations bind everyone but the administrator.
    const bool limited = op < 4 && !DM->IsAdminLoggedIn;
    OpenWindow(QStringLiteral("TCheckIOForm"), true,
               {{"InitOp", op},
                {"IsInOut", oneStep},
                {"HideTransactionTables", true},
                {"IsSimpleMode", limited && DM->IsIOSimpleMode},
                {"IOAllow", limited ? DM->IOAllow : 0}},
               true);
}

// ---------------------------------------------------------------------------
// Windows without a hand-over

void TAdminForm::BitBtn21Click()
{
    // The grid lets go of its data set before the IDs are changed. OpenWindow does this only for a
    // hand-over, so it is done here by hand.
    DataSource1->setDataSet(nullptr);
    if (OpenWindow(QStringLiteral("TResetIdForm"), true, {}, false))
        ShowStatistic();
}
void TAdminForm::BitBtn60Click()
{
    // Without a hand-over Timer1 is not started, so the refresh that Timer1Timer would bring has
    // to be made here.
    if (OpenWindow(QStringLiteral("TEditBasketsForm"), true, {}, false))
        RefreshPanels();
}
void TAdminForm::BitBtn45Click()
{
    OpenWindow(QStringLiteral("TMainCaliForm"), true, {}, false);
}
void TAdminForm::BitBtn47Click()
{
    OpenWindow(QStringLiteral("TMainCaliForm"), true, {{"IsCalibration", true}}, false);
}
void TAdminForm::QtyBtnClick()
{
    // The same option hides the buttons in ArrangeMainTabButtons; testing it here too covers a
    // call that comes by another way.
    if (DM->UseQuantity)
        OpenWindow(QStringLiteral("TQtyHistForm"), true, {}, false);
}
void TAdminForm::RawSQL1Click()
{
    std::unique_ptr<QDialog> dlg = createWindow(QStringLiteral("TRawSQLForm"), true);
    // The window is created first, so a user is not asked to log in for a window that is not
    // available.
    if (!dlg || !ShowLoginDialog())
        return;
    // The console asks for the login itself unless its opener did.
    if (dlg->metaObject()->indexOfProperty("LoginChecked") >= 0)
        SetWindowField(dlg.get(), "LoginChecked", true);
    ShowModalForm(dlg.get());
}
void TAdminForm::BitBtn64Click()
{
    OpenWindow(QStringLiteral("TSupportForm"), true, {}, false);
}

void TAdminForm::BitBtn8Click()
{
    TAboutBox about(this);
    ShowModalForm(&about);
}

// Only a window closed with OK has its options applied and saved. The captions, style and button
// layout are then brought in line with the new values.
void TAdminForm::Button3Click()
{
    std::unique_ptr<QDialog> dlg = createWindow(QStringLiteral("TOptionsForm"), false);
    if (!dlg)
        return;
    // Runs on every exit after the window was created, Cancel included, so the home page is loaded
    // again in either case. If home.htm does not exist, the browser keeps what it shows.
    const auto home = qScopeGuard([this] {
        const QString page = DM->LibraryDataFolder() + QStringLiteral("home.htm");
        if (QFileInfo::exists(page))
            WebBrowser1->setSource(QUrl::fromLocalFile(page));
    });
    // Any index above 0 is a library other than the main one, for which the user options are
    // locked and the label explains why. The widgets are found by object name, and a missing one
    // is skipped.
    if (DM->SelectedLibNdx > 0) {
        if (auto *users = dlg->findChild<QWidget *>(QStringLiteral("TabSheet7")))
            users->setEnabled(false);
        if (auto *label = dlg->findChild<QLabel *>(QStringLiteral("UsersLabel"))) {
            label->setText(QStringLiteral("These options can only be Changed when Main Database is loaded!"));
            label->show();
        }
    }
    if (ShowModalForm(dlg.get()) != mrOk)
        return;
    ApplyItemTermCaptions();
    ApplyStyleAndHomePage();
    DM->SaveOptions();
    ArrangeKitsButton();
    RefreshPanels();
    ArrangeMainTabButtons();
}

void TAdminForm::AutoCataloging1Click()
{
    // A hidden command does nothing, even if its handler is triggered in some other way.
    if (!AutoCataloging1->isVisible())
        return;
    std::unique_ptr<QDialog> html = createWindow(QStringLiteral("THtmlSearchForm"), false);
    if (!html)
        return;
    // Runs at the end of the function, so the search window is closed but still alive while
    // BitBtn23Click shows the new items.
    const auto handOver = qScopeGuard([&] { handOverFrom(html); });
    ShowModalForm(html.get());
    BitBtn23Click();
}

// The database commands are in dbcommands.cpp.

// ---------------------------------------------------------------------------
// Dispatch and start screen

void TAdminForm::Timer1Timer()
{
    // Stopped before the dispatch, because a window opened there starts the timer again when it
    // closes; stopping afterwards would cancel that hand-over.
    Timer1->stop();
    ReopenWindowByCode();
    // Runs whether or not a window was opened. A window closed with Tag 0 thus ends the chain
    // here, with nothing reopened and the panels refreshed.
    RefreshPanels();
}

void TAdminForm::ReopenWindowByCode()
{
    openByCode(Timer1Tag);
}

void TAdminForm::Timer2Timer()
{
    // One step of the start-up chain: Timer2 fires once and passes on to Timer4, which opens the
    // start screen.
    Timer2->stop();
    Timer4->start();
}

void TAdminForm::Timer4Timer()
{
    // Stopped first, since the modal windows below run an event loop in which a repeating timer
    // would fire again and open a second start screen.
    Timer4->stop();
    // Notices are shown here only when the user stays on the main window; the other start screens
    // open their own window over it.
    if (DM->StartScreen == ssMain)
        ShowStartupNotices();
    switch (DM->StartScreen) {
    case ssCatalog:
        BitBtn1Click();
        break;
    case ssPatrons:
        BitBtn2Click();
        break;
    case ssCheckInOut:
        // The form is passed as a sender that is not a button, which gives operation 0 and no
        // one-step mode.
        BitBtn9Click(this);
        break;
    case ssManageLoans:
        BitBtn27Click();
        break;
    default:
        break;
    }
}

// Places the buttons by the options in force and is called again after they change. Positions are
// taken from neighbouring buttons, so the result does not depend on how often it has run.
void TAdminForm::ArrangeMainTabButtons()
{
    const bool fines = DM->UseFines;
    ManageFinesBtn->setVisible(fines);
    BitBtn4->setVisible(fines);
    if (fines) {
        // With fines on, the reservation buttons move to the rows of CustomViewsBtn and BitBtn30.
        // With fines off, they fill the rows left by the hidden fines buttons. Only y changes.
        ManageReservationsBtn->move(ManageReservationsBtn->x(), CustomViewsBtn->y());
        BitBtn29->move(BitBtn29->x(), BitBtn30->y());
    } else {
        ManageReservationsBtn->move(ManageReservationsBtn->x(), ManageFinesBtn->y());
        BitBtn29->move(BitBtn29->x(), BitBtn4->y());
    }
    // The plain layout is restored first, so switching UseQuantity off brings Button3 back and
    // hides both quantity buttons.
    Button3->move(CustomViewsBtn->x(), Button3->y());
    QtyBtn->hide();
    QtyBtn2->hide();
    if (DM->UseQuantity) {
        QtyBtn->show();
        QtyBtn2->show();
        if (fines) {
            // QRect::right() is x + width - 1, so the 1 completes the width and 12 is the gap: a
            // button at x 100 and 80 wide gives 179 + 1 + 12 = 192, with pixels 180 to 191 free.
            Button3->move(StatisticsBtn->geometry().right() + 1 + 12, Button3->y());
            QtyBtn2->move(StatisticsBtn->x(), ManageLoansBtn->y());
        } else {
            // This place is free only without fines, when ManageReservationsBtn has moved to the
            // fines row.
            QtyBtn2->move(ManageLoansBtn->x(), CustomViewsBtn->y());
        }
    }
}

// ---------------------------------------------------------------------------
// Help, updates, apps

void TAdminForm::BitBtn16Click()
{
    DM->DisplayHelp(HowToHelpUrl);
}

void TAdminForm::BitBtn6Click()
{
    DM->DisplayHelp(EulaUrl);
}

void TAdminForm::BitBtn53Click()
{
    MessageDlg(
        QStringLiteral("This installation is updated by the system's package manager; the program does not "
                       "download or run updates itself."),
        mtInformation, mbOK);
}

// The name is joined to AppFolder without a separator, so AppFolder has to end with one. Each
// program gets the single argument "admin".
void TAdminForm::startApp(const QString &name)
{
    StartProgram()(AppFolder + name, {QStringLiteral("admin")}, AppFolder);
}

void TAdminForm::BitBtn65Click()
{
    startApp(QStringLiteral("quencounter"));
}
void TAdminForm::BitBtn66Click()
{
    startApp(QStringLiteral("quenintake"));
}
void TAdminForm::BitBtn67Click()
{
    startApp(QStringLiteral("quenlookup"));
}
