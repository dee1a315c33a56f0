// The conversion-curve picture, drawn offscreen: the staircase lies where the table says and a
// cell whose gaps are too small shows its margin in red.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "utilities/calibration/ConversionCurves.h"
#include "winkit/ui/testing/ScriptedOperator.h"
#include "utilities/calibration/TableDownload.h"
#include "testsupport/ServiceSettingsStore.h"

using namespace Calibration;

namespace {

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

bool NearColour(const QImage& image, QPointF at, const QColor& colour) {
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            if (image.pixelColor(int(at.x()) + dx, int(at.y()) + dy) == colour) return true;
    return false;
}

TEST(ConversionCurves, ReferencesReadBackFromTheTable) {
    const ConversionTable t = Table(10, 30, 50);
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
    EXPECT_EQ(image.pixelColor(bottomOf(layout.MarginBar(3, false)).toPoint()), MarginGood);
    EXPECT_EQ(image.pixelColor(bottomOf(layout.MarginBar(4, false)).toPoint()), MarginShort);
    EXPECT_EQ(image.pixelColor(bottomOf(layout.MarginBar(4, true)).toPoint()), MarginGood);
    EXPECT_FALSE(ReferencesOf(t, 4).Separated());
}

// The dialog's one added button shows both heads' tables from the files named in its fields.
TEST(ConversionCurves, TheTablesDialogShowsThePictures) {
    Scratch dir;
    const ConversionTable t = Table(10, 30, 50);
    const std::string top = dir.Write("top.c", std::string(t.begin(), t.end()));
    CalibrationTablePaths paths = {"", "", top, "", dir.File("missing.c")};
    ScriptedOperator op;
    op.ExpectDialog("DOWNLOADCALIBRATIONTABLES").Do([](QDialog& d) {
        QTest::mouseClick(d.findChild<QPushButton*>("curves"), Qt::LeftButton);
        d.reject();
    });
    op.ExpectDialog("CONVERSIONCURVES").Do([&](QDialog& d) {
        auto* topLabel = d.findChild<QLabel*>("Top Read Head");
        ASSERT_NE(topLabel, nullptr);
        EXPECT_FALSE(topLabel->pixmap().isNull());
        EXPECT_TRUE(d.findChild<QLabel*>("Bottom Read Head")->text().contains("missing.c"));
        d.reject();
    });
    EXPECT_FALSE(RunDownloadCalibrationTablesDialog(nullptr, paths, true));
    EXPECT_TRUE(op.Done());
}

}  // namespace
