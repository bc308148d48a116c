#include "RegisterEntry.h"

#include "ClientModuleUnit1.h"
#include "WindowRegistry.h"
#include "ednewlib.h"
#include "lib_add.h"

void RegisterEntryWindows()
{
    // A demo item with its first unit, as the inventory window's Edit opens it.
    RegisterWindow(
        QStringLiteral("TEditNewLibForm"), [](QWidget *owner) { return new TEditNewLibForm(owner); },
        [](QDialog *d) {
            auto *f = static_cast<TEditNewLibForm *>(d);
            if (!DM)
                return;
            try {
                DM->ExecQuery3(QStringLiteral("SELECT * FROM ") + INVENTORY +
                               QStringLiteral(" WHERE IDNO IN (SELECT IDNO FROM ") + ITEMS +
                               QStringLiteral(") ORDER BY IDNO ROWS 1"));
                if (DM->ClientDataSet3->IsEmpty())
                    return;
                const QString idno = DM->ClientDataSet3->FieldByName(QStringLiteral("IDNO"))->AsString();
                DM->ExecQueryTmp(QStringLiteral("SELECT * FROM ") + ITEMS +
                                 QStringLiteral(" WHERE IDNO = '") + QuoteSQLText(idno) +
                                 QStringLiteral("' ORDER BY ID ROWS 1"));
                f->DbName = INVENTORY;
                f->ADataset = DM->ClientDataSet3;
                f->ACopyDataset = DM->TmpClientDataSet->IsEmpty() ? nullptr : DM->TmpClientDataSet;
                f->GridKeyField = QStringLiteral("IDNO");
                f->LastLibFieldText = QStringLiteral("Copy Info");
                f->CopyNo = QStringLiteral("1/1");
                f->ReadOnlyFields << QStringLiteral("ID") << QStringLiteral("IDNO")
                                  << QStringLiteral("LOANED") << QStringLiteral("PRINT")
                                  << QStringLiteral("AUDIT") << QStringLiteral("MISSING")
                                  << QStringLiteral("PRINT_ITEM") << QStringLiteral("KIT_ID");
            } catch (const std::exception &) {
                // the window shows empty
            }
        });
    RegisterWindow(QStringLiteral("TAddItemForm"), [](QWidget *owner) { return new TAddItemForm(owner); });
}
