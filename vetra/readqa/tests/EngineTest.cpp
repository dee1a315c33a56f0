/*
 * Tests the engine without a scanner or window, on decks built by the simulator or on records
 * filled with random bytes. The deck tests merge four sheets into a composite and follow the order
 * of a real pass, Identify before Check, with levels planted in chosen cells to provoke errors.
 * Together they pin down the edges of the ranges, the mirrored numbering of the back and the
 * wording of the results.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>

#include "simulator/decks/CalibrationDeck.h"
#include "vetra/readqa/ReadQAEngine.h"

namespace {

// The composite of the first four sheets of a deck.
std::unique_ptr<SheetRecord> CompositeOf(const std::vector<SimulatedSheet>& deck) {
    auto composite = std::make_unique<SheetRecord>();
    // The deck must hold at least four sheets; later ones are ignored.
    ReadQAEngine::BuildComposite({&deck[0].record, &deck[1].record, &deck[2].record, &deck[3].record}, *composite);
    return composite;
}

// The cases cover rounding down, unsorted input and the full byte range: 255, 255, 0 and 0 give
// 255 / 2 = 127, and 200, 16, 17 and 0 give (16 + 17) / 2 = 16.
TEST(ReadQAEngine, MedianOfFour) {
    const struct {
        uint8_t a, b, c, d, median;
    } cases[] = {{2, 9, 3, 4, 3}, {15, 15, 14, 0, 14}, {0, 0, 0, 0, 0},   {15, 15, 15, 15, 15},  {1, 2, 3, 4, 2},
                 {4, 3, 2, 1, 2}, {7, 8, 7, 8, 7},     {0, 15, 0, 15, 7}, {255, 255, 0, 0, 127}, {200, 16, 17, 0, 16}};
    for (const auto& c : cases) EXPECT_EQ(c.median, ReadQAEngine::Median(c.a, c.b, c.c, c.d)) << int(c.a);
}

TEST(ReadQAEngine, CompositeTakesTheMedianOfEveryByteOfTheFirst27Rows) {
    // The fixed seed gives the same bytes on every run.
    std::mt19937 random(7);
    std::vector<std::unique_ptr<SheetRecord>> sheets;
    for (int i = 0; i < 4; ++i) {
        auto r = std::make_unique<SheetRecord>();
        auto* bytes = reinterpret_cast<uint8_t*>(r.get());
        // Values run from 0 to 19, so bytes above the level scale are merged too. The whole record
        // is filled, counts included, so a count copied from a sheet instead of being set would
        // show up.
        for (size_t b = 0; b < sizeof(SheetRecord); ++b) bytes[b] = static_cast<uint8_t>(random() % 20);
        sheets.push_back(std::move(r));
    }
    SheetRecord composite;
    // The composite starts out full of nonzero bytes, so the zero checks below prove that
    // BuildComposite clears it.
    std::memset(&composite, 0xAB, sizeof composite);
    ReadQAEngine::BuildComposite({sheets[0].get(), sheets[1].get(), sheets[2].get(), sheets[3].get()}, composite);
    for (int s = 0; s < 2; ++s) {
        EXPECT_EQ(27u, composite.Side(s).tmCount);
        EXPECT_EQ(0u, composite.Side(s).dataLost);
        for (int t = 0; t < SheetSide::MaxTMs; ++t)
            for (int b = 0; b < SheetSide::RowBytes; ++b) {
                const uint8_t expected =
                    t < 27 ? ReadQAEngine::Median(sheets[0]->sides[s].rows[t][b], sheets[1]->sides[s].rows[t][b],
                                                  sheets[2]->sides[s].rows[t][b], sheets[3]->sides[s].rows[t][b])
                           : 0;
                ASSERT_EQ(expected, composite.sides[s].rows[t][b]) << s << " " << t << " " << b;
            }
    }
    EXPECT_EQ(0u, composite.optionTextLength);
    EXPECT_EQ(0u, composite.thickness);
}

TEST(ReadQAEngine, IdentifiesTheHeadTheDeckPassed) {
    const struct {
        const char* name;
        bool faceDown;
        int sideCount;
        bool twoSided;
        int tm16Level;  // planted into one cell of the printed bar, -1 none
        ReadHead head;
    } cases[] = {
        {"face up, one head", false, 1, false, -1, ReadHead::Top},
        {"face up, two heads", false, 2, true, -1, ReadHead::Top},
        {"face down, two heads", true, 2, true, -1, ReadHead::Bottom},
        {"face down, one head", true, 1, false, -1, ReadHead::None},
        {"a light cell in the bar", false, 1, false, 11, ReadHead::None},
        {"a light cell in the bar, two heads", false, 2, true, 11, ReadHead::None},
        {"the bar's lightest allowed level", false, 1, false, 12, ReadHead::Top},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CalibrationDeckOptions o;
        o.faceDown = c.faceDown;
        o.sideCount = c.sideCount;
        // TM 16 read face down is TM 12 (28 - 16). The lowest level allowed in that bar is 12, so
        // a planted 11 defeats the match while 12 still passes.
        if (c.tm16Level >= 0) o.overrides = {{-1, c.faceDown ? 1 : 0, c.faceDown ? 12 : 16, 30, uint8_t(c.tm16Level)}};
        const auto composite = CompositeOf(BuildCalibrationDeck(o));
        // A deck fed face down has its rows on the back, which a one-head engine does not try,
        // hence None for that case.
        ReadQAEngine engine({47, c.twoSided ? 47 : 0}, c.twoSided);
        EXPECT_EQ(c.head, engine.Identify(*composite));
        if (c.head != ReadHead::None) {
            // The clean deck passes the QA rows on the identified side.
            EXPECT_TRUE(engine.Check(*composite, c.head));
            EXPECT_TRUE(engine.Errors().empty());
        }
    }
}

// The planted cells are outside the identification rows 16 and 22, so the head is still found and
// exactly one error remains.
TEST(ReadQAEngine, QAErrorsAreListedInTheCheckedSidesNumbering) {
    const struct {
        const char* name;
        bool faceDown;
        int side, tm, cell;  // as read
        uint8_t level;
        const char* line;
        uint8_t overlay;
    } cases[] = {
        {"bottom head, deck TM 19", true, 1, 9, 5, 4, "9\t5\t4\tD-F", 1},
        {"top head, deck TM 19", false, 0, 19, 5, 4, "19\t5\t4\tD-F", 1},
        {"top head, deck TM 26 too dark", false, 0, 26, 47, 5, "26\t47\t5\t0-4", 2},
        {"bottom head, deck TM 26", true, 1, 2, 1, 9, "2\t1\t9\t0-4", 2},
        {"a level past the scale", false, 0, 23, 3, 200, "23\t3\tC8\t6-A", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CalibrationDeckOptions o;
        o.faceDown = c.faceDown;
        // The position is given as the head reads it: deck TM 19 is TM 9 on the back (28 - 19).
        // Level 200 is checked and listed uncapped, as C8.
        o.overrides = {{-1, c.side, c.tm, c.cell, c.level}};
        const auto composite = CompositeOf(BuildCalibrationDeck(o));
        ReadQAEngine engine({47, 47}, true);
        const ReadHead head = engine.Identify(*composite);
        ASSERT_EQ(c.faceDown ? ReadHead::Bottom : ReadHead::Top, head);
        EXPECT_FALSE(engine.Check(*composite, head));
        ASSERT_EQ(1u, engine.Errors().size());
        EXPECT_EQ(std::vector<std::string>{c.line}, engine.ErrorLines());
        const SheetRecord overlay = engine.ErrorOverlay(head);
        EXPECT_EQ(c.overlay, overlay.Side(c.side).rows[c.tm - 1][c.cell - 1]);
        // The same position on the other side must stay zero, which shows that the mark went to
        // the head's side alone.
        EXPECT_EQ(0, overlay.Side(1 - c.side).rows[c.tm - 1][c.cell - 1]);
    }
}

TEST(ReadQAEngine, CellsBeyondTheSidesCountAreNeverChecked) {
    const struct {
        int cells;
        size_t errors;
    } cases[] = {{47, 4 * 7}, {40, 0}, {24, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cells);
        CalibrationDeckOptions o;
        o.cells = 47;  // the composite is filled across, whatever the head
        // Level 15 is above the range of each of the rows 23 to 26, so 47 checked cells give 4 * 7
        // = 28 errors; with 40 or 24 the planted cells lie beyond the count. TM 22 is left out
        // because a 15 there would make Identify fail.
        for (int tm = 23; tm <= 26; ++tm)
            for (int cell = 41; cell <= 47; ++cell) o.overrides.push_back({-1, 0, tm, cell, 15});
        const auto composite = CompositeOf(BuildCalibrationDeck(o));
        ReadQAEngine engine({c.cells, 0}, false);
        ASSERT_EQ(ReadHead::Top, engine.Identify(*composite));
        EXPECT_EQ(c.errors == 0, engine.Check(*composite, ReadHead::Top));
        EXPECT_EQ(c.errors, engine.Errors().size());
    }
}

// 376 is the largest count a 47-cell head can give, 8 QA rows times 47 cells. A single error takes
// the singular in both sentences.
TEST(ReadQAEngine, ResultTexts) {
    EXPECT_EQ("The top read head passed.", QAPassedMessage(ReadHead::Top));
    EXPECT_EQ("The bottom read head passed.", QAPassedMessage(ReadHead::Bottom));
    const struct {
        ReadHead head;
        size_t errors;
        const char* text;
    } cases[] = {
        {ReadHead::Top, 1, "The top read head failed with 1 error.\nDo you want to see the error location?"},
        {ReadHead::Bottom, 2, "The bottom read head failed with 2 errors.\nDo you want to see the error locations?"},
        {ReadHead::Top, 376, "The top read head failed with 376 errors.\nDo you want to see the error locations?"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, QAFailedQuestion(c.head, c.errors));
}

}  // namespace
