// Writes the diagnostic report for support and prints the archive's path.
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "vetra/report/DiagnosticReport.h"

// Exits with 0 when the archive is written or help is asked for, 1 when writing fails, and 2 for
// arguments it does not know.
int main(int argc, char** argv) {
    DiagnosticReportOptions options;
    options.qtVersion = qVersion();
    std::string output;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option counts only when a value follows it; "--trace" as the last argument falls
        // through to the usage text and exit code 2.
        if (arg == "--trace" && i + 1 < argc) {
            options.traceDirectory = argv[++i];
        } else if (arg == "--sessions" && i + 1 < argc) {
            options.sessions = std::atoi(argv[++i]);
        } else if (arg == "--output" && i + 1 < argc) {
            output = argv[++i];
        } else {
            std::printf(
                "Usage: corvan-report [--output FILE|FOLDER] [--trace FOLDER] [--sessions N]\n"
                "  Writes one archive for support: the versions corvan-modules and corvan_module_version\n"
                "  print, what corvan-ports prints, the settings store, Vetra.cfg decoded, the newest N\n"
                "  (3) session folders of the trace folder (the configured one unless --trace names one)\n"
                "  and the system's description; prints the archive's path.\n");
            return arg == "--help" || arg == "-h" ? 0 : 2;
        }
    }
    std::filesystem::path path = output.empty() ? std::filesystem::current_path() : std::filesystem::path(output);
    // An existing folder gets the generated file name added; a path that is not a folder is taken
    // as the archive's own name.
    if (output.empty() || std::filesystem::is_directory(path)) path /= DiagnosticReportName();
    const DiagnosticReportResult result = WriteDiagnosticReport(path.string(), options);
    if (!result.ok) {
        std::fprintf(stderr, "%s\n", result.error.c_str());
        return 1;
    }
    // Standard output carries the path alone and failures go to standard error, so a calling
    // script can capture the path.
    std::printf("%s\n", std::filesystem::absolute(path).string().c_str());
    return 0;
}
