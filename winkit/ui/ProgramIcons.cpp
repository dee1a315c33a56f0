#include "winkit/ui/ProgramIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace {

// A mark-reading sheet seen slightly from the left: white paper, the timing-mark track down its
// left edge and a few answer bubbles, two of them marked. Coordinates on a 64 × 64 grid.
void DrawSheet(QPainter& p, const QRectF& r, int marked) {
    p.setPen(QPen(QColor(60, 60, 70), 2.0));
    p.setBrush(Qt::white);
    p.drawRoundedRect(r, 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 20, 20));
    const qreal rowStep = (r.height() - 10) / 5.0;
    for (int t = 0; t < 5; ++t) p.drawRect(QRectF(r.left() + 3, r.top() + 6 + t * rowStep, 5, 3.5));
    for (int t = 0; t < 5; ++t) {
        for (int c = 0; c < 3; ++c) {
            const QRectF bubble(r.left() + 13 + c * 9, r.top() + 5 + t * rowStep, 7, 5.5);
            const bool dark = (t * 3 + c) % 4 == marked;
            p.setPen(QPen(QColor(110, 110, 120), 1.0));
            p.setBrush(dark ? QColor(20, 20, 20) : Qt::white);
            p.drawEllipse(bubble);
        }
    }
}

void DrawVetra(QPainter& p) {
    DrawSheet(p, QRectF(6, 3, 42, 56), 1);
    // A green check over the sheet's lower right corner: the sheet read as it should be.
    p.setBrush(QColor(30, 140, 60));
    p.setPen(QPen(Qt::white, 2.5));
    p.drawEllipse(QRectF(34, 34, 28, 28));
    QPainterPath tick;
    tick.moveTo(41, 48);
    tick.lineTo(46.5, 54);
    tick.lineTo(55.5, 41);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 4.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(tick);
}

void DrawCorvanUtilities(QPainter& p) {
    DrawSheet(p, QRectF(4, 3, 42, 56), 2);
    // A blue gear over the sheet's lower right corner: service and set-up.
    const QPointF centre(46, 46);
    QPainterPath gear;
    const int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i) {
        const qreal a0 = (i - 0.5) * M_PI / teeth, a1 = (i + 0.5) * M_PI / teeth;
        const qreal radius = i % 2 == 0 ? 17.0 : 13.0;
        const QPointF p0 = centre + QPointF(std::cos(a0), std::sin(a0)) * radius;
        const QPointF p1 = centre + QPointF(std::cos(a1), std::sin(a1)) * radius;
        if (i == 0)
            gear.moveTo(p0);
        else
            gear.lineTo(p0);
        gear.lineTo(p1);
    }
    gear.closeSubpath();
    gear.addEllipse(centre, 5.5, 5.5);
    gear.setFillRule(Qt::OddEvenFill);
    p.setPen(QPen(Qt::white, 2.0));
    p.setBrush(QColor(30, 90, 170));
    p.drawPath(gear);
}

}  // namespace

QImage ProgramIconImage(ProgramIconKind kind, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);
    if (kind == ProgramIconKind::Vetra)
        DrawVetra(p);
    else
        DrawCorvanUtilities(p);
    return image;
}

QIcon ProgramIcon(ProgramIconKind kind) {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128}) icon.addPixmap(QPixmap::fromImage(ProgramIconImage(kind, size)));
    return icon;
}
