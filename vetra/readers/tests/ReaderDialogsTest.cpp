// The reader procedures' dialogs on their own: enable rules, validation and the chart.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>

#include "vetra/readers/BarCodeQAChart.h"
#include "vetra/readers/ReaderDialogs.h"
#include "testsupport/ScratchDirectory.h"
#include "winkit/ui/testing/ChartPictures.h"
#include "winkit/ui/testing/ScriptedOperator.h"

namespace {

// toPoint rounds to the nearest pixel, so a sample may lie up to half a pixel from the computed
// point.
QColor Pixel(const QImage& image, QPointF p) { return image.pixelColor(p.toPoint()); }

TEST(BarCodeQAChart, RendersRatesAndPositionBarsOffscreen) {
    BarCodeQAChartData data;
    data.sheets = 4;
    // The counts are running totals of good reads after each sheet. CODABAR's 0, 0, 1, 2 over four
    // sheets therefore means 0%, 0%, 33.3% and 50%.
    data.labels.push_back({"UPC-A", {1, 2, 3, 4}, true, 100, 150});
    data.labels.push_back({"CODABAR", {0, 0, 1, 2}, true, 140, 200});
    data.labels.push_back({"CODE 39", {0, 1, 1, 1}, false, 0, 0});
    BarCodeQAChart chart(data);
    chart.resize(480, 360);
    QImage image(chart.size(), QImage::Format_RGB32);
    chart.render(&image);
    // The layout is computed from the same data and size as the rendered widget, so its
    // coordinates can be used directly on the image.
    const BarCodeQAChartLayout layout(data, chart.size());
    ASSERT_FALSE(layout.positions.isEmpty());
    // The axis runs from the smallest low to the largest high of the labels seen. CODE 39 has no
    // position, and its zeros must not pull the axis down to 0.
    EXPECT_EQ(layout.axisLow, 100u);
    EXPECT_EQ(layout.axisHigh, 200u);

    // Label 1 at 100% all along the top; label 2 along the bottom for its first two sheets.
    const QPointF top = (layout.RatePoint(data, 0, 2) + layout.RatePoint(data, 0, 3)) / 2;
    EXPECT_DOUBLE_EQ(top.y(), layout.rates.top());
    EXPECT_EQ(Pixel(image, top), LabelColour(0));
    const QPointF bottom = (layout.RatePoint(data, 1, 1) + layout.RatePoint(data, 1, 2)) / 2;
    EXPECT_EQ(Pixel(image, bottom), LabelColour(1));
    // Two good reads in four sheets is 50%, half the height above the bottom.
    EXPECT_DOUBLE_EQ(layout.RatePoint(data, 1, 4).y(), layout.rates.bottom() - layout.rates.height() / 2);
    EXPECT_EQ(Pixel(image, layout.RatePoint(data, 1, 4)), LabelColour(1));

    // Each bar covers its own lowest..highest and nothing beside it.
    for (size_t k = 0; k < 2; ++k) {
        const QRectF bar = layout.PositionBar(data, k);
        ASSERT_FALSE(bar.isEmpty()) << k;
        EXPECT_EQ(Pixel(image, bar.center()), LabelColour(k)) << k;
        EXPECT_EQ(Pixel(image, QPointF(bar.right() + 4, bar.center().y())), QColor(Qt::white)) << k;
    }
    // 100 to 150 on an axis from 100 to 200 is half the width; one pixel is allowed for rounding.
    EXPECT_NEAR(layout.PositionBar(data, 0).width(), layout.positions.width() / 2, 1.0);
    // Label 2 starts at 140, which is 40% along the axis, so its row must still be blank near the
    // left edge.
    EXPECT_EQ(Pixel(image, QPointF(layout.positions.left() + 3, layout.PositionBar(data, 1).center().y())),
              QColor(Qt::white));
    EXPECT_TRUE(layout.PositionBar(data, 2).isEmpty());

    // Without positions the rates take the whole picture.
    for (auto& l : data.labels) l.positionSeen = false;
    const BarCodeQAChartLayout plain(data, chart.size());
    EXPECT_TRUE(plain.positions.isEmpty());
    EXPECT_GT(plain.rates.height(), layout.rates.height());
}

// What the charts write for a fixed run: every label in the legend with its newest rate, rates
// in percent, the positions' range on its axis and each bar's row named by its label.
TEST(BarCodeQAChart, NamesEveryLabelWithItsNewestRate) {
    BarCodeQAChartData data;
    data.sheets = 6;
    data.labels.push_back({"UPC-A", {1, 2, 3, 4, 5, 6}, true, 100, 150});
    data.labels.push_back({"CODABAR", {0, 0, 1, 2, 3, 3}, true, 140, 200});
    data.labels.push_back({"CODE 39", {0, 1, 1, 1, 2, 3}, false, 0, 0});
    // The second pass uses a font half as large again, where texts are more likely to collide. The
    // font is set before the size hint is read, so the hint can take it into account.
    for (const double scale : {1.0, 1.5}) {
        BarCodeQAChartDialog window(nullptr, data);
        QFont font = window.font();
        font.setPointSizeF(font.pointSizeF() * scale);
        window.setFont(font);
        ChartView& chart = *window.View();
        chart.resize(chart.sizeHint());
        KeepChartPicture(chart.Picture(), scale > 1 ? "barcode-qa-chart-large" : "barcode-qa-chart");
        ASSERT_EQ(chart.Drawn().size(), 2u);
        const ChartRecord& rates = chart.Drawn()[0];
        EXPECT_EQ(rates.LegendNames(), (std::vector<QString>{"UPC-A", "CODABAR", "CODE 39"}));
        EXPECT_EQ(rates.y.caption, "Good reads (%)");
        EXPECT_EQ(rates.TickTexts(true), (std::vector<QString>{"0%", "25%", "50%", "75%", "100%"}));
        EXPECT_EQ(rates.x.low, 1);
        EXPECT_EQ(rates.x.high, 6);
        // After six sheets the totals 6, 3 and 3 give 100%, 50% and 50%. The two equal rates would
        // fall on the same height, yet both must be written and stay readable.
        std::vector<QString> latest;
        for (const ChartText& t : rates.latest) latest.push_back(t.text);
        EXPECT_EQ(latest, (std::vector<QString>{"100%", "50%", "50%"})) << "top to bottom";
        const ChartRecord& positions = chart.Drawn()[1];
        EXPECT_EQ(positions.x.caption, "Position");
        EXPECT_EQ(positions.x.low, 100);
        EXPECT_EQ(positions.x.high, 200);
        // All three labels keep their row, though only two have a bar.
        EXPECT_EQ(positions.TickTexts(true), (std::vector<QString>{"UPC-A", "CODABAR", "CODE 39"})) << "from the top";
        EXPECT_EQ(positions.bars.size(), 2u) << "no bar for a label never seen";
        // The text after << is evaluated only when the check fails, so front() is not called on an
        // empty list.
        for (const ChartRecord& r : chart.Drawn()) {
            EXPECT_TRUE(r.TextsOnMarks().empty()) << r.TextsOnMarks().front().toStdString();
            const auto inTheWay = r.TextsInEachOthersWay(QRectF(chart.rect()));
            EXPECT_TRUE(inTheWay.empty()) << inTheWay.front().toStdString();
        }
    }
}

TEST(ReaderSetupDialog, ScanNeedsAFormPositionAndOutputNeedsAPath) {
    ScriptedOperator op;
    ReaderOutputSettings output;
    {
        // With no form positions to choose from, the button that starts the run must be disabled.
        // The inner block destroys this dialog before the next one is built.
        ReaderSetupDialog none(nullptr, BarCodeQASetupLayout, "", {}, "", output);
        EXPECT_FALSE(none.findChild<QPushButton*>("1")->isEnabled()) << "no expected labels: nothing to compare";
    }
    // Widgets are found by object name, which is their numeric id as text. The fourth choice
    // argument, "53", must come up preselected although it is last in the list.
    ReaderSetupDialog dialog(nullptr, BarCodeQASetupLayout, "BCR-III", {"25", "30", "53"}, "53", output);
    EXPECT_TRUE(dialog.findChild<QPushButton*>("1")->isEnabled());
    EXPECT_EQ(dialog.findChild<QComboBox*>("3901")->currentText(), "53");
    EXPECT_FALSE(dialog.findChild<QLineEdit*>("3903")->isEnabled());
    dialog.findChild<QCheckBox*>("3902")->setChecked(true);
    EXPECT_TRUE(dialog.findChild<QLineEdit*>("3903")->isEnabled());
    // The click shows the message before it returns, so the expected message has to be registered
    // first. The output box is ticked but the path is still empty, which must keep the dialog open
    // with result 0.
    op.ExpectMessage("Please enter a string.");
    dialog.findChild<QPushButton*>("1")->click();
    EXPECT_EQ(dialog.result(), 0);

    ScratchDirectory folder;
    const std::string existing = folder.Write("old.dat", "x");
    dialog.findChild<QLineEdit*>("3903")->setText(QString::fromStdString(existing));
    // Answering No leaves the dialog open with the whole path selected, so typing replaces it.
    op.ExpectMessage(QString::fromStdString("Output file \"" + existing + "\"already exists.  Overwrite it?"))
        .Caption("Bar Code Reader QA")
        .Buttons(MessageButtons::YesNo)
        .Answer(Button::No);
    dialog.findChild<QPushButton*>("1")->click();
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_EQ(dialog.findChild<QLineEdit*>("3903")->selectedText().toStdString(), existing);
    // Index 0 is "25". The position is changed after the refused attempts to show that the
    // accepted dialog returns the current choice and not the preselected "53".
    dialog.findChild<QComboBox*>("3901")->setCurrentIndex(0);
    // The file still exists, so the question comes again; Yes lets the same path through.
    op.ExpectMessage().Answer(Button::Yes);
    dialog.findChild<QPushButton*>("1")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Position(), "25");
    EXPECT_TRUE(dialog.Output().outputToFile);
    EXPECT_EQ(dialog.Output().outputPath, existing);
    op.Verify();
}

}  // namespace
