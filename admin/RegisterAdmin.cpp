#include "RegisterAdmin.h"

#include "ClientModuleUnit1.h"
#include "WindowRegistry.h"
#include "_about1.h"
#include "confirm.h"
#include "login.h"
#include "login1.h"
#include "newlib.h"

#include <QLabel>

namespace {
template <class T> void registerDialog(const char *className, TWindowSample sample = {})
{
    RegisterWindow(
        QLatin1String(className), [](QWidget *owner) { return new T(owner); }, std::move(sample));
}
} // namespace

void RegisterAdminWindows()
{
    registerDialog<TLoginForm>("TLoginForm", [](QDialog *d) {
        auto *f = static_cast<TLoginForm *>(d);
        if (DM) {
            f->Adminid = DM->Adminid;
            f->Adminpass = DM->AdminPass;
        }
    });
    registerDialog<TLoginForm1>("TLoginForm1");
    // A new library, with the file name the server proposes.
    registerDialog<TNewLibForm>("TNewLibForm",
                                [](QDialog *d) { static_cast<TNewLibForm *>(d)->IsNew = true; });
    // The About box of the Help tab: OK button, no splash animation.
    registerDialog<TAboutBox>("TAboutBox",
                              [](QDialog *d) { static_cast<TAboutBox *>(d)->ExplodeIcon = false; });
    registerDialog<TConfirmForm>("TConfirmForm", [](QDialog *d) {
        static_cast<TConfirmForm *>(d)->Label1->setText(
            QStringLiteral("Delete all the records of the table? This cannot be undone."));
    });
}
