// Cancelling a backup, a restore, a compaction or a password change from its progress leaves
// every file as it was and nothing beside it.
#include "TestSupport.h"
#include "core/app/ConnectionString.h"
#include "core/data/TDatabaseMaintenance.h"
#include "core/data/TDemoDataGenerator.h"
#include "core/data/TdmDataManager.h"
#include "core/db/DbConnection.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

using TestSupport::FileState;
using TestSupport::StateOf;

TEST(DatabaseMaintenanceTest, CancellingFromTheProgressChangesNothing) {
    TestSupport::Sandbox sandbox;
    const QString file = sandbox.path(QStringLiteral("home.vdb"));
    const QString other = sandbox.path(QStringLiteral("other.vdb"));
    const QString password = sandbox.variables().DBPassword();
    // Both files are working databases filled with 300 operations, so the restore has a valid
    // source and the other commands have real content to go through.
    for (const QString& path : {file, other}) {
        TdmDataManager dm(sandbox.variables());
        TDemoDataGenerator::Options options;
        options.operations = 300;
        ASSERT_TRUE(dm.CreateDatabase(MakeCreateConnectionString(path, password),
                                      [&](DbConnection& c) { TDemoDataGenerator::Fill(c, options); }));
    }
    // Nothing creates this file beforehand, so if it exists after a command, the cancelled backup
    // has left it behind.
    const QString copy = sandbox.path(QStringLiteral("copy.vdb"));
    using Command = std::function<TMaintenanceResult(TDatabaseMaintenance&)>;
    // clang-format off
    const struct { const char* name; Command run; } commands[] = {
        {"backup",       [&](TDatabaseMaintenance& m) { return m.Backup(file, copy); }},
        {"restore",      [&](TDatabaseMaintenance& m) { return m.Restore(file, other); }},
        {"compaction",   [&](TDatabaseMaintenance& m) { return m.Compact(file); }},
        {"new password", [&](TDatabaseMaintenance& m) { return m.ChangePassword(file, QStringLiteral("x")); }},
    };
    // clang-format on
    for (const auto& command : commands) {
        // Both states are taken anew in each round, so a difference points at the command that has
        // just run.
        const FileState before = StateOf(file);
        const FileState otherBefore = StateOf(other);
        int asked = 0;
        TDatabaseMaintenance maintenance(password);
        // The very first report already answers no. A command that failed before asking would
        // leave the counter at 0 and prove nothing about cancelling.
        maintenance.SetProgress([&](double) {
            ++asked;
            return false;
        });
        const TMaintenanceResult result = command.run(maintenance);
        EXPECT_FALSE(result.ok) << command.name;
        // Any failure would clear ok, so the text is what tells a cancelled command from one that
        // broke for another reason.
        EXPECT_TRUE(result.message.contains(QStringLiteral("Отменено"))) << result.message.toStdString();
        EXPECT_GE(asked, 1) << command.name;
        EXPECT_TRUE(StateOf(file) == before) << command.name;
        EXPECT_TRUE(StateOf(other) == otherBefore) << command.name;
        EXPECT_FALSE(QFileInfo::exists(copy)) << command.name;
        // The folder's place is asked of the class itself, so the test holds no second copy of the
        // naming rule.
        EXPECT_FALSE(QFileInfo::exists(TDatabaseMaintenance::BackupFolder(file))) << command.name;
    }
}
