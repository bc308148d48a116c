// Total quantity changes of countable units, their history rows, and the
// low-quantity search.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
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
class TSetQtyForm : public QDialog {
    Q_OBJECT
public:
    explicit TSetQtyForm(QWidget *parent = nullptr);
    bool IsLost = false;
    QLabel *Label2, *ITypeLabel, *BCLabel, *QtyLabel, *Label1, *Label4;
    QSpinBox *TotalUD;
    QLineEdit *Edit1;
    QCheckBox *CheckBox1;

public slots:
    void FormShow();
    void TotalEdChange();

protected:
    void showEvent(QShowEvent *e) override;
};
