#include "RegisterEntry.h"

#include "HtmlSearch.h"
#include "WindowRegistry.h"

#include <QPlainTextEdit>

void RegisterEntryWindows()
{
    // Auto cataloguing: opens on the script folder of the cache; the sample
    // types an ISBN into the term list.
    RegisterWindow(
        QStringLiteral("THtmlSearchForm"),
        [](QWidget *owner) -> QDialog * { return new THtmlSearchForm(owner); },
        [](QDialog *d) {
            static_cast<THtmlSearchForm *>(d)->Memo2->setPlainText(QStringLiteral("9780306406157"));
        });
}
