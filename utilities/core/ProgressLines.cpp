#include "utilities/core/ProgressLines.h"

ProgressLines::ProgressLines(std::FILE* out) : out(out) {
    countdown.setInterval(1000);
    countdown.setTimerType(Qt::PreciseTimer);
    QObject::connect(&countdown, &QTimer::timeout, [this] {
        if (--secondsLeft <= 0) return StopCountdown();
        Write(countdownWhat + ": " + std::to_string(secondsLeft) + " s left");
    });
}

void ProgressLines::Write(const std::string& text) {
    std::fputs((text + "\n").c_str(), out);
    std::fflush(out);
}

void ProgressLines::Step(const std::string& text) { Write(text); }

void ProgressLines::Count(const std::string& text, bool final) {
    const auto now = std::chrono::steady_clock::now();
    if (!final && counted && now - lastCount < std::chrono::milliseconds(CountIntervalMs)) return;
    const bool repeated = counted && text == lastText;
    counted = !final;
    lastCount = now;
    lastText = final ? std::string() : text;
    if (!repeated) Write(text);
}

void ProgressLines::StartCountdown(const std::string& what, int ms) {
    countdownWhat = what;
    secondsLeft = (ms + 999) / 1000;
    Write(what + ": " + std::to_string(secondsLeft) + " s left");
    countdown.start();
}

void ProgressLines::StopCountdown() { countdown.stop(); }
