#include "RegisterDesk.h"

#include "ClientModuleUnit1.h"
#include "FineForm.h"
#include "PayForm.h"
#include "WindowRegistry.h"
#include "checkio.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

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
    // Samples: a borrower owing 25.00 with 4.50 of future fines; a lost item's fine.
    RegisterWindow(
        QStringLiteral("TPayForm"), [](QWidget *owner) { return new TPayForm(owner); },
        [](QDialog *d) {
            auto *f = static_cast<TPayForm *>(d);
            f->PastDue = QStringLiteral("25.00");
            f->NewFine = QStringLiteral("4.50");
            f->TotalDue = QStringLiteral("29.50");
        });
    RegisterWindow(
        QStringLiteral("TFineForm"), [](QWidget *owner) { return new TFineForm(owner); },
        [](QDialog *d) { static_cast<TFineForm *>(d)->IsLost = true; });
}

void PrepareDeskFinesSample(QDialog *d)
{
    auto *f = static_cast<TCheckIOForm *>(d);
    if (!DM)
        return;
    // The demo library keeps fines off; the picture shows the page as a
    // library with fines has it.
    const bool useFines = DM->UseFines;
    DM->UseFines = true;
    f->FormShow();
    DM->ExecQueryTmp2(QStringLiteral("SELECT FIRST 1 A.BOR_IDNO FROM ") + BORROWERS +
                      QStringLiteral(" A WHERE (SELECT SUM(F.AMOUNT) FROM ") + FINES +
                      QStringLiteral(" F WHERE F.BOR_IDNO = A.BOR_IDNO) < 0 ORDER BY A.BOR_IDNO"));
    DM->TmpClientDataSet2->First();
    if (!DM->TmpClientDataSet2->IsEmpty()) {
        DM->ExecQuery(QStringLiteral("SELECT * FROM ") + BORROWERS + QStringLiteral(" WHERE BOR_IDNO=") +
                      QString::number(DM->TmpClientDataSet2->Fields(0)->AsInteger()));
        f->ShowBorrower(false);
    }
    f->PageControl3->setCurrentIndex(2);
    DM->UseFines = useFines;
}
