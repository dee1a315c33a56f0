#pragma once
// Drawing helpers on QPainter. Rectangles given by four edges are left, top, right, bottom with the
// right and bottom edges outside the rectangle; a QRect covers the same pixels (QRect::right() is the
// last column inside). Coordinates are the painter's; text points are the text's top-left corner.

#include "winkit/ui/TextFormat.h"

#include <QColor>
#include <QPainter>
#include <QRect>
#include <QString>

class QWidget;

inline QColor Rgb(int r, int g, int b) { return QColor(r, g, b); }
// The rectangle of the four edges left, top, right, bottom (right and bottom outside).
inline QRect EdgeRect(int left, int top, int right, int bottom) {
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// The 3-D colours of the current palette.
QColor Color3DHighlight();
QColor Color3DLight();
QColor Color3DFace();
QColor Color3DShadow();
QColor Color3DDarkShadow();

void Line(QPainter& p, int x1, int y1, int x2, int y2);
void ColorLine(QPainter& p, const QColor& color, int x1, int y1, int x2, int y2);
void ColorRect(QPainter& p, const QColor& color, const QRect& r, bool filled);
void ColorRect(QPainter& p, const QColor& color, int left, int top, int right, int bottom, bool filled);
void ColorEllipse(QPainter& p, const QColor& color, const QRect& r, bool filled);
void ColorEllipse(QPainter& p, const QColor& color, int left, int top, int right, int bottom, bool filled);
// Left and top edges in color1; right and bottom edges, one pixel inside, in color2.
void TwoColorRect(QPainter& p, const QColor& color1, const QColor& color2, const QRect& r);
void TwoColorRect(QPainter& p, const QColor& color1, const QColor& color2, int left, int top, int right, int bottom);
// Sunken frame two pixels wide just outside the rectangle.
void ClientFrameRect(QPainter& p, const QRect& r);
void ClientFrameRect(QPainter& p, int left, int top, int right, int bottom);
// Inverts the rectangle through an 8 x 8 checkerboard; drawing it twice restores what was there.
void HalfToneRect(QPainter& p, const QRect& r);
void ExcludeClipRect(QPainter& p, const QRect& r);

void TextOut(QPainter& p, int x, int y, const QString& text);
void TwoColorTextOut(QPainter& p, const QColor& color1, const QColor& color2, int x, int y, const QString& text,
                     int length = -1);

template <typename... A>
void FormatTextOut(QPainter& p, int x, int y, const char* format, const A&... args) {
    TextOut(p, x, y, QString::fromStdString(FormatText(kFormatBufferSize, format ? format : "", args...)));
}

template <typename... A>
void ColorFormatTextOut(QPainter& p, const QColor& color, int x, int y, const char* format, const A&... args) {
    const QPen previous = p.pen();
    p.setPen(color);
    FormatTextOut(p, x, y, format, args...);
    p.setPen(previous);
}

// Window geometry helpers.
void ClientToScreen(const QWidget* window, QRect& r);
void ScreenToClient(const QWidget* window, QRect& r);
void MapRect(const QWidget* from, const QRect& r, const QWidget* to, QRect& out);
void MoveWindow(QWidget* window, const QRect& r, bool repaint);

namespace WindowPos {
inline constexpr unsigned NoSize = 0x0001;
inline constexpr unsigned NoMove = 0x0002;
inline constexpr unsigned NoZOrder = 0x0004;
inline constexpr unsigned NoActivate = 0x0010;
inline constexpr unsigned ShowWindow = 0x0040;
inline constexpr unsigned HideWindow = 0x0080;
}  // namespace WindowPos
// insertAfter: the sibling to go behind, or nullptr for the top (ignored with NoZOrder).
void SetWindowPosition(QWidget* window, QWidget* insertAfter, const QRect& r, unsigned flags);
// Repaints at once without erasing first.
void RefreshWindow(QWidget* window);
