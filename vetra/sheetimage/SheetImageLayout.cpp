/*
 * Turns font sizes, timing mark counts and the visible side into pixel positions, and paints the
 * sheet from them. The painter measures its fonts and passes the sizes on through ApplyMetrics;
 * Paint then asks the layout for the box, the first cell column, the signed pitch and the rows to
 * redraw, so both must work from the same fonts. Digits are rendered to images when fonts or
 * palette change and are only copied while painting. The back runs the other way, from the right
 * box edge leftwards.
 */
#include "vetra/sheetimage/SheetImageLayout.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

#include "winkit/ui/Drawing.h"
#include "vetra/sheetimage/SheetImageText.h"

void SheetImageLayout::SetMetrics(int levelCharWidth, int labelCharWidth, int levelLineHeight, int labelLineHeight) {
    // The floor of 1 keeps the divisions by h in RowsIn valid even when a font reports no size.
    cw = std::max(1, levelCharWidth);
    lw = std::max(1, labelCharWidth);
    h = std::max(1, levelLineHeight);
    lh = std::max(1, labelLineHeight);
}

void SheetImageLayout::SetTMCounts(int front, int back) {
    // These limits, with the one on cells in SetSide, bound the row and cell numbers Paint uses to
    // read the record and the overlay.
    frontTMs = std::clamp(front, 0, static_cast<int>(SheetSide::MaxTMs));
    backTMs = std::clamp(back, 0, static_cast<int>(SheetSide::MaxTMs));
}

void SheetImageLayout::SetSide(int newSide, int newCells) {
    side = newSide == SheetRecord::Back ? SheetRecord::Back : SheetRecord::Front;
    cells = std::clamp(newCells, 0, static_cast<int>(SheetSide::CellCount));
}

int SheetImageLayout::BoxWidth() const {
    // Must give the same spacing as Pitch, or the last cell can run over the frame. With cw 5 and
    // 40 cells the sum is 22 + 278 + 2 + 1 = 303, more than 55 * 5 = 275, so the box grows; with
    // cw 8 it is 437 and the usual 440 stands.
    const int pitch = cells == 40 ? cw + 2 : cells == 24 ? cw + 8 : cw;
    // TM column, the cells, a margin and the one-pixel frame.
    const int needed = (9 * cw) / 2 + (cells > 0 ? (cells - 1) * pitch + cw : 0) + CellMargin() + 1;
    return std::max(BoxChars * cw, needed);
}

int SheetImageLayout::BoxLeft(int viewWidth, int scrollX) const {
    if (viewWidth > ContentWidth()) return (viewWidth - BoxWidth()) / 2;
    return (MarginLabelChars / 2) * lw - scrollX;
}

QRect SheetImageLayout::Box(int viewWidth, QPoint scroll) const {
    return {BoxLeft(viewWidth, scroll.x()), BoxTop(scroll.y()), BoxWidth(), BoxHeight()};
}

int SheetImageLayout::Pitch() const {
    const int pitch = cells == 40 ? cw + 2 : cells == 24 ? cw + 8 : cw;
    return side == SheetRecord::Back ? -pitch : pitch;
}

int SheetImageLayout::TMColumn(int boxLeft) const {
    // 4.5 cw inside the near edge; the first cell starts there and runs away from the edge on the
    // front, towards it on the back.
    if (side == SheetRecord::Back) return boxLeft + BoxWidth() - (9 * cw) / 2;
    return boxLeft + (9 * cw) / 2;
}

QRect SheetImageLayout::TMBar(int boxLeft, int rowTop) const {
    const int column = TMColumn(boxLeft);
    const int height = std::max(1, h / 3);
    const int top = rowTop + (h - height) / 2;
    // On the back the first cell lies between the column and the bar: keep a margin from its digit.
    if (side == SheetRecord::Back)
        return QRect(QPoint(column + cw + CellMargin(), top), QPoint(column + (5 * cw) / 2 - 1, top + height - 1));
    // A QRect built from two points includes both, hence the - 1. With cw 8 and the box at 0 the
    // first cell starts at 36 and the bar covers 16 to 27, which leaves one character width free
    // before the cell.
    return QRect(QPoint(column - (5 * cw) / 2, top), QPoint(column - cw - 1, top + height - 1));
}

int SheetImageLayout::TMValueX(int boxLeft) const {
    const int column = TMColumn(boxLeft);
    // Puts the digit on top of the bar: with cw 8 and the box at 0 it starts at 18 on the front.
    return side == SheetRecord::Back ? column + (5 * cw) / 4 : column - (9 * cw) / 4;
}

int SheetImageLayout::TMNumberX(int boxLeft) const {
    return side == SheetRecord::Back ? boxLeft + BoxWidth() + 2 * lw : boxLeft - 2 * lw;
}

// The + 1 goes with the strict comparison in BoxLeft: a view exactly as wide as the content still
// counts as scrolled and may move by 1, while one pixel more gives a limit of 0 and a centred box.
int SheetImageLayout::MaxScrollX(int viewWidth) const { return std::max(0, ContentWidth() - viewWidth + 1); }

int SheetImageLayout::MaxScrollY(int viewHeight) const { return std::max(0, ContentHeight() - viewHeight); }

int SheetImageLayout::ScrollYForNewRecord(int scrollY) const {
    // Without timing marks the upper bound would be -1; the inner max keeps it from falling below
    // the lower one, which std::clamp requires.
    return std::clamp(scrollY, 0, std::max(0, MaxTMs() * h - 1));
}

int SheetImageLayout::ScrollYToShowRow(int tm, int viewHeight) const {
    // With h 16, row 10 starts at 200 in the content, so the scroll becomes 168. Near the end
    // MaxScrollY wins and more than two rows stay above.
    return std::clamp(RowTop(0, tm) - 2 * h, 0, MaxScrollY(viewHeight));
}

void SheetImageLayout::RowsIn(int scrollY, int y0, int y1, int& first, int& last) const {
    const int top0 = RowTop(scrollY, 0);
    // Integer division rounds towards zero, so the range is padded by a row on either side. With h
    // 16, no scroll and the band 100 to 140, rows 3 to 6 are touched and the result is [2, 8).
    // Below the last row both ends become TMs() and the range is empty.
    first = std::clamp((y0 - top0) / h - 1, 0, TMs());
    last = std::clamp((y1 - top0) / h + 2, first, TMs());
}

// ---------------------------------------------------------------------------------------------

void DrawEmbossedText(QPainter& p, const QPalette& palette, int x, int y, const QString& text) {
    TwoColorTextOut(p, palette.color(QPalette::Text), palette.color(QPalette::Base), x, y, text);
}

namespace {

QImage RenderGlyph(const QFont& font, QChar ch, QColor color, int width, int height, int ascent, qreal dpr) {
    // The pixel size is scaled up while drawing stays in logical units: 10 x 18 at a ratio of 1.5
    // gives 15 x 27 pixels. The transparent ground lets bars and overlay marks show around the
    // digit.
    QImage image(qMax(1, qRound(width * dpr)), qMax(1, qRound(height * dpr)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(color);
    // Text is placed by its baseline, so drawing at the ascent makes the image top the line top.
    p.drawText(0, ascent, QString(ch));
    return image;
}

int LineHeightOf(const QFontMetrics& fm) { return fm.height() + fm.leading() + 1; }

}  // namespace

void SheetImagePainter::SetFonts(const QFont& level, const QFont& label, qreal devicePixelRatio) {
    levelFont = level;
    labelFont = label;
    dpr = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    BuildGlyphs();
}

void SheetImagePainter::SetPalette(const QPalette& palette) {
    background = palette.color(QPalette::Dark);
    text = palette.color(QPalette::Text);
    window = palette.color(QPalette::Base);
    boxShadow = palette.color(QPalette::Shadow);
    // The label digits have these colours in their pixels, so new colours need new images.
    BuildGlyphs();
}

void SheetImagePainter::ApplyMetrics(SheetImageLayout& layout) const {
    // SetFonts does not touch the layout. Call this after it, or the cells keep the spacing of the
    // previous font.
    const QFontMetrics level(levelFont), label(labelFont);
    layout.SetMetrics(level.averageCharWidth(), label.averageCharWidth(), LineHeightOf(level), LineHeightOf(label));
}

void SheetImagePainter::BuildGlyphs() {
    const QFontMetrics level(levelFont), label(labelFont);
    const int cw = level.averageCharWidth() + 2;  // room for overhang
    const int h = LineHeightOf(level);
    for (int d = 0; d < 16; ++d)
        levelGlyphs[d] = RenderGlyph(levelFont, QChar(SheetLevelDigit(d)), Qt::black, cw, h, level.ascent(), dpr);
    // One width serves all label digits, which lets DrawLabelNumber place them by multiplication
    // alone.
    labelDigitWidth = label.horizontalAdvance(QLatin1Char('0'));
    const int lh = LineHeightOf(label);
    for (int d = 0; d < 10; ++d) {
        labelGlyphs[d] = RenderGlyph(labelFont, QChar('0' + d), text, labelDigitWidth + 2, lh, label.ascent(), dpr);
        labelShades[d] = RenderGlyph(labelFont, QChar('0' + d), window, labelDigitWidth + 2, lh, label.ascent(), dpr);
    }
}

void SheetImagePainter::DrawLabelNumber(QPainter& p, int x, int y, unsigned number, bool alignRight) const {
    char digits[12];
    const int n = std::snprintf(digits, sizeof digits, "%u", number);
    if (alignRight) x -= n * labelDigitWidth;
    // All shades go down before the first digit, so no shade covers the digit to its left.
    for (int i = 0; i < n; ++i) p.drawImage(x + i * labelDigitWidth + 1, y + 1, labelShades[digits[i] - '0']);
    for (int i = 0; i < n; ++i) p.drawImage(x + i * labelDigitWidth, y, labelGlyphs[digits[i] - '0']);
}

void SheetImagePainter::Paint(QPainter& p, const SheetImageLayout& layout, const SheetImageContent& content, QSize view,
                              QPoint scroll, const QRect& exposed) const {
    p.fillRect(exposed, background);

    // Only when both sides lack timing marks. If just the shown side has none, the box is still
    // drawn, without rows.
    if (!layout.HasTMs()) {
        QPalette palette;
        palette.setColor(QPalette::Text, text);
        palette.setColor(QPalette::Base, window);
        p.setFont(labelFont);
        const QString message = QStringLiteral("No Timing Marks Found");
        const QFontMetrics fm(labelFont);
        DrawEmbossedText(p, palette, (view.width() - fm.horizontalAdvance(message)) / 2,
                         (view.height() - fm.height()) / 2, message);
        return;
    }

    const QRect box = layout.Box(view.width(), scroll);
    p.fillRect(box.translated(2, 2), boxShadow);
    p.fillRect(box, Qt::white);
    p.setPen(boxShadow);
    p.setBrush(Qt::NoBrush);
    // drawRect puts its right and bottom lines one pixel outside the given size, so shrinking by 1
    // keeps the frame inside the box.
    p.drawRect(box.adjusted(0, 0, -1, -1));

    int first = 0, last = 0;
    layout.RowsIn(scroll.y(), exposed.top(), exposed.bottom() + 1, first, last);
    const int side = layout.Side();
    const int cells = layout.Cells();
    const int boxLeft = box.left();
    const bool back = side == SheetRecord::Back;
    const int cw = layout.LevelCharWidth();
    const int h = layout.LineHeight();
    // Brings the small TM number onto the baseline of the level digits: ascents of 12 and 10 move
    // it down by 2.
    const int labelOffset = QFontMetrics(levelFont).ascent() - QFontMetrics(labelFont).ascent();
    const QColor barColor = content.showTMValue ? QColor(LightTMBar) : QColor(Qt::black);
    const int pitch = layout.Pitch();
    const int column0 = layout.TMColumn(boxLeft);
    const int low = content.rangeLow, high = content.rangeHigh;
    static const SheetSide kEmpty{};
    const SheetSide& data = content.record ? content.record->Side(side) : kEmpty;
    const SheetSide* marks = content.overlay ? &content.overlay->Side(side) : nullptr;

    for (int t = first; t < last; ++t) {
        const int top = layout.RowTop(scroll.y(), t);
        DrawLabelNumber(p, layout.TMNumberX(boxLeft), top + labelOffset, static_cast<unsigned>(t + 1), !back);
        p.fillRect(layout.TMBar(boxLeft, top), barColor);
        const uint8_t* row = data.Row(t);
        if (content.showTMValue) {
            const uint8_t value = row[SheetSide::TMTrack];
            // Only 0 to 15 have an image, so a larger value is drawn as text.
            if (value < 16) {
                p.drawImage(layout.TMValueX(boxLeft), top, levelGlyphs[value]);
            } else {
                p.setFont(levelFont);
                p.setPen(Qt::black);
                p.drawText(layout.TMValueX(boxLeft), top + QFontMetrics(levelFont).ascent(), QStringLiteral("?"));
            }
        }
        for (int c = 0; c < cells; ++c) {
            const int x = column0 + c * pitch;
            // Marks are filled before the level is tested, so they lie under the digit and also
            // show in cells whose level is out of range.
            if (marks) {
                const uint8_t code = marks->rows[t][c];
                if (code == 1 || code == 2)
                    p.fillRect(x, top, cw, h, QColor(code == 1 ? OverlayColor1 : OverlayColor2));
            }
            const int level = row[c];
            // The test against 15 also protects the index into levelGlyphs, whatever rangeHigh is.
            if (level < low || level > high || level > 15) continue;
            if (content.showGrayscale)
                p.fillRect(x, top, cw, h, QColor(GrayOf(level)));
            else
                p.drawImage(x, top, levelGlyphs[level]);
        }
    }
}

// Any nonzero code counts as a mark here, while Paint colours only 1 and 2. Counts of zero or less
// give -1.
int FirstMarkedRow(const SheetRecord& overlay, int side, int tms, int cells) {
    const SheetSide& s = overlay.Side(side);
    for (int tm = 0; tm < std::min(tms, SheetSide::MaxTMs); ++tm)
        for (int cell = 0; cell < std::min(cells, SheetSide::CellCount); ++cell)
            if (s.rows[tm][cell] != 0) return tm;
    return -1;
}
