// Maintenance and calibration of units: the next-date rule of a schedule,
// writing schedules and next dates, the due-date searches and the
// certificate link.
#pragma once

#include <QDate>
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class TMyDatePicker;

enum TScheduleKind { skNone = 0, skDaily = 1, skWeekly = 2, skMonthly = 3, skYearly = 4 };

// The next due date of a schedule; a null date when none is due. Daily:
// last (or today) + N days, not before today. Weekly: the first listed
// weekday ("1;" Sunday .. "7;" Saturday) after the later of last and today.
// Monthly: the first listed day of the month after last and after today; a
// day the month lacks is its last day. Yearly: start, stepped by N months
// until it is after today; a day the month lacks is its last day. N <= 0 or
// no start date: none.
QDate NextScheduledDate(int kind, const QString &dayText, const QDate &last, const QDate &start,
                        const QDate &today);

// The ITEMS column names of one side, resolved for the open library.
struct TUpkeepColumns {
    QString Last, Next, Type, Day, Date;
    static TUpkeepColumns Of(bool calibration);
};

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

// Opens a certificate document after a confirmation: only an existing file
// of an allowed document type inside one of the folders. False, after a
// message, otherwise.
bool OpenCertificateLink(const QString &path, const QStringList &folders);
bool CertificateLinkAllowed(const QString &path, const QStringList &folders);

// "Edit Schedule": reads a schedule for the caller.
class TMCScheduleForm : public QDialog {
    Q_OBJECT
public:
    explicit TMCScheduleForm(QWidget *parent = nullptr);
    int ItemId = 0;
    bool IsCali = false;
    QComboBox *MaintRG;  // the kind
    QComboBox *MScopeRG; // "Current Item", "All Items", "All Displayed Inventory"
    QLineEdit *MDailyEd, *MMonthlyEd, *MYearlyEd;
    QCheckBox *MDayCB[7]; // Sunday first
    TMyDatePicker *MYearlyDP;

    QString DayText() const;

public slots:
    void FormShow(); // loads the unit's schedule
    void OkClick();

protected:
    void showEvent(QShowEvent *e) override;
};
