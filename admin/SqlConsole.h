// TRawSQLForm: the SQL console. Runs the administrator's own statements
// against the open library, one LOG row per run, and keeps a list of titled
// statements in sql.ini of the library data folder.
#pragma once

#include "IniFiles.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

class TRawSQLForm : public QDialog {
    Q_OBJECT
    // Set by an opener that has passed the administrator login already.
    Q_PROPERTY(bool LoginChecked MEMBER LoginChecked)
public:
    explicit TRawSQLForm(QWidget *parent = nullptr);

    bool LoginChecked = false;
    QStringList SqlLst;
    TIniEncoding SqlEncoding = TIniEncoding::Utf8;

    QComboBox *ComboBox1;
    QPlainTextEdit *Memo1;
    QCheckBox *OneStatementCB; // the text is one statement, not a script
    QLabel *Label3;
    QPushButton *Button1, *Button2, *Button3, *Button4; // Execute, Save/Organize, Web Help, Close

    QString SqlFile() const;
    void LoadSqlLst();

public slots:
    void FormShow();
    void ComboBox1Change();
    void Button1Click();
    void Button2Click();
    void Button3Click();

protected:
    void showEvent(QShowEvent *e) override;
};
