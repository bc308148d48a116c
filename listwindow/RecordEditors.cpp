/*
 * Keeps one registered callback per record editor and forwards each request to it, or shows a
 * notice and returns mrCancel while none is registered.
 */
#include "RecordEditors.h"

#include "Dialogs.h"

namespace {
TItemEditorRunner &itemRunner()
{
    // Created on first use, so registration works even during static initialisation.
    static TItemEditorRunner run;
    return run;
}
TBorrowerEditorRunner &borrowerRunner()
{
    static TBorrowerEditorRunner run;
    return run;
}
int notAvailable()
{
    MessageDlg(QStringLiteral("This window is not available in this program."), mtInformation, mbOK);
    return mrCancel;
}
} // namespace

void SetItemEditorRunner(TItemEditorRunner run)
{
    itemRunner() = std::move(run);
}

void SetBorrowerEditorRunner(TBorrowerEditorRunner run)
{
    borrowerRunner() = std::move(run);
}

int RunItemEditor(QWidget *owner, TItemEditorFields &fields)
{
    // An empty std::function tests false, and calling it would throw.
    return itemRunner() ? itemRunner()(owner, fields) : notAvailable();
}

int RunBorrowerEditor(QWidget *owner, TBorrowerEditorFields &fields)
{
    return borrowerRunner() ? borrowerRunner()(owner, fields) : notAvailable();
}
