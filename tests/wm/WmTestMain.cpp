#include "TestDisplay.h"

#include "gui/support/TVelunorApplication.h"

#include <gtest/gtest.h>

#include <memory>

// The tests of this program run on an X server of their own with a window manager, through
// Qt's xcb platform whatever QT_QPA_PLATFORM says. Where Xvfb or openbox is missing they
// report themselves skipped.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    TestDisplay display;
    std::unique_ptr<TVelunorApplication> app;
    TestDisplay::SetCurrent(&display);
    if (display.Start()) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        app = std::make_unique<TVelunorApplication>(argc, argv);
    }
    const int result = RUN_ALL_TESTS();
    app.reset();
    return result;
}
