/*
 * Keeps the settings in one vector of values indexed by key and moves them between memory and the
 * settings files. A static table gives each key its name, scope and default, and the type of the
 * default chooses how a value is read and written. The constructor loads the vector; after that
 * changes go through Set, which stores the value, writes it if it belongs to the user file, and
 * then emits Changed. Machine-wide values and the exchange-rate source texts bypass the vector and
 * are looked up at each call. The recent-file list is kept apart from the table, and
 * ExpandDateMacros needs no settings at all.
 */
#include "core/app/TVariables.h"

#include "core/app/ConnectionString.h"
#include "core/support/TClock.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#ifndef VELUNOR_INSTALL_DATA_DIR
// Applies only when the build does not define the folder itself; AppPathFor falls back to it.
#define VELUNOR_INSTALL_DATA_DIR "/usr/local/share/velunor"
#endif

TVariables* Variables = nullptr;

namespace {

const QString kSettingsFileName = QStringLiteral("Velunor Lite 1.3.ini");
const QString kVendorFolder = QStringLiteral("Ostrel");

constexpr qsizetype kMaxUserNameLength = 255;

const QString kRecentFilePrefix = QStringLiteral("DBFile");
const QString kRecentCountName = QStringLiteral("RecentDBFilesCount");

using Key = TVariables::Key;
using Scope = TVariables::Scope;

// One row per key, in the order of the enumeration.
const std::vector<TVariables::Setting>& SettingsTable() {
    // Built at the first call and constant afterwards, so the references Definition hands out stay
    // valid while the program runs.
    static const std::vector<TVariables::Setting> table = [] {
        // A row is found by its position, so a new key goes into the enumeration and into this
        // list at the same place. The literal of the default matters too: 0 makes an int setting,
        // false a bool and QDate() a date.
        std::vector<TVariables::Setting> rows = {
            {Key::UserName, QStringLiteral("UserName"), Scope::User, QString()},
            {Key::DBName, QStringLiteral("DBName"), Scope::User, QString()},
            {Key::DBPassword, QStringLiteral("DBPassword"), Scope::Layered, QStringLiteral("quintaflo")},
            {Key::DBVersion, QStringLiteral("DBVersion"), Scope::Session, QString()},
            {Key::PeriodFrom, QStringLiteral("PeriodFrom"), Scope::User, QDate()},
            {Key::PeriodTo, QStringLiteral("PeriodTo"), Scope::User, QDate()},
            {Key::Period, QStringLiteral("Period"), Scope::User, 5},
            {Key::MainCurrencyCode, QStringLiteral("MainCurrencyCode"), Scope::User, QStringLiteral("RUB")},
            {Key::CurrenciesSourcesCount, QStringLiteral("CurrenciesSourcesCount"), Scope::Layered, 0},
            {Key::CurrenciesSource, QStringLiteral("CurrenciesSource"), Scope::User, 0},
            {Key::RememberPassword, QStringLiteral("RememberPassword"), Scope::User, false},
            {Key::Password, QStringLiteral("Password"), Scope::UserReadOnce, QString()},
            {Key::MaxRecentDBFiles, QStringLiteral("MaxRecentDBFiles"), Scope::User, 10},
            {Key::DefIncomingAccountId, QStringLiteral("DefIncomingAccountId"), Scope::User, -1},
            {Key::DefOutcomingAccountId, QStringLiteral("DefOutcomingAccountId"), Scope::User, -1},
            {Key::ShowHintOnStartup, QStringLiteral("ShowHintOnStartup"), Scope::User, true},
            {Key::AutoBackup, QStringLiteral("AutoBackup"), Scope::User, true},
            {Key::AutoBackupCount, QStringLiteral("AutoBackupCount"), Scope::User, 10},
            {Key::ScrambleKey, QStringLiteral("ScrambleKey"), Scope::Layered,
             QStringLiteral("VELUNORLITESCRAMBLEK")},
            {Key::CheckUpdateQuery, QStringLiteral("CheckUpdateQuery"), Scope::Machine,
             QStringLiteral("https://velunor.example/download/update.html?pid=1&eid=1&ver=${VERSION}")},
            {Key::ProductSiteQuery, QStringLiteral("ProductSiteQuery"), Scope::Machine,
             QStringLiteral("https://velunor.example/")},
            {Key::SupportEMail, QStringLiteral("SupportEMail"), Scope::Machine,
             QStringLiteral("support@velunor.example")},
        };
        // Debug builds check here that row i describes key i. indexOf uses the enumeration value
        // as the position both here and in m_values, so a misplaced row would give one key the
        // name, scope and default of another.
        for (std::size_t i = 0; i < rows.size(); ++i)
            Q_ASSERT(std::size_t(rows[i].key) == i);
        return rows;
    }();
    return table;
}

std::size_t indexOf(Key key) {
    return std::size_t(key);
}

// Day 0 (1899-12-30) stands for an open period bound.
QDate periodBoundFromDayNumber(double dayNumber) {
    // A number that converts to no moment also counts as an open bound. Only the date of the
    // moment is kept; its time of day is dropped.
    const std::optional<QDateTime> moment = TRegistryKey::fromDayNumber(dayNumber);
    if (!moment || moment->date() == QDate(1899, 12, 30))
        return QDate();
    return moment->date();
}

// Brings both ways of saying "open" to the null date, so that Set compares like with like: giving
// 1899-12-30 to a bound that is already open is no change, writes nothing and sends no signal.
QDate normalisedPeriodBound(const QDate& date) {
    if (!date.isValid() || date == QDate(1899, 12, 30))
        return QDate();
    return date;
}

// The counterpart of periodBoundFromDayNumber: an open bound is written as 0, which reads back as
// a null date, and a real date as its midnight.
double periodBoundToDayNumber(const QDate& date) {
    return date.isValid() ? TRegistryKey::toDayNumber(QDateTime(date, QTime(0, 0))) : 0.0;
}

// Index of a "DBFile<n>" value name ("DBFile" in any letter case, n in decimal without
// leading zeros); nothing for any other name.
std::optional<int> recentFileIndex(const QString& valueName) {
    if (!valueName.startsWith(kRecentFilePrefix, Qt::CaseInsensitive))
        return std::nullopt;
    // "dbfile7" leaves "7" and gives 7, and "DBFile0" gives 0, but "DBFile" and "DBFile07" give
    // nothing. Refusing leading zeros leaves one spelling of the digits for each index.
    const QString digits = valueName.mid(kRecentFilePrefix.size());
    if (digits.isEmpty() || (digits.size() > 1 && digits.front() == u'0'))
        return std::nullopt;
    // The digits are checked one by one because toInt alone would also take a sign or surrounding
    // spaces, as in "DBFile+1".
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    // Digits alone do not ensure a fit: "DBFile99999999999" passes the loop but overflows int, so
    // ok turns false and the name is ignored.
    bool ok = false;
    const int index = digits.toInt(&ok);
    return ok ? std::optional<int>(index) : std::nullopt;
}

// A value as the type of the setting's default; nothing when it is missing or mistyped.
std::optional<QVariant> readTyped(const TRegistryKey& key, const TVariables::Setting& setting) {
    // A failed read leaves the switch and ends at nullopt, which lets the caller try the next file
    // or take the default.
    switch (setting.defaultValue.typeId()) {
        case QMetaType::QString:
            if (std::optional<QString> value = key.tryReadString(setting.name))
                return QVariant(*value);
            break;
        case QMetaType::Int:
            if (std::optional<qint32> value = key.tryReadInt(setting.name))
                return QVariant(int(*value));
            break;
        case QMetaType::Bool:
            if (std::optional<bool> value = key.tryReadBool(setting.name))
                return QVariant(*value);
            break;
        case QMetaType::QDate:
            // A stored 0 returns a QVariant holding a null date, which counts as a value found;
            // only a failed read gives nothing.
            if (std::optional<double> value = key.tryReadDouble(setting.name))
                return QVariant(periodBoundFromDayNumber(*value));
            break;
        default:
            Q_ASSERT_X(false, "TVariables", "a setting of an unknown type");
    }
    return std::nullopt;
}

void writeTyped(TRegistryKey& key, const TVariables::Setting& setting, const QVariant& value) {
    // Must handle the same types as readTyped. A type missing here stops a debug build at the
    // assertion, while a release build writes nothing.
    switch (setting.defaultValue.typeId()) {
        case QMetaType::QString:
            key.writeString(setting.name, value.toString());
            break;
        case QMetaType::Int:
            key.writeInt(setting.name, value.toInt());
            break;
        case QMetaType::Bool:
            key.writeBool(setting.name, value.toBool());
            break;
        case QMetaType::QDate:
            key.writeDouble(setting.name, periodBoundToDayNumber(value.toDate()));
            break;
        default:
            Q_ASSERT_X(false, "TVariables", "a setting of an unknown type");
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Paths

QString TVariablesPaths::AppPathFor(const QString& executableDir) {
    // The test for an empty folder name comes first because QDir would take an empty path as the
    // current directory and accept a "data" folder that happens to be there.
    if (!executableDir.isEmpty() && QDir(executableDir).exists(QStringLiteral("data"))) {
        // cleanPath removes a closing slash except from the root, so "/opt/app" and "/opt/app/"
        // both become "/opt/app/", and "/" is not doubled.
        QString path = QDir::cleanPath(executableDir);
        return path.endsWith(u'/') ? path : path + u'/';
    }
    // An installed copy moved elsewhere as a whole still finds its data beside it.
    if (!executableDir.isEmpty()) {
        // For an executable in "/opt/velunor/bin" this gives "/opt/velunor/share/velunor".
        QString relocated = QDir::cleanPath(executableDir + QStringLiteral("/../share/velunor"));
        if (QDir(relocated).exists(QStringLiteral("data")))
            return relocated + u'/';
    }
    // The last choice is returned whether or not a "data" folder is there.
    QString installed = QDir::cleanPath(QStringLiteral(VELUNOR_INSTALL_DATA_DIR));
    return installed.endsWith(u'/') ? installed : installed + u'/';
}

TVariablesPaths TVariablesPaths::Default() {
    TVariablesPaths paths;
    // applicationDirPath needs an application object. Without one the folder stays empty, and
    // AppPathFor goes straight to the installed one.
    const QString executableDir =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    paths.appPath = AppPathFor(executableDir);
    paths.userFile = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' +
                     kVendorFolder + u'/' + kSettingsFileName;
    // The order is the priority: for a value present in both files, the one under /etc/xdg wins.
    paths.machineFiles = QStringList{QStringLiteral("/etc/xdg/") + kVendorFolder + u'/' + kSettingsFileName,
                                     paths.appPath + QStringLiteral("etc/") + kSettingsFileName};
    return paths;
}

// ---------------------------------------------------------------------------------------
// Creation and destruction

TVariables::TVariables(const TVariablesPaths& paths, QObject* parent)
    : QObject(parent), m_paths(paths), m_userKey(paths.userFile) {
    // A caller may pass the folder without its closing slash. It is added here so that file names
    // can be appended directly, and copied back so that Paths() and AppPath() agree. An empty path
    // stays empty instead of turning into the root.
    m_appPath = paths.appPath;
    if (!m_appPath.isEmpty() && !m_appPath.endsWith(u'/'))
        m_appPath += u'/';
    m_paths.appPath = m_appPath;
    m_userKey.setReadOnly(paths.readOnly);
    // MachineKeys and UserThenMachineKeys hand out pointers to the elements of this vector, so it
    // must not grow while such a list is in use.
    m_machineKeys.reserve(paths.machineFiles.size());
    for (const QString& file : paths.machineFiles)
        m_machineKeys.emplace_back(file);
    connect(this, &TVariables::Changed, this, [this](Key key) {
        if (key == Key::UserName)
            emit UserNameChanged();
    });
    // The name of whoever logs in is remembered for the next login.
    connect(&m_session, &TSession::UserChanged, this, [this] {
        // A session user without a name leaves the remembered name as it is.
        if (!m_session.UserName().isEmpty())
            SetUserName(m_session.UserName());
    });
    // Comes last because it needs the user key and the machine keys in place. It fills m_values
    // without going through Set, so loading sends no Changed and writes nothing back.
    ReadSettings();
}

TVariables::~TVariables() {
    // m_userKey can still be written here, since members are destroyed only after this body has
    // run.
    if (!m_recentListDiscarded)
        WriteRecentDBFiles();
}

const TVariables::Setting& TVariables::Definition(Key key) {
    const TVariables::Setting& setting = SettingsTable().at(indexOf(key));
    Q_ASSERT(setting.key == key);
    return setting;
}

void TVariables::ReadSettings() {
    m_values.clear();
    for (const Setting& setting : SettingsTable()) {
        std::optional<QVariant> stored;
        switch (setting.scope) {
            case Scope::User:
            case Scope::UserReadOnce:
                stored = readTyped(m_userKey, setting);
                break;
            case Scope::Layered:
                stored = LayeredValue(UserThenMachineKeys(), setting);
                break;
            case Scope::Machine:  // read when asked
            case Scope::Session:
                break;
        }
        // Each row adds exactly one value, even a machine-wide one whose entry merely holds the
        // default. Skipping a row would shift the later values away from their keys.
        m_values.push_back(stored.value_or(setting.defaultValue));
    }
    // Must follow the loop, because MaxRecentDBFiles() reads from m_values. It serves as the count
    // when the file has none stored.
    const int recentCount = m_userKey.readInt(kRecentCountName, MaxRecentDBFiles());
    ReadRecentDBFiles(recentCount);
}

// DBFile0 .. DBFile(count-1), in order, skipping empty ones. Only the names present in the
// file are looked at, so a silly count costs nothing.
void TVariables::ReadRecentDBFiles(int count) {
    m_recentDBFiles.clear();
    // The map sorts by number, so DBFile10 comes after DBFile9; sorted as text it would come
    // before DBFile2.
    std::map<int, QString> byIndex;
    for (const QString& name : m_userKey.valueNames()) {
        const std::optional<int> index = recentFileIndex(name);
        // A count of 3 admits DBFile0 to DBFile2, and a count of zero or less admits nothing. When
        // two names differ only in letter case, the first one met is kept.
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

void TVariables::WriteRecentDBFiles() {
    for (qsizetype i = 0; i < m_recentDBFiles.size(); ++i) {
        if (!m_recentDBFiles.at(i).isEmpty())
            m_userKey.writeString(kRecentFilePrefix + QString::number(i), m_recentDBFiles.at(i));
    }
    // The count also hides leftovers: when a list of five shrinks to three, DBFile3 and DBFile4
    // stay in the file, but the next read stops short of them.
    m_userKey.writeInt(kRecentCountName, int(m_recentDBFiles.size()));
}

std::vector<const TRegistryKey*> TVariables::MachineKeys() const {
    std::vector<const TRegistryKey*> keys;
    for (const TRegistryKey& key : m_machineKeys)
        keys.push_back(&key);
    return keys;
}

std::vector<const TRegistryKey*> TVariables::UserThenMachineKeys() const {
    // The user file stands first, so its values override the machine-wide ones.
    std::vector<const TRegistryKey*> keys{&m_userKey};
    for (const TRegistryKey& key : m_machineKeys)
        keys.push_back(&key);
    return keys;
}

std::optional<QVariant> TVariables::LayeredValue(const std::vector<const TRegistryKey*>& keys,
                                                 const Setting& setting) const {
    for (const TRegistryKey* key : keys) {
        // A value that is missing or mistyped in one file does not end the search; the next file
        // is asked.
        if (std::optional<QVariant> value = readTyped(*key, setting))
            return value;
    }
    return std::nullopt;
}

std::optional<QString> TVariables::LayeredString(const std::vector<const TRegistryKey*>& keys,
                                                 const QString& name) const {
    // Serves names outside the table, such as the numbered exchange-rate values, which have no
    // Setting to tell their type.
    for (const TRegistryKey* key : keys) {
        if (std::optional<QString> value = key->tryReadString(name))
            return value;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------
// Values

QVariant TVariables::Value(Key key) const {
    const Setting& setting = Definition(key);
    // The entry in m_values is only a placeholder for this scope, so it must not be returned.
    if (setting.scope == Scope::Machine)
        return LayeredValue(MachineKeys(), setting).value_or(setting.defaultValue);
    return m_values.at(indexOf(key));
}

bool TVariables::Set(Key key, const QVariant& value) {
    const Setting& setting = Definition(key);
    Q_ASSERT(setting.scope != Scope::Machine);
    // Comparing with the current value and converting in writeTyped both rely on the type of the
    // default, so a setter has to pass exactly that type.
    Q_ASSERT(value.typeId() == setting.defaultValue.typeId());
    QVariant& current = m_values.at(indexOf(key));
    const QVariant given =
        value.typeId() == QMetaType::QDate ? QVariant(normalisedPeriodBound(value.toDate())) : value;
    if (given == current)
        return false;
    // The value is stored before the signal goes out, so a slot of Changed already reads the new
    // one. Set never resizes m_values, so a slot may call a setter in turn without making this
    // reference invalid.
    current = given;
    // A read-only user key drops the write by itself.
    if (setting.scope == Scope::User)
        writeTyped(m_userKey, setting, current);
    emit Changed(key);
    return true;
}

QString TVariables::GetConnectionString() const {
    if (DBName().isEmpty())
        return QString();
    return MakeOpenConnectionString(DBName(), DBPassword());
}

void TVariables::SetRememberPassword(bool value) {
    if (!Set(Key::RememberPassword, value))
        return;
    if (value) {
        // While the flag was off SetPassword kept the password in memory only, so one entered
        // earlier is handed over now.
        if (m_passwordSink && !Password().isEmpty())
            m_passwordSink(Password());
        return;
    }
    // SetPassword would not do here: the flag is already off, so it would not reach the sink. The
    // memory copy is cleared through Set and the sink is called directly.
    Set(Key::Password, QString());
    if (m_passwordSink)
        m_passwordSink(QString());
    // A clear-text password of an earlier version goes as well.
    const QString& passwordName = Definition(Key::Password).name;
    // Set does not write a UserReadOnce value, so emptying the password in memory leaves the file
    // as it was; the stored value has to be removed separately.
    if (m_userKey.hasValue(passwordName))
        m_userKey.remove(passwordName);
}

void TVariables::SetPassword(const QString& value) {
    // Set stands first so that the password is kept in memory even when it is not to be
    // remembered. An unchanged password is not sent to the sink again.
    if (Set(Key::Password, value) && RememberPassword() && m_passwordSink)
        m_passwordSink(value);
}

void TVariables::SetPasswordSink(PasswordSink sink) {
    // Nothing is handed over at this point: a password set earlier reaches the new sink only when
    // it changes or when RememberPassword is switched on.
    m_passwordSink = std::move(sink);
}

void TVariables::SetRecentDBFiles(const QStringList& files) {
    // The list is taken as given. MaxRecentDBFiles is not applied here, so length, order and
    // duplicates are up to the caller.
    m_recentDBFiles = files;
}

bool TVariables::RemoveRecentDBFile(const QString& path) {
    // The comparison is exact, letter case included, so "/db/Home" does not match "/db/home".
    const qsizetype index = m_recentDBFiles.indexOf(path);
    if (index < 0)
        return false;
    m_recentDBFiles.removeAt(index);
    return true;
}

void TVariables::DiscardRecentList() {
    m_recentListDiscarded = true;
}

// ---------------------------------------------------------------------------------------
// Exchange-rate sources

QString TVariables::CurrencySourceValue(const QString& prefix, int index) const {
    // Stops a negative index before it becomes part of a value name.
    if (index < 0)
        return QString();
    // With the title prefix and index 2 this looks up "CurrenciesSources_Title2", in the user file
    // first. A name found in no file gives an empty text.
    return LayeredString(UserThenMachineKeys(), prefix + QString::number(index)).value_or(QString());
}

QString TVariables::GetCurrencySourceTitle(int index) const {
    return CurrencySourceValue(QStringLiteral("CurrenciesSources_Title"), index);
}

QString TVariables::GetCurrencySourceQuery(int index) const {
    return CurrencySourceValue(QStringLiteral("CurrenciesSources_Query"), index);
}

QString TVariables::GetCurrencySourceCharCode(int index) const {
    return CurrencySourceValue(QStringLiteral("CurrenciesSources_CurrCharCode"), index);
}

QString TVariables::GetCurrencySourceDecSep(int index) const {
    return CurrencySourceValue(QStringLiteral("CurrenciesSources_DecSep"), index);
}

QString TVariables::GetCurrentSourceQuery() const {
    return GetCurrencySourceQuery(CurrenciesSource());
}

// ---------------------------------------------------------------------------------------
// Operating system

QString TVariables::GetWindowsUserName() {
    QString name;
    // getpwuid returns a pointer to storage that a later call may overwrite, so the name is copied
    // into a QString at once. The effective user counts here, not the one who started the process.
    if (const passwd* entry = getpwuid(geteuid()); entry && entry->pw_name && *entry->pw_name)
        name = QString::fromLocal8Bit(entry->pw_name);
    // Reached when the user has no entry in the password database or the entry has no name.
    if (name.isEmpty())
        name = qEnvironmentVariable("USER");
    if (name.isEmpty())
        return QStringLiteral("Unknown");
    return name.left(kMaxUserNameLength);
}

// ---------------------------------------------------------------------------------------
// Date macros

QString ExpandDateMacros(const QString& text) {
    // Asked once, so that day, month and year belong to the same date even when midnight passes
    // during the loop.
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
        // The search starts after the opening sign, so "%%" closes at once with an empty name.
        // Closing signs are consumed with their macro: on 5 March 2024 "%yyyy%%mm%%dd%" gives
        // "20240305", and the doubled signs in the middle are not taken for an escaped "%".
        const qsizetype close = text.indexOf(u'%', i + 1);
        if (close < 0)
            break;  // never closed: the rest is dropped
        // In "a%dd%b" i is 1 and close is 4, so the name is the two characters from position 2,
        // and the scan goes on at 5. Names are compared with their letter case, so "%DD%" is
        // unknown and disappears.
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
