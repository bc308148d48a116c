// Workstation formats for values shown or stored as text: field texts of the
// client data sets, dates and numbers of ini files. Initialised from the
// system locale; the data module widens the short date format at start-up.
// Patterns use Qt's letters (d, M, yy, yyyy, HH, mm, ss).
#pragma once

#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

struct TFormatSettings {
    QString ShortDateFormat; // e.g. "M/d/yy"
    QString LongTimeFormat = QStringLiteral("HH:mm:ss");
    QChar DecimalSeparator = QLatin1Char('.');

    QChar DateSeparator() const;
};

TFormatSettings &FormatSettings();
void ResetFormatSettings(); // back to the system locale's

QString FloatToStr(double v);                            // up to 15 significant digits
double StrToFloat(const QString &s, bool *ok = nullptr); // workstation separator, "." also accepted
double StrToFloatOrZero(const QString &text);            // a leading "-" allowed; 0 when not a number
QString DateToStr(const QDate &d);
QString TimeToStr(const QTime &t);
QString DateTimeToStr(const QDateTime &dt); // time left out at midnight
// "hh:mm:ss" of a time span, each part at least two digits; the hours go past 24.
QString ElapsedText(qint64 seconds);
// Day, month and year in the order of the short date format, any separator,
// two-digit years within 50 years of today; ISO "yyyy-MM-dd" is accepted too.
QDate StrToDate(const QString &s, bool *ok = nullptr);
QTime StrToTime(const QString &s, bool *ok = nullptr);
QDateTime StrToDateTime(const QString &s, bool *ok = nullptr);
