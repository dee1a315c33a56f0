// The conversion-curve picture, drawn offscreen: the staircase lies where the table says and a
// cell whose gaps are too small shows its margin in red.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <map>
#include <set>

#include "utilities/calibration/ConversionCurves.h"
#include "winkit/ui/testing/ChartPictures.h"
#include "winkit/ui/testing/ScriptedOperator.h"
#include "utilities/calibration/TableDownload.h"
#include "testsupport/ServiceSettingsStore.h"

using namespace Calibration;

namespace {

// Gives every cell the same three raw readings and leaves the other deck rows at 0. The table then
// comes from the program's own BuildConversionTable(), so the tests start from a realistic one.
ConversionTable Table(int white, int level7, int levelF) {
    DeckRows rows{};
    const DeckLayout l = LayoutFor(Head::Top);
    for (int c = 0; c < CellCount; ++c) {
        rows[l.white][c] = static_cast<uint8_t>(white);
        rows[l.level7][c] = static_cast<uint8_t>(level7);
        rows[l.levelF][c] = static_cast<uint8_t>(levelF);
    }
    return BuildConversionTable(rows, Head::Top);
}

// Accepts an exact colour match anywhere in the 3 by 3 pixels around the point, since cutting the
// coordinates to whole pixels can miss a thin line by one. The point should lie at least one pixel
// inside the image.
bool NearColour(const QImage& image, QPointF at, const QColor& colour) {
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            if (image.pixelColor(int(at.x()) + dx, int(at.y()) + dy) == colour) return true;
    return false;
}

// The colour of the legend swatch drawn before an entry's text: across the gap after it, a few
// pixels into the swatch.
QColor SwatchBefore(const QImage& image, const QRectF& text) {
    const int y = int(text.center().y());
    int x = int(text.left()) - 1;
    const QColor gap = image.pixelColor(x, y);
    for (const int stop = x - int(text.height()) * 2; x > stop && image.pixelColor(x, y) == gap; --x) {
    }
    return image.pixelColor(x - 2, y);
}

TEST(ConversionCurves, ReferencesReadBackFromTheTable) {
    const ConversionTable t = Table(10, 30, 50);
    // Takes an even cell, an odd cell and the last one.
    for (const int cell : {0, 1, 46}) {
        const CellReferences r = ReferencesOf(t, cell);
        EXPECT_EQ(r.white, 10);
        EXPECT_EQ(r.level7, 30);
        EXPECT_EQ(r.levelF, 50);
        EXPECT_TRUE(r.Separated());
    }
}

TEST(ConversionCurves, StaircaseWhereTheTableSaysAndShortMarginsInRed) {
    ConversionTable t = Table(10, 30, 50);
    // A damaged cell 5 (index 4, high nibble): level 7 from raw 14 on, only 4 above white.
    for (int v = 14; v < 30; ++v) t[4 * 64 + v] = 7 << 4;
    const QSize size(800, 560);
    const QImage image = RenderConversionCurves(t, size);
    const CurveLayout layout(size);
    for (const int cell : {0, 1, 4, 46}) {
        EXPECT_TRUE(NearColour(image, layout.Point(cell, 40, LevelAt(t, cell, 40)), CurveColour)) << cell;
        EXPECT_TRUE(NearColour(image, layout.Point(cell, 5, 0), CurveColour)) << cell;
        EXPECT_FALSE(NearColour(image, layout.Point(cell, 40, 2), CurveColour)) << cell << ": no step there";
    }
    const auto bottomOf = [](const QRectF& r) { return QPointF(r.center().x(), r.bottom() - 2); };
    EXPECT_EQ(image.pixelColor(bottomOf(layout.MarginBar(3, false)).toPoint()), LowMarginColour);
    EXPECT_EQ(image.pixelColor(bottomOf(layout.MarginBar(4, false)).toPoint()), MarginShort);
    EXPECT_EQ(image.pixelColor(bottomOf(layout.MarginBar(4, true)).toPoint()), HighMarginColour);
    EXPECT_FALSE(ReferencesOf(t, 4).Separated());
}

// Every cell's chart carries its number, and every margin bar stands over its own numbered cell:
// a short margin is traced to its cell by the axis, the legend says what each colour means.
TEST(ConversionCurves, EveryCellAndEveryMarginBarIsNumbered) {
    ConversionTable t = Table(10, 30, 50);
    for (int v = 14; v < 30; ++v) t[4 * 64 + v] = 7 << 4;  // cell 5: X only 4 above W
    for (const double scale : {1.0, 1.5}) {
        QFont font = QApplication::font();
        font.setPointSizeF(font.pointSizeF() * scale);
        const QSize size(1000, 1100);
        std::vector<ChartRecord> drawn;
        std::vector<ChartText> captions;
        std::vector<GridKey> legend;
        const QImage image = RenderConversionCurves(t, size, font, &drawn, &captions, &legend);
        KeepChartPicture(image, scale > 1 ? "conversion-curves-large" : "conversion-curves");
        ASSERT_EQ(drawn.size(), static_cast<size_t>(CellCount) + 1);
        for (int c = 0; c < CellCount; ++c) {
            EXPECT_EQ(drawn[c].title, QString("Cell %1").arg(c + 1));
            EXPECT_EQ(drawn[c].TickTexts(false), (std::vector<QString>{"0", "63"})) << c;
            EXPECT_EQ(drawn[c].TickTexts(true), (std::vector<QString>{"0", "F"}));
            EXPECT_TRUE(drawn[c].TextsOnMarks().empty()) << c << ": " << drawn[c].TextsOnMarks().front().toStdString();
            EXPECT_GE(drawn[c].plot.height(), 30) << c << ": room for the staircase";
        }
        // The grid's axis captions, once for all cells: the level axis' over the first column's
        // level numbers, the raw reading axis' between the last row of cells and the margins.
        ASSERT_EQ(captions.size(), 2u);
        EXPECT_EQ(captions[0].text, "Level (0-F)");
        EXPECT_EQ(captions[1].text, "Raw reading (counts, 0-63)");
        double cellsTop = 1e9, cellsBottom = -1e9;
        for (int c = 0; c < CellCount; ++c)
            for (const QString& text : {drawn[c].title, QString("0"), QString("63")})
                if (const ChartText* written = drawn[c].Find(text)) {
                    cellsTop = std::min(cellsTop, written->rect.top());
                    cellsBottom = std::max(cellsBottom, written->rect.bottom());
                }
        EXPECT_LE(captions[0].rect.bottom(), cellsTop);
        EXPECT_LE(captions[0].rect.left(), drawn[0].y.ticks.front().rect.left());
        EXPECT_GE(captions[1].rect.top(), cellsBottom);
        EXPECT_LE(captions[1].rect.bottom(), drawn.back().Find(drawn.back().title)->rect.top());
        // The grid's legend says what the cells' three upright dashes mark, once, in the level
        // caption's row, each entry after a dash of its mark's colour.
        std::vector<QString> keyNames;
        std::vector<ChartText> gridTexts = captions;
        for (const GridKey& key : legend) {
            keyNames.push_back(key.text.text);
            gridTexts.push_back(key.text);
            EXPECT_LE(key.text.rect.bottom(), cellsTop) << key.text.text.toStdString();
            EXPECT_LE(key.dash.right(), key.text.rect.left());
            EXPECT_TRUE(NearColour(image, QPointF(key.dash.left() + 1, key.dash.center().y()), key.colour))
                << key.text.text.toStdString() << ": its dash is drawn";
            EXPECT_FALSE(key.text.rect.intersects(captions[0].rect)) << key.text.text.toStdString();
            EXPECT_LE(key.text.rect.right(), size.width()) << key.text.text.toStdString();
        }
        EXPECT_EQ(keyNames,
                  (std::vector<QString>{"W: last reading of level 0", "X: first of level 7", "Y: first of level F"}));
        std::set<QRgb> markColours, keyColours;
        const std::vector<Chart> charts = ConversionCharts(t);
        for (const ChartSeries& s : charts.front().series)
            if (s.pen == Qt::DashLine) markColours.insert(s.colour.rgb());
        for (const GridKey& key : legend) keyColours.insert(key.colour.rgb());
        EXPECT_EQ(keyColours, markColours) << "one entry for each kind of dash a cell shows";
        for (size_t i = 1; i < legend.size(); ++i)
            EXPECT_FALSE(legend[i].text.rect.united(legend[i].dash).intersects(legend[i - 1].text.rect));
        for (const ChartText& caption : gridTexts) {
            bool inked = false;
            for (int x = int(caption.rect.left()); x < int(caption.rect.right()) && !inked; ++x)
                for (int y = int(caption.rect.top()); y < int(caption.rect.bottom()) && !inked; ++y)
                    inked = image.pixelColor(x, y).lightness() < 128;
            EXPECT_TRUE(inked) << caption.text.toStdString() << " is written";
            for (ChartRecord with : drawn) {
                with.texts.push_back(caption);
                for (const QString& found : with.TextsOnMarks())
                    EXPECT_NE(found, caption.text) << with.title.toStdString();
                for (const QString& found : with.TextsInEachOthersWay(QRectF(QPointF(0, 0), size)))
                    EXPECT_FALSE(found.contains(caption.text)) << found.toStdString();
            }
        }
        const ChartRecord& margins = drawn.back();
        EXPECT_EQ(margins.x.caption, "Cell");
        EXPECT_EQ(margins.y.caption, "Readings apart (counts)") << "the margins' unit";
        EXPECT_EQ(margins.LegendNames(),
                  (std::vector<QString>{"X - W, at least 7 (left bar)", "Y - X, at least 8 (right bar)",
                                        "7: least X - W", "8: least Y - X", "Too small"}))
            << "W, X and Y are named in the grid's legend";
        // Each bar kind is told by its colour: the swatch before its legend entry is the colour
        // its bars are drawn in (a short one in the "Too small" red), and no two kinds share one.
        const CurveLayout bars(size, font);
        const auto barColour = [&](int cell, bool high) {
            const QRectF r = bars.MarginBar(cell, high);
            return image.pixelColor(QPointF(r.center().x(), r.bottom() - 2).toPoint());
        };
        const std::map<QString, QColor> kinds = {{"X - W, at least 7 (left bar)", barColour(0, false)},
                                                 {"Y - X, at least 8 (right bar)", barColour(0, true)},
                                                 {"Too small", barColour(4, false)}};
        std::set<QRgb> kindColours;
        for (const auto& [name, colour] : kinds) {
            const ChartText* entry = nullptr;
            for (const ChartText& t : margins.legend)
                if (t.text == name) entry = &t;
            ASSERT_NE(entry, nullptr) << name.toStdString();
            EXPECT_EQ(SwatchBefore(image, entry->rect), colour) << name.toStdString() << ": its bars' colour";
            kindColours.insert(colour.rgb());
        }
        EXPECT_EQ(kindColours.size(), kinds.size()) << "each kind of bar in a colour of its own";
        EXPECT_EQ(barColour(20, false), kinds.at("X - W, at least 7 (left bar)")) << "every left bar alike";
        EXPECT_EQ(barColour(46, true), kinds.at("Y - X, at least 8 (right bar)")) << "every right bar alike";
        EXPECT_EQ(margins.TickTexts(false).front(), "1");
        EXPECT_EQ(margins.TickTexts(false).back(), "47");
        // Cell 5's short bar lies between the labelled ticks around cell 5.
        const CurveLayout layout(size, font);
        const QRectF shortBar = layout.MarginBar(4, false);
        EXPECT_EQ(image.pixelColor(QPointF(shortBar.center().x(), shortBar.bottom() - 2).toPoint()), MarginShort);
        double before = -1e9, after = 1e9;
        for (const ChartText& tick : margins.x.ticks) {
            const int cell = tick.text.toInt();
            if (cell <= 5) before = std::max(before, tick.rect.center().x());
            if (cell >= 5) after = std::min(after, tick.rect.center().x());
        }
        EXPECT_LE(before, shortBar.center().x() + shortBar.width());
        EXPECT_GE(after, shortBar.center().x() - shortBar.width());
        const auto inTheWay = margins.TextsInEachOthersWay(QRectF(QPointF(0, 0), size));
        EXPECT_TRUE(inTheWay.empty()) << inTheWay.front().toStdString();
    }
}

// The dialog's one added button shows both heads' tables from the files named in its fields.
TEST(ConversionCurves, TheTablesDialogShowsThePictures) {
    Scratch dir;
    const ConversionTable t = Table(10, 30, 50);
    const std::string top = dir.Write("top.c", std::string(t.begin(), t.end()));
    // The third path is the top conversion table and the fifth the bottom one; the curves need no
    // others.
    CalibrationTablePaths paths = {"", "", top, "", dir.File("missing.c")};
    ScriptedOperator op;
    op.ExpectDialog("DOWNLOADCALIBRATIONTABLES").Do([](QDialog& d) {
        // The picture dialog opens and closes inside this click, so the outer dialog is rejected
        // only afterwards.
        QTest::mouseClick(d.findChild<QPushButton*>("curves"), Qt::LeftButton);
        d.reject();
    });
    op.ExpectDialog("CONVERSIONCURVES").Do([&](QDialog& d) {
        auto* topLabel = d.findChild<QLabel*>("Top Read Head");
        ASSERT_NE(topLabel, nullptr);
        EXPECT_FALSE(topLabel->pixmap().isNull());
        // An unreadable file puts a text naming it in place of its picture and does not keep the
        // other head's curve from being shown.
        EXPECT_TRUE(d.findChild<QLabel*>("Bottom Read Head")->text().contains("missing.c"));
        d.reject();
    });
    EXPECT_FALSE(RunDownloadCalibrationTablesDialog(nullptr, paths, true));
    EXPECT_TRUE(op.Done());
}

}  // namespace
