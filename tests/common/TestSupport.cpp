/*
 * Gives a test its own temporary folder for settings and copied data files, plus helpers that
 * read, write and snapshot files or alter one part of a session. The settings object is built on
 * demand over INI paths in that folder and can be dropped and rebuilt over the same paths. A
 * folder, copy or output file that cannot be made throws, so a test does not run on without its
 * data.
 */
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace TestSupport {

QString BinDir() {
    return QStringLiteral(VELUNOR_BIN_DIR);
}

QString TestDataDir() {
    return QStringLiteral(VELUNOR_TEST_DATA_DIR);
}

Sandbox::Sandbox() {
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

QString Sandbox::path(const QString& name) const {
    return m_dir.filePath(name);
}

TVariablesPaths Sandbox::variablesPaths() const {
    TVariablesPaths paths;
    paths.userFile = path(QStringLiteral("user.ini"));
    paths.machineFiles = {path(QStringLiteral("machine.ini"))};
    paths.appPath = BinDir() + QLatin1Char('/');
    return paths;
}

TVariables& Sandbox::variables() {
    if (!m_variables)
        m_variables = std::make_unique<TVariables>(variablesPaths());
    return *m_variables;
}

void Sandbox::resetVariables() {
    m_variables.reset();
}

QString Sandbox::copyFixture(const QString& name, const QString& as) const {
    QString target = path(as.isEmpty() ? name : as);
    // QFile::copy refuses to overwrite, so an earlier copy has to go first.
    QFile::remove(target);
    if (!QFile::copy(TestDataDir() + QLatin1Char('/') + name, target))
        throw std::runtime_error(("cannot copy fixture " + name).toStdString());
    // QFile::copy carries the source's permissions over; a read-only fixture would give a copy
    // that the test cannot write.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    // A missing file reads as empty, which lets StateOf ask for a -wal that may not exist.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(("cannot write " + path).toStdString());
    file.write(bytes);
}

FileState StateOf(const QString& file) {
    // The folder listing tells an empty -wal from an absent one, which the bytes alone cannot.
    return {
        ReadAll(file), ReadAll(file + QStringLiteral("-wal")),
        QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)};
}

void SetSessionUserId(TSession& session, int id) {
    TSessionUser user = session.User();
    user.id = id;
    session.SetUser(user);
}

void SetSessionAdmin(TSession& session, bool isAdmin) {
    TSessionUser user = session.User();
    user.isAdmin = isAdmin;
    session.SetUser(user);
}

void SetSessionRight(TSession& session, bool TUserRights::*right, bool on) {
    TUserRights rights = session.Rights();
    rights.*right = on;
    session.SetRights(rights);
}

}  // namespace TestSupport
