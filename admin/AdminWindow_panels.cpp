// TAdminForm: the lower panels (counters, saved statistic with its pie
// chart, notices, report and label catalogues, help links), the quick menu
// and the function search's entry points.
#include "AdminWindow.h"
#include "CatalogueHandOff.h"

#include "DataModule.h"
#include "DataSetModel.h"
#include "Dialogs.h"
#include "FunctionSearch.h"
#include "IniFiles.h"
#include "ProviderConnection.h"
#include "WindowRegistry.h"

#include "Clock.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPieSeries>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTextStream>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>
#include <stdexcept>

// Builds the lower tab pages and the quick menu of the main window and carries out what the user
// picks there. createPanels makes the widgets and has to run first, because the other methods use
// them without a test. Reports and labels share one path: a TCatalogueSide picks the widgets and
// the data module calls, and runCatalogueWindow opens the window. That window gets the same
// TmpClientDataSet that ShowStatistic fills, so the statistic is run again after each such call.
// The quick menu copies its statistics, reports and labels from the list and combo boxes of the
// pages, so these must be filled before it opens. Recent entries and the function search both end
// in RunFunctionEntry.
const QString TAdminForm::HelpLinksUrl = QStringLiteral("https://quen.example.org/help/help-links.htm");

// The statistics grid's titles: the sorted column is shown bold.
class TStatTitleModel : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // -1 stands for no sorted column, which is the state after each newly shown statistic.
    int BoldColumn = -1;
    // The new value is stored before the signals go out, because the view answers them by asking
    // headerData again. Both the old and the new title are announced, or the old one would stay
    // bold on screen. The range tests matter because the data set behind the proxy changes, and
    // the old column may no longer exist.
    void setBoldColumn(int c)
    {
        const int old = BoldColumn;
        BoldColumn = c;
        if (old >= 0 && old < columnCount())
            emit headerDataChanged(Qt::Horizontal, old, old);
        if (c >= 0 && c < columnCount())
            emit headerDataChanged(Qt::Horizontal, c, c);
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        // Only the font of the one bold title is answered here; texts and all other roles come
        // from the source model.
        if (role == Qt::FontRole && o == Qt::Horizontal && section == BoldColumn) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return QIdentityProxyModel::headerData(section, o, role);
    }
};

// The report and label halves of the panels and the quick menu differ only
// in these values.
struct TAdminForm::TCatalogueSide {
    // The widgets belong to the pages, not to this struct. Copies are therefore cheap and may be
    // kept, as the menu actions do.
    QComboBox *Cat;
    QListWidget *List;
    QLabel *Desc, *Image;
    // ViewCategory is the category under which the side's custom views are stored, FirstEntry the
    // text put on top of each list, and Ext the ending of a template file.
    QString ViewCategory, FirstEntry, Ext, MissingText;
    bool Labels;
    // Saved as the KITS view by fillCategories when the side has no such view yet.
    QString KitsSQL;
    // Pointers to members, so that shared code can call the report or the label variant: Names and
    // DescOf on DM, Fill on the form.
    void (TDM::*Names)(QStringList *, const QString &);
    QString (TDM::*DescOf)(const QString &, const QString &);
    void (TAdminForm::*Fill)();
};

namespace {

const QString CustomCat = QStringLiteral("Custom");
// The combo boxes show "Custom", while the data module and the hand-off use "Custom Query".
// sectionOf translates, so pass combo texts through it before a lookup.
const QString CustomQuery = QStringLiteral("Custom Query");
const QString Sep = QStringLiteral(" : ");

// Key releases of one widget, handed to a function.
class TKeyUpFilter : public QObject {
public:
    // The constructor does not install the filter; the caller does that with installEventFilter.
    // Making the watched widget the parent lets both die together.
    TKeyUpFilter(QObject *parent, std::function<void(int)> fn) : QObject(parent), FFn(std::move(fn)) {}

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::KeyRelease)
            FFn(static_cast<QKeyEvent *>(e)->key());
        // The event is passed on, so the widget still handles the key itself.
        return QObject::eventFilter(o, e);
    }

private:
    std::function<void(int)> FFn;
};

QString sectionOf(const QString &category)
{
    return category == CustomCat ? CustomQuery : category;
}

// A file of the library data folder named by data; empty when the name
// would leave the folder.
QString libraryFile(const QString &name)
{
    // A name that SafeFileName would alter is refused, not opened in its altered form, so the
    // result is either exactly the named file or empty.
    const QString bare = TDM::SafeFileName(name);
    return bare.isEmpty() || bare != name ? QString() : DM->LibraryDataFolder() + bare;
}

// Menu captions show data as it is: "&" is no hot key.
QString menuText(QString s)
{
    return s.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QAction *dataEntry(QMenu *menu, const QString &text)
{
    QAction *a = menu->addAction(menuText(text));
    // The unescaped text is kept as the action's data. Handlers read it from there, since the
    // caption may hold doubled "&" characters.
    a->setData(text);
    return a;
}

// Rows of a table, or of those rows that meet a condition.
int countOf(const QString &table, const QString &condition = QString())
{
    // Table and condition go into the SQL as they stand, so pass only table constants, field names
    // and values formatted for SQL. The result lands in the shared ClientDataSet1 and replaces
    // what was there.
    DM->ExecQuery(QStringLiteral("SELECT COUNT(*) FROM ") + table +
                  (condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition));
    TClientDataSet *ds = DM->ClientDataSet1;
    ds->First();
    return ds->IsEmpty() ? 0 : ds->Fields(0)->AsInteger();
}

} // namespace

// ---------------------------------------------------------------------------
// Building the panels

void TAdminForm::createPanels()
{
    createCounters();
    createCataloguePages();
    createStatisticsPage();
    createHelpLinksPage();
    PageControl2->addTab(ReportsTS, QStringLiteral("Reports"));
    PageControl2->addTab(LabelsTS, QStringLiteral("Labels"));
    PageControl2->addTab(StatsTS, QStringLiteral("Statistics"));
    PageControl2->addTab(TabSheet15, QStringLiteral("Help Links"));
    // Connected after the tabs are in, so that adding the first one, which makes it current, does
    // not run the handler.
    connect(PageControl2, &QTabWidget::currentChanged, this, [this] { PageControl2Change(); });
    createQuickMenu();
}

// Counters, left of the messages.
void TAdminForm::createCounters()
{
    auto *counters = new QWidget(BottomPanel);
    auto *cg = new QGridLayout(counters);
    cg->setContentsMargins(4, 0, 12, 0);
    cg->setVerticalSpacing(0);
    cg->setHorizontalSpacing(8);
    // The label members are taken by reference to the pointer, so one call creates both labels of
    // a row and stores them in the form.
    const auto counter = [&](QLabel *&caption, QLabel *&value, const QString &text, int row) {
        caption = new QLabel(text, counters);
        value = new QLabel(QStringLiteral("0"), counters);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setMinimumWidth(60);
        cg->addWidget(caption, row, 0);
        cg->addWidget(value, row, 1);
    };
    counter(Label1, TotItemsL, QStringLiteral("Total Items :"), 0);
    counter(Label2, TotCopiesL, QStringLiteral("Total Copies :"), 1);
    counter(Label3, LoanedOutL, QStringLiteral("Loaned Out :"), 2);
    counter(Label4, OverdueL, QStringLiteral("Overdue :"), 3);
    counter(Label5, TotPatronsL, QStringLiteral("Total Borrowers :"), 4);
    // The cast is unchecked: BottomPanel must already have a QGridLayout when this runs.
    static_cast<QGridLayout *>(BottomPanel->layout())->addWidget(counters, 1, 0);
}

void TAdminForm::createCataloguePages()
{
    // Builds one page and stores its widgets through the references, which keeps the report and
    // label pages alike. The page is returned without a parent; addTab in createPanels takes it
    // over.
    const auto cataloguePage = [this](QComboBox *&cat, QListWidget *&list, QLabel *&desc, QLabel *&image,
                                      QPushButton *&print, const QString &catCaption,
                                      const QString &listCaption, const QString &printCaption) {
        auto *page = new QWidget;
        auto *h = new QHBoxLayout(page);
        auto *left = new QVBoxLayout;
        left->addWidget(new QLabel(catCaption, page));
        cat = new QComboBox(page);
        cat->setMinimumWidth(220);
        left->addWidget(cat);
        left->addWidget(new QLabel(listCaption, page));
        list = new QListWidget(page);
        left->addWidget(list, 1);
        h->addLayout(left);
        auto *right = new QVBoxLayout;
        desc = new QLabel(page);
        desc->setWordWrap(true);
        right->addWidget(desc);
        auto *scroll = new QScrollArea(page);
        image = new QLabel;
        image->resize(0, 0);
        // The scroll area is not set to resize its widget, so the label keeps the size that
        // entryClick gives it, and scroll bars appear for a picture larger than the frame.
        scroll->setWidget(image);
        right->addWidget(scroll, 1);
        print = new QPushButton(printCaption, page);
        print->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
        right->addWidget(print, 0, Qt::AlignLeft);
        h->addLayout(right, 1);
        return page;
    };
    ReportsTS = cataloguePage(ReportCatCB, ReportLB, ReportDescLabel, Image1, BitBtn11,
                              QStringLiteral("Report Category :"), QStringLiteral("Report :"),
                              QStringLiteral("Preview/Print Report"));
    LabelsTS = cataloguePage(LabelsCatCB, LabelsLB, LabelsDescLabel, Image2, BitBtn12,
                             QStringLiteral("Labels Category :"), QStringLiteral("Labels :"),
                             QStringLiteral("Preview/Print Labels"));
    // activated and itemClicked come from the user's actions alone. Setting an index or row in
    // code does not raise them, which is why fillCategories and previewPrint call the click
    // methods themselves.
    connect(ReportCatCB, &QComboBox::activated, this, [this] { ReportCatCBClick(); });
    connect(ReportLB, &QListWidget::itemClicked, this, [this] { ReportLBClick(); });
    connect(ReportLB, &QListWidget::itemDoubleClicked, this, [this] { ReportLBDblClick(); });
    connect(BitBtn11, &QPushButton::clicked, this, [this] { BitBtn11Click(); });
    connect(LabelsCatCB, &QComboBox::activated, this, [this] { LabelsCatCBClick(); });
    connect(LabelsLB, &QListWidget::itemClicked, this, [this] { LabelsLBClick(); });
    connect(LabelsLB, &QListWidget::itemDoubleClicked, this, [this] { LabelsLBDblClick(); });
    connect(BitBtn12, &QPushButton::clicked, this, [this] { BitBtn12Click(); });
}

// "Statistics": the saved statistics, the rows and the pie.
void TAdminForm::createStatisticsPage()
{
    StatsTS = new QWidget;
    auto *sh = new QHBoxLayout(StatsTS);
    auto *sl = new QVBoxLayout;
    sl->addWidget(new QLabel(QStringLiteral("Statistics:"), StatsTS));
    StatLB = new QListWidget(StatsTS);
    StatLB->setMaximumWidth(220);
    sl->addWidget(StatLB, 1);
    sh->addLayout(sl);
    PageControl3 = new QTabWidget(StatsTS);
    DBGrid1 = new QTableView;
    // The model starts without a data set; ShowStatistic attaches one after its query has run.
    DataSource1 = new TDataSetModel(nullptr, this);
    DataSource1->setReadOnly(true);
    FStatTitles = new TStatTitleModel(this);
    // The proxy sits between grid and data model and leaves columns as they are, so a clicked
    // title's number can be used directly on DataSource1.
    FStatTitles->setSourceModel(DataSource1);
    DBGrid1->setModel(FStatTitles);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->horizontalHeader()->setSectionsClickable(true);
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int c) { DBGrid1TitleClick(c); });
    PageControl3->addTab(DBGrid1, QStringLiteral("Table"));
    auto *chartPage = new QWidget;
    auto *cl = new QVBoxLayout(chartPage);
    cl->setContentsMargins(0, 0, 0, 0);
    // The chart has a panel of its own so that ShowStatistic can hide it while the Chart tab
    // stays.
    Panel4 = new QWidget(chartPage);
    auto *pl = new QVBoxLayout(Panel4);
    pl->setContentsMargins(0, 0, 0, 0);
    Series1 = new QPieSeries;
    auto *chart = new QChart;
    // The chart takes ownership of the series and the view that of the chart, so neither is
    // deleted here.
    chart->addSeries(Series1);
    chart->legend()->setAlignment(Qt::AlignRight);
    chart->setAnimationOptions(QChart::NoAnimation);
    DBChart1 = new QChartView(chart, Panel4);
    DBChart1->setRenderHint(QPainter::Antialiasing);
    pl->addWidget(DBChart1);
    cl->addWidget(Panel4);
    PageControl3->addTab(chartPage, QStringLiteral("Chart"));
    PageControl3->setCurrentIndex(1);
    sh->addWidget(PageControl3, 1);
    connect(StatLB, &QListWidget::itemClicked, this, [this] { StatLBClick(); });
}

void TAdminForm::createHelpLinksPage()
{
    TabSheet15 = new QWidget;
    auto *hl = new QVBoxLayout(TabSheet15);
    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(new QLabel(QStringLiteral("Search :"), TabSheet15));
    HelpSearchEd = new QLineEdit(TabSheet15);
    searchRow->addWidget(HelpSearchEd, 1);
    Button1 = new QPushButton(QStringLiteral("Search"), TabSheet15);
    Button2 = new QPushButton(QStringLiteral("Clear"), TabSheet15);
    BitBtn69 = new QPushButton(QStringLiteral("Web Help"), TabSheet15);
    BitBtn69->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
    searchRow->addWidget(Button1);
    searchRow->addWidget(Button2);
    searchRow->addWidget(BitBtn69);
    hl->addLayout(searchRow);
    ListView1 = new QTreeWidget(TabSheet15);
    ListView1->setColumnCount(1);
    ListView1->setHeaderLabels({QStringLiteral("Help Links")});
    ListView1->setRootIsDecorated(false);
    ListView1->setToolTip(QStringLiteral("Click to display"));
    hl->addWidget(ListView1, 1);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(BitBtn69, &QPushButton::clicked, this, [this] { BitBtn69Click(); });
    connect(ListView1, &QTreeWidget::itemClicked, this, [this] { ListView1Click(); });
    // Return and Enter are caught on key release and start the same search as the button.
    HelpSearchEd->installEventFilter(new TKeyUpFilter(HelpSearchEd, [this](int k) { HelpSearchEdKeyUp(k); }));
}

// The quick menu above "Quick Access", and the function search beside it.
void TAdminForm::createQuickMenu()
{
    PopupMenu1A = new QMenu(this);
    QFont menuFont = PopupMenu1A->font();
    menuFont.setPointSize(11);
    PopupMenu1A->setFont(menuFont);
    // Takes a pointer to a member without arguments, so each fixed entry needs just its caption
    // and its handler.
    const auto entry = [this](const QString &text, void (TAdminForm::*slot)()) {
        connect(PopupMenu1A->addAction(text), &QAction::triggered, this, [this, slot] { (this->*slot)(); });
    };
    entry(QStringLiteral("Inventory"), &TAdminForm::Library1Click);
    entry(QStringLiteral("Inventory - New Items"), &TAdminForm::LibraryNewItems1Click);
    entry(QStringLiteral("Borrowers"), &TAdminForm::Borrowers1Click);
    entry(QStringLiteral("New Borrowers"), &TAdminForm::NewBorrowers1Click);
    entry(QStringLiteral("Manage Loans"), &TAdminForm::ManageLoans2Click);
    // The sub-menus are created empty here. PopupMenu1Popup fills them each time the menu is about
    // to show, so they follow the current lists.
    Statistics1 = PopupMenu1A->addMenu(QStringLiteral("Statistics"));
    CustomViews1 = PopupMenu1A->addMenu(QStringLiteral("Custom Views"));
    Reports1 = PopupMenu1A->addMenu(QStringLiteral("Reports"));
    Labels1 = PopupMenu1A->addMenu(QStringLiteral("Labels"));
    entry(QStringLiteral("Options"), &TAdminForm::Options1Click);
    entry(QStringLiteral("Database Audit"), &TAdminForm::BitBtn52Click);
    entry(QStringLiteral("Backup Database"), &TAdminForm::BackupClick);
    entry(QStringLiteral("Run SQL"), &TAdminForm::RawSQL1Click);
    PopupMenu1A->addSeparator();
    Recent1 = PopupMenu1A->addMenu(QStringLiteral("Recent"));
    MostUsed1 = PopupMenu1A->addMenu(QStringLiteral("Most Used"));
    connect(PopupMenu1A, &QMenu::aboutToShow, this, [this] { PopupMenu1Popup(); });
    // Connected to pressed, not clicked, so the menu opens as soon as the mouse button goes down.
    connect(SpeedButton1, &QToolButton::pressed, this, [this] { SpeedButton1MouseDown(); });

    SpeedButton1->setToolTip(QStringLiteral("Quick Access - click to display menu"));
    SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    SpeedButton1->show();
    FuncSeachBtn->show();
    connect(FuncSeachBtn, &QPushButton::clicked, this, [this] { FuncSeachBtnClick(); });
}

// ---------------------------------------------------------------------------
// Statistics

void TAdminForm::FillStatList()
{
    // Without a StatIni the list stays empty, and ShowStatistic then returns at once.
    StatLB->clear();
    const QStringList sections = StatIni ? StatIni->ReadSections() : QStringList();
    StatLB->addItems(sections);
    // Prefers the section "Startup". When it is missing, indexOf gives -1 and max turns that into
    // row 0. Setting the row does not run the statistic, because StatLBClick is tied to
    // itemClicked.
    if (!sections.isEmpty())
        StatLB->setCurrentRow(std::max<qsizetype>(0, sections.indexOf(QStringLiteral("Startup"))));
}

void TAdminForm::StatLBClick()
{
    ShowStatistic();
}

// Refreshes the counters, then runs the SQL of the selected section and shows it as grid and pie.
// Besides the click it is called after a report or label window, which had the same data set in
// use. With no row selected it changes nothing.
void TAdminForm::ShowStatistic()
{
    if (StatLB->currentRow() < 0 || !StatLB->currentItem())
        return;
    // The new result is ordered by its last column, so a title made bold for the previous result
    // must lose its mark.
    FSortedColumn = -1;
    FStatTitles->setBoldColumn(-1);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The window is disabled while the queries run, so a further click cannot start a second
    // statistic on the same data set.
    setEnabled(false);
    // As a guard this also covers the early returns and the exceptions, which would otherwise
    // leave the window disabled and the wait cursor on.
    const auto restore = qScopeGuard([this] {
        QApplication::restoreOverrideCursor();
        setEnabled(true);
    });
    TClientDataSet *ds = DM->TmpClientDataSet;
    try {
        DM->TotalItemsCnt = DM->TotalCopiesCnt = DM->TotalPatronsCnt = DM->LoanedOutCnt = DM->OverdueCnt = 0;
        // The order of the arguments is items, copies, patrons, loaned out, overdue. It differs
        // from the order of the labels on the panel, so take care when changing either.
        DM->GetMainStats(DM->TotalItemsCnt, DM->TotalCopiesCnt, DM->TotalPatronsCnt, DM->LoanedOutCnt,
                         DM->OverdueCnt);
        // The counters are set before the section is read, so they are up to date even when the
        // statistic has no SQL or its query fails.
        TotItemsL->setText(QString::number(DM->TotalItemsCnt));
        TotCopiesL->setText(QString::number(DM->TotalCopiesCnt));
        LoanedOutL->setText(QString::number(DM->LoanedOutCnt));
        OverdueL->setText(QString::number(DM->OverdueCnt));
        TotPatronsL->setText(QString::number(DM->TotalPatronsCnt));

        const QString section = StatLB->currentItem()->text();
        DBChart1->chart()->setTitle(StatIni->ReadString(section, QStringLiteral("name"), QString()));
        const QString sql = StatIni->ReadString(section, QStringLiteral("sql"), QString());
        // A section without SQL is not an error: its title is set, the chart is hidden and no
        // message appears.
        if (sql.trimmed().isEmpty()) {
            Panel4->hide();
            return;
        }
        // The loops below move the cursor through the rows. With the controls disabled, bound
        // views do not follow each step, and the guard enables them again on every way out.
        ds->DisableControls();
        const auto enable = qScopeGuard([ds] { ds->EnableControls(); });
        // IDX0 was built over the last column of the previous result, which the next one may not
        // have, so the index is switched off before the query.
        ds->SetIndexName(QString());
        // Any workstation may have written stat.ini: one SELECT, read rights only.
        DM->ExecQueryReadOnly(ds, sql);
        if (ds->FieldCount() == 0)
            throw EDatabaseError(QStringLiteral("The statistic has no columns"));
        // The first column gives the label of a slice and the last its value; columns between them
        // appear in the grid alone. With a single column both pointers mean the same field.
        TField *first = ds->Fields(0);
        TField *last = ds->Fields(ds->FieldCount() - 1);
        // The descending order puts the largest values first. The pie depends on it, since it
        // draws the first ten rows and adds up the others.
        ds->AddIndex(QStringLiteral("IDX0"), last->FieldName(), ixDescending);
        ds->SetIndexName(QStringLiteral("IDX0"));
        DataSource1->setDataSet(ds);
        DBGrid1->setColumnWidth(0, 300);
        ds->First();
        // Shown again because an earlier statistic may have hidden it; an empty result hides it
        // once more just below.
        Panel4->show();
        Series1->clear();
        if (ds->IsEmpty()) {
            Panel4->hide();
            return;
        }
        double rest = 0;
        // Ten rows or fewer each get a slice. With 13 rows whose last three values are 4, 3 and 2,
        // the first ten become slices and rest becomes 9, shown as an eleventh slice "OTHER".
        const bool more = ds->RecordCount() > 10;
        if (more) {
            // Record numbers start at 1, so 11 is the first row that gets no slice of its own. The
            // loop ends behind the last row, hence the First() before the slices are read.
            for (ds->SetRecNo(11); !ds->Eof(); ds->Next())
                rest += StrToFloatOrZero(last->AsString());
            ds->First();
        }
        // Labels are cut to 20 characters to leave room for the pie; the grid shows the full text.
        for (int i = 0; i < 10 && !ds->Eof(); ++i, ds->Next())
            Series1->append(first->AsString().left(20), StrToFloatOrZero(last->AsString()));
        // A remainder of 0 would give an empty slice with a label, so it is left out.
        if (more && rest > 0)
            Series1->append(QStringLiteral("OTHER"), rest);
        Series1->setLabelsVisible(true);
        ds->First();
        // Radius as half of 60 % of the chart's height, as a share of the plot area.
        const int radius = int(std::lround(0.6 * DBChart1->height())) / 2;
        const QRectF plot = DBChart1->chart()->plotArea();
        const double side = std::min(plot.width(), plot.height());
        // The pie size is a share of the plot area, where 1.0 fills it. A chart 300 high gives 180
        // and a radius of 90; in a plot area of 400 by 250 that is 180 / 250 = 0.72. The clamp
        // keeps the pie visible and inside the area, and 0.6 serves while the plot area still has
        // no size.
        Series1->setPieSize(side > 0 ? std::clamp(2.0 * radius / side, 0.2, 1.0) : 0.6);
    } catch (const ETransportError &) {
        // This handler must stay ahead of the general one, so that a lost link is passed on and
        // not counted as an error in stat.ini.
        throw; // a lost link restarts the program
    } catch (const std::exception &) {
        Series1->clear();
        Panel4->hide();
        // The message appears for the first failure; later ones just hide the chart and are
        // counted. Without this, each redisplay after a report or label window could bring the
        // message up again.
        if (StatsErrCount == 0)
            MessageDlg(QStringLiteral("Error(s) in statistics! Correct your \"stat.ini\" file."), mtError,
                       mbOK);
        ++StatsErrCount;
    }
}

// Sorts the rows by the clicked column, always ascending, so a second click on the title does not
// reverse the order. The pie is not rebuilt and keeps showing the ten largest values of the last
// column.
void TAdminForm::DBGrid1TitleClick(int column)
{
    TField *f = DataSource1->fieldOfColumn(column);
    if (!f)
        return;
    FStatTitles->setBoldColumn(column);
    FSortedColumn = column;
    DataSource1->sort(column, Qt::AscendingOrder);
}

void TAdminForm::OpenStatisticByName(const QString &statName)
{
    // Runs when OpenWindow returns and also when it throws, so pointStatIni is called in either
    // case.
    const auto refill = qScopeGuard([this] { pointStatIni(); });
    OpenWindow(QStringLiteral("TStatForm"), true, {{"InitStat", statName}}, false);
}

void TAdminForm::OpenCustomViewByName(const QString &viewName)
{
    OpenWindow(QStringLiteral("TCustomViewForm"), true, {{"InitView", viewName}}, false);
}

// ---------------------------------------------------------------------------
// Notices

void TAdminForm::ShowStartupNotices()
{
    // The notices are put together once. The tag is set before the first query, so a later call
    // does nothing, even if this one fails half way.
    if (Timer4Tag != 0)
        return;
    Timer4Tag = 1;
    QString s;
    // Both counts use the same data set. That works because countOf returns a plain number before
    // the next query replaces the rows.
    const int a = countOf(INVENTORY_NEW);
    const int b = countOf(BORROWERS_NEW);
    const QString move = QStringLiteral("you may want to move them to main ");
    if (a > 0 && b > 0)
        s = QStringLiteral("There are ") + QString::number(a) + QStringLiteral(" NEW Items ") +
            QStringLiteral("and there are ") + QString::number(b) + QStringLiteral(" NEW Borrowers - ") +
            QStringLiteral("\r\n") + move + INVENTORY + QStringLiteral(" and BORROWERS tables. ");
    else if (b > 0)
        s = QStringLiteral("There are ") + QString::number(b) + QStringLiteral(" NEW Borrowers - ") + move +
            QStringLiteral(" BORROWERS table. ");
    else if (a > 0)
        s = QStringLiteral("There are ") + QString::number(a) + QStringLiteral(" NEW Items ") + move +
            INVENTORY + QStringLiteral(" table. ");

    // Appends one line to s when items fall due, and nothing for a count of 0. The column name is
    // looked up from its standard name, not written into the SQL directly.
    const auto due = [&s](const QString &stdName, const QString &what) {
        const QString col = DM->GetFldName(ITEMS, stdName);
        const QDate today = Clock::today();
        // The span includes today and excludes the seventh day after it. If today is 10 March,
        // dates from 10 to 16 March count; 17 March and anything already past do not.
        const int n = countOf(ITEMS, col + QStringLiteral("<'") + DateToSQLText(today.addDays(7)) +
                                         QStringLiteral("' AND ") + col + QStringLiteral(">='") +
                                         DateToSQLText(today) + QStringLiteral("'"));
        DM->ClientDataSet1->Close();
        if (n > 1)
            s += QStringLiteral("\r\nThere are ") + QString::number(n) +
                 QStringLiteral(" Items scheduled for ") + what + QStringLiteral(" in less than 7 days. ");
        else if (n == 1)
            s += QStringLiteral("\r\nThere is 1 Item scheduled for ") + what +
                 QStringLiteral(" in less than 7 days. ");
    };
    if (DM->UseMaintenance)
        due(QStringLiteral("MAINT_NEXT"), QStringLiteral("Maintenance"));
    if (DM->UseCalibration)
        due(QStringLiteral("CAL_NEXT"), QStringLiteral("Calibration"));
    // The text is assembled with "\r\n" and turned into plain line feeds for the memo.
    MsgMemo->setPlainText(s.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

// ---------------------------------------------------------------------------
// Reports and labels

TAdminForm::TCatalogueSide TAdminForm::reportSide()
{
    // The values follow the field order of TCatalogueSide, so a field added there needs its place
    // here and in labelSide. The widget pointers are read on each call, which requires
    // createCataloguePages to have run.
    return {ReportCatCB,
            ReportLB,
            ReportDescLabel,
            Image1,
            QStringLiteral("Reports"),
            QStringLiteral("NEW REPORT"),
            QStringLiteral(".rpt"),
            QStringLiteral("Report template does not exist!"),
            false,
            QStringLiteral("SELECT C.KIT_NAME, C.KIT_BARCODE, C.KIT_NOTES, C.KIT_USER1, C.KIT_USER2, "
                           "C.KIT_USER3, B.*, A.* FROM ") +
                ITEMS + QStringLiteral(" A JOIN ") + INVENTORY +
                QStringLiteral(" B ON A.IDNO=B.IDNO RIGHT JOIN ") + KITS +
                QStringLiteral(" C ON C.KIT_ID=A.KIT_ID"),
            &TDM::GetReportNames,
            &TDM::GetReportDesc,
            &TAdminForm::FillReportCategories};
}

TAdminForm::TCatalogueSide TAdminForm::labelSide()
{
    // The labels' kit view reads the kit table alone, one row per kit. The reports' view joins the
    // items as well, and its RIGHT JOIN keeps kits that have no items.
    return {LabelsCatCB,
            LabelsLB,
            LabelsDescLabel,
            Image2,
            QStringLiteral("Labels"),
            QStringLiteral("NEW LABELS"),
            QStringLiteral(".lab"),
            QStringLiteral("Label template does not exist!"),
            true,
            QStringLiteral("SELECT * FROM ") + KITS,
            &TDM::GetLabelNames,
            &TDM::GetLabelDesc,
            &TAdminForm::FillLabelCategories};
}

void TAdminForm::fillCategories(const TCatalogueSide &side)
{
    // Refills the combo box, selects its first category and loads that category's list. Any
    // earlier selection is lost, so previewPrint saves and restores it around this call.
    side.Cat->clear();
    QStringList names;
    DM->GetCustomViewNames(&names, side.ViewCategory);
    // The names are read again after saving, so the new view appears as the data module lists it.
    if (!names.contains(KITS, Qt::CaseInsensitive)) {
        DM->SaveCustomView(side.KitsSQL, KITS, side.ViewCategory);
        DM->GetCustomViewNames(&names, side.ViewCategory);
    }
    // Walking from the end keeps the indexes still to be visited valid while entries are removed.
    // The kit view goes when baskets are off and the fines view when fines are off.
    for (qsizetype i = names.size() - 1; i >= 0; --i)
        if ((!DM->UseBaskets && names.at(i) == KITS) || (!DM->UseFines && names.at(i) == FINES))
            names.removeAt(i);
    // "Custom" is added last and without condition, so the combo box has at least one entry and
    // index 0 exists.
    names << CustomCat;
    side.Cat->addItems(names);
    side.Cat->setCurrentIndex(0);
    categoryClick(side);
}

// Loads the names of the selected category. FirstEntry is put on top, so row 0 exists even for a
// category without names, and entryClick always finds a current item.
void TAdminForm::categoryClick(const TCatalogueSide &side)
{
    if (side.Cat->currentIndex() < 0 || side.Cat->currentText().isEmpty())
        return;
    QStringList names;
    (DM->*side.Names)(&names, sectionOf(side.Cat->currentText()));
    side.List->clear();
    side.List->addItem(side.FirstEntry);
    side.List->addItems(names);
    side.List->setCurrentRow(0);
    entryClick(side);
}

// Shows the description and preview picture of the current entry. The picture is the JPEG in the
// library data folder that bears the template's name.
void TAdminForm::entryClick(const TCatalogueSide &side)
{
    if (side.Cat->currentIndex() < 0 || side.Cat->currentText().isEmpty())
        return;
    side.Image->clear();
    // Stays empty unless a picture is loaded, so the test below covers a missing entry, a refused
    // name, an absent file and an unreadable picture alike.
    QSize size(0, 0);
    if (QListWidgetItem *item = side.List->currentItem()) {
        const QString name = item->text();
        side.Desc->setText((DM->*side.DescOf)(sectionOf(side.Cat->currentText()), name));
        const QString jpg = libraryFile(CatalogueTemplateName(name, side.Labels) + QStringLiteral(".jpg"));
        QImage img;
        if (!jpg.isEmpty() && QFileInfo(jpg).isFile() && img.load(jpg, "JPEG")) {
            side.Image->setPixmap(QPixmap::fromImage(img));
            size = img.size();
        }
    }
    if (size.isEmpty()) {
        // Say so rather than leave an empty frame.
        side.Image->setText(QStringLiteral("No preview"));
        side.Image->setAlignment(Qt::AlignCenter);
        side.Image->setEnabled(false);
        // The label's parent is the viewport of the scroll area. Taking its size centres the text
        // in the visible frame.
        if (auto *viewport = side.Image->parentWidget())
            size = viewport->size();
    } else {
        // Undoes the greying left by an earlier entry without a preview.
        side.Image->setEnabled(true);
    }
    side.Image->resize(size);
}

// The report or label window over the category's custom view.
bool TAdminForm::runCatalogueWindow(const TCatalogueSide &side, const QString &category, const QString &file,
                                    bool needsTemplate)
{
    // openByName asks for the template, since a menu or search entry names an existing one.
    // previewPrint does not, so an entry without a template file can still open the window.
    if (needsTemplate) {
        const QString tmpl = libraryFile(file + side.Ext);
        if (tmpl.isEmpty() || !QFileInfo(tmpl).isFile()) {
            MessageDlg(side.MissingText, mtWarning, mbOK);
            return false;
        }
    }
    const QString cls = side.Labels ? QStringLiteral("TLabelForm") : QStringLiteral("TPrintForm");
    // Checked before the hand-off is built, so an unavailable window ends in a notice and false
    // without the custom view being loaded.
    if (!WindowAvailable(cls)) {
        NotAvailable(WindowTitle(cls));
        return false;
    }
    TCatalogueHandOff h;
    h.Labels = side.Labels;
    h.Category = category;
    h.TemplateName = file;
    // The custom query has no stored view, so nothing is loaded into Sql for it.
    if (category != CustomQuery)
        DM->LoadCustomView(h.Sql, category, side.ViewCategory);
    h.FromMainWindow = true;
    // The window works on the data set behind the statistics grid. This is why both callers end
    // with ShowStatistic, on success and on failure.
    h.Data = DM->TmpClientDataSet;
    return RunCatalogueWindow(h);
}

void TAdminForm::previewPrint(const TCatalogueSide &side)
{
    // Both positions are noted before the window opens, because the refill afterwards jumps back
    // to the first category and entry.
    const int catPos = side.Cat->currentIndex();
    const int entryPos = side.List->currentRow();
    if (catPos < 0 || side.Cat->currentText().isEmpty() || !side.List->currentItem())
        return;
    const QString category = sectionOf(side.Cat->currentText());
    const QString file = CatalogueTemplateName(side.List->currentItem()->text(), side.Labels);
    try {
        if (runCatalogueWindow(side, category, file, false)) {
            (this->*side.Fill)();
            // The category has to come first: categoryClick reloads the list and selects row 0,
            // and only then can the entry's row be restored.
            side.Cat->setCurrentIndex(catPos);
            categoryClick(side);
            side.List->setCurrentRow(entryPos);
            entryClick(side);
        }
    } catch (...) {
        // The statistic is restored before the exception travels on, since the window may already
        // have used the shared data set.
        ShowStatistic();
        throw;
    }
    ShowStatistic();
}

// Opens a report or label by name for the menus and the function search. Unlike previewPrint it
// refills the categories even when no window was opened, and does not restore the selection. An
// empty category does nothing at all.
void TAdminForm::openByName(const TCatalogueSide &side, const QString &category, const QString &name)
{
    if (category.isEmpty())
        return;
    try {
        runCatalogueWindow(side, sectionOf(category), CatalogueTemplateName(name, side.Labels), true);
        (this->*side.Fill)();
    } catch (...) {
        ShowStatistic();
        throw;
    }
    ShowStatistic();
}

void TAdminForm::FillReportCategories()
{
    fillCategories(reportSide());
}
void TAdminForm::FillLabelCategories()
{
    fillCategories(labelSide());
}
void TAdminForm::ReportCatCBClick()
{
    categoryClick(reportSide());
}
void TAdminForm::LabelsCatCBClick()
{
    categoryClick(labelSide());
}
void TAdminForm::ReportLBClick()
{
    entryClick(reportSide());
}
void TAdminForm::LabelsLBClick()
{
    entryClick(labelSide());
}
// The click runs first, so description and preview match the entry before its window opens.
void TAdminForm::ReportLBDblClick()
{
    ReportLBClick();
    BitBtn11Click();
}
void TAdminForm::LabelsLBDblClick()
{
    LabelsLBClick();
    BitBtn12Click();
}
void TAdminForm::BitBtn11Click()
{
    previewPrint(reportSide());
}
void TAdminForm::BitBtn12Click()
{
    previewPrint(labelSide());
}
void TAdminForm::OpenReportByName(const QString &category, const QString &reportName)
{
    openByName(reportSide(), category, reportName);
}
void TAdminForm::OpenLabelsByName(const QString &category, const QString &labelName)
{
    openByName(labelSide(), category, labelName);
}

// ---------------------------------------------------------------------------
// Quick menu

void TAdminForm::SpeedButton1MouseDown()
{
    // Wholly above the button.
    const int up = std::max(340, PopupMenu1A->sizeHint().height());
    // The menu's top edge is placed at least 340 pixels above the button: a menu 500 high starts
    // 500 above it, one 200 high starts 340 above it.
    PopupMenu1A->popup(SpeedButton1->mapToGlobal(QPoint(0, -up)));
}

// Lists the names of all categories in one flat menu. The categories come from the combo box, so
// what fillCategories left out is missing here too.
void TAdminForm::fillCatalogueMenu(const TCatalogueSide &side, QMenu *menu)
{
    menu->clear();
    for (int i = 0; i < side.Cat->count(); ++i) {
        const QString category = side.Cat->itemText(i);
        QStringList names;
        (DM->*side.Names)(&names, sectionOf(category));
        if (names.isEmpty())
            continue;
        // The category is a disabled entry that serves as a heading for the names below it;
        // categories without names get none.
        dataEntry(menu, category)->setEnabled(false);
        for (const QString &name : names) {
            QAction *a = dataEntry(menu, name);
            // The index is stored plus one because a missing property reads as 0. The first
            // category thus has tag 1, and catalogueMenuItemClick subtracts one again.
            a->setProperty("Tag", i + 1);
            // side is captured by copy, because the one passed in is a temporary that is gone by
            // the time the entry is clicked.
            connect(a, &QAction::triggered, this, [this, a, side] { catalogueMenuItemClick(side, a); });
        }
    }
}

void TAdminForm::PopupMenu1Popup()
{
    QFont f = PopupMenu1A->font();
    f.setPointSize(11);
    PopupMenu1A->setFont(f);
    if (!QFileInfo::exists(DM->GetScriptDir() + QStringLiteral("scripts.ini")) || DM->NoAutoCat)
        AutoCataloging1->setVisible(false);

    // Clearing also deletes the actions made last time, together with their connections, so
    // entries do not pile up.
    Recent1->clear();
    MostUsed1->clear();
    for (auto [menu, recent] : {std::pair{Recent1, true}, {MostUsed1, false}}) {
        QStringList lst;
        try {
            // Asks for at most 10 entries. A server error leaves this sub-menu empty and the rest
            // of the menu still gets built; other exceptions are not caught here.
            recent ? DM->UIGetRecent(lst, 10) : DM->UIGetFavorites(lst, 10);
        } catch (const EServerError &) {
            // no history table: the sub-menu stays empty
        }
        for (const QString &text : lst) {
            QAction *a = dataEntry(menu, text);
            connect(a, &QAction::triggered, this, [this, a] { RunFunctionMenuItem(a); });
        }
    }

    Statistics1->clear();
    for (int i = 0; i < StatLB->count(); ++i) {
        QAction *a = dataEntry(Statistics1, StatLB->item(i)->text());
        connect(a, &QAction::triggered, this, [this, a] { StatisticMenuItemClick(a); });
    }
    CustomViews1->clear();
    QStringList views;
    DM->GetCustomViewNames(&views, QStringLiteral("VIEWS"));
    for (const QString &v : views) {
        QAction *a = dataEntry(CustomViews1, v);
        connect(a, &QAction::triggered, this, [this, a] { CustomViewMenuItemClick(a); });
    }
    fillCatalogueMenu(reportSide(), Reports1);
    fillCatalogueMenu(labelSide(), Labels1);
}

void TAdminForm::StatisticMenuItemClick(QAction *Sender)
{
    OpenStatisticByName(Sender->data().toString());
}

void TAdminForm::CustomViewMenuItemClick(QAction *Sender)
{
    OpenCustomViewByName(Sender->data().toString());
}

void TAdminForm::catalogueMenuItemClick(const TCatalogueSide &side, QAction *Sender)
{
    const int tag = Sender->property("Tag").toInt();
    QString category;
    // An action without a tag falls back to the title of its parent menu, with the doubled "&"
    // reduced to one. Otherwise the category is read from the combo box before openByName refills
    // it.
    if (tag > 0)
        category = side.Cat->itemText(tag - 1);
    else if (auto *parent = qobject_cast<QMenu *>(Sender->parent()))
        category = parent->title().replace(QStringLiteral("&&"), QStringLiteral("&"));
    openByName(side, category, Sender->data().toString());
}

void TAdminForm::ReportMenuItemClick(QAction *Sender)
{
    catalogueMenuItemClick(reportSide(), Sender);
}

void TAdminForm::LabelsMenuItemClick(QAction *Sender)
{
    catalogueMenuItemClick(labelSide(), Sender);
}

// Splits at the first two separators, so a further " : " stays part of the name. "Report : Loans :
// Overdue" gives category Report, subcategory Loans and name Overdue; "Table : Borrowers" gives an
// empty subcategory. Text without a separator is ignored.
void TAdminForm::RunFunctionMenuItem(QAction *Sender)
{
    // "category : subcategory : name", or "category : name".
    const QString text = Sender->data().toString();
    const int p = text.indexOf(Sep);
    if (p < 0)
        return;
    const QString category = text.left(p);
    const QString rest = text.mid(p + Sep.size());
    const int q = rest.indexOf(Sep);
    if (q < 0)
        RunFunctionEntry(category, QString(), rest);
    else
        RunFunctionEntry(category, rest.left(q), rest.mid(q + Sep.size()));
}

// ---------------------------------------------------------------------------
// Help links

bool TAdminForm::HelpTopicAllowed(const QString &topic)
{
    // Decides whether a topic from the help list may be shown. A web address must parse strictly
    // and name a host, and it is settled here without ever being tried as a file.
    const QUrl url(topic, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return url.isValid() && !url.host().isEmpty();
    // Otherwise only a page of the help folder, by its bare name.
    const QString page = TDM::SafeFileName(topic);
    // A topic that SafeFileName would change is refused, as in libraryFile.
    if (page.isEmpty() || page != topic)
        return false;
    const QString dir = QFileInfo(DM->GetHelpDir()).canonicalFilePath();
    const QFileInfo fi(DM->GetHelpDir() + page);
    // Comparing canonical paths resolves symbolic links, so a link inside the help folder that
    // points elsewhere is refused. The added "/" keeps a folder such as "help2" from passing as
    // "help". A missing help folder has an empty canonical path and allows nothing.
    return !dir.isEmpty() && fi.isFile() && fi.canonicalFilePath().startsWith(dir + QLatin1Char('/'));
}

void TAdminForm::addHelpLink(const QString &topic, const QString &title)
{
    auto *item = new QTreeWidgetItem(ListView1, {title});
    // The topic travels unseen with the row; ListView1Click reads it back from this role.
    item->setData(0, Qt::UserRole, topic);
}

namespace {
// (topic, title) of each line of help.txt that holds ";".
QList<std::pair<QString, QString>> readHelpLinks(bool *exists)
{
    QList<std::pair<QString, QString>> links;
    QFile f(AppFolder + QStringLiteral("help.txt"));
    *exists = f.exists();
    // A file that exists but cannot be opened gives an empty list with exists set to true, so
    // callers can tell it from a missing file.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return links;
    QTextStream in(&f);
    in.setAutoDetectUnicode(true);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const int p = line.indexOf(QLatin1Char(';'));
        // Only the first ";" separates: "loans.htm;Loans; returns" gives topic "loans.htm" and
        // title "Loans; returns". Lines without one are skipped.
        if (p >= 0)
            links.append({line.left(p), line.mid(p + 1)});
    }
    return links;
}
} // namespace

void TAdminForm::LoadHelpLinks()
{
    // Appends to whatever the list holds, so a caller that wants a fresh list clears it first, as
    // Button2Click does.
    bool exists = false;
    for (const auto &[topic, title] : readHelpLinks(&exists))
        addHelpLink(topic, title);
}

void TAdminForm::Button1Click()
{
    bool exists = false;
    const auto links = readHelpLinks(&exists);
    // Without help.txt the list is left as it is, not emptied.
    if (!exists)
        return;
    ListView1->clear();
    // The text is cut at blanks, commas, full stops and semicolons, and empty parts are dropped.
    // "loan, new" gives two words and finds the title "New loans".
    const QStringList words = HelpSearchEd->text().toLower().split(
        QRegularExpression(QStringLiteral("[ ,.;]")), Qt::SkipEmptyParts);
    for (const auto &[topic, title] : links) {
        const QString t = title.toLower();
        // Each word must occur somewhere in the title, in any order and also inside longer words.
        // An empty search has no words, so the test holds for every title and all links are
        // listed.
        if (std::all_of(words.begin(), words.end(), [&t](const QString &w) { return t.contains(w); }))
            addHelpLink(topic, title);
    }
}

void TAdminForm::Button2Click()
{
    ListView1->clear();
    HelpSearchEd->clear();
    LoadHelpLinks();
}

void TAdminForm::HelpSearchEdKeyUp(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        Button1Click();
}

void TAdminForm::ListView1Click()
{
    QTreeWidgetItem *item = ListView1->currentItem();
    if (!item)
        return;
    const QString topic = item->data(0, Qt::UserRole).toString();
    // The check is made at the click, not on loading, so a refused topic still appears in the list
    // but opens nothing.
    if (!topic.isEmpty() && HelpTopicAllowed(topic))
        DM->DisplayHelp(topic);
}

void TAdminForm::PageControl2Change()
{
    if (PageControl2->currentWidget() == TabSheet15)
        HelpSearchEd->setFocus();
}

void TAdminForm::BitBtn69Click()
{
    DM->DisplayHelp(HelpLinksUrl);
}

// ---------------------------------------------------------------------------
// Function search

void TAdminForm::FuncSeachBtnClick()
{
    // The callback is set before the search is shown, so it is in place when the user makes a
    // choice.
    OnFunctionSelected = [this] { RunSelectedFunction(); };
    ShowFunctionSearch(this, FuncSeachBtn);
}

void TAdminForm::RunSelectedFunction()
{
    // A copy is taken, so the text stays valid whatever closing the search does to
    // SelectedFunction.
    const QString text = SelectedFunction;
    // The row of the open search form counts; the stored index is used when there is no form.
    const int pos = FunctionForm ? FunctionForm->ListBox1->currentRow() : SelectedFunctionIndex;
    if (text.isEmpty() || pos < 0) {
        CloseFunctionSearch();
        return;
    }
    // "category : name : subcategory"
    const int p = text.indexOf(Sep);
    if (p < 0)
        return;
    const QString category = text.left(p);
    const QString rest = text.mid(p + Sep.size());
    const int q = rest.indexOf(Sep);
    // Here the name comes before the subcategory, the reverse of RunFunctionMenuItem. "Report :
    // Overdue : Loans" gives name Overdue and subcategory Loans, and without a second separator
    // the subcategory is empty.
    const QString name = q < 0 ? rest : rest.left(q);
    const QString sub = q < 0 ? QString() : rest.mid(q + Sep.size());
    // The search is closed before the function runs, so it does not stay open alongside the window
    // that follows.
    CloseFunctionSearch();
    RunFunctionEntry(category, sub, name);
}

void TAdminForm::RunFunctionEntry(const QString &category, const QString &subcategory, const QString &name)
{
    // Common end of the recent and most used menus and of the function search. The category texts
    // are compared exactly, including case, and note "Report" in the singular beside "Labels".
    if (category.isEmpty() || name.isEmpty())
        return;
    // For reports and labels the subcategory is the catalogue category; if it is empty, openByName
    // returns without doing anything.
    if (category == QLatin1String("Report"))
        return OpenReportByName(subcategory, name);
    if (category == QLatin1String("Labels"))
        return OpenLabelsByName(subcategory, name);
    if (category == QLatin1String("Statistics"))
        return OpenStatisticByName(name);
    if (category == QLatin1String("Custom Views") || category == QLatin1String("Views"))
        return OpenCustomViewByName(name);
    using Handler = void (TAdminForm::*)();
    // Entries that just run a handler of the form. A new one needs exactly the category and name
    // that the menus and the search deliver, since the comparison is literal.
    static const struct {
        const char *category, *name;
        Handler run;
    } fixed[] = {
        {"Add Items", "Auto Cataloging", &TAdminForm::AutoCataloging1Click},
        {"Maintenance", "Audit", &TAdminForm::BitBtn52Click},
        {"Table", "Library", &TAdminForm::BitBtn1Click},
        {"Table", "Library-Lost Items", &TAdminForm::BitBtn24Click},
        {"Table", "Library-New Items", &TAdminForm::BitBtn23Click},
        {"Table", "Borrowers", &TAdminForm::BitBtn2Click},
        {"Table", "Old Borrowers", &TAdminForm::BitBtn33Click},
        {"Table", "New Borrowers", &TAdminForm::BitBtn25Click},
        {"Table", "Loans", &TAdminForm::BitBtn3Click},
        {"Table", "Old Loans", &TAdminForm::BitBtn30Click},
        {"Table", "Fines", &TAdminForm::BitBtn4Click},
        {"Table", "Reservations", &TAdminForm::BitBtn29Click},
        {"Table", "Manage Loans", &TAdminForm::BitBtn27Click},
        {"Table", "Manage Fines", &TAdminForm::BitBtn22Click},
        {"Table", "Manage Reservations", &TAdminForm::BitBtn36Click},
    };
    // The first match runs and ends the search; a pair that is not in the table does nothing and
    // gives no message.
    for (const auto &f : fixed)
        if (category == QLatin1String(f.category) && name == QLatin1String(f.name))
            return (this->*f.run)();
}
