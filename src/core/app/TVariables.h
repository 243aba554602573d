#pragma once

#include "TRegistryKey.h"

#include <QDate>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>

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

// The session: who is logged in with which rights, which database is open, which period
// is shown, and the user's settings. Every stored setting is read once at construction
// and written the moment a setter changes it; the recent-file list alone is written by the
// destructor. Setters do nothing when the value does not change.
class TVariables : public QObject {
    Q_OBJECT

public:
    explicit TVariables(const TVariablesPaths& paths = TVariablesPaths::Default(), QObject* parent = nullptr);
    ~TVariables() override;

    // Current user.
    QString UserName() const { return m_userName; }
    void SetUserName(const QString& value);
    int UserId() const { return m_userId; }
    void SetUserId(int value);

    // Database.
    QString DBName() const { return m_dbName; }
    void SetDBName(const QString& value);
    QString DBPassword() const { return m_dbPassword; }
    // Overrides the database password for this session only (never stored).
    void SetDBPassword(const QString& value) { m_dbPassword = value; }
    QString DBVersion() const { return m_dbVersion; }
    void SetDBVersion(const QString& value);
    // Opening connection text of DBName; empty while DBName is empty.
    QString GetConnectionString() const;

    // Period of the main window. A null date stands for an open bound.
    QDate PeriodFrom() const { return m_periodFrom; }
    void SetPeriodFrom(const QDate& value);
    QDate PeriodTo() const { return m_periodTo; }
    void SetPeriodTo(const QDate& value);
    // 0 day, 1 week, 2 month, 3 year, 4 custom, 5 all time.
    int Period() const { return m_period; }
    void SetPeriod(int value);

    QString MainCurrencyCode() const { return m_mainCurrencyCode; }
    void SetMainCurrencyCode(const QString& value);

    QString AppPath() const { return m_appPath; }

    // Exchange-rate sources.
    int CurrenciesSourcesCount() const { return m_currenciesSourcesCount; }
    int CurrenciesSource() const { return m_currenciesSource; }
    void SetCurrenciesSource(int value);
    QString GetCurrencySourceTitle(int index) const;
    QString GetCurrencySourceQuery(int index) const;
    QString GetCurrencySourceCharCode(int index) const;
    QString GetCurrencySourceDecSep(int index) const;
    QString GetCurrentSourceQuery() const;

    // Remembered login password. The password itself is never written to the settings
    // file: it is handed to the password sink (the keychain), and only while
    // RememberPassword is on.
    bool RememberPassword() const { return m_rememberPassword; }
    void SetRememberPassword(bool value);
    QString Password() const { return m_password; }
    void SetPassword(const QString& value);
    using PasswordSink = std::function<void(const QString&)>;
    void SetPasswordSink(PasswordSink sink);

    // Recent database files, most recent first. Changed in memory; written by the destructor.
    int MaxRecentDBFiles() const { return m_maxRecentDBFiles; }
    void SetMaxRecentDBFiles(int value);
    QStringList RecentDBFiles() const { return m_recentDBFiles; }
    void SetRecentDBFiles(const QStringList& files);
    // Removes the first entry equal to path; returns whether there was one.
    bool RemoveRecentDBFile(const QString& path);
    // The program ends early: the destructor leaves the stored list as it is.
    void DiscardRecentList();

    // Accounts preset in new incomes and expenses; -1 = none.
    int DefIncomingAccountId() const { return m_defIncomingAccountId; }
    void SetDefIncomingAccountId(int value);
    int DefOutcomingAccountId() const { return m_defOutcomingAccountId; }
    void SetDefOutcomingAccountId(int value);

    bool ShowHintOnStartup() const { return m_showHintOnStartup; }
    void SetShowHintOnStartup(bool value);

    // Rights of the current user (not stored).
    bool IsAdmin() const { return m_isAdmin; }
    void SetIsAdmin(bool value);
    bool CanCreateOwn() const { return m_canCreateOwn; }
    void SetCanCreateOwn(bool value);
    bool CanModifyOwn() const { return m_canModifyOwn; }
    void SetCanModifyOwn(bool value);
    bool CanDeleteOwn() const { return m_canDeleteOwn; }
    void SetCanDeleteOwn(bool value);
    bool CanModifyOth() const { return m_canModifyOth; }
    void SetCanModifyOth(bool value);
    bool CanDeleteOth() const { return m_canDeleteOth; }
    void SetCanDeleteOth(bool value);
    bool CanModifyRef() const { return m_canModifyRef; }
    void SetCanModifyRef(bool value);

    // Machine-wide addresses (update check, product page, support mail).
    QString CheckUpdateQuery() const;
    QString ProductSiteQuery() const;
    QString SupportEMail() const;

    // The 20-letter key of the old password scrambling.
    QString ScrambleKey() const { return m_scrambleKey; }

    // Login name of the operating-system user; "Unknown" when it cannot be found.
    static QString GetWindowsUserName();

    // The per-user settings file, for the layout stores of the windows (one group per
    // form class, "TfrmMain/..."). Leave it with no group open.
    QSettings& UserSettings() { return m_userKey.settings(); }
    TRegistryKey& UserKey() { return m_userKey; }

    const TVariablesPaths& Paths() const { return m_paths; }

signals:
    void UserNameChanged();

private:
    void readSettings();
    void readRecentDBFiles(int count);
    void writeRecentDBFiles();
    // First readable value among the given keys.
    std::optional<QString> layeredString(const std::vector<const TRegistryKey*>& keys,
                                         const QString& name) const;
    std::vector<const TRegistryKey*> machineKeys() const;
    std::vector<const TRegistryKey*> userThenMachineKeys() const;
    QString currencySourceValue(const QString& prefix, int index) const;

    TVariablesPaths m_paths;
    TRegistryKey m_userKey;
    std::vector<TRegistryKey> m_machineKeys;
    QString m_appPath;

    QString m_userName;
    int m_userId = 0;
    QString m_dbName;
    QString m_dbPassword;
    QString m_dbVersion;
    QDate m_periodFrom;
    QDate m_periodTo;
    int m_period = 5;
    QString m_mainCurrencyCode;
    int m_currenciesSourcesCount = 0;
    int m_currenciesSource = 0;
    bool m_rememberPassword = false;
    QString m_password;
    PasswordSink m_passwordSink;
    int m_maxRecentDBFiles = 10;
    QStringList m_recentDBFiles;
    bool m_recentListDiscarded = false;
    int m_defIncomingAccountId = -1;
    int m_defOutcomingAccountId = -1;
    bool m_showHintOnStartup = true;
    QString m_scrambleKey;

    bool m_isAdmin = false;
    bool m_canCreateOwn = true;
    bool m_canModifyOwn = true;
    bool m_canDeleteOwn = true;
    bool m_canModifyOth = false;
    bool m_canDeleteOth = false;
    bool m_canModifyRef = true;
};

// Replaces the date macros of a text with today's date (TClock): "%dd%" the day and "%mm%"
// the month as two digits, "%yyyy%" the year as four. "%%" gives one "%"; an unknown name
// between two "%" gives nothing; a "%" that is never closed drops the rest of the text.
QString ExpandDateMacros(const QString& text);

// The session object, created and destroyed by main().
extern TVariables* Variables;
// Date preset in every new operation; today at start-up, never stored.
extern QDate WorkDate;
