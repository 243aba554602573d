#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <stdexcept>

// One row of a table of a first-generation file: the values by column name in lower case,
// each as text (numbers with a full stop, dates as 'YYYY-MM-DD HH:MM:SS', yes/no as 1/0);
// an invalid QVariant for a null value.
using TOldRow = QHash<QString, QVariant>;

// The import from a first-generation file failed; the open database was left as it was.
class TImportError : public std::runtime_error {
public:
    explicit TImportError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& Message() const { return m_message; }

private:
    QString m_message;
};

// Reads the tables of a first-generation file ("Velunor Lite 1.0"). The file is only read.
class TFirstGenerationSource {
public:
    virtual ~TFirstGenerationSource() = default;
    // The user tables of the file, as the file spells them.
    virtual QStringList Tables() = 0;
    // The columns of a table in the file's order; throws TImportError when it is missing.
    virtual QStringList Columns(const QString& table) = 0;
    // Every row of a table (its name compared without regard to case); throws TImportError
    // when it is missing or cannot be read.
    virtual QList<TOldRow> ReadTable(const QString& table) = 0;

    // Opens the file by what it is: an Access file (.mdb) through libmdb, otherwise a
    // database of this engine with the old tables (plain, or encrypted with the password).
    // Throws TImportError, saying what to do, when it cannot be read.
    static std::unique_ptr<TFirstGenerationSource> Open(const QString& path, const QString& password);
};
