/*
 * Checks date, time and number conversion against two pieces of process-wide state, the clock and
 * the format settings. Tests set the state they need, convert, then restore it with Clock::reset
 * or ResetFormatSettings, since a later test in the same process would otherwise meet a frozen
 * date or a changed separator. Reading dates depends on both: the format gives the field order,
 * the clock the century of a two-digit year.
 */
#include "Clock.h"
#include "FormatSettings.h"

#include <gtest/gtest.h>

namespace {

TEST(Clock, FixedAndReset)
{
    const QDateTime t(QDate(2024, 2, 29), QTime(23, 59, 30));
    Clock::setNow(t);
    EXPECT_EQ(Clock::now(), t);
    EXPECT_EQ(Clock::today(), QDate(2024, 2, 29));
    // Sixty seconds after 23:59:30 is 00:00:30 on the next day, which after a leap day is March 1.
    Clock::advance(60 * 1000);
    EXPECT_EQ(Clock::today(), QDate(2024, 3, 1));
    Clock::reset();
    EXPECT_FALSE(Clock::isFixed());
    EXPECT_LE(qAbs(Clock::now().secsTo(QDateTime::currentDateTime())), 1);
}

TEST(FormatSettings, DatesFollowTheShortDateFormat)
{
    // Pins the century rule: seen from 2024, 75 means 1975 (49 years back) and 73 means 2073 (49
    // ahead). With the real clock these expectations would stop holding as years pass.
    Clock::setNow(QDateTime(QDate(2024, 6, 1), QTime(12, 0)));
    struct Case {
        const char *format;
        const char *text;
        QDate date; // invalid: refused
    } cases[] = {
        {"M/d/yy", "3/5/24", QDate(2024, 3, 5)},         {"M/d/yy", "03/05/2024", QDate(2024, 3, 5)},
        {"M/d/yy", "12/31/75", QDate(1975, 12, 31)}, // two-digit years within 50 years of today
        {"M/d/yy", "1/1/73", QDate(2073, 1, 1)},         {"dd.MM.yyyy", "05.03.2024", QDate(2024, 3, 5)},
        {"dd.MM.yyyy", "2024-03-05", QDate(2024, 3, 5)}, {"yyyy-MM-dd", "2024/3/5", QDate(2024, 3, 5)},
        {"dd.MM.yyyy", "31.02.2024", QDate()},           {"dd.MM.yyyy", "soon", QDate()},
    };
    for (const Case &c : cases) {
        FormatSettings().ShortDateFormat = QLatin1String(c.format);
        bool ok = false;
        EXPECT_EQ(StrToDate(QLatin1String(c.text), &ok), c.date) << c.format << " " << c.text;
        EXPECT_EQ(ok, c.date.isValid()) << c.text;
    }
    FormatSettings().ShortDateFormat = QStringLiteral("dd.MM.yyyy");
    EXPECT_EQ(DateToStr(QDate(2024, 3, 5)), QStringLiteral("05.03.2024"));
    EXPECT_EQ(StrToDateTime(QStringLiteral("05.03.2024 2:05 PM")),
              QDateTime(QDate(2024, 3, 5), QTime(14, 5)));
    ResetFormatSettings();
    Clock::reset();
}

TEST(FormatSettings, FloatsUseTheDecimalSeparator)
{
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    EXPECT_EQ(FloatToStr(-12.5), QStringLiteral("-12,5"));
    // The double sum is 0.30000000000000004, so this holds only while FloatToStr rounds to fewer
    // than 17 significant digits.
    EXPECT_EQ(FloatToStr(0.1 + 0.2), QStringLiteral("0,3"));
    bool ok = false;
    EXPECT_EQ(StrToFloat(QStringLiteral("-12,5"), &ok), -12.5);
    EXPECT_TRUE(ok);
    EXPECT_EQ(StrToFloat(QStringLiteral("3.25")), 3.25); // a dot is read too
    StrToFloat(QStringLiteral("abc"), &ok);
    EXPECT_FALSE(ok);
    ResetFormatSettings();
}

} // namespace
