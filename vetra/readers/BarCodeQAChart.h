// A picture of a bar code QA run: each label's read rate after every sheet, and the range of
// positions each label was seen at. Drawn with QPainter, so it renders offscreen as well.
#pragma once

#include <QColor>
#include <QDialog>
#include <QRectF>

#include <cstdint>
#include <string>
#include <vector>

#include "vetra/readers/BarCodeQARun.h"
#include "winkit/ui/ChartView.h"

struct BarCodeQAChartData {
    struct Label {
        std::string name;
        std::vector<uint32_t> good;  // good reads after sheet 1, 2, ...
        bool positionSeen = false;
        uint32_t lowest = 0, highest = 0;
    };
    std::vector<Label> labels;
    uint32_t sheets = 0;

    static BarCodeQAChartData From(const BarCodeQARun& run);
    bool HasPositions() const;
};

// The charts: each label's read rate after every sheet; below, when any was seen, the range of
// positions each label was read at.
std::vector<Chart> BarCodeQACharts(const BarCodeQAChartData& data);

// The layout of the picture in a widget of the given size (at the program's font).
struct BarCodeQAChartLayout {
    QRectF rates;      // read rate over the run: sheets left to right, 0..100% bottom to top
    QRectF positions;  // one bar per label, empty when no position was seen
    uint32_t axisLow = 0, axisHigh = 0;

    BarCodeQAChartLayout(const BarCodeQAChartData& data, QSizeF size);
    // Where label's rate after sheet `sheet` (from 1) is drawn.
    QPointF RatePoint(const BarCodeQAChartData& data, size_t label, uint32_t sheet) const;
    // The bar of a label's lowest..highest position.
    QRectF PositionBar(const BarCodeQAChartData& data, size_t label) const;

private:
    std::vector<ChartGeometry> geometry;
};

QColor LabelColour(size_t label);

class BarCodeQAChart : public ChartView {
    Q_OBJECT
public:
    explicit BarCodeQAChart(BarCodeQAChartData data, QWidget* parent = nullptr);
    const BarCodeQAChartData& Data() const { return data; }

private:
    BarCodeQAChartData data;
};

// "Bar Code Reader QA Chart": the chart and "&Close".
class BarCodeQAChartDialog : public ChartWindow {
    Q_OBJECT
public:
    BarCodeQAChartDialog(QWidget* owner, BarCodeQAChartData data);
};
