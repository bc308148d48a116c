// TSaveSqlForm: adds, deletes and orders the saved statements of sql.ini.
#pragma once

#include "IniFiles.h"

#include <QDialog>
#include <QStringList>

class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

class TSaveSqlForm : public QDialog {
    Q_OBJECT
public:
    explicit TSaveSqlForm(QWidget *parent = nullptr);

    QString FileName; // sql.ini; the list is loaded from it on show
    QStringList SqlLst;
    TIniEncoding SqlEncoding = TIniEncoding::Utf8;

    QListWidget *ListBox1;
    QLineEdit *Edit1;
    QPlainTextEdit *Memo1;
    QPushButton *SaveBtn, *DeleteBtn, *UpBtn, *DownBtn, *CloseBtn;

public slots:
    void FormShow();
    void ListBox1Click();
    void SaveBtnClick();
    void DeleteBtnClick();
    void UpBtnClick();
    void DownBtnClick();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void move(int by);
    void write();
};
