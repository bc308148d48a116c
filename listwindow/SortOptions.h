// "Default Sort Options": the ordered sort fields of a list window, as lines
// name=type with "~" appended for descending (type Text, Date, Numeric or empty).
#pragma once

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class TClientDataSet;

class TSortForm : public QDialog {
    Q_OBJECT
public:
    explicit TSortForm(QWidget *parent = nullptr);

    QStringList *SFieldList = nullptr; // read at show, rewritten on OK
    TClientDataSet *CDS = nullptr;     // required
    bool IsCopies = false;
    TClientDataSet *CDS2 = nullptr;    // the unit fields, with IsCopies
    TClientDataSet *GridCDS = nullptr; // allows "Show Only Grid Fields"

    QCheckBox *CheckBox1; // "Show Only Grid Fields"
    QLabel *Label1;
    QComboBox *ComboBox1; // the fields offered
    QPushButton *AddBtn;
    QTreeWidget *ListView1; // Sort Field, Type, Desc
    QCheckBox *DescCB;      // "Descending"
    QPushButton *UpBtn, *DownBtn, *DelBtn, *OKBtn, *CancelBtn;

    // The type a field sorts as: "Text", "Date", "Numeric" or empty.
    static QString SortTypeOf(const TClientDataSet *ds, const QString &name);

public slots:
    void FormShow();
    void CheckBox1Click();
    void AddBtnClick();
    void ListView1SelectItem();
    void DescCBClick();
    void UpBtnClick();
    void DownBtnClick();
    void DelBtnClick();
    void OKBtnClick();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void fillFields(bool gridOnly);
    void swapRows(int a, int b);
    QStringList FAllFields;
    bool FSettingDesc = false;
};
