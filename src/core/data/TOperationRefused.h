#pragma once

#include <QString>

#include <stdexcept>

// The operation cannot be stored as described; Message() is the text for the user.
class TOperationRefused : public std::runtime_error {
public:
    explicit TOperationRefused(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& Message() const { return m_message; }

private:
    QString m_message;
};
