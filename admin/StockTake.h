// TAuditDlg: the stock-take of the open library. Scanned units are marked
// in the database (AUDIT, AUDIT_QTY); Process lists what should be on the
// shelves but was not scanned, Mark Missing marks it, Check In returns the
// loaned units that turned up, through the desk's check-in.
#pragma once

#include "ReportDocument.h"

#include <QDialog>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

class TAuditDlg : public QDialog {
    Q_OBJECT
public:
    explicit TAuditDlg(QWidget *parent = nullptr);
    ~TAuditDlg() override;

    // List columns: ID, Item, Barcode, Total Qty, Loaned Qty, Scanned or
    // Missing Qty, then the hidden IDNO and kit id.
    enum { colId, colItem, colBarcode, colTotal, colLoaned, colQty, colIdno, colKit };

    QString BarcodeStr;
    int DuplicateCnt = 0, NotFoundCnt = 0;
    bool BarcodesFromFile = false;
    QStringList LoadedFilesLst;
    bool I_IsBasket = false;
    QString AQuery;

    QPlainTextEdit *Memo1;
    QLineEdit *Edit1; // the barcode box
    QSpinBox *QtyEd;
    QLabel *Label1, *Label2, *Label3; // scanned, missing, loaned
    QTreeWidget *ListView1, *ListView2, *ListView3;
    QPushButton *LoadBtn, *ProcessBtn, *MarkBtn, *PrintBtn, *ClearBtn, *SaveBtn, *CheckInBtn, *HelpBtn,
        *CloseBtn;
    QTimer *Timer1; // the scan delay, 2000 ms
    QTimer *Timer2; // the start, 500 ms

    // True when text is a kit barcode; its units are processed then.
    bool LookUpKit(const QString &text);
    void StartAudit();
    void CheckInAuditedUnit(const QString &unitId, QTreeWidgetItem *row);
    void SaveAuditFolder(int which, const QString &folder);
    QString LoadAuditFolder(int which) const;
    // Processes the lines of a barcode file as scans (file already chosen).
    void LoadBarcodeFile(const QString &path);
    void SaveBarcodeFile(const QString &path);
    TReportDocument BuildReport() const;

public slots:
    void FormShow();
    void Edit1Change();
    void Timer1Timer();
    void Timer2Timer();
    void ProcessBtnClick();
    void MarkBtnClick();
    void CheckInBtnClick();
    void ClearBtnClick();
    void SaveBtnClick();
    void LoadBtnClick();
    void PrintBtnClick();

protected:
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    // The units the where-clause selects, as scans (viaKit: reached through a kit).
    int processUnits(const QString &where, bool viaKit);
    void updateMemo();
    void afterScan();
    void fillLoaned();
    QString selectUnits(const QString &where) const;
    QTreeWidgetItem *findRow(QTreeWidget *lv, const QString &id, bool withoutKit) const;
    bool FQty = false, FKits = false, FShown = false, FInScan = false, FInTimer = false;
    QStringList FScanned; // the barcodes and files named in the memo
};
