// The kit dialog at the desk: shown when a kit is identified, before it is
// lent, returned, renewed or reserved.
#include "DataModule.h"
#include "DeskWindow.h"
#include "Dialogs.h"

#include <QTabWidget>

bool TCheckIOForm::OpenKitDialog(QString &chosen)
{
    TKitForm f(this);
    f.QtyLst = &I_BasketQtyLst;
    f.KitId = I_BasketId;
    f.KitName = I_BasketName;
    f.KitBarcode = I_BasketBarcode;
    f.BorIdno = B_Idno;
    f.KitLoaned = I_IsBasketLoaned == QLatin1String("Y");
    switch (currentOp()) {
    case opCheckOut:
        f.IsLoan = true;
        break;
    case opCheckIn:
        f.IsReturn = true;
        break;
    case opRenew:
        f.IsRenewal = true;
        break;
    default:
        f.IsReservation = true;
        break;
    }
    FKitDialogShown = true;
    if (ShowModalForm(&f) != mrOk) {
        // The kit is forgotten.
        I_IsBasket = false;
        I_BasketId.clear(), I_BasketName.clear(), I_BasketBarcode.clear(), I_IsBasketLoaned.clear(),
            I_BasketQuery.clear();
        return false;
    }
    chosen = f.ItemId;
    return true;
}
