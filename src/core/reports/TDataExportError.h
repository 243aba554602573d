#pragma once

#include <QString>

#include <stdexcept>

// The data export could not go on. userMessage() is the Russian text shown to the user: what
// went wrong and what to do.
class TDataExportError : public std::runtime_error {
public:
    explicit TDataExportError(const QString& userMessage)
        : std::runtime_error(userMessage.toStdString()), m_userMessage(userMessage) {}

    const QString& userMessage() const { return m_userMessage; }

private:
    QString m_userMessage;
};
