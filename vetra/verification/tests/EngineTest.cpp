/*
 * Checks the engine on templates and records built in memory, and the statistics and report files
 * in a scratch folder. MakeSheet and MakeRecord give a matching pair in which every cell passes,
 * and each test then spoils chosen cells, codes or TM counts and follows the effect through
 * Identify, CompareSheet, the error list and the statistics. Templates are finished before an
 * engine is built on them, because the engine compiles their codes in its constructor.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "testsupport/ScratchDirectory.h"
#include "vetra/verification/VerificationEngine.h"

namespace {

// A template sheet with the given TM counts, every cell low except the ones set later.
TemplateSheet MakeSheet(const std::string& name, uint32_t frontTMs, uint32_t backTMs, uint8_t fill = OpLow) {
    TemplateSheet s;
    s.name = name;
    TemplateLine line;
    line.fill(fill);
    // Index 47 is no cell, so it does not take the fill code.
    line[47] = 0;
    s.sides[0].assign(frontTMs, line);
    s.sides[1].assign(backTMs, line);
    return s;
}

// A record that satisfies a sheet made by MakeSheet: low cells at 0, with the TM counts given.
std::unique_ptr<SheetRecord> MakeRecord(uint32_t frontTMs, uint32_t backTMs) {
    auto r = std::make_unique<SheetRecord>();
    r->Clear();
    r->sides[0].tmCount = frontTMs;
    r->sides[1].tmCount = backTMs;
    return r;
}

// One cell's code and read level under given limits, with the two results expected separately: a
// sheet can be identified and still be in error, or the other way round.
struct LimitCase {
    const char* what;
    uint8_t code;
    uint8_t level;
    VerificationLimits limits;
    bool identified;
    bool inError;
};

class FormIdLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(FormIdLimits, IdentificationAndVerificationUseTheirOwnThresholds) {
    const LimitCase& c = GetParam();
    ReadVerificationTemplate tpl;
    tpl.Sheets().push_back(MakeSheet("a", 2, 0));
    // The only cell under test is TM 1, cell 5. The rest are low cells read at 0, which pass under
    // any limit, so the outcome depends on this cell alone.
    tpl.Sheets()[0].sides[0][1][5] = c.code;
    VerificationEngine engine(tpl, 1, c.limits);
    auto r = MakeRecord(2, 0);
    r->sides[0].rows[1][5] = c.level;
    EXPECT_EQ(engine.Identify(*r), c.identified ? 0 : -1) << c.what;
    const auto result = engine.CompareSheet(0, *r);
    EXPECT_EQ(result.outcome == VerificationEngine::Outcome::Errors, c.inError) << c.what;
    if (c.inError) {
        ASSERT_EQ(engine.Errors().size(), 1u);
        const CellError& e = engine.Errors()[0];
        // The error must carry the limit that the cell was compared with, which is the highest low
        // level for L and W and the lowest high level for H and B.
        EXPECT_EQ(e, (CellError{0, 1, 5, c.level,
                                (c.code == OpWhite || c.code == OpLow) ? c.limits.highestLow : c.limits.lowestHigh}));
        // Positions count from 0 but the statistics number TMs from 1, so TM index 1 is reported
        // as 2.
        EXPECT_EQ(engine.Statistics().lastTMInError, 2u);
    }
}

// W and B are tried on both sides of the fixed 7/8 split and of the limits. B at 7 with limit 7
// shows them apart: 7 < 8 stops identification, yet 7 >= 7 passes the comparison. With the crossed
// limits 12 and 5, a low cell at 9 passes as 9 <= 12 and a high cell at 4 fails as 4 < 5. The
// generated names use the index because a test name can't hold the spaces of the description.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormIdLimits,
    ::testing::Values(LimitCase{"W at 7 fails with low limit 3", OpWhite, 7, {3, 10}, true, true},
                      LimitCase{"W at 7 passes with low limit 7", OpWhite, 7, {7, 10}, true, false},
                      LimitCase{"W at 8 is not identified", OpWhite, 8, {3, 10}, false, true},
                      LimitCase{"B at 8 fails with high limit 9", OpBlack, 8, {3, 9}, true, true},
                      LimitCase{"B at 8 passes with high limit 8", OpBlack, 8, {3, 8}, true, false},
                      LimitCase{"B at 7 is not identified", OpBlack, 7, {3, 7}, false, false},
                      LimitCase{"H plays no part in identification", OpHigh, 0, {3, 10}, true, true},
                      LimitCase{"L above the limit", OpLow, 4, {3, 10}, true, true},
                      LimitCase{"L at the limit", OpLow, 3, {3, 10}, true, false},
                      LimitCase{"any cell ignored", OpAny, 15, {0, 15}, true, false},
                      LimitCase{"crossed limits used as they are", OpLow, 9, {12, 5}, true, false},
                      LimitCase{"crossed limits, high cell", OpHigh, 4, {12, 5}, true, true}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Identification, TMCountsAndSidesDecide) {
    ReadVerificationTemplate tpl;
    tpl.Sheets().push_back(MakeSheet("front 3", 3, 2));
    tpl.Sheets().push_back(MakeSheet("front 4", 4, 2));
    tpl.Sheets().push_back(MakeSheet("front 4 again", 4, 2));
    tpl.Sheets()[1].sides[1][0][0] = OpBlack;  // sheet 1 wants a black Form ID on the back
    const VerificationLimits limits;
    VerificationEngine twoSided(tpl, 2, limits);
    VerificationEngine oneSided(tpl, 1, limits);

    // Sheet 0 drops out on its front count of 3. On sheet 1 the back cell reads 0 where black
    // needs at least 8, so the two-sided engine goes on to sheet 2.
    auto r = MakeRecord(4, 2);
    EXPECT_EQ(twoSided.Identify(*r), 2) << "back Form ID fails on sheet 1";
    EXPECT_EQ(oneSided.Identify(*r), 1) << "back ignored with one head, first match wins";
    // 8 is the lowest level that passes as black, so sheet 1 now matches and wins over the equally
    // fitting sheet 2.
    r->sides[1].rows[0][0] = 8;
    EXPECT_EQ(twoSided.Identify(*r), 1);
    r->sides[1].tmCount = 3;
    EXPECT_EQ(twoSided.Identify(*r), -1) << "back TM count differs";
    EXPECT_EQ(oneSided.Identify(*r), 1);
    r->sides[0].tmCount = 5;
    EXPECT_EQ(oneSided.Identify(*r), -1) << "front TM count differs";

    ReadVerificationTemplate empty;
    // With no template sheets there is nothing to try, so even a record with zero TMs gives -1.
    VerificationEngine none(empty, 2, limits);
    EXPECT_EQ(none.Identify(*MakeRecord(0, 0)), -1);
}

// Checks that the list stops at its cap while the last TM and the worst level still follow the
// errors beyond it.
TEST(Comparison, ThreeThousandErrorsListOnly2048ButFollowAll) {
    ReadVerificationTemplate tpl;
    // 64 TMs x 47 cells = 3008 checked cells per side; 3000 of them made wrong below.
    tpl.Sheets().push_back(MakeSheet("many", 64, 0, OpHigh));
    VerificationEngine engine(tpl, 1, {3, 10});
    auto r = MakeRecord(64, 0);
    int made = 0;
    for (int t = 0; t < 64; ++t)
        for (int c = 0; c < 47; ++c) {
            if (made == 3000) {
                r->sides[0].rows[t][c] = 15;
                continue;
            }
            r->sides[0].rows[t][c] = 9;
            ++made;
        }
    // The lowest level sits among the unlisted errors.
    r->sides[0].rows[60][0] = 2;
    // The 3000th error has index 2999; 2999 / 47 = 63, so it lies in TM 64 counted from 1.
    const int lastTM = (3000 - 1) / 47 + 1;
    ASSERT_EQ(engine.CompareSheet(0, *r).outcome, VerificationEngine::Outcome::Errors);
    EXPECT_EQ(engine.Errors().size(), 2048u);
    // cellsInError is taken from the length of the list, so it stops at 2048 as well.
    EXPECT_EQ(engine.Statistics().cellsInError, 2048u);
    EXPECT_EQ(engine.Statistics().lastTMInError, static_cast<uint32_t>(lastTM));
    EXPECT_EQ(engine.Statistics().worstHighLevel, 2u);
    EXPECT_EQ(engine.Statistics().sheetsInError, 1u);
    // The last listed error has index 2047, which is TM 43, cell 26, since 43 * 47 = 2021. Its
    // level 9 is just below the limit of 10.
    EXPECT_EQ(engine.Errors().back(), (CellError{0, 2047 / 47, 2047 % 47, 9, 10}));
}

TEST(Comparison, LastTMInErrorFollowsTheOrderFrontThenBack) {
    ReadVerificationTemplate tpl;
    tpl.Sheets().push_back(MakeSheet("two", 50, 10));
    auto r = MakeRecord(50, 10);
    r->sides[0].rows[39][10] = 12;  // front TM 40
    r->sides[1].rows[2][46] = 5;    // back TM 3
    VerificationEngine two(tpl, 2, {3, 10});
    two.CompareSheet(0, *r);
    // The front is compared first, so TM 3 of the back overwrites TM 40 of the front although its
    // number is lower.
    EXPECT_EQ(two.Statistics().lastTMInError, 3u);
    EXPECT_EQ(two.Errors().size(), 2u);
    EXPECT_EQ(two.Statistics().worstLowLevel, 12u);
    VerificationEngine one(tpl, 1, {3, 10});
    one.CompareSheet(0, *r);
    EXPECT_EQ(one.Statistics().lastTMInError, 40u) << "the back is not compared with one head";
    EXPECT_EQ(one.Errors().size(), 1u);
}

TEST(Comparison, StatisticsAccumulateOverSheetsAndCellsInErrorIsTheLastSheetInError) {
    ReadVerificationTemplate tpl;
    tpl.Sheets().push_back(MakeSheet("s", 5, 0));
    VerificationEngine engine(tpl, 1, {3, 10});
    EXPECT_EQ(engine.Statistics(), VerificationStatistics{});
    auto r = MakeRecord(5, 0);
    // Two low cells of TM 2 read above the limit of 3, and the 9 sets the worst low level.
    r->sides[0].rows[1][0] = 6;
    r->sides[0].rows[1][1] = 9;
    engine.CompareSheet(0, *r);
    auto clean = MakeRecord(5, 0);
    EXPECT_EQ(engine.CompareSheet(0, *clean).outcome, VerificationEngine::Outcome::Clean);
    EXPECT_TRUE(engine.Errors().empty());
    // Leaves a single error of level 6, so the third sheet has fewer errors and a milder worst
    // level than the first.
    r->sides[0].rows[1][1] = 0;
    engine.CompareSheet(0, *r);
    // Three sheets scanned, two in error, last TM 2, and one cell from the last sheet in error
    // instead of a sum. The worst high level stays at its start of 15 because the template has no
    // high cells, and 9 from the first sheet outlasts the later 6.
    EXPECT_EQ(engine.Statistics(), (VerificationStatistics{3, 2, 2, 1, 15, 9}));
}

TEST(Comparison, CodeOutsideTheTableStopsWithItsPosition) {
    ReadVerificationTemplate tpl;
    tpl.Sheets().push_back(MakeSheet("bad", 3, 3));
    tpl.Sheets()[0].sides[1][2][7] = 9;
    auto r = MakeRecord(3, 3);
    // A real cell error on the front, met before the unknown code on the back, must not turn the
    // outcome into Errors or count the sheet as in error.
    r->sides[0].rows[0][0] = 15;
    VerificationEngine engine(tpl, 2, {3, 10});
    const auto result = engine.CompareSheet(0, *r);
    ASSERT_EQ(result.outcome, VerificationEngine::Outcome::InternalError);
    EXPECT_EQ(result.internal.side, 1u);
    EXPECT_EQ(result.internal.tm, 2u);
    EXPECT_EQ(result.internal.cell, 7u);
    EXPECT_EQ(result.internal.code, 9u);
    EXPECT_EQ(engine.Statistics().sheetsScanned, 1u) << "the sheet already counts as scanned";
    EXPECT_EQ(engine.Statistics().sheetsInError, 0u);
}

TEST(Comparison, OverlayMarksTooLightAndTooDark) {
    ReadVerificationTemplate tpl;
    tpl.Sheets().push_back(MakeSheet("o", 2, 2));
    tpl.Sheets()[0].sides[1][1][3] = OpHigh;
    auto r = MakeRecord(2, 2);
    r->sides[0].rows[0][4] = 8;  // low cell too dark
    r->sides[1].rows[1][3] = 1;  // high cell too light
    VerificationEngine engine(tpl, 2, {3, 10});
    engine.CompareSheet(0, *r);
    const SheetRecord overlay = engine.ErrorOverlay();
    EXPECT_EQ(overlay.sides[0].rows[0][4], 2);
    EXPECT_EQ(overlay.sides[1].rows[1][3], 1);
    // The overlay carries no TM counts from the record, so the expected value is a cleared record
    // with just the two marks.
    SheetRecord expected;
    expected.Clear();
    expected.sides[0].rows[0][4] = 2;
    expected.sides[1].rows[1][3] = 1;
    EXPECT_TRUE(overlay == expected) << "everything else is zero";
}

struct StackerCase {
    bool errors, select, mfg;
    uint32_t scanned;
    int stacker;
};

// Errors decide first: with a select stacker the sheet goes there whatever the mode or count, and
// without one it stays in stacker 1. Good sheets reach stacker 2 only in manufacturing mode at an
// even count, as the run of counts 1 to 4 shows.
TEST(Stacker, SelectStackerAndManufacturingAlternation) {
    const StackerCase cases[] = {
        {true, true, false, 1, 2},  {true, false, false, 1, 1}, {true, true, true, 2, 2},  {true, false, true, 2, 1},
        {false, true, false, 2, 1}, {false, true, true, 1, 1},  {false, true, true, 2, 2}, {false, true, true, 3, 1},
        {false, true, true, 4, 2},  {false, false, true, 2, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VerificationEngine::ChooseStacker(c.errors, c.select, c.mfg, c.scanned), c.stacker)
            << c.errors << c.select << c.mfg << " " << c.scanned;
}

TEST(StatisticsFile, PathReplacesTheExtension) {
    // Covers both kinds of separator, a dot that belongs to a folder, a name with two dots where
    // only the last part is replaced, and a name without an extension.
    const std::pair<std::string, std::string> cases[] = {
        {"/x/Vetra Templates/Desktst.tpl", "/x/Vetra Templates/Desktst.sts"},
        {"C:\\Scanner\\Vetra Templates\\Mfg.tpl", "C:\\Scanner\\Vetra Templates\\Mfg.sts"},
        {"/x.d/plain", "/x.d/plain.sts"},
        {"a.b.tpl", "a.b.sts"},
        {"noext", "noext.sts"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(StatisticsPath(in), out) << in;
}

TEST(StatisticsFile, RoundTripAndWrongSizes) {
    ScratchDirectory folder;
    const std::string path = folder.File("d.sts");
    VerificationStatistics stored{150, 7, 12, 33, 4, 11};
    ASSERT_TRUE(StoreStatistics(path, stored));
    const std::string bytes = ScratchDirectory::Read(path);
    ASSERT_EQ(bytes.size(), 24u);
    // The bytes are checked in place because the file is the struct's memory: the first field's
    // low byte is at 0 and the sixth field starts at 5 * 4 = 20. This expects little-endian order.
    // The cast is needed since 150 is negative in a signed char.
    EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 150);
    EXPECT_EQ(static_cast<uint8_t>(bytes[20]), 11);
    VerificationStatistics loaded;
    ASSERT_TRUE(LoadStatistics(path, loaded));
    EXPECT_EQ(loaded, stored);

    // Empty, one byte short, one byte over and two whole records. The fill byte of 1 would show up
    // in any field that was loaded by mistake.
    for (size_t size : {0u, 23u, 25u, 48u}) {
        folder.Write("w.sts", std::string(size, '\x01'));
        VerificationStatistics s;
        EXPECT_FALSE(LoadStatistics(folder.File("w.sts"), s)) << size;
        EXPECT_EQ(s, VerificationStatistics{}) << "unchanged on failure";
    }
    VerificationStatistics s;
    EXPECT_FALSE(LoadStatistics(folder.File("missing.sts"), s));
    EXPECT_FALSE(LoadStatistics(folder.Dir().string(), s)) << "a folder is no statistics file";
}

TEST(StatisticsFile, FailedReplaceKeepsThePreviousFileAndLeavesNoTemporary) {
    ScratchDirectory folder;
    const std::string path = folder.File("keep.sts");
    ASSERT_TRUE(StoreStatistics(path, {1, 2, 3, 4, 5, 6}));
    // The second store has to replace an existing file, and its values differ in every field from
    // the first.
    ASSERT_TRUE(StoreStatistics(path, {9, 9, 9, 9, 9, 9}));
    VerificationStatistics s;
    ASSERT_TRUE(LoadStatistics(path, s));
    EXPECT_EQ(s, (VerificationStatistics{9, 9, 9, 9, 9, 9}));

    // A folder in the way of the rename: the write fails and nothing is left behind.
    std::filesystem::create_directory(folder.File("blocked.sts"));
    EXPECT_FALSE(StoreStatistics(folder.File("blocked.sts"), s));
    // Here the parent folder is missing, so the write has nowhere to go and must report failure.
    EXPECT_FALSE(StoreStatistics(folder.File("no/such/dir.sts"), s));
    size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder.Dir())) {
        ++entries;
        EXPECT_TRUE(e.path().filename() == "keep.sts" || e.path().filename() == "blocked.sts") << e.path();
    }
    // Just the stored file and the blocking folder remain, so a leftover from either failed write
    // would raise the count.
    EXPECT_EQ(entries, 2u);
}

TEST(Report, FourteenLinesWithValuesInColumn24) {
    const std::string expected =
        "Vetra II Read Verification Report File\r\n"
        "\r\n"
        "Setup\r\n"
        "  Template path:       /r/Vetra Templates/Desktst.tpl\r\n"
        "  Highest low level:   3\r\n"
        "  Lowest high level:   A\r\n"
        "\r\n"
        "Statistics\r\n"
        "  Sheets scanned:      120\r\n"
        "  Sheets in error:     17\r\n"
        "  Last TM in error:    40\r\n"
        "  Cells in error:      2\r\n"
        "  Worst low level:     6\r\n"
        "  Worst high level:    C\r\n";
    // The fifth value, 6, is the worst high level and the sixth, 12, the worst low level; the
    // report prints them as 6 and C under the labels shown above. The limit of 10 comes out as A.
    EXPECT_EQ(FormatReport("/r/Vetra Templates/Desktst.tpl", {3, 10}, {120, 17, 40, 2, 6, 12}), expected);

    const std::string empty = FormatReport("t.tpl", {3, 10}, VerificationStatistics{});
    EXPECT_NE(empty.find("  Sheets scanned:      0\r\n"), std::string::npos);
    // Untouched statistics start at the extremes 15 and 0, so the report shows F and 0 when no
    // cell has failed.
    EXPECT_NE(empty.find("  Worst low level:     F\r\n  Worst high level:    0\r\n"), std::string::npos);
    size_t lines = 0;
    // Stepping by 2 moves past the line end just found; otherwise the search would find the same
    // one for ever.
    for (size_t at = 0; (at = empty.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    EXPECT_EQ(lines, 14u);

    ScratchDirectory folder;
    const std::string path = folder.File("report.txt");
    // The old text is longer than the new report, so overwriting in place without cutting the file
    // would leave a tail and fail the comparison below.
    folder.Write("report.txt",
                 "old report that is longer than the new one................................."
                 "......................................................................."
                 "......................................................................."
                 "......................................................................."
                 "...........................................");
    ASSERT_TRUE(WriteReport(path, "t.tpl", {3, 10}, VerificationStatistics{}));
    EXPECT_EQ(ScratchDirectory::Read(path), empty);
    EXPECT_FALSE(WriteReport(folder.File("missing/r.txt"), "t.tpl", {3, 10}, VerificationStatistics{}));
}

}  // namespace
