/*
 * Lays out and paints charts with QPainter and records where texts and marks went. DrawChart
 * builds a ChartGeometry, which measures the texts and leaves the plot the space that remains;
 * ticks and series then turn values into pixels through its X and Y. DrawChart repeats some of the
 * geometry's sums with the same font and keys, so a change to the space a text takes belongs in
 * both. The record is filled while painting, and bar value labels read it back to find free
 * places. ChartsText describes charts in plain lines without painting.
 */
#include "winkit/ui/Chart.h"

#include <QStringList>
#include <QLineF>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr double TickLength = 4;

// Where the running axis' texts start below the plot: under the lowest value text, which stands
// half a line below the plot's bottom edge.
double BelowPlot(const QFontMetricsF& m) { return std::max(TickLength, std::ceil(m.height() / 2) + 1); }
constexpr double Pad = 4;
constexpr double LegendGap = 14;

// 1, 2, 2.5 or 5 times a power of ten giving about five steps; whole numbers on a whole-number axis.
double NiceStep(double range, int decimals) {
    if (range <= 0) return 1;
    // A range of 12 gives a rough step of 2.4 and a power of 1. With decimals 2.5 is taken; on a
    // whole-number axis 2.5 is passed over and the step is 5.
    const double rough = range / 5;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        const double step = m * power;
        if (step < rough) continue;
        if (decimals == 0 && (step < 1 || std::abs(step - std::round(step)) > 1e-9)) continue;
        return step;
    }
    return 10 * power;
}

bool HasValueLabels(const Chart& chart) {
    return std::any_of(chart.series.begin(), chart.series.end(), [](const ChartSeries& s) { return s.valueLabels; });
}

// The pointers lead into chart.series, so they hold only while the chart is alive and its series
// unchanged. The geometry and DrawChart both ask here, which keeps the room reserved at the right
// in step with the values written there.
std::vector<const ChartSeries*> LatestSeries(const Chart& chart) {
    std::vector<const ChartSeries*> shown;
    for (const ChartSeries& s : chart.series)
        if (s.latest && !s.points.empty()) shown.push_back(&s);
    return shown;
}

double LegendSwatch(const QFontMetricsF& m) { return std::floor(m.height() * 0.7); }

// The legend's entries laid out in rows across the width: each entry's left and its row.
std::vector<std::pair<double, int>> LegendPlaces(const std::vector<ChartKey>& keys, double left, double width,
                                                 const QFontMetricsF& m) {
    std::vector<std::pair<double, int>> places;
    double x = left;
    int row = 0;
    for (const ChartKey& k : keys) {
        const double w = LegendSwatch(m) + Pad + m.horizontalAdvance(k.name);
        // The test for x > left keeps an entry wider than the whole width on the row it starts,
        // instead of leaving an empty row before it. With a width of 200 and entries of 90, the
        // lefts are 0 and 104; the third would end at 298 and starts row 1.
        if (x > left && x + w > left + width) {
            x = left;
            ++row;
        }
        places.emplace_back(x, row);
        x += w + LegendGap;
    }
    return places;
}

// The alignment says which point of the text's box the anchor is; without a flag it is the left or
// the top. A text 40 wide, centred on x = 100, starts at 80.
QRectF TextRect(const QFontMetricsF& m, const QString& text, QPointF anchor, Qt::Alignment align) {
    const double w = m.horizontalAdvance(text), h = m.height();
    double x = anchor.x(), y = anchor.y();
    if (align & Qt::AlignRight) x -= w;
    if (align & Qt::AlignHCenter) x -= w / 2;
    if (align & Qt::AlignBottom) y -= h;
    if (align & Qt::AlignVCenter) y -= h / 2;
    return {x, y, w, h};
}

bool LineCrosses(const QPolygonF& line, const QRectF& r) {
    if (line.size() == 1) return r.contains(line.front());
    const QLineF edges[4] = {{r.topLeft(), r.topRight()},
                             {r.topRight(), r.bottomRight()},
                             {r.bottomRight(), r.bottomLeft()},
                             {r.bottomLeft(), r.topLeft()}};
    // A segment can cut through the rectangle with both ends outside, so the ends alone don't
    // settle it and the four edges are tried as well.
    for (qsizetype i = 1; i < line.size(); ++i) {
        const QLineF segment(line[i - 1], line[i]);
        if (r.contains(segment.p1()) || r.contains(segment.p2())) return true;
        for (const QLineF& e : edges)
            if (segment.intersects(e, nullptr) == QLineF::BoundedIntersection) return true;
    }
    return false;
}

}  // namespace

ChartAxis ChartAxis::Of(QString title, QString unit, double low, double high, double step) {
    ChartAxis a;
    a.title = std::move(title);
    a.unit = std::move(unit);
    a.low = low;
    a.high = high;
    a.step = step;
    return a;
}

ChartSeries ChartSeries::Of(QString name, QColor colour, ChartShape shape) {
    ChartSeries s;
    s.name = std::move(name);
    s.colour = colour;
    s.shape = shape;
    return s;
}

// Named ticks replace computed ones entirely. Otherwise ticks stand on multiples of the step, not
// at low itself: low 3 with step 5 starts at 5.
std::vector<ChartTick> ChartAxis::Ticks() const {
    if (!named.empty()) return named;
    std::vector<ChartTick> ticks;
    const double s = step > 0 ? step : NiceStep(high - low, decimals);
    // The small tolerances keep a tick at either limit despite rounding. From 0 to 0.3 in steps of
    // 0.1, the sum reaches 0.30000000000000004, which a plain comparison with high would drop.
    for (double v = std::ceil(low / s - 1e-9) * s; v <= high + s * 1e-9; v += s) ticks.push_back({v, Text(v)});
    return ticks;
}

// Empty when there is neither title nor unit, and the geometry then reserves no line for it.
QString ChartAxis::Caption() const {
    if (unit.isEmpty()) return title;
    return title.isEmpty() ? QStringLiteral("(%1)").arg(unit) : QStringLiteral("%1 (%2)").arg(title, unit);
}

QString ChartAxis::Text(double value) const {
    // A positive digits count switches to padded upper-case hexadecimal and ignores decimals and
    // unit: 255 with four digits reads 00FF.
    if (digits > 0)
        return QStringLiteral("%1")
            .arg(static_cast<qlonglong>(std::llround(value)), digits, 16, QLatin1Char('0'))
            .toUpper();
    // Repeated adding can leave a tick a hair below zero, which would print as -0; such values are
    // set to plain zero first.
    const QString number = QString::number(std::abs(value) < 1e-12 ? 0.0 : value, 'f', decimals);
    return unit == QLatin1String("%") ? number + unit : number;
}

QString ChartAxis::Value(double value) const {
    if (unit.isEmpty() || unit == QLatin1String("%")) return Text(value);
    return Text(value) + QLatin1Char(' ') + unit;
}

// The order is series, bands, then the chart's own keys. The layout matches places to keys by
// index, so the geometry and the drawing must both take their list from here.
std::vector<ChartKey> LegendOf(const Chart& chart) {
    std::vector<ChartKey> keys;
    for (const ChartSeries& s : chart.series)
        if (s.inLegend && !s.name.isEmpty()) keys.push_back({s.name, s.colour});
    for (const ChartBand& b : chart.bands)
        if (!b.name.isEmpty()) keys.push_back({b.name, b.colour});
    keys.insert(keys.end(), chart.keys.begin(), chart.keys.end());
    return keys;
}

ChartGeometry::ChartGeometry(const Chart& chart, const QRectF& area, const QFontMetricsF& m)
    : x(chart.x), y(chart.y), area(area) {
    // Everything above the plot is stacked downwards in whole lines. With a line of 16, a title,
    // one legend row and a value caption, the plot starts at 16 + 16 + 16 + 8 = 56 below the
    // area's top. The metrics have to be those of the font used for painting, or the texts outgrow
    // their places.
    const double line = m.height();
    double top = area.top();
    if (!chart.title.isEmpty()) top += line;
    if (!chart.note.isEmpty()) top += line;
    legendTop = top;
    const std::vector<ChartKey> keys = LegendOf(chart);
    const auto places = LegendPlaces(keys, area.left(), area.width(), m);
    // Rows never decrease along the list, so the last entry's row gives the count.
    legendRows = places.empty() ? 0 : places.back().second + 1;
    top += legendRows * line;
    if (!chart.y.Caption().isEmpty()) top += line;
    if (HasValueLabels(chart)) top += line;
    top += line / 2;  // half a line for the top tick's text
    double labels = 0;
    for (const ChartTick& t : chart.y.Ticks()) labels = std::max(labels, m.horizontalAdvance(t.text));
    const double left = area.left() + labels + TickLength + Pad;
    double right = area.right() - Pad;
    double latest = 0;
    for (const ChartSeries* s : LatestSeries(chart))
        latest = std::max(latest, m.horizontalAdvance(chart.y.Value(s->points.back().y())));
    // One pad separates the plot from the newest values, the other keeps them off the area's edge.
    // With the area ending at 400 and a widest text of 50, the plot ends at 342 and the text runs
    // from 346 to 396.
    if (latest > 0) right = area.right() - latest - 2 * Pad;
    // Room for half of the last x tick's text past the plot's right edge.
    const std::vector<ChartTick> xTicks = chart.x.Ticks();
    if (!xTicks.empty() && latest == 0) right -= m.horizontalAdvance(xTicks.back().text) / 2;
    const bool xTexts = std::any_of(xTicks.begin(), xTicks.end(), [](const ChartTick& t) { return !t.text.isEmpty(); });
    double bottom = area.bottom() - (xTexts ? BelowPlot(m) + line : TickLength) - Pad / 2;
    if (!chart.x.Caption().isEmpty()) bottom -= line;
    // The plot is kept at least one pixel wide and high, so an area too small for its texts still
    // gives a rectangle that isn't inverted; it may then reach past the area.
    plot = QRectF(QPointF(left, top), QPointF(std::max(left + 1, right), std::max(top + 1, bottom)));
}

// Values outside the axis are not clamped here, so callers that must stay inside the plot do it
// themselves. An axis without a positive span puts each value in the middle, which avoids dividing
// by zero.
double ChartGeometry::X(double v) const {
    const double span = x.high - x.low;
    return plot.left() + (span > 0 ? (v - x.low) / span : 0.5) * plot.width();
}

// Measured up from the bottom, since painter coordinates grow downwards: on an axis from 0 to 10
// over 200 pixels, 2.5 lies 50 above the plot's bottom.
double ChartGeometry::Y(double v) const {
    const double span = y.high - y.low;
    return plot.bottom() - (span > 0 ? (v - y.low) / span : 0.5) * plot.height();
}

std::vector<QString> ChartRecord::LegendNames() const {
    std::vector<QString> names;
    for (const ChartText& t : legend) names.push_back(t.text);
    return names;
}

std::vector<QString> ChartRecord::TickTexts(bool valueAxis) const {
    std::vector<QString> texts;
    for (const ChartText& t : (valueAxis ? y : x).ticks) texts.push_back(t.text);
    return texts;
}

namespace {

// The pointers lead into the record and become invalid when its lists change, as when it is passed
// to DrawChart again. The order of the lists also decides which of several equal texts Find
// returns.
std::vector<const ChartText*> AllTexts(const ChartRecord& r) {
    std::vector<const ChartText*> all;
    for (const auto* list : {&r.x.ticks, &r.y.ticks, &r.legend, &r.latest, &r.texts})
        for (const ChartText& t : *list) all.push_back(&t);
    return all;
}

}  // namespace

const ChartText* ChartRecord::Find(const QString& text) const {
    for (const ChartText* t : AllTexts(*this))
        if (t->text == text) return t;
    return nullptr;
}

std::vector<QString> ChartRecord::TextsOnMarks() const {
    std::vector<QString> found;
    for (const ChartText* t : AllTexts(*this)) {
        // Half a pixel is taken off each side, so a text that merely touches a mark is not
        // reported. Spans and dots are kept in bars too and count as marks; bands do not.
        const QRectF r = t->rect.adjusted(0.5, 0.5, -0.5, -0.5);
        const bool onBar = std::any_of(bars.begin(), bars.end(), [&](const QRectF& b) { return r.intersects(b); });
        const bool crossed =
            std::any_of(lines.begin(), lines.end(), [&](const QPolygonF& l) { return LineCrosses(l, r); });
        if (onBar || crossed) found.push_back(t->text);
    }
    return found;
}

std::vector<QString> ChartRecord::TextsInEachOthersWay(const QRectF& area) const {
    std::vector<QString> found;
    const auto all = AllTexts(*this);
    for (size_t i = 0; i < all.size(); ++i) {
        const QRectF r = all[i]->rect.adjusted(0.5, 0.5, -0.5, -0.5);
        if (!area.adjusted(-1, -1, 1, 1).contains(all[i]->rect)) found.push_back(all[i]->text + " leaves the area");
        // Starting at i + 1 compares each pair once and never a text with itself.
        for (size_t j = i + 1; j < all.size(); ++j)
            if (r.intersects(all[j]->rect)) found.push_back(all[i]->text + " / " + all[j]->text);
    }
    return found;
}

namespace {

// Writes a text and notes where it went.
class Writer {
public:
    Writer(QPainter& painter, const QFontMetricsF& m) : p(painter), m(m) {}
    QRectF Write(const QString& text, QPointF anchor, Qt::Alignment align, const QColor& colour,
                 std::vector<ChartText>* into) {
        const QRectF r = TextRect(m, text, anchor, align);
        p.setPen(colour);
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, text);
        // A null list means the text is painted but not noted.
        if (into) into->push_back({text, r});
        return r;
    }

private:
    QPainter& p;
    const QFontMetricsF& m;
};

// Labels of a set of ticks, skipping any that would run into the one before.
void DrawTicks(QPainter& p, Writer& w, const ChartGeometry& g, const ChartAxis& axis, bool valueAxis, const QColor& ink,
               const QColor& gridColour, ChartRecord::Axis* record) {
    const QRectF plot = g.Plot();
    const std::vector<ChartTick> ticks = axis.Ticks();
    // Every stride-th tick carries its text, so the texts keep an even rhythm and room between them.
    const QFontMetricsF m(p.font());
    int stride = 1;
    if (ticks.size() > 1) {
        double widest = 0;
        // On the value axis the texts are stacked, so their height is what must fit; on the
        // running axis it is the widest text.
        for (const ChartTick& t : ticks)
            widest = std::max(widest, valueAxis ? m.height() - 4 : m.horizontalAdvance(t.text));
        const double spacing =
            std::abs(valueAxis ? g.Y(ticks[1].value) - g.Y(ticks[0].value) : g.X(ticks[1].value) - g.X(ticks[0].value));
        // Takes the first stride that leaves six pixels between texts. With ticks 12 apart and a
        // widest text of 40, strides 1, 2 and 5 give 12, 24 and 60 against the 46 needed, so every
        // fifth tick is labelled.
        for (int s : {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000}) {
            stride = s;
            if (spacing * s >= widest + 6) break;
        }
    }
    // The last tick, an extreme of the axis, always carries its text; the one before it gives way.
    std::vector<bool> labelled(ticks.size(), false);
    for (size_t i = 0; i < ticks.size(); i += static_cast<size_t>(stride)) labelled[i] = true;
    if (!ticks.empty() && !labelled.back()) {
        // The last multiple of the stride is the label nearest the end. Of 12 ticks with stride 5,
        // ticks 0, 5 and 10 were marked; 10 gives way and 11 takes its text. Tick 0 is never
        // unmarked.
        const size_t last = ticks.size() - 1, before = last - last % static_cast<size_t>(stride);
        if (before > 0) labelled[before] = false;
        labelled[last] = true;
    }
    QRectF previous;
    for (size_t i = 0; i < ticks.size(); ++i) {
        const ChartTick& t = ticks[i];
        // Named ticks may lie outside the axis; they are left out here but still count in the
        // stride.
        if (t.value < std::min(axis.low, axis.high) - 1e-9 || t.value > std::max(axis.low, axis.high) + 1e-9) continue;
        const double at = valueAxis ? g.Y(t.value) : g.X(t.value);
        p.setPen(QPen(ink, 1));
        if (valueAxis)
            p.drawLine(QPointF(plot.left() - TickLength, at), QPointF(plot.left(), at));
        else
            p.drawLine(QPointF(at, plot.bottom()), QPointF(at, plot.bottom() + TickLength));
        if (axis.grid) {
            p.setPen(QPen(gridColour, 1, Qt::DotLine));
            if (valueAxis)
                p.drawLine(QPointF(plot.left() + 1, at), QPointF(plot.right(), at));
            else
                p.drawLine(QPointF(at, plot.top()), QPointF(at, plot.bottom() - 1));
        }
        if (t.text.isEmpty() || !labelled[i]) continue;
        const QPointF anchor =
            valueAxis ? QPointF(plot.left() - TickLength - 2, at) : QPointF(at, plot.bottom() + BelowPlot(m));
        const Qt::Alignment align = valueAxis ? (Qt::AlignRight | Qt::AlignVCenter) : (Qt::AlignHCenter | Qt::AlignTop);
        const QRectF r = TextRect(m, t.text, anchor, align);
        // The spacing came from the first two ticks only, so unevenly placed named ticks can still
        // collide. A text that is skipped does not become previous; the next is compared with the
        // last one written.
        if (!previous.isNull() && r.adjusted(-2, -1, 2, 1).intersects(previous)) continue;
        previous = w.Write(t.text, anchor, align, ink, record ? &record->ticks : nullptr);
    }
}

// The meaning of width depends on the shape: x units for bars, y units for spans, and the pen's
// width for lines.
void DrawSeries(QPainter& p, const ChartGeometry& g, const ChartSeries& s, ChartRecord* record) {
    if (s.points.empty()) return;
    const auto colourAt = [&](size_t i) { return i < s.pointColours.size() ? s.pointColours[i] : s.colour; };
    if (s.shape == ChartShape::Bars) {
        for (size_t i = 0; i < s.points.size(); ++i) {
            const QPointF v = s.points[i];
            // Clamping makes bars stand on the plot's bottom edge when the axis starts above zero,
            // and stops them at the top edge when the value is beyond it.
            const double zero = std::clamp(g.Y(0), g.Plot().top(), g.Plot().bottom());
            const double top = std::clamp(g.Y(v.y()), g.Plot().top(), g.Plot().bottom());
            const double left = g.X(v.x() - s.width / 2), right = g.X(v.x() + s.width / 2);
            const QRectF bar(QPointF(left, top), QPointF(right, zero));
            // Bars rise from zero only: a value of zero or less gives no positive height, and is
            // neither painted nor recorded.
            if (bar.height() <= 0) continue;
            p.fillRect(bar, colourAt(i));
            if (s.outline.isValid()) {
                p.setPen(QPen(s.outline, 1));
                p.setBrush(Qt::NoBrush);
                // The half-pixel inset keeps the outline inside the bar's own rectangle.
                p.drawRect(bar.adjusted(0.5, 0.5, -0.5, -0.5));
            }
            if (record) record->bars.push_back(bar);
        }
        return;
    }
    if (s.shape == ChartShape::Spans) {
        // Points are read in pairs, the two ends of one span, with the height taken from the
        // first; an unpaired last point is ignored. Points (2, 1) and (5, 1) with width 0.6 fill x
        // 2 to 5 and y 0.7 to 1.3. Colours go by pair.
        for (size_t i = 0; i + 1 < s.points.size(); i += 2) {
            const double y = s.points[i].y();
            const double left = g.X(std::min(s.points[i].x(), s.points[i + 1].x()));
            // At least three pixels wide, so a very short span stays visible.
            const double right = std::max(g.X(std::max(s.points[i].x(), s.points[i + 1].x())), left + 3);
            const double top = g.Y(y + s.width / 2), bottom = g.Y(y - s.width / 2);
            const QRectF span(QPointF(left, std::min(top, bottom)), QPointF(right, std::max(top, bottom)));
            p.fillRect(span, colourAt(i / 2));
            if (record) record->bars.push_back(span);
        }
        return;
    }
    p.setRenderHint(QPainter::Antialiasing, s.smooth);
    QPolygonF line;
    for (size_t i = 0; i < s.points.size(); ++i) {
        const QPointF at = g.Map(s.points[i]);
        // Holds the old value up to the new x before jumping: (0, 1) and (4, 3) become (0, 1), (4,
        // 1), (4, 3).
        if (s.shape == ChartShape::Steps && i > 0) line << QPointF(at.x(), line.back().y());
        line << at;
    }
    if (s.shape != ChartShape::Dots && line.size() > 1) {
        p.setPen(QPen(s.colour, s.width, s.pen, Qt::SquareCap));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(line);
        if (record) record->lines.push_back(line);
    }
    // A series with a single point has no line to draw, so it is shown as a dot whatever its line
    // shape.
    if (s.shape == ChartShape::Dots || s.shape == ChartShape::LineAndDots || line.size() == 1) {
        p.setPen(Qt::NoPen);
        for (size_t i = 0; i < s.points.size(); ++i) {
            const QPointF at = g.Map(s.points[i]);
            p.setBrush(colourAt(i));
            p.drawEllipse(at, s.dotRadius, s.dotRadius);
            if (record)
                record->bars.push_back(
                    QRectF(at.x() - s.dotRadius, at.y() - s.dotRadius, 2 * s.dotRadius, 2 * s.dotRadius));
        }
    }
}

}  // namespace

void DrawChart(QPainter& p, const Chart& chart, const QRectF& area, ChartRecord* record) {
    p.save();
    const QFontMetricsF m(p.font());
    const ChartGeometry g(chart, area, m);
    const QRectF plot = g.Plot();
    const QColor ink = p.pen().color().isValid() ? p.pen().color() : QColor(Qt::black);
    const QColor gridColour(160, 160, 160);
    ChartRecord local;
    // The label placement below reads the record, so one is kept even when the caller wants none.
    // A caller's record is emptied first and can be reused.
    ChartRecord& r = record ? *record : local;
    r = ChartRecord{};
    r.title = chart.title;
    r.plot = plot;
    r.x.caption = chart.x.Caption();
    r.y.caption = chart.y.Caption();
    r.x.low = chart.x.low;
    r.x.high = chart.x.high;
    r.y.low = chart.y.low;
    r.y.high = chart.y.high;
    Writer w(p, m);
    const double line = m.height();

    // Behind everything: the bands.
    for (const ChartBand& b : chart.bands) {
        const double top = std::clamp(g.Y(std::max(b.low, b.high)), plot.top(), plot.bottom());
        const double bottom = std::clamp(g.Y(std::min(b.low, b.high)), plot.top(), plot.bottom());
        const QRectF band(QPointF(plot.left(), top), QPointF(plot.right(), bottom));
        p.fillRect(band, b.colour);
        r.bands.push_back({b.name, band});
    }
    DrawTicks(p, w, g, chart.y, true, ink, gridColour, &r.y);
    DrawTicks(p, w, g, chart.x, false, ink, gridColour, &r.x);
    // The axes, then the series over them.
    p.setPen(QPen(ink, 1));
    p.drawLine(plot.bottomLeft(), plot.topLeft());
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
    p.save();
    // The slack lets dots and thick lines at the plot's edge show whole. The clip affects painting
    // only; recorded lines keep their full course.
    p.setClipRect(plot.adjusted(-4, -4, 4, 4));
    for (const ChartSeries& s : chart.series) DrawSeries(p, g, s, &r);
    p.restore();

    // Bar values above their bars.
    for (const ChartSeries& s : chart.series) {
        // A pass of its own after all series, because r.bars must already hold the bars and dots
        // of later series for the test of free places.
        if (s.shape != ChartShape::Bars || !s.valueLabels) continue;
        for (const QPointF& v : s.points) {
            if (v.y() <= 0) continue;
            const double top = std::clamp(g.Y(v.y()), plot.top(), plot.bottom());
            // At least two figures: 4.5% rather than 5%.
            ChartAxis labels = chart.y;
            if (labels.decimals == 0 && std::abs(v.y()) < 10) labels.decimals = 1;
            const QString text = labels.Text(v.y());
            const QPointF anchor(g.X(v.x()), top - 1);
            // A value too wide for its place (on a neighbour's bar or text) is left to the axis.
            const QRectF place = TextRect(m, text, anchor, Qt::AlignHCenter | Qt::AlignBottom).adjusted(-1, 0, 1, 0);
            const auto inTheWay = [&](const QRectF& other) { return place.intersects(other); };
            if (std::any_of(r.bars.begin(), r.bars.end(), inTheWay)) continue;
            // So far r.texts holds only earlier value labels, so where two collide, the first one
            // stays.
            if (std::any_of(r.texts.begin(), r.texts.end(), [&](const ChartText& t) { return inTheWay(t.rect); }))
                continue;
            w.Write(text, anchor, Qt::AlignHCenter | Qt::AlignBottom, ink, &r.texts);
        }
    }
    // Texts around the plot.
    double y = area.top();
    if (!chart.title.isEmpty()) {
        w.Write(chart.title, QPointF(area.center().x(), y), Qt::AlignHCenter | Qt::AlignTop, ink, &r.texts);
        y += line;
    }
    if (!chart.note.isEmpty())
        w.Write(chart.note, QPointF(area.center().x(), y), Qt::AlignHCenter | Qt::AlignTop, ink, &r.texts);
    const std::vector<ChartKey> keys = LegendOf(chart);
    const auto places = LegendPlaces(keys, area.left(), area.width(), m);
    for (size_t i = 0; i < keys.size(); ++i) {
        // The places come from the same keys, width and metrics as in the geometry, so the rows
        // fit the space it left between the title lines and the value caption.
        const double top = g.LegendTop() + places[i].second * line;
        const double swatch = LegendSwatch(m);
        p.fillRect(QRectF(places[i].first, top + (line - swatch) / 2, swatch, swatch), keys[i].colour);
        w.Write(keys[i].name, QPointF(places[i].first + swatch + Pad, top), Qt::AlignLeft | Qt::AlignTop, ink,
                &r.legend);
    }
    if (!r.y.caption.isEmpty()) {
        const double top = g.LegendTop() + g.LegendRows() * line;
        w.Write(r.y.caption, QPointF(area.left(), top), Qt::AlignLeft | Qt::AlignTop, ink, &r.texts);
    }
    if (!r.x.caption.isEmpty())
        w.Write(r.x.caption, QPointF(plot.center().x(), plot.bottom() + BelowPlot(m) + line + Pad / 2),
                Qt::AlignHCenter | Qt::AlignTop, ink, &r.texts);
    // The newest values at the right, each at its height and none over another.
    std::vector<std::pair<double, const ChartSeries*>> latest;
    for (const ChartSeries* s : LatestSeries(chart))
        latest.emplace_back(std::clamp(g.Y(s->points.back().y()), plot.top(), plot.bottom()), s);
    // Sorted from top to bottom, each text only has to clear the one before it.
    std::sort(latest.begin(), latest.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Stacked downwards, then lifted as one so the lowest stays above the running axis' texts
    // under the plot's right end.
    std::vector<double> centres;
    double below = -1e9;
    for (const auto& entry : latest) {
        // With a line of 16, heights 100, 105 and 200 become centres 100, 116 and 200. If the plot
        // ends at 200, the last text would reach 208, so all three are lifted by 8 to 92, 108 and
        // 192.
        centres.push_back(std::max(entry.first, below + line / 2));
        below = centres.back() + line / 2;
    }
    const double lift = centres.empty() ? 0 : std::max(0.0, centres.back() + line / 2 - plot.bottom());
    for (std::size_t i = 0; i < latest.size(); ++i) {
        const ChartSeries* s = latest[i].second;
        w.Write(chart.y.Value(s->points.back().y()), QPointF(plot.right() + Pad, centres[i] - lift),
                Qt::AlignLeft | Qt::AlignVCenter, s->colour, &r.latest);
    }
    // Also true for a chart with no series at all.
    const bool none =
        std::all_of(chart.series.begin(), chart.series.end(), [](const ChartSeries& s) { return s.points.empty(); });
    if (none && !chart.empty.isEmpty()) w.Write(chart.empty, plot.center(), Qt::AlignCenter, ink, &r.texts);
    p.restore();
}

QString ChartsText(const std::vector<Chart>& charts) {
    QStringList lines;
    for (const Chart& chart : charts) {
        lines << chart.title;
        // The limits use Text, not Value, because the caption already names the unit. The three
        // texts are filled in by one arg call, so a percent sign in a caption or limit can't be
        // taken for a placeholder.
        for (const ChartAxis* axis : {&chart.x, &chart.y})
            lines << QStringLiteral("%1 from %2 to %3")
                         .arg(axis->Caption(), axis->Text(axis->low), axis->Text(axis->high));
        for (const ChartSeries& series : chart.series) {
            // Series kept out of the legend are left out here too; the others give their newest
            // value, or just their name when they have no points.
            if (!series.inLegend) continue;
            lines << (series.points.empty()
                          ? series.name
                          : QStringLiteral("%1: %2").arg(series.name, chart.y.Value(series.points.back().y())));
        }
        for (const ChartBand& band : chart.bands) lines << band.name;
        for (const ChartKey& key : chart.keys) lines << key.name;
    }
    return lines.join(QLatin1Char('\n'));
}
