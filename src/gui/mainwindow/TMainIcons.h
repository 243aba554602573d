#pragma once

#include <QIcon>
#include <QString>

// A picture of the main window's resources (":/main/<name>.svg").
inline QIcon MainIcon(const char* name) {
    return QIcon(QStringLiteral(":/main/%1.svg").arg(QString::fromLatin1(name)));
}
