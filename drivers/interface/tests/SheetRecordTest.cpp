/*
 * Checks the sheet record's byte layout, the splitting of its option text, and a save and load
 * through a real file. Records are cleared before use because equality compares raw bytes.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "drivers/interface/SheetRecord.h"

namespace {

TEST(SheetRecord, AccessorsAddressTheFixedLayout) {
    SheetRecord r;
    r.Clear();
    r.Side(SheetRecord::Back).rows[3][10] = 0x0F;
    r.Side(SheetRecord::Back).rows[3][SheetSide::TMTrack] = 0x07;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&r);
    // The second side starts at 12296 and its rows 8 bytes later, after two counters, hence 12304.
    EXPECT_EQ(bytes[12304 + 3 * 48 + 10], 0x0F);
    EXPECT_EQ(r.Side(1).TMValue(3), 0x07);
    EXPECT_EQ(r.Side(1).Cell(3, 10), 0x0F);
}

TEST(SheetRecord, OptionFieldsStopAtTheEmptyString) {
    SheetRecord r;
    r.Clear();
    const char text[] = "12345\0ABC\0\0";
    std::memcpy(r.optionText, text, sizeof text - 1);
    // Counts 6 bytes for "12345", 4 for "ABC" and 1 for the closing empty string, each with its
    // NUL.
    r.optionTextLength = 11;
    EXPECT_EQ(r.OptionFields(), (std::vector<std::string>{"12345", "ABC"}));
    r.Clear();
    r.optionTextLength = 1;
    EXPECT_TRUE(r.OptionFields().empty());
}

TEST(SheetFile, SavedAndLoadedRecordsCompareEqual) {
    // The process id keeps test runs going on at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("sheetfile_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto path = (dir / "a.sht").string();
    SheetRecord r;
    r.Clear();
    for (int t = 0; t < 256; ++t)
        for (int c = 0; c < 48; ++c) r.sides[t % 2].rows[t][c] = static_cast<uint8_t>((t * 7 + c) & 15);
    r.sides[0].tmCount = 256;
    r.sides[1].tmCount = 12;
    r.sides[1].dataLost = 5;
    r.optionTextLength = 1;
    r.thickness = 200;
    ASSERT_TRUE(WriteSheetFile(path.c_str(), r));
    EXPECT_EQ(std::filesystem::file_size(path), 24856u);
    SheetRecord back;
    ASSERT_TRUE(ReadSheetFile(path.c_str(), back));
    EXPECT_TRUE(back == r);

    // A file of another size is no sheet file.
    { std::ofstream(path, std::ios::app) << 'x'; }
    // The appended byte makes 24857, and the reader demands end of file after the record.
    EXPECT_FALSE(ReadSheetFile(path.c_str(), back));
    EXPECT_FALSE(ReadSheetFile((dir / "missing.sht").string().c_str(), back));
    std::filesystem::remove_all(dir);
}

}  // namespace
