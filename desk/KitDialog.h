// The kit dialog of the desk (unit basket): the kit's member copies, which
// of them take part in the operation and, with quantities, how many units
// of each are lent or returned.
#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <QImage>
#include <QStringList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;

// Per-member quantities the dialog hands to the desk: member copy IDs with
// the quantity chosen for each.
struct TKitQtyList {
    QStringList Ids;
    QList<int> Qtys;
    void Clear()
    {
        Ids.clear();
        Qtys.clear();
    }
    void Add(const QString &id)
    {
        Ids << id;
        Qtys << 0;
    }
    bool IsEmpty() const { return Ids.isEmpty(); }
    // The member's quantity; fallback when the list does not hold it.
    int QtyOf(const QString &id, int fallback) const
    {
        const qsizetype i = Ids.indexOf(id);
        return i < 0 ? fallback : Qtys.at(i);
    }
};

// A member row as the grid shows it.
struct TKitRow {
    QString Mark; // column 0: "+", a quantity or empty
    QString Title, Barcode, Picture, Loaned, KitQty, ItemType;
    QString Id, KitIdLoan;
    int Max = 0; // the spinner's maximum (quantities)
    QImage Image;
};

class TKitForm;

// The member grid: columns 0 mark/quantity, 1 title, 2 barcode, 3 picture,
// 4 loaned flag and, with quantities, 5 kit quantity and 6 item type.
class TKitGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TKitGridModel(TKitForm *form);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    void Reload(); // the rows and headers of the form changed
    void RowChanged(int row);

private:
    TKitForm *FForm;
};

// The quantity of one member row: a small up-down pair beside the box
// that takes the typed quantity (digits only).
class TKitQtyBox : public QWidget {
    Q_OBJECT
public:
    TKitQtyBox(int row, QWidget *parent = nullptr);
    int Tag;
    int Max = 0, Position = 0;
    QToolButton *Up, *Down;
    QLineEdit *Edit;
};

class TKitForm : public QDialog {
    Q_OBJECT
public:
    explicit TKitForm(QWidget *parent = nullptr);

    // Set by the desk before the show.
    QString KitId, KitName, KitBarcode, BorIdno;
    bool KitLoaned = false;
    bool IsLoan = false, IsReturn = false, IsRenewal = false, IsReservation = false;
    TKitQtyList *QtyLst = nullptr;
    // Result: the first member that takes part.
    QString ItemId;

    QLabel *KitNameL, *KitBarcodeL, *KitStatusL, *Msg1L, *Msg2L, *Label4;
    QPushButton *BitBtn1, *BitBtn2, *BitBtn12; // Yes, No, Web Help
    QTableView *StringGrid1;
    TKitGridModel *Grid;
    QList<TKitRow> Rows;
    QStringList Headers;
    QList<TKitQtyBox *> Spinners;
    bool UseQty = false; // quantities on (as at the show)

public slots:
    void FormShow();
    void BitBtn1Click();
    void BitBtn12Click();
    // A typed quantity of row r (from 0); bounded, the spinner follows.
    void StringGrid1SetEditText(int row, const QString &text);
    // The spinner of row r: one up or down within 0 and its maximum.
    void UpDownClick(int row, bool up);

protected:
    void showEvent(QShowEvent *e) override;

private:
    void fillGrid();
    // Units still out on the kit's loans, by member copy ID (of the borrower on the desk).
    QList<std::pair<QString, int>> openMemberQuantities();
    // Column widths and row heights; a is the count of free (or returnable)
    // members, b of lent (or lendable) ones, c of members lent separately.
    void showRowsAndWarnings(int a, int b, int c);
    void block(const QString &text);
    void addSpinners();
    bool FShown = false, FEditing = false;
};
