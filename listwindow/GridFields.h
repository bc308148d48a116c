// "Select Grid Fields": which fields a list window's grid shows.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QLabel;
class QListWidget;
class QPushButton;

// A name with the number the caller attaches to it (a width, a tag).
struct TNamedValue {
    QString Name;
    int Value = 0;
};

class TGridColumnsForm : public QDialog {
    Q_OBJECT
public:
    explicit TGridColumnsForm(QWidget *parent = nullptr);

    QList<TNamedValue> *DBColumns = nullptr; // shown columns with their widths
    QList<TNamedValue> *FieldLst = nullptr;  // every field offered, with its tag

    QLabel *Label1;
    QListWidget *CheckListBox1; // items carry the tag in Qt::UserRole
    QPushButton *OKBtn, *CancelBtn, *UncheckBtn;

    // The check list after OK.
    int Count() const;
    QString Text(int i) const;
    bool Checked(int i) const;
    int Tag(int i) const;

public slots:
    void FormShow();
    void CheckListBox1Click();
    void UncheckBtnClick();
    void OKBtnClick();

protected:
    void showEvent(QShowEvent *e) override;

private:
    bool FBusy = false;
};
