// The desk's Options button and the captions of the technician modes.
#include "DeskWindow.h"

#include "DeskWarnings.h"
#include "Dialogs.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>

// Hands the desk's notes and scan settings to a modal dialog and takes them back only on mrOk,
// then applies them to the item form. Technician captions are a separate step that only relabels
// existing widgets.
void TCheckIOForm::BitBtn4Click()
{
    TOptIOForm f(this);
    f.ShowNotesFieldCB->setChecked(ShowNotesField);
    f.SetScanMode(ScanMode);
    if (ShowModalForm(&f) != mrOk)
        return;
    // For this opening only: the next desk starts from the library's options.
    ShowNotesField = f.ShowNotesFieldCB->isChecked();
    ScanMode = f.ScanMode();
    ApplyScanOptions();
}

void TCheckIOForm::ApplyScanOptions()
{
    const TDeskOp op = currentOp();
    // The test relies on the order of TDeskOp: only opCheckIn and the values below it can show the
    // notes row.
    FItemForm->setRowVisible(LoanNotesEd, ShowNotesField && op <= opCheckIn);
    BarcodeTimer->stop();
}

void TCheckIOForm::captionForTechnician()
{
    // The cast gives null when the row has no label.
    if (auto *l = qobject_cast<QLabel *>(FItemForm->labelForField(FLoanRow)))
        l->setText(QStringLiteral("Check Out Date:"));
    FBorrowerGroup->setTitle(QStringLiteral("Technician"));
    PageControl2->setTabText(0, QStringLiteral("Technician"));
    BitBtn10->setText(QStringLiteral("Edit"));
    if (FCopiesCaption)
        FCopiesCaption->setText(QStringLiteral("Tools Available:"));
}
