/*
 * Makes the borrower lists and the editor available by class name and supplies the function that
 * runs the editor as a modal dialog. Each registration pairs a factory with a sample step that
 * fills the window with data.
 */
#include "RegisterBorrowers.h"

#include "BorrowerEditor.h"
#include "BorrowerList.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "WindowRegistry.h"

#include <QTimer>

namespace {
template <class T> void registerWindow(const char *className, TWindowSample sample = {})
{
    RegisterWindow(
        QLatin1String(className), [](QWidget *owner) { return new T(owner); }, std::move(sample));
}
} // namespace

void RegisterBorrowersWindows()
{
    SetBorrowerEditorRunner([](QWidget *owner, TBorrowerEditorFields &fields) {
        TPatronForm ed(owner);
        // Only the TBorrowerEditorFields part is copied in and out. It is copied back whatever the
        // result, so the caller has to check the result before using the fields.
        static_cast<TBorrowerEditorFields &>(ed) = fields;
        const int result = ShowModalForm(&ed);
        fields = ed;
        return result;
    });
    // The lists with their first page loaded.
    const auto firstPage = [](QDialog *d) {
        auto *w = static_cast<TBorrowerListForm *>(d);
        // The zero timer delays loading until control is back in the event loop; with w as its
        // context, it is dropped if the window dies first.
        QTimer::singleShot(0, w, [w] { w->Timer1Timer(); });
    };
    registerWindow<TPatronsForm>("TPatronsForm", firstPage);
    registerWindow<TPatronsNewForm>("TPatronsNewForm", firstPage);
    registerWindow<TPatronsOldForm>("TPatronsOldForm", firstPage);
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
