// Where the connection's windows (and the programs' sheets) stand: on the work area of the
// screen their parent is on, which need not start at 0 (a top panel, a second monitor).
#pragma once

#include <QPoint>
#include <QRect>

class QScreen;
class QWidget;

// The screen a window is placed on: its parent window's, else its own, else the primary one.
QScreen* PlacementScreen(const QWidget* window);

// Moves a rectangle back into the work area (position only): a left edge left of it or a right
// edge beyond it shifts it horizontally by the difference at that edge; the same vertically.
// Returns the new top-left corner.
QPoint ShiftIntoWorkArea(const QRect& workArea, const QRect& rect);

// The top-left corner that centres a frame in the work area: the shift is half of what is left
// over on each axis (integer division), measured from the work area's own edges.
QPoint CentredInWorkArea(const QRect& workArea, const QRect& frame);

// Moves a top-level window to the middle of its placement screen's work area.
void CentreInWorkArea(QWidget* window);
