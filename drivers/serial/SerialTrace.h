// The opt-in session recording of one port for service work: every byte in and out with a
// timestamp, and the line events, in a readable hex-and-text file that a replay can read back
// (the format is docs/session-format.md). One folder per program run (the session), one file per
// port. When tracing is off for a port no trace object exists and the port pays one null test per
// operation.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class SerialTrace {
public:
    // The session format's version, written in each file's first line.
    static constexpr int FormatVersion = 1;
    static constexpr const char* FirstLinePrefix = "# Corvan serial session ";
    // Each port file's size cap; past it the file is renamed to NAME.1 (replacing an older one)
    // and a new file starts. CORVAN_SERIAL_TRACE_LIMIT changes it ("64M", "512K", bytes).
    static constexpr uint64_t DefaultLimitBytes = uint64_t{32} << 20;

    // Environment: CORVAN_SERIAL_TRACE names the directory the session folders go into;
    // CORVAN_SERIAL_TRACE_PORTS, when set, limits tracing to the ports it lists
    // ("COM1,COM5"). Without the variable, the settings store's "TraceDirectory" and
    // "TracePorts" say the same. Returns null when the port is not traced (or its file cannot
    // be opened safely: tracing never stops a port from working).
    static std::unique_ptr<SerialTrace> Start(const std::string& portName, const std::string& devicePath);
    // The file a port's recording goes to in a session folder.
    static std::string FileName(const std::string& sessionFolder, const std::string& portName);
    // This process's session folder in a trace directory (created 0700 on first use; empty
    // when it cannot be made safely).
    static std::string SessionFolder(const std::string& traceDirectory);
    // "64M", "512K", "1G" or a byte count; nullopt for anything else.
    static std::optional<uint64_t> ParseLimit(const char* text);

    // Opens (appending, never following a link, created 0600) the port file in the folder.
    SerialTrace(const std::string& sessionFolder, const std::string& portName, uint64_t limitBytes);
    ~SerialTrace();
    SerialTrace(const SerialTrace&) = delete;
    SerialTrace& operator=(const SerialTrace&) = delete;

    bool IsWriting() const { return writing; }
    // Both take the record's time at once and leave the formatting and the writing to the port's
    // writer thread, so the reading thread pays a copy of the bytes.
    void Data(bool out, const uint8_t* bytes, size_t count);
    void Event(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    struct Item {
        bool data = false;  // Data: `text` holds the raw bytes
        bool out = false;
        std::string stamp;
        std::string text;
    };
    bool OpenFile();
    void WriteHeader(const char* continuedFrom);
    void Put(const char* text, size_t length);
    size_t Stamp(char* text, size_t size);
    void Queue(Item item);
    void WriteItems();  // the writer thread
    void FormatData(const Item& item);

    // The writer thread's own: the file, its size and the record buffer.
    FILE* file = nullptr;
    int folder = -1;  // the session folder, held open so a rotation stays in it
    std::string port;
    uint64_t limit = DefaultLimitBytes;
    uint64_t written = 0;
    // The formatted wall clock of the last second stamped, so each record formats only micros.
    long stampSecond = -1;
    char stampClock[32] = {};
    std::string record;  // a data record's text, kept to spare an allocation per read

    std::atomic<bool> writing{false};
    std::mutex mutex;
    std::condition_variable changed;  // items queued, taken, or the end
    std::vector<Item> pending;
    size_t pendingBytes = 0;
    bool ending = false;
    std::thread writer;
};
