#include "utilities/calibration/ConversionCurves.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPainter>
#include <QTabWidget>
#include <QVBoxLayout>

#include "winkit/ui/OperatorInteraction.h"
#include "utilities/calibration/TableFiles.h"

namespace Calibration {

namespace {
constexpr int Columns = 8, Rows = 6;  // 48 places for 47 cells
constexpr double PlotShare = 0.72;    // of the height; the margins below
constexpr double Gap = 4;
constexpr int MarginScale = 40;  // readings at the full bar height
}  // namespace

CurveLayout::CurveLayout(QSize size) : size(size) {}

QRectF CurveLayout::Plot(int cell) const {
    const double w = size.width() / double(Columns), h = size.height() * PlotShare / Rows;
    return QRectF((cell % Columns) * w + Gap, (cell / Columns) * h + Gap, w - 2 * Gap, h - 2 * Gap);
}

QPointF CurveLayout::Point(int cell, int raw, int level) const {
    const QRectF p = Plot(cell);
    return {p.left() + (raw + 0.5) * p.width() / RawReadings, p.bottom() - (level + 0.5) * p.height() / 16};
}

QRectF CurveLayout::MarginBar(int cell, bool high) const {
    const double top = size.height() * PlotShare + Gap, height = size.height() - top - Gap;
    const double slot = size.width() / double(CellCount);
    const double bar = slot / 2 - 1;
    return {cell * slot + (high ? slot / 2 : 0.5), top, bar, height};
}

QImage RenderConversionCurves(const ConversionTable& table, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const CurveLayout layout(size);
    for (int c = 0; c < CellCount; ++c) {
        const QRectF plot = layout.Plot(c);
        const CellReferences ref = ReferencesOf(table, c);
        painter.setPen(QPen(Qt::lightGray, 1));
        painter.drawRect(plot);
        // W, X and Y as upright lines.
        auto mark = [&](int raw, const QColor& colour) {
            if (raw < 0 || raw >= RawReadings) return;
            const double x = layout.Point(c, raw, 0).x();
            painter.setPen(QPen(colour, 1, Qt::DashLine));
            painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        };
        mark(ref.white, Qt::darkGray);
        mark(ref.level7, QColor(230, 140, 0));
        mark(ref.levelF, MarginShort);
        // The staircase: one flat step per raw reading.
        painter.setPen(QPen(CurveColour, 2));
        for (int v = 0; v < RawReadings; ++v) {
            const int level = LevelAt(table, c, v);
            const QPointF mid = layout.Point(c, v, level);
            const double half = plot.width() / RawReadings / 2;
            painter.drawLine(QPointF(mid.x() - half, mid.y()), QPointF(mid.x() + half, mid.y()));
            if (v + 1 < RawReadings) {
                const QPointF next = layout.Point(c, v + 1, LevelAt(table, c, v + 1));
                painter.drawLine(QPointF(mid.x() + half, mid.y()), QPointF(mid.x() + half, next.y()));
            }
        }
        painter.setPen(Qt::black);
        painter.drawText(plot.adjusted(2, 1, 0, 0), Qt::AlignLeft | Qt::AlignTop, QString::number(c + 1));
        // The margins: each bar as tall as its gap, short ones in red, the least needed as a line.
        for (const bool high : {false, true}) {
            const QRectF slot = layout.MarginBar(c, high);
            const int margin = high ? ref.HighMargin() : ref.LowMargin();
            const int needed = high ? 8 : 7;
            const double filled = slot.height() * std::clamp(margin, 0, MarginScale) / MarginScale;
            painter.fillRect(QRectF(slot.left(), slot.bottom() - filled, slot.width(), filled),
                             margin >= needed ? MarginGood : MarginShort);
            const double least = slot.bottom() - slot.height() * needed / MarginScale;
            painter.setPen(QPen(Qt::black, 1));
            painter.drawLine(QPointF(slot.left(), least), QPointF(slot.right(), least));
        }
    }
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
        try {
            ReadTableFile(path, table.data(), table.size());
            label->setPixmap(QPixmap::fromImage(Calibration::RenderConversionCurves(table, QSize(800, 560))));
        } catch (...) {
            label->setText(QStringLiteral("Unable to read '%1'.").arg(QString::fromStdString(path)));
        }
        tabs->addTab(label, QString::fromUtf8(title));
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
    RunDialog(dialog);
}
