/*
 * Checks the sheet image's geometry and its on-screen painting. The plain tests feed the layout
 * fixed font metrics, cell counts and scroll positions and compare the coordinates that come back
 * with worked-out numbers. The painting tests share a fixture: a test fills the record, Render
 * loads the painter's metrics and the record's counts into the shared layout and paints an image,
 * and the test then asks that same layout where to probe for pixels. Probing has to follow a
 * Render call, since the layout holds the state of the latest one.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>

#include <memory>

#include "vetra/sheetimage/SheetImageLayout.h"

namespace {

// Metrics chosen so every position is a whole number: cw 8, lw 6, h 16, lh 14.
SheetImageLayout Layout(int side, int cells, int front = 10, int back = 10) {
    SheetImageLayout layout;
    layout.SetMetrics(8, 6, 16, 14);
    layout.SetTMCounts(front, back);
    layout.SetSide(side, cells);
    return layout;
}

// Cell 1 starts 4.5 cw (36 pixels) in from the left edge of the box on the front and from the
// right edge on the back, where the pitch is negative and the cells run leftwards. On the back
// with 47 cells, cell 1 is at 100 + 440 - 36 = 504 and cell 47 at 504 - 46 * 8 = 136.
TEST(SheetImageLayout, CellColumnsPerSideAndCellCount) {
    struct Case {
        int side, cells;
        int pitch;
        int firstCellX, lastCellX;  // with the box at x = 100
    } cases[] = {
        {0, 47, 8, 100 + 36, 100 + 36 + 46 * 8},
        {0, 40, 10, 100 + 36, 100 + 36 + 39 * 10},
        {0, 24, 16, 100 + 36, 100 + 36 + 23 * 16},
        {1, 47, -8, 100 + 440 - 36, 100 + 440 - 36 - 46 * 8},
        {1, 40, -10, 100 + 440 - 36, 100 + 440 - 36 - 39 * 10},
        {1, 24, -16, 100 + 440 - 36, 100 + 440 - 36 - 23 * 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "side " << c.side << " cells " << c.cells);
        const SheetImageLayout layout = Layout(c.side, c.cells);
        EXPECT_EQ(c.pitch, layout.Pitch());
        EXPECT_EQ(c.firstCellX, layout.CellX(100, 0));
        EXPECT_EQ(c.lastCellX, layout.CellX(100, c.cells - 1));
        // Every cell stays inside the box.
        EXPECT_GE(std::min(c.firstCellX, c.lastCellX), 100);
        // CellX is a left edge, so one cw of 8 is added to reach the cell's right edge: cell 1 of
        // the back ends at 504 + 8 = 512, inside the box's 540.
        EXPECT_LE(std::max(c.firstCellX, c.lastCellX) + 8, 100 + layout.BoxWidth());
    }
}

TEST(SheetImageLayout, TimingMarkBarValueAndNumberSitTowardsTheNearEdge) {
    const SheetImageLayout front = Layout(0, 47), back = Layout(1, 47);
    // Front: TM column 136; bar from 2.5 cw to 1 cw before it, value 2.25 cw before it.
    EXPECT_EQ(116, front.TMBar(100, 40).left());
    // QRect::right() is the last column inside the rectangle, not the one after it: the bar stops
    // before 136 - 8 = 128, which reads as 127. The back's 523 follows in the same way from 504 +
    // 20 = 524.
    EXPECT_EQ(127, front.TMBar(100, 40).right());
    EXPECT_EQ(118, front.TMValueX(100));
    // The number stands outside the box, 2 lw from its edge: 100 - 12 = 88 here and 540 + 12 = 552
    // on the back.
    EXPECT_EQ(88, front.TMNumberX(100));
    // Back: TM column 504; bar from 1 cw (and a 2-pixel margin from cell 1) to 2.5 cw after it,
    // value 1.25 cw after it.
    EXPECT_EQ(514, back.TMBar(100, 40).left());
    EXPECT_EQ(523, back.TMBar(100, 40).right());
    EXPECT_EQ(514, back.TMValueX(100));
    EXPECT_EQ(552, back.TMNumberX(100));
    // A third of a line high, inside the row.
    EXPECT_EQ(5, front.TMBar(100, 40).height());
    EXPECT_GE(front.TMBar(100, 40).top(), 40);
    EXPECT_LE(front.TMBar(100, 40).bottom(), 40 + 16);
}

// The layout's offsets are fractions of cw, so odd widths need rounding (2.5 cw is 12.5 pixels at
// cw 5). Sweeping the widths shows that rounding does not close a gap at small sizes.
TEST(SheetImageLayout, CellsKeepClearOfTheTimingMarkBarAndTheFrameAtEveryFontSize) {
    for (int cw = 5; cw <= 14; ++cw) {
        for (int side : {0, 1}) {
            for (int cells : {24, 40, 47}) {
                SCOPED_TRACE(testing::Message() << "cw " << cw << " side " << side << " cells " << cells);
                SheetImageLayout layout;
                layout.SetMetrics(cw, 6, 2 * cw, 14);
                layout.SetTMCounts(10, 10);
                layout.SetSide(side, cells);
                const QRect bar = layout.TMBar(100, 40);
                const QRect first = layout.CellRect(100, 40, 0);
                const QRect last = layout.CellRect(100, 40, cells - 1);
                // The frame is the box's outermost pixel column on either side.
                const int frameLeft = 100, frameRight = 100 + layout.BoxWidth() - 1;
                // Counts the free columns between the two, hence the - 1: a cell ending at column
                // 511 and a bar starting at 514 leave 514 - 511 - 1 = 2. On the back the bar is to
                // the right of cell 1, so the operands swap.
                const int gapToBar = side == 0 ? first.left() - bar.right() - 1 : bar.left() - first.right() - 1;
                EXPECT_GE(gapToBar, 2);
                // The margin next to cell 1 is taken out of the bar, so a narrow font must still
                // leave something to draw. At cw 8 the back's bar keeps 10 of its 12 pixels.
                EXPECT_GE(bar.width(), 1);
                EXPECT_GE(std::min(first.left(), last.left()) - frameLeft - 1, 2);
                EXPECT_GE(frameRight - std::max(first.right(), last.right()) - 1, 2);
                // From the usual font sizes on, only a few pixels beyond the 55 characters, if any.
                if (cw >= 7) {
                    EXPECT_LE(layout.BoxWidth() - 55 * cw, 8);
                }
                // The 14 lw are 7 on each side of the box, the room in which the row numbers
                // stand.
                EXPECT_EQ(layout.ContentWidth(), layout.BoxWidth() + 14 * 6);
            }
        }
    }
}

TEST(SheetImageLayout, BoxIsCentredOnlyWhenTheViewIsWiderThanTheContent) {
    const SheetImageLayout layout = Layout(0, 47, 20, 5);
    ASSERT_EQ(440 + 84, layout.ContentWidth());
    struct Case {
        int viewWidth, scrollX, boxLeft;
    } cases[] = {
        {800, 0, 180},    // centred
        {800, 50, 180},   // centred views ignore the scroll position
        {524, 0, 42},     // not wider: 7 lw from the content's left
        {300, 100, -58},  // scrolled
    };
    // Centred, the box starts at (800 - 440) / 2 = 180. Otherwise it starts 7 lw = 42 from the
    // content's left, less the scroll position: 42 - 100 = -58. A view exactly as wide as the
    // content counts as not wider.
    for (const Case& c : cases) EXPECT_EQ(c.boxLeft, layout.BoxLeft(c.viewWidth, c.scrollX)) << c.viewWidth;
    // One line from the top, (larger TM count + 2) lines tall; rows from 2.5 lines down.
    EXPECT_EQ(16, layout.Box(800, {0, 0}).top());
    EXPECT_EQ(22 * 16, layout.BoxHeight());
    EXPECT_EQ(40, layout.RowTop(0, 0));
    EXPECT_EQ(40 + 19 * 16 - 30, layout.RowTop(30, 19));
}

TEST(SheetImageLayout, ScrollLimits) {
    const SheetImageLayout layout = Layout(0, 47, 30, 100);
    // The limit goes one pixel past the plain difference of content and view width, but is 0 once
    // the content fits.
    EXPECT_EQ(524 - 300 + 1, layout.MaxScrollX(300));
    EXPECT_EQ(0, layout.MaxScrollX(600));
    // The scrolled height is the larger TM count plus 4 lines, two more than the box itself: 104 *
    // 16 - 400 = 1264.
    EXPECT_EQ(104 * 16 - 400, layout.MaxScrollY(400));
    EXPECT_EQ(0, layout.MaxScrollY(5000));
    // A scroll position carried over to another record is cut to the last pixel of its rows, 100 *
    // 16 - 1 = 1599; smaller positions stay as they are. Without rows that formula would give -1,
    // so the result is held at 0.
    EXPECT_EQ(100 * 16 - 1, layout.ScrollYForNewRecord(100000));
    EXPECT_EQ(10, layout.ScrollYForNewRecord(10));
    EXPECT_EQ(0, Layout(0, 47, 0, 0).ScrollYForNewRecord(50));
}

TEST(SheetImageLayout, DamagedCountsAreLimitedToTheRecord) {
    SheetImageLayout layout = Layout(0, 47);
    layout.SetTMCounts(100000, -5);
    // The oversized front count is cut to 256 and the negative back count does not win the
    // maximum, so sizes derived from MaxTMs stay bounded.
    EXPECT_EQ(256, layout.MaxTMs());
    EXPECT_LE(Layout(1, 99).Cells(), 47);
}

// ---------------------------------------------------------------------------------------------
// Painting, checked pixel by pixel on an image.

class SheetImagePaint : public ::testing::Test {
protected:
    // Colours and pixel font sizes are fixed here so that the expected pixels do not depend on the
    // desktop's theme or resolution. The font lookups need a QApplication to exist already.
    void SetUp() override {
        record = std::make_unique<SheetRecord>();
        overlay = std::make_unique<SheetRecord>();
        record->Clear();
        overlay->Clear();
        palette.setColor(QPalette::Dark, QColor(128, 128, 128));
        palette.setColor(QPalette::Shadow, Qt::black);
        palette.setColor(QPalette::Text, Qt::black);
        palette.setColor(QPalette::Base, Qt::white);
        painter.SetPalette(palette);
        QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        fixed.setPixelSize(14);
        QFont label = QApplication::font();
        label.setPixelSize(11);
        painter.SetFonts(fixed, label);
    }

    // Metrics come from the painter's own fonts, not from round numbers as in the tests above, so
    // probes must go through the layout. The TM counts are read from the record at each call, so a
    // test sets tmCount before rendering.
    QImage Render(int side, int cells, bool grayscale, bool tmValue, int low = 0, int high = 15,
                  bool withOverlay = false) {
        painter.ApplyMetrics(layout);
        layout.SetTMCounts(SheetTMs(0), SheetTMs(1));
        layout.SetSide(side, cells);
        content.record = record.get();
        content.overlay = withOverlay ? overlay.get() : nullptr;
        content.rangeLow = low;
        content.rangeHigh = high;
        content.showGrayscale = grayscale;
        content.showTMValue = tmValue;
        // A new QImage has undefined contents, so any pixel a test compares must have been written
        // by Paint.
        QImage image(view, QImage::Format_RGB32);
        QPainter p(&image);
        painter.Paint(p, layout, content, view, {0, 0}, image.rect());
        return image;
    }
    int SheetTMs(int s) const { return static_cast<int>(record->Side(s).tmCount); }
    // Valid only for an image from the latest Render at scroll position 0, because the cell is
    // located through the shared layout.
    QRgb CentreOf(const QImage& image, int t, int c) const {
        const QRect r = layout.CellRect(layout.BoxLeft(view.width(), 0), layout.RowTop(0, t), c);
        return image.pixel(r.center());
    }

    std::unique_ptr<SheetRecord> record, overlay;
    QPalette palette;
    SheetImagePainter painter;
    SheetImageLayout layout;
    SheetImageContent content;
    QSize view{900, 300};
};

TEST_F(SheetImagePaint, GrayscaleSquaresFollowTheLevelWithinTheRange) {
    record->Side(0).tmCount = 2;
    for (int c = 0; c < 16; ++c) record->Side(0).rows[0][c] = static_cast<uint8_t>(c);
    const QImage image = Render(0, 47, true, false, 0, 15);
    for (int level = 0; level < 16; ++level)
        EXPECT_EQ(SheetImagePainter::GrayOf(level), CentreOf(image, 0, level) | 0xFF000000u) << "level " << level;
    EXPECT_EQ(qRgb(240, 240, 240), SheetImagePainter::GrayOf(0));
    EXPECT_EQ(qRgb(0, 0, 0), SheetImagePainter::GrayOf(15));

    // Range 5..5: only level 5 is painted; the rest of the box stays white.
    const QImage only5 = Render(0, 47, true, false, 5, 5);
    // The same 16 levels are still in the record; only the range changed, so a white centre means
    // that the filter left the cell out.
    for (int level = 0; level < 16; ++level)
        EXPECT_EQ(level == 5 ? SheetImagePainter::GrayOf(5) : qRgb(255, 255, 255),
                  CentreOf(only5, 0, level) | 0xFF000000u)
            << "level " << level;
}

TEST_F(SheetImagePaint, OverlayCodesPaintUnderTheCells) {
    record->Side(1).tmCount = 1;
    overlay->Side(1).rows[0][0] = 1;
    overlay->Side(1).rows[0][1] = 2;
    overlay->Side(1).rows[0][2] = 3;  // other codes draw nothing
    record->Side(1).rows[0][3] = 0;   // below the range: nothing drawn over the white
    // The low limit of 3 keeps the level 0 in cell 4 from being drawn, which leaves only the box's
    // white to be seen there.
    const QImage image = Render(1, 40, false, false, 3, 15, true);
    // Probe the left edge of each cell (digits are drawn a pixel or two inside).
    auto edge = [&](int c) {
        const QRect r = layout.CellRect(layout.BoxLeft(view.width(), 0), layout.RowTop(0, 0), c);
        return image.pixel(r.left(), r.top() + 1) | 0xFF000000u;
    };
    EXPECT_EQ(SheetImagePainter::OverlayColor1, edge(0));
    EXPECT_EQ(SheetImagePainter::OverlayColor2, edge(1));
    EXPECT_EQ(qRgb(255, 255, 255), edge(2));
    EXPECT_EQ(qRgb(255, 255, 255), edge(3));
    // Back side: cell 1 is right of cell 2.
    EXPECT_GT(layout.CellX(0, 0), layout.CellX(0, 1));
}

TEST_F(SheetImagePaint, TimingMarkBarIsBlackOrLightWithValues) {
    record->Side(0).tmCount = 1;
    record->Side(0).rows[0][SheetSide::TMTrack] = 0;
    const QImage plain = Render(0, 47, false, false);
    const QRect bar = layout.TMBar(layout.BoxLeft(view.width(), 0), layout.RowTop(0, 0));
    // The probe is the bar's first column. The value starts a quarter of cw further right, so its
    // digits do not cover this column when values are shown.
    EXPECT_EQ(qRgb(0, 0, 0), plain.pixel(bar.left(), bar.center().y()) | 0xFF000000u);
    const QImage withValues = Render(0, 47, false, true);
    EXPECT_EQ(SheetImagePainter::LightTMBar, withValues.pixel(bar.left(), bar.center().y()) | 0xFF000000u);
}

TEST_F(SheetImagePaint, NoTimingMarksShowsOnlyTheMessage) {
    const QImage image = Render(0, 47, false, false);
    const QRgb background = palette.color(QPalette::Dark).rgb();
    int other = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background) {
                ++other;
                EXPECT_LT(std::abs(y - view.height() / 2), 20) << "only the centred text may differ";
                // Stops at the first stray pixel; otherwise a wrong background would report a
                // failure for nearly each of the image's 270000 pixels.
                if (std::abs(y - view.height() / 2) >= 20) return;
            }
    EXPECT_GT(other, 50) << "the message is drawn";
}

TEST_F(SheetImagePaint, DigitsAreDrawnOnlyForLevelsInRange) {
    record->Side(0).tmCount = 1;
    record->Side(0).rows[0][0] = 0xB;
    record->Side(0).rows[0][1] = 2;
    // Counts the dark pixels in a cell, since the exact shape of a digit depends on the installed
    // font.
    auto inked = [&](const QImage& image, int c) {
        const QRect r = layout.CellRect(layout.BoxLeft(view.width(), 0), layout.RowTop(0, 0), c);
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) n += qGray(image.pixel(x, y)) < 128;
        return n;
    };
    const QImage image = Render(0, 47, false, false, 3, 15);
    EXPECT_GT(inked(image, 0), 5);
    // Cell 2 adjoins cell 1, so a count of 0 also shows that the B does not spill over into it.
    EXPECT_EQ(0, inked(image, 1));
}

}  // namespace
