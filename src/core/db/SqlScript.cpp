/*
 * Cuts script text into statements and executes them in file order. ReadFile supplies the text,
 * Run passes it to Split and executes each piece through the connection.
 */
#include "core/db/SqlScript.h"

#include "core/db/DbConnection.h"
#include "core/db/DbError.h"

#include <QFile>
#include <QRegularExpression>

namespace SqlScript {

// Kept lines are not trimmed, so indentation survives. Blank lines go even inside a quoted
// literal, and "/" alone ends a statement there too.
QStringList Split(const QString& script) {
    QStringList statements;
    QStringList current;
    const QStringList lines = script.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    for (const QString& line : lines) {
        QString trimmed = line.trimmed();
        if (trimmed == QLatin1String("/")) {
            QString statement = current.join('\n');
            if (!statement.trimmed().isEmpty())
                statements << statement;
            current.clear();
        } else if (!trimmed.isEmpty()) {
            current << line;
        }
    }
    return statements;
}

void Run(DbConnection& connection, const QString& script) {
    for (const QString& statement : Split(script)) {
        // Preparing one at a time lets a statement use tables created by an earlier one.
        DbStatement prepared = connection.prepare(statement);
        prepared.exec();
    }
}

QString ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(DbError::Kind::Engine, 0,
                      QStringLiteral("cannot read %1: %2").arg(path, file.errorString()),
                      QStringLiteral("Не удалось прочитать файл %1. Переустановите программу.").arg(path));
    return QString::fromUtf8(file.readAll());
}

}  // namespace SqlScript
