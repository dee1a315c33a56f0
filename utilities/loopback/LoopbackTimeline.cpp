#include "utilities/loopback/LoopbackTimeline.h"

#include <QPainter>

#include <algorithm>

#include "utilities/loopback/LoopbackTest.h"

LoopbackTimeline::LoopbackTimeline(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("timeline"));
    setMinimumHeight(4 * RowHeight + 4);
}

QSize LoopbackTimeline::sizeHint() const { return QSize(LabelWidth + 100 * TickPitch, 4 * RowHeight + 4); }

void LoopbackTimeline::Clear() {
    passes.clear();
    update();
}

void LoopbackTimeline::Add(uint32_t pass, const std::array<bool, 4>& failed) {
    passes.push_back({pass, failed});
    if (passes.size() > Kept) passes.pop_front();
    update();
}

int LoopbackTimeline::Shown() const {
    const int fit = std::max(0, (width() - LabelWidth) / TickPitch);
    return std::min(fit, static_cast<int>(passes.size()));
}

QPoint LoopbackTimeline::TickCentre(uint32_t pass, int channel) const {
    const int shown = Shown();
    for (int i = 0; i < shown; ++i) {
        const Entry& e = passes[passes.size() - static_cast<size_t>(shown) + static_cast<size_t>(i)];
        if (e.pass == pass) return QPoint(LabelWidth + i * TickPitch, 2 + channel * RowHeight + RowHeight / 2);
    }
    return QPoint(-1, -1);
}

void LoopbackTimeline::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(Qt::black);
    for (int channel = 0; channel < 4; ++channel) {
        const QRect label(2, 2 + channel * RowHeight, LabelWidth - 4, RowHeight);
        p.drawText(label, Qt::AlignVCenter | Qt::AlignLeft, QString::fromUtf8(LoopbackChannelName(channel)));
    }
    const int shown = Shown();
    for (int i = 0; i < shown; ++i) {
        const Entry& e = passes[passes.size() - static_cast<size_t>(shown) + static_cast<size_t>(i)];
        for (int channel = 0; channel < 4; ++channel) {
            const QRect tick(LabelWidth + i * TickPitch, 2 + channel * RowHeight + 2, TickPitch - 1, RowHeight - 4);
            p.fillRect(tick, e.failed[channel] ? FailColour() : PassColour());
        }
    }
}
