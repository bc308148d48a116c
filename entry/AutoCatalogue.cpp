/*
 * Looks up item numbers at web sites through per-site scripts, lists what they find and copies the
 * ticked results into a staging table. The first show reads the sites ini, the saved site order,
 * the field mapping and the rules, and the search cannot start before the ini is there. A search
 * takes each term through the ticked sites: the reply is stored in ResultFile, the site's script
 * is run over that file, and each hit becomes a row of ListView1. The import then turns those rows
 * into records of DM->TmpClientDataSet by the lines of the mapping editor. Waits and transfers
 * keep serving window events, so FStop, which ends transfers and loops, and the flags FSearching,
 * FShown and FClosed hold the order together.
 */
#include "AutoCatalogue.h"

#include "AutoCatalogueOptions.h"
#include "Clock.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "HttpFetch.h"
#include "LayoutFiles.h"
#include "RecordViews.h"
#include "ServiceSigning.h"
#include "TextLines.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <future>

using namespace autocat;

namespace {

// Set after any request attempt of this program run.
bool InternetAccessed = false;

// Settings written on the way out: a folder that cannot be written keeps
// the file it has.
bool writeLines(const QString &path, const QStringList &lines)
{
    try {
        WriteTextLines(path, lines);
        return true;
    } catch (const std::runtime_error &) {
        // The destructor of the form also writes through here, and an exception that left a
        // destructor would end the program, so a failed write becomes a return value.
        return false;
    }
}

// A file name from the sites ini that must stay inside the script folder.
QString scriptFolderFile(const QString &dir, const QString &name)
{
    // A refused name comes back as an empty path, which callers treat as no file. Two dots are
    // refused anywhere in the name, so "a..b.ini" is turned down too.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QLatin1String("..")) || QDir::isAbsolutePath(name))
        return {};
    // The folder is put in front as it stands, so it must already end in a separator.
    return dir + name;
}

QString changeExt(const QString &name, const QString &ext)
{
    // Drops any folder and just the last suffix, and ext brings its own dot: "books.ini" with
    // ".map" gives "books.map", and "a.b.ini" gives "a.b.map".
    const QFileInfo fi(name);
    return fi.completeBaseName() + ext;
}

// Role under which addResult keeps the page address in column 0 of a result row; FoundItem and
// OpenLink1Click read it back from there.
constexpr int LinkRole = Qt::UserRole + 1;

} // namespace

// Builds the controls and reads no data; that waits for FormShow. The order of the helpers
// matters: buildTermSteps creates the four step labels, buildResultTabs places the last of them,
// and connectControls needs all controls to exist.
THtmlSearchForm::THtmlSearchForm(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("HtmlSearchForm"));
    setWindowTitle(QStringLiteral("Add Records from Internet"));
    setToolTip(QStringLiteral("Follow 4 Steps to use Auto Cataloging"));
    TableName = INVENTORY_NEW.isEmpty() ? QStringLiteral("INVENTORY_NEW") : INVENTORY_NEW;
    Placement = new TWindowPlacement(
        this, [] { return DM ? DM->LibraryDataFolder() + QStringLiteral("html.wnd") : QString(); });

    auto *root = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addStretch();
    BitBtn3 = new QPushButton(QStringLiteral("Web Help"), this);
    BitBtn2 = new QPushButton(QStringLiteral("Close"), this);
    top->addWidget(BitBtn3);
    top->addWidget(BitBtn2);
    root->addLayout(top);

    MainTabs = new QTabWidget(this);
    root->addWidget(MainTabs, 1);

    // First main tab
    auto *searchTab = new QWidget;
    auto *sl = new QHBoxLayout(searchTab);
    sl->addLayout(buildTermSteps(searchTab), 1);

    sl->addLayout(buildResultTabs(searchTab), 2);
    MainTabs->addTab(searchTab, QStringLiteral("Search by ISBN, UPC, LCCN, ..."));

    // Second main tab: a page without scripts; outside links open in the desktop's browser.
    WebBrowser2 = new QTextBrowser;
    // With this off the browser follows no link by itself and just emits anchorClicked, which
    // leaves the choice of where a link opens to WebBrowser2LinkClick.
    WebBrowser2->setOpenLinks(false);
    MainTabs->addTab(WebBrowser2, QStringLiteral("Search by Title, Author, Keyword,  ..."));
    connect(WebBrowser2, &QTextBrowser::anchorClicked, this, &THtmlSearchForm::WebBrowser2LinkClick);

    auto *status = new QHBoxLayout;
    StatusPanel0 = new QLabel(this);
    StatusPanel1 = new QLabel(this);
    status->addWidget(StatusPanel0, 1);
    status->addWidget(StatusPanel1, 1);
    root->addLayout(status);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->addAction(QStringLiteral("Open This Link in a Web Browser"), this,
                          &THtmlSearchForm::OpenLink1Click);

    connectControls();
    resize(1000, 700);
}

// The term steps of the first main tab: search type, sites, terms, search buttons.
QVBoxLayout *THtmlSearchForm::buildTermSteps(QWidget *searchTab)
{
    auto *left = new QVBoxLayout;
    // All four labels are made at once because UpdateStepGuide colours them by index. The fourth
    // belongs beside the add button and is put there by buildResultTabs.
    for (int i = 0; i < 4; ++i)
        StepLabel[i] = new QLabel(searchTab);
    StepLabel[0]->setText(QStringLiteral("step 1: Select Search Type"));
    StepLabel[1]->setText(QStringLiteral("step 2: Enter, Scan, Load numbers (one per line)"));
    StepLabel[2]->setText(QStringLiteral("step 3: Start Search"));
    StepLabel[3]->setText(QStringLiteral("step 4: Add Selected Results"));
    left->addWidget(StepLabel[0]);
    ComboBox2 = new QComboBox(searchTab);
    ComboBox2->setEditable(true);
    left->addWidget(ComboBox2);
    left->addWidget(new QLabel(QStringLiteral("Search Site:"), searchTab));
    ListView2 = new QTreeWidget(searchTab);
    ListView2->setHeaderHidden(true);
    ListView2->setRootIsDecorated(false);
    ListView2->setToolTip(QStringLiteral("Select 1 or more Search Sites"));
    left->addWidget(ListView2);
    OptionsBtn = new QPushButton(QStringLiteral("Options"), searchTab);
    left->addWidget(OptionsBtn);
    left->addWidget(StepLabel[1]);
    Memo2 = new QPlainTextEdit(searchTab);
    Memo2->setToolTip(QStringLiteral("Type in or Scan in item barcodes"));
    left->addWidget(Memo2);
    auto *termBtns = new QHBoxLayout;
    BitBtn4 = new QPushButton(QStringLiteral("Load From File"), searchTab);
    BitBtn5 = new QPushButton(QStringLiteral("Clear"), searchTab);
    termBtns->addWidget(BitBtn4);
    termBtns->addWidget(BitBtn5);
    left->addLayout(termBtns);
    left->addWidget(StepLabel[2]);
    auto *searchBtns = new QHBoxLayout;
    Button2 = new QPushButton(QStringLiteral("Web Search"), searchTab);
    BitBtn7 = new QPushButton(QStringLiteral("Abort Search"), searchTab);
    // Search is enabled once a site is ticked, and abort just while a search runs.
    Button2->setEnabled(false);
    BitBtn7->setEnabled(false);
    searchBtns->addWidget(Button2);
    searchBtns->addWidget(BitBtn7);
    left->addLayout(searchBtns);
    return left;
}

// The result side of the first main tab: details, mapping, found and not found, adding.
QVBoxLayout *THtmlSearchForm::buildResultTabs(QWidget *searchTab)
{
    auto *right = new QVBoxLayout;
    PageControl1 = new QTabWidget(searchTab);
    TabDetails = new QWidget;
    auto *dl = new QHBoxLayout(TabDetails);
    auto *dv = new QVBoxLayout;
    dv->addWidget(new QLabel(QStringLiteral("Selected Item Details:"), TabDetails));
    DetailsMemo = new QPlainTextEdit(TabDetails);
    DetailsMemo->setReadOnly(true);
    dv->addWidget(DetailsMemo);
    dl->addLayout(dv, 1);
    Image1 = new QLabel(TabDetails);
    Image1->setMinimumSize(120, 160);
    dl->addWidget(Image1);
    PageControl1->addTab(TabDetails, QStringLiteral("Details"));

    TabMapping = new QWidget;
    auto *ml = new QVBoxLayout(TabMapping);
    ml->addWidget(
        new QLabel(QStringLiteral("Data Field Mapping (script variable=>database field):"), TabMapping));
    Memo1 = new QPlainTextEdit(TabMapping);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    ml->addWidget(Memo1);
    auto *mb = new QHBoxLayout;
    Button3 = new QPushButton(QStringLiteral("Load"), TabMapping);
    Button3->setToolTip(QStringLiteral("Load Field Mapping from a File"));
    Button4 = new QPushButton(QStringLiteral("Save"), TabMapping);
    Button4->setToolTip(QStringLiteral("Save Field Mapping to a File"));
    mb->addWidget(Button3);
    mb->addWidget(Button4);
    mb->addStretch();
    ml->addLayout(mb);
    PageControl1->addTab(TabMapping, QStringLiteral("Field Mapping"));

    TabRules = new QWidget;
    auto *rl = new QVBoxLayout(TabRules);
    RulesMemo = new QPlainTextEdit(TabRules);
    RulesMemo->setReadOnly(true);
    rl->addWidget(RulesMemo);
    right->addWidget(PageControl1, 1);

    PageControl2 = new QTabWidget(searchTab);
    TabFound = new QWidget;
    auto *fl = new QVBoxLayout(TabFound);
    ListView1 = new QTreeWidget(TabFound);
    ListView1->setRootIsDecorated(false);
    ListView1->setToolTip(QStringLiteral("Click on item to display it above"));
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    ListView1->setColumnCount(1);
    ListView1->setHeaderLabels({QStringLiteral("Site")});
    ListView1->header()->setSectionsClickable(true);
    // The "Tag" property holds the column the results are sorted by. The value -1 means no heading
    // has been clicked yet, and addResult then leaves rows in the order they were found.
    ListView1->setProperty("Tag", -1);
    fl->addWidget(ListView1);
    PageControl2->addTab(TabFound, QStringLiteral("Found Items"));
    TabNotFound = new QWidget;
    auto *nl = new QVBoxLayout(TabNotFound);
    NotFoundMemo = new QPlainTextEdit(TabNotFound);
    NotFoundMemo->setReadOnly(true);
    nl->addWidget(NotFoundMemo);
    BitBtn19 = new QPushButton(QStringLiteral("Web Help"), TabNotFound);
    nl->addWidget(BitBtn19);
    PageControl2->addTab(TabNotFound, QStringLiteral("Not Found Items"));
    auto *validate = new QWidget;
    auto *vl = new QVBoxLayout(validate);
    vl->addWidget(new QLabel(QStringLiteral("ISBN to Validate :"), validate));
    EditValidate = new QLineEdit(validate);
    vl->addWidget(EditValidate);
    Button7 = new QPushButton(QStringLiteral("Validate"), validate);
    vl->addWidget(Button7);
    vl->addWidget(new QLabel(QStringLiteral("Valid ISBN :"), validate));
    EditValid = new QLineEdit(validate);
    EditValid->setReadOnly(true);
    vl->addWidget(EditValid);
    vl->addWidget(new QLabel(QStringLiteral("Invalid ISBN :"), validate));
    EditInvalid = new QLineEdit(validate);
    EditInvalid->setReadOnly(true);
    vl->addWidget(EditInvalid);
    vl->addStretch();
    PageControl2->addTab(validate, QStringLiteral("ISBN Validate"));
    right->addWidget(PageControl2, 1);
    auto *addBtns = new QHBoxLayout;
    addBtns->addWidget(StepLabel[3]);
    BitBtn1 = new QPushButton(QStringLiteral("Add Checked Items"), searchTab);
    BitBtn1->setEnabled(false);
    BitBtn6 = new QPushButton(QStringLiteral("Clear"), searchTab);
    addBtns->addWidget(BitBtn1);
    addBtns->addWidget(BitBtn6);
    right->addLayout(addBtns);
    return right;
}

void THtmlSearchForm::connectControls()
{
    connect(ComboBox2, &QComboBox::currentTextChanged, this, &THtmlSearchForm::ComboBox2Change);
    connect(ListView2, &QTreeWidget::itemClicked, this, [this] { ListView2Click(); });
    // itemChanged fires for boxes ticked by code as well as by the user. The handler therefore
    // ignores changes made during FormShow and changes to rows other than the current one, and
    // code that fills the list blocks the signals.
    connect(ListView2, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *it) {
        if (!IsInit0 && it == ListView2->currentItem())
            ListView2Click();
    });
    connect(OptionsBtn, &QPushButton::clicked, this, &THtmlSearchForm::OptionsBtnClick);
    connect(Button2, &QPushButton::clicked, this, &THtmlSearchForm::Button2Click);
    connect(BitBtn7, &QPushButton::clicked, this, &THtmlSearchForm::BitBtn7Click);
    connect(ListView1, &QTreeWidget::itemClicked, this, [this] { ListView1Click(); });
    connect(ListView1->header(), &QHeaderView::sectionClicked, this, &THtmlSearchForm::ListView1ColumnClick);
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu1->popup(ListView1->viewport()->mapToGlobal(p)); });
    connect(BitBtn6, &QPushButton::clicked, this, &THtmlSearchForm::BitBtn6Click);
    connect(Memo2, &QPlainTextEdit::textChanged, this, &THtmlSearchForm::Memo2Change);
    connect(Memo2, &QPlainTextEdit::cursorPositionChanged, this, &THtmlSearchForm::Memo2Click);
    connect(BitBtn4, &QPushButton::clicked, this, &THtmlSearchForm::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &THtmlSearchForm::BitBtn5Click);
    connect(Button7, &QPushButton::clicked, this, &THtmlSearchForm::Button7Click);
    connect(BitBtn3, &QPushButton::clicked, this, &THtmlSearchForm::BitBtn3Click);
    connect(BitBtn19, &QPushButton::clicked, this, &THtmlSearchForm::BitBtn19Click);
    connect(BitBtn1, &QPushButton::clicked, this, &THtmlSearchForm::BitBtn1Click);
    connect(Button3, &QPushButton::clicked, this, &THtmlSearchForm::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &THtmlSearchForm::Button4Click);
    // reject ends in done, so this button reaches FormClose without a close event.
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(Memo1, &QWidget::customContextMenuRequested, this, &THtmlSearchForm::Memo1Popup);
}

// The mapping editor's menu puts names and operators in at the cursor.
void THtmlSearchForm::Memo1Popup(const QPoint &p)
{
    QMenu menu(this);
    // Text goes in by way of the clipboard, so a selection in the editor is replaced and the
    // clipboard holds the inserted text afterwards.
    const auto insert = [this](QString text) {
        if (text.startsWith(QLatin1Char('&')))
            text.remove(0, 1);
        QApplication::clipboard()->setText(text);
        Memo1->paste();
    };
    QMenu *scr = menu.addMenu(QStringLiteral("Scrypt Fields"));
    // The names offered are the headings of the result list, column 0 "Site" included, so they
    // follow the script whose variables made those columns. A heading title245 goes in as
    // [title245], while a database field gets braces.
    for (int i = 0; i < ListView1->columnCount(); ++i) {
        const QString c = ListView1->headerItem()->text(i);
        scr->addAction(c, this, [=] { insert(QLatin1Char('[') + c + QLatin1Char(']')); });
    }
    QMenu *db = menu.addMenu(QStringLiteral("Database Fields"));
    for (const QString &f : FieldLabels)
        db->addAction(f, this, [=] { insert(QLatin1Char('{') + f + QLatin1Char('}')); });
    QMenu *ops = menu.addMenu(QStringLiteral("Operators"));
    ops->addAction(QStringLiteral("Assign To: =>"), this, [=] { insert(QStringLiteral("=>")); });
    ops->addAction(QStringLiteral("Append To: +>"), this, [=] { insert(QStringLiteral("+>")); });
    ops->addAction(QStringLiteral("New Line: [$]"), this, [=] { insert(QStringLiteral("[$]")); });
    ops->addAction(QStringLiteral("Source Name: [^]"), this, [=] { insert(QStringLiteral("[^]")); });
    menu.exec(Memo1->viewport()->mapToGlobal(p));
}

// Files are written just when the form was shown, because the empty controls of a form that was
// never shown would overwrite the saved settings. The mapping goes to the data folder, where
// loadMappingAndRules looks first, so edits win over the copy in the script folder next time.
THtmlSearchForm::~THtmlSearchForm()
{
    FStop = true;
    if (FShown) {
        writeWebFile();
        if (DM) {
            const QString map = DM->LibraryDataFolder() + changeExt(SitesIniName, QStringLiteral(".map"));
            writeLines(map, Memo1->toPlainText().split(QLatin1Char('\n')));
            DM->TmpClientDataSet->Close();
        }
    }
    if (!ResultFile.isEmpty())
        QFile::remove(ResultFile);
}

// The text serves as a key in a site's ini section, and with "_script" added as the key that names
// the site's script. The box is editable, so the text need not be one of the listed types.
QString THtmlSearchForm::searchType() const
{
    return ComboBox2->currentText();
}

void THtmlSearchForm::showEvent(QShowEvent *e)
{
    // Show events can come again, for example after the window was hidden, but the loading must
    // happen once.
    QDialog::showEvent(e);
    if (!FShown)
        FormShow();
}

void THtmlSearchForm::closeEvent(QCloseEvent *e)
{
    FormClose();
    QDialog::closeEvent(e);
}

void THtmlSearchForm::done(int r)
{
    FormClose(); // the Close button and Esc end here, not in closeEvent
    QDialog::done(r);
}

void THtmlSearchForm::FormShow()
{
    if (FShown)
        return;
    // Set before the loading starts, because fetch below serves events and a second show event
    // could otherwise start the loading again.
    FShown = true;
    IsInit0 = true;
    // Runs on every way out, also when an exception leaves the method. The flag has to drop first,
    // since UpdateStepGuide returns at once while it is set.
    const auto done = qScopeGuard([this] {
        IsInit0 = false;
        UpdateStepGuide();
    });
    try {
        DM->UIUpdateFunction(QStringLiteral("Add Items"), QString(), QStringLiteral("Auto Cataloging"));
    } catch (const std::exception &) {
    }
    PageControl1->removeTab(PageControl1->indexOf(TabRules)); // the rules come from their file only
    Placement->Restore();
    ApplyFormFont(this, DM->FontLarge);

    ScriptDir = DM->GetScriptDir();
    ResultFile = ScriptDir + QStringLiteral("result.htm");
    const TMemIniFile scripts(ScriptDir + QStringLiteral("scripts.ini"));
    SitesIniName = scripts.ReadString(QStringLiteral("All"), QStringLiteral("script"), QString());
    // A missing name and one that scriptFolderFile refuses are handled alike. The name also
    // decides the .map, .rul and .web files, so it must be settled before any of them is looked
    // for.
    if (SitesIniName.isEmpty() || scriptFolderFile(ScriptDir, SitesIniName).isEmpty())
        SitesIniName = QStringLiteral("books.ini");
    // The present value is passed as the default, so an ini without the key leaves the host as it
    // was.
    GatewayHost = scripts.ReadString(QStringLiteral("All"), QStringLiteral("gateway_host"), GatewayHost);
    TitleSearchPage =
        scripts.ReadString(QStringLiteral("All"), QStringLiteral("search_page"), TitleSearchPage);
    try {
        const aws::TServiceSettings s = aws::ReadServiceSettings(*DM);
        ServiceHost = s.Host;
        AccessKey = s.AccessKey;
    } catch (const std::exception &) {
        // no signed service this time
    }

    // Title search page, else its local copy.
    MainTabs->setCurrentIndex(1);
    // The page is shown from the web just for a good reply with status 200; otherwise the copy in
    // the data folder takes its place. The user can already click while this transfer runs, and
    // ini is not loaded yet, which is why the handlers test it.
    if (IsOpenableLink(TitleSearchPage)) {
        THttpRequest req;
        req.Url = TitleSearchPage;
        req.CaFile = CaFile;
        const THttpReply rep = DM->NoInternet ? THttpReply() : fetch(req);
        if (rep.Ok && rep.Status == 200)
            WebBrowser2->setHtml(QString::fromUtf8(rep.Body));
        else
            WebBrowser2->setSource(
                QUrl::fromLocalFile(DM->LibraryDataFolder() + QStringLiteral("searchpg.htm")));
    } else if (QFileInfo::exists(DM->LibraryDataFolder() + QStringLiteral("searchpg.htm"))) {
        WebBrowser2->setSource(QUrl::fromLocalFile(DM->LibraryDataFolder() + QStringLiteral("searchpg.htm")));
    }
    try {
        // One row is enough here, as the query serves to learn the column names. They feed the
        // menu of the mapping editor and the parsing of mapping lines.
        DM->ExecQueryTmp(QStringLiteral("SELECT * FROM %1 ROWS 1;").arg(TableName));
        DM->TmpClientDataSet->First();
        FieldLabels.clear();
        for (int i = 0; i < DM->TmpClientDataSet->FieldCount(); ++i)
            FieldLabels << DM->TmpClientDataSet->Fields(i)->FieldName();
    } catch (const ETransportError &) {
        // Passed on to the caller, and so caught ahead of the general handler. Other errors are
        // dropped there and leave FieldLabels unchanged, because the list is cleared after the
        // query has succeeded.
        throw;
    } catch (const std::exception &) {
    }
    MainTabs->setCurrentIndex(0);
    PageControl1->setCurrentWidget(TabDetails);

    ini = std::make_unique<TMemIniFile>(ScriptDir + SitesIniName);
    // Filling the box would fire ComboBox2Change, which would build the site list from
    // SearchSitesLst0 before that list has been read.
    ComboBox2->blockSignals(true);
    ComboBox2->clear();
    ComboBox2->addItems(SearchTypes(*ini));
    ComboBox2->setCurrentIndex(ComboBox2->count() > 0 ? 0 : -1);
    ComboBox2->blockSignals(false);
    SearchSitesLst = ini->ReadSections();
    SearchSitesLst0 = SitesFor(*ini, ComboBox2->itemText(0));
    // The counterpart of what FormClose writes: the search mode on the first line, then the sites
    // in the order the user chose. It applies to the first search type.
    const QString opt = ScriptDir + QStringLiteral("opt.txt");
    if (QFileInfo::exists(opt))
        SearchSitesLst0 = ApplySearchOrder(SearchSitesLst0, ReadTextLines(opt), SearchMode);

    loadMappingAndRules();

    // The first line of this file is the search type and the following lines are the ticked sites,
    // as writeWebFile puts them. The data folder holds the user's own copy; the script folder is
    // asked when there is none.
    QString web = DM->LibraryDataFolder() + changeExt(SitesIniName, QStringLiteral(".web"));
    if (!QFileInfo::exists(web))
        web = ScriptDir + changeExt(SitesIniName, QStringLiteral(".web"));
    const QStringList webLines = ReadTextLines(web);
    if (!webLines.isEmpty()) {
        const int i = ComboBox2->findText(webLines.first(), Qt::MatchExactly);
        if (i >= 0) {
            ComboBox2->blockSignals(true);
            ComboBox2->setCurrentIndex(i);
            ComboBox2->blockSignals(false);
        }
    }
    // The rows must exist before the saved names are looked up below. A saved site that the chosen
    // type no longer lists is passed over.
    fillSiteList();
    bool first = true;
    for (int i = 1; i < webLines.size(); ++i) {
        QTreeWidgetItem *it = SiteItem(webLines.at(i));
        if (!it)
            continue;
        ListView2->blockSignals(true);
        it->setCheckState(0, Qt::Checked);
        ListView2->blockSignals(false);
        // The first saved site alone becomes current and has its script read, which settles the
        // result columns. The other sites just get their tick.
        if (first) {
            first = false;
            ListView2->setCurrentItem(it);
            ListView2Click();
        }
    }
    // Kept so that fillSiteList can tick the same sites again when the user returns to the first
    // search type.
    CheckedLst.clear();
    for (int i = 0; i < ListView2->topLevelItemCount(); ++i)
        if (ListView2->topLevelItem(i)->checkState(0) == Qt::Checked)
            CheckedLst << ListView2->topLevelItem(i)->text(0);
    Memo2->setFocus();
    Button2->setEnabled(!CheckedLst.isEmpty());
}

// The mapping in the data folder goes before the one in the script folder, and with neither
// present the editor stays as it is. Rules are read from the script folder alone and shown as the
// Rules object holds them.
void THtmlSearchForm::loadMappingAndRules()
{
    QString map = DM->LibraryDataFolder() + changeExt(SitesIniName, QStringLiteral(".map"));
    if (!QFileInfo::exists(map))
        map = ScriptDir + changeExt(SitesIniName, QStringLiteral(".map"));
    if (QFileInfo::exists(map))
        Memo1->setPlainText(ReadTextLines(map).join(QLatin1Char('\n')));
    const QStringList rules = ReadTextLines(ScriptDir + changeExt(SitesIniName, QStringLiteral(".rul")));
    Rules.Load(rules);
    RulesMemo->setPlainText(Rules.Rules().join(QLatin1Char('\n')));
}

// Compares names without regard to case and returns null for a site that is not listed, which
// callers use to skip it.
QTreeWidgetItem *THtmlSearchForm::SiteItem(const QString &name) const
{
    for (int i = 0; i < ListView2->topLevelItemCount(); ++i)
        if (ListView2->topLevelItem(i)->text(0).compare(name, Qt::CaseInsensitive) == 0)
            return ListView2->topLevelItem(i);
    return nullptr;
}

// The row is made current before its box changes, because ListView2Click works on the current row.
// An unknown name does nothing.
void THtmlSearchForm::CheckSite(const QString &name, bool on)
{
    if (QTreeWidgetItem *it = SiteItem(name)) {
        ListView2->setCurrentItem(it);
        it->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
        ListView2Click();
    }
}

void THtmlSearchForm::fillSiteList()
{
    ListView2->blockSignals(true);
    ListView2->clear();
    // Both tests are needed: in an editable box the index can still be 0 while the user has typed
    // another text. Just the true first type uses the order set by the user; the others take the
    // order of the ini.
    const bool firstType =
        ComboBox2->currentIndex() == 0 && ComboBox2->currentText() == ComboBox2->itemText(0);
    const QStringList sites = firstType ? SearchSitesLst0 : SitesFor(*ini, searchType());
    for (const QString &s : sites) {
        auto *it = new QTreeWidgetItem(ListView2, {s});
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(0, Qt::Unchecked);
    }
    // Options and the remembered ticks belong to the first type, and then just when its name
    // contains "isbn". Signals are still blocked here, so restoring the ticks does not read a
    // script for each site.
    const bool isbnFirst = firstType && searchType().contains(QLatin1String("isbn"), Qt::CaseInsensitive);
    OptionsBtn->setEnabled(isbnFirst);
    if (isbnFirst)
        for (const QString &c : CheckedLst)
            if (QTreeWidgetItem *it = SiteItem(c))
                it->setCheckState(0, Qt::Checked);
    ListView2->blockSignals(false);
    // With one site there is nothing to choose, so it is ticked and its script read at once, which
    // also enables the search button.
    if (ListView2->topLevelItemCount() == 1) {
        ListView2->topLevelItem(0)->setCheckState(0, Qt::Checked);
        ListView2->setCurrentItem(ListView2->topLevelItem(0));
        ListView2Click();
    }
}

void THtmlSearchForm::ComboBox2Change()
{
    // The text can change while FormShow still waits for the title search page, before the ini
    // exists.
    if (!ini)
        return;
    fillSiteList();
    bool any = false;
    for (int i = 0; i < ListView2->topLevelItemCount(); ++i)
        any = any || ListView2->topLevelItem(i)->checkState(0) == Qt::Checked;
    Button2->setEnabled(any);
}

void THtmlSearchForm::rebuildResultColumns()
{
    // Cells are filled by position, so a new set of headings over old rows would label their
    // values wrongly. The columns stay until the list is cleared. With the variables title245 and
    // isbn020 the columns are Site at 0, title245 at 1 and isbn020 at 2.
    if (ListView1->topLevelItemCount() > 0)
        return;
    QStringList cols{QStringLiteral("Site")};
    cols << ScriptVariables;
    ListView1->setColumnCount(int(cols.size()));
    ListView1->setHeaderLabels(cols);
    for (int i = 0; i < cols.size(); ++i)
        ListView1->setColumnWidth(i, 100);
}

// Works on the current row. A ticked site that offers the search type has its script read for the
// result columns; one that does not offer it is unticked with a warning. Either way the search
// button is then set by whether a tick remains.
void THtmlSearchForm::ListView2Click()
{
    Step = 1;
    UpdateStepGuide();
    QTreeWidgetItem *it = ListView2->currentItem();
    if (it && it->checkState(0) == Qt::Checked && ini) {
        const QString site = it->text(0);
        if (SiteOffers(*ini, site, searchType())) {
            AScript.ScriptFile = scriptFolderFile(
                ScriptDir, ini->ReadString(site, searchType() + QStringLiteral("_script"), QString()));
            AScript.GetVariables();
            // Just the leading names are meant for display: of five names with a PublicVarCount of
            // 3, the first three become columns.
            ScriptVariables = AScript.VariableNames.mid(0, AScript.PublicVarCount);
            rebuildResultColumns();
        } else {
            MessageDlg(QStringLiteral("Warning! Search By %1 is not supported by %2 script!")
                           .arg(searchType(), site),
                       mtWarning, mbOK);
            // Unticking the current row would otherwise come back into this method through
            // itemChanged.
            ListView2->blockSignals(true);
            it->setCheckState(0, Qt::Unchecked);
            ListView2->blockSignals(false);
        }
    }
    bool any = false;
    for (int i = 0; i < ListView2->topLevelItemCount(); ++i)
        any = any || ListView2->topLevelItem(i)->checkState(0) == Qt::Checked;
    Button2->setEnabled(any);
}

void THtmlSearchForm::OptionsBtnClick()
{
    // Must be noted before fillSiteList empties the list, since the ticks are restored from here.
    CheckedLst.clear();
    for (int i = 0; i < ListView2->topLevelItemCount(); ++i)
        if (ListView2->topLevelItem(i)->checkState(0) == Qt::Checked)
            CheckedLst << ListView2->topLevelItem(i)->text(0);
    THtmlOptForm dlg(this);
    dlg.SetOrder(SearchSitesLst0, SearchMode);
    if (ShowModalForm(&dlg) != mrOk)
        return;
    SearchSitesLst0 = dlg.Order();
    SearchMode = dlg.Mode();
    fillSiteList();
    // The rebuilt list has no current row that matters, so the first site ticked before is
    // selected and its script read again.
    if (!CheckedLst.isEmpty())
        if (QTreeWidgetItem *it = SiteItem(CheckedLst.first())) {
            ListView2->setCurrentItem(it);
            ListView2Click();
        }
}

// Waits in a local event loop, so the window repaints and the abort button works meanwhile. FStop
// does not shorten the wait; it is tested by the code that follows. Zero or less just handles the
// events already waiting.
void THtmlSearchForm::pause(int ms)
{
    if (ms <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

THttpReply THtmlSearchForm::fetch(THttpRequest req)
{
    // The transfer runs on a worker thread; the window keeps serving events
    // and "Abort Search" cancels the transfer.
    req.Cancel = &FStop;
    // Requests of this form all name the same cookie file, so what one leaves there is at hand for
    // the next.
    if (FCookieDir.isValid())
        req.CookieFile = FCookieDir.filePath(QStringLiteral("cookies.txt"));
    RequestLog << req.Url;
    std::future<THttpReply> f = std::async(std::launch::async, [req] { return HttpFetch(req); });
    // Looks about every 10 ms whether the worker is ready. The method must not return earlier,
    // because the worker holds the address of FStop, a member of this form.
    while (f.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Hands over the reply, or throws here in the window's thread whatever the worker threw.
    return f.get();
}

// Replaces the whole file, so nothing of an earlier reply remains. Failing to open it is an error,
// as the script would otherwise read the reply of another search.
void THtmlSearchForm::saveResult(const QByteArray &body)
{
    QFile f(ResultFile);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(
            QStringLiteral("Cannot create file \"%1\". %2").arg(ResultFile, f.errorString()).toStdString());
    f.write(body);
}

// Makes the request for one term at one site and leaves the reply in ResultFile. IsSSL, set by
// SearchSite from the address template, and the request kind choose between a plain request, a
// signed JSON request and an ordinary https page.
void THtmlSearchForm::attempt(const QString &site, const QString &address, const QString &term,
                              bool isbnSearch, const QString &payloadName)
{
    // The host is tested for being empty because contains() is true for an empty text, which would
    // give each address the gateway's pause.
    pause(!GatewayHost.isEmpty() && address.contains(GatewayHost) ? GatewayPauseMs : AttemptPauseMs);
    StatusPanel1->clear();
    // Emptied before anything can fail or return early, so that no way out of this method leaves
    // the previous reply behind for the script.
    saveResult(QByteArray());
    InternetAccessed = true;
    THttpRequest req;
    req.CaFile = CaFile;
    req.Url = address;
    req.Headers << "Accept: text/html, */*";
    const TRequestKind kind = RequestKindOf(address, ServiceHost);
    QByteArray body;
    if (!IsSSL) {
        if (kind == TRequestKind::Rest) {
            try {
                req.Url = aws::SignQueryUrlV2(*DM, address, aws::UtcAmzDate(Clock::now()));
            } catch (const ETransportError &) {
                throw;
            } catch (const std::exception &) {
                // An address that could not be signed is not requested at all; the empty body is
                // saved as the reply.
                req.Url.clear();
            }
        }
        if (!req.Url.isEmpty())
            body = fetch(req).Body;
    } else if (kind == TRequestKind::Json) {
        // An ISBN goes out in its ten-digit form where there is one. Other searches, and a number
        // of which nothing is left after cleaning, send the line as the user entered it.
        QString t = isbnSearch ? To10IfPossible(CleanTerm(term, true)) : QString();
        if (t.isEmpty())
            t = OriginalItem;
        const QString payloadFile = scriptFolderFile(
            ScriptDir, payloadName.isEmpty() ? QStringLiteral("amz_payload.txt") : payloadName);
        QString templ;
        QFile pf(payloadFile);
        if (!payloadFile.isEmpty() && pf.open(QIODevice::ReadOnly))
            templ = QString::fromUtf8(pf.readAll());
        // The operation comes from the template, before the term is put in.
        const QString op = PayloadOperation(templ);
        // Without an operation there is neither an address nor a signature to make, and the reply
        // file stays empty.
        if (op.isEmpty())
            return;
        const QString json = BuildPayload(templ, t);
        const QString amzDate = aws::UtcAmzDate(Clock::now());
        QStringList headers;
        try {
            headers = aws::SignJsonRequest(*DM, ServiceHost, json, op, amzDate);
        } catch (const ETransportError &) {
            throw;
        } catch (const std::exception &) {
            return;
        }
        // The general Accept header is dropped, so that what is sent is the set that
        // SignJsonRequest returned.
        req.Headers.clear();
        for (const QString &h : headers) {
            // Splits at the first colon alone, since a value may contain more of them: "x:a:b"
            // becomes "x: a:b".
            const qsizetype c = h.indexOf(QLatin1Char(':'));
            req.Headers << (h.left(c) + QStringLiteral(": ") + h.mid(c + 1)).toUtf8();
        }
        // Must be the same text that was given to SignJsonRequest, as the signature is made for
        // that body.
        req.Body = json.toUtf8();
        // The operation is lowered for the path: "GetItems" ends the address with
        // "/paapi5/getitems".
        req.Url = QStringLiteral("https://") + ServiceHost + (QStringLiteral("/paapi5/") + op).toLower();
        req.ConnectTimeoutSecs = 5;
        body = fetch(req).Body;
    } else {
        req.ConnectTimeoutSecs = 5;
        // Each arg() fills the lowest place number still left, so the order counts: 5, 10 and 0
        // give "Mozilla/5.0 (Windows NT 10.0".
        req.UserAgent =
            QStringLiteral("Mozilla/%1.0 (Windows NT %2.%3; rv:2.0.1) Gecko/20220101 Firefox/%4.%5.%6")
                .arg(5)
                .arg(10)
                .arg(0)
                .arg(115)
                .arg(0)
                .arg(0);
        req.Headers = {"Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8",
                       "Accept-Language: en-GB,en;q=0.5", "Connection: keep-alive",
                       "Content-Type: application/x-www-form-urlencoded"};
        if (site.compare(QLatin1String("worldcat-oclc"), Qt::CaseInsensitive) == 0) {
            req.ConnectTimeoutSecs = 20;
            body = fetch(req).Body;
            // A reply under 200 bytes is asked for once more after a pause, so 150 bytes repeat
            // the request and 200 do not. The second reply is kept whatever its size, and an
            // aborted search does not ask again.
            if (body.size() < 200 && !FStop) {
                pause(RetryPauseMs);
                body = fetch(req).Body;
            }
        } else if (site.compare(QLatin1String("amazon-web"), Qt::CaseInsensitive) == 0 && !FAmazonWarmedUp) {
            // The first request to this site drops its reply and asks again at once, keeping the
            // second. The flag is set beforehand, so this happens once per form even if the first
            // request fails; later terms take the plain branch below.
            FAmazonWarmedUp = true;
            fetch(req);
            body = fetch(req).Body;
        } else {
            body = fetch(req).Body;
        }
    }
    saveResult(body);
    StatusPanel1->setText(QStringLiteral("Received %1 bytes.").arg(body.size()));
}

// Searches one term at one site and returns whether a result row came of it. It sets the members
// the later steps read: OriginalItem, ipwHTTP1URL, aLink and IsSSL. FEscaped tells the caller that
// the attempt ended in an error.
bool THtmlSearchForm::SearchSite(const QString &site, const QString &termLine)
{
    OriginalItem = termLine;
    const QString type = searchType();
    const bool isbnSearch = IsIsbnSearch(type);
    const QString templ = ini->ReadString(site, type, QString());
    const QString payload = ini->ReadString(site, QStringLiteral("payload"), QString());
    const bool to10 = site == QLatin1String("Amazon-Web") || site == QLatin1String("GoogleBooks");
    QString term = CleanTerm(termLine, isbnSearch);
    // Just the address gets the ten-digit form; term stays as cleaned, because the check for 979
    // below needs all 13 digits.
    const QString requestTerm = isbnSearch && to10 ? To10IfPossible(term) : term;
    ipwHTTP1URL = BuildAddress(templ, requestTerm, AccessKey);
    // Lets a click on abort that is already waiting take effect before the request goes out.
    QCoreApplication::processEvents();
    if (FStop)
        return false;
    const QString scriptName = ini->ReadString(site, type + QStringLiteral("_script"), QString());
    const QString defUrl = ini->ReadString(site, QStringLiteral("def_url"), QString());
    // The link stored with a result starts as the site's def_url with the term put in, or the
    // request address without one. The script can replace it in processReply.
    aLink = defUrl.isEmpty() ? ipwHTTP1URL : BuildAddress(defUrl, requestTerm, AccessKey);
    IsSSL = templ.startsWith(QLatin1String("https:"));
    const TRequestKind kind = RequestKindOf(ipwHTTP1URL, ServiceHost);
    StatusPanel0->setText(site + QStringLiteral(" - Obtaining Information ..."));
    // True until an attempt has ended without an exception. A number that is not requested and a
    // request that failed therefore both end as a line in the not-found list.
    IsTimeout = true;
    bool found = false;
    bool requested = true;
    if (isbnSearch) {
        // Numbers starting with 979 have no ten-digit form, so a 13-digit one is not sent to the
        // sites that are asked by that form, nor to the JSON service.
        if (!IsRequestableIsbn(term))
            requested = false;
        else if ((to10 || kind == TRequestKind::Json) && term.size() == 13 &&
                 term.startsWith(QLatin1String("979")))
            requested = false;
    }
    bool escaped = false;
    FEscaped = false;
    if (requested) {
        try {
            attempt(site, ipwHTTP1URL, term, isbnSearch, payload);
            IsTimeout = false;
        } catch (const ETransportError &) {
            throw;
        } catch (const std::exception &e) {
            escaped = true;
            const QString text = QString::fromUtf8(e.what());
            if (!AccessKey.isEmpty() && ipwHTTP1URL.contains(AccessKey) &&
                text.contains(QLatin1String("151:")))
                MessageDlg(
                    QStringLiteral("The selected site is not responding!\rPlease, try again later or select "
                                   "a different Search Site."),
                    mtInformation, mbOK);
            else
                MessageDlg(text, mtInformation, mbOK);
        }
    }
    // After an abort nothing is recorded, since an unfinished search says nothing about the item.
    if (!FStop) {
        if (IsTimeout)
            NotFoundMemo->appendPlainText(site + QStringLiteral(", ") + termLine);
        else {
            try {
                // found is assigned at the very end of processReply, so a script that throws
                // leaves it false, while rows it had already added stay in the list.
                processReply(site, scriptName, found);
            } catch (const ETransportError &) {
                throw;
            } catch (const std::exception &) {
            }
        }
    }
    pause(SitePauseMs);
    // Set at the end for Button2Click, which then leaves the remaining sites out for this term and
    // goes on with the next one.
    FEscaped = escaped;
    return found;
}

// Runs the script over the saved reply until it reports the end; each run can give one row, so a
// reply with three records can give three. The variables are read first, as the values are fetched
// by name afterwards.
void THtmlSearchForm::processReply(const QString &site, const QString &scriptName, bool &found)
{
    AScript.ScriptFile = scriptFolderFile(ScriptDir, scriptName);
    AScript.InputFile = ResultFile;
    StatusPanel0->setText(QStringLiteral("Processing ..."));
    AScript.GetVariables();
    bool any = false;
    do {
        AScript.Process();
        // A run that gives no address of its own keeps the link from the run before, or the one
        // SearchSite prepared.
        if (!AScript.DefUrl.isEmpty())
            aLink = AScript.DefUrl;
        QCoreApplication::processEvents();
        if (FStop)
            break;
        // A hit without a title does not count as a result, even when the script reports the item
        // as found.
        const bool result = AScript.ItemFound() && !AScript.Value(QStringLiteral("title245")).isEmpty();
        if (result) {
            addResult(site);
            any = true;
        }
    } while (!AScript.IsFinished() && !FStop);
    // "Found" is any run of the reply; a not-found line only when none was.
    if (!any && !FStop)
        NotFoundMemo->appendPlainText(site + QStringLiteral(", ") + OriginalItem);
    found = any;
}

void THtmlSearchForm::addResult(const QString &site)
{
    auto *it = new QTreeWidgetItem;
    it->setText(0, site);
    for (int c = 1; c < ListView1->columnCount(); ++c) {
        const QString raw = AScript.Value(ListView1->headerItem()->text(c));
        // The script hands over UTF-8 with one character per byte, so the two characters of codes
        // C3 and A9 become one "é". This must come before the HTML entities are decoded, because
        // they can yield characters that toLatin1 would lose.
        it->setText(c, DecodeHtmlText(QString::fromUtf8(raw.toLatin1())));
    }
    it->setData(0, LinkRole, aLink);
    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
    // New results start ticked, so the import takes them unless the user removes the tick.
    it->setCheckState(0, Qt::Checked);
    ListView1->addTopLevelItem(it);
    const int sortCol = ListView1->property("Tag").toInt();
    // Sorts again after each new row, which keeps the order of the clicked heading while a search
    // is still adding rows.
    if (sortCol >= 0)
        ListView1->sortItems(sortCol, ListSortDesc ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void THtmlSearchForm::Button2Click()
{
    if (DM->NoInternet) {
        MessageDlg(QStringLiteral("You cannot access Internet!\rPlease, see the administrator."), mtWarning,
                   mbOK);
        return;
    }
    // The search serves events while it waits, so this click can arrive again before the first
    // search has ended.
    if (FSearching || !ini)
        return;
    FSearching = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    BitBtn7->setEnabled(true);
    // Clears an abort left over from the search before; otherwise this one would stop at its first
    // term.
    FStop = false;
    TabDetails->setEnabled(false);
    TabMapping->setEnabled(false);
    // Undoes the lines above on each way out, including the return for an empty list and an
    // exception, so the wait cursor is taken off exactly once. FSearching falls last, when the
    // controls are back in order.
    const auto end = qScopeGuard([this] {
        OriginalItem.clear();
        QApplication::restoreOverrideCursor();
        StatusPanel0->setText(QStringLiteral("DONE."));
        BitBtn1->setEnabled(ListView1->topLevelItemCount() > 0);
        BitBtn7->setEnabled(false);
        TabDetails->setEnabled(true);
        TabMapping->setEnabled(true);
        // The found page comes up when there are rows, also from earlier searches, or when nothing
        // was reported as not found. Step 4 is marked in that case alone.
        if (NotFoundMemo->toPlainText().isEmpty() || ListView1->topLevelItemCount() > 0) {
            PageControl2->setCurrentWidget(TabFound);
            Step = 4;
            UpdateStepGuide();
        } else {
            PageControl2->setCurrentWidget(TabNotFound);
        }
        FSearching = false;
    });
    const QString text = Memo2->toPlainText();
    // split() would turn an empty text into one empty term, and the message below would not
    // appear. Blank lines between numbers stay as terms.
    QStringList terms = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    if (terms.size() > 1 && terms.last().isEmpty())
        terms.removeLast(); // the break after the last line starts no line
    if (terms.isEmpty()) {
        MessageDlg(QStringLiteral(
                       "No items to search!\rClick on Search Items tab and enter the items to search for."),
                   mtInformation, mbOK);
        return;
    }
    // Terms are the outer loop and sites, in list order, the inner one. In mode 0 the first site
    // with a result settles the term: if the second of three sites finds it, the third is not
    // asked. Other modes ask all ticked sites.
    for (const QString &term : terms) {
        for (int i = 0; i < ListView2->topLevelItemCount(); ++i) {
            QTreeWidgetItem *it = ListView2->topLevelItem(i);
            if (it->checkState(0) != Qt::Checked)
                continue;
            const bool found = SearchSite(it->text(0), term);
            // After a failure that escaped the attempt the other sites are not asked.
            if (FStop || FEscaped || (SearchMode == 0 && found))
                break;
        }
        if (FStop)
            break;
    }
}

void THtmlSearchForm::BitBtn7Click()
{
    // Sets the flag and nothing else; the running transfer and the loops notice it, and
    // Button2Click then resets the controls itself.
    FStop = true;
}

// Columns and Values run side by side without column 0, which goes to Site: Columns[0] names the
// heading of list column 1. A row outside the list gives an empty item.
autocat::TFoundItem THtmlSearchForm::FoundItem(int row) const
{
    TFoundItem f;
    QTreeWidgetItem *it = ListView1->topLevelItem(row);
    if (!it)
        return f;
    f.Site = it->text(0);
    for (int c = 1; c < ListView1->columnCount(); ++c) {
        f.Columns << ListView1->headerItem()->text(c);
        f.Values << it->text(c);
    }
    f.Link = it->data(0, LinkRole).toString();
    return f;
}

void THtmlSearchForm::showCover(const QString &rawKey)
{
    Image1->clear();
    const QString key = SafeCoverKey(rawKey);
    if (key.isEmpty())
        return;
    const QString file = DM->CoverImageFolder + key + QStringLiteral(".jpg");
    if (!QFileInfo::exists(file)) {
        if (DM->CoverImgMode == 4 || DM->NoInternet)
            return;
        const int mode = DM->CoverImgMode;
        // Switched to 1 while the picture is fetched for display, and put back by the guard on
        // each way out, since the setting is shared through DM.
        DM->CoverImgMode = 1;
        const auto restore = qScopeGuard([&] { DM->CoverImgMode = mode; });
        try {
            DM->GetCoverPageImgLink(key);
        } catch (const ETransportError &) {
            throw;
        } catch (const std::exception &) {
        }
        QPixmap pix(file);
        if (!pix.isNull())
            Image1->setPixmap(pix.scaled(Image1->size(), Qt::KeepAspectRatio));
        // A picture fetched just for viewing is removed again unless the mode was 1 to begin with.
        // A file that was there before never gets here, as this branch is for missing files.
        if (mode != 1)
            QFile::remove(file);
        return;
    }
    QPixmap pix(file);
    if (!pix.isNull())
        Image1->setPixmap(pix.scaled(Image1->size(), Qt::KeepAspectRatio));
}

void THtmlSearchForm::ListView1Click()
{
    QTreeWidgetItem *it = ListView1->currentItem();
    if (!it)
        return;
    QStringList lines;
    for (int c = 0; c < ListView1->columnCount(); ++c)
        lines << ListView1->headerItem()->text(c) + QStringLiteral(": ") + it->text(c);
    DetailsMemo->setPlainText(lines.join(QLatin1Char('\n')));
    DetailsMemo->moveCursor(QTextCursor::Start);
    const TFoundItem f = FoundItem(ListView1->indexOfTopLevelItem(it));
    // isbn020 goes before isbn13, the same order the import uses, so the cover shown and the cover
    // stored share a key.
    QString key = f.Column(QStringLiteral("isbn020"));
    if (key.isEmpty())
        key = f.Column(QStringLiteral("isbn13"));
    showCover(CleanTerm(key, true));
}

void THtmlSearchForm::ListView1ColumnClick(int column)
{
    const int last = ListView1->property("Tag").toInt();
    // The same heading turns the order round and another one starts ascending: clicks on columns
    // 2, 2 and 5 sort ascending, descending and ascending.
    ListSortDesc = last == column ? !ListSortDesc : false;
    ListView1->setProperty("Tag", column);
    ListView1->sortItems(column, ListSortDesc ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void THtmlSearchForm::OpenLink1Click()
{
    QTreeWidgetItem *it = ListView1->currentItem();
    if (!it)
        return;
    const QString link = it->data(0, LinkRole).toString();
    if (!IsOpenableLink(link))
        return;
    // When DM has a function for opening addresses it is used in place of the desktop's own.
    if (DM && DM->OpenUrl)
        DM->OpenUrl(link);
    else
        QDesktopServices::openUrl(QUrl(link));
}

void THtmlSearchForm::WebBrowser2LinkClick(const QUrl &url)
{
    // Pages of the data folder open here; web addresses in the desktop's browser.
    const QUrl base = WebBrowser2->source().isEmpty() ? QUrl(TitleSearchPage) : WebBrowser2->source();
    // Relative links need a base. A page loaded with setHtml has no source, so the address of the
    // title search page stands in for it.
    const QUrl target = base.resolved(url);
    if (target.isLocalFile()) {
        if (!DM)
            return;
        // Canonical paths have ".." and symbolic links resolved, so the comparison is between real
        // places. The slash keeps a sibling apart: for the folder "/data", "/data-old/a.htm" does
        // not match. A file that does not exist has an empty canonical path and is not opened.
        const QString folder = QDir(DM->LibraryDataFolder()).canonicalPath();
        const QString file = QFileInfo(target.toLocalFile()).canonicalFilePath();
        if (!folder.isEmpty() && file.startsWith(folder + QLatin1Char('/')))
            WebBrowser2->setSource(QUrl::fromLocalFile(file));
        return;
    }
    const QString link = target.toString();
    if (!IsOpenableLink(link))
        return;
    if (DM && DM->OpenUrl)
        DM->OpenUrl(link);
    else
        QDesktopServices::openUrl(target);
}

void THtmlSearchForm::BitBtn6Click()
{
    // With the rows gone, the next click on a ticked site may set new result columns.
    ListView1->clear();
    NotFoundMemo->clear();
    BitBtn1->setEnabled(false);
    Step = 2;
    UpdateStepGuide();
}

void THtmlSearchForm::Memo2Change()
{
    UpdateStepGuide();
}

void THtmlSearchForm::BitBtn4Click()
{
    const QString name = QFileDialog::getOpenFileName(this, QStringLiteral("Load Items From File"), ScriptDir,
                                                      QStringLiteral("*.txt"));
    if (name.isEmpty())
        return;
    Memo2->setPlainText(ReadTextLines(name).join(QLatin1Char('\n')));
}

void THtmlSearchForm::BitBtn5Click()
{
    Memo2->clear();
    Step = 2;
    UpdateStepGuide();
}

void THtmlSearchForm::Memo2Click()
{
    // Follows the cursor: the line it stands on is offered for validation, and the verdict on the
    // previous number is wiped.
    EditValidate->setText(Memo2->textCursor().block().text());
    EditValid->clear();
    EditInvalid->clear();
}

void THtmlSearchForm::Button7Click()
{
    EditValid->clear();
    EditInvalid->clear();
    QString msg;
    if (ValidateIsbn(EditValidate->text(), msg))
        EditValid->setText(msg);
    else
        EditInvalid->setText(msg);
}

void THtmlSearchForm::BitBtn3Click()
{
    DM->DisplayHelp(QStringLiteral("web_search.htm"));
}

void THtmlSearchForm::BitBtn19Click()
{
    DM->DisplayHelp(QStringLiteral("web-search-no-results.htm"));
}

// Calls can move the step on, so this is more than a repaint. With a site ticked and no numbers
// the step goes to 1 and on to 2; the first character typed makes it 3, where further typing
// leaves it. Without a tick it stays at 1.
void THtmlSearchForm::UpdateStepGuide()
{
    if (IsInit0)
        return;
    const QPalette normal = palette();
    for (QLabel *l : StepLabel)
        l->setStyleSheet(QString());
    bool anyChecked = false;
    for (int i = 0; i < ListView2->topLevelItemCount(); ++i)
        anyChecked = anyChecked || ListView2->topLevelItem(i)->checkState(0) == Qt::Checked;
    if (Memo2->toPlainText().isEmpty() || !anyChecked)
        Step = 1;
    if (Step == 1 && anyChecked) {
        Step = 2;
        Memo2->setFocus();
    } else if (Step == 2) {
        Step = 3;
        Memo2->setFocus();
    }
    // Steps count from 1 and the labels from 0, so step 3 marks StepLabel[2]; qBound keeps the
    // index within the four labels.
    StepLabel[qBound(1, Step, 4) - 1]->setStyleSheet(QStringLiteral("color: red"));
}

void THtmlSearchForm::FormClose()
{
    // One closing can arrive twice, because QDialog's close event itself calls reject and so done.
    // The first call does the work.
    if (FClosed)
        return;
    FClosed = true;
    FStop = true;
    if (!DM)
        return;
    // The flag belongs to the program run and not to this form, so a request made by an earlier
    // form counts as well.
    if (InternetAccessed) {
        try {
            DM->DeleteOrUpdateQuery(
                QStringLiteral("UPDATE OPTIONS SET LASTINETACCESS='%1'").arg(DateToSQLText(Clock::today())));
        } catch (const ETransportError &) {
            throw;
        } catch (const std::exception &) {
        }
    }
    // A form that was never shown has no script folder or site order yet, and writing would
    // replace the saved order with an empty one.
    if (FShown) {
        QStringList opt{QString::number(SearchMode)};
        opt << SearchSitesLst0;
        writeLines(ScriptDir + QStringLiteral("opt.txt"), opt);
    }
}

void THtmlSearchForm::writeWebFile()
{
    if (!DM || SitesIniName.isEmpty())
        return;
    QStringList lines{ComboBox2->currentText()};
    for (int i = 0; i < ListView2->topLevelItemCount(); ++i)
        if (ListView2->topLevelItem(i)->checkState(0) == Qt::Checked)
            lines << ListView2->topLevelItem(i)->text(0);
    writeLines(DM->LibraryDataFolder() + changeExt(SitesIniName, QStringLiteral(".web")), lines);
}

// ---- adding ----

void THtmlSearchForm::applyMappingLine(const QString &line, const TFoundItem &item)
{
    const TMappingLine m = ParseMappingLine(line, FieldLabels);
    if (!m.Valid)
        return;
    // A line that cannot be parsed, or names a column the staging table lacks, is passed over; the
    // other lines still apply.
    TField *f = DM->TmpClientDataSet->FindField(m.Column);
    if (!f)
        return;
    try {
        const bool memo = f->DataType() == FieldType::Memo;
        // Our string fields give their size in characters already.
        const int maxChars = f->DataType() == FieldType::String && f->Size() > 0 ? f->Size() : 0;
        QString v = BuildMappingValue(m.Template, item);
        v = ColumnValue(v, memo, 0);
        // Appended before the cut, so the limit holds for the whole column: size 10 with "abcdef"
        // present and "ghijkl" added gives "abcdefghij".
        if (m.Append)
            v = f->AsString() + v;
        if (maxChars > 0 && v.size() > maxChars)
            v.truncate(maxChars);
        f->SetAsString(v);
    } catch (const ETransportError &) {
        throw;
    } catch (const std::exception &) {
        // this line leaves the column as it was
    }
}

int THtmlSearchForm::AddCheckedItems()
{
    TClientDataSet *ds = DM->TmpClientDataSet;
    int added = 0;
    // Catches added by reference and so reports the final count on each way out. It gives the form
    // and cursor back, then closes and reopens the query, so no half-made record stays in the
    // shared data set.
    const auto end = qScopeGuard([&] {
        StatusPanel0->setText(QStringLiteral("Import completed."));
        StatusPanel1->setText(QStringLiteral("Imported %1 records.").arg(added));
        try {
            DM->AddToLog(QStringLiteral("Auto Catalog Import"), QString(),
                         QStringLiteral("%1 records imported.").arg(added));
        } catch (const ETransportError &) {
        } catch (const std::exception &) {
        }
        setEnabled(true);
        QApplication::restoreOverrideCursor();
        try {
            ds->Close();
            DM->ExecQueryTmp(QStringLiteral("SELECT * FROM %1 ROWS 1;").arg(TableName));
            ds->First();
        } catch (const std::exception &) {
        }
        Step = 2;
        UpdateStepGuide();
    });
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // processEvents in the loop keeps the window painted; the disabled form keeps clicks out, such
    // as a second start of the import.
    setEnabled(false);
    // The shared data set may hold another query by now.
    DM->ExecQueryTmp(QStringLiteral("SELECT * FROM %1 ROWS 1;").arg(TableName));
    StatusPanel0->setText(QStringLiteral("Importing items ..."));
    ds->First();
    const QStringList mapping = Memo1->toPlainText().split(QLatin1Char('\n'));
    // Gives the rules a look at the current staging record, with empty text for an unknown column
    // or an empty data set.
    const auto staging = [ds](const QString &name) -> QString {
        TField *f = ds->FindField(name);
        return f && !ds->IsEmpty() ? f->AsString() : QString();
    };
    for (int row = 0; row < ListView1->topLevelItemCount(); ++row) {
        QCoreApplication::processEvents();
        StatusPanel1->setText(QStringLiteral("Record #%1").arg(added));
        QTreeWidgetItem *it = ListView1->topLevelItem(row);
        if (it->checkState(0) != Qt::Checked)
            continue;
        const TFoundItem item = FoundItem(row);
        if (!Rules.Passes(item, staging))
            continue;
        try {
            ds->Append();
            for (const QString &line : mapping)
                applyMappingLine(line, item);
            if (DM->CoverImgMode == 1) {
                QString key;
                // Comes after the mapping lines, as the new record's own ISBN column is preferred.
                // The result's isbn020 and then isbn13 are tried when that is empty.
                if (TField *isbn = DM->LibIsbnField.isEmpty() ? nullptr : ds->FindField(DM->LibIsbnField))
                    key = isbn->AsString();
                if (key.isEmpty())
                    key = item.Column(QStringLiteral("isbn020"));
                if (key.isEmpty())
                    key = item.Column(QStringLiteral("isbn13"));
                key = SafeCoverKey(CleanTerm(key, true));
                if (!key.isEmpty()) {
                    const QString file = DM->CoverImageFolder + key + QStringLiteral(".jpg");
                    if (!QFileInfo::exists(file))
                        DM->GetCoverPageImgLink(key);
                    TField *pic =
                        DM->ItemPictureField.isEmpty() ? nullptr : ds->FindField(DM->ItemPictureField);
                    // Checked again because fetching may have brought no picture. The column gets
                    // the file name without its folder.
                    if (pic && QFileInfo::exists(file)) {
                        DM->UploadItemPicture(file);
                        pic->SetAsString(QFileInfo(file).fileName());
                    }
                }
            }
            // The key trigger gives the row its key.
            ds->FieldByName(QStringLiteral("ID"))->SetAsInteger(-1);
            try {
                ds->Post();
            } catch (const ETransportError &) {
                throw;
            } catch (const std::exception &) {
                // Drops the record that could not be posted and goes on with the next row. The
                // result keeps its tick, which shows that it was not added.
                ds->Cancel();
                continue;
            }
            // Returns the number of records that failed, so 0 means the row reached the database
            // and may be counted.
            if (ds->ApplyUpdates(0) == 0) {
                ++added;
                // Added results are unchecked so a second click does not add them again.
                it->setCheckState(0, Qt::Unchecked);
            } else {
                // Without this the refused record would stay pending and be sent again with the
                // next row.
                ds->CancelUpdates();
            }
        } catch (const ETransportError &) {
            throw;
        } catch (const std::exception &e) {
            MessageDlg(QString::fromUtf8(e.what()), mtError, mbOK);
            // Cancel gives up a record still being filled in; CancelUpdates then removes changes
            // already posted but not applied. The next row starts from a data set with nothing
            // pending.
            if (ds->State() != dsBrowse)
                ds->Cancel();
            ds->CancelUpdates();
        }
    }
    return added;
}

void THtmlSearchForm::BitBtn1Click()
{
    if (ListView1->topLevelItemCount() == 0)
        return;
    // Tested before the question is asked, since the import has nothing to fill the columns with
    // when the mapping is unusable.
    if (!MappingUsable(Memo1->toPlainText())) {
        MessageDlg(
            QStringLiteral(
                "ERROR! Field Mapping is missing. Aborting the import function.\r\rIMPORTANT!\rClick on "
                "Field Mapping tab and use Load function to load the field mapping from a file or "
                "create a new mapping. You can also click on \"Web Help\" button and read topic "
                "about Field Mapping."),
            mtError, mbOK);
        return;
    }
    if (MessageDlg(
            QStringLiteral(
                "Are you sure you want to import the listed items into the database?\r\rIMPORTANT!\rThe "
                "listed items will be imported to your database according to your field mapping "
                "configuration. To verfiy your field mapping click \"No\", and then click \"Field "
                "Mapping\" tab. You can also click on \"Web Help\" button and read topic about Field "
                "Mapping."),
            mtConfirmation, mbYesNo) != mrYes)
        return;
    AddCheckedItems();
}

void THtmlSearchForm::Button3Click()
{
    const QString name =
        QFileDialog::getOpenFileName(this, QStringLiteral("Load Field Mapping From File"),
                                     DM->LibraryDataFolder(), QStringLiteral("Field Mapping (*.map)"));
    if (name.isEmpty() || !QFileInfo::exists(name))
        return;
    // Replaces the text of the editor alone; the destructor later saves that text as the mapping
    // for the next time.
    Memo1->setPlainText(ReadTextLines(name).join(QLatin1Char('\n')));
}

void THtmlSearchForm::Button4Click()
{
    const QString name =
        QFileDialog::getSaveFileName(this, QStringLiteral("Save Field Mapping to a File"),
                                     DM->LibraryDataFolder(), QStringLiteral("Field Mapping (*.map)"));
    if (name.isEmpty())
        return;
    const QFileInfo fi(name);
    // The suffix is always .map, whatever was typed: "my.txt" is saved as "my.map" in the chosen
    // folder.
    writeLines(fi.path() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".map"),
               Memo1->toPlainText().split(QLatin1Char('\n')));
}
