/*
 * Changes the total quantity of an item and records each change in the QTY table, asks the user
 * for the amount, and finds items running low. ChangeItemQuantity does the writing and holds the
 * rule that a total may not fall below the quantity on loan. ChangeItemQuantityDialog fills a
 * TSetQtyForm, whose minimum mirrors that rule, and passes the answer on. The form keeps its
 * values in its own labels and boxes, and the accessors read and write those.
 */
#include "Quantity.h"

#include "Clock.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "LostItems.h"
#include "SqlBatch.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>

// Checks the item's type, then puts the new total and its history row in one batch. A negative
// amount lowers the total.
TQtyChangeResult ChangeItemQuantity(int id, int amount, const QString &comment)
{
    TClientDataSet unit;
    ConnectDataSet(&unit);
    DM->ExecQueryReadOnly(&unit, QStringLiteral("SELECT ") + DM->ItemTypeField + QStringLiteral(" FROM ") +
                                     ITEMS + QStringLiteral(" WHERE ID='") + QString::number(id) +
                                     QLatin1Char('\''));
    unit.First();
    // An item that is gone gives the same result as a change the loan rule forbids.
    if (unit.IsEmpty())
        return TQtyChangeResult::Refused;
    if (unit.Fields(0)->AsString() == QLatin1String("UNIQUE"))
        return TQtyChangeResult::Unique;
    const QString total = DM->ItemTotalQtyField, loaned = DM->ItemLoanedQtyField;
    TSqlBatch b;
    // The loan rule is in the WHERE clause, so it is tested against the row as it is at the moment
    // of the update. With a total of 5 and 3 on loan, -2 leaves 3 and passes, and -3 matches no
    // row. LOANED repeats the addition because SET expressions see the old total; it becomes 'Y'
    // when the new total equals the loaned quantity. A NULL loaned quantity counts as 0.
    b.Add(QStringLiteral("UPDATE ") + ITEMS + QStringLiteral(" SET ") + total + QStringLiteral(" = ") +
              total + QStringLiteral(" + ?, LOANED = CASE WHEN ") + total +
              QStringLiteral(" + ? = COALESCE(") + loaned +
              QStringLiteral(", 0) THEN 'Y' ELSE 'N' END WHERE ID = ? AND ") + total +
              QStringLiteral(" + ? >= COALESCE(") + loaned + QStringLiteral(", 0)"),
          {amount, amount, id, amount}, 1);
    QString cols = QStringLiteral("ID, IDNO, QTY, TR_DATE");
    // IDNO is copied from the item by a subquery, which is why id is passed twice in the values
    // below.
    QString marks = QStringLiteral("?, (SELECT IDNO FROM ") + ITEMS + QStringLiteral(" WHERE ID = ?), ?, ?");
    QVariantList params{id, id, amount, Clock::today()};
    // Column, mark and value are added together to keep the three lists in step; without a comment
    // the column is left out of the insert.
    if (!comment.isEmpty()) {
        cols += QStringLiteral(", COMMENTS");
        marks += QStringLiteral(", ?");
        params << comment;
    }
    b.Add(QStringLiteral("INSERT INTO ") + QTY + QStringLiteral(" (") + cols + QStringLiteral(") VALUES (") +
              marks + QLatin1Char(')'),
          params, 1);
    try {
        ExecSqlBatch(*DM, b);
    } catch (const EDatabaseError &) {
        return TQtyChangeResult::Refused;
    }
    return TQtyChangeResult::Changed;
}

// True only when the quantity really changed; switched-off quantities, a missing item, a UNIQUE
// item, Cancel and a refused change all give false.
bool ChangeItemQuantityDialog(QWidget *owner, int id, const QString &itemName)
{
    if (!DM->UseQuantity)
        return false;
    TClientDataSet unit;
    ConnectDataSet(&unit);
    DM->ExecQueryReadOnly(&unit, QStringLiteral("SELECT * FROM ") + ITEMS + QStringLiteral(" WHERE ID='") +
                                     QString::number(id) + QLatin1Char('\''));
    unit.First();
    // A table without the total quantity column ends the command without a message.
    if (unit.IsEmpty() || !unit.FindField(DM->ItemTotalQtyField))
        return false;
    const QString type = unit.FieldByName(DM->ItemTypeField)->AsString();
    if (type == QLatin1String("UNIQUE")) {
        MessageDlg(QStringLiteral("WARNING! Quantity of the selected item cannot be changed\rbecause ") +
                       DM->ItemTypeField + QStringLiteral(" is: UNIQUE!"),
                   mtWarning, mbOK);
        return false;
    }
    const int total = unit.FieldByName(DM->ItemTotalQtyField)->AsInteger();
    const int loaned = unit.FieldByName(DM->ItemLoanedQtyField)->AsInteger();
    TSetQtyForm dlg(owner);
    dlg.Label2->setText(itemName);
    dlg.ITypeLabel->setText(type);
    dlg.BCLabel->setText(unit.FieldByName(DM->ItemBarcodeField)->AsString());
    dlg.QtyLabel->setText(QString::number(total));
    // The lowest amount that still covers the loans: a total of 5 with 3 on loan allows -2.
    dlg.TotalUD->setMinimum(loaned - total);
    dlg.TotalUD->setValue(1);
    if (ShowModalForm(&dlg) != mrOk)
        return false;
    const TQtyChangeResult r = ChangeItemQuantity(id, dlg.TotalUD->value(), dlg.Edit1->text());
    // The minimum was set from values read before the dialog opened. A loan made in the meantime
    // can still have the change refused, and this message covers that.
    if (r == TQtyChangeResult::Refused)
        MessageDlg(QStringLiteral("ERROR! The quantity could not be changed: the total cannot fall below the "
                                  "quantity on loan."),
                   mtError, mbOK);
    return r == TQtyChangeResult::Changed;
}

// Compares what is free, total minus loaned, with the limit of the item's type. At a limit of 5, a
// total of 7 with 3 on loan leaves 4 and counts as low, while 5 free does not. Items of other
// types do not match. The two halves are joined by OR with no outer brackets, so a caller adding
// another condition with AND must bracket the result.
QString LowQuantityCondition(int inventoryLow, int consumableLow)
{
    const QString t = DM->ItemTotalQtyField, l = DM->ItemLoanedQtyField, ty = DM->ItemTypeField;
    return QStringLiteral("(((") + t + QStringLiteral("-COALESCE(") + l + QStringLiteral(",0))<") +
           QString::number(inventoryLow) + QStringLiteral(") AND ") + ty +
           QStringLiteral("='INVENTORY') OR (((") + t + QStringLiteral("-COALESCE(") + l +
           QStringLiteral(",0))<") + QString::number(consumableLow) + QStringLiteral(") AND ") + ty +
           QStringLiteral("='CONSUMABLE')");
}

// Limits are brought into 1 to 10000 here, not in LowQuantityCondition. A limit of 0 becomes 1,
// which finds the items with nothing free.
int LowQuantityCount(int inventoryLow, int consumableLow)
{
    return DM->GetRecordCount(
        QStringLiteral("SELECT ID FROM ") + ITEMS + QStringLiteral(" WHERE ") +
        LowQuantityCondition(qBound(1, inventoryLow, 10000), qBound(1, consumableLow, 10000)));
}

namespace {
// An emptied box reads 0, then the nearest value in range.
class TQtySpinBox : public QSpinBox {
public:
    using QSpinBox::QSpinBox;
    void fixup(QString &input) const override
    {
        if (input.trimmed().isEmpty())
            input = QStringLiteral("0");
        QSpinBox::fixup(input);
    }
};
} // namespace

TSetQtyForm::TSetQtyForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TSetQtyForm"));
    setWindowTitle(QStringLiteral("Increase/Decrease Item Total Quantity"));
    auto *f = new QFormLayout(this);
    Label2 = new QLabel(QStringLiteral("Item Name"), this);
    ITypeLabel = new QLabel(QStringLiteral("Item Type"), this);
    BCLabel = new QLabel(QStringLiteral("Barcode"), this);
    QtyLabel = new QLabel(QStringLiteral("0"), this);
    f->addRow(Label2);
    f->addRow(ITypeLabel);
    f->addRow(BCLabel);
    f->addRow(QStringLiteral("Quantity :"), QtyLabel);
    Label1 = new QLabel(QStringLiteral("Increase Total Quantity  By :"), this);
    TotalUD = new TQtySpinBox(this);
    // A typed value that is out of range goes to the nearest limit; Qt's default would bring back
    // the previous value.
    TotalUD->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    // A wide starting range; callers narrow it to what the item allows.
    TotalUD->setRange(-99999, 99999);
    TotalUD->setValue(1);
    f->addRow(Label1, TotalUD);
    Edit1 = new QLineEdit(this);
    Edit1->setMaxLength(250);
    f->addRow(QStringLiteral("Comment :"), Edit1);
    Label4 = new QLabel(QStringLiteral("Transaction Date : "), this);
    f->addRow(Label4);
    // Hidden and disabled at first; SetLostOnLoan is what shows and ticks it.
    CheckBox1 = new QCheckBox(QStringLiteral("Lost Item Was Checked Out"), this);
    CheckBox1->hide();
    CheckBox1->setEnabled(false);
    f->addRow(CheckBox1);
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    BitBtn12 = bb->addButton(QStringLiteral("Web Help"), QDialogButtonBox::HelpRole);
    f->addRow(bb);
    connect(BitBtn12, &QPushButton::clicked, this, [] {
        DM->DisplayHelp(QUrl(TDM::MainHelpUrl).resolved(QUrl(QStringLiteral("quantity.htm"))).toString());
    });
    connect(bb, &QDialogButtonBox::accepted, this, [this] { done(mrOk); });
    connect(bb, &QDialogButtonBox::rejected, this, [this] { done(mrCancel); });
    // Connected after the starting value of 1 is set, whose caption is already in place.
    connect(TotalUD, &QSpinBox::valueChanged, this, &TSetQtyForm::TotalEdChange);
}

void TSetQtyForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    FormShow();
}

// Reads IsLost at each show, so it must be set before. In removal mode the amount is entered as a
// positive number, and the minimum of 0 replaces one set before the show.
void TSetQtyForm::FormShow()
{
    Label4->setText(QStringLiteral("Transaction Date : ") +
                    QLocale().toString(Clock::today(), QLocale::ShortFormat));
    if (IsLost) {
        setWindowTitle(QStringLiteral("Remove Quantity (Lost or Damaged Items)"));
        Label1->setText(QStringLiteral("Remove Quantity :"));
        TotalUD->setMinimum(0);
    }
}

void TSetQtyForm::TotalEdChange()
{
    if (IsLost)
        return; // the removal caption stays
    // The sign of the amount picks the word; 0 counts as an increase.
    Label1->setText(TotalUD->value() < 0 ? QStringLiteral("Decrease Total Quantity  By :")
                                         : QStringLiteral("Increase Total Quantity  By :"));
}

QString TSetQtyForm::ItemName() const
{
    return Label2->text();
}

void TSetQtyForm::SetItemName(const QString &s)
{
    Label2->setText(s);
}

QString TSetQtyForm::ItemType() const
{
    return ITypeLabel->text();
}

void TSetQtyForm::SetItemType(const QString &s)
{
    ITypeLabel->setText(s);
}

QString TSetQtyForm::Barcode() const
{
    return BCLabel->text();
}

void TSetQtyForm::SetBarcode(const QString &s)
{
    BCLabel->setText(s);
}

// The label's text is the only store of the total, and a text that is no number reads as 0.
int TSetQtyForm::TotalQty() const
{
    return QtyLabel->text().toInt();
}

void TSetQtyForm::SetTotalQty(int n)
{
    QtyLabel->setText(QString::number(n));
}

int TSetQtyForm::Amount() const
{
    return TotalUD->value();
}

// The box brings the value into its current range, so the minimum and maximum have to be set
// before the amount.
void TSetQtyForm::SetAmount(int n)
{
    TotalUD->setValue(n);
}

int TSetQtyForm::MinAmount() const
{
    return TotalUD->minimum();
}

// Raising the minimum above the current amount raises the amount with it.
void TSetQtyForm::SetMinAmount(int n)
{
    TotalUD->setMinimum(n);
}

int TSetQtyForm::MaxAmount() const
{
    return TotalUD->maximum();
}

void TSetQtyForm::SetMaxAmount(int n)
{
    TotalUD->setMaximum(n);
}

QString TSetQtyForm::Comment() const
{
    return Edit1->text();
}

// The box keeps no more than its 250 characters; a longer text is cut.
void TSetQtyForm::SetComment(const QString &s)
{
    Edit1->setText(s);
}

bool TSetQtyForm::LostOnLoan() const
{
    return CheckBox1->isChecked();
}

// Shows and ticks the box together, or hides and clears it. The box stays disabled, so the user
// sees the state but cannot change it, and LostOnLoan returns what was last set here.
void TSetQtyForm::SetLostOnLoan(bool on)
{
    CheckBox1->setVisible(on);
    CheckBox1->setChecked(on);
}
