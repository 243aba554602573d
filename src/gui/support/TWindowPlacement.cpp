#include "gui/support/TWindowPlacement.h"

#include "core/app/TRegistryKey.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

// Room a window manager's frame usually takes around the contents: borders and a title
// bar. Only used to keep a window's first size within the screen.
const QSize kFrameAllowance(16, 48);

bool IsFixedSize(const QWidget& window) {
    return window.minimumSize() == window.maximumSize();
}

QScreen* ScreenAt(const QRect& rect) {
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->availableGeometry().intersects(rect))
            return screen;
    }
    return nullptr;
}

QScreen* ScreenOf(const QWidget& window) {
    return window.screen() ? window.screen() : QGuiApplication::primaryScreen();
}

bool FrameKnown(const QWidget& window) {
    return window.frameGeometry() != window.geometry();
}

}  // namespace

QString TWindowPlacement::GroupOf(const QWidget& window) {
    QString className = QString::fromLatin1(window.metaObject()->className());
    QString formName = window.objectName().isEmpty() ? className.mid(1) : window.objectName();
    return className + u'/' + formName;
}

void TWindowPlacement::MoveFrameTo(QWidget& window, const QPoint& position) {
    window.move(position);
    // Created but without a known frame: move() placed the contents at position. The
    // platform window is told that position means the frame, as for a window not created.
    if (window.isWindow() && window.testAttribute(Qt::WA_WState_Created) && window.windowHandle() &&
        !FrameKnown(window))
        window.windowHandle()->setFramePosition(position);
}

bool TWindowPlacement::Restore(QWidget& window, TRegistryKey& userKey) {
    TRegistryKey key = userKey.subKey(GroupOf(window));
    const std::optional<qint32> left = key.tryReadInt(QStringLiteral("Left"));
    const std::optional<qint32> top = key.tryReadInt(QStringLiteral("Top"));
    if (!left || !top)
        return false;
    QSize size = window.size();
    if (!IsFixedSize(window)) {
        const qint32 width = key.readInt(QStringLiteral("Width"), size.width());
        const qint32 height = key.readInt(QStringLiteral("Height"), size.height());
        size = QSize(width, height).expandedTo(window.minimumSize()).boundedTo(window.maximumSize());
    }
    const QRect rect(QPoint(*left, *top), size);
    QScreen* screen = ScreenAt(rect);
    if (!screen)
        return false;
    // Keep the title bar reachable on the screen it is on.
    const QRect available = screen->availableGeometry();
    QPoint position = rect.topLeft();
    position.setX(qBound(available.left(), position.x(), qMax(available.left(), available.right() - 50)));
    position.setY(qBound(available.top(), position.y(), qMax(available.top(), available.bottom() - 50)));
    window.resize(size);
    MoveFrameTo(window, position);
    if (!IsFixedSize(window) && key.readBool(QStringLiteral("Maximized"), false))
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
    return true;
}

void TWindowPlacement::PlaceBeforeFirstShowing(QWidget& window, TRegistryKey* userKey) {
    if (!userKey || !Restore(window, *userKey))
        CenterOnScreen(window);
}

void TWindowPlacement::Save(const QWidget& window, TRegistryKey& userKey) {
    TRegistryKey key = userKey.subKey(GroupOf(window));
    const bool maximized = window.isMaximized();
    // normalGeometry() is the contents' rectangle: the frame's corner lies as far
    // above and to the left of it as it does now.
    const QPoint frameOffset = window.geometry().topLeft() - window.frameGeometry().topLeft();
    const QPoint corner =
        maximized ? window.normalGeometry().topLeft() - frameOffset : window.frameGeometry().topLeft();
    key.writeInt(QStringLiteral("Left"), corner.x());
    key.writeInt(QStringLiteral("Top"), corner.y());
    if (!IsFixedSize(window)) {
        const QSize size = maximized ? window.normalGeometry().size() : window.size();
        key.writeInt(QStringLiteral("Width"), size.width());
        key.writeInt(QStringLiteral("Height"), size.height());
        key.writeBool(QStringLiteral("Maximized"), maximized);
    }
}

void TWindowPlacement::CenterOnScreen(QWidget& window) {
    QScreen* screen = ScreenOf(window);
    if (!screen)
        return;
    // Before the window is first shown its frame is not known yet: the usual one is assumed.
    QRect frame = window.frameGeometry();
    if (!FrameKnown(window))
        frame.setSize(window.size() + kFrameAllowance);
    frame.moveCenter(screen->availableGeometry().center());
    const QRect available = screen->availableGeometry();
    frame.moveTop(qMax(available.top(), frame.top()));
    frame.moveLeft(qMax(available.left(), frame.left()));
    MoveFrameTo(window, frame.topLeft());
}

QSize TWindowPlacement::FittedSize(const QSize& wanted, const QRect& available, const QSize& minimum) {
    const QSize room = (available.size() - kFrameAllowance).expandedTo(QSize(1, 1));
    return wanted.boundedTo(room).expandedTo(minimum);
}

void TWindowPlacement::FitToScreen(QWidget& window, const QSize& wanted) {
    QScreen* screen = ScreenOf(window);
    const QSize size =
        screen ? FittedSize(wanted, screen->availableGeometry(), window.minimumSize()) : wanted;
    window.resize(size.boundedTo(window.maximumSize()));
}
