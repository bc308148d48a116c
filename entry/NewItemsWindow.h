// The new-items window: the list window over INVENTORY_NEW, where items wait
// until the administrator moves them into the inventory, with its record
// commands and the Move Items tab; and the move's progress window.
#pragma once

#include "FormatSettings.h"

#include "ListWindow.h"

#include <QDateTime>
#include <QPointer>
#include <functional>

class QLabel;
class QListWidget;
class QStatusBar;
class TEditNewLibForm;

class TMoveStatusForm : public QDialog {
    Q_OBJECT
public:
    explicit TMoveStatusForm(QWidget *parent = nullptr);
    QLabel *L1, *L2, *L3, *L4, *L5, *L6, *L7, *L8, *L9, *Label7;
    QPushButton *BitBtn1, *BitBtn2; // Abort, Close
    QLabel *StatusBar1;
    int Tag = 0; // 1 after "Abort"
    std::function<void()> FStatusWinClosed;
public slots:
    void FormShow();
    void BitBtn1Click();
    void BitBtn2Click();

protected:
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
};

extern QPointer<TMoveStatusForm> MoveStatusForm;

// An ISBN as it names a cover file: its digits, and an "X" when it ends in one.
QString CoverIsbn(const QString &isbn);
// processed / total in per cent, a half to the even neighbour.
int MovePercent(int processed, int total);

class TLibNewForm : public TListWindow {
    Q_OBJECT
    Q_PROPERTY(bool IsAddItems MEMBER IsAddItems)
    Q_PROPERTY(int Tag MEMBER Tag)
public:
    explicit TLibNewForm(QWidget *parent = nullptr);
    static TListWindowSpec MakeSpec();

    bool IsAddItems = false;
    bool MovingItems = false;
    int Tag = 0;
    int NewItemCnt = 0, NewCopyCnt = 0, NewBarCodeCnt = 0;
    // Called after each row of a move of all rows, before the stop flag is read.
    std::function<void(int processed)> AfterMoveRow;

    QWidget *AddItemsTab, *MoveItemsTab;
    QWidget *ListMiscTab;                 // above the list: the displayed items
    QTabWidget *PageControl3;             // beside the list: View, Quick Edit, Miscellaneous, Quick Add
    QWidget *MiscTab;                     // its Miscellaneous tab: the row panes
    QPushButton *BitBtn18;                // Add Items From Text File
    QComboBox *RadioGroup1, *RadioGroup2; // If ITEM Exists, Move
    QPushButton *MoveBtn;                 // "Move Items" (BitBtn8 of the window)
    QPushButton *BitBtn26, *BitBtn10, *BitBtn14; // Delete Displayed, Set, Clear
    QPushButton *BitBtn21, *BitBtn4, *BitBtn5;   // Add, Edit, Delete
    QPushButton *BitBtn20, *BitBtn17, *BitBtn22; // Save, Add Copy, Save New
    QListWidget *ActionLB;
    QPushButton *BitBtn29, *BitBtn7; // Execute, Save Barcode
    QLineEdit *Edit1;
    QCheckBox *PrintMarkerCB;
    QLabel *BarcodeLbl, *TitleLbl, *Label17, *Image1;
    QLabel *StatusBar1;

public slots:
    void LibNewShow();
    void MoveItemsBtnClick(); // "Move Items"; the framework has BitBtn8 as its next-record button
    bool MoveNewItemRow();
    void ShowMoveProgress();
    void MoveStatusClosed();
    void EnableRowCommands(bool on);
    void ShowRowLabels();
    void RowShown(); // after the framework's row change: commands, row panes, picture
    void ShowItemPicture(TClientDataSet *record);
    void FetchCoverImage(const QString &isbn);
    void BitBtn21Click(); // Add, with the item editor
    void BitBtn4Click();  // Edit, with the item editor
    void BitBtn5Click();
    void BitBtn26Click();
    void BitBtn20Click();
    void BitBtn17Click();
    void BitBtn22Click();
    bool SaveQuickAdd();
    void BitBtn10Click(bool set);
    void BitBtn29Click();
    void BitBtn7Click();
    void BitBtn18Click();
    void ShowCopiesByTitle();
    void PrintItemInfo(); // "Item Information" of the current row, in the preview
    void CopySelectedItem();
    void VerifyBarcode();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void buildTopTabs();
    void buildRightTabs();
    void buildRowPanes();
    void connectControls();
    QString currentKey() const;
    bool hasRow() const;
    void locateKey(const QString &key);
    QString rowSql(const QString &key) const;
    void prepareEditor(TEditNewLibForm *f);
    void afterEditor(const QString &key);
    void showRecord(); // the record view and the item picture
    void status(const QString &s);
    bool FLibNewShown = false;
    int FMoveTotal = 0, FMoveProcessed = 0, FNotMoved = 0;
    QDateTime FMoveStart;
};
