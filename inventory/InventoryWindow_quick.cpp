// Quick Edit (the current item and unit in place), Quick Add (a new item and
// its first unit, or a new unit of an item with the same title) and the
// field formula file.
#include "Clock.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "FormatSettings.h"
#include "InventoryWindow.h"
#include "ItemExistsDialog.h"
#include "ListQuery.h"
#include "QuickEditGrid.h"
#include "SqlBatch.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// Saves edits of the current item and unit, adds a new item or unit from typed values, and
// computes item columns from formula lines. InitEditGrids must run first: it fills FEditRows and
// FEditTypes, parallel lists whose index is also the row number in both grids. ShowItemDetails
// records in FEditShown what the edit grid displays, and BitBtn20Click compares against it to find
// what to write. BitBtn22Click checks the title and leaves the inserts to addQuickItem. Both
// saving paths append the UPDATEs of formulaStatements to their own batch, so formulas see the new
// values.
const QStringList &readOnlyUnitColumns()
{
    // Built on the first call and shared afterwards. InitEditGrids locks these unit columns
    // against typing in both grids, so a save finds no changed text in them.
    static const QStringList cols{
        QStringLiteral("PRINT_ITEM"), QStringLiteral("MISSING"),   QStringLiteral("AUDIT"),
        QStringLiteral("LOANED"),     QStringLiteral("KIT_ID"),    QStringLiteral("KIT_ID_LOAN"),
        QStringLiteral("KIT_QTY"),    QStringLiteral("TOTAL_QTY"), QStringLiteral("LOANED_QTY"),
        QStringLiteral("ITEM_TYPE"),  QStringLiteral("AUDIT_QTY"), QStringLiteral("MISSING_QTY"),
        QStringLiteral("MAINT_TYPE"), QStringLiteral("MAINT_DAY"), QStringLiteral("CAL_TYPE"),
        QStringLiteral("CAL_DAY"),    QStringLiteral("MAINT_CAL")};
    return cols;
}

QString cutTitle(const QString &t)
{
    // The result has at most 250 characters: a title of exactly 250 stays whole, one of 300
    // becomes its first 247 plus three dots. Search, insert and log use the same cut, so a long
    // title typed twice is still found as a duplicate.
    return t.size() > 250 ? t.left(247) + QStringLiteral("...") : t;
}

// A typed text as the value of a column of that type; empty non-text is NULL.
QVariant typedValue(const QString &text, int type)
{
    // Text columns take the text untrimmed, and an empty text stays an empty string instead of
    // becoming NULL.
    switch (FieldType(type)) {
    case FieldType::String:
    case FieldType::Memo:
        return text;
    default:
        break;
    }
    // Tested before any parsing, so blanks in a date or number column clear it instead of raising
    // an error.
    if (text.trimmed().isEmpty())
        return QVariant();
    bool ok = false;
    switch (FieldType(type)) {
    case FieldType::Date:
    case FieldType::TimeStamp: {
        // A TimeStamp column is handled like a date here, so the value carries no time of day.
        const QDate d = StrToDate(text.trimmed(), &ok);
        if (!ok)
            throw std::runtime_error(QStringLiteral("'%1' is not a valid date").arg(text).toStdString());
        return d;
    }
    case FieldType::Integer:
    case FieldType::LargeInt: {
        // Surrounding blanks are accepted, a fraction is not: " 42 " gives 42, while "12.5"
        // throws.
        const qlonglong v = text.trimmed().toLongLong(&ok);
        if (!ok)
            throw std::runtime_error(QStringLiteral("'%1' is not a valid integer").arg(text).toStdString());
        return v;
    }
    default: {
        const double v = text.trimmed().toDouble(&ok);
        if (!ok)
            throw std::runtime_error(QStringLiteral("'%1' is not a valid number").arg(text).toStdString());
        return v;
    }
    }
}

bool isUnitReadOnly(const QString &column)
{
    // Besides the fixed names, the loan, type and quantity columns whose names come from DM are
    // locked. All comparisons ignore case.
    return readOnlyUnitColumns().contains(column, Qt::CaseInsensitive) ||
           column.compare(DM->ItemTotalQtyField, Qt::CaseInsensitive) == 0 ||
           column.compare(DM->ItemLoanedQtyField, Qt::CaseInsensitive) == 0 ||
           column.compare(DM->ItemTypeField, Qt::CaseInsensitive) == 0 ||
           column.compare(DM->ItemLoanedField, Qt::CaseInsensitive) == 0;
}

// The log row joins the caller's batch, so it is stored together with the change it describes and
// is not kept if that change fails.
void addLog(TSqlBatch &b, const QString &operation, const QString &table, const QString &notes)
{
    b.Add(
        QStringLiteral("INSERT INTO ") + LOG +
            QStringLiteral(
                " (TIME_ADDED, PCNAME, IPADDRESS, OPERATION, TABLE_NAME, NOTES) VALUES (?, '', '', ?, ?, ?)"),
        {TimeToHHMM(Clock::time()), operation, table, notes});
}

QString itemNotes(const QString &key, const QString &title, const QString &author)
{
    // The title is cut to 20 characters to keep the note short. Key 15 with title "Digital
    // Multimeter 5000" and no author gives: IDNO: 15, "Digital Multimeter 5".
    return QStringLiteral("IDNO: ") + key + QStringLiteral(", \"") + title.left(20) + QLatin1Char('"') +
           (author.isEmpty() ? QString() : QStringLiteral(", ") + author);
}
} // namespace

// Both grids once per window: the item columns, "Copy Information", the unit columns.
void TLibForm::InitEditGrids()
{
    // FEditRows is filled at the end of the set-up, so a non-empty list means that the grids are
    // ready.
    if (!FEditRows.isEmpty())
        return;
    // Both datasets belong to the window and stay without rows; the grids use them for column
    // names and types.
    FItemShape = new TClientDataSet(this);
    FCopyShape = new TClientDataSet(this);
    for (TClientDataSet *ds : {FItemShape, FCopyShape}) {
        ds->setConnection(DM->SQLConnection1);
        ds->SetProviderName(QStringLiteral("DataSetProvider1"));
    }
    // FIRST 0 returns the columns of the table without fetching a row.
    DM->ExecQueryReadOnly(FItemShape, QStringLiteral("SELECT FIRST 0 * FROM ") + INVENTORY);
    DM->ExecQueryReadOnly(FCopyShape, QStringLiteral("SELECT FIRST 0 * FROM ") + ITEMS);
    const int count = FItemShape->FieldCount();
    for (TDbEditGrid *g : {EditDbEdit, AddDbEdit}) {
        // Item field 0 and unit fields 0 and 1 get no grid row. The loops that fill FEditRows
        // start at the same 1 and 2; if one side changes, grid rows and columns no longer match.
        g->FirstFieldNdx = 1;
        g->FirstCopyFieldNdx = 2;
        g->DropDownLists = DM->LibDropdownFieldList;
        g->CopyDropDownLists = DM->LibCopiesDropdownFieldList;
        g->CopyDataset = FCopyShape;
        g->AddDivider(QStringLiteral("Copy Information"), FItemShape->Fields(count - 1)->FieldName());
        // PRINT is locked in the grid because PrintMarkerCB edits it; the save takes its value
        // from the check box.
        for (int f = 0; f < count; ++f)
            if (FItemShape->Fields(f)->FieldName().compare(QLatin1String("PRINT"), Qt::CaseInsensitive) == 0)
                g->SetReadOnly(f);
        // SetReadOnly numbers the unit fields after all item fields, counting the skipped ones
        // too. With 30 item fields, unit field 4 is number 34.
        for (int f = 0; f < FCopyShape->FieldCount(); ++f)
            if (isUnitReadOnly(FCopyShape->Fields(f)->FieldName()))
                g->SetReadOnly(count + f);
    }
    EditDbEdit->Init(FItemShape, ScrollBox2);
    AddDbEdit->Init(FItemShape, ScrollBox1);
    AddDbEdit->ClearAll();
    // Names are stored in upper case, so later lookups must compare with toUpper() of the
    // configured column names.
    for (int f = 1; f < count; ++f) {
        FEditRows << qMakePair(INVENTORY, FItemShape->Fields(f)->FieldName().toUpper());
        FEditTypes << int(FItemShape->Fields(f)->DataType());
    }
    for (int f = 2; f < FCopyShape->FieldCount(); ++f) {
        FEditRows << qMakePair(ITEMS, FCopyShape->Fields(f)->FieldName().toUpper());
        FEditTypes << int(FCopyShape->Fields(f)->DataType());
    }
    FEditShown = QStringList(FEditRows.size(), QString());
}

void TLibForm::ShowItemDetails()
{
    InitEditGrids();
    // Without an item the remembered texts are emptied together with the grid, so old values
    // cannot pass for edits.
    if (!Item->Active() || Item->IsEmpty()) {
        EditDbEdit->ClearAll();
        FEditShown = QStringList(FEditRows.size(), QString());
        return;
    }
    const bool copy = Copy->Active() && !Copy->IsEmpty();
    for (int r = 0; r < FEditRows.size() && r < EditDbEdit->RowCount(); ++r) {
        // With no current unit the dataset is null and the unit rows show empty text.
        TClientDataSet *ds = FEditRows[r].first == INVENTORY ? Item : (copy ? Copy : nullptr);
        const TField *f = ds ? ds->FindField(FEditRows[r].second) : nullptr;
        EditDbEdit->SetText(r, f ? f->AsString() : QString());
        // Read back from the grid, not from the field, because the save compares grid texts. If
        // the grid formats a value its own way, the row still counts as unchanged.
        FEditShown[r] = EditDbEdit->GetText(r);
    }
}

void TLibForm::PrintMarkerCBClick()
{
    // Saves the whole edit grid, not just the marker. The guard keeps a fill of the pane from
    // starting a save.
    if (!FFillingPane)
        BitBtn20Click();
}

// Writes only the editable columns whose text changed since the pane was
// filled, so changes other sessions made meanwhile (loans, kits, audit) stay.
void TLibForm::BitBtn20Click()
{
    const QString key = ItemKey();
    if (key.isEmpty() || !Item->Active() || Item->IsEmpty())
        return;
    InitEditGrids();
    // Taken before the save because the reload replaces the rows. This is the key of the grid row,
    // which may differ from the item's IDNO when the grid lists units.
    const QString mainKey = Rows->FieldByName(Spec.KeyColumn)->AsString();
    // An empty id makes the loop skip the unit rows, so an item without units can still be saved.
    const QString copyId = Copy->Active() && !Copy->IsEmpty() ? CopyId() : QString();
    QStringList itemSets, unitSets;
    QVariantList itemVals, unitVals;
    QString title;
    bool titleSeen = false;
    for (int r = 0; r < FEditRows.size(); ++r) {
        const auto &[table, column] = FEditRows[r];
        const bool isItem = table == INVENTORY;
        if (!isItem && copyId.isEmpty())
            continue;
        const QString text = EditDbEdit->GetText(r);
        // The title is noted even when unchanged, since the check for an empty title and the log
        // entry both need it.
        if (isItem && column == DM->LibTitleField.toUpper()) {
            titleSeen = true;
            title = cutTitle(text);
        }
        QVariant v;
        if (isItem && column == QLatin1String("PRINT")) {
            // Compared with the loaded record, because PRINT is edited outside the grid and
            // FEditShown cannot tell whether it changed.
            const QString now = PrintMarkerCB->isChecked() ? QStringLiteral("Y") : QString();
            if (now == Item->FieldByName(QStringLiteral("PRINT"))->AsString())
                continue;
            v = now;
        } else if (EditDbEdit->RowKind(r) == erLabel || text == FEditShown.value(r)) {
            continue;
        } else {
            // A text the column type refuses throws here, before any statement runs, so nothing is
            // saved in part.
            v = typedValue(isItem && column == DM->LibTitleField.toUpper() ? title : text, FEditTypes[r]);
        }
        (isItem ? itemSets : unitSets) << QuoteIdentifier(column) + QStringLiteral("=?");
        (isItem ? itemVals : unitVals) << v;
    }
    if (titleSeen && title.trimmed().isEmpty()) {
        MessageDlg(QStringLiteral("WARNING! The TITLE field cannot be empty."), mtWarning, mbOK);
        return;
    }
    // The statements run in the order added: item columns, unit columns, formulas, log entry.
    TSqlBatch b;
    // The key is appended after the column values because its placeholder comes last, in the WHERE
    // clause. Two changed columns therefore give three bound values.
    if (!itemSets.isEmpty())
        b.Add(QStringLiteral("UPDATE ") + INVENTORY + QStringLiteral(" SET ") +
                  itemSets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE IDNO=?"),
              itemVals << key.toInt(), 1);
    if (!unitSets.isEmpty())
        b.Add(QStringLiteral("UPDATE ") + ITEMS + QStringLiteral(" SET ") +
                  unitSets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ID=?"),
              unitVals << copyId.toInt(), 1);
    // Formulas set INVENTORY columns, so they are recomputed when an item column changed and left
    // out when only the unit did.
    if (!itemSets.isEmpty())
        for (const QString &s : formulaStatements(QStringLiteral(" WHERE IDNO=?")))
            b.Add(s, {key.toInt()});
    const QString author = DM->GetFldName(INVENTORY, QStringLiteral("AUTHOR"));
    const QString authorText =
        author.isEmpty() || !Item->FindField(author) ? QString() : Item->FieldByName(author)->AsString();
    bool ok = true;
    // With nothing changed no SQL runs and no log entry is made, yet the page is reloaded and the
    // save reported as done.
    if (!b.IsEmpty()) {
        addLog(b, QStringLiteral("Edit Item"), INVENTORY,
               itemNotes(key, titleSeen ? title : TitleLbl->text(), authorText));
        try {
            ExecSqlBatch(*DM, b);
        } catch (const std::exception &) {
            ok = false;
        }
    }
    // The log row of the batch is lost with the failed batch, so the error is logged by a separate
    // call.
    if (!ok)
        DM->AddToLog(QStringLiteral("Edit Item"), INVENTORY, QStringLiteral("error, IDNO: ") + key);
    reloadPageAt(Spec.KeyColumn, mainKey);
    // The unit is searched by ID because its position may differ after the reload. RecNo counts
    // from 1 and the view's rows from 0, hence the minus one.
    if (!copyId.isEmpty() && Copies->Active() && Copies->Locate(QStringLiteral("ID"), copyId)) {
        DBGrid2->selectRow(Copies->RecNo() - 1);
        CopiesAfterScroll();
    }
    StatusLabel->setText(ok ? QStringLiteral("Item Changes saved.")
                            : QStringLiteral("ERROR! Item changes could not be saved."));
}

void TLibForm::URGClick()
{
    // A UNIQUE unit has quantity 1. addQuickItem reads the spin box whatever the type is, so the
    // value is forced here and then locked.
    const bool unique = URG->isChecked();
    if (unique)
        QtyUD->setValue(1);
    QtyUD->setEnabled(!unique);
}

// The new item and unit (or a unit of the item with the same title) in one
// transaction; the keys come back from the inserts.
int TLibForm::addQuickItem()
{
    // BitBtn22Click has checked that a title row exists and is filled, so the index is valid when
    // it is used.
    int titleRow = -1;
    for (int r = 0; r < FEditRows.size(); ++r)
        if (FEditRows[r].first == INVENTORY && FEditRows[r].second == DM->LibTitleField.toUpper())
            titleRow = r;
    const QString title = cutTitle(AddDbEdit->GetText(titleRow));
    int key = -1;
    TClientDataSet found(nullptr);
    found.setConnection(DM->SQLConnection1);
    found.SetProviderName(QStringLiteral("DataSetProvider1"));
    // The title is part of the SQL text here, not a bound value, so it has to pass through
    // QuoteSQLText. The ordering makes the first hit the item with the lowest IDNO.
    DM->ExecQueryReadOnly(&found, QStringLiteral("SELECT IDNO FROM ") + INVENTORY +
                                      QStringLiteral(" WHERE ") + DM->LibTitleField + QStringLiteral("='") +
                                      QuoteSQLText(title) + QStringLiteral("' ORDER BY IDNO"));
    found.First();
    if (!found.IsEmpty()) {
        TAddItemForm dlg(this);
        dlg.TitleLabel->setText(title);
        // Closing the dialog without OK counts as action 2, which adds nothing and returns -1.
        // Action 0 adds a unit to the item found, and another choice leaves key at -1, which means
        // a new item.
        const int action = ShowModalForm(&dlg) == mrOk ? dlg.ActionIndex() : 2;
        if (action == 2 || action < 0)
            return -1;
        if (action == 0)
            key = found.FieldByName(QStringLiteral("IDNO"))->AsInteger();
    }
    const bool qtyMode = DM->UseQuantity;
    TSqlBatch b;
    // Holds either the known number of an existing item or, further down, a reference to the key
    // the item insert will return. The later statements can use it without knowing which.
    QVariant itemKey = key;
    int itemStmt = -1;
    if (key < 0) {
        QStringList cols{QStringLiteral("IDNO")}, marks{QStringLiteral("?")};
        // IDNO is bound as 0; the real key is the one RETURNING delivers.
        QVariantList vals{0};
        for (int r = 0; r < FEditRows.size(); ++r) {
            if (FEditRows[r].first != INVENTORY)
                continue;
            const QString text = r == titleRow ? title : AddDbEdit->GetText(r);
            QVariant v;
            try {
                v = typedValue(text, FEditTypes[r]);
            } catch (const std::exception &) {
                continue; // a value the column refuses stays empty
            }
            // Empty values are left out of the column list, so the database default applies to
            // those columns.
            if (v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty()))
                continue;
            cols << QuoteIdentifier(FEditRows[r].second);
            marks << QStringLiteral("?");
            vals << v;
        }
        itemStmt = b.Add(QStringLiteral("INSERT INTO ") + INVENTORY + QStringLiteral(" (") +
                             cols.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                             marks.join(QStringLiteral(", ")) + QStringLiteral(") RETURNING IDNO"),
                         vals);
        // The key does not exist until the batch runs, so later statements refer to the result of
        // this one.
        itemKey = TSqlBatch::Ref(itemStmt);
    }
    QStringList cols{QStringLiteral("ID"), QStringLiteral("IDNO")},
        marks{QStringLiteral("?"), QStringLiteral("?")};
    QVariantList vals{0, itemKey};
    // These columns get their values further down. Taking them from the grid as well would name a
    // column twice in the INSERT.
    const QStringList own{QStringLiteral("DATE_ADDED"),    QStringLiteral("PRINT_ITEM"),
                          DM->ItemLoanedField.toUpper(),   DM->ItemTypeField.toUpper(),
                          DM->ItemTotalQtyField.toUpper(), DM->ItemLoanedQtyField.toUpper()};
    for (int r = 0; r < FEditRows.size(); ++r) {
        if (FEditRows[r].first != ITEMS || own.contains(FEditRows[r].second))
            continue;
        QString text = AddDbEdit->GetText(r);
        // A typed barcode that starts with "!!" or is already in use is not stored.
        if (FEditRows[r].second == DM->ItemBarcodeField.toUpper() && !text.isEmpty() &&
            (text.startsWith(QLatin1String("!!")) || barcodeInUse(text, QString())))
            text.clear(); // the unit gets a default barcode instead
        QVariant v;
        try {
            v = typedValue(text, FEditTypes[r]);
        } catch (const std::exception &) {
            continue;
        }
        if (v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty()))
            continue;
        cols << QuoteIdentifier(FEditRows[r].second);
        marks << QStringLiteral("?");
        vals << v;
    }
    const int qty = qtyMode ? QtyUD->value() : 1;
    // A new unit starts with its print marker set and not on loan.
    cols << QStringLiteral("DATE_ADDED") << QStringLiteral("PRINT_ITEM") << DM->ItemLoanedField;
    vals << Clock::today() << QStringLiteral("Y") << QStringLiteral("N");
    if (qtyMode) {
        cols << DM->ItemTypeField << DM->ItemTotalQtyField << DM->ItemLoanedQtyField;
        vals << (URG->isChecked()   ? QStringLiteral("UNIQUE")
                 : IRG->isChecked() ? QStringLiteral("INVENTORY")
                                    : QStringLiteral("CONSUMABLE"))
             << qty << 0;
    }
    // The fixed columns above added names and values but no placeholders. With three typed columns
    // there are 5 marks for 8 names, or for 11 in quantity mode, and the loop fills the gap.
    while (marks.size() < cols.size())
        marks << QStringLiteral("?");
    const int unitStmt = b.Add(QStringLiteral("INSERT INTO ") + ITEMS + QStringLiteral(" (") +
                                   cols.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                                   marks.join(QStringLiteral(", ")) + QStringLiteral(") RETURNING ID"),
                               vals);
    // The history starts with an entry equal to the unit's total quantity. It refers to the unit
    // key that the INSERT just above returns.
    if (qtyMode)
        b.Add(QStringLiteral("INSERT INTO ") + QTY +
                  QStringLiteral(
                      " (ID0, ID, IDNO, QTY, IS_INIT, TR_DATE, COMMENTS) VALUES (0, ?, ?, ?, 'Y', ?, "
                      "'initial quantity')"),
              {TSqlBatch::Ref(unitStmt), itemKey, qty, Clock::today()});
    // An existing item keeps its computed columns; a new one gets them after its insert, when the
    // row is there to update.
    if (itemStmt >= 0)
        for (const QString &s : formulaStatements(QStringLiteral(" WHERE IDNO=?")))
            b.Add(s, {itemKey});
    // A failure is not caught here: BitBtn22Click turns the exception into its error status.
    const TBatchResult res = ExecSqlBatch(*DM, b);
    if (itemStmt >= 0)
        key = res.Value(itemStmt).toInt();
    // Units of the item without a barcode get their default one ("ID + 0":
    // the few units sorted, not found along the whole key index).
    DM->ExecQueryReadOnly(&found, QStringLiteral("SELECT ID, ") + DM->ItemBarcodeField +
                                      QStringLiteral(" FROM ") + ITEMS + QStringLiteral(" WHERE IDNO='") +
                                      QString::number(key) + QStringLiteral("' ORDER BY ID + 0"));
    // A second batch is needed because CreateItemBarcode takes the ID, which is known only after
    // the insert. Older units of the item that have no barcode get one too.
    TSqlBatch codes;
    for (found.First(); !found.Eof(); found.Next())
        if (found.FieldByName(DM->ItemBarcodeField)->AsString().isEmpty()) {
            const int id = found.FieldByName(QStringLiteral("ID"))->AsInteger();
            codes.Add(QStringLiteral("UPDATE ") + ITEMS + QStringLiteral(" SET ") + DM->ItemBarcodeField +
                          QStringLiteral("=? WHERE ID=?"),
                      {DM->CreateItemBarcode(id), id}, 1);
        }
    if (!codes.IsEmpty())
        ExecSqlBatch(*DM, codes);
    return key;
}

void TLibForm::BitBtn22Click()
{
    // The Add button can be the first use of the grids, and without FEditRows no title row would
    // be found.
    InitEditGrids();
    int titleRow = -1;
    for (int r = 0; r < FEditRows.size(); ++r)
        if (FEditRows[r].first == INVENTORY && FEditRows[r].second == DM->LibTitleField.toUpper())
            titleRow = r;
    if (titleRow < 0 || AddDbEdit->GetText(titleRow).trimmed().isEmpty()) {
        MessageDlg(QStringLiteral("WARNING! The TITLE field cannot be empty."), mtWarning, mbOK);
        return;
    }
    // Three outcomes share this number: a real key, -1 when the person declined, and -2 when an
    // exception stopped the work.
    int key = -1;
    try {
        key = addQuickItem();
    } catch (const std::exception &e) {
        LastError = QString::fromUtf8(e.what());
        key = -2;
    }
    if (key == -1) { // the person chose not to add it
        StatusLabel->setText(QStringLiteral("Item not added."));
        return;
    }
    if (key < 0) {
        StatusLabel->setText(QStringLiteral("ERROR! Item not added."));
        DM->AddToLog(QStringLiteral("Add Item"), INVENTORY, QStringLiteral("ERROR"));
        return;
    }
    const QString author = DM->GetFldName(INVENTORY, QStringLiteral("AUTHOR"));
    const int authorRow = [&] {
        for (int r = 0; r < FEditRows.size(); ++r)
            if (FEditRows[r].first == INVENTORY && FEditRows[r].second == author.toUpper())
                return r;
        return -1;
    }();
    // The note uses the typed title and author, so it has to be written before ClearAll empties
    // the grid.
    DM->AddToLog(QStringLiteral("Add Item"), INVENTORY,
                 itemNotes(QString::number(key), cutTitle(AddDbEdit->GetText(titleRow)),
                           authorRow >= 0 ? AddDbEdit->GetText(authorRow) : QString()));
    StatusLabel->setText(QStringLiteral("Item Added."));
    RefreshPage();
    // The new item may not match the current search or may lie on another page; then the selection
    // is left to the refresh.
    if (Rows->Active() && Rows->Locate(QStringLiteral("IDNO"), key) && Rows->RecNo() > 0) {
        DBGrid1->selectRow(Rows->RecNo() - 1);
        // Called directly so the new item loads at once instead of after the timer delay.
        GridTimerTimer();
    }
    AddDbEdit->ClearAll();
    StatusLabel->setText(QStringLiteral("Item Added."));
}

// ---- field formulas ----

void TLibForm::loadFormulas()
{
    // Cleared before the file is opened, so a missing file means no formulas instead of the
    // previous ones.
    FieldSQLLst.clear();
    QFile f(DM->LibraryDataFolder() + INVENTORY + QStringLiteral(".sql"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            FieldSQLLst << line.trimmed();
}

// One UPDATE per usable formula line: an INVENTORY column (not the key) and
// one expression that passes the condition check.
QStringList TLibForm::formulaStatements(const QString &where) const
{
    QStringList out;
    for (const QString &line : FieldSQLLst) {
        // Split at the first equals sign only, so the expression may contain more of them. "price
        // = IIF(QTY=1, 2, 3)" gives the name PRICE and the expression "IIF(QTY=1, 2, 3)".
        const QString name = line.section(QLatin1Char('='), 0, 0).trimmed().toUpper();
        const QString expr = line.section(QLatin1Char('='), 1).trimmed();
        // CheckConditionText returns an empty text when it accepts the expression. Other lines are
        // skipped silently; ApplyFieldAssignments finds their number by comparing list sizes.
        if (expr.isEmpty() || name == QLatin1String("IDNO") ||
            !DM->LibFieldList.contains(name, Qt::CaseInsensitive) || !CheckConditionText(expr).isEmpty())
            continue;
        // The parentheses keep the expression one value. A placeholder in where is left for the
        // caller to bind.
        out << QStringLiteral("UPDATE ") + INVENTORY + QStringLiteral(" SET ") + QuoteIdentifier(name) +
                   QStringLiteral("=(") + expr + QLatin1Char(')') + where;
    }
    return out;
}

void TLibForm::ApplyFieldAssignments()
{
    // Read again at each call, so edits to the file take effect without reopening the window.
    loadFormulas();
    // An empty WHERE part makes each statement cover the whole table.
    const QStringList statements = formulaStatements(QString());
    if (statements.isEmpty()) {
        MessageDlg(QStringLiteral("There are no usable field formulas in ") + INVENTORY +
                       QStringLiteral(".sql."),
                   mtInformation, mbOK);
        return;
    }
    if (statements.size() < FieldSQLLst.size() &&
        MessageDlg(QStringLiteral("%1 of the %2 formula lines cannot be used (unknown column or not a single "
                                  "expression) and are skipped. Go on?")
                       .arg(FieldSQLLst.size() - statements.size())
                       .arg(FieldSQLLst.size()),
                   mtConfirmation, mbYesNo) != mrYes)
        return;
    if (MessageDlg(QStringLiteral("Are you sure you want to recompute the formula columns of every item?"),
                   mtConfirmation, mbYesNo) != mrYes)
        return;
    // The formulas run in file order within one batch, so a later line can build on a column an
    // earlier one has just set.
    TSqlBatch b;
    for (const QString &s : statements)
        b.Add(s);
    addLog(b, QStringLiteral("Field Formulas"), INVENTORY,
           QStringLiteral("%1 formula(s) applied").arg(statements.size()));
    try {
        ExecSqlBatch(*DM, b);
    } catch (const std::exception &e) {
        MessageDlg(QStringLiteral("ERROR! The field formulas could not be applied:\n") +
                       QString::fromUtf8(e.what()),
                   mtError, mbOK);
        return;
    }
    RefreshPage();
}
