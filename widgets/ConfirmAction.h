// "Confirm Action": OK counts only with the check box ticked.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

class TConfirmForm : public QDialog {
    Q_OBJECT
public:
    explicit TConfirmForm(QWidget *parent = nullptr);

    QLabel *Label1;       // the prompt
    QCheckBox *CheckBox1; // "Check This Box to CONFIRM the action"
    QPushButton *BitBtn1, *BitBtn2;

public slots:
    void done(int r) override; // the close handler
};
