#pragma once
// The timer of a window that works sheet after sheet (a continuous scan, a poll of the panel's
// buttons): it ticks only while its window shows, and the window's going (Escape, "&Close", the
// title bar, done()) stops it, so nothing more is read once the window has gone, whatever event
// loop still turns before the window object is destroyed. Minimizing does not stop it.

#include <QObject>
#include <QTimer>

#include <functional>

class QWidget;

class WindowTick : public QObject {
public:
    // singleShot: each Start() gives one tick (a window that reads one sheet per tick re-arms it).
    WindowTick(QWidget* window, int intervalMs, bool singleShot, std::function<void()> tick);
    void Start();
    void Stop() { timer.stop(); }
    bool IsActive() const { return timer.isActive(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window;
    QTimer timer;
    std::function<void()> tick;
};
