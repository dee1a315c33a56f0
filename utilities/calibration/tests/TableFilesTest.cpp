// Table files: the first N bytes are read; a pair is replaced together or not at all.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include <sys/resource.h>

#include "utilities/calibration/TableFiles.h"
#include "utilities/core/UtilityErrors.h"
#include "testsupport/PlantedFifo.h"
#include "testsupport/ServiceSettingsStore.h"

namespace {

std::string Bytes(size_t n, char fill) { return std::string(n, fill); }
// Binary mode keeps the bytes exactly as stored. A file that cannot be opened yields an empty
// string, so a lost file shows up as a failed comparison and not as an exception.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
// Counts the direct entries of the scratch folder, whatever their names, so a temporary file left
// beside the targets raises the number above the two files written by the test.
size_t Entries(const Scratch& dir) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path())) ++n;
    return n;
}

TEST(ReadTableFile, TakesTheFirstBytesAndRefusesShortOrMissingFiles) {
    Scratch dir;
    std::string long4000;
    for (int i = 0; i < 4000; ++i) long4000 += static_cast<char>(i % 251);
    const std::string full = dir.Write("long.c", long4000);
    std::vector<uint8_t> buffer(3008);
    ReadTableFile(full, buffer.data(), buffer.size());
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), long4000.substr(0, 3008));

    EXPECT_THROW(ReadTableFile(dir.Write("short.c", Bytes(3007, 'x')), buffer.data(), 3008), Utilities::FileReadError);
    EXPECT_THROW(ReadTableFile(dir.Write("empty.c", ""), buffer.data(), 48), Utilities::FileReadError);
    // What is not a regular file is refused as one that cannot be opened, without waiting.
    const PlantedFifo fifo(dir.File("fifo.g"));
    std::filesystem::create_directory(dir.File("folder.g"));
    for (const std::string& path :
         {dir.File("missing.g"), fifo.Path(), dir.File("folder.g"), std::string("/dev/zero")}) {
        try {
            ReadTableFile(path, buffer.data(), 48);
            ADD_FAILURE() << path;
        } catch (const Utilities::FileOpenError& e) {
            EXPECT_EQ(e.path, path);
        }
    }
    EXPECT_FALSE(fifo.Rescued());
}

TEST(WriteTableFiles, BothNewOrBothOld) {
    Scratch dir;
    const std::string gain = dir.Write("top.g", "old gain");
    const std::string conversion = dir.Write("top.c", "old conversion");
    const std::vector<uint8_t> g(48, 0x21), c(3008, 0x70);
    WriteTableFiles({{gain, g.data(), g.size()}, {conversion, c.data(), c.size()}});
    EXPECT_EQ(Read(gain), std::string(48, 0x21));
    EXPECT_EQ(Read(conversion), std::string(3008, 0x70));

    // The second file cannot be written whole (a file size limit between the two sizes).
    const std::vector<uint8_t> g2(48, 0x33), c2(3008, 0x44);
    {
        struct rlimit old {};
        ::getrlimit(RLIMIT_FSIZE, &old);
        // Exceeding the file size limit raises SIGXFSZ, whose default action ends the process.
        // With the signal ignored, the write fails with an error instead, which the code under
        // test can report.
        auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        // The limit of 1000 lets the 48-byte gain table through and stops the 3008-byte conversion
        // table partway. Only the soft limit is lowered, so the old value can be set again without
        // privileges.
        small.rlim_cur = 1000;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        EXPECT_THROW(WriteTableFiles({{gain, g2.data(), g2.size()}, {conversion, c2.data(), c2.size()}}),
                     Utilities::FileWriteError);
        ::setrlimit(RLIMIT_FSIZE, &old);
        // The handler comes back after the old limit, so no write meets the small limit with the
        // default action in force.
        std::signal(SIGXFSZ, previousHandler);
    }
    // Still 0x21 and not 0x33: the gain table fitted under the limit, yet it must not be replaced
    // when its partner fails.
    EXPECT_EQ(Read(gain), std::string(48, 0x21));
    EXPECT_EQ(Read(conversion), std::string(3008, 0x70));
    EXPECT_EQ(Entries(dir), 2u) << "no temporary file is left";

    // The second cannot be created: the first stays old too, and the message names the path.
    const std::string nowhere = dir.File("no-such-folder/top.c");
    try {
        WriteTableFiles({{gain, g2.data(), g2.size()}, {nowhere, c2.data(), c2.size()}});
        ADD_FAILURE();
    } catch (const Utilities::FileCreateError& e) {
        EXPECT_EQ(e.path, nowhere);
    }
    EXPECT_EQ(Read(gain), std::string(48, 0x21));
    EXPECT_EQ(Entries(dir), 2u);

    // An empty path cannot be created either.
    try {
        WriteTableFile("", g2.data(), g2.size());
        ADD_FAILURE();
    } catch (const Utilities::FileCreateError& e) {
        EXPECT_EQ(e.path, "");
    }
}

}  // namespace
