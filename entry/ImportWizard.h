// "Import From Text File": the three-page wizard that reads a delimited text
// file into a staging table (INVENTORY_NEW or BORROWERS_NEW).
#pragma once

#include "ImportParser.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;

class TExpImpDlg : public QDialog {
    Q_OBJECT
    Q_PROPERTY(QString TableName MEMBER TableName)
    Q_PROPERTY(int Tag MEMBER Tag)
public:
    explicit TExpImpDlg(QWidget *parent = nullptr);
    ~TExpImpDlg() override;

    QString TableName;
    int Tag = 0;
    QStringList FieldNameLst;
    QList<int> ExpImpFields;
    int FLastRecno = 0;
    bool IsPreview = false;
    TImportParser Parser;     // columns and options of the last run
    TImportResult LastResult; // of the last import

    QStackedWidget *Pages;
    // Page 1
    QLineEdit *FileEdit1;
    QPushButton *BitBtn2, *BitBtn3;
    QRadioButton *PlainRB, *Utf8RB;
    QPlainTextEdit *Memo2;
    // Page 2
    QListWidget *SrcList, *DstList;
    QPushButton *IncludeBtn, *IncAllBtn, *ExcludeBtn, *ExAllBtn, *MoveUpBtn, *MoveDownBtn;
    QCheckBox *FirstLineCB, *CheckBox1, *CheckBox2, *SkipCB;
    QRadioButton *SepTabRB, *SepCommaRB, *SepOtherRB, *DelNoneRB, *DelQuoteRB, *DelOtherRB;
    QLineEdit *Edit1, *Edit2, *MemoDelimiterEd, *Edit3, *Edit4;
    QComboBox *DateFmtCB, *FieldCB;
    QPlainTextEdit *Memo3;
    QPushButton *PreviewBtn, *LoadBtn, *SaveBtn;
    // Page 3
    QPushButton *OKBtn, *CancelBtn;
    QLabel *StatusPanel1, *StatusPanel2;
    QProgressBar *ProgressBar1;
    // Always
    QPushButton *HelpBtn, *CloseBtn, *NextBtn, *PrevBtn;

    QString ExpImpFolder() const;

public slots:
    void FormShow();
    void FileEdit1Change();
    void BitBtn2Click(); // Select
    void BitBtn3Click(); // Save the text
    void NextBtnClick();
    void PrevBtnClick();
    void IncludeBtnClick();
    void IncAllBtnClick();
    void ExcludeBtnClick();
    void ExAllBtnClick();
    void MoveUpBtnClick();
    void MoveDownBtnClick();
    void SetButtons();
    void ReadImportOptions();
    void ShowImportOptions();
    void PreviewBtnClick();
    void OKBtnClick();
    void CancelBtnClick();
    void LoadBtnClick();
    void SaveBtnClick();
    void HelpBtnClick();
    // The template files, without the file dialogs.
    bool LoadTemplate(const QString &fileName);
    bool SaveTemplate(const QString &fileName);

protected:
    void showEvent(QShowEvent *e) override;
    void reject() override; // "Close", Esc and the close box keep the options

private:
    QWidget *buildFilePage();
    QGroupBox *buildMappingGroup(QWidget *p2);
    QGroupBox *buildOptionsGroup(QWidget *p2);
    QWidget *buildImportPage();
    void connectControls();
    bool otherBoxesFilled();
    void prepareParser();
    void enableButtons(bool on);
    bool FCancel = false;
    bool FShown = false;
};
