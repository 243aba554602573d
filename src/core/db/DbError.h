#pragma once

#include <QString>

#include <stdexcept>

// An error raised by the database engine, carrying the engine's own message and code.
// userMessage() is the Russian text shown to a user when the error is reported.
class DbError : public std::runtime_error {
public:
    enum class Kind {
        Engine,          // any other engine failure
        NotADatabase,    // not a database, encrypted with another password, or damaged
        NotOurDatabase,  // a readable database that is not one of ours
        CannotOpen,      // file missing or not accessible
        Busy,            // another copy holds the file longer than the busy timeout
        Constraint,      // a check, not-null, unique or foreign-key rule refused the change
        ReadOnly,        // the file is open for reading only: a change was refused
        Damaged,         // the file fails the engine's integrity check
    };

    DbError(Kind kind, int engineCode, const QString& engineMessage, const QString& userMessage = {});

    Kind kind() const { return m_kind; }
    int engineCode() const { return m_engineCode; }
    const QString& engineMessage() const { return m_engineMessage; }
    QString userMessage() const;

private:
    Kind m_kind;
    int m_engineCode;
    QString m_engineMessage;
    QString m_userMessage;
};
