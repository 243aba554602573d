/*
 * Exercises TRegistryKey, which reads and writes typed values and nested groups in an INI file, on
 * real files in a temporary folder. One kind of test puts raw INI text on disk and reads it
 * through a key; the other writes through a key and checks the raw bytes or a second key over a
 * copy. Between them they pin the matching of names without regard to case, the stored form of
 * each type, and the fallback to a default for text that does not fit the type.
 */
#include "core/app/TRegistryKey.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class TRegistryKeyTest : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp keeps the test body from running without a folder.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    void writeFile(const QString& name, const QByteArray& bytes) const {
        // Closes when the function returns, so the bytes are on disk before a key opens the file.
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QByteArray readFile(const QString& name) const {
        QFile file(path(name));
        // A file that cannot be opened reads as empty, so a later search in it fails as an
        // ordinary check.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A copy of the file under a new name, so that what is read comes from the disk and
    // not from a settings object that still holds the values in memory.
    TRegistryKey reopenCopy(const QString& name) {
        // The counter is needed because QFile::copy does not overwrite. The copy holds only what
        // is already on disk while the first key still lives, so a write has to reach the file at
        // once.
        const QString copy = path(name + QStringLiteral(".copy") + QString::number(++m_copies));
        QFile::copy(path(name), copy);
        return TRegistryKey(copy);
    }

    // Settings objects of one process share what they read from a file name, so every case
    // of a table gets a file of its own.
    QString freshName(const char* stem) { return QStringLiteral("%1-%2.ini").arg(stem).arg(++m_files); }

    QTemporaryDir m_dir;
    int m_copies = 0;
    int m_files = 0;
};

TEST_F(TRegistryKeyTest, FindsValuesWhateverTheLetterCase) {
    writeFile("s.ini", "[General]\nusername=bob\nPERIOD=3\n");
    TRegistryKey key(path("s.ini"));
    EXPECT_EQ(key.readString("UserName"), "bob");
    EXPECT_EQ(key.readInt("Period", 5), 3);
    EXPECT_TRUE(key.hasValue("USERNAME"));
    EXPECT_FALSE(key.hasValue("DBName"));
}

TEST_F(TRegistryKeyTest, WritesToTheSpellingAlreadyInTheFile) {
    writeFile("s.ini", "[General]\nusername=bob\n");
    TRegistryKey key(path("s.ini"));
    EXPECT_TRUE(key.writeString("UserName", "alice"));
    EXPECT_TRUE(key.writeString("DBName", "/x.vdb"));

    TRegistryKey disk = reopenCopy("s.ini");
    // A write under a new spelling would show up here as a third name.
    EXPECT_EQ(disk.valueNames(), QStringList({"DBName", "username"}));
    EXPECT_EQ(disk.readString("username"), "alice");
    EXPECT_EQ(disk.readString("DBName"), "/x.vdb");
}

TEST_F(TRegistryKeyTest, SubKeysMatchGroupNamesWithoutRegardToCase) {
    writeFile("s.ini", "[General]\nLeft=1\n\n[tfrmmain]\nleft=10\n");
    TRegistryKey root(path("s.ini"));
    TRegistryKey form = root.subKey("TfrmMain");
    EXPECT_EQ(form.readInt("Left"), 10);
    // Values under [General] belong to the root key, so the same name in a group does not hide
    // them.
    EXPECT_EQ(root.readInt("Left"), 1);
    EXPECT_EQ(TRegistryKey(path("s.ini"), "TFRMMAIN").readInt("LEFT"), 10);

    EXPECT_TRUE(form.writeInt("Left", 20));
    // Makes a nested group that the file did not have; further down it is reached by a path with a
    // slash, in other letter case.
    EXPECT_TRUE(form.subKey("dbgAccounts").writeString("Layout", "abc"));

    TRegistryKey disk = reopenCopy("s.ini");
    EXPECT_EQ(disk.readInt("Left"), 1);
    EXPECT_EQ(disk.subKey("tfrmmain").readInt("left"), 20);
    EXPECT_EQ(disk.subKey("TFRMMAIN/DBGACCOUNTS").readString("layout"), "abc");
    // One group in the list means that the writes went into [tfrmmain] and made no second spelling
    // of it.
    EXPECT_EQ(disk.settings().childGroups(), QStringList({"tfrmmain"}));
}

TEST_F(TRegistryKeyTest, IntegersReadAsDefaultUnlessTheyAre32BitNumbers) {
    // The default 99 is stored in no case, so reading it means that the text was refused.
    // 2147483647 is the largest 32-bit value, and one more is refused and does not wrap. Blanks
    // inside quotes are ignored, as in " 7 ".
    const struct {
        const char* stored;
        qint32 expected;
    } cases[] = {
        {"12", 12},  {"-3", -3}, {"\" 7 \"", 7}, {"2147483647", 2147483647}, {"2147483648", 99}, {"1.5", 99},
        {"abc", 99}, {"", 99},   {"0x10", 99},   {"@ByteArray(5)", 99},
    };
    for (const auto& c : cases) {
        const QString name = freshName("i");
        writeFile(name, QByteArray("[General]\nValue=") + c.stored + "\n");
        TRegistryKey key(path(name));
        EXPECT_EQ(key.readInt("Value", 99), c.expected) << "stored: " << c.stored;
    }
}

TEST_F(TRegistryKeyTest, YesNoValuesAreNumbersOrTrueFalse) {
    // An empty optional keeps unreadable text apart from a stored false. The number 2 counts as
    // true, but 0.5 is no whole number and is refused.
    const struct {
        const char* stored;
        std::optional<bool> expected;
    } cases[] = {
        {"1", true},      {"0", false},          {"2", true},        {"true", true},
        {"FALSE", false}, {"yes", std::nullopt}, {"", std::nullopt}, {"0.5", std::nullopt},
    };
    for (const auto& c : cases) {
        const QString name = freshName("b");
        writeFile(name, QByteArray("[General]\nValue=") + c.stored + "\n");
        TRegistryKey key(path(name));
        EXPECT_EQ(key.tryReadBool("Value"), c.expected) << "stored: " << c.stored;
    }
    TRegistryKey key(path("w.ini"));
    key.writeBool("On", true);
    key.writeBool("Off", false);
    // Booleans are written as 1 and 0, not as words, although the words can be read.
    EXPECT_TRUE(readFile("w.ini").contains("On=1\n"));
    EXPECT_TRUE(readFile("w.ini").contains("Off=0\n"));
}

TEST_F(TRegistryKeyTest, DateTimesAreStoredAsDayNumbers) {
    // Day 0 is 30 December 1899 and the time is a fraction of a day: 18:00 adds 18/24, giving
    // 39522.75. Before day 0 the fraction still counts forward from midnight, so 06:00 on day -1
    // is written -1.25 and not -0.75.
    const struct {
        QDateTime moment;
        const char* stored;
    } cases[] = {
        {QDateTime(QDate(2008, 3, 15), QTime(0, 0)), "39522"},
        {QDateTime(QDate(2008, 3, 15), QTime(18, 0)), "39522.75"},
        {QDateTime(QDate(1899, 12, 30), QTime(0, 0)), "0"},
        {QDateTime(QDate(1900, 1, 1), QTime(12, 0)), "2.5"},
        {QDateTime(QDate(1899, 12, 29), QTime(6, 0)), "-1.25"},
    };
    for (const auto& c : cases) {
        const QString name = freshName("d");
        TRegistryKey key(path(name));
        ASSERT_TRUE(key.writeDateTime("When", c.moment));
        EXPECT_TRUE(readFile(name).contains(QByteArray("When=") + c.stored + "\n"))
            << "stored: " << c.stored << "\nfile: " << readFile(name).toStdString();
        EXPECT_EQ(reopenCopy(name).readDateTime("When"), c.moment) << "stored: " << c.stored;
        EXPECT_DOUBLE_EQ(TRegistryKey::toDayNumber(c.moment), QByteArray(c.stored).toDouble());
    }
}

TEST_F(TRegistryKeyTest, UnreadableDateTimesReadAsDefault) {
    const QDateTime fallback(QDate(2000, 1, 1), QTime(0, 0));
    // Being a number is not enough: it must be finite and give a usable date. -700000 days reach
    // back past the year 1.
    for (const char* stored : {"yesterday", "nan", "inf", "1e12", "-700000", ""}) {
        const QString name = freshName("d");
        writeFile(name, QByteArray("[General]\nWhen=") + stored + "\n");
        TRegistryKey key(path(name));
        EXPECT_EQ(key.readDateTime("When", fallback), fallback) << "stored: " << stored;
    }
}

TEST_F(TRegistryKeyTest, TextsSurviveTheRoundTripThroughTheFile) {
    // Many of these have a meaning in INI files as QSettings reads them: the semicolon, the comma
    // that separates lists, a leading @, quotes and backslashes.
    const char* values[] = {"a;b",   "x,y",         " lead and trail ", "@at",         "Центральный банк РФ",
                            "\"q\"", "back\\slash", "%dd%/%mm%/%yyyy%", "line\nbreak", ""};
    TRegistryKey key(path("t.ini"));
    for (int i = 0; i < int(std::size(values)); ++i)
        ASSERT_TRUE(key.writeString(QStringLiteral("V%1").arg(i), QString::fromUtf8(values[i])));
    // Reading with a default tells a stored empty text, which must come back empty, from a value
    // that was lost.
    TRegistryKey disk = reopenCopy("t.ini");
    for (int i = 0; i < int(std::size(values)); ++i)
        EXPECT_EQ(disk.readString(QStringLiteral("V%1").arg(i), "default"), QString::fromUtf8(values[i]));
}

TEST_F(TRegistryKeyTest, HandEditedTextWithCommasIsKeptTogether) {
    writeFile("s.ini",
              "[General]\nTitle=\xd0\x91\xd0\xb0\xd0\xbd\xd0\xba, Moscow\nSep=,\nBin=@ByteArray(x)\n");
    TRegistryKey key(path("s.ini"));
    // QSettings splits an unquoted value at commas into a list, so the key has to join the parts
    // again. The escaped bytes are the UTF-8 form of the Cyrillic word.
    EXPECT_EQ(key.readString("Title"), QString::fromUtf8("Банк, Moscow"));
    EXPECT_EQ(key.readString("Sep").left(1), ",");
    // A value marked as a byte array is not text, so the default is returned.
    EXPECT_EQ(key.readString("Bin", "default"), "default");
}

TEST_F(TRegistryKeyTest, RemoveDropsEverySpelling) {
    writeFile("s.ini", "[General]\nPassword=a\npassword=b\nKeep=1\n");
    TRegistryKey key(path("s.ini"));
    // Both spellings have to go, or a lookup without regard to case would still find the one left
    // over.
    EXPECT_TRUE(key.remove("PASSWORD"));
    EXPECT_FALSE(key.hasValue("Password"));
    EXPECT_EQ(reopenCopy("s.ini").valueNames(), QStringList({"Keep"}));
}

TEST_F(TRegistryKeyTest, WriteToAnUnwritableFileIsIgnored) {
    writeFile("blocker", "not a folder");
    // The file's folder would have to be made below a plain file: impossible even for root.
    TRegistryKey key(path("blocker/settings.ini"));
    // The write itself reports the failure, so the value was not merely kept in memory for later.
    EXPECT_FALSE(key.writeInt("Period", 3));
    EXPECT_FALSE(QFile::exists(path("blocker/settings.ini")));
}

}  // namespace
