#include "vetra/readers/BarCodeQAChart.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr qreal Margin = 8;
constexpr qreal LegendHeight = 18;

}  // namespace

BarCodeQAChartData BarCodeQAChartData::From(const BarCodeQARun& run) {
    BarCodeQAChartData data;
    const BarCodeQAStatistics& s = run.Statistics();
    data.sheets = s.Sheets();
    for (uint32_t k = 0; k < s.LabelCount(); ++k) {
        Label label;
        label.name = s.Expected()[k].name;
        if (k < run.GoodHistory().size()) label.good = run.GoodHistory()[k];
        label.positionSeen = s.LabelPositionSeen(k);
        label.lowest = s.LowestPosition(k);
        label.highest = s.HighestPosition(k);
        data.labels.push_back(std::move(label));
    }
    return data;
}

bool BarCodeQAChartData::HasPositions() const {
    return std::any_of(labels.begin(), labels.end(), [](const Label& l) { return l.positionSeen; });
}

BarCodeQAChartLayout::BarCodeQAChartLayout(const BarCodeQAChartData& data, QSizeF size) {
    const QRectF all(Margin, Margin + LegendHeight, size.width() - 2 * Margin,
                     size.height() - 2 * Margin - LegendHeight);
    if (!data.HasPositions()) {
        rates = all;
        return;
    }
    // Rates on the upper two thirds, position bars below.
    const qreal split = all.height() * 2 / 3;
    rates = QRectF(all.left(), all.top(), all.width(), split - Margin);
    positions = QRectF(all.left(), all.top() + split, all.width(), all.height() - split);
    axisLow = UINT32_MAX;
    axisHigh = 0;
    for (const auto& l : data.labels) {
        if (!l.positionSeen) continue;
        axisLow = std::min(axisLow, l.lowest);
        axisHigh = std::max(axisHigh, l.highest);
    }
}

QPointF BarCodeQAChartLayout::RatePoint(const BarCodeQAChartData& data, size_t label, uint32_t sheet) const {
    const auto& good = data.labels[label].good;
    const qreal rate = sheet == 0 || sheet > good.size() ? 0.0 : qreal(good[sheet - 1]) / sheet;
    // One sheet alone sits in the middle; more spread over the width.
    const qreal x =
        data.sheets <= 1 ? rates.center().x() : rates.left() + rates.width() * (sheet - 1) / (data.sheets - 1);
    return {x, rates.bottom() - rates.height() * rate};
}

QRectF BarCodeQAChartLayout::PositionBar(const BarCodeQAChartData& data, size_t label) const {
    const auto& l = data.labels[label];
    if (!l.positionSeen || positions.isEmpty()) return {};
    const qreal rowHeight = positions.height() / qreal(data.labels.size());
    const qreal span = axisHigh > axisLow ? qreal(axisHigh - axisLow) : 1.0;
    auto x = [&](uint32_t p) { return positions.left() + positions.width() * (p - axisLow) / span; };
    // A single position still shows as a short bar.
    const qreal left = x(l.lowest), right = std::max(x(l.highest), left + 3);
    return QRectF(left, positions.top() + rowHeight * label + rowHeight * 0.2, right - left, rowHeight * 0.6);
}

QColor LabelColour(size_t label) {
    static const QColor colours[] = {QColor(0, 90, 200),  QColor(200, 40, 40),  QColor(0, 150, 60),
                                     QColor(220, 130, 0), QColor(130, 40, 170), QColor(0, 150, 160)};
    return colours[label % 6];
}

BarCodeQAChart::BarCodeQAChart(BarCodeQAChartData data, QWidget* parent) : QWidget(parent), data(std::move(data)) {
    setObjectName("chart");
    setMinimumSize(420, 300);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void BarCodeQAChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const BarCodeQAChartLayout layout(data, size());
    painter.setPen(QPen(Qt::gray, 1));
    painter.drawRect(layout.rates);
    painter.drawText(layout.rates.adjusted(4, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, "100%");
    // Legend: the label names in their colours.
    qreal x = Margin;
    for (size_t k = 0; k < data.labels.size(); ++k) {
        painter.setPen(LabelColour(k));
        const QString name = QString::fromStdString(data.labels[k].name);
        painter.drawText(QPointF(x, Margin + LegendHeight - 6), name);
        x += painter.fontMetrics().horizontalAdvance(name) + 12;
    }
    for (size_t k = 0; k < data.labels.size(); ++k) {
        painter.setPen(QPen(LabelColour(k), 2));
        QPainterPath path;
        for (uint32_t s = 1; s <= data.labels[k].good.size(); ++s) {
            const QPointF p = layout.RatePoint(data, k, s);
            if (s == 1)
                path.moveTo(p);
            else
                path.lineTo(p);
        }
        if (data.labels[k].good.size() == 1) painter.drawPoint(path.currentPosition());
        painter.drawPath(path);
    }
    if (layout.positions.isEmpty()) return;
    painter.setPen(QPen(Qt::gray, 1));
    painter.drawRect(layout.positions);
    painter.setPen(Qt::black);
    painter.drawText(layout.positions.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignBottom,
                     QString::number(layout.axisLow));
    painter.drawText(layout.positions.adjusted(2, 0, -2, 0), Qt::AlignRight | Qt::AlignBottom,
                     QString::number(layout.axisHigh));
    for (size_t k = 0; k < data.labels.size(); ++k) {
        const QRectF bar = layout.PositionBar(data, k);
        if (!bar.isEmpty()) painter.fillRect(bar, LabelColour(k));
    }
}

BarCodeQAChartDialog::BarCodeQAChartDialog(QWidget* owner, BarCodeQAChartData data) : QDialog(owner) {
    setObjectName("BARCODEREADERQACHART");
    setWindowTitle("Bar Code Reader QA Chart");
    auto* chart = new BarCodeQAChart(std::move(data), this);
    auto* close = new QPushButton("&Close", this);
    close->setObjectName("2");
    close->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(chart, 1);
    layout->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}
