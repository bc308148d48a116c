// TLabelForm, the label window: designs a label layout over the rows a
// caller hands it, keeps it as a shared "<name>.lab" template, previews
// page 1 in the quick pane, previews every sheet and prints.
#pragma once

#include "CatalogueDesigner.h"
#include "LabelRec.h"
#include "LabelRun.h"

#include <memory>

class QGroupBox;
class QMenu;
class QSpinBox;
class TRadioGroup;

// The length boxes hold text in whichever unit RadioGroup2 shows, so they are only comparable with
// each other while that unit stays put. CaptureLabelSettings is the point where they become inches
// for the label run.
class TLabelForm : public TCatalogueDesignForm {
    Q_OBJECT
    Q_PROPERTY(QString LabelCategory MEMBER LabelCategory)
    Q_PROPERTY(QString TempLabelFile MEMBER TempLabelFile)
    Q_PROPERTY(bool ShowTempTab MEMBER ShowTempTab)
    Q_PROPERTY(bool ShowBarcodeScopeTab MEMBER ShowBarcodeScopeTab)
    Q_PROPERTY(bool ForceTemplateSave MEMBER ForceTemplateSave)
public:
    explicit TLabelForm(QWidget *owner = nullptr);

    QString LabelCategory, TempLabelFile;
    bool ShowTempTab = true, ShowBarcodeScopeTab = false, ForceTemplateSave = true;

    QWidget *PageTS, *LabelTypeTS, *BodyTS, *HFTS, *LogoTS, *BarcodeTS;
    // Main
    QLabel *LabDescLabel;
    TRadioGroup *PrintFromRG, *RecordScopeRG;
    QSpinBox *CopiesEd, *FromLabelEd, *RecPerLabelEd;
    QGroupBox *BarcodeScopeGB;
    // Fields
    QListWidget *ListBox2;
    QGroupBox *GroupBox20;
    QCheckBox *BoldCB, *ItalicCB, *UnderlineCB, *SpaceCB, *SkipCB, *NoWrapCB;
    TRadioGroup *JustRG;
    QLineEdit *PicWEd;
    // Page
    QLineEdit *PgWidthEd, *PgHeightEd;
    // SizeRG runs 0 Letter, 1 Legal, 2 A4, 3 free entry; OrientationRG is 0 portrait, 1 landscape;
    // RadioGroup2 is 1 for centimetres. The handlers compare these indexes directly, so reordering
    // the captions changes what they do.
    TRadioGroup *SizeRG, *OrientationRG, *RadioGroup2;
    QLabel *Image1, *Image2, *Image3, *Image4; // portrait, landscape; Letter and A4, Legal
    // Label Type
    TRadioGroup *LabelType, *LabelShape;
    QComboBox *AveryType;
    // NumAcross and NumDown are counts and are left out of unit conversion. SpaceW and SpaceH take
    // the pitch, the distance from the start of one label to the start of the next, not the gap
    // between them; SpaceL and SpaceT take the sheet's left and top margins.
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
    QPushButton *BitBtn9, *BitBtn3, *SelectBtn;

    // Owned by the form and released with it.
    std::unique_ptr<TLabelRec> LabelRec;
    // Follows the unit in use: convertLengths copies the converted PicWEd text here when it
    // converts the whole form.
    QString PictureWidthStr = QStringLiteral("2.0");
    int FontStyle = 0, HFFontStyle = 0;
    QColor BodyFontColor = Qt::black, HFFontColor = Qt::black;
    // Held in the current unit, not always in inches: A4 is 21 by 29.7 here while centimetres are
    // chosen. The starting figures are Letter in inches.
    double FPageWidth = 8.5, FPageHeight = 11;

    // Test hook for printing: receives the document instead of the printer.
    std::function<void(const TReportDocument &)> OnPrint;

    QString LabelFile(const QString &name) const;

    void FillTemplateList();
    void LoadTemplate();
    void ResetLabel();
    void RefreshFieldLists();
    void BuildFieldList();
    void LabelRecToControls();
    void ControlsToLabelRec();
    // Both conversions assume the boxes are still in the other unit; nothing checks it, so a
    // second call in a row scales the figures again. With labelOnly set, only the six label
    // lengths change.
    void ConvertToInches(bool labelOnly);
    void ConvertToCentimetres(bool labelOnly);
    // Locks or frees the geometry boxes to suit the label type and, for a stock type, ends by
    // loading its figures.
    void ApplyLabelType();
    // Overwrites the label geometry, shape and orientation with the stock table's figures; does
    // nothing for a custom label or an empty stock list.
    void LoadStockLabel();
    // The run's settings from the controls (lengths in inches).
    TLabelSettings CaptureLabelSettings(bool quick) const;
    // Query, rows and layout; false with the message shown when the sheet
    // cannot print or the query fails.
    bool BuildLabels(bool quick, TReportDocument *doc, bool outlines = true);
    void QuickPreviewLabels();
    void RunLabelsTo(bool toPrinter);

public slots:
    void FormShow() override;
    void ListBox2Click() override;
    void TemplateCBClick();
    void SaveBtnClick();
    void BitBtn9Click();
    void BitBtn10Click();
    void BitBtn3Click();
    void CustViewsCBClick();
    void BitBtn6Click();
    void ApplyFieldAttributes();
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

protected:
    QString category() const override { return LabelCategory; }
    // Lets the base class ask for a preview without knowing about labels.
    void quickPreview() override { QuickPreviewLabels(); }
    void showIncluded(int row) override;
    int includedRow() const override;

private:
    bool FQuietPreview = false;
    void createMainTab();
    void createDatabaseTab();
    void createFieldsTab();
    void createPageTab();
    void createLabelTypeTab();
    void createBodyTab();
    void createHeaderFooterTab();
    void createLogoTab();
    void createBarcodeTab();
    void createSidePanel();
    QList<QLineEdit *> lengthBoxes() const;
    void fillBarcodeFields();
    void runRebuild(bool quick);
    // Its own inverse: a second call restores the boxes.
    void swapGeometry();
    void convertLengths(bool toCentimetres, bool labelOnly);
    void showPageSize();
    QStringList logoFolders() const;
    // Style bits and colour are passed by reference, so the same routine can serve the body font
    // and the header/footer font, each with its own members.
    void chooseFont(QLineEdit *name, QLineEdit *style, QLineEdit *size, int &styleBits, QColor &color);
};

QString ShowFontStyle(int style);
