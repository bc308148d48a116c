// The small box in which the look-up by ISBN reports a problem.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

class TIsbnForm : public QDialog {
    Q_OBJECT
public:
    explicit TIsbnForm(QWidget *parent = nullptr);
    QLabel *Label1;
    QPushButton *BitBtn1, *BitBtn3;
public slots:
    void BitBtn3Click();
};

// Shows the message modally; nothing is returned.
void ShowIsbnError(const QString &message);
