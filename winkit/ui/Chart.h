#pragma once
// The one chart of the programs, drawn with QPainter: a plot with a value axis at the left and a
// running axis below, each with ticks, a caption and its unit; bands of allowed values behind the
// series; series drawn as lines, steps, dots or bars; a legend naming every series; the newest
// value of a series written out beside the plot. Drawing fills a ChartRecord of what went where,
// so a test reads a chart's content (axes' extremes, legend entries, texts clear of the marks)
// without looking at pixels.

#include <QColor>
#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>
#include <QRectF>
#include <QString>

#include <vector>

struct ChartTick {
    double value = 0;
    QString text;
};

struct ChartAxis {
    QString title;  // "Sheet", "Level"
    QString unit;   // "%" follows every number; other units stand in brackets after the title
    double low = 0, high = 1;
    double step = 0;  // between ticks; 0: a round step giving about five ticks
    int decimals = 0;
    int digits = 0;                // hexadecimal, zero-padded to this many digits ("08", "FF"); 0: decimal
    std::vector<ChartTick> named;  // ticks with their own texts ("0".."F", cell numbers)
    bool grid = false;             // dotted lines across the plot at the ticks

    static ChartAxis Of(QString title, QString unit, double low, double high, double step = 0);

    std::vector<ChartTick> Ticks() const;
    QString Caption() const;            // "Rate (sheets/h)", "Read rate (%)"
    QString Text(double value) const;   // a value as written on the axis: "85%", "1200"
    QString Value(double value) const;  // a value with its unit: "85%", "1200 sheets/h"
};

// Spans: each pair of points (x1, y), (x2, y) is a range drawn as a flat bar `width` high (y units),
// at least three pixels long.
enum class ChartShape { Line, Steps, Dots, LineAndDots, Bars, Spans };

struct ChartSeries {
    QString name;  // in the legend ("Top head: TM 3")
    QColor colour;
    ChartShape shape = ChartShape::Line;
    std::vector<QPointF> points;       // axis units; a bar stands from 0 to y, centred on x
    std::vector<QColor> pointColours;  // a dot's or bar's own colour; else `colour`
    double width = 1.5;                // pen in pixels; for bars the bar's width in x units
    double dotRadius = 2.5;
    Qt::PenStyle pen = Qt::SolidLine;
    bool latest = false;       // write the newest value beside the plot
    bool valueLabels = false;  // bars: each bar's value above it
    bool inLegend = true;
    QColor outline;      // bars: an outline (a white bar on white paper)
    bool smooth = true;  // antialiased; crisp lines keep their exact colour

    static ChartSeries Of(QString name, QColor colour, ChartShape shape = ChartShape::Line);
};

struct ChartBand {
    QString name;  // in the legend
    double low = 0, high = 0;
    QColor colour;
};

struct ChartKey {  // a legend entry that is no series ("outside the range" for red dots)
    QString name;
    QColor colour;
};

struct Chart {
    QString title;
    QString note;   // a line under the title ("last 20 sheets")
    QString empty;  // written in the plot while no series has a point
    ChartAxis x, y;
    std::vector<ChartBand> bands;
    std::vector<ChartSeries> series;
    std::vector<ChartKey> keys;
};

struct ChartText {
    QString text;
    QRectF rect;
};

// What one chart drew, in the painter's coordinates.
struct ChartRecord {
    struct Axis {
        QString caption;
        double low = 0, high = 0;
        std::vector<ChartText> ticks;  // the ticks that carry a text
    };
    QString title;
    QRectF plot;
    Axis x, y;
    std::vector<ChartText> legend;
    std::vector<ChartText> bands;   // name and area of each band
    std::vector<ChartText> latest;  // the newest values
    std::vector<ChartText> texts;   // every other text: title, note, captions, bar values
    std::vector<QRectF> bars;       // bars and dots
    std::vector<QPolygonF> lines;

    std::vector<QString> LegendNames() const;
    std::vector<QString> TickTexts(bool valueAxis) const;
    const ChartText* Find(const QString& text) const;  // any text written
    // Texts that lie on a bar or a dot or that a line crosses; a readable chart has none.
    std::vector<QString> TextsOnMarks() const;
    // Texts that overlap each other or leave the area.
    std::vector<QString> TextsInEachOthersWay(const QRectF& area) const;
};

// Where a chart goes in an area at a font: the plot in what the texts leave.
class ChartGeometry {
public:
    ChartGeometry(const Chart& chart, const QRectF& area, const QFontMetricsF& metrics);
    QRectF Plot() const { return plot; }
    QRectF Area() const { return area; }
    double X(double v) const;
    double Y(double v) const;
    QPointF Map(QPointF p) const { return {X(p.x()), Y(p.y())}; }
    double LegendTop() const { return legendTop; }
    int LegendRows() const { return legendRows; }

private:
    ChartAxis x, y;
    QRectF area, plot;
    double legendTop = 0;
    int legendRows = 0;
};

// The legend's entries: the series and bands that have a name, then the keys.
std::vector<ChartKey> LegendOf(const Chart& chart);

void DrawChart(QPainter& painter, const Chart& chart, const QRectF& area, ChartRecord* record = nullptr);

// What the charts show, in words: each chart's title, its axes with their ranges, and each
// series with its newest value (for accessibility tools).
QString ChartsText(const std::vector<Chart>& charts);
