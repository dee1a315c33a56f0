/*
 * Asks the source callback for fresh charts whenever a size, a layout or a picture is needed,
 * splits the view into grid cells or leaves the split to an arrangement callback, and passes each
 * chart with its rectangle to DrawChart. The screen and Picture() share one paint routine, which
 * replaces the records that the overlay and callers of Drawn() read. RenderCharts does the same
 * job without a widget, and ChartWindow stacks views over a close button.
 */
#include "winkit/ui/ChartView.h"

#include "winkit/ui/AccessibleView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// At least one column is kept, so the divisions in Grid() and Areas() have no zero divisor.
ChartView::ChartView(QWidget* parent, Source source, int columns)
    : QWidget(parent), source(std::move(source)), columns(std::max(1, columns)) {
    setAttribute(Qt::WA_OpaquePaintEvent);  // the paint fills the background itself
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The constructor's parameter hides the member of the same name and has been moved from, so
    // the lambda must go through this->source.
    ExposeView(
        this, QStringLiteral("Chart"), [this] { return ChartsText(this->source()); }, QAccessible::Chart);
}

void ChartView::SetArrangement(Arrangement a) {
    arrangement = std::move(a);
    update();
}

void ChartView::SetOverlay(Overlay o) {
    overlay = std::move(o);
    update();
}

void ChartView::SetChartSize(QSize leastChars, QSize preferredChars) {
    least = leastChars;
    preferred = preferredChars;
    updateGeometry();
}

// No charts count as one, which keeps the grid at 1 x 1 or more. Rows are rounded up: 5 charts in
// 2 columns give (5 + 2 - 1) / 2 = 3 rows.
QSize ChartView::Grid() const {
    const size_t count = std::max<size_t>(1, source().size());
    const int c = std::min<int>(columns, static_cast<int>(count));
    return {c, static_cast<int>((count + static_cast<size_t>(c) - 1) / static_cast<size_t>(c))};
}

QRectF ChartView::Area() const { return QRectF(rect()).adjusted(6, 6, -6, -6); }

std::vector<QRectF> ChartView::Areas() const {
    const size_t count = source().size();
    const QRectF all = Area();
    if (arrangement) return arrangement(all, count);
    const QSize grid = Grid();
    const double w = all.width() / grid.width(), h = all.height() / grid.height();
    std::vector<QRectF> areas;
    for (size_t i = 0; i < count; ++i) {
        const int column = static_cast<int>(i) % grid.width(), row = static_cast<int>(i) / grid.width();
        // The gap is cut from a cell's own right or bottom edge, except in the last column or row.
        // With 200 pixels and 2 columns, the cells start at 0 and 100 and are 88 and 100 wide.
        areas.emplace_back(all.left() + column * w, all.top() + row * h, w - (column + 1 < grid.width() ? 12 : 0),
                           h - (row + 1 < grid.height() ? 10 : 0));
    }
    return areas;
}

// An index past the charts or past the areas throws std::out_of_range through at().
ChartGeometry ChartView::Geometry(size_t i) const {
    const std::vector<Chart> charts = source();
    return ChartGeometry(charts.at(i), Areas().at(i), QFontMetricsF(font()));
}

// With an arrangement the whole view is sized as a single chart, since the grid no longer tells
// how the charts lie. The 12 pixels are the two 6-pixel margins of Area().
QSize ChartView::sizeHint() const {
    const QFontMetrics m(font());
    const QSize grid = arrangement ? QSize(1, 1) : Grid();
    return {preferred.width() * m.averageCharWidth() * grid.width() + 12,
            preferred.height() * m.height() * grid.height() + 12};
}

QSize ChartView::minimumSizeHint() const {
    const QFontMetrics m(font());
    const QSize grid = arrangement ? QSize(1, 1) : Grid();
    return {least.width() * m.averageCharWidth() * grid.width() + 12, least.height() * m.height() * grid.height() + 12};
}

void ChartView::Paint(QPainter& p) {
    p.fillRect(rect(), palette().color(QPalette::Base));
    p.setFont(font());
    const std::vector<Chart> charts = source();
    const std::vector<QRectF> areas = Areas();
    // One record per chart, even where the arrangement returned fewer areas; a chart without an
    // area is skipped and its record stays empty.
    drawn.assign(charts.size(), ChartRecord{});
    for (size_t i = 0; i < charts.size() && i < areas.size(); ++i) {
        p.setPen(palette().color(QPalette::Text));
        DrawChart(p, charts[i], areas[i], &drawn[i]);
    }
    if (overlay) overlay(p, drawn);
}

void ChartView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    Paint(p);
}

QImage ChartView::Picture() {
    QImage image(size(), QImage::Format_RGB32);
    QPainter p(&image);
    Paint(p);
    return image;
}

QImage RenderCharts(const std::vector<Chart>& charts, const std::vector<QRectF>& areas, QSize size, const QFont& font,
                    std::vector<ChartRecord>* drawn) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(font);
    std::vector<ChartRecord> records(charts.size());
    for (size_t i = 0; i < charts.size() && i < areas.size(); ++i) {
        p.setPen(Qt::black);
        DrawChart(p, charts[i], areas[i], &records[i]);
    }
    if (drawn) *drawn = std::move(records);
    return image;
}

ChartWindow::ChartWindow(QWidget* owner, const QString& name, const QString& title, ChartView* view)
    : ChartWindow(owner, name, title, std::vector<ChartView*>{view}) {}

ChartWindow::ChartWindow(QWidget* owner, const QString& name, const QString& title,
                         const std::vector<ChartView*>& views)
    : QDialog(owner), views(views) {
    setObjectName(name);
    setWindowTitle(title);
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName(QStringLiteral("2"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    // Equal stretch shares the height among the views, while the button row keeps its own.
    for (ChartView* view : views) layout->addWidget(view, 1);
    layout->addLayout(buttons);
}

void ChartWindow::Open() {
    // Set here and not in the constructor, so a window shown in another way stays with its
    // creator. After Open() a kept pointer dangles once the window is closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    show();
}
