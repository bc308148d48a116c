// TDataEntryForm: lays out the edit form of one table (which columns, on
// which page, in which order) and stores the layout as the table's ".frm"
// file in the library data folder and on the server. The item and borrower
// editors read that file through TEntryFormLayout, the format's one
// reader and writer.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QLabel;
class QPushButton;
class QScrollArea;
class QStatusBar;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TField;

class TDataEntryForm : public QDialog {
    Q_OBJECT
    Q_PROPERTY(QString TableName MEMBER TableName)
public:
    explicit TDataEntryForm(QWidget *parent = nullptr);
    ~TDataEntryForm() override;

    struct TPage {
        QString Caption;
        QStringList Fields; // in display order
    };

    QString TableName;
    QStringList FldList;        // the check list's entries
    QList<TPage> PageList;      // one entry per tab, in tab order
    int CopyFirstField = -1;    // INVENTORY: FldList position of the first unit column
    int CopyFirstTab = -1;      // INVENTORY: the first unit page; -1 when none
    QStringList ReadOnlyFields; // shown as plain labels

    QTreeWidget *ListView1; // "Table Fields :" with check boxes
    QTabWidget *PageControl1;
    QPushButton *AddPageBtn, *AddCopyPageBtn, *DeletePageBtn, *RenamePageBtn, *MoveUpBtn, *MoveDownBtn,
        *SaveBtn, *CancelBtn, *HelpBtn;
    QStatusBar *StatusBar1;

    static const QString CopyFieldsEntry; // "=== COPY FIELDS ==="
    static const QString HelpUrl;

    QString FormFileName() const; // library data folder + TableName + ".frm"
    // The preview controls of a page, in display order.
    QList<QWidget *> PageControls(int page) const;
    // The check list row of a column, -1 when absent; unit pages look in the
    // unit part of the list.
    int FieldRow(const QString &name, bool unitSection) const;
    bool IsChecked(int row) const;
    int PageHeight() const;

public slots:
    void FormShow();
    // A check mark set or cleared by the user.
    void ListView1Check(QTreeWidgetItem *item);
    void AddPageBtnClick();
    void AddCopyPageBtnClick();
    void DeletePageBtnClick();
    void RenamePageBtnClick();
    void MoveUpBtnClick();
    void MoveDownBtnClick();
    void SaveBtnClick();

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isInventory() const;
    bool isItemTable() const;
    bool isUnitPage(int page) const;
    bool isUnitRow(int row) const;
    QStringList mainFields() const; // the table's columns in table order
    void readFormFile();
    void buildPages();
    QScrollArea *newPageBox();
    int placeFields(int page); // first column that overflowed, or -1
    void clearPage(int page);
    void setChecked(int row, bool on);
    void checkField(int row);
    void uncheckField(int row);
    void moveField(int step);
    int pageOfRow(int row, int *position = nullptr) const;
    bool captionRefused(const QString &caption) const;
    const TField *sampleField(const QString &name) const;

    bool FShown = false;
    bool FChecking = false; // check marks set by the designer itself
};

// The table picker with the tables the designer also serves; false when
// cancelled or nothing chosen.
bool ChooseEntryFormTable(QWidget *owner, QString &table);
