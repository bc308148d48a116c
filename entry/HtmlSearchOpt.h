// THtmlOptForm: the search options of auto cataloguing (search mode and the
// order in which the sites of the first search type are asked).
#pragma once

#include <QDialog>
#include <QStringList>

class QListWidget;
class QPushButton;
class QRadioButton;

class THtmlOptForm : public QDialog {
    Q_OBJECT
public:
    explicit THtmlOptForm(QWidget *owner = nullptr);

    void SetOrder(const QStringList &sites, int mode);
    QStringList Order() const;
    int Mode() const;

    QRadioButton *RadioUntilFound, *RadioAll;
    QListWidget *ListBox1;
    QPushButton *BtnUp, *BtnDown, *BtnOk, *BtnCancel;

public slots:
    void MoveUpClick();
    void MoveDownClick();
};
