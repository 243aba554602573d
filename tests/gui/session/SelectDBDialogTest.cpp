/*
 * Checks the dialog in which a database is chosen: its list is filled from the recent files and
 * the current database, and files can be added, created or dropped before one is confirmed. Each
 * test sets up the recent list and DBName first and then constructs the dialog, which takes its
 * lines and selection from them. Names for the file dialogs are queued before the button or method
 * that asks for them. The tests then compare the dialog's list with the variables, since adding a
 * file changes only the dialog, while removing one also changes the recent list and OK sets
 * DBName.
 */
#include "GuiTestSupport.h"
#include "gui/session/TfrmSelectDB.h"
#include "gui/support/TFileDialog.h"
#include "gui/support/TGuiMessageSink.h"
#include "gui/support/TMessageBox.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Besides the global variables, the fixture installs a message sink that shows boxes, and hooks
// that catch those boxes and answer the file dialogs.
class SelectDBDialog : public ::testing::Test {
protected:
    void SetUp() override {
        Variables = &sandbox.variables();
        TMessageSink::SetInstance(&sink);
    }
    void TearDown() override {
        // The sink is a member of this fixture, so the global pointer to it is cleared before the
        // member is destroyed.
        TMessageSink::SetInstance(nullptr);
        Variables = nullptr;
    }

    // An existing file in the sandbox (its contents do not matter to the dialog).
    QString existing(const QString& name) {
        const QString path = sandbox.path(name);
        TestSupport::WriteAll(path, "x");
        return path;
    }
    // Returns null when no button has that name; only LooksAsDesigned checks for this, the other
    // tests use the result directly.
    QPushButton* button(TfrmSelectDB& dialog, const char* name) {
        return dialog.findChild<QPushButton*>(QString::fromLatin1(name));
    }

    TestSupport::Sandbox sandbox;
    TGuiMessageSink sink;
    TMessageBox::TestHook messages;
    TFileDialog::TestHook files;
};

TEST_F(SelectDBDialog, LooksAsDesigned) {
    TfrmSelectDB dialog(sandbox.variables());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Velunor Lite 1.3 - Вход"));
    // Equal minimum and maximum sizes are what keeps the window from being resized.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());  // fixed frame
    const struct {
        const char* name;
        const char* text;
        const char* hint;
    } buttons[] = {{"btnCreateNewDB", "Создать...", "Создать новую БД"},
                   {"btnOpenDB", "Добавить...", "Добавить БД из файла"},
                   {"btnRemoveDB", "Удалить...", "Удалить БД из списка"},
                   {"btnOk", "ОК", ""},
                   {"btnCancel", "Отмена", ""}};
    for (const auto& b : buttons) {
        QPushButton* found = button(dialog, b.name);
        ASSERT_NE(found, nullptr) << b.name;
        EXPECT_EQ(found->text(), QString::fromUtf8(b.text));
        // The table gives OK and Cancel an empty hint, so for these two the check is that they
        // have no tooltip.
        EXPECT_EQ(found->toolTip(), QString::fromUtf8(b.hint));
    }
    auto* link = dialog.findChild<QLabel*>(QStringLiteral("lbSupportLink"));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->text(), QStringLiteral("Как начать работу?"));
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    auto* list = dialog.findChild<QListWidget*>(QStringLiteral("editDB"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(SelectDBDialog, FirstRunSelectsNothingUntilAFileIsAdded) {
    const QString file = existing(QStringLiteral("home.vdb"));
    TfrmSelectDB dialog(sandbox.variables());
    EXPECT_TRUE(dialog.Lines().isEmpty());
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    EXPECT_FALSE(button(dialog, "btnRemoveDB")->isEnabled());

    // The name has to be in the queue before the click, which opens the file dialog and takes its
    // answer before returning.
    files.QueueFileName(file);
    QTest::mouseClick(button(dialog, "btnOpenDB"), Qt::LeftButton);
    ASSERT_EQ(files.Dialogs().size(), 1);
    EXPECT_FALSE(files.Dialogs()[0].save);
    EXPECT_EQ(files.Dialogs()[0].options.caption, QStringLiteral("База данных"));
    EXPECT_EQ(files.Dialogs()[0].options.filter,
              QStringLiteral("База данных Velunor (*.vdb);;Все файлы (*)"));
    EXPECT_EQ(dialog.Lines(), QStringList{file});
    EXPECT_EQ(dialog.SelectedPath(), file);
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    // The recent list changes only when the file becomes current.
    EXPECT_TRUE(sandbox.variables().RecentDBFiles().isEmpty());

    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Only OK makes the selected file the current database and writes it to the settings file, as
    // the next check shows.
    EXPECT_EQ(sandbox.variables().DBName(), file);
    EXPECT_TRUE(
        QString::fromUtf8(TestSupport::ReadAll(sandbox.path(QStringLiteral("user.ini")))).contains(file));
}

TEST_F(SelectDBDialog, AddingAListedFileSelectsItsLine) {
    const QString a = existing(QStringLiteral("a.vdb"));
    const QString b = existing(QStringLiteral("b.vdb"));
    sandbox.variables().SetRecentDBFiles({a, b});
    TfrmSelectDB dialog(sandbox.variables());
    // No database is current yet, so the first recent file is selected.
    EXPECT_EQ(dialog.SelectedPath(), a);
    files.QueueFileName(b);
    // The file is already listed: no second line may appear, only the selection moves from a to b.
    // The cancelled dialog further down changes neither.
    dialog.OpenDB();
    EXPECT_EQ(dialog.Lines(), (QStringList{a, b}));
    EXPECT_EQ(dialog.SelectedPath(), b);
    files.QueueCancel();
    dialog.OpenDB();
    EXPECT_EQ(dialog.SelectedPath(), b);
}

TEST_F(SelectDBDialog, CurrentDatabaseIsSelectedOrAppended) {
    const QString a = existing(QStringLiteral("a.vdb"));
    const QString b = existing(QStringLiteral("b.vdb"));
    const QString other = existing(QStringLiteral("other.vdb"));
    struct Case {
        QString dbName;
        QStringList lines;
        QString selected;
    } cases[] = {
        {b, {a, b}, b},
        {other, {a, b, other}, other},
    };
    for (const Case& c : cases) {
        // Both values are set anew in each round, so nothing the previous case left behind counts.
        // A current database that is listed keeps its place; one that is not is added at the end.
        sandbox.variables().SetRecentDBFiles({a, b});
        sandbox.variables().SetDBName(c.dbName);
        TfrmSelectDB dialog(sandbox.variables());
        EXPECT_EQ(dialog.Lines(), c.lines);
        EXPECT_EQ(dialog.SelectedPath(), c.selected);
        EXPECT_TRUE(dialog.OkButton()->isEnabled());
    }
}

TEST_F(SelectDBDialog, RemovingDropsTheLineAndTheRecentEntryAndMovesTheSelection) {
    const QString a = existing(QStringLiteral("a.vdb"));
    const QString b = existing(QStringLiteral("b.vdb"));
    const QString c = existing(QStringLiteral("c.vdb"));
    sandbox.variables().SetRecentDBFiles({a, b, c});
    sandbox.variables().SetDBName(c);
    TfrmSelectDB dialog(sandbox.variables());
    ASSERT_EQ(dialog.SelectedPath(), c);

    // The selection was on the third of three lines; with that line gone it falls back to the new
    // last one.
    QTest::mouseClick(button(dialog, "btnRemoveDB"), Qt::LeftButton);
    EXPECT_EQ(dialog.Lines(), (QStringList{a, b}));
    EXPECT_EQ(dialog.SelectedPath(), b);  // the new last line
    EXPECT_EQ(sandbox.variables().RecentDBFiles(), (QStringList{a, b}));
    EXPECT_TRUE(QFileInfo::exists(c));  // the file itself stays

    // The first line is removed this time: b moves up from row 1 to row 0 and is selected there.
    // Removing b as well empties the list and switches off both OK and the remove button.
    dialog.List()->setCurrentRow(0);
    dialog.RemoveDB();
    EXPECT_EQ(dialog.SelectedPath(), b);  // the line now at the same position
    dialog.RemoveDB();
    EXPECT_TRUE(dialog.Lines().isEmpty());
    EXPECT_TRUE(dialog.SelectedPath().isEmpty());
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    EXPECT_FALSE(button(dialog, "btnRemoveDB")->isEnabled());
    EXPECT_TRUE(sandbox.variables().RecentDBFiles().isEmpty());
}

TEST_F(SelectDBDialog, MissingFileCanBeSelectedAndDroppedButNotConfirmed) {
    const QString missing = sandbox.path(QStringLiteral("gone.vdb"));
    sandbox.variables().SetRecentDBFiles({missing});
    TfrmSelectDB dialog(sandbox.variables());
    EXPECT_EQ(dialog.SelectedPath(), missing);
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    EXPECT_TRUE(button(dialog, "btnRemoveDB")->isEnabled());
    // Calls accept() directly, past the disabled OK button, to show that the dialog itself also
    // refuses a file that does not exist.
    dialog.accept();
    EXPECT_TRUE(sandbox.variables().DBName().isEmpty());
}

TEST_F(SelectDBDialog, EscapeAndCancelLeaveDBNameAlone) {
    const QString a = existing(QStringLiteral("a.vdb"));
    const QString b = existing(QStringLiteral("b.vdb"));
    sandbox.variables().SetRecentDBFiles({a, b});
    sandbox.variables().SetDBName(a);
    // Key codes are positive, so -1 serves as the mark for the round that clicks Cancel instead of
    // pressing a key.
    for (int key : {int(Qt::Key_Escape), -1}) {
        TfrmSelectDB dialog(sandbox.variables());
        dialog.show();
        // The other file is selected first; if leaving the dialog confirmed the selection, DBName
        // would change from a to b.
        dialog.List()->setCurrentRow(1);
        if (key > 0)
            QTest::keyClick(&dialog, Qt::Key(key));
        else
            QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(sandbox.variables().DBName(), a);
    }
}

TEST_F(SelectDBDialog, CreatingMakesADatabaseWithTheDefaultExtension) {
    TfrmSelectDB dialog(sandbox.variables());
    // Typed without an extension: "family" must become "family.vdb", both on the disk and in the
    // list.
    const QString typed = sandbox.path(QStringLiteral("family"));
    files.QueueFileName(typed);
    QTest::mouseClick(button(dialog, "btnCreateNewDB"), Qt::LeftButton);
    ASSERT_EQ(files.Dialogs().size(), 1);
    EXPECT_TRUE(files.Dialogs()[0].save);
    EXPECT_EQ(files.Dialogs()[0].options.caption, QStringLiteral("Новая база данных"));
    // No database yet: the user's documents (or home), never the program's folders.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    EXPECT_EQ(files.Dialogs()[0].options.directory, QDir(documents).exists() ? documents : QDir::homePath());
    EXPECT_FALSE(files.Dialogs()[0].options.directory.startsWith(TestSupport::BinDir()));
    const QString created = typed + QStringLiteral(".vdb");
    // A size above zero shows that something was written to the file, not just a name added to the
    // list.
    EXPECT_TRUE(QFileInfo(created).size() > 0);
    EXPECT_EQ(dialog.Lines(), QStringList{created});
    EXPECT_EQ(dialog.SelectedPath(), created);
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    EXPECT_TRUE(messages.Boxes().isEmpty());

    // A second file of the same name is refused with a message; the list stays.
    files.QueueFileName(created);
    // Given with its extension this time, the name meets the file made above, which must not be
    // created over.
    dialog.CreateNewDB();
    EXPECT_EQ(dialog.Lines(), QStringList{created});
    ASSERT_EQ(messages.Boxes().size(), 1);
    EXPECT_EQ(messages.Boxes()[0].caption, QStringLiteral("Ошибка"));

    // With a database in use, the next one is suggested beside it.
    sandbox.variables().SetDBName(created);
    files.QueueCancel();
    dialog.CreateNewDB();
    // The third entry is the cancelled dialog: the first made the file and the second was refused.
    // A cancelled dialog is recorded too, so its suggested folder can be checked.
    ASSERT_EQ(files.Dialogs().size(), 3);
    EXPECT_EQ(files.Dialogs()[2].options.directory, QFileInfo(created).absolutePath());
}

}  // namespace
