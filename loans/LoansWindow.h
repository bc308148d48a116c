// The loans window: loans, old loans, fines and reservations as tables, and
// the three manage modes. The list is a TListWindow described for the
// mode; the manage search tabs and the loan commands sit around it.
#pragma once

#include "BorrowerPanes.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableView;
class QTextBrowser;
class QTimer;
class QVBoxLayout;
class TClientDataSet;
class TDataSetModel;
class TListWindow;
struct TListWindowSpec;

class TLoansForm : public QDialog {
    Q_OBJECT
    Q_PROPERTY(bool IsOldLoans MEMBER IsOldLoans)
    Q_PROPERTY(bool IsFines MEMBER IsFines)
    Q_PROPERTY(bool IsReservations MEMBER IsReservations)
    Q_PROPERTY(bool IsManageLoans MEMBER IsManageLoans)
    Q_PROPERTY(bool IsManageReservations MEMBER IsManageReservations)
    Q_PROPERTY(bool IsManageFines MEMBER IsManageFines)
    Q_PROPERTY(int Tag MEMBER Tag)
public:
    explicit TLoansForm(QWidget *parent = nullptr);
    ~TLoansForm() override;

    bool IsOldLoans = false, IsFines = false, IsReservations = false, IsManageLoans = false,
         IsManageReservations = false, IsManageFines = false;
    int Tag = 0;
    QString DbName;
    bool ListOrphanRecords = false;

    TListWindow *List = nullptr; // made when the window is first shown

    // Manage Loans search
    QComboBox *ShowRG, *OverdueByCB;
    QLabel *Label4;
    QSpinBox *Edit1;
    QLineEdit *Edit3, *Edit4, *Edit5, *Edit6;
    // Manage Reservations search
    QComboBox *ResShowRG, *ResDateCB;
    QDateEdit *ResDateDP;
    QLineEdit *Edit8, *Edit9, *Edit10;
    // Manage Fines search
    QComboBox *FineShowRG, *FineDateCB;
    QDateEdit *FineDateDP;
    QLineEdit *Edit7, *Edit11;
    QPushButton *BitBtn10, *BitBtn12;
    // Notices of the manage modes
    QPushButton *EmailAllBtn, *EmailOneBtn, *PrintAllBtn, *PrintOneBtn;
    // Commands
    QPushButton *BitBtn18, *BitBtn36, *Renew1Btn, *BitBtn11, *BitBtn34, *BitBtn26, *BitBtn4, *BitBtn5,
        *ActivateBtn;
    QSpinBox *RenewDaysEd;
    QLineEdit *DueDateEd, *NewDueDateEd;
    QLabel *StatusLabel;
    // The manage search pages; the mode's page is the list's first tab.
    QTabWidget *ManageTabs;
    // Actions of the manage modes on the current row
    QComboBox *ActionsCB;
    QPushButton *BitBtn35; // Execute
    // Fine summary of Manage Fines: one row per borrower with the balance
    QCheckBox *FineSummaryCB;
    // Row details: the borrower's active loans, loan history, fines and
    // payments, reservations (DBGrid2 .. DBGrid5), then "Borrower Details"
    TBorrowerPanes *PageControl1;
    QTableView *DBGrid2, *DBGrid3, *DBGrid4, *DBGrid5;
    // "Borrower Details": the row's borrower through the borrower view templates
    QComboBox *ViewTemplate2CB;
    QTextBrowser *WebBrowser2;
    // The row details beside the record view, right of the list.
    QWidget *DetailsPanel;
    QWidget *MiscPanel, *PayPanel;
    QLabel *TitleLabel, *IBarcodeLabel, *PatronLabel, *PBarcodeLabel, *Image1;
    QLabel *Label39, *PastDueLabel, *Label40, *NewFineLabel, *Label43, *PastDue1Label;
    QTimer *GridTimer;
    TClientDataSet *PreparedLoans; // the open loans with their fines, for the summary

    // The mode's list conditions (manage modes), each qualified with its alias.
    QStringList ManageConditions() const;
    QString UsageName() const; // the mode's name in the function history
    TListWindowSpec ModeSpec() const;
    // Prepares the list for the mode; FormShow runs it.
    void Prepare();
    QString CurrentValue(const QString &column) const;
    bool FineSummary() const;
    // Amounts as the grids show them: "#,##0.00".
    static QString AmountText(double v);
    // The record editor's caption and read-only columns for a row of table.
    static QString EditCaption(const QString &table);
    static QStringList EditReadOnlyFields(const QString &table, bool useQuantity);

public slots:
    void BitBtn10Click(); // Search of the manage tabs
    void BitBtn12Click(); // Clear of the manage tabs
    void ShowRGClick();
    void RowChanged();
    void BitBtn18Click(); // Check In
    void RenewDaysEdChange();
    void Renew1BtnClick();
    void BitBtn11Click(); // Move Loan
    void BitBtn34Click(); // Move ALL Loans
    void BitBtn26Click(); // Delete Displayed Records
    void BitBtn4Click();  // Edit
    void BitBtn5Click();  // Delete
    void ActivateBtnClick();
    void BitBtn36Click(); // Modify Due Date
    // E-mail notices of the manage mode: every displayed row or the current one.
    void EmailNotices(bool all);
    // Printed notices of the manage mode, the same way.
    void PrintNotices(bool all);
    void BitBtn35Click(); // Execute the chosen action
    void AddFineBtnClick();
    void Pay1BtnClick();
    void EditBorrowerOfRow();
    // Row details
    void GridTimerTimer();
    void ShowBorrowerOfRow();
    void LoadFinesPane();
    // Fine summary
    void FineSummaryCBClick();
    void PrepareFutureFines();
    QString SumFutureFines(const QString &borrower);
    void FillFutureFines();

    // Closing the window, or the list's Close, saves the list's state.
    void done(int r) override;

protected:
    void showEvent(QShowEvent *e) override;

private:
    // The constructor's parts: the manage search tabs, the row of search and
    // notice buttons, the command row, the row details, the connections.
    void buildSearchPages();
    void buildSearchRow(QVBoxLayout *root);
    void buildCommandRow(QVBoxLayout *root);
    void buildDetails(QVBoxLayout *root);
    void connectControls();
    // The list of the three manage modes with their own columns and joins.
    void manageLoansSpec(TListWindowSpec &s) const;
    void manageReservationsSpec(TListWindowSpec &s) const;
    void fineSummarySpec(TListWindowSpec &s) const;
    void buildPanes();
    void makeList();
    // The manage modes search from their page as the list's first tab, in
    // place of the list's simple search; the row details stand under the
    // record view. Both go back to the window before the list is made anew.
    void placeInList();
    void takeFromList();
    void fillActions();
    void fillShowChoices();
    bool MaintCaliInUse() const;
    bool InMaintCali() const; // the current loan is a maintenance or calibration loan
    // The days box counts the days until the due date for this show choice.
    bool DaysAreDueIn() const;
    void locateBorrower(const QString &borrower);
    QStringList displayedValues(const QString &column) const;
    template <class Dlg> void runNotice(Dlg &dlg, bool all);
    void redisplay();
    // After a check-in: the reservation dialog, when the item is still reserved.
    void showReservationsOfReturned(const QString &itemIdno, const QString &borrower);
    QWidget *FManagePage = nullptr;
    bool FPrepared = false;
    bool FWalking = false; // a dialog walks the list: no row panes
    bool FGridTimerRan = false;
    bool FFilling = false; // the summary's future fines are being written
};
