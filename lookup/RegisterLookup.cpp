#include "RegisterLookup.h"

#include "Launcher.h"
#include "Search1.h"
#include "WindowRegistry.h"

void RegisterLookupWindows()
{
    RegisterWindow(QStringLiteral("TSeaForm1"), [](QWidget *owner) { return new TSeaForm1(owner); });
    RegisterWindow(QStringLiteral("TIOMainForm"), [](QWidget *owner) { return new TIOMainForm(owner); });
    RegisterWindow(QStringLiteral("TAddForm1"), [](QWidget *owner) { return new TAddForm1(owner); });
}
