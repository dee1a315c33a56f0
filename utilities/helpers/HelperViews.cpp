/*
 * Paints three views of scanner data: a strip chart of A/D values, a grid of status bits and bars
 * for the two read heads. Each keeps its own copy of what Add or Show hands it and asks for a
 * repaint, so painting never touches the scanner. The grid and the bars take their positions from
 * one rectangle method each, whose margins must agree with those in sizeHint. Both also describe
 * themselves as text through ExposeView, read from the same members as the picture.
 */
#include "utilities/helpers/HelperViews.h"

#include "winkit/ui/AccessibleView.h"

#include <QPainter>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <chrono>

namespace {

const char* const ByteNames[10] = {"Cmd", "Bed", "Hop", "Pick", "Ds12", "Ds34", "Ds56", "Print", "Sel", "Thick"};
// The head bars' names column: the wider name and a margin.
int HeadLabelWidth(const QWidget& view) {
    const QFontMetrics fm(view.font());
    return std::max(fm.horizontalAdvance(QStringLiteral("Top")), fm.horizontalAdvance(QStringLiteral("Bottom"))) + 4 +
           fm.averageCharWidth();
}

}  // namespace

// ---- A/D strip chart ----
AdStripChart::AdStripChart(QWidget* parent, Clock clock)
    : ChartView(parent, [this] { return std::vector<Chart>{Minute()}; }), clock(std::move(clock)) {
    setObjectName(QStringLiteral("adChart"));
    SetChartSize({34, 12}, {44, 14});
    // The time axis moves on without changes: one repaint a second is enough for a minute's span.
    auto* tick = new QTimer(this);
    // update has several overloads; qOverload<> picks the one without arguments. The timer is a
    // child of the chart and is destroyed with it.
    connect(tick, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    tick->start(1000);
}

int64_t AdStripChart::Now() const {
    // Add and Minute both take their time from here. Ages are differences between the two, so they
    // need the same clock.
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
    // Appending first means the trimming cannot empty the queue. With now at 100000 the limit is
    // 40000: of samples at 30000, 39000 and 50000, the first is dropped because the second is also
    // old enough, and 39000 stays to supply the left edge.
    samples.emplace_back(now, values);
    // Keep one sample older than the span: it gives the value at the left edge.
    while (samples.size() > 1 && samples[1].first <= now - SpanMs) samples.pop_front();
    update();
}

Chart AdStripChart::Minute() const {
    Chart c;
    c.x = ChartAxis::Of("Seconds ago", "", -SpanMs / 1000.0, 0, 10);
    c.x.named = {{-60, "60"}, {-50, "50"}, {-40, "40"}, {-30, "30"}, {-20, "20"}, {-10, "10"}, {0, "0"}};
    // In hexadecimal, as the values beside the chart are written.
    c.y = ChartAxis::Of("A/D value (hex)", "", 0, 255);
    c.y.digits = 2;
    c.y.named = {{0, "00"}, {64, "40"}, {128, "80"}, {192, "C0"}, {255, "FF"}};
    c.y.grid = true;
    static const char* const names[3] = {"Input", "Output", "Thick"};
    // Taken once, so the three lines share the same zero point.
    const int64_t now = Now();
    // Ages are negative seconds, held at the left edge: a sample 61 s old is placed at -60 instead
    // of outside the axis. If no sample comes for a while, several can land on -60, and the last
    // of them gives the value that continues from there.
    const auto seconds = [&](int64_t t) { return std::max<double>(double(t - now) / 1000.0, -SpanMs / 1000.0); };
    for (int which = 0; which < 3; ++which) {
        ChartSeries s = ChartSeries::Of(names[which], LineColour(which), ChartShape::Steps);
        s.width = 2;
        s.smooth = false;
        s.latest = true;
        auto value = [&](const AdValues& v) { return which == 0 ? v.input : which == 1 ? v.output : v.thickness; };
        for (const auto& [t, v] : samples) s.points.emplace_back(seconds(t), value(v));
        // Repeats the newest value at 0, so its line reaches the right edge although no sample was
        // taken at this moment.
        if (!samples.empty()) s.points.emplace_back(0, value(samples.back().second));
        c.series.push_back(std::move(s));
    }
    c.empty = QStringLiteral("No value yet");
    return c;
}

// ---- Bed status grid ----
BedStatusGrid::BedStatusGrid(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("bedStatusGrid"));
    ExposeView(this, QStringLiteral("Bed status bits"), [this] {
        QStringList rows;
        for (int byte = 0; byte < 10; ++byte) {
            QStringList set;
            for (int bit = 7; bit >= 0; --bit)
                if (shown && (status[byte] >> bit & 1)) set << CellText(byte, bit);
            rows << QStringLiteral("%1: %2").arg(QString::fromLatin1(ByteNames[byte]),
                                                 set.isEmpty() ? QStringLiteral("none set") : set.join(", "));
        }
        return rows.join(QLatin1Char('\n'));
    });
}

void BedStatusGrid::Show(const BedStatus& s) {
    status = s;
    shown = true;
    update();
}

QFont BedStatusGrid::CellFont() const {
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    return small;
}

int BedStatusGrid::LabelWidth() const {
    const QFontMetrics m(font());
    int widest = 0;
    for (const char* name : ByteNames) widest = std::max(widest, m.horizontalAdvance(QString::fromLatin1(name)));
    return widest + 8;
}

int BedStatusGrid::HeaderHeight() const { return QFontMetrics(CellFont()).height() + 2; }

QSize BedStatusGrid::sizeHint() const {
    const QFontMetrics m(CellFont());
    // Names wrap between words when painted, so the widest single word sets the cell width, not
    // the whole name. The fallback "bit 0" and the widest weight, "+128", are measured as well.
    int word = m.horizontalAdvance(QStringLiteral("bit 0"));
    for (int byte = 0; byte < 10; ++byte)
        for (int bit = 0; bit < 8; ++bit)
            for (const QString& w : QString::fromLatin1(BedStatusBitName(byte, bit)).split(' '))
                word = std::max(word, m.horizontalAdvance(w));
    word = std::max(word, m.horizontalAdvance(QStringLiteral("+128")));
    // Of the 8 extra pixels, CellRect takes 2 as the gap between cells and paintEvent 4 as side
    // margins, which leaves the widest word 2 to spare. The height holds two lines of text.
    const int cellW = word + 8, cellH = 2 * m.height() + 4;
    return {LabelWidth() + 8 * cellW + 4, HeaderHeight() + 10 * cellH + 4};
}

QRect BedStatusGrid::CellRect(int byte, int bit) const {
    const int top = 2 + HeaderHeight();
    // Undoes the sum in sizeHint: at the hinted size the divisions give back exactly its cellW and
    // cellH, so change both together. At other sizes the remainder stays empty at the right and
    // bottom. Below 8 pixels a cell shrinks no further, and the grid runs past the widget's edge
    // instead.
    const int cellW = std::max(8, (width() - LabelWidth() - 4) / 8);
    const int cellH = std::max(8, (height() - top - 2) / 10);
    const int column = 7 - bit;
    return {LabelWidth() + column * cellW, top + byte * cellH, cellW - 2, cellH - 2};
}

QString BedStatusGrid::CellText(int byte, int bit) const {
    const bool set = shown && (status[byte] >> bit & 1);
    // This byte is read as a number, so its set bits show what they add to it: bit 3 gives "+8". A
    // clear bit stays blank, although BedStatusBitName has a name for it.
    if (byte == 9) return set ? QStringLiteral("+%1").arg(1 << bit) : QString();
    const QString name = QString::fromLatin1(BedStatusBitName(byte, bit));
    // A bit with a meaning shows its name whether set or clear; the fill colour tells the two
    // apart.
    if (!name.isEmpty()) return name;
    return set ? QStringLiteral("bit %1").arg(bit) : QString();
}

void BedStatusGrid::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const QFont small = CellFont();
    p.setFont(small);
    p.setPen(palette().color(QPalette::WindowText));
    for (int bit = 7; bit >= 0; --bit) {
        // Any row would do here, since only the horizontal position of the cell is used.
        const QRect cell = CellRect(0, bit);
        p.drawText(QRect(cell.left(), 0, cell.width(), HeaderHeight()), Qt::AlignCenter, QString::number(bit));
    }
    for (int byte = 0; byte < 10; ++byte) {
        const QRect first = CellRect(byte, 7);
        // Pen and font are set again for each row because the cells of the row before leave their
        // own behind.
        p.setPen(palette().color(QPalette::WindowText));
        p.setFont(font());
        QString label = QString::fromLatin1(ByteNames[byte]);
        p.drawText(QRect(0, first.top(), LabelWidth() - 4, first.height()), Qt::AlignRight | Qt::AlignVCenter, label);
        p.setFont(small);
        for (int bit = 7; bit >= 0; --bit) {
            const QRect cell = CellRect(byte, bit);
            const bool set = shown && (status[byte] >> bit & 1);
            p.fillRect(cell, set ? SetColour() : palette().color(QPalette::Base));
            p.setPen(palette().color(QPalette::Mid));
            // With a one-pixel pen drawRect covers one pixel more than the rectangle's width and
            // height, so the outline is drawn one smaller to stay inside the cell.
            p.drawRect(cell.adjusted(0, 0, -1, -1));
            const QString text = CellText(byte, bit);
            if (text.isEmpty()) continue;
            p.setPen(set ? Qt::white : palette().color(QPalette::Text));
            p.drawText(cell.adjusted(2, 0, -2, 0), Qt::AlignCenter | Qt::TextWordWrap, text);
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
            // Unlike the grid, which lists "none set" before its first status, this text says that
            // nothing was read, so the initial zeros are not taken for readings.
            rows << QStringLiteral("%1: %2").arg(QString::fromLatin1(names[head]),
                                                 shown ? cells.join(QLatin1Char(' ')) : QStringLiteral("nothing read"));
        }
        return rows.join(QLatin1Char('\n'));
    });
}

void HeadBars::Show(const CellValues& top, const CellValues& bottom) {
    values[0] = top;
    values[1] = bottom;
    shown = true;
    update();
}

// Sizes from the font: a bar a character wide and a row four lines tall by choice, a bar two
// pixels wide and a row a line tall (its name) at the least.
QSize HeadBars::sizeHint() const {
    const QFontMetrics fm = fontMetrics();
    // Each row is four lines of text and 2 pixels tall. The final 6 are the three gaps of 2 above,
    // between and below the rows, which SlotRect subtracts again.
    return {HeadLabelWidth(*this) + CellPositions * (fm.averageCharWidth() + 1) + 4, 2 * (4 * fm.height() + 2) + 6};
}

QSize HeadBars::minimumSizeHint() const {
    return {HeadLabelWidth(*this) + CellPositions * 2 + 4, 2 * (fontMetrics().height() + 2) + 6};
}

QRect HeadBars::SlotRect(int head, int position) const {
    const int rowH = (height() - 6) / 2;
    // The last pixel of each position is left as a gap, so at the minimum of 2 a bar is drawn one
    // pixel wide.
    const int barW = std::max(2, (width() - HeadLabelWidth(*this) - 4) / CellPositions);
    return {HeadLabelWidth(*this) + position * barW, 2 + head * (rowH + 2), barW - 1, rowH};
}

void HeadBars::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    // Both heads share this scale, so their bars can be compared. Starting at 15 keeps low
    // readings from filling the slot and rules out a division by zero when all values are 0.
    int full = 15;
    if (shown)
        for (const auto& head : values)
            for (uint8_t v : head) full = std::max<int>(full, v);
    static const char* const names[2] = {"Top", "Bottom"};
    for (int head = 0; head < 2; ++head) {
        const QRect first = SlotRect(head, 0);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(QRect(0, first.top(), HeadLabelWidth(*this) - 4, first.height()), Qt::AlignRight | Qt::AlignVCenter,
                   QString::fromLatin1(names[head]));
        for (int i = 0; i < CellPositions; ++i) {
            const QRect slot = SlotRect(head, i);
            p.fillRect(slot, palette().color(QPalette::Base));
            if (!shown) continue;
            // The product comes before the integer division: value 5 of 15 in a slot 60 high gives
            // 20. Results round down, so a small value in a low slot may show no bar.
            const int h = values[head][i] * slot.height() / full;
            // QRect::bottom() is the last row inside the slot, hence the + 1. For a slot covering
            // rows 0 to 59 and h = 20, the bar starts at 40 and ends on row 59.
            p.fillRect(QRect(slot.left(), slot.bottom() - h + 1, slot.width(), h), BarColour());
        }
    }
}
