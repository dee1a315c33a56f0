#pragma once
// Headings over values written in columns of a fixed-pitch font ("08 08 00 ..."): each heading in
// the widget's own font, centred over its value, so a heading names the value under it whatever
// the two fonts are.

#include <QStringList>

class QFont;
class QWidget;

struct ValueColumns {
    int chars = 2;  // characters of one value
    int gap = 1;    // characters between two values
    int inset = 0;  // pixels from the row's left edge to the first value's first character
};

// A row of labels, one per heading, for a layout above the values; `valueFont` is the values'
// font. The row is as wide as the values or the headings, whichever is wider.
QWidget* MakeColumnHeadings(const QStringList& headings, const QFont& valueFont, const ValueColumns& columns,
                            QWidget* parent);

// Where the n-th value's text lies horizontally, from the row's left edge.
std::pair<int, int> ValueSpan(const QFont& valueFont, const ValueColumns& columns, int n);
