// The inventory window: items and their units on the list-window framework,
// in copy-row mode (one row per unit, key ID) or item-row mode (one row per
// item, key IDNO), with the units and loans grids of the current item, the
// Miscellaneous pane (barcode, markers, picture, actions), Quick Edit and
// Quick Add.
#pragma once

#include "ListWindow.h"

#include <QHash>
#include <QMap>
#include <functional>

class QListWidget;
class QRadioButton;
class QSpinBox;
class QSplitter;
class QTimer;
class TMyDatePicker;
class TReportDocument;

class TLibForm : public TListWindow {
    Q_OBJECT
public:
    explicit TLibForm(QWidget *parent = nullptr);
    ~TLibForm() override;

    // The window's description in either row mode.
    static TListWindowSpec LibSpec(bool copyRows);
    bool CopyRows() const;

    QCheckBox *ItemsWithCopiesCB;
    QTabWidget *PageControl1, *PageControl3;
    QWidget *TabSheet1, *TabSheet2, *TabSheet5, *TabSheet8, *AddTab;
    QTableView *DBGrid2, *DBGrid3;
    TClientDataSet *Item;   // the INVENTORY row of the current item
    TClientDataSet *Copies; // its units
    TClientDataSet *Loans;  // its loans, newest first
    TClientDataSet *Copy;   // the ITEMS row of the current unit
    TDataSetModel *CopiesModel, *LoansModel;
    QMenu *ItemsMenu;
    QAction *MenuItem1, *MenuItem2, *MenuItem8, *MenuItem9, *MenuItem11, *SetDefaultBarcode1;
    // Record commands (item and unit records, kits, quantities).
    QPushButton *AddBtn, *BitBtn4, *BitBtn5, *Qty0Btn, *AddQtyBtn, *BitBtn24;
    QPushButton *BitBtn17, *BitBtn18, *BitBtn19, *BitBtn11;
    QAction *EditCopy1, *DuplicateCopy1, *ChangeQty1, *QtyHistory1; // copies grid menu
    QPushButton *BitBtn26;                                          // Delete Displayed Items
    // Quantity tab: the unit's history and the low-quantity search.
    QWidget *QtyTS;
    QPushButton *QtyBtn, *BitBtn40, *BitBtn49;
    QSpinBox *ILowQtyUD, *CLowQtyUD;
    // Maintenance and Calibration panes: one shape, two sides.
    struct TUpkeepPane {
        QWidget *Page = nullptr;
        QLabel *TitleLbl = nullptr, *BarcodeLbl = nullptr, *SchedLabel = nullptr;
        TMyDatePicker *LastDP = nullptr, *NextDP = nullptr;
        QPushButton *SetSchedBtn = nullptr;                          // Set Schedule
        QPushButton *SetNextBtn = nullptr, *SetNextAllBtn = nullptr; // this unit, all units of the item
        QPushButton *ClearNextBtn = nullptr, *ClearNextAllBtn = nullptr;
        QPushButton *ClearShownBtn = nullptr; // every unit of every item shown
        QPushButton *HistoryBtn = nullptr;
    };
    TUpkeepPane MaintPane, CaliPane;
    // "Maint. Search" and "Cal. Search": copies by their next due date.
    struct TUpkeepSearch {
        QWidget *Page = nullptr;
        QComboBox *Choice = nullptr; // UpkeepSearchChoices()
        QSpinBox *DaysUD = nullptr;  // shown for "in Less Than" and "in More Than"
        QLabel *DaysLbl = nullptr;
        QPushButton *ClearBtn = nullptr, *SearchBtn = nullptr;
    };
    TUpkeepSearch MaintSearch, CaliSearch;
    // The unit's page counts, dates and certificate follow a series of row
    // changes once, 300 ms after the last; the first time and after a command at once.
    QTimer *CopyGridTimer;
    QWidget *CaliCertPanel;
    QLabel *Link1Img;
    QPushButton *Link1Btn;
    QString I_Link1; // the certificate link of the current unit
    // The certificate file dialog (dir given); tests put their answer here.
    std::function<QString(QWidget *parent, const QString &dir)> ChooseCertificate;
    // Miscellaneous pane
    QLineEdit *Edit1;
    QPushButton *BitBtn15, *BitBtn29;
    QCheckBox *PrintCopyCB, *MissingCB, *PrintMarkerCB;
    QLabel *TitleLbl, *BarcodeLbl, *Image1;
    QListWidget *ActionLB;
    // PRINT marker of all displayed items, field formulas
    QPushButton *BitBtn10, *BitBtn14, *FormulaBtn;
    // Quick Edit / Quick Add
    QScrollArea *ScrollBox1, *ScrollBox2;
    TDbEditGrid *AddDbEdit, *EditDbEdit;
    QPushButton *BitBtn20, *BitBtn39;
    QRadioButton *URG, *IRG, *CRG;
    QSpinBox *QtyUD;
    QLabel *IQtyLabel;
    QWidget *QtyGB;
    QStringList FieldSQLLst; // NAME=expression

    QString CopiesCaption() const;
    QString LoansCaption() const;
    QString ItemKey() const; // IDNO of the current main row
    QString CopyId() const;  // ID of the current unit, empty when none
    // The one-page item information, built from the rows of this moment.
    TReportDocument ItemInfoDocument();

public slots:
    void ItemsWithCopiesCBClick();
    void DetailRefresh();
    void LoadCopiesGrid();
    void LoadCirculationGrid();
    void CopiesAfterScroll();
    void CopyGridTimerTimer();
    void RefreshMiscPane();
    void ShowItemDetails();
    void LoadItemPicture();
    void EnableItemButtons(bool on);
    // The item's picture file: the stored path, the cover and picture folders,
    // a fetched cover or a download; empty when none can be read.
    QString ItemPicturePath();
    void PageControl1Change(int index);
    void DBGrid2CellClick();
    // Markers
    void SetPrintMarker1Click();
    void ClearPrintMarker1Click();
    void PrintCopyCBClick();
    void MissingCBClick();
    void MenuItem4Click();
    void MenuItem5Click();
    void SetIsMissing1Click();
    void ClearIsMissing1Click();
    void SetPrintMarkerAllDisplayed(bool set);
    void SetMissingAllDisplayed(bool set);
    void SetPrintCopyMarkerForAllCopies(bool set);
    void ClearPrintMarkerforAllCopiesforAllItems1Click();
    // Barcodes and actions
    void BitBtn15Click();
    void SetDefaultBarcode1Click();
    void VerifyBarcode();
    void ShowItemCountByName();
    void PrintItemInfo();
    void BitBtn29Click();
    // Quick Edit, Quick Add, field formulas
    void InitEditGrids();
    void BitBtn20Click();
    void PrintMarkerCBClick();
    void BitBtn22Click();
    void URGClick();
    void ApplyFieldAssignments();
    // Item and unit records
    void BitBtn21Click(); // Add item
    void BitBtn4Click();  // Edit item
    void BitBtn5Click();  // Delete item
    void BitBtn17Click(); // Add unit
    void BitBtn18Click(); // Edit unit
    void BitBtn19Click(); // Delete unit
    void DuplicateCopy1Click();
    void CopySelectedItem();
    void BitBtn26Click(); // Delete Displayed Items
    // Lost items, kits, quantities
    void BitBtn11Click(); // Move to the lost items
    void BitBtn24Click(); // Kits
    void ChangeItemQuantity();
    void ShowQuantityHistory();
    void BitBtn40Click(); // low-quantity search
    void LowQuantityNotice();
    // Maintenance and calibration
    void RefreshUpkeepPanes();
    void HoldUpkeepPanes(); // the date commands wait for the panes to show the unit
    void SetScheduleClick(bool calibration);
    void SetNextDateClick(bool calibration, bool allUnits, bool clear);
    void ClearNextDateShownClick(bool calibration);
    void ShowUpkeepHistory(bool calibration);
    void UpkeepChoiceClick(bool calibration);
    void UpkeepSearchClearClick(bool calibration);
    void UpkeepSearchClick(bool calibration);
    QStringList UpkeepConditions() const; // of the search tabs in force, copy rows only
    void ShowCertificateLink();
    void Link1BtnClick();
    void Link1ImgDblClick();

    // Closing keeps the units grid's layout too.
    void done(int r) override;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void saveUnitsLayout();
    void buildLibControls();
    void fillSearchFields();
    void buildSidePages(QSplitter *split);
    void ownHooks(TListWindowSpec &s);
    bool FInDetailRefresh = false;
    bool FBrowsingUnits = false; // a row change in the units grid
    bool FCopyRefreshed = false; // CopyGridTimerTimer has run once
    QString FItemFetchedFor;     // IDNO whose INVENTORY row the record view just read into Item
    QString FViewUnit;           // in item rows, the unit chosen in the units grid for the record view
    TClientDataSet *FUnitsRead;  // the units the record view read for the units grid
    QString FUnitsReadFor;       // IDNO of those units
    static QWidget *ScrolledPage(QWidget *page);
    void connectRecordCommands();
    void connectInventoryCommands();
    void fillGridRowEntries(QMenu *menu);
    void setCopyFlag(const QString &column, bool set);
    void setPageCounts(QWidget *page, int position, int count);
    void reloadPageAt(const QString &keyColumn, const QString &key, bool recount = false);
    void reloadUnitsAt(const QString &copyId); // the units grid again, on that unit
    void reloadUnitsKeepingRow();              // the units grid again, on the same row
    QList<int> shownUnitIds();                 // every unit of the items the page query shows
    void buildUpkeepPane(TUpkeepPane &p, bool calibration);
    void buildUpkeepSearch(TUpkeepSearch &t, bool calibration);
    QString itemAuthor() const;
    bool FFirstLoadDone = false;
    bool barcodeInUse(const QString &barcode, const QString &exceptId, int *count = nullptr);
    int addQuickItem(); // the new or chosen IDNO, -1 when the person aborted; throws on failure
    void loadFormulas();
    QStringList formulaStatements(const QString &where) const;
    // (table, column) of each row of the edit grids, and the texts they showed.
    QList<QPair<QString, QString>> FEditRows;
    QStringList FEditShown;
    QList<int> FEditTypes; // FieldType of each row
    TClientDataSet *FItemShape = nullptr, *FCopyShape = nullptr;
    bool FFillingPane = false, FSettingMarker = false, FInCopyScroll = false, FMovingMain = false;
    bool FPaneShown = false;
};

void RegisterLibForm();
