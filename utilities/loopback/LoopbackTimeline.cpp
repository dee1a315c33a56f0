#include "utilities/loopback/LoopbackTimeline.h"

#include <QPainter>

#include <algorithm>

#include "utilities/loopback/LoopbackTest.h"
#include "winkit/ui/AccessibleView.h"

LoopbackTimeline::LoopbackTimeline(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("timeline"));
    setMinimumHeight(4 * RowHeight() + 4);
    ExposeView(this, QStringLiteral("Pass timeline"), [this] { return Summary(); });
}

int LoopbackTimeline::LabelWidth() const {
    int widest = 0;
    for (int channel = 0; channel < 4; ++channel)
        widest = std::max(widest, fontMetrics().horizontalAdvance(QString::fromUtf8(LoopbackChannelName(channel))));
    return widest + 4 + fontMetrics().averageCharWidth();
}

int LoopbackTimeline::RowHeight() const { return fontMetrics().height() + 2; }

QSize LoopbackTimeline::sizeHint() const { return QSize(LabelWidth() + 100 * TickPitch, 4 * RowHeight() + 4); }

QString LoopbackTimeline::Summary() const {
    QStringList lines;
    for (int channel = 0; channel < 4; ++channel) {
        int failed = 0;
        for (const Entry& e : passes) failed += e.failed[channel] ? 1 : 0;
        lines << QStringLiteral("%1: %2 passes, %3 failed")
                     .arg(QString::fromUtf8(LoopbackChannelName(channel)))
                     .arg(passes.size())
                     .arg(failed);
    }
    return lines.join(QLatin1Char('\n'));
}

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
    const int fit = std::max(0, (width() - LabelWidth()) / TickPitch);
    return std::min(fit, static_cast<int>(passes.size()));
}

QPoint LoopbackTimeline::TickCentre(uint32_t pass, int channel) const {
    const int shown = Shown();
    for (int i = 0; i < shown; ++i) {
        const Entry& e = passes[passes.size() - static_cast<size_t>(shown) + static_cast<size_t>(i)];
        if (e.pass == pass) return QPoint(LabelWidth() + i * TickPitch, 2 + channel * RowHeight() + RowHeight() / 2);
    }
    return QPoint(-1, -1);
}

void LoopbackTimeline::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(Qt::black);
    const int labelWidth = LabelWidth();
    const int rowHeight = RowHeight();
    for (int channel = 0; channel < 4; ++channel) {
        const QRect label(2, 2 + channel * rowHeight, labelWidth - 4, rowHeight);
        p.drawText(label, Qt::AlignVCenter | Qt::AlignLeft, QString::fromUtf8(LoopbackChannelName(channel)));
    }
    const int shown = Shown();
    for (int i = 0; i < shown; ++i) {
        const Entry& e = passes[passes.size() - static_cast<size_t>(shown) + static_cast<size_t>(i)];
        for (int channel = 0; channel < 4; ++channel) {
            const QRect tick(labelWidth + i * TickPitch, 2 + channel * rowHeight + 2, TickPitch - 1, rowHeight - 4);
            p.fillRect(tick, e.failed[channel] ? FailColour() : PassColour());
        }
    }
}
