// Create or rename a library: its display name and the file name the server proposed.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TNewLibForm : public QDialog {
    Q_OBJECT
public:
    explicit TNewLibForm(QWidget *parent = nullptr);

    QLabel *Label1, *Label2, *Label3;
    QLineEdit *LibNameEd;
    QLineEdit *FileNameEd; // the server's, never typed
    QCheckBox *UseQtyCB;
    QPushButton *BitBtn1, *BitBtn2;
    bool IsNew = false;

public slots:
    void FormShow();
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent *e) override;
};
