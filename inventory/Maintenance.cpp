/*
 * Writes upkeep schedules and next dates into units, builds the SQL for the due-date searches and
 * runs the schedule dialog. The calibration flag picks a set of columns through TUpkeepColumns, so
 * one code path serves both kinds of upkeep. The dialog loads a unit's schedule each time it shows
 * and gives the edited one back as a kind and a day text, the same pair ApplySchedule takes. The
 * writers collect one update per unit in a batch and run it once at the end.
 */
#include "Maintenance.h"

#include "Clock.h"
#include "DataModule.h"
#include "DatePicker.h"
#include "Dialogs.h"
#include "LostItems.h"
#include "SqlBatch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>

// Works in two steps: for each unit it reads the last date, computes the next one and queues an
// update, then it runs the queue. A database error is not caught here and reaches the caller. True
// also comes back when there was nothing to write.
bool ApplySchedule(bool calibration, const QList<int> &unitIds, int kind, const QString &dayText,
                   const QDate &start)
{
    // Tested before any unit is read, so a refusal changes nothing.
    if (kind == skYearly && !start.isValid()) {
        MessageDlg(QStringLiteral("Please enter the start date of the yearly schedule."), mtWarning, mbOK);
        return false;
    }
    const TUpkeepColumns c = TUpkeepColumns::Of(calibration);
    TSqlBatch b;
    // Taken once, so all units of the call are reckoned from the same day even if midnight passes
    // during the loop.
    const QDate today = Clock::today();
    for (int id : unitIds) {
        TClientDataSet row;
        ConnectDataSet(&row);
        DM->ExecQueryReadOnly(&row, QStringLiteral("SELECT ") + c.Last + QStringLiteral(" FROM ") + ITEMS +
                                        QStringLiteral(" WHERE ID='") + QString::number(id) +
                                        QLatin1Char('\''));
        row.First();
        // A unit that no longer exists is skipped and the others still get their schedule.
        if (row.IsEmpty())
            continue;
        // A unit with no last date passes an invalid QDate on to NextScheduledDate.
        const QDate last = row.Fields(0)->IsNull() ? QDate() : row.Fields(0)->AsDate();
        const QDate next = NextScheduledDate(kind, dayText, last, start, today);
        // Any kind outside daily to yearly means no schedule: type and day text become NULL
        // instead of keeping old values.
        const bool none = kind < skDaily || kind > skYearly;
        // The values must stay in the order of the question marks: next, type, day, start, ID. The
        // start date is stored for a yearly schedule only; a weekly one with "2;4;" writes its
        // kind and that text and sets the start to NULL, which also clears the start of an earlier
        // yearly schedule.
        b.Add(QStringLiteral("UPDATE ") + ITEMS + QStringLiteral(" SET ") + c.Next +
                  QStringLiteral(" = ?, ") + c.Type + QStringLiteral(" = ?, ") + c.Day +
                  QStringLiteral(" = ?, ") + c.Date + QStringLiteral(" = ? WHERE ID = ?"),
              {next.isValid() ? QVariant(next) : QVariant(), none ? QVariant() : QVariant(kind),
               none ? QVariant() : QVariant(dayText), kind == skYearly ? QVariant(start) : QVariant(), id},
              1);
    }
    // With an empty unit list, or when all the units are gone, the database is not touched.
    if (!b.IsEmpty())
        ExecSqlBatch(*DM, b);
    return true;
}

bool SetNextUpkeepDate(bool calibration, const QList<int> &unitIds, const QString &dateText)
{
    // Stays invalid for an empty text, and an invalid date is written as NULL below.
    QDate d;
    if (!dateText.trimmed().isEmpty()) {
        // The first format that fits wins, so the user's own locale goes before the fixed ones.
        // Where its short format is dd/MM/yyyy, 03/04/2024 is 3 April; the month-first reading is
        // tried only after the locale's and the ISO form have failed.
        for (const QString &f : {QLocale().dateFormat(QLocale::ShortFormat), QStringLiteral("yyyy-MM-dd"),
                                 QStringLiteral("M/d/yyyy")}) {
            d = QDate::fromString(dateText.trimmed(), f);
            if (d.isValid())
                break;
        }
        if (!d.isValid()) {
            MessageDlg(QStringLiteral("\"") + dateText + QStringLiteral("\" is not a date."), mtError, mbOK);
            return false;
        }
    }
    const QString next = TUpkeepColumns::Of(calibration).Next;
    TSqlBatch b;
    // Only the next date changes; the unit's schedule kind, day text and start date stay as they
    // are.
    for (int id : unitIds)
        b.Add(QStringLiteral("UPDATE ") + ITEMS + QStringLiteral(" SET ") + next +
                  QStringLiteral(" = ? WHERE ID = ?"),
              {d.isValid() ? QVariant(d) : QVariant(), id});
    if (!b.IsEmpty())
        ExecSqlBatch(*DM, b);
    return true;
}

// The position of a text is the choice number UpkeepSearchCondition switches on, for example
// "Missed" at 3. A text added or moved here needs the same change in the cases there.
QStringList UpkeepSearchChoices()
{
    return {QStringLiteral("ALL"),          QStringLiteral("Scheduled"),  QStringLiteral("Not Scheduled"),
            QStringLiteral("Missed"),       QStringLiteral("This Week"),  QStringLiteral("Next Week"),
            QStringLiteral("This month"),   QStringLiteral("Next Month"), QStringLiteral("in Less Than"),
            QStringLiteral("in More Than"), QStringLiteral("Next Day")};
}

QString UpkeepSearchCondition(int choice, const QString &col, int n)
{
    const QString f = QStringLiteral("A.") + col;
    // Kept within 0 to 365; only choices 8 and 9 use it.
    const QString days = QString::number(qBound(0, n, 365));
    // Weeks run Monday to Sunday: the next Monday is today + 7 - (days since Monday).
    const QString nextMonday =
        QStringLiteral("DATEADD(DAY, 7 - MOD(EXTRACT(WEEKDAY FROM CURRENT_DATE) + 6, 7), CURRENT_DATE)");
    switch (choice) {
    case 1:
        return f + QStringLiteral(" IS NOT NULL");
    case 2:
        return f + QStringLiteral(" IS NULL");
    case 3:
        // A unit due today is not missed yet, and one with no next date does not match, since a
        // comparison with NULL is not true.
        return f + QStringLiteral("<CURRENT_DATE");
    case 4:
        // Starts at today, so days of this week already past are left to "Missed". On a Wednesday,
        // weekday 3, the shift is 7 - (3 + 6) mod 7 = 5 days, which is Monday. On a Sunday,
        // weekday 0, it is 1 day, and on a Monday the full 7.
        return f + QStringLiteral(">=CURRENT_DATE AND ") + f + QStringLiteral("<") + nextMonday;
    case 5:
        // From next Monday up to, but not including, the Monday after it, so it joins "This Week"
        // with no gap or overlap.
        return f + QStringLiteral(">=") + nextMonday + QStringLiteral(" AND ") + f +
               QStringLiteral("<DATEADD(DAY, 7, ") + nextMonday + QLatin1Char(')');
    case 6:
        // The year is compared too, or the same month of a later year would match.
        return f + QStringLiteral(">=CURRENT_DATE AND EXTRACT(MONTH FROM ") + f +
               QStringLiteral(")=EXTRACT(MONTH FROM CURRENT_DATE) AND EXTRACT(YEAR FROM ") + f +
               QStringLiteral(")=EXTRACT(YEAR FROM CURRENT_DATE)");
    case 7:
        // Month and year both come from the shifted date, which carries the search over the year's
        // end: in December 2024 it looks for month 1 of 2025.
        return f + QStringLiteral(">=CURRENT_DATE AND EXTRACT(MONTH FROM ") + f +
               QStringLiteral(")=EXTRACT(MONTH FROM DATEADD(MONTH,1,CURRENT_DATE)) AND EXTRACT(YEAR FROM ") +
               f + QStringLiteral(")=EXTRACT(YEAR FROM DATEADD(MONTH,1,CURRENT_DATE))");
    case 8:
        // The last day is excluded: with 7 days it covers today to today + 6, and with 0 it finds
        // nothing.
        return f + QStringLiteral(">=CURRENT_DATE AND ") + f + QStringLiteral("<DATEADD(DAY,") + days +
               QStringLiteral(",CURRENT_DATE)");
    case 9:
        // Also strict: with 7 days the first match is today + 8, so a unit due in exactly 7 days
        // is in neither this search nor "in Less Than".
        return f + QStringLiteral(">DATEADD(DAY,") + days + QStringLiteral(",CURRENT_DATE)");
    case 10:
        return f + QStringLiteral("=DATEADD(DAY,1,CURRENT_DATE)");
    default:
        // "ALL" and any unknown number give an empty text, which means no restriction.
        return {};
    }
}

TMCScheduleForm::TMCScheduleForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TMCScheduleForm"));
    setWindowTitle(QStringLiteral("Edit Schedule"));
    auto *v = new QVBoxLayout(this);
    auto *kind = new QHBoxLayout;
    KindLbl = new QLabel(QStringLiteral("Maintenance Schedule : "), this);
    MaintRG = new QComboBox(this);
    // The position of an entry is used directly as the schedule kind, here and in the stored type,
    // so the order must keep matching the sk constants.
    MaintRG->addItems({QStringLiteral("No Schedule"), QStringLiteral("Daily"), QStringLiteral("Weekly"),
                       QStringLiteral("Monthly"), QStringLiteral("Yearly")});
    kind->addWidget(KindLbl);
    kind->addWidget(MaintRG, 1);
    v->addLayout(kind);
    const auto panel = [&] {
        auto *p = new QWidget(this);
        auto *l = new QHBoxLayout(p);
        l->setContentsMargins(0, 0, 0, 0);
        v->addWidget(p);
        return p;
    };
    // The box starts as a child of the dialog; adding it to a panel's layout makes it the panel's
    // child, so it is hidden along with the panel.
    const auto spin = [this](int max, int value) {
        auto *b = new QSpinBox(this);
        b->setRange(1, max);
        b->setValue(value);
        return b;
    };
    MDailyPanel = panel();
    MDailyEd = spin(31, 1);
    MDailyPanel->layout()->addWidget(new QLabel(QStringLiteral("every"), MDailyPanel));
    MDailyPanel->layout()->addWidget(MDailyEd);
    MDailyPanel->layout()->addWidget(new QLabel(QStringLiteral("days"), MDailyPanel));
    MWeeklyPanel = panel();
    // Box i stands for day number i + 1 in the day text, so Sunday is 1 and Saturday 7. Another
    // order would change the meaning of stored weekly schedules.
    const char *names[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    for (int i = 0; i < 7; ++i) {
        MDayCB[i] = new QCheckBox(QLatin1String(names[i]), MWeeklyPanel);
        MWeeklyPanel->layout()->addWidget(MDayCB[i]);
    }
    MMonthlyPanel = panel();
    MMonthlyEd = new QLineEdit(QStringLiteral("2"), MMonthlyPanel);
    // Only digits and ";" can be typed.
    MMonthlyEd->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9;]*")), MMonthlyEd));
    MMonthlyPanel->layout()->addWidget(new QLabel(QStringLiteral("days of month"), MMonthlyPanel));
    MMonthlyPanel->layout()->addWidget(MMonthlyEd);
    MMonthlyPanel->layout()->addWidget(new QLabel(QStringLiteral("e.g. 1;14;30"), MMonthlyPanel));
    MYearlyPanel = panel();
    MYearlyDP = new TMyDatePicker(MYearlyPanel);
    // Starts without a date, so that OkClick can tell a start date that was never entered.
    MYearlyDP->ClearDate();
    MYearlyEd = spin(60, 12);
    MYearlyPanel->layout()->addWidget(new QLabel(QStringLiteral("on"), MYearlyPanel));
    MYearlyPanel->layout()->addWidget(MYearlyDP);
    MYearlyPanel->layout()->addWidget(new QLabel(QStringLiteral("every"), MYearlyPanel));
    MYearlyPanel->layout()->addWidget(MYearlyEd);
    MYearlyPanel->layout()->addWidget(new QLabel(QStringLiteral("months"), MYearlyPanel));
    auto *scope = new QHBoxLayout;
    // The class itself does not act on the scope; the caller reads it from the box.
    MScopeRG = new QComboBox(this);
    MScopeRG->addItems({QStringLiteral("Current Item"), QStringLiteral("All Items"),
                        QStringLiteral("All Displayed Inventory")});
    scope->addWidget(new QLabel(QStringLiteral("Set Schedule For : "), this));
    scope->addWidget(MScopeRG, 1);
    v->addLayout(scope);
    v->addStretch();
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    BitBtn16 = bb->addButton(QStringLiteral("Web Help"), QDialogButtonBox::HelpRole);
    v->addWidget(bb);
    connect(bb, &QDialogButtonBox::accepted, this, &TMCScheduleForm::OkClick);
    connect(bb, &QDialogButtonBox::rejected, this, [this] { done(mrCancel); });
    connect(BitBtn16, &QPushButton::clicked, this, &TMCScheduleForm::BitBtn16Click);
    connect(MaintRG, &QComboBox::currentIndexChanged, this, &TMCScheduleForm::MaintRGClick);
    // The first entry was already current before the signal was connected, so the panels need this
    // call to get their first state.
    MaintRGClick();
}

// With "No Schedule" none of the four tests holds and all the panels are hidden.
void TMCScheduleForm::MaintRGClick()
{
    const int kind = MaintRG->currentIndex();
    MDailyPanel->setVisible(kind == skDaily);
    MWeeklyPanel->setVisible(kind == skWeekly);
    MMonthlyPanel->setVisible(kind == skMonthly);
    MYearlyPanel->setVisible(kind == skYearly);
}

QString TMCScheduleForm::HelpUrl() const
{
    // Resolving a relative page name replaces the last part of the main help address and keeps its
    // folder.
    return QUrl(TDM::MainHelpUrl)
        .resolved(QUrl(IsCali ? QStringLiteral("calibration-schedule.htm")
                              : QStringLiteral("maintenance-schedule.htm")))
        .toString();
}

void TMCScheduleForm::BitBtn16Click()
{
    if (DM)
        DM->DisplayHelp(HelpUrl());
}

// The schedule is loaded at each show, so IsCali and ItemId must be set beforehand, and values
// left from an earlier show are replaced.
void TMCScheduleForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    FormShow();
}

void TMCScheduleForm::FormShow()
{
    KindLbl->setText(IsCali ? QStringLiteral("Calibration Schedule : ")
                            : QStringLiteral("Maintenance Schedule : "));
    // The day boxes and the start date are cleared before the read, so a unit without a row or of
    // another kind does not show the days of the unit before it.
    MDailyEd->setValue(1);
    MMonthlyEd->clear();
    for (QCheckBox *c : MDayCB)
        c->setChecked(false);
    MYearlyDP->ClearDate();
    // Without a data module or a unit the dialog still opens, with nothing loaded.
    if (!DM || ItemId <= 0)
        return;
    const TUpkeepColumns c = TUpkeepColumns::Of(IsCali);
    TClientDataSet row;
    ConnectDataSet(&row);
    DM->ExecQueryReadOnly(&row, QStringLiteral("SELECT ") + c.Type + QStringLiteral(", ") + c.Day +
                                    QStringLiteral(", ") + c.Date + QStringLiteral(" FROM ") + ITEMS +
                                    QStringLiteral(" WHERE ID='") + QString::number(ItemId) +
                                    QLatin1Char('\''));
    row.First();
    if (row.IsEmpty())
        return;
    // A stored type outside 0 to 4 is brought to the nearest valid entry of the kind box.
    const int kind = qBound(0, row.Fields(0)->AsInteger(), 4);
    // Read back in the form DayText gives it. For a weekly schedule "2;4;" ticks Monday and
    // Wednesday; looking for a digit anywhere in the text is enough because day numbers have one
    // digit.
    const QString day = row.Fields(1)->AsString();
    // A change of the index also runs MaintRGClick through the signal, which brings up the
    // matching panel.
    MaintRG->setCurrentIndex(kind);
    if (kind == skDaily)
        MDailyEd->setValue(ScheduleNumber(day));
    else if (kind == skWeekly)
        for (int i = 0; i < 7; ++i)
            MDayCB[i]->setChecked(day.contains(QString::number(i + 1)));
    else if (kind == skMonthly)
        MMonthlyEd->setText(day);
    else if (kind == skYearly) {
        if (!row.Fields(2)->IsNull())
            MYearlyDP->SetDate(row.Fields(2)->AsDate());
        MYearlyEd->setValue(ScheduleNumber(day));
    }
}

// Packs the chosen kind's boxes into one text: the number of days or months, the typed days of the
// month, or the weekday numbers. Monday and Wednesday give "2;4;" with a closing semicolon, and a
// week with no day ticked gives an empty text.
QString TMCScheduleForm::DayText() const
{
    switch (MaintRG->currentIndex()) {
    case skDaily:
        return QString::number(MDailyEd->value());
    case skWeekly: {
        QString s;
        for (int i = 0; i < 7; ++i)
            if (MDayCB[i]->isChecked())
                s += QString::number(i + 1) + QLatin1Char(';');
        return s;
    }
    case skMonthly:
        return MMonthlyEd->text();
    case skYearly:
        return QString::number(MYearlyEd->value());
    default:
        return {};
    }
}

// Makes the same check as ApplySchedule, but while the dialog is open, so the user can add the
// date without losing the other entries.
void TMCScheduleForm::OkClick()
{
    // A yearly schedule needs its start date; a box holding no date is not today.
    if (MaintRG->currentIndex() == skYearly && !MYearlyDP->TheDate().isValid()) {
        MessageDlg(QStringLiteral("Please enter the start date of the yearly schedule."), mtWarning, mbOK);
        return;
    }
    done(mrOk);
}
