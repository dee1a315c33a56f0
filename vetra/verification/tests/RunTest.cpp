/*
 * Drives complete read verification runs against an in-memory sheet deck and a scripted operator,
 * then checks stacking, the statistics file, the report, the dialogs and the progress fields. The
 * fixture writes a two-sheet template into a scratch folder; a test queues records, scripts the
 * answers and calls Run, which takes its setup from the operator and its sheets from the scanner.
 * The run works on the fixture's own settings, scanner and operator, so a test reads the outcome
 * from those objects and must reset what it reuses for a second run. The last test checks the text
 * formatting functions without a run.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>

#include "vetra/demo/VerificationDemoDeck.h"
#include "vetra/verification/ReadVerificationRun.h"
#include "testsupport/ScratchDirectory.h"
#include "testsupport/SheetSourceDouble.h"

namespace {

// Feeds a prepared deck and records what the run did with each sheet. Before every read it
// notes what the statistics file holds, so tests see when it was written.
class FakeScanner : public SheetSourceDouble {
public:
    std::deque<SheetRecord> deck;
    std::vector<int> stacked;
    // Entry n shows the file as it stood after n sheets were read. A deck of 120 gives 121
    // entries, because the read that finds the deck empty is logged too.
    std::vector<int64_t> statsFileBeforeRead;  // sheets scanned in the file, -1 when missing
    std::string statsPath;
    int flushes = 0, readies = 0;
    bool ready = true;

    bool ReadSheet(SheetRecord& record, int stacker) override {
        EXPECT_EQ(stacker, 0) << "the sheet is stacked once compared";
        VerificationStatistics s;
        statsFileBeforeRead.push_back(LoadStatistics(statsPath, s) ? int64_t{s.sheetsScanned} : -1);
        // Running out of sheets is reported as a failed read, which ends the run. The check comes
        // after the log entry so that this last read also shows the file's state.
        if (deck.empty()) return false;
        record = deck.front();
        deck.pop_front();
        return true;
    }
    bool WaitUntilReady() override { return ready; }
    bool StackSheet(int stacker) override {
        stacked.push_back(stacker);
        return true;
    }
    bool FlushTransport(int stacker) override {
        EXPECT_EQ(stacker, -1);
        ++flushes;
        return true;
    }
    bool SetReady(bool) override {
        // Counts calls whatever the argument, so a test can tell how often an answer in a dialog
        // made the scanner ready again.
        ++readies;
        return true;
    }
};

// Answers the dialogs from a script and keeps what they showed.
class ScriptedOperator : public VerificationOperator {
public:
    // How many times Setup accepts. Run comes back to Setup after a load error or a cancelled
    // ready check, so a finite number is what lets Run return.
    int setupsLeft = 1;
    std::function<void(ReadVerificationSettings&)> editSetup;
    std::vector<std::string> errors;
    std::deque<IdentifyChoice> identifyAnswers;
    std::deque<ErrorsChoice> errorsAnswers;
    std::vector<std::vector<std::string>> errorsShown;
    struct Image {
        std::string suffix;
        bool overlay;
        int rangeLow;
    };
    std::vector<Image> images;
    // Called with the number of ticks already done: 0 before the first tick, 99 once 99 ticks are
    // finished. Tests use it to press buttons in the middle of a run.
    std::function<void(ReadVerificationRun&, int tick)> beforeTick;
    int ticks = 0;
    std::vector<std::vector<ReadVerificationRun::ProgressField>> progress;

    bool Setup(ReadVerificationSettings& settings) override {
        // The count drops on a refused call too and may go below zero, hence the test for <= 0. A
        // test that runs again with the same operator has to set it back.
        if (setupsLeft-- <= 0) return false;
        // Edits apply to settings that already hold the run's defaults, so a test states just what
        // differs from them.
        if (editSetup) editSetup(settings);
        return true;
    }
    void ShowError(const std::string& text) override { errors.push_back(text); }
    void RunProgress(ReadVerificationRun& run) override {
        for (;;) {
            if (beforeTick) beforeTick(run, ticks);
            ++ticks;
            // The tick that returns false has been counted as well, so ticks stays 0 only when the
            // progress dialog was never run.
            if (!run.Tick()) break;
        }
    }
    void RefreshProgress(const ReadVerificationRun& run) override { progress.push_back(run.Progress()); }
    IdentifyChoice AskIdentify() override {
        // With no scripted answer left the run is ended rather than continued, so an unexpected
        // stray sheet cannot keep the dialog coming back.
        if (identifyAnswers.empty()) return IdentifyChoice::No;
        const IdentifyChoice c = identifyAnswers.front();
        identifyAnswers.pop_front();
        return c;
    }
    ErrorsChoice ShowErrors(const ReadVerificationRun& run) override {
        errorsShown.push_back(run.ErrorLines());
        // The default differs from AskIdentify: an unscripted error list resumes, and the rest of
        // the deck is still read.
        if (errorsAnswers.empty()) return ErrorsChoice::Resume;
        const ErrorsChoice c = errorsAnswers.front();
        errorsAnswers.pop_front();
        return c;
    }
    void ShowImage(const SheetRecord&, const SheetRecord* overlay, const std::string& suffix, int rangeLow) override {
        // Just the presence of the overlay is kept, so no pointer to a sheet record is held after
        // the call.
        images.push_back({suffix, overlay != nullptr, rangeLow});
    }
};

std::string Field(const std::vector<ReadVerificationRun::ProgressField>& fields, int id) {
    for (const auto& f : fields)
        if (f.id == id) return f.text;
    // An id that is not among the fields gives "?", which makes the comparison in the test fail
    // visibly.
    return "?";
}

// A demo root with one small template of two sheets, 10 TMs a side.
class RunFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to be taken before a run starts, because Run changes the current directory to the
        // template folder.
        original = std::filesystem::current_path();
        std::filesystem::create_directories(folder.Dir() / "Vetra Templates");
        root = folder.Dir().string() + "/";
        templatePath = root + "Vetra Templates/Desktst.tpl";
        std::string text = "Template {\n";
        for (int i = 0; i < 2; ++i) {
            text += "Sheet \"Sheet " + std::to_string(i + 1) + "\" {\n";
            for (const char* side : {"Front", "Back"}) {
                text += std::string(side) + " {\n";
                for (int t = 0; t < 10; ++t) {
                    // Rows 0, 3, 6 and 9 are high and the others low, so row 1, where AddDeck puts
                    // its errors, expects low cells.
                    std::string line(47, t % 3 ? 'L' : 'H');
                    // The first two cells of row 0 tell the sheets apart: black then white on
                    // sheet 1, white then black on sheet 2.
                    if (t == 0) line.replace(0, 2, i == 0 ? "BW" : "WB");
                    text += line + "\n";
                }
                text += "}\n";
            }
            text += "}\n";
        }
        // The temporary stream is closed at the end of this statement, so the whole text is on
        // disk before Load opens it.
        std::ofstream(templatePath, std::ios::binary) << text + "}\n";
        ASSERT_NO_THROW(tpl.Load(templatePath));
        // The run keeps its statistics beside the template under the same base name, so the
        // scanner has to watch exactly this path.
        scanner.statsPath = root + "Vetra Templates/Desktst.sts";
        settings = ReadVerificationSettings{};
    }
    // Runs before the members are destroyed, so the process has left the scratch folder by the
    // time its ScratchDirectory object goes away.
    void TearDown() override { std::filesystem::current_path(original); }

    // Adds sheets cycling through the template; errorsAt holds deck positions (from 0) that
    // get `cells` errors each.
    void AddDeck(uint32_t count, const std::vector<uint32_t>& errorsAt = {}, int cells = 1, int sides = 2) {
        DemoDeckOptions options;
        options.sideCount = sides;
        options.sheetCount = count;
        const DemoDeck deck = BuildDemoDeck(tpl, options);
        for (uint32_t i = 0; i < count; ++i) {
            // Errors go into a copy of the record. Row 1 and cells from 10 on appear in error
            // lines as TM 2 and cell 11 onwards, since those count from 1. Records are appended,
            // so a second call adds to what is left in the deck.
            SheetRecord r = deck.sheets[i].record;
            if (std::find(errorsAt.begin(), errorsAt.end(), i) != errorsAt.end())
                for (int c = 0; c < cells; ++c) r.sides[0].rows[1][10 + c] = 9;  // low cells read dark
            scanner.deck.push_back(r);
        }
    }

    ReadVerificationRun MakeRun(bool mfg = false, bool select = true, int sides = 2) {
        ReadVerificationEnvironment env;
        env.rootDirectory = root;
        env.manufacturingMode = mfg;
        env.hasSelectStacker = select;
        env.sideCount = sides;
        // Settings edited by the run or by Setup show up in the fixture afterwards, which the
        // tests on defaults depend on.
        return ReadVerificationRun(settings, env, scanner, op);
    }

    ScratchDirectory folder;
    std::filesystem::path original;
    std::string root, templatePath;
    ReadVerificationTemplate tpl;
    ReadVerificationSettings settings;
    FakeScanner scanner;
    ScriptedOperator op;
};

TEST_F(RunFixture, StartDefaultsAndCurrentDirectory) {
    settings.highestLow = 5;
    settings.resume = true;
    settings.reportToFile = true;
    settings.reportPath = "kept.txt";
    // Setup refuses at once, so both runs below apply their defaults and return without reading a
    // sheet.
    op.setupsLeft = 0;
    MakeRun(false).Run();
    EXPECT_EQ(settings.templatePath, templatePath) << "the default template exists";
    EXPECT_FALSE(settings.stopOnErrors);
    // The second run starts from the settings the first one left. Levels, resume and stopOnErrors
    // are set anew, while the report choice survives both runs.
    MakeRun(true).Run();
    EXPECT_EQ(settings.highestLow, 3u);
    EXPECT_EQ(settings.lowestHigh, 10u);
    EXPECT_TRUE(settings.stopOnErrors) << "manufacturing mode";
    EXPECT_FALSE(settings.resume);
    EXPECT_TRUE(settings.reportToFile);
    EXPECT_EQ(settings.reportPath, "kept.txt");
    EXPECT_EQ(std::filesystem::current_path(), folder.Dir() / "Vetra Templates");

    // Manufacturing mode looks for Mfg.tpl, which is missing: the previous path stays.
    settings.templatePath = "/elsewhere/x.tpl";
    MakeRun(true).Run();
    EXPECT_EQ(settings.templatePath, "/elsewhere/x.tpl");
}

TEST_F(RunFixture, HundredTwentySheetsWithKnownErrors) {
    // Position 99 is the 100th sheet, so the write at 100 is tested on a sheet in error. The even
    // positions are sheet 1 of the template and the odd ones sheet 2, so both get errors.
    const std::vector<uint32_t> bad = {4, 17, 50, 99, 118};
    AddDeck(120, bad, 3);
    op.editSetup = [&](ReadVerificationSettings& s) {
        s.reportToFile = true;
        s.reportPath = root + "report.txt";
    };
    MakeRun().Run();
    EXPECT_TRUE(op.errors.empty());
    // The deck runs out after 120: the 121st read fails and ends the run.
    ASSERT_EQ(scanner.statsFileBeforeRead.size(), 121u);
    EXPECT_EQ(scanner.statsFileBeforeRead[99], -1) << "nothing written before the 100th sheet";
    EXPECT_EQ(scanner.statsFileBeforeRead[100], 100) << "written when the 100th sheet was compared";
    EXPECT_EQ(scanner.statsFileBeforeRead[120], 100);
    VerificationStatistics s;
    ASSERT_TRUE(LoadStatistics(scanner.statsPath, s));
    // Of the six numbers, 120 sheets were scanned and 5 were in error. The last two are the worst
    // levels: 15 for high cells and 9, the value AddDeck plants, for low cells.
    EXPECT_EQ(s, (VerificationStatistics{120, 5, 2, 3, 15, 9})) << "written again at the end";
    ASSERT_EQ(scanner.stacked.size(), 120u);
    for (uint32_t i = 0; i < 120; ++i)
        EXPECT_EQ(scanner.stacked[i], std::count(bad.begin(), bad.end(), i) ? 2 : 1) << "sheet " << i;
    // The levels 3 and 10 are the defaults, which this setup leaves alone.
    EXPECT_EQ(ScratchDirectory::Read(root + "report.txt"), FormatReport(templatePath, {3, 10}, s));
}

TEST_F(RunFixture, RunStoppedAfter99SheetsWritesNoStatistics) {
    AddDeck(120);
    // Pressed once the 99th sheet is read: the run reads no other.
    op.beforeTick = [](ReadVerificationRun& run, int tick) {
        if (tick == 99) run.RequestStop();
    };
    MakeRun().Run();
    EXPECT_EQ(scanner.stacked.size(), 99u);
    // Neither the write at 100 sheets nor the one at the end of a run has taken place, so the file
    // was never created.
    EXPECT_FALSE(std::filesystem::exists(scanner.statsPath));
}

TEST_F(RunFixture, ResumeAddsToTheLoadedCounts) {
    // Starting at 150 places the next multiple of 100 after 50 new sheets. This shows that the
    // periodic write goes by the total count and not by the sheets of this run.
    ASSERT_TRUE(StoreStatistics(scanner.statsPath, {150, 4, 7, 2, 9, 6}));
    AddDeck(60, {10}, 2);
    op.editSetup = [](ReadVerificationSettings& s) { s.resume = true; };
    MakeRun().Run();
    EXPECT_TRUE(op.errors.empty());
    ASSERT_EQ(scanner.statsFileBeforeRead.size(), 61u);
    EXPECT_EQ(scanner.statsFileBeforeRead[49], 150);
    EXPECT_EQ(scanner.statsFileBeforeRead[50], 200) << "written at 200";
    VerificationStatistics s;
    ASSERT_TRUE(LoadStatistics(scanner.statsPath, s));
    // Counts add up: 150 + 60 = 210 sheets and 4 + 1 = 5 in error. The worst levels merge instead:
    // the high one stays at the loaded 9 because this deck reads 15, and the low one rises from 6
    // to 9.
    EXPECT_EQ(s, (VerificationStatistics{210, 5, 2, 2, 9, 9}));
}

TEST_F(RunFixture, ResumeWithoutAUsableFileGoesBackToSetup) {
    // The empty string means no file at all; the other two give a file that is too short and one
    // of 25 bytes, neither of which loads.
    for (const std::string& content : std::vector<std::string>{"", "short", std::string(25, 'x')}) {
        std::filesystem::remove(scanner.statsPath);
        if (!content.empty()) std::ofstream(scanner.statsPath, std::ios::binary) << content;
        // A new operator clears the errors and ticks of the previous pass and allows one setup
        // again.
        op = ScriptedOperator{};
        op.editSetup = [](ReadVerificationSettings& s) { s.resume = true; };
        AddDeck(2);
        MakeRun().Run();
        ASSERT_EQ(op.errors, std::vector<std::string>{"Unable to load previous statistics."}) << content.size();
        EXPECT_EQ(op.ticks, 0);
        // Nothing was read, so the two sheets are still queued and would pile up over the passes.
        scanner.deck.clear();
    }
}

TEST_F(RunFixture, TemplateErrorsAndCancelledReadyCheckGoBackToSetup) {
    // One setup for each way back: a template that is missing, one that does not parse, and a good
    // one whose ready check is cancelled. The fourth request is refused and ends Run.
    op.setupsLeft = 3;
    int setups = 0;
    op.editSetup = [&](ReadVerificationSettings& s) {
        ++setups;
        if (setups == 1) s.templatePath = root + "missing.tpl";
        if (setups == 2) {
            // "LLz" is too short as well, yet the message names the operator, because characters
            // are checked before the length.
            std::ofstream(root + "bad.tpl") << "Template { Sheet { Front { LLz } } }";
            s.templatePath = root + "bad.tpl";
        }
        if (setups == 3) s.templatePath = templatePath;
    };
    scanner.ready = false;
    AddDeck(2);
    MakeRun().Run();
    EXPECT_EQ(setups, 3);
    EXPECT_EQ(op.errors, (std::vector<std::string>{"Unable to open template file '" + root + "missing.tpl'.",
                                                   "Invalid cell operator 'z' in template file."}));
    EXPECT_EQ(op.ticks, 0) << "the cancelled ready check runs nothing";
    EXPECT_EQ(scanner.deck.size(), 2u);
}

TEST_F(RunFixture, UnidentifiedSheetsCountNowhere) {
    AddDeck(3);
    SheetRecord stray = scanner.deck.front();
    stray.sides[0].rows[0][0] = 0;  // black Form ID of sheet 1 missing, white one of sheet 2 too dark below
    stray.sides[0].rows[0][1] = 0;
    scanner.deck.insert(scanner.deck.begin() + 1, stray);
    // The deck is now a good sheet, two strays and two good sheets.
    scanner.deck.insert(scanner.deck.begin() + 1, stray);
    // Image shows the sheet and asks again, so the first stray uses up Image and Yes and the
    // second one the last Yes.
    op.identifyAnswers = {IdentifyChoice::Image, IdentifyChoice::Yes, IdentifyChoice::Yes};
    MakeRun().Run();
    EXPECT_EQ(scanner.stacked.size(), 3u) << "only identified sheets are stacked by the run";
    ASSERT_EQ(op.images.size(), 1u);
    EXPECT_EQ(op.images[0].suffix, "");
    EXPECT_FALSE(op.images[0].overlay);
    EXPECT_EQ(op.images[0].rangeLow, 1);
    EXPECT_EQ(scanner.readies, 2) << "Yes makes the scanner ready";
    EXPECT_EQ(Field(op.progress.back(), 3106), "3") << "sheets scanned";

    // "&No" ends the run.
    scanner.stacked.clear();
    op = ScriptedOperator{};
    AddDeck(1);
    scanner.deck.push_front(stray);
    op.identifyAnswers = {IdentifyChoice::No};
    MakeRun().Run();
    EXPECT_TRUE(scanner.stacked.empty());
    // The stray was taken and the good sheet behind it was left unread.
    EXPECT_EQ(scanner.deck.size(), 1u);
}

TEST_F(RunFixture, StopOnErrorsShowsTheListAndStopEndsTheRun) {
    AddDeck(6, {1, 3}, 2);
    op.editSetup = [](ReadVerificationSettings& s) { s.stopOnErrors = true; };
    op.errorsAnswers = {ErrorsChoice::Resume, ErrorsChoice::Stop};
    MakeRun().Run();
    ASSERT_EQ(op.errorsShown.size(), 2u);
    EXPECT_EQ(op.errorsShown[0], (std::vector<std::string>{"Front\t  2\t11\t9\t0-3", "Front\t  2\t12\t9\t0-3"}));
    // The sheet in error goes to stacker 2 even when the answer is Stop; the two sheets after it
    // stay in the deck.
    EXPECT_EQ(scanner.stacked, (std::vector<int>{1, 2, 1, 2})) << "the run ended on the second sheet in error";
    EXPECT_EQ(scanner.readies, 1) << "Resume makes the scanner ready";
}

TEST_F(RunFixture, ManufacturingModeAlternatesGoodSheets) {
    AddDeck(7, {4});
    op.editSetup = [&](ReadVerificationSettings& s) {
        s.templatePath = templatePath;  // Mfg.tpl, the default here, does not exist
        s.stopOnErrors = false;
    };
    MakeRun(true).Run();
    // Good sheets go to 1 at even deck positions and to 2 at odd ones. The sheet in error at
    // position 4 goes to 2 but still uses up its turn, so position 5 gets 2 and position 6 gets 1.
    EXPECT_EQ(scanner.stacked, (std::vector<int>{1, 2, 1, 2, 2, 2, 1}));
    scanner.stacked.clear();
    AddDeck(3);
    // The first run used up the setup. The edit function is still in place and supplies the
    // template path again.
    op.setupsLeft = 1;
    MakeRun(true, false).Run();
    EXPECT_EQ(scanner.stacked, (std::vector<int>{1, 1, 1})) << "no select stacker";
}

TEST_F(RunFixture, ImageRequestShowsTheLastSheetAfterIt) {
    AddDeck(3);
    op.editSetup = [](ReadVerificationSettings& s) { s.highestLow = 14; };
    op.beforeTick = [](ReadVerificationRun& run, int tick) {
        if (tick == 1) run.RequestImage();
    };
    MakeRun().Run();
    ASSERT_EQ(op.images.size(), 1u);
    // The range starts one above highestLow, here 14 + 1. The image shown for an unidentified
    // sheet starts at 1 instead.
    EXPECT_EQ(op.images[0].rangeLow, 15);
    EXPECT_FALSE(op.images[0].overlay);
}

TEST_F(RunFixture, ProgressFieldsNameTheWorstLevelsLikeTheDialog) {
    AddDeck(2, {0});
    MakeRun().Run();
    auto field = [&](int id) { return Field(op.progress.back(), id); };
    EXPECT_EQ(field(3100), "Desktst");
    EXPECT_EQ(field(3101), "3");
    // Levels are written in hexadecimal, so the default lowestHigh of 10 becomes A and a level of
    // 15 becomes F.
    EXPECT_EQ(field(3102), "A");
    EXPECT_EQ(field(3103), "Sheet 2");
    EXPECT_EQ(field(3104), "10");
    EXPECT_EQ(field(3106), "2");
    EXPECT_EQ(field(3109), "1");
    EXPECT_EQ(field(3110), "9") << "Worst Low Level shows offset 20";
    EXPECT_EQ(field(3111), "F") << "Worst High Level shows offset 16";
    // The first refresh comes before a sheet has been identified, so there is no name to show yet.
    EXPECT_EQ(Field(op.progress.front(), 3103), "<NONE>");
}

// Each error holds side, TM, cell, level read and limit, with TM and cell counted from 0 but
// printed from 1: {1, 255, 46, 1, 0} prints 256 and 47. A low limit of 3 becomes 0-3 and a high
// limit of 10 becomes A-F; at the ends of the scale, 0 and 15, a single digit remains.
TEST(ErrorLines, ExpectedRangeTexts) {
    const std::pair<CellError, std::string> cases[] = {
        {{0, 0, 0, 9, 3}, "Front\t  1\t 1\t9\t0-3"},
        {{1, 255, 46, 1, 0}, "Back\t256\t47\t1\t0"},
        {{0, 9, 9, 4, 10}, "Front\t 10\t10\t4\tA-F"},
        {{1, 2, 3, 14, 15}, "Back\t  3\t 4\tE\tF"},
    };
    for (const auto& [error, line] : cases) EXPECT_EQ(FormatErrorLine(error), line);
    // Only the last extension is removed, a dot in a folder name does not count, and both kinds of
    // slash separate folders.
    EXPECT_EQ(TemplateDisplayName("/a/b.c/Desk Test.tpl"), "Desk Test");
    EXPECT_EQ(TemplateDisplayName("C:\\T\\Mfg.tpl"), "Mfg");
}

}  // namespace
