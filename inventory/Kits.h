// Kits: named groups of units lent as a whole (KITS, and ITEMS.KIT_ID of
// each member), the kit records and kit membership, and the kits window.
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QSplitter;
class QTabWidget;
class QTableView;
class QTimer;
class TClientDataSet;
class TDataSetModel;

struct TKitFields {
    QString Name, Barcode, Notes, User1, User2, User3;
};

// The default barcode of a kit: prefix + the id in BasketBarcodeLength
// digits, made free by the "9" steps and suffixes; empty when none is free.
QString DefaultKitBarcode(int kitId);
// No other kit and no unit carries barcode b.
bool IsKitBarcodeFree(const QString &b, int kitId);

// A new kit: its key first, then its barcode (typed and free, or its own
// default). The new KIT_ID, or -1 after a message.
int AddKit(const TKitFields &f);
// Rewrites kit kitId; a typed barcode in use elsewhere is refused with a
// message, an empty one becomes the default barcode.
bool EditKit(int kitId, const TKitFields &f);
// Deletes a kit whose units are not out as that kit, after the question and
// the administrator login: members released, kit row and LOG row at once.
bool DeleteKit(int kitId);

// Closes the open loans of unit id as a check-in does (return date and
// time, "fixed return", returned quantities, loaned flag and quantity) with
// a LOG row, each in one transaction; no fine, and the kit a loan was lent
// under is left as it is.
void ForceReturnItem(int id);

enum class TKitAdd { Added, AlreadyIn, Cancelled, Missing };
// Puts unit id into kit kitId (kit quantity qty with quantities in use):
// re-reads the unit, refuses a member of this kit, asks before moving it
// from another kit and before forcing the return of a loaned unit.
// name: the item's name in the "already in this kit" message.
TKitAdd AddItemToKit(int kitId, int id, int qty, const QString &name = QString());
void RemoveItemFromKit(int id);
// The member's kit quantity, at most its total. False when refused.
bool ChangeKitQty(int id, int qty);

// "Edit Kit" / "Add Kit".
class TBasketEditForm : public QDialog {
    Q_OBJECT
public:
    explicit TBasketEditForm(QWidget *parent = nullptr);
    bool IsNewBasket = false;
    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5;
    QPlainTextEdit *Memo1;
    TKitFields Fields() const;
    void SetFields(const TKitFields &f);

protected:
    void showEvent(QShowEvent *e) override;
};

// "Change Quantity": a kit member's quantity.
class TChangeQtyForm : public QDialog {
    Q_OBJECT
public:
    explicit TChangeQtyForm(QWidget *parent = nullptr);
    QLabel *Label1, *Label2, *QtyLabel; // item name, barcode, "of N"
    QSpinBox *QtyUpDown;                // 1 to 99999
};

// "Kits Maintenance".
class TEditBasketsForm : public QDialog {
    Q_OBJECT
public:
    explicit TEditBasketsForm(QWidget *parent = nullptr);
    ~TEditBasketsForm() override;

    TClientDataSet *Kits, *KitItems, *Lookup, *Found; // kits, members, look-up, barcode search
    TDataSetModel *KitsModel, *KitItemsModel, *LookupModel;
    QTableView *DBGrid1, *DBGrid2, *DBGrid3;
    QTabWidget *PageControl1, *PageControl3;
    QLabel *RecNoLabel, *Label4, *Label10, *QtyLabel, *StatusLabel;
    QComboBox *FindCB, *FieldFindCB;           // kits search
    QComboBox *ReportCB, *LabelsCB;            // hand-offs, category KITS
    QComboBox *ItemFieldFindCB;                // look-up search field
    QLineEdit *ItemFindCB;                     // look-up search text
    QPushButton *BitBtn7, *BitBtn13;           // kits Search, Clear
    QPushButton *BitBtn24, *BitBtn25;          // previous, next kit
    QPushButton *BitBtn21, *BitBtn4, *BitBtn5; // Add, Edit, Delete Kit
    QPushButton *BitBtn2, *BitBtn3, *BitBtn9;  // Add Item to Kit, Delete Item From Kit, Change Qty
    QPushButton *BitBtn6, *BitBtn8;            // look-up Search, Select
    QPushButton *BitBtn12;                     // Web Help
    QLineEdit *Edit1;                          // unit barcode
    QCheckBox *AutoAddCB;                      // "Auto Adding"
    QWidget *QtyPanel;
    QSpinBox *QtyUpDown;
    QTimer *Timer1;        // the barcode search, restarted by each change of the box
    QTimer *Timer2;        // the first layout, once the window has its size
    QWidget *DBNavigator1; // First, Previous Page, Next Page, Last of the kits grid
    QSplitter *Splitter1;

    // The unit picked for adding.
    QString ItemId, ItemIsLoaned, ItemType;
    int ItemTotalQty = 0, ItemLoanedQty = 0;

    int CurrentKitId() const;
    int CurrentItemId() const;
    void ClearSelection();

    // Kit dialog answers are read through TBasketEditForm; tests script it.
public slots:
    void FormShow();
    void LoadKits();
    void UpdateKitCounter();
    void ShowKitItems();
    void BitBtn13Click(); // Clear of the kits search
    void BitBtn21Click(); // Add Kit
    void BitBtn4Click();  // Edit Kit
    void BitBtn5Click();  // Delete Kit
    void Edit1Change();
    void Timer1Timer();  // barcode look-up
    void BitBtn6Click(); // look-up Search
    void BitBtn8Click(); // Select (and a double click in the look-up grid)
    void BitBtn2Click(); // Add Item to Kit
    void BitBtn3Click(); // Delete Item From Kit
    void BitBtn9Click(); // Change Qty
    void LoadKitReportNames();
    void ReportCBClick();
    void LabelsCBClick();
    void NavigatorClick(int button); // 0 first, 1 a page up, 2 a page down, 3 last
    void Timer2Timer();
    void FormClose(); // placement and the kits grid's layout
    void done(int r) override;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    bool FShown = false, FClosed = false;
    bool FSelecting = false; // "Select" writes the barcode box
    // The constructor's parts: the "Add Items To Kit" tab and the connections.
    QWidget *buildAddTab(bool qty);
    void connectControls();
    void locateKit(int kitId);
    void showSelection(TClientDataSet *row, bool fromLookup);
    void handOff(bool isLabel);
};
