// Total quantity changes of countable units, their history rows, and the
// low-quantity search.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

enum class TQtyChangeResult { Changed, Unique, Refused };

// Adds amount (negative: removes) to the total of unit id and writes its
// history row, in one transaction. A "UNIQUE" unit, a missing one or a
// total that would fall below the units on loan change nothing.
TQtyChangeResult ChangeItemQuantity(int id, int amount, const QString &comment);

// The copies-pane command: the dialog on unit id, then the change; the
// warning for "UNIQUE" units. True when the total changed.
bool ChangeItemQuantityDialog(QWidget *owner, int id, const QString &itemName);

// The low-quantity condition on ITEMS: units not on loan below the
// threshold of their type.
QString LowQuantityCondition(int inventoryLow, int consumableLow);
int LowQuantityCount(int inventoryLow, int consumableLow);

// "Increase/Decrease Item Total Quantity": reads an amount and a comment.
// Openers outside this folder fill and read it through its properties.
class TSetQtyForm : public QDialog {
    Q_OBJECT
    Q_PROPERTY(bool IsLost MEMBER IsLost)
    Q_PROPERTY(QString ItemName READ ItemName WRITE SetItemName)
    Q_PROPERTY(QString ItemType READ ItemType WRITE SetItemType)
    Q_PROPERTY(QString Barcode READ Barcode WRITE SetBarcode)
    Q_PROPERTY(int TotalQty READ TotalQty WRITE SetTotalQty)
    Q_PROPERTY(int Amount READ Amount WRITE SetAmount)
    Q_PROPERTY(int MinAmount READ MinAmount WRITE SetMinAmount)
    Q_PROPERTY(int MaxAmount READ MaxAmount WRITE SetMaxAmount)
    Q_PROPERTY(QString Comment READ Comment WRITE SetComment)
    Q_PROPERTY(bool LostOnLoan READ LostOnLoan WRITE SetLostOnLoan)
public:
    explicit TSetQtyForm(QWidget *parent = nullptr);
    bool IsLost = false;

    QString ItemName() const;
    void SetItemName(const QString &s);
    QString ItemType() const;
    void SetItemType(const QString &s);
    QString Barcode() const;
    void SetBarcode(const QString &s);
    int TotalQty() const;
    void SetTotalQty(int n);
    int Amount() const;
    void SetAmount(int n);
    int MinAmount() const;
    void SetMinAmount(int n);
    int MaxAmount() const;
    void SetMaxAmount(int n);
    QString Comment() const;
    void SetComment(const QString &s);
    // "Lost Item Was Checked Out", shown ticked.
    bool LostOnLoan() const;
    void SetLostOnLoan(bool on);
    QLabel *Label2, *ITypeLabel, *BCLabel, *QtyLabel, *Label1, *Label4;
    QSpinBox *TotalUD;
    QPushButton *BitBtn12; // Web Help
    QLineEdit *Edit1;
    QCheckBox *CheckBox1;

public slots:
    void FormShow();
    void TotalEdChange();

protected:
    void showEvent(QShowEvent *e) override;
};
