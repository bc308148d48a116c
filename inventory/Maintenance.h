// Maintenance and calibration of units: writing schedules and next dates,
// the due-date searches and the schedule dialog (the rules themselves are
// in Upkeep.h, shared with the desk).
#pragma once

#include "Upkeep.h"

#include <QDate>
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TMyDatePicker;

// Writes the schedule and its next date into each unit (one transaction).
// False, after a message, when a yearly schedule has no start date.
bool ApplySchedule(bool calibration, const QList<int> &unitIds, int kind, const QString &dayText,
                   const QDate &start);

// Sets the next date of the units from the text of a date box: an empty
// text clears it; a text that is no date is refused with a message.
bool SetNextUpkeepDate(bool calibration, const QList<int> &unitIds, const QString &dateText);

// The condition of a due-date search choice (0 "ALL" .. 10 "Next Day") on
// column col of ITEMS alias A, days n; empty for "ALL".
QString UpkeepSearchCondition(int choice, const QString &col, int n);
QStringList UpkeepSearchChoices();

// "Edit Schedule": reads a schedule for the caller.
class TMCScheduleForm : public QDialog {
    Q_OBJECT
public:
    explicit TMCScheduleForm(QWidget *parent = nullptr);
    int ItemId = 0;
    bool IsCali = false;
    QLabel *KindLbl;     // "Maintenance Schedule : " or "Calibration Schedule : "
    QComboBox *MaintRG;  // the kind
    QComboBox *MScopeRG; // "Current Item", "All Items", "All Displayed Inventory"
    // One panel per kind; only the chosen kind's is shown.
    QWidget *MDailyPanel, *MWeeklyPanel, *MMonthlyPanel, *MYearlyPanel;
    QSpinBox *MDailyEd;    // days, 1 to 31
    QLineEdit *MMonthlyEd; // days of the month: digits and ";"
    QSpinBox *MYearlyEd;   // months, 1 to 60
    QCheckBox *MDayCB[7];  // Sunday first
    TMyDatePicker *MYearlyDP;
    QPushButton *BitBtn16; // Web Help

    QString DayText() const;
    QString HelpUrl() const;

public slots:
    void FormShow(); // loads the unit's schedule
    void MaintRGClick();
    void OkClick();
    void BitBtn16Click();

protected:
    void showEvent(QShowEvent *e) override;
};
