/*
 * Runs a statistic chosen from stat.ini and shows its rows, from which a chart, a printout or an
 * export can follow. Picking an entry copies its name and SQL into the edit fields, and Display
 * executes whatever the SQL field then holds. The result sits in DM->TmpClientDataSet, which the
 * grid reads through DataSource1 and the bold-title proxy, so code that refills or closes that
 * data set detaches DataSource1 first. The save form takes ini over while it is open, and stat.ini
 * is read again afterwards.
 */
#include "Statistics.h"

#include "CatalogueHandOff.h"
#include "DataModule.h"
#include "DataSetModel.h"
#include "Dialogs.h"
#include "LayoutFiles.h"
#include "SqlScript.h"
#include "StatChart.h"
#include "StatisticsSave.h"
#include "WindowPlacement.h"
#include "WindowRegistry.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QVBoxLayout>

namespace {
const QString StatHelpUrl = QStringLiteral("https://quen.example.org/help/custom-view-assistant.htm");
}

// Column titles with the sorted one in bold.
class TBoldTitleModel : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // Index of the bold column; -1 matches no section, so no title is bold.
    int Bold = -1;
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (role == Qt::FontRole && o == Qt::Horizontal && section == Bold) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return QIdentityProxyModel::headerData(section, o, role);
    }
    // The signal covers the whole header because two titles change, the one that loses the bold
    // and the one that gains it. Without columns the last index would be -1, so nothing is emitted
    // then.
    void setBold(int c)
    {
        Bold = c;
        if (columnCount() > 0)
            emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    }
};

TStatForm::TStatForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Statistics"));
    resize(980, 640);
    Placement = new TWindowPlacement(
        this, [] { return DM ? DM->LibraryDataFolder() + QStringLiteral("stat.wnd") : QString(); });
    // The list and the fonts are set up on the first show, not here, so that InitStat can be set
    // between construction and showing.
    Placement->OnFirstShow([this] { FormShow(); });
    auto *v = new QVBoxLayout(this);
    auto *g = new QGridLayout;
    g->addWidget(new QLabel(QStringLiteral("Statistics (select from the list and click Display):"), this), 0,
                 0);
    ComboBox1 = new QComboBox(this);
    g->addWidget(ComboBox1, 1, 0);
    g->addWidget(new QLabel(QStringLiteral("Name :"), this), 0, 1);
    Edit1 = new QLineEdit(this);
    g->addWidget(Edit1, 1, 1);
    v->addLayout(g);
    v->addWidget(new QLabel(QStringLiteral("Statement :"), this));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setMaximumHeight(110);
    v->addWidget(Memo1);
    auto *row = new QHBoxLayout;
    Button1 = new QPushButton(QStringLiteral("Display"), this);
    BitBtn2 = new QPushButton(QStringLiteral("Print"), this);
    BitBtn3 = new QPushButton(QStringLiteral("Chart"), this);
    BitBtn4 = new QPushButton(QStringLiteral("Export Statistics"), this);
    BitBtn5 = new QPushButton(QStringLiteral("View Assistant"), this);
    BitBtn6 = new QPushButton(QStringLiteral("Save Stats"), this);
    BitBtn7 = new QPushButton(QStringLiteral("Organize Stats"), this);
    BitBtn8 = new QPushButton(QStringLiteral("Web Help"), this);
    BitBtn1 = new QPushButton(QStringLiteral("Close"), this);
    auto *row2 = new QHBoxLayout;
    // The first row takes buttons until it holds five, so Display to View Assistant stand in it
    // and Save Stats to Close in the second. Auto-default is off so that Enter in the name field
    // does not press one of them.
    for (QPushButton *b : {Button1, BitBtn2, BitBtn3, BitBtn4, BitBtn5, BitBtn6, BitBtn7, BitBtn8, BitBtn1}) {
        b->setAutoDefault(false);
        b->setMinimumWidth(b->sizeHint().width());
        (row->count() < 5 ? row : row2)->addWidget(b);
    }
    row->addStretch(1);
    row2->addStretch(1);
    v->addLayout(row);
    v->addLayout(row2);
    BitBtn2->setEnabled(false);
    BitBtn3->setEnabled(false);
    DBGrid1 = new QTableView(this);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DataSource1 = new TDataSetModel(nullptr, this);
    DataSource1->setReadOnly(true);
    FTitles = new TBoldTitleModel(this);
    FTitles->setSourceModel(DataSource1);
    DBGrid1->setModel(FTitles);
    v->addWidget(DBGrid1, 1);
    // activated fires for the user's choices and not for setCurrentIndex, which is why FormShow
    // and openSaveForm call ComboBox1Change themselves after selecting an entry.
    connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this, &TStatForm::DBGrid1TitleClick);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
    connect(BitBtn5, &QPushButton::clicked, this, [this] { BitBtn5Click(); });
    connect(BitBtn6, &QPushButton::clicked, this, [this] { BitBtn6Click(); });
    connect(BitBtn7, &QPushButton::clicked, this, [this] { BitBtn7Click(); });
    connect(BitBtn8, &QPushButton::clicked, this, [this] { BitBtn8Click(); });
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    // StatFile dereferences DM, so without it ini stays null; LoadStatList and ComboBox1Change
    // allow for that.
    if (DM)
        ini = std::make_unique<TMemIniFile>(StatFile());
}

// The data set belongs to DM and not to this form, so the model lets go of it before the form's
// children are destroyed.
TStatForm::~TStatForm()
{
    DataSource1->setDataSet(nullptr);
}

QString TStatForm::StatFile() const
{
    return DM->LibraryDataFolder() + QStringLiteral("stat.ini");
}

void TStatForm::LoadStatList()
{
    ComboBox1->clear();
    if (ini)
        ComboBox1->addItems(ini->ReadSections());
}

// Detaches the grid before CloseAllDbs, so that the model does not hold a data set that is being
// closed. Without InitStat the first entry is loaded but not run; with it, the matching entry is
// loaded and displayed at once. An InitStat that is not in the list leaves the fields as they are.
void TStatForm::FormShow()
{
    Placement->Restore();
    ApplyFormFont(this, DM->FontLarge);
    DataSource1->setDataSet(nullptr);
    DM->CloseAllDbs();
    LoadStatList();
    if (InitStat.isEmpty()) {
        if (ComboBox1->count() > 0) {
            ComboBox1->setCurrentIndex(0);
            ComboBox1Change();
        }
        return;
    }
    // MatchFixedString compares whole entries without regard to case, so "loans" finds "Loans" but
    // not "Loans 2".
    const int i = ComboBox1->findText(InitStat, Qt::MatchFixedString);
    if (i >= 0) {
        ComboBox1->setCurrentIndex(i);
        ComboBox1Change();
        Button1Click();
    }
}

void TStatForm::ComboBox1Change()
{
    const QString sec = ComboBox1->currentText();
    if (sec.isEmpty() || !ini)
        return;
    // An entry without a name key shows its section name. For the start-up statistic the two
    // differ, as its section is called "Startup".
    Edit1->setText(ini->ReadString(sec, QStringLiteral("name"), sec));
    Memo1->setPlainText(ini->ReadString(sec, QStringLiteral("sql"), QString()));
}

void TStatForm::resetWidths()
{
    for (int c = 0; c < FTitles->columnCount(); ++c)
        DBGrid1->setColumnWidth(c, c == 0 ? 300 : 200);
}

// The sort state is dropped before the query, since the column and index of the former result may
// not exist in the new one. Print and Chart are enabled after the query, so an exception from it
// leaves them as they were and the grid detached.
void TStatForm::Button1Click()
{
    FSortedColumn = -1;
    FTitles->setBold(-1);
    TClientDataSet *ds = DM->TmpClientDataSet;
    DataSource1->setDataSet(nullptr);
    ds->SetIndexName(QString());
    // A statistic comes from a shared file: one SELECT, read rights only.
    DM->ExecQueryReadOnly(ds, Memo1->toPlainText());
    DataSource1->setDataSet(ds);
    resetWidths();
    BitBtn2->setEnabled(true);
    BitBtn3->setEnabled(true);
    DM->UIUpdateFunction(QStringLiteral("Statistics"), QString(), ComboBox1->currentText());
}

void TStatForm::DBGrid1TitleClick(int column)
{
    if (!DataSource1->fieldOfColumn(column))
        return;
    FTitles->setBold(column);
    FSortedColumn = column;
    DataSource1->sort(column, Qt::AscendingOrder);
}

// Works from the text in Memo1 and the open result together. The scope guard puts the grid back
// however the report window ends, an exception included.
void TStatForm::BitBtn2Click()
{
    TClientDataSet *ds = DM->TmpClientDataSet;
    if (!ds->Active())
        return;
    // The report window runs the statement itself, with every column included.
    TCatalogueHandOff h;
    h.Category = QStringLiteral("Custom Query");
    h.TemplateName = QStringLiteral("NEW REPORT");
    h.Sql = Memo1->toPlainText();
    h.SelectAllFields = true;
    h.Data = ds;
    DBGrid1->setUpdatesEnabled(false);
    ds->Tag = 1;
    const auto restore = qScopeGuard([&] {
        ds->Tag = 0;
        DBGrid1->setUpdatesEnabled(true);
        // The report window gets the same data set and may leave it closed or on another row.
        if (ds->Active())
            ds->First();
        resetWidths();
    });
    RunCatalogueWindow(h);
}

// Labels the axes with the first and last column, the same two that BuildChartLists takes its
// points from. With a single column both labels are that column's name. The FieldCount test keeps
// the last index from becoming -1.
void TStatForm::BitBtn3Click()
{
    TClientDataSet *ds = DM->TmpClientDataSet;
    if (!ds->Active() || ds->FieldCount() == 0)
        return;
    TChartForm chart(this);
    DBGrid1->setUpdatesEnabled(false);
    const auto restore = qScopeGuard([&] {
        DBGrid1->setUpdatesEnabled(true);
        resetWidths();
    });
    BuildChartLists(ds, chart.NameLst, chart.ValueLst);
    chart.Title = Edit1->text();
    chart.XAxisLabel = ds->Fields(0)->FieldName();
    chart.YAxisLabel = ds->Fields(ds->FieldCount() - 1)->FieldName();
    ShowModalForm(&chart);
}

void TStatForm::BitBtn4Click()
{
    if (Memo1->toPlainText().trimmed().isEmpty())
        return;
    std::unique_ptr<QDialog> dlg(CreateRegisteredWindow(QStringLiteral("TExportForm"), this));
    if (!dlg) {
        MessageDlg(QStringLiteral("\"Export\" is not available in this version."), mtInformation, mbOK);
        return;
    }
    DataSource1->setDataSet(nullptr);
    DM->TmpClientDataSet->Close();
    // The window is created by its registered name, so its type is unknown here; the statement is
    // handed over only if it declares an SQL property.
    if (dlg->metaObject()->indexOfProperty("SQL") >= 0)
        SetWindowField(dlg.get(), "SQL", Memo1->toPlainText());
    ShowModalForm(dlg.get());
}

void TStatForm::BitBtn5Click()
{
    std::unique_ptr<QDialog> dlg(CreateRegisteredWindow(QStringLiteral("TCustViewAssistForm"), this));
    if (!dlg) {
        MessageDlg(QStringLiteral("\"View Assistant\" is not available in this version."), mtInformation,
                   mbOK);
        return;
    }
    // The assistant's statement replaces the one in Memo1 only on OK; it is not run until Display
    // is clicked.
    if (ShowModalForm(dlg.get()) == mrOk && dlg->metaObject()->indexOfProperty("SQL") >= 0)
        Memo1->setPlainText(dlg->property("SQL").toString());
}

// Opens the save form for a new entry or, with organize, for the whole list. ini is null while the
// form owns it. The inner block destroys the form, and its copy of the file with it, before
// stat.ini is read again.
void TStatForm::openSaveForm(bool organize)
{
    {
        TStatSaveForm f(this);
        f.IsOrganize = organize;
        f.IniFile = std::move(ini);
        if (!organize) {
            // An ini value ends at the line break, so the statement is brought to one line before
            // it is stored.
            f.Memo1->setPlainText(SqlToOneLine(Memo1->toPlainText()));
            const QString name = Edit1->text().trimmed();
            // The name is proposed only while no section has it; otherwise the field stays empty
            // for the user to fill.
            if (f.IniFile && !f.IniFile->SectionExists(name))
                f.Edit1->setText(name);
        }
        ShowModalForm(&f);
    }
    ini = std::make_unique<TMemIniFile>(StatFile());
    LoadStatList();
    if (ComboBox1->count() > 0) {
        ComboBox1->setCurrentIndex(0);
        ComboBox1Change();
    }
}

void TStatForm::BitBtn6Click()
{
    openSaveForm(false);
}

void TStatForm::BitBtn7Click()
{
    openSaveForm(true);
}

void TStatForm::BitBtn8Click()
{
    DM->DisplayHelp(StatHelpUrl);
}

// Close, Esc and the window's close button all end here, so the placement is saved and the data
// set released on each way out.
void TStatForm::done(int r)
{
    Placement->Save();
    DataSource1->setDataSet(nullptr);
    QDialog::done(r);
}
