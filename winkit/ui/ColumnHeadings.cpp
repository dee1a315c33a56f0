/*
 * Lines up heading labels with values by measuring the width of "0" in the values' font, then
 * places the labels by hand inside a bare row widget.
 */
#include "winkit/ui/ColumnHeadings.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QWidget>

#include <algorithm>
#include <cmath>

// The ends are rounded outwards. With 2 characters, a gap of 1, no inset and an 8-pixel "0", value
// 1 starts at 24 and ends at 40.
std::pair<int, int> ValueSpan(const QFont& valueFont, const ValueColumns& columns, int n) {
    const QFontMetricsF fm(valueFont);
    const qreal pitch = fm.horizontalAdvance(QString(columns.chars + columns.gap, QLatin1Char('0')));
    const qreal left = columns.inset + n * pitch;
    const qreal width = fm.horizontalAdvance(QString(columns.chars, QLatin1Char('0')));
    return {static_cast<int>(std::floor(left)), static_cast<int>(std::ceil(left + width))};
}

QWidget* MakeColumnHeadings(const QStringList& headings, const QFont& valueFont, const ValueColumns& columns,
                            QWidget* parent) {
    auto* row = new QWidget(parent);
    int right = ValueSpan(valueFont, columns, static_cast<int>(headings.size()) - 1).second;
    int height = 0;
    int left = 0;
    for (int i = 0; i < headings.size(); ++i) {
        auto* label = new QLabel(headings[i], row);
        label->adjustSize();
        const auto [from, to] = ValueSpan(valueFont, columns, i);
        // A heading too wide to be centred is pushed right, 2 pixels clear of the one before it.
        const int x = std::max((from + to - label->width()) / 2, left);
        label->move(x, 0);
        left = x + label->width() + 2;
        right = std::max(right, x + label->width());
        height = std::max(height, label->height());
    }
    // No layout manages the labels, so the row has to state its size itself.
    row->setMinimumSize(right, height);
    return row;
}
