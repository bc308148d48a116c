// Lost items: units written off into INVENTORY_LOST and brought back, and
// the lost items window (a list window over INVENTORY_LOST with its own
// record commands).
#pragma once

#include "ItemKeys.h"
#include "ListWindow.h"
#include "ReportDocument.h"

class QCheckBox;
class QListWidget;
class QRadioButton;
class QTimer;
class TClientDataSet;
struct TItemEditorFields;

// Gives a set of a window's own the data module's connection and provider.
void ConnectDataSet(TClientDataSet *ds);
// The settings' look of an inventory window: the large or normal form font
// and, with per-window styles on, the style sheet styleName (a style that
// cannot be read keeps the program's look).
void ApplyWindowLook(QWidget *window, const QString &styleName);
// "Are you sure you want to Set (Clear) <marker> for all displayed items?"
bool ConfirmForAllDisplayed(const QString &marker, bool set);

// Moves unit copyId into INVENTORY_LOST after the login gate and the
// questions: the lost row (DATE_LOST today), the unit, its quantity
// history and, when it was the item's last unit, the item and its
// reservations go in one transaction. True when the unit moved; status
// gets the text for the status bar.
bool MoveItemToLost(int copyId, QString *status = nullptr);

enum class TLostBack { Moved, Discarded, Failed };

// Brings lost row lostId back into the inventory in one transaction (the
// unit, its item when it is gone, the quantity row, default barcodes and
// the delete of the lost row). doNotAdd: a lost row whose title an item
// already has is only discarded (the caller deletes it). errShown keeps the
// duplicate-barcode box to one per batch.
TLostBack MoveLostItemBack(int lostId, bool doNotAdd, bool &errShown);

TListWindowSpec LostItemsSpec();

// The information page of lost row lostId: title, type, model, model
// number, barcode, serial and unit notes, as the library names the
// columns; empty when the row is gone.
TReportDocument LostItemInfoDocument(int lostId);

// The picture file of a lost row: its picture column as a file of the
// cover image or graphics folder (or a path), else with cover mode 1 the
// cover of its ISBN; never fetched from the server. Empty: none.
QString LostItemPicturePath(TClientDataSet *row);

class TLibLostForm : public TListWindow {
    Q_OBJECT
public:
    explicit TLibLostForm(QWidget *parent = nullptr);

    QRadioButton *AddAnotherRB, *DoNotAddRB;   // "If ITEM Exists"
    QPushButton *BitBtn8;                      // Move Item
    QPushButton *BitBtn4, *BitBtn5, *BitBtn26; // Edit, Delete, Delete Displayed Items
    QPushButton *BitBtn10, *BitBtn14;          // "PRINT marker for All Items": Set, Clear
    QLineEdit *Edit1;                          // new barcode
    QPushButton *BitBtn17;                     // Save Barcode
    QLabel *TitleLbl, *BarcodeLbl;
    QCheckBox *PrintMarkerCB;
    QPushButton *BitBtn20; // Quick Edit "Save"
    QWidget *QuickEditTab;
    QListWidget *ActionLB; // "Actions :"
    QPushButton *BitBtn29; // Execute
    QWidget *PicPanel;
    QLabel *Image1;
    QString PicturePath; // the file shown; empty: none
    QTimer *PicTimer;
    bool ErrWasDisplayed = false;

    // IDs of the rows a command acts on: the selected rows, else the current one.
    QList<int> SelectedIds() const;

    // Edit's hand-over to the item editor: the lost row in
    // DM->ClientDataSet3, ID, DATE_LOST and IDNO read-only.
    void PrepareItemEditor(TItemEditorFields *f, const QString &id);

public slots:
    void BitBtn4Click();          // Edit
    void BitBtn8Click();          // Move Item
    void BitBtn5Click();          // Delete
    void BitBtn26Click();         // Delete Displayed Items
    void BitBtn10Click(bool set); // PRINT marker of every displayed row
    void BitBtn17Click();         // Save Barcode
    void BitBtn29Click();         // Execute the chosen action
    void ShowItemCountByName();
    void PrintItemInfo();
    void VerifyBarcode();
    void LoadItemPicture();
    void EnableItemButtons(bool on);
    void ShowItemDetails(); // after each row refresh: buttons, barcode box, labels, marker
    void BitBtn20Click();   // Quick Edit "Save"
    void PrintMarkerCBClick();

protected:
    void showEvent(QShowEvent *e) override;

private:
    bool FFillingMarker = false; // the marker is set by the program, not clicked
    bool FLookApplied = false;
    int deleteRows(const QList<int> &ids); // the count refused
};
