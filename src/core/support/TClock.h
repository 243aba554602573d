#pragma once

#include <QDate>
#include <QDateTime>

// The program's idea of "now". Everything that depends on today's date asks this class
// instead of the system clock, so that tests can pin the date. Local time.
class TClock {
public:
    static QDate today();
    static QDateTime now();

    // Pins the clock to the given moment until reset() (tests only).
    static void setFixedNow(const QDateTime& moment);
    // Back to the system clock.
    static void reset();
};
