// Each file Vetra reads, given a FIFO in its place: refused at once with the failure of a file
// that cannot be opened, and the FIFO left as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "drivers/interface/SheetRecord.h"
#include "testsupport/PlantedFifo.h"
#include "testsupport/ScratchDirectory.h"
#include "vetra/core/Configuration.h"
#include "vetra/sheetaverage/SheetFile.h"
#include "vetra/verification/ReadVerificationTemplate.h"
#include "vetra/verification/VerificationEngine.h"

namespace {

// Each row runs one reader on a planted FIFO and turns the outcome into text, so that readers
// reporting by status, exception or return value are compared in the same way.
TEST(PlantedFifo, EveryVetraReaderRefusesItAtOnce) {
    ScratchDirectory folder;
    struct Case {
        const char* file;
        std::function<std::string(const std::string& path)> failure;  // what the operator is told
        std::string expected;
    } cases[] = {
        {"Vetra.cfg",
         [&](const std::string&) {
             Configuration configuration;
             // Load() takes the folder and finds Vetra.cfg in it, so the path argument is unused
             // and the row's file name must match.
             configuration.Load(folder.Root());
             return std::string(ConfigurationStatusMessage(configuration.Status()));
         },
         ConfigurationStatusMessage(ConfigurationStatus::NotFound)},
        {"deck.tpl",
         [](const std::string& path) {
             ReadVerificationTemplate tpl;
             // A load that succeeds yields "loaded", which differs from the expected text and so
             // fails the row with a readable message.
             try {
                 tpl.Load(path);
             } catch (const ReadVerificationTemplate::Error&) {
                 return TemplateLoadErrorMessage();
             }
             return std::string("loaded");
         },
         "Unable to open template file '" + folder.File("deck.tpl") + "'."},
        {"deck.sts",
         [](const std::string& path) {
             VerificationStatistics stats{};
             // The result is a plain bool, so this row shows that the file was refused but not
             // why.
             return std::string(LoadStatistics(path, stats) ? "loaded" : "not loaded");
         },
         "not loaded"},
        {"front.sht",
         [](const std::string& path) {
             auto record = std::make_unique<SheetRecord>();
             return SheetFileMessage(LoadSheetFile(path, *record), path);
         },
         "Can't open sheet file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const PlantedFifo fifo(folder.File(c.file));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(c.failure(fifo.Path()), c.expected);
        // On POSIX systems an ordinary open of a FIFO for reading blocks until a writer comes, so
        // the elapsed time reveals a reader that waited.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        EXPECT_FALSE(fifo.Rescued());
        EXPECT_TRUE(fifo.StillThere()) << "replaced by a file";
    }
}

}  // namespace
