/*
 * Collects each part of the report as text, adds it to a tar archive held in memory and writes the
 * finished bytes to disk in one step at the end. A tool that cannot run, or a settings or
 * configuration file that cannot be read, leaves a line saying why in its own entry, so the report
 * still comes out. Session files that cannot be read are left out without a note. The helpers
 * share no state: what they need comes from their arguments, the environment and the file system.
 */
#include "vetra/report/DiagnosticReport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sstream>

#include "drivers/serial/SerialStoreSettings.h"
#include "models/ModelCatalogue.h"
#include "vetra/core/Configuration.h"
#include "winkit/core/AtomicFile.h"
#include "winkit/core/InputFile.h"
#include "winkit/core/SettingsStore.h"

// POSIX leaves it to the program to declare this. RunTool hands it on, so the tools see the same
// environment variables as this process.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Reads a plain file without blocking on anything else (a FIFO planted in its place).
bool ReadPlainFile(const std::string& path, std::string& text, std::string& error, size_t limit = 64u << 20) {
    // Text is appended, so callers pass in an empty string. The limit is tested after each block:
    // reading stops once the text is longer than the limit, the result can exceed it by up to one
    // buffer, and the function still returns true.
    InputFile file;
    if (!file.Open(path)) {
        error = file.NotRegular() ? "not a plain file" : file.Describe();
        return false;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = file.Read(buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
        // A block shorter than the buffer is taken as the end of the file, which saves one more
        // read.
        if (text.size() > limit || static_cast<size_t>(n) < sizeof buffer) break;
    }
    return true;
}

// Runs a tool and gives what it printed (standard output and error), or why it could not run.
std::string RunTool(const std::string& program, const std::vector<std::string>& arguments) {
    int out[2];
    // Close-on-exec keeps the pipe's own descriptors out of the tool. The copies made below as
    // descriptors 1 and 2 do not carry that flag and stay open in it.
    if (pipe2(out, O_CLOEXEC) != 0) return "(cannot run " + program + ")\n";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    // A tool that tries to read input gets end of file at once instead of waiting on the terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The array only points into `program` and `arguments`, which outlive the call. The casts are
    // there because posix_spawn takes non-const pointers, and the closing null marks the end of
    // the list.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so `program` has to be a path. It returns the error number
    // directly, which is why the failure text uses `spawned` and not errno.
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its writing end before it reads. While any writer is open, read()
    // would not report end of file and the loop below would hang.
    close(out[1]);
    std::string text;
    if (spawned == 0) {
        char buffer[4096];
        // Drains the pipe before waiting for the tool. In the other order, a tool that prints more
        // than the pipe holds would block on writing while this process blocks on waitpid.
        for (;;) {
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            text.append(buffer, static_cast<size_t>(n));
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // The note follows whatever was printed, so partial output is kept. An exit code of 2
        // gives "ended with status 2", and a tool ended by a signal is shown as -1.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            text += "(" + fs::path(program).filename().string() + " ended with status " +
                    std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")\n";
    } else {
        text = "(cannot run " + program + ": " + std::strerror(spawned) + ")\n";
    }
    close(out[0]);
    return text;
}

std::string OwnDirectory() {
    std::error_code ec;
    // Follows the link to the running executable, so the result does not depend on the working
    // directory. If the link cannot be read, the current directory is used.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : self.parent_path().string();
}

// The driver modules the factory would find: CORVAN_MODULE_DIR, then the library folders beside
// the tools (a build tree's lib/corvan, an installed lib/<arch>/corvan).
std::vector<std::string> ModuleFiles(const std::string& toolDirectory) {
    std::vector<std::string> folders;
    if (const char* list = std::getenv("CORVAN_MODULE_DIR")) {
        std::stringstream in(list);
        for (std::string d; std::getline(in, d, ':');)
            if (!d.empty()) folders.push_back(d);
    }
    const fs::path lib = fs::path(toolDirectory).parent_path() / "lib";
    folders.push_back((lib / "corvan").string());
    std::error_code ec;
    // With the error code passed in, a folder that does not exist yields an empty loop instead of
    // an exception.
    for (const auto& entry : fs::directory_iterator(lib, ec))
        if (fs::is_directory(entry.path() / "corvan", ec)) folders.push_back((entry.path() / "corvan").string());
    std::vector<std::string> files;
    for (const std::string& folder : folders) {
        std::vector<std::string> here;
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("lib", 0) == 0 && entry.path().extension() == ".so" &&
                name.find("Corvan") != std::string::npos && name != "libCorvanSerial.so" &&
                name != "libCorvanInterface.so")
                here.push_back(entry.path().string());
        }
        // Directory order is unspecified, so sorting gives the report a stable list.
        std::sort(here.begin(), here.end());
        if (!here.empty()) {
            // The folder is chosen before the catalogue filter below. A folder whose libraries
            // match no catalogue entry still ends the search, and the result is then empty.
            files = here;
            break;  // the first folder that has modules, as the factory looks
        }
    }
    // Only the model modules: names of the catalogue's stems.
    std::vector<std::string> modules;
    // Entries without a module stem are skipped. The whole file name must match, so a library
    // whose name merely begins with a stem does not count.
    for (const std::string& f : files)
        for (const ModelEntry& m : ModelCatalogue())
            if (m.moduleStem && fs::path(f).filename().string() == std::string("lib") + m.moduleStem + ".so")
                modules.push_back(f);
    return modules;
}

std::string Now(const char* format) {
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    // Room for 63 characters; the longest format used in this file, date and time with zone, needs
    // 25.
    char text[64];
    strftime(text, sizeof text, format, &local);
    return text;
}

std::string SystemDescription(const std::string& qtVersion) {
    std::string text = "Written " + Now("%Y-%m-%d %H:%M:%S %z") + "\n";
    std::string release, error;
    if (ReadPlainFile("/etc/os-release", release, error)) {
        std::istringstream in(release);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("PRETTY_NAME=", 0) == 0) text += "Distribution: " + line.substr(12) + "\n";
    }
    utsname u{};
    if (uname(&u) == 0)
        text += std::string("Kernel: ") + u.sysname + " " + u.release + " " + u.version + " " + u.machine + "\n";
    text += "Qt: " + (qtVersion.empty() ? std::string("unknown") : qtVersion) + "\n";
    return text;
}

std::string ConfiguredTraceDirectory() {
    // A variable that is set but empty counts as not set, and the settings store is asked next. An
    // empty result means no trace folder, and the report then has no sessions.
    if (const char* d = std::getenv("CORVAN_SERIAL_TRACE"); d && *d) return d;
    return SerialStoreSettings::Read("TraceDirectory").value_or("");
}

std::string RectText(const ConfigRect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " - " + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

}  // namespace

// Appends one 512-byte header and the content, filled up to a whole number of blocks. Numbers are
// written as octal text with leading zeros and a closing NUL: a size of 1000 becomes
// "00000001750". Fields not set here stay zero.
void TarArchive::Add(const std::string& name, const std::string& content) {
    char header[512] = {};
    // The name field has 100 bytes; cutting at 99 leaves room for the NUL.
    snprintf(header, 100, "%s", name.substr(0, 99).c_str());
    snprintf(header + 100, 8, "%07o", 0600);
    // The mask keeps seven octal digits, which is what fits beside the NUL in an 8-byte field.
    // Larger ids lose their upper bits.
    snprintf(header + 108, 8, "%07o", static_cast<unsigned>(getuid()) & 07777777);
    snprintf(header + 116, 8, "%07o", static_cast<unsigned>(getgid()) & 07777777);
    snprintf(header + 124, 12, "%011llo", static_cast<unsigned long long>(content.size()));
    snprintf(header + 136, 12, "%011llo", static_cast<unsigned long long>(time(nullptr)));
    header[156] = '0';
    // Six bytes, so the NUL after "ustar" is copied too. The version "00" that follows has none.
    memcpy(header + 257, "ustar", 6);
    memcpy(header + 263, "00", 2);
    // The checksum is defined over the header with its own field filled with spaces, so this must
    // come after the other fields are set and before the sum. The six digits and NUL written
    // afterwards leave the last space in place.
    memset(header + 148, ' ', 8);
    unsigned sum = 0;
    // Reading the bytes as unsigned keeps those above 127, as in a UTF-8 name, from being
    // subtracted.
    for (unsigned char c : header) sum += c;
    snprintf(header + 148, 8, "%06o", sum);
    data.append(header, sizeof header);
    data += content;
    // For 1000 bytes the remainder is 488, so 24 zeros fill the block. The outer remainder makes
    // the padding 0 instead of 512 when the content already ends on a block.
    data.append((512 - content.size() % 512) % 512, '\0');
    // Records the shortened name, so Names() agrees with what the header holds.
    names.push_back(name.substr(0, 99));
}

// Two zero blocks of 512 bytes mark the end of a tar archive. They go on a copy, so more entries
// can still be added after a call.
std::string TarArchive::Bytes() const { return data + std::string(1024, '\0'); }

std::string DiagnosticReportName() { return "corvan-report-" + Now("%Y%m%d-%H%M%S") + ".tar"; }

std::string DescribeVetraConfiguration(const std::string& path) {
    std::string bytes, error;
    std::string text = "File: " + path + "\n";
    // A limit just above the proper size is enough to recognise a file that is too long without
    // reading all of a huge one.
    if (!ReadPlainFile(path, bytes, error, ConfigurationRecord::FileSize + 1))
        return text + "Unreadable: " + error + "\n";
    // Must come before Deserialize, which gets only a pointer and cannot tell how many bytes lie
    // behind it.
    if (bytes.size() != ConfigurationRecord::FileSize)
        return text + "Damaged: " + std::to_string(bytes.size()) + " bytes, not " +
               std::to_string(ConfigurationRecord::FileSize) + "\n";
    const ConfigurationRecord r = ConfigurationRecord::Deserialize(reinterpret_cast<const uint8_t*>(bytes.data()));
    char line[512];
    // %.4s prints at most four characters, so the signature needs no closing NUL.
    snprintf(line, sizeof line, "Signature: %.4s\nVersion: %u\nCRC: %08X (%s)\n", r.signature, r.version, r.crc,
             ConfigurationCRC(r) == r.crc ? "matches" : "does not match: the program replaces the file");
    text += line;
    // A wrong signature, version or CRC is only noted. Decoding goes on, since the fields may
    // still help to explain the problem.
    if (std::memcmp(r.signature, "VTII", 4) != 0 || r.version != Configuration::Version)
        text += "Another version or not a configuration file: the program replaces it with defaults.\n";
    // Null for a number the catalogue does not know; the text then shows the number alone.
    const ModelEntry* configured = FindModel(r.model);
    text += "Model: " + std::to_string(r.model) + (configured ? std::string(" (") + configured->text + ")" : "") + "\n";
    text +=
        "Main window: " + RectText(r.mainWindow) + "\nScanning Error dialog: " + RectText(r.scanningErrorDialog) + "\n";
    text += "No read head check: " + std::to_string(r.noReadHeadCheck) +
            "\nNo data lost check: " + std::to_string(r.noDataLostCheck) + "\n";
    for (int i = 0; i < ConfigurationRecord::ModelCount; ++i) {
        const ModelSettings& m = r.models[i];
        const ModelEntry* entry = FindModel(i);
        // The three strings after the number form " (name)" or nothing at all. Ports are stored
        // from zero, so a stored 0 is printed as COM1.
        snprintf(line, sizeof line,
                 "Model %d%s%s%s: port COM%d, line %d/%d/%d/%d, read head type %d, optional reader %d, printer %u, "
                 "select stacker %u/%u, display %u, feed mode %d, pre-pick %u, thickness mode %d, sheet thickness "
                 "%d, font %d, spaces %u, inverted %u, form type %d, read mode %d\n",
                 i, entry ? " (" : "", entry ? entry->text : "", entry ? ")" : "", m.port + 1, m.baudRate, m.dataBits,
                 m.parity, m.stopBits, m.readHeadType, m.optionalReader, m.transportPrinter, m.selectStacker,
                 m.secondarySelectStacker, m.displayPanel, m.feedMode, m.prePick, m.thicknessMode, m.sheetThickness,
                 m.characterFont, m.spaces, m.inverted, m.formType, m.readMode);
        text += line;
    }
    return text;
}

DiagnosticReportResult WriteDiagnosticReport(const std::string& path, const DiagnosticReportOptions& options) {
    DiagnosticReportResult result;
    const std::string tools = options.toolDirectory.empty() ? OwnDirectory() : options.toolDirectory;
    TarArchive archive;
    archive.Add("README.txt", "Corvan diagnostic report, written " + Now("%Y-%m-%d %H:%M:%S") +
                                  ".\n"
                                  "versions.txt     what corvan-modules and corvan_module_version print\n"
                                  "ports.txt        what corvan-ports prints (serial devices and the port table)\n"
                                  "settings.reg     the settings store\n"
                                  "Vetra.cfg.txt    Vetra's configuration file decoded\n"
                                  "sessions/        the newest session folders of the trace folder (when one is set)\n"
                                  "system.txt       distribution, kernel and Qt\n");

    // When the list is empty, corvan_module_version is not started and a fixed line takes its
    // place.
    std::vector<std::string> modules = ModuleFiles(tools);
    archive.Add("versions.txt", "corvan " CORVAN_VERSION_TEXT "\n\n$ corvan-modules\n" +
                                    RunTool(tools + "/corvan-modules", {}) + "\n$ corvan_module_version MODULES\n" +
                                    (modules.empty() ? std::string("(no driver module found)\n")
                                                     : RunTool(tools + "/corvan_module_version", modules)));
    archive.Add("ports.txt", "$ corvan-ports\n" + RunTool(tools + "/corvan-ports", {}));

    const char* storeVariable = std::getenv(SettingsStore::PathVariable);
    // An empty variable is treated like a missing one, and the default path applies.
    const std::string store = storeVariable && *storeVariable ? storeVariable : SettingsStore::DefaultPath();
    std::string storeText, error;
    // The message takes the place of the settings and starts with a semicolon, which marks a
    // comment in a .reg file.
    if (!ReadPlainFile(store, storeText, error, 4u << 20)) storeText = "; " + store + ": " + error + "\n";
    archive.Add("settings.reg", storeText);

    archive.Add("Vetra.cfg.txt", DescribeVetraConfiguration(GetRootDirectory() + Configuration::FileName));

    // A folder given by the caller wins over the configured one.
    const std::string traces = options.traceDirectory.empty() ? ConfiguredTraceDirectory() : options.traceDirectory;
    if (!traces.empty()) {
        std::error_code ec;
        std::vector<fs::path> sessions;
        // Only real folders named session-* qualify. Links are passed over, so the report does not
        // follow them out of the trace folder.
        for (const auto& entry : fs::directory_iterator(traces, ec))
            if (entry.path().filename().string().rfind("session-", 0) == 0 && entry.is_directory(ec) &&
                !entry.is_symlink(ec))
                sessions.push_back(entry.path());
        // Newest first: by modification time.
        std::sort(sessions.begin(), sessions.end(), [](const fs::path& a, const fs::path& b) {
            std::error_code e;
            // On failure last_write_time gives the earliest possible time, so a folder that
            // disappears meanwhile sorts to the end instead of throwing.
            return fs::last_write_time(a, e) > fs::last_write_time(b, e);
        });
        if (sessions.size() > static_cast<size_t>(std::max(options.sessions, 0))) sessions.resize(options.sessions);
        for (const fs::path& session : sessions)
            for (const auto& file : fs::directory_iterator(session, ec)) {
                std::string content, why;
                // Links, subfolders and unreadable files are skipped, and the other files of the
                // session still go in.
                if (file.is_symlink(ec) || !ReadPlainFile(file.path().string(), content, why)) continue;
                archive.Add("sessions/" + session.filename().string() + "/" + file.path().filename().string(), content);
            }
    }
    archive.Add("system.txt", SystemDescription(options.qtVersion));

    AtomicFileWriter out;
    // The steps run in this order and stop at the first failure. The result then keeps ok false
    // and no entry names.
    if (!out.Open(path) || !out.Write(archive.Bytes()) || !out.Commit()) {
        result.error = "Cannot write '" + path + "'.";
        return result;
    }
    chmod(path.c_str(), 0600);
    result.ok = true;
    result.entries = archive.Names();
    return result;
}
