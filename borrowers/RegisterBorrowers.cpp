#include "RegisterBorrowers.h"

#include "BorrowerList.h"
#include "ClientModuleUnit1.h"
#include "WindowRegistry.h"
#include "pat_ed.h"

namespace {
template <class T> void registerWindow(const char *className, TWindowSample sample = {})
{
    RegisterWindow(
        QLatin1String(className), [](QWidget *owner) { return new T(owner); }, std::move(sample));
}
} // namespace

void RegisterBorrowersWindows()
{
    registerWindow<TPatronsForm>("TPatronsForm");
    registerWindow<TPatronsNewForm>("TPatronsNewForm");
    registerWindow<TPatronsOldForm>("TPatronsOldForm");
    // The editor on the first borrower of the library.
    registerWindow<TPatronForm>("TPatronForm", [](QDialog *d) {
        auto *f = static_cast<TPatronForm *>(d);
        if (!DM)
            return;
        DM->ExecQuery3(QStringLiteral("SELECT * FROM ") + BORROWERS +
                       QStringLiteral(" ORDER BY BOR_IDNO ROWS 1"));
        DM->ClientDataSet3->First();
        f->ADataset = DM->ClientDataSet3;
        f->IsPatronDb = true;
        f->GridKeyField = QStringLiteral("BOR_IDNO");
        f->DropDownLists = DM->BorDropdownFieldList;
    });
}
