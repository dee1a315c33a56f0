/*
 * Draws a conversion table as one picture and shows the pictures of two table files in a tabbed
 * dialog. ConversionCharts turns the table into charts and ConversionAreas gives a rectangle for
 * each; the two lists are paired by index, cells first and the margins chart last, so a change of
 * order or count in one must be made in the other. RenderConversionCurves draws those pairs, then
 * paints the captions and legend over the finished image. Positions follow from the picture size
 * and font alone, so CurveLayout finds the same places only when given the same two values.
 */
#include "utilities/calibration/ConversionCurves.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

#include "winkit/ui/OperatorInteraction.h"
#include "utilities/calibration/TableFiles.h"

namespace Calibration {

namespace {
constexpr int Columns = 8, Rows = 6;  // 48 places for 47 cells
constexpr double PlotShare = 0.7;     // of the height; the margins below
constexpr double Gap = 4;
constexpr int MarginScale = 40;  // readings at the full bar height
const QColor WhiteMark(0, 150, 170), Level7Mark(230, 140, 0), LevelFMark(150, 0, 150);
constexpr double BarOffset = 0.22, BarWidth = 0.42;  // the two bars of a cell, in cells
constexpr double KeyDash = 24;                       // a legend entry's sample dash, in pixels
// What each cell's upright dashes mark; the margins' bars are named by them.
const std::pair<const char*, QColor> MarkKeys[] = {{"W: last reading of level 0", WhiteMark},
                                                   {"X: first of level 7", Level7Mark},
                                                   {"Y: first of level F", LevelFMark}};
}  // namespace

std::vector<Chart> ConversionCharts(const ConversionTable& table) {
    std::vector<Chart> charts;
    for (int c = 0; c < CellCount; ++c) {
        const CellReferences ref = ReferencesOf(table, c);
        Chart chart;
        chart.title = QStringLiteral("Cell %1").arg(c + 1);
        // Half a reading is added at both ends, so that readings 0 and 63 get steps as wide as the
        // others, each centred on its number.
        chart.x = ChartAxis::Of("", "", -0.5, RawReadings - 0.5);
        chart.x.named = {{0, "0"}, {RawReadings - 1, QString::number(RawReadings - 1)}};
        chart.y = ChartAxis::Of("", "", -0.5, 15.5);
        chart.y.named = {{0, "0"}, {15, "F"}};
        // W, X and Y as upright dashes.
        for (const auto& [raw, colour] :
             {std::pair{ref.white, WhiteMark}, std::pair{ref.level7, Level7Mark}, std::pair{ref.levelF, LevelFMark}}) {
            // A reference the table does not have arrives as -1 (W) or 64 (X and Y) and gets no
            // dash.
            if (raw < 0 || raw >= RawReadings) continue;
            ChartSeries mark = ChartSeries::Of({}, colour);
            mark.pen = Qt::DashLine;
            mark.width = 1;
            mark.points = {QPointF(raw, -0.5), QPointF(raw, 15.5)};
            chart.series.push_back(std::move(mark));
        }
        // The staircase: one flat step per raw reading.
        ChartSeries steps = ChartSeries::Of({}, CurveColour, ChartShape::Steps);
        steps.width = 2;
        steps.smooth = false;
        for (int v = 0; v < RawReadings; ++v) steps.points.emplace_back(v - 0.5, LevelAt(table, c, v));
        // Each point marks where a step starts, so the last level is repeated at 63.5 to give
        // reading 63 its full width.
        steps.points.emplace_back(RawReadings - 0.5, LevelAt(table, c, RawReadings - 1));
        chart.series.push_back(std::move(steps));
        charts.push_back(std::move(chart));
    }
    Chart margins;
    margins.title = QStringLiteral("Separation margins of each cell");
    margins.x = ChartAxis::Of("Cell", "", 0.5, CellCount + 0.5);
    for (int c = 1; c <= CellCount; ++c) margins.x.named.push_back({double(c), QString::number(c)});
    margins.y = ChartAxis::Of("Readings apart", "counts", 0, MarginScale, 10);
    for (const bool high : {false, true}) {
        const QColor kind = high ? HighMarginColour : LowMarginColour;
        ChartSeries bars = ChartSeries::Of(high ? "Y - X, at least 8 (right bar)" : "X - W, at least 7 (left bar)",
                                           kind, ChartShape::Bars);
        bars.width = BarWidth;
        for (int c = 0; c < CellCount; ++c) {
            // The margins come from the table itself, not from the deck readings, so a table
            // loaded from a file is judged by what it holds.
            const CellReferences ref = ReferencesOf(table, c);
            const int margin = high ? ref.HighMargin() : ref.LowMargin();
            // Only the height is clamped: a margin of 50 is drawn at 40, and a negative one,
            // possible when level 0 turns up again after level 7, at 0.
            bars.points.emplace_back(c + 1 + (high ? BarOffset : -BarOffset), std::clamp(margin, 0, MarginScale));
            // Judged on the unclamped margin. One colour is pushed for each point, in step with
            // points; the limits 7 and 8 are those of CellReferences::Separated and of the two
            // lines below.
            bars.pointColours.push_back(margin >= (high ? 8 : 7) ? kind : MarginShort);
        }
        margins.series.push_back(std::move(bars));
    }
    // The least each margin needs, across all cells.
    for (const int least : {7, 8}) {
        ChartSeries line = ChartSeries::Of({}, least == 7 ? QColor(0, 0, 0) : QColor(90, 90, 90));
        line.width = 1;
        line.pen = least == 7 ? Qt::SolidLine : Qt::DashLine;
        line.name = least == 7 ? "7: least X - W" : "8: least Y - X";
        line.points = {QPointF(0.5, least), QPointF(CellCount + 0.5, least)};
        margins.series.push_back(std::move(line));
    }
    // W, X and Y are named once for the whole picture, in the grid's legend.
    margins.keys = {{"Too small", MarginShort}};
    // The margins chart must stay last: ConversionAreas places it after the cells, and
    // CurveLayout::MarginBar takes the last geometry for it.
    charts.push_back(std::move(margins));
    return charts;
}

namespace {

// The grid of the cells' charts: under the level caption's row, over the raw caption's.
QRectF CellGrid(QSize size, const QFont& font) {
    // Rounded up, so a caption row is never lower than the text in it. For a 1000 by 1100 picture
    // and a line of 16, the grid runs from y = 20 to 770 - 20 = 750.
    const double line = std::ceil(QFontMetricsF(font).height());
    return QRectF(QPointF(0, line + Gap), QPointF(size.width(), size.height() * PlotShare - line - Gap));
}

}  // namespace

std::vector<QRectF> ConversionAreas(QSize size, const QFont& font) {
    std::vector<QRectF> areas;
    const QRectF grid = CellGrid(size, font);
    // In that 1000 by 1100 picture a place is 125 wide and about 121.7 high. Cell 10 (c = 9) falls
    // in column 1 of row 1, and its chart starts at x = 129 and is 117 wide.
    const double w = grid.width() / Columns, h = grid.height() / Rows;
    for (int c = 0; c < CellCount; ++c)
        areas.emplace_back(grid.left() + (c % Columns) * w + Gap, grid.top() + (c / Columns) * h + Gap, w - 2 * Gap,
                           h - 2 * Gap);
    // The margins chart starts one gap below the plot share, clear of the raw caption's row, which
    // ends at that share or just above it.
    const double top = size.height() * PlotShare + Gap;
    areas.emplace_back(Gap, top, size.width() - 2 * Gap, size.height() - top - Gap);
    return areas;
}

std::vector<ChartText> ConversionCaptions(QSize size, const QFont& font) {
    const QFontMetricsF m(font);
    const QRectF grid = CellGrid(size, font);
    const double line = m.height();
    // Both captions sit in the rows that CellGrid leaves free, one gap away from the grid. Their
    // rectangles are exactly as wide as the text measures.
    return {{LevelCaption, QRectF(Gap, grid.top() - Gap - line, m.horizontalAdvance(LevelCaption), line)},
            {RawCaption, QRectF(grid.center().x() - m.horizontalAdvance(RawCaption) / 2, grid.bottom() + Gap,
                                m.horizontalAdvance(RawCaption), line)}};
}

std::vector<GridKey> ConversionLegend(QSize size, const QFont& font) {
    const QFontMetricsF m(font);
    const QRectF grid = CellGrid(size, font);
    const double line = m.height(), top = grid.top() - Gap - line;
    double width = 0;
    // This sum must advance exactly as the loop below does, or the legend loses its alignment at
    // the right.
    for (const auto& [name, colour] : MarkKeys) width += KeyDash + Gap + m.horizontalAdvance(name) + 4 * Gap;
    // width also counts the space after the last entry; adding 4 * Gap back lets the last text end
    // one gap from the right edge.
    double x = size.width() - Gap - width + 4 * Gap;
    std::vector<GridKey> keys;
    for (const auto& [name, colour] : MarkKeys) {
        const QRectF dash(x, top + line / 2 - 1, KeyDash, 2);
        x += KeyDash + Gap;
        const double w = m.horizontalAdvance(name);
        keys.push_back({{name, QRectF(x, top, w, line)}, dash, colour});
        x += w + 4 * Gap;
    }
    return keys;
}

CurveLayout::CurveLayout(QSize size, const QFont& font) {
    // A zeroed table will do here, because ConversionCharts sets titles and axis ranges without
    // looking at the table's contents.
    const std::vector<Chart> charts = ConversionCharts(ConversionTable{});
    const std::vector<QRectF> areas = ConversionAreas(size, font);
    const QFontMetricsF metrics(font);
    for (size_t i = 0; i < charts.size(); ++i) geometry.emplace_back(charts[i], areas[i], metrics);
}

// cell is 0-based, and at() throws std::out_of_range for a negative or too large index. Index 47
// is not refused: it is the margins chart.
QRectF CurveLayout::Plot(int cell) const { return geometry.at(static_cast<size_t>(cell)).Plot(); }

QPointF CurveLayout::Point(int cell, int raw, int level) const {
    // A raw reading maps to the middle of its step, since the staircase starts each step half a
    // reading earlier.
    return geometry.at(static_cast<size_t>(cell)).Map(QPointF(raw, level));
}

// Gives the bar's whole column, from the top of the plot down to zero, whatever height the bar is
// drawn at. The axis numbers cells from 1, hence cell + 1: the high bar of cell 0 is centred at
// 1.22 and spans 1.01 to 1.43.
QRectF CurveLayout::MarginBar(int cell, bool high) const {
    const ChartGeometry& g = geometry.back();
    const double centre = cell + 1 + (high ? BarOffset : -BarOffset);
    return QRectF(QPointF(g.X(centre - BarWidth / 2), g.Plot().top()), QPointF(g.X(centre + BarWidth / 2), g.Y(0)));
}

QImage RenderConversionCurves(const ConversionTable& table, QSize size, const QFont& font,
                              std::vector<ChartRecord>* drawn, std::vector<ChartText>* captions,
                              std::vector<GridKey>* legend) {
    QImage image = RenderCharts(ConversionCharts(table), ConversionAreas(size, font), size, font, drawn);
    QPainter p(&image);
    // The painter must use the font the caption and legend rectangles were measured with, or the
    // text would not fit them.
    p.setFont(font);
    p.setPen(Qt::black);
    const std::vector<ChartText> written = ConversionCaptions(size, font);
    for (const ChartText& t : written) p.drawText(t.rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, t.text);
    // The caller gets the very list that was drawn, not a second calculation; a null pointer skips
    // it, as with legend below.
    if (captions) *captions = written;
    const std::vector<GridKey> keys = ConversionLegend(size, font);
    for (const GridKey& key : keys) {
        // The marks' own dashes, crisp so the colour reads exactly.
        p.setPen(QPen(key.colour, 2, Qt::DashLine, Qt::FlatCap));
        const double y = key.dash.center().y();
        p.drawLine(QPointF(key.dash.left(), y), QPointF(key.dash.right(), y));
        p.setPen(Qt::black);
        p.drawText(key.text.rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, key.text.text);
    }
    if (legend) *legend = keys;
    return image;
}

}  // namespace Calibration

void ShowConversionCurves(QWidget* owner, const std::string& topPath, const std::string& bottomPath) {
    QDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("CONVERSIONCURVES"));
    dialog.setWindowTitle(QStringLiteral("Conversion Tables"));
    auto* tabs = new QTabWidget(&dialog);
    for (const auto& [title, path] : {std::pair{"Top Read Head", topPath}, std::pair{"Bottom Read Head", bottomPath}}) {
        auto* label = new QLabel(tabs);
        label->setObjectName(QString::fromUtf8(title));
        Calibration::ConversionTable table{};
        // Each file has its own try, so one that fails leaves the other tab's picture intact.
        // Anything thrown while drawing ends in the same message.
        try {
            ReadTableFile(path, table.data(), table.size());
            label->setPixmap(
                QPixmap::fromImage(Calibration::RenderConversionCurves(table, QSize(1000, 1100), dialog.font())));
        } catch (...) {
            label->setText(QStringLiteral("Unable to read '%1'.").arg(QString::fromStdString(path)));
        }
        // The picture is taller than many screens: it scrolls; on a narrow (or high-DPI) screen
        // sideways too, the window keeping within three quarters of the screen's width.
        auto* scroll = new QScrollArea(tabs);
        // The label must have its picture or message by now, as the scroll area sizes the widget
        // from its size hint when it is set.
        scroll->setWidget(label);
        int width = label->sizeHint().width() + scroll->verticalScrollBar()->sizeHint().width() + 4;
        // A picture 1000 wide with a scroll bar of 16 asks for 1020; a screen with 1280 available
        // limits that to 960, and the rest scrolls. Without a screen the full width stands.
        if (const QScreen* screen = dialog.screen())
            width = std::min(width, screen->availableGeometry().width() * 3 / 4);
        scroll->setMinimumWidth(width);
        tabs->addTab(scroll, QString::fromUtf8(title));
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    // Close has the reject role, so the button box reports it through rejected; without this
    // connection the button would do nothing.
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    auto* key = new QLabel(QStringLiteral("Each cell: raw reading 0 to 63 across, level 0 to F up."), &dialog);
    key->setObjectName(QStringLiteral("key"));
    layout->addWidget(key);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
    // The dialog is a local object that owns the tabs, labels and buttons through their parents,
    // so they are all destroyed when this function returns.
    RunDialog(dialog);
}
