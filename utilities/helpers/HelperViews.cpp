#include "utilities/helpers/HelperViews.h"

#include "winkit/ui/AccessibleView.h"

#include <QPainter>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <chrono>

namespace {

const char* const ByteNames[10] = {"Cmd", "Bed", "Hop", "Pick", "Ds12", "Ds34", "Ds56", "Print", "Sel", "Thick"};
// The names' column at the left of the grid and the bars: the widest name and a margin.
int LabelColumn(const QWidget& view, std::initializer_list<const char*> names) {
    int widest = 0;
    for (const char* name : names)
        widest = std::max(widest, view.fontMetrics().horizontalAdvance(QString::fromLatin1(name)));
    return widest + 4 + view.fontMetrics().averageCharWidth();
}

int GridLabels(const QWidget& view) {
    return LabelColumn(view, {ByteNames[0], ByteNames[1], ByteNames[2], ByteNames[3], ByteNames[4], ByteNames[5],
                              ByteNames[6], ByteNames[7], ByteNames[8], ByteNames[9]});
}

int HeadLabels(const QWidget& view) { return LabelColumn(view, {"Top", "Bottom"}); }

// The bit names' font: half a cell high.
QFont BitFont(const QWidget& view, int cellHeight) {
    QFont small = view.font();
    small.setPixelSize(std::max(7, cellHeight / 2));
    return small;
}

// The least cell of the grid: a line of the font high, as wide as the widest word of a bit name.
QSize LeastCell(const QWidget& view) {
    const int height = view.fontMetrics().height() + 4;
    const QFontMetrics small(BitFont(view, height - 2));
    int widest = 0;
    for (int byte = 0; byte < 9; ++byte)
        for (int bit = 0; bit < 8; ++bit)
            if (const char* name = BedStatusBitName(byte, bit))
                for (const QString& word : QString::fromLatin1(name).split(QLatin1Char(' ')))
                    widest = std::max(widest, small.horizontalAdvance(word));
    return {widest + 8, height};
}

}  // namespace

// ---- A/D strip chart ----
AdStripChart::AdStripChart(QWidget* parent, Clock clock) : QWidget(parent), clock(std::move(clock)) {
    setObjectName(QStringLiteral("adChart"));
    ExposeView(this, QStringLiteral("A/D values over the last minute"), [this] {
        if (samples.empty()) return QStringLiteral("No readings yet");
        const AdValues& v = samples.back().second;
        return QStringLiteral("Input %1, output %2, thickness %3").arg(v.input).arg(v.output).arg(v.thickness);
    });
    // The time axis moves on without changes: one repaint a second is enough for a minute's span.
    auto* tick = new QTimer(this);
    connect(tick, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    tick->start(1000);
}

int64_t AdStripChart::Now() const {
    if (clock) return clock();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

QColor AdStripChart::LineColour(int which) {
    static const QColor colours[3] = {QColor(0x20, 0x60, 0xC0), QColor(0x20, 0xA0, 0x40), QColor(0xC0, 0x40, 0x20)};
    return colours[which];
}

void AdStripChart::Add(const AdValues& values) {
    const int64_t now = Now();
    samples.emplace_back(now, values);
    // Keep one sample older than the span: it gives the value at the left edge.
    while (samples.size() > 1 && samples[1].first <= now - SpanMs) samples.pop_front();
    update();
}

void AdStripChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const QRect plot = rect().adjusted(4, 4, -4, -4);
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(plot);
    if (samples.empty()) return;
    const int64_t now = Now();
    const int64_t left = now - SpanMs;
    auto x = [&](int64_t t) {
        const int64_t c = std::clamp(t, left, now);
        return plot.left() + static_cast<int>((c - left) * plot.width() / SpanMs);
    };
    auto y = [&](uint8_t v) { return plot.bottom() - v * plot.height() / 255; };
    for (int which = 0; which < 3; ++which) {
        auto value = [&](const AdValues& s) { return which == 0 ? s.input : which == 1 ? s.output : s.thickness; };
        QPolygon line;
        for (size_t i = 0; i < samples.size(); ++i) {
            const int64_t end = i + 1 < samples.size() ? samples[i + 1].first : now;
            const int yy = y(value(samples[i].second));
            line << QPoint(x(samples[i].first), yy) << QPoint(x(end), yy);
        }
        p.setPen(QPen(LineColour(which), 2));
        p.drawPolyline(line);
    }
}

// ---- Bed status grid ----
BedStatusGrid::BedStatusGrid(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("bedStatusGrid"));
    ExposeView(this, QStringLiteral("Bed status bits"), [this] {
        QStringList rows;
        for (int byte = 0; byte < 10; ++byte) {
            QStringList set;
            for (int bit = 7; bit >= 0; --bit)
                if (shown && (status[byte] >> bit & 1)) {
                    const char* name = BedStatusBitName(byte, bit);
                    set << (name && *name ? QString::fromLatin1(name) : QStringLiteral("bit %1").arg(bit));
                }
            rows << QStringLiteral("%1: %2").arg(QString::fromLatin1(ByteNames[byte]),
                                                 set.isEmpty() ? QStringLiteral("none set") : set.join(", "));
        }
        return rows.join(QLatin1Char('\n'));
    });
}

QSize BedStatusGrid::minimumSizeHint() const {
    const QSize cell = LeastCell(*this);
    return {GridLabels(*this) + 8 * cell.width() + 4, 10 * cell.height() + 4};
}

QSize BedStatusGrid::sizeHint() const {
    const QSize least = minimumSizeHint();
    return {std::max(least.width(), 420), std::max(least.height(), 10 * 20 + 4)};
}

void BedStatusGrid::Show(const BedStatus& s) {
    status = s;
    shown = true;
    update();
}

QRect BedStatusGrid::CellRect(int byte, int bit) const {
    const int labels = GridLabels(*this);
    const int cellW = std::max(8, (width() - labels - 4) / 8);
    const int cellH = std::max(8, (height() - 4) / 10);
    const int column = 7 - bit;
    return {labels + column * cellW, 2 + byte * cellH, cellW - 2, cellH - 2};
}

void BedStatusGrid::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const QFont small = BitFont(*this, CellRect(0, 0).height());
    const int labels = GridLabels(*this);
    for (int byte = 0; byte < 10; ++byte) {
        const QRect first = CellRect(byte, 7);
        p.setPen(palette().color(QPalette::WindowText));
        p.setFont(font());
        p.drawText(QRect(0, first.top(), labels - 4, first.height()), Qt::AlignRight | Qt::AlignVCenter,
                   QString::fromLatin1(ByteNames[byte]));
        p.setFont(small);
        for (int bit = 7; bit >= 0; --bit) {
            const QRect cell = CellRect(byte, bit);
            const bool set = shown && (status[byte] >> bit & 1);
            p.fillRect(cell, set ? SetColour() : palette().color(QPalette::Base));
            p.setPen(palette().color(QPalette::Mid));
            p.drawRect(cell.adjusted(0, 0, -1, -1));
            const char* name = BedStatusBitName(byte, bit);
            if (name && *name && byte != 9) {
                p.setPen(set ? Qt::white : palette().color(QPalette::Text));
                p.drawText(cell.adjusted(2, 0, -2, 0), Qt::AlignCenter | Qt::TextWordWrap, QString::fromLatin1(name));
            }
        }
    }
}

// ---- Head bars ----
HeadBars::HeadBars(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("headBars"));
    ExposeView(this, QStringLiteral("Head bars"), [this] {
        QStringList rows;
        static const char* const names[2] = {"Top", "Bottom"};
        for (int head = 0; head < 2; ++head) {
            QStringList cells;
            for (uint8_t v : values[head]) cells << QString::number(v);
            rows << QStringLiteral("%1: %2").arg(QString::fromLatin1(names[head]),
                                                 shown ? cells.join(QLatin1Char(' ')) : QStringLiteral("nothing read"));
        }
        return rows.join(QLatin1Char('\n'));
    });
}

QSize HeadBars::sizeHint() const {
    return {HeadLabels(*this) + 48 * 8 + 4, std::max(2 * 70 + 10, 2 * (fontMetrics().height() + 4) + 6)};
}

void HeadBars::Show(const CellValues& top, const CellValues& bottom) {
    values[0] = top;
    values[1] = bottom;
    shown = true;
    update();
}

QRect HeadBars::SlotRect(int head, int position) const {
    const int rowH = (height() - 6) / 2;
    const int labels = HeadLabels(*this);
    const int barW = std::max(2, (width() - labels - 4) / CellPositions);
    return {labels + position * barW, 2 + head * (rowH + 2), barW - 1, rowH};
}

void HeadBars::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    int full = 15;
    if (shown)
        for (const auto& head : values)
            for (uint8_t v : head) full = std::max<int>(full, v);
    static const char* const names[2] = {"Top", "Bottom"};
    for (int head = 0; head < 2; ++head) {
        const QRect first = SlotRect(head, 0);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(QRect(0, first.top(), HeadLabels(*this) - 4, first.height()), Qt::AlignRight | Qt::AlignVCenter,
                   QString::fromLatin1(names[head]));
        for (int i = 0; i < CellPositions; ++i) {
            const QRect slot = SlotRect(head, i);
            p.fillRect(slot, palette().color(QPalette::Base));
            if (!shown) continue;
            const int h = values[head][i] * slot.height() / full;
            p.fillRect(QRect(slot.left(), slot.bottom() - h + 1, slot.width(), h), BarColour());
        }
    }
}
