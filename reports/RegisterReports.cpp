#include "RegisterReports.h"

#include "CatalogueSave.h"
#include "CustomViewAssistant.h"
#include "CustomViews.h"
#include "DataModule.h"
#include "ExportWizard.h"
#include "LabelForm.h"
#include "OrganizeCatalogue.h"
#include "ReportWindow.h"
#include "WindowRegistry.h"

#include <QLineEdit>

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

    // Catalogues, export and custom views.
    // The sample: the save dialog over the inventory reports, a name typed.
    RegisterWindow(
        QStringLiteral("TRepSaveForm"), [](QWidget *owner) { return new TRepSaveForm(owner); },
        [](QDialog *d) {
            auto *f = static_cast<TRepSaveForm *>(d);
            f->ReportCategory = INVENTORY;
            f->Edit1->setText(QStringLiteral("Items by category"));
        });
    // The sample: the inventory reports, the first one's description shown.
    RegisterWindow(
        QStringLiteral("TOrgReportsForm"), [](QWidget *owner) { return new TOrgReportsForm(owner); },
        [](QDialog *d) { static_cast<TOrgReportsForm *>(d)->DbName = INVENTORY; });
    // The sample: the inventory list's statement, its fields offered.
    RegisterWindow(
        QStringLiteral("TExportForm"), [](QWidget *owner) { return new TExportForm(owner); },
        [](QDialog *d) {
            static_cast<TExportForm *>(d)->SQLQuery =
                QStringLiteral("SELECT * FROM ") + INVENTORY + QStringLiteral(" ORDER BY IDNO");
        });
    // The sample: the first stored view shown in the grid (a demo view is
    // stored when the library has none).
    RegisterWindow(
        QStringLiteral("TCustomViewForm"), [](QWidget *owner) { return new TCustomViewForm(owner); },
        [](QDialog *d) {
            if (!DM)
                return;
            QStringList names;
            DM->GetCustomViewNames(&names, QStringLiteral("VIEWS"));
            if (names.isEmpty()) {
                DM->SaveCustomView(QStringLiteral("SELECT IDNO, ") + DM->LibTitleField +
                                       QStringLiteral(", CATEGORY FROM ") + INVENTORY +
                                       QStringLiteral(" ORDER BY IDNO"),
                                   QStringLiteral("Items"), QStringLiteral("VIEWS"));
                names << QStringLiteral("Items");
            }
            static_cast<TCustomViewForm *>(d)->InitView = names.first();
        });
    RegisterWindow(QStringLiteral("TCustViewAssistForm"),
                   [](QWidget *owner) { return new TCustViewAssistForm(owner); });
}
