// A message box's title stays whole in a real window manager's title bar.
#include "TestDisplay.h"
#include "gui/support/TMessageBox.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

TEST(MessageBoxUnderWm, TheFrameIsWiderThanTheTitle) {
    TestDisplay* display = TestDisplay::Current();
    if (!display || !display->Running())
        GTEST_SKIP() << (display ? display->Problem().toStdString() : std::string("no display"));
    const QString title = QStringLiteral("Требуется подтверждение");
    QMessageBox box(QMessageBox::Question, title, QStringLiteral("Удалить?"),
                    QMessageBox::Yes | QMessageBox::No);
    TMessageBox::FitTitle(box);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    // The window manager lays its title bar over the whole width of the box.
    EXPECT_GE(box.width(), TMessageBox::TitleWidth(title));
    // With VELUNOR_SHOTS naming a folder, the screen as it looks, to look at.
    const QString folder = qEnvironmentVariable("VELUNOR_SHOTS");
    if (!folder.isEmpty()) {
        QTest::qWait(300);
        EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(folder +
                                                                         QStringLiteral("/message-box.png")));
    }
}
