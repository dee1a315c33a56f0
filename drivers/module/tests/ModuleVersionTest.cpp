/*
 * Checks the version record from both sides: reading it out of a file by path, and finding and
 * copying the program's own record. The record placed by the macro below serves as the known
 * answer, and the same build-time text is what the results are compared with.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "drivers/module/ModuleVersion.h"

// This test program carries a record of its own, as a module does.
CORVAN_MODULE_VERSION(CORVAN_EXPECTED_VERSION);

TEST(ModuleVersion, FilesWithoutAVersionRecord) {
    namespace fs = std::filesystem;
    // The process id keeps test runs that go on at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("modver_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The temporary stream closes at the end of the statement, so the text is on disk before it is
    // read back.
    std::ofstream(dir / "text") << "not an executable file at all";
    {
        // An ELF header cut short.
        std::ifstream self("/proc/self/exe", std::ios::binary);
        // An ELF header takes 52 or 64 bytes, so 40 bytes begin correctly but end inside it.
        std::vector<char> head(40);
        self.read(head.data(), static_cast<std::streamsize>(head.size()));
        std::ofstream(dir / "cut", std::ios::binary).write(head.data(), static_cast<std::streamsize>(head.size()));
    }
    const std::string paths[] = {
        (dir / "missing").string(), (dir / "text").string(), (dir / "cut").string(),
        "/bin/true",  // a real ELF file without the record
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        std::string version = "unchanged";
        EXPECT_FALSE(corvan::ReadModuleVersion(path.c_str(), version));
    }
    EXPECT_FALSE(corvan::ReadModuleVersion(nullptr, *std::make_unique<std::string>()));
    fs::remove_all(dir);
}

TEST(ModuleVersion, OwnRecordIsFoundAndCopiedCutToTheBuffer) {
    const std::string full = CORVAN_EXPECTED_VERSION;
    // The case of size 3 below must really cut the text.
    ASSERT_GE(full.size(), 3u);
    EXPECT_EQ(corvan::OwnModuleVersion(), full);

    struct Case {
        size_t size;
        std::string expected;
    };
    // For "1.0.0", size 3 leaves "1." and size 6 is the exact fit with the terminator.
    const Case cases[] = {
        {1, ""},
        {3, full.substr(0, 2)},
        {full.size() + 1, full},
        {64, full},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // One extra byte behind the stated size shows a write past the end.
        std::vector<char> buffer(c.size + 1, 'x');
        corvan::CopyOwnModuleVersion(buffer.data(), c.size);
        EXPECT_EQ(std::string(buffer.data()), c.expected);
        EXPECT_EQ(buffer[c.size], 'x') << "wrote past the buffer";
    }
    char untouched = 'x';
    corvan::CopyOwnModuleVersion(&untouched, 0);
    EXPECT_EQ(untouched, 'x');
    corvan::CopyOwnModuleVersion(nullptr, 16);
}
