/*
 * Records one port's traffic as text, written by a thread of its own. Start decides whether the
 * port is traced, finds the run's session folder and builds the object, which opens its file and
 * starts the writer. Data and Event stamp a record on the calling thread and queue it; WriteItems
 * takes whole batches, formats the data records and passes the text to Put, which rotates the file
 * at the cap. The mutex guards the pending list, its byte count and the end flag, while the file
 * and its size belong to the writer once it runs.
 */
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

// Matches whole names, case included, after trimming blanks around each item: in "COM1, COM10" the
// second item " COM10" is cut to "COM10". Empty items, as in ",,", match nothing.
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
    // Zero and trailing text are refused, and the bound keeps the shift from overflowing. "64M"
    // gives 64 << 20 = 67108864; with G the shift is 30, so the value may be at most 2^33, which
    // gives 2^63.
    if (*end != '\0' || value == 0 || value > (uint64_t{1} << (63 - shift))) return std::nullopt;
    return uint64_t{value} << shift;
}

std::string SerialTrace::SessionFolder(const std::string& traceDirectory) {
    // One folder per program run and trace directory, named by start time, program and process.
    static std::map<std::string, std::string> folders;
    std::lock_guard lock(sessionMutex);
    // The first success fixes the name, start second included, so ports opened later in the run
    // join the same folder. Failures are not remembered, and a later call tries again.
    if (auto it = folders.find(traceDirectory); it != folders.end()) return it->second;
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string folder =
        traceDirectory + "/session-" + stamp + "-" + ProgramName() + "-" + std::to_string(getpid());
    // The trace folder a technician names need not exist yet; made private like the sessions in it.
    mkdir(traceDirectory.c_str(), 0700);
    // EEXIST is let through because the checks below decide whether a folder already there is
    // acceptable.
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
    // The two sources are never mixed: once this variable is non-empty, the port list comes from
    // the environment alone. An empty variable counts as not set, and an empty port list means
    // every port.
    if (const char* d = std::getenv("CORVAN_SERIAL_TRACE"); d && *d) {
        directory = d;
        if (const char* p = std::getenv("CORVAN_SERIAL_TRACE_PORTS")) ports = p;
    } else if (std::optional<std::string> d = SerialStoreSettings::Read("TraceDirectory")) {
        directory = *d;
        ports = SerialStoreSettings::Read("TracePorts").value_or("");
    } else {
        return nullptr;
    }
    // Checked before SessionFolder, so a port left out of the list creates no folder.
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
    if (folder < 0 || !OpenFile()) return;
    // A file continued from an earlier open gets no second header. The writer does not exist yet,
    // so calling Put from this thread is no race.
    if (written == 0) WriteHeader(nullptr);
    // Set before the thread starts, because Put may clear it there after a failed rotation and a
    // later store here would undo that.
    writing = true;
    writer = std::thread([this] { WriteItems(); });
}

SerialTrace::~SerialTrace() {
    if (writer.joinable()) {
        {
            std::lock_guard lock(mutex);
            ending = true;
        }
        changed.notify_all();
        writer.join();  // everything queued is written first
    }
    if (file) fclose(file);
    if (folder >= 0) close(folder);
}

// Far more than a burst of sheets; past it a reader waits for the writer rather than let the
// queue grow without a bound.
constexpr size_t QueueLimitBytes = size_t{16} << 20;

// The limit is tested before the item is added, so one item may carry the total past it, and even
// an item larger than the limit gets in once there is room.
void SerialTrace::Queue(Item item) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return pendingBytes < QueueLimitBytes; });
    pendingBytes += item.text.size() + item.stamp.size();
    pending.push_back(std::move(item));
    lock.unlock();
    changed.notify_all();
}

void SerialTrace::WriteItems() {
    std::vector<Item> items;
    for (;;) {
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return !pending.empty() || ending; });
            // The wait ends with an empty list only when ending is set, so the thread leaves after
            // its last batch is written.
            if (pending.empty()) return;
            items.swap(pending);
            pendingBytes = 0;
        }
        changed.notify_all();
        for (const Item& item : items) {
            if (item.data)
                FormatData(item);
            else
                Put(item.text.data(), item.text.size());
        }
        items.clear();
        if (file) fflush(file);
    }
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
    // Counts what an earlier open left in the file, so the cap covers the whole file and the
    // constructor can tell whether a header is needed.
    written = static_cast<uint64_t>(st.st_size);
    return true;
}

void SerialTrace::WriteHeader(const char* continuedFrom) {
    // Its own clock reading: a rotation runs on the writer thread, the stamps' cache on the reader's.
    timeval now{};
    gettimeofday(&now, nullptr);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char clock[32], started[64];
    strftime(clock, sizeof clock, "%Y-%m-%d %H:%M:%S", &local);
    snprintf(started, sizeof started, "%s.%06ld", clock, static_cast<long>(now.tv_usec));
    char text[512];
    int length = snprintf(text, sizeof text, "%s%d\n# port %s\n# program %s %d\n# started %s\n", FirstLinePrefix,
                          FormatVersion, port.c_str(), ProgramName().c_str(), static_cast<int>(getpid()), started);
    if (continuedFrom && length > 0 && static_cast<size_t>(length) < sizeof text)
        length += snprintf(text + length, sizeof text - static_cast<size_t>(length), "# continues %s\n", continuedFrom);
    if (length > 0) Put(text, std::min(static_cast<size_t>(length), sizeof text - 1));
}

// One record, written whole; the writer flushes after each batch it takes. Past the cap the file
// is rotated first.
void SerialTrace::Put(const char* text, size_t length) {
    // After a failed rotation the file is null and queued records are dropped here, while the
    // writer goes on emptying the queue so that callers do not block.
    if (!file) return;
    // The written > 0 test lets a record larger than the cap go into an empty file. With a cap of
    // 1000, 990 written and 20 to come, 1010 triggers the rotation.
    if (written > 0 && written + length > limit) {
        fclose(file);
        file = nullptr;
        const std::string name = port + ".trace";
        const std::string old = name + ".1";
        if (renameat(folder, name.c_str(), folder, old.c_str()) != 0 || !OpenFile()) {
            writing = false;  // stops tracing
            return;
        }
        WriteHeader(old.c_str());
    }
    fwrite(text, 1, length, file);
    written += length;
}

// Formats date and time only when the second changes. That cache has no lock, so Data and Event
// must be called from one thread. Returns the length actually stored, at most size - 1.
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

void SerialTrace::Data(bool out, const uint8_t* bytes, size_t count) {
    if (!writing || count == 0) return;
    char stamp[80];
    Item item;
    item.data = true;
    item.out = out;
    item.stamp.assign(stamp, Stamp(stamp, sizeof stamp));
    item.text.assign(reinterpret_cast<const char*>(bytes), count);
    Queue(std::move(item));
}

// 16 bytes a line: offset, hex, then the printable characters ('.' for the others), formatted by
// hand into one buffer.
void SerialTrace::FormatData(const Item& item) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    const bool out = item.out;
    const auto* bytes = reinterpret_cast<const uint8_t*>(item.text.data());
    const size_t count = item.text.size();
    const char* stamp = item.stamp.data();
    const size_t stampLength = item.stamp.size();
    char first[32];
    const int firstLength = snprintf(first, sizeof first, " %s %5zu", out ? ">" : "<", count);
    const size_t head = stampLength + static_cast<size_t>(firstLength);
    // Each line: the head, "  OOOO  ", 49 of hex, " |", up to 16 characters, "|\n".
    const size_t lineMax = head + 8 + 49 + 2 + 16 + 2;
    // Room for whole lines at their greatest width: 20 bytes give (20 + 15) / 16 = 2 lines. Put
    // later gets only the length really used.
    record.resize((count + 15) / 16 * lineMax);
    char* p = record.data();
    for (size_t offset = 0; offset < count; offset += 16) {
        if (offset == 0) {
            std::memcpy(p, stamp, stampLength);
            std::memcpy(p + stampLength, first, static_cast<size_t>(firstLength));
        } else {
            std::memset(p, ' ', head);
        }
        p += head;
        *p++ = ' ';
        *p++ = ' ';
        // Prints the low 16 bits of the offset as four digits: 16 gives 0010, and 65536 starts
        // again at 0000.
        for (int shift = 12; shift >= 0; shift -= 4) *p++ = Hex[(offset >> shift) & 15];
        *p++ = ' ';
        *p++ = ' ';
        const size_t n = std::min<size_t>(16, count - offset);
        // The character column starts 51 places on: 16 cells of 3, the gap after the eighth byte,
        // then " |". It is filled in the same pass as the hex, which is why p later just skips n
        // places.
        char* text = p + 49 + 2;
        for (size_t i = 0; i < 16; ++i) {
            if (i == 8) *p++ = ' ';
            if (i < n) {
                const uint8_t b = bytes[offset + i];
                p[0] = Hex[b >> 4];
                p[1] = Hex[b & 15];
                text[i] = (b >= 0x20 && b < 0x7F) ? static_cast<char>(b) : '.';
            } else {
                p[0] = ' ';
                p[1] = ' ';
            }
            p[2] = ' ';
            p += 3;
        }
        *p++ = ' ';
        *p++ = '|';
        p += n;
        *p++ = '|';
        *p++ = '\n';
    }
    Put(record.data(), static_cast<size_t>(p - record.data()));
}

void SerialTrace::Event(const char* format, ...) {
    if (!writing) return;
    char text[1200];
    const size_t stampLength = Stamp(text, 80);
    size_t length = stampLength + static_cast<size_t>(snprintf(text + stampLength, 8, " *  "));
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(text + length, sizeof text - length - 1, format, args);
    va_end(args);
    // vsnprintf returns the untruncated length, so this clamps it to what was stored and keeps a
    // place for the newline. A negative result leaves just the stamp and the marker.
    if (n > 0) length += std::min(static_cast<size_t>(n), sizeof text - length - 2);
    text[length++] = '\n';
    Item item;
    item.text.assign(text, length);
    Queue(std::move(item));
}
