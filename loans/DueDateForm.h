// The due-date dialog: which open loans (outstanding, overdue, all) get a new
// due date, and how it is found (a date, days added to the due date or to today).
#pragma once

#include <QDialog>

class QComboBox;
class QDateEdit;
class QLabel;
class QSpinBox;

class TDueDateForm : public QDialog {
    Q_OBJECT
public:
    explicit TDueDateForm(QWidget *parent = nullptr);
    QComboBox *ReplaceRG, *ModeRG;
    QDateEdit *DatePicker1;
    QSpinBox *UpDown1;
    QLabel *DateLabel, *DaysLabel;

public slots:
    void ModeRGClick();
};

void RegisterDueDateForm();
