/*
 * Opens a SerialPort on a virtual line with tracing configured and then examines what was left on
 * disk. Tracing is switched on by environment variables or a settings store, so these must be set
 * before the port is opened, and the fixture clears them because they belong to the whole process.
 * The records go into a session folder below a directory of the test's own, with one file per
 * port, which the tests find through SerialTrace. They check the text of the records, the access
 * modes, planted files, the size cap and the parsing of that cap.
 */
#include "drivers/serial/SerialTrace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "drivers/serial/SerialPort.h"
#include "drivers/serial/VirtualLine.h"

namespace {

namespace fs = std::filesystem;

class SerialTraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep runs at the same time apart. A folder left by an earlier
        // process with the same id is removed first, since several tests count what is in it.
        directory = fs::temp_directory_path() / ("corvan-trace-" + std::to_string(getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(directory);
        fs::create_directories(directory);
        line = VirtualLine::Create(directory.filename().string());
        PortTable::SetOverride(index, "virtual:" + line->Name());
    }
    void TearDown() override {
        // The port is closed before its trace directory is deleted, and the variables are cleared
        // so that the next test in this process starts with tracing unconfigured.
        port.Close();
        PortTable::SetOverride(index, "");
        unsetenv("CORVAN_SERIAL_TRACE");
        unsetenv("CORVAN_SERIAL_TRACE_PORTS");
        unsetenv("CORVAN_SETTINGS_STORE");
        unsetenv("CORVAN_SERIAL_TRACE_LIMIT");
        fs::remove_all(directory);
    }
    // A file that does not exist gives an empty string, so a missing trace appears as a failed
    // comparison in the test and not as an exception.
    std::string TraceText() {
        std::ifstream in(SerialTrace::FileName(SerialTrace::SessionFolder(directory.string()), "COM3"));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // getline yields no extra empty entry after a final newline, so the last element is the last
    // record written.
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::stringstream in(text);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }

    static constexpr int index = 2;  // COM3
    fs::path directory;
    std::shared_ptr<VirtualLine> line;
    SerialPort port;
};

TEST_F(SerialTraceTest, OffMeansNoFile) {
    setenv("CORVAN_SETTINGS_STORE", "/nonexistent/corvan-settings.reg", 1);  // not the machine's own
    port.Open(index, SerialSettings{});
    port.WriteString("x");
    port.Close();
    EXPECT_TRUE(fs::is_empty(directory));

    setenv("CORVAN_SERIAL_TRACE", directory.c_str(), 1);
    // The directory is now valid, so the port list alone keeps the file from being made. The space
    // after the comma is part of the accepted form.
    setenv("CORVAN_SERIAL_TRACE_PORTS", "COM1, COM5", 1);
    port.Open(index, SerialSettings{});
    port.Close();
    EXPECT_TRUE(fs::is_empty(directory)) << "COM3 is not listed";
}

TEST_F(SerialTraceTest, BytesAndLineEventsAreWritten) {
    setenv("CORVAN_SERIAL_TRACE", directory.c_str(), 1);
    setenv("CORVAN_SERIAL_TRACE_PORTS", "COM5,COM3", 1);
    SerialSettings s;
    s.baudRate = 9;
    s.linkFlag = 1;
    port.Open(index, s);
    const uint8_t command[] = {0x1E, 0x02};
    port.Write(command, 2);
    std::vector<uint8_t> reply = {'O', 'K', 0x00, 0xFF, 0x0D, 0x0A};
    // Six bytes and fourteen letters make 20, more than one row of 16. The dump must break after
    // "j" and put "klmn" in a second row at offset 0010.
    for (int i = 0; i < 14; ++i) reply.push_back(static_cast<uint8_t>('a' + i));
    line->DeviceEnd().Write(reply.data(), reply.size());
    uint8_t got[20];
    port.Read(got, 20, nullptr, 100);
    line->DeviceEnd().InjectLineErrors(LineParity | LineBreak);
    // The injected errors become a record only when the port asks for them, so this call is needed
    // although its result is not used.
    port.GetLineErrors();
    port.PurgeInput();
    port.SetDtr(false);
    port.PulseBreak(1);
    // The purge left nothing to read, so the timeout is certain and its record must say 0 of 1
    // bytes.
    EXPECT_THROW(port.ReadByte(10), OMRScanner::DeviceReadTimeout);
    port.Close();

    const std::string text = TraceText();
    const std::vector<std::string> lines = Lines(text);
    auto has = [&](const std::string& part) { return text.find(part) != std::string::npos; };
    EXPECT_TRUE(has(" COM3 *  open virtual:" + line->Name() + " 153600 8N1 link 1"));
    EXPECT_TRUE(has(" COM3 >     2  0000  1E 02                                             |..|"));
    EXPECT_TRUE(has(" COM3 <    20  0000  4F 4B 00 FF 0D 0A 61 62  63 64 65 66 67 68 69 6A  |OK....abcdefghij|"));
    // A full row has 48 columns of hex, counting the wider gap in the middle, and two spaces
    // before the text. Four bytes take 11 columns, which leaves 39 to fill.
    EXPECT_TRUE(has("  0010  6B 6C 6D 6E" + std::string(39, ' ') + "|klmn|")) << "the text column stays aligned";
    EXPECT_TRUE(has("line errors 0x14 parity break"));
    EXPECT_TRUE(has("purge input"));
    EXPECT_TRUE(has("DTR off"));
    EXPECT_TRUE(has("break on"));
    EXPECT_TRUE(has("break off"));
    EXPECT_TRUE(has("read timeout after 0 of 1 bytes"));
    EXPECT_TRUE(has(" COM3 *  close"));
    // Every record starts with a date and a time to the microsecond.
    for (const std::string& l : lines) {
        if (l.rfind("# ", 0) == 0) continue;  // the file's header
        if (l.rfind("  ", 0) == 0) continue;  // continuation of a data record
        // A stamp such as 2000-01-01 00:00:00.000000 has 26 characters, with the first dash at
        // position 4, the space at 10 and the point at 19.
        ASSERT_GE(l.size(), 26u) << l;
        EXPECT_EQ(l[4], '-') << l;
        EXPECT_EQ(l[10], ' ') << l;
        EXPECT_EQ(l[19], '.') << l;
    }
}

TEST_F(SerialTraceTest, TheSettingsStoreCanTurnTracingOn) {
    const fs::path store = directory / "settings.reg";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the port looks for its settings.
    std::ofstream(store) << "[HKEY_LOCAL_MACHINE\\Software\\Pellam\\Corvan Serial Ports]\n"
                            "\"TraceDirectory\"=\""
                         << directory.string()
                         << "\"\n"
                            "\"TracePorts\"=\"COM3\"\n";
    setenv("CORVAN_SETTINGS_STORE", store.c_str(), 1);
    port.Open(index, SerialSettings{});
    port.WriteString("hi");
    port.Close();
    unsetenv("CORVAN_SETTINGS_STORE");
    // 68 69 is "hi" in hex. The trace variable is not set in this test, so only the store can have
    // turned tracing on.
    EXPECT_NE(TraceText().find("68 69"), std::string::npos);
}

TEST_F(SerialTraceTest, OneSessionFolderPerRunWithAPrivateFilePerPort) {
    setenv("CORVAN_SERIAL_TRACE", directory.c_str(), 1);
    const mode_t oldMask = umask(0);  // the modes must not depend on the technician's umask
    port.Open(index, SerialSettings{});
    port.WriteString("a");
    port.DrainOutput();
    port.Close();
    port.Open(index, SerialSettings{});  // a second open of the port goes on in the same file
    port.Close();
    // Put back before the first ASSERT, which returns from the test on failure and would leave the
    // whole process running with an empty mask.
    umask(oldMask);

    std::vector<fs::path> sessions(fs::directory_iterator(directory), fs::directory_iterator{});
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].string(), SerialTrace::SessionFolder(directory.string()));
    EXPECT_EQ(sessions[0].filename().string().rfind("session-", 0), 0u) << sessions[0];
    struct stat st {};
    ASSERT_EQ(stat(sessions[0].c_str(), &st), 0);
    // The mask keeps the permission bits only, because st_mode also holds the file type.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(SerialTrace::FileName(sessions[0].string(), "COM3").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const std::vector<std::string> lines = Lines(TraceText());
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "# Corvan serial session " + std::to_string(SerialTrace::FormatVersion));
    EXPECT_EQ(lines[1], "# port COM3");
    EXPECT_EQ(lines[2].rfind("# program ", 0), 0u);
    EXPECT_EQ(lines[3].rfind("# started 20", 0), 0u) << lines[3];
    int opens = 0, headers = 0, drains = 0;
    for (const std::string& l : lines) {
        // Each comparison adds 0 or 1. Two opens under a single header show that the second open
        // appended to the file instead of starting a new one.
        opens += l.find(" COM3 *  open virtual:") != std::string::npos;
        headers += l.rfind("# Corvan serial session", 0) == 0;
        drains += l.find(" COM3 *  drain") != std::string::npos;
    }
    EXPECT_EQ(opens, 2);
    EXPECT_EQ(headers, 1);
    EXPECT_EQ(drains, 1);
}

// The folder named by the variable is made when it is not there yet, as the README's first example needs.
TEST_F(SerialTraceTest, AMissingTraceFolderIsMadePrivate) {
    // Only the parent exists, so the trace has to create this folder itself, and with owner-only
    // access.
    const fs::path missing = directory / "sessions";
    setenv("CORVAN_SERIAL_TRACE", missing.c_str(), 1);
    port.Open(index, SerialSettings{});
    port.WriteString("a");
    port.Close();

    struct stat st {};
    ASSERT_EQ(stat(missing.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const std::string session = SerialTrace::SessionFolder(missing.string());
    ASSERT_FALSE(session.empty());
    EXPECT_TRUE(fs::is_regular_file(SerialTrace::FileName(session, "COM3")));
}

// Something planted where the port's file goes never receives the trace, and the port still works.
TEST_F(SerialTraceTest, APlantedLinkOrFifoGetsNothing) {
    setenv("CORVAN_SERIAL_TRACE", directory.c_str(), 1);
    // Asked for before any open: this makes the session folder, so the link or fifo can be in
    // place before the port tries to create its file there.
    const std::string session = SerialTrace::SessionFolder(directory.string());
    ASSERT_FALSE(session.empty());
    const fs::path victim = directory / "victim.txt";
    std::ofstream(victim) << "keep";
    const fs::path target = SerialTrace::FileName(session, "COM3");
    struct Case {
        const char* what;
        void (*plant)(const fs::path& target, const fs::path& victim);
    } cases[] = {
        {"link", [](const fs::path& t, const fs::path& v) { fs::create_symlink(v, t); }},
        {"fifo", [](const fs::path& t, const fs::path&) { ASSERT_EQ(mkfifo(t.c_str(), 0600), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the link itself and not the file it points to, so the victim survives into the
        // second round. In the first round there is nothing to remove, which is no error.
        fs::remove(target);
        c.plant(target, victim);
        // Nobody reads the fifo, so a plain blocking open for writing would hang here, while
        // following the link would write into the victim.
        port.Open(index, SerialSettings{});
        port.WriteString("secret");
        line->DeviceEnd().Write("ok");
        uint8_t got[2];
        port.Read(got, 2, nullptr, 100);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(got), 2), "ok");
        port.Close();
        std::ifstream in(victim);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, "keep");
    }
}

TEST_F(SerialTraceTest, EachPortFileIsCappedAndRotatedOnce) {
    setenv("CORVAN_SERIAL_TRACE", directory.c_str(), 1);
    setenv("CORVAN_SERIAL_TRACE_LIMIT", "4K", 1);
    port.Open(index, SerialSettings{});
    const std::string block(100, 'x');
    // Every 100-byte write takes seven dump rows, so the 4096-byte limit is passed many times over
    // and not just once.
    for (int i = 0; i < 200; ++i) port.WriteString(block.c_str());  // about 100 KB of records
    port.Close();
    const std::string session = SerialTrace::SessionFolder(directory.string());
    const fs::path current = SerialTrace::FileName(session, "COM3");
    const fs::path rotated = current.string() + ".1";
    ASSERT_TRUE(fs::exists(rotated));
    EXPECT_LE(fs::file_size(current), 4096u);
    EXPECT_LE(fs::file_size(rotated), 4096u);
    EXPECT_GT(fs::file_size(rotated), 2048u) << "the rotated file was filled";
    // Current file plus one rotated file, however often the limit was reached: a later rotation
    // replaces the earlier one.
    EXPECT_EQ(std::distance(fs::directory_iterator(session), fs::directory_iterator{}), 2) << "one rotated file";
    const std::vector<std::string> lines = Lines(TraceText());
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0].rfind("# Corvan serial session", 0), 0u);
    EXPECT_EQ(lines[4], "# continues COM3.trace.1");
    // The newest records are in the current file, so the close must be its last line and not sit
    // in the rotated one.
    EXPECT_NE(lines.back().find(" COM3 *  close"), std::string::npos);
}

TEST(SerialTraceLimit, ParsesSizesAndRefusesNonsense) {
    // Suffixes count in powers of 1024 and either case is accepted: 4K is 4096 and 64m is
    // 67108864. Zero, a sign, a missing number or extra letters give no value, as does the
    // 20-digit number, which exceeds 64 bits.
    const struct {
        const char* text;
        std::optional<uint64_t> bytes;
    } cases[] = {
        {"4096", 4096},
        {"4K", 4096},
        {"64m", uint64_t{64} << 20},
        {"1G", uint64_t{1} << 30},
        {"", std::nullopt},
        {"0", std::nullopt},
        {"-5", std::nullopt},
        {"12Q", std::nullopt},
        {"M", std::nullopt},
        {"4KB", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(SerialTrace::ParseLimit(c.text), c.bytes) << c.text;
    // A null pointer is what getenv returns for an unset variable; it must give no limit and not
    // be read as text.
    EXPECT_EQ(SerialTrace::ParseLimit(nullptr), std::nullopt);
}

}  // namespace
