#pragma once

#include "core/app/TRegistryKey.h"
#include "core/app/TSession.h"

#include <QDate>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

// Where the settings live.
struct TVariablesPaths {
    // Per-user settings: read and written.
    QString userFile;
    // Machine-wide settings, read only, in the order they are asked.
    QStringList machineFiles;
    // Folder of the installation data (data/, reports/, graphs/...), ending in '/'.
    QString appPath;
    // Read the settings but never write them.
    bool readOnly = false;

    // ~/.config/Ostrel/Velunor Lite 1.3.ini; /etc/xdg/Ostrel/Velunor Lite 1.3.ini, then the
    // copy installed beside the program (AppPath + "etc/Velunor Lite 1.3.ini").
    static TVariablesPaths Default();
    // The folder of the executable when a "data" folder is there (a build tree or a
    // portable copy), otherwise the installed data folder; always ending in '/'.
    static QString AppPathFor(const QString& executableDir);
};

// The settings: which database is open, which period is shown, and the user's settings;
// it owns the session (TSession: who is logged in, the rights, the work date).
//
// Every named value is a row of one table (Key -> name, scope, default): the scope says
// where the value is read from and whether a change is written back. The typed getters and
// setters below are one-liners over that table; the setters all go through one setter that
// does nothing when the value does not change, writes a changed per-user value at once
// (unless the settings are read-only) and then announces it by Changed(key). The
// recent-file list alone is not in the table: it is written by the destructor.
class TVariables : public QObject {
    Q_OBJECT

public:
    enum class Key {
        UserName,
        DBName,
        DBPassword,
        DBVersion,
        PeriodFrom,
        PeriodTo,
        Period,
        MainCurrencyCode,
        CurrenciesSourcesCount,
        CurrenciesSource,
        RememberPassword,
        Password,
        MaxRecentDBFiles,
        DefIncomingAccountId,
        DefOutcomingAccountId,
        ShowHintOnStartup,
        AutoBackup,
        AutoBackupCount,
        ScrambleKey,
        CheckUpdateQuery,
        ProductSiteQuery,
        SupportEMail,
    };
    Q_ENUM(Key)

    enum class Scope {
        // The per-user file: read at construction, written at every change.
        User,
        // Read from the per-user file at construction and never written back (the clear-text
        // password an earlier version may have left there).
        UserReadOnce,
        // Read at construction from the per-user file, then from each machine file in order;
        // the first readable value wins. A change lasts for the session only.
        Layered,
        // Read from the machine files, in order, each time it is asked; no setter.
        Machine,
        // Neither read nor written: lives for the session only.
        Session,
    };

    struct Setting {
        Key key;
        // The value name in the settings files.
        QString name;
        Scope scope;
        // Its type is the value's type: QString, int, bool, or QDate (stored as a day number,
        // day 0 standing for a null date).
        QVariant defaultValue;
    };
    static const Setting& Definition(Key key);

    explicit TVariables(const TVariablesPaths& paths = TVariablesPaths::Default(), QObject* parent = nullptr);
    ~TVariables() override;

    // The value of any key, as typed by its default.
    QVariant Value(Key key) const;

    // The session: who is logged in, the rights, the work date.
    TSession& Session() { return m_session; }
    const TSession& Session() const { return m_session; }

    // The name last logged in with (preset in the login dialog): follows the session's user.
    QString UserName() const { return Value(Key::UserName).toString(); }
    void SetUserName(const QString& value) { Set(Key::UserName, value); }

    // Database.
    QString DBName() const { return Value(Key::DBName).toString(); }
    void SetDBName(const QString& value) { Set(Key::DBName, value); }
    QString DBPassword() const { return Value(Key::DBPassword).toString(); }
    // Overrides the database password for this session only (never stored).
    void SetDBPassword(const QString& value) { Set(Key::DBPassword, value); }
    QString DBVersion() const { return Value(Key::DBVersion).toString(); }
    void SetDBVersion(const QString& value) { Set(Key::DBVersion, value); }
    // Opening connection text of DBName; empty while DBName is empty.
    QString GetConnectionString() const;

    // Period of the main window. A null date stands for an open bound (so does 1899-12-30).
    QDate PeriodFrom() const { return Value(Key::PeriodFrom).toDate(); }
    void SetPeriodFrom(const QDate& value) { Set(Key::PeriodFrom, value); }
    QDate PeriodTo() const { return Value(Key::PeriodTo).toDate(); }
    void SetPeriodTo(const QDate& value) { Set(Key::PeriodTo, value); }
    // 0 day, 1 week, 2 month, 3 year, 4 custom, 5 all time.
    int Period() const { return Value(Key::Period).toInt(); }
    void SetPeriod(int value) { Set(Key::Period, value); }

    QString MainCurrencyCode() const { return Value(Key::MainCurrencyCode).toString(); }
    void SetMainCurrencyCode(const QString& value) { Set(Key::MainCurrencyCode, value); }

    QString AppPath() const { return m_appPath; }

    // Exchange-rate sources.
    int CurrenciesSourcesCount() const { return Value(Key::CurrenciesSourcesCount).toInt(); }
    int CurrenciesSource() const { return Value(Key::CurrenciesSource).toInt(); }
    void SetCurrenciesSource(int value) { Set(Key::CurrenciesSource, value); }
    QString GetCurrencySourceTitle(int index) const;
    QString GetCurrencySourceQuery(int index) const;
    QString GetCurrencySourceCharCode(int index) const;
    QString GetCurrencySourceDecSep(int index) const;
    QString GetCurrentSourceQuery() const;

    // Remembered login password. The password itself is never written to the settings
    // file: it is handed to the password sink (the keychain), and only while
    // RememberPassword is on.
    bool RememberPassword() const { return Value(Key::RememberPassword).toBool(); }
    void SetRememberPassword(bool value);
    QString Password() const { return Value(Key::Password).toString(); }
    void SetPassword(const QString& value);
    using PasswordSink = std::function<void(const QString&)>;
    void SetPasswordSink(PasswordSink sink);

    // Recent database files, most recent first. Changed in memory; written by the destructor.
    int MaxRecentDBFiles() const { return Value(Key::MaxRecentDBFiles).toInt(); }
    void SetMaxRecentDBFiles(int value) { Set(Key::MaxRecentDBFiles, value); }
    QStringList RecentDBFiles() const { return m_recentDBFiles; }
    void SetRecentDBFiles(const QStringList& files);
    // Removes the first entry equal to path; returns whether there was one.
    bool RemoveRecentDBFile(const QString& path);
    // The program ends early: the destructor leaves the stored list as it is.
    void DiscardRecentList();

    // Accounts preset in new incomes and expenses; -1 = none.
    int DefIncomingAccountId() const { return Value(Key::DefIncomingAccountId).toInt(); }
    void SetDefIncomingAccountId(int value) { Set(Key::DefIncomingAccountId, value); }
    int DefOutcomingAccountId() const { return Value(Key::DefOutcomingAccountId).toInt(); }
    void SetDefOutcomingAccountId(int value) { Set(Key::DefOutcomingAccountId, value); }

    bool ShowHintOnStartup() const { return Value(Key::ShowHintOnStartup).toBool(); }
    void SetShowHintOnStartup(bool value) { Set(Key::ShowHintOnStartup, value); }
    // A dated copy of the database in its backup folder once a day, the newest
    // AutoBackupCount of them kept.
    bool AutoBackup() const { return Value(Key::AutoBackup).toBool(); }
    void SetAutoBackup(bool value) { Set(Key::AutoBackup, value); }
    int AutoBackupCount() const { return Value(Key::AutoBackupCount).toInt(); }
    void SetAutoBackupCount(int value) { Set(Key::AutoBackupCount, value); }

    // Machine-wide addresses (update check, product page, support mail).
    QString CheckUpdateQuery() const { return Value(Key::CheckUpdateQuery).toString(); }
    QString ProductSiteQuery() const { return Value(Key::ProductSiteQuery).toString(); }
    QString SupportEMail() const { return Value(Key::SupportEMail).toString(); }

    // The 20-letter key of the old password scrambling.
    QString ScrambleKey() const { return Value(Key::ScrambleKey).toString(); }

    // Login name of the operating-system user; "Unknown" when it cannot be found.
    static QString GetWindowsUserName();

    // The per-user settings file, for the layout stores of the windows (one group per
    // form class, "TfrmMain/..."). Leave it with no group open.
    QSettings& UserSettings() { return m_userKey.settings(); }
    TRegistryKey& UserKey() { return m_userKey; }

    const TVariablesPaths& Paths() const { return m_paths; }

signals:
    // A value of the table has changed (never sent for a value set to what it already was).
    void Changed(TVariables::Key key);
    // Changed(Key::UserName), for the window caption.
    void UserNameChanged();

private:
    // The one setter: returns whether the value changed.
    bool Set(Key key, const QVariant& value);
    void ReadSettings();
    void ReadRecentDBFiles(int count);
    void WriteRecentDBFiles();
    // First readable value among the given keys, typed as the setting's default.
    std::optional<QVariant> LayeredValue(const std::vector<const TRegistryKey*>& keys,
                                         const Setting& setting) const;
    std::optional<QString> LayeredString(const std::vector<const TRegistryKey*>& keys,
                                         const QString& name) const;
    std::vector<const TRegistryKey*> MachineKeys() const;
    std::vector<const TRegistryKey*> UserThenMachineKeys() const;
    QString CurrencySourceValue(const QString& prefix, int index) const;

    TSession m_session;
    TVariablesPaths m_paths;
    TRegistryKey m_userKey;
    std::vector<TRegistryKey> m_machineKeys;
    QString m_appPath;

    // Indexed by Key.
    std::vector<QVariant> m_values;
    PasswordSink m_passwordSink;
    QStringList m_recentDBFiles;
    bool m_recentListDiscarded = false;
};

// Replaces the date macros of a text with today's date (TClock): "%dd%" the day and "%mm%"
// the month as two digits, "%yyyy%" the year as four. "%%" gives one "%"; an unknown name
// between two "%" gives nothing; a "%" that is never closed drops the rest of the text.
QString ExpandDateMacros(const QString& text);

// The settings and session object, created and destroyed by main().
extern TVariables* Variables;
