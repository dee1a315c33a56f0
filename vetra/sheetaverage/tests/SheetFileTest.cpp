/*
 * Checks saving and loading of a whole SheetRecord on the real file system, inside a temporary
 * folder that is created for each test and removed after it. Known bytes go out through
 * SaveSheetFile, come back through LoadSheetFile and are compared with what was saved or with a
 * filler value. The failing cases are provoked with real files, folders, permissions and a process
 * limit, so result codes and their messages are tested together. The number of entries left in the
 * folder shows whether a save leaves anything behind.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "vetra/sheetaverage/SheetFile.h"

namespace {

class SheetFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so it needs this writable string and
        // not a literal.
        std::string pattern = (std::filesystem::temp_directory_path() / "sheetfile-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
        record = std::make_unique<SheetRecord>();
        auto* bytes = reinterpret_cast<uint8_t*>(record.get());
        // The pattern runs 3, 10, 17 and so on, and repeats only after 256 bytes because 7 is odd.
        // Neighbouring bytes differ, so a shifted or cut copy fails the comparison.
        for (size_t i = 0; i < sizeof(SheetRecord); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string Path(const char* name) const { return dir + "/" + name; }
    void Write(const std::string& path, size_t size, uint8_t fill) {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a test loads it.
        std::ofstream(path, std::ios::binary) << std::string(size, static_cast<char>(fill));
    }
    std::unique_ptr<SheetRecord> Filled(uint8_t value) {
        auto r = std::make_unique<SheetRecord>();
        std::memset(r.get(), value, sizeof *r);
        return r;
    }

    std::string dir;
    std::unique_ptr<SheetRecord> record;
};

TEST_F(SheetFileTest, SaveThenLoadGivesTheSameRecord) {
    ASSERT_EQ(24856u, sizeof(SheetRecord));
    const std::string path = Path("a.sht");
    ASSERT_EQ(SheetFileResult::Ok, SaveSheetFile(path, *record));
    EXPECT_EQ(sizeof(SheetRecord), std::filesystem::file_size(path));
    // Starting from zeros means that a match can only come from the load; byte 0 of the saved
    // record is 3.
    auto loaded = Filled(0);
    ASSERT_EQ(SheetFileResult::Ok, LoadSheetFile(path, *loaded));
    EXPECT_EQ(0, std::memcmp(record.get(), loaded.get(), sizeof(SheetRecord)));
    // Saving again replaces the file whole; nothing is left beside it.
    ASSERT_EQ(SheetFileResult::Ok, SaveSheetFile(path, *Filled(9)));
    ASSERT_EQ(SheetFileResult::Ok, LoadSheetFile(path, *loaded));
    // Byte 100 of the first save was 100 * 7 + 3 = 703, stored as 191, so a 9 here proves that the
    // second save was read.
    EXPECT_EQ(9, reinterpret_cast<uint8_t*>(loaded.get())[100]);
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir), {}));
}

TEST_F(SheetFileTest, LoadResultsAndMessages) {
    Write(Path("short.sht"), sizeof(SheetRecord) - 1, 0x11);
    Write(Path("long.sht"), sizeof(SheetRecord) + 100, 0x22);
    Write(Path("empty.sht"), 0, 0);
    std::filesystem::create_directory(Path("folder.sht"));
    const struct {
        std::string path;
        SheetFileResult result;
        std::string message;
        int firstByte;  // of the record afterwards
    } cases[] = {
        {Path("short.sht"), SheetFileResult::CannotRead, "Can't read sheet file.", 0x55},
        {Path("empty.sht"), SheetFileResult::CannotRead, "Can't read sheet file.", 0x55},
        {Path("long.sht"), SheetFileResult::Ok, "", 0x22},
        {Path("none.sht"), SheetFileResult::Missing, "Sheet file \"" + Path("none.sht") + "\" does not exist.", 0x55},
        {Path("folder.sht"), SheetFileResult::Missing, "Sheet file \"" + Path("folder.sht") + "\" does not exist.",
         0x55},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The filler 0x55 occurs in none of the files, so finding it afterwards means the load did
        // not touch that byte.
        auto target = Filled(0x55);
        const SheetFileResult result = LoadSheetFile(c.path, *target);
        EXPECT_EQ(c.result, result);
        EXPECT_EQ(c.message, SheetFileMessage(result, c.path));
        // A short file leaves the record as it was, every byte of it.
        EXPECT_EQ(c.firstByte, reinterpret_cast<uint8_t*>(target.get())[0]);
        EXPECT_EQ(c.firstByte, reinterpret_cast<uint8_t*>(target.get())[sizeof(SheetRecord) - 1]);
    }
    if (::geteuid() != 0) {  // root opens anything
        Write(Path("locked.sht"), sizeof(SheetRecord), 1);
        ::chmod(Path("locked.sht").c_str(), 0);
        EXPECT_EQ(SheetFileResult::CannotOpen, LoadSheetFile(Path("locked.sht"), *record));
        EXPECT_EQ("Can't open sheet file.", SheetFileMessage(SheetFileResult::CannotOpen, ""));
    }
}

TEST_F(SheetFileTest, SaveFailuresKeepTheirTwoMessages) {
    // No folder to create the file in.
    EXPECT_EQ(SheetFileResult::CannotCreate, SaveSheetFile(Path("missing/a.sht"), *record));
    EXPECT_EQ("Can't create sheet file.", SheetFileMessage(SheetFileResult::CannotCreate, ""));
    // The name is taken by a folder: nothing is created, the folder stays.
    std::filesystem::create_directories(Path("taken.sht/inside"));
    EXPECT_EQ(SheetFileResult::CannotCreate, SaveSheetFile(Path("taken.sht"), *record));
    EXPECT_TRUE(std::filesystem::is_directory(Path("taken.sht/inside")));
    // A write the system refuses (a file size limit below one record): the earlier file stays
    // and no scratch file is left.
    const std::string earlier = Path("earlier.sht");
    ASSERT_EQ(SheetFileResult::Ok, SaveSheetFile(earlier, *record));
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. Ignoring it before the limit drops makes the oversized
    // write return an error instead.
    auto* previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Only the soft limit is lowered; the hard limit stays, so the process may raise it again
    // afterwards.
    limited.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    auto other = std::make_unique<SheetRecord>(*record);
    // Byte 0 becomes 3 ^ 0xFF = 252, which lets the final comparison tell the earlier record from
    // the refused one.
    reinterpret_cast<uint8_t*>(other.get())[0] ^= 0xFF;
    // The result is kept and checked after the limit and handler are restored, since a failed
    // ASSERT returns at once and would leave both changed for later tests.
    const SheetFileResult limitedResult = SaveSheetFile(earlier, *other);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(SheetFileResult::CannotWrite, limitedResult);
    EXPECT_EQ("Can't write sheet file.", SheetFileMessage(SheetFileResult::CannotWrite, ""));
    auto loaded = std::make_unique<SheetRecord>();
    ASSERT_EQ(SheetFileResult::Ok, LoadSheetFile(earlier, *loaded));
    EXPECT_EQ(*loaded, *record);
    // The two entries are earlier.sht and taken.sht; the iterator does not descend, so the inner
    // folder is not counted.
    EXPECT_EQ(2, std::distance(std::filesystem::directory_iterator(dir), {}));
}

}  // namespace
