/*
 * Appends timestamped lines to a file in the temporary folder, opening it anew for each line, so
 * no handle stays open between writes. The active flag gates both writing and closing. Signals
 * tell listeners of a log left from before, of switching off and of the coming deletion.
 */
#include "core/support/TCommonLogger.h"

#include "core/support/TClock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

TCommonLogger::TCommonLogger(QObject* parent) : QObject(parent) {}

QString TCommonLogger::LogFilePath() const {
    // The folder part is dropped: a log name of "logs/run.txt" leads to run.txt directly in the
    // temporary folder.
    return QDir::temp().filePath(QFileInfo(m_logName).fileName());
}

void TCommonLogger::SetActive(bool active) {
    if (active == m_active)
        return;
    m_active = active;
    if (active) {
        if (QFileInfo::exists(LogFilePath()))
            emit LogExists(this);
    } else {
        emit LogClose(this);
    }
}

bool TCommonLogger::WriteEntry(const QString& name, const QString& value) {
    return WriteLine(name + QStringLiteral(": ") + value);
}

bool TCommonLogger::WriteLine(const QString& text) {
    if (!m_active)
        return true;
    QString line;
    if (!text.isEmpty()) {
        const QDateTime now = TClock::now();
        const QLocale locale;
        line = QStringLiteral("<") + locale.toString(now.date(), QLocale::ShortFormat) + u' ' +
               locale.toString(now.time(), QLocale::LongFormat) + QStringLiteral("> ") + text;
    }
    QFile file(LogFilePath());
    // Appending creates a missing file. The second open is tried after the first fails and
    // discards the old content.
    if (!file.open(QIODevice::Append | QIODevice::Text) &&
        !file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    const QByteArray bytes = (line + u'\n').toUtf8();
    return file.write(bytes) == bytes.size() && file.flush();
}

void TCommonLogger::CloseLog() {
    if (!m_active)
        return;
    // Both signals go out before the removal, so directly connected slots still find the file.
    SetActive(false);
    emit LogDelete(this);
    QFile::remove(LogFilePath());
}
