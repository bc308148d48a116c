// The search window's Options: start page, default sort, view template and
// style; the simple, browse, advanced and keyword columns; the result list
// and printed columns with their widths and the page orientation.
#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

class QButtonGroup;
class QComboBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTabWidget;
class QTreeWidget;

class TSOptForm : public QDialog {
    Q_OBJECT
public:
    explicit TSOptForm(QWidget *owner = nullptr);

    // Set by the caller before the dialog is shown.
    QStringList AllFields; // every column offered
    QString DefSortField;
    QStringList *GridFields = nullptr; // the caller's result list columns, rewritten by OK
    QList<int> *GridWidths = nullptr;  // their widths in pixels
    QString ViewTemplate;
    QStringList SearchFields;
    QString SS[4];
    int TopTab = 0;
    QString BS[3];
    QStringList KeywordFields;
    QStringList *PrintFields = nullptr; // the caller's "NAME=inches" list, rewritten by OK

    QTabWidget *PageControl1;
    QButtonGroup *RadioGroup1, *PgOrientRG;
    QComboBox *DefSortCB, *ViewCB, *SearchSkinCB, *SSCB[4], *BSCB[3];
    QListWidget *CheckListBox1, *CheckListBox2, *KeywordLB, *PrintFieldsLB;
    QTreeWidget *ListView1, *PrintLV; // column 0 the width, column 1 the field
    QPushButton *BitBtn1, *BitBtn2, *BitBtn3, *BitBtn4, *BitBtn5, *BitBtn6, *BitBtn7, *BitBtn8;

    // Ticked items of a check list, in list order.
    static QStringList Checked(const QListWidget *list);
    // A print width as typed, with "." or the workstation's decimal
    // separator, written back with "."; "1.0" when it reads as no number.
    static QString NormalPrintWidth(const QString &typed);

public slots:
    void FormShow();
    void CheckListBox1ClickCheck(QListWidgetItem *item);
    void PrintFieldsLBClickCheck(QListWidgetItem *item);
    void BitBtn3Click(); // Move Up in the grid list
    void BitBtn4Click(); // Move Dn
    void BitBtn8Click(); // Move Up in the print list
    void BitBtn7Click(); // Move Dn
    void BitBtn5Click(); // Clear the grid list
    void BitBtn6Click(); // Clear the print list
    // Characters that may reach a width cell.
    bool ListView1KeyPress(QChar ch);
    bool PrintLVKeyPress(QChar ch);
    // True when the key is swallowed (Enter in the print list).
    bool PrintLVKeyDown(int key);
    void BitBtn1Click(); // OK

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    bool FShown = false, FFilling = false;
};
