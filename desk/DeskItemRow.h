// A scanned unit's row as the desk reads it, without widgets: the unit, its
// item, and what the scan read with them (copies, reservations, the open
// loan, the item's extra due minutes).
#pragma once

#include "CheckIn.h"

#include <QDate>
#include <QString>
#include <QStringList>

class TClientDataSet;
class TDM;

struct TDeskItem {
    QString Id, Idno, Title, Barcode, IsLoaned;
    QString ItemType; // upper case; with consumables or quantities in use
    bool IsConsumable = false;
    QString MaxItemsFieldVal, Type; // the loan rules' and the fine rules' item values
    QString KitId, KitLoan;         // the unit's kit, and the kit it is lent under
    int TotalQty = 0, MaxQty = 0;   // with quantities: all units, units on the shelf
    int DueMinutes = 0;             // minutes the item adds to the due time
    // Read with the unit in one scan (not for a kit).
    int Copies = 0, Avail = 0, Reserved = 0;
    QString Holder, LoanNotes;
    TKnownLoan Open;
    // Maintenance and calibration state of the unit.
    QString MainCali, Failed;
    QDate MainNext, CaliNext;
    QString Picture;
    QStringList Details; // "NAME :" and "   value" per column of the item's own
};

// The first row of ds. itemColumns: the leading columns before the item's
// own ones (the details). A kit's row gives the item fields only.
TDeskItem readItemRow(TClientDataSet *ds, const TDM &dm, bool kit, int itemColumns);

// A column setting in use: set, and not "NONE".
inline bool usedSetting(const QString &s)
{
    return !s.isEmpty() && s != QLatin1String("NONE");
}
