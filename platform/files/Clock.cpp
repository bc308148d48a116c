/*
 * Answers with the system time, or with one shared fixed value once that is valid; its validity is
 * the whole frozen state. A mutex guards every access to it.
 */
#include "Clock.h"

#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex clockMutex;
QDateTime fixedNow;
} // namespace

QDateTime Clock::now()
{
    QMutexLocker lock(&clockMutex);
    return fixedNow.isValid() ? fixedNow : QDateTime::currentDateTime();
}

void Clock::setNow(const QDateTime &dt)
{
    QMutexLocker lock(&clockMutex);
    fixedNow = dt;
}

void Clock::advance(qint64 msecs)
{
    QMutexLocker lock(&clockMutex);
    if (fixedNow.isValid())
        fixedNow = fixedNow.addMSecs(msecs);
}

void Clock::reset()
{
    QMutexLocker lock(&clockMutex);
    fixedNow = QDateTime();
}

void Clock::pinTimeZone()
{
    // A TZ already in the environment keeps its value.
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", ":/etc/localtime");
}

bool Clock::isFixed()
{
    QMutexLocker lock(&clockMutex);
    return fixedNow.isValid();
}
