/*
 * Registers four window classes under their class names, each with a function that creates the
 * window for a given owner.
 */
#include "RegisterLookup.h"

#include "DataModule.h"
#include "Launcher.h"
#include "PublicSearch.h"
#include "SearchOptions.h"
#include "WindowRegistry.h"

void RegisterLookupWindows()
{
    RegisterWindow(QStringLiteral("TSeaForm1"), [](QWidget *owner) { return new TSeaForm1(owner); });
    RegisterWindow(QStringLiteral("TSOptForm"), [](QWidget *owner) {
        // On its own it offers the open library's item and unit columns.
        auto *f = new TSOptForm(owner);
        // Entries are cut at the first "=", so "TITLE=Title" offers "TITLE". The names must be in
        // place before the window is first shown, when its lists are filled; without DM there are
        // none.
        if (DM)
            for (const QStringList *l : {&DM->LibFieldList, &DM->LibCopiesFieldList})
                for (const QString &c : *l)
                    f->AllFields << c.section(QLatin1Char('='), 0, 0);
        return f;
    });
    RegisterWindow(QStringLiteral("TIOMainForm"), [](QWidget *owner) { return new TIOMainForm(owner); });
    RegisterWindow(QStringLiteral("TAddForm1"), [](QWidget *owner) { return new TAddForm1(owner); });
}
