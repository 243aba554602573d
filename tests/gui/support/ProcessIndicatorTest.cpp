/*
 * Checks the progress window's step counting and its handling of the application's override
 * cursor. Both start afresh on show: the position returns to 0 and a wait cursor is set, to be
 * undone on hide.
 */
#include "gui/support/TfrmProcessIndicator.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>

#include <gtest/gtest.h>

namespace {

// Reads the top of the override stack; an empty stack counts as the plain arrow.
Qt::CursorShape Pointer() {
    const QCursor* cursor = QApplication::overrideCursor();
    return cursor ? cursor->shape() : Qt::ArrowCursor;
}

TEST(ProcessIndicator, ElevenMaxStepsEndAfterTenSteps) {
    TfrmProcessIndicator indicator;
    EXPECT_EQ(indicator.size(), QSize(240, 80));
    EXPECT_TRUE(indicator.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(indicator.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(indicator.Maximum(), 100);
    indicator.SetMaxSteps(11);
    indicator.SetStep(1);
    indicator.SetMessage(QStringLiteral("Повтор операций..."));
    indicator.show();
    EXPECT_EQ(indicator.MessageLabel()->text(), QStringLiteral("Повтор операций..."));
    EXPECT_EQ(indicator.Position(), 0);
    // With a step of 1, nine steps must stay short of the maximum and the tenth must reach it.
    for (int i = 0; i < 9; ++i)
        indicator.StepIt();
    EXPECT_LT(indicator.Position(), indicator.Maximum());
    indicator.StepIt();
    EXPECT_EQ(indicator.Position(), indicator.Maximum());
    indicator.hide();

    // Showing again starts from 0; StepBy advances by its own amount.
    indicator.SetStep(3);
    indicator.show();
    EXPECT_EQ(indicator.Position(), 0);
    indicator.StepIt();
    indicator.StepBy(2);
    // StepIt adds the set step of 3 and StepBy its own 2, so 0 + 3 + 2 = 5.
    EXPECT_EQ(indicator.Position(), 5);
    indicator.hide();
}

TEST(ProcessIndicator, HidingRestoresThePointerOfTheMomentItWasShown) {
    struct Case {
        const char* what;
        bool before;  // a pointer was set when the window was shown
        int between;  // 0 nothing, 1 replaced, 2 pushed another
    } cases[] = {{"plain", false, 0},
                 {"replaced", false, 1},
                 {"pushed", false, 2},
                 {"over a cross, replaced", true, 1},
                 {"over a cross, pushed", true, 2}};
    for (const Case& c : cases) {
        if (c.before)
            QApplication::setOverrideCursor(Qt::CrossCursor);
        const Qt::CursorShape expected = Pointer();
        {
            TfrmProcessIndicator indicator;
            indicator.show();
            EXPECT_EQ(Pointer(), Qt::WaitCursor) << c.what;
            if (c.between == 1)
                QApplication::changeOverrideCursor(Qt::IBeamCursor);
            else if (c.between == 2)
                QApplication::setOverrideCursor(Qt::IBeamCursor);
            // In the pushed cases the stack holds the beam above the wait cursor, so undoing a
            // single entry would leave the wait cursor showing.
            indicator.hide();
            EXPECT_EQ(Pointer(), expected) << c.what;
        }
        // Override cursors outlive the window; leftovers would change the expected pointer of the
        // next case.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }
}

}  // namespace
