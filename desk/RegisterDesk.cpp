#include "RegisterDesk.h"

#include "CheckOut.h"
#include "ClientModuleUnit1.h"
#include "KitDialog.h"
#include "WindowRegistry.h"
#include "checkio.h"
#include "mcform.h"

#include <QLineEdit>
#include <QPushButton>

void RegisterDeskWindows()
{
    // Sample: the first demo borrower lends the first unit that is in.
    RegisterWindow(
        QStringLiteral("TCheckIOForm"), [](QWidget *owner) { return new TCheckIOForm(owner); },
        [](QDialog *d) {
            auto *f = static_cast<TCheckIOForm *>(d);
            if (!DM)
                return;
            f->FormShow();
            DM->ExecQueryTmp2(QStringLiteral("SELECT FIRST 1 ") + DM->PatronBarcodeField +
                              QStringLiteral(" FROM ") + BORROWERS + QStringLiteral(" ORDER BY BOR_IDNO"));
            DM->TmpClientDataSet2->First();
            if (DM->TmpClientDataSet2->IsEmpty())
                return;
            f->SetScanText(DM->TmpClientDataSet2->Fields(0)->AsString());
            f->BarcodeTimerTimer();
            DM->ExecQueryTmp2(QStringLiteral("SELECT FIRST 1 ") + DM->ItemBarcodeField +
                              QStringLiteral(" FROM ") + ITEMS + QStringLiteral(" WHERE ") +
                              DM->ItemLoanedField + QStringLiteral("<>'Y' OR ") + DM->ItemLoanedField +
                              QStringLiteral(" IS NULL ORDER BY ID"));
            DM->TmpClientDataSet2->First();
            if (DM->TmpClientDataSet2->IsEmpty())
                return;
            f->SetScanText(DM->TmpClientDataSet2->Fields(0)->AsString());
            f->BarcodeTimerTimer();
            if (f->BitBtn1->isEnabled())
                f->BitBtn1Click();
        });
    // Sample: the first kit of the library, to be lent.
    RegisterWindow(
        QStringLiteral("TKitForm"), [](QWidget *owner) { return new TKitForm(owner); },
        [](QDialog *d) {
            auto *f = static_cast<TKitForm *>(d);
            if (!DM)
                return;
            static TKitQtyList quantities;
            DM->ExecQueryTmp2(QStringLiteral("SELECT FIRST 1 KIT_ID, KIT_NAME, KIT_BARCODE, ") +
                              KitLoanedColumn(*DM) + QStringLiteral(" FROM ") + KITS +
                              QStringLiteral(" ORDER BY KIT_ID"));
            TClientDataSet *k = DM->TmpClientDataSet2;
            k->First();
            if (k->IsEmpty())
                return;
            f->KitId = k->Fields(0)->AsString();
            f->KitName = k->Fields(1)->AsString();
            f->KitBarcode = k->Fields(2)->AsString();
            f->KitLoaned = k->Fields(3)->AsString() == QLatin1String("Y");
            f->IsLoan = true;
            f->QtyLst = &quantities;
            f->FormShow();
        });
    RegisterWindow(QStringLiteral("TMaintInfoForm"),
                   [](QWidget *owner) { return new TMaintInfoForm(owner); });
}
