// The opt-in traffic trace of one port for service work: every byte in and out with a
// timestamp, and the line events, in a readable hex-and-text file. When tracing is off
// for a port no trace object exists and the port pays one null test per operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

class SerialTrace {
public:
    // Environment: CORVAN_SERIAL_TRACE names the directory of the trace files;
    // CORVAN_SERIAL_TRACE_PORTS, when set, limits tracing to the ports it lists
    // ("COM1,COM5"). Without the variable, the settings store's "TraceDirectory" and
    // "TracePorts" say the same. Returns null when the port is not traced.
    static std::unique_ptr<SerialTrace> Start(const std::string& portName, const std::string& devicePath);
    // The file a port's trace goes to in a directory.
    static std::string FileName(const std::string& directory, const std::string& portName);

    SerialTrace(const std::string& path, const std::string& portName);
    ~SerialTrace();
    SerialTrace(const SerialTrace&) = delete;
    SerialTrace& operator=(const SerialTrace&) = delete;

    bool IsWriting() const { return file != nullptr; }
    void Data(bool out, const uint8_t* bytes, size_t count);
    void Event(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    void Stamp(char* text, size_t size) const;

    FILE* file = nullptr;
    std::string port;
};
