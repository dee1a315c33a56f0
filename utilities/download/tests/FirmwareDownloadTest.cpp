#include <gtest/gtest.h>

#include <functional>

#include "utilities/download/FirmwareDownload.h"
#include "testsupport/HexTestFiles.h"
#include "winkit/core/IntelHexFile.h"
#include "testsupport/ServiceRecordingDriver.h"
#include "utilities/core/UtilityErrors.h"
#include "testsupport/ServiceSettingsStore.h"

namespace {

// ---- What goes on the wire for a file ----

struct WireCase {
    const char* name;
    // The HEX text itself, written to a scratch file by the test.
    std::string file;
    std::vector<std::string> wire;  // after the execute at 0020h and boot-loader mode on
};

void PrintTo(const WireCase& c, std::ostream* os) { *os << c.name; }

class WireOrder : public ::testing::TestWithParam<WireCase> {};

TEST_P(WireOrder, RecordsBecomeSetAddressWriteAndData) {
    const WireCase& c = GetParam();
    Scratch dir;
    const std::string path = dir.Write("fw.hex", c.file);
    ServiceRecordingDriver driver;
    RecordingController& link = driver.links[0];
    // The recording link's Execute does not set the address itself; the real link does.
    DownloadHexFile(path, link);
    std::vector<std::string> expected = {"0:X0020", "0:B1"};
    expected.insert(expected.end(), c.wire.begin(), c.wire.end());
    EXPECT_EQ(driver.log, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, WireOrder,
    ::testing::Values(WireCase{"FirstRecordAtZeroGetsItsSetAddress",
                               HexRecordLine(0, 0x0000, {1, 2}) + HexRecordLine(0, 0x0002, {3}) + HexEnd(),
                               {"0:A0000", "0:C5", "0:D01,02", "0:D03"}},
                      WireCase{"ContiguousRecordsShareOneWrite",
                               HexRecordLine(0, 0x0100, {1, 2, 3}) + HexRecordLine(0, 0x0103, {4}) +
                                   HexRecordLine(0, 0x0104, {5}) + HexEnd(),
                               {"0:A0100", "0:C5", "0:D01,02,03", "0:D04", "0:D05"}},
                      WireCase{"GapStartsANewWrite",
                               HexRecordLine(0, 0x0100, {1}) + HexRecordLine(0, 0x0200, {2}) + HexEnd(),
                               {"0:A0100", "0:C5", "0:D01", "0:A0200", "0:C5", "0:D02"}},
                      WireCase{"BackwardJumpStartsANewWrite",
                               HexRecordLine(0, 0x0200, {1, 2}) + HexRecordLine(0, 0x0201, {3}) + HexEnd(),
                               {"0:A0200", "0:C5", "0:D01,02", "0:A0201", "0:C5", "0:D03"}},
                      WireCase{"RecordsAfterEndOfFileAreSent",
                               HexRecordLine(0, 0x0010, {1}) + HexEnd() + HexRecordLine(0, 0x0011, {2}),
                               {"0:A0010", "0:C5", "0:D01", "0:D02"}},
                      WireCase{"StartRecordExecutes",
                               HexRecordLine(0, 0x0010, {1}) + HexRecordLine(3, 0x0400, {0, 0, 0, 0}) + HexEnd(),
                               {"0:A0010", "0:C5", "0:D01", "0:X0400"}},
                      WireCase{"DataAfterAnExecuteGetsANewWrite",
                               HexRecordLine(0, 0x0010, {1}) + HexRecordLine(3, 0x0400, {0, 0, 0, 0}) +
                                   HexRecordLine(0, 0x0011, {2}) + HexEnd(),
                               {"0:A0010", "0:C5", "0:D01", "0:X0400", "0:A0011", "0:C5", "0:D02"}},
                      WireCase{"AddressWrapsAtTheTop",
                               HexRecordLine(0, 0xFFFE, {1, 2}) + HexRecordLine(0, 0x0000, {3}) + HexEnd(),
                               {"0:AFFFE", "0:C5", "0:D01,02", "0:D03"}},
                      WireCase{"EndRecordAloneSendsOnlyTheEntry", HexEnd(), {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- A damaged file sends nothing ----

enum class HexFailure { Open, LongPath, Checksum, Character, End, RecordType };

// One damaged or unreachable file, with the kind of error it must raise.
struct BadFileCase {
    const char* name;
    std::string file;
    HexFailure failure;
    // Zero for the errors whose handlers below read no line number.
    uint32_t line;
};

void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.name; }

class BadFile : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(BadFile, IsFoundBeforeTheFirstByte) {
    const BadFileCase& c = GetParam();
    Scratch dir;
    std::string path = dir.Write("fw.hex", c.file);
    if (c.failure == HexFailure::Open) path = dir.File("missing.hex");
    if (c.failure == HexFailure::LongPath) path = "/" + std::string(MaxPathLength, 'p');
    ServiceRecordingDriver driver;
    HexFailure seen{};
    uint32_t line = 0;
    try {
        DownloadHexFile(path, driver.links[1]);
        FAIL() << "no error";
    } catch (const IntelHexFile::FileOpenError& e) {
        seen = HexFailure::Open;
        EXPECT_STREQ(e.path, path.c_str());
    } catch (const Utilities::FileOpenError& e) {
        seen = HexFailure::LongPath;
        EXPECT_EQ(e.path, path);  // whole, not cut
    } catch (const IntelHexFile::ChecksumError& e) {
        seen = HexFailure::Checksum;
        line = e.line;
    } catch (const IntelHexFile::UnexpectedCharacter& e) {
        seen = HexFailure::Character;
        line = e.line;
    } catch (const IntelHexFile::UnexpectedEndOfFile&) {
        seen = HexFailure::End;
    } catch (const Utilities::UnsupportedRecordType& e) {
        seen = HexFailure::RecordType;
        EXPECT_EQ(e.path, path);
    }
    EXPECT_EQ(static_cast<int>(seen), static_cast<int>(c.failure));
    EXPECT_EQ(line, c.line);
    EXPECT_TRUE(driver.log.empty()) << "sent before the file was checked: " << driver.log.front();
}

// Expects a complete record line, whose third character from the end is a checksum digit.
// Replacing it always gives a different digit, while the rest of the record stays well formed.
std::string WithBadChecksum(std::string line) {
    line[line.size() - 3] = line[line.size() - 3] == '0' ? '1' : '0';
    return line;
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadFile,
    ::testing::Values(
        BadFileCase{"Missing", "", HexFailure::Open, 0}, BadFileCase{"PathOverTheLimit", "", HexFailure::LongPath, 0},
        BadFileCase{
            "ChecksumOnLineThree",
            HexRecordLine(0, 0x10, {1}) + HexRecordLine(0, 0x11, {2}) + WithBadChecksum(HexRecordLine(0, 0x12, {3})),
            HexFailure::Checksum, 3},
        BadFileCase{"CharacterOnLineTwo", HexRecordLine(0, 0x10, {1}) + ":01001100G2DC\r\n", HexFailure::Character, 2},
        BadFileCase{"CutShort", HexRecordLine(0, 0x10, {1}) + ":0100", HexFailure::End, 0},
        // Cut at a line boundary: every record whole, the end record missing.
        BadFileCase{"CutAtALineBoundary", HexRecordLine(0, 0x10, {1}) + HexRecordLine(3, 0x0400, {0, 0, 0, 0}),
                    HexFailure::End, 0},
        BadFileCase{"Empty", "", HexFailure::End, 0},
        BadFileCase{"TextWithoutRecords", "firmware\r\n", HexFailure::End, 0},
        BadFileCase{"ExtendedSegmentAfterData", HexRecordLine(0, 0x10, {1}) + HexRecordLine(2, 0, {0x10, 0x00}),
                    HexFailure::RecordType, 0},
        BadFileCase{"ExtendedLinear", HexRecordLine(4, 0, {0x00, 0x01}) + HexRecordLine(0, 0x10, {1}),
                    HexFailure::RecordType, 0},
        BadFileCase{"StartLinear", HexRecordLine(5, 0, {0, 0, 0, 0}), HexFailure::RecordType, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- File names of the N-ZEB board ----

TEST(NZebFileName, ReplacesTheExtensionOfTheFileNameOnly) {
    // Only the last dot counts, and only inside the file name. In "/fw.v2/top" the dot is at
    // position 3 and the name starts at 7, so the extension is appended. In "/fw/.hex" both are at
    // 4, so the whole name is taken as an extension and replaced.
    const std::pair<const char*, const char*> cases[] = {
        {"/fw/top.hex", "/fw/top.NZEB_HEX"},   {"/fw/top", "/fw/top.NZEB_HEX"},
        {"/fw.v2/top", "/fw.v2/top.NZEB_HEX"}, {"/fw/top.v2.HEX", "/fw/top.v2.NZEB_HEX"},
        {"top.hex", "top.NZEB_HEX"},           {"/fw/.hex", "/fw/.NZEB_HEX"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(NZebFileName(in), out) << in;
}

// ---- Preparation ----

struct PrepareCase {
    const char* name;
    bool nZeb;
    DownloadVariant variant;
    std::array<bool, 4> silent;  // probe fails (controller in its boot loader)
    // The exact link calls the preparation may make.
    std::vector<std::string> log;
    // Which links must be left with boot-loader framing on.
    std::array<bool, 4> bootLoader;
};

void PrintTo(const PrepareCase& c, std::ostream* os) { *os << c.name; }

class Prepare : public ::testing::TestWithParam<PrepareCase> {};

TEST_P(Prepare, ProbesOnlyTheNZebBoardAndSetsBootLoaderFraming) {
    const PrepareCase& c = GetParam();
    Scratch dir;
    const std::string text = HexRecordLine(0, 0x10, {1}) + HexEnd();
    dir.Write("bed.hex", text);
    dir.Write("bed.NZEB_HEX", text);
    dir.Write("top.NZEB_HEX", text);
    dir.Write("top.hex", text);
    ServiceRecordingDriver driver;
    driver.SetNZeb(c.nZeb);
    for (int i = 0; i < 4; ++i) driver.links[i].failSetAddress = c.silent[i];
    SoftwareFileSet files = {dir.File("bed.hex"), dir.File("top.hex"), "", ""};
    const SoftwareImages images = PrepareDownload(driver, files, c.variant);
    EXPECT_EQ(driver.log, c.log);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(driver.links[i].bootLoader, c.bootLoader[i]) << i;
    const char* ext = c.nZeb ? ".NZEB_HEX" : ".hex";
    EXPECT_EQ(files[0], dir.File(std::string("bed") + ext));
    EXPECT_EQ(files[1], dir.File(std::string("top") + ext));
    EXPECT_EQ(files[2], "");
    ASSERT_TRUE(images[0] && images[1]);
    EXPECT_FALSE(images[2] || images[3]);
    EXPECT_EQ(images[0]->path, files[0]);
}

// On the earlier board all four links would fail a probe, and the empty log shows that none is
// tried. With variant Software the bottom head and the printer are probed although they have no
// file. A failed probe still leaves its A0001 entry, followed by B1 for that controller alone.
INSTANTIATE_TEST_SUITE_P(
    Boards, Prepare,
    ::testing::Values(
        PrepareCase{"EarlierBoard", false, DownloadVariant::Software, {true, true, true, true}, {}, {}},
        PrepareCase{
            "NZebAllAnswer", true, DownloadVariant::Software, {}, {"0:A0001", "1:A0001", "2:A0001", "3:A0001"}, {}},
        PrepareCase{"NZebSilentTopAndPrinter",
                    true,
                    DownloadVariant::Software,
                    {false, true, false, true},
                    {"0:A0001", "1:A0001", "1:B1", "2:A0001", "3:A0001", "3:B1"},
                    {false, true, false, true}},
        // A silent bed says nothing about the printer; without a printer file it is not probed.
        PrepareCase{"AllVariantSilentBedLeavesThePrinterAlone",
                    true,
                    DownloadVariant::All,
                    {true, false, false, true},
                    {"0:A0001", "0:B1", "1:A0001", "2:A0001"},
                    {true, false, false, false}}),
    [](const auto& info) { return std::string(info.param.name); });

// Download All probes a printer that has a file like the others: a silent bed no longer puts
// an answering printer into boot-loader framing, and a silent printer gets it on its own.
TEST(PrepareAll, ThePrinterWithAFileIsProbedOnItsOwn) {
    Scratch dir;
    const std::string text = HexRecordLine(0, 0x10, {1}) + HexEnd();
    dir.Write("bed.NZEB_HEX", text);
    dir.Write("printer.NZEB_HEX", text);
    for (const bool printerSilent : {false, true}) {
        ServiceRecordingDriver driver;
        driver.SetNZeb(true);
        driver.links[0].failSetAddress = true;
        driver.links[3].failSetAddress = printerSilent;
        SoftwareFileSet files = {dir.File("bed.hex"), "", "", dir.File("printer.hex")};
        PrepareDownload(driver, files, DownloadVariant::All);
        std::vector<std::string> expected = {"0:A0001", "0:B1", "1:A0001", "2:A0001", "3:A0001"};
        if (printerSilent) expected.push_back("3:B1");
        EXPECT_EQ(driver.log, expected);
        EXPECT_TRUE(driver.links[0].bootLoader);
        EXPECT_EQ(driver.links[3].bootLoader, printerSilent);
    }
}

TEST(PrepareFailure, ABadFileOfTheSetStopsBeforeAnyProbe) {
    Scratch dir;
    dir.Write("bed.NZEB_HEX", HexRecordLine(0, 0x10, {1}) + HexEnd());
    dir.Write("bottom.NZEB_HEX", HexRecordLine(2, 0, {0, 0}));
    ServiceRecordingDriver driver;
    driver.SetNZeb(true);
    SoftwareFileSet files = {dir.File("bed.hex"), "", dir.File("bottom.hex"), ""};
    EXPECT_THROW(PrepareDownload(driver, files, DownloadVariant::Software), Utilities::UnsupportedRecordType);
    EXPECT_TRUE(driver.log.empty());
}

TEST(BedStatus, EachModelItsOwnOperation) {
    for (const auto& [model, name] :
         {std::pair{ModelCorvan10, "BedStatus10"}, std::pair{ModelCorvan15USB, "BedStatus15"},
          std::pair{ModelCorvan21USB, "BedStatus21"}}) {
        ServiceRecordingDriver driver(model);
        uint8_t status[10];
        ReadBedStatus(driver, model, status);
        EXPECT_EQ(driver.log, std::vector<std::string>{name});
    }
}

}  // namespace
