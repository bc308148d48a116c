/*
 * Builds the administrator's main window in code, prepares it for the open library, and locks it
 * after a spell without input. The constructor creates the pages and panels first, then timers and
 * connections, and runs FormCreate last; the first show completes the start in FormShow, once the
 * window's controls exist. Picking another library leads to LibrarySwitched, which repeats the
 * steps that depend on the library. DM, the shared data module, supplies the options, folders and
 * database calls used throughout. Idle moments and user input work against each other on Timer3,
 * whose expiry brings up the lock.
 */
#include "AdminWindow.h"

#include "AboutBox.h"
#include "AdminLogin.h"
#include "AppEvents.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "IniFiles.h"
#include "LayoutFiles.h"
#include "LibraryChooser.h"
#include "NewButton.h"
#include "ProviderConnection.h"
#include "WindowPlacement.h"
#include "WindowRegistry.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

const QString TAdminForm::HowToHelpUrl = QStringLiteral("https://quen.example.org/help/how-to.htm");
const QString TAdminForm::EulaUrl = QStringLiteral("https://quen.example.org/help/eula.htm");

namespace {

// ApplyItemTermCaptions writes these terms over captions given while the tabs were built, so a
// caption changed only in a create method may not be the one that shows.
const QString ItemTerm = QStringLiteral("Inventory");
const QString BorrowerTerm = QStringLiteral("Borrowers");

// Button grid of the "Main" and "Edit/View Table" tabs: three rows, placed
// by hand because ArrangeMainTabButtons moves buttons between cells.
constexpr int RowTop[3] = {6, 38, 70};
// The tops are 32 apart, so a height of 28 leaves a gap of 4: row 0 ends at 6 + 28 = 34 and row 1
// starts at 38. gridPage uses the same margin of 6 and spacing of 4, which keeps both kinds of tab
// alike.
constexpr int RowHeight = 28;

// One button to create. The first field is the address of the window's pointer member, so
// placeButtons can fill that member in; row is an index into RowTop and must be 0 to 2.
struct TPlaced {
    QPushButton **button;
    const char *caption;
    int x, row, width;
};

// Creates each button as a child of the page, which therefore owns it, and stores it through the
// table's pointer. There is no layout here: the geometry is absolute and stays until other code
// moves or resizes the button.
template <std::size_t N> void placeButtons(QWidget *page, const TPlaced (&buttons)[N])
{
    for (const TPlaced &p : buttons) {
        *p.button = new QPushButton(QString::fromUtf8(p.caption), page);
        (*p.button)->setGeometry(p.x, RowTop[p.row], p.width, RowHeight);
    }
}

// A tab whose buttons sit in a grid, left to right, `perRow` to a row.
QWidget *gridPage(const QList<QPushButton *> &buttons, int perRow, QWidget *extra = nullptr)
{
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    // The index gives the cell: with three to a row, button 3 goes to row 1, column 0, and button
    // 6 to row 2, column 0.
    for (int i = 0; i < buttons.size(); ++i) {
        // NewButton is called without a parent, so the page takes ownership here.
        buttons.at(i)->setParent(page);
        buttons.at(i)->setMinimumWidth(150);
        buttons.at(i)->setMinimumHeight(RowHeight);
        grid->addWidget(buttons.at(i), i / perRow, i % perRow);
    }
    // The extra widget takes the column after the buttons and spans the three button rows. With
    // one button per row it sits in column 1, and the stretch below then goes to column 2.
    if (extra)
        grid->addWidget(extra, 0, perRow, 3, 1);
    // The empty column on the right and row 3 below absorb spare room, so the buttons stay packed
    // at the top left. More than three rows of buttons would run into that stretching row.
    grid->setColumnStretch(perRow + (extra ? 1 : 0), 1);
    grid->setRowStretch(3, 1);
    return page;
}

// A tab of desk commands for maintenance or calibration: check-out (Tag
// outTag), check-in (outTag + 1), the one-step pair (outTag) and the history.
QWidget *deskPage(const QString &what, int outTag, QPushButton *&out, QPushButton *&in, QPushButton *&inOut,
                  QPushButton *&history)
{
    // The pointers are references to the window's members, which are set here as a side effect;
    // connectButtons relies on them later.
    out = NewButton(what + QStringLiteral(" Check Out"), {.Icon = QStyle::SP_ArrowRight});
    in = NewButton(what + QStringLiteral(" Check In"), {.Icon = QStyle::SP_ArrowLeft});
    inOut = NewButton(QStringLiteral("1-Step ") + what + QStringLiteral(" Check Out/In"));
    history = NewButton(what + QStringLiteral(" History"));
    // BitBtn9Click receives the button and reads this Tag. Maintenance starts at 4, giving 4 for
    // out, 5 for in and 4 again for the one-step button; calibration starts at 6, giving 6, 7 and
    // 6. The main tab uses 0 to 3, so a new pair needs numbers outside 0 to 7.
    out->setProperty("Tag", outTag);
    in->setProperty("Tag", outTag + 1);
    inOut->setProperty("Tag", outTag);
    return gridPage({out, in, inOut, history}, 3);
}

// Name of the style last applied to the whole application, kept outside the window because the
// application style outlives it. It starts empty, so the first skin that is set gets applied.
QString activeStyleName;

} // namespace

// The order matters: connectButtons reads the button pointers, so the tabs must be complete before
// it, and FormCreate needs the browser of the home page. The bottom panel is made before
// createPanels because the panels add to it.
TAdminForm::TAdminForm(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("AdminForm"));
    setWindowTitle(QStringLiteral("Administrator"));
    resize(892, 670);
    // The file name is passed as a function instead of a fixed text, so it can follow the data
    // folder; it gives an empty name while there is no data module.
    Placement = new TWindowPlacement(
        this, [] { return DM ? DM->LibraryDataFolder() + QStringLiteral("admin.wnd") : QString(); });
    auto *central = new QWidget(this);
    auto *outer = new QVBoxLayout(central);
    outer->setContentsMargins(6, 4, 6, 6);
    outer->setSpacing(4);

    createTopStrip(central, outer);
    PageControl1 = new QTabWidget(central);
    PageControl1->setFixedHeight(140);
    outer->addWidget(PageControl1);
    createMainTab();
    createDeskTabs();
    createAddTab();
    createEditTab();
    createDatabaseTabs();
    createHelpTabs();
    createHomePage(central, outer);
    createBottomPanel(central, outer);
    setCentralWidget(central);
    createPanels();

    AutoCataloging1 = new QAction(QStringLiteral("Auto Cataloging"), this);
    connect(AutoCataloging1, &QAction::triggered, this, &TAdminForm::AutoCataloging1Click);
    createTimers();
    connectButtons();
    connectApplicationEvents();
    FormCreate();
}

void TAdminForm::createTopStrip(QWidget *central, QVBoxLayout *outer)
{
    auto *top = new QHBoxLayout;
    Label15 = new QLabel(QStringLiteral("Selected Library : "), central);
    ComboBox2 = new TLibraryChooser(central);
    ComboBox2->setFixedWidth(425);
    BitBtn7 = new QPushButton(QStringLiteral("E&xit"), central);
    BitBtn7->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    top->addWidget(Label15);
    top->addWidget(ComboBox2);
    top->addStretch();
    top->addWidget(BitBtn7);
    outer->addLayout(top);
    // Exit goes through close() so that closeEvent runs and the window placement is saved.
    connect(BitBtn7, &QPushButton::clicked, this, &QWidget::close);
    connect(ComboBox2, &TLibraryChooser::Switched, this, &TAdminForm::LibrarySwitched);
}

void TAdminForm::createMainTab()
{
    MainTabSheet = new QWidget;
    // Button3 and QtyBtn2 start in the same cell. ArrangeMainTabButtons is called at the first
    // show and after each library switch, so treat these positions as starting values. BitBtn57
    // and BitBtn60 together fill the width of BitBtn56: 106 + 6 + 58 = 170.
    const TPlaced buttons[] = {
        {&CheckOutBtn, "Check Out", 8, 0, 130},
        {&CheckInBtn, "Check In", 8, 1, 130},
        {&RenewBtn, "Renew", 8, 2, 130},
        {&ReserveBtn, "Reserve", 146, 0, 170},
        {&BitBtn57, "Library", 146, 1, 106},
        {&BitBtn60, "Kits", 258, 1, 58},
        {&BitBtn56, "Borrowers", 146, 2, 170},
        {&ManageLoansBtn, "Manage Loans", 328, 0, 160},
        {&ManageFinesBtn, "Manage Fines", 328, 1, 160},
        {&ManageReservationsBtn, "Manage Reservations", 328, 2, 160},
        {&Button3, "Options", 500, 0, 130},
        {&StatisticsBtn, "Statistics", 500, 1, 130},
        {&CustomViewsBtn, "Custom Views", 500, 2, 130},
        {&QtyBtn2, "Manage Quantities", 500, 0, 130},
    };
    placeButtons(MainTabSheet, buttons);
    // Operation codes for BitBtn9Click, which serves these four buttons and the desk buttons of
    // the next two tabs.
    for (auto [b, tag] : {std::pair{CheckOutBtn, 0}, {CheckInBtn, 1}, {RenewBtn, 2}, {ReserveBtn, 3}})
        b->setProperty("Tag", tag);
    CheckOutBtn->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    CheckInBtn->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft));
    RenewBtn->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    Button3->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    PageControl1->addTab(MainTabSheet, QStringLiteral("Main"));
}

void TAdminForm::createDeskTabs()
{
    // Both desk pages are added unconditionally; ApplyItemTermCaptions later hides them and lets
    // the data module decide whether they show.
    MainTS = deskPage(QStringLiteral("Maintenance"), 4, MaintOutBtn, MaintInBtn, MaintInOutBtn, BitBtn45);
    PageControl1->addTab(MainTS, QStringLiteral("Maintenance"));
    CalTS = deskPage(QStringLiteral("Calibration"), 6, CalOutBtn, CalInBtn, CalInOutBtn, BitBtn47);
    PageControl1->addTab(CalTS, QStringLiteral("Calibration"));
}

void TAdminForm::createAddTab()
{
    BitBtn50 = NewButton(QStringLiteral("Add Library Items"), {.Icon = QStyle::SP_FileIcon});
    BitBtn51 = NewButton(QStringLiteral("Add Borrowers"), {.Icon = QStyle::SP_FileIcon});
    AddTabSheet = gridPage({BitBtn50, BitBtn51}, 2);
    // Settings of the data entry program; kept for their handlers, never shown.
    AllowNewItemsCB = new QCheckBox(QStringLiteral("Allow New Items"), AddTabSheet);
    AllowNewPatronsCB = new QCheckBox(QStringLiteral("Allow New Borrowers"), AddTabSheet);
    for (QCheckBox *c : {AllowNewItemsCB, AllowNewPatronsCB}) {
        c->setToolTip(QStringLiteral("This option is for Data Entry Module"));
        c->hide();
    }
    // toggled also fires when code changes the box, not only on a click. When FormShow ticks a box
    // from the stored option, its handler therefore runs and writes the same value back.
    connect(AllowNewItemsCB, &QCheckBox::toggled, this, [this] { AllowNewItemsCBClick(); });
    connect(AllowNewPatronsCB, &QCheckBox::toggled, this, [this] { AllowNewPatronsCBClick(); });
    PageControl1->addTab(AddTabSheet, QStringLiteral("Add Items/Borrowers"));
}

void TAdminForm::createEditTab()
{
    EditTabSheet = new QWidget;
    const TPlaced buttons[] = {
        {&BitBtn1, "Library", 8, 0, 170},
        {&BitBtn24, "Library - Lost Items", 8, 1, 170},
        {&BitBtn23, "Library - New Items", 8, 2, 170},
        {&BitBtn2, "Borrowers", 186, 0, 130},
        {&BitBtn33, "Old Borrowers", 186, 1, 130},
        {&BitBtn25, "New Borrowers", 186, 2, 130},
        {&BitBtn3, "Loans", 324, 0, 110},
        {&BitBtn30, "Old Loans", 324, 1, 110},
        {&BitBtn4, "Fines", 442, 0, 110},
        {&BitBtn29, "Reservations", 442, 1, 110},
        {&BitBtn41, "Log", 560, 0, 130},
        {&QtyBtn, "Manage Quantities", 560, 1, 130},
    };
    // The order of the tables plays no part here; position comes from x and row, except that it
    // sets the tab order of the keyboard focus.
    placeButtons(EditTabSheet, buttons);
    PageControl1->addTab(EditTabSheet, QStringLiteral("Edit/View Table"));
}

void TAdminForm::createDatabaseTabs()
{
    BackupBtn = NewButton(QStringLiteral("Backup Database"), {.Icon = QStyle::SP_DialogSaveButton});
    BackupLogBtn =
        NewButton(QStringLiteral("View Last Backup Log"), {.Icon = QStyle::SP_FileDialogContentsView});
    RestoreBtn = NewButton(QStringLiteral("Restore Database"), {.Icon = QStyle::SP_DialogOpenButton});
    RestoreDataBtn = NewButton(QStringLiteral("Restore Data Folder"), {.Icon = QStyle::SP_DirOpenIcon});
    RestoreLogBtn =
        NewButton(QStringLiteral("View Last Restore Log"), {.Icon = QStyle::SP_FileDialogContentsView});
    BitBtn63 =
        NewButton(QStringLiteral("Backup Database+Data Folder"), {.Icon = QStyle::SP_DialogSaveButton});
    BitBtn62 = NewButton(QStringLiteral("Backup Data Folder"), {.Icon = QStyle::SP_DirIcon});
    // Seven buttons at three to a row fill all three rows that gridPage provides, the last one
    // alone in row 2.
    TabSheet2 =
        gridPage({BackupBtn, BitBtn63, BitBtn62, RestoreBtn, RestoreDataBtn, BackupLogBtn, RestoreLogBtn}, 3);
    PageControl1->addTab(TabSheet2, QStringLiteral("Backup"));

    BitBtn52 = NewButton(QStringLiteral("Library Audit"));
    RawSQLBtn = NewButton(QStringLiteral("Run SQL"));
    BitBtn21 = NewButton(QStringLiteral("Reset IDs"));
    SyncLoansBtn = NewButton(QStringLiteral("Synchronize Loans"));
    BitBtn40 = NewButton(QStringLiteral("Empty Library"));
    BitBtn39 = NewButton(QStringLiteral("Create New Library"));
    BitBtn43 = NewButton(QStringLiteral("Change Library Name"));
    BitBtn42 = NewButton(QStringLiteral("Delete Library"));
    TabSheet4 =
        gridPage({BitBtn52, RawSQLBtn, BitBtn21, SyncLoansBtn, BitBtn39, BitBtn43, BitBtn42, BitBtn40}, 4);
    // The caption here matches that of the desk tab MainTS until FormShow renames this page. Code
    // finds tabs by their page widget, so equal captions do no harm to the lookups.
    PageControl1->addTab(TabSheet4, QStringLiteral("Maintenance"));
}

void TAdminForm::createHelpTabs()
{
    BitBtn16 = NewButton(QStringLiteral("Help"), {.Icon = QStyle::SP_DialogHelpButton});
    BitBtn8 = NewButton(QStringLiteral("&About"), {.Icon = QStyle::SP_MessageBoxInformation});
    BitBtn6 = NewButton(QStringLiteral("EULA"));
    BitBtn64 = NewButton(QStringLiteral("Support Form"));
    HelpTabSheet = gridPage({BitBtn16, BitBtn8, BitBtn6, BitBtn64}, 4);
    PageControl1->addTab(HelpTabSheet, QStringLiteral("Help"));

    BitBtn53 = NewButton(QStringLiteral("Check for &Updates"), {.Icon = QStyle::SP_BrowserReload});
    auto *updatesNote =
        new QLabel(QStringLiteral("This installation is updated by the system's package manager."));
    updatesNote->setWordWrap(true);
    UpdatesTabSheet = gridPage({BitBtn53}, 1, updatesNote);
    PageControl1->addTab(UpdatesTabSheet, QStringLiteral("Updates"));

    BitBtn65 = NewButton(QStringLiteral("Check In/Out Module"), {.Icon = QStyle::SP_ComputerIcon});
    BitBtn66 = NewButton(QStringLiteral("Data Entry Module"), {.Icon = QStyle::SP_ComputerIcon});
    BitBtn67 = NewButton(QStringLiteral("Search Module"), {.Icon = QStyle::SP_ComputerIcon});
    AppsTabSheet = gridPage({BitBtn65, BitBtn66, BitBtn67}, 3);
    PageControl1->addTab(AppsTabSheet, QStringLiteral("Apps"));
}

// Lower page control: the home page; the panels join it as tabs.
void TAdminForm::createHomePage(QWidget *central, QVBoxLayout *outer)
{
    // The home page is added first and so has index 0, which FormShow uses when local help is on.
    PageControl2 = new QTabWidget(central);
    TabSheet7 = new QWidget;
    auto *homeLayout = new QVBoxLayout(TabSheet7);
    homeLayout->setContentsMargins(0, 0, 0, 0);
    WebBrowser1 = new QTextBrowser(TabSheet7);
    WebBrowser1->setOpenExternalLinks(true);
    homeLayout->addWidget(WebBrowser1);
    PageControl2->addTab(TabSheet7, QStringLiteral("Home Page"));
    // The stretch factor of 1 gives this control the height left over by the fixed parts. When it
    // is hidden, updateLowerArea lets the bottom panel grow instead.
    outer->addWidget(PageControl2, 1);
}

// Bottom strip: title bar, then the messages.
void TAdminForm::createBottomPanel(QWidget *central, QVBoxLayout *outer)
{
    BottomPanel = new QWidget(central);
    // Column 0: the buttons above the counters (added with the panels);
    // column 1: "Messages :" above the memo, their left edges aligned.
    auto *bottom = new QGridLayout(BottomPanel);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setVerticalSpacing(2);
    auto *titleBar = new QHBoxLayout;
    SpeedButton1 = new QToolButton(BottomPanel);
    SpeedButton1->setText(QStringLiteral("Quick Access"));
    FuncSeachBtn = new QPushButton(QStringLiteral("Function Search"), BottomPanel);
    Label6 = new QLabel(QStringLiteral("Messages :"), BottomPanel);
    titleBar->addWidget(SpeedButton1);
    titleBar->addWidget(FuncSeachBtn);
    titleBar->addStretch();
    // Row 1 of column 0 stays empty here, and the memo beside it takes the spare width and height
    // through the stretch factors below.
    bottom->addLayout(titleBar, 0, 0);
    bottom->addWidget(Label6, 0, 1);
    MsgMemo = new QPlainTextEdit(BottomPanel);
    MsgMemo->setReadOnly(true);
    MsgMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    bottom->addWidget(MsgMemo, 1, 1);
    bottom->setColumnStretch(1, 1);
    bottom->setRowStretch(1, 1);
    BottomPanel->setFixedHeight(128);
    outer->addWidget(BottomPanel);
}

// No timer starts here. They repeat until stopped, since none is single-shot, so a handler that
// should run once has to stop its timer, as Timer3Timer does. Timer3 gets its interval when the
// lock countdown begins.
void TAdminForm::createTimers()
{
    Timer1 = new QTimer(this);
    Timer1->setInterval(400);
    Timer2 = new QTimer(this);
    Timer2->setInterval(100);
    Timer3 = new QTimer(this);
    Timer4 = new QTimer(this);
    Timer4->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &TAdminForm::Timer1Timer);
    connect(Timer2, &QTimer::timeout, this, &TAdminForm::Timer2Timer);
    connect(Timer3, &QTimer::timeout, this, &TAdminForm::Timer3Timer);
    connect(Timer4, &QTimer::timeout, this, &TAdminForm::Timer4Timer);
}

void TAdminForm::connectButtons()
{
    // Each lambda captures its own button and passes it on as the sender, since BitBtn9Click tells
    // the operations apart by the button's Tag.
    for (QPushButton *b : {CheckOutBtn, CheckInBtn, RenewBtn, ReserveBtn, MaintOutBtn, MaintInBtn,
                           MaintInOutBtn, CalOutBtn, CalInBtn, CalInOutBtn})
        connect(b, &QPushButton::clicked, this, [this, b] { BitBtn9Click(b); });
    using Handler = void (TAdminForm::*)();
    // The table copies the pointers at this moment, so every button listed must already exist.
    // Several buttons may share a handler: BitBtn57 and BitBtn1 open the same thing, as do
    // BackupBtn and BitBtn63.
    const std::pair<QPushButton *, Handler> handlers[] = {
        {BitBtn57, &TAdminForm::BitBtn1Click},         {BitBtn60, &TAdminForm::BitBtn60Click},
        {BitBtn56, &TAdminForm::BitBtn2Click},         {ManageLoansBtn, &TAdminForm::BitBtn27Click},
        {ManageFinesBtn, &TAdminForm::BitBtn22Click},  {ManageReservationsBtn, &TAdminForm::BitBtn36Click},
        {Button3, &TAdminForm::Button3Click},          {StatisticsBtn, &TAdminForm::BitBtn20Click},
        {CustomViewsBtn, &TAdminForm::BitBtn10Click},  {QtyBtn2, &TAdminForm::QtyBtnClick},
        {BitBtn45, &TAdminForm::BitBtn45Click},        {BitBtn47, &TAdminForm::BitBtn47Click},
        {BitBtn50, &TAdminForm::BitBtn50Click},        {BitBtn51, &TAdminForm::BitBtn51Click},
        {BitBtn1, &TAdminForm::BitBtn1Click},          {BitBtn2, &TAdminForm::BitBtn2Click},
        {BitBtn3, &TAdminForm::BitBtn3Click},          {BitBtn4, &TAdminForm::BitBtn4Click},
        {BitBtn24, &TAdminForm::BitBtn24Click},        {BitBtn23, &TAdminForm::BitBtn23Click},
        {BitBtn33, &TAdminForm::BitBtn33Click},        {BitBtn25, &TAdminForm::BitBtn25Click},
        {BitBtn30, &TAdminForm::BitBtn30Click},        {BitBtn29, &TAdminForm::BitBtn29Click},
        {BitBtn41, &TAdminForm::BitBtn41Click},        {QtyBtn, &TAdminForm::QtyBtnClick},
        {BackupBtn, &TAdminForm::BackupClick},         {BackupLogBtn, &TAdminForm::BackupLogClick},
        {RestoreBtn, &TAdminForm::RestoreClick},       {RestoreDataBtn, &TAdminForm::RestoreDataClick},
        {RestoreLogBtn, &TAdminForm::RestoreLogClick}, {BitBtn52, &TAdminForm::BitBtn52Click},
        {BitBtn63, &TAdminForm::BackupClick},          {BitBtn62, &TAdminForm::BackupDataClick},
        {RawSQLBtn, &TAdminForm::RawSQL1Click},        {BitBtn21, &TAdminForm::BitBtn21Click},
        {SyncLoansBtn, &TAdminForm::SyncLoansClick},   {BitBtn40, &TAdminForm::EmptyLibraryClick},
        {BitBtn39, &TAdminForm::CreateLibraryClick},   {BitBtn43, &TAdminForm::RenameLibraryClick},
        {BitBtn42, &TAdminForm::DeleteLibraryClick},   {BitBtn16, &TAdminForm::BitBtn16Click},
        {BitBtn8, &TAdminForm::BitBtn8Click},          {BitBtn6, &TAdminForm::BitBtn6Click},
        {BitBtn64, &TAdminForm::BitBtn64Click},        {BitBtn53, &TAdminForm::BitBtn53Click},
        {BitBtn65, &TAdminForm::BitBtn65Click},        {BitBtn66, &TAdminForm::BitBtn66Click},
        {BitBtn67, &TAdminForm::BitBtn67Click},
    };
    // The lambda drops the checked flag that clicked sends, because the handlers take no argument.
    for (const auto &[b, slot] : handlers)
        connect(b, &QPushButton::clicked, this, [this, slot] { (this->*slot)(); });
}

// Application events: idle moments and input, also inside modal windows.
void TAdminForm::connectApplicationEvents()
{
    // aboutToBlock is emitted each time the event loop is about to wait, which makes it the idle
    // signal. It comes very often, so ApplicationEvents1Idle must stay cheap.
    if (auto *d = QAbstractEventDispatcher::instance())
        connect(d, &QAbstractEventDispatcher::aboutToBlock, this, &TAdminForm::ApplicationEvents1Idle);
    // A filter on the application object sees the events of every widget in the main thread, so
    // typing in a dialog counts as activity too.
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { SessionEnding(); });
}

TAdminForm::~TAdminForm()
{
    // The exception handler is installed only at the first show, so it is taken back only when
    // that show happened.
    qApp->removeEventFilter(this);
    if (TApplication::OnException && WasInShowForm)
        TApplication::OnException = nullptr;
}

// ---------------------------------------------------------------------------
// Start-up

void TAdminForm::FormCreate()
{
    FieldSQLLst.clear();
    WasInShowForm = false;
    StatsErrCount = 0;
    // Needs WebBrowser1 and the window itself, which is why FormCreate comes at the end of the
    // constructor.
    ApplyStyleAndHomePage();
    StatIni = std::make_unique<TIniFile>(DM->LibraryDataFolder() + QStringLiteral("stat.ini"));
    // The home page template moves from the program folder into the library.
    const QString tmpl = AppFolder + QStringLiteral("home_template.htm");
    const QString target = DM->LibraryDataFolder() + QStringLiteral("home_template.htm");
    // An existing template in the library wins and is left alone. The copy must succeed before the
    // original is removed and the new file uploaded, so a failed copy leaves the program folder as
    // it was.
    if (QFileInfo::exists(tmpl) && !QFileInfo::exists(target) && QFile::copy(tmpl, target)) {
        QFile::remove(tmpl);
        DM->UploadDataFile(target);
    }
}

void TAdminForm::showEvent(QShowEvent *e)
{
    // Qt sends this event each time the window is shown, not once; FormShow itself separates the
    // repeated part from the first-time part.
    QMainWindow::showEvent(e);
    FormShow();
}

// Watches input without consuming it: keys, mouse movement and left or right presses cancel the
// lock countdown and then travel on. Presses of other buttons do not count. Tool tips are the one
// kind of event swallowed, and only while hints are switched off.
bool TAdminForm::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseMove:
        ApplicationEvents1Message();
        break;
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent *>(event)->button() & (Qt::LeftButton | Qt::RightButton))
            ApplicationEvents1Message();
        break;
    case QEvent::ToolTip:
        if (DM && !DM->HintsOn)
            return true;
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

// The lines before the guard run at every show. The rest finishes the start: appearance, library
// choice, statistics, lists, window position and field assignments, in an order where later steps
// use the library chosen by earlier ones.
void TAdminForm::FormShow()
{
    if (DM->UseLocalHelp)
        PageControl2->setCurrentIndex(0);
    PageControl2->setTabVisible(PageControl2->indexOf(TabSheet15), true);
    // The rest runs on the first show only.
    if (WasInShowForm)
        return;
    // Set before anything else because processEvents below may deliver further events; a nested
    // show then leaves at the guard instead of starting over.
    WasInShowForm = true;
    ApplyWindowStyle();
    setWindowTitle(QStringLiteral("Administrator"));
    PageControl1->setTabText(PageControl1->indexOf(TabSheet4), QStringLiteral("Miscellaneous"));
    if (AboutBox) {
        AboutBox->StatLabel->setText(QStringLiteral("Obtaining Statistics..."));
        QCoreApplication::processEvents();
    }
    setWindowTitle(windowTitle() + QStringLiteral(" - { Host: ") + DM->Link.Host +
                   QStringLiteral(", Port: ") + DM->Link.Port + QStringLiteral(" }"));
    // From here on a lost connection restarts the program; errors before this point go to whatever
    // handler was there.
    TApplication::OnException = &TAdminForm::RestartOnConnectionLoss;
    PageControl2->setCurrentWidget(TabSheet7);
    // Without a home page file the tab is hidden instead of showing an empty page, and
    // updateLowerArea later takes this into account.
    const QString home = DM->LibraryDataFolder() + QStringLiteral("home.htm");
    if (QFileInfo::exists(home))
        WebBrowser1->setSource(QUrl::fromLocalFile(home));
    else
        PageControl2->setTabVisible(PageControl2->indexOf(TabSheet7), false);
    ApplyFormFont(this, DM->FontLarge);
    DBChart1->chart()->setBackgroundBrush(palette().button());
    PageControl1->setCurrentIndex(0);
    // The library chooser shows only when there is more than one library.
    Label15->setVisible(ComboBox2->OpenDefault());
    AllowNewItemsCB->setChecked(DM->AllowNewItems);
    AllowNewPatronsCB->setChecked(DM->AllowNewPatrons);
    // Repeated although FormCreate already opened the file: OpenDefault ran in between, and the
    // data folder is asked for again so that the statistics settings belong to the library now in
    // use.
    pointStatIni();
    ShowStatistic();
    // Without an administrator login there is nobody to ask: the start screen
    // follows without the login's delay.
    if (!DM->AdminLoginConfigured()) {
        DM->IsAdminLoggedIn = true;
        Timer4->start();
    } else {
        Timer2->start();
    }
    ArrangeMainTabButtons();
    FillReportCategories();
    FillLabelCategories();
    delete AboutBox;
    AboutBox = nullptr;
    ApplyItemTermCaptions();
    if (!DM->UseBaskets) {
        // With Kits gone, the library button grows from 106 to the 170 of BitBtn56 and covers the
        // freed space: 146 + 170 = 316, just where Kits ended at 258 + 58.
        BitBtn60->hide();
        BitBtn57->resize(BitBtn56->width(), BitBtn57->height());
    }
    Placement->Restore();
    // Field assignments: "column=value" lines applied to every item.
    {
        // A missing file is normal: the list stays empty and ApplyFieldAssignments returns without
        // touching the database.
        QFile f(fieldAssignmentFile());
        if (f.open(QIODevice::ReadOnly | QIODevice::Text)) {
            FieldSQLLst.clear();
            QTextStream in(&f);
            while (!in.atEnd())
                FieldSQLLst << in.readLine();
        }
    }
    ApplyFieldAssignments();
    // A workstation linked by a user id has no backup tab.
    if (!DM->Link.Userid.isEmpty())
        PageControl1->setTabVisible(PageControl1->indexOf(TabSheet2), false);
    LoadHelpLinks();
    // Comes last because it counts visible tabs and limits the height, so the tabs must be settled
    // and the saved placement restored first.
    updateLowerArea();
}

QString TAdminForm::fieldAssignmentFile() const
{
    return DM->LibraryDataFolder() + INVENTORY + QStringLiteral(".sql");
}

// Turns each usable line into an UPDATE of the whole table, runs them together and logs the
// result. FormShow calls it at the first show only, not after a library switch.
void TAdminForm::ApplyFieldAssignments()
{
    QStringList sets, logged;
    for (const QString &line : FieldSQLLst) {
        // Only the first equals sign splits the line, so "A=b=c" gives the name "A" and the value
        // "b=c". A line without the sign gives -1 and one with an empty name gives 0; both are
        // skipped.
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString value = line.mid(eq + 1);
        if (value.trimmed().isEmpty())
            continue;
        // Only columns of the table; anything else in the name part is skipped.
        const QString column = DM->CheckedColumn(INVENTORY, line.left(eq).trimmed());
        if (column.isEmpty())
            continue;
        sets << QStringLiteral("UPDATE ") + INVENTORY + QStringLiteral(" SET ") + column + QLatin1Char('=') +
                    value;
        // Kept apart from the statements so that the log shows the short "column=value" form.
        logged << column + QLatin1Char('=') + value;
    }
    if (sets.isEmpty())
        return;
    // One statement, so that the lines apply together or not at all.
    const QString st = sets.size() == 1 ? sets.first()
                                        : QStringLiteral("EXECUTE BLOCK AS BEGIN ") +
                                              sets.join(QStringLiteral("; ")) + QStringLiteral("; END");
    try {
        // A server error is reported and ends the method before the log entry, so the log records
        // only assignments that went through. Other exceptions pass to the caller.
        DM->DeleteOrUpdateQuery(st);
    } catch (const EServerError &e) {
        MessageDlg(QStringLiteral("The field assignment file ") +
                       QFileInfo(fieldAssignmentFile()).fileName() + QStringLiteral(" was not applied:\n") +
                       e.message(),
                   mtError, mbOK);
        return;
    }
    // The entry is cut to its first 250 characters; a long list of assignments is logged
    // incompletely.
    DM->AddToLog(QStringLiteral("Field Assignment"), INVENTORY, logged.join(QStringLiteral("; ")).left(250));
}

namespace {
// The cached style sheet of a style, fetched first when it is not cached yet;
// empty when there is none.
bool ReadStyleSheet(const QString &style, QString &sheet)
{
    const QString path = TDM::StyleFile(style);
    if (path.isEmpty())
        return false;
    // The download's outcome is not checked here; if the file is still absent, opening it below
    // fails and the caller gets false with its sheet untouched.
    if (!QFileInfo(path).isFile())
        DM->ExecDownloadSkin(style);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    sheet = QString::fromUtf8(f.readAll());
    return true;
}
} // namespace

void TAdminForm::ApplyWindowStyle()
{
    // The old sheet goes first, so turning window styles off or naming a missing style brings back
    // the look of the application. MainWndStyle takes precedence, and AdminSkin fills in when it
    // is empty.
    setStyleSheet(QString());
    if (!DM->UseWindowsStyles)
        return;
    const QString style = DM->MainWndStyle.isEmpty() ? DM->AdminSkin : DM->MainWndStyle;
    if (QString sheet; ReadStyleSheet(style, sheet)) // a missing style keeps the plain look
        setStyleSheet(sheet);
}

void TAdminForm::ApplyStyleAndHomePage()
{
    const QString skin = DM->AdminSkin;
    // Setting an application-wide style makes Qt restyle all widgets, so an unchanged skin is
    // skipped. The name is remembered only after success, which means a skin that could not be
    // loaded is tried again at the next call.
    if (!skin.isEmpty() && skin != activeStyleName) {
        // The name is tried in three ways: "Windows" stands for no style sheet, then a style sheet
        // file is looked for, and finally a style built into Qt. If none fits, the current look
        // stays.
        if (skin == QLatin1String("Windows")) {
            qApp->setStyleSheet(QString());
            activeStyleName = skin;
        } else if (QString sheet; ReadStyleSheet(skin, sheet)) {
            qApp->setStyleSheet(sheet);
            activeStyleName = skin;
        } else if (QStyle *s = QStyleFactory::create(skin)) {
            QApplication::setStyle(s);
            activeStyleName = skin;
        }
    }
    ApplyWindowStyle();
    const QString home = DM->LibraryDataFolder() + QStringLiteral("home.htm");
    if (QFileInfo::exists(home))
        WebBrowser1->setSource(QUrl::fromLocalFile(home));
    else
        WebBrowser1->clear();
}

void TAdminForm::ApplyItemTermCaptions()
{
    // Both desk tabs are hidden first and ShowUpkeepTabs has the last word at the end. Hidden tabs
    // remain in the control, so indexOf still finds them and they can return after a library
    // switch.
    PageControl1->setTabVisible(PageControl1->indexOf(MainTS), false);
    PageControl1->setTabVisible(PageControl1->indexOf(CalTS), false);
    Label15->setText(QStringLiteral("Selected Database :"));
    BitBtn57->setText(ItemTerm);
    BitBtn1->setText(ItemTerm);
    BitBtn24->setText(ItemTerm + QStringLiteral(" - Lost Items"));
    BitBtn23->setText(ItemTerm + QStringLiteral(" - New Items"));
    BitBtn39->setText(QStringLiteral("Create New Database"));
    BitBtn43->setText(QStringLiteral("Change Database Name"));
    BitBtn42->setText(QStringLiteral("Delete Database"));
    BitBtn40->setText(QStringLiteral("Empty Database"));
    BitBtn52->setText(QStringLiteral("Inventory Audit"));
    // These counters come from the panels, so this method may run only after createPanels.
    Label1->setText(QStringLiteral("Total Tools :"));
    Label2->setText(QStringLiteral("Total Items :"));
    BitBtn50->setText(QStringLiteral("Add ") + ItemTerm + QStringLiteral(" Items"));
    BitBtn51->setText(QStringLiteral("Add ") + BorrowerTerm);
    DM->ShowUpkeepTabs(PageControl1, MainTS, CalTS);
}

void TAdminForm::FillLibraryCombo()
{
    Label15->setVisible(ComboBox2->Refill());
}

// Handles both directions, unlike the first show: after a switch from a library without kits, the
// button must reappear and its neighbour shrink back to 106 to make room.
void TAdminForm::ArrangeKitsButton()
{
    if (DM->UseBaskets) {
        BitBtn60->show();
        BitBtn57->resize(106, BitBtn57->height());
    } else {
        BitBtn60->hide();
        BitBtn57->resize(BitBtn56->width(), BitBtn57->height());
    }
}

// The data module already serves the new library when this runs. Captions, style and settings file
// follow first, then the notices and panels are filled again, so nothing from the previous library
// remains in them.
void TAdminForm::LibrarySwitched()
{
    ApplyItemTermCaptions();
    ApplyStyleAndHomePage();
    pointStatIni();
    MsgMemo->clear();
    // Zero means the notices have not been shown yet, so the new library gets its own; the memo
    // was emptied just before.
    Timer4Tag = 0;
    ShowStartupNotices();
    RefreshPanels();
    ArrangeKitsButton();
    ArrangeMainTabButtons();
}

void TAdminForm::pointStatIni()
{
    // Assigning the new object frees the one for the previous library, so no pointer to the old
    // StatIni may be kept across this call. The list is refilled at once to match.
    StatIni = std::make_unique<TIniFile>(DM->LibraryDataFolder() + QStringLiteral("stat.ini"));
    FillStatList();
}

void TAdminForm::RefreshPanels()
{
    ShowStatistic();
    FillReportCategories();
    FillLabelCategories();
}

// Shares the height between the lower pages and the bottom panel. With at least one visible tab
// the panel is held at 128; with none, the panel may grow but the window is limited to what its
// contents ask for.
void TAdminForm::updateLowerArea()
{
    bool anyTab = false;
    for (int i = 0; i < PageControl2->count(); ++i)
        anyTab = anyTab || PageControl2->isTabVisible(i);
    PageControl2->setVisible(anyTab);
    BottomPanel->setMinimumHeight(128);
    BottomPanel->setMaximumHeight(anyTab ? 128 : QWIDGETSIZE_MAX);
    // Applies the changes above now, because the size hint and heights read below would otherwise
    // still describe the former arrangement.
    centralWidget()->layout()->activate();
    // Without the lower pages the window keeps to its buttons and messages
    // instead of showing empty room.
    setMaximumHeight(anyTab ? QWIDGETSIZE_MAX
                            : centralWidget()->sizeHint().height() + (height() - centralWidget()->height()));
}

void TAdminForm::AllowNewItemsCBClick()
{
    const bool on = AllowNewItemsCB->isChecked();
    // The option is stored as 'Y' or as an empty text. The database comes first: if the update
    // throws, the flag in the data module keeps its old value.
    DM->DeleteOrUpdateQuery(QStringLiteral("UPDATE ") + OPTIONS + QStringLiteral(" SET ALLOW_NEW_IT='") +
                            (on ? QStringLiteral("Y") : QString()) + QStringLiteral("'"));
    DM->AllowNewItems = on;
}

void TAdminForm::AllowNewPatronsCBClick()
{
    const bool on = AllowNewPatronsCB->isChecked();
    // Same order as for the items: the stored option first, then the copy in memory.
    DM->DeleteOrUpdateQuery(QStringLiteral("UPDATE ") + OPTIONS + QStringLiteral(" SET ALLOW_NEW_B='") +
                            (on ? QStringLiteral("Y") : QString()) + QStringLiteral("'"));
    DM->AllowNewPatrons = on;
}

// ---------------------------------------------------------------------------
// Errors, lock-out, end

void TAdminForm::RestartOnConnectionLoss(const std::exception &e)
{
    if (!dynamic_cast<const ETransportError *>(&e)) {
        TApplication::ShowException(e);
        return;
    }
    MessageDlg(QStringLiteral(
                   "Connection was lost due to inactivity or broken connection. The program will restart."),
               mtInformation, mbOK);
    const QString exe = QCoreApplication::applicationFilePath();
    // The new process is started before this one ends, without arguments and with the program's
    // own folder as working directory.
    StartProgram()(exe, {}, QFileInfo(exe).absolutePath());
    TerminateProgram()();
}

void TAdminForm::ApplicationEvents1Idle()
{
    // A running countdown is left alone, since idle moments also follow paints and timers and
    // would otherwise keep postponing the lock. A limit of zero or less, or no administrator
    // login, turns locking off.
    if (!DM || Timer3->isActive() || DM->LockoutMinutes <= 0 || !DM->AdminLoginConfigured())
        return;
    // The interval is in milliseconds: 5 minutes give 300000. It is read anew for each countdown,
    // so a changed option takes effect at the next one.
    Timer3->setInterval(DM->LockoutMinutes * 60000);
    Timer3->start();
}

// Stops the countdown without restarting it; the next idle moment starts it again from the full
// time.
void TAdminForm::ApplicationEvents1Message()
{
    if (Timer3->isActive())
        Timer3->stop();
}

void TAdminForm::Timer3Timer()
{
    // Idle moments inside the login window can start the timer again. The check below then
    // returns, as it does when a login is already open, so there is never a second lock window on
    // top.
    Timer3->stop();
    if (LoginForm)
        return;
    LoginForm = new TLoginForm(this);
    // Clears the global pointer on every way out, exceptions included; a leftover pointer would
    // block all later locks at the check above.
    const auto cleanup = qScopeGuard([] {
        delete LoginForm;
        LoginForm = nullptr;
    });
    LoginForm->setWindowTitle(QStringLiteral("Program is LOCKED"));
    LoginForm->Userid->clear();
    LoginForm->Pass->clear();
    LoginForm->Adminid = DM->Adminid;
    LoginForm->Adminpass = DM->AdminPass;
    // Closing or cancelling the window does not unlock: it comes back, with a beep and marked as
    // locked, until it ends with mrOk.
    while (ShowModalForm(LoginForm) != mrOk) {
        QApplication::beep();
        LoginForm->IsLocked = true;
    }
}

void TAdminForm::closeEvent(QCloseEvent *e)
{
    FormClose();
    QMainWindow::closeEvent(e);
}

void TAdminForm::FormClose()
{
    Placement->Save();
}

void TAdminForm::SessionEnding()
{
    // Saves the placement directly, so that it does not depend on a close event arriving while the
    // desktop session ends.
    FormClose();
    qApp->quit();
}
