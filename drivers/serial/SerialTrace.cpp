#include "drivers/serial/SerialTrace.h"

#include "drivers/serial/SerialStoreSettings.h"

#include <sys/time.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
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

}  // namespace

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
    auto trace = std::make_unique<SerialTrace>(FileName(directory, portName), portName);
    if (!trace->IsWriting()) return nullptr;  // tracing must never stop the port from working
    return trace;
}

std::string SerialTrace::FileName(const std::string& directory, const std::string& portName) {
    return directory + "/corvan-serial-" + portName + ".trace";
}

SerialTrace::SerialTrace(const std::string& path, const std::string& portName) : port(portName) {
    file = fopen(path.c_str(), "ae");
    if (file) Event("trace of process %d", static_cast<int>(getpid()));
}

SerialTrace::~SerialTrace() {
    if (file) fclose(file);
}

void SerialTrace::Stamp(char* text, size_t size) const {
    timeval now{};
    gettimeofday(&now, nullptr);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char clock[32];
    strftime(clock, sizeof clock, "%Y-%m-%d %H:%M:%S", &local);
    snprintf(text, size, "%s.%06ld %s", clock, static_cast<long>(now.tv_usec), port.c_str());
}

// 16 bytes a line: offset, hex, then the printable characters ('.' for the others).
void SerialTrace::Data(bool out, const uint8_t* bytes, size_t count) {
    if (!file || count == 0) return;
    char stamp[80];
    Stamp(stamp, sizeof stamp);
    for (size_t offset = 0; offset < count; offset += 16) {
        char hex[16 * 3 + 2] = {};
        char text[17] = {};
        size_t h = 0;
        for (size_t i = 0; i < 16; ++i) {
            if (i == 8) hex[h++] = ' ';
            if (offset + i < count) {
                const uint8_t b = bytes[offset + i];
                snprintf(hex + h, sizeof hex - h, "%02X ", b);
                text[i] = (b >= 0x20 && b < 0x7F) ? static_cast<char>(b) : '.';
            } else {
                snprintf(hex + h, sizeof hex - h, "   ");
                text[i] = '\0';
            }
            h += 3;
        }
        if (offset == 0)
            fprintf(file, "%s %s %5zu  %04zX  %s |%s|\n", stamp, out ? ">" : "<", count, offset, hex, text);
        else
            fprintf(file, "%*s  %04zX  %s |%s|\n", static_cast<int>(strlen(stamp)) + 8, "", offset, hex, text);
    }
    fflush(file);
}

void SerialTrace::Event(const char* format, ...) {
    if (!file) return;
    char stamp[80];
    Stamp(stamp, sizeof stamp);
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    fprintf(file, "%s *  %s\n", stamp, text);
    fflush(file);
}
