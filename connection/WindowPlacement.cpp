#include "connection/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <limits>

QScreen* PlacementScreen(const QWidget* window) {
    // A new window may still stand on the primary screen; its parent knows where it belongs.
    if (window && window->parentWidget()) {
        // The parent may be a widget deep inside a window, so window() climbs to the top-level one
        // first.
        if (QScreen* s = window->parentWidget()->window()->screen()) return s;
    }
    if (window) {
        if (QScreen* s = window->screen()) return s;
    }
    return QGuiApplication::primaryScreen();
}

namespace {

// One axis, in 64 bits: a saved rectangle may lie anywhere a 32-bit coordinate reaches. A low
// edge before the area moves to it, else a high edge beyond it moves back.
int ShiftedEdge(int low, int size, int areaLow, int areaSize) {
    if (low < areaLow) return areaLow;
    const int64_t areaHigh = int64_t{areaLow} + areaSize;
    if (int64_t{low} + size <= areaHigh) return low;
    return static_cast<int>(std::max<int64_t>(areaHigh - size, std::numeric_limits<int>::min()));
}

}  // namespace

QPoint ShiftIntoWorkArea(const QRect& area, const QRect& rect) {
    return QPoint(ShiftedEdge(rect.left(), rect.width(), area.left(), area.width()),
                  ShiftedEdge(rect.top(), rect.height(), area.top(), area.height()));
}

QPoint CentredInWorkArea(const QRect& area, const QRect& frame) {
    const int areaRight = area.left() + area.width(), areaBottom = area.top() + area.height();
    const int right = frame.left() + frame.width(), bottom = frame.top() + frame.height();
    const int dx = (area.left() + areaRight - frame.left() - right) / 2;
    const int dy = (area.top() + areaBottom - frame.top() - bottom) / 2;
    return QPoint(frame.left() + dx, frame.top() + dy);
}

void CentreInWorkArea(QWidget* window) {
    if (!window) return;
    QScreen* screen = PlacementScreen(window);
    if (!screen) return;
    // Both frameGeometry() and move() count the window's frame, so the title bar is centred along
    // with the contents.
    window->move(CentredInWorkArea(screen->availableGeometry(), window->frameGeometry()));
}
