// The expense dialog comes back where the user left it, under a real window manager: the
// dialog of the program as users open it, over the main window, modal, closed with Esc.
#include "GuiTestSupport.h"
#include "TestDisplay.h"
#include "core/db/DbConnection.h"
#include "gui/operations/OperationDialogs.h"
#include "gui/operations/TfrmOutcomingEdit.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

inline void PrintTo(const QPoint& p, std::ostream* os) {
    *os << '(' << p.x() << ", " << p.y() << ')';
}

namespace {

class OperationDialogUnderWm : public GuiTest::OpenHousehold {
protected:
    void SetUp() override {
        TestDisplay* display = TestDisplay::Current();
        if (!display || !display->Running())
            GTEST_SKIP() << (display ? display->Problem().toStdString() : std::string("no display"));
        GuiTest::OpenHousehold::SetUp();
    }

    qint64 AnExpense() {
        return dm->Connection()
            .scalar(QStringLiteral("SELECT MIN(ID) FROM OUTCOMINGS WHERE TRANSFER_ID IS NULL"))
            .toLongLong();
    }
};

}  // namespace

TEST_F(OperationDialogUnderWm, ExpenseDialogReopensWhereItWasLeft) {
    QMainWindow owner;
    owner.setCentralWidget(new QLabel(QStringLiteral("Главное окно")));
    owner.resize(900, 600);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint left(available.left() + 150, available.top() + 120);
    const qint64 expense = AnExpense();

    // Each opening: the frame's corner once the window manager has framed the dialog; the
    // first time the user drags it to `left`. Esc closes it (nothing was changed).
    std::vector<QPoint> corners;
    for (int opening = 0; opening < 4; ++opening) {
        auto shown = GuiTest::WhenShown<TfrmOutcomingEdit>([&](TfrmOutcomingEdit* dialog) {
            const bool framed = QTest::qWaitForWindowExposed(dialog) && QTest::qWaitFor([&] {
                                    return dialog->frameGeometry() != dialog->geometry();
                                });
            EXPECT_TRUE(framed);
            if (opening == 0) {
                dialog->move(left);
                (void)QTest::qWaitFor([&] { return dialog->frameGeometry().topLeft() == left; }, 2000);
            } else {
                // Let a window manager that moves the window late do so before it is read.
                QTest::qWait(100);
            }
            corners.push_back(dialog->frameGeometry().topLeft());
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        EXPECT_FALSE(OpenOperationDialog(TOperationDialogKind::Outcoming, &owner, expense));
        ASSERT_TRUE(*shown) << "opening " << opening;
    }
    EXPECT_EQ(corners, std::vector<QPoint>(4, left));
}
