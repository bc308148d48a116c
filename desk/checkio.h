// The circulation desk: scan a borrower and an item (or kit), lend it or
// take it back. The lending and returning themselves are CheckOut/CheckIn.
#pragma once

#include "CheckIn.h"

#include <QDate>
#include <QDialog>
#include <QStringList>
#include <functional>

struct TCheckOutRequest;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QHBoxLayout;
class QGroupBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableView;
class QTimer;
class QVBoxLayout;
class TClientDataSet;
class TDataSetModel;
struct TReportDocument;

enum TDeskOp { opCheckOut, opCheckIn, opRenew, opReserve, opMaintOut, opMaintIn, opCaliOut, opCaliIn };

class TCheckIOForm : public QDialog {
    Q_OBJECT
    Q_PROPERTY(int InitOp MEMBER InitOp)
    Q_PROPERTY(bool IsInOut MEMBER IsInOut)
    Q_PROPERTY(bool IsSimpleMode MEMBER IsSimpleMode)
    Q_PROPERTY(int IOAllow MEMBER IOAllow)
    Q_PROPERTY(bool HideTransactionTables MEMBER HideTransactionTables)
public:
    explicit TCheckIOForm(QWidget *parent = nullptr);
    ~TCheckIOForm() override;

    int InitOp = 0;
    bool IsInOut = false, IsSimpleMode = false, HideTransactionTables = false;
    int IOAllow = 0;
    int ScanMode = 0;
    bool IsLoanMode = true, FIsReturnAll = false;
    double Fine = 0, PastDue = 0;
    int QtyAvail = 0;

    // Borrower and item on the desk.
    QString B_Idno, B_Barcode, B_Name, B_ExpiryDate, B_MaxItemsFieldVal, B_Type;
    QDate B_Expiry;
    bool B_IsActive = false;
    QString I_Id, I_Idno, I_Barcode, I_Title, I_IsLoaned, I_ItemType, I_MaxItemsFieldVal, I_Type, I_LoanId;
    bool I_IsConsumable = false, I_IsBasket = false;
    QString I_BasketId, I_BasketName, I_BasketBarcode, I_IsBasketLoaned, I_BasketQuery;
    int I_MaxQty = 0, I_MaxInQty = 0, I_TotalQty = 0;
    // Maintenance and calibration state of the copy.
    QString I_MainCali, I_Failed;
    QDate I_MainNext, I_CaliNext;
    int NoReserved = 0;
    // Read with the unit in one query: copies of the item (all, not lent),
    // active reservations, minutes added to the due time, the open loan.
    int I_Copies = 0, I_Avail = 0, I_Reserved = 0, I_DueMinutes = 0;
    QString I_Holder;
    TKnownLoan I_Open;

    QLabel *StatusBar1, *PatronLabel, *PatronBCLabel, *Status1Label, *FinesDueLabel;
    QLabel *ItemLabel, *ItemBCLabel, *ItemStatusLabel, *CopiesLabel, *MaxQtyLabel;
    QLabel *ConsumableLabel, *ReservationsLabel, *ItemImage;
    QLineEdit *ResWaitEd;
    QPlainTextEdit *ItemMemo;
    QTableView *DBGrid1; // copies of the item
    TDataSetModel *DataSource7;
    QTabWidget *TopPg, *PageControl1, *PageControl2, *PageControl3;
    // Type-ahead name boxes (items, borrowers); shown with the name look-up option.
    QComboBox *ComboBox1, *ComboBox2;
    QString FCombo1Text, FCombo2Text;
    // Lookup tabs: field list, search text with its history, Search, Select, results.
    QComboBox *ItemFieldFindCB, *ItemFindCB, *PatronFieldFindCB, *PatronFindCB;
    QPushButton *BitBtn2, *BitBtn8, *BitBtn5, *BitBtn7;
    QTableView *DBGrid5, *DBGrid6;
    TDataSetModel *DataSource5, *DataSource6;
    // Loan extra fields; a drop-down box takes an edit box's place when its
    // choice file exists (PatronUsr1Ed is then the box's own edit line).
    QGroupBox *GroupBox4;
    QLabel *Extra1Lbl, *Extra2Lbl;
    QComboBox *PatronUsr1CB = nullptr, *PatronUsr2CB = nullptr;
    QLineEdit *BarcodeOutEd, *BarcodeInEd, *BarcodeRenewEd, *BarcodeResEd;
    QDateEdit *LoanDateDP, *DueDateDP;
    QLineEdit *LoanTimeEd, *DueTimeEd, *LoanNotesEd, *PatronUsr1Ed, *PatronUsr2Ed;
    QSpinBox *QtyOutUpDown;
    QPushButton *BitBtn1, *BitBtn3, *BitBtn4, *BitBtn6, *ReturnBtn, *ReturnAllBtn;
    QCheckBox *AutoInOutCB;
    QTableView *DBGrid2;
    TDataSetModel *DataSource2;
    QTimer *BarcodeTimer, *Timer3;
    int BarcodeTimerTag = 0, DBGrid2Tag = 0;
    // Receipts, quantity removal and the record editors (checkio_receipt.cpp, checkio_qty.cpp).
    QPushButton *PrintBtn, *PreviewBtn, *EmailBtn, *RemoveQtyBtn, *RemoveQtyBtn2;
    QPushButton *BitBtn10, *BitBtn11, *BitBtn12; // Edit Borrower, Add Borrower, Edit Item
    QPlainTextEdit *PatronMemo;
    int I_LoanedQty = 0;

public slots:
    void FormShow();
    void BarcodeOutEdChange();
    void BarcodeTimerTimer();
    void Timer3Timer();
    void BitBtn1Click();
    void BitBtn3Click();
    void ReturnBtnClick(QObject *Sender);
    void TopPgChange();
    void SetDeskMode();
    void ClearItemDisplay();
    void ClearBorrowerDisplay();
    void ShowItem();
    void ShowBorrower(bool showWarnings);
    void RefreshActiveLoans();
    void SetCheckOutDates();
    void DBGrid1DblClick();
    void BitBtn2Click(); // item search
    void BitBtn5Click(); // borrower search
    void DBGrid5DblClick();
    void DBGrid6DblClick();
    void ComboBox1Change();
    void ComboBox2Change();
    void FillItemNameList();
    void FillBorrowerNameList();
    void PrintBtnClick(QObject *Sender); // "Print Receipt" and "Preview,Print"
    void EmailBtnClick();
    void RemoveQtyBtnClick(QObject *Sender); // both Remove Qty buttons
    void BitBtn10Click();
    void BitBtn11Click();
    void BitBtn12Click();

public:
    // The receipt of the desk's borrower, as the printer gets it.
    TReportDocument RvSystem1Print();
    // The loan rows a receipt is made from.
    TClientDataSet *ReceiptLoans();

    int GetLoanDays();
    bool IsFineLimitExceeded() const;
    QLineEdit *ScanBox() const;
    void SetScanText(const QString &s);
    QString LastError;         // text of the last failed transaction
    void done(int r) override; // the placement and Auto Processing state are saved

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    bool findBorrowerByBarcode(const QString &code);
    bool findKitByBarcode(const QString &code);
    void loadBorrower(const QString &idno, bool showWarnings = false);
    // withState: the counts and the open loan come with the unit (one scan).
    QString itemSelect(bool withState = false) const;
    bool checkOutRules(QStringList &overrides);
    // Item display pieces (checkio_item.cpp).
    int LoadActiveReservations(int number, bool isKit);
    void CheckItemReservations();
    void CheckKitMembersOnLoan();
    void ShowItemCopies();
    void ShowItemPicture(const QString &reference);
    void FillItemDetailsMemo(const QStringList &lines);
    void ShowLoanExtraFields();
    bool askKitQuestion(const QString &kitLoan);
    bool checkMaintCal();
    int itemColumns() const; // leading ITEMS columns of the item row
    void doCheckOut(const QStringList &overrides);
    void doCheckIn();
    // Runs one operator step; a lost link or a refused transaction is
    // reported (the lost link once until a step goes through again).
    void guarded(const std::function<void()> &step);
    void scanCode();
    void processItem();
    void returnFromList(QObject *Sender);
    void loadCopiesIfShown();
    // Window pieces (checkio_lookup.cpp).
    QWidget *buildLookupPage(bool items);
    void fillLookupFields();
    void setUpExtraFields();
    void applyAutoIo(); // the saved Auto Processing state on tabs 0 and 1
    void saveDeskState();
    bool nameBoxKey(QComboBox *box, QString &typed, QKeyEvent *e);
    void showCopiesOf(const QString &idno);
    // The Active Loans list follows one loan without reading it again.
    void addLoanRow(const TCheckOutRequest &r, const QString &loanId);
    void buildDeskExtras(QVBoxLayout *buttons, QVBoxLayout *loanButtons);
    void setUpDeskExtras();   // when shown
    void UpdateDeskButtons(); // with every change of borrower, item or tab
    void FillPatronMemo();
    void ShowItemQuantities(TClientDataSet *itemSet);
    void dropLoanRow(const QString &loanId);
    QFormLayout *FItemForm = nullptr;
    QHBoxLayout *FQtyRow = nullptr;
    bool FShown = false, FLinkLost = false, FCopiesStale = false;
};
