/*
 * Reads and writes typed values in an INI file through a QSettings object shared by a key and its
 * subkeys. A read first finds the group and value name as the file spells them, fetches the raw
 * variant, and then converts it; a failed conversion gives nothing, which the read functions with
 * a default replace by that default. The typed writes all turn their value into text and end in
 * writeText, which respects the read-only flag and syncs at once. Every group opened on the shared
 * object must be closed again before a full key path is used.
 */
#include "core/app/TRegistryKey.h"

#include <QDate>
#include <QLocale>
#include <QMetaType>
#include <QTime>

#include <cmath>
#include <limits>

namespace {

constexpr qint64 kMsecsPerDay = 24 * 60 * 60 * 1000;
// 0001-01-01 and the last moment of 9999-12-31 as day numbers.
constexpr double kMinDayNumber = -693593.0;
// This is midnight after 9999-12-31 (day 2958465), so fromDayNumber excludes the bound itself.
constexpr double kMaxDayNumber = 2958466.0;

QDate dayZero() {
    return QDate(1899, 12, 30);
}

// Finds name in names without regard to case; an exact spelling wins over the others.
QString findName(const QStringList& names, const QString& name) {
    if (names.contains(name))
        return name;
    for (const QString& candidate : names) {
        if (candidate.compare(name, Qt::CaseInsensitive) == 0)
            return candidate;
    }
    return QString();
}

// Opens a group of a QSettings object for the lifetime of the guard.
class GroupGuard {
public:
    // An empty group means the root, so nothing is opened; m_open records this to keep each
    // endGroup matched to a beginGroup.
    GroupGuard(QSettings& settings, const QString& group) : m_settings(settings), m_open(!group.isEmpty()) {
        if (m_open)
            m_settings.beginGroup(group);
    }
    ~GroupGuard() {
        if (m_open)
            m_settings.endGroup();
    }
    // A copy would call endGroup a second time for one beginGroup.
    GroupGuard(const GroupGuard&) = delete;
    GroupGuard& operator=(const GroupGuard&) = delete;

private:
    QSettings& m_settings;
    bool m_open;
};

// "A/B" + "C\\D" = "A/B/C/D"; empty segments dropped.
QString joinGroups(const QString& base, const QString& path) {
    QStringList parts = base.split(u'/', Qt::SkipEmptyParts);
    parts += QString(path).replace(u'\\', u'/').split(u'/', Qt::SkipEmptyParts);
    return parts.join(u'/');
}

// Values parsed from INI text arrive as strings, so these types matter for variants put straight
// into the shared settings object.
bool isIntegralType(int typeId) {
    switch (typeId) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
            return true;
        default:
            return false;
    }
}

}  // namespace

TRegistryKey::TRegistryKey(const QString& fileName, const QString& group)
    : m_settings(std::make_shared<QSettings>(fileName, QSettings::IniFormat)),
      m_group(joinGroups(QString(), group)) {}

TRegistryKey::TRegistryKey(std::shared_ptr<QSettings> settings, const QString& group)
    : m_settings(std::move(settings)), m_group(group) {}

TRegistryKey TRegistryKey::subKey(const QString& path) const {
    TRegistryKey key(m_settings, joinGroups(m_group, path));
    // The flag is copied, not shared: calling setReadOnly on the parent later does not reach
    // subkeys made before.
    key.m_readOnly = m_readOnly;
    return key;
}

QString TRegistryKey::fileName() const {
    return m_settings->fileName();
}

// The group path as spelled in the file, as far as it exists there; the remaining
// segments keep their canonical spelling.
QString TRegistryKey::resolvedGroup() const {
    const QStringList segments = m_group.split(u'/', Qt::SkipEmptyParts);
    QStringList resolved;
    // Once a segment is missing from the file, nothing below it can exist there, so the remaining
    // segments are taken as they are. With a group [tfrmmain] in the file, "TfrmMain/dbgAccounts"
    // resolves to "tfrmmain/dbgAccounts" if the second part is absent.
    bool searching = true;
    for (const QString& segment : segments) {
        QString found;
        if (searching) {
            // The guard opens the path resolved so far and closes it before the next segment, so
            // each pass starts from the root.
            GroupGuard guard(*m_settings, resolved.join(u'/'));
            found = findName(m_settings->childGroups(), segment);
        }
        if (found.isEmpty()) {
            searching = false;
            found = segment;
        }
        resolved.append(found);
    }
    return resolved.join(u'/');
}

QString TRegistryKey::existingName(const QString& name) const {
    return findName(valueNames(), name);
}

QString TRegistryKey::fullKey(const QString& group, const QString& name) const {
    return group.isEmpty() ? name : group + u'/' + name;
}

QStringList TRegistryKey::valueNames() const {
    GroupGuard guard(*m_settings, resolvedGroup());
    return m_settings->childKeys();
}

bool TRegistryKey::hasValue(const QString& name) const {
    return !existingName(name).isEmpty();
}

std::optional<QVariant> TRegistryKey::rawValue(const QString& name) const {
    const QString group = resolvedGroup();
    QString actual;
    {
        // The guard's block ends before value() is called, because QSettings would put a still
        // open group in front of the full key and look in the wrong place.
        GroupGuard guard(*m_settings, group);
        actual = findName(m_settings->childKeys(), name);
    }
    if (actual.isEmpty())
        return std::nullopt;
    QVariant value = m_settings->value(fullKey(group, actual));
    if (!value.isValid())
        return std::nullopt;
    return value;
}

std::optional<QString> TRegistryKey::tryReadString(const QString& name) const {
    const std::optional<QVariant> raw = rawValue(name);
    if (!raw)
        return std::nullopt;
    switch (raw->typeId()) {
        case QMetaType::QString:
            return raw->toString();
        case QMetaType::QStringList:
            // A hand-edited value with unquoted commas ("Банк, Москва") comes back from
            // the INI parser as a list; put the text together again.
            return raw->toStringList().join(QStringLiteral(", "));
        default:
            return std::nullopt;
    }
}

std::optional<qint32> TRegistryKey::tryReadInt(const QString& name) const {
    const std::optional<QVariant> raw = rawValue(name);
    if (!raw)
        return std::nullopt;
    if (raw->typeId() == QMetaType::QString) {
        bool ok = false;
        // Text must be a whole decimal number within 32 bits: "12.5" and "2147483648" both count
        // as unreadable.
        const int value = raw->toString().trimmed().toInt(&ok, 10);
        return ok ? std::optional<qint32>(value) : std::nullopt;
    }
    if (isIntegralType(raw->typeId())) {
        bool ok = false;
        const qlonglong value = raw->toLongLong(&ok);
        // The range is checked before narrowing, so 3000000000 gives nothing instead of a wrapped
        // negative number.
        if (ok && value >= std::numeric_limits<qint32>::min() && value <= std::numeric_limits<qint32>::max())
            return qint32(value);
    }
    return std::nullopt;
}

std::optional<bool> TRegistryKey::tryReadBool(const QString& name) const {
    const std::optional<QVariant> raw = rawValue(name);
    if (!raw)
        return std::nullopt;
    if (raw->typeId() == QMetaType::Bool)
        return raw->toBool();
    if (raw->typeId() == QMetaType::QString) {
        const QString text = raw->toString().trimmed();
        bool ok = false;
        // Numbers are tried before words, and any nonzero one is true: "2" reads as true, "yes" as
        // nothing.
        const int number = text.toInt(&ok, 10);
        if (ok)
            return number != 0;
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        return std::nullopt;
    }
    if (isIntegralType(raw->typeId()))
        return raw->toLongLong() != 0;
    return std::nullopt;
}

std::optional<double> TRegistryKey::tryReadDouble(const QString& name) const {
    const std::optional<QVariant> raw = rawValue(name);
    if (!raw)
        return std::nullopt;
    double value = 0.0;
    if (raw->typeId() == QMetaType::QString) {
        bool ok = false;
        // The C locale keeps the full stop as decimal sign whatever the user's system uses,
        // matching writeDouble.
        value = QLocale::c().toDouble(raw->toString().trimmed(), &ok);
        if (!ok)
            return std::nullopt;
    } else if (raw->typeId() == QMetaType::Double || raw->typeId() == QMetaType::Float ||
               isIntegralType(raw->typeId())) {
        value = raw->toDouble();
    } else {
        return std::nullopt;
    }
    // Infinities and NaN are dropped here, so callers with a default get that default.
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<QDateTime> TRegistryKey::tryReadDateTime(const QString& name) const {
    // Only a day number is accepted; a date written out as "2020-01-01" fails as a number and
    // reads as missing.
    const std::optional<double> dayNumber = tryReadDouble(name);
    if (!dayNumber)
        return std::nullopt;
    return fromDayNumber(*dayNumber);
}

QString TRegistryKey::readString(const QString& name, const QString& defaultValue) const {
    // A value stored as empty text counts as present, so the default is not used for it.
    return tryReadString(name).value_or(defaultValue);
}

qint32 TRegistryKey::readInt(const QString& name, qint32 defaultValue) const {
    return tryReadInt(name).value_or(defaultValue);
}

bool TRegistryKey::readBool(const QString& name, bool defaultValue) const {
    return tryReadBool(name).value_or(defaultValue);
}

double TRegistryKey::readDouble(const QString& name, double defaultValue) const {
    return tryReadDouble(name).value_or(defaultValue);
}

QDateTime TRegistryKey::readDateTime(const QString& name, const QDateTime& defaultValue) const {
    return tryReadDateTime(name).value_or(defaultValue);
}

bool TRegistryKey::writeText(const QString& name, const QString& text) {
    // Refused before the settings object is touched, so a read-only key does not change the value
    // in memory either.
    if (m_readOnly)
        return false;
    const QString group = resolvedGroup();
    QString actual;
    {
        GroupGuard guard(*m_settings, group);
        actual = findName(m_settings->childKeys(), name);
    }
    // Only a value new to the file takes the caller's spelling; reusing the existing one avoids a
    // second entry that differs just in case.
    if (actual.isEmpty())
        actual = name;
    m_settings->setValue(fullKey(group, actual), text);
    // Without sync() QSettings would delay the write, and the status below would not yet tell
    // whether it succeeded.
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

bool TRegistryKey::writeString(const QString& name, const QString& value) {
    return writeText(name, value);
}

bool TRegistryKey::writeInt(const QString& name, qint32 value) {
    return writeText(name, QString::number(value));
}

bool TRegistryKey::writeBool(const QString& name, bool value) {
    return writeText(name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TRegistryKey::writeDouble(const QString& name, double value) {
    // The shortest form that still reads back as the same double, so 0.1 is stored as "0.1".
    return writeText(name, QLocale::c().toString(value, 'g', QLocale::FloatingPointShortest));
}

bool TRegistryKey::writeDateTime(const QString& name, const QDateTime& value) {
    return writeDouble(name, toDayNumber(value));
}

bool TRegistryKey::remove(const QString& name) {
    if (m_readOnly)
        return false;
    const QString group = resolvedGroup();
    // Unlike findName, which stops at one match, this gathers every spelling, since a leftover one
    // would answer the next read.
    QStringList spellings;
    {
        GroupGuard guard(*m_settings, group);
        for (const QString& key : m_settings->childKeys()) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                spellings.append(key);
        }
    }
    // A value that is already absent counts as removed, and the file is not written.
    if (spellings.isEmpty())
        return true;
    for (const QString& key : spellings)
        m_settings->remove(fullKey(group, key));
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

double TRegistryKey::toDayNumber(const QDateTime& moment) {
    // An invalid moment shares the number 0 with 1899-12-30 00:00, so the two cannot be told apart
    // when read back.
    if (!moment.isValid())
        return 0.0;
    const qint64 days = dayZero().daysTo(moment.date());
    const double fraction = double(moment.time().msecsSinceStartOfDay()) / double(kMsecsPerDay);
    // The fraction is moved away from zero on both sides: 1900-01-01 12:00 is 2.5, while
    // 1899-12-28 18:00 is -2 - 0.75 = -2.75.
    return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

std::optional<QDateTime> TRegistryKey::fromDayNumber(double dayNumber) {
    if (!std::isfinite(dayNumber) || dayNumber < kMinDayNumber || dayNumber >= kMaxDayNumber)
        return std::nullopt;
    // Truncating toward zero mirrors toDayNumber: -2.75 splits into day -2 and 0.75, giving
    // 1899-12-28 18:00. Rounding down would give day -3 and the wrong time.
    const double whole = std::trunc(dayNumber);
    // Rounding to the nearest millisecond hides floating point error but can reach a full day:
    // 1.9999999999 gives 86400000, which QTime cannot hold, so the step below turns it into
    // 1900-01-01 00:00.
    qint64 msecs = std::llround(std::fabs(dayNumber - whole) * double(kMsecsPerDay));
    QDate date = dayZero().addDays(qint64(whole));
    if (msecs >= kMsecsPerDay) {
        // Rounded up to midnight of the next calendar day.
        date = date.addDays(1);
        msecs = 0;
    }
    if (!date.isValid())
        return std::nullopt;
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(msecs)));
}
