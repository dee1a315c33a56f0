// A picture of a read head's conversion table: for every cell the staircase from raw reading
// (0..63, across) to level (0..F, up) with its white (W), level-7 (X) and level-F (Y) readings
// marked, and under them the cells' separation margins (X - W and Y - X) against the least the
// table needs. A wrong or mismatched table, or a head going bad, shows before it is downloaded.
#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>

#include "utilities/calibration/CalibrationMath.h"
#include "winkit/ui/ChartView.h"

namespace Calibration {

// The charts of a table: one per cell (its staircase with the W, X and Y readings as upright
// dashes, its axes numbered 0 and 63 across, 0 and F up), then the cells' margins as numbered
// bars against the least the table needs.
std::vector<Chart> ConversionCharts(const ConversionTable& table);
// Where each chart goes in a picture of the given size at a font: the cells' grid between its
// two caption rows, the margins below.
std::vector<QRectF> ConversionAreas(QSize size, const QFont& font = QFont());

// The cells' charts are too small for captions of their own: the grid carries them once, the
// level axis' above its top left corner (over the first column's level numbers), the raw
// reading axis' centred under it.
inline const QString LevelCaption = QStringLiteral("Level (0-F)");
inline const QString RawCaption = QStringLiteral("Raw reading (counts, 0-63)");
std::vector<ChartText> ConversionCaptions(QSize size, const QFont& font = QFont());

// The grid's legend, once for all cells like its captions: what each cell's upright dashes mark,
// each entry a short dash of the mark's colour before its text, at the right of the level
// caption's row.
struct GridKey {
    ChartText text;
    QRectF dash;
    QColor colour;
};
std::vector<GridKey> ConversionLegend(QSize size, const QFont& font = QFont());

// Where things are drawn in a picture of the given size at a font (tests look there).
class CurveLayout {
public:
    explicit CurveLayout(QSize size, const QFont& font = QFont());
    QRectF Plot(int cell) const;                        // one cell's staircase
    QPointF Point(int cell, int raw, int level) const;  // middle of the step for raw at level
    QRectF MarginBar(int cell, bool high) const;        // the bar of X - W (low) or Y - X (high)

private:
    std::vector<ChartGeometry> geometry;
};

inline const QColor CurveColour{20, 60, 160};
// The margins' two bar kinds, each in its own colour (its legend entry's); a margin too small in red.
inline const QColor LowMarginColour{40, 150, 60};    // X - W, the left bar
inline const QColor HighMarginColour{70, 120, 210};  // Y - X, the right bar
inline const QColor MarginShort{200, 30, 30};

// drawn: what each chart drew; captions: the grid's two axis captions as written; legend: the
// grid's legend as written.
QImage RenderConversionCurves(const ConversionTable& table, QSize size, const QFont& font = QFont(),
                              std::vector<ChartRecord>* drawn = nullptr, std::vector<ChartText>* captions = nullptr,
                              std::vector<GridKey>* legend = nullptr);

}  // namespace Calibration

class QWidget;
// The thin dialog: the pictures of the top and bottom conversion tables named by the paths (a
// file that cannot be read shows its message instead).
void ShowConversionCurves(QWidget* owner, const std::string& topPath, const std::string& bottomPath);
