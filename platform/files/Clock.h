// The one source of "today" and "now" for the clients. Tests fix it with
// setNow() so that due dates, fines and log times are predictable.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

class Clock {
public:
    static QDateTime now();
    static QDate today() { return now().date(); }
    static QTime time() { return now().time(); }

    // Freezes the clock at dt (local time) until reset().
    static void setNow(const QDateTime &dt);
    static void advance(qint64 msecs); // moves a frozen clock; no effect otherwise
    static void reset();
    static bool isFixed();

    // With no TZ set, the C library looks at /etc/localtime again at every
    // reading of the local time; naming that file once (the same zone) spares
    // it. Call at start-up, before any thread runs.
    static void pinTimeZone();
};
