// TLabelForm, the label window: designs a label layout over the rows a
// caller hands it, keeps it as a shared "<name>.lab" template, previews
// page 1 in the quick pane, previews every sheet and prints.
#pragma once

#include "LabelRec.h"
#include "LabelRun.h"

#include <QDialog>
#include <QTimer>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TClientDataSet;
class TPreviewPane;
class TRadioGroup;

class TLabelForm : public QDialog {
    Q_OBJECT
    Q_PROPERTY(QString LabelCategory MEMBER LabelCategory)
    Q_PROPERTY(QString TempLabelFile MEMBER TempLabelFile)
    Q_PROPERTY(QString SQLQuery0 MEMBER SQLQuery0)
    Q_PROPERTY(QString KeyField MEMBER KeyField)
    Q_PROPERTY(QString KeyValue MEMBER KeyValue)
    Q_PROPERTY(QString SortField MEMBER SortField)
    Q_PROPERTY(bool IsSortAsc MEMBER IsSortAsc)
    Q_PROPERTY(QString SortField1Value MEMBER SortField1Value)
    Q_PROPERTY(bool IsFromMainWindow MEMBER IsFromMainWindow)
    Q_PROPERTY(bool ShowTempTab MEMBER ShowTempTab)
    Q_PROPERTY(bool HidePrintMarkers MEMBER HidePrintMarkers)
    Q_PROPERTY(bool ShowBarcodeScopeTab MEMBER ShowBarcodeScopeTab)
    Q_PROPERTY(bool ForceTemplateSave MEMBER ForceTemplateSave)
public:
    explicit TLabelForm(QWidget *owner = nullptr);
    ~TLabelForm() override;

    QString LabelCategory, TempLabelFile, SQLQuery0, KeyField, KeyValue, SortField, SortField1Value;
    bool IsSortAsc = true, IsFromMainWindow = false, ShowTempTab = true, HidePrintMarkers = false,
         ShowBarcodeScopeTab = false, ForceTemplateSave = true;

    Q_INVOKABLE void SetClientDataSet(TClientDataSet *cd);

    QTabWidget *PageControl1;
    QWidget *MainTS, *DatabaseTS, *FieldsTS, *PageTS, *LabelTypeTS, *BodyTS, *HFTS, *LogoTS, *BarcodeTS;
    // Main
    QLineEdit *RepCatEd;
    QComboBox *TemplateCB;
    QLabel *LabDescLabel;
    TRadioGroup *PrintFromRG, *RecordScopeRG;
    QCheckBox *PrintCB, *PrintCopyCB;
    QSpinBox *CopiesEd, *FromLabelEd, *RecPerLabelEd;
    QGroupBox *BarcodeScopeGB;
    // Database
    QComboBox *CustViewsCB;
    QPushButton *BitBtn10;
    QPlainTextEdit *SQLQueryMemo;
    // Fields
    QListWidget *ListBox1, *ListBox2;
    QPushButton *IncludeBtn, *InLineBtn, *IncAllBtn, *ExcludeBtn, *ExAllBtn, *MoveUpBtn, *MoveDownBtn;
    QGroupBox *GroupBox20;
    QCheckBox *BoldCB, *ItalicCB, *UnderlineCB, *SpaceCB, *SkipCB, *NoWrapCB;
    TRadioGroup *JustRG;
    QLineEdit *PicWEd;
    QComboBox *SortByCB;
    // Page
    QLineEdit *PgWidthEd, *PgHeightEd;
    TRadioGroup *SizeRG, *OrientationRG, *RadioGroup2;
    QLabel *Image1, *Image2, *Image3, *Image4; // portrait, landscape; Letter and A4, Legal
    // Label Type
    TRadioGroup *LabelType, *LabelShape;
    QComboBox *AveryType;
    QLineEdit *NumAcross, *NumDown, *WidthEd, *HeightEd, *SpaceW, *SpaceH, *SpaceL, *SpaceT;
    // Body
    QLineEdit *LabelLM, *LabelTM, *FontEd, *StyleEd, *SizeEd;
    QPushButton *FontBtn;
    // Header/Footer
    QPlainTextEdit *HFText;
    QMenu *HeaderMenu;
    QLineEdit *HFLeft, *HFTop, *HFFontEd, *HFStyleEd, *HFSizeEd;
    QPushButton *BitBtn7;
    // Logo
    QLineEdit *LogoFEd, *LogoLEd, *LogoTEd;
    QPushButton *Button1;
    // Barcode
    QComboBox *BarCodeFieldCB, *BarCodeTypeCB, *FontNameCB, *BarCodeWidthCB, *RotationCB;
    QCheckBox *ReadableCB;
    QLineEdit *FontScaleEd, *HeightScaleEd;
    // Right-hand panel
    QPushButton *BitBtn9, *BitBtn3, *DesignBtn, *CancelBtn, *SaveBtn, *PreviewBtn, *QPreviewBtn, *BitBtn1,
        *BitBtn2, *SelectBtn, *PrintBtn;
    QCheckBox *SaveViewCB, *AutoUpdateCB;
    TPreviewPane *PreviewPane;
    QTimer *Timer1;

    std::unique_ptr<TLabelRec> LabelRec;
    QStringList FieldLst;
    QList<QChar> FieldKinds;
    QString SQLQuery, PictureWidthStr = QStringLiteral("2.0");
    bool UseSQLQuery = false;
    int FontStyle = 0, HFFontStyle = 0;
    QColor BodyFontColor = Qt::black, HFFontColor = Qt::black;
    double FPageWidth = 8.5, FPageHeight = 11;
    int FirstRecord = 1, LastRecord = 100;
    int Busy = 0; // the window's busy counter

    // The last run and the statement it ran; test hooks for the outputs.
    TReportDocument LastDocument;
    QString LastQuery;
    std::function<void(const TReportDocument &)> OnPreview, OnPrint;

    bool UsesPrintMarkers() const;
    bool IsPictureField(int i) const;
    bool IsMemoField(int i) const;
    bool IsNumericField(int i) const;
    QString LabelFile(const QString &name) const;

    void FillTemplateList();
    void LoadTemplate();
    void ResetLabel();
    void RefreshFieldLists();
    void BuildFieldList();
    void LabelRecToControls();
    void ControlsToLabelRec();
    void ConvertToInches(bool labelOnly);
    void ConvertToCentimetres(bool labelOnly);
    void ApplyLabelType();
    void LoadStockLabel();
    // The run's settings from the controls (lengths in inches).
    TLabelSettings CaptureLabelSettings(bool quick) const;
    // Query, rows and layout; false with the message shown when the sheet
    // cannot print or the query fails.
    bool BuildLabels(bool quick, TReportDocument *doc, bool outlines = true);
    void QuickPreviewLabels();
    void RunLabelsTo(bool toPrinter);

public slots:
    void FormShow();
    void TemplateCBClick();
    void DesignBtnClick();
    void CancelBtnClick();
    void SaveBtnClick();
    void BitBtn9Click();
    void BitBtn10Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void SelectBtnClick();
    void CustViewsCBClick();
    void BitBtn6Click();
    void ListBox2Click();
    void IncludeBtnClick();
    void InLineBtnClick();
    void IncAllBtnClick();
    void ExcludeBtnClick();
    void ExAllBtnClick();
    void MoveUpBtnClick();
    void MoveDownBtnClick();
    void ApplyFieldAttributes();
    void UpdateFieldButtons();
    void SizeRGClick();
    void OrientationRGClick();
    void RadioGroup2Click();
    void LabelTypeClick();
    void AveryTypeChange();
    void FontBtnClick();
    void BitBtn7Click();
    void HeaderMenuPopup();
    void InsertFieldMarker(const QString &field);
    void Button1Click();
    void PageControl1Change();
    void PgWidthEdChange(const QString &text);
    void PicWEdChange();
    void QPreviewBtnClick();
    void PreviewBtnClick();
    void PrintBtnClick();
    void Restart();
    void Timer1Timer();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    TClientDataSet *FClientDataSet, *FClientDataSet0 = nullptr;
    bool FShown = false, FIsLoading = false, FQuietPreview = false;
    QList<QLineEdit *> lengthBoxes() const;
    void showIncludedFields();
    void fillBarcodeFields();
    void setDesignMode(bool design);
    void runProbe();
    void execLabelQuery(const QString &sql);
    void runRebuild(bool quick);
    void swapGeometry();
    void showPageSize();
    int fieldIndex(const QString &entry) const;
    QStringList logoFolders() const;
    void chooseFont(QLineEdit *name, QLineEdit *style, QLineEdit *size, int &styleBits, QColor &color);
    void moveGroup(int from, int count, int to);
};

QString ShowFontStyle(int style);
