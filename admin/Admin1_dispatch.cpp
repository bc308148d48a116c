// TAdminForm: opening windows, the window codes and the dispatch timer, the
// start screen, the desk buttons, the "Apps" tab and the help buttons.
#include "Admin1.h"

#include "AppEvents.h"
#include "ClientModuleUnit1.h"
#include "DataSetModel.h"
#include "Dialogs.h"
#include "WindowRegistry.h"
#include "_about1.h"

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
// Maps window class names to the titles used in messages. A key must match the class name passed
// to OpenWindow exactly, or the message shows the raw class name.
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
};

// Sets a mode flag on a window before it is shown. The window has to declare the name with
// Q_PROPERTY, because a plain member is not found by the meta-object.
void setMode(QDialog *dlg, const char *name, const QVariant &value)
{
    // A mode field the window does not declare is a wiring fault, not a
    // dynamic property to be ignored.
    if (dlg->metaObject()->indexOfProperty(name) < 0)
        throw std::logic_error(std::string(dlg->metaObject()->className()) + " has no field " + name);
    dlg->setProperty(name, value);
}

// A null object or one without a Tag property gives 0. As a window code, 0 matches no case in
// ReopenWindowByCode, so nothing more is opened.
int tagOf(QObject *o)
{
    return o ? o->property("Tag").toInt() : 0;
}
} // namespace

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

// Creates a window by class name, sets its mode fields and shows it modally. The result is false
// only when no window could be created; how the user closed it is not reported. With handOver, the
// closing window's Tag names the next one: a Tag of 47 goes into Timer1Tag, and when Timer1 fires,
// BitBtn3Click opens the loans window.
bool TAdminForm::OpenWindow(const QString &className, bool owned,
                            const QList<std::pair<const char *, QVariant>> &fields, bool handOver)
{
    // The smart pointer deletes the window in both cases. A parent passed for owned does not lead
    // to a second delete, since a destroyed child leaves its parent's list.
    std::unique_ptr<QDialog> dlg(CreateRegisteredWindow(className, owned ? this : nullptr));
    if (!dlg) {
        NotAvailable(WindowTitle(className));
        return false;
    }
    // The statistics grid lets go of the data set the next window shares.
    if (handOver)
        DataSource1->setDataSet(nullptr);
    // The order matters: the tag is read while the window still exists, and the window is gone
    // before the next one can open. The timer starts even for tag 0, because its slot also
    // refreshes the panels. Being a guard, it also runs when setMode throws.
    const auto handOverTag = qScopeGuard([&] {
        if (handOver) {
            Timer1Tag = tagOf(dlg.get());
            dlg.reset();
            Timer1->start();
        }
    });
    // Set before showing, so the window can read its mode when it first appears.
    for (const auto &[name, value] : fields)
        setMode(dlg.get(), name, value);
    ShowModalForm(dlg.get());
    return true;
}

// ---------------------------------------------------------------------------
// Buttons with a window code hand-over

void TAdminForm::BitBtn1Click()
{
    // Like the handlers below, this one passes true for handOver, so the window's own Tag decides
    // what opens after it closes.
    OpenWindow(QStringLiteral("TLibForm"), true, {}, true);
}
void TAdminForm::BitBtn2Click()
{
    OpenWindow(QStringLiteral("TPatronsForm"), true, {}, true);
}
// The loans window serves several tasks: without a flag it opens in its default mode, and the
// handlers below each set one flag to choose another. It is created without a parent, unlike most
// windows here.
void TAdminForm::BitBtn3Click()
{
    OpenWindow(QStringLiteral("TLoansForm"), false, {}, true);
}
void TAdminForm::BitBtn4Click()
{
    OpenWindow(QStringLiteral("TLoansForm"), false, {{"IsFines", true}}, true);
}
void TAdminForm::BitBtn22Click()
{
    OpenWindow(QStringLiteral("TLoansForm"), false, {{"IsManageFines", true}}, true);
}
void TAdminForm::BitBtn27Click()
{
    OpenWindow(QStringLiteral("TLoansForm"), false, {{"IsManageLoans", true}}, true);
}
void TAdminForm::BitBtn29Click()
{
    OpenWindow(QStringLiteral("TLoansForm"), false, {{"IsReservations", true}}, true);
}
void TAdminForm::BitBtn30Click()
{
    OpenWindow(QStringLiteral("TLoansForm"), false, {{"IsOldLoans", true}}, true);
}
void TAdminForm::BitBtn36Click()
{
    OpenWindow(QStringLiteral("TLoansForm"), false, {{"IsManageReservations", true}}, true);
}
void TAdminForm::BitBtn23Click()
{
    OpenWindow(QStringLiteral("TLibNewForm"), true, {}, true);
}
// Same class as the button before it; IsAddItems alone sets the two apart.
void TAdminForm::BitBtn50Click()
{
    OpenWindow(QStringLiteral("TLibNewForm"), true, {{"IsAddItems", true}}, true);
}
void TAdminForm::BitBtn24Click()
{
    OpenWindow(QStringLiteral("TLibLostForm"), true, {}, true);
}
void TAdminForm::BitBtn25Click()
{
    OpenWindow(QStringLiteral("TPatronsNewForm"), true, {}, true);
}
void TAdminForm::BitBtn51Click()
{
    OpenWindow(QStringLiteral("TPatronsNewForm"), true, {{"IsAddPatrons", true}}, true);
}
void TAdminForm::BitBtn33Click()
{
    OpenWindow(QStringLiteral("TPatronsOldForm"), true, {}, true);
}
void TAdminForm::BitBtn41Click()
{
    OpenWindow(QStringLiteral("TLogForm"), true, {}, true);
}
void TAdminForm::BitBtn10Click()
{
    OpenWindow(QStringLiteral("TCustomViewForm"), true, {}, true);
}
void TAdminForm::BitBtn52Click()
{
    OpenWindow(QStringLiteral("TAuditDlg"), true, {}, true);
}
void TAdminForm::BitBtn20Click()
{
    // OpenWindow has started Timer1 by now, but its slot has to wait for the event loop, so
    // pointStatIni runs before any follow-up window opens.
    if (OpenWindow(QStringLiteral("TStatForm"), true, {}, true))
        pointStatIni();
}

// The button's Tag becomes the initial operation, so one handler serves several buttons. A sender
// that is no push button gives operation 0: ReopenWindowByCode passes nullptr and Timer4Timer
// passes the form itself.
void TAdminForm::BitBtn9Click(QObject *Sender)
{
    auto *b = qobject_cast<QPushButton *>(Sender);
    // True for just these two buttons.
    const bool oneStep = b && (b == MaintInOutBtn || b == CalInOutBtn);
    OpenWindow(QStringLiteral("TCheckIOForm"), true,
               {{"InitOp", b ? tagOf(b) : 0}, {"IsInOut", oneStep}, {"HideTransactionTables", true}}, true);
}

// ---------------------------------------------------------------------------
// Windows without a hand-over

void TAdminForm::BitBtn21Click()
{
    // OpenWindow detaches the statistics grid only for a hand-over, so it is done by hand here,
    // and ShowStatistic is called once the window has closed.
    DataSource1->setDataSet(nullptr);
    if (OpenWindow(QStringLiteral("TResetIdForm"), true, {}, false))
        ShowStatistic();
}
void TAdminForm::BitBtn60Click()
{
    // Without a hand-over Timer1 does not run, so the panels are refreshed here instead.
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
    // Tested here as well as in ArrangeMainTabButtons, so a call from elsewhere also does nothing
    // while quantities are off.
    if (DM->UseQuantity)
        OpenWindow(QStringLiteral("TQtyHistForm"), true, {}, false);
}
void TAdminForm::RawSQL1Click()
{
    OpenWindow(QStringLiteral("TRawSQLForm"), true, {}, false);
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

// Does not use OpenWindow, because it must change controls before the window is shown and needs to
// know whether OK was chosen. Timer1 is not started, so no further window follows.
void TAdminForm::Button3Click()
{
    std::unique_ptr<QDialog> dlg(CreateRegisteredWindow(QStringLiteral("TOptionsForm"), nullptr));
    if (!dlg) {
        NotAvailable(WindowTitle(QStringLiteral("TOptionsForm")));
        return;
    }
    // Runs on Cancel as well as OK, after all the steps below, and reloads the home page if the
    // file exists. It is declared after dlg, so it runs before the window is destroyed.
    const auto home = qScopeGuard([this] {
        const QString page = DM->LibraryDataFolder() + QStringLiteral("home.htm");
        if (QFileInfo::exists(page))
            WebBrowser1->setSource(QUrl::fromLocalFile(page));
    });
    // Index 0 or below leaves the page editable; a higher index means another library is selected,
    // so the page is disabled and the reason shown. Either control may be missing from the window,
    // hence the null checks.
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
    // Reached with OK only. The last call reads UseFines and UseQuantity again, so a change to
    // either shows on the main tab at once.
    ApplyItemTermCaptions();
    ApplyStyleAndHomePage();
    DM->SaveOptions();
    ArrangeKitsButton();
    RefreshPanels();
    ArrangeMainTabButtons();
}

// Shows the search window, then the new items window, whatever the result of the first.
void TAdminForm::AutoCataloging1Click()
{
    if (!AutoCataloging1->isVisible())
        return;
    std::unique_ptr<QDialog> html(CreateRegisteredWindow(QStringLiteral("THtmlSearchForm"), nullptr));
    if (!html) {
        NotAvailable(WindowTitle(QStringLiteral("THtmlSearchForm")));
        return;
    }
    // Runs after BitBtn23Click has returned, so the search window lives until then. The inner
    // hand-over also sets Timer1Tag, but this one comes later, and the search window's code is the
    // one that counts.
    const auto handOver = qScopeGuard([&] {
        Timer1Tag = tagOf(html.get());
        html.reset();
        Timer1->start();
    });
    ShowModalForm(html.get());
    BitBtn23Click();
}

// ---------------------------------------------------------------------------
// Database administration commands

void TAdminForm::CreateLibraryClick()
{
    // This and the handlers below answer with a message that quotes the button's own caption, so
    // it follows any change of caption. Codes 61 to 64 and 71 to 75 lead to the same messages.
    NotAvailable(BitBtn39->text());
}
void TAdminForm::RenameLibraryClick()
{
    NotAvailable(BitBtn43->text());
}
void TAdminForm::DeleteLibraryClick()
{
    NotAvailable(BitBtn42->text());
}
void TAdminForm::EmptyLibraryClick()
{
    NotAvailable(BitBtn40->text());
}
void TAdminForm::SyncLoansClick()
{
    NotAvailable(SyncLoansBtn->text());
}
void TAdminForm::BackupClick()
{
    NotAvailable(BackupBtn->text());
}
void TAdminForm::BackupLogClick()
{
    NotAvailable(BackupLogBtn->text());
}
void TAdminForm::RestoreClick()
{
    NotAvailable(RestoreBtn->text());
}
void TAdminForm::RestoreDataClick()
{
    NotAvailable(RestoreDataBtn->text());
}
void TAdminForm::RestoreLogClick()
{
    NotAvailable(RestoreLogBtn->text());
}

// ---------------------------------------------------------------------------
// Dispatch and start screen

void TAdminForm::Timer1Timer()
{
    // Must come first. The next call can show a modal window, whose event loop would let a running
    // timer fire again. That window's closing may also start Timer1 for the next hand-over, and a
    // later stop would cancel it.
    Timer1->stop();
    ReopenWindowByCode();
    RefreshPanels();
}

// Turns the code left by the last window into the matching button handler, so a window opened this
// way behaves as if its button had been clicked. Windows can follow one another like this until
// one leaves a code without a case, such as 0. Some codes share a window: 13 and 41 both open the
// inventory.
void TAdminForm::ReopenWindowByCode()
{
    switch (Timer1Tag) {
    case 10:
        // No button is involved, so the window starts with operation 0 and IsInOut false.
        BitBtn9Click(nullptr);
        break;
    case 11:
        BitBtn27Click();
        break;
    case 12:
        BitBtn36Click();
        break;
    case 13:
    case 41:
        BitBtn1Click();
        break;
    case 14:
    case 44:
        BitBtn2Click();
        break;
    case 15:
        BitBtn20Click();
        break;
    case 16:
        BitBtn10Click();
        break;
    case 18:
        Button3Click();
        break;
    case 19:
        BitBtn22Click();
        break;
    case 21:
        BitBtn50Click();
        break;
    case 31:
        BitBtn51Click();
        break;
    case 42:
        BitBtn23Click();
        break;
    case 43:
        BitBtn24Click();
        break;
    case 45:
        BitBtn25Click();
        break;
    case 46:
        BitBtn33Click();
        break;
    case 47:
        BitBtn3Click();
        break;
    case 48:
        BitBtn30Click();
        break;
    case 49:
        BitBtn4Click();
        break;
    case 50:
        BitBtn29Click();
        break;
    case 51:
        BitBtn41Click();
        break;
    case 61:
        CreateLibraryClick();
        break;
    case 62:
        RenameLibraryClick();
        break;
    case 63:
        DeleteLibraryClick();
        break;
    case 64:
        EmptyLibraryClick();
        break;
    case 65:
        BitBtn52Click();
        break;
    case 71:
        BackupClick();
        break;
    case 72:
        BackupLogClick();
        break;
    case 73:
        RestoreClick();
        break;
    case 74:
        RestoreDataClick();
        break;
    case 75:
        RestoreLogClick();
        break;
    default:
        break;
    }
}

// First half of a two-step start: each timer is stopped on its first tick, and Timer4 does the
// real work.
void TAdminForm::Timer2Timer()
{
    Timer2->stop();
    Timer4->start();
}

void TAdminForm::Timer4Timer()
{
    // Stopped before anything is shown, since a modal window would otherwise let it fire again and
    // open a second one.
    Timer4->stop();
    if (DM->StartScreen == ssMain)
        ShowStartupNotices();
    // Uses the button handlers, so a start window hands over to Timer1 on closing like any other.
    // For ssMain no window is opened, just the notices above.
    switch (DM->StartScreen) {
    case ssCatalog:
        BitBtn1Click();
        break;
    case ssPatrons:
        BitBtn2Click();
        break;
    case ssCheckInOut:
        BitBtn9Click(this);
        break;
    case ssManageLoans:
        BitBtn27Click();
        break;
    default:
        break;
    }
}

// Places the buttons for the fines and quantity options. Positions are taken from buttons that are
// not moved here, so repeated calls give the same layout; Button3Click relies on this after each
// change of options.
void TAdminForm::ArrangeMainTabButtons()
{
    const bool fines = DM->UseFines;
    ManageFinesBtn->setVisible(fines);
    BitBtn4->setVisible(fines);
    if (fines) {
        ManageReservationsBtn->move(ManageReservationsBtn->x(), CustomViewsBtn->y());
        BitBtn29->move(BitBtn29->x(), BitBtn30->y());
    } else {
        // Hidden widgets keep their geometry, so the two reservation buttons can take the places
        // of the hidden fines buttons.
        ManageReservationsBtn->move(ManageReservationsBtn->x(), ManageFinesBtn->y());
        BitBtn29->move(BitBtn29->x(), BitBtn4->y());
    }
    // Back to the base column first, because an earlier call with quantities on may have moved it
    // to the right.
    Button3->move(CustomViewsBtn->x(), Button3->y());
    QtyBtn->hide();
    QtyBtn2->hide();
    if (DM->UseQuantity) {
        QtyBtn->show();
        QtyBtn2->show();
        if (fines) {
            // QRect::right is x + width - 1, so 1 is added to get past the edge, then a gap of 12.
            // A button at x 100 with width 80 puts this one at 179 + 1 + 12 = 192.
            Button3->move(StatisticsBtn->geometry().right() + 1 + 12, Button3->y());
            QtyBtn2->move(StatisticsBtn->x(), ManageLoansBtn->y());
        } else {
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

void TAdminForm::startApp(const QString &name)
{
    // The folder and the name are joined directly, so AppFolder has to end with a separator. The
    // started programs all get the single argument admin.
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
