/*
 * Stores the login password in the system keychain through asynchronous QtKeychain jobs, which
 * RunJob turns into calls that wait for their result. Reading, writing and removing first pass
 * through a probe of the keychain, made once per store object, whose outcome later calls reuse.
 * AttachPasswordStore then connects such a store to the session: it clears the old settings value,
 * loads the session password, and installs the sink that forwards later changes.
 */
#include "core/users/TPasswordStore.h"

#include "core/app/TVariables.h"

#include <QEventLoop>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace {

constexpr int kKeychainTimeoutMs = 10000;

// Runs a keychain job to its end. Nothing when the system did not answer in time; the job
// then deletes itself whenever it finishes. A finished job is left to the caller.
std::optional<QKeychain::Error> RunJob(QKeychain::Job* job) {
    // The error is read after the finished signal, so the job must not delete itself yet.
    job->setAutoDelete(false);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(kKeychainTimeoutMs, &loop, &QEventLoop::quit);
    job->start();
    // A job may finish inside start(). quit() has no effect on a loop that is not running yet, so
    // entering it then would wait out the full timeout.
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!finished) {
        // The slot refers to locals of this function, so a late finish must not reach it.
        QObject::disconnect(job, nullptr, &loop, nullptr);
        job->setAutoDelete(true);
        return std::nullopt;
    }
    return job->error();
}

}  // namespace

TKeychainStore::TKeychainStore(const QString& service, const QString& key) : m_service(service), m_key(key) {}

bool TKeychainStore::DisabledByEnvironment() {
    const QByteArray value = qgetenv("VELUNOR_NO_KEYCHAIN");
    // Unset, empty and "0" leave the keychain on; anything else, even "false", switches it off.
    return !value.isEmpty() && value != "0";
}

void TKeychainStore::Probe() {
    if (m_probed)
        return;
    // Set before the job runs, because its event loop may lead back here; a nested call then sees
    // the store as unavailable instead of starting a second probe.
    m_probed = true;
    if (DisabledByEnvironment()) {
        m_available = false;
        m_reason = QStringLiteral(
            "Системное хранилище паролей отключено для этого запуска программы, "
            "поэтому пароль не запоминается.");
        return;
    }
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(m_key);
    const std::optional<QKeychain::Error> error = RunJob(job);
    if (error)
        job->deleteLater();
    // A missing entry still proves that the keychain answers. A timeout leaves error empty and
    // counts as unavailable.
    m_available = error && (*error == QKeychain::NoError || *error == QKeychain::EntryNotFound);
    if (!m_available)
        m_reason = QStringLiteral(
            "Пароль нельзя запомнить: не найдено системное хранилище паролей "
            "(Secret Service или KWallet). Запустите его и войдите в программу снова.");
}

bool TKeychainStore::IsAvailable() {
    Probe();
    return m_available;
}

QString TKeychainStore::UnavailableReason() {
    Probe();
    return m_available ? QString() : m_reason;
}

std::optional<QString> TKeychainStore::Read() {
    if (!IsAvailable())
        return std::nullopt;
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(m_key);
    const std::optional<QKeychain::Error> error = RunJob(job);
    if (!error)
        return std::nullopt;
    const QString password = job->textData();
    job->deleteLater();
    if (*error != QKeychain::NoError)
        return std::nullopt;
    return password;
}

bool TKeychainStore::Write(const QString& password) {
    if (!IsAvailable())
        return false;
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(m_key);
    job->setTextData(password);
    const std::optional<QKeychain::Error> error = RunJob(job);
    if (error)
        job->deleteLater();
    return error && *error == QKeychain::NoError;
}

bool TKeychainStore::Remove() {
    if (!IsAvailable())
        return false;
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(m_key);
    const std::optional<QKeychain::Error> error = RunJob(job);
    if (error)
        job->deleteLater();
    // An entry that was not there counts as removed, since the wanted state is reached.
    return error && (*error == QKeychain::NoError || *error == QKeychain::EntryNotFound);
}

void AttachPasswordStore(TVariables& variables, TPasswordStore& store) {
    const QString valueName = QStringLiteral("Password");
    TRegistryKey& key = variables.UserKey();
    const std::optional<QString> clearText = key.tryReadString(valueName);
    const bool available = store.IsAvailable();

    if (clearText) {
        // An empty old value is not written, so it cannot replace a password already in the store.
        if (available && variables.RememberPassword() && !clearText->isEmpty())
            store.Write(*clearText);
        key.remove(valueName);
    }

    if (available && variables.RememberPassword())
        variables.SetPassword(store.Read().value_or(clearText.value_or(QString())));
    else
        variables.SetPassword(QString());

    if (!available)
        return;
    // The sink holds the store by reference, so the store must outlive any call of the sink. An
    // empty password means removal.
    variables.SetPasswordSink([&store](const QString& password) {
        if (password.isEmpty())
            store.Remove();
        else
            store.Write(password);
    });
}
