/*
 * Keeps a row of title labels centred over the character columns of another widget, whose font
 * gives the column width. Place() works out the positions from both widgets' places in their
 * window, and runs again when this row is resized or shown and when the event filter sees the
 * values widget move, resize or change its font. The values widget must therefore be in the same
 * window as the row.
 */
#include "winkit/ui/ColumnHeads.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QListView>
#include <QStyle>

#include <algorithm>
#include <cmath>

ColumnHeads::ColumnHeads(const QList<Column>& columns, QWidget* values, QWidget* parent)
    : QWidget(parent), columns_(columns), values_(values) {
    for (const Column& c : columns_) {
        auto* title = new QLabel(c.title, this);
        title->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        titles_.push_back(title);
    }
    values_->installEventFilter(this);
}

// Returns the font unchanged when the titles already fit. Otherwise the size grows by need / room:
// a widest title of 24 pixels with an average character of 6 needs 36; a pitch of 3 at 8 pixels
// gives 24, so a 16-pixel font becomes 24.
QFont ColumnHeads::FontForTitles(QFont values, const QStringList& titles, const QFont& titleFont, int pitch) {
    const QFontMetricsF titleMetrics(titleFont);
    qreal widest = 0;
    for (const QString& t : titles) widest = std::max(widest, titleMetrics.horizontalAdvance(t));
    const qreal room = pitch * QFontMetricsF(values).horizontalAdvance(QLatin1Char('0'));
    const qreal need = widest + 2 * titleMetrics.averageCharWidth();
    // pixelSize() is -1 for a font set in points, so such a font is scaled by its point size
    // instead.
    if (need > room && values.pixelSize() > 0)
        values.setPixelSize(static_cast<int>(std::ceil(values.pixelSize() * need / room)));
    else if (need > room)
        values.setPointSizeF(values.pointSizeF() * need / room);
    return values;
}

int ColumnHeads::TextLeft() const {
    int inset = 0;
    if (auto* list = qobject_cast<const QListView*>(values_))
        // Items draw their text a focus frame's margin and a pixel inside the viewport.
        inset = list->viewport()->x() + list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
    else if (auto* label = qobject_cast<const QLabel*>(values_))
        inset = label->contentsRect().left() + label->margin();
    // The two widgets need not be parent and child, so both are mapped to the window they share
    // and the difference is taken.
    return values_->mapTo(window(), QPoint(inset, 0)).x() - mapTo(window(), QPoint(0, 0)).x();
}

void ColumnHeads::Place() {
    const qreal pitch = QFontMetricsF(values_->font()).horizontalAdvance(QLatin1Char('0'));
    const int left = TextLeft();
    for (int i = 0; i < columns_.size(); ++i) {
        QLabel* title = titles_[i];
        const QSize size = title->sizeHint();
        const qreal centre = left + (columns_[i].start + columns_[i].width / 2.0) * pitch;
        // A title wider than its column stays inside the row, still over its column.
        const int x = std::clamp(static_cast<int>(std::lround(centre - size.width() / 2.0)), 0,
                                 std::max(0, width() - size.width()));
        // Titles stand on the row's bottom edge, next to the values, whatever their heights.
        title->setGeometry(x, height() - size.height(), size.width(), size.height());
    }
}

QSize ColumnHeads::sizeHint() const {
    const qreal pitch = QFontMetricsF(values_->font()).horizontalAdvance(QLatin1Char('0'));
    int height = 0, right = 0;
    for (int i = 0; i < columns_.size(); ++i) {
        const QSize size = titles_[i]->sizeHint();
        height = std::max(height, size.height());
        const qreal centre = (columns_[i].start + columns_[i].width / 2.0) * pitch;
        // The row must reach the right end of the furthest title: start 3, width 2 and an 8-pixel
        // "0" put the centre at 32, so a 30-pixel title ends at 47.
        right = std::max(right, static_cast<int>(std::ceil(centre + size.width() / 2.0)));
    }
    return {right, height};
}

QSize ColumnHeads::minimumSizeHint() const { return sizeHint(); }

void ColumnHeads::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    Place();
}

void ColumnHeads::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    Place();
}

// The values may move or change their font after the titles were placed.
bool ColumnHeads::eventFilter(QObject* watched, QEvent* e) {
    if (watched == values_ &&
        (e->type() == QEvent::Move || e->type() == QEvent::Resize || e->type() == QEvent::FontChange)) {
        // The size hint depends on the values' font, so the layout is told before the titles are
        // placed again.
        updateGeometry();
        Place();
    }
    // The event is passed on and not swallowed, so the values widget still handles it.
    return QWidget::eventFilter(watched, e);
}
