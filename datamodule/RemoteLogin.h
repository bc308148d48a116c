// "Remote Login": the user id and password the program logs in to the server with.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TLoginForm1 : public QDialog {
    Q_OBJECT
public:
    explicit TLoginForm1(QWidget *parent = nullptr);

    QLabel *Label1, *Label2;
    QLineEdit *Edit1; // user id
    QLineEdit *Edit2; // password
    QPushButton *BitBtn1, *BitBtn2;
    // The program has the Options/Users menu that the warning of an empty
    // user id sends the user to; in the others it would name a menu that is
    // not there, so none is shown.
    static bool WarnOfEmptyUserid;

public slots:
    void BitBtn1Click();
    void FormShow();

protected:
    void showEvent(QShowEvent *e) override;
};
