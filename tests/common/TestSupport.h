#pragma once

#include "core/app/TVariables.h"
#include "core/support/TMessageSink.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <ostream>

// Readable failure messages for Qt strings and lists.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '[' << list.join(QStringLiteral(" | ")).toStdString() << ']';
}

// Helpers shared by the tests. Nothing here touches the real user's settings: every
// session object of a test reads and writes an INI file in its own temporary folder.
namespace TestSupport {

QString BinDir();       // where the executables and the installation data are
QString TestDataDir();  // tests/data

// A temporary folder with a settings file and a session object over it.
class Sandbox {
public:
    Sandbox();
    QString path(const QString& name) const;  // a file name inside the folder
    TVariablesPaths variablesPaths() const;
    TVariables& variables();  // created on first use
    void resetVariables();    // destroys the session object (writes the recent list)
    // Copies tests/data/<name> into the folder and returns the copy's path.
    QString copyFixture(const QString& name, const QString& as = QString()) const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TVariables> m_variables;
};

// Changes one part of who the session's user is, or one right, keeping the rest: the tests
// of rights and filters vary them one at a time.
void SetSessionUserId(TSession& session, int id);
void SetSessionAdmin(TSession& session, bool isAdmin);
void SetSessionRight(TSession& session, bool TUserRights::*right, bool on);

QByteArray ReadAll(const QString& path);
void WriteAll(const QString& path, const QByteArray& bytes);

// The bytes of a database file and of its -wal, and the names in its folder: what must
// not change when a file is only read.
struct FileState {
    QByteArray main, wal;
    QStringList folder;
    bool operator==(const FileState& o) const { return main == o.main && wal == o.wal && folder == o.folder; }
};
FileState StateOf(const QString& file);

// Collects the messages the core shows to the user while it lives.
class CollectingSink : public TMessageSink {
public:
    CollectingSink() { TMessageSink::SetInstance(this); }
    ~CollectingSink() override { TMessageSink::SetInstance(nullptr); }
    void ShowMessage(const QString& text, const QString& caption, Icon, const QString& detail) override {
        messages << text;
        captions << caption;
        details << detail;
    }
    QStringList messages, captions, details;
};

}  // namespace TestSupport
