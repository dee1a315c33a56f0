/*
 * Turns the text trace of a serial port into the list of records that a replay walks through. A
 * folder or a single file is resolved to trace files, each is read whole, and its lines are parsed
 * in order into one port's records, with hex dumps spread over several lines joined into one
 * record. Malformed stamps, data or port names end the parse with nullopt and a message in
 * `error`, while an event text that is not recognised is kept as a note. A session is returned
 * when each of its files has parsed and no two describe the same port.
 */
#include "simulator/replay/SessionRecording.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "drivers/serial/SerialTrace.h"
#include "winkit/core/InputFile.h"

namespace {

namespace fs = std::filesystem;

// Gives the days since 1970-01-01 in the Gregorian calendar. Years are counted from March, so the
// leap day falls at the end of a year and needs no special case. For 1970-01-01, y becomes 1969,
// era 4, yoe 369, doy 306 and doe 135080, and 4 * 146097 + 135080 - 719468 is 0.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// "2027-01-02 10:51:27.120121" at the start of a record.
bool ParseStamp(const std::string& line, int64_t& us) {
    int y, mo, d, h, mi, s;
    long micro;
    int used = 0;
    // The widths in the format are upper limits, so a stamp with fewer digits would still scan;
    // requiring 26 characters consumed holds it to the full form, with six digits of microseconds.
    if (sscanf(line.c_str(), "%4d-%2d-%2d %2d:%2d:%2d.%6ld%n", &y, &mo, &d, &h, &mi, &s, &micro, &used) != 7 ||
        used != 26)
        return false;
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60 || micro < 0) return false;
    // Microseconds since 1970 with the stamp taken as written, no time zone applied. The 64-bit
    // day count comes first, which keeps the whole sum in 64 bits.
    us = ((DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 + mi * 60 + s) *
          1000000) +
         micro;
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// "  0010  6B 6C 6D 6E ..." from `at`: the offset, then `want` bytes of hex.
bool ParseHexLine(const std::string& line, size_t at, size_t expectOffset, size_t want, std::vector<uint8_t>& out) {
    while (at < line.size() && line[at] == ' ') ++at;
    size_t offset = 0, digits = 0;
    for (; at < line.size() && HexDigit(line[at]) >= 0; ++at, ++digits)
        offset = offset * 16 + static_cast<size_t>(HexDigit(line[at]));
    // The offset must equal the bytes already gathered, so a lost, doubled or swapped line is
    // noticed.
    if (digits != 4 || offset != expectOffset) return false;
    for (size_t i = 0; i < want; ++i) {
        while (at < line.size() && line[at] == ' ') ++at;
        if (at + 1 >= line.size()) return false;
        const int hi = HexDigit(line[at]), lo = HexDigit(line[at + 1]);
        // A byte is exactly two digits followed by a space or the end of the line. Whatever
        // follows the wanted bytes is not looked at.
        if (hi < 0 || lo < 0 || (at + 2 < line.size() && line[at + 2] != ' ')) return false;
        out.push_back(static_cast<uint8_t>(hi * 16 + lo));
        at += 2;
    }
    return true;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// "/dev/ttyUSB2 153600 8N1 link 1"
bool ParseOpen(const std::string& rest, SessionRecord& r) {
    std::vector<std::string> words;
    std::istringstream in(rest);
    for (std::string w; in >> w;) words.push_back(w);
    // The fields are taken from the end because a device name may itself hold spaces; five words
    // is the least: device, baud rate, format, "link" and the number.
    if (words.size() < 5 || words[words.size() - 2] != "link") return false;
    const std::string& dps = words[words.size() - 3];
    if (dps.size() != 3 || (dps[0] != '7' && dps[0] != '8') || !std::strchr("NOEMS", dps[1]) ||
        (dps[2] != '1' && dps[2] != '2'))
        return false;
    char* end = nullptr;
    const unsigned long baud = std::strtoul(words[words.size() - 4].c_str(), &end, 10);
    if (*end || baud == 0 || baud > 10000000) return false;
    const unsigned long link = std::strtoul(words.back().c_str(), &end, 10);
    if (*end || link > 255) return false;
    // Searching from the right finds the settings even if the device name contains similar text.
    // For "/dev/ttyUSB2 153600 8N1 link 1" the match is at 12, which leaves "/dev/ttyUSB2". `r` is
    // written from here on, after the checks, so a refused text leaves it unchanged.
    const size_t deviceEnd = rest.rfind(" " + words[words.size() - 4] + " " + dps);
    r.device = rest.substr(0, deviceEnd);
    r.baudRate = static_cast<uint32_t>(baud);
    r.dataBits = dps[0] - '0';
    r.parity = dps[1];
    r.stopBits = dps[2] - '0';
    r.link = static_cast<int>(link);
    return true;
}

// Sorts an event text into a kind and keeps the text itself in each case. An "open " whose
// settings do not parse falls through to a note instead of failing the file.
void ParseEvent(const std::string& text, SessionRecord& r) {
    r.text = text;
    using K = SessionRecord::Kind;
    if (StartsWith(text, "open ") && ParseOpen(text.substr(5), r)) {
        r.kind = K::Open;
    } else if (text == "close") {
        r.kind = K::Close;
    } else if (text == "break on") {
        r.kind = K::BreakOn;
    } else if (text == "break off") {
        r.kind = K::BreakOff;
    } else if (text == "DTR on" || text == "DTR off") {
        r.kind = K::Dtr;
        r.on = text == "DTR on";
    } else if (text == "purge input") {
        r.kind = K::Purge;
    } else if (text == "drain") {
        r.kind = K::Drain;
    } else if (StartsWith(text, "line errors 0x") && text.size() >= 16 && HexDigit(text[14]) >= 0 &&
               HexDigit(text[15]) >= 0) {
        r.kind = K::LineErrors;
        // The prefix is 14 characters long, so the two hex digits stand at 14 and 15: "line errors
        // 0x1A" gives 26.
        r.errors = static_cast<uint8_t>(HexDigit(text[14]) * 16 + HexDigit(text[15]));
    } else if (StartsWith(text, "DSR off:")) {
        r.kind = K::Dsr;
        r.on = false;
    } else if (StartsWith(text, "DTR off/on, DSR followed:")) {
        r.kind = K::Dsr;
        r.on = true;
        // Looped means that DSR follows the host's own DTR, as opposed to staying on whatever DTR
        // does.
        r.looped = true;
    } else if (StartsWith(text, "DTR off/on, DSR stayed on:")) {
        r.kind = K::Dsr;
        r.on = true;
    } else {
        r.kind = K::Note;  // read timeouts, failures, what a later version adds
    }
}

// Reads only a plain file (a FIFO planted as a session file must not hang the replay).
bool ReadPlainFile(const std::string& path, std::string& text, std::string& error) {
    InputFile file;
    if (!file.Open(path)) {
        error = path + (file.NotRegular() ? ": not a plain file" : ": " + file.Describe());
        return false;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = file.Read(buffer, sizeof buffer);
        if (n < 0) {
            error = path + ": " + std::strerror(errno);
            return false;
        }
        text.append(buffer, static_cast<size_t>(n));
        // A read that does not fill the buffer is taken as the end of the file. A file of exactly
        // 65536 bytes therefore takes a second read, which returns 0.
        if (static_cast<size_t>(n) < sizeof buffer) break;
    }
    return true;
}

}  // namespace

// Gives the same form as ReplayLine::HostSettingsText, such as "153600 8N1", so the two can be
// compared as text.
std::string SessionRecord::SettingsText() const {
    return std::to_string(baudRate) + " " + std::to_string(dataBits) + parity + std::to_string(stopBits);
}

std::optional<PortRecording> ParsePortRecording(const std::string& text, const std::string& name, std::string& error) {
    PortRecording port;
    port.file = name;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    // A data record still taking continuation lines.
    SessionRecord* open = nullptr;
    // The byte count announced by the open record; the record is complete once its bytes reach it.
    size_t openCount = 0;
    auto fail = [&](const std::string& what) {
        error = name + " line " + std::to_string(number) + ": " + what;
        return std::nullopt;
    };
    while (std::getline(in, line)) {
        ++number;
        if (number == 1) {
            const std::string prefix = SerialTrace::FirstLinePrefix;
            if (!StartsWith(line, prefix.c_str())) return fail("not a Corvan serial session");
            port.version = std::atoi(line.c_str() + prefix.size());
            if (port.version < 1 || port.version > SerialTrace::FormatVersion)
                return fail("session format version " + line.substr(prefix.size()) + " is not known");
            continue;
        }
        // Blank lines and "# " lines are passed over without closing an open data record.
        if (line.empty()) continue;
        if (StartsWith(line, "# ")) {
            if (StartsWith(line, "# port ")) port.port = line.substr(7);
            continue;
        }
        if (line[0] == ' ') {
            if (!open || open->bytes.size() >= openCount) return fail("a continuation line without its record");
            // Each dump line holds 16 bytes and the last one the rest: a record of 40 bytes comes
            // as 16, 16 and 8, at offsets 0, 16 and 32.
            const size_t want = std::min<size_t>(16, openCount - open->bytes.size());
            if (!ParseHexLine(line, 0, open->bytes.size(), want, open->bytes)) return fail("damaged data line");
            continue;
        }
        if (open && open->bytes.size() < openCount) return fail("a data record is cut short");
        // `open` points into port.records, so it must be dropped before the next push_back, which
        // may move the records.
        open = nullptr;
        SessionRecord r;
        r.line = number;
        if (!ParseStamp(line, r.timeUs)) return fail("no time stamp");
        // " COM3 > ..." after the stamp
        size_t at = 26;
        if (at >= line.size() || line[at] != ' ') return fail("no port");
        const size_t portEnd = line.find(' ', at + 1);
        if (portEnd == std::string::npos || portEnd + 2 > line.size()) return fail("no record kind");
        const std::string recordPort = line.substr(at + 1, portEnd - at - 1);
        if (port.port.empty()) port.port = recordPort;
        // One file holds one port. The name comes from a "# port " line or else from the first
        // record, and later records must agree with it.
        if (recordPort != port.port) return fail("a record of port " + recordPort);
        const char kind = line[portEnd + 1];
        if (kind == '*') {
            // The two characters after the '*' are skipped unread; a line too short for any text
            // gives an empty note.
            ParseEvent(portEnd + 4 <= line.size() ? line.substr(portEnd + 4) : std::string(), r);
            port.records.push_back(std::move(r));
        } else if (kind == '>' || kind == '<') {
            r.kind = kind == '>' ? SessionRecord::Kind::Sent : SessionRecord::Kind::Received;
            char* end = nullptr;
            const unsigned long count = std::strtoul(line.c_str() + portEnd + 2, &end, 10);
            // `end` still at the start means there were no digits. The upper limit is 16777216
            // bytes, and a negative number wraps to a huge value that is refused too.
            if (end == line.c_str() + portEnd + 2 || count == 0 || count > (1u << 24)) return fail("no byte count");
            const size_t want = std::min<size_t>(16, count);
            if (!ParseHexLine(line, static_cast<size_t>(end - line.c_str()), 0, want, r.bytes))
                return fail("damaged data line");
            port.records.push_back(std::move(r));
            // Set even when the record is already full, in which case a continuation line after it
            // is refused.
            open = &port.records.back();
            openCount = count;
        } else {
            return fail(std::string("unknown record kind '") + kind + "'");
        }
    }
    if (number == 0) return fail("empty");
    // Within the loop a short record is noticed at the next record line, so the last one has to be
    // checked here.
    if (open && open->bytes.size() < openCount) return fail("the last data record is cut short");
    if (port.port.size() < 4 || !StartsWith(port.port, "COM")) return fail("no port name");
    port.index = std::atoi(port.port.c_str() + 3) - 1;
    // Building the name again from the number refuses spellings such as "COM03" or "COM3x", which
    // atoi would accept. COM1 to COM20 become index 0 to 19.
    if (port.index < 0 || port.index >= 20 || port.port != "COM" + std::to_string(port.index + 1))
        return fail("port name " + port.port);
    return port;
}

std::optional<PortRecording> ReadPortRecording(const std::string& path, std::string& error) {
    std::string text;
    if (!ReadPlainFile(path, text, error)) return std::nullopt;
    return ParsePortRecording(text, fs::path(path).filename().string(), error);
}

std::optional<SessionRecording> ReadSessionRecording(const std::string& path, std::string& error) {
    SessionRecording session;
    std::error_code ec;
    std::vector<std::string> files;
    if (fs::is_directory(path, ec)) {
        session.folder = path;
        for (const auto& entry : fs::directory_iterator(path, ec)) {
            const std::string name = entry.path().filename().string();
            if (StartsWith(name, "COM") && name.size() > 6 && name.compare(name.size() - 6, 6, ".trace") == 0)
                files.push_back(entry.path().string());
        }
        // Directory order is unspecified, so sorting makes the order of ports repeatable. It is
        // text order: COM10 comes before COM2.
        std::sort(files.begin(), files.end());
        // A folder that cannot be listed ends up here as well, since the iterator then starts at
        // its end.
        if (files.empty()) {
            error = path + ": no port file (COMn.trace) in the session folder";
            return std::nullopt;
        }
    } else {
        session.folder = fs::path(path).parent_path().string();
        // A bare file name has no parent path, so the current directory stands in as the session
        // folder.
        if (session.folder.empty()) session.folder = ".";
        files.push_back(path);
    }
    for (const std::string& file : files) {
        std::optional<PortRecording> port = ReadPortRecording(file, error);
        if (!port) return std::nullopt;
        // The port number comes from the file's contents, not its name, so two differently named
        // files can still claim the same port.
        for (const PortRecording& other : session.ports)
            if (other.index == port->index) {
                error = file + ": a second file of port " + port->port;
                return std::nullopt;
            }
        session.ports.push_back(std::move(*port));
    }
    return session;
}
