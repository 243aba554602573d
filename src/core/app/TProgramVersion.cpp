/*
 * Normalises a dotted version to four numbers and puts a version into an address template.
 */
#include "core/app/TProgramVersion.h"

#include <QStringList>

#ifndef VELUNOR_VERSION
#define VELUNOR_VERSION ""
#endif

QString ProgramVersion() {
    return FourPartVersion(QStringLiteral(VELUNOR_VERSION));
}

QString FourPartVersion(const QString& version) {
    const QStringList parts = version.trimmed().split(u'.');
    int numbers[4] = {0, 0, 0, 0};
    if (parts.size() <= 4) {
        for (int i = 0; i < parts.size(); ++i) {
            bool ok = false;
            const int n = parts[i].toInt(&ok);
            // One bad part, as in "1.x" or "1..2", discards the whole version rather than keeping
            // the numbers already read.
            if (!ok || n < 0)
                return QStringLiteral("0.0.0.0");
            numbers[i] = n;
        }
    } else {
        return QStringLiteral("0.0.0.0");
    }
    return QString::asprintf("%d.%d.%d.%d", numbers[0], numbers[1], numbers[2], numbers[3]);
}

QString ExpandVersionMarker(const QString& address, const QString& version) {
    QString result = address;
    result.replace(QStringLiteral("${VERSION}"), version);
    return result;
}
