// The item editor: one row of an item table (an item with one of its
// units, a unit alone, a staged or lost item) or of the loan tables, edited
// on data-driven pages, and written back by the editor itself.
#pragma once

#include "EntryForm.h"
#include "ItemKeys.h"
#include "RecordEditors.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QGroupBox;
class QSpinBox;
class QStatusBar;
class QTabWidget;
class QTimer;
class QWidget;
class TClientDataSet;
class TDropDownListClass;
class TSqlBatch;

// The opener's fields and what is read back are TItemEditorFields.
class TEditNewLibForm : public QDialog, public TItemEditorFields {
    Q_OBJECT
public:
    explicit TEditNewLibForm(QWidget *owner = nullptr);
    ~TEditNewLibForm() override;

    // Save state.
    int AddAction = -1;
    int ErrorCnt = 0;
    QString ItemType = QStringLiteral("U");
    bool WasError = false;

    void AddDivider(int position, const QString &title);

    // The pages and the controls (EditLst).
    TEntryFormPages *Pages() const { return FPages.get(); }
    QStringList DataFields() const { return FPages->DataFields(); }
    QStringList CopyDataFields() const { return FPages->CopyDataFields(); }
    QWidget *BarcodeEd = nullptr, *TitleEd = nullptr, *Link1Ed = nullptr, *Link2Ed = nullptr;
    int BarcodePg = 0;
    QString Barcode0, Title0, PictureName;
    bool UseQty = false;
    // The text box, list box or memo "Select File" writes into.
    QPointer<QWidget> LastFocusedEdit;
    // The file dialogs (tests choose the file here).
    std::function<QString(QWidget *parent, const QString &dir, const QString &filter)> ChooseFile;

    // Fixed controls.
    QPushButton *BitBtn1, *BitBtn2, *NextBtn, *PrevBtn;
    QCheckBox *CheckBox1;
    QTabWidget *PageControl2;
    QWidget *TabSheet3, *TabSheet4;
    QPushButton *BitBtn13, *BitBtn8, *Link1aBtn, *Link2aBtn;
    QLabel *Label2, *Label7;
    QCheckBox *PrintCB, *PrintCopyCB;
    QLabel *Label3, *Label1a, *Label8;
    QSpinBox *UpDown1; // number of new units
    QPushButton *BitBtn8a, *BitBtn13a, *Link1Btn, *Link2Btn;
    QCheckBox *PrintCopy1CB;
    QTabWidget *PageControl1;
    QWidget *PicturePanel, *QtyPanel, *ImagePanel;
    QGroupBox *ItemTypeRG;
    QRadioButton *ItemTypeU, *ItemTypeI, *ItemTypeC;
    QLabel *IQtyLabel;
    QSpinBox *UpDown3; // total quantity
    QPushButton *BitBtn6, *BitBtn7;
    QLabel *Image1;
    QPushButton *BitBtn4, *BitBtn3, *BitBtn5, *BitBtn12;
    QStatusBar *StatusBar2;
    QTimer *Timer1;

    // The save.
    bool SaveItemRecord();
    bool CheckItemTitle();
    bool CheckBarcodeUnique();
    void LogSavedRecord();

public Q_SLOTS:
    void FormShow();
    void FormResize();
    void Timer1Timer();
    void ItemTypeRGClick();
    void FormActivate();
    void BitBtn6Click(); // Add / Remove Qty
    void BitBtn7Click(); // Display Qty History
    void BitBtn5Click(); // Select File
    void BitBtn5MouseEnter();
    void Link1BtnClick(); // Select File (LINK1)
    void Link2BtnClick(); // Select File (LINK2)
    void BitBtn1Click();  // Save && Close
    void NextBtnClick(QObject *sender = nullptr);
    void PrevBtnClick();
    void BitBtn4Click();  // Select Picture
    void BitBtn3Click();  // Clear Picture
    void BitBtn13Click(); // Verify Barcode
    void BitBtn8Click();  // Set Default Barcode
    void BitBtn12Click(); // Web Help

protected:
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

public:
    // Every closing, with any button, notes the internet access day.
    void done(int r) override;

private:
    void buildMaintenanceTabs();
    void buildPicturePanel();
    void connectControls();
    QString barcodeText() const;
    void setBarcodeText(const QString &s);
    QString titleText() const;
    bool writeControls(TEntrySection section, TClientDataSet *ds);
    void writeMarkers(TClientDataSet *ds, bool unitTable);
    bool addItem();
    bool addUnitRows(int count, const QString &idno, bool withQtyHistory);
    bool editRecord();
    void applyRowFormulas(TClientDataSet *ds);
    void loadItemPicture();
    QString coverImageFor(const QString &isbn) const;
    void selectLinkFile(QWidget *linkEd);
    TClientDataSet *quantityRow() const;
    void noteInternetAccess();
    void loadQuantityPanel();
    bool barcodeFree(const QString &code) const;
    QString pictureForSave(TClientDataSet *ds) const;
    void failedSave();

    std::unique_ptr<TEntryFormPages> FPages;
    std::unique_ptr<TEntryFormLayout> FLayout;
    QList<QPair<int, QString>> FDividers;
    bool FShown = false;
    QPointer<QWidget> FLastFocus; // the editor's last focused control but "Select File"
};
