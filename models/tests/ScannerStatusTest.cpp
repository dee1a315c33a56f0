/*
 * Checks the decoded status text and the status read for the model values 0 to 10. The decoding
 * tests are tables: each row sets a few raw bytes, names the models it holds for and gives every
 * line expected, so a missing, extra or reordered line fails. Check builds the buffer with Make
 * and compares against ScanningErrorLines, which takes in the group texts, the lost-data line and
 * the thickness together. The last test runs ReadScannerStatus against a fake driver that records
 * which operation was called.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "drivers/interface/OMRScanner.h"
#include "models/ScannerStatus.h"

namespace {

using Lines = std::vector<std::string>;
using Bytes = std::vector<std::pair<int, uint8_t>>;

// One row of a table, filled by position, so the order of the fields matters to every initializer
// below. A row runs once for each model in its list; a model left out is not tested by that row.
struct StatusCase {
    const char* name;
    std::vector<int> models;
    // Pairs of buffer index and raw value; bytes not named stay zero. An RS-232 value needs two
    // pairs when both of its nibbles are set.
    Bytes bytes;
    // The front count is printed under Top and the back count under Bottom, so 0 and 3 are
    // expected as "0, 3".
    uint32_t lostFront, lostBack;
    Lines expected;  // every line of the dialog's list
};

// Starts from the zero-filled struct, so a row only has to name what it sets. The index goes
// straight into the array and must be below 50; in a USB row an index above 11 would have no
// effect, because the USB families read bytes 0 to 11 only.
ScannerStatusBytes Make(int model, const Bytes& bytes) {
    ScannerStatusBytes s;
    s.size = StatusSizeForModel(model);
    for (auto [i, v] : bytes) s.s[i] = v;
    return s;
}

// Uses EXPECT and not ASSERT, so one failing row or model does not hide the ones after it.
void Check(const std::vector<StatusCase>& cases) {
    for (const StatusCase& c : cases) {
        for (int model : c.models) {
            // All rows are compared at the same line of code, so a failure can be traced to its
            // row and model only through this text.
            SCOPED_TRACE(std::string(c.name) + " model " + std::to_string(model));
            const ScannerStatusBytes s = Make(model, c.bytes);
            EXPECT_EQ(c.expected, ScanningErrorLines(model, &s, c.lostFront, c.lostBack));
        }
    }
}

}  // namespace

// Models 0, 1, 2, 10 (series-2) and 8, 9 (Lucen): nibble pairs of the 50-byte status.
TEST(ScannerStatus, Series2AndLucenFamilies) {
    // These six models share every table but bed 2, so most rows run for all of them and only the
    // bed 2 rows are split by family. A text that only one family has needs a split row as well.
    const std::vector<int> all = {0, 1, 2, 8, 9, 10};
    // Several rows put 3 in the high nibble to show that it is ignored: 0x38 and 0x31 must read as
    // 0x81, and 0x30 and 0x3C as thickness 0x0C, printed as 12. A pair of 0x0F gives FF and brings
    // out every listed bit of a group in table order. Bed 2 bit 0x80 has a text for Lucen, but for
    // series 2 it must give the header and nothing more.
    Check({
        {"HighNibblesIgnored",
         all,
         {{6, 0x38}, {7, 0x31}},
         0,
         0,
         {"Command = 81", "\tEnd of operation", "\tFeed failed because the scanner is not ready", "",
          "Sheet thickness = 0"}},
        {"AllZero", all, {}, 0, 0, {"Sheet thickness = 0"}},
        {"CommandEveryBit",
         all,
         {{6, 0x0F}, {7, 0x0F}},
         0,
         0,
         {"Command = FF", "\tEnd of operation", "\tFeed failed because of a skew error",
          "\tFeed failed because of a thickness error", "\tFeed failed because of a jam",
          "\tFeed failed because of a light/dark check error", "\tFeed failed because the input hopper is empty",
          "\tFeed failed because the scanner is not ready", "", "Sheet thickness = 0"}},
        {"Bed",
         all,
         {{8, 0x0F}, {9, 0x0F}},
         0,
         0,
         {"Bed = FF", "\tSheet at printer wait station", "\tSkew error", "\tThickness error", "\tJam",
          "\tBed motor stalled", "\tInput hopper is empty", "\tScanner is not ready", "", "Sheet thickness = 0"}},
        {"Bed3",
         all,
         {{18, 0x0F}, {19, 0x0F}},
         0,
         0,
         {"Bed 3 = FF", "\tSheet failed to leave read head", "\tSheet failed to reach read head",
          "\tPre-read dark check error", "\tSkew adjustment error", "", "Sheet thickness = 0"}},
        {"Stacker",
         all,
         {{22, 0x0F}, {23, 0x0F}},
         0,
         0,
         {"Stacker = FF", "\tSheet failed to leave output sensor", "\tSheet failed to reach output sensor",
          "\tSheet unexpectedly appeared at output sensor", "\tSheet at output sensor",
          "\tSheet failed to leave select sensor", "\tSheet failed to reach select sensor",
          "\tSheet unexpectedly appeared at select sensor", "\tSheet at select sensor", "", "Sheet thickness = 0"}},
        {"ReadHeadBottomOnly",
         all,
         {{32, 0x30}, {33, 0x31}},
         0,
         0,
         {"Read Head (Top, Bottom) = 00, 01", "\tBottom read head dark check error", "", "Sheet thickness = 0"}},
        {"ReadHeadBoth",
         all,
         {{32, 0x33}, {33, 0x32}},
         0,
         0,
         {"Read Head (Top, Bottom) = 03, 02", "\tTop read head light check error", "\tTop read head dark check error",
          "\tBottom read head light check error", "", "Sheet thickness = 0"}},
        {"DataLostAndThickness",
         all,
         {{24, 0x30}, {25, 0x3C}},
         0,
         3,
         {"Data Lost (Top, Bottom) = 0, 3", "", "Sheet thickness = 12"}},
        {"Bed2Series2",
         {0, 1, 2, 10},
         {{10, 0x0F}, {11, 0x0F}},
         0,
         0,
         {"Bed 2 = FF", "\tSheet too thick", "\tSheet too thin", "\tEnd-of-batch pending", "\tInput hopper empty", "",
          "Sheet thickness = 0"}},
        {"Bed2Lucen",
         {8, 9},
         {{10, 0x08}, {11, 0x01}},
         0,
         0,
         {"Bed 2 = 81", "\tScan stalled", "\tInput hopper empty", "", "Sheet thickness = 0"}},
        {"Bed2ScanStalledHasNoTextInSeries2",
         {0, 1, 2, 10},
         {{10, 0x08}},
         0,
         0,
         {"Bed 2 = 80", "", "Sheet thickness = 0"}},
    });
}

// Models 3, 4: the series-8 layout of GetStatus6.
TEST(ScannerStatus, Series8Family) {
    const std::vector<int> both = {3, 4};
    // The 0x0E row holds only bits with no text and expects the bare header. The jam row mixes
    // several sources: s[7] = 8 and s[9] = 8 give a jam line under two headers, the front count of
    // 2 gives the lost-data line, and s[24] = 1 with s[25] = 4 gives 1 * 16 + 4 = 20.
    Check({
        {"Command",
         both,
         {{6, 0x0F}, {7, 0x0F}},
         0,
         0,
         {"Command = FF", "\tEnd of operation", "\tBed end of operation", "\tFeed failed because of a skew error",
          "\tFeed failed because of a thickness error", "\tFeed failed because of a jam",
          "\tFeed failed because of a light/dark check error", "\tFeed failed because the input hopper is empty",
          "\tFeed failed because the scanner is not ready", "", "Sheet thickness = 0"}},
        {"Bed2",
         both,
         {{10, 0x0F}, {11, 0x0F}},
         0,
         0,
         {"Bed 2 = FF", "\tPick fail error", "\tInput hopper drive error", "\tInput hopper empty", "",
          "Sheet thickness = 0"}},
        {"Bed2WithoutTexts", both, {{11, 0x0E}}, 0, 0, {"Bed 2 = 0E", "", "Sheet thickness = 0"}},
        {"Bed3",
         both,
         {{18, 0x0F}, {19, 0x0F}},
         0,
         0,
         {"Bed 3 = FF", "\tSheet failed to leave skew sensor", "\tSheet failed to reach skew sensor",
          "\tSheet unexpectedly appeared at skew sensor", "\tSheet at outside skew sensor",
          "\tSheet at rail skew sensor", "", "Sheet thickness = 0"}},
        {"JamWithDataLost",
         both,
         {{6, 0x00}, {7, 0x08}, {8, 0x00}, {9, 0x08}, {24, 0x01}, {25, 0x04}},
         2,
         0,
         {"Command = 08", "\tFeed failed because of a jam", "", "Bed = 08", "\tJam", "",
          "Data Lost (Top, Bottom) = 2, 0", "", "Sheet thickness = 20"}},
    });
}

// Model 5: one byte per value of GetStatus10.
TEST(ScannerStatus, Corvan10Family) {
    // Each value is a single full byte here, so the 0xF0 in byte 8 keeps its high bits. The 0xFF
    // in byte 4 must give no line at all, because the family has no group for it, while the 7 in
    // byte 9 shows up only as thickness. The head bytes differ, 0x81 and 0x72, so swapping bytes
    // 10 and 11 would fail.
    Check({
        {"CommandAndBed",
         {5},
         {{0, 0xFF}, {1, 0xFF}},
         0,
         0,
         {"Command = FF",
          "\tEnd of operation",
          "\tSheet is at print station",
          "\tFeed failed because of a skew error",
          "\tFeed failed because of a thickness error",
          "\tFeed failed because of a jam",
          "\tFeed failed because a stacker is full",
          "\tFeed failed because the input hopper is empty",
          "\tFeed failed because the scanner is not ready",
          "",
          "Bed = FF",
          "\tSheet is at print station",
          "\tSkew error",
          "\tThickness error",
          "\tJam",
          "\tStacker is full",
          "\tInput hopper is empty",
          "\tScanner is not ready",
          "",
          "Sheet thickness = 0"}},
        {"HopperAndPick",
         {5},
         {{2, 0xFF}, {3, 0xFF}},
         0,
         0,
         {"Hopper/Stacker = FF", "\tPick failed", "\tInput hopper drive error", "\tOutput hopper is full",
          "\tPrimary select stacker is full", "\tInput hopper is empty", "", "Pick sensor = FF",
          "\tSheet failed to leave thickness sensor", "\tSheet failed to reach thickness sensor",
          "\tSheet unexpectedly appeared at thickness sensor", "\tSheet is at thickness sensor",
          "\tThickness sensor \"no paper\" value is zero", "", "Sheet thickness = 0"}},
        {"DeskewOneAndTwoNotListed", {5}, {{4, 0xFF}, {9, 7}}, 0, 0, {"Sheet thickness = 7"}},
        {"Deskew",
         {5},
         {{5, 0xFF}, {6, 0xFF}},
         0,
         0,
         {"Deskew sensors 3 and 4 = FF", "\tSheet is at deskew sensor 4", "\tSheet is at deskew sensor 3", "",
          "Deskew sensors 5 and 6 = FF", "\tSheet failed to leave deskew sensor 6",
          "\tSheet failed to reach deskew sensor 6", "\tSheet unexpectedly appeared at deskew sensor 6",
          "\tSheet is at deskew sensor 6", "\tSheet failed to leave deskew sensor 5",
          "\tSheet unexpectedly appeared at deskew sensor 5", "\tSheet is at deskew sensor 5", "",
          "Sheet thickness = 0"}},
        {"PrePrintOutputHeads",
         {5},
         {{7, 0x0F}, {8, 0xF0}, {10, 0x81}, {11, 0x72}},
         0,
         1,
         {"Pre-print sensor = 0F",
          "\tSheet failed to leave pre-print sensor",
          "\tSheet failed to reach pre-print sensor",
          "\tSheet unexpectedly appeared at pre-print sensor",
          "\tSheet at pre-print sensor",
          "",
          "Output sensor = F0",
          "\tSheet failed to leave output sensor",
          "\tSheet failed to reach output sensor",
          "\tSheet unexpectedly appeared at output sensor",
          "\tSheet is at output sensor",
          "",
          "Top read head = 81",
          "\tEnd of operation",
          "\tDark check error",
          "",
          "Bottom read head = 72",
          "\tSheet found",
          "\tDark check from background",
          "\tDark check from no light",
          "\tLight check error",
          "",
          "Data Lost (Top, Bottom) = 0, 1",
          "",
          "Sheet thickness = 0"}},
    });
}

// Models 6 and 7: GetStatus15 and GetStatus21.
TEST(ScannerStatus, Corvan15And21Family) {
    const std::vector<int> both = {6, 7};
    // Bit 0x04 of byte 6 must give two lines. The value 0xD5 is 0x80 + 0x40 + 0x10 + 0x04 + 0x01,
    // five bits but six lines, with deskew sensor 5 between the two skew lines; this pins the
    // order of the table and not just its content. Byte 9 = 0x2A is expected in decimal, as 42.
    Check({
        {"PostHeadSkewGivesTwoLines",
         both,
         {{6, 0x04}},
         0,
         0,
         {"Deskew sensors 5 and 6 = 04", "\tPost read head skew error", "\tSheet skew error at post-head skew sensor",
          "", "Sheet thickness = 0"}},
        {"PostHeadSkewAroundDeskew5",
         both,
         {{6, 0xD5}},
         0,
         0,
         {"Deskew sensors 5 and 6 = D5", "\tSheet failed to leave deskew sensor 6",
          "\tSheet failed to reach deskew sensor 6", "\tSheet is at deskew sensor 6", "\tPost read head skew error",
          "\tSheet is at deskew sensor 5", "\tSheet skew error at post-head skew sensor", "", "Sheet thickness = 0"}},
        {"BedAndHoppers",
         both,
         {{1, 0xFF}, {2, 0xFF}},
         0,
         0,
         {"Bed = FF",
          "\tSheet is at print station",
          "\tSheet is at deskew station",
          "\tPick function active",
          "\tFeed function active",
          "\tJam",
          "\tStacker is full",
          "\tInput hopper is empty",
          "\tScanner is not ready",
          "",
          "Hopper/Stackers = FF",
          "\tPick failed",
          "\tOutput hopper drive error",
          "\tInput hopper drive error",
          "\tOutput hopper is full",
          "\tPrimary select stacker is full",
          "\tSecondary select stacker is full",
          "\tInput hopper is empty",
          "",
          "Sheet thickness = 0"}},
        {"PickAndDeskewOneToFour",
         both,
         {{3, 0xFF}, {4, 0xFF}, {5, 0xFF}},
         0,
         0,
         {"Pick sensor = FF",
          "\tSheet failed to leave thickness sensor",
          "\tSheet failed to reach thickness sensor",
          "\tSheet unexpectedly appeared at thickness sensor",
          "\tSheet is at thickness sensor",
          "\tSheet failed to reach pick sensor",
          "\tSheet is at pick sensor",
          "",
          "Deskew sensors 1 and 2 = FF",
          "\tSheet failed to leave deskew sensor 2",
          "\tSheet failed to reach deskew sensor 2",
          "\tSheet is at deskew sensor 2",
          "\tSheet is at deskew sensor 1",
          "",
          "Deskew sensors 3 and 4 = FF",
          "\tSheet failed to leave deskew sensor 4",
          "\tSheet failed to reach deskew sensor 4",
          "\tSheet is at deskew sensor 4",
          "\tSheet is at deskew sensor 3",
          "",
          "Sheet thickness = 0"}},
        {"SelectSensorsAndThickness",
         both,
         {{8, 0xFF}, {9, 0x2A}},
         0,
         0,
         {"Select sensors 2 and 3 = FF", "\tSheet failed to leave select sensor 3",
          "\tSheet failed to reach select sensor 3", "\tSheet unexpectedly appeared at select sensor 3",
          "\tSheet is at select sensor 3", "\tSheet failed to leave select sensor 2",
          "\tSheet failed to reach select sensor 2", "\tSheet unexpectedly appeared at select sensor 2",
          "\tSheet is at select sensor 2", "", "Sheet thickness = 42"}},
        {"JamDataLost",
         both,
         {{0, 0x08}, {1, 0x08}},
         3,
         0,
         {"Command = 08", "\tFeed failed because of a jam", "", "Bed = 08", "\tJam", "",
          "Data Lost (Top, Bottom) = 3, 0", "", "Sheet thickness = 0"}},
    });
}

// The counts 4 and 5 are non-zero so that a lost-data line would show up if it were added before
// the null status is dealt with. The model plays no part on this path, so all eleven expect the
// same line.
TEST(ScannerStatus, UnavailableStatusIsOneLine) {
    for (int model = 0; model < 11; ++model)
        EXPECT_EQ(Lines{"Scanner status unavailable"}, ScanningErrorLines(model, nullptr, 4, 5));
}

// The status operation and buffer size per model, against a driver that answers only one.
class StatusDriver : public OMRScanner {
public:
    // Name of the last operation called. It stays empty when none was, and then the comparison
    // with the expected name fails.
    std::string called;
    // The sizes 50 and 12 are the bytes each operation checks and may write, so they have to agree
    // with StatusSizeForModel.
    void GetStatus(uint8_t* s) override { Fill("GetStatus", s, 50); }
    void GetStatus6(uint8_t* s) override { Fill("GetStatus6", s, 50); }
    int GetStatus10(uint8_t* s) override { return Fill("GetStatus10", s, 12); }
    int GetStatus15(uint8_t* s) override { return Fill("GetStatus15", s, 12); }
    int GetStatus21(uint8_t* s) override { return Fill("GetStatus21", s, 12); }

private:
    // Records the name, checks the buffer it is given, then writes to it. The result of 0 is there
    // for the int operations; the void ones drop it.
    int Fill(const char* name, uint8_t* s, int n) {
        called = name;
        // Has to run before the write below, which makes the last byte non-zero. For the 50-byte
        // operations it covers the whole array, for the 12-byte ones only the part the status
        // uses.
        for (int i = 0; i < n; ++i) EXPECT_EQ(0, s[i]) << "buffer not zero-filled at " << i;
        s[n - 1] = 0x01;
        return 0;
    }
};

// A wrong operation would fill the buffer in another layout, which the decoding cannot notice, so
// the mapping is pinned here model by model.
TEST(ScannerStatus, ReadsWithTheModelsOwnOperation) {
    // Indexed by model value. Models 8 and 9 have a decoding family of their own but share
    // GetStatus with the series-2 models.
    const char* expected[11] = {"GetStatus",   "GetStatus",   "GetStatus", "GetStatus6", "GetStatus6", "GetStatus10",
                                "GetStatus15", "GetStatus21", "GetStatus", "GetStatus",  "GetStatus"};
    for (int model = 0; model < 11; ++model) {
        SCOPED_TRACE(model);
        // A new driver for each model, so a name left from the previous round cannot satisfy the
        // comparison.
        StatusDriver driver;
        const ScannerStatusBytes s = ReadScannerStatus(driver, model);
        EXPECT_EQ(expected[model], driver.called);
        // Models 5, 6 and 7 are the USB ones. The u suffix keeps both sides unsigned, as size is a
        // size_t.
        EXPECT_EQ(model >= 5 && model <= 7 ? 12u : 50u, s.size);
    }
}
