// The custom view assistant: a SELECT over one table, or two joined on one
// column each, built from ticked columns, conditions and a sort column.
#pragma once

#include <QDialog>
#include <QList>
#include <QPair>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

class TCustViewAssistForm : public QDialog {
    Q_OBJECT
    Q_PROPERTY(QString SQL READ sql)
public:
    explicit TCustViewAssistForm(QWidget *parent = nullptr);

    QTabWidget *PageControl1;
    QRadioButton *JoinRG1, *JoinRG2; // Use 1 Table, Join 2 Tables
    QListWidget *Table1LB, *Table2LB, *JoinField1LB, *JoinField2LB, *FieldsLB, *WhereFieldsLB, *OrderLB;
    QLineEdit *JoinFieldsEd, *ValueEd;
    QComboBox *OpCB;
    QRadioButton *AndRB, *OrRB, *AscRB, *DescRB;
    QPlainTextEdit *WhereMemo, *SQLExprMemo;
    QPushButton *UpdateBtn, *ClearBtn, *UpdateSQLBtn, *ClearSQLBtn, *OkBtn, *CancelBtn, *BitBtn23;
    QList<QPair<QString, int>> WhereItemsLst; // condition, 0 AND / 1 OR

    QString sql() const;
    bool IsJoin() const;

public slots:
    void FormShow();
    void JoinRGClick();
    void Table1LBClickCheck(QListWidgetItem *item);
    void Table2LBClickCheck(QListWidgetItem *item);
    void FieldsLBClickCheck(QListWidgetItem *item);
    void OrderLBClickCheck(QListWidgetItem *item);
    void JoinField1LBClick();
    void UpdateBtnClick();
    void ClearBtnClick();
    void UpdateSQLBtnClick();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void LoadTable1Fields();
    void MatchJoinFields();
    void writeWhereMemo();
    // The columns of one table, probed with one row; marked: date, time, number.
    QList<QPair<QString, bool>> probe(const QString &table);
    QString FTable1, FTable2;
    QList<QPair<QString, bool>> FCols1, FCols2;
    bool FBusy = false;
};
