// The window's record commands (the item editor, item and unit records) and
// its inventory commands (lost items, kits, quantities and their history).
#include "DataModule.h"
#include "Dialogs.h"
#include "InventoryWindow.h"
#include "ItemRecords.h"
#include "Kits.h"
#include "LostItems.h"
#include "Quantity.h"
#include "RecordEditors.h"
#include "WindowRegistry.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

namespace {
// Never changed through the editor, in every hand-over.
QStringList editorReadOnly()
{
    // Some of these names come from DM and may be empty; the empty ones are removed before the
    // list is returned.
    QStringList r{
        QStringLiteral("IDNO"),  QStringLiteral("ID"),      DM->ItemLoanedField, QStringLiteral("PRINT_ITEM"),
        QStringLiteral("AUDIT"), QStringLiteral("MISSING"), DM->ItemTypeField,   QStringLiteral("KIT_ID")};
    if (DM->UseQuantity)
        r << DM->ItemTotalQtyField << DM->ItemLoanedQtyField;
    r.removeAll(QString());
    return r;
}

QStringList itemEditorReadOnly()
{
    // Extends the common list by two item columns: PRINT, and the picture column if one is
    // configured.
    QStringList r = editorReadOnly() << QStringLiteral("PRINT");
    if (!DM->ItemPictureField.isEmpty())
        r << DM->ItemPictureField;
    return r;
}

// The item editor over the item rows of the grid, as adding and editing both open it.
TItemEditorFields itemEditorFields(TClientDataSet *grid, QStringList *formulas)
{
    TItemEditorFields f;
    f.GridDS = grid;
    f.GridKeyField = QStringLiteral("IDNO");
    f.DropDownLists = DM->LibDropdownFieldList;
    f.CopyDropDownLists = DM->LibCopiesDropdownFieldList;
    f.LastLibFieldText = QStringLiteral("Copy Info");
    // The editor gets a pointer to the window's own list, so that list must outlive the editor
    // fields.
    f.FieldSQLLst = formulas;
    f.ReadOnlyFields = itemEditorReadOnly();
    return f;
}

// Gives an empty text for a null, closed or empty dataset and for a missing column, so callers can
// read a key without checks of their own and test the result with isEmpty.
QString keyOf(TClientDataSet *ds, const QString &column)
{
    const TField *f = ds && ds->Active() && !ds->IsEmpty() ? ds->FindField(column) : nullptr;
    return f ? f->AsString() : QString();
}
} // namespace

// Expects the buttons and ItemsMenu to exist already. It must run once per window: a second call
// would connect each button twice and add the menu entries again.
void TLibForm::connectRecordCommands()
{
    AddBtn->setToolTip(QStringLiteral("Add Items"));
    BitBtn4->setToolTip(QStringLiteral("Edit Items"));
    BitBtn5->setToolTip(QStringLiteral("Delete selected Item"));
    BitBtn17->setToolTip(QStringLiteral("Add another copy"));
    BitBtn18->setToolTip(QStringLiteral("Edit selected copy"));
    BitBtn19->setToolTip(QStringLiteral("Delete selected copy"));
    // Button and handler numbers do not always agree: AddBtn runs BitBtn21Click.
    connect(AddBtn, &QPushButton::clicked, this, &TLibForm::BitBtn21Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TLibForm::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TLibForm::BitBtn5Click);
    connect(BitBtn17, &QPushButton::clicked, this, &TLibForm::BitBtn17Click);
    connect(BitBtn18, &QPushButton::clicked, this, &TLibForm::BitBtn18Click);
    connect(BitBtn19, &QPushButton::clicked, this, &TLibForm::BitBtn19Click);
    connect(BitBtn26, &QPushButton::clicked, this, &TLibForm::BitBtn26Click);
    ItemsMenu->addSeparator();
    EditCopy1 = ItemsMenu->addAction(QStringLiteral("Edit Copy / Barcode"), this, &TLibForm::BitBtn18Click);
    DuplicateCopy1 =
        ItemsMenu->addAction(QStringLiteral("Duplicate Item"), this, &TLibForm::DuplicateCopy1Click);
}

void TLibForm::connectInventoryCommands()
{
    BitBtn11->setToolTip(QStringLiteral("Move selected item to Lost Items table"));
    Qty0Btn->setToolTip(QStringLiteral("Edit Quantity"));
    connect(BitBtn11, &QPushButton::clicked, this, &TLibForm::BitBtn11Click);
    connect(BitBtn24, &QPushButton::clicked, this, &TLibForm::BitBtn24Click);
    // Both buttons and the menu entry share one handler, which checks for itself whether
    // quantities are in use and a unit is current.
    connect(Qty0Btn, &QPushButton::clicked, this, &TLibForm::ChangeItemQuantity);
    connect(AddQtyBtn, &QPushButton::clicked, this, &TLibForm::ChangeItemQuantity);
    ItemsMenu->addSeparator();
    ChangeQty1 =
        ItemsMenu->addAction(QStringLiteral("Add / Remove Quantity"), this, &TLibForm::ChangeItemQuantity);
    QtyHistory1 = ItemsMenu->addAction(QStringLiteral("Display Quantity History"), this,
                                       &TLibForm::ShowQuantityHistory);

    // The "Quantity" search tab: the unit's history and the low-quantity search.
    QtyTS = new QWidget;
    auto *ql = new QHBoxLayout(QtyTS);
    QtyBtn = new QPushButton(QStringLiteral("Item Qty History"), QtyTS);
    ql->addWidget(QtyBtn);
    auto *low = new QGroupBox(QStringLiteral("Low Quantity : "), QtyTS);
    auto *ll = new QHBoxLayout(low);
    ILowQtyUD = new QSpinBox(low);
    CLowQtyUD = new QSpinBox(low);
    for (QSpinBox *b : {ILowQtyUD, CLowQtyUD}) {
        // The limits start at 1, so a low-quantity search for 0 cannot be entered.
        b->setRange(1, 10000);
        b->setValue(1);
    }
    ll->addWidget(new QLabel(QStringLiteral("INVENTORY Items :"), low));
    ll->addWidget(ILowQtyUD);
    ll->addWidget(new QLabel(QStringLiteral("CONSUMABLE Items :"), low));
    ll->addWidget(CLowQtyUD);
    BitBtn40 = new QPushButton(QStringLiteral("Display"), low);
    BitBtn49 = new QPushButton(QStringLiteral("Clear"), low);
    ll->addWidget(BitBtn40);
    ll->addWidget(BitBtn49);
    ql->addWidget(low);
    ql->addStretch();
    PageControl2->addTab(QtyTS, QStringLiteral("Quantity"));
    connect(QtyBtn, &QPushButton::clicked, this, &TLibForm::ShowQuantityHistory);
    connect(BitBtn40, &QPushButton::clicked, this, &TLibForm::BitBtn40Click);
    connect(BitBtn49, &QPushButton::clicked, this, &TLibForm::FClearBtnClick);

    // One builder serves both kinds of upkeep; the flag tells them apart and has to match between
    // pane and search.
    buildUpkeepPane(MaintPane, false);
    buildUpkeepPane(CaliPane, true);
    buildUpkeepSearch(MaintSearch, false);
    buildUpkeepSearch(CaliSearch, true);
}

// Selects a unit in the list as it is loaded now and fetches nothing, so it is called after a
// reload. An empty id or a unit that is no longer in the list leaves the selection alone.
void TLibForm::reloadUnitsAt(const QString &copyId)
{
    if (copyId.isEmpty() || !Copies->Active() || !Copies->Locate(QStringLiteral("ID"), copyId) ||
        Copies->RecNo() < 1)
        return;
    DBGrid2->selectRow(Copies->RecNo() - 1);
    CopiesAfterScroll();
}

void TLibForm::reloadUnitsKeepingRow()
{
    // The position is read before LoadCopiesGrid replaces the rows. It is a row number, not an ID:
    // with the list on row 3 of 5, row 3 is selected again, and if fewer than three rows come back
    // the selection is left to the load.
    const int at = Copies->RecNo();
    LoadCopiesGrid();
    if (at > 0 && at <= Copies->RecordCount()) {
        Copies->SetRecNo(at);
        DBGrid2->selectRow(at - 1);
        CopiesAfterScroll();
    }
}

QString TLibForm::itemAuthor() const
{
    // The author column has a configurable name. Without one, or without a current item, the
    // result is empty.
    const QString author = DM->GetFldName(INVENTORY, QStringLiteral("AUTHOR"));
    return author.isEmpty() ? QString() : keyOf(Item, author);
}

// ---- the item editor ----

void TLibForm::BitBtn21Click()
{
    const QString before = ItemKey();
    TItemEditorFields f = itemEditorFields(Rows, &FieldSQLLst);
    // ROWS 0 returns the columns without data, giving the editor empty datasets to add its records
    // to.
    DM->ExecQuery11(QStringLiteral("SELECT * FROM ") + INVENTORY + QStringLiteral(" ROWS 0"));
    DM->ExecQueryTmp(QStringLiteral("SELECT * FROM ") + ITEMS + QStringLiteral(" ROWS 0"));
    f.ADataset = DM->ClientDataSet11;
    f.ACopyDataset = DM->TmpClientDataSet;
    f.IsNewRecord = true;
    // When the editor is not confirmed, the records it prepared are dropped from both datasets,
    // which belong to DM and serve other commands too.
    if (RunItemEditor(this, f) != mrOk) {
        DM->ClientDataSet11->CancelUpdates();
        DM->TmpClientDataSet->CancelUpdates();
    }
    RefreshPage();
    // After a cancelled add the view goes back to the item that was current before; otherwise it
    // goes to the new one.
    const QString key = f.AddedKey.isEmpty() ? before : f.AddedKey;
    if (!key.isEmpty() && Rows->Active() && Rows->Locate(QStringLiteral("IDNO"), key) && Rows->RecNo() > 0) {
        DBGrid1->selectRow(Rows->RecNo() - 1);
        GridTimerTimer();
    }
}

void TLibForm::BitBtn4Click()
{
    const QString idno = ItemKey();
    if (idno.isEmpty())
        return;
    // Spec.KeyColumn identifies the grid row, while idno identifies the item; the reload needs the
    // former and the query the latter.
    const QString mainKey = keyOf(Rows, Spec.KeyColumn);
    DM->ExecQuery3(QStringLiteral("SELECT * FROM ") + INVENTORY + QStringLiteral(" WHERE IDNO='") +
                   QuoteSQLText(idno) + QLatin1Char('\''));
    // The item can be gone although the grid still shows it. The page is then reloaded without a
    // key to return to.
    if (DM->ClientDataSet3->IsEmpty()) {
        DM->AddToLog(QStringLiteral("Edit Record"), INVENTORY, QStringLiteral("errors"));
        reloadPageAt(Spec.KeyColumn, QString());
        StatusLabel->setText(QStringLiteral("ERROR! Changes could not be saved."));
        return;
    }
    const QString copyId = CopyId();
    TItemEditorFields f = itemEditorFields(Rows, &FieldSQLLst);
    f.ADataset = DM->ClientDataSet3;
    if (!copyId.isEmpty()) {
        DM->ExecQueryTmp(QStringLiteral("SELECT * FROM ") + ITEMS + QStringLiteral(" WHERE ID='") +
                         QuoteSQLText(copyId) + QLatin1Char('\''));
        // If the unit has gone, ACopyDataset stays unset and the editor opens with the item alone.
        if (!DM->TmpClientDataSet->IsEmpty())
            f.ACopyDataset = DM->TmpClientDataSet;
        // Position within the units of the item, for example 2/5 for the second of five.
        f.CopyNo = QStringLiteral("%1/%2").arg(Copies->RecNo()).arg(Copies->RecordCount());
    }
    f.DbName = INVENTORY;
    RunItemEditor(this, f);
    // Back to the row the editor ended on (Save && Next moves on).
    QString back =
        CopyRows() ? keyOf(f.ACopyDataset, QStringLiteral("ID")) : keyOf(f.ADataset, QStringLiteral("IDNO"));
    // The editor's datasets may be left without a row, in which case the row the command started
    // from is used.
    if (back.isEmpty())
        back = mainKey;
    reloadPageAt(Spec.KeyColumn, back);
    // If the editor moved on to another item, this unit is not in the list now loaded and the call
    // does nothing.
    reloadUnitsAt(copyId);
}

void TLibForm::BitBtn17Click()
{
    const QString idno = ItemKey();
    if (idno.isEmpty())
        return;
    const QString mainKey = keyOf(Rows, Spec.KeyColumn);
    DM->ExecQuery11(QStringLiteral("SELECT * FROM ") + ITEMS + QStringLiteral(" ROWS 0"));
    TItemEditorFields f;
    f.ADataset = DM->ClientDataSet11;
    f.IsNewRecord = true;
    // This makes the editor work on a unit record alone, so no item dataset or formulas are handed
    // over.
    f.IsLibDb = false;
    f.GridDS = Copies;
    f.GridKeyField = QStringLiteral("ID");
    f.DropDownLists = DM->LibCopiesDropdownFieldList;
    f.ATitle = TitleLbl->text();
    // The new unit's record starts empty, so the item it belongs to is passed separately.
    f.Idno0 = idno;
    // The type of the current unit is offered for the new one by its first letter, for example "U"
    // for UNIQUE.
    if (DM->UseQuantity && !CopyId().isEmpty())
        f.ItemTypeInit = keyOf(Copy, DM->ItemTypeField).left(1);
    // DATE_ADDED is locked only when a unit is added; BitBtn18Click leaves it open when one is
    // edited.
    f.ReadOnlyFields = editorReadOnly() << QStringLiteral("DATE_ADDED");
    if (RunItemEditor(this, f) != mrOk)
        DM->ClientDataSet11->CancelUpdates();
    reloadPageAt(Spec.KeyColumn, mainKey, true);
    // After a cancel AddedKey is empty and the call leaves the selection alone.
    reloadUnitsAt(f.AddedKey);
}

void TLibForm::BitBtn18Click()
{
    const QString id = CopyId();
    if (id.isEmpty() || ItemKey().isEmpty())
        return;
    const QString mainKey = keyOf(Rows, Spec.KeyColumn);
    DM->ExecQuery11(QStringLiteral("SELECT * FROM ") + ITEMS + QStringLiteral(" WHERE ID='") +
                    QuoteSQLText(id) + QLatin1Char('\''));
    TItemEditorFields f;
    f.ADataset = DM->ClientDataSet11;
    f.IsLibDb = false;
    f.GridDS = Copies;
    f.GridKeyField = QStringLiteral("ID");
    f.DropDownLists = DM->LibCopiesDropdownFieldList;
    f.ATitle = TitleLbl->text();
    f.CopyNo = QStringLiteral("%1/%2").arg(Copies->RecNo()).arg(Copies->RecordCount());
    f.ReadOnlyFields = editorReadOnly();
    // The result is not looked at: page and unit list are reloaded either way, which also covers
    // changes saved before the editor was closed.
    RunItemEditor(this, f);
    reloadPageAt(Spec.KeyColumn, mainKey);
    reloadUnitsAt(id);
}

// ---- item records ----

void TLibForm::BitBtn5Click()
{
    const QString idno = ItemKey();
    if (idno.isEmpty())
        return;
    // The position is kept instead of the key, because the key is gone after the deletion.
    const int at = Rows->RecNo();
    const TItemRecordResult r = DeleteItemRecord(this, idno.toInt(), TitleLbl->text(), itemAuthor());
    if (r.Status.isEmpty())
        return; // refused or not confirmed
    if (r.Done) {
        RefreshPage();
        if (Rows->Active() && !Rows->IsEmpty()) {
            // The next row moves up into the freed position. After deleting row 10 of 10 only 9
            // remain, so qMin selects row 9.
            Rows->SetRecNo(qMin(at, Rows->RecordCount()));
            DBGrid1->selectRow(Rows->RecNo() - 1);
            GridTimerTimer();
        }
    }
    // Set after the refresh, so that the refresh cannot replace the message.
    StatusLabel->setText(r.Status);
}

void TLibForm::BitBtn19Click()
{
    const QString idno = ItemKey(), id = CopyId();
    if (idno.isEmpty() || id.isEmpty())
        return;
    const int at = Rows->RecNo();
    const TItemRecordResult r =
        DeleteUnitRecord(this, idno.toInt(), id.toInt(), TitleLbl->text(), itemAuthor());
    if (r.Status.isEmpty())
        return;
    // The page changes only if its rows are units or the item went with its last unit. In other
    // cases the item row stays and reloading the unit list is enough.
    if (r.Done && (CopyRows() || r.ItemGone)) {
        RefreshPage();
        if (Rows->Active() && !Rows->IsEmpty()) {
            Rows->SetRecNo(qMin(at, Rows->RecordCount()));
            DBGrid1->selectRow(Rows->RecNo() - 1);
            GridTimerTimer();
        }
    } else if (r.Done) {
        LoadCopiesGrid();
        ShowItemView();
    }
    StatusLabel->setText(r.Status);
}

void TLibForm::DuplicateCopy1Click()
{
    const QString idno = ItemKey();
    if (idno.isEmpty())
        return;
    const QString id = CopyId();
    const QString mainKey = keyOf(Rows, Spec.KeyColumn);
    // -1 tells the function that no unit is selected.
    const TItemRecordResult r = DuplicateUnitRecord(idno.toInt(), id.isEmpty() ? -1 : id.toInt());
    if (CopyRows())
        reloadPageAt(Spec.KeyColumn, mainKey, true);
    else
        LoadCopiesGrid();
    // The selection returns to the unit that was duplicated, not to the duplicate.
    reloadUnitsAt(id);
    if (!r.Done)
        StatusLabel->setText(r.Status);
}

void TLibForm::CopySelectedItem()
{
    const QString idno = ItemKey();
    if (idno.isEmpty())
        return;
    const QString id = CopyId();
    const TItemRecordResult r = CopyItemRecord(idno.toInt(), id.isEmpty() ? -1 : id.toInt());
    RefreshPage();
    // The copy may fall outside the page shown, so it is selected only if it is found there.
    if (r.Done && Rows->Active() && Rows->Locate(QStringLiteral("IDNO"), r.NewKey) && Rows->RecNo() > 0) {
        DBGrid1->selectRow(Rows->RecNo() - 1);
        GridTimerTimer();
    }
}

// The items of the rows on screen: the page query as it was sent, not the
// search inputs of this moment.
void TLibForm::BitBtn26Click()
{
    if (Shown.isEmpty() || !Rows->Active() || Rows->IsEmpty())
        return;
    // A local dataset, so the grid's own rows are not disturbed while the items are deleted.
    TClientDataSet shown(nullptr);
    shown.setConnection(DM->SQLConnection1);
    shown.SetProviderName(QStringLiteral("DataSetProvider1"));
    // With units in the grid an item occurs once per unit. DISTINCT makes three rows of item 7 a
    // single deletion.
    DM->ExecQueryReadOnly(&shown,
                          QStringLiteral("SELECT DISTINCT IDNO FROM (") + Shown.Paged + QLatin1Char(')'));
    const TDeleteDisplayedResult r = DeleteDisplayedItems(this, &shown);
    if (!r.Ran)
        return;
    RefreshPage();
    StatusLabel->setText(QStringLiteral("Selected items deleted."));
}

// ---- lost items, kits, quantities ----

void TLibForm::BitBtn11Click()
{
    const QString id = CopyId();
    if (id.isEmpty())
        return;
    const int at = Rows->RecNo();
    QString status;
    // The function reports twice: the result says whether the grid must be refreshed, and status
    // may carry a message even when nothing was moved.
    const bool moved = MoveItemToLost(id.toInt(), &status);
    if (moved) {
        RefreshPage();
        if (Rows->Active() && !Rows->IsEmpty()) {
            Rows->SetRecNo(qMin(at, Rows->RecordCount()));
            DBGrid1->selectRow(Rows->RecNo() - 1);
            GridTimerTimer();
        }
    }
    if (!status.isEmpty())
        StatusLabel->setText(status);
}

void TLibForm::BitBtn24Click()
{
    TEditBasketsForm kits(this);
    ShowModalForm(&kits);
    // Both keys are read again for the reload, which follows whatever was done in the dialog
    // because no result is checked.
    const QString mainKey = keyOf(Rows, Spec.KeyColumn), id = CopyId();
    reloadPageAt(Spec.KeyColumn, mainKey);
    reloadUnitsAt(id);
}

void TLibForm::ChangeItemQuantity()
{
    const QString id = CopyId();
    if (!DM->UseQuantity || id.isEmpty())
        return;
    if (!ChangeItemQuantityDialog(this, id.toInt(), TitleLbl->text()))
        return;
    // Reached only when the dialog reports a change; a false result leaves the page as it is.
    reloadPageAt(Spec.KeyColumn, keyOf(Rows, Spec.KeyColumn));
    reloadUnitsAt(id);
}

void TLibForm::ShowQuantityHistory()
{
    if (!DM->UseQuantity)
        return;
    // Ownership is taken out of the smart pointer, so this method must delete the window itself,
    // both on the normal path and before rethrowing. A null window ends the command silently.
    QDialog *w = OpenRegisteredWindow(QStringLiteral("TQtyHistForm"), this).release();
    if (!w)
        return;
    // The window is opened by its registered name and its class is not known here, so its fields
    // are set by name.
    SetWindowField(w, "Item", TitleLbl->text());
    SetWindowField(w, "Id", CopyId());
    SetWindowField(w, "Barcode", keyOf(Copy, DM->ItemBarcodeField));
    try {
        ShowModalForm(w);
    } catch (...) {
        delete w;
        throw;
    }
    delete w;
}

void TLibForm::BitBtn40Click()
{
    if (!DM->UseQuantity)
        return;
    // The other search inputs are reset so that they do not narrow the low-quantity condition.
    FindCB->setEditText(QString());
    RadioGroup3->setCurrentIndex(0);
    FilterSQLMemo->setPlainText(LowQuantityCondition(ILowQtyUD->value(), CLowQtyUD->value()));
    // The condition concerns unit quantities, so a grid of items is first switched to unit rows.
    // The click handler is called by hand after setChecked, and the method ends there so the page
    // is not displayed a second time.
    if (!CopyRows()) {
        ItemsWithCopiesCB->setChecked(true);
        ItemsWithCopiesCBClick();
        return;
    }
    // The new result may be shorter than the old one, and the page number reached before could lie
    // beyond its end.
    Paging.ToFirstPage();
    DisplayPage();
}

void TLibForm::LowQuantityNotice()
{
    if (!DM->UseQuantity)
        return;
    // setValue clamps to the range 1 to 10000, so a configured 0 becomes 1. The count reads the
    // spin boxes, not DM, and therefore uses the same limits as the Display button.
    ILowQtyUD->setValue(DM->ILowQuantity);
    CLowQtyUD->setValue(DM->CLowQuantity);
    const int n = LowQuantityCount(ILowQtyUD->value(), CLowQtyUD->value());
    // DisplayLowQty silences only the message; the configured limits are put into the search tab
    // in either case.
    if (n > 0 && DM->DisplayLowQty)
        MessageDlg(QStringLiteral("ATTENTION: %1 items have LOW Quantity.").arg(n), mtInformation, mbOK);
}
