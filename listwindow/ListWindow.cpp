/*
 * Shows a database query as a grid of pages in a dialog, with tabs for search, conditions, replace
 * and quick edit, and a record pane beside it. The constructor builds the controls and then fills
 * a query builder and the field lists from the tables' own columns. DisplayPage turns search
 * inputs, sort and page position into a snapshot, reads its rows and keeps it as the displayed
 * query, while the total is counted beside the read and filled in by a polling timer. The first
 * show loads the saved state and starts a timer that reads the first page, and closing writes that
 * state once. A busy flag keeps row signals and a second page load out while a page is being read.
 */
#include "ListWindow.h"

#include "DataModule.h"
#include "DataSetModel.h"
#include "DatePicker.h"
#include "Dialogs.h"
#include "LetterTabs.h"
#include "NewButton.h"
#include "QuickEditGrid.h"
#include "SortOptions.h"
#include "TablePlacement.h"
#include "TextLines.h"
#include "UWebBrowser.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QIODevice>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QModelIndex>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QShowEvent>
#include <QSizePolicy>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <optional>

namespace {

// The grid's model with bold titles on the columns of the sort in force.
class TSortMarkedModel : public TDataSetModel {
public:
    using TDataSetModel::TDataSetModel;

    // Takes the columns as upper case names, because headerData upper-cases a field's name before
    // it looks for it here; a lower case entry would match nothing.
    void Mark(const QStringList &columns)
    {
        // DisplayPage marks after every page, mostly with the same columns, and this return spares
        // the header a repaint each time.
        if (columns == FMarked)
            return;
        FMarked = columns;
        // Without columns the range would run from 0 to -1, so the signal is sent only when there
        // is a header to redraw.
        if (columnCount() > 0)
            emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    }
    // Adds only the bold font for marked horizontal titles. Every other role, and the font of
    // unmarked columns, falls through to the base model.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role == Qt::FontRole && orientation == Qt::Horizontal) {
            const TField *f = fieldOfColumn(section);
            if (f && FMarked.contains(f->FieldName().toUpper())) {
                QFont bold;
                bold.setBold(true);
                return bold;
            }
        }
        return TDataSetModel::headerData(section, orientation, role);
    }

private:
    QStringList FMarked;
};

// The grid's row numbers. Every page numbers its rows from 1 again, so the
// size of a number's section is worked out once, not on every page.
class TRowNumberHeader : public QHeaderView {
public:
    explicit TRowNumberHeader(QWidget *parent) : QHeaderView(Qt::Vertical, parent)
    {
        // As a table view's own vertical header.
        setSectionsClickable(true);
        setHighlightSections(true);
    }

protected:
    // Measuring a section's text is costly and repeats on every page, as row 1 is "1" again. Sizes
    // are therefore looked up by text: after one page of 100 rows the next finds all of "1" to
    // "100" here. A row whose model gives its own size, font or picture is measured by the base
    // class and never stored, since its text alone does not determine its size.
    QSize sectionSizeFromContents(int logicalIndex) const override
    {
        const QAbstractItemModel *m = model();
        // Only a plain number: no size, font or picture of its own.
        if (!m || m->headerData(logicalIndex, orientation(), Qt::SizeHintRole).isValid() ||
            m->headerData(logicalIndex, orientation(), Qt::FontRole).isValid() ||
            m->headerData(logicalIndex, orientation(), Qt::DecorationRole).isValid())
            return QHeaderView::sectionSizeFromContents(logicalIndex);
        // Stored sizes hold for one font only, so a changed font empties them before the lookup.
        if (font() != FFont) {
            FSizes.clear();
            FFont = font();
        }
        // The added mark makes a separate key while the sort indicator is shown, because the same
        // number then needs a larger section. The text serves only as the key and is not drawn.
        const QString text = m->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString() +
                             (isSortIndicatorShown() ? QStringLiteral("\n^") : QString());
        const auto known = FSizes.constFind(text);
        if (known != FSizes.cend())
            return *known;
        const QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
        FSizes.insert(text, size);
        return size;
    }
    bool event(QEvent *e) override
    {
        // A new style brings its own margins without changing the font, so the check in
        // sectionSizeFromContents would not notice it.
        if (e->type() == QEvent::StyleChange)
            FSizes.clear();
        return QHeaderView::event(e);
    }

private:
    // Mutable, as the size is asked for through a const override that has to fill the store.
    mutable QHash<QString, QSize> FSizes; // by text, in FFont
    mutable QFont FFont;
};

// The tab strip as tall as its current page, so the grid below gets the rest.
void fitTabsToCurrent(QTabWidget *tabs)
{
    // A tab widget asks for the room of its largest page. A page with an Ignored policy counts for
    // nothing in that, so only the current page decides the height.
    for (int i = 0; i < tabs->count(); ++i)
        tabs->widget(i)->setSizePolicy(QSizePolicy::Preferred, i == tabs->currentIndex()
                                                                   ? QSizePolicy::Preferred
                                                                   : QSizePolicy::Ignored);
    // The cap is tab bar, page and four frame widths: a bar of 25, a page of 120 and a frame of 2
    // give 25 + 120 + 8 = 153.
    if (QWidget *page = tabs->currentWidget())
        tabs->setMaximumHeight(tabs->tabBar()->sizeHint().height() + page->sizeHint().height() +
                               4 * tabs->style()->pixelMetric(QStyle::PM_DefaultFrameWidth));
    // The surrounding layout keeps its old sizes until it is told that the hint changed.
    tabs->updateGeometry();
}

// Time stamps count as dates and BCD values as numbers. A type not listed becomes ckOther, which
// is also what TColumnSource assumes when no kinds are known.
TColumnKind kindOfField(const TField *f)
{
    switch (f->DataType()) {
    case FieldType::String:
        return ckText;
    case FieldType::Memo:
        return ckMemo;
    case FieldType::Date:
    case FieldType::TimeStamp:
        return ckDate;
    case FieldType::Integer:
    case FieldType::LargeInt:
    case FieldType::Float:
    case FieldType::BCD:
        return ckNumeric;
    default:
        return ckOther;
    }
}

// While it lives, the sets of fills that read from the read-only provider
// are bound to it.
class TReadOnlyProviders {
public:
    explicit TReadOnlyProviders(const QList<TFill> &fills)
    {
        // The command is compared by its text, not by its pointer, so equal literals from
        // different places match. Fills with other commands keep the provider they have.
        for (const TFill &f : fills)
            if (qstrcmp(f.command, "ExecSQLReadOnly") == 0) {
                // The old name is saved before the switch. One set may come several times, as Rows
                // does in readWalked, and its second entry then saves the read-only name.
                FProviders.emplace_back(f.ds, f.ds->ProviderName());
                f.ds->SetProviderName(QStringLiteral("DataSetProviderReadOnly"));
            }
    }
    ~TReadOnlyProviders()
    {
        // Backwards, so that for a set listed twice the entry saved first is restored last. In
        // forward order the set would end on "DataSetProviderReadOnly".
        for (auto it = FProviders.rbegin(); it != FProviders.rend(); ++it)
            it->first->SetProviderName(it->second);
    }
    // A copy would put the providers back a second time, at the end of its own life.
    TReadOnlyProviders(const TReadOnlyProviders &) = delete;
    TReadOnlyProviders &operator=(const TReadOnlyProviders &) = delete;

private:
    std::vector<std::pair<TClientDataSet *, QString>> FProviders;
};

// Fills read in one exchange while ahead lives, each on the provider it
// reads from; when that fails, each read runs on its own and reports its
// own error.
void readAhead(std::optional<TDM::TReadAhead> &ahead, const QList<TFill> &fills)
{
    // A single read gains nothing from a shared exchange; ahead stays empty and the read runs when
    // it is asked for.
    if (fills.size() < 2)
        return;
    // Bound only while the exchange is made: the providers are back to their own names on return,
    // although ahead lives on in the caller.
    const TReadOnlyProviders bound(fills);
    try {
        ahead.emplace(*DM, fills);
    } catch (const std::exception &) {
    }
}

// The rows of fills, read in one exchange, each on the provider it reads from.
std::vector<wire::Packet> fetchMany(const QList<TFill> &fills)
{
    // Must stay alive across FetchMany, which reads each set's provider. Errors pass to the
    // caller, and the providers are restored on that way too.
    const TReadOnlyProviders bound(fills);
    return DM->FetchMany(fills);
}

// Keeps what the fills after the page's own reads read for the open
// read-ahead scope, under the values their references took.
void keepRowReads(QList<TFill> fills, std::vector<wire::Packet> &got, int pageReads)
{
    // Replaces each reference by the value it took, so that a later read asking with real values
    // can match what is kept. This loop has to finish before the next one: that one moves packets
    // out of got, and with pageReads 0 it moves the very packet the references point into.
    for (TFill &f : fills)
        for (QVariant &a : f.args)
            if (TDM::IsRef(a))
                a = TDM::RefValue(got, a.value<TDM::TFillRef>());
    // Expects got to run parallel to fills, one packet per fill in the same order. The first
    // pageReads packets stay with the caller.
    for (int j = pageReads; j < fills.size(); ++j)
        DM->KeepReadAhead(fills[j], std::move(got[size_t(j)]));
}

// The window's state files are line files without empty lines; one that
// cannot be written at close keeps what it had.
QStringList readLines(const QString &path)
{
    // Dropping empty lines means that an empty result says "nothing listed", on which
    // readColumnLists and LoadDefaultSort fall back to what they have.
    QStringList lines = ReadTextLines(path);
    lines.removeAll(QString());
    return lines;
}

void writeLines(const QString &path, const QStringList &lines)
{
    try {
        WriteTextLines(path, lines);
    } catch (const std::runtime_error &) {
    }
}

} // namespace

TListWindow::TListWindow(TListWindowSpec spec, QWidget *parent) : QDialog(parent), Spec(std::move(spec))
{
    setObjectName(Spec.ClassName);
    setWindowTitle(Spec.Caption);
    Rows = new TClientDataSet(this);
    Row = new TClientDataSet(this);
    FCount = new TClientDataSet(this);
    // All three share the connection and the ordinary provider; reads that should go through the
    // read-only provider switch to it for their own duration.
    for (TClientDataSet *ds : {Rows, Row, FCount}) {
        ds->setConnection(DM->SQLConnection1);
        ds->SetProviderName(QStringLiteral("DataSetProvider1"));
    }
    Model = new TSortMarkedModel(Rows, this);
    Model->setReadOnly(true);
    Timer1 = new QTimer(this);
    // Single shot: FormShow starts it once, so the first page is read from the event loop 100 ms
    // later and not inside the show event.
    Timer1->setSingleShot(true);
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &TListWindow::Timer1Timer);
    GridTimer = new QTimer(this);
    // Each row change starts it again, so running quickly through ten rows refreshes the details
    // once, 100 ms after the last of them.
    GridTimer->setSingleShot(true);
    GridTimer->setInterval(100);
    FCountTimer = new QTimer(this);
    // Repeats every 20 ms until countArrived finds the count and stops it.
    FCountTimer->setInterval(20);
    connect(FCountTimer, &QTimer::timeout, this, &TListWindow::countArrived);
    connect(GridTimer, &QTimer::timeout, this, &TListWindow::GridTimerTimer);
    // Needs the model made above, for the grid. loadColumns has to follow, because it fills combo
    // boxes that are created here.
    buildControls();
    loadColumns();
}

TListWindow::~TListWindow() = default;

void TListWindow::buildControls()
{
    auto *top = new QVBoxLayout(this);
    auto *split = new QSplitter(this);
    Splitter1 = split;
    top->addWidget(split);
    auto *left = new QWidget(split);
    auto *lv = new QVBoxLayout(left);

    PageControl2 = new QTabWidget(left);
    PageControl2->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    lv->addWidget(PageControl2);
    // Connected before there are any tabs, and adding the first one already emits the signal with
    // index 0. FindCB must therefore exist before createSearchTab adds its page.
    connect(PageControl2, &QTabWidget::currentChanged, this, [this](int index) {
        fitTabsToCurrent(PageControl2);
        if (index == 0) // the Search tab: ready for the text
            FindCB->setFocus();
    });
    createSearchTab();
    createAdvancedSearchTab();
    createReplaceTab();
    createQuickEditTabs();
    createGridBar(left, lv);
    createGrid(left, lv);
    createPagingPanel(left, lv);
    // Comes after createGrid, as it installs the event filter on DBGrid1.
    createRecordPane(split);
}

// The Search tab: the text and its column, the date filter, the barcode group.
void TListWindow::createSearchTab()
{
    auto *search = new QWidget;
    // Rows: the text and its column, the date filter, the barcode, the buttons.
    auto *sv = new QVBoxLayout(search);
    auto *sg = new QGridLayout;
    sv->addLayout(sg);
    FindCB = new QComboBox(search);
    FindCB->setEditable(true);
    FieldFindCB = new QComboBox(search);
    RadioGroup3 = new QComboBox(search);
    // The order is the DateOp number that Inputs passes on: "Equal To" is index 2 and so DateOp 2.
    RadioGroup3->addItems({QStringLiteral("ALL"), QStringLiteral("Less Than"), QStringLiteral("Equal To"),
                           QStringLiteral("Greater Than")});
    RadioGroup3->setVisible(!Spec.DateColumn.isEmpty());
    RadioGroup3->setToolTip(Spec.DateCaption);
    // Made in every window and merely hidden without a date column, since Inputs reads its date in
    // any case.
    DatePicker1 = new QDateEdit(search);
    DatePicker1->setCalendarPopup(true);
    DatePicker1->setVisible(!Spec.DateColumn.isEmpty());
    // The barcode group, framed and captioned so that its own Search and Clear
    // read apart from the tab's: the box, "Use timer", Search and Clear in one row.
    BarcodeGroup = new QGroupBox(QStringLiteral("Barcode Search"), search);
    BarcodeSearchEd = new QLineEdit(BarcodeGroup);
    BarcodeSearchEd->setPlaceholderText(QStringLiteral("Barcode"));
    ScannerModeCB = new QCheckBox(QStringLiteral("Use timer"), BarcodeGroup);
    ScannerModeCB->setChecked(true);
    {
        auto *bl = new QHBoxLayout(BarcodeGroup);
        bl->addWidget(BarcodeSearchEd, 1);
        bl->addWidget(ScannerModeCB);
        BitBtn51 = NewButton(QStringLiteral("Search"), {BarcodeGroup, bl});
        BitBtn51->setToolTip(QStringLiteral("Display Items using Barcode"));
        BitBtn52 = NewButton(QStringLiteral("Clear"), {BarcodeGroup, bl});
        BitBtn52->setToolTip(QStringLiteral("Clear the barcode and the search"));
    }
    BarcodeGroup->setVisible(!Spec.BarcodeColumn.isEmpty());
    // Starting a running timer begins its 500 ms anew, so the search runs once, half a second
    // after the last start.
    BCTimer = new QTimer(this);
    BCTimer->setSingleShot(true);
    BCTimer->setInterval(500);
    FindCB->setMinimumContentsLength(12);
    FieldFindCB->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    sg->addWidget(new QLabel(QStringLiteral("Find :"), search), 0, 0);
    sg->addWidget(FindCB, 0, 1, 1, 2);
    sg->addWidget(new QLabel(QStringLiteral("In :"), search), 1, 0);
    sg->addWidget(FieldFindCB, 1, 1, 1, 2);
    if (!Spec.DateColumn.isEmpty()) {
        sg->addWidget(
            new QLabel(Spec.DateCaption.isEmpty() ? QStringLiteral("Date :") : Spec.DateCaption, search), 2,
            0);
        sg->addWidget(RadioGroup3, 2, 1);
        sg->addWidget(DatePicker1, 2, 2);
    }
    sg->addWidget(BarcodeGroup, 3, 0, 1, 3);
    sg->setColumnStretch(2, 1);
    auto *sl = new QHBoxLayout;
    sv->addLayout(sl);
    sl->addStretch(1);
    FindBtn = NewButton(QStringLiteral("Search"), {search, sl});
    BitBtn13 = NewButton(QStringLiteral("Clear"), {search, sl});
    sv->addStretch(1);
    PageControl2->addTab(search, QStringLiteral("Search"));
    connect(FindBtn, &QPushButton::clicked, this, &TListWindow::FindBtnClick);
    connect(BitBtn13, &QPushButton::clicked, this, &TListWindow::BitBtn13Click);
    connect(BarcodeSearchEd, &QLineEdit::textChanged, this, &TListWindow::BarcodeSearchEdChange);
    // Enter waits for the timer as a scanner's last character does, ticked or not.
    connect(BarcodeSearchEd, &QLineEdit::returnPressed, this, [this] {
        // An empty box starts nothing, so a stray Enter leaves the list as it is.
        if (!BarcodeSearchEd->text().isEmpty())
            BCTimer->start();
    });
    connect(BCTimer, &QTimer::timeout, this, &TListWindow::BCTimerTimer);
    // The button runs the timer's own slot, without the wait.
    connect(BitBtn51, &QPushButton::clicked, this, &TListWindow::BCTimerTimer);
    connect(BitBtn52, &QPushButton::clicked, this, &TListWindow::BitBtn13Click);
}

// The Advanced Search tab: condition pieces, the memo and the saved searches.
void TListWindow::createAdvancedSearchTab()
{
    auto *adv = new QWidget;
    auto *al = new QVBoxLayout(adv);
    auto *row1 = new QHBoxLayout;
    al->addLayout(row1);
    SearchFld1CB = new QComboBox(adv);
    OpCB = new QComboBox(adv);
    // The index of an entry is the op number ConditionPiece takes, from 0 for "Contains" to 6 for
    // "Is Not Empty". Inserting or moving an entry would shift the meaning of the others.
    OpCB->addItems({QStringLiteral("Contains"), QStringLiteral("Is Less Than"), QStringLiteral("Is Equal To"),
                    QStringLiteral("Is Not Equal To"), QStringLiteral("Is Greater Than"),
                    QStringLiteral("Is Empty"), QStringLiteral("Is Not Empty")});
    SearchText1Ed = new QLineEdit(adv);
    // Shares the row with the text box as the second way to give a value and starts hidden.
    FilterDateDP = new QDateEdit(adv);
    FilterDateDP->setCalendarPopup(true);
    FilterDateDP->hide();
    // Radio buttons with one parent exclude each other. These two are the only ones on this page,
    // so they form their group without a button group object.
    AndRG = new QRadioButton(QStringLiteral("AND"), adv);
    AndRG->setChecked(true);
    OrRG = new QRadioButton(QStringLiteral("OR"), adv);
    // Takes the common base of both box layouts, so one helper serves the rows and the page's own
    // column.
    const auto label = [adv](const char *text, QBoxLayout *into) {
        into->addWidget(new QLabel(QLatin1String(text), adv));
    };
    label("Field :", row1);
    row1->addWidget(SearchFld1CB, 2);
    label("Condition :", row1);
    row1->addWidget(OpCB, 1);
    label("Value :", row1);
    row1->addWidget(SearchText1Ed, 2);
    row1->addWidget(FilterDateDP, 2);
    row1->addWidget(AndRG);
    row1->addWidget(OrRG);
    IncludeBtn = NewButton(QStringLiteral("Include =>"), {adv, row1});
    label("Search Conditions :", al);
    FilterSQLMemo = new QPlainTextEdit(adv);
    al->addWidget(FilterSQLMemo);
    auto *row2 = new QHBoxLayout;
    al->addLayout(row2);
    ApplyBtn = NewButton(QStringLiteral("Search"), {adv, row2});
    ApplyBtn->setToolTip(QStringLiteral("Display items using Search Conditions"));
    FClearBtn = NewButton(QStringLiteral("Clear"), {adv, row2});
    FClearBtn->setToolTip(QStringLiteral("Clear the Search, display all items"));
    label("Load Search :", row2);
    LoadFilterCB = new QComboBox(adv);
    row2->addWidget(LoadFilterCB, 1);
    FSaveBtn = NewButton(QStringLiteral("Save"), {adv, row2});
    FSaveBtn->setToolTip(QStringLiteral("Save Advanced Search"));
    FOrganizeBtn = NewButton(QStringLiteral("Organize"), {adv, row2});
    FOrganizeBtn->setToolTip(QStringLiteral("Organize predefined Searches/Filters"));
    PageControl2->addTab(adv, QStringLiteral("Advanced Search"));
    // Uses activated, which only a user's choice emits. Clearing and filling the combo boxes in
    // loadColumns therefore does not run these slots.
    connect(SearchFld1CB, &QComboBox::activated, this, &TListWindow::SearchFld1CBClick);
    connect(IncludeBtn, &QPushButton::clicked, this, &TListWindow::IncludeBtnClick);
    connect(ApplyBtn, &QPushButton::clicked, this, &TListWindow::ApplyBtnClick);
    connect(FClearBtn, &QPushButton::clicked, this, &TListWindow::FClearBtnClick);
    connect(FSaveBtn, &QPushButton::clicked, this, &TListWindow::FSaveBtnClick);
    connect(FOrganizeBtn, &QPushButton::clicked, this, &TListWindow::FOrganizeBtnClick);
    connect(LoadFilterCB, &QComboBox::activated, this, &TListWindow::LoadFilterCBClick);
}

// The Replace tab, shown when the window allows it.
void TListWindow::createReplaceTab()
{
    auto *rep = new QWidget;
    // Two rows, so that the page fits the window on a small screen: what is
    // replaced, then with what, from where, and the buttons.
    auto *rv = new QVBoxLayout(rep);
    auto *rt = new QHBoxLayout;
    auto *rl = new QHBoxLayout;
    rv->addLayout(rt);
    rv->addLayout(rl);
    rv->addStretch(1);
    RepFieldCB = new QComboBox(rep);
    ReplaceModeCB = new QComboBox(rep);
    ReplaceModeCB->addItems(
        {QStringLiteral("Entire Field Contents"), QStringLiteral("Substring Only"),
         QStringLiteral("Auto-Increment"), QStringLiteral("Auto-Decrement"),
         QStringLiteral("Insert In Front"), QStringLiteral("Append To End"),
         QStringLiteral("Remove File Path"), QStringLiteral("Field With Another Field"),
         QStringLiteral("1st Letter To Upper Case"), QStringLiteral("All Letters To UPPER CASE"),
         QStringLiteral("All Letters To lower case"), QStringLiteral("Change Name Format")});
    // Adding entries to an empty combo box selects the first one; -1 afterwards leaves the mode
    // unchosen until the user picks one.
    ReplaceModeCB->setCurrentIndex(-1);
    RLabel5 = new QLabel(QStringLiteral("Replace With:"), rep);
    // The text box, the date picker, the field list and the name formats are four ways to give the
    // new value. They stand side by side in one row and only the text box starts visible.
    RepWithEd = new QLineEdit(rep);
    RepWithDP = new TMyDatePicker(rep);
    RepWithDP->SetStartBlank(true);
    RepWithDP->Loaded();
    RepWithDP->hide();
    RepWithCB = new QComboBox(rep);
    RepWithCB->hide();
    RepWithNameCB = new QComboBox(rep);
    RepWithNameCB->addItems({QStringLiteral("John Smith"), QStringLiteral("Smith, John")});
    RepWithNameCB->hide();
    RLabel18 = new QLabel(QStringLiteral("Substring To Replace :"), rep);
    RLabel18->hide();
    RepSubstringEd = new QLineEdit(rep);
    RepSubstringEd->hide();
    FirstRecRB = new QRadioButton(QStringLiteral("First Record"), rep);
    FirstRecRB->setChecked(true);
    CurrentRecRB = new QRadioButton(QStringLiteral("Current Record"), rep);
    Label19 = new QLabel(QStringLiteral("Record # :"), rep);
    Label19->hide();
    ReplaceLB1 = new QLabel(rep);
    rt->addWidget(new QLabel(QStringLiteral("Replace Field :"), rep));
    rt->addWidget(RepFieldCB);
    rt->addWidget(new QLabel(QStringLiteral("Replace Mode:"), rep));
    for (QWidget *w : std::initializer_list<QWidget *>{ReplaceModeCB, RLabel18, RepSubstringEd})
        rt->addWidget(w);
    rt->addStretch(1);
    for (QWidget *w :
         std::initializer_list<QWidget *>{RLabel5, RepWithEd, RepWithDP, RepWithCB, RepWithNameCB, FirstRecRB,
                                          CurrentRecRB, Label19, ReplaceLB1})
        rl->addWidget(w);
    RepBtn = NewButton(QStringLiteral("Replace"), {rep, rl});
    StopRBtn = NewButton(QStringLiteral("Stop"), {rep, rl});
    // Nothing runs yet, so there is nothing to stop.
    StopRBtn->setEnabled(false);
    RepBtn->setToolTip(QStringLiteral("Execute Replace function - be cautious"));
    RepClearBtn = NewButton(QStringLiteral("Clear"), {rep, rl});
    RepClearBtn->setToolTip(QStringLiteral("Clear Replace options - cancel Replace function"));
    connect(RepClearBtn, &QPushButton::clicked, this, &TListWindow::RepClearBtnClick);
    connect(RepFieldCB, &QComboBox::activated, this, &TListWindow::RepFieldCBClick);
    connect(ReplaceModeCB, &QComboBox::activated, this, &TListWindow::ReplaceModeCBClick);
    connect(RepWithCB, &QComboBox::activated, this, &TListWindow::RepWithCBClick);
    // A window without Replace still gets the page's controls, hidden under the window itself.
    // loadColumns fills RepFieldCB and RepWithCB whether or not the tab is shown, and the new
    // parent also sees to their deletion.
    if (Spec.Replace)
        PageControl2->addTab(rep, QStringLiteral("Replace"));
    else
        rep->setParent(this), rep->hide();
    connect(RepBtn, &QPushButton::clicked, this, &TListWindow::RepBtnClick);
    connect(StopRBtn, &QPushButton::clicked, this, &TListWindow::StopRBtnClick);
}

// The Quick Edit and Quick Add tabs, shown when the window allows them.
void TListWindow::createQuickEditTabs()
{
    QuickEditBox = new QScrollArea;
    QuickAddBox = new QScrollArea;
    QuickEdit = new TDbEditGrid(this);
    QuickAdd = new TDbEditGrid(this);
    // The boxes are created without a parent: either the tab widget or, for a tab not allowed, the
    // window takes them over, so both pointers are valid in every window.
    if (Spec.QuickEdit)
        PageControl2->addTab(QuickEditBox, QStringLiteral("Quick Edit"));
    else
        QuickEditBox->setParent(this), QuickEditBox->hide();
    if (Spec.QuickAdd)
        PageControl2->addTab(QuickAddBox, QStringLiteral("Quick Add"));
    else
        QuickAddBox->setParent(this), QuickAddBox->hide();
}

// Above the grid: the view, the sort options, the counter and the navigator.
void TListWindow::createGridBar(QWidget *left, QVBoxLayout *lv)
{
    auto *bar = new QHBoxLayout;
    GridBar = bar;
    lv->addLayout(bar);
    View1CB = new QComboBox(left);
    bar->addWidget(new QLabel(QStringLiteral("View :"), left));
    bar->addWidget(View1CB);
    BitBtn28 = NewButton(QStringLiteral("Clear"), {left, bar});
    BitBtn28->setToolTip(QStringLiteral("Clear the View, display all items"));
    // The view's Clear runs the same slot as the Clear of the Advanced Search tab.
    connect(BitBtn28, &QPushButton::clicked, this, &TListWindow::FClearBtnClick);
    SortOptBitBtn = NewButton(QStringLiteral("Sort"), {left, bar});
    SortOptBitBtn->setToolTip(QStringLiteral("Default Sort Options"));
    RecNoLabel = new QLabel(QStringLiteral("0/0"), left);
    bar->addWidget(RecNoLabel);
    bar->addStretch(1); // the buttons keep their size in a wide window
    DBNavigator1 = new QWidget(left);
    auto *nl = new QHBoxLayout(DBNavigator1);
    nl->setContentsMargins(0, 0, 0, 0);
    const char *navText[] = {"|<", "<<", ">>", ">|"};
    const char *navHint[] = {"First Record", "Previous Page", "Next Page", "Last Record"};
    // NavigatorClick receives 0 for the first record, 1 and 2 for the previous and next page and 3
    // for the last record. The index is captured by value, as the loop variable is gone when a
    // button is clicked.
    for (int i = 0; i < 4; ++i) {
        auto *b = new QToolButton(DBNavigator1);
        b->setText(QLatin1String(navText[i]));
        b->setToolTip(QLatin1String(navHint[i]));
        nl->addWidget(b);
        connect(b, &QToolButton::clicked, this, [this, i] { NavigatorClick(i); });
    }
    bar->addWidget(DBNavigator1);
    connect(View1CB, &QComboBox::activated, this, &TListWindow::View1CBClick);
    connect(SortOptBitBtn, &QPushButton::clicked, this, &TListWindow::SortOptBitBtnClick);
}

// The letter tabs and the grid.
void TListWindow::createGrid(QWidget *left, QVBoxLayout *lv)
{
    LTPanelH = new QWidget(left);
    lv->addWidget(LTPanelH);
    auto *gridRow = new QHBoxLayout;
    lv->addLayout(gridRow, 1); // the grid takes the height the tabs do not need
    DBGrid1 = new QTableView(left);
    DBGrid1->setVerticalHeader(new TRowNumberHeader(DBGrid1));
    // The view makes its selection model here, so the connection to selectionModel() further down
    // has to come after this line.
    DBGrid1->setModel(Model);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(Spec.MultiSelect ? QAbstractItemView::ExtendedSelection
                                               : QAbstractItemView::SingleSelection);
    DBGrid1->horizontalHeader()->setSectionsMovable(true);
    DBGrid1->horizontalHeader()->setSectionsClickable(true);
    // Bold titles mark the sort, not the selected row's columns.
    DBGrid1->horizontalHeader()->setHighlightSections(false);
    gridRow->addWidget(DBGrid1);
    DBGrid1->setToolTip(QStringLiteral("Right-click on the grid to display Popup Menu"));
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    DBGrid1->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    GridMenu = new QMenu(this);
    // A table view reports the position in its viewport's coordinates and the header in its own.
    // Both are mapped to DBGrid1, so GridMenuPopup works with one system.
    connect(DBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { GridMenuPopup(DBGrid1->viewport()->mapTo(DBGrid1, p)); });
    connect(DBGrid1->horizontalHeader(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { GridMenuPopup(DBGrid1->horizontalHeader()->mapTo(DBGrid1, p)); });
    LTPanel = new QWidget(left);
    gridRow->addWidget(LTPanel);
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this, &TListWindow::DBGrid1TitleClick);
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionMoved, this,
            [this] { SaveGridLayout1Click(); });
    // Moving the current row asks for its details through the timer. While a page loads, the row
    // jumps to the last row and back, and a running Replace moves it too; neither should start a
    // refresh.
    connect(Model, &TDataSetModel::currentRowChanged, this, [this] {
        if (!FInDisplayPage && !FReplacing)
            GridTimer->start();
    });
    // Carries the grid's selection to the data set, whose records count from 1 while grid rows
    // count from 0. The comparison with RecNo stops the echo when the data set moved first: grid
    // row 4 with RecNo 5 needs nothing.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &cur) {
                if (cur.isValid() && !FInDisplayPage && Rows->Active() && cur.row() + 1 != Rows->RecNo())
                    Rows->SetRecNo(cur.row() + 1);
            });
    LCB = new QCheckBox(LTPanel);
    LCBh = new QCheckBox(LTPanelH);
    LCB->setChecked(true);
    LCBh->setChecked(true);
    {
        new QVBoxLayout(LTPanel);
        new QHBoxLayout(LTPanelH);
        LTPanel->layout()->addWidget(LCB);
        LTPanelH->layout()->addWidget(LCBh);
        // Only "0", "A" and "9" are made here, once for each panel. CreateLetterTabs gets them
        // with the panels and a click handler for the tabs it makes.
        auto *lt0 = new QToolButton(LTPanel), *hlt0 = new QToolButton(LTPanelH);
        auto *lta = new QToolButton(LTPanel), *hlta = new QToolButton(LTPanelH);
        auto *lt9 = new QToolButton(LTPanel), *hlt9 = new QToolButton(LTPanelH);
        lt0->setText(QStringLiteral("0"));
        hlt0->setText(QStringLiteral("0"));
        lt9->setText(QStringLiteral("9"));
        hlt9->setText(QStringLiteral("9"));
        lta->setText(QStringLiteral("A"));
        hlta->setText(QStringLiteral("A"));
        hlta->setObjectName(QStringLiteral("HLTA"));
        hlt0->setObjectName(QStringLiteral("HLT0"));
        hlt9->setObjectName(QStringLiteral("HLT9"));
        CreateLetterTabs(lt0, hlt0, lta, hlta, lt9, hlt9, LTPanel, LTPanelH,
                         [this](QToolButton *b) { LTAxClick(b); });
        for (QToolButton *b : {lt0, hlt0, lta, hlta, lt9, hlt9})
            connect(b, &QToolButton::clicked, this, [this, b] { LTAxClick(b); });
        // "0", "A" to "Z", then "9".
        const auto rank = [](const QToolButton *b) {
            // Letters rank by their character code, 65 for "A" to 90 for "Z", so 0 and 99 put the
            // digits at the two ends. A tab needs a text, as its first character is read.
            return b->text() == QLatin1String("0")   ? 0
                   : b->text() == QLatin1String("9") ? 99
                                                     : b->text().at(0).unicode();
        };
        for (QWidget *panel : {LTPanel, LTPanelH}) {
            // The search collects the tool buttons only, so the check box already in the layout
            // stays ahead of the tabs. Tabs come back in the order they were made, which is why
            // they are sorted before being added.
            QList<QToolButton *> tabs = panel->findChildren<QToolButton *>();
            std::stable_sort(tabs.begin(), tabs.end(),
                             [&](const QToolButton *a, const QToolButton *b) { return rank(a) < rank(b); });
            for (QToolButton *b : tabs)
                panel->layout()->addWidget(b);
        }
        // Narrow tabs, so that a row of 28 fits beside the grid.
        const int tabWidth = fontMetrics().horizontalAdvance(QLatin1Char('W')) + 6;
        for (QWidget *panel : {LTPanel, LTPanelH}) {
            panel->layout()->setSpacing(0);
            panel->layout()->setContentsMargins(0, 0, 0, 0);
            for (QToolButton *b : panel->findChildren<QToolButton *>()) {
                b->setAutoRaise(true);
                b->setFixedWidth(tabWidth);
            }
        }
    }
    // The vertical panel starts hidden and the horizontal one follows the spec, until FormShow
    // applies the stored location through LTMNoneClick.
    LTPanel->hide();
    LTPanelH->setVisible(Spec.LetterTabs);
}

// The paging panel and the status line below the grid.
void TListWindow::createPagingPanel(QWidget *left, QVBoxLayout *lv)
{
    PgPanel = new QWidget(left);
    auto *pl = new QHBoxLayout(PgPanel);
    RowsLabel = new QLabel(PgPanel);
    pl->addWidget(RowsLabel);
    BitBtn2 = NewButton(QStringLiteral("PgUp"), {PgPanel, pl});
    BitBtn3 = NewButton(QStringLiteral("PgDn"), {PgPanel, pl});
    GotoPageEd = new QLineEdit(PgPanel);
    GotoPageEd->setInputMask(QString());
    GotoPageEd->setToolTip(QStringLiteral("Enter Page Number"));
    pl->addWidget(GotoPageEd);
    GotoPgBtn = NewButton(QStringLiteral("GoTo Page ->"), {PgPanel, pl});
    lv->addWidget(PgPanel);
    connect(BitBtn2, &QPushButton::clicked, this, &TListWindow::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TListWindow::BitBtn3Click);
    connect(GotoPgBtn, &QPushButton::clicked, this, &TListWindow::GotoPgBtnClick);
    StatusLabel = new QLabel(left);
    lv->addWidget(StatusLabel);
}

// Record view and hand-offs, right of the grid.
void TListWindow::createRecordPane(QSplitter *split)
{
    auto *right = new QWidget(split);
    Panel1 = right;
    auto *vv = new QVBoxLayout(right);
    ViewTemplateCB = new QComboBox(right);
    vv->addWidget(ViewTemplateCB);
    WebBrowser1 = new QTextBrowser(right);
    vv->addWidget(WebBrowser1);
    UnicodeWebBrowser = new TUnicodeWebBrowser(WebBrowser1);
    // One list below the other, so that the pane can be as narrow as the settings ask.
    auto *lists = new QGridLayout;
    vv->addLayout(lists);
    ReportCB = new QComboBox(right);
    LabelsCB = new QComboBox(right);
    // A long report or template name would otherwise set the minimum width of the pane. Now eight
    // characters do, and longer names are cut in the closed box.
    for (QComboBox *cb : {ViewTemplateCB, ReportCB, LabelsCB}) {
        cb->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        cb->setMinimumContentsLength(8);
    }
    lists->addWidget(new QLabel(QStringLiteral("Report :"), right), 0, 0);
    lists->addWidget(ReportCB, 0, 1);
    lists->addWidget(new QLabel(QStringLiteral("Labels :"), right), 1, 0);
    lists->addWidget(LabelsCB, 1, 1);
    lists->setColumnStretch(1, 1);
    // With factors 1 and 0 the grid's side takes the width a larger window brings, and the record
    // pane keeps its own.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    split->setChildrenCollapsible(false);
    auto *hl = new QHBoxLayout;
    vv->addLayout(hl);
    BitBtn16 = NewButton(QStringLiteral("Export Displayed Items"), {right, hl});
    auto *rec = new QHBoxLayout;
    vv->addLayout(rec);
    BitBtn6 = NewButton(QStringLiteral("<"), {right, rec});
    BitBtn6->setToolTip(QStringLiteral("Previous Record"));
    BitBtn8 = NewButton(QStringLiteral(">"), {right, rec});
    BitBtn8->setToolTip(QStringLiteral("Next Record"));
    rec->addStretch();
    auto *closeRow = new QHBoxLayout;
    vv->addLayout(closeRow);
    BitBtn12 = NewButton(QStringLiteral("Web Help"), {right, closeRow});
    closeRow->addStretch();
    BitBtn1 = NewButton(QStringLiteral("Close"), {right, closeRow});
    connect(BitBtn6, &QPushButton::clicked, this, &TListWindow::BitBtn6Click);
    connect(BitBtn8, &QPushButton::clicked, this, &TListWindow::BitBtn8Click);
    connect(BitBtn12, &QPushButton::clicked, this, &TListWindow::BitBtn12Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TListWindow::BitBtn1Click);
    // Lets eventFilter see the mouse leave the grid.
    DBGrid1->installEventFilter(this);
    connect(ViewTemplateCB, &QComboBox::activated, this, &TListWindow::ShowItemView);
    connect(ReportCB, &QComboBox::activated, this, &TListWindow::ReportCBClick);
    connect(LabelsCB, &QComboBox::activated, this, &TListWindow::LabelsCBClick);
    connect(BitBtn16, &QPushButton::clicked, this, &TListWindow::BitBtn16Click);
}

// The record pane as wide as the settings' view panel width (100 or more),
// keeping its right edge; the grid takes the rest.
void TListWindow::fitRecordPane()
{
    // The splitter has to hold exactly its two panes, as the sizes are used by position: 0 is the
    // grid's side and 1 the record pane.
    const QList<int> sizes = Splitter1->sizes();
    if (DM->BrowserWidth < 100 || sizes.size() != 2)
        return;
    // With a setting of 400, a smaller minimum width and sizes of 900 and 300, the total of 1200
    // is split into 800 and 400. A setting below the pane's minimum is raised to it, and the
    // grid's side is asked for at least 1, also when the window is narrower than the pane.
    const int width = qMax(DM->BrowserWidth, Panel1->minimumSizeHint().width());
    const int total = sizes.at(0) + sizes.at(1);
    Splitter1->setSizes({qMax(1, total - width), width});
}

// Column names and kinds of the window's tables, from the tables themselves.
void TListWindow::loadColumns()
{
    // Runs in the constructor and again from Reconfigure, so the sources and combo boxes are
    // cleared before they are filled. GridFields is only added to: a caller that changes the spec
    // has to empty it first.
    Builder.FromPart = Spec.FromPart;
    Builder.KeyColumn = Spec.KeyColumn;
    Builder.TitleColumn = Spec.TitleColumn;
    Builder.BarcodeColumn = Spec.BarcodeColumn;
    Builder.DateColumn = Spec.DateColumn;
    Builder.DefaultOrderBy = Spec.DefaultOrderBy;
    Builder.GroupByPart = Spec.GroupByPart;
    // Names of sums and counts matter only in a grouped list, whose conditions filter the groups.
    Builder.Aggregates =
        Spec.GroupByPart.isEmpty() ? QStringList() : TListQueryBuilder::AggregateNames(Spec.ColumnPart);
    Builder.Sources.clear();
    for (const auto &t : Spec.Tables) {
        TColumnSource src;
        src.Table = t.first;
        src.Alias = t.second;
        try {
            // FIRST 0 returns no rows but still describes the fields, which is all that is needed
            // here.
            DM->ExecQueryReadOnly(FCount, QStringLiteral("SELECT FIRST 0 * FROM ") + t.first);
            for (int i = 0; i < FCount->FieldCount(); ++i) {
                // Columns and Kinds grow in step, because a kind is found by the position of its
                // column. A table that cannot be read keeps both empty; its columns are then
                // unknown to the builder, and the other tables still load.
                src.Columns << FCount->Fields(i)->FieldName().toUpper();
                src.Kinds << kindOfField(FCount->Fields(i));
            }
        } catch (const std::exception &) {
        }
        // Found by the table's alias, not its name. It is set before LoadIndexes runs, which keeps
        // it only when the triggers that maintain it are active.
        src.OrphanTable = Spec.OrphanTables.value(t.second);
        LoadIndexes(src, FCount);
        Builder.Sources << src;
    }
    FCount->Close();
    // Keeps the order of the lists and takes a column once, even if two lists name it. An entry
    // for which ListedColumn gives nothing is left out.
    for (const QString &listed : readColumnLists())
        if (const QString c = ListedColumn(Builder, listed); !c.isEmpty() && !GridFields.contains(c))
            GridFields << c;
    // Needs both the sources, to qualify the names, and the finished GridFields.
    applySelectPart();
    QStringList names;
    // A name that several tables share is offered once, at the place of the first table that has
    // it.
    for (const TColumnSource &s : Builder.Sources)
        for (int i = 0; i < s.Columns.size(); ++i)
            if (!names.contains(s.Columns.at(i)))
                names << s.Columns.at(i);
    FieldFindCB->clear();
    FieldFindCB->addItems(Builder.FieldChoices(Spec.FindColumns, Spec.FindColumnsAll));
    SearchFld1CB->clear();
    // Aggregates are offered for conditions but not in the Replace lists below, as no table column
    // stands behind them.
    SearchFld1CB->addItems(names + Builder.Aggregates);
    RepFieldCB->clear();
    // The key and the columns the spec refuses cannot be replaced. The list of source fields below
    // leaves out only the key, since reading a refused column changes nothing in it.
    for (const QString &n : names)
        if (n != Spec.KeyColumn.toUpper() && !Spec.ReplaceRefused.contains(n, Qt::CaseInsensitive))
            RepFieldCB->addItem(n);
    RepFieldCB->setCurrentIndex(-1);
    RepWithCB->clear();
    for (const QString &n : names)
        if (n != Spec.KeyColumn.toUpper())
            RepWithCB->addItem(n);
    RepWithCB->setCurrentIndex(-1);
}

void TListWindow::applySelectPart()
{
    // Without chosen columns the spec's own column part is used whole, including any aggregates in
    // it.
    if (GridFields.isEmpty()) {
        Builder.SelectPart = Spec.ColumnPart;
        return;
    }
    // The key always comes first, whatever the user chose, because record reads, the replace lists
    // and the order of a page rely on finding it in the row.
    QStringList cols{Builder.Qualified(Spec.KeyColumn)};
    QStringList names{Spec.KeyColumn.toUpper()};
    // Adds the fixed columns, then the user's, each once without regard to case and only when a
    // table has it. With the key ID, the fixed column NAME and the choices "id", "NAME" and
    // "PRICE", the list becomes ID, NAME, PRICE, each qualified by its alias.
    for (const QString &c : Spec.FixedColumns + GridFields)
        if (!names.contains(c.toUpper()) && Builder.HasColumn(c)) {
            names << c.toUpper();
            cols << Builder.Qualified(c);
        }
    Builder.SelectPart = QStringLiteral("SELECT ") + cols.join(QStringLiteral(", ")) + QLatin1Char(' ');
}

QString TListWindow::StateFile(const QString &ext) const
{
    // The parts are joined without a separator, so the folder has to end with one. The layout key
    // keeps the files of different windows apart.
    return DM->LibraryDataFolder() + Spec.LayoutKey + ext;
}

QString TListWindow::ColumnListPath() const
{
    return Spec.ColumnListFile.isEmpty() ? StateFile(QStringLiteral(".cols"))
                                         : DM->LibraryDataFolder() + Spec.ColumnListFile;
}

QStringList TListWindow::readColumnLists() const
{
    // One plain list for the whole window. An empty or missing file gives the default columns
    // here, without the distinction made below for several lists.
    if (Spec.ColumnLists.isEmpty()) {
        QStringList listed = readLines(ColumnListPath());
        return listed.isEmpty() ? Spec.DefaultGridFields : listed;
    }
    QStringList out;
    for (const auto &l : Spec.ColumnLists) {
        const QString path = DM->LibraryDataFolder() + l.File;
        QStringList listed;
        // Takes over a list kept under an earlier file name. Reading it also removes it, so this
        // const method changes the disk; from then on its lines live in GridFields until
        // writeColumnLists stores them under the present name. If the present file exists too, its
        // lines win.
        if (!l.OlderFile.isEmpty() && QFileInfo::exists(DM->LibraryDataFolder() + l.OlderFile)) {
            listed = readLines(DM->LibraryDataFolder() + l.OlderFile);
            QFile::remove(DM->LibraryDataFolder() + l.OlderFile);
        }
        const bool exists = QFileInfo::exists(path);
        if (exists)
            listed = readLines(path);
        // An existing empty file means that the user chose no columns of this table, and it stays
        // empty unless EmptyGivesDefaults is set. A missing file with nothing taken over always
        // gives the defaults.
        if (listed.isEmpty() && (l.EmptyGivesDefaults || !exists))
            listed = l.Defaults;
        out += listed;
    }
    return out;
}

void TListWindow::writeColumnLists() const
{
    if (Spec.ColumnLists.isEmpty()) {
        writeLines(ColumnListPath(), GridFields);
        return;
    }
    // A column goes to the first list whose table has it.
    QList<QStringList> lists(Spec.ColumnLists.size());
    for (const QString &c : GridFields)
        for (int i = 0; i < Spec.ColumnLists.size(); ++i) {
            // Table names are matched without regard to case, while src->Columns is upper case and
            // needs the name converted.
            const auto src =
                std::find_if(Builder.Sources.cbegin(), Builder.Sources.cend(), [&](const auto &s) {
                    return s.Table.compare(Spec.ColumnLists.at(i).Table, Qt::CaseInsensitive) == 0;
                });
            if (src != Builder.Sources.cend() && src->Columns.contains(c.toUpper())) {
                lists[i] << c;
                // Stops at the first match, so a column found in two tables is written to one list
                // only and read back once. A column of none of the listed tables is not written.
                break;
            }
        }
    // Lists without columns are written as well: an empty file tells readColumnLists that the user
    // emptied the list, where a missing one would bring back the defaults.
    for (int i = 0; i < Spec.ColumnLists.size(); ++i)
        writeLines(DM->LibraryDataFolder() + Spec.ColumnLists.at(i).File, lists.at(i));
}

QString TListWindow::PlacementPath() const
{
    return TablePlacementPath(Spec.PlacementFile.isEmpty() ? Spec.LayoutKey + QStringLiteral(".wnd")
                                                           : Spec.PlacementFile);
}

TSearchInputs TListWindow::Inputs() const
{
    TSearchInputs in;
    in.FindText = FindCB->currentText();
    in.FindColumn = FieldFindCB->currentText();
    // A window without a date column gets 0, "all", whatever the hidden combo box holds.
    in.DateOp = Spec.DateColumn.isEmpty() ? 0 : RadioGroup3->currentIndex();
    in.Date = DatePicker1->date();
    in.Memo = FilterSQLMemo->toPlainText();
    // A window may translate the text of the memo, but only when there is some. DisplayPage checks
    // the result with CheckConditionText, so what is checked is the text that goes into the
    // statement.
    if (Spec.MemoText && !in.Memo.trimmed().isEmpty())
        in.Memo = Spec.MemoText(in.Memo);
    in.Barcode = BarcodeSearchEd->text();
    // A scan finds its unit whatever else is chosen, the window's own search choices too.
    if (Spec.Conditions && in.Barcode.trimmed().isEmpty())
        in.Conditions = Spec.Conditions();
    return in;
}

// ---- show and close ----

void TListWindow::showEvent(QShowEvent *e)
{
    fitTabsToCurrent(PageControl2); // tabs the window added after the framework's own
    // Every show arms the saving again, so a window closed and reopened stores its state at the
    // next close as well. FormShow below still runs only the first time.
    FClosed = false;
    QDialog::showEvent(e);
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TListWindow::closeEvent(QCloseEvent *e)
{
    // QDialog's own close handling goes through reject() to done(), which calls FormClose again;
    // FClosed turns that second call into nothing.
    FormClose();
    QDialog::closeEvent(e);
}

void TListWindow::done(int r)
{
    FormClose(); // while still shown: the letter tabs' place is read from what is visible
    QDialog::done(r);
}

void TListWindow::FormShow()
{
    // A page size of 0 turns paging off throughout: no ROWS clause, no paging panel and no
    // separate count.
    Paging.Reset(Spec.Paging ? DM->PageSize : 0);
    RowsLabel->setText(QStringLiteral("Rows: %1").arg(Paging.PageSize));
    PgPanel->setVisible(Paging.PageSize > 0);
    Sort = TSortState();
    LoadDefaultSort();
    // Puts a stored default sort in force even when its file says ACTIVE=N. With no sort lines
    // there is nothing to force.
    if (Spec.DefaultSortForced)
        Sort.DefaultActive = !Sort.DefaultSort.isEmpty();
    FillSavedSearchLists();
    ViewTemplateCB->clear();
    ViewTemplateCB->addItem(QStringLiteral("DEFAULT"));
    QStringList views;
    DM->GetViewList(&views, Spec.ViewTable);
    ViewTemplateCB->addItems(views);
    const int v = ViewTemplateCB->findText(LoadViewTemplateChoice(Spec.ViewTable));
    // A remembered template that no longer exists is not found and gives -1, which becomes 0, the
    // DEFAULT entry.
    ViewTemplateCB->setCurrentIndex(qMax(0, v));
    LoadReportNames();
    if (Spec.Placement)
        LoadTablePlacement(PlacementPath(), this);
    // After the placement has been loaded, because the split divides the width the window has at
    // that moment.
    fitRecordPane();
    if (Spec.LetterTabs) {
        bool on = true;
        LoadLetterTabs(LTLocation, on, StateFile(QStringLiteral(".lt")));
        // One stored state sets the boxes of both panels, so it holds wherever the tabs are
        // placed.
        LCB->setChecked(on);
        LCBh->setChecked(on);
        LTMNoneClick(LTLocation);
    } else {
        LTMNoneClick(0);
    }
    Timer1->start();
}

void TListWindow::FormClose()
{
    // A window never shown has no state worth writing, and a second call during the same close
    // would write it again.
    if (!FShown || FClosed)
        return;
    FClosed = true;
    SaveDefaultSort();
    writeColumnLists();
    // Without columns, as after a page that could not be read, saving would replace the user's
    // layout with an empty one.
    if (Model->columnCount() > 0) // widths and order as the user left them
        SaveGridLayout(DBGrid1, Spec.LayoutKey);
    // The two boxes can differ while the window is open; the one on the visible panel is the one
    // the user sees, so it is stored.
    if (Spec.LetterTabs)
        SaveLetterTabs(LTLocation, LTPanel->isVisible() ? LCB->isChecked() : LCBh->isChecked(),
                       StateFile(QStringLiteral(".lt")));
    SaveViewTemplateChoice(Spec.ViewTable, ViewTemplateCB->currentText());
    if (Spec.Placement)
        SaveWindowPlacement(PlacementPath(), this);
}

void TListWindow::Timer1Timer()
{
    Timer1->stop();
    DisplayPage();
    // A window that names its default order keeps it until a sort is chosen.
    if (Spec.DefaultOrderBy.isEmpty() && Sort.TitleSortAtOpen(Spec.TitleSortUnlessDefaults)) {
        // The column's position is known only once the first page has opened. The page is not read
        // again: without a default order the builder sorts by title and then key, so this merely
        // records the order the rows already have.
        const int c = Model->columnOfField(Spec.TitleColumn);
        if (c >= 0) {
            Sort.TitleIndex = c;
            Sort.TitleColumn = Spec.TitleColumn.toUpper();
        }
    }
    // DisplayPage marked the titles before the title column was recorded, so they are marked once
    // more.
    static_cast<TSortMarkedModel *>(Model)->Mark(Sort.SortColumns());
    if (Paging.PageSize > 0)
        GotoPageEd->setText(QStringLiteral("1"));
    if (Spec.FirstLoaded)
        Spec.FirstLoaded(this);
}

// ---- the page ----

int TListWindow::countOf(const QString &select)
{
    // The statement is wrapped as a table of its own, so a grouped list counts its groups and not
    // the rows in them. Firebird wants the columns of such a table named, hence the "AS N" in the
    // callers' text.
    DM->ExecQueryReadOnly(FCount, QStringLiteral("SELECT COUNT(*) FROM (") + select + QStringLiteral(")"));
    FCount->First();
    const int n = FCount->IsEmpty() ? 0 : FCount->Fields(0)->AsInteger();
    FCount->Close();
    return n;
}

void TListWindow::startCount(const TQuerySnapshot &q)
{
    // The FROM and WHERE parts alone identify a count. Turning the page or sorting otherwise
    // leaves them the same, so the running or finished count is used again; a new search text
    // starts another.
    const QString select = q.From + q.Where;
    if (Paging.PageSize <= 0 || q.isEmpty() || (select == FCountedSelect && FCounted.valid()))
        return;
    forgetCount();
    // No ORDER BY: the count need not sort the rows.
    FCounted = DM->CountBeside(QStringLiteral("SELECT 1 AS N") + select).share();
    FCountedSelect = select;
}

void TListWindow::forgetCount()
{
    // A count still running is set aside instead of being let go, since releasing the last
    // reference to a result of std::async would wait here until it ended.
    if (FCounted.valid() && FCounted.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        FDroppedCounts.push_back(FCounted);
    FCounted = {};
    FCountedSelect.clear();
    const auto ended = [](const std::shared_future<qint64> &f) {
        return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    };
    // Each call also clears out the set-aside counts that have ended meanwhile, so the list does
    // not grow with every search.
    FDroppedCounts.erase(std::remove_if(FDroppedCounts.begin(), FDroppedCounts.end(), ended),
                         FDroppedCounts.end());
}

void TListWindow::countArrived()
{
    // Known() does not wait. Reading the number before it has arrived would hold up the window
    // until the count is done.
    if (!Paging.TotRecCount.Known())
        return;
    FCountTimer->stop();
    UpdateRecordCounter();
}

QList<TFill> TListWindow::currentRowFills(bool firstOfPage)
{
    // Gives a column's value in one of two forms. For a page not read yet it is a reference into
    // packet 0 of the same exchange, resolved when the page's first row is there; otherwise it is
    // the current row's value as text, invalid when null or without rows. It refers to this call's
    // variables, so CurrentRowReads must not keep it beyond the call.
    const TListWindowSpec::TRowValue valueOf = [&](const QString &column) -> QVariant {
        if (firstOfPage)
            return TDM::Ref(0, column);
        const TField *f = Rows->Active() && !Rows->IsEmpty() ? Rows->FindField(column) : nullptr;
        return f && !f->IsNull() ? QVariant(f->AsString()) : QVariant();
    };
    const QVariant key = valueOf(Spec.KeyColumn);
    // Without a key there is no row to show and nothing to read for it.
    if (!key.isValid())
        return {};
    QList<TFill> fills{recordFill(key)};
    if (Spec.CurrentRowReads)
        fills << Spec.CurrentRowReads(this, valueOf);
    return fills;
}

// Reads the page along the leading column's index: first the rows in that column's order, then all
// rows that share the last row's leading value, whose ties the first read may have cut.
// MergeWalkedPage puts them together. False means that Rows was not opened and the caller must
// read q.Paged.
bool TListWindow::readWalked(const TQuerySnapshot &q, const QList<TFill> &rowFills)
{
    if (q.Walk.isEmpty() || FUnwalked.contains(q.Select))
        return false;
    // Once rows read apart had values, the parts are sorted together by the server.
    const bool sorted = FSortedWalk.contains(q.Select);
    // Stands for the leading value of the last row of packet 0 and is filled in during the
    // exchange, so the second statement needs no round trip of its own. It is repeated once for
    // every "?" of that statement.
    const QVariant last = TDM::LastRef(0, q.PageOrder.first().Field);
    QList<TFill> fills{{Rows, "ExecSQLReadOnly", sorted ? q.WalkUnion : q.Walk},
                       {Rows, "ExecSQLReadOnly", sorted ? q.WalkUnionGroup : q.WalkGroup,
                        QVariantList(sorted ? q.WalkUnionGroupArgs : 1, last)}};
    if (!sorted && !q.WalkOthers.isEmpty())
        fills.append({Rows, "ExecSQLReadOnly", q.WalkOthers, QVariantList(q.WalkOthersArgs, last)});
    // Two or three packets belong to the page, and their positions are fixed: 0 the walk, 1 the
    // group, 2 the rows read apart. The details of the first row follow them.
    const int pageReads = int(fills.size());
    fills += rowFills;
    std::vector<wire::Packet> got;
    try {
        got = fetchMany(fills);
    } catch (const std::exception &) {
        // Both sets are keyed by the unpaged text, so what was learned on one page holds for all
        // pages of the same search and sort.
        FUnwalked.insert(q.Select); // read as Paged from now on
        return false;
    }
    // What the walk's first row shows: the page's first row unless its ties moved it.
    keepRowReads(fills, got, pageReads);
    switch (MergeWalkedPage(got[0], std::move(got[1]), q.PageOrder, q.WalkRows, q.WalkLimit,
                            sorted || q.WalkOthers.isEmpty() ? nullptr : &got[2],
                            !sorted && q.WalkFullOnly)) {
    case TWalkMerge::OthersHaveValues:
        if (!q.WalkUnion.isEmpty()) {
            FSortedWalk.insert(q.Select);
            // Repeats the read with the statements that the server sorts together. It goes one
            // level deep at most, as the second pass hands no separate rows to the merge and so
            // cannot end here again.
            return readWalked(q, rowFills);
        }
        FUnwalked.insert(q.Select);
        return false;
    case TWalkMerge::NotThisOrder:
        // The order itself cannot be merged, which is true of every page, so the walk is not tried
        // again for this statement.
        FUnwalked.insert(q.Select);
        return false;
    case TWalkMerge::NotThisPage:
        // Only these rows did not fit, for instance because the last leading value was NULL.
        // Nothing is remembered, and the next page tries the walk again.
        return false;
    case TWalkMerge::Merged:
        break;
    }
    const QString provider = Rows->ProviderName();
    Rows->SetProviderName(QStringLiteral("DataSetProviderReadOnly"));
    // Puts the provider back on leaving, also when opening the packet throws.
    const auto restore = qScopeGuard([&] { Rows->SetProviderName(provider); });
    // Clears the grid's own order, so the rows stand as merged. runPage has saved that order and
    // applies it again afterwards.
    Rows->SetIndexName(QString());
    Rows->OpenPacket(std::move(got[0]));
    return true;
}

bool TListWindow::runPage(const TQuerySnapshot &q)
{
    // Saved first, because opening the page drops the order; it is applied again at the end if the
    // new rows still have the field.
    const QString index = Rows->IndexFieldNames();
    // What the first row shows goes with the page when it is shown at once.
    const QList<TFill> rowFills = DM->ReadAheadOpen() && !FDetailRan ? currentRowFills(true) : QList<TFill>();
    ShownWalked = readWalked(q, rowFills);
    if (!ShownWalked && !rowFills.isEmpty()) {
        // The page and what its first row shows in one exchange: the page's
        // own fill below opens on the rows read. When that fails, the page
        // is read alone and reports its own error.
        const QList<TFill> fills = QList<TFill>{{Rows, "ExecSQLReadOnly", q.Paged}} + rowFills;
        try {
            std::vector<wire::Packet> got = fetchMany(fills);
            // With 0 page reads the page's own packet is kept too, and the ordinary read below
            // finds it.
            keepRowReads(fills, got, 0);
        } catch (const std::exception &) {
        }
    }
    if (!ShownWalked)
        DM->ExecQueryReadOnly(Rows, q.Paged);
    // The last row as the statement sent it, before the grid's own order applies.
    if (Paging.PageSize > 0 && !q.PageOrder.isEmpty() && Rows->RecordCount() >= Paging.PageSize &&
        Rows->IndexFieldNames().isEmpty()) {
        // Reached only for a full page, as a shorter one has no page after it, and only without a
        // local order, under which the last row shown need not be the statement's last. The row
        // signals this causes are ignored while FInDisplayPage is set.
        Rows->Last();
        QStringList values;
        for (const TOrderTerm &t : q.PageOrder) {
            const QString v = KeysetLiteral(Rows->FindField(t.Field));
            // An empty literal marks a type that cannot be compared exactly. One such term spoils
            // the whole position, so none is remembered and the next page is found by counting
            // rows. A null gives the text "NULL" and is kept.
            if (v.isEmpty()) {
                values.clear();
                break;
            }
            values << v;
        }
        Rows->First();
        if (!values.isEmpty())
            Paging.RememberPageEnd(q.Select, values);
    }
    // Applies the leading field again if the new rows have it, and in a compound order replaces
    // the rest by the key: with the key ID, "NAME;PRICE" becomes "NAME;ID".
    if (!index.isEmpty() && Rows->FindField(index.section(QLatin1Char(';'), 0, 0)))
        Rows->SetIndexFieldNames(index.contains(QLatin1Char(';')) ? index.section(QLatin1Char(';'), 0, 0) +
                                                                        QLatin1Char(';') + Spec.KeyColumn
                                                                  : index);
    return true;
}

void TListWindow::DisplayPage()
{
    // The message box below runs an event loop, so a timer or a click could come back here in the
    // middle of a page.
    if (FInDisplayPage)
        return;
    FInDisplayPage = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    StatusLabel->clear();
    LastError.clear();
    TSearchInputs in = Inputs();
    const QString refusal = CheckConditionText(in.Memo);
    TQuerySnapshot q;
    // What the page's current row shows: read with the page for its first
    // row, and after it for another one.
    std::optional<TDM::TReadAhead> scope, ahead;
    // A refused condition is thrown inside the block to take the same way out as a failing
    // statement. The read-ahead scopes are declared outside it, because the details shown at the
    // end of this method still use what they hold.
    try {
        if (!refusal.isEmpty())
            throw std::runtime_error(refusal.toStdString());
        q = Builder.Build(in, Sort, Paging);
        // Started before the page is read, so the two run at the same time.
        startCount(q);
        // Opened without reads of its own: runPage puts the first row's details into it with
        // keepRowReads.
        scope.emplace(*DM, QList<TFill>());
        runPage(q);
        // Only for the very first details. On later pages they wait for the timer, and what was
        // read ahead would be gone by then.
        if (!FDetailRan)
            readAhead(ahead, currentRowFills());
    } catch (const std::exception &e) {
        ahead.reset();
        scope.reset();
        // One retry with the fallback order, without the memo and the search text.
        LastError = QString::fromUtf8(e.what());
        // Empties the controls and the copy in in, since Build works from the copy. The date
        // filter, the barcode and the window's own conditions stay in force for the retry, and the
        // default sort keeps its lines and is only switched off.
        FilterSQLMemo->clear();
        FindCB->setEditText(QString());
        in.Memo.clear();
        in.FindText.clear();
        Sort.DefaultActive = false;
        Sort.MenuSort.clear();
        Sort.TitleIndex = -1;
        Sort.TitleColumn.clear();
        q = Builder.Build(in, Sort, Paging);
        StatusLabel->setText(QStringLiteral("The search could not be run and was cleared."));
        try {
            runPage(q);
        } catch (const std::exception &e2) {
            // After a second failure the list is closed and the snapshot empty, so reports and
            // counts do not work on a query that showed nothing.
            Rows->Close();
            q = TQuerySnapshot();
            LastError += QLatin1Char('\n') + QString::fromUtf8(e2.what());
        }
        // The wait cursor is lifted for the message alone and set again for the rest, which
        // restores it once more at its end.
        QApplication::restoreOverrideCursor();
        MessageDlg(QStringLiteral("The list could not be shown with this search or sort:\n") + LastError,
                   mtError, mbOK);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    // Set only after both attempts, so it describes the query whose rows are in the grid and not
    // the one that failed.
    Shown = q;
    // Has to be up to date before showCount and the page buttons, which compare it with the page
    // size.
    Paging.RecCount = Rows->Active() ? Rows->RecordCount() : 0;
    showCount();
    shapeColumns();
    static_cast<TSortMarkedModel *>(Model)->Mark(Sort.SortColumns());
    BitBtn2->setEnabled(Paging.CanPageUp());
    BitBtn3->setEnabled(Paging.CanPageDown());
    RefreshLetterTabs();
    QApplication::restoreOverrideCursor();
    // Cleared before the row is selected below; the selection then finds the data set already on
    // that row and moves nothing.
    FInDisplayPage = false;
    UpdateRecordCounter();
    if (Rows->Active() && !Rows->IsEmpty())
        DBGrid1->selectRow(qMax(0, Rows->RecNo() - 1));
    // A new page moves the current row: after the first time its detail
    // refresh waits for the timer as every row change does; a page without
    // rows empties the panes at once.
    if (FDetailRan && Rows->Active() && !Rows->IsEmpty())
        GridTimer->start();
    else
        GridTimerTimer();
}

void TListWindow::RefreshPage()
{
    Paging.PageEnds.clear(); // rows may have changed: the page counts from the start
    // The statement is unchanged, so startCount would otherwise show the old total again.
    forgetCount();
    DisplayPage();
}

void TListWindow::Reconfigure(TListWindowSpec spec)
{
    // Saves while Spec is still the old one, because the file names come from its layout key.
    if (FShown) {
        SaveDefaultSort();
        writeColumnLists();
        SaveGridLayout(DBGrid1, Spec.LayoutKey);
    }
    Spec = std::move(spec);
    // loadColumns only adds to the list, so the old window's columns would stay in it.
    GridFields.clear();
    Columns = TColumnState();
    BarcodeSearchEd->clear();
    BarcodeGroup->setVisible(!Spec.BarcodeColumn.isEmpty());
    RadioGroup3->setCurrentIndex(0);
    RadioGroup3->setVisible(!Spec.DateColumn.isEmpty());
    DatePicker1->setVisible(!Spec.DateColumn.isEmpty());
    loadColumns();
    Sort = TSortState();
    LoadDefaultSort(); // its ACTIVE line holds here: only the show puts the file in force
    Paging.ToFirstPage();
    forgetCount();
    FillSavedSearchLists();
    LoadReportNames();
}

// The count of the rows shown: the page itself when it holds them all, else
// the search's count from the side session, filled in when it arrives.
void TListWindow::showCount()
{
    const QString select = Shown.From + Shown.Where;
    // A first page that is not full holds every row: with a page size of 20 and 13 rows the total
    // is 13. Thirteen rows on page 3 say nothing of the total, so there the count is used.
    if (Paging.PageSize <= 0 || Shown.isEmpty() || (Paging.First == 1 && Paging.RecCount < Paging.PageSize)) {
        Paging.TotRecCount = Paging.RecCount;
        return;
    }
    if (select != FCountedSelect || !FCounted.valid()) { // the count beside did not start
        forgetCount();
        std::promise<qint64> failed;
        // A future that already holds an error makes Await take its fallback, so a count that
        // never started and one that failed are handled alike.
        failed.set_exception(std::make_exception_ptr(std::runtime_error("not counted")));
        FCounted = failed.get_future().share();
        FCountedSelect = select;
    }
    // The statement is captured by value, because by the time the number is read the window may
    // show another query.
    Paging.TotRecCount.Await(FCounted, [this, select] {
        // The side session failed: the main one counts. No ORDER BY: the count need not sort.
        const int n = countOf(QStringLiteral("SELECT 1 AS N") + select);
        // Replaces the failed count with the number found, so that further pages of the same
        // search do not count again. If another search has started meanwhile, its count is left
        // alone.
        if (FCountedSelect == select) {
            std::promise<qint64> p;
            p.set_value(n);
            FCounted = p.get_future().share();
        }
        return n;
    });
    if (!Paging.TotRecCount.Known())
        FCountTimer->start();
}

void TListWindow::UpdateRecordCounter()
{
    // Read from the data set again, as rows may have come or gone since the page was read.
    Paging.RecCount = Rows->Active() ? Rows->RecordCount() : 0;
    if (Paging.PageSize <= 0)
        Paging.TotRecCount = Paging.RecCount;
    RecNoLabel->setText(Paging.Counter(qMax(0, Rows->Active() ? Rows->RecNo() : 0)));
    if (Paging.PageSize > 0)
        GotoPageEd->setText(QString::number(Paging.PageNumber()));
}

void TListWindow::BitBtn2Click()
{
    // The paging object only moves the position and tells whether it moved; at the first page
    // nothing is read again.
    if (Paging.PageUp())
        DisplayPage();
}

void TListWindow::BitBtn3Click()
{
    if (Paging.PageDown())
        DisplayPage();
}

void TListWindow::GotoPgBtnClick()
{
    if (Paging.GoToPage(GotoPageEd->text()))
        DisplayPage();
}

void TListWindow::DBGrid1TitleClick(int column)
{
    const TField *f = Model->fieldOfColumn(column);
    // A memo cannot be sorted by, and a click during a page load would change the sort under the
    // running query.
    if (!f || f->DataType() == FieldType::Memo || FInDisplayPage)
        return;
    Sort.TitleClick(column, f->FieldName().toUpper());
    // A new order makes the old page position meaningless, so with paging the list goes to page 1
    // by way of the page number box.
    if (Paging.PageSize <= 0) {
        DisplayPage();
    } else {
        GotoPageEd->setText(QStringLiteral("1"));
        GotoPgBtnClick();
    }
}

void TListWindow::SortMenuClick(int column, bool desc, bool add)
{
    const TField *f = Model->fieldOfColumn(column);
    if (!f || f->DataType() == FieldType::Memo)
        return;
    if (add)
        Sort.MenuAdd(f->FieldName().toUpper(), desc);
    else
        Sort.MenuSortOnly(column, f->FieldName().toUpper(), desc);
    DisplayPage();
}

void TListWindow::LoadDefaultSort()
{
    // An empty or missing file says nothing of ACTIVE, so the switch keeps the value it had before
    // LoadDefault.
    const bool was = Sort.DefaultActive;
    const QStringList lines = readLines(StateFile(QStringLiteral(".sort")));
    // Columns the tables no longer have are dropped here, before a stale name could reach an ORDER
    // BY.
    Sort.LoadDefault(lines, [this](const QString &c) { return Builder.HasColumn(c); });
    if (lines.isEmpty())
        Sort.DefaultActive = was;
    QStringList names;
    // A line reads "NAME=Type"; the tool tip shows only the part before the sign.
    for (const QString &l : Sort.DefaultSort)
        names << l.section(QLatin1Char('='), 0, 0);
    SortOptBitBtn->setToolTip(
        QStringLiteral("Default Sort Options") +
        (names.isEmpty() ? QString() : QStringLiteral(" : ") + names.join(QStringLiteral(", "))));
}

void TListWindow::SaveDefaultSort()
{
    writeLines(StateFile(QStringLiteral(".sort")), Sort.DefaultFileLines());
}

void TListWindow::SortOptBitBtnClick()
{
    TSortForm dlg(this);
    // The dialog works on a copy, so leaving it by anything but OK keeps the sort as it was.
    QStringList lines = Sort.DefaultSort;
    dlg.SFieldList = &lines;
    dlg.CDS = Rows;
    dlg.GridCDS = Rows;
    if (ShowModalForm(&dlg) == mrOk) {
        Sort.DefaultSort = lines;
        Sort.DefaultActive = !lines.isEmpty();
        if (Sort.DefaultActive) {
            Sort.TitleDesc = false;
            Sort.MenuSort.clear();
            DisplayPage();
        }
    }
}

// ---- record buttons, help and close ----

void TListWindow::BitBtn6Click()
{
    // Moves within the rows of the page shown and stops at its first one. The row change starts
    // the detail timer like a click in the grid.
    if (Rows->Active() && !Rows->Bof())
        Rows->Prior();
}

void TListWindow::BitBtn8Click()
{
    if (Rows->Active() && !Rows->Eof())
        Rows->Next();
}

void TListWindow::BitBtn12Click()
{
    const QString page = Spec.HelpPage.isEmpty() ? TDM::HelpPageName(TDM::MainHelpUrl) : Spec.HelpPage;
    // A page name is resolved against the main help address, while a full address in the spec is
    // used as it stands.
    DM->DisplayHelp(QUrl(TDM::MainHelpUrl).resolved(QUrl(page)).toString());
}

void TListWindow::BitBtn1Click()
{
    // Goes through done(), which saves the window's state first.
    accept();
}

// Leaving the grid with the mouse hands the keyboard to "Close".
void TListWindow::DBGrid1MouseLeave()
{
    BitBtn1->setFocus();
}

bool TListWindow::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == DBGrid1 && e->type() == QEvent::Leave)
        DBGrid1MouseLeave();
    // The event is only watched and still reaches the grid.
    return QDialog::eventFilter(watched, e);
}
