// The main window of quenoffice against a real server: start-up, captions,
// the library chooser, lock-out, the error handler, dispatch by window code,
// the start screen, the "Apps" tab, field assignments and UI_HIST.
#include "AdminFixture.h"
#include "AdminLogin.h"
#include "AdminWindow.h"
#include "AppEvents.h"
#include "LibraryChooser.h"
#include "ProbeWindow.h"
#include "WindowRegistry.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

namespace {

// Window classes the main window may ask for by name. A class that a test makes the form open must
// stand here, or no probe is registered for it.
const char *const allWindows[] = {"TLibForm",        "TLibLostForm",     "TLibNewForm",   "TPatronsForm",
                                  "TPatronsNewForm", "TPatronsOldForm",  "TLoansForm",    "TCheckIOForm",
                                  "TCustomViewForm", "TStatForm",        "TOptionsForm",  "TLogForm",
                                  "TAuditDlg",       "TEditBasketsForm", "TMainCaliForm", "TQtyHistForm",
                                  "TRawSQLForm",     "TSupportForm",     "TResetIdForm",  "THtmlSearchForm"};

// Registers a probe for every window; each one opened is described in `opened`.
struct Probes {
    // Keeps a reference to the list, not a copy, so the list must outlive this object and each
    // script that uses the handler.
    explicit Probes(QStringList &opened)
    {
        for (const char *cls : allWindows)
            RegisterWindow(QLatin1String(cls),
                           [cls](QWidget *owner) { return new TProbeWindow(QLatin1String(cls), owner); });
        // Must be queued with DialogScript::form() for each window expected. The cast holds
        // because the registered factories create nothing but TProbeWindow; mrOk closes the probe
        // at once.
        handler = [&opened](QDialog *d) {
            opened << static_cast<TProbeWindow *>(d)->describe();
            return int(mrOk);
        };
    }
    // The registry outlives the test, so the names are taken out again; DispatchByWindowCode
    // starts from a state in which none of them is known.
    ~Probes()
    {
        for (const char *cls : allWindows)
            UnregisterWindow(QLatin1String(cls));
    }
    DialogScript::FormHandler handler;
};

// One call of the StartProgram hook, noted by recordStarts() without starting anything.
struct Started {
    QString program;
    QStringList args;
    QString dir;
};

// Holds the main window and replaceable hooks for starting and ending programs. The hooks are
// global, so their former values are saved when the fixture is constructed and put back in
// TearDown().
class AdminTest : public TdmTest {
protected:
    void TearDown() override
    {
        // The form goes before dm because it works on it.
        form.reset();
        // A test that stopped the server leaves the pointer set but the server dead. dm, its
        // client, is dropped first, then the server; the null pointer marks that a new one is
        // needed.
        if (server && !server->started()) {
            dm.reset();
            delete server; // the next test starts a new one
            server = nullptr;
        }
        StartProgram() = FSavedStart;
        TerminateProgram() = FSavedTerminate;
        TApplication::OnException = nullptr;
        TdmTest::TearDown();
    }
    // Starts TDM and shows the main window; its start-screen timers are stopped.
    void showMain()
    {
        start();
        form = std::make_unique<TAdminForm>();
        form->show();
        // Both timers lead to the start screen. Stopped here, they cannot open a window while a
        // test pumps events, and the StartScreen test calls their handlers itself.
        form->Timer2->stop();
        form->Timer4->stop();
    }
    void recordStarts()
    {
        // Answering true makes the form believe the program was started. The lambdas hold this
        // fixture's address, which is one more reason why TearDown() has to restore the hooks.
        StartProgram() = [this](const QString &p, const QStringList &a, const QString &d) {
            started.push_back({p, a, d});
            return true;
        };
        TerminateProgram() = [this] { ++terminated; };
    }
    std::unique_ptr<TAdminForm> form;
    std::vector<Started> started;
    int terminated = 0;

private:
    // Initialised with the fixture, thus before a test body can reach recordStarts().
    TStartProgram FSavedStart = StartProgram();
    std::function<void()> FSavedTerminate = TerminateProgram();
};

// Sets the default library as an option file on the server. A running TDM is not told, so the
// caller makes a new one to have the option applied as at program start.
void uploadDefaultLibrary(TDM &dm, const QString &name)
{
    const QString f = dm.LibraryDataFolder() + QStringLiteral("options.ini");
    QFile file(f);
    file.open(QIODevice::WriteOnly);
    file.write(QStringLiteral("[options]\r\ndefault_library=%1\r\n").arg(name).toUtf8());
    // Closed before the upload so that the buffered bytes are in the file when it is read.
    file.close();
    dm.ExecUploadDataFile(QStringLiteral("options.ini"));
}

} // namespace

TEST_F(AdminTest, StartUpWithOneLibrary)
{
    // Another test may have added a library to the shared server, and with two of them the chooser
    // checked below would be visible.
    useFreshServer(server);
    showMain();
    EXPECT_EQ(form->windowTitle(),
              QStringLiteral("Administrator - { Host: 127.0.0.1, Port: %1 }").arg(server->port()));
    EXPECT_FALSE(form->ComboBox2->isVisible());
    EXPECT_FALSE(form->Label15->isVisible());
    EXPECT_EQ(dm->SelectedLibNdx, 0);
    EXPECT_EQ(form->PageControl1->tabText(form->PageControl1->indexOf(form->TabSheet4)),
              QStringLiteral("Miscellaneous"));
    EXPECT_EQ(form->BitBtn57->text(), QStringLiteral("Inventory"));
    EXPECT_EQ(form->BitBtn50->text(), QStringLiteral("Add Inventory Items"));
    // No home page: its tab is hidden; the panels' tabs remain.
    EXPECT_FALSE(form->PageControl2->isTabVisible(form->PageControl2->indexOf(form->TabSheet7)));
    EXPECT_TRUE(form->PageControl2->isVisible());
    EXPECT_TRUE(form->PageControl2->isTabVisible(form->PageControl2->indexOf(form->TabSheet15)));
    EXPECT_TRUE(form->MsgMemo->isVisible());
    // Both positions are mapped to the form, since x() counts from each widget's own parent and
    // the two need not share one.
    EXPECT_EQ(form->Label6->mapTo(form.get(), QPoint()).x(), form->MsgMemo->mapTo(form.get(), QPoint()).x())
        << "\"Messages :\" heads the memo";
    // No login configured: the administrator counts as logged in, the start screen after 100 ms.
    EXPECT_TRUE(dm->IsAdminLoggedIn);
    form->show();
    EXPECT_EQ(TApplication::OnException != nullptr, true);

    // Closing writes the placement file.
    form->close();
    // The test looks at the start of the file alone, so it does not depend on where the window was
    // placed.
    QFile wnd(dm->LibraryDataFolder() + QStringLiteral("admin.wnd"));
    ASSERT_TRUE(wnd.open(QIODevice::ReadOnly));
    EXPECT_TRUE(wnd.readAll().startsWith("Left="));
}

TEST_F(AdminTest, StartUpWithTwoLibrariesOpensTheDefault)
{
    useFreshServer(server);
    start();
    const QString file = dm->GetUniqueDbName();
    ASSERT_TRUE(dm->ServerMethods1Client()->CreateNewLibrary(QStringLiteral("Workshop"), file));
    // The new library has index 1 and the first one index 0. "wORKSHOP" shows that case does not
    // matter; an unknown or empty name falls back to index 0.
    for (const auto &[defaultLib, expected] : {std::pair{QStringLiteral("Workshop"), 1},
                                               {QStringLiteral("wORKSHOP"), 1},
                                               {QStringLiteral("Nowhere"), 0},
                                               {QString(), 0}}) {
        uploadDefaultLibrary(*dm, defaultLib);
        // The form is destroyed before the dm it uses, then showMain() builds both anew, as a
        // restart of the program would.
        form.reset();
        dm.reset();
        showMain();
        EXPECT_TRUE(form->ComboBox2->isVisible());
        EXPECT_EQ(form->ComboBox2->count(), 2);
        EXPECT_EQ(form->ComboBox2->currentIndex(), expected) << defaultLib.toStdString();
        EXPECT_EQ(dm->SelectedLibNdx, expected);
        EXPECT_EQ(form->Label15->text(), QStringLiteral("Selected Database :"));
        dm->SetLibraryDB(-1);
    }
    // Switching in the chooser moves the library; the memo holds only the
    // notices of the library now open (none in a new one).
    form->MsgMemo->setPlainText(QStringLiteral("stale"));
    // The last round left index 0 chosen, so this is a real change. The "stale" text put in before
    // must be gone afterwards, which shows that the memo is emptied even when the newly opened
    // library has no notices.
    form->ComboBox2->setCurrentIndex(1);
    form->ComboBox2->OpenChosen();
    EXPECT_EQ(dm->SelectedLibNdx, 1);
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(form->MsgMemo->toPlainText(), QString());
    form.reset();
    dm.reset();
    delete server; // the next test starts on a server with one library
    server = nullptr;
}

TEST_F(AdminTest, LockOutAfterIdleTime)
{
    showMain();
    // The timer needs a time above zero and some login: an id alone or a password alone is enough.
    // Two minutes give an interval of 120000 ms.
    struct Case {
        int minutes;
        const char *id, *pass;
        bool arms;
    } cases[] = {
        {0, "boss", "", false}, {5, "", "", false}, {5, "", "********", true}, {2, "boss", "", true}};
    for (const Case &c : cases) {
        dm->LockoutMinutes = c.minutes;
        dm->Adminid = QLatin1String(c.id);
        dm->AdminPass = QLatin1String(c.pass);
        // Stopped in each round, so that a timer armed by the case before cannot pass for this
        // one's result.
        form->Timer3->stop();
        form->ApplicationEvents1Idle();
        EXPECT_EQ(form->Timer3->isActive(), c.arms) << c.minutes << c.id << c.pass;
        if (c.arms) {
            EXPECT_EQ(form->Timer3->interval(), c.minutes * 60000);
        }
    }
    // Keys and left or right clicks stop the timer; the next idle moment
    // starts it again. A middle click is no such input.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    // The last case left the timer running. The key goes to the memo and not to the form, so the
    // test also shows that input to a child widget counts.
    QCoreApplication::sendEvent(form->MsgMemo, &key);
    EXPECT_FALSE(form->Timer3->isActive());
    form->ApplicationEvents1Idle();
    EXPECT_TRUE(form->Timer3->isActive());
    for (const auto &[button, stops] : {std::pair{Qt::MiddleButton, false}, {Qt::RightButton, true}}) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), button, button,
                          Qt::NoModifier);
        // A QPlainTextEdit receives its mouse events on the viewport, so the click is sent there.
        QCoreApplication::sendEvent(form->MsgMemo->viewport(), &press);
        EXPECT_EQ(form->Timer3->isActive(), !stops) << button;
        // Arms the timer again for the next button; after the middle click it was still running.
        form->ApplicationEvents1Idle();
    }

    // The tick shows one lock dialog, again until OK; a second tick adds none.
    form->Timer3->stop();
    int shownLocked = 0;
    DialogScript script;
    script
        .form(
            [&](QDialog *d) {
                auto *f = static_cast<TLoginForm *>(d);
                EXPECT_EQ(f->windowTitle(), QStringLiteral("Program is LOCKED"));
                EXPECT_EQ(LoginForm, f);
                ++shownLocked;
                // The tick arrives while the dialog is open. Were a second dialog shown, it would
                // use up the next script step here, inside the first one, and find LoginForm
                // pointing elsewhere.
                form->Timer3Timer();
                // Cancel must not unlock: the script's second step is reached only because the
                // form shows the dialog again.
                return int(mrCancel);
            },
            QStringLiteral("TLoginForm"))
        .form(
            [&](QDialog *d) {
                auto *f = static_cast<TLoginForm *>(d);
                EXPECT_FALSE(f->isEnabled()) << "shown again locked for a moment";
                // Ends the locked moment by hand, as the test does not wait for the dialog's own
                // timer; the button could not be clicked while the dialog is disabled.
                f->Timer1Timer();
                // The server holds no login, so its check lets any id pass.
                f->Userid->setText(QStringLiteral("boss"));
                f->BitBtn1->click();
                return DialogScript::FormResult;
            },
            QStringLiteral("TLoginForm"));
    form->Timer3Timer();
    EXPECT_EQ(shownLocked, 1);
    EXPECT_EQ(LoginForm, nullptr);
    EXPECT_EQ(script.remaining(), 0);
    EXPECT_TRUE(dm->IsAdminLoggedIn);
    // Back to values with which the idle handler arms nothing, as the first two cases above
    // showed.
    dm->LockoutMinutes = 0;
    dm->Adminid.clear();
    dm->AdminPass.clear();
}

TEST_F(AdminTest, ErrorsReachingTheEventLoop)
{
    showMain();
    // Has to come before the connection is lost: with the real hooks the restart would launch
    // another copy of this test binary and end the running one.
    recordStarts();
    ASSERT_TRUE(TApplication::OnException) << "installed at the first show";

    // A refused statement: the error box, no restart.
    {
        DialogScript script;
        script.expect(QStringLiteral("NO_SUCH_TABLE"));
        // The query runs from a timer so that its exception rises inside event delivery and
        // reaches the application's handler. Called directly, it would be thrown into the test
        // body.
        QTimer::singleShot(0, [this] { dm->ExecQuery(QStringLiteral("SELECT * FROM NO_SUCH_TABLE")); });
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(script.remaining(), 0);
    }
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(terminated, 0);

    // The server goes away: the lost-connection box, then the restart.
    server->stop();
    {
        DialogScript script;
        script.expect(
            QStringLiteral("Connection was lost due to inactivity or broken connection. The program will "
                           "restart."));
        QTimer::singleShot(0, [this] { dm->ExecQuery(QStringLiteral("SELECT * FROM OPTIONS")); });
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(script.remaining(), 0);
    }
    ASSERT_EQ(started.size(), 1u);
    // The restart runs this very executable without arguments, and asks once for the present
    // process to end.
    EXPECT_EQ(started[0].program, QCoreApplication::applicationFilePath());
    EXPECT_TRUE(started[0].args.isEmpty());
    EXPECT_EQ(terminated, 1);
}

TEST_F(AdminTest, DispatchByWindowCode)
{
    showMain();
    // With no window registered every code says so once (the database
    // commands, 61 to 64 and 71 to 75, are the main window's own).
    const int codes[] = {10, 11, 12, 13, 14, 15, 16, 18, 19, 21, 31, 41,
                         42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 65};
    for (int code : codes) {
        DialogScript script;
        script.expect(QStringLiteral("is not available in this version."));
        // Setting the tag and calling the function does what Timer1 would do later, without the
        // wait.
        form->Timer1Tag = code;
        form->ReopenWindowByCode();
        EXPECT_EQ(script.remaining(), 0) << code;
    }

    QStringList opened;
    Probes probes(opened);
    // The text is what describe() gives: the class, "owned" if the window has a parent, then the
    // fields that were set. Several codes share a class and differ in these fields alone, as 47 to
    // 50 do, so a wrong flag shows up as a wrong window would.
    const std::pair<int, const char *> expected[] = {
        {10, "TCheckIOForm owned HideTransactionTables"},
        {11, "TLoansForm IsManageLoans"},
        {12, "TLoansForm IsManageReservations"},
        {13, "TLibForm owned"},
        {14, "TPatronsForm owned"},
        {15, "TStatForm owned"},
        {16, "TCustomViewForm owned"},
        {18, "TOptionsForm"},
        {19, "TLoansForm IsManageFines"},
        {21, "TLibNewForm owned IsAddItems"},
        {31, "TPatronsNewForm owned IsAddPatrons"},
        {41, "TLibForm owned"},
        {42, "TLibNewForm owned"},
        {43, "TLibLostForm owned"},
        {44, "TPatronsForm owned"},
        {45, "TPatronsNewForm owned"},
        {46, "TPatronsOldForm owned"},
        {47, "TLoansForm"},
        {48, "TLoansForm IsOldLoans"},
        {49, "TLoansForm IsFines"},
        {50, "TLoansForm IsReservations"},
        {51, "TLogForm owned"},
        {65, "TAuditDlg owned"},
    };
    for (const auto &[code, window] : expected) {
        opened.clear();
        DialogScript script;
        script.form(probes.handler);
        form->Timer1Tag = code;
        form->ReopenWindowByCode();
        EXPECT_EQ(opened, QStringList{QLatin1String(window)}) << code;
    }
    // Codes between and outside the known ranges. The script has no step, so a dialog of any kind,
    // even the "not available" box, fails the test.
    for (int code : {0, 9, 17, 20, 99, -1}) {
        DialogScript script; // nothing may open
        form->Timer1Tag = code;
        form->ReopenWindowByCode();
    }

    // The custom views window leaves "Catalog" (13): 400 ms later the inventory opens.
    opened.clear();
    {
        DialogScript script;
        script
            .form([&](QDialog *d) {
                opened << static_cast<TProbeWindow *>(d)->describe();
                // A window names its successor by leaving a code in its Tag. The form copies it to
                // Timer1Tag after the window has closed and starts Timer1, so the second window
                // opens from the event loop and not from within the first one's call.
                static_cast<TProbeWindow *>(d)->Tag = 13;
                return int(mrOk);
            })
            .form(probes.handler);
        form->BitBtn10Click();
        EXPECT_EQ(form->Timer1Tag, 13);
        EXPECT_TRUE(form->Timer1->isActive());
        EXPECT_EQ(form->Timer1->interval(), 400);
        // Calls the handler instead of waiting 400 ms; the script's second step takes the window
        // it opens.
        form->Timer1Timer();
        EXPECT_FALSE(form->Timer1->isActive() && form->Timer1Tag != 0);
    }
    EXPECT_EQ(opened,
              (QStringList{QStringLiteral("TCustomViewForm owned"), QStringLiteral("TLibForm owned")}));
    // A tick still to come would open a window in a later section, where no script step awaits it.
    form->Timer1->stop();

    // A window that raises still hands its code over and is freed.
    {
        DialogScript script;
        // Sets the code first and throws afterwards. The exception must reach the caller, yet the
        // code has to be handed over on the way out, which a plain assignment after the dialog
        // call would miss.
        script.form([](QDialog *d) -> int {
            static_cast<TProbeWindow *>(d)->Tag = 47;
            throw std::runtime_error("window failed");
        });
        EXPECT_THROW(form->BitBtn2Click(), std::runtime_error);
        EXPECT_EQ(form->Timer1Tag, 47);
        EXPECT_TRUE(form->Timer1->isActive());
        // Stopped before it fires, as no script step here expects the window of code 47.
        form->Timer1->stop();
    }

    // Desk buttons pass their mode; the one-step buttons add IsInOut.
    const std::pair<QPushButton *, const char *> desk[] = {
        {form->CheckInBtn, "TCheckIOForm owned InitOp=1,HideTransactionTables"},
        {form->ReserveBtn, "TCheckIOForm owned InitOp=3,HideTransactionTables"},
        {form->MaintInOutBtn, "TCheckIOForm owned InitOp=4,IsInOut,HideTransactionTables"},
        {form->CalInBtn, "TCheckIOForm owned InitOp=7,HideTransactionTables"},
    };
    for (const auto &[b, window] : desk) {
        opened.clear();
        DialogScript script;
        script.form(probes.handler);
        b->click();
        EXPECT_EQ(opened, QStringList{QLatin1String(window)}) << b->text().toStdString();
    }
    form->Timer1->stop();
    // Windows without a hand-over.
    for (const auto &[click, window] :
         {std::pair{&TAdminForm::BitBtn47Click, "TMainCaliForm owned IsCalibration"},
          {&TAdminForm::BitBtn45Click, "TMainCaliForm owned"},
          {&TAdminForm::RawSQL1Click, "TRawSQLForm owned"}}) {
        opened.clear();
        DialogScript script;
        script.form(probes.handler);
        (form.get()->*click)();
        EXPECT_EQ(opened, QStringList{QLatin1String(window)});
        EXPECT_FALSE(form->Timer1->isActive());
    }
    dm->UseQuantity = false;
    {
        DialogScript script;
        form->QtyBtnClick(); // quantities off: nothing at all
    }
}

TEST_F(AdminTest, StartScreen)
{
    showMain();
    QStringList opened;
    Probes probes(opened);
    // A null window means that nothing opens: the script then has no step, and a dialog would fail
    // the test.
    const std::pair<TStartScreen, const char *> cases[] = {
        {ssMain, nullptr},
        {ssCatalog, "TLibForm owned"},
        {ssPatrons, "TPatronsForm owned"},
        {ssCheckInOut, "TCheckIOForm owned HideTransactionTables"},
        {ssManageLoans, "TLoansForm IsManageLoans"},
    };
    for (const auto &[screen, window] : cases) {
        opened.clear();
        dm->StartScreen = screen;
        DialogScript script;
        if (window)
            script.form(probes.handler);
        // Started so that the check below proves something: Timer2's handler has to stop its own
        // timer and start Timer4, whose handler in turn stops itself and opens the window.
        form->Timer2->start();
        form->Timer2Timer();
        EXPECT_FALSE(form->Timer2->isActive());
        EXPECT_TRUE(form->Timer4->isActive());
        form->Timer4Timer();
        EXPECT_FALSE(form->Timer4->isActive());
        EXPECT_EQ(opened, window ? QStringList{QLatin1String(window)} : QStringList()) << screen;
        // Drops a possible hand-over before the next screen is tried.
        form->Timer1->stop();
    }
    dm->StartScreen = ssMain;
}

TEST_F(AdminTest, AppsTabAndUpdates)
{
    showMain();
    recordStarts();
    form->BitBtn65->click();
    form->BitBtn66->click();
    form->BitBtn67->click();
    // Stops the test when a start is missing, since the loop below indexes all three entries.
    ASSERT_EQ(started.size(), 3u);
    const char *programs[] = {"quencounter", "quenintake", "quenlookup"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(started[i].program, AppFolder + QLatin1String(programs[i]));
        EXPECT_EQ(started[i].args, QStringList{QStringLiteral("admin")});
        EXPECT_EQ(started[i].dir, AppFolder);
    }
    DialogScript script;
    // The update button answers with a message only; the unchanged count of starts confirms it.
    script.expect(QStringLiteral("package manager"));
    form->BitBtn53->click();
    EXPECT_EQ(started.size(), 3u) << "no updater is run";
    EXPECT_EQ(terminated, 0);
}

TEST_F(AdminTest, MainTabButtonsCloseUp)
{
    showMain();
    // With fines on and quantities off the buttons stand in their plain order. The two positions
    // taken here are the reference for the moves that follow.
    dm->UseFines = true;
    dm->UseQuantity = false;
    form->ArrangeMainTabButtons();
    const QPoint reservations = form->ManageReservationsBtn->pos();
    const QPoint fines = form->ManageFinesBtn->pos();
    // The fines button goes and the quantity button comes: Manage Reservations moves up into the
    // place of the fines, and the quantity button takes the place this leaves free.
    dm->UseFines = false;
    dm->UseQuantity = true;
    form->ArrangeMainTabButtons();
    EXPECT_TRUE(form->ManageFinesBtn->isHidden());
    EXPECT_EQ(form->ManageReservationsBtn->pos(), fines);
    EXPECT_EQ(form->QtyBtn2->pos(), reservations) << "where Manage Reservations stood";
    EXPECT_EQ(form->Button3->x(), form->CustomViewsBtn->x());
    // With both features on, the quantity button needs a place of its own, in the Statistics
    // column and the Manage Loans row. Button3 then gives way to the right: if Statistics stood at
    // x 100 and were 80 wide, Button3 would be at 192.
    dm->UseFines = true;
    form->ArrangeMainTabButtons();
    EXPECT_EQ(form->ManageReservationsBtn->pos(), reservations);
    EXPECT_EQ(form->QtyBtn2->pos(), QPoint(form->StatisticsBtn->x(), form->ManageLoansBtn->y()));
    EXPECT_EQ(form->Button3->x(), form->StatisticsBtn->x() + form->StatisticsBtn->width() + 12);
    // Without baskets the kits button is hidden and BitBtn57 is as wide as BitBtn56.
    dm->UseBaskets = false;
    form->ArrangeKitsButton();
    EXPECT_TRUE(form->BitBtn60->isHidden());
    EXPECT_EQ(form->BitBtn57->width(), form->BitBtn56->width());
}

TEST_F(AdminTest, FieldAssignmentFile)
{
    showMain();
    for (const char *id : {"FA-1", "FA-2"})
        dm->DeleteOrUpdateQuery(
            QStringLiteral("INSERT INTO INVENTORY (ITEM_NAME) VALUES ('%1')").arg(QLatin1String(id)));
    const QString rows = QStringLiteral("SELECT * FROM INVENTORY WHERE ITEM_NAME LIKE 'FA-%'");
    // Queries again on each call, so every check sees what the database holds and not rows read
    // before the assignments ran.
    auto values = [&](const char *col) {
        dm->ExecQueryTmp(rows);
        QStringList v;
        for (dm->TmpClientDataSet->First(); !dm->TmpClientDataSet->Eof(); dm->TmpClientDataSet->Next())
            v << dm->TmpClientDataSet->FieldByName(QLatin1String(col))->AsString();
        return v;
    };
    // Not a column, an empty value, and a later line that sees the earlier one.
    form->FieldSQLLst = {QStringLiteral("MODEL=''"), QStringLiteral("NO_SUCH_COLUMN='x'"),
                         QStringLiteral("TYPE="), QStringLiteral("MODEL='checked'"),
                         QStringLiteral("STORAGE=MODEL || '!'")};
    form->ApplyFieldAssignments();
    EXPECT_EQ(values("MODEL"), (QStringList{QStringLiteral("checked"), QStringLiteral("checked")}));
    EXPECT_EQ(values("STORAGE"), (QStringList{QStringLiteral("checked!"), QStringLiteral("checked!")}));
    // The quotes are doubled because the searched text stands inside an SQL literal. One entry is
    // expected although two items changed: the log notes the line and not each row.
    EXPECT_EQ(
        dm->GetRecordCount(QStringLiteral("SELECT * FROM LOG WHERE OPERATION = 'Field Assignment' AND NOTES "
                                          "LIKE '%MODEL=''checked''%'")),
        1);

    // A refused line: the error box, nothing of the file applied, no restart.
    form->FieldSQLLst = {QStringLiteral("MODEL='again'"), QStringLiteral("STORAGE=NO_SUCH_FUNCTION(1)")};
    {
        DialogScript script;
        script.expect(QStringLiteral("INVENTORY.sql was not applied"));
        form->ApplyFieldAssignments();
    }
    EXPECT_EQ(values("MODEL"), (QStringList{QStringLiteral("checked"), QStringLiteral("checked")}));
    // The server is shared with later tests, so the added items are taken out again.
    dm->DeleteOrUpdateQuery(QStringLiteral("DELETE FROM INVENTORY WHERE ITEM_NAME LIKE 'FA-%'"));
}

TEST_F(AdminTest, FunctionUseHistory)
{
    start();
    // Removes the table first, so that UICreateTable() really has to create it; the query that
    // must throw proves the table is gone.
    dm->ExecQueryDirect(QStringLiteral("DROP TABLE UI_HIST"));
    EXPECT_THROW(dm->ExecQueryTmp(QStringLiteral("SELECT * FROM UI_HIST")), EServerError);
    dm->UICreateTable();
    dm->UICreateTable(); // present now: nothing happens
    dm->ExecQueryTmp(QStringLiteral("SELECT * FROM UI_HIST"));
    EXPECT_TRUE(dm->TmpClientDataSet->IsEmpty());
    QStringList lst;
    dm->UIGetRecent(lst, 0);
    EXPECT_TRUE(lst.isEmpty());

    // A fixed clock makes order and stamps predictable: Report is used at 9:00 and again at 9:02,
    // Table at 9:01 and Statistics at 9:03.
    Clock::setNow(QDateTime(QDate(2024, 5, 2), QTime(9, 0)));
    dm->UIUpdateFunction(QStringLiteral("Report"), QStringLiteral("Loans"),
                         QStringLiteral("Bob's overdue list"));
    Clock::advance(60000);
    dm->UIUpdateFunction(QStringLiteral("Table"), QString(), QStringLiteral("Library"));
    Clock::advance(60000);
    dm->UIUpdateFunction(QStringLiteral("Report"), QStringLiteral("Loans"),
                         QStringLiteral("Bob's overdue list"));
    Clock::advance(60000);
    dm->UIUpdateFunction(QStringLiteral("Statistics"), QString(), QStringLiteral("Startup"));
    // Reset before the first ASSERT, which could leave the test early and hand a frozen clock to
    // the next one.
    Clock::reset();

    // The name contains an apostrophe, doubled here by hand; UIUpdateFunction() was given it
    // plain. The single row with a count of 2 shows that the second use found and updated the
    // first one's row.
    dm->ExecQueryTmp(QStringLiteral("SELECT * FROM UI_HIST WHERE NAME = 'Bob''s overdue list'"));
    ASSERT_EQ(dm->TmpClientDataSet->RecordCount(), 1);
    EXPECT_EQ(dm->TmpClientDataSet->FieldByName(QStringLiteral("USED_CNT"))->AsInteger(), 2);
    EXPECT_GT(dm->TmpClientDataSet->FieldByName(QStringLiteral("ID"))->AsInteger(), 0);
    EXPECT_EQ(dm->TmpClientDataSet->FieldByName(QStringLiteral("LAST_DATE"))->AsDate(), QDate(2024, 5, 2));
    // LAST_STAMP counts days from 30 December 1899 with the time as a fraction: 45414 days, and
    // 9:02 is 542 of 1440 minutes, about 0.37639. The tolerance of 1e-5 days is a little under one
    // second.
    EXPECT_NEAR(dm->TmpClientDataSet->FieldByName(QStringLiteral("LAST_STAMP"))->AsFloat(),
                double(QDate(1899, 12, 30).daysTo(QDate(2024, 5, 2))) + (9 * 60 + 2) / 1440.0, 1e-5);

    // Newest use first: 9:03, 9:02, 9:01. The parts are joined with " : ", and an empty middle
    // part leaves no gap.
    dm->UIGetRecent(lst, 10);
    EXPECT_EQ(lst, (QStringList{QStringLiteral("Statistics : Startup"),
                                QStringLiteral("Report : Loans : Bob's overdue list"),
                                QStringLiteral("Table : Library")}));
    // Favorites are appended and ranked by use: with a maximum of 2 and one line already there, a
    // single line is added, the Report used twice.
    lst = QStringList{QStringLiteral("kept")};
    dm->UIGetFavorites(lst, 2);
    EXPECT_EQ(lst,
              (QStringList{QStringLiteral("kept"), QStringLiteral("Report : Loans : Bob's overdue list")}))
        << "existing lines count towards the maximum";
    lst.clear();
    dm->UIGetFavorites(lst, 0);
    EXPECT_EQ(lst.size(), 1) << "maxItems 0 still adds one line";
}
