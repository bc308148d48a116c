/*
 * Runs the public search window: it turns the simple, advanced and browse pages into one SQL
 * select, shows the rows in a list and the selected record beside it. Every search ends in
 * ExecuteSearch, which keeps the unsorted statement and its filter so that a change of sort order
 * can repeat it. The list rows and DM->ClientDataSet1 stay in step through the number in the first
 * column, on which the record view depends. Settings come from defaults overlaid by the library's
 * search.ini and are read again after each library switch, before anything is searched.
 */
#include "PublicSearch.h"

#include "AboutBox.h"
#include "AdminLogin.h"
#include "AppEvents.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "IniFiles.h"
#include "LayoutFiles.h"
#include "LetterTabs.h"
#include "LibraryChooser.h"
#include "ProviderConnection.h"
#include "SearchOptions.h"
#include "SearchSql.h"
#include "UWebBrowser.h"
#include "WindowPlacement.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace {

// A browse box that tells when its list drops down (before it is shown, so
// that it can be filled) and when the list it showed closes up.
class TBrowseBox : public QComboBox {
public:
    std::function<void()> OnDropDown, OnCloseUp;
    void showPopup() override
    {
        if (OnDropDown)
            OnDropDown();
        QComboBox::showPopup();
    }
    void hidePopup() override
    {
        // Qt may call hidePopup when no list is open, and after the base call the view is hidden
        // in either case, so the state has to be read first.
        const bool shown = view()->isVisible();
        QComboBox::hidePopup();
        if (shown && OnCloseUp)
            OnCloseUp();
    }
};

} // namespace

using namespace SearchSql;

void LookupRestartOnConnectionLoss(const std::exception &e)
{
    // An error that is not a transport error is shown and the program goes on. The "ERROR! "
    // prefix is added only where the text lacks it, so it does not appear twice.
    if (!dynamic_cast<const ETransportError *>(&e)) {
        QString msg = QString::fromUtf8(e.what());
        if (!msg.startsWith(QLatin1String("ERROR!")))
            msg.prepend(QStringLiteral("ERROR! "));
        MessageDlg(msg, mtError, mbOK);
        return;
    }
    MessageDlg(QStringLiteral(
                   "Connection was lost due to inactivity or broken connection. The program will restart."),
               mtInformation, mbOK);
    // The new process is started before this one is told to end, with the program's own folder as
    // its working directory. It gets no arguments, so it starts without the "admin" argument the
    // search window looks for.
    const QString exe = QCoreApplication::applicationFilePath();
    StartProgram()(exe, {}, QFileInfo(exe).absolutePath());
    TerminateProgram()();
}

bool CheckModuleSwitch(bool isOn, const QString &module)
{
    if (isOn)
        return true;
    MessageDlg(module + QStringLiteral(" is DISABLED.\rTalk to the system Administrator to have it enabled."),
               mtWarning, mbOK);
    return false;
}

void ApplyModuleStyle(QWidget *w, const QString &name)
{
    // An empty name leaves the window as it is, while "Windows" removes any sheet. For other names
    // the file is downloaded when it is not there yet; if it still cannot be opened, the window
    // keeps its former sheet.
    if (name.isEmpty())
        return;
    if (name == QLatin1String("Windows")) {
        w->setStyleSheet(QString());
        return;
    }
    const QString path = TDM::StyleFile(name);
    if (path.isEmpty())
        return;
    if (!QFileInfo(path).isFile() && DM)
        DM->ExecDownloadSkin(name);
    QFile f(path);
    if (f.open(QIODevice::ReadOnly))
        w->setStyleSheet(QString::fromUtf8(f.readAll()));
}

namespace {
// A standard column of the items table under the library's own name.
QString libColumn(const QString &table, const QString &standard)
{
    // Callers can rely on a name that is not empty: without DM, or when the library gives no name
    // of its own, the standard one is returned.
    const QString n = DM ? DM->GetFldName(table, standard) : QString();
    return n.isEmpty() ? standard : n;
}
// The columns a library shows before its search.ini names any: the item's
// name, category, author, ISBN and model for the advanced search.
QStringList designSearchBy()
{
    QStringList out;
    for (const char *c : {"ITEM_NAME", "CATEGORY", "AUTHOR", "ISBN", "MODEL"})
        out << libColumn(INVENTORY, QLatin1String(c));
    return out;
}
// The result columns and printed columns before search.ini names any: what
// every item of an equipment catalogue has (its name, maker and model), not
// the author and ISBN of a book.
QStringList defaultGrid()
{
    return {libColumn(INVENTORY, QStringLiteral("ITEM_NAME")),
            libColumn(INVENTORY, QStringLiteral("MANUFACTURER")),
            libColumn(INVENTORY, QStringLiteral("MODEL")), libColumn(ITEMS, QStringLiteral("LOANED"))};
}
QStringList defaultPrint()
{
    // Each entry is a column, "=" and a width, the same form as the PrintColumns lines of
    // search.ini, so both can stand in PrintLst.
    return {libColumn(INVENTORY, QStringLiteral("ITEM_NAME")) + QStringLiteral("=3.8"),
            libColumn(INVENTORY, QStringLiteral("MANUFACTURER")) + QStringLiteral("=1.6"),
            libColumn(INVENTORY, QStringLiteral("MODEL")) + QStringLiteral("=1.2")};
}
QString stripMarker(const QString &caption)
{
    // A heading carries its sort direction as its first character, "^" for ascending and "v" for
    // descending. Column names must therefore not begin with either character, or they would lose
    // it here.
    if (caption.startsWith(QLatin1Char('^')) || caption.startsWith(QLatin1Char('v')))
        return caption.mid(1);
    return caption;
}
} // namespace

TSeaForm1::TSeaForm1(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("TSeaForm1"));
    setWindowFlag(Qt::WindowMinMaxButtonsHint);
    resize(1006, 605);
    // The path is worked out when it is asked for, so the placement belongs to the library open at
    // that time.
    Placement = new TWindowPlacement(
        this, [] { return DM ? DM->LibraryDataFolder() + QStringLiteral("search.wnd") : QString(); });
    Placement->OnFirstShow([this] {
        if (!WasInShowForm)
            FormShow();
    });
    setMinimumSize(200, 200);
    auto *outer = new QVBoxLayout(this);
    buildTopStrip(outer);
    buildSearchStrip(outer);
    buildStatusStrip(outer);
    buildResultPane(outer);
    // Connects controls from all four build methods, so it has to follow them.
    connectControls();
    // Only the first argument counts. It merely makes the Options button visible; Button1Click and
    // SaveSearchSettings make their own tests besides.
    IsAdmin = QCoreApplication::arguments().size() > 1 &&
              QCoreApplication::arguments().at(1) == QLatin1String("admin");
    if (DM && DM->SearchSkin != QLatin1String("Windows"))
        ApplyModuleStyle(this, DM->SearchSkin);
}

// Top strip: library chooser, Options, Web Help.
void TSeaForm1::buildTopStrip(QVBoxLayout *outer)
{
    auto *top = new QHBoxLayout;
    Panel5 = new QWidget;
    auto *p5 = new QHBoxLayout(Panel5);
    p5->setContentsMargins(0, 0, 0, 0);
    Label15 = new QLabel(QStringLiteral("Selected Database :"));
    ComboBox2 = new TLibraryChooser;
    p5->addWidget(Label15);
    p5->addWidget(ComboBox2);
    top->addWidget(Panel5);
    top->addStretch();
    Button1 = new QPushButton(QStringLiteral("Options"));
    BitBtn23 = new QPushButton(QStringLiteral("Web Help"));
    top->addWidget(Button1);
    top->addWidget(BitBtn23);
    outer->addLayout(top);
}

// Search pages and the buttons beside them.
void TSeaForm1::buildSearchStrip(QVBoxLayout *outer)
{
    auto *mid = new QHBoxLayout;
    PageControl1 = new QTabWidget;
    buildSimplePage();
    buildAdvancedPage();
    buildBrowsePage();
    // Connected after the pages are added, because adding the first tab already changes the
    // current index, and ShowKeywordStatus needs the status bar, which buildResultPane creates
    // later.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { ShowKeywordStatus(); });
    mid->addWidget(PageControl1, 1);

    auto *side = new QVBoxLayout;
    BitBtn2 = new QPushButton(QStringLiteral("E&xit"));
    BitBtn6 = new QPushButton(QStringLiteral("&Print Results"));
    BitBtn5 = new QPushButton(QStringLiteral("Print &Details"));
    side->addWidget(BitBtn2);
    side->addWidget(BitBtn6);
    side->addWidget(BitBtn5);
    side->addStretch();
    mid->addLayout(side);
    outer->addLayout(mid);
}

void TSeaForm1::buildSimplePage()
{
    auto *simple = new QWidget;
    auto *sg = new QGridLayout(simple);
    SSCB = new QComboBox;
    SSCB->setEditable(true);
    sg->addWidget(SSCB, 0, 0, 1, 4);
    for (int i = 0; i < 4; ++i) {
        // The buttons get their captions from ReadSearchSettings. SS1BtnClick receives the index,
        // so it finds the column in SS[i] even after the settings have changed.
        SSBtn[i] = new QPushButton;
        sg->addWidget(SSBtn[i], 1, i);
        connect(SSBtn[i], &QPushButton::clicked, this, [this, i] { SS1BtnClick(i); });
    }
    PageControl1->addTab(simple, QStringLiteral("Simple Search"));
}

void TSeaForm1::buildAdvancedPage()
{
    auto *adv = new QWidget;
    auto *ag = new QGridLayout(adv);
    for (int i = 0; i < 3; ++i) {
        ASCB[i] = new QComboBox;
        // Filled before the signal is connected, since the first item put into an empty box
        // changes its index and would call ShowKeywordStatus before the status bar exists.
        ASCB[i]->addItems(designSearchBy());
        ASEd[i] = new QLineEdit;
        ag->addWidget(ASCB[i], i * 2, 0);
        ag->addWidget(ASEd[i], i * 2, 1);
        connect(ASCB[i], &QComboBox::currentIndexChanged, this, [this] { ShowKeywordStatus(); });
    }
    // Each pair has its own box because radio buttons exclude each other within one parent; in a
    // shared parent the two rows would form a single group of four. AND is added first, and the
    // code below relies on finding it as the first child.
    auto andOr = [&](int row, QRadioButton *&orBtn) {
        auto *box = new QWidget;
        auto *h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        auto *andBtn = new QRadioButton(QStringLiteral("AND"));
        orBtn = new QRadioButton(QStringLiteral("OR"));
        andBtn->setChecked(true);
        h->addWidget(andBtn);
        h->addWidget(orBtn);
        h->addStretch();
        ag->addWidget(box, row, 1);
    };
    andOr(1, AndOr1Or);
    andOr(3, AndOr2Or);
    // Both connectors always agree.
    connect(AndOr1Or, &QRadioButton::toggled, this, [this](bool on) {
        // The test ends the echo: setting the other pair fires its own handler, which finds both
        // equal and stops. To switch OR off, the AND button has to be checked, because a checked
        // radio button in an exclusive group cannot be unchecked directly.
        if (AndOr2Or->isChecked() != on)
            (on ? AndOr2Or : AndOr2Or->parentWidget()->findChildren<QRadioButton *>().first())
                ->setChecked(true);
    });
    connect(AndOr2Or, &QRadioButton::toggled, this, [this](bool on) {
        if (AndOr1Or->isChecked() != on)
            (on ? AndOr1Or : AndOr1Or->parentWidget()->findChildren<QRadioButton *>().first())
                ->setChecked(true);
    });
    BitBtn1 = new QPushButton(QStringLiteral("&Search"));
    BitBtn4 = new QPushButton(QStringLiteral("&Clear"));
    ag->addWidget(BitBtn1, 0, 2);
    ag->addWidget(BitBtn4, 2, 2);
    PageControl1->addTab(adv, QStringLiteral("Advanced Search"));
}

void TSeaForm1::buildBrowsePage()
{
    auto *browse = new QWidget;
    auto *bg = new QGridLayout(browse);
    AllItemsBtn = new QPushButton(QStringLiteral("All Items"));
    bg->addWidget(AllItemsBtn, 1, 0);
    for (int i = 0; i < 3; ++i) {
        BSLabel[i] = new QLabel;
        auto *box = new TBrowseBox;
        box->OnDropDown = [this, i] { BoxDropDown(i); };
        box->OnCloseUp = [this, i] { BoxCloseUp(i); };
        BCB[i] = box;
        BCB[i]->setEditable(true);
        BCB[i]->setInsertPolicy(QComboBox::NoInsert);
        BCB[i]->setMinimumWidth(180);
        bg->addWidget(BSLabel[i], 0, i + 1);
        bg->addWidget(BCB[i], 1, i + 1);
        // Keys reach the box (its edit's focus proxy), or its list while the list is open.
        BCB[i]->installEventFilter(this);
        BCB[i]->view()->installEventFilter(this);
        connect(BCB[i], &QComboBox::activated, this, [this, i] {
            if (BCBTag[i] != 1)
                B1CBChange(i);
        });
    }
    BitBtn7 = new QPushButton(QStringLiteral("&Clear"));
    bg->addWidget(BitBtn7, 1, 4);
    // Each label sits on its box; the room left stays below them.
    bg->setVerticalSpacing(2);
    bg->setRowStretch(2, 1);
    PageControl1->addTab(browse, QStringLiteral("Browse"));
}

void TSeaForm1::buildStatusStrip(QVBoxLayout *outer)
{
    auto *status = new QHBoxLayout;
    RecNoLabel = new QLabel(QStringLiteral("0/0"));
    BitBtn3 = new QPushButton(QStringLiteral("x"));
    BitBtn3->setToolTip(QStringLiteral("Clear Order"));
    BitBtn3->setFixedWidth(28);
    SortLabel = new QLabel;
    Label6 = new QLabel(QStringLiteral("0 of 0 available"));
    // Stays hidden until a row is selected; ShowResultDetails shows and hides it.
    Label6->hide();
    status->addWidget(RecNoLabel);
    status->addWidget(BitBtn3);
    status->addWidget(SortLabel, 1);
    status->addWidget(Label6);
    outer->addLayout(status);
}

// Result list and record view.
void TSeaForm1::buildResultPane(QVBoxLayout *outer)
{
    Splitter1 = new QSplitter;
    auto *split = Splitter1;
    ListView1 = new QTreeWidget;
    ListView1->setRootIsDecorated(false);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->header()->setSectionsClickable(true);
    ListView1->header()->setStretchLastSection(false); // widths are the settings' own
    ListView1->setHeaderLabels({QStringLiteral("#"), QStringLiteral("ISBN"), QStringLiteral("AUTHOR"),
                                QStringLiteral("TITLE"), QStringLiteral("LOANED")});
    // Widths for the headings above only; BuildResultColumns replaces both once the settings are
    // read.
    for (auto [c, w] : {std::pair{0, 30}, {1, 70}, {2, 78}, {3, 196}})
        ListView1->setColumnWidth(c, w);
    WebBrowser1 = new QTextBrowser;
    // The view must not follow links itself: they arrive as PseudoLinkClicked, which tests the
    // path before it opens a file.
    WebBrowser1->setOpenLinks(false);
    UnicodeWebBrowser = new TUnicodeWebBrowser(WebBrowser1);
    // Needs ListView1 to exist, as it places the list between the tabs, and creates Panel9, which
    // the splitter takes next.
    buildLetterTabs();
    split->addWidget(Panel9);
    split->addWidget(WebBrowser1);
    split->setSizes({561, 400});
    outer->addWidget(split, 1);
    StatusBar1 = new QStatusBar;
    outer->addWidget(StatusBar1);
}

void TSeaForm1::buildLetterTabs()
{
    // The list with its two rows of letter tabs; the horizontal one shows on top.
    Panel9 = new QWidget;
    Panel9Layout = new QVBoxLayout(Panel9);
    Panel9Layout->setContentsMargins(0, 0, 0, 0);
    LTPanelH = new QWidget(Panel9);
    LTPanel = new QWidget(Panel9);
    ListRow = new QHBoxLayout;
    ListRow->addWidget(ListView1, 1);
    ListRow->addWidget(LTPanel);
    Panel9Layout->addWidget(LTPanelH);
    Panel9Layout->addLayout(ListRow, 1);
    LCB = new QCheckBox(LTPanel);
    LCBh = new QCheckBox(LTPanelH);
    new QVBoxLayout(LTPanel);
    new QHBoxLayout(LTPanelH);
    for (QCheckBox *cb : {LCB, LCBh}) {
        cb->setChecked(true);
        cb->setToolTip(QStringLiteral("Letter Tabs Enabled"));
        cb->parentWidget()->layout()->addWidget(cb);
    }
    {
        auto *lt0 = new QToolButton(LTPanel), *hlt0 = new QToolButton(LTPanelH);
        auto *lta = new QToolButton(LTPanel), *hlta = new QToolButton(LTPanelH);
        auto *lt9 = new QToolButton(LTPanel), *hlt9 = new QToolButton(LTPanelH);
        for (auto [b, name, text] : {std::tuple{lt0, "LT0", "0"},
                                     {hlt0, "HLT0", "0"},
                                     {lta, "LTA", "A"},
                                     {hlta, "HLTA", "A"},
                                     {lt9, "LT9", "9"},
                                     {hlt9, "HLT9", "9"}}) {
            b->setObjectName(QLatin1String(name));
            b->setText(QLatin1String(text));
        }
        // The callback does the same as the connection made below for the six buttons created
        // here, so every tab ends in LTAxClick.
        CreateLetterTabs(lt0, hlt0, lta, hlta, lt9, hlt9, LTPanel, LTPanelH,
                         [this](QToolButton *b) { LTAxClick(b); });
        for (QToolButton *b : {lt0, hlt0, lta, hlta, lt9, hlt9})
            connect(b, &QToolButton::clicked, this, [this, b] { LTAxClick(b); });
        // One width for all tabs, measured on a wide letter, keeps the rows even and lets each
        // letter fit.
        const int tabWidth = fontMetrics().horizontalAdvance(QLatin1Char('W')) + 6;
        for (QWidget *panel : {LTPanel, LTPanelH}) {
            panel->layout()->setSpacing(0);
            panel->layout()->setContentsMargins(0, 0, 0, 0);
            // "0", "A" to "Z", then "9".
            QList<QToolButton *> tabs = panel->findChildren<QToolButton *>();
            // The children come in order of creation, with the six buttons made above first, so
            // they are sorted before being laid out. The rank is needed because "9" would sort
            // before "A" as plain text: "0" has rank 0, "M" rank 1 and "9" rank 2.
            std::stable_sort(tabs.begin(), tabs.end(), [](QToolButton *x, QToolButton *y) {
                const auto rank = [](const QString &t) {
                    return t == QLatin1String("0") ? 0 : t == QLatin1String("9") ? 2 : 1;
                };
                return rank(x->text()) != rank(y->text()) ? rank(x->text()) < rank(y->text())
                                                          : x->text() < y->text();
            });
            for (QToolButton *b : tabs) {
                panel->layout()->addWidget(b);
                b->setAutoRaise(true);
                b->setFixedWidth(tabWidth);
            }
        }
    }
    LTPanel->hide();
    connect(LCB, &QCheckBox::clicked, this, &TSeaForm1::LCBClick);
    connect(LCBh, &QCheckBox::clicked, this, &TSeaForm1::LCBhClick);
    PopupMenu1 = new QMenu(this);
    QMenu *where = PopupMenu1->addMenu(QStringLiteral("Letter Tabs Location"));
    // The numbers are the values None1Click stores in LTLocation: 1 and 2 use the vertical panel,
    // 3 and 4 the horizontal one.
    for (auto [tag, text] : {std::pair{0, "None"}, {1, "Left"}, {2, "Right"}, {3, "Top"}, {4, "Bottom"}})
        connect(where->addAction(QLatin1String(text)), &QAction::triggered, this,
                [this, tag] { None1Click(tag); });
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu1->popup(ListView1->viewport()->mapToGlobal(p)); });
}

void TSeaForm1::connectControls()
{
    Timer1 = new QTimer(this);
    Timer1->setInterval(100);
    Timer1->setSingleShot(true);
    Timer2 = new QTimer(this);
    Timer2->setInterval(1000);
    Timer2->setSingleShot(true);

    connect(Timer1, &QTimer::timeout, this, &TSeaForm1::Timer1Timer);
    connect(Timer2, &QTimer::timeout, this, &TSeaForm1::Timer2Timer);
    connect(ComboBox2, &TLibraryChooser::Switched, this, &TSeaForm1::LibrarySwitched);
    connect(Button1, &QPushButton::clicked, this, &TSeaForm1::Button1Click);
    connect(BitBtn23, &QPushButton::clicked, this, [] {
        if (DM)
            DM->DisplayHelp(TDM::MainHelpUrl);
    });
    connect(BitBtn1, &QPushButton::clicked, this, &TSeaForm1::BitBtn1Click);
    // The argument says which page the button is on: only the one on the browse page moves the
    // focus to the first browse box.
    connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(false); });
    connect(BitBtn7, &QPushButton::clicked, this, [this] { BitBtn4Click(true); });
    connect(BitBtn3, &QPushButton::clicked, this, &TSeaForm1::BitBtn3Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::close);
    connect(BitBtn6, &QPushButton::clicked, this, &TSeaForm1::BitBtn6Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TSeaForm1::BitBtn5Click);
    connect(AllItemsBtn, &QPushButton::clicked, this, &TSeaForm1::AllItemsBtnClick);
    connect(ListView1->header(), &QHeaderView::sectionClicked, this, &TSeaForm1::ListView1ColumnClick);
    connect(ListView1, &QTreeWidget::itemSelectionChanged, this, &TSeaForm1::ListView1SelectItem);
    connect(UnicodeWebBrowser, &TUnicodeWebBrowser::PseudoLinkClicked, this, &TSeaForm1::PseudoLinkClicked);
}

TSeaForm1::~TSeaForm1() = default;

QStringList TSeaForm1::SearchColumns() const
{
    QStringList cols;
    if (!DM)
        return cols;
    // The field lists hold entries with the column name before "="; only that part is a name to
    // compare with the settings.
    for (const QStringList *l : {&DM->LibFieldList, &DM->LibCopiesFieldList})
        for (const QString &f : *l)
            cols << f.section(QLatin1Char('='), 0, 0);
    return cols;
}

void TSeaForm1::FormShow()
{
    WasInShowForm = true;
    FreeSplash();
    Button1->setVisible(IsAdmin);
    TopTab = 0;
    PageControl1->setCurrentIndex(0);
    Placement->Restore();
    setWindowTitle(QStringLiteral("Inventory Search Module - { Host: ") + DM->Link.Host +
                   QStringLiteral(", Port: ") + DM->Link.Port + QStringLiteral(" }"));
    TApplication::OnException = &LookupRestartOnConnectionLoss;
    ApplyFormFont(this, DM->FontLarge);
    // Tells Timer1Timer to size the panes. The width of the record view comes from the settings,
    // which are read further down.
    FSizePanes = true;

    // Opens the library before ReadSearchSettings, which asks DM for the column names, the
    // settings file and the kept search pieces of that library.
    Panel5->setVisible(ComboBox2->OpenDefault());
    // The settings of the library that is open now.
    ReadSearchSettings();
    // The file may hold any integer, while there are just three pages, 0 to 2; a stored 7 becomes
    // 2.
    TopTab = qBound(0, TopTab, 2);
    PageControl1->setCurrentIndex(TopTab);
    IsAllCopies = true;
    ShowKeywordStatus();
    if (TopTab == 0)
        SSCB->setFocus();
    else if (TopTab == 1)
        ASEd[0]->setFocus();
    else
        BCB[0]->setFocus();
    // The module switch is tested by the timer and not here, so closing happens after the show
    // code has finished.
    Timer1->start();
}

void TSeaForm1::ReadSearchSettings()
{
    PiecesKept = false;
    try {
        // The pieces count as kept only when the number the query returns equals the number of
        // columns in SearchPieces; a partial set would make a narrowed search miss items. A failed
        // query leaves PiecesKept false, and searching still works, only without narrowing.
        DM->ExecQueryTmp2(SearchPieces::KeptSql());
        PiecesKept = DM->TmpClientDataSet2->Fields(0)->AsInteger() == SearchPieces::Columns().size();
        DM->TmpClientDataSet2->Close();
    } catch (const std::exception &) {
        // Searches read every item.
    }
    // Defaults, then the file where it has them.
    for (int i = 0; i < 4; ++i)
        SS[i] = DefaultSS(i);
    for (int i = 0; i < 3; ++i)
        BS[i] = DefaultBS(i);
    GridLst = defaultGrid();
    // Paired with GridLst by index, so the two lists have to change together.
    GridWidths = {196, 120, 100, 60};
    KeywordFields.clear();
    PrintLst.clear();
    DefSortField.clear();
    ViewTemplate.clear();
    ViewWidth = 200;
    TopTab = 0;
    PageOrientation = 0;
    for (QComboBox *cb : ASCB) {
        cb->clear();
        cb->addItems(designSearchBy());
    }
    const QString path = DM->ExecDownloadDataFile(QStringLiteral("search.ini"));
    if (!path.isEmpty() && QFileInfo::exists(path))
        applySettings(path);
    // Filled only now because applySettings appends to the list: defaults set beforehand would be
    // printed along with the file's columns.
    if (PrintLst.isEmpty())
        PrintLst = defaultPrint();
    // KEYWORD is not a column but a choice that stands for KeywordFields. It is taken out and
    // added at the end only when there are such fields, so it can neither appear twice nor lead to
    // a search over no columns.
    for (QComboBox *cb : ASCB) {
        const int k = cb->findText(KeywordName);
        if (k >= 0)
            cb->removeItem(k);
        if (!KeywordFields.isEmpty())
            cb->addItem(KeywordName);
        cb->setCurrentIndex(cb->count() ? 0 : -1);
    }
    if (DefSortField.isEmpty())
        DefSortField = DM->LibTitleField;
    // The sort starts with the default column alone, ascending. BuildResultColumns and
    // ShowSortMarkers read these fields for the headings, so they come after this.
    SortFields = {DefSortField};
    SortDesc = {false};
    BuildResultColumns();
    ShowSortMarkers();
    BuildSortLabel();
    for (int i = 0; i < 4; ++i)
        SSBtn[i]->setText(SS[i]);
    for (int i = 0; i < 3; ++i)
        BSLabel[i]->setText(BS[i]);
}

void TSeaForm1::applySettings(const QString &path)
{
    TMemIniFile ini(path);
    const QStringList cols = SearchColumns();
    // Names from the file become parts of SQL text, so those the open library does not have are
    // passed over. A list without one known name leaves the default in place.
    auto known = [&](const QString &c) { return KnownColumn(c, cols); };
    QStringList searchBy;
    for (const QString &k : ini.ReadSection(QStringLiteral("SearchBy")))
        if (known(k))
            searchBy << k;
    if (!searchBy.isEmpty())
        for (QComboBox *cb : ASCB) {
            cb->clear();
            cb->addItems(searchBy);
        }
    QStringList grid;
    QList<int> widths;
    // A line is "MODEL=120"; a width that is no number becomes 80. Name and width are added
    // together or not at all, so an unknown column in between does not shift the widths of those
    // after it.
    for (const QString &line : ini.ReadSectionValues(QStringLiteral("Grid"))) {
        const QString name = line.section(QLatin1Char('='), 0, 0).trimmed();
        bool ok = false;
        const int w = line.section(QLatin1Char('='), 1).trimmed().toInt(&ok);
        if (known(name)) {
            grid << name;
            widths << (ok ? w : 80);
        }
    }
    if (!grid.isEmpty()) {
        GridLst = grid;
        GridWidths = widths;
    }
    // The items table may be renamed only to one of the item tables.
    const QString db = ini.ReadString(QStringLiteral("db"), QStringLiteral("dbname"), QString()).trimmed();
    // The case may differ in the file, but the program's own spelling of the table name is taken.
    // That matters because CandidateJoin compares the name with "INVENTORY" case-sensitively.
    for (const QString &t : {INVENTORY, INVENTORY_NEW, INVENTORY_LOST})
        if (!db.isEmpty() && db.compare(t, Qt::CaseInsensitive) == 0)
            INVENTORY = t;
    const QString sortField = ini.ReadString(QStringLiteral("db"), QStringLiteral("sort_field"), QString());
    if (known(sortField))
        DefSortField = sortField;
    TopTab = ini.ReadInteger(QStringLiteral("db"), QStringLiteral("top_tab"), 0);
    // The name is joined to the view folder later, so it goes through SafeFileName first.
    ViewTemplate =
        TDM::SafeFileName(ini.ReadString(QStringLiteral("view"), QStringLiteral("view_template"), {}));
    bool ok = false;
    ViewWidth = ini.ReadString(QStringLiteral("view"), QStringLiteral("view_width"), {}).toInt(&ok);
    if (!ok)
        ViewWidth = 200;
    for (int i = 0; i < 4; ++i) {
        const QString v =
            ini.ReadString(QStringLiteral("SimpleSearch"), QStringLiteral("Field%1").arg(i + 1), {});
        // "SUBJECTS" is accepted without being tested as a column: SS1BtnClick lets it stand for
        // all the subject columns the library has.
        if (known(v) || v == QLatin1String("SUBJECTS"))
            SS[i] = v;
    }
    for (int i = 0; i < 3; ++i) {
        const QString v =
            ini.ReadString(QStringLiteral("BrowseSearch"), QStringLiteral("Field%1").arg(i + 1), {});
        if (known(v))
            BS[i] = v;
    }
    for (const QString &k : ini.ReadSection(QStringLiteral("KeywordFields")))
        if (known(k))
            KeywordFields << k;
    PageOrientation = ini.ReadString(QStringLiteral("PrintOptions"), QStringLiteral("orientation"),
                                     QStringLiteral("0")) == QLatin1String("1")
                          ? 1
                          : 0;
    // The whole line is kept, since the width after "=" is needed for printing. "#" is allowed
    // although no table has such a column.
    for (const QString &line : ini.ReadSectionValues(QStringLiteral("PrintColumns"))) {
        const QString name = line.section(QLatin1Char('='), 0, 0).trimmed();
        if (known(name) || name == QLatin1String("#"))
            PrintLst << line;
    }
}

bool TSeaForm1::SaveSearchSettings()
{
    // Returns false without touching a file unless the program was started as administrator with
    // client kind 'L'.
    if (!IsAdmin || ClientKind != QLatin1Char('L'))
        return false;
    const QString path = DM->ExecDownloadDataFile(QStringLiteral("search.ini"));
    const QString target = DM->LibraryDataFolder() + QStringLiteral("search.ini");
    // Written beside the copy first; the copy and the server see it only when complete.
    const QString tmp = target + QStringLiteral(".tmp");
    // A temporary file left by an interrupted save has to go, because QFile::copy does not
    // overwrite. Starting from a copy of the current file keeps the sections and keys that are not
    // written below.
    QFile::remove(tmp);
    if (!path.isEmpty() && QFileInfo::exists(path))
        QFile::copy(path, tmp);
    try {
        TMemIniFile ini(tmp);
        // These sections are lists with the column names as keys. Writing over them would leave
        // removed columns behind, so they are emptied first; the single values below simply
        // replace the old ones.
        for (const char *s : {"SearchBy", "Grid", "KeywordFields", "PrintColumns"})
            ini.EraseSection(QLatin1String(s));
        // The keyword choice is left out because ReadSearchSettings adds it again from
        // KeywordFields.
        for (int i = 0; i < ASCB[0]->count(); ++i)
            if (ASCB[0]->itemText(i) != KeywordName)
                ini.WriteString(QStringLiteral("SearchBy"), ASCB[0]->itemText(i), QString());
        for (int i = 0; i < GridLst.size(); ++i)
            ini.WriteInteger(QStringLiteral("Grid"), GridLst.at(i), GridWidths.value(i, 80));
        ini.WriteString(QStringLiteral("db"), QStringLiteral("dbname"), INVENTORY);
        ini.WriteString(QStringLiteral("db"), QStringLiteral("all_copies"), QStringLiteral("y"));
        ini.WriteString(QStringLiteral("db"), QStringLiteral("sort_field"), DefSortField);
        ini.WriteInteger(QStringLiteral("db"), QStringLiteral("top_tab"), TopTab);
        ini.WriteString(QStringLiteral("view"), QStringLiteral("view_template"), ViewTemplate);
        for (int i = 0; i < 4; ++i)
            ini.WriteString(QStringLiteral("SimpleSearch"), QStringLiteral("Field%1").arg(i + 1), SS[i]);
        for (int i = 0; i < 3; ++i)
            ini.WriteString(QStringLiteral("BrowseSearch"), QStringLiteral("Field%1").arg(i + 1), BS[i]);
        for (const QString &k : KeywordFields)
            ini.WriteString(QStringLiteral("KeywordFields"), k, QString());
        ini.WriteString(QStringLiteral("PrintOptions"), QStringLiteral("orientation"),
                        PageOrientation ? QStringLiteral("1") : QStringLiteral("0"));
        for (const QString &e : PrintLst) {
            // Widths always with "."; a width that reads as no number becomes 1.0.
            QString w = e.section(QLatin1Char('='), 1).trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
            bool ok = false;
            w.toDouble(&ok);
            ini.WriteString(QStringLiteral("PrintColumns"), e.section(QLatin1Char('='), 0, 0),
                            ok ? w : QStringLiteral("1.0"));
        }
        ini.UpdateFile();
    } catch (const std::exception &) {
        // Nothing but the temporary file has been written by now, so removing it leaves the
        // previous settings in force.
        QFile::remove(tmp);
        MessageDlg(QStringLiteral("ERROR! The search settings could not be written."), mtError, mbOK);
        return false;
    }
    // QFile::rename does not replace an existing file, so the old one is removed first. The upload
    // follows only a successful rename and thus sends the finished file.
    QFile::remove(target);
    if (!QFile::rename(tmp, target))
        return false;
    DM->ExecUploadDataFile(QStringLiteral("search.ini"));
    return true;
}

QString TSeaForm1::DefaultSS(int i) const
{
    static const char *const std[] = {"ITEM_NAME", "MANUFACTURER", "MODEL", "CATEGORY"};
    // The first button prefers the library's title field; the others, and the first when no title
    // field is set, use the standard column at the same index.
    return i == 0 && DM && !DM->LibTitleField.isEmpty() ? DM->LibTitleField
                                                        : libColumn(INVENTORY, QLatin1String(std[i]));
}

QString TSeaForm1::DefaultBS(int i) const
{
    static const char *const std[] = {"ITEM_NAME", "MODEL", "CATEGORY"};
    return libColumn(INVENTORY, QLatin1String(std[i]));
}

void TSeaForm1::ReadResultColumns()
{
    GridLst.clear();
    GridWidths.clear();
    QTreeWidgetItem *h = ListView1->headerItem();
    // Takes over the widths the user has dragged. Column 0 is the row number and no setting, and
    // the sort marker must be cut off, or "^MODEL" would be saved as a column name.
    for (int i = 1; i < h->columnCount(); ++i) {
        GridLst << stripMarker(h->text(i));
        GridWidths << ListView1->columnWidth(i);
    }
}

// Lets the administrator change the settings in a dialog, applies them to this window and saves
// them. The login stands last in the test, so its dialog comes up only when the start argument and
// the client kind already fit.
void TSeaForm1::Button1Click()
{
    // The settings belong to the administrator: the administrator's session and login.
    if (!IsAdmin || ClientKind != QLatin1Char('L') || !ShowLoginDialog()) {
        MessageDlg(QStringLiteral("The search options need the administrator login."), mtWarning, mbOK);
        return;
    }
    TSOptForm dlg(this);
    int remembered[3];
    for (int i = 0; i < 3; ++i)
        remembered[i] = ASCB[i]->currentIndex();
    // The boxes are cleared and refilled below, which loses their selection. The guard puts it
    // back on every way out, by position, and leaves a box alone when its new list is too short
    // for the old index.
    const auto reselect = qScopeGuard([this, &remembered] {
        for (int i = 0; i < 3; ++i)
            if (remembered[i] < ASCB[i]->count())
                ASCB[i]->setCurrentIndex(remembered[i]);
    });
    ReadResultColumns();
    // The columns offered: both tables' columns.
    DM->ExecQueryTmp(QStringLiteral("SELECT * FROM ") + INVENTORY + QStringLiteral(" A JOIN ") + ITEMS +
                     QStringLiteral(" B ON A.IDNO=B.IDNO ROWS 0"));
    // The query asks for no rows; only its field names are used.
    AllFields.clear();
    for (int i = 0; i < DM->TmpClientDataSet->FieldCount(); ++i) {
        // The shorter name has to be in the list already for the ending to count as a repeat:
        // "IDNO_1" after "IDNO" is dropped, but a column really called "SUBJECT_1" stays when
        // there is no "SUBJECT".
        const QString n = DM->TmpClientDataSet->Fields(i)->FieldName();
        // A name both tables hold comes twice, the second time as "NAME_1".
        if (!(n.endsWith(QLatin1String("_1")) && AllFields.contains(n.chopped(2))))
            AllFields << n;
    }
    dlg.AllFields = AllFields;
    dlg.DefSortField = DefSortField;
    // The dialog works on these two lists, and on PrintLst below, through pointers; the other
    // settings are handed over as values and read back from its controls after OK.
    dlg.GridFields = &GridLst;
    dlg.GridWidths = &GridWidths;
    dlg.ViewTemplate = ViewTemplate;
    for (int i = 0; i < ASCB[0]->count(); ++i)
        dlg.SearchFields << ASCB[0]->itemText(i);
    for (int i = 0; i < 4; ++i)
        dlg.SS[i] = SS[i];
    dlg.TopTab = TopTab;
    for (int i = 0; i < 3; ++i)
        dlg.BS[i] = BS[i];
    dlg.KeywordFields = KeywordFields;
    dlg.PrintFields = &PrintLst;
    dlg.PgOrientRG->button(PageOrientation ? 1 : 0)->setChecked(true);
    if (ShowModalForm(&dlg) != mrOk)
        return;

    DM->SearchSkin = dlg.SearchSkinCB->currentText();
    ApplyModuleStyle(this, DM->SearchSkin);
    DefSortField = dlg.DefSortCB->currentText();
    if (DefSortField.isEmpty())
        DefSortField = DM->LibTitleField;
    // Has to come before the new sort is set, because it empties SortFields and SortDesc.
    ClearSortOrder();
    SortFields = {DefSortField};
    SortDesc = {false};
    BuildResultColumns();
    BuildSortLabel();
    ViewTemplate = dlg.ViewCB->currentText();
    // Clearing the boxes also removes the keyword choice, so it is added again further down, once
    // the new keyword fields are known.
    const QStringList searchBy = TSOptForm::Checked(dlg.CheckListBox2);
    for (QComboBox *cb : ASCB) {
        cb->clear();
        cb->addItems(searchBy);
    }
    // A box left without a column keeps its default, as the next start would.
    for (int i = 0; i < 4; ++i) {
        SS[i] = dlg.SSCB[i]->currentText();
        if (SS[i].isEmpty())
            SS[i] = DefaultSS(i);
        SSBtn[i]->setText(SS[i]);
    }
    // checkedId() is -1 when no button is checked; that counts as the first page.
    TopTab = qMax(0, dlg.RadioGroup1->checkedId());
    for (int i = 0; i < 3; ++i) {
        BS[i] = dlg.BSCB[i]->currentText();
        if (BS[i].isEmpty())
            BS[i] = DefaultBS(i);
        BSLabel[i]->setText(BS[i]);
    }
    KeywordFields = TSOptForm::Checked(dlg.KeywordLB);
    for (QComboBox *cb : ASCB) {
        const int k = cb->findText(KeywordName);
        if (KeywordFields.isEmpty() && k >= 0)
            cb->removeItem(k);
        else if (!KeywordFields.isEmpty() && k < 0)
            cb->addItem(KeywordName);
    }
    ShowKeywordStatus();
    PageOrientation = qMax(0, dlg.PgOrientRG->checkedId());
    SaveSearchSettings();
}

QString TSeaForm1::Qualified(const QString &column) const
{
    if (!DM)
        return column;
    const auto names = [](const QStringList &fields) {
        QStringList out;
        for (const QString &f : fields)
            out << f.section(QLatin1Char('='), 0, 0);
        return out;
    };
    // Both tables are joined in a search and share names such as IDNO, so a bare column could be
    // ambiguous. The lists are reduced to plain names first, since their entries carry more text
    // after "=".
    return QualifiedColumn(column, names(DM->LibFieldList), names(DM->LibCopiesFieldList));
}

QStringList TSeaForm1::Qualified(const QStringList &columns) const
{
    QStringList out;
    for (const QString &c : columns)
        out << Qualified(c);
    return out;
}

QString TSeaForm1::BuildSearchSelect() const
{
    // The returned text ends where a condition can follow; the search methods append theirs
    // directly.
    return SearchSql::BuildSearchSelect(Qualified(GridLst), ITEMS, INVENTORY, QStringLiteral("IDNO"),
                                        QStringLiteral("ID"));
}

void TSeaForm1::EnableSearchControls(bool on)
{
    for (QWidget *w :
         std::initializer_list<QWidget *>{BitBtn1, BitBtn2, BitBtn4, BitBtn5, BitBtn6, ASEd[0], AllItemsBtn})
        w->setEnabled(on);
}

// Counts how many items hold the pieces of the searched text and returns a join that limits the
// search to candidates. An empty result is valid and means that every item is read: without kept
// pieces, without tests in the filter, for a table other than INVENTORY, after an error, or when
// no stage yields a join.
QString TSeaForm1::CandidateJoin(const SearchPieces::TFilter &filter) const
{
    using namespace SearchPieces;
    if (!PiecesKept || filter.Tests.isEmpty() || INVENTORY.compare(QLatin1String("INVENTORY")) != 0)
        return {};
    QHash<TKey, int> counts;
    try {
        // The rarest looking pieces first, a few of their rows; the many rows
        // of common pieces only when no piece has few.
        const struct {
            // The stages go from cheap to costly: two pieces, then four, counted up to the small
            // cap, and at last four up to the large cap. The first stage that gives a join ends
            // the work.
            int cap, pieces, most;
        } stages[] = {{SmallCap, 2, 32}, {SmallCap, 4, 32}, {LargeCap, 4, 8}};
        for (const auto &stage : stages) {
            // Counting stops at the cap, so a count equal to SmallCap means "that many or more"
            // and must be taken again with the larger cap. Lower counts are exact and stay.
            if (stage.cap == LargeCap) // what reached the small cap is not known yet
                counts.removeIf([](const auto &count) { return count.value() >= SmallCap; });
            // Counts from earlier stages are passed in, so a stage may have nothing left to ask;
            // it is then skipped without a query.
            const QList<TKey> wanted = Wanted(filter, counts, stage.pieces, stage.most);
            if (wanted.isEmpty())
                continue;
            DM->ExecQueryTmp2(CountSql(wanted, stage.cap));
            TClientDataSet *ds = DM->TmpClientDataSet2;
            // The query returns one row with a field for each wanted piece, in the order of the
            // list.
            for (int i = 0; i < wanted.size(); ++i)
                counts.insert(wanted.at(i), ds->Fields(i)->AsInteger());
            ds->Close();
            if (const QString join = SearchPieces::CandidateJoin(filter, counts, stage.cap); !join.isEmpty())
                return join;
        }
    } catch (const std::exception &) {
        // The search reads every item, as without pieces.
    }
    return {};
}

void TSeaForm1::ExecuteSearch(const QString &s, const SearchPieces::TFilter &filter)
{
    // Empty before the first search; a click on a heading or on Clear Order then changes only the
    // sort setting.
    if (s.isEmpty())
        return;
    // Kept without any sort order, so that a new order can be put on the same search. The ordered
    // text goes to LastFullQuery.
    LastQuery = s;
    LastFilter = filter;
    EnableSearchControls(false);
    Searching = true;
    RecNoLabel->setText(QStringLiteral("Processing..."));
    RecNoLabel->repaint(); // now, before the server call; no other event runs meanwhile
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Becomes true only after the list is filled. The guard also runs when a query throws, and
    // then replaces "Processing..." with the position and resets the letter tabs, whose rows are
    // gone.
    bool done = false;
    const auto restore = qScopeGuard([this, &done] {
        QApplication::restoreOverrideCursor();
        Searching = false;
        EnableSearchControls(true);
        if (!done) {
            ShowRowPosition(); // never "Processing..." after an error
            ResetLetterTabs(LTPanel, LTPanelH);
        }
    });
    BuildSortLabel();
    // The statement is wrapped in steps: the search led by the items table, the candidate join,
    // then the order. The candidate counts use a data set of their own, so ClientDataSet1 is not
    // touched before ExecQuery.
    LastFullQuery = OrderedQuery(
        SearchPieces::WithCandidates(ItemsLedSearch(s, QStringLiteral("IDNO")), CandidateJoin(LastFilter)),
        SortText(Qualified(SortFields), SortDesc), Qualified(SortFields), QStringLiteral("A.ID"));
    // The old rows go before the data set is replaced, because their numbers point into it and
    // would lead to wrong records.
    ListView1->clear();
    UnicodeWebBrowser->LoadFromString(QString(), QStringConverter::Utf8);
    DM->ExecQuery(LastFullQuery);
    TClientDataSet *ds = DM->ClientDataSet1;
    QList<QTreeWidgetItem *> rows;
    int n = 0;
    for (ds->First(); !ds->Eof(); ds->Next()) {
        // The number starts at 1 and is more than display: moveToSelected uses it to find the
        // record in the data set.
        QStringList cells{QString::number(++n)};
        for (const QString &c : GridLst) {
            // A column missing from the result still gets an empty cell; otherwise the cells after
            // it would slide under the wrong headings.
            TField *f = ds->FindField(c);
            cells << (f ? f->AsString() : QString());
        }
        rows << new QTreeWidgetItem(cells);
    }
    ListView1->addTopLevelItems(rows);
    if (!rows.isEmpty()) {
        // Selecting the first row runs ListView1SelectItem, which fills the record view and the
        // availability without a further call here.
        ListView1->setCurrentItem(rows.first());
        ListView1->setFocus();
    }
    done = true;
    // Needed for an empty result, where no selection replaces the "Processing..." text.
    ShowRowPosition();
    ResetLetterTabs(LTPanel, LTPanelH);
    RefreshLetterTabs();
}

void TSeaForm1::BuildSortLabel()
{
    SortLabel->setText(SortText(SortFields, SortDesc));
}

void TSeaForm1::ClearSortOrder()
{
    // Changes only headings and sort fields. The rows keep their old order until the caller
    // searches again or rebuilds the columns.
    QTreeWidgetItem *h = ListView1->headerItem();
    for (int i = 1; i < h->columnCount(); ++i)
        h->setText(i, stripMarker(h->text(i)));
    SortLabel->clear();
    SortFields.clear();
    SortDesc.clear();
}

void TSeaForm1::ShowSortMarkers()
{
    QTreeWidgetItem *h = ListView1->headerItem();
    for (int i = 1; i < h->columnCount(); ++i) {
        const QString name = stripMarker(h->text(i));
        const int k = SortFields.indexOf(name);
        // Built from the stripped name, so repeated calls do not pile up markers.
        h->setText(i, k < 0 ? name : (SortDesc.value(k) ? QStringLiteral("v") : QStringLiteral("^")) + name);
    }
}

void TSeaForm1::BuildResultColumns()
{
    ListView1->clear();
    QStringList labels{QStringLiteral("#")};
    for (const QString &c : GridLst)
        labels << (c == DefSortField ? QStringLiteral("^") + c : c);
    // Set explicitly because setHeaderLabels only adds columns; after a change to fewer columns
    // the old ones would remain.
    ListView1->setColumnCount(labels.size());
    ListView1->setHeaderLabels(labels);
    ListView1->setColumnWidth(0, 38);
    for (int i = 0; i < GridLst.size(); ++i)
        ListView1->setColumnWidth(i + 1, GridWidths.value(i, 80));
}

void TSeaForm1::ShowRowPosition()
{
    const int count = ListView1->topLevelItemCount();
    if (count == 0) {
        RecNoLabel->setText(QStringLiteral("0/0"));
        return;
    }
    QTreeWidgetItem *cur = ListView1->currentItem();
    // A current row that is not selected counts as position 0: with 120 rows the label reads
    // "0/120", and "3/120" once the third is selected.
    const int pos = cur && cur->isSelected() ? ListView1->indexOfTopLevelItem(cur) + 1 : 0;
    RecNoLabel->setText(QString::number(pos) + QLatin1Char('/') + QString::number(count));
}

void TSeaForm1::ShowKeywordStatus()
{
    StatusBar1->clearMessage();
    bool shows = false;
    for (QComboBox *cb : ASCB)
        shows = shows || cb->currentText() == KeywordName;
    // The keyword fields are listed only on the advanced page, index 1, and only while one of its
    // boxes stands on the keyword choice.
    if (shows && !KeywordFields.isEmpty() && PageControl1->currentIndex() == 1)
        StatusBar1->showMessage(QStringLiteral("* <KEYWORD> : ") + KeywordFields.join(QLatin1Char(',')));
}

void TSeaForm1::SS1BtnClick(int button)
{
    const QString text = SSCB->currentText();
    if (text.isEmpty())
        return;
    LastQuery.clear();
    // Only the subject columns this library has.
    QStringList subjects;
    for (const char *c : {"SUBJECT1", "SUBJECT2", "SUBJECT3", "SUBJECTS"})
        if (const QString n = DM->GetFldName(INVENTORY, QLatin1String(c)); !n.isEmpty())
            subjects << n;
    // "SUBJECTS" is passed on as it is, because it names a group and not a column; the qualified
    // subject columns go along as a separate list.
    const QString column = SS[button] == QLatin1String("SUBJECTS") ? SS[button] : Qualified(SS[button]);
    const QString cond = SimpleCondition(column, text, Qualified(subjects));
    // Remembers each text once. MatchFixedString ignores case, so "java" is not added after
    // "Java".
    if (SSCB->findText(text, Qt::MatchFixedString) < 0)
        SSCB->insertItem(0, text);
    // The condition and the filter are built from the same column, text and subjects. They must
    // keep describing the same search, since the filter decides which items the condition gets to
    // see.
    ExecuteSearch(BuildSearchSelect() + cond, SimpleFilter(column, text, Qualified(subjects)));
}

void TSeaForm1::BitBtn1Click()
{
    // The first row is required; text in the second or third alone starts no search.
    if (ASEd[0]->text().isEmpty() || Searching)
        return;
    // The first row falls back to the first column when its box has no selection, while another
    // row without a selection is left without a column. The keyword choice is not qualified; its
    // columns are passed on separately.
    auto row = [this](int i) {
        TAdvancedRow r;
        if (i == 0 || ASCB[i]->currentIndex() >= 0)
            r.Column = ASCB[i]->currentIndex() >= 0 ? ASCB[i]->currentText() : ASCB[i]->itemText(0);
        if (r.Column != KeywordName)
            r.Column = Qualified(r.Column);
        r.Text = ASEd[i]->text();
        return r;
    };
    const TAdvancedRow r1 = row(0), r2 = row(1), r3 = row(2);
    const bool useOr = AndOr1Or->isChecked();
    ExecuteSearch(BuildSearchSelect() + AdvancedCondition(r1, r2, r3, useOr, Qualified(KeywordFields)),
                  AdvancedFilter(r1, r2, r3, useOr, Qualified(KeywordFields)));
}

void TSeaForm1::BitBtn3Click()
{
    ClearSortOrder();
    // The filter is passed as a copy because ExecuteSearch assigns LastFilter while it still uses
    // its parameter.
    ExecuteSearch(LastQuery, SearchPieces::TFilter(LastFilter));
}

void TSeaForm1::ListView1ColumnClick(int column)
{
    // Column 0 holds the row numbers, which no data field backs.
    if (column <= 0)
        return;
    QTreeWidgetItem *h = ListView1->headerItem();
    const QString cap = h->text(column);
    const QString name = stripMarker(cap);
    int k = SortFields.indexOf(name);
    if (k < 0) {
        SortFields << name;
        SortDesc << false;
        k = int(SortFields.size()) - 1;
    }
    // The heading itself holds the state: "MODEL" becomes "^MODEL" and sorts ascending, the next
    // click gives "vMODEL" and descending, the one after that ascending again. A new column goes
    // behind those already chosen, so earlier clicks keep priority.
    const bool desc = cap.startsWith(QLatin1Char('^'));
    h->setText(column, (desc ? QStringLiteral("v") : QStringLiteral("^")) + name);
    SortDesc[k] = desc;
    BuildSortLabel();
    ExecuteSearch(LastQuery, SearchPieces::TFilter(LastFilter));
}

void TSeaForm1::BitBtn4Click(bool fromBrowse)
{
    if (Searching)
        return;
    ListView1->clear();
    // With the list empty this clears the record view and hides the availability.
    ShowResultDetails();
    RecNoLabel->setText(QStringLiteral("0/0"));
    for (QLineEdit *e : ASEd)
        e->clear();
    Timer2Tag = 1;
    for (int i = 0; i < 3; ++i) {
        BCB[i]->setEditText(QString());
        BCBTag[i] = 0;
    }
    Timer2Tag = 0;
    BWasQExecuted = false;
    BCBFocused = -1;
    if (fromBrowse)
        BCB[0]->setFocus();
    // Closed after the list is cleared, so no row is left that refers to it. RefreshLetterTabs,
    // LTAxClick and moveToSelected test Active() for this state.
    DM->ClientDataSet1->Close();
    ResetLetterTabs(LTPanel, LTPanelH); // no rows to jump to
}

// ---- Letter tabs ----

bool TSeaForm1::GetLetterTabField(QString &column)
{
    column.clear();
    // The tabs are off when their location is None or when the check box of the panel in use is
    // cleared. isHidden() is asked so that the answer does not depend on the whole window being on
    // screen.
    if (LTLocation == 0 || (!LTPanel->isHidden() && !LCB->isChecked()) ||
        (!LTPanelH->isHidden() && !LCBh->isChecked()))
        return false;
    // The first sort column by its plain name, as the result's fields have it.
    const QString plain = LastQuery.isEmpty()
                              ? QString()
                              : OrderedQuery(LastQuery, SortLabel->text(), SortFields, QStringLiteral("ID"));
    // The column is filled in by this call. Before the first search the statement is empty.
    return AreLetterTabsEnabled(*DM, column, plain);
}

void TSeaForm1::RefreshLetterTabs()
{
    QString column;
    if (!GetLetterTabField(column) || !DM->ClientDataSet1->Active())
        return;
    SetActiveLetterTabs(*DM, LTPanel, LTPanelH, this, {},
                        IsAllCopies ? QStringLiteral("ID") : QStringLiteral("IDNO"), column);
}

bool TSeaForm1::LocateByLetter(const QString &column, const QString &text)
{
    // Without a match the list still goes to the row the data set stayed on
    // (the first, or the last for "9").
    const bool found = DM->MyLocate(column, text);
    // RecNo counts from 1 and the list from 0. This works because the rows were added in the order
    // of the data set.
    QTreeWidgetItem *row = ListView1->topLevelItem(DM->ClientDataSet1->RecNo() - 1);
    if (!row)
        return false;
    ListView1->scrollToItem(row, QAbstractItemView::PositionAtCenter);
    ListView1->setCurrentItem(row);
    return found;
}

void TSeaForm1::LTAxClick(QToolButton *button)
{
    // The click toggled the tab; only a row found shows it pressed.
    button->setChecked(false);
    QString column;
    if (!GetLetterTabField(column)) {
        MessageDlg(QStringLiteral("Please, select a Text Field as the first Order By Field!"), mtInformation,
                   mbOK);
        return;
    }
    TClientDataSet *ds = DM->ClientDataSet1;
    if (!ds->Active())
        return;
    // The starting record matters because LocateByLetter shows the record the data set stays on
    // when nothing matches: the first one, or the last for "9".
    ds->First();
    if (button->text() == QLatin1String("9"))
        ds->Last();
    if (!LocateByLetter(column, button->text()))
        return;
    if (button->parentWidget() == LTPanelH)
        SelectLTH(button, LTPanelH);
    else
        SelectLT(button, LTPanel);
}

void TSeaForm1::None1Click(int location)
{
    if (location < 0 || location > 4)
        return;
    LTPanel->setVisible(location == 1 || location == 2);
    LTPanelH->setVisible(location == 3 || location == 4);
    if (location == 1 || location == 2) {
        // The panel is taken out and put back at its new place: index 0 is before the list, 1
        // after it. The horizontal panel below is moved the same way, above or below.
        ListRow->removeWidget(LTPanel);
        ListRow->insertWidget(location == 1 ? 0 : 1, LTPanel);
    } else if (location == 3 || location == 4) {
        Panel9Layout->removeWidget(LTPanelH);
        Panel9Layout->insertWidget(location == 3 ? 0 : 1, LTPanelH);
    }
    // Set before the refresh, because GetLetterTabField reads it and would otherwise judge by the
    // old location.
    LTLocation = location;
    if (location > 0)
        RefreshLetterTabs();
}

void TSeaForm1::letterBoxClick(QCheckBox *box, QWidget *panel)
{
    box->setToolTip(box->isChecked() ? QStringLiteral("Letter Tabs Enabled")
                                     : QStringLiteral("Letter Tabs Disabled"));
    QString column;
    const QList<QToolButton *> buttons = panel->findChildren<QToolButton *>();
    // A checked box is not enough: the first sort column has to suit the tabs as well. If it does
    // not, the buttons are disabled and the message says why; a cleared box disables them
    // silently.
    if (box->isChecked() && GetLetterTabField(column)) {
        for (QToolButton *b : buttons)
            SetLTActive(b);
        RefreshLetterTabs();
        return;
    }
    for (QToolButton *b : buttons)
        SetLTDisabled(b);
    if (box->isChecked())
        MessageDlg(QStringLiteral("Please, select a Text Field as the first Order By Field!"), mtInformation,
                   mbOK);
}

void TSeaForm1::LCBClick()
{
    letterBoxClick(LCB, LTPanel);
}

void TSeaForm1::LCBhClick()
{
    letterBoxClick(LCBh, LTPanelH);
}

void TSeaForm1::ListView1SelectItem()
{
    ShowRowPosition();
    ShowResultDetails();
}

// Moves ClientDataSet1 to the record of the selected row by stepping from the start: the row
// numbered 5 takes four steps. Returns false without a selected row or an open data set, and
// callers must not read the fields then.
static bool moveToSelected(QTreeWidget *list)
{
    QTreeWidgetItem *cur = list->currentItem();
    if (!cur || !cur->isSelected())
        return false;
    const int n = cur->text(0).toInt();
    TClientDataSet *ds = DM->ClientDataSet1;
    if (!ds->Active() || n < 1)
        return false;
    ds->First();
    for (int i = 1; i < n && !ds->Eof(); ++i)
        ds->Next();
    return true;
}

namespace {
// The statements of the record view and the availability of item k (unit c).
QString recordSql(const QString &k)
{
    return QStringLiteral("SELECT * FROM ") + INVENTORY + QStringLiteral(" WHERE IDNO='") + QuoteSQLText(k) +
           QLatin1Char('\'');
}
QString unitSql(const QString &k, const QString &c)
{
    // With a unit key the one copy is read, otherwise all copies of the item.
    return QStringLiteral("SELECT * FROM ") + ITEMS +
           (c.isEmpty() ? QStringLiteral(" WHERE IDNO='") + QuoteSQLText(k)
                        : QStringLiteral(" WHERE ID='") + QuoteSQLText(c)) +
           QLatin1Char('\'');
}
QString itemKeySql(const QString &k)
{
    return QStringLiteral("SELECT IDNO FROM ") + INVENTORY + QStringLiteral(" WHERE IDNO='") +
           QuoteSQLText(k) + QLatin1Char('\'');
}
QString unitsSql(const QString &n)
{
    return QStringLiteral("SELECT ID FROM ") + ITEMS + QStringLiteral(" WHERE IDNO='") + n +
           QLatin1Char('\'');
}
QString availableSql(const QString &n)
{
    // The NULL test is needed because in SQL a comparison with NULL is not true, so a unit whose
    // LOANED was never filled in would not be counted as available.
    return unitsSql(n) + QStringLiteral(" AND (LOANED<>'Y' OR LOANED IS NULL)");
}
} // namespace

void TSeaForm1::ShowResultDetails()
{
    if (!moveToSelected(ListView1)) {
        UnicodeWebBrowser->LoadFromString(QString(), QStringConverter::Utf8);
        Label6->hide();
        return;
    }
    Label6->show();
    TClientDataSet *res = DM->ClientDataSet1;
    const QString k = res->FindField(QStringLiteral("IDNO"))
                          ? res->FieldByName(QStringLiteral("IDNO"))->AsString()
                          : QString();
    const QString c =
        res->FindField(QStringLiteral("ID")) ? res->FieldByName(QStringLiteral("ID"))->AsString() : QString();
    // The record, its unit and the availability in one exchange.
    QList<TDM::TFill> ahead;
    // Only a numeric key is read ahead. It is written out again as a number, "007" as "7", because
    // ShowAvailability builds its statements from the integer value. The statements come from the
    // same functions, in the order they are executed later.
    if (bool number = false; !k.isEmpty() && (k.toLongLong(&number), number)) {
        const QString n = QString::number(k.toLongLong());
        ahead = {{DM->ClientDataSet3, "ExecSQL", recordSql(k)},
                 {DM->ClientDataSet4, "ExecSQL", unitSql(k, c)},
                 {DM->ClientDataSet3, "ExecSQL", itemKeySql(k)},
                 {DM->ClientDataSet3, "ExecSQL", unitsSql(n)},
                 {DM->ClientDataSet3, "ExecSQL", availableSql(n)}};
    }
    // Lives to the end of the method and so covers the queries of ShowAvailability as well.
    const TDM::TReadAhead read(*DM, ahead);
    QString html;
    if (!k.isEmpty()) {
        DM->ExecQuery3(recordSql(k));
        DM->ClientDataSet3->First();
        DM->ExecQuery4(unitSql(k, c));
        QString picture;
        if (!DM->ItemPictureField.isEmpty()) {
            TField *pf = DM->ClientDataSet3->FindField(DM->GetFldName(INVENTORY, DM->ItemPictureField));
            const QString stored = pf ? pf->AsString() : QString();
            // The picture is looked for in three places: at the stored path, under the same file
            // name in the cover folder, then by download. If all fail the path is empty and the
            // record shows without it.
            picture = stored;
            if (!stored.isEmpty() && !QFileInfo::exists(picture)) {
                const QString name = TDM::SafeFileName(QFileInfo(stored).fileName());
                picture = name.isEmpty() ? QString() : DM->CoverImageFolder + name;
                if (!picture.isEmpty() && !QFileInfo::exists(picture)) {
                    const QString got = DM->DownloadItemPicture(name);
                    picture = got.isEmpty() ? QString() : DM->CoverImageFolder + QFileInfo(got).fileName();
                }
            }
        }
        // The view fillers escape the record's values.
        if (!ViewTemplate.isEmpty())
            DM->GetViewStrFromTemplateCopies1(html, DM->ClientDataSet3, DM->ClientDataSet4,
                                              DM->ViewFolder + INVENTORY + QLatin1Char('/') + ViewTemplate,
                                              picture, 100);
        else
            DM->GetDefaultViewStr1(html, DM->ClientDataSet3, picture, 100);
    }
    UnicodeWebBrowser->LoadFromString(html, QStringConverter::Utf8);
    ShowAvailability();
}

void TSeaForm1::ShowAvailability()
{
    // Repeated here so that the method does not depend on its caller having placed the data set.
    if (!moveToSelected(ListView1))
        return;
    TClientDataSet *res = DM->ClientDataSet1;
    const QString k = res->FindField(QStringLiteral("IDNO"))
                          ? res->FieldByName(QStringLiteral("IDNO"))->AsString()
                          : QString();
    if (k.isEmpty())
        return;
    DM->ExecQuery3(itemKeySql(k));
    if (DM->ClientDataSet3->IsEmpty()) {
        MessageDlg(QStringLiteral("ERROR! ITEM not found."), mtError, mbOK);
        return;
    }
    // The key is read back from the table as an integer, which gives the later statements the
    // plain form of the number.
    const QString n = QString::number(DM->ClientDataSet3->Fields(0)->AsInteger());
    DM->ExecQuery3(unitsSql(n));
    const int total = DM->ClientDataSet3->RecordCount();
    DM->ExecQuery3(availableSql(n));
    const int avail = DM->ClientDataSet3->RecordCount();
    Label6->setText(QStringLiteral("%1 of %2 available").arg(avail).arg(total));
}

void TSeaForm1::PseudoLinkClicked(const QString &fileName)
{
    // Only documents inside the library's picture and document folders.
    const QString path = QFileInfo(fileName).canonicalFilePath();
    if (path.isEmpty())
        return;
    bool inside = false;
    const QStringList roots{DM->GraphicDir, DM->CoverImageFolder,
                            DM->LibraryDataFolder() + QStringLiteral("docs/")};
    for (const QString &dir : roots) {
        const QString root = QFileInfo(dir).canonicalFilePath();
        // The added slash keeps a folder such as "docs2" from passing as "docs". A root that does
        // not exist must be skipped: its path is empty, and "/" alone would match every absolute
        // path.
        if (!root.isEmpty() && path.startsWith(root + QLatin1Char('/')))
            inside = true;
    }
    if (inside)
        TUnicodeWebBrowser::OpenPseudoLink(QStringLiteral("file://") + path, this);
}

void TSeaForm1::Timer1Timer()
{
    Timer1->stop();
    if (!CheckModuleSwitch(DM->SearchIsOn, QStringLiteral("Search Module"))) {
        close();
        return;
    }
    if (FSizePanes) {
        // The list takes what the record view and the handle leave: with a window of 1006, a
        // handle of 6 and a view of 200 it gets 800. A view wider than the window leaves it 0, not
        // a negative size.
        const int list = qMax(0, width() - Splitter1->handleWidth() - ViewWidth);
        Splitter1->setSizes({list, ViewWidth});
        // Done once for each show, so a splitter the user has moved is not set back.
        FSizePanes = false;
    }
}

void TSeaForm1::LibrarySwitched()
{
    // The old results go first, since their rows and the open data set belong to the previous
    // library.
    BitBtn4Click(false);
    ApplyModuleStyle(this, DM->SearchSkin);
    // The new library's settings, and its module switch.
    ReadSearchSettings();
    ShowKeywordStatus();
    // The close is put off because this runs inside the chooser's own signal.
    if (!CheckModuleSwitch(DM->SearchIsOn, QStringLiteral("Search Module")))
        QTimer::singleShot(0, this, &QDialog::close);
}
