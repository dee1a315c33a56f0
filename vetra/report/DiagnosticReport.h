// The diagnostic report for support: one archive (a tar file, private to the user) with what
// support needs to understand a field problem, and nothing the technician did not point it at:
// the programs' and driver modules' versions, the port table and serial devices, the settings
// store, Vetra.cfg decoded to text, the last sessions of the trace folder and the system's
// description. Written by `corvan-report` and by Vetra's Help menu. Plain C++, no widgets.
#pragma once

#include <string>
#include <vector>

struct DiagnosticReportOptions {
    // The trace folder whose newest session folders go in; empty: the configured one
    // (CORVAN_SERIAL_TRACE, or the settings store's "TraceDirectory"), none when not configured.
    std::string traceDirectory;
    int sessions = 3;
    // Where corvan-modules, corvan_module_version and corvan-ports are; empty: beside this program.
    std::string toolDirectory;
    // The description's Qt line (the caller's qVersion()).
    std::string qtVersion;
};

struct DiagnosticReportResult {
    bool ok = false;
    std::string error;                 // why the archive could not be written
    std::vector<std::string> entries;  // the names in the archive
};

// "corvan-report-20270102-105127.tar"
std::string DiagnosticReportName();
// Writes the archive (replacing `path` in one step, mode 0600).
DiagnosticReportResult WriteDiagnosticReport(const std::string& path, const DiagnosticReportOptions& options);

// Vetra.cfg as text: each field by name, and what is wrong with the file when it cannot be used.
std::string DescribeVetraConfiguration(const std::string& path);

// A tar (ustar) archive in memory: regular files, mode 0600.
class TarArchive {
public:
    void Add(const std::string& name, const std::string& content);
    std::string Bytes() const;  // with the two closing blocks
    const std::vector<std::string>& Names() const { return names; }

private:
    std::string data;
    std::vector<std::string> names;
};
