/*
 * Serves the current moment from one stored value while that is valid, and from the system clock
 * otherwise; pinning and resetting just replace that value.
 */
#include "core/support/TClock.h"

namespace {

QDateTime& fixedNow() {
    static QDateTime moment;  // invalid = follow the system clock
    return moment;
}

}  // namespace

QDate TClock::today() {
    return now().date();
}

QDateTime TClock::now() {
    const QDateTime& fixed = fixedNow();
    return fixed.isValid() ? fixed : QDateTime::currentDateTime();
}

void TClock::setFixedNow(const QDateTime& moment) {
    fixedNow() = moment;
}

void TClock::reset() {
    fixedNow() = QDateTime();
}
