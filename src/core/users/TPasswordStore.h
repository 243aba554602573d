#pragma once

#include <QString>

#include <memory>
#include <optional>

class TVariables;

// A place for the remembered login password outside the settings file.
class TPasswordStore {
public:
    virtual ~TPasswordStore() = default;
    virtual bool IsAvailable() = 0;
    // Why the password cannot be remembered (empty while available), a Russian sentence.
    virtual QString UnavailableReason() = 0;
    // Nothing when no password is stored or the store cannot be read.
    virtual std::optional<QString> Read() = 0;
    virtual bool Write(const QString& password) = 0;
    virtual bool Remove() = 0;
};

// The system keychain (Secret Service, KWallet) through QtKeychain. The environment variable
// VELUNOR_NO_KEYCHAIN=1 makes it unavailable without asking the system at all (tests).
class TKeychainStore : public TPasswordStore {
public:
    explicit TKeychainStore(const QString& service, const QString& key = QStringLiteral("Password"));

    bool IsAvailable() override;
    QString UnavailableReason() override;
    std::optional<QString> Read() override;
    bool Write(const QString& password) override;
    bool Remove() override;

    // Whether VELUNOR_NO_KEYCHAIN switches the keychain off.
    static bool DisabledByEnvironment();

private:
    void Probe();

    QString m_service;
    QString m_key;
    bool m_probed = false;
    bool m_available = false;
    QString m_reason;
};

// Ties the session's remembered password to a store:
//  - a clear-text "Password" value left in the settings file by an earlier version is
//    moved into the store (when remembering is on and the store is available) and removed
//    from the file in any case;
//  - while remembering is on, the session password is read from the store;
//  - from then on every change of the session password is written to the store, and
//    switching remembering off removes it there.
// With no store available nothing is remembered.
void AttachPasswordStore(TVariables& variables, TPasswordStore& store);
