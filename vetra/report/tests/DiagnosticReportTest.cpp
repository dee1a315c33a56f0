/*
 * Checks the support archive from two sides: one test runs the command-line tool and unpacks the
 * tar it wrote, the others call WriteDiagnosticReport and DescribeVetraConfiguration directly. The
 * fixture lays out a settings store, a root folder with a saved configuration and a trace folder
 * in a scratch directory, and points an environment variable at the store. A child process
 * inherits that environment, so the tool works on the same folders as the test. The variable for
 * the trace folder is left to the test that wants sessions.
 */
#include "vetra/report/DiagnosticReport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "testsupport/ScratchDirectory.h"
#include "vetra/core/Configuration.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps sizes and byte comparisons exact; a file that cannot be opened reads as an
// empty string.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The archive's files by name (ustar: a 512-byte header, the content padded to 512).
std::map<std::string, std::string> Untar(const std::string& tar) {
    std::map<std::string, std::string> files;
    for (size_t at = 0; at + 512 <= tar.size();) {
        // The name field starts the header and ends at its first NUL. An empty name is the zero
        // block that closes a tar, so the walk stops there.
        const std::string name(tar.c_str() + at);
        if (name.empty()) break;
        EXPECT_EQ(tar.compare(at + 257, 5, "ustar"), 0) << name;
        // The size is octal text in the 12 bytes at offset 124: "00000000144" means 100 bytes.
        const size_t size = std::strtoull(tar.substr(at + 124, 12).c_str(), nullptr, 8);
        files[name] = tar.substr(at + 512, size);
        // Steps over the header and the content rounded up to whole blocks: 100 bytes of content
        // move on by 512 + 512, an empty file by 512 alone.
        at += 512 + (size + 511) / 512 * 512;
    }
    return files;
}

std::string RunCommand(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    // pclose gives the wait status, so a non-zero exit and a death by signal both fail the test.
    EXPECT_EQ(pclose(p), 0) << command;
    return out;
}

class DiagnosticReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = dir.Dir() / "root";
        traces = dir.Dir() / "traces";
        fs::create_directories(root);
        fs::create_directories(traces);
        store = dir.Dir() / "settings.reg";
        std::ofstream(store) << "[HKEY_LOCAL_MACHINE\\Software\\Pellam]\n\"RootDirectory\"=\"" << root.string()
                             << "/\"\n";
        // Set before the configuration and the report code are used, so that they work from the
        // scratch store and not from the machine's own.
        setenv("CORVAN_SETTINGS_STORE", store.c_str(), 1);
        Configuration config;
        config.SetPath((root / Configuration::FileName).string());
        config.Record().model = 9;
        ASSERT_TRUE(config.Save());
        // Four sessions, the oldest first; something else beside them that is never taken.
        const auto now = fs::file_time_type::clock::now();
        // The folders end up 10, 9, 8 and 7 hours old, so 20270100 is the oldest and the one that
        // a limit of three leaves out.
        for (int i = 0; i < 4; ++i) {
            const fs::path s = traces / ("session-2027010" + std::to_string(i) + "-000000-Vetra-1");
            fs::create_directories(s);
            std::ofstream(s / "COM1.trace") << "# Corvan serial session 1\n# port COM1\n";
            // Comes after the trace file is written, because creating a file in a folder renews
            // the folder's modification time.
            fs::last_write_time(s, now - std::chrono::hours(10 - i));
        }
        std::ofstream(traces / "notes.txt") << "private";
    }
    // The environment belongs to the whole test process; a variable left set would reach the tests
    // that follow, above all the one that expects no trace folder.
    void TearDown() override {
        unsetenv("CORVAN_SETTINGS_STORE");
        unsetenv("CORVAN_SERIAL_TRACE");
    }

    ScratchDirectory dir;
    fs::path root, traces, store;
};

TEST_F(DiagnosticReportTest, TheToolWritesOneArchiveOfWhatSupportNeedsAndPrintsItsPath) {
    setenv("CORVAN_SERIAL_TRACE", traces.c_str(), 1);
    const std::string printed = RunCommand(std::string(CORVAN_REPORT_TOOL) + " --output " + dir.Dir().string());
    ASSERT_FALSE(printed.empty());
    // The path is the first line printed, without its line end.
    const fs::path archive = printed.substr(0, printed.find('\n'));
    EXPECT_EQ(archive.parent_path(), dir.Dir());
    EXPECT_EQ(archive.filename().string().rfind("corvan-report-", 0), 0u) << archive;
    struct stat st {};
    ASSERT_EQ(stat(archive.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the archive holds the store and the sessions";

    const std::map<std::string, std::string> files = Untar(ReadText(archive));
    std::vector<std::string> names;
    // The map hands the names out in byte order, capitals first, so the expected list is sorted
    // that way and says nothing about the order inside the archive.
    for (const auto& [name, content] : files) names.push_back(name);
    EXPECT_EQ(names,
              (std::vector<std::string>{
                  "README.txt", "Vetra.cfg.txt", "ports.txt", "sessions/session-20270101-000000-Vetra-1/COM1.trace",
                  "sessions/session-20270102-000000-Vetra-1/COM1.trace",
                  "sessions/session-20270103-000000-Vetra-1/COM1.trace", "settings.reg", "system.txt", "versions.txt"}))
        << "the three newest sessions, nothing else of the trace folder";
    EXPECT_EQ(files.at("settings.reg"), ReadText(store));
    EXPECT_NE(files.at("versions.txt").find("$ corvan-modules\nmodel  0: "), std::string::npos)
        << files.at("versions.txt");
    EXPECT_NE(files.at("versions.txt").find("libCorvanLucen4.so"), std::string::npos) << files.at("versions.txt");
    EXPECT_NE(files.at("ports.txt").find("Port table:"), std::string::npos) << files.at("ports.txt");
    EXPECT_NE(files.at("Vetra.cfg.txt").find("Model: 9 ("), std::string::npos) << files.at("Vetra.cfg.txt");
    EXPECT_NE(files.at("Vetra.cfg.txt").find("(matches)"), std::string::npos) << files.at("Vetra.cfg.txt");
    EXPECT_NE(files.at("system.txt").find("Kernel: Linux "), std::string::npos);
    EXPECT_NE(files.at("system.txt").find("Qt: 6."), std::string::npos);
    EXPECT_EQ(ReadText(root / Configuration::FileName).size(), Configuration::Size) << "Vetra.cfg is only read";
}

TEST_F(DiagnosticReportTest, NoTraceFolderPointedAtMeansNoSessions) {
    const fs::path archive = dir.Dir() / "report.tar";
    const DiagnosticReportResult result = WriteDiagnosticReport(archive.string(), {});
    ASSERT_TRUE(result.ok) << result.error;
    // A search limited to position 0 matches a prefix only, so the check looks at where the name
    // begins.
    for (const std::string& name : result.entries) EXPECT_EQ(name.rfind("sessions/", 0), std::string::npos) << name;
    // Entries that shared a name would fall together in the map, so equal counts also show that
    // the reported names are distinct.
    EXPECT_EQ(Untar(ReadText(archive)).size(), result.entries.size());
}

// The cases run in order on the same path, each replacing what the one before left there: the
// short file is created anew after the removal, and the FIFO needs the path cleared first.
TEST_F(DiagnosticReportTest, ADamagedOrStrangeVetraCfgIsDescribedNotLoaded) {
    const fs::path cfg = root / Configuration::FileName;
    std::string good = ReadText(cfg);
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* says;
    } cases[] = {
        {"missing", [&] { fs::remove(cfg); }, "Unreadable: No such file or directory"},
        {"short", [&] { std::ofstream(cfg) << good.substr(0, 100); }, "Damaged: 100 bytes, not 699"},
        {"bad CRC",
         [&] {
             std::string b = good;
             // One flipped bit leaves the length right, so the description has to get past the
             // size check and find the checksum wrong.
             b[20] ^= 1;
             std::ofstream(cfg, std::ios::binary) << b;
         },
         "does not match"},
        {"FIFO",
         [&] {
             fs::remove(cfg);
             // mkfifo fails on an existing path. Opening a FIFO for reading normally waits for a
             // writer, so a description that simply opened it would hang here.
             ASSERT_EQ(mkfifo(cfg.c_str(), 0600), 0);
         },
         "Unreadable: not a plain file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        const std::string text = DescribeVetraConfiguration(cfg.string());
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
    }
}

}  // namespace
