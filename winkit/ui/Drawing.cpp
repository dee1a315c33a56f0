/*
 * Draws lines, outlines, two-tone frames and text on a painter the caller supplies, and places
 * widgets or maps rectangles between their coordinates. The overloads taking four edges turn them
 * into a QRect through EdgeRect and pass it on, so the pixel rules sit in the QRect forms.
 * Rectangles and ellipses share Shape; the sunken frame is two nested runs of TwoColorRect.
 * Helpers that change the pen or the composition mode put it back, while ExcludeClipRect leaves
 * its narrowed clip on the painter.
 */
#include "winkit/ui/Drawing.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

QColor Color3DHighlight() { return QApplication::palette().color(QPalette::Light); }
QColor Color3DLight() { return QApplication::palette().color(QPalette::Midlight); }
QColor Color3DFace() { return QApplication::palette().color(QPalette::Button); }
QColor Color3DShadow() { return QApplication::palette().color(QPalette::Dark); }
QColor Color3DDarkShadow() { return QApplication::palette().color(QPalette::Shadow); }

void Line(QPainter& p, int x1, int y1, int x2, int y2) { p.drawLine(x1, y1, x2, y2); }

void ColorLine(QPainter& p, const QColor& color, int x1, int y1, int x2, int y2) {
    const QPen previous = p.pen();
    p.setPen(QPen(color, 1));
    p.drawLine(x1, y1, x2, y2);
    p.setPen(previous);
}

namespace {
// Outline on the rectangle's own border pixels, like a one-pixel pen inside its edges.
void Shape(QPainter& p, const QColor& color, const QRect& r, bool filled, bool ellipse) {
    if (r.width() <= 0 || r.height() <= 0) return;
    p.save();
    p.setPen(QPen(color, 1));
    p.setBrush(filled ? QBrush(color) : Qt::NoBrush);
    // With a one-pixel pen QPainter covers one column and one row more than the rectangle's size,
    // so it is shrunk first: a rectangle 10 wide at 0 becomes 9 wide and paints columns 0 to 9.
    const QRect outline = r.adjusted(0, 0, -1, -1);
    if (ellipse)
        p.drawEllipse(outline);
    else
        p.drawRect(outline);
    p.restore();
}
}  // namespace

void ColorRect(QPainter& p, const QColor& color, const QRect& r, bool filled) { Shape(p, color, r, filled, false); }
void ColorRect(QPainter& p, const QColor& color, int left, int top, int right, int bottom, bool filled) {
    Shape(p, color, EdgeRect(left, top, right, bottom), filled, false);
}
void ColorEllipse(QPainter& p, const QColor& color, const QRect& r, bool filled) { Shape(p, color, r, filled, true); }
void ColorEllipse(QPainter& p, const QColor& color, int left, int top, int right, int bottom, bool filled) {
    Shape(p, color, EdgeRect(left, top, right, bottom), filled, true);
}

void TwoColorRect(QPainter& p, const QColor& color1, const QColor& color2, const QRect& r) {
    if (r.width() <= 0 || r.height() <= 0) return;
    p.fillRect(QRect(r.left(), r.top(), r.width(), 1), color1);
    p.fillRect(QRect(r.left(), r.top(), 1, r.height()), color1);
    // Drawn after color1, so the top right and bottom left corner pixels end up in color2.
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), color2);
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), color2);
}

void TwoColorRect(QPainter& p, const QColor& color1, const QColor& color2, int left, int top, int right, int bottom) {
    TwoColorRect(p, color1, color2, EdgeRect(left, top, right, bottom));
}

void ClientFrameRect(QPainter& p, const QRect& r) {
    // Outer ring button shadow over highlight, inner ring dark shadow over 3-D light.
    TwoColorRect(p, Color3DShadow(), Color3DHighlight(), r.adjusted(-2, -2, 2, 2));
    // For a rectangle over columns 10 to 19 the outer ring lies on columns 8 and 21 and this one
    // on 9 and 20; the rectangle's own pixels stay untouched.
    TwoColorRect(p, Color3DDarkShadow(), Color3DLight(), r.adjusted(-1, -1, 1, 1));
}

void ClientFrameRect(QPainter& p, int left, int top, int right, int bottom) {
    ClientFrameRect(p, EdgeRect(left, top, right, bottom));
}

void HalfToneRect(QPainter& p, const QRect& r) {
    p.save();
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    // The pattern is tied to the painter's origin and not to the rectangle, so a second call meets
    // the same pixels and the exclusive-or undoes the first.
    p.setBrushOrigin(0, 0);
    p.fillRect(r, QBrush(Qt::white, Qt::Dense4Pattern));
    p.restore();
}

void ExcludeClipRect(QPainter& p, const QRect& r) {
    // Without clipping the clip region is empty, and subtracting from it would leave nothing to
    // paint on; the whole viewport stands in.
    QRegion region = p.hasClipping() ? p.clipRegion() : QRegion(p.viewport());
    p.setClipRegion(region.subtracted(QRegion(r)));
}

// QPainter takes the baseline, so the ascent is added: y 20 with an ascent of 12 draws at 32.
void TextOut(QPainter& p, int x, int y, const QString& text) { p.drawText(x, y + p.fontMetrics().ascent(), text); }

void TwoColorTextOut(QPainter& p, const QColor& color1, const QColor& color2, int x, int y, const QString& text,
                     int length) {
    // A negative length means the whole text, and so does one beyond its end.
    const QString shown = length >= 0 ? text.left(length) : text;
    const QPen previous = p.pen();
    p.setPen(color2);
    // The offset copy goes first, so color1 stays on top where the two overlap.
    TextOut(p, x + 1, y + 1, shown);
    p.setPen(color1);
    TextOut(p, x, y, shown);
    p.setPen(previous);
}

void ClientToScreen(const QWidget* window, QRect& r) {
    // The bottom right corner is the last pixel inside, so mapping both corners keeps the size.
    // Without a window the rectangle stays as it is.
    if (window) r = QRect(window->mapToGlobal(r.topLeft()), window->mapToGlobal(r.bottomRight()));
}

void ScreenToClient(const QWidget* window, QRect& r) {
    if (window) r = QRect(window->mapFromGlobal(r.topLeft()), window->mapFromGlobal(r.bottomRight()));
}

// Goes by way of screen coordinates; a null widget on either side means that side is already in
// them. The work is done on a copy, so `out` may be the same object as `r`.
void MapRect(const QWidget* from, const QRect& r, const QWidget* to, QRect& out) {
    QRect m = r;
    ClientToScreen(from, m);
    ScreenToClient(to, m);
    out = m;
}

void MoveWindow(QWidget* window, const QRect& r, bool repaint) {
    if (!window) return;
    window->setGeometry(r);
    if (repaint) window->update();
}

void SetWindowPosition(QWidget* window, QWidget* insertAfter, const QRect& r, unsigned flags) {
    if (!window) return;
    if (!(flags & WindowPos::NoMove)) window->move(r.topLeft());
    if (!(flags & WindowPos::NoSize)) window->resize(r.size());
    if (!(flags & WindowPos::NoZOrder)) {
        if (insertAfter)
            window->stackUnder(insertAfter);
        else
            window->raise();
    }
    // ShowWindow wins when both show and hide are given, and NoActivate matters only together with
    // it. The attribute must be set before show() to have effect.
    if (flags & WindowPos::ShowWindow) {
        if (flags & WindowPos::NoActivate) window->setAttribute(Qt::WA_ShowWithoutActivating);
        window->show();
    } else if (flags & WindowPos::HideWindow) {
        window->hide();
    }
}

void RefreshWindow(QWidget* window) {
    if (window) window->repaint();
}
