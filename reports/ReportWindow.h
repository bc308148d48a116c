// TPrintForm, the report window: picks or designs a report over the rows a
// caller hands it, previews page 1 in the quick pane, previews all pages,
// prints, and saves the design as a shared .rpt file.
#pragma once

#include "ReportDefinition.h"
#include "ReportEngine.h"
#include "ReportQuery.h"

#include <QDialog>
#include <QTimer>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class TClientDataSet;
class TPreviewPane;

// A radio group: a titled box of radio buttons with an item index.
class TRadioGroup : public QWidget {
    Q_OBJECT
public:
    TRadioGroup(const QString &caption, const QStringList &items, int index, QWidget *parent);
    int ItemIndex() const;
    void SetItemIndex(int i); // runs the click handler like a user's click
signals:
    void Click();

private:
    QButtonGroup *FGroup;
};

// The window style of the report and label windows, when window styles are
// on; a style that cannot be read leaves the plain look.
void ApplyReportWindowStyle(QWidget *w);
// The full preview of a run: maximized, at zoom 100.
void ShowFullPreview(const TReportDocument &doc, QWidget *parent);

class TPrintForm : public QDialog {
    Q_OBJECT
    Q_PROPERTY(bool IsFromMainWindow MEMBER IsFromMainWindow)
    Q_PROPERTY(QString ReportCategory MEMBER ReportCategory)
    Q_PROPERTY(QString TempReportFile MEMBER TempReportFile)
    Q_PROPERTY(QString SQLQuery0 MEMBER SQLQuery0)
    Q_PROPERTY(QString KeyField MEMBER KeyField)
    Q_PROPERTY(QString KeyValue MEMBER KeyValue)
    Q_PROPERTY(QString SortField MEMBER SortField)
    Q_PROPERTY(bool IsSortAsc MEMBER IsSortAsc)
    Q_PROPERTY(QString SortField1Value MEMBER SortField1Value)
    Q_PROPERTY(bool SelectAllFields MEMBER SelectAllFields)
    Q_PROPERTY(bool HidePrintMarkers MEMBER HidePrintMarkers)
    Q_PROPERTY(QString CustomView0 MEMBER CustomView0)
public:
    explicit TPrintForm(QWidget *owner = nullptr);
    ~TPrintForm() override;

    bool IsFromMainWindow = false;
    QString ReportCategory, TempReportFile, SQLQuery0, KeyField, KeyValue, SortField, SortField1Value,
        CustomView0;
    bool IsSortAsc = true, SelectAllFields = false, HidePrintMarkers = false;

    Q_INVOKABLE void SetClientDataSet(TClientDataSet *ds);

    // Controls by their names.
    QTabWidget *PageControl1;
    QWidget *MainTS, *DatabaseTS, *FieldsTS, *OptionsTS, *PageTS, *FontsTS, *TitleTS;
    QLineEdit *RepCatEd, *RepTitleEd, *FromEd, *ToEd;
    QComboBox *TemplateCB, *CustViewsCB, *SortByCB;
    QLabel *RepDescLabel, *Label8;
    TRadioGroup *RecordRG, *PrintRecRG, *FieldNameRG, *LayoutRG, *UnitsRG, *GridRG, *TotalRG, *SizeRG,
        *OrientationRG, *TitleRG, *PageNumRG, *TAlignmentRG;
    QCheckBox *PrintCB, *PrintCopyCB, *TotalCB, *GroupByCB, *SummaryCB, *NewPgCB, *TBoldCB, *TItalicCB,
        *TUnderlinedCB, *SaveViewCB, *AutoUpdateCB;
    QPlainTextEdit *SQLQueryMemo;
    QListWidget *ListBox1;
    QTreeWidget *ListBox2a;
    QPushButton *IncludeBtn, *InLineBtn, *IncAllBtn, *ExcludeBtn, *ExAllBtn, *MoveUpBtn, *MoveDownBtn,
        *SetWidthBtn, *IncGroupByBtn, *BitBtn6z, *BitBtn10;
    QLineEdit *FieldWidthEd, *GroupByHEd, *LeftEd, *RightEd, *TopEd, *BottomEd, *WidthEd, *HeightEd, *FontEd,
        *StyleEd, *SizeEd, *TitleEd;
    QPushButton *FontBtn, *CancelBtn, *DesignBtn, *PreviewBtn, *SaveBtn, *QPreviewBtn, *BitBtn6a, *BitBtn5,
        *BitBtn2, *BitBtn1, *BitBtn4, *PrintBtn;
    TPreviewPane *PreviewPane;
    QTimer *Timer1;
    QColor FontColor = Qt::black;

    // The catalogue of the data set's columns.
    QStringList FieldLst, WidthLst;
    QList<QChar> FieldKinds;
    QStringList GroupByHLst;
    bool UseSQLQuery = false;
    QString SQLQuery;
    int FirstRecord = 1, LastRecord = 100;
    int Busy = 0; // the busy mark: code is filling the controls

    // The last run: its document, the warnings it gave, the query it ran.
    TReportDocument LastDocument;
    QString LastQuery;
    // Test hook: receives the full preview's document instead of showing it.
    std::function<void(const TReportDocument &)> OnPreview;

    bool IsNumericField(int i) const;
    bool IsMemoField(int i) const;
    bool IsPictureField(int i) const;
    bool IsDateField(int i) const;
    bool UsesPrintMarkers() const;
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
    void FormShow();
    void TemplateCBClick();
    void DesignBtnClick();
    void CancelBtnClick();
    void SaveBtnClick();
    void PreviewBtnClick();
    void PrintBtnClick();
    void QPreviewBtnClick();
    void BitBtn4Click();
    void BitBtn5Click();
    void BitBtn10Click();
    void BitBtn2Click();
    void BitBtn6aClick();
    void IncludeBtnClick();
    void IncAllBtnClick();
    void InLineBtnClick();
    void ExcludeBtnClick();
    void ExAllBtnClick();
    void MoveUpBtnClick();
    void MoveDownBtnClick();
    void ListBox2Click();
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
    void Restart();
    void Timer1Timer();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    TClientDataSet *FClientDataSet;
    bool FShown = false;
    int FUnits = 0;
    void buildFieldLists();
    void updateMarkerBoxes();
    void updateFieldButtons();
    void setDefaultFieldWidth(int entry);
    void setEntryWidth(int entry, const QString &width);
    void applySummaryLayout();
    void showPageSize();
    void setDesignMode(bool design);
    int catIndex(const QString &caption) const;
    void runProbe();
    void runRebuild(bool quick);
    void execReportQuery(const QString &sql);
    QStringList includedCaptions() const;
    void includeColumn(int column, int at, const QString &caption);
};
