// The thickness, print and select stacker procedures from their menu entry points, headless:
// the operator scripted through the operator-interaction service, the scanner played by the
// simulators behind the real driver modules.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "simulator/common/DemoDeckBuilder.h"
#include "vetra/transport/PrintStackerDialogs.h"
#include "vetra/core/ScanningDialogs.h"
#include "vetra/transport/ThicknessTestDialog.h"
#include "vetra/transport/tests/TransportRig.h"
#include "simulator/usb/USBSimulator.h"
#include "winkit/ui/testing/ScriptedOperator.h"
#include "vetra/transport/TransportCommands.h"

namespace {

using K = SimulatorEvent::Kind;

// Keeps the log's order across the kinds asked for, so a test can check the sequence of different
// events and not only their number.
std::vector<SimulatorEvent> EventsOf(const SimulatorLog& log, std::initializer_list<K> kinds) {
    std::vector<SimulatorEvent> out;
    for (const auto& e : log.events)
        if (std::find(kinds.begin(), kinds.end(), e.kind) != kinds.end()) out.push_back(e);
    return out;
}

// The whole session is scripted inside the dialog's callback, which runs while RunThicknessTest
// has the dialog open. The reject at its end lets the procedure return.
TEST(ThicknessRun, ListsEachSheetAgainstTheRangeAndHandsJudgementToTheHost) {
    ScriptedOperator op;
    TransportRig rig;
    rig.configuration.CurrentModelSettings().sheetThickness = 4;  // range 2..6
    rig.sim->SetScannerThicknessCheck(2, 6);                      // in scanner mode the thin sheets would fail
    // The deck starts at thickness 0 and rises by one a sheet over the sheets checked here: sheet
    // 1 has 0, sheet 3 has 2, sheet 8 has 7.
    rig.sim->Deck().Set(MakeVariedThicknessDeck(40, 2));
    // A start value that no sheet has, so the comparison after the run fails if the callback never
    // got as far as setting it.
    uint32_t lastThickness = 99;
    op.ExpectDialog("THICKNESSTESTSETUP").Do([&](QDialog& d) {
        auto* dialog = static_cast<ThicknessTestDialog*>(&d);
        EXPECT_EQ(dialog->Range(), (ThicknessRange{2, 6}));
        EXPECT_EQ(d.findChild<QComboBox*>("2201")->currentText(), "2");
        EXPECT_EQ(d.findChild<QComboBox*>("2202")->currentText(), "6");
        auto* list = d.findChild<QListWidget*>("2200");
        auto* scan = d.findChild<QPushButton*>("1");
        // With continuous off, a click reads one sheet, so the list must reach i + 1 lines before
        // the next click.
        for (int i = 0; i < 3; ++i) {
            scan->click();
            ASSERT_TRUE(ProcessEventsUntil([&] { return list->count() == i + 1; }, 10000));
        }
        // Against 2..6, thicknesses 0 and 1 lie below the range. The third sheet's 2 is the lower
        // bound itself and counts as inside, so its line has no verdict.
        EXPECT_EQ(list->item(0)->text(), "1\t0\tToo thin");
        EXPECT_EQ(list->item(1)->text(), "2\t1\tToo thin");
        EXPECT_EQ(list->item(2)->text(), "3\t2\t");
        EXPECT_EQ(list->currentRow(), 2) << "the new line is selected";
        // Continuous: one sheet after the other until unchecked.
        d.findChild<QCheckBox*>("2203")->setChecked(true);
        scan->click();
        ASSERT_TRUE(ProcessEventsUntil([&] { return list->count() >= 10; }, 20000));
        d.findChild<QCheckBox*>("2203")->setChecked(false);
        // The condition never holds, so this only processes events for 200 ms. A sheet under way
        // when the box was unchecked can still be listed in that time, before the count is taken.
        ProcessEventsUntil([] { return false; }, 200);
        const int listed = list->count();
        // The eighth sheet's thickness 7 is the first above the upper bound 6.
        EXPECT_EQ(list->item(7)->text(), "8\t7\tToo thick");
        EXPECT_EQ(dialog->Thicknesses().size(), static_cast<size_t>(listed));
        // A max below min pulls min down with it.
        auto* maxCombo = d.findChild<QComboBox*>("2202");
        maxCombo->setCurrentIndex(1);
        // Qt sends activated only for a user's choice and not for setCurrentIndex, so the test
        // emits it. Index 1 stands for thickness 1; the old minimum 2 would lie above it, hence
        // the range 1..1.
        emit maxCombo->activated(1);
        EXPECT_EQ(dialog->Range(), (ThicknessRange{1, 1}));
        EXPECT_EQ(d.findChild<QComboBox*>("2201")->currentIndex(), 1);
        // A double click empties the list and restarts the count.
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        EXPECT_EQ(list->count(), 0);
        scan->click();
        ASSERT_TRUE(ProcessEventsUntil([&] { return list->count() == 1; }, 10000));
        // Only the test's own count restarts; the deck carries on with its next sheet.
        EXPECT_TRUE(list->item(0)->text().startsWith("1\t"));
        // Read while the dialog is open, because the list belongs to the run, which ends with
        // RunThicknessTest.
        lastThickness = dialog->Thicknesses().back();
        d.reject();
    });
    RunThicknessTest(rig.context);
    op.Verify();
    // The sheets were read into the record the program keeps for the test.
    EXPECT_EQ(lastThickness, rig.context.Kept<ThicknessTestRecord>().record->thickness);
    EXPECT_EQ(rig.sim->State().config[2], 'h') << "host thickness mode is left set";
}

// Counts pixels by colour in a rendered chart. Of the five sheets, 0 and 15 are outside 2..6 and
// the three 4s are inside.
TEST(ThicknessRun, StripChartDrawsTheBandAndTheSheetsOutsideIt) {
    ThicknessStripChart chart(nullptr, {0, 4, 4, 15, 4}, ThicknessRange{2, 6});
    chart.resize(400, 200);
    QImage image(chart.size(), QImage::Format_RGB32);
    chart.render(&image);
    int band = 0, red = 0, green = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // The band's colour must match exactly, while red and green are taken as ranges so
            // that blended edge pixels of the marks count too.
            const QColor c = image.pixelColor(x, y);
            band += c == QColor(200, 235, 200);
            red += c.red() > 180 && c.green() < 80 && c.blue() < 80;
            green += c.green() > 100 && c.red() < 80 && c.blue() < 80;
        }
    // The limit is 5000 of the 80000 pixels, far below a third, which leaves room for margins and
    // for what is drawn over the band.
    EXPECT_GT(band, 400 * 200 / 16) << "the 2..6 band covers about a third of the 0..15 scale";
    EXPECT_GT(red, 10) << "two sheets outside the range";
    EXPECT_GT(green, 10) << "three sheets inside it";
}

// The first dialog is accepted and runs one batch. The second shows what was kept and cancels,
// which is the only way out of the loop in RunPrintTest.
TEST(PrintRun, PrintsTheUpperCasedStringAtItsPositionThenStacksEachSheet) {
    ScriptedOperator op;
    TransportRig rig;
    // As many sheets as the batch asks for, so it ends by its count and not at an empty hopper.
    rig.sim->Deck().Set(MakeDemoDeck(3, 2, 2));
    op.ExpectDialog("PRINTTESTSETUP").Do([](QDialog& d) {
        EXPECT_EQ(d.findChild<QLineEdit*>("2300")->text().toStdString(), DefaultPrintString);
        EXPECT_FALSE(d.findChild<QLineEdit*>("2302")->isEnabled());
        d.findChild<QLineEdit*>("2300")->setText("abc,_& z");
        d.findChild<QCheckBox*>("2301")->setChecked(true);
        d.findChild<QLineEdit*>("2302")->setText("12");
        d.findChild<QCheckBox*>("2304")->setChecked(true);
        d.findChild<QLineEdit*>("2305")->setText("3");
        d.findChild<QPushButton*>("1")->click();
    });
    op.ExpectDialog("PRINTTESTSETUP").Do([](QDialog& d) {
        EXPECT_EQ(d.findChild<QLineEdit*>("2300")->text(), "ABC,_& Z") << "shown in upper case when it returns";
        EXPECT_TRUE(d.findChild<QCheckBox*>("2304")->isChecked()) << "settings kept between passes";
        d.findChild<QPushButton*>("2")->click();
    });
    RunPrintTest(rig.context);
    op.Verify();
    const auto events = EventsOf(rig.sim->Log(), {K::Fed, K::Printed, K::Stacked});
    // Feed, print and stack for each of three sheets. It is an ASSERT because the loop indexes up
    // to events[8].
    ASSERT_EQ(events.size(), 9u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(events[3 * i].kind, K::Fed);
        // 12 is the position typed in and true the inversion ticked in 2304. The 1 in the next
        // event is the main stacker.
        EXPECT_EQ(events[3 * i + 1], (SimulatorEvent{K::Printed, "ABC,_& Z", 12, true}));
        EXPECT_EQ(events[3 * i + 2], (SimulatorEvent{K::Stacked, "", 1}));
    }
}

// Each case has a single wrong entry, so the message shows which check refused it. 0 and 64 lie
// just outside the position's range 1..63, and 0 just below the smallest number of sheets.
TEST(PrintRun, StringValidation) {
    struct Case {
        const char* text;
        const char* position;  // null: position off
        const char* sheets;
        const char* message;
        const char* caption;
    } cases[] = {
        {"", nullptr, "3", "Please enter a string.", nullptr},
        {"a{b", nullptr, "3", "Invalid character in print string.", "Print Test"},
        {"ok", "64", "3", "Please enter a number between 1 and 63.", nullptr},
        {"ok", "0", "3", "Please enter a number between 1 and 63.", nullptr},
        {"ok", nullptr, "0", "Please enter a number between 1 and 9999.", nullptr},
    };
    for (const Case& c : cases) {
        ScriptedOperator op;
        auto& e = op.ExpectMessage(c.message).Icon(MessageIcon::Error);
        // A null caption means that the case leaves the caption unchecked.
        if (c.caption) e.Caption(c.caption);
        PrintTestSetupDialog dialog(nullptr, PrintTestSettings{});
        dialog.findChild<QLineEdit*>("2300")->setText(c.text);
        // The position is ticked only in the cases that give one; the others leave it off and so
        // cannot fail on it.
        dialog.findChild<QCheckBox*>("2301")->setChecked(c.position != nullptr);
        if (c.position) dialog.findChild<QLineEdit*>("2302")->setText(c.position);
        dialog.findChild<QLineEdit*>("2305")->setText(c.sheets);
        dialog.findChild<QPushButton*>("1")->click();
        // A QDialog that has not been ended also has the result Rejected, so this shows that the
        // click did not accept it.
        EXPECT_EQ(dialog.result(), QDialog::Rejected) << c.text;
        op.Verify();
        if (std::string(c.message).find("character") != std::string::npos) {
            // The edit turns the text into upper case as it is set, so "a{b" is selected as "A{B".
            EXPECT_EQ(dialog.findChild<QLineEdit*>("2300")->selectedText(), "A{B");
        }
    }
}

// Four sheets over two stackers. The third stacker is missing from this configuration, so its box
// is off and disabled, and the cycle runs over the other two.
TEST(SelectStackerRun, MainAndSelectAlternateWithTheStackerNamesPrinted) {
    ScriptedOperator op;
    TransportRig rig;
    // Set before the procedure starts, because it reads the configuration into its settings and
    // availability on entry.
    rig.configuration.CurrentModelSettings().selectStacker = 1;
    rig.configuration.CurrentModelSettings().secondarySelectStacker = 0;
    rig.configuration.CurrentModelSettings().transportPrinter = 1;
    rig.sim->Deck().Set(MakeDemoDeck(4, 2, 2));
    op.ExpectDialog("SELECTSTACKERTESTSETUP").Do([](QDialog& d) {
        EXPECT_TRUE(d.findChild<QCheckBox*>("2400")->isChecked());
        EXPECT_TRUE(d.findChild<QCheckBox*>("2401")->isChecked());
        EXPECT_FALSE(d.findChild<QCheckBox*>("2402")->isEnabled());
        EXPECT_FALSE(d.findChild<QCheckBox*>("2402")->isChecked());
        d.findChild<QCheckBox*>("2403")->setChecked(true);
        d.findChild<QLineEdit*>("2404")->setText("4");
        d.findChild<QPushButton*>("1")->click();
    });
    op.ExpectDialog("SELECTSTACKERTESTSETUP").Do([](QDialog& d) {
        // Scan needs a stacker.
        for (const char* id : {"2400", "2401"}) d.findChild<QCheckBox*>(id)->setChecked(false);
        EXPECT_FALSE(d.findChild<QPushButton*>("1")->isEnabled());
        d.findChild<QPushButton*>("2")->click();
    });
    RunSelectStackerTest(rig.context);
    op.Verify();
    const auto log = rig.sim->Log();
    const auto stacked = EventsOf(log, {K::Stacked});
    std::vector<int> stackers;
    for (const auto& e : stacked) stackers.push_back(e.value);
    // The four sheets, then the connection's flush when it closes (nothing left to stack).
    ASSERT_GE(stackers.size(), 4u);
    // 1 is the main stacker and 2 the select stacker. Only the first four are compared, so further
    // entries from the close do no harm.
    EXPECT_EQ(std::vector<int>(stackers.begin(), stackers.begin() + 4), (std::vector<int>{1, 2, 1, 2}));
    EXPECT_EQ(log.printed,
              (std::vector<std::string>{"MAIN STACKER", "SELECT STACKER", "MAIN STACKER", "SELECT STACKER"}));
}

// The USB scanner: four controllers on four virtual lines.
struct USBRig {
    // Builds a configuration with every stacker and the printer, starts the simulator on four
    // named lines, and points the model's four consecutive ports at them. The context points at
    // the rig's own configuration and factory, so a copied rig's context would still refer to the
    // first one.
    USBRig() {
        configuration.Record().model = ModelCorvan15USB;
        ModelSettings& m = configuration.CurrentModelSettings();
        m.selectStacker = 1;
        m.secondarySelectStacker = 1;
        m.transportPrinter = 1;
        m.sheetThickness = 4;
        static std::atomic<int> serial{0};
        // A number for each rig keeps the line names of rigs in one process apart.
        const std::string base = "transport-usb-" + std::to_string(serial++);
        const std::string names[4] = {base + "-bed", base + "-top", base + "-bottom", base + "-printer"};
        sim = CreateUSBSimulator(ModelCorvan15USB, names, "");
        for (int i = 0; i < 4; ++i) PortTable::SetOverride(m.port + i, "virtual:" + names[i]);
        context.configuration = &configuration;
        context.factory = &factory;
        // No scanning error is expected on this rig: each line of the error becomes a test
        // failure, and Abort ends the read where Retry could go on failing.
        context.scanningError = [](QWidget*, OMRScanner* driver, const SheetRecord& record) {
            for (const auto& l : ScanningErrorDialogLines(*driver, ModelCorvan15USB, record)) ADD_FAILURE() << l;
            return ScanningErrorAbort;
        };
    }
    // The port table outlives the rig, so its four entries are reset for the tests that follow.
    // The configuration is still there at this point, as members go after the destructor's body.
    ~USBRig() {
        for (int i = 0; i < 4; ++i) PortTable::SetOverride(configuration.CurrentModelSettings().port + i, "");
    }
    Configuration configuration;
    OMRFactory factory;
    ProcedureContext context;
    std::unique_ptr<USBSimulator> sim;
};

// Two procedures, each on its own connection to one simulator: the stacker test under the limits
// 2..6, then the thickness test, which must find them opened to 0..15.
TEST(USBTransportRun, SelectAndSecondaryAlternateAndTheThicknessTestOpensTheLimits) {
    USBRig rig;
    auto deck = MakeDemoDeck(4, 2, 2);
    for (auto& sheet : deck) sheet.record.thickness = 4;  // inside the connection's limits 2..6
    rig.sim->Deck().Set(deck);
    {
        // The block ends this operator's script before the next one is created.
        ScriptedOperator op;
        op.ExpectDialog("SELECTSTACKERTESTSETUP").Do([](QDialog& d) {
            // Unticking the main stacker leaves the select (2) and the secondary select (3), which
            // take turns from the first sheet.
            d.findChild<QCheckBox*>("2400")->setChecked(false);
            d.findChild<QCheckBox*>("2403")->setChecked(true);
            d.findChild<QLineEdit*>("2404")->setText("4");
            d.findChild<QPushButton*>("1")->click();
        });
        op.ExpectDialog("SELECTSTACKERTESTSETUP").Result(QDialog::Rejected);
        RunSelectStackerTest(rig.context);
        op.Verify();
    }
    const SimulatorLog log = rig.sim->Log();
    EXPECT_EQ(log.stacked, (std::vector<int>{2, 3, 2, 3}));
    // The 0 is the position when none is asked for, and false means not inverted.
    const std::vector<SimulatedPrint> prints = {{"SELECT STACKER", 0, false},
                                                {"SECONDARY SELECT STACKER", 0, false},
                                                {"SELECT STACKER", 0, false},
                                                {"SECONDARY SELECT STACKER", 0, false}};
    EXPECT_EQ(log.prints, prints);
    // The thickness test widens the limits the connection set (2..6 for thickness 4).
    {
        ScriptedOperator op;
        op.ExpectDialog("THICKNESSTESTSETUP").Do([&](QDialog& d) {
            // The limits are already wide when the dialog opens, since the run's SetUp comes
            // before it and after the connection has set 2..6.
            EXPECT_EQ(rig.sim->ThicknessLimits(), (std::pair<int, int>{0, 15}));
            d.reject();
        });
        RunThicknessTest(rig.context);
        op.Verify();
    }
    EXPECT_EQ(rig.sim->ThicknessLimits(), (std::pair<int, int>{0, 15})) << "left set when the test ends";
}

}  // namespace
