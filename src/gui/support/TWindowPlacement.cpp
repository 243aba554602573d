#include "TWindowPlacement.h"

#include "TRegistryKey.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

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

}  // namespace

QString TWindowPlacement::GroupOf(const QWidget& window) {
    QString className = QString::fromLatin1(window.metaObject()->className());
    QString formName = window.objectName().isEmpty() ? className.mid(1) : window.objectName();
    return className + u'/' + formName;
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
    window.move(position);
    if (!IsFixedSize(window) && key.readBool(QStringLiteral("Maximized"), false))
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
    return true;
}

void TWindowPlacement::Save(const QWidget& window, TRegistryKey& userKey) {
    TRegistryKey key = userKey.subKey(GroupOf(window));
    const bool maximized = window.isMaximized();
    const QRect normal = maximized ? window.normalGeometry() : window.frameGeometry();
    key.writeInt(QStringLiteral("Left"), normal.x());
    key.writeInt(QStringLiteral("Top"), normal.y());
    if (!IsFixedSize(window)) {
        const QSize size = maximized ? window.normalGeometry().size() : window.size();
        key.writeInt(QStringLiteral("Width"), size.width());
        key.writeInt(QStringLiteral("Height"), size.height());
        key.writeBool(QStringLiteral("Maximized"), maximized);
    }
}

void TWindowPlacement::CenterOnScreen(QWidget& window) {
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}
