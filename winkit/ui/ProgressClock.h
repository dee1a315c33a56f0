#pragma once
// ProgressClock: a round clock face whose red hand advances by 30 degrees per step, to show that a
// long operation is alive.

#include <QPointF>
#include <QTimer>
#include <QWidget>

namespace ProgressClockStyle {
inline constexpr unsigned Run = 0x01;  // start a 250 ms timer at creation
}  // namespace ProgressClockStyle

class ProgressClock : public QWidget {
    Q_OBJECT
public:
    explicit ProgressClock(QWidget* parent = nullptr, unsigned style = 0);

    // Advances the hand by 30 degrees and repaints.
    void Advance();
    // Advances every interval milliseconds; 0 stops.
    void StartTimer(int intervalMs);
    int Angle() const { return angle_; }
    bool Running() const { return timer_.isActive(); }

    // The point at angle degrees (clockwise from the top) and distance d from the centre.
    static QPointF PointAt(double angle, double d);

    QSize sizeHint() const override { return QSize(32, 32); }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    int angle_ = 0;
    QTimer timer_;
};
