// "/DownloadSoftware" in this process against the virtual USB scanner, through the real USB
// driver core: what each controller holds afterwards is what its file says.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "testsupport/HexTestFiles.h"
#include "winkit/ui/testing/ScriptedOperator.h"
#include "drivers/serial/SerialPort.h"
#include "drivers/usb/USBScannerDriver.h"
#include "simulator/usb/USBSimulator.h"
#include "utilities/app/UtilitiesStartup.h"
#include "testsupport/ServiceSettingsStore.h"
#include "testsupport/ProgramSandbox.h"

namespace {

// Model 10USB has no driver module; its program paths are reached with this one.
class TestCorvan10USB : public USBScannerDriver {
public:
    // The initializer hands the base class the model code, so the object identifies itself as the
    // Ten although the shared USB base does the work.
    TestCorvan10USB() : USBScannerDriver({ModelCorvan10, 500}) {}
    int GetBedStatus10(uint8_t* status10) override { return BedStatus(status10); }

protected:
    int ModelBedStatus(uint8_t* status10) override { return BedStatus(status10); }
};

// The default branch serves both the "15USB" and the "16USB" rows, since they share
// ModelCorvan15USB. The caller owns the driver.
std::unique_ptr<OMRScanner> MakeDriver(Model model) {
    switch (model) {
    case ModelCorvan10: return std::make_unique<TestCorvan10USB>();
    case ModelCorvan21USB: return std::make_unique<Corvan21USB>();
    default: return std::make_unique<Corvan15USB>();
    }
}

// The model text goes into the settings and selects what the program asks for, while code selects
// the simulated scanner. The two must describe the same model, or program and simulator would
// disagree.
struct Board {
    const char* name;
    const char* model;
    Model code;
    bool nZeb;
    // Index in the order bed, top, bottom, printer, so 1 is the top head. With -1 the test leaves
    // the boot-loader state alone.
    int inBootLoader;  // controller powered up without firmware, or -1
};

void PrintTo(const Board& b, std::ostream* os) { *os << b.name; }

// The program in a sandbox of its own, its four ports free for a simulator of the test's own.
class DownloadPorts : public ::testing::Test {
protected:
    void SetUp() override {
        sandbox.Enter();
        ::unsetenv("CORVAN_SIMULATOR");
    }
    void TearDown() override {
        for (int i = 0; i < 4; ++i) PortTable::SetOverride(FirstPort + i, "");
    }

    static constexpr int FirstPort = 2;  // "COM3"
    Scratch dir;
    ProgramSandbox sandbox{dir.Path()};
};

class SimulatedDownload : public DownloadPorts, public ::testing::WithParamInterface<Board> {};

// Runs the whole program once with the download option, then compares the simulator's memory,
// boot-loader session and write log with the images generated here.
TEST_P(SimulatedDownload, EveryControllerHoldsItsImageAndRunsIt) {
    const Board& b = GetParam();
    const std::string names[4] = {"util-sim-bed", "util-sim-top", "util-sim-bottom", "util-sim-printer"};
    USBSimulatorOptions options;
    options.nZeb = b.nZeb;
    auto sim = CreateUSBSimulator(b.code, names, "", options);
    // The same names were given to the simulator above; this match is what joins each port to its
    // controller.
    for (int i = 0; i < 4; ++i) PortTable::SetOverride(FirstPort + i, "virtual:" + names[i]);
    if (b.inBootLoader >= 0) sim->SetBootLoader(b.inBootLoader, true);

    // Images of different sizes and places; the top head's starts at 0000h.
    const uint16_t starts[4] = {0x0100, 0x0000, 0x0800, 0x0040};
    // Together with the starts these give distinct ranges; the bed's 600 bytes from 0100h, for
    // example, end at 0357h.
    const size_t sizes[4] = {600, 300, 64, 200};
    const char* files[4] = {"bed", "top", "bottom", "printer"};
    StoreContents store = StoreContents::Valid();
    store.keys[""]["Model"] = StoreContents::Text(b.model);
    store.keys[""]["SubModel"] = StoreContents::Text("40");
    for (int i = 0; i < 4; ++i) {
        const std::string ext = b.nZeb ? ".NZEB_HEX" : ".hex";
        // The seeds are 1, 41, 81 and 121, so an image sent to the wrong controller differs in
        // content as well as in size. The checks below rebuild the expected bytes from the same
        // seeds.
        dir.Write(std::string(files[i]) + ext, HexImageText(starts[i], sizes[i], static_cast<uint8_t>(i * 40 + 1)));
        // The configured names keep ".hex"; the N-ZEB board takes the ".NZEB_HEX" files beside them.
        const char* keys[4] = {"Bed", "TopReadHead", "BottomReadHead", "Printer"};
        // For an N-ZEB board no file of this name is written, so the download can succeed only if
        // the program switches the extension itself.
        store.keys["Files\\Software"][keys[i]] = StoreContents::Text(dir.File(std::string(files[i]) + ".hex"));
    }
    store.Use(dir);

    // The seam hands out a raw pointer, so ownership stays here until the test ends. Being
    // declared after the simulator, the driver is also destroyed before it.
    std::unique_ptr<OMRScanner> driver;
    UtilitiesSeams seams;
    seams.createDriver = [&](Model m) {
        driver = MakeDriver(m);
        return driver.get();
    };
    std::vector<int> pauses;
    // Recording the wait instead of sleeping keeps the test fast and lets it check that there was
    // exactly one pause, of 10000 ms.
    seams.pause = [&](int ms) { pauses.push_back(ms); };
    ScriptedOperator op;
    // Writable arrays are needed because argv holds char*, not const char*. The closing null is
    // not part of the count of 2.
    char program[] = "CorvanUtilities", option[] = "/DownloadSoftware";
    char* argv[] = {program, option, nullptr};
    EXPECT_EQ(RunCorvanUtilities(2, argv, seams), 0) << op.Describe().toStdString();
    EXPECT_EQ(pauses, std::vector<int>{10000});
    EXPECT_EQ(op.Count(DialogKind::Message), 0) << op.Describe().toStdString();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(sim->Memory(i, starts[i], sizes[i]), ImageBytes(sizes[i], static_cast<uint8_t>(i * 40 + 1)))
            << "controller " << i;
        EXPECT_FALSE(sim->InBootLoader(i)) << "controller " << i << " runs its new firmware";
        const USBBootLoaderSession session = sim->BootLoaderSession(i);
        const std::vector<uint8_t> image = ImageBytes(sizes[i], static_cast<uint8_t>(i * 40 + 1));
        EXPECT_TRUE(session.entered) << i;
        // Equality rules out padding and repeated blocks as well as missing bytes.
        EXPECT_EQ(session.bytesWritten, sizes[i]) << i;
        EXPECT_EQ(session.strayBytes, 0u) << "bytes reached controller " << i << "'s boot loader as commands";
        EXPECT_TRUE(session.running) << i;
        // The entry address is the same for all four, whatever the image's start: the top head's
        // image begins at 0000h but is still entered at 0100h.
        EXPECT_EQ(session.entry, 0x0100) << i;
        EXPECT_EQ(session.imageSum, USBImageSum({{starts[i], image}})) << i;
        // Contiguous records go out as one stream after one set-address and write command.
        const std::vector<USBWriteRecord> writes = sim->Writes(i);
        // Must be an ASSERT: calling back() on an empty vector below would be undefined.
        ASSERT_FALSE(writes.empty()) << i;
        EXPECT_TRUE(writes.back().bootLoader && writes.back().toMemory) << i;
        EXPECT_EQ(writes.back().start, starts[i]) << i;
        EXPECT_EQ(writes.back().bytes, image) << i;
    }
}

// Covers both file extensions and, on N-ZEB boards, a top head and a bed that begin in the boot
// loader instead of running firmware.
INSTANTIATE_TEST_SUITE_P(Boards, SimulatedDownload,
                         ::testing::Values(Board{"NZeb15", "15USB", ModelCorvan15USB, true, -1},
                                           Board{"Earlier21", "21USB", ModelCorvan21USB, false, -1},
                                           Board{"NZebTopInBootLoader", "16USB", ModelCorvan15USB, true, 1},
                                           Board{"NZebTenBedInBootLoader", "10USB", ModelCorvan10, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A read head that never answers takes no firmware (on the N-ZEB board its probe fails and its
// image goes out in boot-loader framing; on the earlier board nothing ever waits for it): the
// download must not end as done. Its status command after the bed's check finds it; a silent
// head that was sent no file is left alone.
struct SilentHeadCase {
    const char* name;
    Board board;
    int silent;      // USBSimulator::TopHead or BottomHead
    bool fileForIt;  // the silent head's path is set
    int exitCode;
    const char* error;   // the link's error text in the caption, when the download fails
    const char* detail;  // the line under the message naming the head
};

class SilentHeadDownload : public DownloadPorts {};

TEST_F(SilentHeadDownload, AHeadThatTookNoFirmwareFailsTheDownloadAfterTheBedsCheck) {
    const Board nZeb{"NZeb15", "15USB", ModelCorvan15USB, true, -1};
    const Board earlier{"Earlier21", "21USB", ModelCorvan21USB, false, -1};
    const SilentHeadCase cases[] = {
        {"NZebTop", nZeb, USBSimulator::TopHead, true, 1, "Wait for ACK Timeout Error on virtual:util-sim-top",
         "The top read head controller (COM4) does not answer after its download: command 20h not acknowledged "
         "within 200 ms."},
        {"EarlierBottom", earlier, USBSimulator::BottomHead, true, 1,
         "End Of Operation Timeout on virtual:util-sim-bottom",
         "The bottom read head controller (COM5) does not answer after its download: command 20h not ended within "
         "100 ms."},
        {"NZebTopWithoutFile", nZeb, USBSimulator::TopHead, false, 0, "", ""},
        {"EarlierTopWithoutFile", earlier, USBSimulator::TopHead, false, 0, "", ""},
    };
    const std::string names[4] = {"util-sim-bed", "util-sim-top", "util-sim-bottom", "util-sim-printer"};
    const char* files[4] = {"bed", "top", "bottom", "printer"};
    const char* keys[4] = {"Bed", "TopReadHead", "BottomReadHead", "Printer"};
    for (const SilentHeadCase& c : cases) {
        SCOPED_TRACE(c.name);
        USBSimulatorOptions options;
        options.nZeb = c.board.nZeb;
        auto sim = CreateUSBSimulator(c.board.code, names, "", options);
        for (int i = 0; i < 4; ++i) PortTable::SetOverride(FirstPort + i, "virtual:" + names[i]);
        sim->SetSilent(c.silent, true);
        StoreContents store = StoreContents::Valid();
        store.keys[""]["Model"] = StoreContents::Text(c.board.model);
        store.keys[""]["SubModel"] = StoreContents::Text("40");
        for (int i = 0; i < 4; ++i) {
            const std::string ext = c.board.nZeb ? ".NZEB_HEX" : ".hex";
            dir.Write(std::string(files[i]) + ext, HexImageText(0x0100, 64, static_cast<uint8_t>(i + 1)));
            const bool given = i != c.silent || c.fileForIt;
            store.keys["Files\\Software"][keys[i]] =
                StoreContents::Text(given ? dir.File(std::string(files[i]) + ".hex") : "");
        }
        store.Use(dir);

        std::unique_ptr<OMRScanner> driver;
        UtilitiesSeams seams;
        seams.createDriver = [&](Model m) {
            driver = MakeDriver(m);
            return driver.get();
        };
        std::vector<int> pauses;
        seams.pause = [&](int ms) { pauses.push_back(ms); };
        ScriptedOperator op;
        if (c.exitCode != 0)
            op.ExpectMessage(
                  "Error communicating with the scanner.  Make sure that the firmware has been properly "
                  "downloaded to the scanner.")
                .Caption(QString::fromStdString(std::string("Download Software - ") + c.error))
                .Detail(c.detail)
                .Icon(MessageIcon::Error);
        char program[] = "CorvanUtilities", option[] = "/DownloadSoftware";
        char* argv[] = {program, option, nullptr};
        EXPECT_EQ(RunCorvanUtilities(2, argv, seams), c.exitCode) << op.Describe().toStdString();
        op.Verify();
        EXPECT_EQ(pauses, std::vector<int>{10000}) << "the bed settles and is checked first, as always";
        for (int i = 0; i < 4; ++i) {
            if (i == c.silent) continue;
            EXPECT_EQ(sim->Memory(i, 0x0100, 64), ImageBytes(64, static_cast<uint8_t>(i + 1))) << i;
        }
        EXPECT_FALSE(sim->BootLoaderSession(c.silent).entered) << "the silent head took nothing";
        driver.reset();
        sim.reset();
        for (int i = 0; i < 4; ++i) PortTable::SetOverride(FirstPort + i, "");
    }
}

}  // namespace
