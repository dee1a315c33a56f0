#include "vetra/alignment/AlignmentPlot.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr double Margin = 36;
constexpr double DistanceLimit = 3.5;  // the distance verdict's OK band
constexpr double SkewLimit = 1.5;      // the skew verdict's OK band
constexpr double HistoryRange = 8;     // differences shown from -8 to +8

const QColor RowColours[4] = {QColor(0, 90, 200), QColor(200, 80, 0), QColor(0, 150, 60), QColor(150, 0, 150)};

}  // namespace

FittedLine FitSkewRow(const AlignmentEngine& engine, int side, int tm) {
    const int n = engine.Cells(side);
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int c = 1; c <= n; ++c) {
        const double y = engine.At(side, tm, c);
        sx += c;
        sy += y;
        sxx += double(c) * c;
        sxy += c * y;
    }
    FittedLine line;
    const double d = n * sxx - sx * sx;
    line.slope = d != 0 ? (n * sxy - sx * sy) / d : 0;
    line.intercept = n ? (sy - line.slope * sx) / n : 0;
    return line;
}

AlignmentPlot::AlignmentPlot(QWidget* parent, const AlignmentRun& run, int side)
    : QWidget(parent), run(run), side(side) {
    setObjectName(side == 0 ? "topplot" : "bottomplot");
    setMinimumSize(480, 360);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
}

QRectF AlignmentPlot::Panel(int index) const {
    const double w = (width() - Margin * 4) * 0.36;
    const double h = height() - Margin * 2;
    if (index == 2) return {Margin * 3 + 2 * w, Margin, width() - Margin * 4 - 2 * w, h};
    return {Margin + index * (w + Margin), Margin, w, h};
}

double AlignmentPlot::LevelY(const QRectF& panel, double level) const {
    return panel.bottom() - std::clamp(level, 0.0, 15.0) / 15.0 * panel.height();
}

QPointF AlignmentPlot::CellPoint(int panel, int tm, int cell) const {
    const QRectF p = Panel(panel);
    const int n = run.Engine().Cells(side);
    const double x = p.left() + (cell - 0.5) * p.width() / n;
    return {x, LevelY(p, run.Engine().At(side, tm, cell))};
}

QRectF AlignmentPlot::HistoryHalf(bool skew) const {
    const QRectF p = Panel(2);
    const double h = (p.height() - Margin) / 2;
    return {p.left(), skew ? p.top() + h + Margin : p.top(), p.width(), h};
}

double AlignmentPlot::DifferenceY(bool skew, double difference) const {
    const QRectF half = HistoryHalf(skew);
    return half.center().y() - std::clamp(difference, -HistoryRange, HistoryRange) / HistoryRange * half.height() / 2;
}

QRectF AlignmentPlot::OkBand(bool skew) const {
    const QRectF half = HistoryHalf(skew);
    const double limit = skew ? SkewLimit : DistanceLimit;
    const double top = DifferenceY(skew, limit);
    return {half.left(), top, half.width(), DifferenceY(skew, -limit) - top};
}

QPointF AlignmentPlot::HistoryPoint(int scan, bool skew) const {
    const QRectF half = HistoryHalf(skew);
    const int count = std::max<int>(1, static_cast<int>(run.History().size()));
    const double x = half.left() + (scan + 0.5) * half.width() / count;
    const AlignmentScanSummary& s = run.History().at(static_cast<size_t>(scan));
    return {x, DifferenceY(skew, skew ? s.skew[side] : s.distance[side])};
}

void AlignmentPlot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor text = palette().color(QPalette::Text);
    const QPen frame(palette().color(QPalette::Mid), 1);
    const char* titles[3] = {"Distance rows (odd/even)", "Skew rows (fitted)", "Scans"};
    for (int i = 0; i < 3; ++i) {
        p.setPen(frame);
        p.setBrush(Qt::NoBrush);
        p.drawRect(Panel(i));
        p.setPen(text);
        p.drawText(QRectF(Panel(i).left(), 4, Panel(i).width(), Margin - 8), Qt::AlignCenter, titles[i]);
    }
    if (!run.HasResults()) return;
    const AlignmentEngine& e = run.Engine();
    const int n = e.Cells(side);
    // Distance rows: one polyline per TM through every cell.
    for (size_t r = 0; r < DistanceTMs.size(); ++r) {
        QPainterPath path(CellPoint(0, DistanceTMs[r], 1));
        for (int c = 2; c <= n; ++c) path.lineTo(CellPoint(0, DistanceTMs[r], c));
        p.setPen(QPen(RowColours[r], 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    // Skew rows: the cells as dots, the fitted line across.
    const QRectF skewPanel = Panel(1);
    int r = 0;
    for (const auto& tms : {SkewTopTMs, SkewBottomTMs})
        for (int tm : tms) {
            const QColor colour = RowColours[r++ % 4];
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            for (int c = 1; c <= n; ++c) p.drawEllipse(CellPoint(1, tm, c), 2.0, 2.0);
            const FittedLine line = FitSkewRow(e, side, tm);
            p.setPen(QPen(colour, 1.2, Qt::DashLine));
            const double x1 = skewPanel.left() + 0.5 * skewPanel.width() / n;
            const double x2 = skewPanel.left() + (n - 0.5) * skewPanel.width() / n;
            p.drawLine(QPointF(x1, LevelY(skewPanel, line.intercept + line.slope * 1)),
                       QPointF(x2, LevelY(skewPanel, line.intercept + line.slope * n)));
        }
    // History: the OK bands shaded, each scan's mean difference as a point, joined in order.
    for (bool skew : {false, true}) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(120, 200, 120, 90));
        p.drawRect(OkBand(skew));
        p.setPen(frame);
        p.setBrush(Qt::NoBrush);
        p.drawRect(HistoryHalf(skew));
        p.setPen(text);
        p.drawText(HistoryHalf(skew).adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, skew ? "skew" : "distance");
        QPainterPath path;
        for (int k = 0; k < static_cast<int>(run.History().size()); ++k) {
            const QPointF point = HistoryPoint(k, skew);
            if (k == 0)
                path.moveTo(point);
            else
                path.lineTo(point);
        }
        p.setPen(QPen(text, 1));
        p.drawPath(path);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 0, 0));
        for (int k = 0; k < static_cast<int>(run.History().size()); ++k) p.drawEllipse(HistoryPoint(k, skew), 3.5, 3.5);
    }
}

AlignmentPlotDialog::AlignmentPlotDialog(QWidget* owner, const AlignmentRun& run) : QDialog(owner) {
    setObjectName("LINEREADHEADALIGNMENTPLOT");
    setWindowTitle("Line Read Head Alignment Plot");
    auto* layout = new QVBoxLayout(this);
    for (int s = 0; s < run.Engine().Sides(); ++s) layout->addWidget(new AlignmentPlot(this, run, s), 1);
    auto* close = new QPushButton("&Close", this);
    close->setObjectName("2");
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);
}
