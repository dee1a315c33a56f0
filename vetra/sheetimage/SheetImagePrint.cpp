/*
 * Splits a sheet record into pages and draws them with a painter. RenderSheetImagePages names the
 * document, makes sure there is something to print and opens the painter; PaintSheetImagePages
 * then sizes the fonts to the page, derives the rows per page from their real heights, plans the
 * pages and draws each one. The plan decides what a page shows: its rows, which edges are torn, or
 * the message for a side without timing marks. Positions are fractions of the measured character
 * width and line height, so the drawing scales with the device.
 */
#include "vetra/sheetimage/SheetImagePrint.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPrinter>

#include <algorithm>
#include <cmath>
#include <functional>

#include "vetra/sheetimage/SheetImageText.h"

// The five label lines hold the header and the cell ruler, the three level lines the space around
// the rows. A height of 6000 with lines of 75 and 100 gives 5625 / 100 = 56, less 3 = 53 rows. The
// box takes rows + 2 lines, so one line is left below it for the shadow.
int SheetPrintRowsPerPage(int printableHeight, int labelLineHeight, int levelLineHeight) {
    if (levelLineHeight <= 0) return 1;
    return std::max(1, (printableHeight - 5 * labelLineHeight) / levelLineHeight - 3);
}

std::vector<SheetPrintPage> PlanSheetImagePages(const SheetViewState& state, int rowsPerPage) {
    // A step of 0 would keep the loop over the rows from ever ending.
    rowsPerPage = std::max(1, rowsPerPage);
    std::vector<SheetPrintPage> pages;
    for (int side = SheetRecord::Front; side <= SheetRecord::Back; ++side) {
        if (state.CellsOf(side) == 0) continue;
        const int tms = SheetTMCount(state.record, side);
        // A side without timing marks still gets a page of its own, with rows 0, on which the
        // painting code prints a message.
        if (tms == 0) {
            pages.push_back({static_cast<int>(pages.size()) + 1, side, 0, 0, false, false});
            continue;
        }
        // 130 timing marks at 53 per page give pages starting at rows 0, 53 and 106 with 53, 53
        // and 24 rows. The first is torn at the bottom, the second at both ends, the last at the
        // top.
        for (int first = 0; first < tms; first += rowsPerPage) {
            const int rows = std::min(rowsPerPage, tms - first);
            pages.push_back({static_cast<int>(pages.size()) + 1, side, first, rows, first > 0, first + rows < tms});
        }
    }
    return pages;
}

QString SheetPrintFontFamily() {
    static const QString family = QFontDatabase::hasFamily(QStringLiteral("Courier New"))
                                      ? QStringLiteral("Courier New")
                                      : QStringLiteral("Liberation Mono");
    return family;
}

QFont SheetPrintFont(int height, int width, QPaintDevice* device) {
    QFont font(SheetPrintFontFamily());
    font.setStyleHint(QFont::TypeWriter);
    font.setWeight(QFont::Normal);
    font.setPixelSize(std::max(1, height));
    // The height asked for is the whole character cell; scale the size to match it.
    const QFontMetricsF first(font, device);
    // Asked for 100 and measured at 113, the size becomes 100 * 100 / 113, rounded to 88, so that
    // the whole line comes out near 100.
    if (first.height() > 0)
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(height * height / first.height()))));
    const QFontMetricsF sized(font, device);
    const qreal natural = sized.horizontalAdvance(QLatin1Char('0'));
    // The stretch is a percentage of the natural width and must be worked out after the final size
    // is set. A width of 50 against a natural 53 gives 94. The clamp is the range QFont accepts.
    if (natural > 0 && width > 0)
        font.setStretch(std::clamp(static_cast<int>(std::lround(100.0 * width / natural)), 1, 4000));
    return font;
}

namespace {

struct PrintMetrics {
    QFont level, label;
    qreal cw = 0, lw = 0;  // character widths
    qreal h = 0, lh = 0;   // line heights
    qreal levelAscent = 0, labelAscent = 0;
};

// The zigzag that stands for a torn edge: 50 strokes across the box.
void DrawTornEdge(QPainter& p, qreal left, qreal right, qreal y, qreal depth) {
    // Odd strokes go down by depth and even ones return, so after 50 strokes the line ends at the
    // height where it began.
    QPainterPath path(QPointF(left, y));
    const qreal step = (right - left) / 50.0;
    for (int i = 1; i <= 50; ++i) path.lineTo(left + i * step, (i % 2) ? y + depth : y);
    p.drawPath(path);
}

void DrawCentred(QPainter& p, const QFont& font, qreal centreX, qreal top, qreal ascent, const QString& text) {
    // Measured on the painter's own device, since widths taken at screen resolution would put the
    // text off centre on paper.
    const QFontMetricsF fm(font, p.device());
    p.setFont(font);
    p.drawText(QPointF(centreX - fm.horizontalAdvance(text) / 2, top + ascent), text);
}

}  // namespace

void RenderSheetImagePages(QPagedPaintDevice& device, const SheetViewState& state, const QString& title,
                           const std::tm& when) {
    const QString documentName = QStringLiteral("Vetra II Sheet Image");
    if (auto* printer = dynamic_cast<QPrinter*>(&device)) printer->setDocName(documentName);
    if (auto* pdf = dynamic_cast<QPdfWriter*>(&device)) pdf->setTitle(documentName);
    // Whether there are pages at all does not depend on the rows per page, so 1 will do here.
    // Testing before the painter opens avoids starting a job with nothing in it.
    if (PlanSheetImagePages(state, 1).empty()) return;
    QPainter p(&device);
    if (!p.isActive()) return;
    PaintSheetImagePages(
        p, QSize(device.width(), device.height()), [&device] { device.newPage(); }, state, title, when);
    p.end();
}

void PaintSheetImagePages(QPainter& p, QSize printable, const std::function<void()>& newPage,
                          const SheetViewState& state, const QString& title, const std::tm& when) {
    QPaintDevice& device = *p.device();
    const int hr = printable.width();
    const int vr = printable.height();
    PrintMetrics m;
    // Aims at 60 level lines of 80 characters and 80 label lines of 120 characters on a full page.
    // The sizes reached may differ, so the code below uses measured values.
    m.level = SheetPrintFont(vr / 60, hr / 80, &device);
    m.label = SheetPrintFont(vr / 80, hr / 120, &device);
    const QFontMetricsF levelFm(m.level, &device), labelFm(m.label, &device);
    m.cw = levelFm.horizontalAdvance(QLatin1Char('0'));
    m.lw = labelFm.horizontalAdvance(QLatin1Char('0'));
    // Whole line heights lose nothing when passed as int to SheetPrintRowsPerPage, so the count
    // fits the spacing used for drawing.
    m.h = std::floor(levelFm.height() + levelFm.leading() + 1);
    m.lh = std::floor(labelFm.height() + labelFm.leading() + 1);
    m.levelAscent = levelFm.ascent();
    m.labelAscent = labelFm.ascent();

    const int rowsPerPage = SheetPrintRowsPerPage(vr, static_cast<int>(m.lh), static_cast<int>(m.h));
    const std::vector<SheetPrintPage> pages = PlanSheetImagePages(state, rowsPerPage);

    const QString date = QString::fromLatin1(SheetImageDateText(when));
    const QString heading = QStringLiteral("%1 Sheet Image").arg(title);

    for (const SheetPrintPage& page : pages) {
        // The painter already stands on the first page.
        if (page.number > 1) newPage();
        const bool back = page.side == SheetRecord::Back;
        const int cells = state.CellsOf(page.side);

        // Header.
        p.setPen(Qt::black);
        p.setFont(m.label);
        p.drawText(QPointF(0, m.labelAscent), date);
        DrawCentred(p, m.label, hr / 2.0, 0, m.labelAscent, heading);
        const QString number = QStringLiteral("Page %1").arg(page.number);
        p.drawText(QPointF(hr - labelFm.horizontalAdvance(number), m.labelAscent), number);
        DrawCentred(p, m.label, hr / 2.0, m.lh, m.labelAscent,
                    back ? QStringLiteral("Back Side") : QStringLiteral("Front Side"));

        // This also covers a null record, which counts as having no timing marks, so the record
        // can be used below without a check.
        if (page.rows == 0) {
            DrawCentred(p, m.level, hr / 2.0, 7 * m.lh, m.levelAscent, QStringLiteral("No Timing Marks On This Side"));
            continue;
        }

        // Box with its shadow; torn edges where the side goes on across pages.
        const qreal boxWidth = 52 * m.cw;
        const qreal left = std::floor((hr - boxWidth) / 2);
        const qreal right = left + boxWidth;
        const qreal top = 5 * m.lh;
        const qreal bottom = top + (page.rows + 2) * m.h;
        const qreal depth = m.h / 3;
        // Order matters: the shadow, the white box over it, the side lines, and then the torn
        // edges, which wipe parts of all three.
        p.fillRect(QRectF(left + 10, top + 10, boxWidth, bottom - top), Qt::black);
        p.fillRect(QRectF(left, top, boxWidth, bottom - top), Qt::white);
        p.setPen(QPen(Qt::black, 0));
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(left, top), QPointF(left, bottom));
        p.drawLine(QPointF(right, top), QPointF(right, bottom));
        if (page.tornTop) {
            // The strip removes the ends of the side lines and, with 11 extra units, the shadow
            // that sticks out 10 to the right. The bottom strip also reaches 11 below the box for
            // the same reason.
            p.fillRect(QRectF(left, top - 1, boxWidth + 11, depth + 2), Qt::white);
            DrawTornEdge(p, left, right, top, depth);
        } else {
            p.drawLine(QPointF(left, top), QPointF(right, top));
        }
        if (page.tornBottom) {
            p.fillRect(QRectF(left, bottom - depth - 1, boxWidth + 11, depth + 12), Qt::white);
            DrawTornEdge(p, left, right, bottom - depth, depth);
        } else {
            p.drawLine(QPointF(left, bottom), QPointF(right, bottom));
        }

        // Cell columns: centres, running away from the near edge.
        const qreal pitch = (cells == 24 ? 2.0 : cells == 40 ? 47.0 / 40.0 : 1.0) * m.cw * (back ? -1 : 1);
        const qreal column0 = back ? right - 4 * m.cw - m.cw / 2 : left + 4 * m.cw + m.cw / 2;
        for (int n = 1; n <= cells; ++n) {
            const qreal x = column0 + (n - 1) * pitch;
            // Two-line ruler: the tens digit appears only above columns 10, 20 and so on, and the
            // units line sits 7/8 of a label line lower.
            if (n % 10 == 0) DrawCentred(p, m.label, x, top - 2 * m.lh, m.labelAscent, QString(QChar('0' + n / 10)));
            DrawCentred(p, m.label, x, top - 2 * m.lh + 7 * m.lh / 8, m.labelAscent, QString(QChar('0' + n % 10)));
        }

        const SheetSide& data = state.record->Side(page.side);
        for (int i = 0; i < page.rows; ++i) {
            const int t = page.firstRow + i;
            // The rows begin 1.5 lines below the top and end half a line above the bottom, clear
            // of the torn edges, which are a third of a line deep.
            const qreal rowTop = top + 1.5 * m.h + i * m.h;
            const uint8_t* row = data.Row(t);
            // TM number outside the near edge.
            p.setFont(m.label);
            const QString tm = QString::number(t + 1);
            const qreal numberX = back ? right + 1.5 * m.lw : left - 1.5 * m.lw - labelFm.horizontalAdvance(tm);
            p.drawText(QPointF(numberX, rowTop + m.levelAscent), tm);
            // Timing mark bar, a quarter line high, centred in the row.
            const qreal barLeft = back ? right - 3 * m.cw : left + 13 * m.cw / 8;
            const QRectF bar(barLeft, rowTop + (m.h - m.h / 4) / 2, 3 * m.cw - 13 * m.cw / 8, m.h / 4);
            // Only outlined when the value is shown, so that the black digit inside it can be
            // read.
            if (state.showTMValue) {
                p.drawRect(bar);
                const qreal valueX = back ? right - 11 * m.cw / 4 : left + 7 * m.cw / 4;
                p.setFont(m.level);
                p.drawText(QPointF(valueX, rowTop + m.levelAscent),
                           QString(QChar(SheetLevelDigit(row[SheetSide::TMTrack]))));
            } else {
                p.fillRect(bar, Qt::black);
            }
            // Cells whose level is within the range.
            p.setFont(m.level);
            for (int c = 0; c < cells; ++c) {
                const int level = row[c];
                // Cells outside the range stay blank, as do levels above 15, which have no digit.
                if (level < state.rangeLow || level > state.rangeHigh || level > 15) continue;
                p.drawText(QPointF(column0 + c * pitch - m.cw / 2, rowTop + m.levelAscent),
                           QString(QChar(SheetLevelDigit(level))));
            }
        }
    }
}
