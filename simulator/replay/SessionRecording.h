// A recorded serial session read back (the format is docs/session-format.md): per port, the
// records of its file in order, each with its time and the line it came from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct SessionRecord {
    enum class Kind { Open, Close, Sent, Received, BreakOn, BreakOff, Dtr, Dsr, LineErrors, Purge, Drain, Note };
    Kind kind = Kind::Note;
    int64_t timeUs = 0;          // the record's clock time in microseconds (for the gaps between records)
    int line = 0;                // in the file, from 1
    std::vector<uint8_t> bytes;  // Sent, Received
    // Open: the device and the line settings.
    std::string device;
    uint32_t baudRate = 0;
    int dataBits = 8;
    char parity = 'N';
    int stopBits = 1;
    int link = 0;
    bool on = false;      // Dtr: DTR; Dsr: the DSR the program saw
    bool looped = false;  // Dsr: DSR followed DTR
    uint8_t errors = 0;   // LineErrors
    std::string text;     // the event as written

    // "153600 8N1"
    std::string SettingsText() const;
};

struct PortRecording {
    std::string port;  // "COM3"
    int index = -1;    // 0 for COM1
    std::string file;
    int version = 0;
    std::vector<SessionRecord> records;
};

struct SessionRecording {
    std::string folder;  // where a divergence report goes
    std::vector<PortRecording> ports;
};

// Reads one port file; nullopt with `error` set when it is not a session file of a known version
// or a record cannot be read.
std::optional<PortRecording> ReadPortRecording(const std::string& path, std::string& error);
// A session folder (every COMn.trace in it) or one port file (its folder is the session's).
std::optional<SessionRecording> ReadSessionRecording(const std::string& path, std::string& error);
// The record kinds parsed from one text, for the fuzzer and the tests.
std::optional<PortRecording> ParsePortRecording(const std::string& text, const std::string& name, std::string& error);
