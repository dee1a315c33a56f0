#include "connection/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

QScreen* PlacementScreen(const QWidget* window) {
    // A new window may still stand on the primary screen; its parent knows where it belongs.
    if (window && window->parentWidget()) {
        if (QScreen* s = window->parentWidget()->window()->screen()) return s;
    }
    if (window) {
        if (QScreen* s = window->screen()) return s;
    }
    return QGuiApplication::primaryScreen();
}

QPoint ShiftIntoWorkArea(const QRect& area, const QRect& rect) {
    // Right and bottom edges as the first column and row outside (left + width).
    const int areaRight = area.left() + area.width(), areaBottom = area.top() + area.height();
    const int right = rect.left() + rect.width(), bottom = rect.top() + rect.height();
    int dx = 0, dy = 0;
    if (rect.left() < area.left())
        dx = area.left() - rect.left();
    else if (right > areaRight)
        dx = areaRight - right;
    if (rect.top() < area.top())
        dy = area.top() - rect.top();
    else if (bottom > areaBottom)
        dy = areaBottom - bottom;
    return QPoint(rect.left() + dx, rect.top() + dy);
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
    window->move(CentredInWorkArea(screen->availableGeometry(), window->frameGeometry()));
}
