// The item and unit record commands of the inventory window: delete an item
// or a unit, duplicate a unit, copy an item, delete the displayed items.
// Each change runs in one server transaction and reports through its
// result; the window reloads its grids afterwards.
#pragma once

#include <QString>

class QWidget;
class TClientDataSet;

struct TItemRecordResult {
    bool Done = false;     // something was written
    QString Status;        // the status bar text
    int NewKey = -1;       // the new IDNO (copy) or ID (duplicate)
    bool ItemGone = false; // the unit was the item's last one
};

// Deletes the item with its units, reservations and quantity rows; an open
// loan refuses, loan history is asked about.
TItemRecordResult DeleteItemRecord(QWidget *parent, int idno, const QString &title, const QString &author);

// Deletes a unit, and the item with its reservations when it was the last.
TItemRecordResult DeleteUnitRecord(QWidget *parent, int idno, int id, const QString &title,
                                   const QString &author);

// A new unit of item idno like unit id (or blank when id < 0), with a new
// key and barcode, no loan, kit, missing or audit state, and its first
// quantity row.
TItemRecordResult DuplicateUnitRecord(int idno, int id);

// A copy of item idno with one new unit (type from unit unitId when quantities
// are on); tells the outcome in a message box.
TItemRecordResult CopyItemRecord(int idno, int unitId);

// Deletes the items of the rows of grid (IDNO column) that have no open
// loan, each in its own transaction, after the administrator login and two
// questions; loan history is asked about once. Counts go to the status, the
// LOG row and an information box.
struct TDeleteDisplayedResult {
    bool Ran = false;
    int Deleted = 0, Skipped = 0;
};
TDeleteDisplayedResult DeleteDisplayedItems(QWidget *parent, TClientDataSet *grid);
