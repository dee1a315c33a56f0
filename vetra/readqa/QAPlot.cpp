#include "vetra/readqa/QAPlot.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr double LeftMargin = 70;  // the strip's caption
constexpr double RightMargin = 10;
constexpr double TopMargin = 10;
constexpr double Gap = 8;

}  // namespace

QAStripPlot::QAStripPlot(QWidget* parent, const SheetRecord& composite, ReadHead head, int cells)
    : QWidget(parent), composite(composite), head(head), cells(std::clamp(cells, 1, SheetSide::CellCount)) {
    setObjectName("qaplot");
    setMinimumSize(320, 8 * 40 + 20);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
}

QRectF QAStripPlot::Strip(int row) const {
    const double h = (height() - TopMargin - Gap * (QARows.size())) / QARows.size();
    return {LeftMargin, TopMargin + row * (h + Gap), width() - LeftMargin - RightMargin, h};
}

double QAStripPlot::LevelY(int row, double level) const {
    const QRectF s = Strip(row);
    // Level 0 at the bottom edge, 15 at the top.
    return s.bottom() - (level + 0.5) / 16.0 * s.height();
}

QPointF QAStripPlot::Dot(int row, int cell) const {
    const QRectF s = Strip(row);
    return {s.left() + (cell + 0.5) * s.width() / cells, LevelY(row, Level(row, cell))};
}

QRectF QAStripPlot::Band(int row) const {
    const QRectF s = Strip(row);
    const DeckRow& r = QARows[static_cast<size_t>(row)];
    const double top = LevelY(row, r.high + 0.5);
    const double bottom = LevelY(row, r.low - 0.5);
    return {s.left(), top, s.width(), bottom - top};
}

uint8_t QAStripPlot::Level(int row, int cell) const {
    const int side = head == ReadHead::Bottom ? SheetRecord::Back : SheetRecord::Front;
    const uint32_t tm = ReadQAEngine::TMIndexOnSide(QARows[static_cast<size_t>(row)].deckTM, side);
    return std::min<uint8_t>(composite.Side(side).rows[tm][cell], 15);
}

void QAStripPlot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor band(120, 200, 120, 90);
    for (int row = 0; row < static_cast<int>(QARows.size()); ++row) {
        const QRectF s = Strip(row);
        const DeckRow& r = QARows[static_cast<size_t>(row)];
        p.setPen(Qt::NoPen);
        p.setBrush(band);
        p.drawRect(Band(row));
        p.setPen(QPen(palette().color(QPalette::Mid), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(s);
        p.setPen(palette().color(QPalette::Text));
        p.drawText(QRectF(0, s.top(), LeftMargin - 6, s.height()), Qt::AlignRight | Qt::AlignVCenter,
                   QString("TM %1\n%2-%3").arg(r.deckTM).arg(r.low, 0, 16).arg(r.high, 0, 16).toUpper());
        for (int c = 0; c < cells; ++c) {
            const uint8_t level = Level(row, c);
            const bool inside = level >= r.low && level <= r.high;
            p.setPen(Qt::NoPen);
            p.setBrush(inside ? QColor(30, 30, 30) : QColor(220, 0, 0));
            const double radius = inside ? 2.5 : 3.5;
            p.drawEllipse(Dot(row, c), radius, radius);
        }
    }
}

QAPlotDialog::QAPlotDialog(QWidget* owner, const SheetRecord& composite, ReadHead head, int cells) : QDialog(owner) {
    setObjectName("READQAPLOT");
    setWindowTitle(QString("Read QA Plot - %1 Read Head").arg(head == ReadHead::Bottom ? "Bottom" : "Top"));
    plot = new QAStripPlot(this, composite, head, cells);
    auto* close = new QPushButton("&Close", this);
    close->setObjectName("2");
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(plot, 1);
    layout->addLayout(buttons);
}
