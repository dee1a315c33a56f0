/*
 * Drives the whole creation procedure with a scripted scanner and operator while real files are
 * written. The doubles record reads, flushes, messages and progress calls, and the tests compare
 * these and then inspect what is on disk. Successful templates are loaded again with the
 * verification reader, so writer and reader are checked against each other. An attempt that fails
 * ends in a second setup, where the empty script means Cancel and makes Run return false, unless a
 * further setup is queued.
 */
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "vetra/verification/ReadVerificationTemplate.h"
#include "vetra/templatecreation/TemplateCreationRun.h"
#include "testsupport/ScratchDirectory.h"
#include "testsupport/FullDeviceWriter.h"
#include "testsupport/SmallFilesystem.h"
#include "testsupport/SheetSourceDouble.h"

namespace {

// Need not be a valid template: the tests just compare it byte for byte to see whether the file
// was replaced.
const std::string Previous = "previous template\r\n";

// A deck of sheets; a read beyond it fails, as does a read listed in failReads.
class DeckScanner : public SheetSourceDouble {
public:
    bool WaitUntilReady() override { return ready; }
    bool ReadSheet(SheetRecord& record, int stacker) override {
        EXPECT_EQ(stacker, 1) << "read into the main stacker";
        // Counted before the failure check, so failAtRead is numbered from 1 and its default of -1
        // matches no read.
        ++reads;
        if (reads == failAtRead) return false;
        record.Clear();
        record.Side(0).tmCount = 3;
        // The dark cell moves with the read number: read 1 marks index 1, read 2 marks index 2.
        // That lets a test tell which read a template sheet came from.
        for (int t = 0; t < 3; ++t) record.Side(0).rows[t][reads % 47] = 15;
        return true;
    }
    bool FlushTransport(int stacker) override {
        flushes.push_back(stacker);
        return true;
    }
    bool ready = true;
    int reads = 0;
    int failAtRead = -1;
    std::vector<int> flushes;
};

// Plays the operator: one setup per entry (then Cancel), Stop after `stopAfter` sheets.
class ScriptedOperator : public TemplateCreationOperator {
public:
    bool Setup(TemplateCreationSettings& settings) override {
        // Recorded before the script overwrites it, so this is the count that Run offered.
        sheetsOnOpen.push_back(settings.sheets);
        if (setups.empty()) return false;
        settings.templatePath = setups.front().first;
        settings.sheets = setups.front().second;
        setups.pop_front();
        return true;
    }
    void ShowError(const std::string& text) override { messages.push_back("error: " + text); }
    void ShowInformation(const std::string& text) override { messages.push_back("info: " + text); }
    void BeginProgress(uint32_t total) override { progress.push_back("begin " + std::to_string(total)); }
    void ShowProgress(uint32_t index) override {
        progress.push_back("sheet " + std::to_string(index));
        shown = index + 1;
    }
    // With stopAfter 1 the request is false before the first sheet, as shown is 0, and true before
    // the second. A negative value never stops.
    bool StopRequested() override { return stopAfter >= 0 && shown >= static_cast<uint32_t>(stopAfter); }
    void EndProgress() override { progress.push_back("end"); }

    std::deque<std::pair<std::string, uint32_t>> setups;
    int stopAfter = -1;
    uint32_t shown = 0;
    std::vector<uint32_t> sheetsOnOpen;
    std::vector<std::string> messages;
    std::vector<std::string> progress;
};

struct Fixture {
    ScratchDirectory folder;
    DeckScanner scanner;
    ScriptedOperator op;
    TemplateCreationSettings settings;
    TemplateCreationEnvironment environment;

    // Each call makes a new run over the same settings, scanner and operator, so their recorded
    // values add up.
    bool Run() {
        TemplateCreationRun run(settings, environment, scanner, op);
        return run.Run();
    }
};

TEST(TemplateCreationRun, ThreeSheetsLoadWithTheirPlaceholderNames) {
    Fixture f;
    // The target exists beforehand, so this also covers replacing a file on success.
    const std::string path = f.folder.Write("new.tpl", Previous);
    f.op.setups.push_back({path, 3});
    ASSERT_TRUE(f.Run());
    EXPECT_EQ(f.op.messages, std::vector<std::string>{"info: Template file successfully created."});
    EXPECT_EQ(f.op.progress, (std::vector<std::string>{"begin 3", "sheet 0", "sheet 1", "sheet 2", "end"}));
    EXPECT_EQ(f.scanner.flushes, std::vector<int>{-1});
    ReadVerificationTemplate tpl;
    ASSERT_NO_THROW(tpl.Load(path));
    ASSERT_EQ(tpl.SheetCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(tpl.Name(i), "Place Sheet " + std::to_string(i + 1) + " Name Here");
        EXPECT_EQ(tpl.TMCount(i, 0), 3u);
        // Sheet i comes from read i + 1, which set index i + 1 to level 15, written as H. The
        // index after it stayed at 0 and was written as L.
        EXPECT_EQ(tpl.Code(i, 0, 0, (i + 1) % 47), OpHigh);
        EXPECT_EQ(tpl.Code(i, 0, 0, (i + 2) % 47), OpLow);
    }
}

TEST(TemplateCreationRun, StopAfterTheFirstOfThreeSheetsGivesAOneSheetTemplate) {
    Fixture f;
    const std::string path = f.folder.File("stopped.tpl");
    f.op.setups.push_back({path, 3});
    f.op.stopAfter = 1;
    ASSERT_TRUE(f.Run());
    EXPECT_EQ(f.scanner.reads, 1);
    EXPECT_EQ(f.op.messages, std::vector<std::string>{"info: Template file successfully created."});
    const std::string text = ScratchDirectory::Read(path);
    // The empty line before the last brace is there because sheet 1 is not the planned third one.
    EXPECT_NE(text.find("        }\r\n    }\r\n\r\n}\r\n"), std::string::npos) << text.substr(text.size() - 40);
    ReadVerificationTemplate tpl;
    ASSERT_NO_THROW(tpl.Load(path));
    EXPECT_EQ(tpl.SheetCount(), 1u);
}

// A failed or cancelled scan and a refused write all leave the template that was there before
// and never report success; the setup comes back each time (with one sheet).
TEST(TemplateCreationRun, FailuresKeepThePreviousTemplate) {
    struct Case {
        const char* name;
        bool ready;
        int failAtRead;
        size_t writerRoom;  // 0: a working file
        std::vector<std::string> messages;
    };
    // The first two cases end in a failed scan, which shows no message. Counted in bytes, the
    // opening text takes 1311, so room for 1500 holds it but not the 423 of the first sheet, while
    // room for 1 fails within the opening text.
    const std::vector<Case> cases = {
        {"wait cancelled", false, -1, 0, {}},
        {"second read fails", true, 2, 0, {}},
        {"disk full at the close", true, -1, 1500, {"error: Unable to write template file."}},
        {"disk full at once", true, -1, 1, {"error: Unable to write template file."}},
    };
    for (const Case& c : cases) {
        Fixture f;
        const std::string path = f.folder.Write("kept.tpl", Previous);
        f.scanner.ready = c.ready;
        f.scanner.failAtRead = c.failAtRead;
        // Capturing the case by reference is fine, as the writer is made and used within this pass
        // of the loop.
        if (c.writerRoom) f.environment.makeWriter = [&] { return std::make_unique<FullDeviceWriter>(c.writerRoom); };
        f.op.setups.push_back({path, 3});
        EXPECT_FALSE(f.Run()) << c.name;
        EXPECT_EQ(f.op.messages, c.messages) << c.name;
        EXPECT_EQ(ScratchDirectory::Read(path), Previous) << c.name;
        // Three sheets were entered the first time, yet the second setup starts at 1 again.
        EXPECT_EQ(f.op.sheetsOnOpen, (std::vector<uint32_t>{1, 1})) << c.name;
        // A count of one means that the aborted writer left no temporary file beside the template.
        size_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(f.folder.Dir())) files += entry.is_regular_file();
        EXPECT_EQ(files, 1u) << c.name;
    }
}

// A real full disk with the program's own writer: the old template stays byte for byte.
TEST(TemplateCreationRun, AFullDiskKeepsThePreviousTemplate) {
    SmallFilesystem disk;
    if (!disk.Mounted()) GTEST_SKIP() << "no right to mount a small file system here";
    // The old template has to be written before Fill uses up the space.
    const std::string path = disk.Write("kept.tpl", Previous);
    disk.Fill();
    Fixture f;
    f.op.setups.push_back({path, 3});
    EXPECT_FALSE(f.Run());
    EXPECT_EQ(f.op.messages, std::vector<std::string>{"error: Unable to write template file."});
    EXPECT_EQ(ScratchDirectory::Read(path), Previous);
    size_t files = 0;
    // Counts the entries beside the template except ".filler", so the template alone gives 1.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
        files += entry.path().filename() != ".filler";
    EXPECT_EQ(files, 1u) << "a temporary file was left";
}

TEST(TemplateCreationRun, UncreatableFileShowsTheMessageAndSetupAgain) {
    Fixture f;
    f.op.setups.push_back({f.folder.File("missing folder/new.tpl"), 1});
    f.op.setups.push_back({f.folder.File("new.tpl"), 1});
    ASSERT_TRUE(f.Run());
    EXPECT_EQ(f.op.messages,
              (std::vector<std::string>{"error: Unable to create template file.\n"
                                        "Make sure the file is not read-only or in use by another program.",
                                        "info: Template file successfully created."}));
    // One read for two attempts: the file that could not be opened stopped the first before a
    // sheet was fed.
    EXPECT_EQ(f.scanner.reads, 1);
}

}  // namespace
