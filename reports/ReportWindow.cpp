/*
 * Runs the report window: the user picks or designs a report, and the window turns its controls
 * into a query, a settings record and finally a laid-out document. BuildReport is the common path
 * of quick preview, full preview and printing: it rebuilds and runs the query, collects the rows
 * and hands them with the captured settings to the layout. The column catalogue and WidthLst run
 * in parallel by index and are rebuilt with each new query, so stored widths must be applied after
 * that. The Busy counter is held while controls are filled by code, which keeps their handlers
 * from drawing previews of half-set states.
 */
#include "ReportWindow.h"

#include "ClientDataSet.h"
#include "Clock.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "LayoutFiles.h"
#include "ReportPreview.h"
#include "ReportPrint.h"
#include "ReportRender.h"
#include "WindowPlacement.h"
#include "WindowRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFontDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// This is the first entry of the report list, so an index above 0 in TemplateCB stands for a
// stored report throughout the window.
const QString NewReport = QStringLiteral("NEW REPORT");
const QString CustomQuery = QStringLiteral("Custom Query");
const QString NoPrinters = QStringLiteral("ERROR! No printers found on this system.");
const QString NoFields = QStringLiteral("ERROR! No data fields selected.");

// Ten significant digits without trailing zeros, with a point whatever the locale: 5.08 stays
// "5.08" and 21 / 2.54 becomes "8.267716535". The point matches what the number boxes accept.
QString widthText(double v)
{
    return QString::number(v, 'g', 10);
}

// A leading minus in a width text marks a totalled column and is no part of the size: "-1.5" is
// 1.5 units wide with a total.
QString unsigned_(const QString &w)
{
    return w.startsWith(QLatin1Char('-')) ? w.mid(1) : w;
}

bool isInline(const QString &caption)
{
    return TIncludedFields::IsInLine(caption);
}

QString bare(const QString &caption)
{
    return TIncludedFields::Bare(caption);
}

// No minus can be typed here, so the totals mark of a width cannot slip in through the box. Text
// set by code does not pass through the validator.
QLineEdit *numberBox(QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    // Digits and "." only.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), e));
    return e;
}
} // namespace

TPrintForm::TPrintForm(QWidget *owner) : TCatalogueDesignForm(owner, QStringLiteral("Preview Report"), 1000)
{
    setObjectName(QStringLiteral("PrintForm"));
    setWindowTitle(QStringLiteral("Print Report"));
    resize(968, 634);
    FSourceClearsAtEnd = true;
    // The side panel follows the Main page in the focus chain, the design pages come after it.
    createMainTab();
    createSidePanel();
    createDatabaseTab();
    createFieldsTab();
    createOptionsTab();
    createPageTab();
    createFontsTab();
    createTitleTab();
    finishShell();
    // Connecting needs all the pages to exist, since their widgets are the senders. Doing it last
    // also keeps the start values set while building from reaching any handler.
    connectControls();
    setDesignMode(false);
}

void TPrintForm::createMainTab()
{
    MainTS = new QWidget;
    auto *f = new QFormLayout(MainTS);
    RepCatEd = new QLineEdit(MainTS);
    RepCatEd->setReadOnly(true);
    f->addRow(QStringLiteral("Category :"), RepCatEd);
    TemplateCB = new QComboBox(MainTS);
    f->addRow(QStringLiteral("Report :"), TemplateCB);
    RepDescLabel = new QLabel(MainTS);
    RepDescLabel->setWordWrap(true);
    f->addRow(RepDescLabel);
    RepTitleEd = new QLineEdit(MainTS);
    f->addRow(QStringLiteral("Report Title (override) :"), RepTitleEd);
    auto *h = new QHBoxLayout;
    // The item order carries meaning: index 0 is read as "From Current" here and as a single
    // record in the group below.
    RecordRG = new TRadioGroup(QStringLiteral("Record :"),
                               {QStringLiteral("From Current"), QStringLiteral("From First")}, 1, MainTS);
    PrintRecRG =
        new TRadioGroup(QStringLiteral("Print :"),
                        {QStringLiteral("1 Record"), QStringLiteral("All Disp. Records")}, 1, MainTS);
    h->addWidget(RecordRG);
    h->addWidget(PrintRecRG);
    f->addRow(h);
    FromEd = new QLineEdit(MainTS);
    ToEd = new QLineEdit(MainTS);
    // An empty page box is allowed and leaves the default range of the settings, pages 1 to 9999.
    for (QLineEdit *e : {FromEd, ToEd})
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
    f->addRow(QStringLiteral("From Page :"), FromEd);
    f->addRow(QStringLiteral("To Page :"), ToEd);
    PrintCB = new QCheckBox(QStringLiteral("Use PRINT marker"), MainTS);
    PrintCopyCB = new QCheckBox(QStringLiteral("Use PRINT ITEM marker"), MainTS);
    f->addRow(PrintCB);
    f->addRow(PrintCopyCB);
    PageControl1->addTab(MainTS, QStringLiteral("Main"));
}

void TPrintForm::createDatabaseTab()
{
    DatabaseTS = new QWidget;
    auto *f = new QFormLayout(DatabaseTS);
    CustViewsCB = new QComboBox(DatabaseTS);
    f->addRow(QStringLiteral("Custom View :"), CustViewsCB);
    BitBtn10 = new QPushButton(QStringLiteral("Custom Views"), DatabaseTS);
    f->addRow(BitBtn10);
    SQLQueryMemo = new QPlainTextEdit(DatabaseTS);
    // The query text is shown but not edited here; it is filled from a custom view, from a stored
    // definition or with the default for a new report.
    SQLQueryMemo->setReadOnly(true);
    f->addRow(SQLQueryMemo);
    PageControl1->addTab(DatabaseTS, QStringLiteral("Database"));
}

void TPrintForm::createFieldsTab()
{
    FieldsTS = new QWidget;
    // The lists and their buttons side by side; the width of the
    // selected entry in a row of its own below them.
    auto *outer = new QVBoxLayout(FieldsTS);
    auto *g = new QHBoxLayout;
    outer->addLayout(g, 1);
    auto *c1 = new QVBoxLayout;
    c1->addWidget(new QLabel(QStringLiteral("All Fields:")));
    ListBox1 = new QListWidget(FieldsTS);
    ListBox1->setToolTip(QStringLiteral("List Of All Data Fields"));
    ListBox1->setMinimumWidth(150);
    c1->addWidget(ListBox1);
    g->addLayout(c1);
    auto *c2 = new QVBoxLayout;
    IncludeBtn = new QPushButton(QStringLiteral("Include Selected Field"), FieldsTS);
    InLineBtn = new QPushButton(QStringLiteral("Include In The Same Line"), FieldsTS);
    IncAllBtn = new QPushButton(QStringLiteral("Include All Fields"), FieldsTS);
    ExcludeBtn = new QPushButton(QStringLiteral("Exclude Selected Field"), FieldsTS);
    ExAllBtn = new QPushButton(QStringLiteral("Exclude All Fields"), FieldsTS);
    MoveUpBtn = new QPushButton(QStringLiteral("Move Up"), FieldsTS);
    MoveDownBtn = new QPushButton(QStringLiteral("Move Down"), FieldsTS);
    for (QPushButton *b : {IncludeBtn, InLineBtn, IncAllBtn, ExcludeBtn, ExAllBtn, MoveUpBtn, MoveDownBtn})
        c2->addWidget(b);
    g->addLayout(c2);
    auto *c3 = new QVBoxLayout;
    c3->addWidget(new QLabel(QStringLiteral("Included Fields:")));
    ListBox2a = new QTreeWidget(FieldsTS);
    ListBox2a->setColumnCount(2);
    ListBox2a->setHeaderLabels({QStringLiteral("Field Name"), QStringLiteral("Width")});
    ListBox2a->setRootIsDecorated(false);
    ListBox2a->setColumnWidth(0, 130);
    ListBox2a->setMinimumWidth(150);
    c3->addWidget(ListBox2a);
    auto *w = new QHBoxLayout;
    Label8 = new QLabel(QStringLiteral("Width:"), FieldsTS);
    FieldWidthEd = numberBox(FieldsTS);
    FieldWidthEd->setMaximumWidth(80);
    FieldWidthEd->setToolTip(QStringLiteral("Selected Field Width in Units (only for Column Report Layout)"));
    SetWidthBtn = new QPushButton(QStringLiteral("Set Width"), FieldsTS);
    TotalCB = new QCheckBox(QStringLiteral("Total"), FieldsTS);
    // Enabled once a numeric column is selected in the included list; ListBox2Click decides that.
    TotalCB->setEnabled(false);
    w->addWidget(Label8);
    w->addWidget(FieldWidthEd);
    w->addWidget(new QLabel(QStringLiteral("[in. or cm]")));
    w->addWidget(SetWidthBtn);
    w->addWidget(TotalCB);
    w->addStretch();
    outer->addLayout(w);
    g->addLayout(c3, 1);
    auto *c4 = new QVBoxLayout;
    c4->addWidget(new QLabel(QStringLiteral("Group By:")));
    SortByCB = new QComboBox(FieldsTS);
    c4->addWidget(SortByCB);
    // This box is hidden but still carries state: SortByCBChange sets it from the chosen order,
    // and the query, the settings and the saved file read it.
    GroupByCB = new QCheckBox(QStringLiteral("Group Report by \"Order By\" Field"), FieldsTS);
    GroupByCB->hide();
    SummaryCB = new QCheckBox(QStringLiteral("Summary (Print Only Groups and Totals)"), FieldsTS);
    SummaryCB->hide();
    NewPgCB = new QCheckBox(QStringLiteral("New Page After Group"), FieldsTS);
    NewPgCB->hide();
    c4->addWidget(GroupByCB);
    c4->addWidget(SummaryCB);
    c4->addWidget(NewPgCB);
    auto *headerLabel = new QLabel(QStringLiteral("Included Fields in Group Report Header :"), FieldsTS);
    headerLabel->setWordWrap(true);
    c4->addWidget(headerLabel);
    GroupByHEd = new QLineEdit(FieldsTS);
    // The text is built from GroupByHLst by the two buttons below, so the list and the text stay
    // in step.
    GroupByHEd->setReadOnly(true);
    c4->addWidget(GroupByHEd);
    IncGroupByBtn = new QPushButton(QStringLiteral("Include Selected Field"), FieldsTS);
    BitBtn6z = new QPushButton(QStringLiteral("Delete"), FieldsTS);
    c4->addWidget(IncGroupByBtn);
    c4->addWidget(BitBtn6z);
    c4->addStretch();
    g->addLayout(c4);
    PageControl1->addTab(FieldsTS, QStringLiteral("Data Fields"));
}

void TPrintForm::createOptionsTab()
{
    OptionsTS = new QWidget;
    auto *h = new QHBoxLayout(OptionsTS);
    FieldNameRG = new TRadioGroup(
        QStringLiteral("Field Names :"),
        {QStringLiteral("Print Field Names"), QStringLiteral("Don't Print Field Names")}, 0, OptionsTS);
    // The index is passed on unchanged as the layout of the settings, 0 for columns and 1 or 2 for
    // rows, and is stored as such in definition files. Reordering the items would change the
    // meaning of saved reports.
    LayoutRG = new TRadioGroup(QStringLiteral("Report Layout :"),
                               {QStringLiteral("Fields In Columns"), QStringLiteral("Fields In Rows"),
                                QStringLiteral("Fields In Rows - New Page After Each Record")},
                               1, OptionsTS);
    UnitsRG = new TRadioGroup(QStringLiteral("Units Of Measure :"),
                              {QStringLiteral("inches"), QStringLiteral("centimeters")}, 0, OptionsTS);
    GridRG =
        new TRadioGroup(QStringLiteral("Grid :"),
                        {QStringLiteral("Print Grid"), QStringLiteral("Don't Print Grid")}, 0, OptionsTS);
    TotalRG = new TRadioGroup(
        QStringLiteral("Totals"),
        {QStringLiteral("Total Numeric Fields"), QStringLiteral("Don't Total Numeric Fields")}, 0, OptionsTS);
    TotalRG->hide();
    for (QWidget *w : {static_cast<QWidget *>(FieldNameRG), static_cast<QWidget *>(LayoutRG),
                       static_cast<QWidget *>(UnitsRG), static_cast<QWidget *>(GridRG)})
        h->addWidget(w);
    PageControl1->addTab(OptionsTS, QStringLiteral("Options"));
}

void TPrintForm::createPageTab()
{
    PageTS = new QWidget;
    auto *h = new QHBoxLayout(PageTS);
    auto *m = new QFormLayout;
    LeftEd = numberBox(PageTS);
    RightEd = numberBox(PageTS);
    TopEd = numberBox(PageTS);
    BottomEd = numberBox(PageTS);
    m->addRow(QStringLiteral("Left:"), LeftEd);
    m->addRow(QStringLiteral("Right:"), RightEd);
    m->addRow(QStringLiteral("Top:"), TopEd);
    m->addRow(QStringLiteral("Bottom:"), BottomEd);
    auto *mb = new QGroupBox(QStringLiteral("Margins in Units"), PageTS);
    mb->setLayout(m);
    h->addWidget(mb);
    // The item index is cast to the paper type when the settings are captured, and showPageSize
    // and SizeRGClick test it by number, so the order must stay as it is.
    SizeRG = new TRadioGroup(QStringLiteral("Page Size in Units"),
                             {QStringLiteral("Letter"), QStringLiteral("Legal"), QStringLiteral("A4"),
                              QStringLiteral("Envelope #10"), QStringLiteral("Custom")},
                             0, PageTS);
    SizeRG->setToolTip(QStringLiteral("Some Page Sizes may not be accepted by your Printer"));
    h->addWidget(SizeRG);
    auto *s = new QFormLayout;
    WidthEd = numberBox(PageTS);
    HeightEd = numberBox(PageTS);
    s->addRow(QStringLiteral("Width:"), WidthEd);
    s->addRow(QStringLiteral("Height:"), HeightEd);
    h->addLayout(s);
    OrientationRG = new TRadioGroup(QStringLiteral("Page Orientation"),
                                    {QStringLiteral("Portrait"), QStringLiteral("Landscape")}, 0, PageTS);
    h->addWidget(OrientationRG);
    PageControl1->addTab(PageTS, QStringLiteral("Page"));
}

void TPrintForm::createFontsTab()
{
    FontsTS = new QWidget;
    auto *f = new QFormLayout(FontsTS);
    FontEd = new QLineEdit(FontsTS);
    StyleEd = new QLineEdit(FontsTS);
    SizeEd = new QLineEdit(FontsTS);
    for (QLineEdit *e : {FontEd, StyleEd, SizeEd})
        e->setReadOnly(true);
    f->addRow(QStringLiteral("Font Name:"), FontEd);
    f->addRow(QStringLiteral("Font Style:"), StyleEd);
    f->addRow(QStringLiteral("Font Size:"), SizeEd);
    FontBtn = new QPushButton(QStringLiteral("Change Font"), FontsTS);
    f->addRow(FontBtn);
    PageControl1->addTab(FontsTS, QStringLiteral("Fonts"));
}

void TPrintForm::createTitleTab()
{
    TitleTS = new QWidget;
    auto *v = new QVBoxLayout(TitleTS);
    auto *f = new QFormLayout;
    // This title belongs to the definition and is what gets saved. Changes to it are copied to the
    // override box on the Main page, whose text is what prints.
    TitleEd = new QLineEdit(TitleTS);
    f->addRow(QStringLiteral("Report Title:"), TitleEd);
    v->addLayout(f);
    auto *h = new QHBoxLayout;
    TitleRG = new TRadioGroup(
        QStringLiteral("Title Options"),
        {QStringLiteral("Print On First Page Only"), QStringLiteral("Print On All Pages")}, 0, TitleTS);
    PageNumRG = new TRadioGroup(QStringLiteral("Page Numbers/Date"),
                                {QStringLiteral("Do Not Print"), QStringLiteral("Print At The Top"),
                                 QStringLiteral("Print At The Bottom")},
                                0, TitleTS);
    auto *attr = new QGroupBox(QStringLiteral("Title Font Attributes"), TitleTS);
    auto *al = new QVBoxLayout(attr);
    TBoldCB = new QCheckBox(QStringLiteral("Bold"), attr);
    TItalicCB = new QCheckBox(QStringLiteral("Italic"), attr);
    TUnderlinedCB = new QCheckBox(QStringLiteral("Underlined"), attr);
    al->addWidget(TBoldCB);
    al->addWidget(TItalicCB);
    al->addWidget(TUnderlinedCB);
    TAlignmentRG = new TRadioGroup(
        QStringLiteral("Title Alignment"),
        {QStringLiteral("Left"), QStringLiteral("Centered"), QStringLiteral("Right")}, 1, TitleTS);
    h->addWidget(TitleRG);
    h->addWidget(PageNumRG);
    h->addWidget(attr);
    h->addWidget(TAlignmentRG);
    v->addLayout(h);
    PageControl1->addTab(TitleTS, QStringLiteral("Title"));
}

void TPrintForm::createSidePanel()
{
    CancelBtn = new QPushButton(QStringLiteral("Cancel Design"), this);
    DesignBtn = new QPushButton(QStringLiteral("Design Report"), this);
    PreviewBtn = new QPushButton(QStringLiteral("Preview Report"), this);
    SaveBtn = new QPushButton(QStringLiteral("Save Report"), this);
    QPreviewBtn = new QPushButton(QStringLiteral("Quick Preview"), this);
    BitBtn6a = new QPushButton(QStringLiteral("Create Report Image"), this);
    BitBtn5 = new QPushButton(QStringLiteral("Organize Reports"), this);
    SaveViewCB = new QCheckBox(QStringLiteral("Save with View"), this);
    BitBtn2 = new QPushButton(QStringLiteral("Web Help"), this);
    BitBtn1 = new QPushButton(QStringLiteral("Close"), this);
    BitBtn4 = new QPushButton(QStringLiteral("Select Printer"), this);
    PrintBtn = new QPushButton(QStringLiteral("Print Report"), this);
    AutoUpdateCB = new QCheckBox(QStringLiteral("Auto Update"), this);
    for (QWidget *w : {static_cast<QWidget *>(CancelBtn), static_cast<QWidget *>(DesignBtn),
                       static_cast<QWidget *>(PreviewBtn), static_cast<QWidget *>(SaveBtn),
                       static_cast<QWidget *>(QPreviewBtn), static_cast<QWidget *>(BitBtn6a),
                       static_cast<QWidget *>(BitBtn5), static_cast<QWidget *>(SaveViewCB),
                       static_cast<QWidget *>(BitBtn2), static_cast<QWidget *>(BitBtn4),
                       static_cast<QWidget *>(PrintBtn), static_cast<QWidget *>(BitBtn1)})
        FSide->addWidget(w);
    FSide->addStretch();
}

void TPrintForm::connectControls()
{
    // activated fires for a choice by the user but not for an index set by code, so filling the
    // list while showing the window does not load a report.
    connect(TemplateCB, &QComboBox::activated, this, &TPrintForm::TemplateCBClick);
    connect(SaveBtn, &QPushButton::clicked, this, &TPrintForm::SaveBtnClick);
    connect(PreviewBtn, &QPushButton::clicked, this, &TPrintForm::PreviewBtnClick);
    connect(PrintBtn, &QPushButton::clicked, this, &TPrintForm::PrintBtnClick);
    connect(QPreviewBtn, &QPushButton::clicked, this, &TPrintForm::QPreviewBtnClick);
    connect(BitBtn4, &QPushButton::clicked, this, &TPrintForm::SelectPrinterClick);
    connect(BitBtn5, &QPushButton::clicked, this, [this] { openOrganize(false); });
    connect(BitBtn10, &QPushButton::clicked, this, &TPrintForm::openCustomViews);
    connect(BitBtn2, &QPushButton::clicked, this, [] { DM->DisplayHelp(QStringLiteral("reports.htm")); });
    connect(BitBtn6a, &QPushButton::clicked, this, &TPrintForm::BitBtn6aClick);
    connect(ListBox2a, &QTreeWidget::itemSelectionChanged, this, &TPrintForm::ListBox2Click);
    connect(SetWidthBtn, &QPushButton::clicked, this, &TPrintForm::SetWidthBtnClick);
    connect(TotalCB, &QCheckBox::clicked, this, &TPrintForm::TotalCBClick);
    // This signal also fires when code changes the index, so the grouping boxes follow the order
    // column in both cases.
    connect(SortByCB, &QComboBox::currentIndexChanged, this, &TPrintForm::SortByCBChange);
    connect(IncGroupByBtn, &QPushButton::clicked, this, &TPrintForm::IncGroupByBtnClick);
    connect(BitBtn6z, &QPushButton::clicked, this, &TPrintForm::BitBtn6zClick);
    for (TRadioGroup *g : {FieldNameRG, LayoutRG, GridRG})
        connect(g, &TRadioGroup::Click, this, &TPrintForm::FieldNameRGClick);
    connect(SizeRG, &TRadioGroup::Click, this, &TPrintForm::SizeRGClick);
    connect(UnitsRG, &TRadioGroup::Click, this, &TPrintForm::UnitsRGClick);
    connect(CustViewsCB, &QComboBox::activated, this, &TPrintForm::CustViewsCBClick);
    connect(FontBtn, &QPushButton::clicked, this, &TPrintForm::FontBtnClick);
    // textChanged also covers a title set by code, which keeps the override box equal to it.
    connect(TitleEd, &QLineEdit::textChanged, this, &TPrintForm::TitleEdChange);
    for (TRadioGroup *g : {OrientationRG, TitleRG, PageNumRG, RecordRG, PrintRecRG, TotalRG})
        connect(g, &TRadioGroup::Click, this, &TPrintForm::Restart);
    // textEdited reports typing alone; the converted or default values that code writes into these
    // boxes do not ask for another refresh.
    for (QLineEdit *e : {LeftEd, RightEd, TopEd, BottomEd, WidthEd, HeightEd})
        connect(e, &QLineEdit::textEdited, this, &TPrintForm::Restart);
}

QString TPrintForm::ReportFile(const QString &name) const
{
    return DM->LibraryDataFolder() + ReportFileName(name);
}

int TPrintForm::includedRow() const
{
    return ListBox2a->currentItem() ? ListBox2a->indexOfTopLevelItem(ListBox2a->currentItem()) : -1;
}

// Rebuilds the visible list from Included and selects the given row; -1 leaves nothing selected.
// Entries on the same line show no width.
void TPrintForm::showIncluded(int row)
{
    {
        // Clearing and refilling would otherwise fire the selection signal and run ListBox2Click
        // on a half-filled list.
        const QSignalBlocker quiet(ListBox2a);
        ListBox2a->clear();
        for (const QString &caption : Included.Entries()) {
            const int c = FieldIndex(caption);
            new QTreeWidgetItem(ListBox2a,
                                {caption, isInline(caption) || c < 0 ? QString() : unsigned_(WidthLst[c])});
        }
        ListBox2a->setCurrentItem(ListBox2a->topLevelItem(row));
    }
    if (Included.IsEmpty() && !Busy) {
        FieldWidthEd->clear();
        Label8->setText(QStringLiteral("Width :"));
        TotalCB->setEnabled(false);
    }
}

// Gives a newly included entry its default width. In a summary a single added entry is also put
// through the summary rules, which remove it again unless it is numeric.
void TPrintForm::entryIncluded(int row, bool one)
{
    setDefaultFieldWidth(row);
    if (one && SummaryCB->isChecked())
        applySummaryLayout();
}

// ---- show ----

void TPrintForm::FormShow()
{
    // Busy stays raised until the controls, the columns and the definition are all in place, so
    // the steps below draw no preview of their own. One quick preview follows at the end.
    ++Busy;
    FirstRecord = 1;
    LastRecord = 100;
    ApplyFormFont(this, DM->FontLarge);
    FontEd->setText(QStringLiteral("Tahoma"));
    StyleEd->setText(QStringLiteral("Regular"));
    SizeEd->setText(QStringLiteral("10"));
    UseSQLQuery = ReportCategory == CustomQuery;
    TemplateCB->clear();
    QStringList names;
    DM->GetReportNames(&names, ReportCategory);
    TemplateCB->addItem(NewReport);
    TemplateCB->addItems(names);
    TemplateCB->setCurrentIndex(TemplateCB->findText(TempReportFile));
    RepCatEd->setText(ReportCategory);
    RepDescLabel->setText(DM->GetReportDesc(ReportCategory, TempReportFile));
    fillViewList();
    // Without a query from the caller the text in the memo is used, and a new report with an empty
    // memo starts from the whole inventory table.
    if (SQLQuery0.isEmpty()) {
        UseSQLQuery = true;
        if (TempReportFile == NewReport && SQLQueryMemo->toPlainText().isEmpty())
            SQLQueryMemo->setPlainText(QStringLiteral("SELECT * FROM ") + INVENTORY);
    }
    if (TempReportFile == NewReport || TempReportFile.isEmpty())
        LayoutRG->SetItemIndex(0);
    // The columns must be known before a definition is loaded, because its entries are looked up
    // in the catalogue and dropped when they are not there.
    RefreshFieldLists();
    SizeRGClick();
    // These are defaults; a definition loaded below overwrites them with its own margins.
    for (QLineEdit *e : {LeftEd, RightEd, TopEd, BottomEd})
        e->setText(QStringLiteral("0.5"));
    PageControl1->setCurrentWidget(MainTS);
    const QString file = TempReportFile.isEmpty() ? QString() : ReportFile(TempReportFile);
    if (!file.isEmpty() && TempReportFile != NewReport && QFileInfo(file).isFile())
        LoadReportDefinition(file);
    if (SelectAllFields && !FieldLst.isEmpty())
        IncAllBtnClick();
    if (TempReportFile == NewReport) {
        DesignBtnClick();
        const int v = CustViewsCB->findText(CustomView0);
        if (!CustomView0.isEmpty() && v >= 0) {
            CustViewsCB->setCurrentIndex(v);
            CustViewsCBClick();
        }
    } else {
        setDesignMode(false);
    }
    // "From Current" finds its start row by the key, so the choice is closed without a key field.
    RecordRG->setEnabled(!KeyField.isEmpty());
    Timer1->stop();
    --Busy;
    UpdateFieldButtons();
    RefreshQuickPreview();
    Placement->Restore();
}

// ---- column lists and the data query ----

void TPrintForm::buildFieldLists()
{
    // One width per column, in catalogue order. Earlier widths are lost here, so whoever restores
    // stored widths has to do it after this call.
    buildCatalogue();
    WidthLst.clear();
    for (int i = 0; i < FieldLst.size(); ++i)
        WidthLst << QStringLiteral("1.0");
    if (ListBox1->count() > 0)
        ListBox1->setCurrentRow(0);
}

// Chooses the source text, the caller's query or the memo, probes it for its columns and removes
// included entries that the new columns no longer cover.
void TPrintForm::RefreshFieldLists()
{
    if (!SQLQuery0.isEmpty() && !UseSQLQuery)
        SQLQuery = SQLQuery0;
    else if (UseSQLQuery)
        SQLQuery = SQLQueryMemo->toPlainText();
    runProbe();
    buildFieldLists();
    dropMissingEntries();
    // A new report starts with up to three leading columns of 2 inches, or 5.08 when the units are
    // centimeters, so that there is something to preview at once.
    if (TempReportFile == NewReport && Included.IsEmpty()) {
        const QString w = widthText(UnitsRG->ItemIndex() == 1 ? 2 * 2.54 : 2);
        for (int i = 0; i < qMin(3, FieldLst.size()); ++i) {
            Included.Append(FieldLst[i]);
            setEntryWidth(i, w);
        }
        showIncluded(Included.Count() - 1);
    }
}

void TPrintForm::ApplyCustomView()
{
    SQLQuery = SQLQueryMemo->toPlainText();
    runProbe();
    buildFieldLists();
    dropMissingEntries();
    // If none of the old entries exists in the new view, its first column is included, since an
    // empty list would block preview and printing.
    if (Included.IsEmpty() && ListBox1->count() > 0) {
        ListBox1->setCurrentRow(0);
        IncludeBtnClick();
    }
}

void TPrintForm::CustViewsCBClick()
{
    if (CustViewsCB->currentIndex() < 0)
        return;
    QString sql;
    DM->LoadCustomView(sql, CustViewsCB->currentText(), QStringLiteral("VIEWS"));
    SQLQueryMemo->setPlainText(sql);
    // Set so that a later RefreshFieldLists reads the memo again and not the caller's query.
    UseSQLQuery = true;
    ApplyCustomView();
}

// Gathers the query input from the controls, has the text rewritten and runs it. SQLQuery itself
// stays unchanged, so each run starts from the full query and not from an already reduced one.
void TPrintForm::runRebuild(bool quick)
{
    if (SQLQuery.isEmpty())
        return;
    TReportQueryInput in;
    in.Included = Included.Entries();
    for (int i = 0; i < ListBox1->count(); ++i)
        in.AllFields << ListBox1->item(i)->text();
    // Index 0 of the list means no order and -1 means no selection; both give an empty text.
    in.OrderBy = SortByCB->currentIndex() > 0 ? SortByCB->currentText() : QString();
    in.Group = GroupByCB->isChecked();
    in.GroupHeader = GroupByHEd->text();
    in.PrintMarker = PrintCB->isChecked();
    in.PrintItemMarker = PrintCopyCB->isChecked();
    in.KeyField = KeyField;
    in.SortField = SortField;
    in.IsSortAsc = IsSortAsc;
    in.SortField1Value = SortField1Value;
    in.FromCurrent = RecordRG->ItemIndex() == 0;
    in.QuickPreview = quick;
    in.IsbnField = DM->LibIsbnField;
    in.HasColumn = [](const QString &t, const QString &c) { return DM->GetFieldNdx(t, c) >= 0; };
    QStringList skipped;
    try {
        const QString sql = RebuildReportQuery(SQLQuery, in, &skipped);
        // Columns missing from a join cost the user a warning and not the whole report; the
        // reduced query still runs.
        if (!skipped.isEmpty())
            MessageDlg(
                QStringLiteral("WARNING! These fields could not be found in the tables of the query and "
                               "are left out: ") +
                    skipped.join(QStringLiteral(", ")),
                mtWarning, mbOK);
        execQuery(sql);
    } catch (const EUnexpectedDialog &) {
        throw;
    } catch (const std::exception &) {
        MessageDlg(QStringLiteral("ERROR! Report could not be created.\rIf your database is very large we "
                                  "suggest\rusing a Filter to select a smaller number of records."),
                   mtError, mbOK);
        // The probe is run again after a failure because the report query has delivered nothing
        // usable.
        runProbe();
    }
    LastRecord = -1;
    FirstRecord = 1;
}

// Copies the state of the controls into plain settings, so the layout needs no access to the
// window. Unreadable numbers count as 0.
TReportSettings TPrintForm::CaptureReportSettings(bool quick) const
{
    TReportSettings s;
    s.Included = Included.Entries();
    s.FieldNames = FieldLst;
    s.Kinds = FieldKinds;
    s.Widths = WidthLst;
    s.PrintFieldNames = FieldNameRG->ItemIndex() == 0;
    s.Layout = LayoutRG->ItemIndex();
    s.PrintGrid = GridRG->ItemIndex() == 0;
    s.UseInches = UnitsRG->ItemIndex() != 1;
    s.Totals = TotalRG->ItemIndex() == 0;
    s.LMargin = StrToFloatOrZero(LeftEd->text());
    s.RMargin = StrToFloatOrZero(RightEd->text());
    s.TMargin = StrToFloatOrZero(TopEd->text());
    s.BMargin = StrToFloatOrZero(BottomEd->text());
    // The bound turns a missing selection, index -1, into the first paper size before the cast.
    s.Paper = static_cast<TPaper>(qBound(0, SizeRG->ItemIndex(), 4));
    s.CustomWidth = StrToFloatOrZero(WidthEd->text());
    s.CustomHeight = StrToFloatOrZero(HeightEd->text());
    s.IsPortrait = OrientationRG->ItemIndex() != 1;
    s.FontName = FontEd->text();
    s.FontStyle = StyleEd->text();
    s.FontSize = StrToIntOrZero(SizeEd->text());
    s.FontColor = FontColor;
    // The override box is taken, not the title of the definition, so a title typed on the Main
    // page prints without being saved.
    s.Title = RepTitleEd->text();
    s.TitleOnAllPages = TitleRG->ItemIndex() == 1;
    s.PageNoAndDate = PageNumRG->ItemIndex();
    s.TitleBold = TBoldCB->isChecked();
    s.TitleItalic = TItalicCB->isChecked();
    s.TitleUnderline = TUnderlinedCB->isChecked();
    s.TitleAlignment = TAlignmentRG->ItemIndex();
    s.OneRecord = PrintRecRG->ItemIndex() == 0;
    s.OrderBy = SortByCB->currentIndex() > 0 ? SortByCB->currentText() : QString();
    s.Group = GroupByCB->isChecked();
    s.Summary = SummaryCB->isChecked();
    s.NewPageAfterGroup = NewPgCB->isChecked();
    s.GroupHeader = GroupByHLst;
    s.QuickPreview = quick;
    // An empty box keeps the default of the settings, and a typed 0 is raised to page 1.
    if (!FromEd->text().isEmpty())
        s.FromPage = qMax(1, StrToIntOrZero(FromEd->text()));
    if (!ToEd->text().isEmpty())
        s.ToPage = qMax(1, StrToIntOrZero(ToEd->text()));
    s.Today = Clock::today();
    if (DM) {
        s.PictureFolders = {DM->CoverImageFolder, DM->GraphicDir};
        s.PictureColumn = DM->ItemPictureField;
        s.IsbnColumn = DM->LibIsbnField;
        s.CoverFolder = DM->CoverImageFolder;
    }
    // Empty entries go out because a folder that is not set would be no place to look for
    // pictures.
    s.PictureFolders.removeAll(QString());
    return s;
}

// A quick build ignores the start record and the print markers, so it shows sample rows even if
// nothing is marked. Without an active data set the layout still runs, with no rows. The result is
// also kept in LastDocument.
TReportDocument TPrintForm::BuildReport(bool quick)
{
    runRebuild(quick);
    TReportRows rows;
    if (FClientDataSet && FClientDataSet->Active()) {
        const bool fromCurrent = !quick && RecordRG->ItemIndex() == 0;
        // Collecting walks through the data set; the controls are switched off for that time so
        // that bound ones do not follow every row.
        FClientDataSet->DisableControls();
        rows = CollectReportRows(*FClientDataSet, fromCurrent, KeyField, KeyValue,
                                 !quick && PrintCB->isChecked(), !quick && PrintCopyCB->isChecked());
        FClientDataSet->EnableControls();
    }
    LastDocument = RunReport(CaptureReportSettings(quick), rows,
                             [](const QString &w) { MessageDlg(w, mtWarning, mbOK); });
    FirstRecord = 1;
    LastRecord = 100;
    return LastDocument;
}

void TPrintForm::countUse()
{
    if (TemplateCB->currentIndex() > 0)
        DM->UIUpdateFunction(QStringLiteral("Report"), ReportCategory, TemplateCB->currentText());
}

// ---- previews and printing ----

void TPrintForm::RefreshQuickPreview()
{
    // Nothing is drawn while controls are being filled or when there is nothing to print. Busy is
    // then held during the build, so a refresh requested meanwhile returns here instead of
    // starting a second build.
    if (Busy || ListBox1->count() == 0 || Included.IsEmpty())
        return;
    const auto busy = holdBusy();
    PreviewPane->RvRenderPreview1->SetRulerUnits(UnitsRG->ItemIndex() == 1 ? TRenderPreview::ruCentimeters
                                                                           : TRenderPreview::ruInches);
    PreviewPane->ShowDocument(BuildReport(true));
}

void TPrintForm::QPreviewBtnClick()
{
    if (Included.IsEmpty()) {
        MessageDlg(NoFields, mtError, mbOK);
        return;
    }
    Timer1->stop();
    RefreshQuickPreview();
}

void TPrintForm::PreviewBtnClick()
{
    if (Included.IsEmpty()) {
        MessageDlg(NoFields, mtError, mbOK);
        // The window jumps to the page where fields are chosen, but just when that tab is visible,
        // as it may be hidden outside design mode.
        if (PageControl1->isTabVisible(PageControl1->indexOf(FieldsTS)))
            PageControl1->setCurrentWidget(FieldsTS);
        return;
    }
    const TReportDocument doc = BuildReport(false);
    countUse();
    // A handler set by the owner receives the finished document in place of the full preview
    // window.
    if (OnPreview) {
        OnPreview(doc);
        return;
    }
    ShowFullPreview(doc, this);
}

void TPrintForm::PrintBtnClick()
{
    // Only printing needs a printer; previews and saved outputs do not.
    if (NoPrintersInstalled()) {
        MessageDlg(NoPrinters, mtError, mbOK);
        return;
    }
    if (Included.IsEmpty()) {
        MessageDlg(NoFields, mtError, mbOK);
        if (PageControl1->isTabVisible(PageControl1->indexOf(FieldsTS)))
            PageControl1->setCurrentWidget(FieldsTS);
        return;
    }
    try {
        const TReportDocument doc = BuildReport(false);
        countUse();
        printDocument(doc);
    } catch (const EUnexpectedDialog &) {
        throw;
    } catch (...) {
    }
    // Collecting the rows moved the cursor, so the data set is put back on its first record.
    if (FClientDataSet && FClientDataSet->Active())
        FClientDataSet->First();
}

void TPrintForm::BitBtn6aClick()
{
    // Named after the definition file, "<whole name>.jpg", where the main
    // window and the catalogue dialogs look for it.
    CreatePreviewImage(
        PreviewPane, DM->LibraryDataFolder(), ReportFileName(TempReportFile), ReportFileName(NewReport),
        QStringLiteral("Captured image of the Report Preview will be displayed in main window."));
}

// Any change of the definition's title replaces an override typed on the Main page.
void TPrintForm::TitleEdChange()
{
    RepTitleEd->setText(TitleEd->text());
    Restart();
}

// ---- templates ----

void TPrintForm::TemplateCBClick()
{
    const QString name = TemplateCB->currentText();
    RepDescLabel->setText(DM->GetReportDesc(ReportCategory, name));
    if (Busy)
        return;
    // A stored report is loaded from its file. If the file is gone, the entry is taken out of the
    // list and the selection falls back to the new report.
    if (TemplateCB->currentIndex() > 0) {
        const QString file = ReportFile(name);
        if (QFileInfo(file).isFile()) {
            LoadReportDefinition(file);
        } else {
            MessageDlg(QStringLiteral("ERROR! Report: ") + name + QStringLiteral(" does not exist."), mtError,
                       mbOK);
            TemplateCB->removeItem(TemplateCB->currentIndex());
            TemplateCB->setCurrentIndex(0);
        }
    } else {
        TemplateCB->setCurrentIndex(0);
        // The name must be set and the entries cleared before the field lists are refreshed: the
        // starting columns are added just for a new report with nothing included.
        TempReportFile = NewReport;
        RepDescLabel->clear();
        ResetReportSettings();
        RefreshFieldLists();
        RefreshQuickPreview();
        DesignBtnClick();
    }
    updateMarkerBoxes();
}

void TPrintForm::ResetReportSettings()
{
    const auto busy = holdBusy();
    Included.Clear();
    showIncluded(-1);
    FieldNameRG->SetItemIndex(0);
    LayoutRG->SetItemIndex(0);
    GridRG->SetItemIndex(0);
    UnitsRG->SetItemIndex(0);
    // Kept equal to the units group, because UnitsRGClick converts the sizes when the two differ.
    FUnits = 0;
    TotalRG->SetItemIndex(0);
    for (QLineEdit *e : {LeftEd, RightEd, TopEd, BottomEd})
        e->setText(QStringLiteral("0.5"));
    WidthEd->clear();
    HeightEd->clear();
    SizeRG->SetItemIndex(0);
    FontEd->clear();
    StyleEd->clear();
    SizeEd->clear();
    TitleEd->clear();
    TitleRG->SetItemIndex(0);
    PageNumRG->SetItemIndex(0);
    // The memo remains the source for the custom query category and when the caller gave no query;
    // otherwise it is emptied and the caller's query applies.
    UseSQLQuery = ReportCategory == CustomQuery || SQLQuery0.isEmpty();
    if (!UseSQLQuery)
        SQLQueryMemo->clear();
    SizeRGClick();
    SortByCB->setCurrentIndex(0);
    SortByCBChange();
}

// ---- definition file ----

void TPrintForm::SaveReportDefinition(const QString &path)
{
    // A reset leaves the font boxes empty, so the defaults are filled in before writing and the
    // file holds a complete font.
    if (FontEd->text().isEmpty())
        FontEd->setText(QStringLiteral("Tahoma"));
    if (StyleEd->text().isEmpty())
        StyleEd->setText(QStringLiteral("Regular"));
    if (SizeEd->text().isEmpty())
        SizeEd->setText(QStringLiteral("10"));
    TReportDefinition d;
    for (const QString &caption : Included.Entries()) {
        const int i = FieldIndex(caption);
        // The width goes out with its minus, which is how the total of a column survives saving.
        // Entries on the same line have no width of their own.
        d.Fields.append({caption, isInline(caption) || i < 0 ? QString() : WidthLst[i]});
    }
    d.OrderBy = SortByCB->currentText();
    d.Group = GroupByCB->isChecked();
    d.Summary = SummaryCB->isChecked();
    d.GroupByHeader = GroupByHEd->text();
    d.GroupNewPage = NewPgCB->isChecked();
    d.FieldNames = FieldNameRG->ItemIndex();
    d.Layout = LayoutRG->ItemIndex();
    d.Grid = GridRG->ItemIndex();
    d.Units = UnitsRG->ItemIndex();
    d.Total = TotalRG->ItemIndex();
    d.PictureWidth = FieldWidthEd->text();
    d.LMargin = LeftEd->text();
    d.RMargin = RightEd->text();
    d.TMargin = TopEd->text();
    d.BMargin = BottomEd->text();
    d.PgWidth = WidthEd->text();
    d.PgHeight = HeightEd->text();
    d.PageSize = SizeRG->ItemIndex();
    d.Orientation = OrientationRG->ItemIndex();
    d.FontName = FontEd->text();
    d.FontStyle = StyleEd->text();
    d.FontSize = SizeEd->text();
    // Black is left out of the file, and loading reads a missing color as black.
    if (FontColor.isValid() && FontColor != QColor(Qt::black))
        d.FontColor = FontColor.name();
    d.Title = TitleEd->text();
    d.TitleOpt = TitleRG->ItemIndex();
    d.PageNo = PageNumRG->ItemIndex();
    d.Bold = TBoldCB->isChecked();
    d.Italic = TItalicCB->isChecked();
    d.Underlined = TUnderlinedCB->isChecked();
    d.Alignment = TAlignmentRG->ItemIndex();
    d.SQL = UseSQLQuery;
    // A stored query runs for everyone who opens the report: only the
    // administrator may store one.
    if (SaveViewCB->isVisibleTo(this) && SaveViewCB->isChecked() && DM->IsAdminLoggedIn)
        d.HiddenQuery = SQLQuery0;
    d.SQLQuery = CustViewsCB->currentIndex() >= 0 ? CustViewsCB->currentText() : QString();
    WriteReportDefinition(path, d);
}

void TPrintForm::LoadReportDefinition(const QString &path)
{
    // Remembers whether the caller already held Busy. FormShow does and draws its own preview
    // later; a choice from the list does not and gets the preview at the end of this method.
    const bool idle = Busy == 0;
    {
        // The fonts fall back to the defaults also when the file cannot be read.
        const auto busy = holdBusy();
        const auto fonts = qScopeGuard([this] {
            if (FontEd->text().isEmpty())
                FontEd->setText(QStringLiteral("Tahoma"));
            if (StyleEd->text().isEmpty())
                StyleEd->setText(QStringLiteral("Regular"));
            if (SizeEd->text().isEmpty())
                SizeEd->setText(QStringLiteral("10"));
        });
        // The definition decides anew where the data comes from; the steps below set this again
        // when it names a usable view or carries a query.
        UseSQLQuery = false;
        const TReportDefinition d = ReadReportDefinition(path);
        QString sql;
        if (!d.SQLQuery.isEmpty()) {
            DM->LoadCustomView(sql, d.SQLQuery, QStringLiteral("VIEWS"));
            const int v = CustViewsCB->findText(d.SQLQuery);
            if (v >= 0) {
                CustViewsCB->setCurrentIndex(v);
                SQLQueryMemo->setPlainText(sql);
                UseSQLQuery = true;
            } else {
                // A view that is no longer in the list counts as not found, which gives the stored
                // query below its chance.
                sql.clear();
            }
        }
        // The stored query is the second choice after a named view and is used when the window was
        // opened from the main window.
        if (sql.isEmpty() && !d.HiddenQuery.isEmpty() && IsFromMainWindow) {
            UseSQLQuery = true;
            sql = d.HiddenQuery;
            SQLQueryMemo->setPlainText(sql);
        }
        // This must come before the entries are read: it rebuilds the catalogue and resets every
        // width, which would undo the widths taken from the file.
        if (!sql.isEmpty() && UseSQLQuery)
            RefreshFieldLists();
        Included.Clear();
        for (const auto &f : d.Fields) {
            const int i = FieldIndex(f.first);
            // A plain entry must match a catalogue column by its whole name, apart from case, and
            // brings its width along. A same-line entry needs a known column and keeps that
            // column's width. Other entries are dropped.
            if (!isInline(f.first) && i >= 0 && FieldLst[i].compare(f.first, Qt::CaseInsensitive) == 0) {
                WidthLst[i] = f.second;
                Included.Append(f.first);
            } else if (isInline(f.first) && i >= 0) {
                Included.Append(f.first);
            }
        }
        showIncluded(-1);
        SortByCB->setCurrentIndex(0);
        if (!d.OrderBy.isEmpty())
            SortByCB->setCurrentIndex(SortByCB->findText(d.OrderBy));
        // Called before the grouping values are restored, because it sets the group box from the
        // order and clears the new-page box. The other way round the stored values would be lost.
        SortByCBChange();
        GroupByCB->setChecked(d.Group);
        if (!d.GroupByHeader.isEmpty())
            GroupByHEd->setText(d.GroupByHeader);
        GroupByHLst = ParseGroupHeaderFields(GroupByHEd->text());
        SummaryCB->setChecked(d.Summary);
        NewPgCB->setChecked(d.GroupNewPage);
        FieldNameRG->SetItemIndex(d.FieldNames);
        LayoutRG->SetItemIndex(d.Layout);
        if (d.Layout == 0)
            GridRG->SetItemIndex(d.Grid);
        UnitsRG->SetItemIndex(d.Units);
        // The sizes in the file are already in its own units. Recording the unit here keeps a
        // later click from converting them once more.
        FUnits = UnitsRG->ItemIndex();
        TotalRG->SetItemIndex(d.Total);
        LeftEd->setText(d.LMargin);
        RightEd->setText(d.RMargin);
        TopEd->setText(d.TMargin);
        BottomEd->setText(d.BMargin);
        WidthEd->setText(d.PgWidth);
        HeightEd->setText(d.PgHeight);
        SizeRG->SetItemIndex(d.PageSize);
        // Runs after the width and height are set: a standard paper replaces them with its own
        // size, and a custom one keeps the stored numbers.
        SizeRGClick();
        OrientationRG->SetItemIndex(d.Orientation);
        FontEd->setText(d.FontName);
        StyleEd->setText(d.FontStyle);
        SizeEd->setText(d.FontSize);
        FontColor = d.FontColor.isEmpty() ? QColor(Qt::black) : QColor(d.FontColor);
        TitleEd->setText(d.Title);
        // Set separately because the title box sends no signal when its text does not change, and
        // an override typed earlier would then remain.
        RepTitleEd->setText(d.Title);
        TitleRG->SetItemIndex(d.TitleOpt);
        PageNumRG->SetItemIndex(d.PageNo);
        if (!d.PictureWidth.isEmpty())
            FieldWidthEd->setText(d.PictureWidth);
        TBoldCB->setChecked(d.Bold);
        TItalicCB->setChecked(d.Italic);
        TUnderlinedCB->setChecked(d.Underlined);
        TAlignmentRG->SetItemIndex(d.Alignment);
    }
    // Busy has been released at the end of the block above, so the buttons and the preview now
    // work from the finished state.
    UpdateFieldButtons();
    if (idle)
        RefreshQuickPreview();
}

void TPrintForm::SaveBtnClick()
{
    QString name, desc;
    if (!askSaveName(QStringLiteral("Report"),
                     TemplateCB->currentIndex() > 0 ? TemplateCB->currentText() : QString(), &name, &desc))
        return;
    const QString file = ReportFile(name);
    if (QFileInfo::exists(file) && MessageDlg(QStringLiteral("Report : ") + name +
                                                  QStringLiteral(" exists. Do you want to overwrite it?"),
                                              mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    // The file is written before the report enters the catalogue, so an exception while writing
    // leaves no new entry behind.
    SaveReportDefinition(file);
    DM->AddReport(ReportCategory, name, desc);
    TempReportFile = name;
    showSaved(name, QStringLiteral("Report"));
}

// ---- field design ----

void TPrintForm::setEntryWidth(int column, const QString &width)
{
    // Accepts the -1 that a failed column lookup gives and does nothing. Otherwise it stores the
    // width with its totals mark and shows it without: "-1.5" appears as 1.5. Same-line rows of
    // that column stay blank.
    if (column < 0 || column >= WidthLst.size())
        return;
    WidthLst[column] = width;
    for (int i = 0; i < ListBox2a->topLevelItemCount(); ++i) {
        QTreeWidgetItem *it = ListBox2a->topLevelItem(i);
        if (!isInline(it->text(0)) && FieldIndex(it->text(0)) == column)
            it->setText(1, unsigned_(width));
    }
}

void TPrintForm::setDefaultFieldWidth(int entry)
{
    const QString caption = Included.Entry(entry);
    if (caption.isEmpty() || isInline(caption))
        return;
    const int c = FieldIndex(caption);
    if (c < 0)
        return;
    // In the row layouts a width matters for pictures alone, so other columns keep the width they
    // have.
    if (LayoutRG->ItemIndex() != 0 && !IsPictureField(c))
        return;
    // The starting widths are in inches: 2 for text, 4 for pictures, 3 for memos, 1.5 for numbers,
    // 1 for dates. In centimeters a number column gets 1.5 * 2.54 = 3.81. The tests run from
    // picture to date, and the first match decides.
    double w = 2;
    if (IsPictureField(c))
        w = 4;
    else if (IsMemoField(c))
        w = 3;
    else if (IsNumericField(c))
        w = 1.5;
    else if (IsDateField(c))
        w = 1;
    if (UnitsRG->ItemIndex() == 1)
        w *= 2.54;
    setEntryWidth(c, widthText(w));
}

// Shows the selected entry's width and total in the boxes below the list. Busy is held meanwhile,
// so filling them starts no refresh and no nested call.
void TPrintForm::ListBox2Click()
{
    const int row = includedRow();
    if (Busy || row < 0)
        return;
    const auto busy = holdBusy();
    const QString caption = Included.Entry(row);
    const int c = FieldIndex(caption);
    TotalCB->setText(QStringLiteral("Total"));
    if (isInline(caption) || c < 0) {
        TotalCB->setEnabled(false);
        TotalCB->setChecked(false);
    } else {
        TotalCB->setEnabled(IsNumericField(c));
        if (IsNumericField(c))
            TotalCB->setText(QStringLiteral("Total ") + FieldLst[c]);
        // The check mark is read back from the minus in the stored width, which is the one place
        // where the total of a column is kept.
        TotalCB->setChecked(WidthLst[c].startsWith(QLatin1Char('-')));
        if (LayoutRG->ItemIndex() == 0)
            FieldWidthEd->setText(unsigned_(WidthLst[c]));
    }
    const bool colLayout = LayoutRG->ItemIndex() == 0;
    Label8->setText(colLayout ? (isInline(caption) ? QStringLiteral("Width :")
                                                   : bare(caption) + QStringLiteral(" Width :"))
                              : QStringLiteral("Picture Width :"));
    SetWidthBtn->setVisible(colLayout && !isInline(caption));
    UpdateFieldButtons();
}

void TPrintForm::SetWidthBtnClick()
{
    const QString caption = Included.Entry(includedRow());
    if (FieldWidthEd->text().isEmpty() || caption.isEmpty() || isInline(caption))
        return;
    const int c = FieldIndex(caption);
    if (c < 0)
        return;
    double w = StrToFloatOrZero(FieldWidthEd->text());
    // Widths below 0.3 are raised, and the box is corrected to match: 0.1 becomes 0.3, stored as
    // "-0.3" when the column is totalled.
    if (w < 0.3) {
        w = 0.3;
        FieldWidthEd->setText(widthText(w));
    }
    setEntryWidth(c, (TotalCB->isChecked() ? QStringLiteral("-") : QString()) + widthText(w));
}

void TPrintForm::TotalCBClick()
{
    const QString caption = Included.Entry(includedRow());
    if (caption.isEmpty() || isInline(caption))
        return;
    const int c = FieldIndex(caption);
    if (c < 0)
        return;
    // The width in the box is preferred, and an empty box falls back to the stored one. Ticking
    // the box with 2 in it stores "-2"; clearing the tick stores "2".
    const QString w = FieldWidthEd->text().isEmpty() ? unsigned_(WidthLst[c]) : FieldWidthEd->text();
    setEntryWidth(c, (TotalCB->isChecked() ? QStringLiteral("-") : QString()) + w);
    Restart();
}

// Choosing an order column switches grouping on, and choosing none switches it off together with
// the summary. The new-page option starts cleared after each change, so a caller restoring it must
// do so afterwards.
void TPrintForm::SortByCBChange()
{
    const bool column = SortByCB->currentIndex() > 0;
    GroupByCB->setChecked(column);
    IncGroupByBtn->setEnabled(column);
    NewPgCB->setChecked(false);
    NewPgCB->setVisible(column);
    if (!column)
        SummaryCB->setChecked(false);
    if (SummaryCB->isChecked())
        applySummaryLayout();
    Restart();
}

// Reduces the entries to what a summary prints, the order column followed by numeric columns, and
// widens the order column to 6 inches or 15 centimeters for the group texts. Without an order
// column nothing is changed.
void TPrintForm::applySummaryLayout()
{
    if (SortByCB->currentIndex() <= 0)
        return;
    const QString order = SortByCB->currentText();
    if (Included.IsEmpty() || Included.Entry(0) != order)
        Included.Include(-1, order);
    // Runs backwards so that a removal does not shift entries still to be checked, and stops at 1
    // so that the leading entry survives even when it is not numeric.
    for (int i = Included.Count() - 1; i >= 1; --i)
        if (isInline(Included.Entry(i)) || !IsNumericField(FieldIndex(Included.Entry(i))))
            Included.Remove(i);
    setEntryWidth(FieldIndex(order), widthText(UnitsRG->ItemIndex() == 1 ? 15 : 6));
    showIncluded(0);
}

void TPrintForm::IncGroupByBtnClick()
{
    const int col = ListBox1->currentRow();
    if (col < 0)
        return;
    // The rows of the field list and FieldLst share their index, and a column is taken into the
    // header once.
    if (!GroupByHLst.contains(FieldLst[col]))
        GroupByHLst << FieldLst[col];
    GroupByHEd->setText(GroupHeaderText(GroupByHLst));
}

void TPrintForm::BitBtn6zClick()
{
    if (!GroupByHLst.isEmpty())
        GroupByHLst.removeLast();
    GroupByHEd->setText(GroupHeaderText(GroupByHLst));
}

// Shared by the field-name, layout and grid groups. Row layouts print no grid and use no column
// widths, so those controls are switched off and the width box then serves pictures.
void TPrintForm::FieldNameRGClick()
{
    const bool rows = LayoutRG->ItemIndex() != 0;
    if (rows) {
        GridRG->SetItemIndex(1);
        GridRG->setEnabled(false);
        ListBox2a->setColumnWidth(0, 250);
        ListBox2a->setColumnHidden(1, true);
        SetWidthBtn->hide();
        Label8->setText(QStringLiteral("Picture Width :"));
        if (FieldWidthEd->text().isEmpty())
            FieldWidthEd->setText(QStringLiteral("4"));
    } else {
        GridRG->setEnabled(true);
        ListBox2a->setColumnHidden(1, false);
        ListBox2a->setColumnWidth(0, 130);
        SetWidthBtn->show();
        // Brings back the label and the width of the selected column, which the row layout had
        // replaced with the picture width.
        ListBox2Click();
    }
    Restart();
}

// ---- page, units, font ----

void TPrintForm::showPageSize()
{
    // The sizes are kept in inches and multiplied for display, so A4 shows exactly 21 by 29.7 in
    // centimeters and Letter 21.59 by 27.94. Orientation is not applied to the numbers.
    const double f = UnitsRG->ItemIndex() == 1 ? 2.54 : 1;
    double w = 8.5, h = 11;
    switch (SizeRG->ItemIndex()) {
    case 1:
        h = 14;
        break;
    case 2:
        w = 21 / 2.54;
        h = 29.7 / 2.54;
        break;
    case 3:
        w = 9.5;
        h = 4.125;
        break;
    default:
        break;
    }
    WidthEd->setText(widthText(w * f));
    HeightEd->setText(widthText(h * f));
}

// The two size boxes can be edited for a custom page alone; for the other papers they display the
// fixed size.
void TPrintForm::SizeRGClick()
{
    const bool custom = SizeRG->ItemIndex() == 4;
    WidthEd->setReadOnly(!custom);
    HeightEd->setReadOnly(!custom);
    if (!custom)
        showPageSize();
    Restart();
}

void TPrintForm::UnitsRGClick()
{
    const int units = UnitsRG->ItemIndex();
    // FUnits is the unit in which the texts currently stand. While code fills the controls the new
    // unit is noted without converting, because the values arrive in that unit already.
    if (Busy || units == FUnits) {
        FUnits = units;
        return;
    }
    FUnits = units;
    const double f = units == 1 ? 2.54 : 1 / 2.54;
    // The totals mark is set aside and put back, so "-2" in inches becomes "-5.08" in centimeters
    // and stays a totalled width.
    const auto conv = [f](const QString &t) -> QString {
        const bool neg = t.startsWith(QLatin1Char('-'));
        return (neg ? QStringLiteral("-") : QString()) + widthText(StrToFloatOrZero(unsigned_(t)) * f);
    };
    for (const QString &caption : Included.Entries()) {
        const int c = FieldIndex(caption);
        if (!isInline(caption) && c >= 0)
            setEntryWidth(c, conv(WidthLst[c]));
    }
    if (!FieldWidthEd->text().isEmpty())
        FieldWidthEd->setText(conv(FieldWidthEd->text()));
    for (QLineEdit *e : {LeftEd, RightEd, TopEd, BottomEd})
        e->setText(conv(e->text()));
    // A custom size is converted from its text, while standard papers are written from the table
    // again and so gather no rounding error from repeated switching.
    if (SizeRG->ItemIndex() == 4) {
        WidthEd->setText(conv(WidthEd->text()));
        HeightEd->setText(conv(HeightEd->text()));
    } else {
        showPageSize();
    }
    Restart();
}

void TPrintForm::FontBtnClick()
{
    // A font needs a size above zero, so an empty or unreadable size box opens the dialog at 1
    // point.
    QFont f(FontEd->text(), qMax(1, StrToIntOrZero(SizeEd->text())));
    const int bits = StyleBitsFromStyleText(StyleEd->text());
    f.setBold(bits & 1);
    f.setItalic(bits & 2);
    f.setUnderline(bits & 4);
    f.setStrikeOut(bits & 8);
    bool ok = false;
    // On Cancel the dialog returns the font it was given, so the boxes receive the same choice
    // back.
    f = QFontDialog::getFont(&ok, f, this);
    FontEd->setText(f.family());
    // The style is written as the words StyleBitsFromStyleText reads: bold and italic give "Bold
    // Italic ", and no style at all gives "Regular".
    QString style;
    if (f.bold())
        style += QStringLiteral("Bold ");
    if (f.italic())
        style += QStringLiteral("Italic ");
    if (f.underline())
        style += QStringLiteral("Underline ");
    if (f.strikeOut())
        style += QStringLiteral("Strikeout");
    StyleEd->setText(style.isEmpty() ? QStringLiteral("Regular") : style);
    SizeEd->setText(QString::number(f.pointSize()));
    Restart();
}
