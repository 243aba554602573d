#pragma once

#include <QDateTime>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// One key of the program's settings: a (possibly nested) group of named values in an
// INI file. It behaves like a registry key of the Windows generation of the program:
//  - value and group names are matched without regard to letter case: "username" in the
//    file answers a read of "UserName", and a write goes to the spelling already in the
//    file (the given spelling is used only for a new value);
//  - a value that is missing, or that cannot be read as the asked type, reads as the
//    given default; reading never fails;
//  - every write goes to disk at once; a write that cannot reach the disk (read-only
//    file, no rights on the folder) is ignored, and the value only lives on in memory.
//
// Storage forms: text as is; integers as decimal text (32-bit); yes/no as 0/1 ("true" and
// "false" are accepted when read); floating point as text with a full stop; a date-time as
// its day number (days since 1899-12-30, the fraction being the time of day, local time).
//
// Keys made by subKey() share one QSettings object with their parent. Whoever uses
// settings() directly must leave it with no group open.
class TRegistryKey {
public:
    // A key of the given INI file: the root, or the group path ("TfrmMain"). The file is
    // created by the first write.
    explicit TRegistryKey(const QString& fileName, const QString& group = QString());

    // A key below this one ("TfrmMain" or "TfrmMain/dbgAccounts"), in the same file.
    TRegistryKey subKey(const QString& path) const;

    QString fileName() const;
    QString group() const { return m_group; }  // "" for the root
    QSettings& settings() const { return *m_settings; }
    // A read-only key reads as usual and drops every write (the command line never
    // changes the user's settings).
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isReadOnly() const { return m_readOnly; }

    // Names of the values of this key, as spelled in the file.
    QStringList valueNames() const;
    bool hasValue(const QString& name) const;

    // Typed reads: nothing when the value is missing or has another type.
    std::optional<QString> tryReadString(const QString& name) const;
    std::optional<qint32> tryReadInt(const QString& name) const;
    std::optional<bool> tryReadBool(const QString& name) const;
    std::optional<double> tryReadDouble(const QString& name) const;
    std::optional<QDateTime> tryReadDateTime(const QString& name) const;

    QString readString(const QString& name, const QString& defaultValue = QString()) const;
    qint32 readInt(const QString& name, qint32 defaultValue = 0) const;
    bool readBool(const QString& name, bool defaultValue = false) const;
    double readDouble(const QString& name, double defaultValue = 0.0) const;
    QDateTime readDateTime(const QString& name, const QDateTime& defaultValue = QDateTime()) const;

    // Typed writes. Each returns true when the value reached the disk.
    bool writeString(const QString& name, const QString& value);
    bool writeInt(const QString& name, qint32 value);
    bool writeBool(const QString& name, bool value);
    bool writeDouble(const QString& name, double value);
    bool writeDateTime(const QString& name, const QDateTime& value);

    // Removes the value in every spelling of its name.
    bool remove(const QString& name);

    // Day numbers: days since 1899-12-30 00:00 with the time of day as the fraction. As in
    // the old program, a negative number counts its whole days back from 1899-12-30 while
    // its fraction still gives the time of day (-1.25 is 1899-12-29 06:00).
    static double toDayNumber(const QDateTime& moment);
    // Nothing for a number outside the years 1..9999 (or not a number at all).
    static std::optional<QDateTime> fromDayNumber(double dayNumber);

private:
    TRegistryKey(std::shared_ptr<QSettings> settings, const QString& group);

    QString resolvedGroup() const;
    QString existingName(const QString& name) const;
    QString fullKey(const QString& group, const QString& name) const;
    std::optional<QVariant> rawValue(const QString& name) const;
    bool writeText(const QString& name, const QString& text);

    std::shared_ptr<QSettings> m_settings;
    QString m_group;  // canonical spelling, segments separated by '/'
    bool m_readOnly = false;
};
