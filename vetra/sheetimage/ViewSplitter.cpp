/*
 * Lets the user drag a bar and reports how far it went: the press notes the start, moves keep the
 * clamped distance, and releasing the left button emits it. The bar does not move itself.
 */
#include "ViewSplitter.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

ViewSplitter::ViewSplitter(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ClassSplitter"));
    setCursor(Qt::SplitVCursor);
}

void ViewSplitter::SetLimits(int low, int high) {
    minimum = low;
    // std::clamp needs the upper bound to be no lower than the lower one.
    maximum = std::max(low, high);
}

void ViewSplitter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
}

void ViewSplitter::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragging = true;
    pressY = event->globalPosition().toPoint().y();
    offset = 0;
}

void ViewSplitter::mouseMoveEvent(QMouseEvent* event) {
    if (dragging) offset = std::clamp(event->globalPosition().toPoint().y() - pressY, minimum, maximum);
}

void ViewSplitter::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging || event->button() != Qt::LeftButton) return;
    dragging = false;
    emit DragAccepted(offset);
}
