// The three borrower lists (current, new, former) as one list window each:
// TListWindow with the borrower spec of its table and the borrower commands
// around it. What differs between the three is the kind.
#pragma once

#include "BorrowerPanes.h"
#include "ListWindow.h"
#include "ReportDocument.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QRadioButton;
class QTabWidget;
class QTableView;
class TDataSetModel;

enum class TBorrowerKind { Current, New, Old };

TListWindowSpec BorrowerListSpec(TBorrowerKind kind);

// The information page of one borrower of the kind's table: the record's
// main columns and address, for current borrowers also the loan count and
// the open loans. An empty page when the key finds no row.
TReportDocument BorrowerInfoDocument(TBorrowerKind kind, const QString &key);

class TBorrowerListForm : public TListWindow {
    Q_OBJECT
public:
    TBorrowerListForm(TBorrowerKind kind, QWidget *parent = nullptr);

    const TBorrowerKind Kind;
    QString Table() const;
    QString KeyColumn() const { return Spec.KeyColumn; }
    QString CurrentKey() const;       // of the current grid row, empty without one
    QStringList SelectedKeys() const; // the selected grid rows, else the current one
    QStringList PageKeys() const;     // every row of the page
    bool ErrWasDisplayed = false;
    bool Declined = false; // the last move was refused by the user's "No"
    int Tag = 0;

    // Edit bar and top tabs
    QPushButton *BitBtn23 = nullptr, *BitBtn4 = nullptr, *BitBtn5 = nullptr; // Add, Edit, Delete
    QPushButton *BitBtn26 = nullptr;                                         // Delete displayed
    QPushButton *PrintSetBtn = nullptr, *PrintClearBtn = nullptr;
    QPushButton *SuspSetBtn = nullptr, *SuspClearBtn = nullptr;
    QPushButton *BitBtn15 = nullptr, *BitBtn17 = nullptr; // Email All, Email One
    QPushButton *ImportBtn = nullptr;                     // new borrowers from a text file
    QRadioButton *MoveSelRB = nullptr, *MoveAllRB = nullptr;
    QPushButton *MoveBtn = nullptr;
    QWidget *MoveTab = nullptr, *AddTab = nullptr;
    // Right pane
    QLabel *NameLabel, *BarcodeLabel, *PictureImg;
    QCheckBox *PrintMarkerCB, *SuspendedCB = nullptr;
    QListWidget *ActionLB;
    QPushButton *BitBtn29; // Execute
    QLineEdit *Edit1;      // Create/Modify Barcode:
    QPushButton *SaveBarcodeBtn;
    QGroupBox *FinesPanel = nullptr;
    QLabel *PastDueLabel = nullptr, *PastDueAmount = nullptr, *FutureLabel = nullptr, *FutureAmount = nullptr;
    // Detail pages
    TBorrowerPanes *PageControl1 = nullptr;
    QTableView *DBGrid2 = nullptr, *DBGrid3 = nullptr, *DBGrid4 = nullptr, *DBGrid5 = nullptr;
    QLabel *FinesPageLabel = nullptr, *FinesPageAmount = nullptr;
    // Quick panes: the framework's edit grids with "Save" and "Save New" below them
    QWidget *QuickEditTab = nullptr, *QuickAddTab = nullptr;
    QPushButton *BitBtn20 = nullptr, *BitBtn22 = nullptr;

public slots:
    void RowRefresh();
    void EnableRecordButtons(bool enabled);
    void RefreshBarcodeAndPicture();
    // all false: only the shown page is read (with paging).
    void RefreshDetailPages(bool all);
    void ShowFinesPayments();
    // Commands
    void BitBtn23Click(); // Add through the editor
    void BitBtn4Click();  // Edit through the editor
    void BitBtn5Click();  // Delete the selected rows
    void BitBtn26Click(); // Delete every displayed row
    void SetColumnForPage(const QString &column, const QString &value);
    void PrintMarkerCBClick();
    void SuspendedCBClick();
    void BitBtn6Click(); // Save Barcode
    bool VerifyBorrowerBarcode(bool showOk);
    void SetDefaultBorrowerBarcode();
    void SelectBorrowerPicture(const QString &chosen = QString());
    void ClearBorrowerPicture();
    void PayBorrowerFine();
    void PrintBorrowerInfo(); // the information page in the report preview
    void EmailBorrowers(bool all);
    void ImportFromTextFile();
    void BitBtn29Click(); // Execute
    void BitBtn20Click(); // Quick Edit save
    void BitBtn22Click(); // Quick Add
    // Moves
    void BitBtn18Click(); // Move Borrowers (every kind)
    void MoveSelectedBorrower();
    bool MoveBorrowerToOld(bool askHistory);

protected:
    void showEvent(QShowEvent *e) override;
    bool AdminGate();
    void setStatus(const QString &text);
    void locateKey(const QString &key);
    // A new page query that keeps what the status line says.
    void refreshKeepingStatus();
    void writeOne(const QString &column, const QString &value);
    void moveNewBorrowers(bool all);
    void reactivate(bool all, bool fromAction);
    void openEditor(bool adding);

private:
    void buildBorrowerControls();
    void buildTopTabs();
    void buildQuickPanes();
    void prepareQuickAdd();
    TBorrowerPanes *buildDetailPages(QWidget *parent);
    bool FSilent = false;
};

class TPatronsForm : public TBorrowerListForm {
    Q_OBJECT
    Q_PROPERTY(int Tag MEMBER Tag)
public:
    explicit TPatronsForm(QWidget *parent = nullptr) : TBorrowerListForm(TBorrowerKind::Current, parent) {}
};

class TPatronsNewForm : public TBorrowerListForm {
    Q_OBJECT
    Q_PROPERTY(int Tag MEMBER Tag)
    Q_PROPERTY(bool IsAddPatrons MEMBER IsAddPatrons)
public:
    explicit TPatronsNewForm(QWidget *parent = nullptr) : TBorrowerListForm(TBorrowerKind::New, parent) {}
    bool IsAddPatrons = false;

protected:
    void showEvent(QShowEvent *e) override;
};

class TPatronsOldForm : public TBorrowerListForm {
    Q_OBJECT
    Q_PROPERTY(int Tag MEMBER Tag)
public:
    explicit TPatronsOldForm(QWidget *parent = nullptr) : TBorrowerListForm(TBorrowerKind::Old, parent) {}
};
