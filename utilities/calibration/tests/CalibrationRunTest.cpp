// The calibration procedures against the virtual USB scanner through the real USB driver: what
// the files and the controllers hold afterwards is what the arithmetic gives for the deck read,
// and every failure leaves the files as they were.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <memory>

#include "utilities/calibration/Calibration.h"
#include "testsupport/HexTestFiles.h"
#include "testsupport/ServiceRecordingDriver.h"
#include "winkit/ui/testing/ScriptedOperator.h"
#include "drivers/serial/SerialPort.h"
#include "utilities/calibration/SheetProgress.h"
#include "drivers/usb/USBScannerDriver.h"
#include "simulator/usb/USBSimulator.h"
#include "utilities/core/UtilityContext.h"
#include "utilities/core/UtilityStrings.h"
#include "testsupport/ServiceSettingsStore.h"

using namespace Calibration;

namespace {

// A file that cannot be opened gives an empty vector, so a comparison with expected contents fails
// in the test instead of throwing. Binary mode keeps bytes such as 0Dh 0Ah unchanged on Windows.
std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Stands in for the "Scanning..." window: records what it shows and presses "Stop" once the
// given sheet (counted from 0) is being read.
struct ScriptedProgress {
    // One entry in totals per window opened, and one in updates per call; both go on growing if
    // several windows are opened.
    std::vector<uint32_t> totals, updates;
    int completed = 0;
    // Negative means "Stop" is never pressed.
    int stopDuring = -1;

    // The factory keeps a pointer to this object, so it has to be uninstalled before the object
    // goes away; DeckRun::TearDown does that.
    SheetProgressFactory Factory() {
        return [this](QWidget*, uint32_t total) -> std::unique_ptr<SheetProgress> {
            totals.push_back(total);
            return std::make_unique<Window>(*this);
        };
    }
    // Holds only a reference to the shared record, so what was shown can still be checked after
    // the procedure has destroyed its window.
    struct Window : SheetProgress {
        explicit Window(ScriptedProgress& s) : s(s) {}
        void Update(uint32_t index) override { s.updates.push_back(index); }
        bool Poll() override {
            // Looks at the last update, so "Stop" cannot come before the first Update call. With
            // stopDuring 1 the first Poll after Update(1) returns true, and so do later ones as
            // the index rises.
            return s.stopDuring >= 0 && !s.updates.empty() && int(s.updates.back()) >= s.stopDuring;
        }
        void Complete() override { ++s.completed; }
        ScriptedProgress& s;
    };
};

// Every model other than ModelCorvan21USB gets the Corvan15USB driver.
std::unique_ptr<OMRScanner> MakeDriver(Model model) {
    if (model == ModelCorvan21USB) return std::make_unique<Corvan21USB>();
    return std::make_unique<Corvan15USB>();
}

// Connects a simulated scanner, settings with five known table files, a scripted operator and a
// scripted progress window. A test calls Start, loads the deck, queues the expected messages and
// then runs the procedure; the queue has to be ready first because the messages are answered
// during the run.
class DeckRun : public ::testing::Test {
protected:
    // The nZeb argument overwrites the one in options, so set the board type through the argument.
    // A test may call Start again, but only after it has undone the port overrides and the
    // progress factory itself.
    void Start(Model model = ModelCorvan15USB, bool nZeb = true, USBSimulatorOptions options = {}) {
        RegisterUtilityStrings();
        options.nZeb = nZeb;
        sim = CreateUSBSimulator(model, names, "", options);
        // Ports 2 to 5 lead to the bed, top head, bottom head and printer in the order of names.
        // The failure texts call the bed's port COM3, so port 2 here is COM3 there.
        for (int i = 0; i < 4; ++i) PortTable::SetOverride(FirstPort + i, "virtual:" + names[i]);
        context.parent = &window;
        auto& s = context.settings;
        s.model = model;
        s.port = FirstPort;
        // The plain case without a firmware swap; the FirmwareSwap tests set 2 or 3 instead.
        s.readHeadType = 1;
        // Each file starts with its own recognizable text, so a test can tell an untouched file
        // from a rewritten one and from a mix-up between files.
        s.thicknessSensorConversionTable = dir.Write("thick.c", "old thickness");
        s.topReadHeadGainTable = dir.Write("top.g", "old top gain");
        s.topReadHeadConversionTable = dir.Write("top.c", "old top conversion");
        s.bottomReadHeadGainTable = dir.Write("bottom.g", "old bottom gain");
        s.bottomReadHeadConversionTable = dir.Write("bottom.c", "old bottom conversion");
        // The fixture keeps ownership and hands out a bare pointer, so the driver outlives the
        // procedure. A second call destroys the earlier driver.
        context.createDriver = [this](Model m) {
            driver = MakeDriver(m);
            return driver.get();
        };
        // Records the requested pauses instead of waiting, which keeps the tests fast.
        context.pause = [this](int ms) { pauses.push_back(ms); };
        // A second Start without restoring first would save the scripted factory as previous, and
        // TearDown would then leave a factory pointing to a destroyed fixture.
        previous = SetSheetProgressFactory(progress.Factory());
    }
    // Runs after a failed ASSERT too, so the overrides and the factory, which outlive a single
    // test, do not reach the next one. Restoring again after a test has already done so changes
    // nothing, since previous is passed as a copy.
    void TearDown() override {
        SetSheetProgressFactory(previous);
        for (int i = 0; i < 4; ++i) PortTable::SetOverride(FirstPort + i, "");
    }

    // What the procedure must compute from the four sheets after the gain sheet.
    static ConversionTable Expected(const std::vector<SimulatedSheet>& deck, Head head) {
        // Uses the same arithmetic as the procedure, so these tests prove that the right sheets,
        // side and head are used; the arithmetic itself is checked against worked rows in the math
        // tests.
        const int side = SideOf(head);
        return BuildConversionTable(AverageRecords({&deck[1].record.Side(side), &deck[2].record.Side(side),
                                                    &deck[3].record.Side(side), &deck[4].record.Side(side)}),
                                    head);
    }
    // Registers 0 to 47, the 48 bytes of a gain table.
    std::vector<uint8_t> Gain(int controller) const {
        std::vector<uint8_t> g;
        for (uint8_t i = 0; i < 48; ++i) g.push_back(sim->Register(controller, i));
        return g;
    }
    // Covers the four read head files only; tests that concern the thickness table compare that
    // file themselves.
    bool FilesUntouched() const {
        const auto& s = context.settings;
        return FileBytes(s.topReadHeadGainTable) == Text("old top gain") &&
               FileBytes(s.topReadHeadConversionTable) == Text("old top conversion") &&
               FileBytes(s.bottomReadHeadGainTable) == Text("old bottom gain") &&
               FileBytes(s.bottomReadHeadConversionTable) == Text("old bottom conversion");
    }
    static std::vector<uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }

    static constexpr int FirstPort = 2;
    // The position is the controller's number as well as its offset from FirstPort, so the order
    // matters.
    const std::string names[4] = {"cal-sim-bed", "cal-sim-top", "cal-sim-bottom", "cal-sim-printer"};
    QWidget window;
    Scratch dir;
    // Declared before the driver, so at the end of the test the driver is destroyed first, while
    // the simulator still exists.
    std::unique_ptr<USBSimulator> sim;
    std::unique_ptr<OMRScanner> driver;
    UtilityContext context;
    ScriptedOperator op;
    ScriptedProgress progress;
    SheetProgressFactory previous;
    std::vector<int> pauses;
};

// nZeb chooses the interface board: true for the NZeb board, false for the earlier one.
struct HeadCase {
    const char* name;
    Model model;
    bool nZeb;
    Head head;
};
// GoogleTest finds this by argument-dependent lookup and prints the name instead of the bytes of
// the struct.
void PrintTo(const HeadCase& c, std::ostream* os) { *os << c.name; }

class HeadCalibration : public DeckRun, public ::testing::WithParamInterface<HeadCase> {};

// Follows one full run from the prompt to the result: the table must arrive in both the file and
// the controller's memory, and the deck must be used up.
TEST_P(HeadCalibration, FilesAndHeadMemoryHoldTheDecksTables) {
    const HeadCase& c = GetParam();
    Start(c.model, c.nZeb);
    const bool top = c.head == Head::Top;
    const auto deck = CalibrationDeck(top, 5);
    sim->Deck().Set(deck);
    const char* title = top ? "Calibrate Top Read Head" : "Calibrate Bottom Read Head";
    op.ExpectMessage(top ? "Place the calibration deck face up in the input hopper."
                         : "Place the calibration deck face down in the input hopper.")
        .Caption(title)
        .Buttons(MessageButtons::OkCancel)
        .Answer(Button::Ok);
    op.ExpectMessage("Calibration complete.").Caption(title).Icon(MessageIcon::Information);
    // The second argument selects the head, 0 for top and 1 for bottom.
    ASSERT_TRUE(CalibrateReadHead(context, top ? 0 : 1, false)) << op.Describe().toStdString();

    const ConversionTable expected = Expected(deck, c.head);
    const auto& s = context.settings;
    const int controller = ControllerOf(c.head);
    EXPECT_EQ(FileBytes(top ? s.topReadHeadConversionTable : s.bottomReadHeadConversionTable),
              std::vector<uint8_t>(expected.begin(), expected.end()));
    // The gain values are not computed here: the file only has to match what the head's registers
    // hold after the run.
    EXPECT_EQ(FileBytes(top ? s.topReadHeadGainTable : s.bottomReadHeadGainTable), Gain(controller));
    EXPECT_EQ(sim->Memory(controller, 0xE000, expected.size()), std::vector<uint8_t>(expected.begin(), expected.end()));
    // The other head's files stay as they were.
    EXPECT_EQ(FileBytes(top ? s.bottomReadHeadGainTable : s.topReadHeadGainTable),
              Text(top ? "old bottom gain" : "old top gain"));
    EXPECT_EQ(sim->Deck().Size(), 0u);
    EXPECT_EQ(progress.totals, std::vector<uint32_t>{5});
    // Index 0 is absent because opening the window already stands for the first sheet; only the
    // four sheets after it are announced.
    EXPECT_EQ(progress.updates, (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(progress.completed, 1);
}

// Both heads on both boards, so each way of talking to a head is run once for the top and once for
// the bottom.
INSTANTIATE_TEST_SUITE_P(Heads, HeadCalibration,
                         ::testing::Values(HeadCase{"TopNZeb", ModelCorvan15USB, true, Head::Top},
                                           HeadCase{"BottomNZeb", ModelCorvan15USB, true, Head::Bottom},
                                           HeadCase{"TopEarlier21", ModelCorvan21USB, false, Head::Top},
                                           HeadCase{"BottomEarlier21", ModelCorvan21USB, false, Head::Bottom}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeckRun, ThicknessFromABaselineOfEightAndAFourMilSheet) {
    Start();
    // The factor between the readings is worked from this sheet: it reads 24 over a baseline of 8,
    // and 16 counts over 4 mils make 4 counts per mil.
    sim->Deck().Set(CalibrationDeck(true, 1));  // 4 mils
    op.ExpectMessage("Place a 4-mil sheet in the input hopper.")
        .Caption("Calibrate Thickness Sensor")
        .Buttons(MessageButtons::OkCancel)
        .Answer(Button::Ok);
    op.ExpectMessage("Calibration complete.").Caption("Calibrate Thickness Sensor");
    ASSERT_TRUE(CalibrateThicknessSensor(context, 0, false)) << op.Describe().toStdString();
    // Registers 8 and 24: the worked table, byte for byte.
    std::vector<uint8_t> expected;
    // One hexadecimal digit per raw reading from 0 to 63. Reading 24 falls in the run of fours, at
    // positions 22 to 25, which is the 4 mils of the sheet.
    const std::string levels = "0000000000111122223333444455556666777788889999AAAABBBBCCCCDDDDEF";
    for (char l : levels) expected.push_back(static_cast<uint8_t>(std::stoi(std::string(1, l), nullptr, 16)));
    // The two bytes after the 64 readings are the baseline minus and plus the counts per mil: 8 -
    // 4 = 4 and 8 + 4 = 12.
    expected.push_back(4);
    expected.push_back(12);
    EXPECT_EQ(FileBytes(context.settings.thicknessSensorConversionTable), expected);
    EXPECT_EQ(sim->Memory(0, 0xE000, 66), expected);
    EXPECT_EQ(sim->ThicknessLimits(), (std::pair{0, 255}));
    EXPECT_EQ(progress.totals, std::vector<uint32_t>{1});
}

// The table follows the sensor: 5 counts per mil put the 4-mil reading (28 over a baseline of 8)
// at 4 mils; over a baseline of 20 the same sensor leaves entry 62 at 8 mils: "Range error.", and
// the file stays as it was.
TEST_F(DeckRun, ThicknessFollowsTheSensorsCountsPerMil) {
    // At 5 counts per mil the sheet reads 20 above the baseline: 28 in the first round and 40 in
    // the second. The pair 20 and 40 is also among the range errors of the math tests.
    for (const uint8_t baseline : {8, 20}) {
        USBSimulatorOptions options;
        options.thicknessBaseline = baseline;
        options.thicknessCountsPerMil = 5;
        Start(ModelCorvan21USB, false, options);
        sim->Deck().Set(CalibrationDeck(true, 1));
        // The prompt, accepted whatever its text; other tests check the wording.
        op.ExpectMessage().Answer(Button::Ok);
        const std::string& path = context.settings.thicknessSensorConversionTable;
        if (baseline == 8) {
            op.ExpectMessage("Calibration complete.");
            // With true as the last argument the prompt and the completion message are still
            // expected, unlike the completion message of the table downloads.
            ASSERT_TRUE(CalibrateThicknessSensor(context, 0, true)) << op.Describe().toStdString();
            const ThicknessTable expected = BuildThicknessTable(8, 28);
            EXPECT_EQ(expected[28], 4);
            EXPECT_EQ(FileBytes(path), std::vector<uint8_t>(expected.begin(), expected.end()));
            EXPECT_EQ(sim->Memory(0, 0xE000, 66), std::vector<uint8_t>(expected.begin(), expected.end()));
        } else {
            op.ExpectMessage("Range error.").Caption("Calibrate Thickness Sensor").Icon(MessageIcon::Error);
            EXPECT_FALSE(CalibrateThicknessSensor(context, 0, true));
            EXPECT_EQ(FileBytes(path), Text("old thickness"));
        }
        // Undoes Start by hand, so that the next round can create a simulator under the same names
        // and save the real factory again.
        sim.reset();
        for (int i = 0; i < 4; ++i) PortTable::SetOverride(FirstPort + i, "");
        SetSheetProgressFactory(previous);
    }
}

// Each failure ends the procedure with its message; no table file changes.
struct FailureCase {
    // One way to make a run fail. arrange may change the simulator, the sheets or the scripted
    // window; sheetsLeft shows how far the procedure got through its five sheets.
    const char* name;
    Head head;
    std::function<void(USBSimulator&, std::vector<SimulatedSheet>&, ScriptedProgress&)> arrange;
    std::string message;
    size_t sheetsLeft;
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class DeckFailure : public DeckRun, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DeckFailure, GivesItsMessageAndLeavesTheFiles) {
    const FailureCase& c = GetParam();
    Start();
    auto deck = CalibrationDeck(c.head == Head::Top, 5);
    // Must come before the deck is loaded, because arrange changes the local sheets that Set then
    // hands to the simulator.
    c.arrange(*sim, deck, progress);
    sim->Deck().Set(deck);
    // Taken before the run, so that the comparison at the end proves no part of the 3008-byte
    // conversion table reached the head.
    const std::vector<uint8_t> memoryBefore = sim->Memory(ControllerOf(c.head), 0xE000, 3008);
    op.ExpectMessage().Answer(Button::Ok);
    op.ExpectMessage(QString::fromStdString(c.message))
        .Caption(c.head == Head::Top ? "Calibrate Top Read Head" : "Calibrate Bottom Read Head")
        .Icon(MessageIcon::Error);
    EXPECT_FALSE(CalibrateReadHead(context, c.head == Head::Top ? 0 : 1, true));
    EXPECT_TRUE(FilesUntouched());
    // The remaining sheets show that feeding ended at the faulty sheet and did not run on to the
    // end of the deck.
    EXPECT_EQ(sim->Deck().Size(), c.sheetsLeft);
    EXPECT_EQ(sim->Memory(ControllerOf(c.head), 0xE000, 3008), memoryBefore);
}

// sheetsLeft is 5 less the sheets fed, the failing one included. Stopping at index 1 has used two
// sheets and leaves 3; a fault in d[3] has used four and leaves 1. Format faults are therefore
// found sheet by sheet, before the next one is fed.
INSTANTIATE_TEST_SUITE_P(
    Deck, DeckFailure,
    ::testing::Values(
        FailureCase{"StopDuringTheSecondSheet", Head::Top,
                    [](USBSimulator&, std::vector<SimulatedSheet>&, ScriptedProgress& p) { p.stopDuring = 1; },
                    "Calibration aborted.", 3},
        FailureCase{"DataLostOnTheBottomHead", Head::Bottom,
                    [](USBSimulator& s, std::vector<SimulatedSheet>& d, ScriptedProgress&) {
                        // Names the head that reports the loss; the fault itself is tied to the
                        // third sheet, so 2 remain.
                        s.SetDataLostHead(USBSimulator::BottomHead);
                        d[2].fault = SheetFault::DataLost;
                    },
                    "Error reading sheet.", 2},
        FailureCase{"ShortGainReply", Head::Top,
                    [](USBSimulator& s, std::vector<SimulatedSheet>&, ScriptedProgress&) {
                        // The reply is cut at 30, short of the 48 gain bytes. Only the gain sheet
                        // has been fed by then, which leaves 4.
                        s.CutNextReply(USBSimulator::TopHead, 30);
                    },
                    "Error communicating with the scanner.  Make sure that the firmware has been properly "
                    "downloaded to the scanner.",
                    4},
        FailureCase{"TwentySixTMs", Head::Top,
                    [](USBSimulator&, std::vector<SimulatedSheet>& d, ScriptedProgress&) {
                        // Changes only the front, the side this top head case reads.
                        d[3].record.Side(SheetRecord::Front).tmCount = 26;
                    },
                    "Sheet format error.\nExpected 27 TMs, found 26 TMs.", 1},
        FailureCase{"BottomWhiteCellTen", Head::Bottom,
                    [](USBSimulator&, std::vector<SimulatedSheet>& d, ScriptedProgress&) {
                        // Row and cell count from 0 here and from 1 in the message: rows[5][9] is
                        // TM 6 cell 10. The value 33 is the first one too high for white, as 32
                        // still passes.
                        d[1].record.Side(SheetRecord::Back).rows[5][9] = 33;
                    },
                    "Sheet format error.\nExpected white at TM 6 cell 10.", 3}),
    [](const auto& info) { return std::string(info.param.name); });

// The gain path is first needed when the files are written, so all five sheets are gone by then.
// The conversion file must keep its old contents: the pair is replaced together or not at all.
TEST_F(DeckRun, AnEmptyGainPathIsFoundAfterTheDeckWasRead) {
    Start();
    sim->Deck().Set(CalibrationDeck(true, 5));
    context.settings.topReadHeadGainTable = "";
    op.ExpectMessage().Answer(Button::Ok);
    op.ExpectMessage("Unable to create file ''.").Icon(MessageIcon::Error);
    EXPECT_FALSE(CalibrateReadHead(context, 0, true));
    EXPECT_EQ(sim->Deck().Size(), 0u);
    EXPECT_EQ(FileBytes(context.settings.topReadHeadConversionTable), Text("old top conversion"));
}

// A silent controller on either interface board: the link failure's message, and under it the
// controller (the lines from COM3 on) with what it left unanswered. The earlier board has no
// acknowledgement: there the bed's end of operation runs out, or a head's gain reply never comes.
TEST_F(DeckRun, ASilentControllerIsNamedUnderTheMessageOnEitherBoard) {
    // silent is the controller that stops answering and head the procedure to run. The two differ
    // in numbering: head is the argument of CalibrateReadHead, silent a controller of the
    // simulator.
    struct Case {
        const char* name;
        bool nZeb;
        int silent;
        int head;  // -1: the thickness sensor
        std::string detail;
    };
    const Case cases[] = {
        {"NZebBedThickness", true, USBSimulator::Bed, -1,
         "The bed controller (COM3) does not answer: command 11h not acknowledged within 200 ms."},
        {"EarlierBedThickness", false, USBSimulator::Bed, -1,
         "The bed controller (COM3) does not answer: command 11h not ended within 100 ms."},
        {"NZebTopHead", true, USBSimulator::TopHead, 0,
         "The top read head controller (COM4) does not answer: command 2Ah not acknowledged within 200 ms."},
        {"EarlierTopHead", false, USBSimulator::TopHead, 0, "The top read head controller (COM4) does not answer."},
        {"EarlierBottomHead", false, USBSimulator::BottomHead, 1,
         "The bottom read head controller (COM5) does not answer."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(ModelCorvan21USB, c.nZeb);
        // The bottom head needs the deck turned over; the top head and the thickness sensor take
        // it face up.
        sim->Deck().Set(CalibrationDeck(c.head != 1, 5));
        // Set after Start and before the procedure, so the controller is silent from the moment
        // the link is opened.
        sim->SetSilent(c.silent, true);
        // With a silent bed the thickness procedure fails before it asks for a sheet, so only the
        // head cases have a prompt to answer.
        if (c.silent != USBSimulator::Bed) op.ExpectMessage().Answer(Button::Ok);  // the prompt
        op.ExpectMessage(
              "Error communicating with the scanner.  Make sure that the firmware has been properly "
              "downloaded to the scanner.")
            .Detail(QString::fromStdString(c.detail))
            .Icon(MessageIcon::Error);
        EXPECT_FALSE(c.head < 0 ? CalibrateThicknessSensor(context, 0, true)
                                : CalibrateReadHead(context, c.head, true));
        op.Verify();
        EXPECT_TRUE(FilesUntouched());
        EXPECT_EQ(FileBytes(context.settings.thicknessSensorConversionTable), Text("old thickness"));
        // The driver goes first, while the simulator it is connected to still exists; then the
        // overrides and the factory are restored for the next Start.
        driver.reset();
        sim.reset();
        for (int i = 0; i < 4; ++i) PortTable::SetOverride(FirstPort + i, "");
        SetSheetProgressFactory(previous);
    }
}

// ".200 Offset" and ".200 SPC" heads read the deck with their calibration firmware; the normal
// firmware runs again afterwards, after success and after an abort, and the table reaches it.
struct SwapCase {
    // readHeadType 2 or 3 makes the procedure swap firmware; stop presses "Stop" at the second
    // sheet instead of letting the run finish.
    const char* name;
    Model model;
    bool nZeb;
    int readHeadType;
    bool stop;
};
void PrintTo(const SwapCase& c, std::ostream* os) { *os << c.name; }
class FirmwareSwap : public DeckRun, public ::testing::WithParamInterface<SwapCase> {};

// The order under test is calibration firmware in, deck read, normal firmware back, table sent. A
// table sent before the second download would not be in the hands of the firmware that stays.
TEST_P(FirmwareSwap, TheNormalFirmwareRunsAgain) {
    const SwapCase& c = GetParam();
    Start(c.model, c.nZeb);
    context.settings.readHeadType = c.readHeadType;
    // The settings name ".hex" files in both cases. For the NZeb board the procedure looks for the
    // same name with ".NZEB_HEX", so "topcal.hex" becomes "topcal.NZEB_HEX".
    const std::string ext = c.nZeb ? ".NZEB_HEX" : ".hex";
    // The two images differ in length and contents, so that the sum checked below identifies the
    // one loaded last.
    dir.Write("topcal" + ext, HexImageText(0x0400, 200, 77));
    dir.Write("top" + ext, HexImageText(0x0400, 300, 11));
    context.settings.topReadHeadCalibrationSoftware = dir.File("topcal.hex");
    context.settings.topReadHeadSoftware = dir.File("top.hex");
    if (c.stop) progress.stopDuring = 1;
    const auto deck = CalibrationDeck(true, 5);
    sim->Deck().Set(deck);
    op.ExpectMessage().Answer(Button::Ok);
    op.ExpectMessage(c.stop ? "Calibration aborted." : "Calibration complete.");
    EXPECT_EQ(CalibrateReadHead(context, 0, true), !c.stop) << op.Describe().toStdString();

    const USBBootLoaderSession session = sim->BootLoaderSession(USBSimulator::TopHead);
    EXPECT_FALSE(sim->InBootLoader(USBSimulator::TopHead));
    EXPECT_TRUE(session.running);
    // The session seen here is the latest one, so its sum has to be that of the 300-byte image.
    EXPECT_EQ(session.imageSum, USBImageSum({{0x0400, ImageBytes(300, 11)}})) << "the normal firmware";
    EXPECT_EQ(session.strayBytes, 0u);
    // Two sessions: calibration firmware, then the normal one.
    size_t images = 0;
    // Counts only memory writes made in the boot loader. The conversion table also goes to memory,
    // but through the running firmware, and so is not counted.
    for (const USBWriteRecord& w : sim->Writes(USBSimulator::TopHead))
        if (w.bootLoader && w.toMemory) ++images;
    // Also two after "Stop": an abort must not leave the calibration firmware in the head.
    EXPECT_EQ(images, 2u);
    if (!c.stop) {
        const ConversionTable expected = Expected(deck, Head::Top);
        // Taken by the running firmware, not sent bare after the download.
        EXPECT_EQ(sim->Memory(1, 0xE000, expected.size()), std::vector<uint8_t>(expected.begin(), expected.end()));
        if (c.nZeb) {  // the earlier board's stream ends only with the next break
            // The last recorded write has to be the table, at E000h and outside the boot loader,
            // which proves that it followed the second download.
            const auto writes = sim->Writes(USBSimulator::TopHead);
            EXPECT_EQ(writes.back().start, 0xE000);
            EXPECT_FALSE(writes.back().bootLoader);
        }
    }
}

// One swapping head type per board, each once to the end and once stopped.
INSTANTIATE_TEST_SUITE_P(Heads, FirmwareSwap,
                         ::testing::Values(SwapCase{"OffsetNZeb", ModelCorvan15USB, true, 2, false},
                                           SwapCase{"SpcEarlier21", ModelCorvan21USB, false, 3, false},
                                           SwapCase{"OffsetNZebStopped", ModelCorvan15USB, true, 2, true},
                                           SwapCase{"SpcEarlier21Stopped", ModelCorvan21USB, false, 3, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The file is looked for after the prompt but before anything is sent: the head never enters its
// boot loader and all five sheets stay in the hopper. "top.hex" is not written either, yet the
// message names the calibration file, so that one is opened first.
TEST_F(DeckRun, AMissingNZebCalibrationFileSendsNothing) {
    Start();
    context.settings.readHeadType = 2;
    dir.Write("topcal.hex", HexImageText(0x0400, 200, 77));  // only the earlier board's file
    context.settings.topReadHeadCalibrationSoftware = dir.File("topcal.hex");
    context.settings.topReadHeadSoftware = dir.File("top.hex");
    sim->Deck().Set(CalibrationDeck(true, 5));
    op.ExpectMessage().Answer(Button::Ok);
    op.ExpectMessage("Unable to open file '" + QString::fromStdString(dir.File("topcal.NZEB_HEX")) + "'.");
    EXPECT_FALSE(CalibrateReadHead(context, 0, true));
    EXPECT_FALSE(sim->BootLoaderSession(USBSimulator::TopHead).entered);
    EXPECT_EQ(sim->Deck().Size(), 5u);
}

// Cancel at the prompt: no sheet, no file, the transport flushed at open and at close.
TEST(CalibrationPrompt, CancelTouchesNothingButTheFlushes) {
    // Uses a recording driver in place of the simulator, because the point is the exact list of
    // calls made on the driver.
    RegisterUtilityStrings();
    for (int argument : {0, 1}) {
        ServiceRecordingDriver driver;
        UtilityContext context;
        context.settings.port = 2;
        // Hands out the address of a local object, which is therefore not to be deleted by whoever
        // receives it.
        context.createDriver = [&](Model) { return &driver; };
        ScriptedOperator op;
        op.ExpectMessage().Answer(Button::Cancel);
        EXPECT_FALSE(CalibrateReadHead(context, argument, false));
        // The whole log is compared, so a single further command to the scanner would fail the
        // test.
        EXPECT_EQ(driver.log, (std::vector<std::string>{"OpenUSB 2", "Flush -1", "Flush -1", "Close"}));
        // The prompt is the only message: "Cancel" ends the procedure without a report.
        EXPECT_EQ(op.Count(DialogKind::Message), 1);
    }
    // The same for the thickness sensor, whose prompt asks for one sheet instead of a deck.
    ServiceRecordingDriver driver;
    UtilityContext context;
    context.settings.port = 2;
    context.createDriver = [&](Model) { return &driver; };
    ScriptedOperator op;
    op.ExpectMessage("Place a 4-mil sheet in the input hopper.").Answer(Button::Cancel);
    EXPECT_FALSE(CalibrateThicknessSensor(context, 0, false));
    EXPECT_EQ(driver.log, (std::vector<std::string>{"OpenUSB 2", "Flush -1", "Flush -1", "Close"}));
}

}  // namespace

namespace {

// Without a test's factory the procedures get the "Scanning..." window both programs share.
TEST(SheetProgressWindow, TheSharedScanningWindow) {
    // Relies on no factory being installed, so it also fails if an earlier test did not put the
    // previous one back.
    auto progress = OpenSheetProgress(nullptr, 5);
    QDialog* dialog = nullptr;
    // The interface gives no access to the window itself, so the test finds it among the
    // application's top-level widgets by object name. Requiring it to be visible passes over
    // hidden ones of the same name.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "SCANNINGPROGRESS" && w->isVisible()) dialog = qobject_cast<QDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Scanning...");
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    // Reads the labels anew at each call, so the same lambda serves before and after an update.
    auto texts = [&] {
        QStringList all;
        for (auto* label : dialog->findChildren<QLabel*>()) all << label->text();
        return all;
    };
    // Already there without any Update call, since opening the window shows index 0.
    EXPECT_TRUE(texts().contains("Scanning sheet 1 of 5...")) << texts().join('|').toStdString();
    // The index counts from 0 and the text from 1, so 2 is shown as sheet 3.
    progress->Update(2);
    EXPECT_TRUE(texts().contains("Scanning sheet 3 of 5...")) << texts().join('|').toStdString();
    EXPECT_FALSE(progress->Poll());
    progress->Complete();
    // Hidden but not yet destroyed: progress is still in scope, so the dialog pointer can still be
    // used.
    EXPECT_FALSE(dialog->isVisible());
}

}  // namespace
