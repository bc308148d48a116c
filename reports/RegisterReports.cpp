#include "RegisterReports.h"

#include "ClientModuleUnit1.h"
#include "WindowRegistry.h"
#include "print.h"

void RegisterReportsWindows()
{
    // The sample: a new report over the inventory, its quick preview shown.
    RegisterWindow(
        QStringLiteral("TPrintForm"), [](QWidget *owner) { return new TPrintForm(owner); },
        [](QDialog *d) {
            auto *f = static_cast<TPrintForm *>(d);
            f->SQLQuery0 = QStringLiteral("SELECT * FROM ") + INVENTORY;
            f->ReportCategory = INVENTORY;
            f->TempReportFile = QStringLiteral("NEW REPORT");
            if (DM)
                f->SetClientDataSet(DM->TmpClientDataSet);
        });
}
