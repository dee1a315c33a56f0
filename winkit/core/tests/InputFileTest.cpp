/*
 * Checks that a file opener accepts regular files, directly or through a symbolic link, and turns
 * away folders, FIFOs, sockets and devices with an error code and without hanging. One test walks
 * a table of such paths, one follows the descriptor as it leaves the wrapper, and the last puts a
 * FIFO in front of four other readers. The FIFO matters because a plain blocking open for reading
 * waits until a writer appears.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "winkit/core/CommentFile.h"
#include "winkit/core/InputFile.h"
#include "winkit/core/IntelHexFile.h"
#include "winkit/core/RegistryKey.h"
#include "winkit/core/SettingsStore.h"
#include "testsupport/PlantedFifo.h"
#include "testsupport/ScratchDirectory.h"

namespace {

// A listening socket bound at path (closed, and the name removed, when it goes).
struct BoundSocket {
    explicit BoundSocket(const std::string& path) : path(path) {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address was zeroed and the last byte is held back, so sun_path keeps its terminator.
        // A path longer than the field would be cut, so the scratch path has to be short.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~BoundSocket() {
        if (fd >= 0) ::close(fd);
        ::unlink(path.c_str());
    }
    std::string path;
    int fd = -1;
    bool bound = false;
};

TEST(InputFile, OpensOnlyRegularFiles) {
    ScratchDirectory folder;
    const std::string text = folder.Write("plain.txt", "some text");
    PlantedFifo fifo(folder.File("fifo"));
    const BoundSocket socket(folder.File("socket"));
    ASSERT_TRUE(socket.bound);
    std::filesystem::create_directory(folder.File("folder"));
    std::filesystem::create_symlink(text, folder.File("link-to-text"));
    std::filesystem::create_symlink(fifo.Path(), folder.File("link-to-fifo"));
    // A link is judged by its target. On Linux, open fails on a socket with ENXIO, so the EINVAL
    // expected here is the wrapper's own code for a path that is not a regular file, with EISDIR
    // kept for folders.
    struct Case {
        std::string path;
        bool opens;
        bool notRegular;
        int error;
    } cases[] = {
        {text, true, false, 0},
        {folder.File("link-to-text"), true, false, 0},
        {folder.File("missing"), false, false, ENOENT},
        {"", false, false, ENOENT},
        {folder.File("folder"), false, true, EISDIR},
        {fifo.Path(), false, true, EINVAL},
        {folder.File("link-to-fifo"), false, true, EINVAL},
        {socket.path, false, true, EINVAL},
        {"/dev/null", false, true, EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        InputFile file;
        EXPECT_EQ(file.Open(c.path), c.opens);
        EXPECT_EQ(file.IsOpen(), c.opens);
        EXPECT_EQ(file.NotRegular(), c.notRegular);
        EXPECT_EQ(file.Error(), c.error);
        if (c.notRegular) {
            EXPECT_EQ(file.Describe(), "not a regular file");
        }
        if (!c.opens) continue;
        // Reads block again like any file's, and the descriptor does not leak into children.
        EXPECT_EQ(::fcntl(file.Descriptor(), F_GETFL) & O_NONBLOCK, 0);
        EXPECT_NE(::fcntl(file.Descriptor(), F_GETFD) & FD_CLOEXEC, 0);
        // Zero-filled and longer than the nine bytes of text, so the string comparison finds a
        // terminator that Read does not supply.
        char buffer[64] = {};
        EXPECT_EQ(file.Read(buffer, sizeof buffer), 9);
        EXPECT_STREQ(buffer, "some text");
        EXPECT_EQ(file.Read(buffer, sizeof buffer), 0);
    }
    EXPECT_FALSE(fifo.Rescued());
    EXPECT_TRUE(fifo.StillThere());
}

TEST(InputFile, HandsOverItsDescriptorOrAStream) {
    ScratchDirectory folder;
    const std::string path = folder.Write("a.txt", "xy");
    InputFile file(path);
    // Ownership passes to the stream: the wrapper no longer counts as open, and the fclose below
    // is what closes the descriptor.
    std::FILE* stream = file.ReleaseAsStream();
    ASSERT_NE(stream, nullptr);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(std::fgetc(stream), 'x');
    EXPECT_EQ(std::fgetc(stream), 'y');
    EXPECT_EQ(std::fgetc(stream), EOF);
    std::fclose(stream);
    InputFile missing(folder.File("none"));
    // With nothing open there is nothing to hand over, which shows as a null stream or as -1.
    EXPECT_EQ(missing.ReleaseAsStream(), nullptr);
    EXPECT_EQ(missing.Release(), -1);
}

// Each reader of the toolkit given a FIFO in its file's place fails at once, as for a file that
// cannot be opened.
TEST(InputFile, EveryToolkitReaderRefusesAFifoAtOnce) {
    ScratchDirectory folder;
    const std::string store = folder.UseAsSettingsStore("");
    // RegistryKey takes no file path and finds its store through the environment, so the FIFO has
    // to stand under the very name set there. The empty store file goes first because a FIFO
    // cannot be created over an existing name.
    ASSERT_EQ(::unlink(store.c_str()), 0);
    PlantedFifo fifo(store);
    struct Case {
        const char* reader;
        // True means the reader failed in its own expected way. No failure gives false, and an
        // exception of another type escapes and fails the test.
        std::function<bool()> refused;
    } cases[] = {
        {"IntelHexFile",
         [&] {
             try {
                 IntelHexFile hex(fifo.Path().c_str());
             } catch (const IntelHexFile::FileOpenError& e) {
                 return fifo.Path() == e.path;
             }
             return false;
         }},
        {"CommentFile",
         [&] {
             try {
                 CommentFile text(fifo.Path().c_str());
             } catch (const CommentFile::OpenError&) {
                 return true;
             }
             return false;
         }},
        {"SettingsStore",
         [&] {
             SettingsStore settings;
             std::string diagnostic;
             // Load treats a missing file as an empty store and succeeds, so a FIFO must be told
             // apart from that case and named in the diagnostic.
             return !settings.Load(fifo.Path(), &diagnostic) && diagnostic == fifo.Path() + ": not a regular file";
         }},
        {"RegistryKey",
         [&] {
             try {
                 RegistryKey key(HKEY_LOCAL_MACHINE, "Software\\Pellam", RegistryKey::ReadAccess);
             } catch (const RegistryKey::KeyOpenError&) {
                 return RegistryKey::LastDiagnostic().find("not a regular file") != std::string::npos;
             }
             return false;
         }},
    };
    for (const Case& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(c.refused()) << c.reader;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.reader;
    }
    EXPECT_FALSE(fifo.Rescued());
}

}  // namespace
