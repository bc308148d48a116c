#include "RegisterDesk.h"

#include "ClientModuleUnit1.h"
#include "WindowRegistry.h"
#include "checkio.h"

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
}
