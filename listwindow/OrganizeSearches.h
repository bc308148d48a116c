// "Organize Search": edits, deletes and orders the saved searches. The order
// changes by rewriting the whole category, as the catalogue keeps file order.
#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

class TOrgFilterForm : public QDialog {
    Q_OBJECT
public:
    explicit TOrgFilterForm(QWidget *parent = nullptr);

    QString DbName; // the category shown first

    QLabel *Label1, *Label2, *Label3;
    QComboBox *CategoryCB;
    QListWidget *ListBox1;
    QPlainTextEdit *Memo1;
    QPushButton *BitBtn1, *BitBtn2, *BitBtn3, *BitBtn4, *BitBtn5;

public slots:
    void FormShow();
    void CategoryCBClick();
    void ListBox1Click();
    void BitBtn2Click(); // Save
    void BitBtn3Click(); // Delete
    void BitBtn4Click(); // Move Up
    void BitBtn5Click(); // Move Down

private:
    QString category() const;
    void fillList();
    // Rewrites the category with names and texts in this order.
    void rewrite(const QStringList &names, const QStringList &texts);
    QStringList texts(const QStringList &names) const;
    QStringList names() const;
    void move(int by);
};
