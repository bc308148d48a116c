// "Item Exists": what to do when a new item's title is already stored.
#pragma once

#include <QDialog>

class QLabel;
class QRadioButton;

class TAddItemForm : public QDialog {
    Q_OBJECT
public:
    explicit TAddItemForm(QWidget *owner = nullptr);
    QLabel *TitleLabel, *Label1;
    // 0 a new unit of the existing item, 1 another item with its unit, 2 abort.
    QRadioButton *Actions[3];
    int ActionIndex() const;
};
