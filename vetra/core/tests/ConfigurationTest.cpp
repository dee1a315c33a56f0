/*
 * Pins down the configuration file byte by byte, and what loading, saving and querying it must do.
 * The file tests work in a scratch directory: they put a file there or leave it out, let a
 * Configuration load or save, and compare the bytes left on disk. The load cases start from one
 * valid image; a case may damage its copy and reseal it, so that the checks behind the CRC are
 * reached. The root directory tests clear the settings store variable at the end, since the
 * environment is shared by the whole process.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <functional>

#include "winkit/core/CRC32.h"
#include "vetra/core/Configuration.h"
#include "testsupport/ScratchDirectory.h"

namespace {

// A sealed image that differs from the defaults (model 4 rather than 9, with an optional reader),
// so a load that fell back to the defaults can't pass for a good one.
std::vector<uint8_t> ValidImage() {
    ConfigurationRecord r = Configuration::Default();
    r.model = 4;
    r.models[4].optionalReader = 2;
    // The seal comes last: a field changed after it would no longer match the CRC.
    r.crc = ConfigurationCRC(r);
    const auto bytes = r.Serialize();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Makes a deliberately changed image pass the CRC check again. It needs at least 699 bytes: the
// CRC covers bytes 0 to 694 and is stored in 695 to 698.
void Reseal(std::vector<uint8_t>& bytes) {
    CRC32 crc;
    crc.Accumulate(bytes.data(), 695);
    const uint32_t v = crc.GetCRC();
    // Copies in host order, which is the file's little-endian order on a little-endian machine.
    std::memcpy(bytes.data() + 695, &v, 4);
}

// Runs the CRC over the data and the stored CRC together; for an intact file the register ends at
// one fixed value, whatever the data.
bool GoodResidue(const std::vector<uint8_t>& bytes) {
    CRC32 crc;
    crc.Accumulate(bytes.data(), bytes.size());
    return crc.IsGoodResidue();
}

}  // namespace

// Checks the defaults of models 0 to 10: the six columns that vary come from the table, the other
// settings are the same for each model.
TEST(Configuration, DefaultImageMatchesTheTableOfModels) {
    const ConfigurationRecord& d = Configuration::Default();
    EXPECT_EQ(0, std::memcmp(d.signature, "VTII", 4));
    EXPECT_EQ(5u, d.version);
    EXPECT_EQ(9, d.model);
    EXPECT_TRUE(d.mainWindow.IsEmpty());
    EXPECT_EQ(0u, d.crc);
    // select, secondary select, display panel, feed mode, pre-pick, port
    const int expected[11][6] = {
        {0, 0, 1, 1, 0, 0}, {0, 0, 1, 0, 0, 0}, {0, 0, 1, 0, 0, 0}, {0, 0, 1, 0, 0, 0},
        {1, 0, 1, 0, 0, 0}, {1, 0, 0, 0, 0, 2}, {1, 1, 0, 0, 1, 2}, {1, 1, 0, 0, 1, 2},
        {0, 0, 1, 1, 0, 0}, {0, 0, 1, 0, 0, 0}, {0, 0, 1, 1, 0, 0},
    };
    for (int m = 0; m < 11; ++m) {
        SCOPED_TRACE(m);
        const ModelSettings& s = d.models[m];
        EXPECT_EQ(expected[m][0], s.selectStacker);
        EXPECT_EQ(expected[m][1], s.secondarySelectStacker);
        EXPECT_EQ(expected[m][2], s.displayPanel);
        EXPECT_EQ(expected[m][3], s.feedMode);
        EXPECT_EQ(expected[m][4], s.prePick);
        EXPECT_EQ(expected[m][5], s.port);
        EXPECT_EQ(5, s.readHeadType);
        EXPECT_EQ(1, s.transportPrinter);
        EXPECT_EQ(4, s.sheetThickness);
        EXPECT_EQ(2, s.characterFont);
        EXPECT_EQ(5, s.readMode);
        EXPECT_EQ(5, s.baudRate);
        EXPECT_EQ(0, s.dataBits);
        EXPECT_EQ(1, s.parity);
        EXPECT_EQ(1, s.stopBits);
    }
}

// Uses multi-byte values with distinct bytes, so a swapped byte order or a shifted field shows.
// The offsets follow from the layout: 44 bytes before the models, 11 blocks of 59 bytes (44 + 649
// = 693), two single bytes and the CRC at 695, 699 bytes in all.
TEST(Configuration, FileLayoutIsPackedLittleEndian) {
    ConfigurationRecord r = Configuration::Default();
    r.mainWindow = ConfigRect{-2, 3, 0x01020304, 5};
    r.models[5].sheetThickness = 0x0A0B0C0D;
    r.models[10].stopBits = 0x11223344;
    r.models[7].prePick = 1;
    r.noDataLostCheck = 1;
    r.crc = 0xA1B2C3D4;
    const auto b = r.Serialize();
    // For example, sheetThickness of model 5 lies at 44 + 59 * 5 + 21 = 360, and 0x0A0B0C0D is
    // stored there as 0D 0C 0B 0A.
    const struct {
        size_t offset;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {0, {'V', 'T', 'I', 'I', 5, 0, 0, 0}},
        {8, {0xFE, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0, 4, 3, 2, 1}},
        {40, {9, 0, 0, 0}},
        {44, {5, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1}},  // model 0: head type, reader, printer, stackers, panel
        {44 + 59 * 5 + 21, {0x0D, 0x0C, 0x0B, 0x0A}},
        {44 + 59 * 5 + 39, {2, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}},
        {44 + 59 * 7 + 16, {1}},
        {44 + 59 * 10 + 55, {0x44, 0x33, 0x22, 0x11}},
        {693, {0, 1, 0xD4, 0xC3, 0xB2, 0xA1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(c.bytes, std::vector<uint8_t>(b.begin() + static_cast<long>(c.offset),
                                                b.begin() + static_cast<long>(c.offset + c.bytes.size())));
    }
    // The CRC set above is an arbitrary number, so Deserialize must hand it back as stored and
    // leave judging it to others.
    EXPECT_TRUE(ConfigurationRecord::Deserialize(b.data()) == r);
}

// Nothing in the test computes a CRC, so the good residue shows that a saved file is sealed
// without help from the caller.
TEST(Configuration, SavedDefaultEndsAtTheGoodResidueAndLoadsBack) {
    ScratchDirectory dir;
    Configuration c;
    c.SetPath(dir.File("Vetra.cfg"));
    ASSERT_TRUE(c.Save());
    const auto bytes = dir.Bytes("Vetra.cfg");
    ASSERT_EQ(699u, bytes.size());
    EXPECT_TRUE(GoodResidue(bytes));
    Configuration again;
    again.Load(dir.Root());
    EXPECT_EQ(ConfigurationStatus::Loaded, again.Status());
}

// One way to prepare the file before a load, and the status that load must report; the name
// becomes part of the test's name.
struct LoadCase {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;  // null: no file at all
    ConfigurationStatus status;
};

class ConfigurationLoad : public ::testing::TestWithParam<LoadCase> {};

// Each load must leave a good 699-byte file behind: a valid one stays untouched, a missing or
// rejected one gives way to the sealed defaults.
TEST_P(ConfigurationLoad, StatusAndDefaultsWrittenBack) {
    const LoadCase& c = GetParam();
    ScratchDirectory dir;
    std::vector<uint8_t> image = ValidImage();
    // An empty function means no file; the Valid case passes one that does nothing, so its file is
    // still written.
    if (c.damage) {
        c.damage(image);
        dir.Write("Vetra.cfg", image.data(), image.size());
    }
    // An older backup is planted in each case, to tell a load that leaves it alone (Loaded,
    // NotFound) from one that overwrites it.
    const std::string earlier = "an earlier backup";
    dir.Write("Vetra.cfg.bak", earlier);
    Configuration config;
    config.Load(dir.Root());
    EXPECT_EQ(c.status, config.Status());
    // A file that was there and is replaced is kept beside it first, as the one backup.
    const bool replacedAFile =
        c.status == ConfigurationStatus::Invalid || c.status == ConfigurationStatus::Incompatible;
    // The image was damaged in place, so it holds the exact bytes that were replaced, a wrong
    // length included.
    const std::vector<uint8_t> backup = replacedAFile ? image : std::vector<uint8_t>(earlier.begin(), earlier.end());
    EXPECT_EQ(dir.Bytes("Vetra.cfg.bak"), backup);
    EXPECT_EQ(dir.File("Vetra.cfg"), config.Path());
    const auto written = dir.Bytes("Vetra.cfg");
    // Fatal on failure, because the memcmp below reads 699 bytes.
    ASSERT_EQ(699u, written.size());
    if (c.status == ConfigurationStatus::Loaded) {
        EXPECT_EQ(4, config.ModelIndex());
        EXPECT_TRUE(config.HasOpticalCharacterReader());
        EXPECT_EQ(image, written);  // a good file is left alone
    } else {
        EXPECT_NE(ConfigurationStatus::Loaded, config.Status());
        ConfigurationRecord expected = Configuration::Default();
        // Default() has a CRC of 0 while the loaded record and the file are sealed, so the
        // comparison would fail without this.
        expected.crc = ConfigurationCRC(expected);
        EXPECT_TRUE(config.Record() == expected);
        EXPECT_EQ(0, std::memcmp(written.data(), expected.Serialize().data(), 699));
        EXPECT_TRUE(GoodResidue(written));
        // The replacement must itself be accepted, so a problem is reported by one load and not
        // again by the next.
        Configuration again;
        again.Load(dir.Root());
        EXPECT_EQ(ConfigurationStatus::Loaded, again.Status());
    }
}

// Damage without a fresh CRC is caught by the size or the CRC; the resealed cases show that
// signature, version and index ranges are checked as well. A version other than 5 gives
// Incompatible, whether older or newer.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigurationLoad,
    ::testing::Values(
        LoadCase{"Valid", [](std::vector<uint8_t>&) {}, ConfigurationStatus::Loaded},
        LoadCase{"Missing", nullptr, ConfigurationStatus::NotFound},
        LoadCase{"Empty", [](std::vector<uint8_t>& b) { b.clear(); }, ConfigurationStatus::Invalid},
        LoadCase{"Size698", [](std::vector<uint8_t>& b) { b.pop_back(); }, ConfigurationStatus::Invalid},
        // The first 699 bytes are a valid record; the extra byte still makes it invalid.
        LoadCase{"Size700", [](std::vector<uint8_t>& b) { b.push_back(0); }, ConfigurationStatus::Invalid},
        LoadCase{"DamagedByte", [](std::vector<uint8_t>& b) { b[100] ^= 1; }, ConfigurationStatus::Invalid},
        LoadCase{"ForeignSignatureWithFreshCRC",
                 [](std::vector<uint8_t>& b) {
                     b[0] = 'X';
                     Reseal(b);
                 },
                 ConfigurationStatus::Invalid},
        LoadCase{"Version4WithFreshCRC",
                 [](std::vector<uint8_t>& b) {
                     // Byte 4 is the low byte of the little-endian version, so 5 becomes 4.
                     b[4] = 4;
                     Reseal(b);
                 },
                 ConfigurationStatus::Incompatible},
        LoadCase{"Version6WithFreshCRC",
                 [](std::vector<uint8_t>& b) {
                     b[4] = 6;
                     Reseal(b);
                 },
                 ConfigurationStatus::Incompatible},
        // The CRC is checked before the version.
        LoadCase{"Version6WithOldCRC", [](std::vector<uint8_t>& b) { b[4] = 6; }, ConfigurationStatus::Invalid},
        // Indices the program's tables do not have would be read past their ends.
        LoadCase{"ModelOutOfRangeWithFreshCRC",
                 [](std::vector<uint8_t>& b) {
                     // Model indices run from 0 to 10, so 11 is the first one out of range;
                     // changing the low byte is enough because the other three are 0.
                     b[40] = 11;
                     Reseal(b);
                 },
                 ConfigurationStatus::Invalid},
        LoadCase{"ReadHeadTypeOutOfRangeWithFreshCRC",
                 [](std::vector<uint8_t>& b) {
                     // Block 3 starts at 44 + 177 = 221 with the read head type. Its bytes 05 00
                     // 00 00 become FF 00 00 FF, a negative number. The image is configured for
                     // model 4, so the range check has to cover blocks other than the configured
                     // one.
                     b[44 + 59 * 3] = 0xFF;
                     b[44 + 59 * 3 + 3] = 0xFF;  // -1
                     Reseal(b);
                 },
                 ConfigurationStatus::Invalid}),
    [](const auto& info) { return std::string(info.param.name); });

// The texts are compared in full, double spaces and line breaks included; Loaded gives an empty
// string, not null.
TEST(Configuration, StatusMessages) {
    EXPECT_STREQ("", ConfigurationStatusMessage(ConfigurationStatus::Loaded));
    EXPECT_STREQ(
        "The configuration file was not found.\nA default configuration file has been created.  Check "
        "configuration settings.",
        ConfigurationStatusMessage(ConfigurationStatus::NotFound));
    EXPECT_STREQ(
        "The configuration file is invalid.\nA new configuration file has been created.  Check "
        "configuration settings.",
        ConfigurationStatusMessage(ConfigurationStatus::Invalid));
    EXPECT_STREQ(
        "The configuration file is incompatible with this version of the program.\nA new configuration "
        "file has been created.  Check configuration settings.",
        ConfigurationStatusMessage(ConfigurationStatus::Incompatible));
}

TEST(Configuration, SaveReplacesTheFileWholeAndLeavesNoTemporaryFile) {
    ScratchDirectory dir;
    // Longer than a record on purpose: a save that wrote over the start without replacing the
    // whole file would leave 5000 bytes, not 699.
    const std::vector<uint8_t> junk(5000, 0xAB);
    dir.Write("Vetra.cfg", junk.data(), junk.size());
    Configuration c;
    c.SetPath(dir.File("Vetra.cfg"));
    c.Record().model = 2;
    ASSERT_TRUE(c.Save());
    // A single name also means no backup: a save makes none, unlike a load that replaces a
    // rejected file.
    EXPECT_EQ(std::vector<std::string>{"Vetra.cfg"}, dir.Names());
    const auto bytes = dir.Bytes("Vetra.cfg");
    ASSERT_EQ(699u, bytes.size());
    EXPECT_EQ(0, std::memcmp(bytes.data(), c.Bytes().data(), 699));
}

// The file keeps the mode it had when replaced (by the defaults or a save); a new one follows the
// umask; the backup has the mode of the file it copies.
TEST(Configuration, ReplacedFilesKeepTheirModeNewOnesFollowTheUmask) {
    ScratchDirectory dir;
    // The mask drops the file type bits; a file that can't be examined yields 0, which matches
    // none of the modes expected below.
    auto mode = [&](const char* name) {
        struct stat st {};
        return ::stat(dir.File(name).c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    // The umask belongs to the whole process, so results are collected in variables and no fatal
    // assertion stands before it is restored.
    const mode_t umaskBefore = ::umask(027);
    Configuration fresh;
    fresh.Load(dir.Root());
    const mode_t created = mode("Vetra.cfg");
    ::chmod(dir.File("Vetra.cfg").c_str(), 0664);
    fresh.Record().model = 2;
    const bool saved = fresh.Save();
    // The umask would take group write away (0664 & ~027 = 0640), so 0664 here shows that the old
    // mode was carried over.
    const mode_t afterSave = mode("Vetra.cfg");
    // The size is right, so the load has to reject the contents and not the length.
    const std::vector<uint8_t> damaged(699, 0x5A);
    dir.Write("Vetra.cfg", damaged.data(), damaged.size());
    ::chmod(dir.File("Vetra.cfg").c_str(), 0600);
    Configuration reset;
    reset.Load(dir.Root());
    ::umask(umaskBefore);
    // The status still describes the load; the save in between did not change it.
    EXPECT_EQ(ConfigurationStatus::NotFound, fresh.Status());
    // A new file gets 0666 & ~027 = 0640.
    EXPECT_EQ(0640u, created);
    EXPECT_TRUE(saved);
    EXPECT_EQ(0664u, afterSave);
    EXPECT_EQ(ConfigurationStatus::Invalid, reset.Status());
    EXPECT_EQ(0600u, mode("Vetra.cfg"));
    EXPECT_EQ(0600u, mode("Vetra.cfg.bak"));
    EXPECT_EQ(dir.Bytes("Vetra.cfg.bak"), damaged);
}

// The return value is the only sign of a failed save, and the changed record in memory stays
// usable.
TEST(Configuration, SaveIntoAMissingDirectoryIsSilentAndKeepsTheRecord) {
    ScratchDirectory dir;
    Configuration c;
    c.SetPath(dir.File("no/such/dir/Vetra.cfg"));
    c.Record().model = 3;
    EXPECT_FALSE(c.Save());
    EXPECT_EQ(3, c.ModelIndex());
    // A load that cannot write back still ends in the defaults.
    Configuration d;
    // Load puts the file name straight after the directory, so the separator has to be supplied
    // here.
    d.Load(dir.File("no/such/dir") + "/");
    EXPECT_EQ(ConfigurationStatus::NotFound, d.Status());
    EXPECT_EQ(9, d.ModelIndex());
}

// What the accessors must answer for one read head type; back is 0 for a one-sided head.
struct HeadCase {
    int readHeadType;
    bool line;
    bool twoSided;
    int front, back;
};

// Goes through types 0 to 10. Type 10 has unequal sides, 40 cells in front and 47 at the back, so
// an accessor that used one count for both would fail there.
TEST(Configuration, AccessorsFollowTheReadHeadTypeOfTheConfiguredModel) {
    const HeadCase cases[] = {
        {0, false, false, 47, 0}, {1, false, false, 40, 0}, {2, true, false, 47, 0},   {3, true, false, 40, 0},
        {4, true, false, 24, 0},  {5, false, true, 47, 47}, {6, false, true, 40, 40},  {7, true, true, 47, 47},
        {8, true, true, 40, 40},  {9, true, true, 24, 24},  {10, false, true, 40, 47},
    };
    for (const HeadCase& h : cases) {
        SCOPED_TRACE(h.readHeadType);
        Configuration c;
        c.Record().model = 6;
        c.Record().models[6].readHeadType = h.readHeadType;
        c.Record().models[7].readHeadType = 0;  // another model's block must not matter
        EXPECT_EQ(h.line, c.IsLineReadHead());
        EXPECT_EQ(h.twoSided, c.IsTwoSided());
        EXPECT_EQ(h.twoSided ? 2 : 1, c.SideCount());
        EXPECT_EQ(h.front, c.CellsOnSide(0));
        EXPECT_EQ(h.back, c.CellsOnSide(1));
    }
}

// The expected flags come from the defaults: model 4 has a display panel but no secondary select
// stacker, model 7 the reverse.
TEST(Configuration, OptionFlagsAndDisableOptionalReaderTouchOnlyTheConfiguredModel) {
    Configuration c;
    c.Record().model = 4;
    c.Record().models[4].optionalReader = 1;
    c.Record().models[3].optionalReader = 1;
    EXPECT_TRUE(c.HasBarCodeReader());
    EXPECT_FALSE(c.HasOpticalCharacterReader());
    EXPECT_TRUE(c.HasSelectStacker());
    EXPECT_TRUE(c.HasDisplayPanel());
    EXPECT_TRUE(c.HasTransportPrinter());
    EXPECT_FALSE(c.HasSecondarySelectStacker());
    c.DisableOptionalReader();
    EXPECT_FALSE(c.HasBarCodeReader());
    EXPECT_EQ(1, c.Record().models[3].optionalReader);
    // Changing the index alone must change the answers, so nothing may be remembered from model 4.
    c.Record().model = 7;
    EXPECT_TRUE(c.HasSecondarySelectStacker());
    EXPECT_FALSE(c.HasDisplayPanel());
}

// The expected root is a function because the scratch path is known only once the case runs; the
// lambdas capture nothing and so convert to a plain pointer.
struct RootCase {
    const char* name;
    const char* store;  // body under the key; null: no key at all
    bool warned;
    std::string (*expected)(const ScratchDirectory&);
};

// An empty value quietly selects the default directory, while a missing key, a missing value or
// one that is not a string also raises the warning. A real directory comes back the same whether
// it was stored with or without a separator.
TEST(Configuration, RootDirectoryFromTheSettingsStore) {
    const RootCase cases[] = {
        {"WithoutSeparator", "\"RootDirectory\"=\"@\"\r\n", false, [](const ScratchDirectory& d) { return d.Root(); }},
        {"WithSeparator", "\"RootDirectory\"=\"@/\"\r\n", false, [](const ScratchDirectory& d) { return d.Root(); }},
        {"Empty", "\"RootDirectory\"=\"\"\r\n", false,
         [](const ScratchDirectory&) { return std::string(DefaultRootDirectory) + "/"; }},
        {"MissingValue", "\"Other\"=\"x\"\r\n", true,
         [](const ScratchDirectory&) { return std::string(DefaultRootDirectory) + "/"; }},
        {"MissingKey", nullptr, true, [](const ScratchDirectory&) { return std::string(DefaultRootDirectory) + "/"; }},
        {"NotAString", "\"RootDirectory\"=dword:00000001\r\n", true,
         [](const ScratchDirectory&) { return std::string(DefaultRootDirectory) + "/"; }},
    };
    for (const RootCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory dir;
        std::string body = c.store ? c.store : "";
        // The @ stands for the scratch directory: "@/" becomes its path with a separator at the
        // end.
        if (const size_t at = body.find('@'); at != std::string::npos) body.replace(at, 1, dir.Dir().string());
        UseSettingsStore(dir, c.store ? body.c_str() : nullptr);
        // Counting the calls catches a warning given twice as well as one left out.
        int warnings = 0;
        const std::string root = GetRootDirectory([&] { ++warnings; });
        EXPECT_EQ(c.expected(dir), root);
        EXPECT_EQ(c.warned ? 1 : 0, warnings);
    }
    ::unsetenv("CORVAN_SETTINGS_STORE");
}

TEST(Configuration, SameFileWithAndWithoutTrailingSeparator) {
    ScratchDirectory dir;
    const std::string with = "\"RootDirectory\"=\"" + dir.Dir().string() + "/\"\r\n";
    const std::string without = "\"RootDirectory\"=\"" + dir.Dir().string() + "\"\r\n";
    UseSettingsStore(dir, with.c_str());
    Configuration a;
    a.Load(GetRootDirectory());
    UseSettingsStore(dir, without.c_str());
    Configuration b;
    // Finds the file the first load wrote, since both spellings lead to the same directory.
    b.Load(GetRootDirectory());
    // Comparing with the plain path also catches a doubled separator.
    EXPECT_EQ(dir.File("Vetra.cfg"), a.Path());
    EXPECT_EQ(a.Path(), b.Path());
    ::unsetenv("CORVAN_SETTINGS_STORE");
}
