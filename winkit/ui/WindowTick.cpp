/*
 * Calls a function from a timer while a window is visible, with the window as both the parent and
 * the watched object.
 */
#include "winkit/ui/WindowTick.h"

#include <QEvent>
#include <QWidget>

WindowTick::WindowTick(QWidget* window, int intervalMs, bool singleShot, std::function<void()> tick)
    : QObject(window), window(window), tick(std::move(tick)) {
    timer.setSingleShot(singleShot);
    timer.setInterval(intervalMs);
    connect(&timer, &QTimer::timeout, this, [this] {
        if (!this->window->isVisible()) return timer.stop();
        this->tick();
    });
    window->installEventFilter(this);
}

void WindowTick::Start() {
    // A window never explicitly shown or hidden may start its timer early; one that was hidden may
    // not.
    if (window->isVisible() || !window->testAttribute(Qt::WA_WState_ExplicitShowHide)) timer.start();
}

bool WindowTick::eventFilter(QObject* watched, QEvent* event) {
    // A minimized window keeps its visibility; a closed or hidden one does not.
    if (watched == window && event->type() == QEvent::Hide && !window->isVisible()) timer.stop();
    return QObject::eventFilter(watched, event);
}
