#pragma once
// Splitter: a bar that the operator drags to resize the panes beside it. While dragging, a
// half-tone ghost of the bar follows the mouse within the limits; the owner hears of the start,
// every move and the accepted end, and moves the panes itself.

#include <QPointer>
#include <QWidget>

namespace SplitterStyle {
inline constexpr unsigned Vertical = 0x01;  // a vertical bar, dragged sideways
}  // namespace SplitterStyle

class Splitter : public QWidget {
    Q_OBJECT
public:
    explicit Splitter(QWidget* parent = nullptr, unsigned style = 0);
    ~Splitter() override;

    void SetLimits(int minimum, int maximum);
    // Low 16 bits the minimum offset, high 16 bits the maximum, both signed.
    void SetLimits(quint32 packed);
    int Minimum() const { return min_; }
    int Maximum() const { return max_; }
    bool IsVertical() const { return vertical_; }
    bool Dragging() const { return dragging_; }
    int Offset() const { return offset_; }
    QWidget* Ghost() const { return ghost_; }

signals:
    void dragStarted(Splitter* splitter);
    void dragMoved(int offset, Splitter* splitter);
    void dragAccepted(int offset, Splitter* splitter);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void EndDrag(bool accept);
    void PlaceGhost();

    bool vertical_;
    int min_ = 0;
    int max_ = 0;
    bool dragging_ = false;
    int offset_ = 0;
    QPoint pressGlobal_;
    QPointer<QWidget> previousFocus_;
    QWidget* ghost_ = nullptr;
};
