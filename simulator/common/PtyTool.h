// What each tool that serves a scanner on a pseudo-terminal does around its serving: the stop
// signals taken by sigwait (not by a handler), the line opened with its failure told, and the
// device path printed first, for the caller that started the tool.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

// Blocks SIGINT and SIGTERM in this thread and in every thread it starts afterwards, so it is
// made before the serving starts; Wait returns once one of them has come.
class PtyToolStop {
public:
    PtyToolStop() {
        sigemptyset(&signals);
        sigaddset(&signals, SIGINT);
        sigaddset(&signals, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    }
    void Wait() {
        int signal = 0;
        sigwait(&signals, &signal);
    }

private:
    sigset_t signals;
};

// The tool's line (a class that opens its pseudo-terminal when made); null once the reason it
// could not be opened has been told on stderr.
template <typename Line>
std::unique_ptr<Line> OpenPtyToolLine() {
    try {
        return std::make_unique<Line>();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return nullptr;
    }
}

// The tool's first line of output: the device a host opens to reach the scanner.
inline void PrintDevicePath(const std::string& path) {
    std::printf("%s\n", path.c_str());
    std::fflush(stdout);
}
