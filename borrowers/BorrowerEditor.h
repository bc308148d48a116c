// The borrower editor: one modal record editor for BORROWERS, BORROWERS_NEW
// and BORROWERS_OLD, its controls built from the record's columns (and the
// table's entry-form layout file). A new record takes its key first and, in
// BORROWERS, its default barcode in the same row.
#pragma once

#include "RecordEditors.h"

#include <QDialog>
#include <QList>
#include <QStringList>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTimer;
class TClientDataSet;
class TDropDownListClass;
class TEntryFormPages;
struct TEntryFormLayout;

// The opener's fields and what is read back are TBorrowerEditorFields.
class TPatronForm : public QDialog, public TBorrowerEditorFields {
    Q_OBJECT
    Q_PROPERTY(bool IsPatronDb MEMBER IsPatronDb)
    Q_PROPERTY(bool IsNewPatronDb MEMBER IsNewPatronDb)
    Q_PROPERTY(bool IsOldPatronDb MEMBER IsOldPatronDb)
    Q_PROPERTY(bool IsNewRecord MEMBER IsNewRecord)
    Q_PROPERTY(QString GridKeyField MEMBER GridKeyField)
public:
    explicit TPatronForm(QWidget *parent = nullptr);
    ~TPatronForm() override;

    QString DbName;
    QStringList DataFields, Tabs, ReadOnlyFields;
    QList<QWidget *> EditLst;
    QLineEdit *PatronNameEd = nullptr, *BarcodeEd = nullptr;
    int BarcodePg = 0;
    QString Barcode0, PictureName;

    QTabWidget *PageControl1;
    QLabel *Image1, *PastDueLabel, *PastDueAmount, *FutureLabel, *FutureAmount, *HintLabel1, *HintLabel2;
    QWidget *FinesPanel;
    QPushButton *BitBtn1, *BitBtn2, *NextBtn, *PrevBtn, *BitBtn4, *BitBtn3, *BitBtn8, *BitBtn13, *Pay1Btn;
    QCheckBox *CheckBox1, *CheckBox2, *CheckBox3; // Suspended, Print Marker, Clear Form
    QStatusBar *StatusBar1;
    QTimer *Timer1;

    bool SaveBorrowerRecord();
    bool CheckBarcodeUnique();
    bool VerifyBarcode(bool showMessage);
    void WriteStatusFlags();
    void ShowPictureAndFlags();
    void ShowFineTotals();
    void LogBorrowerSave();
    void ShowRecordValues(TClientDataSet *ds);
    void RefreshComboTexts();
    void LoadEntryFormFile();
    void BuildEditControls(TClientDataSet *ds);
    QString ControlText(int i) const;
    void SetControlText(int i, const QString &text);
    TEntryFormPages *Pages() const { return FPages.get(); }

public slots:
    void FormShow();
    void NextBtnClick(); // also Save && Prev with PrevBtn as sender
    void PrevBtnClick();
    void BitBtn4Click(const QString &chosen = QString()); // Select Picture
    void BitBtn3Click();                                  // Clear Picture
    void BitBtn8Click();                                  // Set Default Barcode
    void BitBtn13Click();                                 // Verify Barcode
    void Pay1BtnClick();
    void Timer1Timer();

protected:
    void showEvent(QShowEvent *e) override;
    void changeEvent(QEvent *e) override;
    void done(int r) override;

private:
    std::unique_ptr<TEntryFormPages> FPages;
    std::unique_ptr<TEntryFormLayout> FLayout;
    bool FShown = false;
    bool FPrev = false;
    QString keyValue() const;
};
