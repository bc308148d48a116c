// Organises the report or label catalogue: descriptions, order, deletes.
#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

class TOrgReportsForm : public QDialog {
    Q_OBJECT
    Q_PROPERTY(QString DbName MEMBER DbName)
    Q_PROPERTY(bool IsLabels MEMBER IsLabels)
public:
    explicit TOrgReportsForm(QWidget *parent = nullptr);

    QString DbName;
    bool IsLabels = false;

    QLabel *Label1, *Label3, *Label5;
    QComboBox *CategoryCB;
    QListWidget *ListBox1;
    QPlainTextEdit *Memo1;
    QPushButton *BitBtn1, *BitBtn2, *BitBtn3, *BitBtn4, *BitBtn5; // Close, Save, Delete, Up, Down

public slots:
    void FormShow();
    void CategoryCBClick();
    void ListBox1Click();
    void BitBtn2Click(); // Save the description
    void BitBtn3Click(); // Delete
    void BitBtn4Click(); // Move Up
    void BitBtn5Click(); // Move Down
    void LoadCatalogList();

protected:
    void showEvent(QShowEvent *e) override;

private:
    QString desc(const QString &name) const;
    void move(int by);
    // The section written once in the listed order; the definitions from
    // index `from` on are sent again so that the server keeps that order,
    // only `changed` when from < 0.
    void rebuild(const QStringList &names, const QStringList &descs, int from, int changed);
};
