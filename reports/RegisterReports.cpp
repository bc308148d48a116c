#include "RegisterReports.h"

#include "ClientModuleUnit1.h"
#include "LabelForm.h"
#include "WindowRegistry.h"
#include "print.h"

void RegisterReportsWindows()
{
    // The sample: a new report over the inventory, its quick preview shown.
    RegisterWindow(
        QStringLiteral("TPrintForm"), [](QWidget *owner) { return new TPrintForm(owner); },
        [](QDialog *d) {
            auto *f = static_cast<TPrintForm *>(d);
            f->SQLQuery0 = QStringLiteral("SELECT * FROM ") + INVENTORY;
            f->ReportCategory = INVENTORY;
            f->TempReportFile = QStringLiteral("NEW REPORT");
            if (DM)
                f->SetClientDataSet(DM->TmpClientDataSet);
        });

    // The sample: new labels over the inventory on a 3 x 10 sheet, a Code 128
    // barcode of the item number, page 1 in the quick pane.
    RegisterWindow(
        QStringLiteral("TLabelForm"), [](QWidget *owner) { return new TLabelForm(owner); },
        [](QDialog *d) {
            auto *f = static_cast<TLabelForm *>(d);
            f->SQLQuery0 = QStringLiteral("SELECT * FROM ") + INVENTORY;
            f->LabelCategory = INVENTORY;
            f->TempLabelFile = QStringLiteral("NEW LABELS");
            if (!DM)
                return;
            f->SetClientDataSet(DM->TmpClientDataSet);
            f->LabelRec->fields = {DM->LibTitleField, QStringLiteral("CATEGORY"), QStringLiteral("IDNO")};
            f->LabelRec->FieldAttr = {QStringLiteral("LB  "), QStringLiteral("L   "), QStringLiteral("C   ")};
            f->LabelRec->Bar_FieldName = QStringLiteral("IDNO");
            f->LabelRec->Bar_Type = 6;
            f->LabelRec->Bar_Size = 0;
            f->LabelRec->labelType = 3;
            f->LabelRec->labelW = QStringLiteral("2.625");
            f->LabelRec->labelH = QStringLiteral("1");
            f->LabelRec->gapH = QStringLiteral("2.75");
            f->LabelRec->gapV = QStringLiteral("1");
            f->LabelRec->marginL = QStringLiteral("0.1875");
            f->LabelRec->marginT = QStringLiteral("0.5");
            f->LabelRec->across = QStringLiteral("3");
            f->LabelRec->down = QStringLiteral("10");
        });
}
