/*
 * Draws a clock face with one hand whose angle is the only state that changes between paints. Each
 * step, from the timer or from a direct call, turns the hand and repaints at once, so a busy
 * caller can step it without returning to the event loop.
 */
#include "winkit/ui/ProgressClock.h"

#include "winkit/ui/Drawing.h"

#include <QPainter>

#include <cmath>

ProgressClock::ProgressClock(QWidget* parent, unsigned style) : QWidget(parent) {
    setObjectName(QStringLiteral("ClassProgressClock"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    connect(&timer_, &QTimer::timeout, this, &ProgressClock::Advance);
    // Twelve steps of 250 ms make a full turn in 3 seconds.
    if (style & ProgressClockStyle::Run) StartTimer(250);
}

void ProgressClock::Advance() {
    angle_ = (angle_ + 30) % 360;
    repaint();
}

void ProgressClock::StartTimer(int intervalMs) {
    if (intervalMs <= 0) {
        timer_.stop();
        return;
    }
    timer_.start(intervalMs);
}

// Angle 0 gives about (0, -d), the top, and 90 gives (d, 0), the right; y is negated because
// widget coordinates grow downwards.
QPointF ProgressClock::PointAt(double angle, double d) {
    // 6.28 rather than 2 pi: the face has always been drawn this way.
    const double a = (90.0 - angle) * 6.28 / 360.0;
    return QPointF(d * std::cos(a), -d * std::sin(a));
}

void ProgressClock::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int r = std::min(width(), height()) / 2;
    if (r <= 2) return;
    p.translate(width() / 2, height() / 2);

    // Two-ring sunken bezel.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Color3DShadow(), 1));
    // Arc angles are in sixteenths of a degree, counterclockwise from three o'clock: 45 to 225
    // covers the upper left half.
    p.drawArc(QRectF(-r + 0.5, -r + 0.5, 2 * r - 1, 2 * r - 1), 45 * 16, 180 * 16);
    p.setPen(QPen(Color3DHighlight(), 1));
    p.drawArc(QRectF(-r + 0.5, -r + 0.5, 2 * r - 1, 2 * r - 1), 225 * 16, 180 * 16);
    p.setPen(QPen(Color3DDarkShadow(), 1));
    p.drawArc(QRectF(-r + 1.5, -r + 1.5, 2 * r - 3, 2 * r - 3), 45 * 16, 180 * 16);
    p.setPen(QPen(Color3DLight(), 1));
    p.drawArc(QRectF(-r + 1.5, -r + 1.5, 2 * r - 3, 2 * r - 3), 225 * 16, 180 * 16);

    p.setPen(QPen(Qt::black, 1));
    for (int a = 0; a < 360; a += 30) p.drawLine(PointAt(a, 0.70 * r), PointAt(a, 0.95 * r));
    p.setPen(QPen(QColor(255, 0, 0), 1));
    // The hand runs through the centre, with a shorter tail on the opposite side.
    p.drawLine(PointAt(angle_, 0.65 * r), PointAt(angle_ + 180, 0.30 * r));
}
