#pragma once

#include <QString>

#include <stdexcept>

// A grid could not be written. userMessage() is the Russian text shown to the user: what
// went wrong and what to do.
class TGridExportError : public std::runtime_error {
public:
    explicit TGridExportError(const QString& userMessage)
        : std::runtime_error(userMessage.toStdString()), m_userMessage(userMessage) {}

    const QString& userMessage() const { return m_userMessage; }

    // "Не удалось сохранить файл «path».\n<reason>\n<what to do>"
    static TGridExportError CannotWrite(const QString& path, const QString& reason);

private:
    QString m_userMessage;
};
