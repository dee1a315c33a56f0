// The helpers' pictures, rendered offscreen: what is drawn where.
#include <gtest/gtest.h>

#include <QImage>

#include "utilities/helpers/tests/HelperTestSupport.h"
#include "utilities/helpers/HelperViews.h"

namespace {

QImage Render(QWidget& w, QSize size) {
    w.resize(size);
    return w.grab().toImage();
}

// A set bit is filled, a clear one is not; the other bytes are untouched.
TEST(BedStatusGrid, FillsExactlyTheSetBits) {
    HelperApp();
    BedStatusGrid grid;
    BedStatus s{};
    s[0] = 0x08;  // jam
    s[7] = 0x01;  // a sheet waits to be stacked
    grid.Show(s);
    const QImage img = Render(grid, {420, 204});
    for (int byte = 0; byte < 10; ++byte)
        for (int bit = 0; bit < 8; ++bit) {
            const QRect cell = grid.CellRect(byte, bit);
            const bool set = (s[byte] >> bit) & 1;
            // A corner inside the cell: clear of the bit's name text.
            const QColor c = img.pixelColor(cell.left() + 2, cell.top() + 2);
            EXPECT_EQ(c == BedStatusGrid::SetColour(), set) << "byte " << byte << " bit " << bit;
        }
    EXPECT_STREQ(BedStatusBitName(0, 3), "jam");
    EXPECT_STREQ(BedStatusBitName(7, 0), "sheet to stack");
    EXPECT_STREQ(BedStatusBitName(2, 5), "");
}

int FilledHeight(const QImage& img, const QRect& slot) {
    int filled = 0;
    const int x = slot.left() + slot.width() / 2;
    for (int y = slot.top(); y <= slot.bottom(); ++y)
        if (img.pixelColor(x, y) == HeadBars::BarColour()) ++filled;
    return filled;
}

// Each bar's height follows its value, scaled to the largest shown; top and bottom apart.
TEST(HeadBars, BarHeightsFollowTheValuesPerHead) {
    HelperApp();
    HeadBars bars;
    CellValues top{}, bottom{};
    top[0] = 30;
    top[1] = 15;
    top[47] = 0;
    bottom[5] = 30;
    bars.Show(top, bottom);
    const QImage img = Render(bars, {48 * 8 + 44, 150});
    const int full = bars.SlotRect(0, 0).height();
    EXPECT_NEAR(FilledHeight(img, bars.SlotRect(0, 0)), full, 1);
    EXPECT_NEAR(FilledHeight(img, bars.SlotRect(0, 1)), full / 2, 1);
    EXPECT_EQ(FilledHeight(img, bars.SlotRect(0, 47)), 0);
    EXPECT_EQ(FilledHeight(img, bars.SlotRect(1, 0)), 0);
    EXPECT_NEAR(FilledHeight(img, bars.SlotRect(1, 5)), full, 1);
}

// Each line sits at its value's height and holds it until the next change; a sample older than
// the minute drops off the left edge.
TEST(AdStripChart, StepLinesOverTheLastMinute) {
    HelperApp();
    int64_t now = 100000;
    AdStripChart chart(nullptr, [&] { return now; });
    chart.Add({255, 0, 128});
    now += 30000;
    chart.Add({0, 0, 128});
    now += 30000;  // the first sample is now a minute old
    const QImage img = Render(chart, {364, 140});
    const QRect plot(4, 4, 356, 132);
    auto colourAt = [&](double xFraction, int value) {
        const int x = plot.left() + static_cast<int>(xFraction * plot.width());
        const int y = plot.bottom() - value * plot.height() / 255;
        // The pen is 2 pixels wide: look at the row and its neighbours.
        for (int dy = -1; dy <= 1; ++dy)
            for (int which = 0; which < 3; ++which)
                if (img.pixelColor(x, std::clamp(y + dy, 0, img.height() - 1)) == AdStripChart::LineColour(which))
                    return which;
        return -1;
    };
    EXPECT_EQ(colourAt(0.25, 255), 0) << "input high in the first half";
    EXPECT_EQ(colourAt(0.75, 0) == 0 || colourAt(0.75, 0) == 1, true) << "input low in the second half";
    EXPECT_NE(colourAt(0.75, 255), 0) << "input no longer high";
    EXPECT_EQ(colourAt(0.5, 128), 2) << "thickness holds";
}

}  // namespace
