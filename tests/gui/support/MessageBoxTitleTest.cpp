/*
 * Checks that a message box is widened to its title when the text is short, and left alone when
 * the text is already wide enough. Two boxes with the same content are shown, one plain and one
 * passed through FitTitle before show, and their real widths are compared once the window is
 * exposed.
 */
#include "gui/support/TMessageBox.h"
#include "gui/widgets/TfrmCalculator.h"

#include <QMessageBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

TEST(MessageBoxTitle, ABoxIsAtLeastAsWideAsItsTitleNeeds) {
    struct Case {
        const char* name;
        QString title;
        QString text;
    };
    const Case cases[] = {
        // clang-format off
        {"a short text under a long title", QStringLiteral("Требуется подтверждение"), QStringLiteral("Удалить?")},
        {"a long title of a warning", QStringLiteral("Ошибка при сохранении резервной копии базы данных"),
         QStringLiteral("Нет места.")},
        // clang-format on
    };
    for (const Case& c : cases) {
        // Puts the case's name into any failure message of this round.
        SCOPED_TRACE(c.name);
        QMessageBox plain(QMessageBox::Question, c.title, c.text, QMessageBox::Yes | QMessageBox::No);
        plain.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain));
        // Without the fit the box is narrower than its title: the case is real.
        EXPECT_LT(plain.width(), TMessageBox::TitleWidth(c.title));
        plain.hide();

        QMessageBox fitted(QMessageBox::Question, c.title, c.text, QMessageBox::Yes | QMessageBox::No);
        TMessageBox::FitTitle(fitted);
        fitted.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&fitted));
        EXPECT_GE(fitted.width(), TMessageBox::TitleWidth(c.title));
        // The needed width is more than the bare text of the title, since a title bar holds other
        // things too.
        EXPECT_GT(TMessageBox::TitleWidth(c.title), fitted.fontMetrics().horizontalAdvance(c.title));
    }
}

// 300 characters make the box wider than its short title needs, so the fit, which sets only a
// lower limit, must change nothing.
TEST(MessageBoxTitle, ALongTextKeepsItsOwnWidth) {
    const QString text(300, QLatin1Char('x'));
    QMessageBox plain(QMessageBox::Information, QStringLiteral("Сведения"), text);
    plain.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain));
    QMessageBox fitted(QMessageBox::Information, QStringLiteral("Сведения"), text);
    TMessageBox::FitTitle(fitted);
    fitted.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fitted));
    EXPECT_EQ(fitted.width(), plain.width());
}
