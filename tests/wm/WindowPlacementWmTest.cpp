// Windows come back where the user left them, under a real window manager whose frames and
// title bars Qt learns only after a window is shown.
#include "TestDisplay.h"
#include "core/app/TRegistryKey.h"
#include "gui/support/TWindowPlacement.h"
#include "gui/templates/TtplOkCancelForm.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QShowEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

inline void PrintTo(const QPoint& p, std::ostream* os) {
    *os << '(' << p.x() << ", " << p.y() << ')';
}
inline void PrintTo(const QSize& s, std::ostream* os) {
    *os << s.width() << 'x' << s.height();
}

namespace {

// A top-level window placed as the program's main window is: the stored placement when it
// first shows (else the first size fitted to the screen, centred), stored when it closes.
class PlacedMainWindow : public QMainWindow {
public:
    PlacedMainWindow(TRegistryKey& key, QSize firstSize) : m_key(key), m_firstSize(firstSize) {
        setObjectName(QStringLiteral("frmProbeMain"));
        setMinimumSize(400, 300);
        resize(firstSize);
        setCentralWidget(new QLabel(QStringLiteral("Главное окно")));
    }

protected:
    void showEvent(QShowEvent* event) override {
        if (!m_placed) {
            m_placed = true;
            if (!TWindowPlacement::Restore(*this, m_key)) {
                TWindowPlacement::FitToScreen(*this, m_firstSize);
                TWindowPlacement::CenterOnScreen(*this);
            }
        }
        QMainWindow::showEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        TWindowPlacement::Save(*this, m_key);
        QMainWindow::closeEvent(event);
    }

private:
    TRegistryKey& m_key;
    QSize m_firstSize;
    bool m_placed = false;
};

class WindowPlacementUnderWm : public ::testing::Test {
protected:
    void SetUp() override {
        TestDisplay* display = TestDisplay::Current();
        if (!display || !display->Running())
            GTEST_SKIP() << (display ? display->Problem().toStdString() : std::string("no display"));
    }

    // Waits until the window is on the screen with the frame the window manager gave it.
    static bool Framed(QWidget& window) {
        return QTest::qWaitForWindowExposed(&window) &&
               QTest::qWaitFor([&] { return window.frameGeometry() != window.geometry(); });
    }
    // Waits (a while at most) for the frame's corner to reach where it should be.
    static QPoint FrameCornerWhenAt(QWidget& window, const QPoint& expected) {
        (void)QTest::qWaitFor([&] { return window.frameGeometry().topLeft() == expected; }, 2000);
        return window.frameGeometry().topLeft();
    }
    static QRect Available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    QTemporaryDir m_dir;
    TRegistryKey m_key{m_dir.filePath(QStringLiteral("settings.ini"))};
};

std::unique_ptr<TtplOkCancelForm> MakeDialog(TRegistryKey& key) {
    auto dialog = std::make_unique<TtplOkCancelForm>();
    dialog->setObjectName(QStringLiteral("frmProbeDialog"));
    dialog->setWindowTitle(QStringLiteral("Диалог"));
    auto* layout = new QVBoxLayout(dialog->ClientArea());
    layout->addWidget(new QLabel(QStringLiteral("Содержимое диалога")));
    dialog->SetPlacementKey(&key);
    dialog->FixSize(QSize(320, 180));
    return dialog;
}

}  // namespace

TEST_F(WindowPlacementUnderWm, DialogReopensWhereItWasLeft) {
    QPoint left;
    {
        auto dialog = MakeDialog(m_key);
        dialog->show();
        ASSERT_TRUE(Framed(*dialog));
        // Nothing stored: the dialog, title bar included, opens inside the free area.
        EXPECT_TRUE(Available().contains(dialog->frameGeometry())) << dialog->frameGeometry().y();
        // The user puts it elsewhere, then closes it with OK.
        left = QPoint(Available().left() + 140, Available().top() + 110);
        dialog->move(left);
        ASSERT_EQ(FrameCornerWhenAt(*dialog, left), left);
        dialog->accept();
    }
    for (int opening = 1; opening <= 4; ++opening) {
        SCOPED_TRACE(opening);
        auto dialog = MakeDialog(m_key);
        dialog->show();
        ASSERT_TRUE(Framed(*dialog));
        EXPECT_EQ(FrameCornerWhenAt(*dialog, left), left);
        dialog->reject();  // Cancel stores the placement as well
    }
    EXPECT_EQ(m_key.subKey(TWindowPlacement::GroupOf(*MakeDialog(m_key))).readInt(QStringLiteral("Top"), -1),
              left.y());
}

TEST_F(WindowPlacementUnderWm, MainWindowKeepsPlaceAndSizeOverOpenings) {
    QPoint left;
    const QSize size(760, 520);
    {
        PlacedMainWindow window(m_key, QSize(1100, 760));
        window.show();
        ASSERT_TRUE(Framed(window));
        EXPECT_TRUE(Available().contains(window.frameGeometry()));
        left = QPoint(Available().left() + 60, Available().top() + 45);
        window.resize(size);
        window.move(left);
        ASSERT_EQ(FrameCornerWhenAt(window, left), left);
        (void)QTest::qWaitFor([&] { return window.size() == size; }, 2000);
        ASSERT_EQ(window.size(), size);
        window.close();
    }
    for (int opening = 1; opening <= 4; ++opening) {
        SCOPED_TRACE(opening);
        PlacedMainWindow window(m_key, QSize(1100, 760));
        window.show();
        ASSERT_TRUE(Framed(window));
        EXPECT_EQ(FrameCornerWhenAt(window, left), left);
        EXPECT_EQ(window.size(), size);
        window.close();
    }
}

TEST_F(WindowPlacementUnderWm, FirstOpeningFitsWindowsLargerThanTheScreen) {
    const QRect available = Available();
    PlacedMainWindow window(m_key, available.size() + QSize(200, 150));
    window.show();
    ASSERT_TRUE(Framed(window));
    // The title bar and every edge are on the screen.
    EXPECT_TRUE(available.contains(window.frameGeometry()))
        << window.frameGeometry().x() << ',' << window.frameGeometry().y() << ' '
        << window.frameGeometry().width() << 'x' << window.frameGeometry().height();
    window.close();
}
