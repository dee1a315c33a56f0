/*
 * Builds demo decks from templates and runs their sheets through a VerificationEngine, which has
 * to recognise each sheet and find the errors the deck says it planted. The templates are either
 * made in memory or loaded from the sample files. A deck and its engine must be given the same
 * template and side count, since the engine judges the sheets by them. Within a test, Identify
 * comes first and CompareSheet second, because the comparison needs to know which template sheet
 * it is held against; the engine's statistics are read after the last sheet.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "vetra/demo/VerificationDemoDeck.h"
#include "testsupport/ScratchDirectory.h"

namespace {

// Three sheets with the same TM counts, told apart only by their Form ID cells.
ReadVerificationTemplate ThreeSheets() {
    ReadVerificationTemplate tpl;
    for (int i = 0; i < 3; ++i) {
        TemplateSheet s;
        s.name = "sheet " + std::to_string(i + 1);
        for (int side = 0; side < 2; ++side)
            for (int t = 0; t < 40; ++t) {
                TemplateLine line{};
                for (int c = 0; c < 47; ++c) line[c] = (c + t) % 5 == 0 ? OpHigh : (c % 7 == 0 ? OpAny : OpLow);
                if (t == 0) {
                    // All three cells are whitened first and one is then blackened, so the order
                    // matters: sheet 1 reads black, white, white and sheet 2 white, black, white.
                    // Both sides get the mark, so the front alone is enough in the one-sided case.
                    line[0] = line[1] = line[2] = OpWhite;
                    line[i] = OpBlack;
                }
                s.sides[side].push_back(line);
            }
        tpl.Sheets().push_back(s);
    }
    return tpl;
}

struct DeckCase {
    const char* what;
    int sideCount;
    double rate;
    VerificationLimits limits;
};

class DemoDeckMatches : public ::testing::TestWithParam<DeckCase> {};

TEST_P(DemoDeckMatches, SheetsIdentifyAndErrorsAreThePlantedOnes) {
    const DeckCase& c = GetParam();
    const ReadVerificationTemplate tpl = ThreeSheets();
    DemoDeckOptions options;
    options.sideCount = c.sideCount;
    options.sheetCount = 30;
    options.cellErrorRate = c.rate;
    options.seed = 7;
    options.limits = c.limits;
    const DemoDeck deck = BuildDemoDeck(tpl, options);
    ASSERT_EQ(deck.sheets.size(), 30u);
    VerificationEngine engine(tpl, c.sideCount, c.limits);
    uint32_t planted = 0, sheetsWithErrors = 0;
    for (size_t i = 0; i < deck.sheets.size(); ++i) {
        const SheetRecord& r = deck.sheets[i].record;
        // The deck goes round the template in order: sheet 4 of the deck comes from template sheet
        // 4 % 3 = 1.
        EXPECT_EQ(deck.templateSheet[i], i % 3);
        // The planted errors must not hide a sheet's identity. The test stops here on a mismatch,
        // since errors counted against the wrong template sheet would say nothing.
        ASSERT_EQ(engine.Identify(r), static_cast<int>(i % 3)) << c.what << " sheet " << i;
        EXPECT_EQ(r.sides[1].tmCount, c.sideCount == 2 ? 40u : 0u);
        engine.CompareSheet(deck.templateSheet[i], r);
        // Compared sheet by sheet, so a surplus error on one sheet cannot make up for a missed one
        // on another.
        EXPECT_EQ(engine.Errors().size(), deck.plantedErrors[i]) << c.what << " sheet " << i;
        planted += deck.plantedErrors[i];
        // The comparison adds 1 for a sheet with errors, however many it has.
        sheetsWithErrors += deck.plantedErrors[i] != 0;
    }
    EXPECT_EQ(engine.Statistics().sheetsInError, sheetsWithErrors);
    // Without the second branch, a deck that never plants an error would pass every case.
    if (c.rate == 0)
        EXPECT_EQ(planted, 0u);
    else
        EXPECT_GT(planted, 0u);
}

// Test names may hold only letters, digits and underscores, so the case's index is used and its
// text, with blanks and commas, appears in the messages.
INSTANTIATE_TEST_SUITE_P(Cases, DemoDeckMatches,
                         ::testing::Values(DeckCase{"clean, two sides", 2, 0.0, {3, 10}},
                                           DeckCase{"errors, two sides", 2, 0.002, {3, 10}},
                                           DeckCase{"errors, one side", 1, 0.002, {3, 10}},
                                           DeckCase{"errors, tight limits", 2, 0.01, {6, 12}}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(DemoDeck, SameSeedSameDeck) {
    const ReadVerificationTemplate tpl = ThreeSheets();
    DemoDeckOptions options;
    options.cellErrorRate = 0.01;
    options.seed = 3;
    const DemoDeck a = BuildDemoDeck(tpl, options), b = BuildDemoDeck(tpl, options);
    ASSERT_EQ(a.sheets.size(), 3u) << "one pass through the template by default";
    for (size_t i = 0; i < a.sheets.size(); ++i) EXPECT_TRUE(a.sheets[i].record == b.sheets[i].record);
    options.seed = 4;
    const DemoDeck c = BuildDemoDeck(tpl, options);
    EXPECT_FALSE(a.sheets[0].record == c.sheets[0].record);
    // A template without sheets gives an empty deck, not a failure.
    EXPECT_TRUE(BuildDemoDeck(ReadVerificationTemplate{}, options).sheets.empty());
}

}  // namespace

namespace {

struct SampleCase {
    const char* file;
    uint32_t sheets;
    uint32_t tms;
};

class SampleTemplates : public ::testing::TestWithParam<SampleCase> {};

TEST_P(SampleTemplates, LoadAndTheirDemoDecksIdentifyEverySheet) {
    const SampleCase& c = GetParam();
    ReadVerificationTemplate tpl;
    ASSERT_NO_THROW(tpl.Load(std::string(VETRA_TEMPLATES_DIR) + "/" + c.file));
    ASSERT_EQ(tpl.SheetCount(), c.sheets);
    for (uint32_t i = 0; i < c.sheets; ++i) {
        EXPECT_EQ(tpl.TMCount(i, 0), c.tms);
        EXPECT_EQ(tpl.TMCount(i, 1), c.tms);
    }
    // The fronts alone must tell the sheets apart when sides is 1. Twice the template's sheet
    // count lets every template sheet come round twice, for Desktst.tpl 8 sheets in the deck.
    for (int sides = 1; sides <= 2; ++sides) {
        DemoDeckOptions options;
        options.sideCount = sides;
        options.sheetCount = 2 * c.sheets;
        options.cellErrorRate = 0.001;
        const DemoDeck deck = BuildDemoDeck(tpl, options);
        VerificationEngine engine(tpl, sides, {});
        for (size_t i = 0; i < deck.sheets.size(); ++i) {
            const int found = engine.Identify(deck.sheets[i].record);
            // With one head only the fronts tell the sheets apart; all sample fronts differ.
            EXPECT_EQ(found, static_cast<int>(deck.templateSheet[i])) << c.file << " sides " << sides << " sheet " << i;
        }
    }
}

TEST(DemoDeckFromFile, SampleLoadsAndMissingFileGivesNoSheets) {
    DemoDeckOptions options;
    options.sheetCount = 5;
    const DemoDeck deck = BuildDemoDeckFromFile(std::string(VETRA_TEMPLATES_DIR) + "/Mfg.tpl", options);
    ASSERT_EQ(deck.sheets.size(), 5u);
    // Five sheets from a template of two: the deck wraps round and may stop in the middle of a
    // pass.
    EXPECT_EQ(deck.templateSheet, (std::vector<uint32_t>{0, 1, 0, 1, 0}));
    EXPECT_EQ(deck.sheets[1].record.sides[0].tmCount, 48u);
    // An exception would fail the test as well; a missing file has to come back as an empty deck.
    EXPECT_TRUE(BuildDemoDeckFromFile("/no/such/file.tpl", options).sheets.empty());
}

TEST(DemoDeckFromFile, DefaultTemplateOfTheRootShowsCleanSheetsAndErrors) {
    ScratchDirectory folder;
    const std::string root = folder.Dir().string() + "/";
    std::filesystem::create_directories(root + "Vetra Templates");
    std::filesystem::copy_file(std::string(VETRA_TEMPLATES_DIR) + "/Desktst.tpl", root + "Vetra Templates/Desktst.tpl",
                               std::filesystem::copy_options::overwrite_existing);
    // The false picks Desktst.tpl and the true below picks Mfg.tpl, which is left out of this
    // folder on purpose. The 7 comes back as each record's thickness, checked on the first sheet.
    const auto deck = DefaultTemplateDemoDeck(root, false, 2, 200, 7, 5);
    ReadVerificationTemplate tpl;
    tpl.Load(root + "Vetra Templates/Desktst.tpl");
    EXPECT_TRUE(DefaultTemplateDemoDeck(root, true, 2, 10).empty()) << "no Mfg.tpl there";
    ASSERT_EQ(deck.size(), 200u);
    EXPECT_EQ(deck[0].record.thickness, 7u);
    VerificationEngine engine(tpl, 2, {});
    for (const auto& sheet : deck) {
        const int found = engine.Identify(sheet.record);
        // Must hold before the cast below, which would turn -1 into 4294967295 and so into a sheet
        // number far outside the template.
        ASSERT_GE(found, 0);
        engine.CompareSheet(static_cast<uint32_t>(found), sheet.record);
    }
    // Of the 200 sheets, 21 to 69 may be in error, so the deck shows both kinds without the test
    // being tied to an exact count.
    EXPECT_GT(engine.Statistics().sheetsInError, 20u);
    EXPECT_LT(engine.Statistics().sheetsInError, 70u);
}

INSTANTIATE_TEST_SUITE_P(Files, SampleTemplates,
                         ::testing::Values(SampleCase{"Desktst.tpl", 4, 60}, SampleCase{"Mfg.tpl", 2, 48}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
