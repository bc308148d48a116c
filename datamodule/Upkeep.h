// Maintenance and calibration schedules shared by the inventory window and
// the desk: the schedule kinds, the pieces of a schedule's text, both
// next-date rules, the ITEMS columns of a side and the certificate link.
#pragma once

#include <QDate>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

enum TScheduleKind { skNone = 0, skDaily = 1, skWeekly = 2, skMonthly = 3, skYearly = 4 };

// The text as a whole number; 0 when it is none.
int ScheduleNumber(const QString &text);
// The first of the seven days after `from` whose weekday digit (1 Sunday ..
// 7 Saturday) occurs in the text; a null date when none does.
QDate FirstListedWeekday(const QDate &from, const QString &text);
// The days of the month (1..31) of a ";"-separated list, ascending; other
// pieces are skipped.
QList<int> ScheduleMonthDays(const QString &text);

// The next due date of a schedule as the inventory's schedule dialog sets
// it; a null date when none is due. Daily: last (or today) + N days, not
// before today. Weekly: the first listed weekday after the later of last
// and today. Monthly: the first listed day of the month after last (or
// today), which is past when last is old; a day the month lacks is its last day. Yearly: start, stepped by N
// months until it is after today; a day the month lacks is its last day.
// N <= 0 or no start date: none.
QDate NextScheduledDate(int kind, const QString &dayText, const QDate &last, const QDate &start,
                        const QDate &today);

// What a return from maintenance or calibration does to the copy's next date.
struct TNextUpkeep {
    enum Action { Keep, Clear, Set } Act = Keep;
    QDate Date; // with Set
    bool operator==(const TNextUpkeep &o) const { return Act == o.Act && (Act != Set || Date == o.Date); }
};

// The desk's rule at the return, from the copy's schedule (kind, parameter,
// start date) and its LAST and NEXT dates (null when empty).
// 1 every N days: LAST (or today) + N, tomorrow when that has passed; N <= 0
//   clears. 2 listed weekdays: the first after the later of LAST and today.
// 3 listed days of the month: unchanged while NEXT is more than 10 days
//   ahead; else the first listed day from the day after LAST, today and NEXT
//   within one month's walk (days a month lacks are not visited).
// 4 every N months: unchanged while the base (NEXT, else the start date, else
//   today) is more than 30 days ahead; else base + N months, a day the month
//   lacks being its last day; N <= 0 clears. Other kinds: unchanged.
TNextUpkeep NextUpkeepAtReturn(int kind, const QString &param, const QDate &last, const QDate &next,
                               const QDate &start, const QDate &today);

// The ITEMS column names of one side, resolved for the open library.
struct TUpkeepColumns {
    QString Last, Next, Type, Day, Date;
    static TUpkeepColumns Of(bool calibration);
};

// The MAIN_CAL condition of one side's records: MAINT_TYPE is
// "CALIBRATION" for a calibration, any other text for a maintenance.
QString MainCaliTypeCondition(bool calibration);

// The file dialog filter of certificate documents.
extern const QString CertificateFilter;

// A file chosen as a certificate: its full path when it is a file (its
// folder becomes the certificates folder), else empty.
QString TakeCertificateFile(const QString &file);
// The picture of a certificate link (the link's own picture, or the type
// icon of a plain file); a null image when none can be read.
QImage CertificatePicture(const QString &link);

// The certificate folders: every folder a certificate was chosen from (kept
// in the library data folder), the current one and the saved one.
QStringList CertificateFolders();

// Opens a certificate document after a confirmation: only an existing file
// of an allowed document type inside one of the folders or of the
// certificate folders. False, after a message, otherwise.
bool OpenCertificateLink(const QString &path, const QStringList &folders);
bool CertificateLinkAllowed(const QString &path, const QStringList &folders);
