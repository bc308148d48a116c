// Custom views: named SQL statements of the library, run into a grid,
// sorted, printed and exported; and the dialog that saves and organises them.
#pragma once

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QWidget;
class TDataSetModel;
class TWindowPlacement;

// True when the text holds a ";" outside quotes and comments: a script.
bool IsSqlScript(const QString &text);
// A view name as the catalogue keeps it: not empty, no "=", brackets, path
// separators, "..", or control characters.
bool ValidViewName(const QString &name);

class TSaveCustomViewForm : public QDialog {
    Q_OBJECT
public:
    explicit TSaveCustomViewForm(QWidget *parent = nullptr);

    bool IsOrganize = false;

    QLabel *Label1;
    QLineEdit *Edit1;
    QPlainTextEdit *Memo1;
    QListWidget *ListBox1;
    QPushButton *BitBtn1, *BitBtn2, *BitBtn3, *BitBtn4, *BitBtn5; // Save/Rename, Close, Delete, Up, Down

public slots:
    void FormShow();
    void BitBtn1Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn5Click();
    void ListBox1Click();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void move(int by);
    // The section written once in the listed order, then sent to the server.
    void writeViews(const QStringList &names, const QStringList &sql);
};

class TCustomViewForm : public QDialog {
    Q_OBJECT
    Q_PROPERTY(QString InitView MEMBER InitView)
    Q_PROPERTY(int Tag MEMBER Tag)
public:
    explicit TCustomViewForm(QWidget *parent = nullptr);
    ~TCustomViewForm() override;

    QString InitView;
    int Tag = 0;
    bool IsSortDesc = false;

    QMenuBar *MainMenu1;
    QComboBox *ComboBox1;
    QPlainTextEdit *Memo1;
    QCheckBox *CheckBox1;
    QWidget *TopPanel, *ButtonPanel;
    QPushButton *BitBtn1, *BitBtn2, *BitBtn3, *BitBtn4, *BitBtn5, *BitBtn6a, *BitBtn16, *BitBtn23;
    QTableView *DBGrid1;
    TDataSetModel *DataSource1;
    QLabel *RecNoLabel;
    QString LastError; // the last failure of Display, for the status line

public slots:
    void FormShow();
    void LoadViewList();
    void ComboBox1Click();
    void BitBtn2Click();  // Display
    void BitBtn3Click();  // Save View
    void BitBtn4Click();  // Report
    void BitBtn5Click();  // Organize Views
    void BitBtn6aClick(); // View Assistant
    void BitBtn16Click(); // Export
    void BitBtn23Click(); // Web Help
    void CheckBox1Click();
    void DBGrid1TitleClick(int column);
    void UpdateRecNoLabel();
    void CheckInCheckOut1Click(int code);

private:
    // Runs FormShow on the first show; FormShow restores the placement.
    TWindowPlacement *Placement; // "stat.wnd", shared with the statistics window
};

// The last sorted grid column: one for the whole run of the program.
extern int CustomViewLastSortColumn;
