// TDDListForm: which text columns of the item, new item, borrower, new
// borrower and unit tables offer a drop-down list, each list's mode and its
// values. Works on TDM's list objects; every change is saved and uploaded.
#pragma once

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class TDropDownListClass;

class TDDListForm : public QDialog {
    Q_OBJECT
public:
    explicit TDDListForm(QWidget *parent = nullptr);

    TDropDownListClass *lst = nullptr; // borrowed from TDM

    QComboBox *ComboBox1;       // the table
    QListWidget *CheckListBox1; // the table's columns
    QButtonGroup *RadioGroup1;  // Locked, Editable, Auto-Add
    QPlainTextEdit *Memo1;
    QPushButton *SaveItemsBtn, *LoadBtn, *SaveBtn, *DeleteAllBtn, *UpdateBtn, *CloseBtn;

    // The memo's lines, as the list takes them.
    QStringList MemoLines() const;
    void LoadFromFile(const QString &path);
    void SaveToFile(const QString &path) const;
    // The table the selected list's "Update From Table" reads.
    QString TableOfEntry(int index) const;

public slots:
    void FormShow();
    void ComboBox1Change();
    void CheckListBox1Click();
    void CheckListBox1ClickCheck(int row);
    void RadioGroup1Click();
    void SaveItemsBtnClick();
    void DeleteAllBtnClick();
    void UpdateBtnClick();
    void LoadBtnClick();
    void SaveBtnClick();

protected:
    void showEvent(QShowEvent *e) override;

private:
    int current() const;
    bool FLoading = false, FShown = false;
};
