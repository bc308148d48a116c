/*
 * Deletes, duplicates and copies inventory items and their units, sending the statements of one
 * change to the database as a single batch. The delete functions first ask the user, refuse while
 * a loan is open and ask again before loan history is lost; only then is the batch built and run.
 * Outcomes go back in a result record, and database errors from the batch become a failed result
 * instead of an exception. The queries share the data module's temporary data sets, so a row must
 * be used before the next query on the same set replaces it.
 */
#include "ItemRecords.h"

#include "AdminLogin.h"
#include "Clock.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "ItemKeys.h"
#include "LayoutFiles.h"
#include "SqlBatch.h"

#include <QApplication>
#include <QList>
#include <QPair>
#include <QScopeGuard>
#include <QVariant>

namespace {
// Turns a number into a quoted SQL literal, 12 into '12'. It takes only an int, so no text can
// reach the statement this way.
QString q(int v)
{
    return QStringLiteral("'%1'").arg(v);
}

// Each call replaces the contents of TmpClientDataSet2, so read anything needed from that set
// before calling this.
bool hasRows(const QString &sql)
{
    DM->ExecQueryTmp2(sql);
    return !DM->TmpClientDataSet2->IsEmpty();
}

// A loan is open while its return date is null. The column decides the level: ITEM_IDNO covers all
// units of an item, ITEM_ID a single unit.
bool hasOpenLoan(const QString &column, int key)
{
    return hasRows(QStringLiteral("SELECT ID FROM ") + LOAN + QStringLiteral(" WHERE ") + column +
                   QStringLiteral(" = ") + q(key) + QStringLiteral(" AND ") + DM->LoanReturnDateField +
                   QStringLiteral(" IS NULL"));
}

// Counts returned loans too. Callers test for open loans first, so what is found here is normally
// past circulation. The selected column does not matter, only whether a row comes back.
bool hasHistory(const QString &column, int key)
{
    return hasRows(QStringLiteral("SELECT ITEM_IDNO FROM ") + LOAN + QStringLiteral(" WHERE ") + column +
                   QStringLiteral(" = ") + q(key));
}

void refuseLoaned()
{
    MessageDlg(
        QStringLiteral("ERROR! Item is checked out and cannot be deleted.\nPlease, Check In the item first."),
        mtError, mbOK);
    // The refusal is logged as well as shown, so an attempt to delete a loaned item leaves a
    // trace.
    DM->AddToLog(QStringLiteral("Delete Record(s)"), INVENTORY, QStringLiteral("error - item loaned out"));
}

bool askHistory()
{
    return ConfirmAction(QStringLiteral(
        "This item has Loan History (Circulation) - it will be deleted. Do you want to continue?"));
}

// The statements that remove an item and everything hanging on it.
void addItemDelete(TSqlBatch &b, int idno, bool history)
{
    // All statements go into the caller's batch and nothing runs here. Loan rows are removed only
    // when history is true, and quantity rows only when quantities are in use.
    b.Add(QStringLiteral("DELETE FROM ") + ITEMS + QStringLiteral(" WHERE IDNO = ?"), {idno});
    b.Add(QStringLiteral("DELETE FROM ") + INVENTORY + QStringLiteral(" WHERE IDNO = ?"), {idno}, 1);
    b.Add(QStringLiteral("DELETE FROM ") + RESERVE + QStringLiteral(" WHERE IDNO = ?"), {idno});
    if (history)
        b.Add(QStringLiteral("DELETE FROM ") + LOAN + QStringLiteral(" WHERE ITEM_IDNO = ?"), {idno});
    if (DM->UseQuantity)
        b.Add(QStringLiteral("DELETE FROM ") + QTY + QStringLiteral(" WHERE IDNO = ?"), {idno});
}

// Only database errors become false; any other exception still reaches the caller.
bool run(const TSqlBatch &b)
{
    try {
        ExecSqlBatch(*DM, b);
        return true;
    } catch (const EDatabaseError &) {
        return false;
    }
}

QString logNote(const QString &what, int idno, const QString &title, const QString &author, bool commaAlways)
{
    // The title is cut to 20 characters to keep the log entry short. With commaAlways the
    // separator is written even without an author: "1 Copy", 12 and "Atlas" give 1 Copy; IDNO :12,
    // "Atlas" followed by a comma and a space.
    QString s = what + QStringLiteral("; IDNO :") + QString::number(idno) + QStringLiteral(", \"") +
                title.left(20) + QLatin1Char('"');
    if (commaAlways || !author.isEmpty())
        s += QStringLiteral(", ") + author;
    return s;
}
} // namespace

TItemRecordResult DeleteItemRecord(QWidget *, int idno, const QString &title, const QString &author)
{
    TItemRecordResult r;
    if (!ConfirmAction(QStringLiteral("Are you sure you want to delete all Copies of the selected Item?")))
        return r;
    // One unit on loan is enough to keep the whole item, since the test runs over all units with
    // this IDNO.
    if (hasOpenLoan(QStringLiteral("ITEM_IDNO"), idno)) {
        refuseLoaned();
        return r;
    }
    // The answer also decides whether the batch contains the loan delete, so it has to be known
    // before the batch is built.
    const bool history = hasHistory(QStringLiteral("ITEM_IDNO"), idno);
    if (history && !askHistory())
        return r;
    TSqlBatch b;
    addItemDelete(b, idno, history);
    r.Done = run(b);
    // All units go together with the item, so success always means that the item is gone.
    r.ItemGone = r.Done;
    r.Status = r.Done ? QStringLiteral("Item deleted.")
                      : QStringLiteral("ERROR! Selected item could not be deleted.");
    DM->AddToLog(QStringLiteral("Delete Record(s)"), INVENTORY,
                 r.Done ? logNote(QStringLiteral("All Copies"), idno, title, author, false)
                        : QStringLiteral("errors"));
    return r;
}

TItemRecordResult DeleteUnitRecord(QWidget *, int idno, int id, const QString &title, const QString &author)
{
    TItemRecordResult r;
    if (!ConfirmAction(QStringLiteral("Are you sure you want to DELETE the selected Copy permanently?\nIt is "
                                      "recommended to use Lost Item function instead.")))
        return r;
    // Tested by unit, so a loan of another unit of the same item does not block this delete.
    if (hasOpenLoan(QStringLiteral("ITEM_ID"), id)) {
        refuseLoaned();
        return r;
    }
    const bool history = hasHistory(QStringLiteral("ITEM_ID"), id);
    if (history && !askHistory())
        return r;
    TSqlBatch b;
    b.Add(QStringLiteral("DELETE FROM ") + ITEMS + QStringLiteral(" WHERE ID = ?"), {id}, 1);
    if (history)
        b.Add(QStringLiteral("DELETE FROM ") + LOAN + QStringLiteral(" WHERE ITEM_ID = ?"), {id});
    if (DM->UseQuantity)
        b.Add(QStringLiteral("DELETE FROM ") + QTY + QStringLiteral(" WHERE ID = ?"), {id});
    // An item never stays without units.
    const QString noUnits = QStringLiteral(" WHERE IDNO = ? AND NOT EXISTS (SELECT 1 FROM ") + ITEMS +
                            QStringLiteral(" WHERE IDNO = ?)");
    // These two statements must follow the unit delete, because their condition looks at the units
    // still left. If item 12 has units 40 and 41, deleting 40 matches nothing here; deleting 41
    // afterwards removes the item and its reservations. The returned index is kept to look up this
    // statement's row count.
    const int inv = b.Add(QStringLiteral("DELETE FROM ") + INVENTORY + noUnits, {idno, idno});
    b.Add(QStringLiteral("DELETE FROM ") + RESERVE + noUnits, {idno, idno});
    try {
        // The batch is run directly and not through run(), because the row counts are needed: a
        // deleted inventory row tells the caller that the last unit has gone.
        const TBatchResult res = ExecSqlBatch(*DM, b);
        r.Done = true;
        r.ItemGone = res.Rows.value(inv) > 0;
    } catch (const EDatabaseError &) {
        r.Done = false;
    }
    r.Status = r.Done ? QStringLiteral("Copy deleted.")
                      : QStringLiteral("ERROR! Selected copy could not be deleted.");
    DM->AddToLog(QStringLiteral("Delete Record(s)"), INVENTORY,
                 r.Done ? logNote(QStringLiteral("1 Copy"), idno, title, author, true)
                        : QStringLiteral("errors"));
    return r;
}

// Adds a unit to item idno, modelled on unit id. A negative id means there is no model, and the
// query then returns the columns without a row.
TItemRecordResult DuplicateUnitRecord(int idno, int id)
{
    TItemRecordResult r;
    TClientDataSet *src = DM->TmpClientDataSet;
    if (id >= 0)
        DM->ExecQueryTmp(QStringLiteral("SELECT * FROM ") + ITEMS + QStringLiteral(" WHERE ID = ") + q(id));
    else
        DM->ExecQueryTmp(QStringLiteral("SELECT * FROM ") + ITEMS + QStringLiteral(" ROWS 0"));
    // Also false when the id was given but no such unit exists; the new unit then starts from an
    // empty row.
    const bool fromSource = !src->IsEmpty();
    const int newId = NextGeneratorId(ITEMS + QStringLiteral("_GEN"));
    if (newId < 0) {
        r.Status = QStringLiteral("ERROR! Barcode could not be created.");
        return r;
    }
    // AddRowInsert is given the data set to read from, so a blank row is added when there is no
    // source row. It exists only in memory and is taken out again below.
    if (!fromSource) {
        src->Append();
        src->Post();
    }
    const QString code = DM->CreateItemBarcode(newId);
    // Values that must not be carried over from the source row: the new unit gets its own key,
    // barcode and date, and its kit, missing and audit fields start empty.
    QList<QPair<QString, QVariant>> set{
        {QStringLiteral("ID"), newId},
        {QStringLiteral("IDNO"), idno},
        {DM->ItemBarcodeField, code},
        {QStringLiteral("DATE_ADDED"), Clock::today()},
        {QStringLiteral("PRINT_ITEM"), QStringLiteral("Y")},
        // Named once: with quantities the flag is "N".
        {DM->ItemLoanedField, DM->UseQuantity ? QVariant(QStringLiteral("N")) : QVariant()},
        {QStringLiteral("KIT_ID"), QVariant()},
        {QStringLiteral("KIT_ID_LOAN"), QVariant()},
        {QStringLiteral("MISSING"), QVariant()},
        {QStringLiteral("MISSING_QTY"), QVariant()},
        {QStringLiteral("AUDIT"), QVariant()},
        {QStringLiteral("AUDIT_QTY"), QVariant()}};
    // The quantity is taken from the source unit, or is 1 if that has none. A source with 5 gives
    // a new unit with total 5 and 0 on loan, and the first quantity record below repeats the 5.
    int total = 1;
    if (DM->UseQuantity) {
        if (const TField *f = src->FindField(DM->ItemTotalQtyField); f && !f->IsNull())
            total = f->AsInteger();
        set << QPair<QString, QVariant>{DM->ItemLoanedQtyField, 0}
            << QPair<QString, QVariant>{DM->ItemTotalQtyField, total};
    }
    TSqlBatch b;
    AddRowInsert(b, ITEMS, src, set);
    if (DM->UseQuantity)
        b.Add(QStringLiteral("INSERT INTO ") + QTY +
                  QStringLiteral(" (ID, IDNO, QTY, IS_INIT, TR_DATE, COMMENTS) VALUES (?, ?, ?, 'Y', ?, ?)"),
              {newId, idno, total, Clock::today(), QStringLiteral("initial quantity")}, 1);
    // Drops the blank row, which must wait until the insert has been built from it.
    if (!fromSource)
        src->CancelUpdates();
    r.Done = run(b);
    // The key returned is the ID of the new unit, or -1 on failure.
    r.NewKey = r.Done ? newId : -1;
    if (!r.Done)
        r.Status = QStringLiteral("ERROR! Barcode could not be created.");
    return r;
}

// Copies the inventory record and gives the copy one new unit; the units of the source item are
// not copied. unitId serves only to find the item type.
TItemRecordResult CopyItemRecord(int idno, int unitId)
{
    TItemRecordResult r;
    DM->ExecQuery3(QStringLiteral("SELECT * FROM ") + INVENTORY + QStringLiteral(" WHERE IDNO = ") + q(idno));
    if (DM->ClientDataSet3->IsEmpty()) {
        r.Status = QStringLiteral("ERROR! Item could not be copied.");
        DM->AddToLog(QStringLiteral("Copy Item"), INVENTORY, QStringLiteral("errors"));
        MessageDlg(r.Status, mtError, mbOK);
        return r;
    }
    QVariant type;
    // The type is carried over only when quantities are in use. Otherwise it stays invalid, and
    // its column is left out of the insert below.
    if (DM->UseQuantity && unitId >= 0) {
        DM->ExecQueryTmp2(QStringLiteral("SELECT ") + DM->ItemTypeField + QStringLiteral(" FROM ") + ITEMS +
                          QStringLiteral(" WHERE ID = ") + q(unitId));
        if (!DM->TmpClientDataSet2->IsEmpty())
            type = DM->TmpClientDataSet2->Fields(0)->Value();
    }
    const int newIdno = NextGeneratorId(INVENTORY + QStringLiteral("_GEN"));
    // A unit number is drawn only after an item number was obtained; if either is missing, no
    // batch is built.
    const int newId = newIdno < 0 ? -1 : NextGeneratorId(ITEMS + QStringLiteral("_GEN"));
    bool ok = newIdno >= 0 && newId >= 0;
    if (ok) {
        TSqlBatch b;
        // IDNO is the only column given a new value; the rest of the row comes from the source
        // item.
        AddRowInsert(b, INVENTORY, DM->ClientDataSet3, {{QStringLiteral("IDNO"), newIdno}});
        // Column names and values grow side by side and must stay in the same order, because the
        // values are bound by position.
        QString cols = QStringLiteral("ID, IDNO, DATE_ADDED, PRINT_ITEM, ") + DM->ItemBarcodeField;
        QVariantList vals{newId, newIdno, Clock::today(), QStringLiteral("Y"), DM->CreateItemBarcode(newId)};
        if (DM->UseQuantity) {
            cols +=
                QStringLiteral(", ") + DM->ItemTotalQtyField + QStringLiteral(", ") + DM->ItemLoanedQtyField;
            vals << 1 << 0;
            if (type.isValid()) {
                cols += QStringLiteral(", ") + DM->ItemTypeField;
                vals << type;
            }
        }
        // One mark for each value: 5 without quantities, 7 with them, and 8 when a type is added.
        QStringList marks;
        for (int i = 0; i < vals.size(); ++i)
            marks << QStringLiteral("?");
        b.Add(QStringLiteral("INSERT INTO ") + ITEMS + QStringLiteral(" (") + cols +
                  QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')'),
              vals, 1);
        // History only with the copy, in the same transaction.
        if (DM->UseQuantity)
            b.Add(QStringLiteral("INSERT INTO ") + QTY +
                      QStringLiteral(
                          " (ID, IDNO, QTY, IS_INIT, TR_DATE, COMMENTS) VALUES (?, ?, 1, 'Y', ?, ?)"),
                  {newId, newIdno, Clock::today(), QStringLiteral("initial quantity")}, 1);
        ok = run(b);
    }
    r.Done = ok;
    // Here the key is the IDNO of the new item, whereas DuplicateUnitRecord returns a unit ID.
    r.NewKey = ok ? newIdno : -1;
    if (ok) {
        MessageDlg(QStringLiteral("Item copied successfully."), mtInformation, mbOK);
    } else {
        r.Status = QStringLiteral("ERROR! Item could not be copied.");
        DM->AddToLog(QStringLiteral("Copy Item"), INVENTORY, QStringLiteral("errors"));
        MessageDlg(r.Status, mtError, mbOK);
    }
    return r;
}

TDeleteDisplayedResult DeleteDisplayedItems(QWidget *parent, TClientDataSet *grid)
{
    TDeleteDisplayedResult r;
    // The login comes before both questions. Any refusal up to here returns with Ran not set,
    // which lets the caller tell a cancelled run from one that deleted nothing.
    if (!grid || grid->IsEmpty() || !ShowLoginDialog())
        return r;
    if (MessageDlg(QStringLiteral("Are you sure you want to DELETE ALL displayed/selected Items?"),
                   mtConfirmation, mbYesNo) != mrYes ||
        MessageDlg(
            QStringLiteral("Warning: if items have multiple copies, all copies will be deleted!\nDo you "
                           "want to continue?"),
            mtConfirmation, mbYesNo) != mrYes)
        return r;
    r.Ran = true;
    {
        // The window comes back and the wait cursor goes whatever happens,
        // also when a server error ends the loop.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Records whether the wait cursor is set at the moment. It is taken off for the history
        // question, and the guard must not remove it a second time if an exception arrives then.
        bool waiting = true;
        if (parent)
            parent->setEnabled(false);
        grid->DisableControls();
        const auto restore = qScopeGuard([&] {
            grid->EnableControls();
            if (parent)
                parent->setEnabled(true);
            if (waiting)
                QApplication::restoreOverrideCursor();
        });
        // The keys are collected before anything is deleted, because rows are removed from this
        // same grid further down.
        QList<int> idnos;
        for (grid->First(); !grid->Eof(); grid->Next())
            idnos << grid->FieldByName(QStringLiteral("IDNO"))->AsInteger();
        const int shown = idnos.size();
        // Items on loan stay; the loan history question is asked once, for all.
        QList<int> free, withHistory;
        // Items with an open loan enter neither list and so end up in the skipped count.
        for (int idno : idnos) {
            if (hasOpenLoan(QStringLiteral("ITEM_IDNO"), idno))
                continue;
            (hasHistory(QStringLiteral("ITEM_IDNO"), idno) ? withHistory : free) << idno;
        }
        QApplication::restoreOverrideCursor();
        waiting = false;
        // Answering no spares only the items with history; those without it are still deleted.
        const bool dropHistory = withHistory.isEmpty() || askHistory();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        waiting = true;
        if (dropHistory)
            free += withHistory;
        // Each item has its own batch, so items already deleted stay deleted when a later one
        // fails.
        for (int idno : free) {
            TSqlBatch b;
            addItemDelete(b, idno, true);
            if (!run(b))
                break; // stop on the first failure
            ++r.Deleted;
            // The row is taken out of the grid only after the database delete succeeded, so the
            // list keeps showing what still exists.
            if (grid->Locate(QStringLiteral("IDNO"), idno))
                grid->Delete();
        }
        // Skipped covers loans, refused history and everything from a failure onwards. With 10
        // shown, 2 on loan and 3 kept for their history, 5 are deleted and 5 skipped.
        r.Skipped = shown - r.Deleted;
        // Makes the row removals final in the client data set, so they are not held as pending
        // changes for records the server has already deleted.
        grid->MergeChangeLog();
    }
    // The block above has ended, so the window is enabled and the cursor normal again before the
    // message appears.
    const QString text =
        QStringLiteral("Selected items deleted: %1, skipped: %2.").arg(r.Deleted).arg(r.Skipped);
    DM->AddToLog(QStringLiteral("Delete Selected Items"), INVENTORY,
                 QStringLiteral("%1 records deleted, %2 skipped").arg(r.Deleted).arg(r.Skipped));
    MessageDlg(text, mtInformation, mbOK);
    return r;
}
