// The helpers' pictures, rendered offscreen: what is drawn where.
#include <gtest/gtest.h>

#include <QImage>

#include "utilities/helpers/tests/HelperTestSupport.h"
#include "utilities/helpers/HelperViews.h"
#include "winkit/ui/testing/ChartPictures.h"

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

// Every set bit of every byte carries a name that fits its cell, at the normal font and half as
// large again: its meaning, its weight in the thickness byte, else its number.
TEST(BedStatusGrid, NamesEverySetBitOfEveryByte) {
    HelperApp();
    BedStatus s{};
    for (int byte = 0; byte < 10; ++byte) s[byte] = static_cast<uint8_t>(0xA5 ^ (byte * 0x11));
    s[2] = 0x01;
    for (const double scale : {1.0, 1.5}) {
        BedStatusGrid grid;
        QFont font = grid.font();
        font.setPointSizeF(font.pointSizeF() * scale);
        grid.setFont(font);
        grid.Show(s);
        const QImage img = Render(grid, grid.sizeHint());
        KeepChartPicture(img, scale > 1 ? "bed-status-grid-large" : "bed-status-grid");
        const QFontMetrics m(grid.CellFont());
        for (int byte = 0; byte < 10; ++byte)
            for (int bit = 0; bit < 8; ++bit) {
                SCOPED_TRACE(testing::Message() << "byte " << byte << " bit " << bit);
                const QString text = grid.CellText(byte, bit);
                if (!((s[byte] >> bit) & 1)) continue;
                ASSERT_FALSE(text.isEmpty());
                const QRect cell = grid.CellRect(byte, bit).adjusted(2, 0, -2, 0);
                const QRect needed = m.boundingRect(cell, Qt::AlignCenter | Qt::TextWordWrap, text);
                EXPECT_TRUE(cell.contains(needed)) << text.toStdString();
            }
        EXPECT_EQ(grid.CellText(0, 0), "not ready");
        EXPECT_EQ(grid.CellText(2, 0), "bit 0") << "a set bit without a meaning";
        EXPECT_EQ(grid.CellText(2, 1), "") << "a clear one";
        EXPECT_EQ(grid.CellText(9, 7), "") << "0x3C: clear";
        EXPECT_EQ(grid.CellText(9, 5), "+32");
    }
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
    const QImage img = Render(chart, {364, 180});
    const QRect plot = chart.Drawn().at(0).plot.toRect();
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

// From a fixed minute: the three lines named as the display's columns, seconds ago across,
// 00..FF up, the newest values written in hexadecimal as the display beside the chart writes them
// ("80 40 08" beside "128 64 8" named one value twice), nothing on a line.
TEST(AdStripChart, NamesTheColumnsAndWritesTheNewestValues) {
    HelperApp();
    for (const double scale : {1.0, 1.5}) {
        int64_t now = 100000;
        AdStripChart chart(nullptr, [&] { return now; });
        QFont font = chart.font();
        font.setPointSizeF(font.pointSizeF() * scale);
        chart.setFont(font);
        const AdValues minute[] = {{0x80, 0x40, 0x08}, {0x90, 0x40, 0x30}, {0x70, 0x20, 0x30}, {0x80, 0x40, 0x08}};
        for (const AdValues& v : minute) {
            chart.Add(v);
            now += 15000;
        }
        chart.resize(chart.sizeHint());
        KeepChartPicture(chart.Picture(), scale > 1 ? "ad-chart-large" : "ad-chart");
        const ChartRecord& r = chart.Drawn().at(0);
        EXPECT_EQ(r.LegendNames(), (std::vector<QString>{"Input", "Output", "Thick"}));
        EXPECT_EQ(r.x.caption, "Seconds ago");
        EXPECT_EQ(r.y.caption, "A/D value (hex)");
        EXPECT_EQ(r.TickTexts(false).front(), "60");
        EXPECT_EQ(r.TickTexts(false).back(), "0");
        EXPECT_EQ(r.TickTexts(true).back(), "FF");
        std::vector<QString> latest;
        for (const ChartText& t : r.latest) latest.push_back(t.text);
        EXPECT_EQ(latest, (std::vector<QString>{"80", "40", "08"}));
        EXPECT_TRUE(r.TextsOnMarks().empty()) << r.TextsOnMarks().front().toStdString();
        const auto inTheWay = r.TextsInEachOthersWay(QRectF(chart.rect()));
        EXPECT_TRUE(inTheWay.empty()) << inTheWay.front().toStdString();
    }
}

}  // namespace
