/*
 * Checks the text of a written template in two ways. Hand-made records are turned into text and
 * compared byte for byte with the expected file, and random records are written, loaded with
 * ReadVerificationTemplate and compared cell by cell. A template is put together as opening text,
 * one text per sheet, then closing text, in that order. Levels run from 0 to 15; 7 is still light
 * and 8 is already dark.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "vetra/verification/ReadVerificationTemplate.h"
#include "vetra/templatecreation/TemplateText.h"
#include "testsupport/ScratchDirectory.h"

namespace {

// Expected opening of a template. It ends inside the Template block, whose brace the closing text
// shuts. Line ends are CR LF, and "\\" in the source is a single backslash in the file.
const char* const Opening =
    "/*****************************************************************************\\\r\n"
    "*                                                                             *\r\n"
    "*   This is a Vetra Read Verification template.  Do not modify.               *\r\n"
    "*                                                                             *\r\n"
    "*   Form: Place Form Name Here (P/N 000-000-000)                              *\r\n"
    "*                                                                             *\r\n"
    "*   Cell Operators:                                                           *\r\n"
    "*                                                                             *\r\n"
    "*       B              = Black Form ID (skunk) expected                       *\r\n"
    "*       W              = White Form ID (paper) expected                       *\r\n"
    "*                                                                             *\r\n"
    "*       H or D         = High (dark) read level expected                      *\r\n"
    "*       L              = Low (light) read level expected                      *\r\n"
    "*       X or . or ?    = Any read level expected                              *\r\n"
    "*                                                                             *\r\n"
    "\\*****************************************************************************/\r\n"
    "\r\n"
    "Template\r\n"
    "{\r\n";

// The digits stand above the cells: both rulers and cell rows have 12 characters before cell 1, so
// the tens digit 1 stands over cell 10. The brace stays open for the rows that follow.
const char* const FrontRulers =
    "        Front\r\n"
    "        {\r\n"
    "//                   1         2         3         4\r\n"
    "//          12345678901234567890123456789012345678901234567\r\n"
    "\r\n";

// The back is seen mirrored, so its ruler counts down from 47 to 1 and the tens digit 4 stands
// over cell 40.
const char* const BackRulers =
    "        Back\r\n"
    "        {\r\n"
    "//                 4         3         2         1\r\n"
    "//          76543210987654321098765432109876543210987654321\r\n"
    "\r\n";

// A cleared record has no timing marks and reads light in every cell; the tests set just what
// differs from that.
std::unique_ptr<SheetRecord> EmptyRecord() {
    auto record = std::make_unique<SheetRecord>();
    record->Clear();
    return record;
}

// Row 0 gives L for 7, H for 8 and 45 more L, 47 characters in total; row 1 gives 47 H. A dark
// timing mark track or a written back side would add characters and fail the comparison.
TEST(TemplateText, OneSidedSheetExactBytes) {
    auto record = EmptyRecord();
    SheetSide& front = record->Side(SheetRecord::Front);
    front.tmCount = 2;
    front.rows[0][0] = 7;                    // just light
    front.rows[0][1] = 8;                    // just dark
    front.rows[0][SheetSide::TMTrack] = 15;  // the TM track is no cell
    for (int c = 0; c < SheetSide::CellCount; ++c) front.rows[1][c] = 15;
    record->Side(SheetRecord::Back).tmCount = 1;  // not written by a one-sided read head
    record->Side(SheetRecord::Back).rows[0][0] = 15;

    // Sheet 1 of 1, one-sided: as the last sheet it is followed directly by the closing brace,
    // with no blank line.
    const std::string text = TemplateOpeningText() + TemplateSheetText(*record, 1, 1, false) + TemplateClosingText();
    const std::string expected = std::string(Opening) +
                                 "    Sheet \"Place Sheet 1 Name Here\"\r\n"
                                 "    {\r\n" +
                                 FrontRulers + "            LH" + std::string(45, 'L') +
                                 "     //   1\r\n"
                                 "            " +
                                 std::string(47, 'H') +
                                 "     //   2\r\n"
                                 "        }\r\n"
                                 "    }\r\n"
                                 "}\r\n";
    EXPECT_EQ(text, expected);
}

// Index 46 is cell 47, and the back is written from cell 47 down to 1, so its H comes first and 46
// L follow. The same record serves as both sheets, which therefore differ in their number alone.
TEST(TemplateText, TwoSidedSheetsExactBytesWithMirroredBackLine) {
    auto record = EmptyRecord();
    record->Side(SheetRecord::Front).tmCount = 1;
    SheetSide& back = record->Side(SheetRecord::Back);
    back.tmCount = 1;
    back.rows[0][46] = 12;  // cell 47 dark: the first character of a back line
    const std::string text = TemplateOpeningText() + TemplateSheetText(*record, 1, 2, true) +
                             TemplateSheetText(*record, 2, 2, true) + TemplateClosingText();
    // Expected text of one sheet; the empty line between the Front and Back blocks belongs to the
    // sheet itself.
    auto sheet = [&](int i) {
        return "    Sheet \"Place Sheet " + std::to_string(i) + " Name Here\"\r\n" + "    {\r\n" + FrontRulers +
               "            " + std::string(47, 'L') + "     //   1\r\n" + "        }\r\n" + "\r\n" + BackRulers +
               "            H" + std::string(46, 'L') + "     //   1\r\n" + "        }\r\n" + "    }\r\n";
    };
    // The blank line between sheets comes after sheet 1 of 2 and not after sheet 2 of 2, which is
    // why the sheet text needs both the number and the total.
    EXPECT_EQ(text, std::string(Opening) + sheet(1) + "\r\n" + sheet(2) + "}\r\n");
}

// With no timing marks both blocks are still opened, ruled and closed, so a sheet keeps its shape
// with no cell rows in it.
TEST(TemplateText, SideWithoutTimingMarksHasOnlyItsRulers) {
    auto record = EmptyRecord();
    const std::string text = TemplateSheetText(*record, 3, 3, true);
    EXPECT_EQ(text, std::string("    Sheet \"Place Sheet 3 Name Here\"\r\n    {\r\n") + FrontRulers +
                        "        }\r\n\r\n" + BackRulers + "        }\r\n    }\r\n");
}

// Whatever was read, the written template loads with the program's own loader as the same
// sheets: names, TM counts and one code per cell.
TEST(TemplateText, RandomRecordsLoadAgainAsTheSameSheets) {
    ScratchDirectory folder;
    // A fixed seed makes mt19937 give the same numbers on each run, so a failing round can be
    // repeated.
    std::mt19937 random(1234);
    for (int round = 0; round < 12; ++round) {
        const bool twoSided = round % 2 == 1;
        // 1 to 16 sheets, the range the setup dialog accepts.
        const uint32_t sheets = 1 + random() % 16;
        std::vector<std::unique_ptr<SheetRecord>> records;
        std::string text = TemplateOpeningText();
        for (uint32_t i = 1; i <= sheets; ++i) {
            auto record = EmptyRecord();
            // Both sides are filled even in a one-sided round, so a back side written by mistake
            // would show up after loading.
            for (int s = 0; s < 2; ++s) {
                SheetSide& side = record->Side(s);
                // Now and then the most a side can hold, or none at all.
                const uint32_t pick = random() % 8;
                // Of eight picks, 0 gives no marks, 1 gives the maximum, and the other six give 0
                // to 63.
                side.tmCount = pick == 0 ? 0 : pick == 1 ? SheetSide::MaxTMs : random() % 64;
                for (uint32_t t = 0; t < side.tmCount; ++t)
                    for (int c = 0; c < SheetSide::RowBytes; ++c) side.rows[t][c] = random() % 16;
            }
            text += TemplateSheetText(*record, i, sheets, twoSided);
            // Kept until the file is loaded, as the source to compare with.
            records.push_back(std::move(record));
        }
        text += TemplateClosingText();
        const std::string path = folder.Write("random.tpl", text);
        ReadVerificationTemplate tpl;
        ASSERT_NO_THROW(tpl.Load(path)) << "round " << round;
        ASSERT_EQ(tpl.SheetCount(), sheets);
        for (uint32_t i = 0; i < sheets; ++i) {
            EXPECT_EQ(tpl.Name(i), "Place Sheet " + std::to_string(i + 1) + " Name Here");
            // A one-sided template can be compared on its front alone.
            for (int s = 0; s < (twoSided ? 2 : 1); ++s) {
                const SheetSide& side = records[i]->Side(s);
                // Must hold before the rows are compared, since the loop below asks the template
                // for as many rows as the record has.
                ASSERT_EQ(tpl.TMCount(i, s), side.tmCount) << round << " " << i << " " << s;
                for (uint32_t t = 0; t < side.tmCount; ++t)
                    for (uint32_t c = 0; c < ReadVerificationTemplate::Cells; ++c)
                        ASSERT_EQ(tpl.Code(i, s, t, c), side.rows[t][c] >= 8 ? OpHigh : OpLow)
                            << round << " " << i << " " << s << " " << t << " " << c;
            }
            // A sheet written without a Back block has to load with zero marks on side 1, although
            // its record may have had some.
            if (!twoSided) {
                EXPECT_EQ(tpl.TMCount(i, 1), 0u);
            }
        }
    }
}

}  // namespace
