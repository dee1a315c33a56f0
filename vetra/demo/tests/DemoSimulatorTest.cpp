// Vetra's scanner connection against the simulated scanners, through the real factory and
// driver modules, as the demo runs it.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <QApplication>
#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QDir>
#include <QFile>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QTest>
#include <QAbstractButton>

#include <algorithm>
#include <map>
#include <set>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>

#include "vetra/analyze/AnalyzeEngine.h"
#include "vetra/demo/DemoSimulator.h"
#include "models/ModelCatalogue.h"
#include "vetra/transport/DisplayTestDialog.h"
#include "vetra/readqa/ReadQARun.h"
#include "vetra/app/CommandTable.h"
#include "winkit/ui/ActionPanel.h"
#include "vetra/app/MainWindow.h"
#include "markhub/OMRFactory.h"
#include "vetra/core/ProgramTitle.h"
#include "vetra/core/Scanner.h"
#include "winkit/ui/testing/PanelCheck.h"
#include "winkit/ui/testing/ScriptedOperator.h"
#include "drivers/serial/SerialPort.h"

#include "simulator/rs232/RS232Simulator.h"
#include "simulator/usb/USBSimulator.h"

namespace {

class DemoTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureTestApplication();
        context.configuration = &config;
        context.factory = &factory;
        demo.SetPaced(false);  // as fast as it is asked; the pace has a test of its own
    }
    // The configured model on its simulated scanner.
    void Attach(int model) {
        config.Record().model = model;
        if (!DemoSimulator::CanSimulate(model)) GTEST_SKIP() << "no simulator for model " << model << " in this build";
        ASSERT_TRUE(demo.Attach());
    }
    SimulatedScanner& Sim() { return *demo.Scanner(); }

    Configuration config;
    OMRFactory factory;
    ProcedureContext context;
    DemoSimulator demo{config};
    ScriptedOperator op;
};

}  // namespace

TEST(DemoSimulatorSwitch, EnvironmentVariable) {
    const struct {
        const char* value;
        bool on;
    } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}};
    for (const auto& c : cases) {
        if (c.value)
            ::setenv("CORVAN_SIMULATOR", c.value, 1);
        else
            ::unsetenv("CORVAN_SIMULATOR");
        EXPECT_EQ(c.on, DemoSimulator::Requested()) << (c.value ? c.value : "(unset)");
    }
    ::unsetenv("CORVAN_SIMULATOR");
}

TEST(DemoSimulatorDeck, FollowsTheConfiguredReadHeads) {
    ConfigurationRecord r = Configuration::Default();
    r.models[9].readHeadType = 1;  // one side, 40 cells
    auto deck = DemoSimulator::DemoDeck(r, 3);
    ASSERT_EQ(3u, deck.size());
    EXPECT_EQ(40u, deck[0].record.Side(0).tmCount);
    EXPECT_EQ(0u, deck[0].record.Side(1).tmCount);
    EXPECT_EQ(0, deck[0].record.Side(0).rows[10][40]);  // no cell past the head's 40
    EXPECT_EQ(15, deck[0].record.Side(0).rows[10][SheetSide::TMTrack]);
    r.models[9].readHeadType = 10;  // 40 front, 47 back
    deck = DemoSimulator::DemoDeck(r, 1);
    EXPECT_EQ(40u, deck[0].record.Side(1).tmCount);
    EXPECT_NE(0, deck[0].record.Side(1).rows[10][46]);
}

TEST_F(DemoTest, AttachMapsTheConfiguredPortToTheSimulator) {
    config.Record().models[9].port = 4;
    Attach(9);
    EXPECT_EQ("virtual:vetra-demo", PortTable::DevicePath(4));
    EXPECT_EQ(50u, Sim().Deck().Size());
    EXPECT_EQ("Simulated Corvan Lucen 4 (RS-232) on COM5", demo.Description());
    config.Record().model = 5;  // no driver module, nothing to simulate
    EXPECT_FALSE(demo.Attach());
    EXPECT_EQ(nullptr, demo.Scanner());
    EXPECT_NE("virtual:vetra-demo", PortTable::DevicePath(4));
}

TEST_F(DemoTest, OpenSetsUpEachRS232FamilyAsConfigured) {
    const struct {
        int model;
        int feedMode, thicknessMode;
        char feed, thickness;
    } cases[] = {
        {9, 0, 1, 's', 'h'},  // Lucen
        {1, 0, 0, 's', 's'},  // series-2
        {4, 1, 1, 'm', 'h'},  // series-8 with manual feed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        config.Record().models[c.model].feedMode = c.feedMode;
        config.Record().models[c.model].thicknessMode = c.thicknessMode;
        Attach(c.model);
        auto& sim = dynamic_cast<RS232Simulator&>(Sim());
        sim.SetConfigLetter(2, 'x');  // a thickness letter the set-up must replace
        {
            Scanner scanner(context);
            ASSERT_TRUE(scanner.Open(nullptr));
            const RS232SimState s = sim.State();
            EXPECT_EQ('i', s.scanMode);
            EXPECT_EQ(c.thickness, s.config[2]);
            if (c.model == 4) {
                EXPECT_EQ(c.feed, s.config[0]);
            }
            ASSERT_FALSE(sim.Log().displayed.empty());
            EXPECT_EQ("", sim.Log().displayed.back());  // display cleared
        }
        op.Verify();
    }
}

TEST_F(DemoTest, AMissingReaderIsSwitchedOffInTheFileWrittenAtExit) {
    const QString dir = QDir::tempPath() + "/vetra-reader-missing";
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    config.Load((dir + "/").toStdString());  // NotFound: defaults written
    config.Record().models[9].optionalReader = 1;
    config.Save();
    Attach(9);
    // The demo fits the configured reader: take it out again.
    if (auto* rs232 = dynamic_cast<RS232Simulator*>(&Sim())) rs232->SetReaderBits(0);
    op.ExpectMessage("The optional bar code reader was not found.\nThe reader will be disabled.")
        .Icon(MessageIcon::Warning);
    {
        Scanner scanner(context);
        EXPECT_TRUE(scanner.Open(nullptr));
    }
    op.Verify();
    EXPECT_FALSE(config.HasBarCodeReader());
    config.Save();  // as at exit
    Configuration after;
    after.Load((dir + "/").toStdString());
    EXPECT_EQ(ConfigurationStatus::Loaded, after.Status());
    EXPECT_EQ(0, after.Record().models[9].optionalReader);
    QDir(dir).removeRecursively();
}

TEST_F(DemoTest, JamRetryIgnoreAbort) {
    Attach(9);
    Scanner scanner(context);
    ASSERT_TRUE(scanner.Open(nullptr));
    ASSERT_TRUE(scanner.WaitUntilReady(nullptr));
    SheetRecord record{};

    demo.clearsFaults = false;
    demo.FaultNextSheet(SheetFault::Jam);  // as the "Simulator" menu does
    op.ExpectDialog("SCANNINGERROR").Result(ScanningErrorRetry);
    EXPECT_TRUE(scanner.ReadSheet(nullptr, record, 1));
    EXPECT_EQ(40u, record.Side(0).tmCount);
    op.Verify();

    Sim().Deck().FaultNext(SheetFault::Jam);
    op.ExpectDialog("SCANNINGERROR").Result(ScanningErrorIgnore);
    EXPECT_TRUE(scanner.ReadSheet(nullptr, record, 1));
    op.Verify();

    scanner.SetReady(true);
    Sim().Deck().FaultNext(SheetFault::Jam);
    op.ExpectDialog("SCANNINGERROR").Result(ScanningErrorAbort);
    EXPECT_FALSE(scanner.ReadSheet(nullptr, record, 1));
    const SheetRecord zero{};
    EXPECT_TRUE(record == zero);
    op.Verify();
}

// A jam during a read, and the operator answers Retry (or, with "Operator Clears Faults", the
// demo operator clears it and the dialog retries by itself): the read that follows is the jammed
// sheet, whole, as the deck holds it, so no timing mark question comes (the scripted operator
// would fail on one). Each family of scanner answered by hand (series 2, series 8, Lucen, both
// USB models), an RS-232 and a USB one by the demo operator.
TEST_F(DemoTest, RetryAfterAJamReadsTheJammedSheetWhole) {
    const struct {
        int model;
        bool demoOperator;
    } cases[] = {{ModelCorvan4, false},     {ModelCorvan8, false},     {ModelCorvanLucen4, false},
                 {ModelCorvan15USB, false}, {ModelCorvan21USB, false}, {ModelCorvanLucen4, true},
                 {ModelCorvan15USB, true}};
    for (const auto& [model, demoOperator] : cases) {
        SCOPED_TRACE(testing::Message() << "model " << model << (demoOperator ? ", the demo operator" : ""));
        Attach(model);
        demo.SetPaced(false);
        demo.clearsFaults = demoOperator;
        demo.clearDelayMs = 100;
        Scanner scanner(context);
        ASSERT_TRUE(scanner.Open(nullptr));
        ASSERT_TRUE(scanner.WaitUntilReady(nullptr));
        demo.FaultNextSheet(SheetFault::Jam);  // as the "Simulator" menu does
        const std::optional<SimulatedSheet> jammed = Sim().Deck().Front();
        ASSERT_TRUE(jammed.has_value());
        const SheetRecord& want = jammed->record;
        const int sides = config.SideCount();
        const int dialogsBefore = op.Count(DialogKind::Dialog);
        if (demoOperator)
            op.ExpectDialog("SCANNINGERROR").Within(8000).Do([](QDialog&) {});  // nobody presses a button
        else
            op.ExpectDialog("SCANNINGERROR").Result(ScanningErrorRetry);
        auto record = std::make_unique<SheetRecord>();
        EXPECT_TRUE(scanner.ReadSheetCheckingTMs(nullptr, *record, static_cast<int>(want.Side(0).tmCount),
                                                 sides == 2 ? static_cast<int>(want.Side(1).tmCount) : -1, 1));
        op.Verify();
        ASSERT_EQ(dialogsBefore + 1, op.Count(DialogKind::Dialog)) << "one Scanning Error, then the sheet";
        EXPECT_EQ(ScanningErrorRetry, op.Record().back().result);
        for (int side = 0; side < sides; ++side) {
            SCOPED_TRACE(side);
            ASSERT_EQ(want.Side(side).tmCount, record->Side(side).tmCount);
            for (uint32_t t = 0; t < want.Side(side).tmCount; ++t)
                for (int c = 0; c < 47; ++c)
                    ASSERT_EQ(want.Side(side).rows[t][c], record->Side(side).rows[t][c]) << "TM " << t << " cell " << c;
        }
    }
}

TEST_F(DemoTest, WatcherRetriesWhenTheScannerGoesNotReadyAndReadyAgain) {
    Attach(9);
    Scanner scanner(context);
    ASSERT_TRUE(scanner.Open(nullptr));
    ASSERT_TRUE(scanner.WaitUntilReady(nullptr));
    SheetRecord record{};
    Sim().Deck().FaultNext(SheetFault::DataLost);
    const size_t before = Sim().Deck().Size();
    op.ExpectDialog("SCANNINGERROR").Within(8000).Do([&](QDialog& d) {
        // The operator takes the scanner off line and back on; nobody presses a button.
        Sim().SetOperatorReady(false);
        QTimer::singleShot(400, &d, [&] { Sim().SetOperatorReady(true); });
    });
    EXPECT_TRUE(scanner.ReadSheet(nullptr, record, 1));
    op.Verify();
    ASSERT_EQ(1, op.Count(DialogKind::Dialog));
    EXPECT_EQ(ScanningErrorRetry, op.Record().back().result);
    EXPECT_EQ(0u, record.Side(0).dataLost);
    EXPECT_EQ(before - 2, Sim().Deck().Size());  // the faulted sheet, then the retried read
}

// The demo's delayed steps (the operator readying the scanner again, the fault clearing after the
// faulted sheet was fed) are due after the simulator may be gone: with the configuration
// changed or the program closing. They must then never run (under the sanitizers a step that
// still ran would read the freed simulator).
TEST(DemoSimulatorTimers, ADelayedStepDueAfterTheSimulatorIsGoneNeverRuns) {
    EnsureTestApplication();
    enum class Pending { ReadyAgain, ClearFault };
    for (Pending pending : {Pending::ReadyAgain, Pending::ClearFault}) {
        SCOPED_TRACE(pending == Pending::ReadyAgain ? "ready again" : "clear fault");
        Configuration config;
        config.Record().model = 9;
        auto demo = std::make_unique<DemoSimulator>(config);
        ASSERT_TRUE(demo->Attach());
        if (pending == Pending::ReadyAgain) {
            demo->NotReadyForAWhile(100);
        } else {
            demo->clearsFaults = true;
            demo->clearDelayMs = 1000;
            demo->FaultNextSheet(SheetFault::Jam);
            demo->Scanner()->Deck().Take();  // the faulted sheet is fed
            // The watch sees it (every 200 ms) and schedules the clearing a second later.
            QElapsedTimer seen;
            seen.start();
            while (seen.elapsed() < 500) QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        demo.reset();
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 1200) QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

TEST_F(DemoTest, TheDemoOperatorClearsALostDataFaultAndTheDialogRetriesByItself) {
    Attach(9);
    demo.clearsFaults = true;
    demo.clearDelayMs = 150;
    Scanner scanner(context);
    ASSERT_TRUE(scanner.Open(nullptr));
    ASSERT_TRUE(scanner.WaitUntilReady(nullptr));
    demo.FaultNextSheet(SheetFault::DataLost);
    op.ExpectDialog("SCANNINGERROR").Within(8000).Do([&](QDialog&) {});  // nobody presses a button
    SheetRecord record{};
    EXPECT_TRUE(scanner.ReadSheet(nullptr, record, 1));
    op.Verify();
    ASSERT_EQ(1, op.Count(DialogKind::Dialog));
    EXPECT_EQ(ScanningErrorRetry, op.Record().back().result);
    EXPECT_EQ(0u, record.Side(0).dataLost);
}

namespace {

// The lines of the "Scanning Error" list as shown.
QStringList ListedLines(QDialog& d) {
    QStringList lines;
    auto* list = d.findChild<QListWidget*>("list");
    if (list)
        for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text().trimmed();  // indents as shown
    return lines;
}

}  // namespace

TEST_F(DemoTest, AJamShowsTheBedsJamBitInTheScanningErrorDialog) {
    // The RS-232 Lucen 4 goes off line with its jam; the USB Corvan 15/16 keeps the sheet in its path.
    const struct {
        int model;
        QStringList lines;
    } cases[] = {
        {9, {"Command = 08", "Feed failed because of a jam", "", "Bed = 09", "Jam", "Scanner is not ready", ""}},
        {6, {"Command = 08", "Feed failed because of a jam", "", "Bed = 08", "Jam", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        Attach(c.model);
        demo.SetPaced(false);
        Scanner scanner(context);
        ASSERT_TRUE(scanner.Open(nullptr));
        ASSERT_TRUE(scanner.WaitUntilReady(nullptr));
        demo.FaultNextSheet(SheetFault::Jam);  // as the "Simulator" menu does
        QStringList lines;
        op.ExpectDialog("SCANNINGERROR").Do([&](QDialog& d) {
            lines = ListedLines(d);
            d.findChild<QPushButton*>("abort")->click();
        });
        SheetRecord record{};
        EXPECT_FALSE(scanner.ReadSheet(nullptr, record, 1));
        op.Verify();
        EXPECT_EQ(c.lines, lines.mid(0, c.lines.size())) << lines.join("|").toStdString();
    }
}

TEST_F(DemoTest, AnEmptyHopperAsksForSheetsAndTheDemoOperatorLoadsThem) {
    for (int model : {9, 6}) {
        SCOPED_TRACE(model);
        Attach(model);
        demo.SetPaced(false);
        demo.refillDelayMs = 0;  // nobody loads sheets yet
        Scanner scanner(context);
        ASSERT_TRUE(scanner.Open(nullptr));
        while (Sim().Deck().Take()) {
        }
        // Not ready with an empty hopper: the ready check asks for sheets.
        op.ExpectMessage("Load sheets and ready the scanner.").Icon(MessageIcon::Warning).Answer(Button::Cancel);
        EXPECT_FALSE(scanner.WaitUntilReady(nullptr));
        op.Verify();

        // A read on the empty hopper: the hopper bits listed; the demo operator then loads the
        // hopper and readies the scanner, and the dialog retries by itself.
        demo.refillDelayMs = 300;
        QStringList lines;
        op.ExpectDialog("SCANNINGERROR").Within(10000).Do([&](QDialog& d) { lines = ListedLines(d); });
        SheetRecord record{};
        EXPECT_TRUE(scanner.ReadSheet(nullptr, record, 1));
        op.Verify();
        ASSERT_FALSE(op.Record().empty());
        EXPECT_EQ(ScanningErrorRetry, op.Record().back().result);
        EXPECT_TRUE(lines.contains("Feed failed because the input hopper is empty")) << lines.join("|").toStdString();
        EXPECT_TRUE(lines.contains("Input hopper is empty")) << lines.join("|").toStdString();
        EXPECT_EQ(40u, record.Side(0).tmCount);
        EXPECT_EQ(static_cast<size_t>(DemoSimulator::HopperSheets - 1), Sim().Deck().Size());
    }
}

TEST_F(DemoTest, SheetsComeAtTheScannersPaceUnlessUnpaced) {
    config.Record().models[9].baudRate = 8;  // 115200: the reply's bytes take a third of the default's time
    for (int model : {9, 6}) {
        SCOPED_TRACE(model);
        demo.SetPaced(true);
        Attach(model);
        Scanner scanner(context);
        ASSERT_TRUE(scanner.Open(nullptr));
        ASSERT_TRUE(scanner.WaitUntilReady(nullptr));
        SheetRecord record{};
        auto timeOf = [&](int sheets) {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < sheets; ++i) EXPECT_TRUE(scanner.ReadSheet(nullptr, record, 1));
            return std::chrono::steady_clock::now() - start;
        };
        timeOf(1);  // the first sheet comes at once
        // Three more sheets: at least two whole transport times after the first one was taken in.
        const int transportMs = ModelEntryOf(model).sheetTransportMs;
        EXPECT_GE(timeOf(3), std::chrono::milliseconds(2 * transportMs));
        demo.SetPaced(false);
        EXPECT_LT(timeOf(8), std::chrono::milliseconds(8 * transportMs)) << "unpaced";
        op.Verify();
    }
}

TEST_F(DemoTest, OpenSetsUpTheUSBScannerAsConfigured) {
    config.Record().models[6].sheetThickness = 9;
    Attach(6);
    auto& sim = dynamic_cast<USBSimulator&>(Sim());
    Scanner scanner(context);
    ASSERT_TRUE(scanner.Open(nullptr));
    EXPECT_EQ(std::make_pair(7, 11), sim.ThicknessLimits());
    ASSERT_TRUE(scanner.WaitUntilReady(nullptr));
    SheetRecord record{};
    EXPECT_TRUE(scanner.ReadSheet(nullptr, record, 1));
    EXPECT_EQ(40u, record.Side(0).tmCount);
    op.Verify();
}

TEST_F(DemoTest, SimulatorMenuOnlyInSimulatorMode) {
    EXPECT_TRUE(DemoSimulator(config).Paced()) << "the program's simulated scanner starts paced";
    demo.SetPaced(true);
    Attach(9);
    {
        MainWindow plain(context);
        EXPECT_EQ(nullptr, plain.findChild<QMenu*>("simulator"));
    }
    MainWindow window(context, &demo);
    QMenu* menu = window.findChild<QMenu*>("simulator");
    ASSERT_NE(nullptr, menu);
    // "&Help" stays last on the bar.
    QStringList bar;
    for (QAction* a : window.menuBar()->actions()) bar << a->text();
    EXPECT_EQ((QStringList{"&File", "&Diagnostic", "&Simulator", "&Help"}), bar);
    Q_EMIT menu->aboutToShow();
    QStringList texts;
    for (QAction* a : menu->actions()) texts << a->text();
    EXPECT_EQ((QStringList{"Simulated Corvan Lucen 4 (RS-232) on COM1", "", "&Refill Input Hopper", "",
                           "&Jam Next Sheet", "&Lose Data on Next Sheet", "Scanner &Not Ready for 5 Seconds", "",
                           "Press Le&ft Panel Button", "Press Ri&ght Panel Button", "&Paced Feeds", "",
                           "Operator &Clears Faults", "&Bar Code Reader", "", "Load &Deck", "", "Simulator &Window"}),
              texts);
    while (Sim().Deck().Take()) {
    }
    menu->actions()[2]->trigger();
    EXPECT_EQ(50u, Sim().Deck().Size());
    // The operator clears faults by hand, and the sheets come at a scanner's pace.
    EXPECT_FALSE(menu->actions()[12]->isChecked());
    EXPECT_TRUE(menu->actions()[10]->isChecked());
    EXPECT_TRUE(demo.Paced());
    menu->actions()[12]->trigger();  // ticks
    EXPECT_TRUE(demo.clearsFaults);
    menu->actions()[12]->trigger();  // unticks
    EXPECT_FALSE(demo.clearsFaults);

    // The panel buttons: a press is seen by the next look at the scanner, then released.
    Scanner scanner(context);
    ASSERT_TRUE(scanner.Open(nullptr));
    for (int button : {0, 1}) {
        EXPECT_FALSE(scanner.IsDisplayButtonPressed(button));
        menu->actions()[8 + button]->trigger();
        EXPECT_TRUE(scanner.IsDisplayButtonPressed(button)) << button;
        scanner.IsDisplayButtonPressed(button);
        EXPECT_FALSE(scanner.IsDisplayButtonPressed(button)) << button;
    }
    // Paced feeds: a sheet takes at least the transport's time.
    ASSERT_TRUE(scanner.WaitUntilReady(nullptr));
    auto record = std::make_unique<SheetRecord>();
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(scanner.ReadSheet(nullptr, *record, 1));
    EXPECT_GE(clock.elapsed(), ModelEntryOf(9).sheetTransportMs);
    menu->actions()[10]->trigger();  // unpaced
    EXPECT_FALSE(demo.Paced());
}

// A deck of three sheets whose front TM counts tell the model and cell count the builder was given.
const DeckRegistration testDeck("&Test Deck", [](const DeckSetting& setting) {
    std::vector<SimulatedSheet> deck(3);
    for (SimulatedSheet& sheet : deck) {
        sheet.record.Clear();
        sheet.record.Side(0).tmCount = static_cast<uint32_t>(setting.model * 100 + setting.cellsOnSide[0]);
    }
    return deck;
});

TEST_F(DemoTest, LoadDeckMenuListsTheRegisteredDecksAndRefillKeepsTheChoice) {
    Attach(9);
    MainWindow window(context, &demo);
    QMenu* decks = window.findChild<QMenu*>("loaddeck");
    ASSERT_NE(nullptr, decks);
    QStringList names;
    for (QAction* a : decks->actions()) names << a->text();
    // Every registered deck, in name order: read verification's and this test's at least.
    EXPECT_TRUE(names.contains("&Read Verification Sheets")) << names.join(",").toStdString();
    ASSERT_TRUE(names.contains("&Test Deck"));
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end(), [](QString a, QString b) { return a.remove('&') < b.remove('&'); });
    EXPECT_EQ(sorted, names);

    decks->actions()[names.indexOf("&Test Deck")]->trigger();
    EXPECT_EQ("&Test Deck", demo.LoadedDeck());
    ASSERT_EQ(3u, Sim().Deck().Size());
    const uint32_t expected = static_cast<uint32_t>(9 * 100 + context.configuration->Record().CellsOnSide(0));
    EXPECT_EQ(expected, Sim().Deck().Take()->record.Side(0).tmCount);
    demo.Refill();
    EXPECT_EQ(3u, Sim().Deck().Size());
    Q_EMIT decks->aboutToShow();
    EXPECT_TRUE(decks->actions()[names.indexOf("&Test Deck")]->isChecked());
    EXPECT_FALSE(decks->actions()[names.indexOf("&Read Verification Sheets")]->isChecked());
    EXPECT_FALSE(demo.LoadDeck("no such deck"));
    EXPECT_EQ("&Test Deck", demo.LoadedDeck());
}

// The configured optional reader is fitted to the simulated scanner, of a kind its model reports,
// so the reader procedures can be tried in the demo; no "not found" warning comes.
TEST_F(DemoTest, TheConfiguredReaderIsFitted) {
    struct Case {
        int model;
        int reader;
        int chosenKind;
        int option;
    };
    // A kind the model cannot report falls back to the first it can.
    const Case cases[] = {{9, 1, 1, 2}, {9, 1, 4, 2}, {0, 1, 1, 2}, {3, 1, 1, 1}, {3, 1, 4, 1}, {4, 1, 1, 1},
                          {4, 1, 2, 2}, {4, 2, 1, 3}, {6, 1, 1, 1}, {6, 1, 2, 2}, {7, 1, 4, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.model) + " reader " + std::to_string(c.reader) + " kind " +
                     std::to_string(c.chosenKind));
        if (!DemoSimulator::CanSimulate(c.model)) continue;
        config.Record().models[c.model].optionalReader = c.reader;
        demo.barCodeReaderKind = c.chosenKind;
        Attach(c.model);
        {
            Scanner scanner(context);
            ASSERT_TRUE(scanner.Open(nullptr));
            EXPECT_EQ(scanner.GetReaderOption(), c.option);
        }
        EXPECT_EQ(config.CurrentModelSettings().optionalReader, c.reader) << "still configured";
    }
    op.Verify();
}

namespace {

// A click as the window system delivers it: a window that a modal dialog blocks never sees it.
void ClickThroughWindow(QWidget* widget) {
    QWidget* top = widget->window();
    ASSERT_NE(nullptr, top->windowHandle());
    const QPoint at = widget->mapTo(top, widget->rect().center());
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, at);
}

}  // namespace

// The README's example: during the display test, the "Simulator" window's panel buttons step
// through the lines and stop the run; a window of the main window without the panel's care is
// blocked by the same dialog, so the clicks reach the panel only because it is not.
TEST_F(DemoTest, TheSimulatorWindowWorksWhileAProcedureWindowIsOpen) {
    Attach(ModelCorvanLucen4);
    config.CurrentModelSettings().displayPanel = 1;
    ASSERT_TRUE(demo.Attach());
    MainWindow window(context, &demo);
    window.show();
    QMenu* menu = window.findChild<QMenu*>("simulator");
    ASSERT_NE(nullptr, menu);
    QAction* show = menu->actions().back();
    ASSERT_EQ("Simulator &Window", show->text());
    show->trigger();
    ActionPanel* panel = demo.Panel();
    ASSERT_NE(nullptr, panel);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    QAbstractButton* left = panel->ButtonFor("Press Le&ft Panel Button");
    QAbstractButton* right = panel->ButtonFor("Press Ri&ght Panel Button");
    ASSERT_NE(nullptr, left);
    ASSERT_NE(nullptr, right);
    EXPECT_NE(nullptr, panel->ButtonFor("Load &Deck")) << "the sub-menus pop up from the panel too";
    // Neither a button that opens the window itself nor a sub-menu button with two arrows.
    EXPECT_EQ(QStringList{}, ActionPanelFaults(*panel, *menu, "Simulator &Window"));

    QWidget other(&window, Qt::Tool);
    auto* plain = new QPushButton("plain", &other);
    int plainClicks = 0;
    QObject::connect(plain, &QPushButton::clicked, [&] { ++plainClicks; });
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));

    struct Seen {
        bool running = false;
        int lineAfterLeft = -1;
        bool stoppedByRight = false;
    } seen;
    op.ExpectDialog("DISPLAYTESTSETUP").Do([&](QDialog& d) {
        auto* dialog = qobject_cast<DisplayTestDialog*>(&d);
        ASSERT_NE(nullptr, dialog);
        EXPECT_TRUE(dialog->isModal());
        QTest::mouseClick(dialog->RunButton(), Qt::LeftButton);
        seen.running = dialog->Running();
        ClickThroughWindow(plain);
        ClickThroughWindow(left);
        if (QTest::qWaitFor([&] { return dialog->CurrentLine() != 0; }, 5000))
            seen.lineAfterLeft = dialog->CurrentLine();
        ClickThroughWindow(right);
        seen.stoppedByRight = QTest::qWaitFor([&] { return !dialog->Running(); }, 5000);
        dialog->done(QDialog::Rejected);
    });
    window.RunCommand(Command::DisplayTest);
    EXPECT_TRUE(seen.running);
    EXPECT_EQ(1, seen.lineAfterLeft) << "the left button steps to the next line";
    EXPECT_TRUE(seen.stoppedByRight);
    EXPECT_EQ(0, plainClicks) << "the dialog blocks an ordinary window";
    // With no procedure window open, the ordinary window takes clicks again, and so does the panel.
    ClickThroughWindow(plain);
    EXPECT_EQ(1, plainClicks);
}

namespace {

// The mnemonic letter of a menu text ('\0' for none).
QChar Mnemonic(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] != '&') return text[i + 1].toUpper();
        ++i;
    }
    return QChar();
}

}  // namespace

// Alt and one letter reach one item of each popup; "Load Deck" ticks the deck in the hopper,
// from the start (the sample template's sheets) and after another deck was loaded.
TEST_F(DemoTest, SimulatorMenusHaveOneAcceleratorEachAndTickTheDeckInTheHopper) {
    const QDir root(QDir::temp().filePath("demo-accelerators"));
    QDir().mkpath(root.filePath("Vetra Templates"));
    QFile::remove(root.filePath("Vetra Templates/Desktst.tpl"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VETRA_SAMPLE_TEMPLATES "/Desktst.tpl"),
                            root.filePath("Vetra Templates/Desktst.tpl")));
    demo.rootDirectory = root.path().toStdString() + "/";
    Attach(ModelCorvan15USB);
    MainWindow window(context, &demo);
    QMenu* menu = window.findChild<QMenu*>("simulator");
    ASSERT_NE(nullptr, menu);
    std::set<std::string> tableDecks;
    for (const NamedDeck& deck : DemoDeckTable()) tableDecks.insert(deck.name);
    for (QMenu* popup : {menu, window.findChild<QMenu*>("barcodereader"), window.findChild<QMenu*>("loaddeck")}) {
        ASSERT_NE(nullptr, popup);
        std::map<QChar, QString> taken;
        for (QAction* a : popup->actions()) {
            if (a->isSeparator() || !a->isEnabled()) continue;
            if (popup->objectName() == "loaddeck" && !tableDecks.count(a->text().toStdString())) continue;
            const QChar letter = Mnemonic(a->text());
            EXPECT_FALSE(letter.isNull()) << a->text().toStdString() << " has no accelerator";
            const auto [at, added] = taken.emplace(letter, a->text());
            EXPECT_TRUE(added) << a->text().toStdString() << " and " << at->second.toStdString() << " share "
                               << QString(letter).toStdString();
        }
    }
    QMenu* decks = window.findChild<QMenu*>("loaddeck");
    const auto ticked = [&] {
        Q_EMIT decks->aboutToShow();
        QStringList names;
        for (QAction* a : decks->actions())
            if (a->isChecked()) names << a->text();
        return names;
    };
    EXPECT_EQ(QStringList{DefaultDemoDeckName}, ticked());
    ASSERT_TRUE(demo.LoadDeck("&Thickness Deck"));
    EXPECT_EQ(QStringList{"&Thickness Deck"}, ticked());
}

// The decks made for a procedure fit its first settings: Analyze's rectangle of TMs 1 to 80 scans
// without asking for more timing marks, and Read QA finds the worn cell and plots its row.
TEST_F(DemoTest, DecksFitTheProceduresFirstSettings) {
    Attach(ModelCorvanLucen4);
    MainWindow window(context, &demo);
    context.parent = &window;
    const auto label = [](QWidget& d, int id) {
        auto* l = d.findChild<QLabel*>(QString::number(id));
        return l ? l->text() : QString("?");
    };

    ASSERT_TRUE(demo.LoadDeck("&Analyze Sheets, 84 Rows"));
    op.ExpectDialog("ANALYZESETUP").Do([](QDialog& d) { d.findChild<QPushButton*>("1")->click(); });
    op.ExpectDialog("ANALYZERESULTS").Do([&](QDialog& d) {
        EXPECT_EQ("10 sheets scanned", label(d, 2700));
        // "marks of every level": each level 0..F is tallied on both sides.
        for (int side = 0; side < 2; ++side)
            for (int level = 0; level < 16; ++level)
                EXPECT_NE("0", label(d, AnalyzeControl::ResultTally[side] + level)) << side << " " << level;
        d.reject();
    });
    op.ExpectDialog("ANALYZESETUP").Result(QDialog::Rejected);
    window.RunCommand(Command::Analyze);
    op.Verify();

    ASSERT_TRUE(demo.LoadDeck("Calibration Deck Sheets 2-5, One &Worn Cell"));
    op.ExpectMessage(ReadQASetupText).Caption("Read QA Setup").Answer(Button::Ok);
    op.ExpectMessage("The top read head failed with 1 error.\nDo you want to see the error location?")
        .Caption("Read QA Results")
        .Answer(Button::Yes);
    bool plotted = false;
    op.ExpectDialog("READQAERRORS").Do([](QDialog& d) {
        auto* list = d.findChild<QListWidget*>("2900");
        ASSERT_NE(nullptr, list);
        ASSERT_EQ(1, list->count());
        EXPECT_TRUE(list->item(0)->text().startsWith("19\t12\t")) << list->item(0)->text().toStdString();
        d.findChild<QPushButton*>("2901")->click();  // "&Plot..."
        d.reject();
    });
    op.ExpectDialog("READQAPLOT").Do([&](QDialog& d) {
        plotted = true;
        d.reject();
    });
    op.ExpectMessage(ReadQASetupText).Caption("Read QA Setup").Answer(Button::Cancel);
    window.RunCommand(Command::ReadQA);
    op.Verify();
    EXPECT_TRUE(plotted);
}

// The bar code deck of the fitted reader is read by "Bar Code Reader QA..." at the form position
// it starts with: every sheet is scanned and most labels read as the position prints them.
TEST_F(DemoTest, BarCodeDeckFitsTheQAsFirstFormPosition) {
    config.Record().model = ModelCorvanLucen4;
    config.CurrentModelSettings().optionalReader = 1;  // the scanner reports the BCR-II
    Attach(ModelCorvanLucen4);
    ASSERT_TRUE(demo.LoadDeck("Bar Code Sheets, BCR-II (&2)"));
    // The run ends when the hopper is empty: the operator aborts the "Scanning Error" it brings.
    demo.refillDelayMs = 0;
    context.scanningError = [](QWidget*, OMRScanner*, const SheetRecord&) { return ScanningErrorAbort; };
    const auto text = [](QDialog& d, int id) {
        auto* w = d.findChild<QLabel*>(QString::number(id));
        return w ? w->text() : QString("?");
    };
    QString position, scanned, total;
    op.ExpectDialog("BARCODEREADERQASETUP").Do([&](QDialog& d) {
        position = d.findChild<QComboBox*>("3901")->currentText();
        d.findChild<QPushButton*>("1")->click();
    });
    op.ExpectDialog("BARCODEREADERQAPROGRESS")
        .Do([&](QDialog& d) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !d.isVisible(); }, 60000));
            scanned = text(d, 4021);
            total = text(d, 4022);
        })
        .Within(60000);
    op.ExpectDialog("BARCODEREADERQALABELPOSITIONSUMMARY").Result(QDialog::Rejected);
    op.ExpectDialog("BARCODEREADERQASETUP").Result(QDialog::Rejected);
    RunBarCodeReaderQA(context);
    op.Verify();
    EXPECT_EQ("25", position);
    EXPECT_EQ("20", scanned);
    EXPECT_GT(total.toDouble(), 80.0) << total.toStdString();
}
