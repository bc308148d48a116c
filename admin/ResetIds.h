// TResetIdForm: sets the ID generators of tables that hold no rows yet.
#pragma once

#include <QDialog>
#include <QList>

class QLabel;
class QLineEdit;
class QPushButton;

class TResetIdForm : public QDialog {
    Q_OBJECT
public:
    explicit TResetIdForm(QWidget *parent = nullptr);

    struct Row {
        QString table, generator;
        QLineEdit *edit;
        QLabel *frozen; // stands in for the edit once it cannot be changed
        bool shown = true;
    };
    QList<Row> Rows;
    QPushButton *BitBtn1, *BitBtn2; // Update, Close

    QLineEdit *edit(const QString &table) const;
    bool isFrozen(const QString &table) const;

public slots:
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void freeze(Row &r);
    bool FLoaded = false;
};
