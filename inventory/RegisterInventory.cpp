/*
 * Registers the inventory windows by class name, each with a factory and, for some, a sample
 * function that brings a new window into a presentable state. RegisterInventoryWindows has to run
 * before one of these names is looked up.
 */
#include "RegisterInventory.h"

#include "InventoryWindow.h"
#include "WindowRegistry.h"

#include <QLabel>
#include <QTabWidget>

// Lost items, kits, quantities, maintenance and calibration.
#include "Kits.h"
#include "LostItems.h"
#include "Maintenance.h"
#include "MaintenanceHistory.h"
#include "Quantity.h"
#include "QuantityHistory.h"

namespace {
// T needs a constructor taking the owner widget. The factory captures nothing, as T is fixed at
// compile time; an omitted sample is passed on as an empty function.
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
    // The list windows are pictured with their first page loaded.
    registerInventoryWindow<TLibLostForm>("TLibLostForm", [](QDialog *d) {
        // The cast relies on the sample being given a dialog made by the factory registered beside
        // it.
        auto *w = static_cast<TLibLostForm *>(d);
        w->show();
        // Calling the timer's handler directly loads the page at once instead of waiting for the
        // event loop.
        w->Timer1Timer();
        w->resize(1200, 760);                                           // after the stored placement
        w->PageControl2->setCurrentIndex(w->PageControl2->count() - 1); // Miscellaneous
        w->LoadItemPicture();
    });
    registerInventoryWindow<TEditBasketsForm>("TEditBasketsForm", [](QDialog *d) { d->resize(1200, 700); });
    registerInventoryWindow<TBasketEditForm>("TBasketEditForm");
    registerInventoryWindow<TQtyHistForm>("TQtyHistForm", [](QDialog *d) {
        auto *w = static_cast<TQtyHistForm *>(d);
        w->show();
        w->Timer1Timer();
        w->resize(1200, 700); // after the stored placement
    });
    registerInventoryWindow<TSetQtyForm>("TSetQtyForm", [](QDialog *d) {
        auto *f = static_cast<TSetQtyForm *>(d);
        // The labels are filled directly, so the sample needs no unit from the database.
        f->Label2->setText(QStringLiteral("Cable ties 200 mm"));
        f->ITypeLabel->setText(QStringLiteral("CONSUMABLE"));
        f->QtyLabel->setText(QStringLiteral("40"));
    });
    registerInventoryWindow<TMainCaliForm>("TMainCaliForm", [](QDialog *d) {
        auto *w = static_cast<TMainCaliForm *>(d);
        w->resize(1200, 700);
        w->show();
        w->List->Timer1Timer();
    });
    registerInventoryWindow<TMCScheduleForm>("TMCScheduleForm");
}
