/*
 * Decides whether a return may go ahead by testing the unit's loaned mark. The entry that takes an
 * item ID queries ITEMS for the mark and hands it to the other one, so a caller that already holds
 * the mark saves the query.
 */
#include "ConfirmCheckIn.h"

#include "ClientDataSet.h"
#include "DataModule.h"
#include "DeskWarnings.h"
#include "Dialogs.h"

bool ConfirmCheckIn(TDM &dm, const QString &itemId)
{
    if (dm.UseQuantity)
        return true;
    dm.ExecQueryTmp(QStringLiteral("SELECT ") + dm.ItemLoanedField + QStringLiteral(" FROM ") + ITEMS +
                    QStringLiteral(" WHERE ID = '") + QuoteSQLText(itemId) + QLatin1Char('\''));
    TClientDataSet *ds = dm.TmpClientDataSet;
    ds->First();
    if (ds->IsEmpty()) {
        MessageDlg(QStringLiteral("ERROR! Item not found."), mtError, mbOK);
        return false;
    }
    return ConfirmCheckInOf(dm, ds->Fields(0)->AsString());
}

bool ConfirmCheckInOf(const TDM &dm, const QString &loanedMark)
{
    // Only an exact "N" raises the question; an empty mark passes unasked.
    if (dm.UseQuantity || loanedMark != QLatin1String("N"))
        return true;
    return AskDefaultNo(QStringLiteral("WARNING! This item is marked as RETURNED. Do you want to continue?"));
}
