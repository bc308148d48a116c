// TStatSaveForm: saves the current statistic under a new name, or organises
// the saved ones (rename, delete, order, the start-up statistic). stat.ini
// is rewritten whole in one step and uploaded after every change.
#pragma once

#include "IniFiles.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

// A statistic name that the file can hold: no "=", "[" or "]".
bool StatNameAllowed(const QString &name);
// Writes lines as the file at path in one step (the old file stays whole
// until the new one is complete).
bool ReplaceTextFile(const QString &path, const QStringList &lines);

class TStatSaveForm : public QDialog {
    Q_OBJECT
public:
    explicit TStatSaveForm(QWidget *parent = nullptr);
    ~TStatSaveForm() override;

    std::unique_ptr<TMemIniFile> IniFile; // stat.ini, handed over by the statistics window
    bool IsOrganize = false;
    int Tag = 0; // 1: the list changed and the file is to be written

    QLineEdit *Edit1;
    QListWidget *ListBox1;
    QPlainTextEdit *Memo1;
    QCheckBox *CheckBox1;                                         // Startup
    QPushButton *BitBtn1, *BitBtn2, *BitBtn3, *BitBtn4, *BitBtn5; // Save/Rename, Close, Delete, Up, Down

    QString StatFile() const;

public slots:
    void FormShow();
    void ListBox1Click();
    void Edit1Change();
    void BitBtn1Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn5Click();
    void CheckBox1Click();
    bool WriteFile();

protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override;

private:
    bool pendingRename() const;
    void move(int by);
    void reopen();
    bool FShown = false;
};
