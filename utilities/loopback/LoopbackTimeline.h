// The loopback timeline: one row per channel and a tick per pass, green when the channel passed,
// red when it failed, the newest at the right. An intermittent cable shows as a pattern. Drawn on
// the chart base: the passes numbered across, the channels named, the newest pass written out.
#pragma once

#include <QColor>

#include <array>
#include <cstdint>
#include <deque>

#include "winkit/ui/ChartView.h"

class LoopbackTimeline : public ChartView {
    Q_OBJECT
public:
    static constexpr int TickPitch = 4;  // pixels per pass: a 3-pixel tick and a gap
    static constexpr size_t Kept = 4096;
    static QColor PassColour() { return QColor(0, 160, 0); }
    static QColor FailColour() { return QColor(220, 0, 0); }

    explicit LoopbackTimeline(QWidget* parent = nullptr);

    void Clear();
    void Add(uint32_t pass, const std::array<bool, 4>& failed);
    size_t Count() const { return passes.size(); }

    // Where the tick of a pass and channel is drawn; (-1, -1) when it is not shown.
    QPoint TickCentre(uint32_t pass, int channel) const;

private:
    struct Entry {
        uint32_t pass;
        std::array<bool, 4> failed;
    };
    // The chart of the newest passes that fit `fit` ticks.
    Chart Timeline(int fit) const;
    int Fit() const;  // how many ticks the plot holds at the view's size

    std::deque<Entry> passes;
};
