// TSupportForm: a block of system information for a message to support.
#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

// The text of the support form; scriptDir and dataFolder end in "/".
QString SupportText(const QString &scriptDir, const QString &dataFolder);

class TSupportForm : public QDialog {
    Q_OBJECT
public:
    explicit TSupportForm(QWidget *parent = nullptr);

    QPlainTextEdit *Memo1;
    QPushButton *Button1, *BitBtn1; // Copy To Clipboard, Close

public slots:
    void FormShow();
    void Button1Click();

protected:
    void showEvent(QShowEvent *e) override;
};
