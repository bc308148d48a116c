// TStatForm: runs the saved statistics of stat.ini (single read-only
// SELECTs), shows their rows and hands them to a chart or a printout.
#pragma once

#include "IniFiles.h"

#include <QDialog>
#include <memory>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class TDataSetModel;
class QIdentityProxyModel;
class TWindowPlacement;

class TStatForm : public QDialog {
    Q_OBJECT
    Q_PROPERTY(QString InitStat MEMBER InitStat)
    Q_PROPERTY(int Tag MEMBER Tag)
public:
    explicit TStatForm(QWidget *parent = nullptr);
    ~TStatForm() override;

    std::unique_ptr<TMemIniFile> ini;
    QString InitStat;
    int Tag = 0;

    QComboBox *ComboBox1;
    QLineEdit *Edit1;
    QPlainTextEdit *Memo1;
    QTableView *DBGrid1;
    TDataSetModel *DataSource1;
    QPushButton *Button1, *BitBtn2, *BitBtn3, *BitBtn4, *BitBtn5, *BitBtn6, *BitBtn7, *BitBtn1, *BitBtn8;
    int FSortedColumn = -1;

    QString StatFile() const;
    void LoadStatList();

public slots:
    void FormShow();
    void ComboBox1Change();
    void Button1Click(); // Display
    void DBGrid1TitleClick(int column);
    void BitBtn2Click(); // Print
    void BitBtn3Click(); // Chart
    void BitBtn4Click(); // Export Statistics
    void BitBtn5Click(); // View Assistant
    void BitBtn6Click(); // Save Stats
    void BitBtn7Click(); // Organize Stats
    void BitBtn8Click(); // Web Help

protected:
    void done(int r) override;

private:
    void resetWidths();
    void openSaveForm(bool organize);
    class TBoldTitleModel *FTitles;
    TWindowPlacement *Placement; // "stat.wnd"
};
