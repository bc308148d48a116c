// Print and missing markers of items and units, one row at a time or over
// the rows on screen (the query of the page shown, not the search inputs).
#include "DataModule.h"
#include "Dialogs.h"
#include "InventoryWindow.h"
#include "LostItems.h"
#include "SqlBatch.h"

#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QTableView>
#include <QTimer>

namespace {
// Turns marker commands into UPDATE statements on items and units, then brings the window in line
// with the database. Single-unit commands meet in setCopyFlag, while the item marker goes through
// PrintMarkerCBClick and the Quick Edit save. The bulk commands ask first, embed the page query
// kept in Shown as a subselect, run one batch and reload the page at the key they read beforehand.
// Nothing is written when no unit, item or page is current.
QString flag(bool set)
{
    return set ? QStringLiteral("Y") : QStringLiteral(""); // never NULL
}

// The IDNOs of the rows on screen: the page query as it was sent.
QString shownItems(const TQuerySnapshot &shown)
{
    // The page query becomes a derived table, so its row limits still apply and only items of this
    // page are hit. Callers bind no values for it, so Paged must be complete text without open
    // placeholders.
    return QStringLiteral("SELECT IDNO FROM (") + shown.Paged + QLatin1Char(')');
}

// Qt keeps override cursors on a stack, so each set needs one restore. The destructor does that
// even when ExecSqlBatch throws out of the block.
struct TWaitCursor {
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};
} // namespace

void TLibForm::fillGridRowEntries(QMenu *menu)
{
    menu->addAction(QStringLiteral("Set Print Marker"), this, &TLibForm::MenuItem4Click);
    menu->addAction(QStringLiteral("Clear Print Marker"), this, &TLibForm::MenuItem5Click);
    // The bulk entries need lambdas because a triggered action cannot supply the set or clear
    // argument.
    menu->addAction(QStringLiteral("Set Print Marker for All Items"), this,
                    [this] { SetPrintMarkerAllDisplayed(true); });
    menu->addAction(QStringLiteral("Clear Print Marker for All Items"), this,
                    [this] { SetPrintMarkerAllDisplayed(false); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Set \"Is Missing\""), this, &TLibForm::SetIsMissing1Click);
    menu->addAction(QStringLiteral("Clear \"Is Missing\""), this, &TLibForm::ClearIsMissing1Click);
    menu->addAction(QStringLiteral("Set \"Is Missing\" for All Items"), this,
                    [this] { SetMissingAllDisplayed(true); });
    menu->addAction(QStringLiteral("Clear \"Is Missing\" for All Items"), this,
                    [this] { SetMissingAllDisplayed(false); });
    if (DM->UseQuantity) {
        menu->addSeparator();
        menu->addAction(QStringLiteral("Add / Remove Quantity"), this, &TLibForm::ChangeItemQuantity);
        menu->addAction(QStringLiteral("Display Quantity History"), this, &TLibForm::ShowQuantityHistory);
    }
}

// One flag of the current unit; the page is fetched again only when its
// search names the column, else the grid cell follows.
void TLibForm::setCopyFlag(const QString &column, bool set)
{
    // The id is the current unit's, which need not be the unit of the current grid row; the grid
    // cell is therefore compared with it further down.
    const QString id = CopyId();
    if (id.isEmpty())
        return;
    TSqlBatch b;
    b.Add(QStringLiteral("UPDATE ") + ITEMS + QStringLiteral(" SET ") + column +
              QStringLiteral("=? WHERE ID=?"),
          {flag(set), id.toInt()}, 1);
    ExecSqlBatch(*DM, b);
    // If the search condition mentions the column, the changed unit may no longer belong on the
    // page, so editing the cell would not be enough. The test is a plain substring search in the
    // WHERE text.
    if (CopyRows() && Shown.Where.contains(column, Qt::CaseInsensitive)) {
        const QString mainId = Rows->FieldByName(QStringLiteral("ID"))->AsString();
        reloadPageAt(QStringLiteral("ID"), mainId);
    } else {
        if (CopyRows() && Rows->FindField(column) &&
            Rows->FieldByName(QStringLiteral("ID"))->AsString() == id) {
            try {
                Rows->Edit();
                Rows->FieldByName(column)->SetAsString(flag(set));
                Rows->Post();
            } catch (const std::exception &) {
                // The database already holds the new value at this point, so a refused cell edit
                // is dropped and the command goes on.
                Rows->Cancel();
            }
        }
        reloadUnitsKeepingRow();
    }
    ShowItemView();
}

void TLibForm::SetPrintMarker1Click()
{
    setCopyFlag(QStringLiteral("PRINT_ITEM"), true);
}

void TLibForm::ClearPrintMarker1Click()
{
    setCopyFlag(QStringLiteral("PRINT_ITEM"), false);
}

void TLibForm::PrintCopyCBClick()
{
    // While FFillingPane is set the box is being filled from data, and writing it back would be a
    // pointless UPDATE.
    if (!FFillingPane)
        setCopyFlag(QStringLiteral("PRINT_ITEM"), PrintCopyCB->isChecked());
}

void TLibForm::MissingCBClick()
{
    if (!FFillingPane)
        setCopyFlag(QStringLiteral("MISSING"), MissingCB->isChecked());
}

void TLibForm::SetIsMissing1Click()
{
    // The box stands for the stored value, so a unit already marked is not written again.
    if (!MissingCB->isChecked() && !CopyId().isEmpty()) {
        MissingCB->setChecked(true);
        // In Qt, setChecked does not emit clicked, so the handler that does the write is called
        // directly.
        MissingCBClick();
    }
}

void TLibForm::ClearIsMissing1Click()
{
    if (MissingCB->isChecked() && !CopyId().isEmpty()) {
        MissingCB->setChecked(false);
        MissingCBClick();
    }
}

// Goes through PrintMarkerCBClick and so through the Quick Edit save: texts changed in the edit
// grid are written along with the marker.
void TLibForm::MenuItem4Click()
{
    if (!PrintMarkerCB->isChecked() && !ItemKey().isEmpty()) {
        PrintMarkerCB->setChecked(true);
        PrintMarkerCBClick();
    }
}

void TLibForm::MenuItem5Click()
{
    if (PrintMarkerCB->isChecked() && !ItemKey().isEmpty()) {
        PrintMarkerCB->setChecked(false);
        PrintMarkerCBClick();
    }
}

void TLibForm::SetPrintMarkerAllDisplayed(bool set)
{
    if (Shown.isEmpty() || !ConfirmForAllDisplayed(QStringLiteral("PRINT marker"), set))
        return;
    // Read before the update, because the reload replaces the rows and needs the key to find its
    // place again. An empty grid gives an empty key.
    const QString key =
        Rows->Active() && !Rows->IsEmpty() ? Rows->FieldByName(Spec.KeyColumn)->AsString() : QString();
    {
        // The inner block ends the wait cursor before the page is reloaded.
        TWaitCursor wait;
        TSqlBatch b;
        b.Add(QStringLiteral("UPDATE ") + INVENTORY + QStringLiteral(" SET PRINT=? WHERE IDNO IN (") +
                  shownItems(Shown) + QLatin1Char(')'),
              {flag(set)});
        ExecSqlBatch(*DM, b);
    }
    reloadPageAt(Spec.KeyColumn, key);
}

void TLibForm::SetMissingAllDisplayed(bool set)
{
    if (Shown.isEmpty() || !ConfirmForAllDisplayed(QStringLiteral("IsMissing field"), set))
        return;
    const QString key =
        Rows->Active() && !Rows->IsEmpty() ? Rows->FieldByName(Spec.KeyColumn)->AsString() : QString();
    {
        TWaitCursor wait;
        TSqlBatch b;
        // Every unit of each item shown, also units the page does not show.
        b.Add(QStringLiteral("UPDATE ") + ITEMS + QStringLiteral(" SET MISSING=? WHERE IDNO IN (") +
                  shownItems(Shown) + QLatin1Char(')'),
              {flag(set)});
        ExecSqlBatch(*DM, b);
    }
    reloadPageAt(Spec.KeyColumn, key);
}

void TLibForm::SetPrintCopyMarkerForAllCopies(bool set)
{
    const QString key = ItemKey();
    if (key.isEmpty() || CopyId().isEmpty() ||
        MessageDlg(QStringLiteral(
                       "Are you sure you want to %1 PRINT COPY marker for all copies of the selected item?")
                       .arg(set ? QStringLiteral("Set") : QStringLiteral("Clear")),
                   mtConfirmation, mbYesNo) != mrYes)
        return;
    {
        TWaitCursor wait;
        TSqlBatch b;
        b.Add(QStringLiteral("UPDATE ") + ITEMS + QStringLiteral(" SET PRINT_ITEM=? WHERE IDNO=?"),
              {flag(set), key.toInt()});
        ExecSqlBatch(*DM, b);
    }
    // The grid cells follow; the page is not queried again.
    if (CopyRows() && Rows->FindField(QStringLiteral("PRINT_ITEM"))) {
        // The loop below moves the current record through the whole page, so the position is kept
        // and restored afterwards.
        const int at = Rows->RecNo();
        for (Rows->First(); !Rows->Eof(); Rows->Next())
            if (Rows->FieldByName(QStringLiteral("IDNO"))->AsString() == key) {
                Rows->Edit();
                Rows->FieldByName(QStringLiteral("PRINT_ITEM"))->SetAsString(flag(set));
                Rows->Post();
            }
        Rows->SetRecNo(at);
        // The walk scrolled Rows but ended on the row it began with, so a pending timer tick for a
        // new row has nothing to do.
        GridTimer->stop();
    }
    reloadUnitsKeepingRow();
    ShowItemView();
}

void TLibForm::ClearPrintMarkerforAllCopiesforAllItems1Click()
{
    // The question speaks of ALL ITEMS, but shownItems limits the update to the items of the page
    // shown, including those of their units that are not listed.
    if (Shown.isEmpty() ||
        MessageDlg(
            QStringLiteral("Are you sure you want to Clear PRINT COPY marker for all copies for ALL ITEMS?"),
            mtConfirmation, mbYesNo) != mrYes)
        return;
    const QString key =
        Rows->Active() && !Rows->IsEmpty() ? Rows->FieldByName(Spec.KeyColumn)->AsString() : QString();
    {
        TWaitCursor wait;
        TSqlBatch b;
        b.Add(QStringLiteral("UPDATE ") + ITEMS + QStringLiteral(" SET PRINT_ITEM='' WHERE IDNO IN (") +
              shownItems(Shown) + QLatin1Char(')'));
        ExecSqlBatch(*DM, b);
    }
    reloadPageAt(Spec.KeyColumn, key);
}
