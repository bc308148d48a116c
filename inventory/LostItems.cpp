/*
 * Moves single units between the stock tables and the lost-items table, in both directions, and
 * runs the window that lists, edits, marks, prints and deletes the lost rows. Each move first
 * reads and checks with separate queries, collects its writes in a TSqlBatch and hands them over
 * in one ExecSqlBatch call, so a check that fails leaves that batch unsent. The window works on
 * two sets: Rows holds the displayed page and Row the current record, from which ShowItemDetails
 * fills the controls. Commands take their ids from Rows before they change anything, then reload
 * the page, because the reload replaces both sets. DM->ClientDataSet3 is shared by the Quick Edit
 * save and the item editor, and each closes it when done.
 */
#include "LostItems.h"

#include "ActionList.h"
#include "AdminLogin.h"
#include "Clock.h"
#include "DataModule.h"
#include "DataSetModel.h"
#include "Dialogs.h"
#include "LayoutFiles.h"
#include "PageCanvas.h"
#include "QuickEditGrid.h"
#include "RecordEditors.h"
#include "ReportPreview.h"
#include "SqlBatch.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QShowEvent>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <stdexcept>

namespace {
// Built at each call, so the text follows the value INVENTORY_LOST has at that moment and not the
// one at program start.
QString moveToLostOp()
{
    return QStringLiteral("Move Record(s) to ") + INVENTORY_LOST + QStringLiteral(" db");
}
QString moveToLostRefusedOp()
{
    return QStringLiteral("Move Record (s) to ") + INVENTORY_LOST + QStringLiteral(" db");
}
const QString moveBackOp = QStringLiteral("Move Record(s) back to INVENTORY");

// Reads one statement into a set of its own.
std::unique_ptr<TClientDataSet> readRows(const QString &sql)
{
    // The caller owns the set. It stands on its first row, so a caller that expects one record can
    // read its fields at once, after testing IsEmpty().
    auto ds = std::make_unique<TClientDataSet>();
    ConnectDataSet(ds.get());
    DM->ExecQueryReadOnly(ds.get(), sql);
    ds->First();
    return ds;
}

// The column names of a table in upper case and in table order. Callers compare with toUpper()
// names, and MoveLostItemBack also depends on the order, since it skips the first two columns of
// ITEMS by position.
QStringList columnsOf(const QString &table)
{
    // FIRST 0 fetches no row, but the answer still describes every column, which is all that is
    // needed here.
    auto ds = readRows(QStringLiteral("SELECT FIRST 0 * FROM ") + table);
    QStringList out;
    for (int i = 0; i < ds->FieldCount(); ++i)
        out << ds->Fields(i)->FieldName().toUpper();
    return out;
}

bool hasRows(const QString &sql)
{
    return !readRows(sql)->IsEmpty();
}

// An INSERT of the named values, in order; a later name replaces an earlier one.
struct TRowValues {
    // The two lists run in parallel: the value of cols[i] is vals[i]. insert() writes one "?" for
    // each column in the same order, so vals can go to the batch unchanged as its parameters.
    QStringList cols;
    QVariantList vals;
    void set(const QString &col, const QVariant &v)
    {
        const int i = cols.indexOf(col.toUpper());
        if (i >= 0) {
            // The replaced value keeps its column's place, so a name never appears twice in the
            // INSERT. This lets callers copy a whole record first and then overrule single
            // columns: ID copied as 40 and then set to -1 gives one ID column with -1.
            vals[i] = v;
        } else {
            cols << col.toUpper();
            vals << v;
        }
    }
    QString insert(const QString &table) const
    {
        QStringList marks;
        QStringList quoted;
        // Taken by value because QuoteReservedFieldName changes its argument. The names in cols
        // must stay unquoted or set() would no longer find them.
        for (QString c : cols) {
            QuoteReservedFieldName(c);
            quoted << c;
            marks << QStringLiteral("?");
        }
        return QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") +
               quoted.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
               marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
};
} // namespace

void ConnectDataSet(TClientDataSet *ds)
{
    ds->setConnection(DM->SQLConnection1);
    ds->SetProviderName(QStringLiteral("DataSetProvider1"));
}

void ApplyWindowLook(QWidget *window, const QString &styleName)
{
    // The font is applied in any case. The style sheet needs UseWindowsStyles and a style name,
    // and a style file that cannot be opened just leaves the window with its present look.
    ApplyFormFont(window, DM->FontLarge);
    if (!DM->UseWindowsStyles || styleName.isEmpty())
        return;
    QFile style(TDM::StyleFile(styleName));
    if (style.open(QIODevice::ReadOnly))
        window->setStyleSheet(QString::fromUtf8(style.readAll()));
}

// copyId is a unit's ITEMS.ID, not an item's IDNO. The login and the questions come first, then
// the reads, then one batch. False covers a cancelled dialog as well as an error; status is
// written only for a unit that was not found and for success, while the other errors show a
// message box.
bool MoveItemToLost(int copyId, QString *status)
{
    if (!ShowLoginDialog())
        return false;
    if (!ConfirmAction(QStringLiteral("Are you sure you want to MOVE the selected Item to ") +
                       INVENTORY_LOST + QStringLiteral(" table?")))
        return false;
    const QString id = QString::number(copyId);
    // An open loan is a LOAN row without a return date. Such a unit is refused outright, since its
    // loan would otherwise refer to a unit that has left ITEMS.
    if (hasRows(QStringLiteral("SELECT * FROM ") + LOAN + QStringLiteral(" WHERE ITEM_ID='") + id +
                QStringLiteral("' AND ") + DM->LoanReturnDateField + QStringLiteral(" IS NULL"))) {
        MessageDlg(QStringLiteral(
                       "ERROR! Item is checked out and cannot be moved.\rPlease, Check In the item first."),
                   mtError, mbOK);
        DM->AddToLog(moveToLostRefusedOp(), INVENTORY, QStringLiteral("errors - item loaned out"));
        return false;
    }
    bool deleteHistory = false;
    // Open loans were refused above, so the rows found here are closed ones. They refer to the
    // ITEMS.ID that is about to go, which is why the user must agree to lose them.
    if (hasRows(QStringLiteral("SELECT ITEM_IDNO FROM ") + LOAN + QStringLiteral(" WHERE ITEM_ID='") + id +
                QLatin1Char('\''))) {
        if (!ConfirmAction(QStringLiteral(
                "This item has Loan History (Circulation) - it will be deleted. Do you want to continue?")))
            return false;
        deleteHistory = true;
    }
    auto copy = readRows(QStringLiteral("SELECT * FROM ") + ITEMS + QStringLiteral(" WHERE ID='") + id +
                         QLatin1Char('\''));
    // Stays null when the unit itself is missing, so the test below must check the pointer before
    // it asks for IsEmpty().
    std::unique_ptr<TClientDataSet> item;
    if (!copy->IsEmpty())
        item = readRows(QStringLiteral("SELECT * FROM ") + INVENTORY + QStringLiteral(" WHERE IDNO='") +
                        copy->FieldByName(QStringLiteral("IDNO"))->AsString() + QLatin1Char('\''));
    if (copy->IsEmpty() || !item || item->IsEmpty()) {
        if (status)
            *status = QStringLiteral("ERROR! Item not found.");
        DM->AddToLog(moveToLostRefusedOp(), INVENTORY, QStringLiteral("errors - item not found"));
        return false;
    }
    // Only columns that the lost table has are copied. A column that exists in INVENTORY or ITEMS
    // alone is left out, because naming it would make the INSERT fail.
    const QStringList lostCols = columnsOf(INVENTORY_LOST);
    TRowValues row;
    for (int i = 0; i < item->FieldCount(); ++i)
        if (lostCols.contains(item->Fields(i)->FieldName().toUpper()))
            row.set(item->Fields(i)->FieldName(), item->Fields(i)->Value());
    // Keeps the unit's old key in the lost row. MoveLostItemBack reads it to give the unit its
    // former ID again when that is still free.
    row.set(QStringLiteral("ITEM_ID"), copyId);
    // Unit values come second and so win over item values of the same name. The loop starts at the
    // third field, taking the first two of ITEMS to be the keys ID and IDNO; a change of that
    // column order would break it.
    for (int i = 2; i < copy->FieldCount(); ++i)
        if (lostCols.contains(copy->Fields(i)->FieldName().toUpper()))
            row.set(copy->Fields(i)->FieldName(), copy->Fields(i)->Value());
    // Set after both copies, so that no ID taken over from them can end up as the key of the lost
    // row.
    row.set(QStringLiteral("ID"), -1);
    row.set(QStringLiteral("DATE_LOST"), Clock::today());
    const int idno = copy->FieldByName(QStringLiteral("IDNO"))->AsInteger();
    // Tested by the database when the statement runs, so it must follow the delete of the unit in
    // the batch. Item 12 with units 40 and 41: moving 40 still finds 41, and the item and its
    // reservations stay; moving 41 later finds none, and both go. It adds a second "?", hence idno
    // is passed twice.
    const QString noneLeft =
        QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM ") + ITEMS + QStringLiteral(" WHERE IDNO = ?)");

    TSqlBatch b;
    // The INSERT and the delete of the unit carry a 1 as third argument. The deletes in QTY,
    // RESERVE, INVENTORY and LOAN, which may rightly match no row, are added without it.
    b.Add(row.insert(INVENTORY_LOST), row.vals, 1);
    if (DM->UseQuantity)
        b.Add(QStringLiteral("DELETE FROM ") + QTY + QStringLiteral(" WHERE ID = ?"), {copyId});
    b.Add(QStringLiteral("DELETE FROM ") + ITEMS + QStringLiteral(" WHERE ID = ?"), {copyId}, 1);
    b.Add(QStringLiteral("DELETE FROM ") + RESERVE + QStringLiteral(" WHERE IDNO = ?") + noneLeft,
          {idno, idno});
    // Add returns the statement's position in the batch. It is kept to look up how many INVENTORY
    // rows this statement removed once the batch has run.
    const int itemDelete =
        b.Add(QStringLiteral("DELETE FROM ") + INVENTORY + QStringLiteral(" WHERE IDNO = ?") + noneLeft,
              {idno, idno});
    if (deleteHistory)
        b.Add(QStringLiteral("DELETE FROM ") + LOAN + QStringLiteral(" WHERE ITEM_ID = ?"), {copyId});
    try {
        const TBatchResult r = ExecSqlBatch(*DM, b);
        if (status)
            *status = QStringLiteral("Copy deleted.");
        // The log names the IDNO only when the INVENTORY row went too, that is when the last unit
        // was moved. Otherwise its comment is empty.
        DM->AddToLog(moveToLostOp(), INVENTORY,
                     r.Rows.value(itemDelete) > 0 ? QStringLiteral("item IDNO: %1").arg(idno) : QString());
        return true;
    } catch (const std::exception &e) {
        // Whatever the batch throws ends here: the user sees the reason, the log gets an error
        // entry, and the caller only gets false.
        MessageDlg(QStringLiteral("ERROR! Could not move selected item to ") + INVENTORY_LOST +
                       QStringLiteral(" table.\r") + QString::fromUtf8(e.what()),
                   mtError, mbOK);
        DM->AddToLog(moveToLostOp(), INVENTORY, QStringLiteral("errors"));
        return false;
    }
}

// Turns one lost row back into a unit, and into an item when that is gone. Moved means the batch
// has run, lost row deleted included. Discarded means the title is already in INVENTORY; the lost
// row is still there and the caller has to delete it. errShown is shared by all calls of one run,
// so that its message appears once.
TLostBack MoveLostItemBack(int lostId, bool doNotAdd, bool &errShown)
{
    auto lost = readRows(QStringLiteral("SELECT * FROM ") + INVENTORY_LOST + QStringLiteral(" WHERE ID='") +
                         QString::number(lostId) + QLatin1Char('\''));
    // The row may have been removed by another session since the page was loaded.
    if (lost->IsEmpty())
        return TLostBack::Failed;
    const QString bcField = DM->ItemBarcodeField;
    TField *bcLost = lost->FindField(bcField);
    // A library without the barcode column is treated like a row without a barcode, and default
    // barcodes are made further down.
    const QString barcode = bcLost ? bcLost->AsString() : QString();
    if (!barcode.isEmpty()) {
        // The "!!" was put there by an earlier try that met a duplicate. The row is refused until
        // it gets another barcode, for instance through "Save Barcode".
        if (barcode.startsWith(QStringLiteral("!!"))) {
            if (!errShown)
                MessageDlg(QStringLiteral("ERROR! This barcode already exists."), mtError, mbOK);
            errShown = true;
            return TLostBack::Failed;
        }
        if (hasRows(QStringLiteral("SELECT ID FROM ") + ITEMS + QStringLiteral(" WHERE ") + bcField +
                    QStringLiteral("=") + SqlLiteral(barcode))) {
            // Runs at once and not in the batch, so the mark remains although the move fails. Lost
            // barcode T100 with a unit T100 in stock: this try stores !!T100 and returns Failed
            // without a message here, and the next try stops at the test above with one.
            DM->DeleteOrUpdateQuery(
                QStringLiteral("UPDATE ") + INVENTORY_LOST + QStringLiteral(" SET ") + bcField +
                QStringLiteral("=") + SqlLiteral(QStringLiteral("!!") + barcode) +
                QStringLiteral(" WHERE ID='") + QString::number(lostId) + QLatin1Char('\''));
            return TLostBack::Failed;
        }
    }
    TField *titleF = lost->FindField(DM->LibTitleField);
    // The titles must be equal as the database compares them. The test comes after the barcode
    // checks, so a row with a duplicate barcode is Failed and kept, even if its title would have
    // made it Discarded.
    if (doNotAdd && titleF &&
        hasRows(QStringLiteral("SELECT IDNO FROM ") + INVENTORY + QStringLiteral(" WHERE ") +
                DM->LibTitleField + QStringLiteral("=") + SqlLiteral(titleF->AsString())))
        return TLostBack::Discarded;

    // From here on the statements are only collected. Each return before ExecSqlBatch leaves the
    // tables as they are, though a generator number already drawn is used up.
    TSqlBatch b;
    // The receiving item: the lost IDNO, re-created when it is gone.
    int idno = lost->FieldByName(QStringLiteral("IDNO"))->AsInteger();
    // Three cases: IDNO 0 takes a new number and inserts the item; IDNO 57 with no INVENTORY row
    // inserts the item again as 57; IDNO 57 still present inserts nothing, and the unit simply
    // joins it.
    if (idno <= 0 || !hasRows(QStringLiteral("SELECT IDNO FROM ") + INVENTORY +
                              QStringLiteral(" WHERE IDNO='") + QString::number(idno) + QLatin1Char('\''))) {
        if (idno <= 0)
            idno = NextGeneratorId(QStringLiteral("INVENTORY_GEN"));
        if (idno <= 0)
            return TLostBack::Failed;
        const QStringList invCols = columnsOf(INVENTORY);
        TRowValues item;
        for (int i = 0; i < lost->FieldCount(); ++i)
            if (invCols.contains(lost->Fields(i)->FieldName().toUpper()))
                item.set(lost->Fields(i)->FieldName(), lost->Fields(i)->Value());
        // Must follow the copy loop, which may have brought in the unusable IDNO of the lost row.
        item.set(QStringLiteral("IDNO"), idno);
        b.Add(item.insert(INVENTORY), item.vals, 1);
    }
    // The unit: its old ID when that is free.
    int copyId = lost->FieldByName(QStringLiteral("ITEM_ID"))->AsInteger();
    // The former ID may have been given to another unit meanwhile. Then a new one is drawn, and
    // loans recorded under the old ID are not connected with this unit.
    if (copyId <= 0 || hasRows(QStringLiteral("SELECT ID FROM ") + ITEMS + QStringLiteral(" WHERE ID='") +
                               QString::number(copyId) + QLatin1Char('\'')))
        copyId = NextGeneratorId(ITEMS + QStringLiteral("_GEN"));
    if (copyId <= 0)
        return TLostBack::Failed;
    const QStringList itemCols = columnsOf(ITEMS);
    TRowValues unit;
    unit.set(QStringLiteral("ID"), copyId);
    unit.set(QStringLiteral("IDNO"), idno);
    // The keys are set above, so the loop starts at the third column of ITEMS. A column the lost
    // table lacks is not named in the INSERT and gets the value the database gives it.
    for (int i = 2; i < itemCols.size(); ++i)
        if (TField *f = lost->FindField(itemCols.at(i)))
            unit.set(itemCols.at(i), f->Value());
    // These two overrule what the lost row carried. The unit comes back as not loaned, and an
    // empty barcode is stored as NULL until the default is written later in the same batch.
    unit.set(DM->ItemLoanedField, QString());
    unit.set(bcField, barcode.isEmpty() ? QVariant() : QVariant(barcode));
    int qty = 1;
    QString type;
    if (DM->UseQuantity) {
        TField *tf = lost->FindField(DM->ItemTypeField);
        type = tf ? tf->AsString() : QString();
        // A type other than these three, a missing one included, counts as UNIQUE, which also
        // fixes the quantity at 1.
        if (type != QLatin1String("UNIQUE") && type != QLatin1String("INVENTORY") &&
            type != QLatin1String("CONSUMABLE"))
            type = QStringLiteral("UNIQUE");
        TField *qf = lost->FindField(DM->ItemTotalQtyField);
        bool ok = false;
        qty = qf ? qf->AsString().toInt(&ok) : 0;
        // The quantity is read as text, so it may be missing, empty or no number. For type
        // INVENTORY, "12" gives 12, while "", "0" and "abc" give 1; for UNIQUE even "12" gives 1.
        if (!ok || qty < 1 || type == QLatin1String("UNIQUE"))
            qty = 1;
        unit.set(DM->ItemTypeField, type);
        unit.set(DM->ItemTotalQtyField, qty);
        // Starts at 0; the open loans summed up below raise it where needed.
        unit.set(DM->ItemLoanedQtyField, 0);
    }
    b.Add(unit.insert(ITEMS), unit.vals, 1);
    if (DM->UseQuantity) {
        // Clears QTY rows that still carry this ID, so the initial row inserted next is the unit's
        // only one. MoveItemToLost deletes them as well, but only when quantities are in use at
        // that time.
        b.Add(QStringLiteral("DELETE FROM ") + QTY + QStringLiteral(" WHERE ID = ?"), {copyId});
        b.Add(QStringLiteral("INSERT INTO ") + QTY +
                  QStringLiteral(" (ID, IDNO, QTY, IS_INIT, TR_DATE, COMMENTS) VALUES (?, ?, ?, 'Y', ?, ?)"),
              {copyId, idno, qty, Clock::today(), QStringLiteral("initial quantity-was lost")}, 1);
        // Units still out on open loans of this ID.
        auto loans =
            readRows(QStringLiteral("SELECT ") + DM->LoanQtyOutField + QStringLiteral(", ") +
                     DM->LoanQtyInField + QStringLiteral(" FROM ") + LOAN + QStringLiteral(" WHERE ") +
                     DM->LoanQtyInField + QStringLiteral("<") + DM->LoanQtyOutField +
                     QStringLiteral(" AND ITEM_ID='") + QString::number(copyId) + QLatin1Char('\''));
        // Sums what is still out over the open loans. One loan of 5 with 2 returned and another of
        // 4 with none returned make 3 + 4 = 7.
        int out = 0;
        for (loans->First(); !loans->Eof(); loans->Next())
            out += loans->Fields(0)->AsInteger() - loans->Fields(1)->AsInteger();
        if (out > 0) {
            const QString total = DM->ItemTotalQtyField, loaned = DM->ItemLoanedQtyField;
            // What is out of a consumable is taken off its total, while other types keep the total
            // and record the loaned part. With a total of 10 and 3 out, a CONSUMABLE becomes 7
            // with 0 loaned, and an INVENTORY unit 10 with 3 loaned.
            if (type == QLatin1String("CONSUMABLE"))
                b.Add(QStringLiteral("UPDATE ") + ITEMS + QStringLiteral(" SET ") + total +
                          QStringLiteral("=") + total + QStringLiteral("-?, ") + loaned +
                          QStringLiteral("=0 WHERE ID = ?"),
                      {out, copyId});
            else
                b.Add(QStringLiteral("UPDATE ") + ITEMS + QStringLiteral(" SET ") + loaned +
                          QStringLiteral("=? WHERE ID = ?"),
                      {out, copyId});
            // Compares the two quantities the statements before it have just written, so it must
            // stay behind them. 3 loaned of 10 leaves the flag alone; 1 of 1 sets it.
            b.Add(QStringLiteral("UPDATE ") + ITEMS + QStringLiteral(" SET LOANED='Y' WHERE ID = ? AND ") +
                      total + QStringLiteral("=") + loaned,
                  {copyId});
        }
    }
    if (barcode.isEmpty()) {
        try {
            auto units =
                readRows(QStringLiteral("SELECT ID, ") + bcField + QStringLiteral(" FROM ") + ITEMS +
                         QStringLiteral(" WHERE IDNO='") + QString::number(idno) + QLatin1Char('\''));
            // The returning unit is not in ITEMS yet, so the query cannot find it and it is put in
            // by hand. The item's other units without a barcode get their default on the same
            // occasion.
            QList<int> ids{copyId};
            for (units->First(); !units->Eof(); units->Next())
                if (units->Fields(1)->AsString().isEmpty())
                    ids << units->Fields(0)->AsInteger();
            // These updates must follow the INSERT of the unit in the batch, since the first of
            // them addresses that very row.
            for (int uid : ids)
                b.Add(QStringLiteral("UPDATE ") + ITEMS + QStringLiteral(" SET ") + bcField +
                          QStringLiteral("=? WHERE ID = ?"),
                      {DM->CreateItemBarcode(uid), uid}, 1);
        } catch (const std::exception &) {
            return TLostBack::Failed; // no free default barcode
        }
    }
    // Last in the same batch as the inserts, so the lost row goes together with the creation of
    // the unit and not ahead of it.
    b.Add(QStringLiteral("DELETE FROM ") + INVENTORY_LOST + QStringLiteral(" WHERE ID = ?"), {lostId}, 1);
    try {
        // A failure is reported only through the result. The caller counts it and shows one
        // message for the whole run.
        ExecSqlBatch(*DM, b);
    } catch (const std::exception &) {
        return TLostBack::Failed;
    }
    return TLostBack::Moved;
}

// Puts the marker's name into the question and returns true for Yes alone; closing the dialog
// counts as No.
bool ConfirmForAllDisplayed(const QString &marker, bool set)
{
    return MessageDlg(QStringLiteral("Are you sure you want to %1 %2 for all displayed items?")
                          .arg(set ? QStringLiteral("Set") : QStringLiteral("Clear"), marker),
                      mtConfirmation, mbYesNo) == mrYes;
}

// Describes the lost table to the general list window: its source, key, title and date columns,
// search columns and options. It reads DM, so the field names must be known there before a window
// is created.
TListWindowSpec LostItemsSpec()
{
    TListWindowSpec s;
    s.ClassName = QStringLiteral("TLibLostForm");
    s.Caption = INVENTORY_LOST + QStringLiteral(" Table");
    s.FromPart = QStringLiteral(" FROM ") + INVENTORY_LOST;
    s.Tables = {{INVENTORY_LOST, QString()}};
    s.ColumnPart = QStringLiteral("SELECT * ");
    s.KeyColumn = QStringLiteral("ID");
    s.TitleColumn = DM->LibTitleField;
    s.DateColumn = QStringLiteral("DATE_LOST");
    s.DateCaption = QStringLiteral("Date Lost :");
    s.NamedAfter(INVENTORY_LOST);
    s.HelpPage = QStringLiteral("lostitems.htm");
    s.ReplaceTable = INVENTORY_LOST;
    s.ReplaceKey = QStringLiteral("ID");
    s.FindColumns = {DM->LibTitleField};
    for (const char *c : {"CATEGORY", "TYPE", "MANUFACTURER", "MODEL", "STORAGE", "SUPPLIER", "NOTES"}) {
        const QString n = DM->GetFldName(INVENTORY_LOST, QLatin1String(c));
        // GetFldName gives an empty name for a column this library does not have, and such a
        // column is not offered for searching.
        if (!n.isEmpty())
            s.FindColumns << n;
    }
    s.FindColumnsAll = false;
    s.PlacementFile = QStringLiteral("table.wnd");
    s.MaxColumnWidth = 100;
    // The title is the first load's sorted column unless two or more default sort lines are in force.
    s.TitleSortUnlessDefaults = 2;
    s.ColumnChooser = false;
    s.QuickAdd = false;
    // Lets the user pick several rows at once; SelectedIds() turns them into the ids that the move
    // and delete commands work on.
    s.MultiSelect = true;
    // The cast is unchecked, so this description may be handed only to a TLibLostForm. Its
    // constructor is what passes it to TListWindow.
    s.AfterRowRefresh = [](TListWindow *w) { static_cast<TLibLostForm *>(w)->ShowItemDetails(); };
    return s;
}

// The base class builds the list window from the description first; the body then adds its own
// tabs and buttons to the base's PageControl2 and GridBar, which therefore exist by now.
TLibLostForm::TLibLostForm(QWidget *parent) : TListWindow(LostItemsSpec(), parent)
{
    setObjectName(QStringLiteral("TLibLostForm"));
    // "Move Items" tab
    auto *move = new QWidget;
    auto *ml = new QVBoxLayout(move);
    ml->addWidget(
        new QLabel(QStringLiteral("Use this function to move items back to INVENTORY table."), move));
    auto *group = new QGroupBox(QStringLiteral("If ITEM Exists"), move);
    auto *gl = new QHBoxLayout(group);
    AddAnotherRB = new QRadioButton(QStringLiteral("Add Another Tool"), group);
    DoNotAddRB = new QRadioButton(QStringLiteral("Do not Add"), group);
    // The default adds the unit even if its title is in INVENTORY. "Do not Add" deletes such lost
    // rows instead, which is why it asks an extra question before it runs.
    AddAnotherRB->setChecked(true);
    gl->addWidget(AddAnotherRB);
    gl->addWidget(DoNotAddRB);
    ml->addWidget(group);
    BitBtn8 = new QPushButton(QStringLiteral("Move Item"), move);
    ml->addWidget(BitBtn8);
    ml->addStretch();
    PageControl2->addTab(move, QStringLiteral("Move Items"));
    // Record commands
    // The tab's content scrolls rather than squeezing its controls.
    auto *miscArea = new QScrollArea;
    miscArea->setWidgetResizable(true);
    miscArea->setFrameShape(QFrame::NoFrame);
    auto *misc = new QWidget;
    miscArea->setWidget(misc);
    auto *rl = new QVBoxLayout(misc);
    // The row's commands above the grid, the page's on the tab.
    BitBtn4 = new QPushButton(QStringLiteral("Edit"), this);
    BitBtn4->setToolTip(QStringLiteral("Edit Item"));
    BitBtn5 = new QPushButton(QStringLiteral("Delete"), this);
    BitBtn5->setToolTip(QStringLiteral("Delete selected Item"));
    GridBar->addWidget(BitBtn4);
    GridBar->addWidget(BitBtn5);
    auto *cmds = new QHBoxLayout;
    rl->addLayout(cmds);
    BitBtn26 = new QPushButton(QStringLiteral("Delete Displayed Items"), misc);
    cmds->addWidget(BitBtn26);
    cmds->addStretch();
    auto *printGroup = new QGroupBox(QStringLiteral("PRINT marker for All Items"), misc);
    auto *pg = new QHBoxLayout(printGroup);
    BitBtn10 = new QPushButton(QStringLiteral("Set"), printGroup);
    BitBtn14 = new QPushButton(QStringLiteral("Clear"), printGroup);
    pg->addWidget(BitBtn10);
    pg->addWidget(BitBtn14);
    pg->addStretch();
    rl->addWidget(printGroup);
    auto *bc = new QHBoxLayout;
    rl->addLayout(bc);
    bc->addWidget(new QLabel(QStringLiteral("Create/Modify Barcode:"), misc));
    Edit1 = new QLineEdit(misc);
    bc->addWidget(Edit1);
    BitBtn17 = new QPushButton(QStringLiteral("Save Barcode"), misc);
    bc->addWidget(BitBtn17);
    TitleLbl = new QLabel(misc);
    TitleLbl->setWordWrap(true);
    BarcodeLbl = new QLabel(misc);
    rl->addWidget(TitleLbl);
    rl->addWidget(BarcodeLbl);
    PrintMarkerCB = new QCheckBox(QStringLiteral("Print Marker"), misc);
    rl->addWidget(PrintMarkerCB);
    auto *act = new QHBoxLayout;
    rl->addLayout(act);
    act->addWidget(new QLabel(QStringLiteral("Actions :"), misc));
    ActionLB = new QListWidget(misc);
    // The entries must keep the order of the handlers listed in BitBtn29Click, which runs the one
    // belonging to the current entry.
    ActionLB->addItems({QStringLiteral("Number of Tools by Item Name"), QStringLiteral("Print Item Info"),
                        QStringLiteral("Barcode Verify")});
    ActionLB->setMaximumHeight(60);
    act->addWidget(ActionLB);
    BitBtn29 = new QPushButton(QStringLiteral("Execute"), misc);
    act->addWidget(BitBtn29);
    PicPanel = new QWidget(misc);
    auto *pl = new QVBoxLayout(PicPanel);
    pl->setContentsMargins(0, 0, 0, 0);
    Image1 = new QLabel(PicPanel);
    Image1->setMinimumSize(160, 160);
    Image1->setAlignment(Qt::AlignCenter);
    pl->addWidget(Image1);
    rl->addWidget(PicPanel);
    rl->addStretch();
    PageControl2->addTab(miscArea, QStringLiteral("Miscellaneous"));
    DBGrid1->setToolTip(QStringLiteral("Use SHIFT+UP and DOWN arrow\rkeys to select multiple rows"));
    // Quick Edit: the framework's edit grid with its "Save" below it.
    QuickEditTab = new QWidget;
    auto *qe = new QVBoxLayout(QuickEditTab);
    qe->setContentsMargins(0, 0, 0, 0);
    // The position is taken before the tab is removed, so the wrapper with the added "Save" button
    // comes back at the same place. removeTab does not delete the page, and the layout then takes
    // it over.
    const int qeAt = PageControl2->indexOf(QuickEditBox);
    PageControl2->removeTab(qeAt);
    qe->addWidget(QuickEditBox);
    // A tab widget hides the pages that are not in front, and the box keeps that state after
    // removal. Without this call the new tab could show only the "Save" button.
    QuickEditBox->show();
    BitBtn20 = new QPushButton(QStringLiteral("Save"), QuickEditTab);
    qe->addWidget(BitBtn20);
    PageControl2->insertTab(qeAt, QuickEditTab, QStringLiteral("Quick Edit"));
    QuickEdit->FirstFieldNdx = 3; // from the fourth column: not the keys, the unit's ID or its item
    connect(BitBtn20, &QPushButton::clicked, this, &TLibLostForm::BitBtn20Click);
    // clicked is emitted for the user's clicks and not for setChecked, so showing another row's
    // marker does not save anything.
    connect(PrintMarkerCB, &QCheckBox::clicked, this, &TLibLostForm::PrintMarkerCBClick);
    // The commands for one row stay disabled until ShowItemDetails has a row to show.
    EnableItemButtons(false);
    connect(BitBtn4, &QPushButton::clicked, this, &TLibLostForm::BitBtn4Click);
    connect(BitBtn8, &QPushButton::clicked, this, &TLibLostForm::BitBtn8Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TLibLostForm::BitBtn5Click);
    connect(BitBtn26, &QPushButton::clicked, this, &TLibLostForm::BitBtn26Click);
    // The lambdas give the two buttons their fixed value. Connected directly, both would pass the
    // button's checked state, which is false for a plain push button.
    connect(BitBtn10, &QPushButton::clicked, this, [this] { BitBtn10Click(true); });
    connect(BitBtn14, &QPushButton::clicked, this, [this] { BitBtn10Click(false); });
    connect(BitBtn17, &QPushButton::clicked, this, &TLibLostForm::BitBtn17Click);
    connect(BitBtn29, &QPushButton::clicked, this, &TLibLostForm::BitBtn29Click);
    connect(ActionLB, &QListWidget::itemDoubleClicked, this, &TLibLostForm::BitBtn29Click);
    // The picture follows the current row once the cursor rests.
    PicTimer = new QTimer(this);
    PicTimer->setSingleShot(true);
    PicTimer->setInterval(100);
    connect(PicTimer, &QTimer::timeout, this, &TLibLostForm::LoadItemPicture);
    // Each row change restarts the 100 ms, so passing over ten rows with the arrow key held down
    // reads and scales one picture instead of ten. qOverload<> picks the start() without an
    // argument, which keeps the interval set above.
    connect(Model, &TDataSetModel::currentRowChanged, PicTimer, qOverload<>(&QTimer::start));
    connect(Model, &TDataSetModel::rowsReplaced, PicTimer, qOverload<>(&QTimer::start));
}

void TLibLostForm::showEvent(QShowEvent *e)
{
    // The font and style are applied at the first showing only; the Quick Edit setting below is
    // read again each time.
    if (!FLookApplied) {
        FLookApplied = true;
        ApplyWindowLook(this, DM->OldLibWndStyle);
    }
    PageControl2->setTabVisible(PageControl2->indexOf(QuickEditTab), !DM->HideQuickEdit);
    if (!e->spontaneous()) // one use per opening, not per restore from the task bar
        DM->UIUpdateFunction(QStringLiteral("Table"), QString(), QStringLiteral("Library-Lost Items"));
    TListWindow::showEvent(e);
}

// Covers the commands that need a current row. Those for the whole page stay enabled and test for
// rows themselves.
void TLibLostForm::EnableItemButtons(bool on)
{
    for (QWidget *w :
         std::initializer_list<QWidget *>{BitBtn4, BitBtn5, BitBtn17, BitBtn20, BitBtn8, PrintMarkerCB})
        w->setEnabled(on);
}

// Called by the list window after each change of the current row. Both sets must hold a row;
// otherwise the fields are emptied and the commands disabled, so no command acts on values of a
// row that is gone.
void TLibLostForm::ShowItemDetails()
{
    const bool any = Rows->Active() && !Rows->IsEmpty() && Row->Active() && !Row->IsEmpty();
    EnableItemButtons(any);
    const auto text = [&](const QString &c) {
        // A column without a name, or one the row does not have, shows as empty text.
        const TField *f = any && !c.isEmpty() ? Row->FindField(c) : nullptr;
        return f ? f->AsString() : QString();
    };
    Edit1->setText(text(DM->ItemBarcodeField));
    BarcodeLbl->setText(text(DM->ItemBarcodeField));
    TitleLbl->setText(text(DM->LibTitleField));
    // Tells PrintMarkerCBClick that the box is being filled from the record and not changed by the
    // user.
    FFillingMarker = true;
    PrintMarkerCB->setChecked(text(QStringLiteral("PRINT")) == QLatin1String("Y"));
    FFillingMarker = false;
    if (!any)
        QuickEdit->ClearAll();
}

void TLibLostForm::PrintMarkerCBClick()
{
    // The marker is saved at once and through the Quick Edit save, so text typed into that grid
    // but not yet saved is written along with it.
    if (!FFillingMarker)
        BitBtn20Click();
}

// Writes the columns whose text changed since the pane was filled, and the
// marker from its box; columns another session changed meanwhile stay.
void TLibLostForm::BitBtn20Click()
{
    if (!Rows->Active() || Rows->IsEmpty() || !Row->Active() || Row->IsEmpty())
        return;
    const QString key = Row->FieldByName(QStringLiteral("ID"))->AsString();
    // Row still holds the values the pane was filled with, while this reads the record as it is
    // now. If the user changed MODEL and another session STORAGE, only MODEL differs from Row, so
    // only MODEL is written over the fresh record.
    DM->ExecQuery3(QStringLiteral("SELECT * FROM ") + INVENTORY_LOST + QStringLiteral(" WHERE ID=") +
                   SqlLiteral(key));
    TClientDataSet &ds = *DM->ClientDataSet3;
    // Counts as failed until ApplyUpdates says otherwise.
    int errors = 1;
    try {
        ds.First();
        if (ds.IsEmpty())
            throw std::runtime_error("the lost row is gone");
        ds.Edit();
        const int first = QuickEdit->FirstFieldNdx;
        for (int i = 0; i < QuickEdit->RowCount() && first + i < Row->FieldCount(); ++i) {
            const QString column = Row->Fields(first + i)->FieldName();
            TField *f = ds.FindField(column);
            // The key must not change, and the marker has its own box below, so both are passed
            // over even if the grid shows them.
            if (!f || column.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0 ||
                column.compare(QLatin1String("PRINT"), Qt::CaseInsensitive) == 0)
                continue;
            const QString text = QuickEdit->GetText(i);
            if (text == Row->Fields(first + i)->AsString())
                continue;
            // An emptied cell is stored as NULL.
            text.isEmpty() ? f->Clear() : f->SetAsString(text);
        }
        if (TField *p = ds.FindField(QStringLiteral("PRINT"))) {
            const QString now = PrintMarkerCB->isChecked() ? QStringLiteral("Y") : QString();
            if (now != Row->FieldByName(QStringLiteral("PRINT"))->AsString())
                p->SetAsString(now); // cleared is the empty text, never NULL
        }
        ds.Post();
        // With 0 errors allowed, the update stops at the first failure and returns the number of
        // errors, so 0 means the record was written.
        errors = ds.ApplyUpdates(0);
    } catch (const std::exception &) {
        errors = 1;
    }
    // Drops the change that was not accepted before the shared set is closed.
    if (errors > 0 && ds.Active())
        ds.CancelUpdates();
    ds.Close();
    QString status;
    if (errors > 0) {
        status = QStringLiteral("ERROR! Item changes could not be saved.");
        DM->AddToLog(QStringLiteral("Change Item"), INVENTORY_LOST, QStringLiteral("error, ID: ") + key);
    } else {
        status = QStringLiteral("Item Changes saved.");
        DM->AddToLog(QStringLiteral("Change Item"), INVENTORY_LOST, QStringLiteral("ID: ") + key);
    }
    DisplayPage();
    // Reloading puts the cursor elsewhere, so the saved row is looked up again by its key. RecNo
    // counts from 1 and grid rows from 0. GridTimerTimer then refreshes the details without
    // waiting for the timer.
    if (Rows->Active() && Rows->Locate(QStringLiteral("ID"), key) && Rows->RecNo() > 0) {
        DBGrid1->selectRow(Rows->RecNo() - 1);
        GridTimerTimer();
    }
    // Set after the reload, so nothing the reload writes there can replace the result.
    StatusLabel->setText(status);
}

// The ids of the selected rows from top to bottom, or of the current row when none is selected;
// empty only if there is no row to act on. Though const, it moves the cursor of Rows while
// reading.
QList<int> TLibLostForm::SelectedIds() const
{
    QList<int> ids;
    if (!Rows->Active() || Rows->IsEmpty())
        return ids;
    QList<int> rows;
    for (const QModelIndex &i : DBGrid1->selectionModel()->selectedRows())
        rows << i.row();
    // The selection model gives no promise about the order of its rows; sorting makes the ids
    // follow the display.
    std::sort(rows.begin(), rows.end());
    if (rows.isEmpty() && Rows->RecNo() > 0)
        rows << Rows->RecNo() - 1;
    // The cursor is put back after the loop, because the details and later commands refer to the
    // current row.
    const int keep = Rows->RecNo();
    for (int r : rows) {
        Rows->SetRecNo(r + 1);
        ids << Rows->FieldByName(QStringLiteral("ID"))->AsInteger();
    }
    if (keep > 0)
        Rows->SetRecNo(keep);
    return ids;
}

// Loads the full record into the shared ClientDataSet3 and points the editor at it. The set must
// stay open and unused by others while the editor runs; BitBtn4Click closes it afterwards.
void TLibLostForm::PrepareItemEditor(TItemEditorFields *f, const QString &id)
{
    DM->ExecQuery3(QStringLiteral("SELECT * FROM ") + INVENTORY_LOST + QStringLiteral(" WHERE ID=") +
                   SqlLiteral(id));
    f->Caption = QStringLiteral("Edit Item");
    f->ReadOnlyFields = {QStringLiteral("ID"), QStringLiteral("DATE_LOST"), QStringLiteral("IDNO")};
    f->GridDS = Rows;
    f->GridKeyField = QStringLiteral("ID");
    f->ADataset = DM->ClientDataSet3;
    // The second divider stands at 3 because three fields are read-only. Both have to change
    // together.
    f->Dividers = {{0, QStringLiteral("Read-Only Fields")}, {3, QStringLiteral("Editable Fields")}};
    f->DbName = INVENTORY_LOST;
}

void TLibLostForm::BitBtn4Click()
{
    if (!Rows->Active() || Rows->IsEmpty())
        return;
    QString id = Rows->FieldByName(QStringLiteral("ID"))->AsString();
    {
        // The inner block ends the life of f, which points at ClientDataSet3, before that set is
        // closed.
        TItemEditorFields f;
        PrepareItemEditor(&f, id);
        RunItemEditor(this, f);
        // Save && Next may have moved the editor to another row.
        if (f.ADataset && f.ADataset->Active() && !f.ADataset->IsEmpty())
            if (TField *k = f.ADataset->FindField(QStringLiteral("ID")))
                id = k->AsString();
    }
    DM->ClientDataSet3->Close();
    RefreshPage();
    // Leaves the cursor on the row edited last by returning as soon as it is found. If the edit
    // took it off this page, the first row becomes current.
    for (Rows->First(); !Rows->Eof(); Rows->Next())
        if (Rows->FieldByName(QStringLiteral("ID"))->AsString() == id)
            return;
    Rows->First();
}

void TLibLostForm::BitBtn8Click()
{
    // Taken before the dialogs, so the rows moved are those selected at the click.
    const QList<int> ids = SelectedIds();
    if (ids.isEmpty())
        return;
    // The login is asked for only after a Yes, since || stops at the first true part.
    if (MessageDlg(QStringLiteral("Are you sure you want to Move selected items back to INVENTORY table?"),
                   mtConfirmation, mbYesNo) != mrYes ||
        !ShowLoginDialog())
        return;
    const bool doNotAdd = DoNotAddRB->isChecked();
    if (doNotAdd &&
        MessageDlg(
            QStringLiteral("\"Do not Add\": a lost row whose item name is already in INVENTORY will be "
                           "deleted without being added. Continue?"),
            mtConfirmation, mbYesNo) != mrYes)
        return;
    // Starts a new run: the message about marked barcodes may appear once more, however many rows
    // of this run carry the "!!".
    ErrWasDisplayed = false;
    int failed = 0;
    QStringList discarded;
    for (int id : ids) {
        // Each row has a batch of its own, so one that fails does not hold back or undo the
        // others.
        switch (MoveLostItemBack(id, doNotAdd, ErrWasDisplayed)) {
        case TLostBack::Moved:
            break;
        case TLostBack::Discarded:
            try {
                // MoveLostItemBack leaves a discarded row in place, and deleting it is done here.
                // An error in doing so counts as a failed row, and its id is not logged as
                // discarded.
                DM->DeleteOrUpdateQuery(QStringLiteral("DELETE FROM ") + INVENTORY_LOST +
                                        QStringLiteral(" WHERE ID='") + QString::number(id) +
                                        QLatin1Char('\''));
                discarded << QString::number(id);
            } catch (const std::exception &) {
                ++failed;
            }
            break;
        case TLostBack::Failed:
            ++failed;
            break;
        }
    }
    if (!discarded.isEmpty())
        DM->AddToLog(QStringLiteral("Discard Record(s) of ") + INVENTORY_LOST, INVENTORY_LOST,
                     QStringLiteral("item exists, not added - ID: ") + discarded.join(QStringLiteral(", ")));
    if (failed == 0) {
        DM->AddToLog(moveBackOp, INVENTORY_LOST, QString());
    } else {
        MessageDlg(QStringLiteral("ERRORS! %1 record(s) could not be moved.").arg(failed), mtError, mbOK);
        DM->AddToLog(moveBackOp, INVENTORY_LOST, QStringLiteral("errors"));
    }
    DBGrid1->clearSelection();
    RefreshPage();
}

// Deletes row by row, so that a refused one does not stop the rest, and returns how many were
// refused. The callers ask their questions and write the log.
int TLibLostForm::deleteRows(const QList<int> &ids)
{
    int refused = 0;
    for (int id : ids) {
        try {
            DM->DeleteOrUpdateQuery(QStringLiteral("DELETE FROM ") + INVENTORY_LOST +
                                    QStringLiteral(" WHERE ID='") + QString::number(id) + QLatin1Char('\''));
        } catch (const std::exception &) {
            ++refused;
        }
    }
    return refused;
}

void TLibLostForm::BitBtn5Click()
{
    const QList<int> ids = SelectedIds();
    if (ids.isEmpty())
        return;
    if (MessageDlg(QStringLiteral("Are you sure you want to DELETE the selected Item(s)?"), mtConfirmation,
                   mbYesNo) != mrYes)
        return;
    const int refused = deleteRows(ids); // several rows too, without the administrator login
    if (ids.size() > 1) {
        StatusLabel->setText(refused ? QStringLiteral("ERROR! Multiple Records could not be deleted.")
                                     : QStringLiteral("Multiple Records deleted."));
        DM->AddToLog(QStringLiteral("Delete Multiple Records"), INVENTORY_LOST,
                     refused ? QStringLiteral("%1 errors").arg(refused) : QString());
    } else {
        StatusLabel->setText(refused ? QStringLiteral("ERROR! Record could not be deleted.")
                                     : QStringLiteral("Record deleted."));
        DM->AddToLog(QStringLiteral("Delete Record"), INVENTORY_LOST,
                     refused ? QStringLiteral("error") : QString());
    }
    // Kept over the reload and set again, so the user still sees the outcome.
    const QString status = StatusLabel->text();
    RefreshPage();
    StatusLabel->setText(status);
}

void TLibLostForm::BitBtn26Click()
{
    if (!Rows->Active() || Rows->IsEmpty())
        return;
    // Several selected rows are what is deleted; one selected row (the
    // current one) stands for the whole page.
    QList<int> ids = SelectedIds();
    // With 50 rows displayed, 3 selected delete 3, while 1 selected or none deletes all 50. The
    // question names the number, so the user sees which case applies.
    const bool selection = ids.size() > 1;
    if (!selection) {
        ids.clear();
        // The ids are collected before the login and the question, so exactly the rows counted in
        // the question are deleted, even if the page changes meanwhile.
        for (Rows->First(); !Rows->Eof(); Rows->Next())
            ids << Rows->FieldByName(QStringLiteral("ID"))->AsInteger();
        Rows->First();
    }
    if (!ShowLoginDialog())
        return;
    const QString what = selection ? QStringLiteral("the %1 selected Items").arg(ids.size())
                                   : QStringLiteral("ALL %1 displayed Items").arg(ids.size());
    if (MessageDlg(QStringLiteral("Are you sure you want to DELETE ") + what + QLatin1Char('?'),
                   mtConfirmation, mbYesNo) != mrYes)
        return;
    int refused = 0;
    {
        setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Brings back the cursor and the window at the end of the block, also when an exception
        // leaves it. Otherwise the window could stay disabled.
        const auto restore = qScopeGuard([this] {
            QApplication::restoreOverrideCursor();
            setEnabled(true);
        });
        refused = deleteRows(ids);
    }
    QString status;
    if (selection) {
        status = refused ? QStringLiteral("ERROR! Some Records could not be deleted.")
                         : QStringLiteral("Selected Records deleted.");
        DM->AddToLog(QStringLiteral("Delete Selected Records"), INVENTORY_LOST,
                     refused ? QStringLiteral("%1 errors").arg(refused) : QString());
    } else {
        status = refused ? QStringLiteral("ERROR!%1 records could not be deleted.").arg(refused)
                         : QStringLiteral("All Records deleted.");
        DM->AddToLog(refused ? QStringLiteral("Delete ALL Records") : QStringLiteral("Delete ALL Record"),
                     INVENTORY_LOST, refused ? QStringLiteral("%1 errors").arg(refused) : QString());
    }
    DBGrid1->clearSelection();
    RefreshPage();
    StatusLabel->setText(status);
}

// The rows on screen, in one statement.
void TLibLostForm::BitBtn10Click(bool set)
{
    if (Shown.isEmpty() || !ConfirmForAllDisplayed(QStringLiteral("PRINT marker"), set))
        return;
    const QString key =
        Rows->Active() && !Rows->IsEmpty() ? Rows->FieldByName(QStringLiteral("ID"))->AsString() : QString();
    TSqlBatch b;
    // Shown.Paged is the statement behind the displayed page. Used as a subquery, it limits the
    // update to these rows and leaves the other pages alone.
    b.Add(QStringLiteral("UPDATE ") + INVENTORY_LOST +
              QStringLiteral(" SET PRINT=? WHERE ID IN (SELECT ID FROM (") + Shown.Paged +
              QStringLiteral("))"),
          {set ? QStringLiteral("Y") : QStringLiteral("")}); // cleared is the empty text, never NULL
    ExecSqlBatch(*DM, b);
    DisplayPage();
    if (!key.isEmpty() && Rows->Active() && Rows->Locate(QStringLiteral("ID"), key) && Rows->RecNo() > 0)
        DBGrid1->selectRow(Rows->RecNo() - 1);
    // Refills the details, so the marker box shows what has just been written to the current row.
    GridTimerTimer();
}

void TLibLostForm::BitBtn17Click()
{
    if (!Rows->Active() || Rows->IsEmpty())
        return;
    const QString b = Edit1->text().trimmed();
    const QString bcField = DM->ItemBarcodeField;
    TField *f = Rows->FindField(bcField);
    // An empty or unchanged barcode ends here without a message. Spaces around the typed text do
    // not count as a change, because it was trimmed.
    if (b.isEmpty() || !f || f->AsString() == b)
        return;
    const QString id = Rows->FieldByName(QStringLiteral("ID"))->AsString();
    // Only units in ITEMS are compared, so two lost rows may carry the same barcode. Once the
    // first is moved back, MoveLostItemBack finds it in ITEMS and marks the second with "!!".
    if (hasRows(QStringLiteral("SELECT ID FROM ") + ITEMS + QStringLiteral(" WHERE ") + bcField +
                QStringLiteral("=") + SqlLiteral(b))) {
        MessageDlg(QStringLiteral("WARNING! This Barcode cannot be used.  It already Exists."), mtError,
                   mbOK);
        return;
    }
    if (MessageDlg(QStringLiteral("Are you sure you want to Save a new barcode?"), mtConfirmation, mbYesNo) !=
        mrYes)
        return;
    // Saving a barcode without the "!!" is also what makes a marked row movable again.
    try {
        DM->DeleteOrUpdateQuery(QStringLiteral("UPDATE ") + INVENTORY_LOST + QStringLiteral(" SET ") +
                                bcField + QStringLiteral("=") + SqlLiteral(b) + QStringLiteral(" WHERE ID=") +
                                SqlLiteral(id));
    } catch (const std::exception &) {
        DM->AddToLog(QStringLiteral("Change Barcode"), INVENTORY_LOST, QStringLiteral("Error - ID :") + id);
        MessageDlg(QStringLiteral("ERROR! Barcode ") + b + QStringLiteral(" could not be Saved."), mtError,
                   mbOK);
        return;
    }
    DM->AddToLog(QStringLiteral("Change Barcode"), INVENTORY_LOST, QStringLiteral("ID :") + id);
    RefreshPage();
    MessageDlg(QStringLiteral("Barcode ") + b + QStringLiteral(" Saved."), mtInformation, mbOK);
}

// ---- actions and picture ----

TReportDocument LostItemInfoDocument(int lostId)
{
    TPageCanvas c;
    c.SetMargins(0.5, 1, 0.5, 0.8);
    c.BeginDoc(QStringLiteral("Item Information"));
    auto row = readRows(QStringLiteral("SELECT * FROM ") + INVENTORY_LOST + QStringLiteral(" WHERE ID=") +
                        SqlLiteral(QString::number(lostId)));
    // If the row is gone, the document is still begun and ended, but nothing is printed in it.
    if (!row->IsEmpty()) {
        c.SetFont(QStringLiteral("Arial"), 10);
        c.Home();
        c.SetBold(true);
        c.PrintCenter(QStringLiteral("Item Information"), c.PageWidth() / 2);
        c.NewLine();
        c.NewLine();
        c.NewLine();
        c.SetBold(false);
        QStringList cols{DM->LibTitleField};
        // The names are translated to this library's columns; one without a counterpart gives an
        // empty name and is skipped below.
        for (const char *n : {"TYPE", "MODEL", "MODELNR", "BARCODE", "SERIAL", "ITEM_NOTES"})
            cols << DM->GetFldName(INVENTORY_LOST, QLatin1String(n));
        for (const QString &col : cols) {
            TField *f = col.isEmpty() ? nullptr : row->FindField(col);
            if (!f)
                continue; // a column this library lacks
            // Starts a new page while one line is still free, so a field is not printed on the
            // very last line.
            if (c.LinesLeft() < 2)
                c.NewPage();
            c.Println(f->FieldName() + QStringLiteral(" : ") + f->AsString());
        }
    }
    c.EndDoc();
    return c.TakeDocument();
}

// The file to show for a lost row, or an empty string when there is none. A name in the picture
// field goes first; the cover found through the ISBN is tried only when that field is empty and
// CoverImgMode is 1.
QString LostItemPicturePath(TClientDataSet *row)
{
    if (!row || !row->Active() || row->IsEmpty() || DM->ItemPictureField.isEmpty())
        return {};
    TField *pf = row->FindField(DM->ItemPictureField);
    const QString name = pf ? pf->AsString().trimmed() : QString();
    if (name.isEmpty()) {
        TField *isbn = row->FindField(QStringLiteral("ISBN"));
        if (DM->CoverImgMode != 1 || !isbn || isbn->AsString().isEmpty())
            return {};
        const QString link = DM->GetCoverPageImgLink(isbn->AsString());
        // toLocalFile gives an empty string for anything but a file address, so a web link yields
        // no picture and nothing is downloaded here.
        const QString local = QUrl(link).toLocalFile();
        return !local.isEmpty() && QFileInfo(local).isFile() ? local : QString();
    }
    const QString plain = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Refuses a name with ".." as a whole path part, such as ../x.jpg, while a..b.jpg passes.
    // Backslashes were turned into slashes before, so ..\x.jpg is caught as well.
    if (plain.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        return {};
    // A name with a slash is taken as a path of its own and not searched for in the picture
    // folders.
    if (plain.contains(QLatin1Char('/')))
        return QFileInfo(plain).isFile() ? plain : QString();
    // The cover folder goes before the graphics folder. The name is appended as it is, so both
    // settings have to end with a separator.
    for (const QString &folder : {DM->CoverImageFolder, DM->GraphicDir})
        if (!folder.isEmpty() && QFileInfo(folder + plain).isFile())
            return folder + plain;
    return {};
}

void TLibLostForm::BitBtn29Click()
{
    // One handler for each entry of ActionLB, in the order the constructor added them.
    RunCurrentAction(ActionLB, {[this] { ShowItemCountByName(); }, [this] { PrintItemInfo(); },
                                [this] { VerifyBarcode(); }});
}

void TLibLostForm::ShowItemCountByName()
{
    if (!Rows->Active() || Rows->IsEmpty())
        return;
    TField *t = Rows->FindField(DM->LibTitleField);
    // Counts the units in stock with the same title as the lost row; a missing title column is
    // looked up as an empty title.
    const int n = DM->GetNumCopiesByTitle(t ? t->AsString() : QString());
    MessageDlg(n == 0   ? QStringLiteral("There are NO instances of this Item in INVENTORY table.")
               : n == 1 ? QStringLiteral("There is 1 instance of this Item in INVENTORY table.")
                        : QStringLiteral("There are %1 instances of this Item in INVENTORY table.").arg(n),
               mtInformation, mbOK);
}

void TLibLostForm::PrintItemInfo()
{
    if (!Rows->Active() || Rows->IsEmpty())
        return;
    // The document is complete before the preview opens, so later changes of the row do not show
    // in it.
    TReportPreviewForm preview(LostItemInfoDocument(Rows->FieldByName(QStringLiteral("ID"))->AsInteger()),
                               this);
    preview.setWindowTitle(QStringLiteral("Report Preview"));
    ShowModalForm(&preview);
}

// Only tells whether the text in the box could be used and stores nothing. The "!!" mark is tested
// first, because a marked barcode is unusable whether or not ITEMS holds it.
void TLibLostForm::VerifyBarcode()
{
    const QString t = Edit1->text();
    if (t.isEmpty())
        return;
    QString msg;
    if (t.startsWith(QStringLiteral("!!")))
        msg = QStringLiteral("Barcode ") + t +
              QStringLiteral(
                  " is marked with !! characters as a duplicate barcode. Try to use a different one.");
    else if (hasRows(QStringLiteral("SELECT ID FROM ") + ITEMS + QStringLiteral(" WHERE ") +
                     DM->ItemBarcodeField + QStringLiteral("=") + SqlLiteral(t)))
        msg = QStringLiteral("WARNING! Barcode ") + t + QStringLiteral(" cannot be used. It already exists.");
    else
        msg = QStringLiteral("Barcode ") + t + QStringLiteral(" can be used.");
    MessageDlg(msg, mtInformation, mbOK);
    Edit1->setFocus();
}

void TLibLostForm::LoadItemPicture()
{
    // Cleared first, so a row without a usable picture does not keep showing that of the row
    // before. PicturePath is filled only once the file has really been loaded.
    PicturePath.clear();
    Image1->clear();
    if (!Rows->Active() || Rows->IsEmpty() || Rows->Eof())
        return;
    // The full row: the grid may not show the picture column.
    auto row = readRows(QStringLiteral("SELECT * FROM ") + INVENTORY_LOST + QStringLiteral(" WHERE ID=") +
                        SqlLiteral(Rows->FieldByName(QStringLiteral("ID"))->AsString()));
    const QString path = LostItemPicturePath(row.get());
    QPixmap pic;
    if (path.isEmpty() || !pic.load(path))
        return;
    PicturePath = path;
    // Fits the picture into the label without distorting it: 800 by 400 in a label of 160 by 160
    // becomes 160 by 80.
    Image1->setPixmap(pic.scaled(Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}
