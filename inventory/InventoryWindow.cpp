/*
 * Lists the inventory in a main grid, one row per item or one row per unit, and shows the units,
 * loans, record view and picture of the current row. LibSpec() describes a mode to the TListWindow
 * framework, and ownHooks() adds the callbacks that need the window itself. A row change runs the
 * RecordView hook first, then DetailRefresh(), which fills the units grid and through
 * CopiesAfterScroll() the unit's panes. The two steps share Item, FUnitsRead and the markers
 * FItemFetchedFor and FUnitsReadFor, so that rows read for the view are not read again. Flags such
 * as FInCopyScroll and FInDetailRefresh tell the handlers who moved the cursor.
 */
#include "InventoryWindow.h"

#include "DataModule.h"
#include "DataSetModel.h"
#include "Dialogs.h"
#include "LayoutFiles.h"
#include "LostItems.h"
#include "NewButton.h"
#include "QuickEditGrid.h"
#include "Replace.h"
#include "ReportRender.h"
#include "WindowRegistry.h"

#include <QCborArray>
#include <QCborMap>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Falls back to the standard name when the data module returns none, so the SQL and column lists
// built from the result get no empty column name. Code that must leave out an absent column asks
// DM->GetFldName() itself and tests for empty.
QString fld(const QString &table, const QString &standard)
{
    const QString n = DM->GetFldName(table, standard);
    return n.isEmpty() ? standard : n;
}

// The owner deletes the set, so the window's sets need no delete of their own. The provider name
// is a starting value: fetchItemAndUnits() changes it for a moment and puts it back.
TClientDataSet *newSet(QObject *owner)
{
    auto *ds = new TClientDataSet(owner);
    ds->setConnection(DM->SQLConnection1);
    ds->SetProviderName(QStringLiteral("DataSetProvider1"));
    return ds;
}

// Whole-row, single selection keeps the grid's current row equal to one record, which the handlers
// rely on when they turn a row into a record number. Editing in place is off; changes go through
// the commands and panes.
QTableView *newGrid(TDataSetModel *model, QWidget *parent)
{
    auto *g = new QTableView(parent);
    g->setModel(model);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->hide();
    return g;
}

// The record view of an item with its units and picture.
QString itemViewHtml(TClientDataSet *item, TClientDataSet *units, const QString &templateName,
                     const QString &picture)
{
    // A closed or empty item gives an empty text. The units may be empty, as just the item is
    // tested here.
    QString html;
    if (!item->Active() || item->IsEmpty())
        return html;
    if (!templateName.isEmpty())
        DM->GetViewStrFromTemplateCopies1(
            html, item, units, DM->ViewFolder + INVENTORY + QLatin1Char('/') + templateName, picture, 100);
    else
        DM->GetDefaultViewStrCopies1(html, item, units, picture, 100);
    return html;
}

// Gives "" for a null, closed or empty set, for a row without an IDNO column and for a null IDNO,
// so callers have one test for "no item".
QString rowIdno(TClientDataSet *row)
{
    const TField *f =
        row && row->Active() && !row->IsEmpty() ? row->FindField(QStringLiteral("IDNO")) : nullptr;
    return f && !f->IsNull() ? f->AsString() : QString();
}

// An item's row and its units (as the units grid lists them) by its IDNO,
// the one value. "ID + 0": the few rows are sorted, not found by walking the
// whole key index in order.
TFill itemFill(TClientDataSet *item, const QVariant &idno)
{
    return {item,
            "ExecSQLReadOnly",
            QStringLiteral("SELECT * FROM ") + INVENTORY + QStringLiteral(" WHERE IDNO=?"),
            {idno}};
}

// The statement text and its argument are built in one place, so the fill announced to the
// read-ahead and the fill then carried out are the same.
TFill unitsFill(TClientDataSet *units, const QVariant &idno)
{
    return {units,
            "ExecSQLReadOnly",
            QStringLiteral("SELECT * FROM ") + ITEMS + QStringLiteral(" WHERE IDNO=? ORDER BY ID + 0"),
            {idno}};
}

void readOnly(const TFill &f)
{
    FillReadOnly(f.ds, f.sql, f.args);
}

// Closing first matters for an empty IDNO: the set then stays closed instead of showing the
// previous item, and RefreshMiscPane() and ItemPicturePath() take a closed set as "nothing to
// show".
void fetchItem(TClientDataSet *item, const QString &idno)
{
    item->Close();
    if (idno.isEmpty())
        return;
    readOnly(itemFill(item, idno));
    item->First();
}

// The item's row and its units in one exchange.
void fetchItemAndUnits(TClientDataSet *item, TClientDataSet *units, const QString &idno)
{
    // Read ahead on the provider the fills read from.
    const QString itemProvider = item->ProviderName(), unitsProvider = units->ProviderName();
    // Puts both provider names back when the function is left, by an exception too. The sets live
    // as long as the window, or are used by later reads, and must not stay on the read-only
    // provider.
    const auto restore = qScopeGuard([&] {
        item->SetProviderName(itemProvider);
        units->SetProviderName(unitsProvider);
    });
    for (TClientDataSet *ds : {item, units})
        ds->SetProviderName(QStringLiteral("DataSetProviderReadOnly"));
    // Declared after the scope guard, so it is destroyed before the provider names are restored.
    // Both fills are announced here, and the two reads below then follow in the same order.
    const TDM::TReadAhead ahead(*DM, {itemFill(item, idno), unitsFill(units, idno)});
    fetchItem(item, idno);
    readOnly(unitsFill(units, idno));
}

// The current row of ds alone; false when its rows are not in their read order.
bool takeCurrentRow(TClientDataSet *from, TClientDataSet *to)
{
    // RecNo() counts from 1 and the packet's rows from 0: record 3 is rows.at(2). Without a
    // current record, RecNo() 0 gives -1 and the function refuses.
    const int at = from->RecNo() - 1;
    // A filter, an index or pending changes can make the record number differ from the position in
    // the packet. The wrong unit would then be copied, so the caller has to query instead.
    if (at < 0 || from->Filtered() || !from->IndexFieldNames().isEmpty() || !from->IndexName().isEmpty() ||
        from->ChangeCount() > 0)
        return false;
    QCborMap packet = from->Data();
    const QCborArray rows = packet.value(QStringLiteral("rows")).toArray();
    if (at >= rows.size())
        return false;
    // Just the rows are replaced; the packet's other entries stay as they were, so the target set
    // is opened with the same description as the source.
    packet.insert(QStringLiteral("rows"), QCborArray{rows.at(at)});
    to->SetData(packet);
    to->First();
    return true;
}

} // namespace

// Builds the whole description of one row mode without touching a window, so the constructor can
// pass it to the base class before any control exists. With copyRows a row is a unit keyed by ID,
// else an item keyed by IDNO. Hooks that capture the window are added later by ownHooks().
TListWindowSpec TLibForm::LibSpec(bool copyRows)
{
    TListWindowSpec s;
    s.ClassName = QStringLiteral("TLibForm");
    s.Caption = INVENTORY + QStringLiteral(" Table");
    if (!DM->LibNameList.isEmpty())
        s.Caption += QStringLiteral(" - ") + DM->LibNameList.value(DM->SelectedLibNdx);
    const QString title =
        DM->LibTitleField.isEmpty() ? fld(INVENTORY, QStringLiteral("ITEM_NAME")) : DM->LibTitleField;
    const QString barcode =
        DM->ItemBarcodeField.isEmpty() ? fld(ITEMS, QStringLiteral("BARCODE")) : DM->ItemBarcodeField;
    const QString call = fld(ITEMS, QStringLiteral("CALL"));
    s.TitleColumn = title;
    s.ViewTable = INVENTORY;
    s.HelpPage = QStringLiteral("inventory.htm");
    s.PlacementFile = QStringLiteral("table.wnd");
    s.FindColumns = {title};
    // These columns are optional: one that has no name in this database is left out rather than
    // replaced by its standard name, since a search on a missing column would fail. The title
    // comes first and NOTES last, an order fillSearchFields() builds on.
    for (const char *c : {"CATEGORY", "TYPE", "MANUFACTURER", "MODEL", "STORAGE", "SUPPLIER", "NOTES"})
        if (!DM->GetFldName(INVENTORY, QLatin1String(c)).isEmpty())
            s.FindColumns << DM->GetFldName(INVENTORY, QLatin1String(c));
    s.FindColumnsAll = false; // and the grid's columns, fillSearchFields()
    // Keys and loan state tie rows to other rows or to loans, so a bulk replace of their values
    // would break those ties.
    s.ReplaceRefused = {QStringLiteral("IDNO"), QStringLiteral("ID"),     DM->ItemLoanedField,
                        DM->ItemLoanedQtyField, QStringLiteral("KIT_ID"), QStringLiteral("KIT_ID_LOAN")};
    s.AfterRowRefresh = [](TListWindow *w) { static_cast<TLibForm *>(w)->DetailRefresh(); };
    s.MaxColumnWidth = 100; // before the saved layout, which may widen them again
    s.TitleColumnWidth = 200;
    s.ColumnWidths = {{QStringLiteral("PRINT"), 60}, {QStringLiteral("PRINT_ITEM"), 60}};
    // The low-quantity notice follows the window's first load only, default sort or not.
    s.FirstLoaded = [](TListWindow *w) {
        auto *f = static_cast<TLibForm *>(w);
        if (!f->FFirstLoadDone) {
            f->FFirstLoadDone = true;
            f->LowQuantityNotice();
        }
    };
    s.GridMenuRowEntries = [](TListWindow *w, QMenu *m) {
        static_cast<TLibForm *>(w)->fillGridRowEntries(m);
    };
    // Quick Edit and Quick Add of this window cover the item and its unit together.
    s.QuickEdit = s.QuickAdd = false;
    // Item columns show in both modes, unit columns after them in copy-row mode.
    const TListWindowSpec::TColumnList itemColumns{QStringLiteral("LIB_GRIDFIELDS.txt"),
                                                   INVENTORY,
                                                   {title, fld(INVENTORY, QStringLiteral("CATEGORY"))},
                                                   true,
                                                   QStringLiteral("LIB_GRIDEXTRAFIELDS.txt")};
    if (copyRows) {
        // The inner join gives one row per unit, so an item with three units appears three times
        // and an item without units does not appear in this mode. It is found in item rows.
        s.FromPart = QStringLiteral(" FROM ") + ITEMS + QStringLiteral(" A JOIN ") + INVENTORY +
                     QStringLiteral(" B ON A.IDNO=B.IDNO");
        s.Tables = {{ITEMS, QStringLiteral("A")}, {INVENTORY, QStringLiteral("B")}};
        s.KeyColumn = QStringLiteral("ID");
        // ItemKey() reads IDNO from the current main row, and the item, its units and its loans
        // are all read by that value. The column therefore has to be in the unit rows even when
        // the user hides it.
        s.FixedColumns = {QStringLiteral("IDNO")};
        s.HideableKeys = {QStringLiteral("IDNO")};
        if (DM->IsMainCaliSystem) {
            if (DM->UseMaintenance)
                for (const char *c : {"MAINT_LAST", "MAINT_NEXT", "MAINT_DATE"})
                    s.FixedColumns << fld(ITEMS, QLatin1String(c));
            if (DM->UseCalibration)
                for (const char *c : {"CAL_LAST", "CAL_NEXT", "CAL_DATE"})
                    s.FixedColumns << fld(ITEMS, QLatin1String(c));
        }
        s.BarcodeColumn = barcode;
        s.DateColumn = fld(ITEMS, QStringLiteral("DATE_ADDED"));
        s.DateCaption = QStringLiteral("Date Added :");
        // The two modes show different columns, so the layout is kept under a key of its own; with
        // a shared key one mode would overwrite the widths and order of the other.
        s.LayoutKey = QStringLiteral("INVENTORY2");
        s.Category = QStringLiteral("INVENTORY+ITEMS");
        s.ColumnLists = {itemColumns,
                         {QStringLiteral("LIB_GRIDFIELDS2.txt"),
                          ITEMS,
                          {barcode, call},
                          false,
                          QStringLiteral("LIB_GRIDEXTRAFIELDS2.txt")}};
        s.FindColumns << barcode << call;
    } else {
        s.FromPart = QStringLiteral(" FROM ") + INVENTORY;
        s.Tables = {{INVENTORY, QString()}};
        s.KeyColumn = QStringLiteral("IDNO");
        s.LayoutKey = INVENTORY;
        s.Category = INVENTORY;
        s.ColumnLists = {itemColumns};
    }
    // Searches of both modes are listed; each is saved in its mode's section.
    s.SavedSearchSections = {INVENTORY, QStringLiteral("INVENTORY+ITEMS")};
    // An index into SavedSearchSections: 0 is INVENTORY, 1 is INVENTORY+ITEMS. SavedSearchChosen
    // compares with the same 1 to find the row mode of a search, so the order of that list must
    // not change alone.
    s.SaveSection = copyRows ? 1 : 0;
    // Item columns are replaced in the items, unit columns in the units.
    s.ReplaceTargets = {{INVENTORY, QStringLiteral("IDNO")}};
    if (copyRows)
        s.ReplaceTargets << qMakePair(ITEMS, QStringLiteral("ID"));
    return s;
}

// Starts in unit rows, which must agree with the checked state buildLibControls() gives the box.
// The sets and models come before the controls because the grids take their models when they are
// made, and the commands are connected after the buttons exist.
TLibForm::TLibForm(QWidget *parent) : TListWindow(LibSpec(true), parent)
{
    CopyGridTimer = new QTimer(this);
    CopyGridTimer->setSingleShot(true);
    // Single shot, and started again with each unit passed: the 300 ms run anew, so moving quickly
    // through rows refreshes the upkeep panes once, for the unit where the user stops.
    CopyGridTimer->setInterval(300);
    connect(CopyGridTimer, &QTimer::timeout, this, &TLibForm::CopyGridTimerTimer);
    Item = newSet(this);
    Copies = newSet(this);
    Loans = newSet(this);
    Copy = newSet(this);
    FUnitsRead = newSet(this);
    CopiesModel = new TDataSetModel(Copies, this);
    CopiesModel->setReadOnly(true);
    LoansModel = new TDataSetModel(Loans, this);
    LoansModel->setReadOnly(true);
    buildLibControls();
    connectRecordCommands();
    connectInventoryCommands();
    // The base class got a spec without these hooks, since they capture this window. They have to
    // be in Spec before the first load, which happens after construction.
    ownHooks(Spec);
    fillSearchFields();
}

// "In :" offers the title and the item's usual columns with the item columns
// of the grid after them, then in unit rows the barcode, CALL and the unit
// columns of the grid.
void TLibForm::fillSearchFields()
{
    // The names are compared in upper case, as the search fields are turned to upper case below
    // before NOTES is looked for among them.
    const QString notes = DM->GetFldName(INVENTORY, QStringLiteral("NOTES")).toUpper();
    QStringList fields;
    for (const QString &c : Spec.FindColumns)
        fields << c.toUpper();
    // Item columns go in right behind NOTES, or at the very front when there is no such field.
    // With TITLE, NOTES, BARCODE and the item columns A and B in the grid the result is TITLE,
    // NOTES, B, A, BARCODE.
    int at = fields.contains(notes) ? fields.indexOf(notes) + 1 : 0;
    for (const QString &c : GridFields) {
        const TColumnSource *src = Builder.SourceOf(c);
        if (fields.contains(c) || !src)
            continue;
        if (src->Table == INVENTORY)
            fields.insert(at, c); // each in front of the ones before it
        else
            fields << c;
    }
    // The user's choice is found again by its text, since its position may have moved. If the new
    // list lacks it, findText() gives -1 and qMax() selects the first entry.
    const QString chosen = FieldFindCB->currentText();
    FieldFindCB->clear();
    FieldFindCB->addItems(Builder.FieldChoices(fields, false));
    FieldFindCB->setCurrentIndex(qMax(0, FieldFindCB->findText(chosen)));
}

// The hooks that need this window: the item and units read with the record
// view's row, the due-date searches, and a record view that reads the item
// into Item so that the detail refresh need not read it again.
void TLibForm::ownHooks(TListWindowSpec &s)
{
    // The item (in unit rows) and its units, read with the record view's row:
    // the units once for the record view and once for the units grid.
    s.CurrentRowReads = [this](TListWindow *, const TListWindowSpec::TRowValue &valueOf) {
        // A row without an IDNO has nothing to read ahead, so the list stays empty. In item rows
        // the item itself is not listed, because the row already holds it and RecordView copies it
        // from there.
        const QVariant idno = valueOf(QStringLiteral("IDNO"));
        QList<TFill> fills;
        if (!idno.isValid())
            return fills;
        if (CopyRows())
            fills << itemFill(Item, idno);
        return fills << unitsFill(FUnitsRead, idno) << unitsFill(Copies, idno);
    };
    s.Conditions = [this] { return UpkeepConditions(); };
    // A saved search applies in the row mode it was saved in: the switch shows its first page.
    s.SavedSearchChosen = [](TListWindow *w, int section) {
        // The switch replaces this hook: only the arguments and locals are used after it.
        auto *self = static_cast<TLibForm *>(w);
        const bool copyRows = section == 1;
        if (copyRows == self->CopyRows())
            return false;
        // The lists hold the same searches in both modes: the choice stays shown.
        const int load = self->LoadFilterCB->currentIndex(), view = self->View1CB->currentIndex();
        // setChecked() does not emit clicked(), so the handler has to be called by hand. The box
        // is set first, as the handler reads the new mode from it.
        self->ItemsWithCopiesCB->setChecked(copyRows);
        self->ItemsWithCopiesCBClick();
        self->LoadFilterCB->setCurrentIndex(load);
        self->View1CB->setCurrentIndex(view);
        return true;
    };
    s.RecordView = [this](TClientDataSet *row, const QString &templateName) {
        // Both markers are dropped before anything is read. If a read fails, DetailRefresh() finds
        // no match and reads for itself instead of trusting half-filled sets.
        FItemFetchedFor.clear();
        FUnitsReadFor.clear();
        const QString idno = rowIdno(row);
        // A local set for the one unit shown; it ends with this call. viewUnits points either to
        // it or to FUnitsRead, so the rendering below need not know which case applied.
        TClientDataSet units(nullptr);
        ConnectDataSet(&units);
        TClientDataSet *viewUnits = &units;
        if (!CopyRows() && !idno.isEmpty()) {
            Item->SetData(row->Data()); // in item rows the row is the item
            // The unit chosen in the units grid, else every unit of the item:
            // the rows the units grid shows next.
            if (FViewUnit.isEmpty()) {
                // Read into the window's own set and marked with the IDNO, so that
                // LoadCopiesGrid() can copy the rows instead of running the same query again.
                readOnly(unitsFill(FUnitsRead, idno));
                FUnitsReadFor = idno;
                viewUnits = FUnitsRead;
            } else {
                // FUnitsReadFor stays empty in this case: a single unit was read, and the units
                // grid must not take it for the full list.
                DM->ExecQueryReadOnly(&units, QStringLiteral("SELECT * FROM ") + ITEMS +
                                                  QStringLiteral(" WHERE ID='") + QuoteSQLText(FViewUnit) +
                                                  QLatin1Char('\''));
            }
        } else {
            if (idno.isEmpty()) {
                // With an empty IDNO this just closes Item, and the view text then comes out
                // empty.
                fetchItem(Item, idno);
            } else {
                fetchItemAndUnits(Item, FUnitsRead, idno); // the units for the units grid
                FUnitsReadFor = idno;
            }
            // The view shows the one unit of the row, while FUnitsRead holds all units of the item
            // for the grid. When there is no row, units stays without data.
            if (row->Active() && !row->IsEmpty())
                units.SetData(row->Data()); // in unit rows the row is the unit
        }
        viewUnits->First();
        // Set once Item is filled: it tells DetailRefresh() for which item the set is valid. The
        // picture path in the next line is also taken from Item, so the item has to be read before
        // it.
        FItemFetchedFor = idno;
        return itemViewHtml(Item, viewUnits, templateName, ItemPicturePath());
    };
}

TLibForm::~TLibForm() = default;

// The check box is the one record of the row mode. Code that changes it must call
// ItemsWithCopiesCBClick() as well, or the box and the loaded spec disagree.
bool TLibForm::CopyRows() const
{
    return ItemsWithCopiesCB->isChecked();
}

// A detail page whose content scrolls, so that the panes never squeeze the main grid.
QWidget *TLibForm::ScrolledPage(QWidget *page)
{
    // The caller gets the inner widget and puts its layout there; the page's own layout is taken
    // by the scroll area.
    auto *l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    auto *area = new QScrollArea(page);
    // Lets the content follow the page's width and height where there is room, with scroll bars
    // once it no longer fits. Without it the content would keep its own size.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(area);
    area->setWidget(content);
    l->addWidget(area);
    return content;
}

void TLibForm::buildLibControls()
{
    ItemsWithCopiesCB = new QCheckBox(QStringLiteral("Display Each Item"), this);
    ItemsWithCopiesCB->setChecked(true);
    if (auto *l = qobject_cast<QBoxLayout *>(PageControl2->widget(0)->layout()))
        l->insertWidget(0, ItemsWithCopiesCB);
    // Connected to clicked() and not to toggled(), so that setting the box from code, as a saved
    // search does, causes no reload of its own.
    connect(ItemsWithCopiesCB, &QCheckBox::clicked, this, &TLibForm::ItemsWithCopiesCBClick);

    // PRINT marker of all displayed items; the field formulas on request.
    auto *misc = new QWidget;
    auto *ml = new QHBoxLayout(misc);
    ml->addWidget(new QLabel(QStringLiteral("PRINT marker for All Items :"), misc));
    BitBtn10 = new QPushButton(QStringLiteral("Set"), misc);
    BitBtn14 = new QPushButton(QStringLiteral("Clear"), misc);
    FormulaBtn = new QPushButton(QStringLiteral("Apply Field Formulas"), misc);
    FormulaBtn->setToolTip(
        QStringLiteral("Recompute the columns named in the field formula file for every item"));
    ml->addWidget(BitBtn10);
    ml->addWidget(BitBtn14);
    ml->addStretch();
    BitBtn26 = new QPushButton(QStringLiteral("Delete Displayed Items"), misc);
    ml->addWidget(BitBtn26);
    ml->addWidget(FormulaBtn);
    PageControl2->addTab(misc, QStringLiteral("Miscellaneous"));
    connect(BitBtn10, &QPushButton::clicked, this, [this] { SetPrintMarkerAllDisplayed(true); });
    connect(BitBtn14, &QPushButton::clicked, this, [this] { SetPrintMarkerAllDisplayed(false); });
    connect(FormulaBtn, &QPushButton::clicked, this, &TLibForm::ApplyFieldAssignments);

    // Below the main grid: record commands, then units / loans beside the detail pane.
    auto *bottom = new QWidget(this);
    auto *bv = new QVBoxLayout(bottom);
    bv->setContentsMargins(0, 0, 0, 0);
    auto *cmds = new QHBoxLayout;
    bv->addLayout(cmds);
    const auto btn = [&](const QString &text) { return NewButton(text, {bottom, cmds}); };
    AddBtn = btn(QStringLiteral("Add"));
    BitBtn4 = btn(QStringLiteral("Edit"));
    BitBtn5 = btn(QStringLiteral("Delete"));
    Qty0Btn = btn(QStringLiteral("Qty"));
    AddQtyBtn = btn(QStringLiteral("Add / Remove Qty"));
    BitBtn24 = btn(QStringLiteral("Kits"));
    cmds->addStretch();
    BitBtn17 = btn(QStringLiteral("Add Copy"));
    BitBtn18 = btn(QStringLiteral("Edit Copy"));
    BitBtn19 = btn(QStringLiteral("Delete Copy"));
    BitBtn11 = btn(QStringLiteral("Move"));

    auto *split = new QSplitter(bottom);
    bv->addWidget(split);
    PageControl1 = new QTabWidget(split);
    TabSheet1 = new QWidget;
    auto *t1 = new QVBoxLayout(TabSheet1);
    DBGrid2 = newGrid(CopiesModel, TabSheet1);
    t1->addWidget(DBGrid2);
    TabSheet2 = new QWidget;
    auto *t2 = new QVBoxLayout(TabSheet2);
    DBGrid3 = newGrid(LoansModel, TabSheet2);
    t2->addWidget(DBGrid3);
    PageControl1->addTab(TabSheet1, QStringLiteral("Items"));
    PageControl1->addTab(TabSheet2, QStringLiteral("Loans"));
    connect(PageControl1, &QTabWidget::currentChanged, this, &TLibForm::PageControl1Change);
    // The selection model came with setModel() in newGrid(). Giving the grid another model later
    // would replace it, and this connection would be lost.
    connect(DBGrid2->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &cur) {
                if (FInCopyScroll || !cur.isValid() || !Copies->Active() || cur.row() + 1 == Copies->RecNo())
                    return;
                // A grid row counts from 0 and a record from 1, so row 4 is record 5. The test
                // above lets go of moves made while the grid is being filled and of moves to the
                // record that is current already.
                Copies->SetRecNo(cur.row() + 1);
                {
                    // Tells CopiesAfterScroll() that the user is moving through the units, so the
                    // upkeep panes wait for the timer. The guard resets the flag even when the
                    // refresh throws.
                    FBrowsingUnits = true;
                    const auto done = qScopeGuard([this] { FBrowsingUnits = false; });
                    CopiesAfterScroll();
                }
                DBGrid2CellClick();
                if (!CopyRows()) { // the record view shows the chosen unit
                    // FViewUnit acts as an argument to the RecordView hook for this one call. It
                    // is cleared straight after, else the next item would be shown with the unit
                    // of the previous one.
                    FViewUnit = CopyId();
                    ShowItemView();
                    FViewUnit.clear();
                }
            });
    ItemsMenu = new QMenu(this);
    MenuItem1 =
        ItemsMenu->addAction(QStringLiteral("Set Print Marker"), this, &TLibForm::SetPrintMarker1Click);
    MenuItem2 =
        ItemsMenu->addAction(QStringLiteral("Clear Print Marker"), this, &TLibForm::ClearPrintMarker1Click);
    MenuItem8 = ItemsMenu->addAction(QStringLiteral("Set Print Marker for All Items"), this,
                                     [this] { SetPrintCopyMarkerForAllCopies(true); });
    MenuItem9 = ItemsMenu->addAction(QStringLiteral("Clear Print Marker for All Items"), this,
                                     [this] { SetPrintCopyMarkerForAllCopies(false); });
    MenuItem11 = ItemsMenu->addAction(QStringLiteral("Clear Print Marker for All Items for All Inventory"),
                                      this, &TLibForm::ClearPrintMarkerforAllCopiesforAllItems1Click);
    ItemsMenu->addSeparator();
    SetDefaultBarcode1 =
        ItemsMenu->addAction(QStringLiteral("Set Default Barcode"), this, &TLibForm::SetDefaultBarcode1Click);
    DBGrid2->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGrid2, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        // Checked again when the menu opens, because the units may have changed since the last
        // scroll; on an empty list the entries show but cannot be chosen.
        const bool any = Copies->Active() && !Copies->IsEmpty();
        for (QAction *a : ItemsMenu->actions())
            a->setEnabled(any);
        ItemsMenu->popup(DBGrid2->viewport()->mapToGlobal(p));
    });

    buildSidePages(split);
    EditDbEdit = new TDbEditGrid(this);
    AddDbEdit = new TDbEditGrid(this);

    // The main grid keeps the larger share of the height; the search pages only what they need.
    PageControl2->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    if (auto *top = qobject_cast<QBoxLayout *>(layout())) {
        // Grid and lower panes share the height 5 to 2, so of 700 spare pixels the grid gets about
        // 500.
        top->setStretch(0, 5);
        top->addWidget(bottom, 2);
    }
}

// Right of the units: Quick Edit, the unit's Miscellaneous page and Quick Add.
void TLibForm::buildSidePages(QSplitter *split)
{
    PageControl3 = new QTabWidget(split);
    // Quick Edit
    TabSheet8 = new QWidget;
    auto *qe = new QVBoxLayout(TabSheet8);
    ScrollBox2 = new QScrollArea(TabSheet8);
    qe->addWidget(ScrollBox2);
    BitBtn20 = new QPushButton(QStringLiteral("Save"), TabSheet8);
    qe->addWidget(BitBtn20);
    connect(BitBtn20, &QPushButton::clicked, this, &TLibForm::BitBtn20Click);
    // Miscellaneous
    TabSheet5 = new QWidget;
    auto *mv = new QVBoxLayout(ScrolledPage(TabSheet5));
    TitleLbl = new QLabel(TabSheet5);
    TitleLbl->setWordWrap(true);
    BarcodeLbl = new QLabel(TabSheet5);
    mv->addWidget(TitleLbl);
    mv->addWidget(BarcodeLbl);
    mv->addWidget(new QLabel(QStringLiteral("Create/Modify Barcode:"), TabSheet5));
    auto *bcRow = new QHBoxLayout;
    mv->addLayout(bcRow);
    Edit1 = new QLineEdit(TabSheet5);
    BitBtn15 = new QPushButton(QStringLiteral("Save Barcode"), TabSheet5);
    bcRow->addWidget(Edit1);
    bcRow->addWidget(BitBtn15);
    connect(BitBtn15, &QPushButton::clicked, this, &TLibForm::BitBtn15Click);
    PrintCopyCB = new QCheckBox(QStringLiteral("Print Item Marker"), TabSheet5);
    MissingCB = new QCheckBox(QStringLiteral("Is Missing"), TabSheet5);
    PrintMarkerCB = new QCheckBox(QStringLiteral("Print Marker"), TabSheet5);
    // The markers beside the picture.
    auto *markRow = new QHBoxLayout;
    auto *marks = new QVBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *>{PrintCopyCB, MissingCB, PrintMarkerCB})
        marks->addWidget(w);
    marks->addStretch();
    markRow->addLayout(marks);
    mv->addLayout(markRow);
    // These boxes write to the data when clicked. RefreshMiscPane() sets them with setChecked(),
    // which does not emit clicked(), so showing a unit does not save it.
    connect(PrintCopyCB, &QCheckBox::clicked, this, &TLibForm::PrintCopyCBClick);
    connect(MissingCB, &QCheckBox::clicked, this, &TLibForm::MissingCBClick);
    connect(PrintMarkerCB, &QCheckBox::clicked, this, &TLibForm::PrintMarkerCBClick);
    Image1 = new QLabel(TabSheet5);
    Image1->setFixedSize(140, 140);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setFrameShape(QFrame::Box);
    markRow->addWidget(Image1);
    mv->addWidget(new QLabel(QStringLiteral("Actions :"), TabSheet5));
    ActionLB = new QListWidget(TabSheet5);
    ActionLB->addItems({QStringLiteral("Number of Items by Item Name"), QStringLiteral("Copy Selected Item"),
                        QStringLiteral("Print Item Info"), QStringLiteral("Barcode Verify"),
                        QStringLiteral("Barcode Set Default"), QStringLiteral("Move Item")});
    mv->addWidget(ActionLB);
    BitBtn29 = new QPushButton(QStringLiteral("Execute"), TabSheet5);
    mv->addWidget(BitBtn29);
    connect(BitBtn29, &QPushButton::clicked, this, &TLibForm::BitBtn29Click);
    connect(ActionLB, &QListWidget::itemDoubleClicked, this, &TLibForm::BitBtn29Click);
    // Quick Add
    AddTab = new QWidget;
    auto *qa = new QVBoxLayout(AddTab);
    ScrollBox1 = new QScrollArea(AddTab);
    qa->addWidget(ScrollBox1);
    QtyGB = new QWidget(AddTab);
    auto *ql = new QHBoxLayout(QtyGB);
    URG = new QRadioButton(QStringLiteral("Unique"), QtyGB);
    IRG = new QRadioButton(QStringLiteral("Inventory"), QtyGB);
    CRG = new QRadioButton(QStringLiteral("Consumable"), QtyGB);
    // Checked before the signals are connected, so URGClick() does not run while the page is still
    // being built. That is why the quantity box is disabled by hand below.
    URG->setChecked(true);
    IQtyLabel = new QLabel(QStringLiteral("Qty :"), QtyGB);
    QtyUD = new QSpinBox(QtyGB);
    QtyUD->setRange(1, 999);
    QtyUD->setEnabled(false);
    for (QWidget *w : std::initializer_list<QWidget *>{URG, IRG, CRG, IQtyLabel, QtyUD})
        ql->addWidget(w);
    // A change of choice toggles two buttons, one off and one on, so URGClick() runs twice for it
    // and has to give the same result when repeated.
    for (QRadioButton *r : {URG, IRG, CRG})
        connect(r, &QRadioButton::toggled, this, &TLibForm::URGClick);
    qa->addWidget(QtyGB);
    BitBtn39 = new QPushButton(QStringLiteral("Save New"), AddTab);
    qa->addWidget(BitBtn39);
    connect(BitBtn39, &QPushButton::clicked, this, &TLibForm::BitBtn22Click);
    PageControl3->addTab(TabSheet8, QStringLiteral("Quick Edit"));
    PageControl3->addTab(TabSheet5, QStringLiteral("Miscellaneous"));
    PageControl3->addTab(AddTab, QStringLiteral("Quick Add"));
}

void TLibForm::saveUnitsLayout()
{
    // A window that is not on screen, or a grid that has no columns yet, has no layout worth
    // keeping; saving it would overwrite the user's.
    if (isVisible() && CopiesModel->columnCount() > 0) // widths and order as the user left them
        SaveGridLayout(DBGrid2, INVENTORY + QStringLiteral("3"));
}

void TLibForm::done(int r)
{
    // Comes before the base class call, which hides the dialog: saveUnitsLayout() does nothing for
    // a window that is no longer visible. closeEvent() keeps the same order.
    saveUnitsLayout();
    TListWindow::done(r);
}

void TLibForm::closeEvent(QCloseEvent *e)
{
    saveUnitsLayout();
    TListWindow::closeEvent(e);
}

void TLibForm::showEvent(QShowEvent *e)
{
    // The options are applied at the first showing and not again, so a later hide and show keeps
    // the state of the window and counts no further use. It comes before the base class call, so
    // that tabs and buttons are settled when that runs.
    if (!FPaneShown) {
        FPaneShown = true;
        ApplyWindowLook(this, DM->LibWndStyle);
        DM->UIUpdateFunction(QStringLiteral("Table"), QString(), QStringLiteral("Library")); // one use
        BitBtn24->setVisible(DM->UseBaskets);
        PageControl3->setTabVisible(PageControl3->indexOf(TabSheet8), !DM->HideQuickEdit);
        PageControl3->setTabVisible(PageControl3->indexOf(AddTab), !DM->HideQuickAdd);
        for (QWidget *w : std::initializer_list<QWidget *>{AddQtyBtn, Qty0Btn, QtyGB})
            w->setVisible(DM->UseQuantity);
        PageControl2->setTabVisible(PageControl2->indexOf(QtyTS), DM->UseQuantity);
        for (QAction *a : {ChangeQty1, QtyHistory1})
            a->setVisible(DM->UseQuantity);
        PageControl3->setTabVisible(PageControl3->indexOf(MaintPane.Page), DM->UseMaintenance);
        PageControl3->setTabVisible(PageControl3->indexOf(CaliPane.Page), DM->UseCalibration);
        PageControl2->setTabVisible(PageControl2->indexOf(MaintSearch.Page), DM->UseMaintenance);
        PageControl2->setTabVisible(PageControl2->indexOf(CaliSearch.Page), DM->UseCalibration);
        CaliCertPanel->setVisible(DM->UseCalibration && DM->UseItemLinks());
        loadFormulas();
        // Without a loaded item the captions start as "Items(0/0)" and "Loans(0/0)".
        setPageCounts(TabSheet1, 0, 0);
        setPageCounts(TabSheet2, 0, 0);
    }
    TListWindow::showEvent(e);
}

void TLibForm::ItemsWithCopiesCBClick()
{
    // The order counts: the hooks go into the new spec before Reconfigure() takes it, and the
    // search fields are filled after it because they are built from the new Spec and grid columns.
    // The page is loaded last.
    TListWindowSpec spec = LibSpec(ItemsWithCopiesCB->isChecked());
    ownHooks(spec);
    Reconfigure(spec);
    fillSearchFields();
    Timer1Timer(); // the first load of the new mode, with its title sort
}

QString TLibForm::ItemKey() const
{
    // The IDNO of the current main row, "" when there is none. In unit rows several rows share one
    // key, so it names the item and not the row.
    const TField *f = Rows->Active() && !Rows->IsEmpty() ? Rows->FindField(QStringLiteral("IDNO")) : nullptr;
    return f && !f->IsNull() ? f->AsString() : QString();
}

QString TLibForm::CopyId() const
{
    // The unit chosen in the units grid, which in item rows is the sole place a unit can be
    // chosen. It gives "" while the set is closed, empty or has no current record.
    return Copies->Active() && !Copies->IsEmpty() && Copies->RecNo() > 0
               ? Copies->FieldByName(QStringLiteral("ID"))->AsString()
               : QString();
}

void TLibForm::setPageCounts(QWidget *page, int position, int count)
{
    const int i = PageControl1->indexOf(page);
    // Cuts the old counts off before new ones are added. "Items(2/5)" gives the base "Items";
    // position 3 and count 5 then make "Items(3/5)", while a negative position with count 5 makes
    // "Items(5)".
    const QString base = PageControl1->tabText(i).section(QLatin1Char('('), 0, 0);
    PageControl1->setTabText(i, position < 0
                                    ? QStringLiteral("%1(%2)").arg(base).arg(count)
                                    : QStringLiteral("%1(%2/%3)").arg(base).arg(position).arg(count));
}

QString TLibForm::CopiesCaption() const
{
    return PageControl1->tabText(PageControl1->indexOf(TabSheet1));
}

QString TLibForm::LoansCaption() const
{
    return PageControl1->tabText(PageControl1->indexOf(TabSheet2));
}

// After the framework's record view: the item row, its units and loans, the panes.
void TLibForm::DetailRefresh()
{
    const QString key = ItemKey();
    // The record view of this row change has read the item already.
    if (key.isEmpty() || key != FItemFetchedFor || !Item->Active())
        fetchItem(Item, key);
    // The marker serves one refresh. A later refresh of the same item, after an edit for instance,
    // finds it empty and reads the row anew.
    FItemFetchedFor.clear();
    const bool any = !key.isEmpty();
    {
        // While set, the units just read for the record view may be reused, and the upkeep panes
        // may wait for their timer. Outside a detail refresh those sets can be out of date.
        FInDetailRefresh = true;
        const auto done = qScopeGuard([this] { FInDetailRefresh = false; });
        LoadCopiesGrid();
    }
    // LoadCopiesGrid() has copied what it needed, so the set and its marker are given up together.
    FUnitsReadFor.clear();
    FUnitsRead->Close();
    // The loans are read at once when their page is in front, when PageSize is 0 or to empty the
    // grid. Otherwise the query is put off until the user opens the page, and the caption carries
    // no count because none is known.
    if (!any || DM->PageSize == 0 || PageControl1->currentWidget() == TabSheet2)
        LoadCirculationGrid(); // without an item: Loans(0/0)
    else
        setPageCounts(TabSheet2, -1, 0),
            PageControl1->setTabText(PageControl1->indexOf(TabSheet2), QStringLiteral("Loans"));
    EnableItemButtons(any); // the units grid has refreshed the panes
    LoadItemPicture();
}

// The commands of the current item: none without a row.
void TLibForm::EnableItemButtons(bool on)
{
    // The buttons for a single unit are not in this list: CopiesAfterScroll() switches them, since
    // an item may have no units.
    for (QWidget *w : std::initializer_list<QWidget *>{BitBtn4, BitBtn5, BitBtn15, BitBtn20, Qty0Btn,
                                                       AddQtyBtn, PrintMarkerCB})
        w->setEnabled(on);
}

void TLibForm::LoadCopiesGrid()
{
    const QString key = ItemKey();
    // Opening the set and selecting a row both move the grid's current row. The flag makes the
    // selection handler ignore that, and CopiesAfterScroll() is called once at the end instead.
    FInCopyScroll = true;
    if (key.isEmpty()) {
        Copies->Close();
        setPageCounts(TabSheet1, 0, 0);
    } else {
        DBGrid2->setUpdatesEnabled(false); // drawn once, when shaped
        // A new page has read the units with its row; a row change has read
        // them for the record view.
        if (FInDetailRefresh && key == FUnitsReadFor && FUnitsRead->Active() && !DM->ReadAheadOpen())
            Copies->SetData(FUnitsRead->Data());
        else
            readOnly(unitsFill(Copies, key));
        QHeaderView *h = DBGrid2->horizontalHeader();
        for (int c = 0; c < CopiesModel->columnCount(); ++c)
            DBGrid2->setColumnWidth(c, 80);
        // The positions are those in the data, before any column is moved. Hiding or moving a
        // column in the view does not change them, so they can be used throughout.
        const int printCol = CopiesModel->columnOfField(QStringLiteral("PRINT_ITEM"));
        const int loanedCol = CopiesModel->columnOfField(DM->ItemLoanedField);
        for (const char *hidden : {"ID", "IDNO"}) {
            const int c = CopiesModel->columnOfField(QLatin1String(hidden));
            if (c >= 0)
                DBGrid2->setColumnHidden(c, true);
        }
        if (printCol > 1) {
            DBGrid2->setColumnWidth(printCol, 60);
            // moveSection() expects places as seen on screen, so the data column is translated
            // first. The print marker goes to the front and the loaned column behind it.
            h->moveSection(h->visualIndex(printCol), 0);
        }
        if (loanedCol > 1)
            h->moveSection(h->visualIndex(loanedCol), 1);
        // Applied after the default widths and order, so a layout saved by the user wins over
        // them.
        LoadGridLayout(DBGrid2, INVENTORY + QStringLiteral("3"));
        DBGrid2->setUpdatesEnabled(true);
        Copies->First();
        // In unit rows the units grid starts on the unit of the main row; in item rows, or when
        // the ID is not among the units, the first unit is the starting point.
        if (CopyRows() && Rows->FindField(QStringLiteral("ID")))
            Copies->Locate(QStringLiteral("ID"), Rows->FieldByName(QStringLiteral("ID"))->AsVariant());
        if (!Copies->IsEmpty())
            DBGrid2->selectRow(Copies->RecNo() - 1);
    }
    FInCopyScroll = false;
    CopiesAfterScroll();
}

void TLibForm::CopiesAfterScroll()
{
    const bool any = !CopyId().isEmpty();
    Copy->Close();
    // Row is compared just during a detail refresh in unit rows, when the record view has filled
    // it from the current row. At other times it may hold a unit as it was before a change.
    const TField *rowId = FInDetailRefresh && CopyRows() && Row->Active() && !Row->IsEmpty()
                              ? Row->FindField(QStringLiteral("ID"))
                              : nullptr;
    if (any && rowId && rowId->AsString() == CopyId()) {
        // Copy is filled from the cheapest source that fits: the record view's row, then the
        // current row of the units grid, and last a query by ID. Without a unit it stays closed,
        // which empties the Miscellaneous pane.
        Copy->SetData(Row->Data()); // the record view has just read this unit
        Copy->First();
    } else if (any && FInDetailRefresh && takeCurrentRow(Copies, Copy)) {
        // the units grid has just read this unit
    } else if (any) {
        // Reached when the rows may be out of date, as after a save, or when takeCurrentRow()
        // refuses.
        DM->ExecQueryReadOnly(Copy, QStringLiteral("SELECT * FROM ") + ITEMS + QStringLiteral(" WHERE ID='") +
                                        QuoteSQLText(CopyId()) + QLatin1Char('\''));
        Copy->First();
    }
    for (QAction *a : ItemsMenu->actions())
        a->setEnabled(any);
    // A unit to edit, delete or move; an item to add one to.
    BitBtn17->setEnabled(!ItemKey().isEmpty());
    for (QPushButton *b : {BitBtn18, BitBtn19, BitBtn11})
        b->setEnabled(any);
    // RefreshMiscPane() sets this flag while it fills the controls; a scroll that arrives in
    // between must not start the filling again.
    if (!FFillingPane) {
        RefreshMiscPane();
        ShowItemDetails();
    }
    // The first unit of the window is shown without delay, as FCopyRefreshed is still false. After
    // that, row changes and browsing wait for the timer, while a reload after a command refreshes
    // the panes at once.
    if (FCopyRefreshed && (FInDetailRefresh || FBrowsingUnits)) {
        HoldUpkeepPanes();
        CopyGridTimer->start();
    } else {
        CopyGridTimerTimer();
    }
}

void TLibForm::CopyGridTimerTimer()
{
    // This is also called directly. Stopping the timer keeps a start still pending from refreshing
    // the panes a second time.
    CopyGridTimer->stop();
    FCopyRefreshed = true;
    const bool any = !CopyId().isEmpty();
    // Gives "Items(2/5)" on the second of five units and "Items(0/0)" when the set is closed.
    setPageCounts(TabSheet1, any ? Copies->RecNo() : 0, Copies->Active() ? Copies->RecordCount() : 0);
    RefreshUpkeepPanes();
}

void TLibForm::LoadCirculationGrid()
{
    const QString key = ItemKey();
    if (key.isEmpty()) {
        Loans->Close();
        setPageCounts(TabSheet2, 0, 0);
        return;
    }
    QString sql = QStringLiteral("SELECT B.") + DM->PatronNameField + QStringLiteral(", A.") +
                  DM->LoanLoanDateField + QStringLiteral(", A.") + DM->LoanLoanTimeField +
                  QStringLiteral(", A.") + DM->LoanReturnDateField + QStringLiteral(", A.") +
                  DM->LoanReturnTimeField;
    if (DM->UseQuantity)
        sql += QStringLiteral(", A.") + DM->LoanQtyOutField + QStringLiteral(", A.") + DM->LoanQtyInField;
    // The inner join leaves out loans whose borrower row no longer exists. The highest loan ID
    // comes first.
    sql += QStringLiteral(" FROM ") + LOAN + QStringLiteral(" A JOIN ") + BORROWERS +
           QStringLiteral(" B ON A.BOR_IDNO=B.BOR_IDNO WHERE A.ITEM_IDNO='") + QuoteSQLText(key) +
           QStringLiteral("' ORDER BY A.ID DESC");
    DM->ExecQueryReadOnly(Loans, sql);
    for (int c = 0; c < LoansModel->columnCount(); ++c)
        DBGrid3->setColumnWidth(c, 120);
    // The grid has no current loan to report, so -1 asks for the count alone, such as "Loans(3)".
    setPageCounts(TabSheet2, -1, Loans->RecordCount());
}

void TLibForm::PageControl1Change(int index)
{
    // With PageSize 0 each detail refresh has read the loans already, so changing the page needs
    // no query.
    if (DM->PageSize != 0 && PageControl1->widget(index) == TabSheet2)
        LoadCirculationGrid();
}

void TLibForm::RefreshMiscPane()
{
    FFillingPane = true;
    const bool copy = Copy->Active() && !Copy->IsEmpty();
    // A missing column and a missing unit both read as "", so the edit is emptied and the markers
    // unchecked instead of keeping the values of the previous unit.
    const auto value = [&](const QString &c) {
        const TField *f = copy ? Copy->FindField(c) : nullptr;
        return f ? f->AsString() : QString();
    };
    Edit1->setText(value(DM->ItemBarcodeField));
    PrintCopyCB->setChecked(value(QStringLiteral("PRINT_ITEM")) == QLatin1String("Y"));
    MissingCB->setChecked(value(QStringLiteral("MISSING")) == QLatin1String("Y"));
    // Title and print marker belong to the item and come from Item; barcode, missing and item
    // print marker belong to the unit and come from Copy.
    const TField *t = Item->Active() && !Item->IsEmpty() ? Item->FindField(DM->LibTitleField) : nullptr;
    TitleLbl->setText(t ? t->AsString() : QString());
    BarcodeLbl->setText(value(DM->ItemBarcodeField));
    const TField *p = Item->Active() && !Item->IsEmpty() ? Item->FindField(QStringLiteral("PRINT")) : nullptr;
    PrintMarkerCB->setChecked(p && p->AsString() == QLatin1String("Y"));
    FFillingPane = false;
}

void TLibForm::DBGrid2CellClick()
{
    // In item rows the main row stays where it is, because the chosen unit belongs to the item
    // already shown.
    if (!CopyRows() || CopyId().isEmpty() || !Rows->Active())
        return;
    // The main cursor follows the unit without a second detail refresh.
    Rows->Locate(QStringLiteral("ID"), Copies->FieldByName(QStringLiteral("ID"))->AsVariant());
    if (!Rows->IsEmpty())
        DBGrid1->selectRow(Rows->RecNo() - 1);
    // Has to come after selectRow(): a timer started by that selection would otherwise run the
    // detail refresh after all.
    GridTimer->stop();
    UpdateRecordCounter();
}

QString TLibForm::ItemPicturePath()
{
    // Without an item or a picture column there is no path. Otherwise three sources are tried in
    // turn: the file named in the record, a cover found by ISBN when the record names none, and a
    // download of the named file.
    if (!Item->Active() || Item->IsEmpty() || DM->ItemPictureField.isEmpty() ||
        !Item->FindField(DM->ItemPictureField))
        return {};
    const QStringList folders{DM->CoverImageFolder, DM->GraphicDir};
    const QString value = Item->FieldByName(DM->ItemPictureField)->AsString().trimmed();
    QString coverKey;
    if (value.isEmpty() && DM->CoverImgMode == 1 && !DM->LibIsbnField.isEmpty() &&
        Item->FindField(DM->LibIsbnField)) {
        // Only the digits (and a final X) of the ISBN name the cover file.
        const QString raw = Item->FieldByName(DM->LibIsbnField)->AsString().trimmed();
        // "0-306-40615-2" becomes "0306406152", and "0-8044-2957-x" becomes "080442957X" with the
        // letter added below. isDigit() also accepts digits of other scripts, which the limit of
        // 128 keeps out of the file name.
        for (const QChar c : raw)
            if (c.isDigit() && c.unicode() < 128)
                coverKey += c;
        if (!coverKey.isEmpty() && raw.endsWith(QLatin1Char('X'), Qt::CaseInsensitive))
            coverKey += QLatin1Char('X');
    }
    QString path = value.isEmpty() ? QString() : ResolvePicturePath(value, folders);
    if (path.isEmpty() && !coverKey.isEmpty()) {
        const QString file = coverKey + QStringLiteral(".jpg");
        // A cover already in the folder is used without asking for it again. An exception from the
        // download is swallowed, since a missing cover must not stop the item from being shown;
        // the path then stays empty.
        if (!QFileInfo::exists(DM->CoverImageFolder + file) && DM->CoverImgMode != 4) {
            try {
                DM->GetCoverPageImgLink(coverKey);
            } catch (const std::exception &) {
            }
        }
        path = ResolvePicturePath(file, {DM->CoverImageFolder});
    }
    if (path.isEmpty() && !value.isEmpty()) {
        // The stored value may be a Windows path. With the backslashes turned, "pics\saw.jpg"
        // gives "saw.jpg" on other platforms too, and just that name is requested.
        const QString name =
            QFileInfo(QString(value).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
        try {
            path = DM->DownloadItemPicture(name);
        } catch (const std::exception &) {
            path.clear();
        }
        // The content is tested and not the file extension, as a download may bring some other
        // text under a picture's name. Left in place, such a file would be found again at the next
        // look-up.
        if (!path.isEmpty() && !QImageReader(path).canRead()) {
            QFile::remove(path); // not a picture: it does not stay in the cache
            path.clear();
        }
    }
    return path;
}

void TLibForm::LoadItemPicture()
{
    QImage img;
    const QString path = ItemPicturePath();
    // An empty path and an unreadable file are treated alike: the label is cleared, or the picture
    // of the previous item would stay beside the new one.
    if (path.isEmpty() || !img.load(path)) {
        Image1->clear();
        return;
    }
    // Scaled to fit the 140 by 140 label with its proportions kept: 280 by 210 becomes 140 by 105.
    Image1->setPixmap(
        QPixmap::fromImage(img.scaled(140, 140, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TLibForm::reloadPageAt(const QString &keyColumn, const QString &key, bool recount)
{
    if (recount)
        RefreshPage();
    else
        DisplayPage();
    // The key is looked for among the rows just loaded. If it is not there, after a deletion or a
    // move to another page, the selection is left as the reload made it.
    if (!key.isEmpty() && Rows->Active() && Rows->FindField(keyColumn) && Rows->Locate(keyColumn, key) &&
        Rows->RecNo() > 0) {
        DBGrid1->selectRow(Rows->RecNo() - 1);
        // Called directly to show the details now, without the wait that normally follows a change
        // of row.
        GridTimerTimer();
    }
}

namespace {
// A drawn picture of a cordless drill for the sample of the window.
QString samplePicture()
{
    QDir().mkpath(DM->GraphicDir);
    const QString file = QStringLiteral("sample_drill.png");
    // Drawn once and then reused. The bare name is returned, as a picture field may hold it:
    // ItemPicturePath() looks for it in GraphicDir.
    if (QFileInfo::exists(DM->GraphicDir + file))
        return file;
    QImage img(280, 280, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 4));
    p.setBrush(QColor(0, 128, 128));
    p.drawRoundedRect(QRectF(40, 70, 170, 70), 24, 24);   // body
    p.drawRoundedRect(QRectF(100, 130, 55, 100), 14, 14); // grip
    p.setBrush(QColor(50, 50, 50));
    p.drawRect(QRectF(85, 225, 85, 30)); // battery
    p.drawRect(QRectF(205, 92, 30, 26)); // chuck
    p.setPen(QPen(QColor(120, 120, 120), 6));
    p.drawLine(QPointF(235, 105), QPointF(265, 105)); // bit
    // The painter must have finished with the image before the image is saved.
    p.end();
    img.save(DM->GraphicDir + file);
    return file;
}
} // namespace

void RegisterLibForm()
{
    // Registers two functions: the first makes the window for an owner, the second brings an open
    // window into a state that shows its panes filled.
    RegisterWindow(
        QStringLiteral("TLibForm"), [](QWidget *owner) -> QDialog * { return new TLibForm(owner); },
        [](QDialog *d) {
            auto *f = static_cast<TLibForm *>(d);
            // An item with a unit on loan and its picture, on the Miscellaneous pane.
            QTimer::singleShot(0, f, [f] {
                // Runs from the event loop with the window as context, so it is dropped if the
                // window is destroyed first. The rows are loaded here because the loop below needs
                // them.
                f->Timer1Timer();
                // Goes through the loaded rows until one has loans; if none has, the last row
                // stays selected. The loans are read explicitly, since a detail refresh may put
                // them off while their page is not in front.
                for (f->Rows->First(); !f->Rows->Eof(); f->Rows->Next()) {
                    f->DBGrid1->selectRow(f->Rows->RecNo() - 1);
                    f->GridTimerTimer();
                    f->LoadCirculationGrid();
                    if (f->Loans->Active() && f->Loans->RecordCount() > 0)
                        break;
                }
                f->CopyGridTimerTimer(); // the unit's panes without their wait
                f->PageControl3->setCurrentWidget(f->TabSheet5);
                f->PageControl1->setCurrentWidget(f->TabSheet2);
                // The picture is shown from the row on screen, not written to the library.
                if (!DM->ItemPictureField.isEmpty() && f->Item->Active() && !f->Item->IsEmpty() &&
                    f->Item->FindField(DM->ItemPictureField) &&
                    f->Item->FieldByName(DM->ItemPictureField)->AsString().isEmpty()) {
                    // Just an empty picture field is filled, so an item with a picture of its own
                    // keeps it. LoadItemPicture() then takes the path from Item again.
                    f->Item->Edit();
                    f->Item->FieldByName(DM->ItemPictureField)->SetAsString(samplePicture());
                    f->Item->Post();
                    f->LoadItemPicture();
                }
            });
        });
}
