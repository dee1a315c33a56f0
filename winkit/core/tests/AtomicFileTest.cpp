#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>

#include "winkit/core/AtomicFile.h"
#include "testsupport/ScratchDirectory.h"
#include "testsupport/FullDeviceWriter.h"
#include "testsupport/SmallFilesystem.h"

namespace {

// Files in the folder other than the given one (a leftover temporary shows up here).
size_t OtherFiles(const ScratchDirectory& folder, const std::string& keep) {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Dir()))
        if (entry.path().filename() != keep) ++n;
    return n;
}

TEST(AtomicFileWriter, StreamsPiecesAndReplacesOnlyOnCommit) {
    ScratchDirectory folder;
    const std::string path = folder.Write("out.txt", "previous");
    AtomicFileWriter file;
    ASSERT_TRUE(file.Open(path));
    std::string expected;
    // Enough pieces to pass the gathering buffer several times, one larger than it.
    for (int i = 0; i < 20000; ++i) {
        const std::string line = "line " + std::to_string(i) + "\r\n";
        ASSERT_TRUE(file.Write(line));
        expected += line;
    }
    const std::string big(200000, 'x');
    ASSERT_TRUE(file.Write(big.data(), big.size()));
    expected += big;
    EXPECT_EQ(ScratchDirectory::Read(path), "previous");
    ASSERT_TRUE(file.Commit());
    EXPECT_FALSE(file.Failed());
    EXPECT_EQ(ScratchDirectory::Read(path), expected);
    EXPECT_EQ(OtherFiles(folder, "out.txt"), 0u);
}

// Two files replaced together: both are complete before either is renamed, and a failure of
// the second while finishing leaves both previous files.
TEST(AtomicFileWriter, FinishedFilesWaitForTheirCommit) {
    ScratchDirectory folder;
    const std::string first = folder.Write("a.g", "old a");
    const std::string second = folder.Write("a.c", "old c");
    {
        AtomicFileWriter a;
        FullDeviceWriter c(64 * 1024);
        ASSERT_TRUE(a.Open(first) && a.Write("new a"));
        ASSERT_TRUE(c.Open(second) && c.Write("new c"));
        ASSERT_TRUE(a.Finish() && c.Finish());
        EXPECT_TRUE(a.IsOpen());
        EXPECT_EQ(ScratchDirectory::Read(first), "old a");
        EXPECT_EQ(ScratchDirectory::Read(second), "old c");
        EXPECT_TRUE(a.Commit() && c.Commit());
    }
    EXPECT_EQ(ScratchDirectory::Read(first), "new a");
    EXPECT_EQ(ScratchDirectory::Read(second), "new c");
    {
        AtomicFileWriter a;
        FullDeviceWriter c(3);
        ASSERT_TRUE(a.Open(first) && a.Write("third a"));
        ASSERT_TRUE(c.Open(second) && c.Write("third c"));
        EXPECT_TRUE(a.Finish());
        EXPECT_FALSE(c.Finish());  // the device is full
        // The caller abandons both: the finished temporary goes too.
    }
    EXPECT_EQ(ScratchDirectory::Read(first), "new a");
    EXPECT_EQ(ScratchDirectory::Read(second), "new c");
    EXPECT_EQ(OtherFiles(folder, "a.g"), 1u);  // a.c only: no temporary left
}

TEST(AtomicFileWriter, AbortAndDestructionLeaveThePreviousFile) {
    ScratchDirectory folder;
    const std::string path = folder.Write("out.txt", "previous");
    {
        AtomicFileWriter file;
        ASSERT_TRUE(file.Open(path));
        ASSERT_TRUE(file.Write("new"));
        file.Abort();
        EXPECT_FALSE(file.IsOpen());
        EXPECT_FALSE(file.Write("more"));
        EXPECT_FALSE(file.Commit());
    }
    {
        AtomicFileWriter file;
        ASSERT_TRUE(file.Open(path));
        ASSERT_TRUE(file.Write(std::string(100000, 'y')));
    }
    EXPECT_EQ(ScratchDirectory::Read(path), "previous");
    EXPECT_EQ(OtherFiles(folder, "out.txt"), 0u);
}

TEST(AtomicFileWriter, FailedWriteSticksAndCommitKeepsThePreviousFile) {
    ScratchDirectory folder;
    const std::string path = folder.Write("out.txt", "previous");
    // Fails at the flush inside Commit, and at a write larger than the buffer.
    struct Case {
        size_t room;
        size_t pieceSize;
        int pieces;
    };
    for (const Case c : {Case{10, 4, 3}, Case{0, 1, 1}, Case{1000, 70000, 1}}) {
        FullDeviceWriter file(c.room);
        ASSERT_TRUE(file.Open(path));
        bool allWritten = true;
        for (int i = 0; i < c.pieces; ++i) allWritten = file.Write(std::string(c.pieceSize, 'z')) && allWritten;
        EXPECT_FALSE(file.Commit()) << c.room;
        EXPECT_TRUE(file.Failed());
        EXPECT_FALSE(file.Write("after"));
        EXPECT_EQ(ScratchDirectory::Read(path), "previous");
        EXPECT_EQ(OtherFiles(folder, "out.txt"), 0u);
        if (c.pieceSize > 65536) {
            EXPECT_FALSE(allWritten);
        }
    }
}

// A real refused write: the file size limit makes write() fail with EFBIG, even for root.
TEST(AtomicFileWriter, FileSizeLimitFailsTheCommit) {
    ScratchDirectory folder;
    const std::string path = folder.Write("out.txt", "previous");
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto* previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    AtomicFileWriter file;
    const bool opened = file.Open(path);
    const bool written = file.Write(std::string(5000, 'a'));
    const bool committed = file.Commit();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(written);  // still gathered in memory
    EXPECT_FALSE(committed);
    EXPECT_EQ(ScratchDirectory::Read(path), "previous");
    EXPECT_EQ(OtherFiles(folder, "out.txt"), 0u);
}

TEST(AtomicFileWriter, OpenAndRenameFailures) {
    ScratchDirectory folder;
    AtomicFileWriter file;
    EXPECT_FALSE(file.Open(""));
    EXPECT_FALSE(file.Open(folder.File("missing/out.txt")));
    EXPECT_FALSE(file.Write("x"));
    // A folder or a device in the target's place is refused before anything is created.
    std::filesystem::create_directory(folder.File("taken"));
    EXPECT_FALSE(file.Open(folder.File("taken")));
    EXPECT_EQ(file.Error(), EISDIR);
    EXPECT_FALSE(file.Open("/dev/null"));
    EXPECT_EQ(file.Error(), EINVAL);
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
    // A folder that takes the target's place while writing cannot be renamed over: nothing is
    // left behind.
    ASSERT_TRUE(file.Open(folder.File("late")));
    ASSERT_TRUE(file.Write("x"));
    std::filesystem::create_directory(folder.File("late"));
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(file.Error(), EISDIR);
    EXPECT_TRUE(std::filesystem::is_directory(folder.File("taken")));
    EXPECT_TRUE(std::filesystem::is_directory(folder.File("late")));
    EXPECT_EQ(OtherFiles(folder, "taken"), 1u);  // "late" only
}

// A replaced file keeps its mode whatever the umask; a new one follows the umask.
TEST(AtomicFileWriter, KeepsPermissionsOfAReplacedFile) {
    ScratchDirectory folder;
    const std::string kept = folder.Write("kept.dat", "old");
    const std::string wide = folder.Write("wide.dat", "old");
    ASSERT_EQ(::chmod(kept.c_str(), 0600), 0);
    ASSERT_EQ(::chmod(wide.c_str(), 0664), 0);
    const mode_t umaskBefore = ::umask(027);
    const bool replaced = ReplaceFileAtomically(kept, "new", 3) && ReplaceFileAtomically(wide, "new", 3);
    const std::string fresh = folder.File("fresh.dat");
    const bool created = ReplaceFileAtomically(fresh, "", 0);
    ::umask(umaskBefore);
    ASSERT_TRUE(replaced && created);
    struct stat st;
    ASSERT_EQ(::stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(wide.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ScratchDirectory::Read(kept), "new");
    EXPECT_EQ(ScratchDirectory::Read(fresh), "");
}

// A real full disk: the replacement fails and the old file stays byte for byte, with no
// temporary left to take the space.
TEST(AtomicFileWriter, FullFilesystemKeepsTheOldFile) {
    SmallFilesystem disk;
    if (!disk.Mounted()) GTEST_SKIP() << "no right to mount a small file system here";
    std::string old;
    for (int i = 0; i < 1500; ++i) old += "old line " + std::to_string(i) + "\n";
    const std::string path = disk.Write("report.txt", old);
    disk.Fill();
    for (size_t size : {size_t{10}, size_t{5000}, size_t{200000}}) {
        SCOPED_TRACE(size);
        AtomicFileWriter file;
        ASSERT_TRUE(file.Open(path));
        file.Write(std::string(size, 'n'));
        EXPECT_FALSE(file.Commit());
        EXPECT_EQ(file.Error(), ENOSPC);
        EXPECT_EQ(ScratchDirectory::Read(path), old);
        EXPECT_FALSE(CopyFileAtomically(path, path + ".bak", 1 << 20));
        EXPECT_FALSE(std::filesystem::exists(path + ".bak"));
    }
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
        entries += entry.path().filename() != ".filler";
    EXPECT_EQ(entries, 1u);
}

TEST(AtomicFileWriter, CopiesAFileWithinItsLimit) {
    ScratchDirectory folder;
    const std::string big(300000, 'b');
    const std::string from = folder.Write("from.cfg", big);
    const std::string to = folder.Write("to.bak", "earlier copy");
    EXPECT_FALSE(CopyFileAtomically(from, to, big.size() - 1));
    EXPECT_EQ(ScratchDirectory::Read(to), "earlier copy");
    ASSERT_EQ(::chmod(from.c_str(), 0600), 0);
    EXPECT_TRUE(CopyFileAtomically(from, to, big.size()));
    EXPECT_EQ(ScratchDirectory::Read(to), big);
    struct stat st;
    ASSERT_EQ(::stat(to.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_FALSE(CopyFileAtomically(folder.File("missing"), to, 1 << 20));
    EXPECT_EQ(ScratchDirectory::Read(to), big);
}

}  // namespace
