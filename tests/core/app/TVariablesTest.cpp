/*
 * Checks that TVariables loads its settings from a user file and two machine files, falls back to
 * defaults, and writes changes back where they belong. The fixture tests write small ini files
 * into a temporary folder, open a session over them, call getters and setters, then inspect the
 * user file on disk. Ordinary setters write at once, while the recent file list is written when
 * the session object is destroyed, so the moment at which a test calls reset or DiscardRecentList
 * matters. A second group walks a table with one row per key and puts the keys through the same
 * round trip according to their scope. The last tests cover the default paths and the operating
 * system user name.
 */
#include "core/app/ConnectionString.h"
#include "core/app/TRegistryKey.h"
#include "core/app/TVariables.h"

#include <QDir>
#include <QFile>
#include <QMetaEnum>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <functional>
#include <memory>

namespace {

// Every test works on settings files in its own temporary folder: user.ini for the user,
// machine1.ini and machine2.ini for the machine-wide files.
class TVariablesTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes googletest skip the test body, so no test runs against a
    // folder that could not be created.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString userFile() const { return path("user.ini"); }

    // None of these files exists until a test writes it, so a session opened on bare paths() sees
    // nothing but the built-in defaults.
    TVariablesPaths paths() const {
        TVariablesPaths p;
        p.userFile = userFile();
        p.machineFiles = {path("machine1.ini"), path("machine2.ini")};
        // The trailing slash belongs to the value: AppPath() hands it back unchanged, and the
        // default paths append "etc/..." directly to it.
        p.appPath = path("app") + "/";
        return p;
    }

    // Calling this again after resetting the previous object plays the part of the next program
    // start on the same files.
    std::unique_ptr<TVariables> open() const { return std::make_unique<TVariables>(paths()); }

    // Replaces the whole file. The QFile closes when the function returns, so the bytes are on
    // disk before the caller goes on. ASSERT_TRUE leaves this helper only; the calling test is
    // marked as failed but keeps running.
    void writeFile(const QString& name, const QByteArray& bytes) const {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // A file that is missing or cannot be opened gives the same empty array as an empty file.
    QByteArray readFile(const QString& name) const {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The user file as it is on disk, read through a copy so that no settings object of
    // the process can answer from memory.
    TRegistryKey userFileOnDisk() {
        // The counter gives a fresh name on each call. QFile::copy refuses to overwrite, and a
        // reused name could be answered from settings already loaded in the process, so a second
        // look within one test would show old contents.
        const QString copy = path(QStringLiteral("copy%1.ini").arg(++m_copies));
        QFile::copy(userFile(), copy);
        return TRegistryKey(copy);
    }

    QTemporaryDir m_dir;
    int m_copies = 0;
};

// No file exists here, so the values below come from the built-in defaults. The -1 account ids and
// the null dates are the "not set" values that other tests rely on.
TEST_F(TVariablesTest, FirstRunGivesTheDefaults) {
    auto v = open();
    EXPECT_EQ(v->UserName(), "");
    EXPECT_EQ(v->Session().UserId(), 0);
    EXPECT_EQ(v->DBName(), "");
    EXPECT_TRUE(v->PeriodFrom().isNull());
    EXPECT_TRUE(v->PeriodTo().isNull());
    EXPECT_EQ(v->Period(), 5);
    EXPECT_EQ(v->MainCurrencyCode(), "RUB");
    EXPECT_EQ(v->AppPath(), path("app") + "/");
    EXPECT_EQ(v->CurrenciesSourcesCount(), 0);
    EXPECT_EQ(v->CurrenciesSource(), 0);
    EXPECT_FALSE(v->RememberPassword());
    EXPECT_EQ(v->Password(), "");
    EXPECT_EQ(v->MaxRecentDBFiles(), 10);
    EXPECT_TRUE(v->RecentDBFiles().isEmpty());
    EXPECT_EQ(v->DefIncomingAccountId(), -1);
    EXPECT_EQ(v->DefOutcomingAccountId(), -1);
    EXPECT_TRUE(v->ShowHintOnStartup());
    EXPECT_EQ(v->DBPassword(), "quintaflo");
    EXPECT_EQ(v->DBVersion(), "");
    EXPECT_EQ(v->ScrambleKey(), "VELUNORLITESCRAMBLEK");
    EXPECT_EQ(v->ScrambleKey().size(), 20);
    EXPECT_EQ(v->GetConnectionString(), "");
    EXPECT_EQ(v->CheckUpdateQuery(),
              "https://velunor.example/download/update.html?pid=1&eid=1&ver=${VERSION}");
    EXPECT_EQ(v->ProductSiteQuery(), "https://velunor.example/");
    EXPECT_EQ(v->SupportEMail(), "support@velunor.example");
    EXPECT_EQ(v->GetCurrentSourceQuery(), "");

    EXPECT_FALSE(v->Session().IsAdmin());
    EXPECT_TRUE(v->Session().CanCreateOwn());
    EXPECT_TRUE(v->Session().CanModifyOwn());
    EXPECT_TRUE(v->Session().CanDeleteOwn());
    EXPECT_FALSE(v->Session().CanModifyOth());
    EXPECT_FALSE(v->Session().CanDeleteOth());
    EXPECT_TRUE(v->Session().CanModifyRef());

    // Reading alone leaves no file behind.
    EXPECT_FALSE(QFile::exists(userFile()));
}

// The values expected from the stored settings differ from their defaults, so a key that is
// silently not read shows up as a failure instead of matching by luck.
TEST_F(TVariablesTest, ReadsEveryStoredSetting) {
    writeFile("user.ini",
              "[General]\n"
              "UserName=Анна\n"
              "DBName=/home/anna/home.vdb\n"
              "RememberPassword=1\n"
              "Period=2\n"
              "PeriodFrom=39522\n"
              "PeriodTo=39538.75\n"
              "MainCurrencyCode=USD\n"
              "CurrenciesSourcesCount=3\n"
              "CurrenciesSource=1\n"
              "MaxRecentDBFiles=4\n"
              "DefIncomingAccountId=7\n"
              "DefOutcomingAccountId=8\n"
              "ShowHintOnStartup=0\n"
              "UserId=42\n"
              "IsAdmin=1\n"
              "CanModifyOth=1\n");
    auto v = open();
    EXPECT_EQ(v->UserName(), QString::fromUtf8("Анна"));
    EXPECT_EQ(v->DBName(), "/home/anna/home.vdb");
    EXPECT_TRUE(v->RememberPassword());
    EXPECT_EQ(v->Period(), 2);
    // Dates are stored as day numbers counted from 30 December 1899, so 39522 is 15 March 2008.
    EXPECT_EQ(v->PeriodFrom(), QDate(2008, 3, 15));
    // The fraction is cut off, not rounded: 39538.75 becomes day 39538, which is 16 days after
    // 39522 and so 31 March. Rounding up would give 1 April.
    EXPECT_EQ(v->PeriodTo(), QDate(2008, 3, 31));
    EXPECT_EQ(v->MainCurrencyCode(), "USD");
    EXPECT_EQ(v->CurrenciesSourcesCount(), 3);
    EXPECT_EQ(v->CurrenciesSource(), 1);
    EXPECT_EQ(v->MaxRecentDBFiles(), 4);
    EXPECT_EQ(v->DefIncomingAccountId(), 7);
    EXPECT_EQ(v->DefOutcomingAccountId(), 8);
    EXPECT_FALSE(v->ShowHintOnStartup());
    // The file carries UserId=42, IsAdmin=1 and CanModifyOth=1, so these three checks fail as soon
    // as loading picks up any of them.
    EXPECT_EQ(v->Session().UserId(), 0) << "the user id is never read back";
    EXPECT_EQ(v->Session().User(), TSessionUser{}) << "nobody is logged in by the settings";
    EXPECT_EQ(v->Session().Rights(), TUserRights{}) << "the rights are never read back";
}

// The copy of the file is read while the session is still alive, which tells writing at once apart
// from writing in the destructor. The second half then reopens the file to show that the stored
// text loads back to the same values.
TEST_F(TVariablesTest, SettersWriteThroughAtOnce) {
    auto v = open();
    v->SetUserName("anna");
    v->SetDBName("/home/anna/home.vdb");
    v->SetPeriod(3);
    v->SetPeriodFrom(QDate(2008, 3, 15));
    v->SetPeriodTo(QDate(2008, 3, 31));
    v->SetMainCurrencyCode("EUR");
    v->SetCurrenciesSource(2);
    v->SetRememberPassword(true);
    v->SetMaxRecentDBFiles(6);
    v->SetDefIncomingAccountId(11);
    v->SetDefOutcomingAccountId(12);
    v->SetShowHintOnStartup(false);

    // Before the session ends, the file already holds everything.
    TRegistryKey disk = userFileOnDisk();
    EXPECT_EQ(disk.readString("UserName"), "anna");
    EXPECT_EQ(disk.readString("DBName"), "/home/anna/home.vdb");
    EXPECT_EQ(disk.readInt("Period"), 3);
    // A date goes out as a whole day number without a fraction, the same form that loading
    // accepts.
    EXPECT_EQ(disk.readString("PeriodFrom"), "39522");
    EXPECT_EQ(disk.readString("PeriodTo"), "39538");
    EXPECT_EQ(disk.readString("MainCurrencyCode"), "EUR");
    EXPECT_EQ(disk.readInt("CurrenciesSource"), 2);
    EXPECT_EQ(disk.readString("RememberPassword"), "1");
    EXPECT_EQ(disk.readInt("MaxRecentDBFiles"), 6);
    EXPECT_EQ(disk.readInt("DefIncomingAccountId"), 11);
    EXPECT_EQ(disk.readInt("DefOutcomingAccountId"), 12);
    EXPECT_EQ(disk.readString("ShowHintOnStartup"), "0");

    // The first session has to end before the next one opens, otherwise two live objects would
    // work on one user file.
    v.reset();
    auto again = open();
    EXPECT_EQ(again->UserName(), "anna");
    EXPECT_EQ(again->PeriodFrom(), QDate(2008, 3, 15));
    EXPECT_EQ(again->PeriodTo(), QDate(2008, 3, 31));
    EXPECT_EQ(again->MainCurrencyCode(), "EUR");
    EXPECT_FALSE(again->ShowHintOnStartup());
}

// Zero stands for an open bound in both directions: a stored 0 loads as a null date, and a null
// date is stored as 0. PeriodFrom starts at 39522 so that setting it to null is a real change that
// has to be written.
TEST_F(TVariablesTest, OpenPeriodBoundIsStoredAsZero) {
    writeFile("user.ini", "[General]\nPeriodFrom=39522\nPeriodTo=0\n");
    auto v = open();
    EXPECT_TRUE(v->PeriodTo().isNull());
    v->SetPeriodFrom(QDate());
    EXPECT_TRUE(v->PeriodFrom().isNull());
    EXPECT_EQ(userFileOnDisk().readString("PeriodFrom"), "0");
}

// SetPeriodTo is given 30 December 1899 instead of a null date. That day has number 0, the stored
// form of an open bound, so the setter has to treat it as equal to the null date already held.
TEST_F(TVariablesTest, SettingTheCurrentValueWritesNothing) {
    // Each setter gets the value the session already has; no file may appear.
    const std::function<void(TVariables&)> sameValue[] = {
        // clang-format off
        [](TVariables& v) { v.SetUserName(""); },
        [](TVariables& v) { v.SetDBName(""); },
        [](TVariables& v) { v.SetPeriod(5); },
        [](TVariables& v) { v.SetPeriodFrom(QDate()); },
        [](TVariables& v) { v.SetPeriodTo(QDate(1899, 12, 30)); },
        [](TVariables& v) { v.SetMainCurrencyCode("RUB"); },
        [](TVariables& v) { v.SetCurrenciesSource(0); },
        [](TVariables& v) { v.SetRememberPassword(false); },
        [](TVariables& v) { v.SetMaxRecentDBFiles(10); },
        [](TVariables& v) { v.SetDefIncomingAccountId(-1); },
        [](TVariables& v) { v.SetDefOutcomingAccountId(-1); },
        [](TVariables& v) { v.SetShowHintOnStartup(true); },
        // clang-format on
    };
    auto v = open();
    for (const auto& set : sameValue)
        set(*v);
    // Checked while the session is alive, because its end may write the recent file list.
    EXPECT_FALSE(QFile::exists(userFile()));
    // Keeps the end of the session from writing the recent file list. Tests that are not about
    // that list call this last, so their files hold just what their own steps put there.
    v->DiscardRecentList();
}

// Setters compare the new value with the one held in the session, not with the file. The session
// still holds 39522 and anna when the file already says 40000 and boris, so setting the held
// values again must leave the file as it is.
TEST_F(TVariablesTest, SettingTheCurrentValueLeavesAnOutsideEditAlone) {
    writeFile("user.ini", "[General]\nPeriodFrom=39522\nUserName=anna\n");
    auto v = open();
    // Someone edits the file while the session runs.
    writeFile("user.ini", "[General]\nPeriodFrom=40000\nUserName=boris\n");
    v->SetPeriodFrom(QDate(2008, 3, 15));
    v->SetUserName("anna");
    // Comparing the raw bytes also catches a rewrite that keeps the values but changes the layout.
    EXPECT_EQ(readFile("user.ini"), "[General]\nPeriodFrom=40000\nUserName=boris\n");

    // A real change is written; the other outside edit survives it.
    v->SetPeriodFrom(QDate(2008, 3, 16));
    // Day 39523 replaces the outside 40000, but boris stays although the session holds anna. A
    // setter therefore writes its own value into the current file and does not dump the whole
    // session over it.
    TRegistryKey disk = userFileOnDisk();
    EXPECT_EQ(disk.readString("PeriodFrom"), "39523");
    EXPECT_EQ(disk.readString("UserName"), "boris");
    v->DiscardRecentList();
}

// Three calls make two real changes: from the empty default to anna, and from anna to boris. The
// repeated anna in between must stay silent.
TEST_F(TVariablesTest, UserNameChangeIsAnnounced) {
    auto v = open();
    int announced = 0;
    QObject::connect(v.get(), &TVariables::UserNameChanged, [&announced] { ++announced; });
    v->SetUserName("anna");
    v->SetUserName("anna");
    v->SetUserName("boris");
    EXPECT_EQ(announced, 2);
}

TEST_F(TVariablesTest, ValueNamesIgnoreLetterCase) {
    writeFile("user.ini", "[General]\nusername=bob\nPERIOD=1\nmaincurrencycode=usd\n");
    auto v = open();
    EXPECT_EQ(v->UserName(), "bob");
    EXPECT_EQ(v->Period(), 1);
    // Letter case is ignored for names only; the value itself keeps its small letters.
    EXPECT_EQ(v->MainCurrencyCode(), "usd");

    v->SetUserName("alice");
    v->SetPeriod(4);
    TRegistryKey disk = userFileOnDisk();
    // Exactly three names means that the setters updated the entries under the spelling found in
    // the file. Adding "UserName" or "Period" beside them would leave two entries competing for
    // one setting.
    EXPECT_EQ(disk.valueNames(), QStringList({"PERIOD", "maincurrencycode", "username"}));
    EXPECT_EQ(disk.readString("username"), "alice");
    EXPECT_EQ(disk.readString("PERIOD"), "4");
    v->DiscardRecentList();
}

// A value that does not fit its type counts as absent. 2.5 is not cut to 2, 99999999999 does not
// wrap although it exceeds a 32-bit int, and 1e300 is a valid number but far beyond any date.
// "maybe" and "yes" are tried on a setting that defaults to true and on one that defaults to
// false, so neither word can pass as a fixed answer. @ByteArray(USD) is the QSettings notation for
// bytes, which does not count as text.
TEST_F(TVariablesTest, MistypedValuesReadAsDefaults) {
    const struct {
        const char* line;
        std::function<bool(const TVariables&)> isDefault;
    } cases[] = {
        {"Period=abc", [](const TVariables& v) { return v.Period() == 5; }},
        {"Period=2.5", [](const TVariables& v) { return v.Period() == 5; }},
        {"MaxRecentDBFiles=many", [](const TVariables& v) { return v.MaxRecentDBFiles() == 10; }},
        {"DefIncomingAccountId=99999999999",
         [](const TVariables& v) { return v.DefIncomingAccountId() == -1; }},
        {"DefOutcomingAccountId=", [](const TVariables& v) { return v.DefOutcomingAccountId() == -1; }},
        {"ShowHintOnStartup=maybe", [](const TVariables& v) { return v.ShowHintOnStartup(); }},
        {"RememberPassword=yes", [](const TVariables& v) { return !v.RememberPassword(); }},
        {"PeriodFrom=yesterday", [](const TVariables& v) { return v.PeriodFrom().isNull(); }},
        {"PeriodTo=1e300", [](const TVariables& v) { return v.PeriodTo().isNull(); }},
        {"MainCurrencyCode=@ByteArray(USD)",
         [](const TVariables& v) { return v.MainCurrencyCode() == "RUB"; }},
        {"CurrenciesSourcesCount=two", [](const TVariables& v) { return v.CurrenciesSourcesCount() == 0; }},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A folder per case: settings files of one name are shared inside the process.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // The machine files of paths() do not exist in this test, so a rejected user value has
        // nothing to fall back on but the default.
        TVariablesPaths p = paths();
        p.userFile = dir.filePath(QStringLiteral("user%1.ini").arg(++n));
        QFile file(p.userFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("[General]\n") + c.line + "\n");
        // QFile buffers what it writes, so the line must be flushed before the session loads the
        // file. Without the close the file could look empty, and the test would pass because
        // nothing was there to read.
        file.close();
        TVariables v(p);
        EXPECT_TRUE(c.isDefault(v)) << c.line;
        v.DiscardRecentList();
    }
}

// The stored count of 3 covers the empty middle entry. Loading drops it, and saving numbers the
// remaining two from zero: c.vdb moves from DBFile2 to DBFile1 and the count becomes 2.
TEST_F(TVariablesTest, RecentListSkipsEmptyEntriesAndIsWrittenCompacted) {
    writeFile("user.ini",
              "[General]\n"
              "RecentDBFilesCount=3\n"
              "DBFile0=/data/a.vdb\n"
              "DBFile1=\n"
              "DBFile2=/data/c.vdb\n");
    auto v = open();
    EXPECT_EQ(v->RecentDBFiles(), QStringList({"/data/a.vdb", "/data/c.vdb"}));
    // The list is written back when the session ends, even though nothing in this session changed
    // it.
    v.reset();

    TRegistryKey disk = userFileOnDisk();
    EXPECT_EQ(disk.readString("DBFile0"), "/data/a.vdb");
    EXPECT_EQ(disk.readString("DBFile1"), "/data/c.vdb");
    EXPECT_EQ(disk.readInt("RecentDBFilesCount"), 2);
    // The old third entry stays in the file, hidden by the count.
    EXPECT_EQ(disk.readString("DBFile2"), "/data/c.vdb");
    // The next start must stop at the count of 2. Reading on to the leftover DBFile2 would list
    // c.vdb twice.
    EXPECT_EQ(open()->RecentDBFiles(), QStringList({"/data/a.vdb", "/data/c.vdb"}));
}

// Without RecentDBFilesCount the number of entries to read is MaxRecentDBFiles, here 2, so the
// third and fourth entries are not loaded.
TEST_F(TVariablesTest, RecentCountDefaultsToTheMaximumJustRead) {
    // The entries come before the maximum in the file: the order of the lines does not matter.
    writeFile("user.ini",
              "[General]\n"
              "DBFile0=/data/0.vdb\n"
              "DBFile1=/data/1.vdb\n"
              "DBFile2=/data/2.vdb\n"
              "DBFile3=/data/3.vdb\n"
              "MaxRecentDBFiles=2\n");
    auto v = open();
    EXPECT_EQ(v->RecentDBFiles(), QStringList({"/data/0.vdb", "/data/1.vdb"}));
    v->DiscardRecentList();
}

// Twelve entries are stored with neither a count nor a maximum, so the default maximum of 10
// applies and entries 0 to 9 are kept. The names are in small letters, which also shows that entry
// names ignore case.
TEST_F(TVariablesTest, RecentCountDefaultsToTenWithoutAMaximum) {
    QByteArray text = "[General]\n";
    QStringList expected;
    for (int i = 0; i < 12; ++i) {
        text += "dbfile" + QByteArray::number(i) + "=/data/" + QByteArray::number(i) + ".vdb\n";
        if (i < 10)
            expected << QStringLiteral("/data/%1.vdb").arg(i);
    }
    // DBFile01 is a different name from DBFile1. If the index were parsed as a number, this line
    // could take the place of /data/1.vdb.
    text += "DBFile01=/data/leading-zero.vdb\n";
    writeFile("user.ini", text);
    auto v = open();
    EXPECT_EQ(v->RecentDBFiles(), expected);
    v->DiscardRecentList();
}

TEST_F(TVariablesTest, RecentListChangesAreWrittenAtTheEnd) {
    writeFile("user.ini", "[General]\nRecentDBFilesCount=2\nDBFile0=/a.vdb\nDBFile1=/b.vdb\n");
    auto v = open();
    // The list is kept as given, duplicates included.
    v->SetRecentDBFiles({"/new.vdb", "/a.vdb", "/b.vdb", "/a.vdb"});
    // Removing takes out the first match only: new, a, b, a becomes new, b, a. A name that is not
    // in the list returns false and changes nothing.
    EXPECT_TRUE(v->RemoveRecentDBFile("/a.vdb"));
    EXPECT_FALSE(v->RemoveRecentDBFile("/missing.vdb"));
    EXPECT_EQ(v->RecentDBFiles(), QStringList({"/new.vdb", "/b.vdb", "/a.vdb"}));
    // Nothing is written before the end of the session.
    EXPECT_EQ(userFileOnDisk().readInt("RecentDBFilesCount"), 2);
    v.reset();

    TRegistryKey disk = userFileOnDisk();
    EXPECT_EQ(disk.readInt("RecentDBFilesCount"), 3);
    EXPECT_EQ(disk.readString("DBFile0"), "/new.vdb");
    EXPECT_EQ(disk.readString("DBFile1"), "/b.vdb");
    EXPECT_EQ(disk.readString("DBFile2"), "/a.vdb");
}

// Discarding comes after the change, so it must drop a list that is already waiting to be written.
// Comparing the bytes shows that the end of the session left the file alone altogether.
TEST_F(TVariablesTest, DiscardedRecentListIsNotWritten) {
    const QByteArray before = "[General]\nRecentDBFilesCount=1\nDBFile0=/a.vdb\n";
    writeFile("user.ini", before);
    auto v = open();
    v->SetRecentDBFiles({"/b.vdb", "/a.vdb"});
    v->DiscardRecentList();
    v.reset();
    EXPECT_EQ(readFile("user.ini"), before);
}

// The lookup goes key by key, not file by file. CheckUpdateQuery is in both machine files and the
// first wins, while ProductSiteQuery is missing from the first and so comes from the second.
TEST_F(TVariablesTest, MachineWideValuesComeFromTheFirstMachineFileThatHasThem) {
    writeFile("machine1.ini", "[General]\nCheckUpdateQuery=https://one/update\n");
    writeFile("machine2.ini",
              "[General]\nCheckUpdateQuery=https://two/update\nProductSiteQuery=https://two/\n"
              "SupportEMail=help@two\n");
    // Only the machine files count for these three.
    writeFile("user.ini", "[General]\nSupportEMail=user@home\n");
    auto v = open();
    EXPECT_EQ(v->CheckUpdateQuery(), "https://one/update");
    EXPECT_EQ(v->ProductSiteQuery(), "https://two/");
    // The user file has an address for this key as well, and it must not win.
    EXPECT_EQ(v->SupportEMail(), "help@two");
    v->DiscardRecentList();
}

// Each field of a source is looked up separately in the user file, then machine1.ini, then
// machine2.ini. Source 0 has its title from the user file and the rest from machine1.ini; source 1
// has its title and query from machine1.ini and its code and separator from machine2.ini. The
// count follows the same order, so 2 wins over 9.
TEST_F(TVariablesTest, ExchangeRateSourcesAreLayeredUserFirst) {
    writeFile("user.ini", "[General]\ncurrenciessources_title0=Мой источник\n");
    writeFile("machine1.ini",
              "[General]\n"
              "CurrenciesSourcesCount=2\n"
              "CurrenciesSources_Title0=Банк\n"
              "CurrenciesSources_Query0=\"https://bank/?d=%dd%.%mm%.%yyyy%\"\n"
              "CurrenciesSources_CurrCharCode0=RUB\n"
              "CurrenciesSources_DecSep0=\",\"\n"
              "CurrenciesSources_Title1=Second\n"
              "CurrenciesSources_Query1=https://second/rates.xml\n");
    writeFile("machine2.ini",
              "[General]\nCurrenciesSourcesCount=9\nCurrenciesSources_CurrCharCode1=USD\n"
              "CurrenciesSources_DecSep1=.\n");
    auto v = open();
    EXPECT_EQ(v->CurrenciesSourcesCount(), 2);
    EXPECT_EQ(v->GetCurrencySourceTitle(0), QString::fromUtf8("Мой источник"));
    EXPECT_EQ(v->GetCurrencySourceQuery(0), "https://bank/?d=%dd%.%mm%.%yyyy%");
    EXPECT_EQ(v->GetCurrencySourceCharCode(0), "RUB");
    EXPECT_EQ(v->GetCurrencySourceDecSep(0), ",");
    EXPECT_EQ(v->GetCurrencySourceTitle(1), "Second");
    EXPECT_EQ(v->GetCurrencySourceCharCode(1), "USD");
    EXPECT_EQ(v->GetCurrencySourceDecSep(1), ".");
    // An index past the last source and a negative one both give an empty string.
    EXPECT_EQ(v->GetCurrencySourceTitle(2), "");
    EXPECT_EQ(v->GetCurrencySourceTitle(-1), "");

    // CurrenciesSource is still at its default of 0, so this is the query of the first source. It
    // comes back with its %dd%-style placeholders untouched; nothing is filled in at this level.
    EXPECT_EQ(v->GetCurrentSourceQuery(), "https://bank/?d=%dd%.%mm%.%yyyy%");
    v->SetCurrenciesSource(1);
    EXPECT_EQ(v->GetCurrentSourceQuery(), "https://second/rates.xml");
    // The source list itself is never written to the user file.
    TRegistryKey disk = userFileOnDisk();
    EXPECT_FALSE(disk.hasValue("CurrenciesSourcesCount"));
    EXPECT_FALSE(disk.hasValue("CurrenciesSources_Query1"));
    v->DiscardRecentList();
}

// Loads the real ini file from the source tree, so an edit that breaks its syntax, encoding or
// value names fails here. The user file does not exist, and the count of 1 cannot come from the
// default of 0.
TEST_F(TVariablesTest, ReadsTheMachineFileInstalledWithTheProgram) {
    const QString installed =
        QDir::cleanPath(QStringLiteral(VELUNOR_TEST_DATA_DIR "/../../resources/etc/Velunor Lite 1.3.ini"));
    ASSERT_TRUE(QFile::exists(installed)) << installed.toStdString();
    TVariablesPaths p = paths();
    p.machineFiles = {installed};
    TVariables v(p);
    EXPECT_EQ(v.CurrenciesSourcesCount(), 1);
    EXPECT_EQ(v.GetCurrencySourceTitle(0), QString::fromUtf8("Центральный банк РФ"));
    EXPECT_EQ(v.GetCurrencySourceQuery(0),
              "https://www.cbr.ru/scripts/XML_daily.asp?date_req=%dd%/%mm%/%yyyy%");
    EXPECT_EQ(v.GetCurrencySourceCharCode(0), "RUB");
    EXPECT_EQ(v.GetCurrencySourceDecSep(0), ",");
    // These three expected values equal the built-in defaults, so the checks hold whether the
    // installed file repeats them or leaves them out.
    EXPECT_EQ(v.CheckUpdateQuery(),
              "https://velunor.example/download/update.html?pid=1&eid=1&ver=${VERSION}");
    EXPECT_EQ(v.ProductSiteQuery(), "https://velunor.example/");
    EXPECT_EQ(v.SupportEMail(), "support@velunor.example");
    v.DiscardRecentList();
}

// Both keys look in the user file, then the first machine file, then the second, and end at the
// default. Each is resolved separately: in the fourth case the password comes from the user file
// while the key stays at its default.
TEST_F(TVariablesTest, DatabasePasswordAndScrambleKeyPreferTheUserFile) {
    const struct {
        const char* user;
        const char* machine1;
        const char* machine2;
        const char* dbPassword;
        const char* scrambleKey;
    } cases[] = {
        {"", "", "", "quintaflo", "VELUNORLITESCRAMBLEK"},
        {"", "", "DBPassword=m2\nScrambleKey=KKKKKKKKKKKKKKKKKKKK\n", "m2", "KKKKKKKKKKKKKKKKKKKK"},
        {"", "dbpassword=m1\n", "DBPassword=m2\n", "m1", "VELUNORLITESCRAMBLEK"},
        {"DBPassword=mine\n", "DBPassword=m1\n", "", "mine", "VELUNORLITESCRAMBLEK"},
        {"SCRAMBLEKEY=ABCDEFGHIJKLMNOPQRST\n", "", "", "quintaflo", "ABCDEFGHIJKLMNOPQRST"},
    };
    int n = 0;
    for (const auto& c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        TVariablesPaths p;
        // The running number keeps file names distinct between cases, so settings loaded for one
        // case cannot answer for the next.
        p.userFile = dir.filePath(QStringLiteral("u%1.ini").arg(++n));
        p.machineFiles = {dir.filePath(QStringLiteral("m1-%1.ini").arg(n)),
                          dir.filePath(QStringLiteral("m2-%1.ini").arg(n))};
        const QByteArray texts[] = {c.user, c.machine1, c.machine2};
        const QString files[] = {p.userFile, p.machineFiles[0], p.machineFiles[1]};
        for (int i = 0; i < 3; ++i) {
            // The file is closed at the end of each pass of this inner loop, so all three are
            // complete on disk before the session below loads them.
            QFile file(files[i]);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("[General]\n" + texts[i]);
        }
        TVariables v(p);
        EXPECT_EQ(v.DBPassword(), QString::fromUtf8(c.dbPassword)) << "case " << n;
        EXPECT_EQ(v.ScrambleKey(), QString::fromUtf8(c.scrambleKey)) << "case " << n;
        v.DiscardRecentList();
    }
}

TEST_F(TVariablesTest, RememberedPasswordNeverReachesTheSettingsFile) {
    // The sink captures this list by reference, so it is declared before the session and outlives
    // it.
    QStringList handedOver;
    auto v = open();
    v->SetPasswordSink([&handedOver](const QString& password) { handedOver << password; });

    // The session takes the new password, but the sink hears nothing while remembering is off.
    v->SetPassword("not-remembered");
    EXPECT_TRUE(handedOver.isEmpty()) << "nothing to keep while RememberPassword is off";

    // Switching the flag on hands over the password already held, which is why "not-remembered" is
    // the first entry checked below. Without that, a password typed before the box was ticked
    // would be lost.
    v->SetRememberPassword(true);
    v->SetPassword("Sekret-42");
    EXPECT_EQ(v->Password(), "Sekret-42");
    // Ending the session first makes the file checks cover what the destructor writes as well as
    // what the setters wrote.
    v.reset();

    const QByteArray text = readFile("user.ini");
    EXPECT_FALSE(text.contains("Sekret-42")) << text.toStdString();
    EXPECT_FALSE(text.contains("not-remembered")) << text.toStdString();
    EXPECT_FALSE(userFileOnDisk().hasValue("Password"));
    EXPECT_EQ(handedOver, QStringList({"not-remembered", "Sekret-42"}));
    // The flag survives in the user file although the password does not.
    EXPECT_TRUE(open()->RememberPassword());
}

TEST_F(TVariablesTest, ForgettingThePasswordClearsIt) {
    // A clear-text password of an earlier version is taken as it is, and the file is not touched.
    const QByteArray before = "[General]\nPassword=old-secret\nRememberPassword=1\n";
    writeFile("user.ini", before);
    QStringList handedOver;
    auto v = open();
    v->SetPasswordSink([&handedOver](const QString& password) { handedOver << password; });
    EXPECT_EQ(v->Password(), "old-secret");
    EXPECT_EQ(readFile("user.ini"), before);

    // Switching the flag off has three effects: the session's password becomes empty, the sink
    // receives an empty string so that its copy can go too, and the stored clear text leaves the
    // file. The single entry in handedOver also shows that loading the old password did not pass
    // it to the sink.
    v->SetRememberPassword(false);
    EXPECT_EQ(v->Password(), "");
    EXPECT_EQ(handedOver, QStringList({""}));
    EXPECT_FALSE(readFile("user.ini").contains("old-secret"));
    // The fallback is true, so a missing entry would fail; false must really be stored.
    EXPECT_FALSE(userFileOnDisk().readBool("RememberPassword", true));
    v->DiscardRecentList();
}

// Without a database name there is no connection string at all. The path contains a semicolon, the
// separator between the parts, so it has to be quoted, and ConnectionStringValue must return it
// whole and without the quotes.
TEST_F(TVariablesTest, ConnectionStringFollowsTheDatabaseName) {
    auto v = open();
    EXPECT_EQ(v->GetConnectionString(), "");
    v->SetDBName("/home/anna/my;base.vdb");
    EXPECT_EQ(v->GetConnectionString(),
              "Provider=SQLCipher;Data Source=\"/home/anna/my;base.vdb\";"
              "Persist Security Info=False;Database Password=quintaflo");
    EXPECT_EQ(ConnectionStringValue(v->GetConnectionString(), "Data Source"), "/home/anna/my;base.vdb");
    v->DiscardRecentList();
}

// The folder in the user file's path is a plain file, so user.ini cannot be created even by a
// process with full rights. A failed write must not roll back the value the session holds.
TEST_F(TVariablesTest, UnwritableSettingsKeepTheNewValueForTheSession) {
    writeFile("blocker", "a plain file where a folder would be needed");
    TVariablesPaths p = paths();
    p.userFile = path("blocker/user.ini");
    TVariables v(p);
    v.SetPeriod(1);
    v.SetUserName("anna");
    EXPECT_EQ(v.Period(), 1);
    EXPECT_EQ(v.UserName(), "anna");
    EXPECT_FALSE(QFile::exists(p.userFile));
}

TEST_F(TVariablesTest, ReadOnlySettingsAreReadButNeverWritten) {
    const QByteArray before =
        "[General]\nUserName=anna\nPeriod=2\nPassword=old-secret\nRememberPassword=1\n"
        "RecentDBFilesCount=1\nDBFile0=/a.vdb\n";
    writeFile("user.ini", before);
    TVariablesPaths p = paths();
    p.readOnly = true;
    auto v = std::make_unique<TVariables>(p);
    EXPECT_EQ(v->UserName(), "anna");
    EXPECT_EQ(v->Period(), 2);
    // Four setters are called and four signals are expected, but they do not pair up. Turning off
    // the flag announces both itself and the cleared password, and SetRecentDBFiles does not raise
    // Changed.
    QSignalSpy changed(v.get(), &TVariables::Changed);
    v->SetUserName("boris");
    v->SetPeriod(3);
    v->SetRememberPassword(false);
    v->SetRecentDBFiles({"/b.vdb"});
    // The session has the new values and announces them; the file keeps its bytes.
    EXPECT_EQ(v->UserName(), "boris");
    EXPECT_EQ(v->Period(), 3);
    EXPECT_EQ(v->Password(), "");
    EXPECT_EQ(changed.count(), 4);  // user name, period, remember-password flag, password
    // The recent list was changed and is not discarded, so this also covers the write at the end
    // of the session.
    v.reset();
    EXPECT_EQ(readFile("user.ini"), before);
}

TEST_F(TVariablesTest, RightsAndVersionAreNotStored) {
    auto v = open();
    v->Session().SetUser({3, QString(), true});
    // The six flags are the exact opposite of the defaults, in the order create, modify and delete
    // own, modify and delete Oth, modify Ref. A flag that is ignored or swapped with one of the
    // other group is noticed. The user is an admin, yet the own rights read as false, so being
    // admin does not override these getters.
    v->Session().SetRights({false, false, false, true, true, false});
    v->Session().SetWorkDate(QDate(2020, 1, 2));
    v->SetDBVersion("1.3");
    EXPECT_TRUE(v->Session().IsAdmin());
    EXPECT_FALSE(v->Session().CanCreateOwn());
    EXPECT_FALSE(v->Session().CanModifyOwn());
    EXPECT_FALSE(v->Session().CanDeleteOwn());
    EXPECT_TRUE(v->Session().CanModifyOth());
    EXPECT_TRUE(v->Session().CanDeleteOth());
    EXPECT_FALSE(v->Session().CanModifyRef());
    EXPECT_EQ(v->Session().UserId(), 3);
    EXPECT_EQ(v->DBVersion(), "1.3");
    EXPECT_FALSE(QFile::exists(userFile()));
    v->DiscardRecentList();
}

// Window layout and settings live in one file, so writing one must preserve the other. The group
// and value are read back in small letters, because group names ignore case just as value names
// do.
TEST_F(TVariablesTest, LayoutGroupsShareTheUserFile) {
    auto v = open();
    v->UserKey().subKey("TfrmMain").writeInt("Width", 800);
    v->SetPeriod(2);
    EXPECT_EQ(v->UserSettings().fileName(), userFile());
    TRegistryKey disk = userFileOnDisk();
    EXPECT_EQ(disk.subKey("tfrmmain").readInt("width"), 800);
    EXPECT_EQ(disk.readInt("Period"), 2);
    v->DiscardRecentList();
}

// One row per key of the session's table: where it belongs, a value other than the default,
// its stored text, and the typed getter and setter (none for the keys only the files give).
struct KeyCase {
    TVariables::Key key;
    TVariables::Scope scope;
    // Must have the type of the key's default and differ from it; the table test checks both. With
    // a sample equal to the default, the round trip could not tell a value that was read from a
    // fallback.
    QVariant sample;
    // The text expected in the file, and also the text written there when the value is to be
    // loaded.
    QByteArray stored;
    std::function<QVariant(const TVariables&)> get;
    // Empty for keys without a setter; the round trip then skips its writing half.
    std::function<void(TVariables&, const QVariant&)> set;
};

// Hides the getter's type behind QVariant, so that keys of different types fit into one table and
// one loop.
template <typename T>
KeyCase Row(TVariables::Key key, TVariables::Scope scope, const T& sample, const char* stored,
            T (TVariables::*get)() const) {
    return {key,
            scope,
            QVariant::fromValue(sample),
            stored,
            [get](const TVariables& v) { return QVariant::fromValue((v.*get)()); },
            nullptr};
}

// Arg is separate from T because a setter may take its value in another form than the getter
// returns it, such as a const reference. The variant is turned back into T before the call.
template <typename T, typename Arg>
KeyCase Row(TVariables::Key key, TVariables::Scope scope, const T& sample, const char* stored,
            T (TVariables::*get)() const, void (TVariables::*set)(Arg)) {
    KeyCase c = Row(key, scope, sample, stored, get);
    c.set = [set](TVariables& v, const QVariant& value) { (v.*set)(value.value<T>()); };
    return c;
}

// The rows must stand in the order of the Key enum, since the table test compares them by
// position. A new key needs a row here at the same place, or the count check fails.
std::vector<KeyCase> KeyCases() {
    using K = TVariables::Key;
    using S = TVariables::Scope;
    using V = TVariables;
    return {
        Row(K::UserName, S::User, QString("anna"), "anna", &V::UserName, &V::SetUserName),
        Row(K::DBName, S::User, QString("/home/anna/home.vdb"), "/home/anna/home.vdb", &V::DBName,
            &V::SetDBName),
        Row(K::DBPassword, S::Layered, QString("other-secret"), "other-secret", &V::DBPassword,
            &V::SetDBPassword),
        Row(K::DBVersion, S::Session, QString("1.3"), "1.3", &V::DBVersion, &V::SetDBVersion),
        Row(K::PeriodFrom, S::User, QDate(2008, 3, 15), "39522", &V::PeriodFrom, &V::SetPeriodFrom),
        Row(K::PeriodTo, S::User, QDate(2008, 3, 31), "39538", &V::PeriodTo, &V::SetPeriodTo),
        Row(K::Period, S::User, 2, "2", &V::Period, &V::SetPeriod),
        Row(K::MainCurrencyCode, S::User, QString("EUR"), "EUR", &V::MainCurrencyCode,
            &V::SetMainCurrencyCode),
        Row(K::CurrenciesSourcesCount, S::Layered, 3, "3", &V::CurrenciesSourcesCount),
        Row(K::CurrenciesSource, S::User, 2, "2", &V::CurrenciesSource, &V::SetCurrenciesSource),
        Row(K::RememberPassword, S::User, true, "1", &V::RememberPassword, &V::SetRememberPassword),
        Row(K::Password, S::UserReadOnce, QString("Sekret-42"), "Sekret-42", &V::Password, &V::SetPassword),
        Row(K::MaxRecentDBFiles, S::User, 4, "4", &V::MaxRecentDBFiles, &V::SetMaxRecentDBFiles),
        Row(K::DefIncomingAccountId, S::User, 7, "7", &V::DefIncomingAccountId, &V::SetDefIncomingAccountId),
        Row(K::DefOutcomingAccountId, S::User, 8, "8", &V::DefOutcomingAccountId,
            &V::SetDefOutcomingAccountId),
        Row(K::ShowHintOnStartup, S::User, false, "0", &V::ShowHintOnStartup, &V::SetShowHintOnStartup),
        Row(K::AutoBackup, S::User, false, "0", &V::AutoBackup, &V::SetAutoBackup),
        Row(K::AutoBackupCount, S::User, 3, "3", &V::AutoBackupCount, &V::SetAutoBackupCount),
        Row(K::ScrambleKey, S::Layered, QString("ABCDEFGHIJKLMNOPQRST"), "ABCDEFGHIJKLMNOPQRST",
            &V::ScrambleKey),
        Row(K::CheckUpdateQuery, S::Machine, QString("https://one/update"), "https://one/update",
            &V::CheckUpdateQuery),
        Row(K::ProductSiteQuery, S::Machine, QString("https://one/"), "https://one/", &V::ProductSiteQuery),
        Row(K::SupportEMail, S::Machine, QString("help@one"), "help@one", &V::SupportEMail),
    };
}

TEST(TVariablesTableTest, EveryKeyHasOneRowWithItsNameAndScope) {
    const QMetaEnum keys = QMetaEnum::fromType<TVariables::Key>();
    const std::vector<KeyCase> cases = KeyCases();
    // A fatal check, because the loop uses the enum's count to index the rows.
    ASSERT_EQ(int(cases.size()), keys.keyCount()) << "a key without a case below";
    QSet<QString> names;
    for (int i = 0; i < keys.keyCount(); ++i) {
        const auto key = TVariables::Key(keys.value(i));
        const TVariables::Setting& setting = TVariables::Definition(key);
        EXPECT_EQ(setting.key, key) << keys.key(i);
        EXPECT_EQ(cases[i].key, key) << keys.key(i);
        EXPECT_EQ(setting.scope, cases[i].scope) << keys.key(i);
        EXPECT_FALSE(setting.name.isEmpty()) << keys.key(i);
        // Names are folded to small letters because lookups in the file ignore case. Two keys that
        // differ only in case would share one entry, and the set would come out smaller than the
        // enum.
        names.insert(setting.name.toLower());
        EXPECT_EQ(cases[i].sample.typeId(), setting.defaultValue.typeId()) << keys.key(i);
        EXPECT_NE(cases[i].sample, setting.defaultValue) << keys.key(i);
    }
    EXPECT_EQ(names.size(), keys.keyCount()) << "two keys share a value name";
}

// Each key, in a folder of its own: its default when no file has it; a change announced
// once and written or not as its scope says; and read back from the files its scope reads.
TEST(TVariablesTableTest, EveryKeyRoundTripsAsItsScopeSays) {
    using Scope = TVariables::Scope;
    for (const KeyCase& c : KeyCases()) {
        const TVariables::Setting& setting = TVariables::Definition(c.key);
        const std::string what = setting.name.toStdString();
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        TVariablesPaths p;
        p.userFile = dir.filePath("user.ini");
        p.machineFiles = {dir.filePath("machine1.ini"), dir.filePath("machine2.ini")};
        // Works on a copy of the paths, so the sessions differ in their user file but share the
        // machine files, which do not exist until the last step.
        auto openIn = [&p](const QString& user) {
            TVariablesPaths q = p;
            q.userFile = user;
            return std::make_unique<TVariables>(q);
        };
        auto write = [](const QString& file, const QByteArray& line) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("[General]\n" + line + "\n");
        };

        auto v = openIn(p.userFile);
        EXPECT_EQ(c.get(*v), setting.defaultValue) << what;
        EXPECT_EQ(v->Value(c.key), setting.defaultValue) << what;

        if (c.set) {
            QSignalSpy changed(v.get(), &TVariables::Changed);
            c.set(*v, setting.defaultValue);
            EXPECT_EQ(changed.count(), 0) << what << ": the value it already has";
            c.set(*v, c.sample);
            c.set(*v, c.sample);
            // Fatal, because the next line takes the first signal and there must be one. The
            // default set before and the repeated sample must add none.
            ASSERT_EQ(changed.count(), 1) << what;
            EXPECT_EQ(changed.at(0).at(0).value<TVariables::Key>(), c.key) << what;
            EXPECT_EQ(c.get(*v), c.sample) << what;
            EXPECT_EQ(v->Value(c.key), c.sample) << what;

            // Written at once, and only when it belongs to the user file.
            const QString copy = dir.filePath("copy.ini");
            QFile::remove(copy);
            // For a key outside the User scope there is no file to copy, and the copy is then not
            // consulted; the check is that the user file was never created.
            QFile::copy(p.userFile, copy);
            const TRegistryKey disk(copy);
            if (setting.scope == Scope::User)
                EXPECT_EQ(disk.readString(setting.name), QString::fromUtf8(c.stored)) << what;
            else
                EXPECT_FALSE(QFile::exists(p.userFile)) << what;
            v->DiscardRecentList();
            v.reset();
            // A key of the User scope comes back in the next session. For the other scopes the
            // change lasted only as long as the object, so the default returns.
            EXPECT_EQ(c.get(*openIn(p.userFile)),
                      setting.scope == Scope::User ? c.sample : setting.defaultValue)
                << what;
        }
        // Still needed for keys without a setter, whose session was not ended above.
        v.reset();

        // Found in the user file only, then in the second machine file only.
        const QByteArray line = setting.name.toUtf8() + "=" + c.stored;
        // A new file name keeps out whatever the earlier sessions left in user.ini.
        const QString userOnly = dir.filePath("user-only.ini");
        write(userOnly, line);
        const bool readsUser = setting.scope == Scope::User || setting.scope == Scope::UserReadOnce ||
                               setting.scope == Scope::Layered;
        EXPECT_EQ(c.get(*openIn(userOnly)), readsUser ? c.sample : setting.defaultValue)
            << what << " in the user file";

        // The first machine file stays absent, so finding the value here also shows that a missing
        // file is passed over and the search goes on.
        write(p.machineFiles[1], line);
        const bool readsMachine = setting.scope == Scope::Layered || setting.scope == Scope::Machine;
        // The user file must not exist at this point, since a Layered key would prefer it. A key
        // of the Session scope is read from neither place, so both of these checks expect its
        // default.
        EXPECT_EQ(c.get(*openIn(dir.filePath("nobody.ini"))), readsMachine ? c.sample : setting.defaultValue)
            << what << " in a machine file";
    }
}

TEST(TVariablesPathsTest, DefaultPathsFollowTheInstallationLayout) {
    const TVariablesPaths p = TVariablesPaths::Default();
    EXPECT_TRUE(p.userFile.endsWith("/Ostrel/Velunor Lite 1.3.ini")) << p.userFile.toStdString();
    // Fatal, because the two entries are indexed next. Their order is also their priority: the
    // system-wide file comes before the one under the application folder.
    ASSERT_EQ(p.machineFiles.size(), 2);
    EXPECT_EQ(p.machineFiles[0], "/etc/xdg/Ostrel/Velunor Lite 1.3.ini");
    EXPECT_EQ(p.machineFiles[1], p.appPath + "etc/Velunor Lite 1.3.ini");
    EXPECT_TRUE(p.appPath.endsWith('/'));
}

// A "data" folder next to the executable decides the result. With it, the given folder is used
// with a slash added; without it, a fixed kind of installation path is returned that does not
// depend on the folder passed in.
TEST(TVariablesPathsTest, AppPathIsTheExecutableFolderWhenDataIsBesideIt) {
    QTemporaryDir withData;
    QTemporaryDir withoutData;
    ASSERT_TRUE(withData.isValid() && withoutData.isValid());
    ASSERT_TRUE(QDir(withData.path()).mkdir("data"));
    EXPECT_EQ(TVariablesPaths::AppPathFor(withData.path()), withData.path() + "/");
    const QString installed = TVariablesPaths::AppPathFor(withoutData.path());
    EXPECT_NE(installed, withoutData.path() + "/");
    EXPECT_TRUE(installed.endsWith("/velunor/")) << installed.toStdString();
}

// Despite the method's name, the result is compared with the Unix account of the effective user.
TEST(TVariablesUserNameTest, OperatingSystemUserName) {
    const QString name = TVariables::GetWindowsUserName();
    EXPECT_FALSE(name.isEmpty());
    EXPECT_LE(name.size(), 255);
    // The account database may have no entry for the user id, as can happen in a container. The
    // exact comparison is skipped then, while the checks for a name that is not empty and has at
    // most 255 characters still apply.
    if (const passwd* entry = getpwuid(geteuid()); entry && entry->pw_name && *entry->pw_name) {
        EXPECT_EQ(name, QString::fromLocal8Bit(entry->pw_name));
    }
}

}  // namespace
