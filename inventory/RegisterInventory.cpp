#include "RegisterInventory.h"

#include "LibForm.h"
#include "WindowRegistry.h"

#include <QLabel>

// Lost items, kits, quantities, maintenance and calibration.
#include "Kits.h"
#include "LostItems.h"
#include "MainCali.h"
#include "Maintenance.h"
#include "QtyHist.h"
#include "Quantity.h"

namespace {
template <class T> void registerInventoryWindow(const char *className, TWindowSample sample = {})
{
    RegisterWindow(
        QLatin1String(className), [](QWidget *owner) { return new T(owner); }, std::move(sample));
}
} // namespace

void RegisterInventoryWindows()
{
    RegisterLibForm();

    // Lost items, kits, quantities, maintenance and calibration.
    registerInventoryWindow<TLibLostForm>("TLibLostForm");
    registerInventoryWindow<TEditBasketsForm>("TEditBasketsForm");
    registerInventoryWindow<TBasketEditForm>("TBasketEditForm");
    registerInventoryWindow<TQtyHistForm>("TQtyHistForm");
    registerInventoryWindow<TSetQtyForm>("TSetQtyForm", [](QDialog *d) {
        auto *f = static_cast<TSetQtyForm *>(d);
        f->Label2->setText(QStringLiteral("Cable ties 200 mm"));
        f->ITypeLabel->setText(QStringLiteral("CONSUMABLE"));
        f->QtyLabel->setText(QStringLiteral("40"));
    });
    registerInventoryWindow<TMainCaliForm>("TMainCaliForm");
    registerInventoryWindow<TMCScheduleForm>("TMCScheduleForm");
}
