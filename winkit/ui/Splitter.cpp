/*
 * Turns a mouse drag on the bar into a clamped offset from the bar's resting place. A press takes
 * the focus and the mouse, moves shift only the ghost and report the offset, and release, Enter or
 * Escape all finish through the same routine. The bar itself stays where it is until the owner
 * moves it.
 */
#include "winkit/ui/Splitter.h"

#include "winkit/ui/AccessibleView.h"

#include "winkit/ui/Drawing.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

// The ghost: a half-tone copy of the bar, drawn over the panes.
class SplitterGhost : public QWidget {
public:
    explicit SplitterGhost(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setObjectName(QStringLiteral("SplitterGhost"));
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QPoint origin = mapToGlobal(QPoint(0, 0));
        // Ties the 8-pixel pattern to the screen grid, so it keeps its phase as the ghost moves:
        // at x = 13 the origin is 3, and 13 + 3 = 16.
        p.setBrushOrigin(-origin.x() & 7, -origin.y() & 7);
        p.fillRect(rect(), QBrush(palette().color(QPalette::WindowText), Qt::Dense4Pattern));
    }
};

}  // namespace

Splitter::Splitter(QWidget* parent, unsigned style) : QWidget(parent), vertical_(style & SplitterStyle::Vertical) {
    setObjectName(QStringLiteral("ClassSplitter"));
    ExposeView(this, QStringLiteral("Splitter"), {}, QAccessible::Separator);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    setFocusPolicy(Qt::ClickFocus);
    setCursor(vertical_ ? Qt::SplitHCursor : Qt::SplitVCursor);
}

Splitter::~Splitter() = default;

// The minimum must not exceed the maximum, as std::clamp requires; with both left at 0 the bar
// cannot be dragged away from its place.
void Splitter::SetLimits(int minimum, int maximum) {
    min_ = minimum;
    max_ = maximum;
}

void Splitter::SetLimits(quint32 packed) {
    // The 16-bit casts restore the sign: 0x0064FFCE gives -50 to 100.
    SetLimits(static_cast<qint16>(packed & 0xFFFF), static_cast<qint16>(packed >> 16));
}

void Splitter::PlaceGhost() {
    if (!ghost_) return;
    // The ghost is a sibling of the bar, so both positions are in the parent's coordinates.
    const QPoint at = vertical_ ? QPoint(x() + offset_, y()) : QPoint(x(), y() + offset_);
    ghost_->setGeometry(QRect(at, size()));
    ghost_->raise();
    ghost_->show();
    ghost_->repaint();
}

void Splitter::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || dragging_) return;
    // Must be read before the bar takes the focus itself; the guarded pointer turns null if that
    // widget is destroyed during the drag.
    previousFocus_ = QApplication::focusWidget();
    setFocus(Qt::MouseFocusReason);
    grabMouse();
    dragging_ = true;
    pressGlobal_ = e->globalPosition().toPoint();
    // Limits that exclude 0 shift the start: 10 to 50 begins at 10.
    offset_ = std::clamp(0, min_, max_);
    if (!ghost_ && parentWidget()) ghost_ = new SplitterGhost(parentWidget());
    PlaceGhost();
    emit dragStarted(this);
}

void Splitter::mouseMoveEvent(QMouseEvent* e) {
    if (!dragging_) return;
    const QPoint d = e->globalPosition().toPoint() - pressGlobal_;
    const int offset = std::clamp(vertical_ ? d.x() : d.y(), min_, max_);
    if (offset == offset_) return;
    offset_ = offset;
    PlaceGhost();
    emit dragMoved(offset_, this);
}

void Splitter::mouseReleaseEvent(QMouseEvent* e) {
    if (dragging_ && e->button() == Qt::LeftButton) EndDrag(true);
}

// The signal goes out last, so its receivers find the drag over and the ghost hidden; a cancelled
// drag emits nothing.
void Splitter::EndDrag(bool accept) {
    dragging_ = false;
    if (ghost_) ghost_->hide();
    if (previousFocus_) previousFocus_->setFocus(Qt::OtherFocusReason);
    releaseMouse();
    if (accept) emit dragAccepted(offset_, this);
}

void Splitter::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (dragging_) EndDrag(true);
        return;
    case Qt::Key_Escape:
        if (dragging_) EndDrag(false);
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Moves the pointer rather than the offset, so a drag follows through the ordinary mouse
        // move and its clamping.
        if (vertical_) QCursor::setPos(QCursor::pos() + QPoint(e->key() == Qt::Key_Left ? -10 : 10, 0));
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (!vertical_) QCursor::setPos(QCursor::pos() + QPoint(0, e->key() == Qt::Key_Up ? -10 : 10));
        return;
    default: QWidget::keyPressEvent(e);
    }
}

void Splitter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Color3DFace());
    TwoColorRect(p, Color3DHighlight(), Color3DShadow(), rect());
}
