// TPrintForm, the report window: picks or designs a report over the rows a
// caller hands it, previews page 1 in the quick pane, previews all pages,
// prints, and saves the design as a shared .rpt file.
#pragma once

#include "CatalogueDesigner.h"
#include "RadioGroup.h"
#include "ReportDefinition.h"
#include "ReportEngine.h"
#include "ReportQuery.h"

#include <QTimer>

class QGroupBox;
class QTreeWidget;

class TPrintForm : public TCatalogueDesignForm {
    Q_OBJECT
    Q_PROPERTY(QString ReportCategory MEMBER ReportCategory)
    Q_PROPERTY(QString TempReportFile MEMBER TempReportFile)
    Q_PROPERTY(bool SelectAllFields MEMBER SelectAllFields)
    Q_PROPERTY(QString CustomView0 MEMBER CustomView0)
public:
    explicit TPrintForm(QWidget *owner = nullptr);

    QString ReportCategory, TempReportFile, CustomView0;
    bool SelectAllFields = false;

    // Controls by their names.
    QWidget *OptionsTS, *PageTS, *FontsTS, *TitleTS;
    QLineEdit *RepTitleEd, *FromEd, *ToEd;
    QLabel *RepDescLabel, *Label8;
    TRadioGroup *RecordRG, *PrintRecRG, *FieldNameRG, *LayoutRG, *UnitsRG, *GridRG, *TotalRG, *SizeRG,
        *OrientationRG, *TitleRG, *PageNumRG, *TAlignmentRG;
    QCheckBox *TotalCB, *GroupByCB, *SummaryCB, *NewPgCB, *TBoldCB, *TItalicCB, *TUnderlinedCB;
    QTreeWidget *ListBox2a;
    QPushButton *SetWidthBtn, *IncGroupByBtn, *BitBtn6z;
    QLineEdit *FieldWidthEd, *GroupByHEd, *LeftEd, *RightEd, *TopEd, *BottomEd, *WidthEd, *HeightEd, *FontEd,
        *StyleEd, *SizeEd, *TitleEd;
    QPushButton *FontBtn, *BitBtn6a, *BitBtn5, *BitBtn4;
    QColor FontColor = Qt::black;

    // The width of each catalogue column ("-" in front: totalled).
    QStringList WidthLst;
    QStringList GroupByHLst;

    void RefreshFieldLists();
    void ApplyCustomView();
    void RefreshQuickPreview();
    void SaveReportDefinition(const QString &path);
    void LoadReportDefinition(const QString &path);
    void ResetReportSettings();
    // The settings of a run from the controls.
    TReportSettings CaptureReportSettings(bool quick) const;
    // Runs query and layout; quick: page 1 only.
    TReportDocument BuildReport(bool quick);
    // Counts a run of the chosen report in the usage history.
    void countUse();
    QString ReportFile(const QString &name) const;

public slots:
    void FormShow() override;
    void ListBox2Click() override;
    void TemplateCBClick();
    void SaveBtnClick();
    void PreviewBtnClick();
    void PrintBtnClick();
    void QPreviewBtnClick();
    void BitBtn6aClick();
    void SetWidthBtnClick();
    void TotalCBClick();
    void SortByCBChange();
    void IncGroupByBtnClick();
    void BitBtn6zClick();
    void FieldNameRGClick();
    void SizeRGClick();
    void UnitsRGClick();
    void CustViewsCBClick();
    void FontBtnClick();
    void TitleEdChange();

protected:
    QString category() const override { return ReportCategory; }
    void quickPreview() override { RefreshQuickPreview(); }
    void showIncluded(int row) override;
    int includedRow() const override;
    void entryIncluded(int row, bool one) override;

private:
    int FUnits = 0;
    void createMainTab();
    void createDatabaseTab();
    void createFieldsTab();
    void createOptionsTab();
    void createPageTab();
    void createFontsTab();
    void createTitleTab();
    void createSidePanel();
    void connectControls();
    void buildFieldLists();
    void setDefaultFieldWidth(int entry);
    void setEntryWidth(int entry, const QString &width);
    void applySummaryLayout();
    void showPageSize();
    void runRebuild(bool quick);
};
