#include "TVariables.h"

#include "ConnectionString.h"
#include "TClock.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#ifndef VELUNOR_INSTALL_DATA_DIR
#define VELUNOR_INSTALL_DATA_DIR "/usr/local/share/velunor"
#endif

TVariables* Variables = nullptr;
QDate WorkDate;

namespace {

const QString kSettingsFileName = QStringLiteral("Velunor Lite 1.3.ini");
const QString kVendorFolder = QStringLiteral("Ostrel");

const QString kDefaultDBPassword = QStringLiteral("quintaflo");
const QString kDefaultScrambleKey = QStringLiteral("VELUNORLITESCRAMBLEK");
const QString kDefaultMainCurrencyCode = QStringLiteral("RUB");
const QString kDefaultCheckUpdateQuery =
    QStringLiteral("https://velunor.example/download/update.html?pid=1&eid=1&ver=${VERSION}");
const QString kDefaultProductSiteQuery = QStringLiteral("https://velunor.example/");
const QString kDefaultSupportEMail = QStringLiteral("support@velunor.example");

constexpr int kDefaultPeriod = 5;
constexpr int kDefaultMaxRecentDBFiles = 10;
constexpr int kNoAccount = -1;
constexpr qsizetype kMaxUserNameLength = 255;

const QString kRecentFilePrefix = QStringLiteral("DBFile");

// Day 0 (1899-12-30) stands for an open period bound.
QDate periodBoundFromDayNumber(double dayNumber) {
    const std::optional<QDateTime> moment = TRegistryKey::fromDayNumber(dayNumber);
    if (!moment || moment->date() == QDate(1899, 12, 30))
        return QDate();
    return moment->date();
}

QDate normalisedPeriodBound(const QDate& date) {
    if (!date.isValid() || date == QDate(1899, 12, 30))
        return QDate();
    return date;
}

double periodBoundToDayNumber(const QDate& date) {
    return date.isValid() ? TRegistryKey::toDayNumber(QDateTime(date, QTime(0, 0))) : 0.0;
}

// Index of a "DBFile<n>" value name ("DBFile" in any letter case, n in decimal without
// leading zeros); nothing for any other name.
std::optional<int> recentFileIndex(const QString& valueName) {
    if (!valueName.startsWith(kRecentFilePrefix, Qt::CaseInsensitive))
        return std::nullopt;
    const QString digits = valueName.mid(kRecentFilePrefix.size());
    if (digits.isEmpty() || (digits.size() > 1 && digits.front() == u'0'))
        return std::nullopt;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const int index = digits.toInt(&ok);
    return ok ? std::optional<int>(index) : std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Paths

QString TVariablesPaths::AppPathFor(const QString& executableDir) {
    if (!executableDir.isEmpty() && QDir(executableDir).exists(QStringLiteral("data"))) {
        QString path = QDir::cleanPath(executableDir);
        return path.endsWith(u'/') ? path : path + u'/';
    }
    // An installed copy moved elsewhere as a whole still finds its data beside it.
    if (!executableDir.isEmpty()) {
        QString relocated = QDir::cleanPath(executableDir + QStringLiteral("/../share/velunor"));
        if (QDir(relocated).exists(QStringLiteral("data")))
            return relocated + u'/';
    }
    QString installed = QDir::cleanPath(QStringLiteral(VELUNOR_INSTALL_DATA_DIR));
    return installed.endsWith(u'/') ? installed : installed + u'/';
}

TVariablesPaths TVariablesPaths::Default() {
    TVariablesPaths paths;
    const QString executableDir =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    paths.appPath = AppPathFor(executableDir);
    paths.userFile = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' +
                     kVendorFolder + u'/' + kSettingsFileName;
    paths.machineFiles = QStringList{QStringLiteral("/etc/xdg/") + kVendorFolder + u'/' + kSettingsFileName,
                                     paths.appPath + QStringLiteral("etc/") + kSettingsFileName};
    return paths;
}

// ---------------------------------------------------------------------------------------
// Creation and destruction

TVariables::TVariables(const TVariablesPaths& paths, QObject* parent)
    : QObject(parent), m_paths(paths), m_userKey(paths.userFile) {
    m_appPath = paths.appPath;
    if (!m_appPath.isEmpty() && !m_appPath.endsWith(u'/'))
        m_appPath += u'/';
    m_paths.appPath = m_appPath;
    m_userKey.setReadOnly(paths.readOnly);
    m_machineKeys.reserve(paths.machineFiles.size());
    for (const QString& file : paths.machineFiles)
        m_machineKeys.emplace_back(file);
    readSettings();
}

TVariables::~TVariables() {
    if (!m_recentListDiscarded)
        writeRecentDBFiles();
}

void TVariables::readSettings() {
    m_dbVersion.clear();
    // The rights keep their member defaults until a database is opened.

    m_userName = m_userKey.readString(QStringLiteral("UserName"));
    m_dbName = m_userKey.readString(QStringLiteral("DBName"));
    // A clear-text password left by an earlier version is taken for this session; the
    // file itself is left as it is.
    m_password = m_userKey.readString(QStringLiteral("Password"));
    m_rememberPassword = m_userKey.readBool(QStringLiteral("RememberPassword"), false);
    m_period = m_userKey.readInt(QStringLiteral("Period"), kDefaultPeriod);
    m_periodFrom = periodBoundFromDayNumber(m_userKey.readDouble(QStringLiteral("PeriodFrom"), 0.0));
    m_periodTo = periodBoundFromDayNumber(m_userKey.readDouble(QStringLiteral("PeriodTo"), 0.0));
    m_mainCurrencyCode = m_userKey.readString(QStringLiteral("MainCurrencyCode"), kDefaultMainCurrencyCode);

    m_currenciesSourcesCount = 0;
    for (const TRegistryKey* key : userThenMachineKeys()) {
        if (const std::optional<qint32> count = key->tryReadInt(QStringLiteral("CurrenciesSourcesCount"))) {
            m_currenciesSourcesCount = *count;
            break;
        }
    }
    m_currenciesSource = m_userKey.readInt(QStringLiteral("CurrenciesSource"), 0);
    m_maxRecentDBFiles = m_userKey.readInt(QStringLiteral("MaxRecentDBFiles"), kDefaultMaxRecentDBFiles);
    m_defIncomingAccountId = m_userKey.readInt(QStringLiteral("DefIncomingAccountId"), kNoAccount);
    m_defOutcomingAccountId = m_userKey.readInt(QStringLiteral("DefOutcomingAccountId"), kNoAccount);
    const int recentCount = m_userKey.readInt(QStringLiteral("RecentDBFilesCount"), m_maxRecentDBFiles);
    m_showHintOnStartup = m_userKey.readBool(QStringLiteral("ShowHintOnStartup"), true);
    readRecentDBFiles(recentCount);

    m_dbPassword =
        layeredString(userThenMachineKeys(), QStringLiteral("DBPassword")).value_or(kDefaultDBPassword);
    m_scrambleKey =
        layeredString(userThenMachineKeys(), QStringLiteral("ScrambleKey")).value_or(kDefaultScrambleKey);
}

// DBFile0 .. DBFile(count-1), in order, skipping empty ones. Only the names present in the
// file are looked at, so a silly count costs nothing.
void TVariables::readRecentDBFiles(int count) {
    m_recentDBFiles.clear();
    std::map<int, QString> byIndex;
    for (const QString& name : m_userKey.valueNames()) {
        const std::optional<int> index = recentFileIndex(name);
        if (!index || *index >= count || byIndex.count(*index))
            continue;
        byIndex.emplace(*index, name);
    }
    for (const auto& [index, name] : byIndex) {
        const QString file = m_userKey.readString(name);
        if (!file.isEmpty())
            m_recentDBFiles.append(file);
    }
}

void TVariables::writeRecentDBFiles() {
    for (qsizetype i = 0; i < m_recentDBFiles.size(); ++i) {
        if (!m_recentDBFiles.at(i).isEmpty())
            m_userKey.writeString(kRecentFilePrefix + QString::number(i), m_recentDBFiles.at(i));
    }
    m_userKey.writeInt(QStringLiteral("RecentDBFilesCount"), int(m_recentDBFiles.size()));
}

std::vector<const TRegistryKey*> TVariables::machineKeys() const {
    std::vector<const TRegistryKey*> keys;
    for (const TRegistryKey& key : m_machineKeys)
        keys.push_back(&key);
    return keys;
}

std::vector<const TRegistryKey*> TVariables::userThenMachineKeys() const {
    std::vector<const TRegistryKey*> keys{&m_userKey};
    for (const TRegistryKey& key : m_machineKeys)
        keys.push_back(&key);
    return keys;
}

std::optional<QString> TVariables::layeredString(const std::vector<const TRegistryKey*>& keys,
                                                 const QString& name) const {
    for (const TRegistryKey* key : keys) {
        if (std::optional<QString> value = key->tryReadString(name))
            return value;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------
// Setters

void TVariables::SetUserName(const QString& value) {
    if (value == m_userName)
        return;
    m_userName = value;
    m_userKey.writeString(QStringLiteral("UserName"), value);
    emit UserNameChanged();
}

void TVariables::SetUserId(int value) {
    m_userId = value;
}

void TVariables::SetDBName(const QString& value) {
    if (value == m_dbName)
        return;
    m_dbName = value;
    m_userKey.writeString(QStringLiteral("DBName"), value);
}

void TVariables::SetDBVersion(const QString& value) {
    m_dbVersion = value;
}

QString TVariables::GetConnectionString() const {
    if (m_dbName.isEmpty())
        return QString();
    return MakeOpenConnectionString(m_dbName, m_dbPassword);
}

void TVariables::SetPeriodFrom(const QDate& value) {
    const QDate date = normalisedPeriodBound(value);
    if (date == m_periodFrom)
        return;
    m_periodFrom = date;
    m_userKey.writeDouble(QStringLiteral("PeriodFrom"), periodBoundToDayNumber(date));
}

void TVariables::SetPeriodTo(const QDate& value) {
    const QDate date = normalisedPeriodBound(value);
    if (date == m_periodTo)
        return;
    m_periodTo = date;
    m_userKey.writeDouble(QStringLiteral("PeriodTo"), periodBoundToDayNumber(date));
}

void TVariables::SetPeriod(int value) {
    if (value == m_period)
        return;
    m_period = value;
    m_userKey.writeInt(QStringLiteral("Period"), value);
}

void TVariables::SetMainCurrencyCode(const QString& value) {
    if (value == m_mainCurrencyCode)
        return;
    m_mainCurrencyCode = value;
    m_userKey.writeString(QStringLiteral("MainCurrencyCode"), value);
}

void TVariables::SetCurrenciesSource(int value) {
    if (value == m_currenciesSource)
        return;
    m_currenciesSource = value;
    m_userKey.writeInt(QStringLiteral("CurrenciesSource"), value);
}

void TVariables::SetRememberPassword(bool value) {
    if (value == m_rememberPassword)
        return;
    m_rememberPassword = value;
    m_userKey.writeBool(QStringLiteral("RememberPassword"), value);
    if (value) {
        if (m_passwordSink && !m_password.isEmpty())
            m_passwordSink(m_password);
        return;
    }
    m_password.clear();
    if (m_passwordSink)
        m_passwordSink(QString());
    // A clear-text password of an earlier version goes as well.
    if (m_userKey.hasValue(QStringLiteral("Password")))
        m_userKey.remove(QStringLiteral("Password"));
}

void TVariables::SetPassword(const QString& value) {
    if (value == m_password)
        return;
    m_password = value;
    if (m_rememberPassword && m_passwordSink)
        m_passwordSink(value);
}

void TVariables::SetPasswordSink(PasswordSink sink) {
    m_passwordSink = std::move(sink);
}

void TVariables::SetMaxRecentDBFiles(int value) {
    if (value == m_maxRecentDBFiles)
        return;
    m_maxRecentDBFiles = value;
    m_userKey.writeInt(QStringLiteral("MaxRecentDBFiles"), value);
}

void TVariables::SetRecentDBFiles(const QStringList& files) {
    m_recentDBFiles = files;
}

bool TVariables::RemoveRecentDBFile(const QString& path) {
    const qsizetype index = m_recentDBFiles.indexOf(path);
    if (index < 0)
        return false;
    m_recentDBFiles.removeAt(index);
    return true;
}

void TVariables::DiscardRecentList() {
    m_recentListDiscarded = true;
}

void TVariables::SetDefIncomingAccountId(int value) {
    if (value == m_defIncomingAccountId)
        return;
    m_defIncomingAccountId = value;
    m_userKey.writeInt(QStringLiteral("DefIncomingAccountId"), value);
}

void TVariables::SetDefOutcomingAccountId(int value) {
    if (value == m_defOutcomingAccountId)
        return;
    m_defOutcomingAccountId = value;
    m_userKey.writeInt(QStringLiteral("DefOutcomingAccountId"), value);
}

void TVariables::SetShowHintOnStartup(bool value) {
    if (value == m_showHintOnStartup)
        return;
    m_showHintOnStartup = value;
    m_userKey.writeBool(QStringLiteral("ShowHintOnStartup"), value);
}

void TVariables::SetIsAdmin(bool value) {
    m_isAdmin = value;
}

void TVariables::SetCanCreateOwn(bool value) {
    m_canCreateOwn = value;
}

void TVariables::SetCanModifyOwn(bool value) {
    m_canModifyOwn = value;
}

void TVariables::SetCanDeleteOwn(bool value) {
    m_canDeleteOwn = value;
}

void TVariables::SetCanModifyOth(bool value) {
    m_canModifyOth = value;
}

void TVariables::SetCanDeleteOth(bool value) {
    m_canDeleteOth = value;
}

void TVariables::SetCanModifyRef(bool value) {
    m_canModifyRef = value;
}

// ---------------------------------------------------------------------------------------
// Machine-wide values and exchange-rate sources

QString TVariables::CheckUpdateQuery() const {
    return layeredString(machineKeys(), QStringLiteral("CheckUpdateQuery"))
        .value_or(kDefaultCheckUpdateQuery);
}

QString TVariables::ProductSiteQuery() const {
    return layeredString(machineKeys(), QStringLiteral("ProductSiteQuery"))
        .value_or(kDefaultProductSiteQuery);
}

QString TVariables::SupportEMail() const {
    return layeredString(machineKeys(), QStringLiteral("SupportEMail")).value_or(kDefaultSupportEMail);
}

QString TVariables::currencySourceValue(const QString& prefix, int index) const {
    if (index < 0)
        return QString();
    return layeredString(userThenMachineKeys(), prefix + QString::number(index)).value_or(QString());
}

QString TVariables::GetCurrencySourceTitle(int index) const {
    return currencySourceValue(QStringLiteral("CurrenciesSources_Title"), index);
}

QString TVariables::GetCurrencySourceQuery(int index) const {
    return currencySourceValue(QStringLiteral("CurrenciesSources_Query"), index);
}

QString TVariables::GetCurrencySourceCharCode(int index) const {
    return currencySourceValue(QStringLiteral("CurrenciesSources_CurrCharCode"), index);
}

QString TVariables::GetCurrencySourceDecSep(int index) const {
    return currencySourceValue(QStringLiteral("CurrenciesSources_DecSep"), index);
}

QString TVariables::GetCurrentSourceQuery() const {
    return GetCurrencySourceQuery(m_currenciesSource);
}

// ---------------------------------------------------------------------------------------
// Operating system

QString TVariables::GetWindowsUserName() {
    QString name;
    if (const passwd* entry = getpwuid(geteuid()); entry && entry->pw_name && *entry->pw_name)
        name = QString::fromLocal8Bit(entry->pw_name);
    if (name.isEmpty())
        name = qEnvironmentVariable("USER");
    if (name.isEmpty())
        return QStringLiteral("Unknown");
    return name.left(kMaxUserNameLength);
}

// ---------------------------------------------------------------------------------------
// Date macros

QString ExpandDateMacros(const QString& text) {
    const QDate today = TClock::today();
    QString result;
    result.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c != u'%') {
            result.append(c);
            ++i;
            continue;
        }
        const qsizetype close = text.indexOf(u'%', i + 1);
        if (close < 0)
            break;  // never closed: the rest is dropped
        const QString name = text.mid(i + 1, close - i - 1);
        if (name.isEmpty())
            result.append(u'%');
        else if (name == QLatin1String("dd"))
            result.append(QStringLiteral("%1").arg(today.day(), 2, 10, QLatin1Char('0')));
        else if (name == QLatin1String("mm"))
            result.append(QStringLiteral("%1").arg(today.month(), 2, 10, QLatin1Char('0')));
        else if (name == QLatin1String("yyyy"))
            result.append(QStringLiteral("%1").arg(today.year(), 4, 10, QLatin1Char('0')));
        // any other name expands to nothing
        i = close + 1;
    }
    return result;
}
