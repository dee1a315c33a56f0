#pragma once
// The transport tests' charts on the chart base: the thickness of each sheet against the accepted
// range, and the throughput in sheets per hour over the last sheets. Both follow their run.

#include <cstdint>
#include <vector>

#include "vetra/transport/TransportRules.h"
#include "winkit/ui/ChartView.h"

inline const QColor ThicknessBandColour{200, 235, 200};
inline const QColor ThicknessInsideColour{40, 120, 40};
inline const QColor ThicknessOutsideColour{200, 40, 40};
inline const QColor ThroughputLineColour{30, 90, 200};

Chart ThicknessChart(const std::vector<uint32_t>& thicknesses, ThicknessRange range);
Chart ThroughputChart(const std::vector<double>& rates);

// The thickness of each sheet as a line, the accepted band behind it.
class ThicknessStripChart : public ChartView {
    Q_OBJECT
public:
    // A picture of fixed values.
    ThicknessStripChart(QWidget* parent, std::vector<uint32_t> thicknesses, ThicknessRange range);
    // A picture that follows the test: drawn from its values at every paint.
    ThicknessStripChart(QWidget* parent, const std::vector<uint32_t>* live, const ThicknessRange* liveRange);

private:
    std::vector<uint32_t> values;
    ThicknessRange range;
};

// Sheets per hour over the rolling window, oldest left, drawn from the rates it is given each
// time it paints (the dialog's, so it follows a run).
class ThroughputRateChart : public ChartView {
    Q_OBJECT
public:
    ThroughputRateChart(QWidget* parent, const std::vector<double>& rates);
};
