/*
 * Exercises the tips window, the about box, the sample database, the self-closing message window
 * and the ways into the help. The tests run on a sandbox whose settings object is also published
 * through the global Variables pointer, which is cleared again at the end. Hook objects record
 * message boxes, opened addresses and help pages while they are in scope, so they are declared
 * before the action they watch. Fades and countdowns are mostly stepped by hand, which keeps the
 * results independent of real time.
 */
#include "GuiTestSupport.h"
#include "core/app/TProgramVersion.h"
#include "core/data/TSampleHousehold.h"
#include "core/db/DbConnection.h"
#include "gui/mainwindow/TdmActionManager.h"
#include "gui/mainwindow/TfrmAbout.h"
#include "gui/session/TDatabaseFiles.h"
#include "gui/session/TfrmSelectDB.h"
#include "gui/support/THelp.h"
#include "gui/support/TLinkLabel.h"
#include "gui/support/TMessageBox.h"
#include "gui/support/TShell.h"
#include "gui/support/TfrmHint.h"
#include "gui/support/TfrmMsgDlg.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Each tip has an id, a help number and a text. The help number comes back through HelpContext
// when the tip is on show.
QList<THint> ThreeTips() {
    return {{1, 1000, QStringLiteral("Первый")},
            {2, 2000, QStringLiteral("Второй")},
            {3, 3000, QStringLiteral("Третий")}};
}

// Base fixture for the tests that need the global settings; About and Sample build on it.
class Tips : public ::testing::Test {
protected:
    void SetUp() override { Variables = &sandbox.variables(); }
    void TearDown() override { Variables = nullptr; }
    // Looks a button up by its object name. QAbstractButton covers push buttons, tool buttons and
    // check boxes alike.
    void Click(TfrmHint& hint, const char* name) {
        auto* button = hint.findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void FadeIn(TfrmHint& hint) {
        // From 0 to 255 in steps of 10 takes 26 calls. The limit of 40 makes a fade that never
        // ends fail the caller's next check instead of hanging the test.
        for (int i = 0; i < 40 && hint.FadeState() == TfrmHint::Fade::FadingIn; ++i)
            hint.FadeStep();
    }

    // As a member it is built before SetUp and destroyed after TearDown, so the global pointer is
    // cleared while the settings still exist.
    TestSupport::Sandbox sandbox;
};

TEST_F(Tips, LooksAsDesigned) {
    TfrmHint hint(sandbox.variables(), ThreeTips());
    EXPECT_EQ(hint.windowTitle(), QStringLiteral("Совет"));
    EXPECT_TRUE(hint.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(hint.windowFlags() & Qt::WindowCloseButtonHint);
    // clang-format off
    const struct { const char* name; const char* text; } buttons[] = {
        {"btnPrev", "Предыдущий"}, {"btnNext", "Следующий"}, {"btnClose", "Закрыть"},
        {"cbShowOnStartup", "Показывать при запуске"}};
    // clang-format on
    for (const auto& b : buttons) {
        auto* button = hint.findChild<QAbstractButton*>(QString::fromLatin1(b.name));
        ASSERT_NE(button, nullptr) << b.name;
        EXPECT_EQ(button->text(), QString::fromUtf8(b.text));
    }
    hint.ShowTips(0);
    const QRect area = hint.screen()->availableGeometry();
    // The exact place depends on the screen, so it is enough that the window's centre lies right
    // of and below the centre of the free area.
    EXPECT_GT(hint.frameGeometry().center().x(), area.center().x());  // bottom right
    EXPECT_GT(hint.frameGeometry().center().y(), area.center().y());
    EXPECT_LE(hint.frameGeometry().right(), area.right());
}

TEST_F(Tips, ButtonsWalkTheTipsAndWrapRound) {
    TfrmHint hint(sandbox.variables(), ThreeTips());
    hint.ShowTips(0);
    EXPECT_EQ(hint.Text(), QStringLiteral("Первый"));
    // clang-format off
    const struct { const char* button; const char* shown; int help; } steps[] = {
        {"btnPrev", "Третий", 3000},
        {"btnPrev", "Второй", 2000},
        {"btnNext", "Третий", 3000},
        {"btnNext", "Первый", 1000},
        {"btnNext", "Второй", 2000},
    };
    // clang-format on
    for (const auto& s : steps) {
        Click(hint, s.button);
        EXPECT_EQ(hint.Text(), QString::fromUtf8(s.shown)) << s.button;
        EXPECT_EQ(hint.HelpContext(), s.help);
    }
    // The walk ended on the second tip, so the help button must open the page for its number,
    // 2000.
    THelpRequests help;
    Click(hint, "btnHelp");
    EXPECT_EQ(help.Pages(), QStringList{QStringLiteral("incomings.html")});
}

TEST_F(Tips, NothingToAdviseForAnUnknownTipOrAnEmptyFile) {
    TfrmHint hint(sandbox.variables(), ThreeTips());
    // No tip has the id 7. The window then stands where the first tip would be, so the next button
    // leads to the second.
    hint.ShowTips(7);
    EXPECT_EQ(hint.Text(), QStringLiteral("Нечего посоветовать..."));
    Click(hint, "btnNext");
    EXPECT_EQ(hint.Text(), QStringLiteral("Второй"));

    TfrmHint empty(sandbox.variables(), {});
    empty.ShowTips(0);
    EXPECT_EQ(empty.Text(), QStringLiteral("Нечего посоветовать..."));
    // With an empty list there is nothing to wrap round to, and the message must simply stay.
    Click(empty, "btnNext");
    EXPECT_EQ(empty.Text(), QStringLiteral("Нечего посоветовать..."));
}

TEST_F(Tips, CheckBoxIsStoredAtOnce) {
    sandbox.variables().SetShowHintOnStartup(true);
    TfrmHint hint(sandbox.variables(), ThreeTips());
    auto* box = hint.findChild<QCheckBox*>(QStringLiteral("cbShowOnStartup"));
    ASSERT_TRUE(box->isChecked());
    hint.ShowTips(0);
    // The click is aimed at the small square on the left, since the centre of a wide check box may
    // lie outside its text.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
    EXPECT_FALSE(box->isChecked());
    // The next start reads it from the settings file.
    TVariables nextStart(sandbox.variablesPaths());
    nextStart.DiscardRecentList();
    EXPECT_FALSE(nextStart.ShowHintOnStartup());
}

// Opacity rises by 10 a step and is capped at 255: 25 steps give 250 and the next one ends the
// fade. Going out it falls by 10, and the window is hidden as soon as the value would drop below
// 20.
TEST_F(Tips, FadesInAndOutInStepsOfTen) {
    TfrmHint hint(sandbox.variables(), ThreeTips());
    EXPECT_EQ(TfrmHint::kFadeIntervalMs, 15);
    hint.ShowTips(0);
    EXPECT_TRUE(hint.isVisible());
    EXPECT_EQ(hint.FadeState(), TfrmHint::Fade::FadingIn);
    EXPECT_EQ(hint.Opacity(), 0);
    hint.FadeStep();
    EXPECT_EQ(hint.Opacity(), 10);
    FadeIn(hint);
    EXPECT_EQ(hint.FadeState(), TfrmHint::Fade::Shown);
    EXPECT_EQ(hint.Opacity(), 255);

    // Closed while still fading in: it fades out from the opacity it had reached.
    TfrmHint second(sandbox.variables(), ThreeTips());
    second.ShowTips(0);
    for (int i = 0; i < 5; ++i)
        second.FadeStep();
    // Five steps of 10 from 0. Closing now must go down from 50, not jump to full opacity first.
    EXPECT_EQ(second.Opacity(), 50);
    QTest::mouseClick(second.findChild<QPushButton*>(QStringLiteral("btnClose")), Qt::LeftButton);
    EXPECT_EQ(second.FadeState(), TfrmHint::Fade::FadingOut);
    second.FadeStep();
    EXPECT_EQ(second.Opacity(), 40);
    second.FadeStep();
    second.FadeStep();
    EXPECT_EQ(second.Opacity(), 20);  // not yet below 20
    EXPECT_TRUE(second.isVisible());
    // The next value would be 10, below the limit of 20, so this step hides the window.
    second.FadeStep();
    EXPECT_FALSE(second.isVisible());
    EXPECT_EQ(second.FadeState(), TfrmHint::Fade::Hidden);
}

TEST_F(Tips, TheCommandShowsAndHidesTheWindowAndFollowsIt) {
    TfrmHint hint(sandbox.variables(), ThreeTips());
    // The window is published through the global pointer for the action manager's command and must
    // be withdrawn before it goes out of scope.
    frmHint = &hint;
    TdmActionManager actions(sandbox.variables());
    actions.AttachHints(&hint);
    EXPECT_EQ(actions.aShowHint->text(), QStringLiteral("Показывать советы"));
    EXPECT_TRUE(actions.aShowHint->isCheckable());
    actions.aShowHint->trigger();
    EXPECT_TRUE(hint.isVisible());
    EXPECT_TRUE(actions.aShowHint->isChecked());
    // The second trigger only starts the fade out. The window stays visible until the steps below
    // finish it, and only then is the check mark tested.
    actions.aShowHint->trigger();
    EXPECT_EQ(hint.FadeState(), TfrmHint::Fade::FadingOut);
    while (hint.isVisible())
        hint.FadeStep();
    EXPECT_FALSE(actions.aShowHint->isChecked());
    // Closed from its own button: the check mark follows too.
    actions.aShowHint->trigger();
    FadeIn(hint);
    QTest::mouseClick(hint.findChild<QPushButton*>(QStringLiteral("btnClose")), Qt::LeftButton);
    while (hint.isVisible())
        hint.FadeStep();
    EXPECT_FALSE(actions.aShowHint->isChecked());
    frmHint = nullptr;
}

// Two ways to fail, an id that is not a number and a file that does not exist, must end in the
// same exception type, so a caller needs one handler.
TEST_F(Tips, ABrokenTipsFileIsReported) {
    TestSupport::WriteAll(sandbox.path(QStringLiteral("hints.xml")),
                          "<hints><hint id='x' hcid='1'/></hints>");
    EXPECT_THROW(TfrmHint::FromFile(sandbox.variables(), sandbox.path(QStringLiteral("hints.xml"))),
                 THintsError);
    EXPECT_THROW(TfrmHint::FromFile(sandbox.variables(), sandbox.path(QStringLiteral("none.xml"))),
                 THintsError);
}

// Takes over the sandbox and the global pointer unchanged; the name only groups the tests.
class About : public Tips {};

TEST_F(About, ShowsTheVersionAndOpensItsLinks) {
    TfrmAbout about({QStringLiteral("help@velunor.example"), QStringLiteral("https://velunor.example/"),
                     QStringLiteral("https://velunor.example/forum/")},
                    QStringLiteral("1.3.1.1"));
    EXPECT_EQ(about.windowTitle(), QStringLiteral("О программе"));
    EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("lbVersion"))->text(),
              QStringLiteral("Версия 1.3.1.1"));
    EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("lbTitle"))->text(),
              QStringLiteral("Velunor Lite 1.3"));
    // The box has nothing to confirm, so of the dialog's two buttons only the cancel button is
    // left, labelled as a close button.
    EXPECT_TRUE(about.OkButton()->isHidden());
    EXPECT_EQ(about.CancelButton()->text(), QStringLiteral("Закрыть"));

    TShell::UrlHook urls;
    // The clicks follow the order in which the addresses are expected below.
    for (TLinkLabel* link : {about.SupportLink(), about.SiteLink(), about.ForumLink()})
        QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_EQ(urls.Urls(),
              (QStringList{QStringLiteral("mailto:help@velunor.example?subject=Velunor Lite 1.3 1.3.1.1"),
                           QStringLiteral("https://velunor.example/"),
                           QStringLiteral("https://velunor.example/forum/")}));
}

TEST_F(About, TheInstalledBoxShowsTheProgramsVersion) {
    TfrmAbout about(TfrmAbout::InstalledAddresses(), ProgramVersion());
    EXPECT_EQ(about.VersionText(), QStringLiteral("Версия ") + ProgramVersion());
    // The addresses built into the box must agree with those the settings give, so the two sources
    // cannot drift apart.
    EXPECT_EQ(about.SupportLink()->text(), sandbox.variables().SupportEMail());
    EXPECT_EQ(about.ForumLink()->text(), TfrmAbout::ForumAddress(sandbox.variables().ProductSiteQuery()));
    EXPECT_EQ(TfrmAbout::ForumAddress(QStringLiteral("https://velunor.example/")),
              QStringLiteral("https://velunor.example/forum/"));
}

TEST_F(About, UpdateAndProductPagesOpenTheirAddresses) {
    TdmActionManager actions(sandbox.variables());
    TShell::UrlHook urls;
    actions.actCheckUpdate->trigger();
    actions.actProductSite->trigger();
    // Asserted before the list is indexed below.
    ASSERT_EQ(urls.Urls().size(), 2);
    EXPECT_EQ(
        urls.Urls()[0],
        QStringLiteral("https://velunor.example/download/update.html?pid=1&eid=1&ver=") + ProgramVersion());
    EXPECT_EQ(urls.Urls()[1], QStringLiteral("https://velunor.example/"));

    THelpRequests help;
    actions.actContents->trigger();
    EXPECT_EQ(help.Pages(), QStringList{QStringLiteral("index.html")});
}

TEST_F(About, TheCommandOpensTheBox) {
    TdmActionManager actions(sandbox.variables());
    QString version;
    // The callback is set up before the command is triggered. It reads the version while the box
    // is open and then closes it, so the text is kept in a variable outside.
    auto shown = GuiTest::WhenShown<TfrmAbout>([&](TfrmAbout* box) {
        version = box->VersionText();
        QTest::mouseClick(box->CancelButton(), Qt::LeftButton);
    });
    actions.actAbout->trigger();
    EXPECT_TRUE(*shown);
    EXPECT_EQ(version, QStringLiteral("Версия ") + ProgramVersion());
}

// Sends the user's data folder into the sandbox, so that the sample database is not made in the
// real one.
class Sample : public Tips {
protected:
    void SetUp() override {
        Tips::SetUp();
        m_dataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", sandbox.path(QStringLiteral("share")).toUtf8());
    }
    void TearDown() override {
        // qgetenv gives an empty value for an unset variable too, so an empty one is put back as
        // unset.
        if (m_dataHome.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", m_dataHome);
        Tips::TearDown();
    }
    QByteArray m_dataHome;
    // Lives as long as the fixture, so message boxes raised anywhere in a test are recorded.
    TMessageBox::TestHook messages;
};

TEST_F(Sample, IsMadeOnceInTheDataFolderAndSelected) {
    TfrmSelectDB dialog(sandbox.variables());
    auto* button = dialog.findChild<QPushButton*>(QStringLiteral("btnOpenSample"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Открыть пример..."));
    QTest::mouseClick(button, Qt::LeftButton);
    // Prints the recorded texts on failure, since an unexpected box says best what went wrong.
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('\n').toStdString();
    const QString path = dialog.SelectedPath();
    EXPECT_TRUE(path.startsWith(sandbox.path(QStringLiteral("share/"))));
    EXPECT_TRUE(path.endsWith(SampleHousehold::FileName()));
    ASSERT_TRUE(QFileInfo(path).isFile());
    EXPECT_TRUE(dialog.OkButton()->isEnabled());

    // A second press finds the file: nothing is written, the line is not doubled.
    const QByteArray before = TestSupport::ReadAll(path);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(TestSupport::ReadAll(path), before);
    // Pressing twice must select the line already in the list, not add another with the same path.
    EXPECT_EQ(dialog.Lines().count(path), 1);

    // The sample opens and holds a year of history with an exchange and a loan.
    DbConnection connection;
    TdmDataManager::OpenOwnDatabase(connection, path, sandbox.variables().DBPassword());
    auto count = [&](const char* sql) { return connection.scalar(QString::fromLatin1(sql)).toLongLong(); };
    // Lower bounds leave room for the sample to grow without changing the test.
    EXPECT_GE(count("SELECT COUNT(*) FROM ACCOUNTS"), 5);
    EXPECT_GE(count("SELECT COUNT(DISTINCT CURRENCY_ID) FROM ACCOUNTS"), 2);
    EXPECT_GE(count("SELECT COUNT(*) FROM OUTCOMINGS"), 100);
    EXPECT_GE(count("SELECT COUNT(*) FROM TRANSFERS"), 1);
}

TEST_F(Sample, NeverWritesOverAnExistingFile) {
    const QString folder = TDatabaseFiles::SampleFolder();
    ASSERT_TRUE(folder.startsWith(sandbox.path(QStringLiteral("share/"))));
    // The folder is made by hand because the file is planted before the dialog has had a chance to
    // create anything.
    QDir().mkpath(folder);
    const QString path = SampleHousehold::PathIn(folder);
    // The content is not even a database. The file must still be kept byte for byte and its path
    // selected, so the decision rests on the file being there, not on what it holds.
    TestSupport::WriteAll(path, "мои данные");
    TfrmSelectDB dialog(sandbox.variables());
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("btnOpenSample")), Qt::LeftButton);
    EXPECT_EQ(TestSupport::ReadAll(path), QByteArray("мои данные"));
    EXPECT_EQ(dialog.SelectedPath(), path);
}

}  // namespace

namespace {

// With 3 seconds given, two ticks leave 1 and the window open; the third reaches 0 and closes it.
// The second window shows that its button closes it long before its 10 seconds are up.
TEST(MessageWindow, CountsDownOnceASecondAndClosesItself) {
    TfrmMsgDlg notice(QStringLiteral("Копия готова."), QStringLiteral("Резервная копия"),
                      QMessageBox::Information, 3);
    notice.show();
    EXPECT_EQ(notice.Text(), QStringLiteral("Копия готова."));
    EXPECT_EQ(notice.CountdownText(), QStringLiteral("Закроется через 3 сек."));
    notice.Tick();
    EXPECT_EQ(notice.CountdownText(), QStringLiteral("Закроется через 2 сек."));
    notice.Tick();
    EXPECT_TRUE(notice.isVisible());
    notice.Tick();
    EXPECT_EQ(notice.SecondsLeft(), 0);
    EXPECT_FALSE(notice.isVisible());

    TfrmMsgDlg early(QStringLiteral("x"), QStringLiteral("y"), QMessageBox::Information, 10);
    early.show();
    QTest::mouseClick(early.findChild<QPushButton*>(QStringLiteral("btnOk")), Qt::LeftButton);
    EXPECT_FALSE(early.isVisible());
}

TEST(MessageWindow, ClosesOnItsOwnTimer) {
    TfrmMsgDlg notice(QStringLiteral("x"), QStringLiteral("y"), QMessageBox::Information, 1);
    notice.show();
    // Here nobody calls Tick: the window's own timer must close it. The wait returns as soon as
    // that happens, and 3 seconds leave ample slack for a countdown of 1.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !notice.isVisible(); }, 3000));
}

}  // namespace

namespace {

TEST(GettingStartedHelp, TheSelectionDialogsLinkAndF1OpenTheFirstSteps) {
    TestSupport::Sandbox sandbox;
    Variables = &sandbox.variables();
    {
        TfrmSelectDB dialog(sandbox.variables());
        dialog.show();
        dialog.activateWindow();
        // Qt handles shortcuts only in an active window, so the test waits for that before it
        // sends F1.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        THelpRequests help;
        auto* link = dialog.findChild<TLinkLabel*>(QStringLiteral("lbSupportLink"));
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->text(), QStringLiteral("Как начать работу?"));
        QTest::mouseClick(link, Qt::LeftButton);
        QTest::keyClick(dialog.List(), Qt::Key_F1);
        // One entry comes from the link and one from the key; both lead to the same page.
        EXPECT_EQ(help.Pages(), (QStringList{QStringLiteral("start.html"), QStringLiteral("start.html")}));
    }
    Variables = nullptr;
}

}  // namespace

namespace {

TEST(MissingHelp, IsReportedWithWhatToDo) {
    TestSupport::Sandbox sandbox;
    TVariablesPaths paths = sandbox.variablesPaths();
    // Points the program folder at a place where this test puts no help file, with the other paths
    // kept from the sandbox. A settings object of its own is needed to carry the changed path.
    paths.appPath = sandbox.path(QStringLiteral("program/"));
    TVariables variables(paths);
    Variables = &variables;
    TMessageBox::TestHook boxes;
    ShowHelpTopic(1000);
    // Exactly one box is expected, and front() below needs a list that is not empty.
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(boxes.Texts().front().startsWith(QStringLiteral("Справка не открылась: нет файла")))
        << boxes.Texts().front().toStdString();
    EXPECT_TRUE(boxes.Texts().front().contains(QStringLiteral("Установите программу заново")));
    Variables = nullptr;
}

}  // namespace
