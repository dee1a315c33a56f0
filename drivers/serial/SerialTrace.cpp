#include "drivers/serial/SerialTrace.h"

#include "drivers/serial/SerialStoreSettings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <sstream>

namespace {

bool Listed(const char* list, const std::string& portName) {
    std::stringstream items(list);
    std::string item;
    while (std::getline(items, item, ',')) {
        const auto first = item.find_first_not_of(" \t");
        const auto last = item.find_last_not_of(" \t");
        if (first != std::string::npos && item.substr(first, last - first + 1) == portName) return true;
    }
    return false;
}

std::string ProgramName() {
    std::string name = program_invocation_short_name ? program_invocation_short_name : "program";
    for (char& c : name)
        if (c == '/' || c == ' ') c = '_';
    return name;
}

// A folder of our own: a real directory (not a link), owned by us, closed to the others.
bool PrivateFolder(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

std::mutex sessionMutex;

}  // namespace

std::optional<uint64_t> SerialTrace::ParseLimit(const char* text) {
    if (!text || !*text) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno != 0 || end == text || text[0] == '-') return std::nullopt;
    int shift = 0;
    if (*end == 'K' || *end == 'k') shift = 10;
    if (*end == 'M' || *end == 'm') shift = 20;
    if (*end == 'G' || *end == 'g') shift = 30;
    if (shift != 0) ++end;
    if (*end != '\0' || value == 0 || value > (uint64_t{1} << (63 - shift))) return std::nullopt;
    return uint64_t{value} << shift;
}

std::string SerialTrace::SessionFolder(const std::string& traceDirectory) {
    // One folder per program run and trace directory, named by start time, program and process.
    static std::map<std::string, std::string> folders;
    std::lock_guard lock(sessionMutex);
    if (auto it = folders.find(traceDirectory); it != folders.end()) return it->second;
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string folder =
        traceDirectory + "/session-" + stamp + "-" + ProgramName() + "-" + std::to_string(getpid());
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const bool ours = fd >= 0 && PrivateFolder(fd);
    if (fd >= 0) close(fd);
    if (!ours) return {};
    folders[traceDirectory] = folder;
    return folder;
}

std::unique_ptr<SerialTrace> SerialTrace::Start(const std::string& portName, const std::string&) {
    // The environment first, then the settings store.
    std::string directory, ports;
    if (const char* d = std::getenv("CORVAN_SERIAL_TRACE"); d && *d) {
        directory = d;
        if (const char* p = std::getenv("CORVAN_SERIAL_TRACE_PORTS")) ports = p;
    } else if (std::optional<std::string> d = SerialStoreSettings::Read("TraceDirectory")) {
        directory = *d;
        ports = SerialStoreSettings::Read("TracePorts").value_or("");
    } else {
        return nullptr;
    }
    if (!ports.empty() && !Listed(ports.c_str(), portName)) return nullptr;
    const std::string folder = SessionFolder(directory);
    if (folder.empty()) return nullptr;
    const uint64_t limit = ParseLimit(std::getenv("CORVAN_SERIAL_TRACE_LIMIT")).value_or(DefaultLimitBytes);
    auto trace = std::make_unique<SerialTrace>(folder, portName, limit);
    if (!trace->IsWriting()) return nullptr;  // tracing must never stop the port from working
    return trace;
}

std::string SerialTrace::FileName(const std::string& sessionFolder, const std::string& portName) {
    return sessionFolder + "/" + portName + ".trace";
}

SerialTrace::SerialTrace(const std::string& sessionFolder, const std::string& portName, uint64_t limitBytes)
    : port(portName), limit(limitBytes) {
    folder = open(sessionFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    if (OpenFile() && written == 0) WriteHeader(nullptr);
}

SerialTrace::~SerialTrace() {
    if (file) fclose(file);
    if (folder >= 0) close(folder);
}

bool SerialTrace::OpenFile() {
    const std::string name = port + ".trace";
    // Never through a link, never readable by the others, and only a plain file of our own.
    const int fd =
        openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        return false;
    }
    fchmod(fd, 0600);
    file = fdopen(fd, "a");
    if (!file) {
        close(fd);
        return false;
    }
    written = static_cast<uint64_t>(st.st_size);
    return true;
}

void SerialTrace::WriteHeader(const char* continuedFrom) {
    char started[64];
    const size_t n = Stamp(started, sizeof started);
    started[n > port.size() ? n - port.size() - 1 : n] = '\0';  // the stamp without the port name
    char text[512];
    int length = snprintf(text, sizeof text, "%s%d\n# port %s\n# program %s %d\n# started %s\n", FirstLinePrefix,
                          FormatVersion, port.c_str(), ProgramName().c_str(), static_cast<int>(getpid()), started);
    if (continuedFrom && length > 0 && static_cast<size_t>(length) < sizeof text)
        length += snprintf(text + length, sizeof text - static_cast<size_t>(length), "# continues %s\n", continuedFrom);
    if (length > 0) Put(text, std::min(static_cast<size_t>(length), sizeof text - 1));
}

// One record: written whole and flushed, so a crash loses at most the record in hand. Past the
// cap the file is rotated first.
void SerialTrace::Put(const char* text, size_t length) {
    if (!file) return;
    if (written > 0 && written + length > limit) {
        fclose(file);
        file = nullptr;
        const std::string name = port + ".trace";
        const std::string old = name + ".1";
        if (renameat(folder, name.c_str(), folder, old.c_str()) != 0) return;  // stops tracing
        if (!OpenFile()) return;
        WriteHeader(old.c_str());
    }
    fwrite(text, 1, length, file);
    fflush(file);
    written += length;
}

size_t SerialTrace::Stamp(char* text, size_t size) {
    timeval now{};
    gettimeofday(&now, nullptr);
    if (now.tv_sec != stampSecond) {
        tm local{};
        localtime_r(&now.tv_sec, &local);
        strftime(stampClock, sizeof stampClock, "%Y-%m-%d %H:%M:%S", &local);
        stampSecond = now.tv_sec;
    }
    const int n = snprintf(text, size, "%s.%06ld %s", stampClock, static_cast<long>(now.tv_usec), port.c_str());
    return n < 0 ? 0 : std::min(static_cast<size_t>(n), size - 1);
}

// 16 bytes a line: offset, hex, then the printable characters ('.' for the others).
void SerialTrace::Data(bool out, const uint8_t* bytes, size_t count) {
    if (!file || count == 0) return;
    static constexpr char Hex[] = "0123456789ABCDEF";
    char stamp[80];
    const size_t stampLength = Stamp(stamp, sizeof stamp);
    // Each line: up to stamp + 8 of head, 6 of offset, 50 of hex, 19 of text.
    std::string record;
    record.reserve((count / 16 + 1) * (stampLength + 8 + 6 + 50 + 20));
    char head[32];
    for (size_t offset = 0; offset < count; offset += 16) {
        if (offset == 0) {
            record.append(stamp, stampLength);
            snprintf(head, sizeof head, " %s %5zu", out ? ">" : "<", count);
            record += head;
        } else {
            record.append(stampLength + 8, ' ');
        }
        snprintf(head, sizeof head, "  %04zX  ", offset);
        record += head;
        char text[20] = {' ', '|'};
        size_t t = 2;
        for (size_t i = 0; i < 16; ++i) {
            if (i == 8) record += ' ';
            if (offset + i < count) {
                const uint8_t b = bytes[offset + i];
                record += Hex[b >> 4];
                record += Hex[b & 15];
                record += ' ';
                text[t++] = (b >= 0x20 && b < 0x7F) ? static_cast<char>(b) : '.';
            } else {
                record.append(3, ' ');
            }
        }
        text[t++] = '|';
        record.append(text, t);
        record += '\n';
    }
    Put(record.data(), record.size());
}

void SerialTrace::Event(const char* format, ...) {
    if (!file) return;
    char text[1200];
    const size_t stampLength = Stamp(text, 80);
    size_t length = stampLength + static_cast<size_t>(snprintf(text + stampLength, 8, " *  "));
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(text + length, sizeof text - length - 1, format, args);
    va_end(args);
    if (n > 0) length += std::min(static_cast<size_t>(n), sizeof text - length - 2);
    text[length++] = '\n';
    Put(text, length);
}
