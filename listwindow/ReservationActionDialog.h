// The reservation action dialog: a reserved item (or kit) is about to be lent
// or has just come back. It lists the reservations with their borrowers, lets
// the operator delete them or e-mail the borrowers, and, when lending, asks
// what becomes of the reservations.
#pragma once

#include <QDialog>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TClientDataSet;

class TReserveActionDlg : public QDialog {
    Q_OBJECT
public:
    explicit TReserveActionDlg(QWidget *parent = nullptr);
    ~TReserveActionDlg() override;

    // Set by the opener before AddItems and the modal show.
    QString ItemIdNo, BasketId, BorrowerIdNo;
    bool IsItemReturned = false;
    int CopiesAvail = -1;

    // List columns: the borrower's name, then these.
    enum { colOn = 1, colFrom, colUntil, colNotes, colBorIdno, colKitId, colId };
    enum { riDoNotLoan, riLeave, riDeleteSelected, riDeleteAll };

    QLabel *Label1, *Label3, *Label4, *ResWaitLbl, *Image3, *StatusLabel;
    QLineEdit *Edit1, *Edit2, *ResWaitEd;
    QTreeWidget *ListView1;
    QGroupBox *RadioGroup1;
    QButtonGroup *RadioGroup1Items;
    QPushButton *BitBtn1, *BitBtn2, *BitBtn10;
    QPlainTextEdit *Memo1;

    int ItemIndex() const; // the chosen item of RadioGroup1
    void SetItemIndex(int i);
    // The rows of the dialog's query (the data module's scratch set).
    TClientDataSet *DataSet() const;

public slots:
    void AddItems();
    void FormShow();
    void ListView1Click();
    void ClearBorrower();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn10Click();

protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override; // FormClose: the query is closed

private:
    bool FShown = false;
    // Deletes the reservations of the given list rows in one transaction.
    void deleteRows(const QList<QTreeWidgetItem *> &rows);
    QList<QTreeWidgetItem *> tickedRows() const;
};
