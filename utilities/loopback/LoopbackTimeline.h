// The loopback timeline: one row per channel and a tick per pass, green when the channel passed,
// red when it failed, the newest at the right. An intermittent cable shows as a pattern.
#pragma once

#include <QColor>
#include <QWidget>

#include <array>
#include <cstdint>
#include <deque>

class LoopbackTimeline : public QWidget {
    Q_OBJECT
public:
    static constexpr int TickPitch = 4;  // a 3-pixel tick and a 1-pixel gap
    static constexpr size_t Kept = 4096;
    static QColor PassColour() { return QColor(0, 160, 0); }
    static QColor FailColour() { return QColor(220, 0, 0); }

    explicit LoopbackTimeline(QWidget* parent = nullptr);

    void Clear();
    void Add(uint32_t pass, const std::array<bool, 4>& failed);
    size_t Count() const { return passes.size(); }

    // Where the tick of a pass and channel is drawn; (-1, -1) when it is not shown.
    QPoint TickCentre(uint32_t pass, int channel) const;

    QSize sizeHint() const override;
    // The channel names' column and a channel's row, from the font.
    int LabelWidth() const;
    int RowHeight() const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    struct Entry {
        uint32_t pass;
        std::array<bool, 4> failed;
    };
    int Shown() const;        // how many of the newest passes fit
    QString Summary() const;  // what the picture shows, for accessibility

    std::deque<Entry> passes;
};
