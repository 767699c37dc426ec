/*
 * Keeps a window inside its screen's available area. It finds the screen under the frame's centre
 * and measures the frame, which is the real one or, before framing, the style's border and title
 * bar. It then shrinks a resizable window to the room left inside the frame, and clamps the
 * frame's corner into the area on each axis.
 */
#include "ui/OnScreen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace {

QScreen* screenOf(const QWidget& window) {
    // A frame centre that lies off every screen falls back to the window's own screen.
    if (QScreen* screen = QGuiApplication::screenAt(window.frameGeometry().center()))
        return screen;
    return window.screen();
}

bool isFramed(const QWidget& window) {
    return window.frameGeometry() != window.geometry();
}

QMargins frameOf(const QWidget& window) {
    const QRect outer = window.frameGeometry();
    const QRect inner = window.geometry();
    if (isFramed(window))
        return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                        outer.bottom() - inner.bottom());
    const int border = window.style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &window);
    const int title = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
    return QMargins(border, title, border, border);
}

// The first position at or after `position` from which `length` fits
// before `end`; the start when nothing does.
int clampedInto(int position, int length, int start, int end) {
    // With position 900, length 300 and an area from 0 to 1000, min(900, 700) gives 700. With
    // length 1200, min gives -200 and max lifts it to 0, so the left or top edge stays reachable.
    return std::max(start, std::min(position, end - length));
}

}  // namespace

void KeepOnScreen(QWidget& window) {
    const QScreen* screen = screenOf(window);
    if (screen == nullptr)
        return;
    const QRect area = screen->availableGeometry();
    const QMargins frame = frameOf(window);
    if (window.minimumSize() != window.maximumSize()) {
        const QSize room = area.size().shrunkBy(frame);
        // expandedTo runs last, so the least size wins over the room when the two conflict.
        const QSize fitting = window.size().boundedTo(room).expandedTo(window.minimumSize());
        if (fitting != window.size())
            window.resize(fitting);
    }
    // A framed window's position is that of its frame; before the window
    // manager has framed it, that of its inside.
    const QPoint inset = isFramed(window) ? QPoint() : QPoint(frame.left(), frame.top());
    const QPoint corner = window.pos() - inset;
    const QSize outer = window.size().grownBy(frame);
    const QPoint placed(clampedInto(corner.x(), outer.width(), area.left(), area.left() + area.width()),
                        clampedInto(corner.y(), outer.height(), area.top(), area.top() + area.height()));
    if (placed != corner)
        window.move(placed + inset);
}
