// Short progress lines of a command-line run on standard error, so a technician at a terminal
// sees a long operation move: the steps as they happen, running counts at most a few a second,
// and fixed waits counted down in whole seconds.
#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <string>

class ProgressLines {
public:
    static constexpr int CountIntervalMs = 250;

    explicit ProgressLines(std::FILE* out = stderr);

    // A step: always written.
    void Step(const std::string& text);
    // A running count ("Bed: 4096 of 8192 bytes"): written when the last count is a quarter of a
    // second old, and always when final.
    void Count(const std::string& text, bool final);
    // One line a second while the event loop runs ms milliseconds down: "what: 10 s left".
    void StartCountdown(const std::string& what, int ms);
    void StopCountdown();

private:
    void Write(const std::string& text);

    std::FILE* out;
    std::chrono::steady_clock::time_point lastCount{};
    bool counted = false;
    std::string lastText;  // the running count last written, so the final one is not repeated
    QTimer countdown;
    std::string countdownWhat;
    int secondsLeft = 0;
};
