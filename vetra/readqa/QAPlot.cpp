/*
 * Turns the QA rows of a composite sheet into charts, with each dot coloured by whether the cell's
 * level lies in its row's range. The view builds one chart per entry of QARows in table order, so
 * a row index also picks the geometry from which strip, dot and band positions are taken. The
 * composite is held by reference and must outlive the view.
 */
#include "vetra/readqa/QAPlot.h"

#include <algorithm>

namespace {

const char* HeadName(ReadHead head) { return head == ReadHead::Bottom ? "Bottom" : "Top"; }

QString Hex(int level) { return QString(QChar("0123456789ABCDEF"[std::clamp(level, 0, 15)])); }

// Deck rows are numbered as the top head sees them, so the row is mirrored for the bottom head:
// deck TM 19 is index 18 on the front and 8 on the back. A level above 15 comes back as 15, which
// keeps its dot on the chart.
uint8_t LevelOf(const SheetRecord& composite, ReadHead head, int row, int cell) {
    const int side = head == ReadHead::Bottom ? SheetRecord::Back : SheetRecord::Front;
    const uint32_t tm = ReadQAEngine::TMIndexOnSide(QARows[static_cast<size_t>(row)].deckTM, side);
    return std::min<uint8_t>(composite.Side(side).rows[tm][cell], 15);
}

}  // namespace

Chart QARowChart(const SheetRecord& composite, ReadHead head, int cells, int row) {
    const DeckRow& r = QARows[static_cast<size_t>(row)];
    Chart c;
    c.title = QStringLiteral("TM %1: levels %2 to %3 allowed").arg(r.deckTM).arg(Hex(r.low), Hex(r.high));
    c.x = ChartAxis::Of("Cell", "", 0.5, cells + 0.5);
    for (int cell = 1; cell <= cells; ++cell) c.x.named.push_back({double(cell), QString::number(cell)});
    c.y = ChartAxis::Of("Level", "", -0.5, 15.5);
    for (int level : {0, 5, 10, 15}) c.y.named.push_back({double(level), Hex(level)});
    // Half a level is added at both ends so that dots on the limits sit inside the band: 11 to 14
    // is shaded from 10.5 to 14.5.
    c.bands.push_back({"Allowed", r.low - 0.5, r.high + 0.5, QColor(120, 200, 120, 90)});
    ChartSeries s =
        ChartSeries::Of(QStringLiteral("%1 read head").arg(HeadName(head)), QAInsideColour, ChartShape::Dots);
    for (int cell = 0; cell < cells; ++cell) {
        const uint8_t level = LevelOf(composite, head, row, cell);
        const bool inside = level >= r.low && level <= r.high;
        s.points.emplace_back(cell + 1, level);
        s.pointColours.push_back(inside ? QAInsideColour : QAOutsideColour);
    }
    s.dotRadius = 3;
    c.series.push_back(std::move(s));
    c.keys.push_back({"Outside", QAOutsideColour});
    return c;
}

QAStripPlot::QAStripPlot(QWidget* parent, const SheetRecord& composite, ReadHead head, int cells)
    : ChartView(
          parent,
          [this] {
              // The members are set after the ChartView base, so this builder must not run before
              // then. The this-> is needed because the bare names would mean the constructor's
              // parameters, which are not captured.
              std::vector<Chart> charts;
              for (int row = 0; row < static_cast<int>(QARows.size()); ++row)
                  charts.push_back(QARowChart(this->composite, this->head, this->cells, row));
              return charts;
          },
          2),
      composite(composite),
      head(head),
      cells(std::clamp(cells, 1, SheetSide::CellCount)) {
    setObjectName("qaplot");
    SetChartSize({40, 10}, {54, 12});
}

QRectF QAStripPlot::Strip(int row) const { return Geometry(static_cast<size_t>(row)).Plot(); }

QPointF QAStripPlot::Dot(int row, int cell) const {
    return Geometry(static_cast<size_t>(row)).Map(QPointF(cell + 1, Level(row, cell)));
}

// The edges repeat the half-level margins of the band in QARowChart, so the two must change
// together.
QRectF QAStripPlot::Band(int row) const {
    const ChartGeometry g = Geometry(static_cast<size_t>(row));
    const DeckRow& r = QARows[static_cast<size_t>(row)];
    const double top = g.Y(r.high + 0.5), bottom = g.Y(r.low - 0.5);
    return {g.Plot().left(), top, g.Plot().width(), bottom - top};
}

uint8_t QAStripPlot::Level(int row, int cell) const { return LevelOf(composite, head, row, cell); }

QAPlotDialog::QAPlotDialog(QWidget* owner, const SheetRecord& composite, ReadHead head, int cells)
    : ChartWindow(owner, "READQAPLOT", QString("Read QA Plot - %1 Read Head").arg(HeadName(head)),
                  new QAStripPlot(nullptr, composite, head, cells)) {}
