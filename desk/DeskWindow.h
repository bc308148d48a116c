// The circulation desk: scan a borrower and an item (or kit), lend it or
// take it back. The lending and returning themselves are CheckOut/CheckIn.
#pragma once

#include "BorrowerPanes.h"
#include "CheckIn.h"
#include "DataModule.h"
#include "KitDialog.h"

#include <QDate>
#include <QDialog>
#include <QModelIndex>
#include <QStringList>
#include <functional>
#include <memory>

struct TCheckOutRequest;
struct TDeskItem;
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
class QRadioButton;
class QSpinBox;
class TClientDataSet;
class QTabWidget;
class QTableView;
class QTimer;
class QVBoxLayout;
class TClientDataSet;
class TDataSetModel;
class TMaintCaliBoxes;
class TWindowPlacement;
struct TMaintCaliReturn;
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
    bool ShowNotesField = false; // the check-out notes box is shown
    bool IsLoanMode = true, FIsReturnAll = false;
    double Fine = 0, PastDue = 0;
    int QtyAvail = 0;

    // Borrower and item on the desk.
    QString B_Idno, B_Barcode, B_Name, B_ExpiryDate, B_MaxItemsFieldVal, B_Type;
    QString B_Idno0; // the borrower whose lists are on show
    QDate B_Expiry;
    bool B_IsActive = false;
    QString I_Id, I_Idno, I_Barcode, I_Title, I_IsLoaned, I_ItemType, I_MaxItemsFieldVal, I_Type, I_LoanId;
    bool I_IsConsumable = false, I_IsBasket = false;
    bool I_WasReturnedOrLoaned = false; // a transaction was completed on the shown item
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
    QString I_LoanNotes; // NOTES of I_Open

    QLabel *StatusBar1, *PatronLabel, *PatronBCLabel, *Status1Label, *FinesDueLabel;
    QLabel *ItemLabel, *ItemBCLabel, *ItemStatusLabel, *CopiesLabel, *MaxQtyLabel;
    QLabel *ConsumableLabel, *ReservationsLabel, *ItemImage;
    QLineEdit *ResWaitEd;
    QPlainTextEdit *ItemMemo;
    QTableView *DBGrid1; // copies of the item
    TDataSetModel *DataSource7;
    QTabWidget *TopPg, *PageControl1, *PageControl2;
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
    QDateEdit *LoanDateDP, *DueDateDP, *ReturnDateDP; // empty at their minimum
    QLineEdit *LoanTimeEd, *DueTimeEd, *ReturnTimeEd, *LoanNotesEd, *PatronUsr1Ed, *PatronUsr2Ed;
    QSpinBox *QtyOutUpDown;
    QPushButton *BitBtn1, *BitBtn3, *BitBtn4, *BitBtn6, *ReturnBtn, *ReturnAllBtn;
    QCheckBox *AutoInOutCB;
    QTableView *DBGrid2;
    TDataSetModel *DataSource2;
    QTimer *BarcodeTimer, *Timer3;
    int BarcodeTimerTag = 0, DBGrid2Tag = 0;
    // The lower lists (DeskWindow_lists.cpp): the borrower's panes and the
    // item's reservations, and the counters of the borrower tab.
    TBorrowerPanes *PageControl3;
    QTableView *DBGrid3, *DBGrid4, *DBGrid7, *DBGrid8;
    TDataSetModel *DataSource3, *DataSource4, *DataSource10, *DataSource11;
    QCheckBox *OverdueCB;
    int OverdueCBTag = 0;
    QPushButton *PrtBtn, *Prt3Btn, *Prt4Btn, *Delete3Btn, *Delete4Btn, *BitBtn16;
    QLabel *PatronLoansLabel, *PatronOverdueLabel, *PatronReservedLabel;
    QLabel *PatronPhLabel = nullptr, *PatronTypeLabel = nullptr, *ExtraPFld1Label = nullptr;
    QLabel *PatronImage = nullptr;
    // Fines and payments (DeskWindow_fines.cpp).
    QString B_Due;
    QLabel *Label46, *Label39, *Label40, *Label42, *Label26, *PastDueLabel, *NewFineLabel, *TotDueLabel;
    QWidget *FineLabel1Panel, *FineLabelPanel;
    QPushButton *PayBtn, *Pay1Btn, *AddFineBtn, *LostFineBtn, *DamagedFineBtn;
    int LoanReport = 0;
    // Maintenance and calibration (DeskWindow_maint.cpp): the item tabs with the
    // record boxes and the copy's history, and the timer of the record dialog.
    QTabWidget *MainTS = nullptr, *CaliTS = nullptr;
    TMaintCaliBoxes *MainBoxes = nullptr, *CaliBoxes = nullptr;
    QTableView *MaintHistGrid = nullptr, *CaliHistGrid = nullptr;
    TDataSetModel *MaintHistSource = nullptr, *CaliHistSource = nullptr;
    QTimer *MaintCaliTimer = nullptr;
    TKitQtyList I_BasketQtyLst; // the kit dialog's per-member quantities
    // Receipts, quantity removal and the record editors (DeskWindow_receipt.cpp, DeskWindow_qty.cpp).
    QPushButton *PrintBtn, *PreviewBtn, *EmailBtn, *RemoveQtyBtn, *RemoveQtyBtn2;
    QPushButton *BitBtn10, *BitBtn11, *BitBtn12; // Edit Borrower, Add Borrower, Edit Item
    QPlainTextEdit *PatronMemo;
    QString memoText(const QPlainTextEdit *memo) const; // the memo's text, shown yet or not
    int I_LoanedQty = 0;

public slots:
    void FormShow();
    void BarcodeOutEdChange();
    void BarcodeTimerTimer();
    void Timer3Timer();
    void BitBtn1Click();
    void BitBtn3Click();
    void BitBtn4Click(); // "Options"
    // The notes box and the scanning mode as ShowNotesField and ScanMode say.
    void ApplyScanOptions();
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
    // Lower lists.
    void RefreshLoanHistory();
    void RefreshFines();
    void RefreshBorrowerReservations();
    void RefreshItemReservations();
    void DBGrid2CellClick(const QModelIndex &index = QModelIndex());
    void DBGrid2DblClick(const QModelIndex &index = QModelIndex());
    void OverdueCBClick();
    void Delete3BtnClick();
    void Delete4BtnClick();
    // Fines and payments.
    void PayBtnClick();
    void AddFineBtnClick();
    void LostFineBtnClick();
    void DamagedFineBtnClick();
    void RecalcFutureFines();
    void UpdateFutureFinesPanel();
    void UpdatePastDue();
    void ShowFinesPanel();
    // List prints and help.
    void PrtBtnClick();
    void Prt3BtnClick();
    void Prt4BtnClick();
    void BitBtn16Click();
    void MaintCaliTimerTimer();
    void RefreshMaintCaliHistory();
    void PrintBtnClick(QObject *Sender); // "Print Receipt" and "Preview,Print"
    void EmailBtnClick();
    void RemoveQtyBtnClick(QObject *Sender); // both Remove Qty buttons
    void BitBtn10Click();
    void BitBtn11Click();
    void BitBtn12Click();

public:
    // The operation of the shown tab in the desk's mode.
    TDeskOp currentOp() const;
    // The receipt of the desk's borrower, as the printer gets it.
    TReportDocument RvSystem1Print();
    // The loan rows a receipt is made from.
    TClientDataSet *ReceiptLoans();

    int GetLoanDays();
    bool IsFineLimitExceeded() const;
    QLineEdit *ScanBox() const;
    void SetScanText(const QString &s);
    QString LastError; // text of the last failed transaction
    // The tab caption's text before its "(" with "(count)"; a negative count only drops the old one.
    static void SetPageCount(int count, QTabWidget *tabs, int tab);
    void SetItemLoanedFlag(const QString &id, const QString &flag);
    void SaveBorrowerFine(double amount, const QString &note, bool isFine, const QString &what);
    // The item's (or shown kit's) current and future reservations into ClientDataSet3.
    void LoadCurrentReservations(const QString &id);
    // The first QtyAvail reservations of ClientDataSet3 hold a copy; the rest hold none.
    void done(int r) override; // the Auto Processing state is saved

    // Renew and reserve (DeskWindow_renew.cpp, DeskWindow_reserve.cpp). The renew
    // panel sits on the RENEW tab, the reserve panel on the RESERVE tab.
    QLineEdit *DueDateEd = nullptr, *NewDueDateEd = nullptr, *ResNotesEd = nullptr;
    QGroupBox *RenewRG = nullptr;
    QRadioButton *RenewRG0 = nullptr, *RenewRG1 = nullptr; // "Use Current Due Date", "Use Current Date"
    int RenewRGTag = 0;
    QSpinBox *RenewDaysEd = nullptr, *ResForEd = nullptr; // the renew days, the days a hold lasts
    QDateEdit *ResOnDP = nullptr;
    QPushButton *Renew1Btn = nullptr, *RenewAllBtn = nullptr;
    void RenewLoanRow(int days);
    bool SetLoanDueDate(const QString &loanId, const QString &newDueDate); // false: not written
    void ReserveItem(const QString &idno, bool &created, bool &cancelled);
    void LoadOpenReservations(const QString &idno);
    bool NotYetReservedByBorrower(const QString &idno);
    static bool IsReservedByBorrower(TClientDataSet *ds, const QString &borrower);
    // Gives holds to the first QtyAvail reservations of ds (one item's, in
    // the order RESERVEDON, ID) and takes them from later ones.
    void ActivateReservations(TClientDataSet *ds);
    int CountAvailableCopies(const QString &idno);
    // After a return: holds move up and the reservation dialog tells the desk.
    void ShowReservationsOnReturn(const QString &idno, const QString &title, bool isKit);

public slots:
    void RenewBtnClick(QObject *Sender);
    void Renew1BtnClick(QObject *Sender);
    void RenewDaysEdChange();
    void RenewRGClick();
    void ReserveBtnClick(QObject *Sender);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    // likely: the code has the borrower prefix, so the lists are read along.
    bool findBorrowerByBarcode(const QString &code, bool likely);
    TDM::TFill borrowerFill(const QString &column, const QVariant &value) const;
    bool findKitByBarcode(const QString &code);
    void loadBorrower(const QString &idno, bool showWarnings = false);
    // withState: the counts and the open loan come with the unit (one scan).
    QString itemSelect(bool withState = false) const;
    bool checkOutRules(QStringList &overrides);
    // ShowItem's steps (DeskWindow_display.cpp). A check that answers false
    // has dealt with the item (cleared it, or switched the tab).
    void showItemRow(const TDeskItem &row, const QString &kitId); // the desk's item fields and labels
    void showItemState(const TDeskItem &row, bool kit);           // copies, status, picture, details
    bool checkLoanPeriod();             // a rule's period 0: lent only on an override
    bool checkForCheckOut();            // units left; a unit out goes back first on the operator's choice
    bool checkForCheckIn();             // CHECK IN and RENEW: the holder comes to the desk
    bool checkQuantityCheckIn();        // with quantities: whose units, and how many
    bool takeBackFromHolder();          // "Check In and Out this item": the holder's loan is returned
    bool autoProcessingApplies() const; // Auto Processing may press the action button now
    // Item display pieces (DeskWindow_item.cpp).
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
    // Window pieces (DeskWindow_lookup.cpp).
    QWidget *buildLookupPage(bool items);
    void fillLookupFields();
    void setUpExtraFields();
    void applyAutoIo(); // the saved Auto Processing state on tabs 0 and 1
    void saveDeskState();
    bool nameBoxKey(QComboBox *box, QString &typed, QKeyEvent *e);
    void showCopiesOf(const QString &idno);
    // The Active Loans list follows one loan without reading it again.
    void addLoanRow(const TCheckOutRequest &r, const QString &loanId);
    void captionForTechnician();     // the borrower's captions in modes 4-7
    QGroupBox *buildBorrowerGroup(); // the borrower's tabs, picture and loan extra fields
    QGroupBox *buildItemGroup();     // the item's tabs: loan box, details, look-up, copies
    void buildDeskExtras(QVBoxLayout *buttons, QVBoxLayout *loanButtons);
    void setUpDeskExtras();   // when shown
    void UpdateDeskButtons(); // with every change of borrower, item or tab
    void FillPatronMemo();
    void ShowItemQuantities(TClientDataSet *itemSet);
    void dropLoanRow(const QString &loanId);
    // Lower lists and fines panels (DeskWindow_lists.cpp, DeskWindow_fines.cpp).
    QVBoxLayout *buildLowerPages(); // PageControl3; returns the Active Loans buttons
    void buildFinesPanels(QFormLayout *borrowerForm);
    void setUpLowerPages();  // page visibility and captions by mode
    void lowerPagesForTab(); // the reservation pages follow the RESERVE tab
    bool lowerListsShown() const;
    bool itemReservationsShown() const;
    void setMemoText(QPlainTextEdit *memo, const QString &text);
    // The borrower's lists, read in one exchange.
    void RefreshBorrowerLists();
    // The shown unit leaves the desk when this borrower holds no open loan of it.
    void CheckBorrowerHoldsItem();
    // The loan's extra fields from the borrower columns that loan.map names (CHECK OUT only).
    void FillExtraFieldsFromBorrower();
    // The lists' statements; idno: the borrower (or item), or a reference to
    // the row a read-ahead reads first.
    QString activeLoansQuery(QString sql) const; // the mode's loans only
    TDM::TFill activeLoansFill(const QVariant &idno) const;
    TDM::TFill overdueCountFill(const QVariant &idno) const;
    TDM::TFill historyFill(const QVariant &idno) const;
    TDM::TFill finesFill(const QVariant &idno) const;
    TDM::TFill borrowerReservationsFill(const QVariant &idno) const;
    TDM::TFill itemReservationsFill(const QVariant &idno) const;
    QList<TDM::TFill> borrowerListFills(const QVariant &idno) const;
    void fillFrom(const TDM::TFill &f);
    TDM::TFill availableCopiesFill(const QString &idno) const; // the count of copies on the shelf
    TDM::TFill openReservationsFill(const QString &idno, bool isKit) const;
    // A request's batch reads fills after its commit, in the same exchange.
    template <typename Request> static void readAfter(Request &r, const QList<TDM::TFill> &fills)
    {
        if (!fills.isEmpty())
            r.AddToBatch = [first = r.AddToBatch, fills](TSqlBatch &b) {
                if (first)
                    first(b);
                b.ReadsAfter << fills;
            };
    }
    void loansListChanged(); // count, buttons and counter after the Active Loans list changed
    // On CHECK IN the notes box shows the notes of the shown unit's loan, the
    // current row of the Active Loans list (after each move of the list); a
    // check-in writes the box back only when it no longer holds what was shown.
    void ShowSelectedLoanNotes();
    void showLoanNotes(const QString &notes);
    QString FLoanNotesShown;
    void fineChanged(); // balance read again and both fines panels redrawn
    void addFine(bool lost, bool damaged);
    // Maintenance and calibration (DeskWindow_maint.cpp).
    void buildMaintPages();
    void setUpMaintPages();
    void clearMaintPages();
    void maintItemShown();
    bool isMaintCaliReturn() const;
    TMaintCaliReturn maintCaliReturn(bool oneStep) const;
    QString maintStatusAfterOneStep() const;
    std::unique_ptr<TClientDataSet> FMaintHist, FCaliHist;
    // Kit dialog (DeskWindow_kit.cpp): false when the operator cancelled.
    bool OpenKitDialog(QString &chosen);
    bool FKitDialogShown = false, FKitCancelled = false;
    QFormLayout *FItemForm = nullptr, *FBorrowerForm = nullptr;
    QLabel *FCopiesCaption = nullptr;
    QGroupBox *FBorrowerGroup = nullptr;
    QHBoxLayout *FQtyRow = nullptr;
    // The loan box's date rows (date and time); the return row on CHECK IN only.
    QHBoxLayout *FLoanRow = nullptr, *FDueRow = nullptr, *FReturnRow = nullptr;
    // On CHECK IN and RENEW: the dates of the shown unit's loan (anyRow: of
    // the list's current row), and the renew box's due dates.
    void showLoanDates(bool anyRow);
    // Runs FormShow on the first show unless it has run; FormShow restores the placement.
    TWindowPlacement *Placement; // "io.wnd" of the open library
    bool FShown = false, FLinkLost = false, FCopiesStale = false;
    bool FAutoGo = false; // the borrower just shown lets Auto Processing go on
    void buildRenewReservePanels();
    void initRenewReserve();        // when the desk opens
    void clearRenewReserveFields(); // with the item display
    bool hasConstantDueDate() const;
    QDate renewBase() const;
    void refreshIfPresent(const char *refresh); // a list of the lower panel, by its slot's name
    void reservationListsChanged();
    void showReserveActionDlg(); // a reserved item about to be lent
};
