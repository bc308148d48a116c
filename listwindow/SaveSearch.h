// "Save Search As": names a new saved search of the category DbName.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class TSaveFilterForm : public QDialog {
    Q_OBJECT
public:
    explicit TSaveFilterForm(QWidget *parent = nullptr);

    QString DbName;     // set by the opener
    QString FilterName; // the result; empty: nothing to save

    QLabel *Label1, *Label2, *Label3, *Label4;
    QLineEdit *Edit1;      // "=" cannot be typed: it would end the ini key
    QListWidget *ListBox1; // existing searches
    QPushButton *BitBtn1, *BitBtn2;

public slots:
    void FormShow();
    void BitBtn1Click();
};
