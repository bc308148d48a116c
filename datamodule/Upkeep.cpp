/*
 * Works out when maintenance or calibration is next due and manages the certificate files that
 * belong to it. NextScheduledDate derives a date from the schedule, while NextUpkeepAtReturn
 * decides whether a stored date is kept, replaced or cleared; both read the day text through the
 * same small parsers. The certificate functions remember each folder a file was taken from in a
 * text file of the library, and a link opens only from one of those folders or one the caller
 * names. Column names, library folder and current certificate folder come from the global DM,
 * which must exist first.
 */
#include "Upkeep.h"

#include "DataModule.h"
#include "Dialogs.h"

#include "IniFiles.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>
#include <algorithm>

// The named types match the extensions CertificateLinkAllowed accepts; "All Files" lets the user
// pick others, which OpenCertificateLink then refuses.
const QString CertificateFilter =
    QStringLiteral("PDF Files (*.pdf);;HTML Files (*.html);;HTM Files (*.htm);;DOC Files (*.doc);;DOCX Files "
                   "(*.docx);;TXT Files (*.txt);;All Files (*)");

namespace {
// Day d of the month of m, or its last day when it has fewer.
QDate dayOfMonth(const QDate &m, int d)
{
    return QDate(m.year(), m.month(), qMin(d, m.daysInMonth()));
}
} // namespace

// Text that is not a whole number gives 0, which the callers treat like a negative number: no
// usable interval.
int ScheduleNumber(const QString &text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}

// Looks at the seven days after from, never at from itself. With from a Wednesday, "26" (Monday
// and Friday) gives the Friday two days later, and "4" gives the Wednesday a week later. Text
// without a digit from 1 to 7 gives an invalid date.
QDate FirstListedWeekday(const QDate &from, const QString &text)
{
    for (int i = 1; i <= 7; ++i) {
        const QDate d = from.addDays(i);
        const int digit = d.dayOfWeek() % 7 + 1; // Sunday 1 .. Saturday 7
        if (text.contains(QString::number(digit)))
            return d;
    }
    return {};
}

// "15;1;15;40;x" gives 1 and 15: repeats, numbers outside 1 to 31 and other text are dropped. The
// order matters to NextScheduledDate, which takes the first day that fits.
QList<int> ScheduleMonthDays(const QString &text)
{
    QList<int> days;
    for (const QString &p : text.split(QLatin1Char(';'))) {
        bool ok = false;
        const int d = p.trimmed().toInt(&ok);
        if (ok && d >= 1 && d <= 31 && !days.contains(d))
            days << d;
    }
    std::sort(days.begin(), days.end());
    return days;
}

// An invalid date means that the schedule gives none. Without a last service the count starts from
// today.
QDate NextScheduledDate(int kind, const QString &dayText, const QDate &last, const QDate &start,
                        const QDate &today)
{
    const QDate base = last.isValid() ? last : today;
    switch (kind) {
    case skDaily: {
        const int n = ScheduleNumber(dayText);
        if (n <= 0)
            return {};
        const QDate d = base.addDays(n);
        // An overdue date becomes today: with a last service on 1 March and an interval of 10, 11
        // March turns into 20 March when that is today.
        return d < today ? today : d;
    }
    case skWeekly:
        return FirstListedWeekday(qMax(base, today), dayText);
    case skMonthly: {
        const QList<int> days = ScheduleMonthDays(dayText);
        if (days.isEmpty())
            return {};
        // From the last service: an old one gives a past date, a missed service.
        for (QDate m(base.year(), base.month(), 1);; m = m.addMonths(1))
            for (int d : days) {
                const QDate c = dayOfMonth(m, d);
                if (c > base)
                    return c;
            }
    }
    case skYearly: {
        const int n = ScheduleNumber(dayText);
        if (n <= 0 || !start.isValid())
            return {};
        QDate d = start;
        // The number counts months here, and last plays no part. From 31 January with 1 the steps
        // are the end of February, then 31 March. A start after today is returned unchanged.
        for (int k = 1; d <= today; ++k)
            d = start.addMonths(k * n); // from the start, so a short month does not shift later dates
        return d;
    }
    default:
        return {};
    }
}

// Tells the caller what to do with the stored next date: Keep leaves it, Clear empties it and Set
// replaces it.
TNextUpkeep NextUpkeepAtReturn(int kind, const QString &param, const QDate &last, const QDate &next,
                               const QDate &start, const QDate &today)
{
    const TNextUpkeep keep{TNextUpkeep::Keep, {}}, clear{TNextUpkeep::Clear, {}};
    // A search that found no date comes back invalid and turns into Clear, so Set always carries a
    // valid date.
    auto set = [](const QDate &d) {
        return d.isValid() ? TNextUpkeep{TNextUpkeep::Set, d} : TNextUpkeep{TNextUpkeep::Clear, {}};
    };
    switch (kind) {
    case skDaily: {
        const int n = ScheduleNumber(param);
        if (n <= 0)
            return clear;
        const QDate d = (last.isValid() ? last : today).addDays(n);
        // An overdue date moves to tomorrow, whereas NextScheduledDate gives today; a date that
        // falls on today stays.
        return set(today > d ? today.addDays(1) : d);
    }
    case skWeekly:
        // Searches from the later of the last service and today, so the result lies after both.
        return set(FirstListedWeekday(!last.isValid() || today > last ? today : last, param));
    case skMonthly: {
        // With today 10 March, a next date of 21 March is kept, but one of 20 March or earlier is
        // worked out anew.
        if (next.isValid() && next > today.addDays(10))
            return keep;
        const QList<int> days = ScheduleMonthDays(param);
        QDate base = (last.isValid() ? last : today).addDays(1);
        if (today >= base)
            base = today.addDays(1);
        // A next date still ahead is passed over, or the search would return it again. With today
        // 10 March, next 15 March and days 1 and 15, base is 16 March and the result is 1 April.
        if (next.isValid() && next > today)
            base = next.addDays(1);
        // The rest of base's month, then the next month up to the day before base's day.
        for (QDate d = base; d.month() == base.month(); d = d.addDays(1))
            if (days.contains(d.day()))
                return set(d);
        const QDate following = QDate(base.year(), base.month(), 1).addMonths(1);
        for (QDate d = following; d.month() == following.month() && d.day() < base.day(); d = d.addDays(1))
            if (days.contains(d.day()))
                return set(d);
        return clear;
    }
    case skYearly: {
        // Counts from the planned date rather than from today, so an early or late return does not
        // move the yearly rhythm: 5 May with 12 months stays 5 May.
        const QDate base = next.isValid() ? next : start.isValid() ? start : today;
        if (base > today.addDays(30))
            return keep;
        const int n = ScheduleNumber(param);
        if (n <= 0)
            return clear;
        return set(base.addMonths(n)); // a day the month lacks becomes its last day
    }
    default:
        return keep;
    }
}

TUpkeepColumns TUpkeepColumns::Of(bool calibration)
{
    const QString p = calibration ? QStringLiteral("CAL_") : QStringLiteral("MAINT_");
    // A column without a mapped name falls back to its standard one, such as CAL_NEXT or
    // MAINT_NEXT.
    auto name = [&](const char *s) {
        const QString n = DM->GetFldName(ITEMS, p + QLatin1String(s));
        return n.isEmpty() ? p + QLatin1String(s) : n;
    };
    // Filled by position, so the order here must match the members of TUpkeepColumns.
    return {name("LAST"), name("NEXT"), name("TYPE"), name("DAY"), name("DATE")};
}

// Gives a bare comparison for a WHERE clause, MAINT_TYPE<>'CALIBRATION' for maintenance when the
// column has no mapped name.
QString MainCaliTypeCondition(bool calibration)
{
    const QString named = DM->GetFldName(MAIN_CAL, QStringLiteral("MAINT_TYPE"));
    const QString type = named.isEmpty() ? QStringLiteral("MAINT_TYPE") : named;
    return type + (calibration ? QStringLiteral("='CALIBRATION'") : QStringLiteral("<>'CALIBRATION'"));
}

namespace {
QString certificateFoldersFile()
{
    return DM->LibraryDataFolder() + QStringLiteral("certfolders.txt");
}

// One folder per line; a file that cannot be opened gives an empty list.
QStringList readCertificateFolders()
{
    QStringList folders;
    QFile f(certificateFoldersFile());
    if (f.open(QIODevice::ReadOnly))
        for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')))
            if (!line.trimmed().isEmpty())
                folders << line.trimmed();
    return folders;
}
} // namespace

QStringList CertificateFolders()
{
    QStringList folders = readCertificateFolders();
    const QString saved =
        TMemIniFile(DM->LibraryDataFolder() + QStringLiteral("certdir.txt"))
            .ReadString(QStringLiteral("certificates"), QStringLiteral("folder"), QString());
    // Adds the current folder and the one saved in the settings file, unless they are empty or
    // already listed.
    for (const QString &f : {DM->CertificatesFolder, saved})
        if (!f.isEmpty() && !folders.contains(f))
            folders << f;
    return folders;
}

QString TakeCertificateFile(const QString &file)
{
    const QFileInfo fi(file);
    if (!fi.isFile())
        return {};
    // The closing slash is part of the stored form, and the comparison with the saved folders
    // below depends on it.
    DM->CertificatesFolder = fi.absolutePath() + QLatin1Char('/');
    // Every folder a certificate came from stays one its links open from.
    QStringList folders = readCertificateFolders();
    if (!folders.contains(DM->CertificatesFolder)) {
        folders << DM->CertificatesFolder;
        // QSaveFile does not create missing folders. If saving fails the file is still accepted,
        // and its folder stays usable through DM->CertificatesFolder until another one replaces
        // it.
        QDir().mkpath(DM->LibraryDataFolder());
        QSaveFile out(certificateFoldersFile());
        if (out.open(QIODevice::WriteOnly)) {
            out.write((folders.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
            out.commit();
        }
    }
    return fi.absoluteFilePath();
}

// Gives a null image when the link is empty, no picture belongs to it or the picture cannot be
// loaded.
QImage CertificatePicture(const QString &link)
{
    QImage img;
    const QString picture = link.isEmpty() ? QString() : DM->GetImageNameFromLink(link);
    if (!picture.isEmpty() && QFileInfo::exists(picture))
        img.load(picture);
    return img;
}

bool CertificateLinkAllowed(const QString &path, const QStringList &folders)
{
    static const QStringList allowed{QStringLiteral("pdf"), QStringLiteral("html"), QStringLiteral("htm"),
                                     QStringLiteral("doc"), QStringLiteral("docx"), QStringLiteral("txt")};
    const QFileInfo fi(path);
    if (path.isEmpty() || !fi.exists() || !fi.isFile() || fi.isExecutable() ||
        !allowed.contains(fi.suffix().toLower()))
        return false;
    // Canonical paths have symbolic links and ".." resolved, so the comparison uses the real
    // location. A folder that does not exist gives an empty root and is passed over.
    const QString file = fi.canonicalFilePath();
    for (const QString &folder : folders) {
        const QString root = QFileInfo(folder).canonicalFilePath();
        // The added slash makes the match end at a folder name: without it the folder /data/cert
        // would also admit /data/cert-old/a.pdf.
        if (!root.isEmpty() && file.startsWith(root + QLatin1Char('/')))
            return true;
    }
    return false;
}

// Returns true only if the link passed the check, the user agreed and the desktop accepted the
// request to open it.
bool OpenCertificateLink(const QString &path, const QStringList &folders)
{
    if (!CertificateLinkAllowed(path, folders + CertificateFolders())) {
        MessageDlg(
            QStringLiteral("The certificate \"") + path +
                QStringLiteral("\" cannot be opened: only existing documents (pdf, html, htm, doc, docx, "
                               "txt) in the certificate folders are opened."),
            mtWarning, mbOK);
        return false;
    }
    if (MessageDlg(QStringLiteral("Open the certificate ") + QFileInfo(path).fileName() + QStringLiteral("?"),
                   mtConfirmation, mbYesNo) != mrYes)
        return false;
    // Opens the resolved path, the same form that was compared with the folders.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).canonicalFilePath()));
}
