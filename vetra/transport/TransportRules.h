// The transport tests without any window: thickness range and set-up, print string check,
// stacker cycle, display panel character set and line stepping, and the throughput arithmetic.
// The dialogs are thin views over these.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

// ---- thickness ----

struct ThicknessRange {
    uint32_t min = 0;
    uint32_t max = 15;
    bool operator==(const ThicknessRange&) const = default;
};

// t - 2 .. t + 2 clamped to 0..15, from the configured sheet thickness.
ThicknessRange ThicknessRangeFor(int sheetThickness);
// Choosing a min above max raises max to it; choosing a max at or below min sets min to it.
ThicknessRange ChooseThicknessMin(ThicknessRange range, uint32_t min);
ThicknessRange ChooseThicknessMax(ThicknessRange range, uint32_t max);
// "%u\t%u\t%s": counter, thickness, "Too thin" / "Too thick" / "".
std::string ThicknessLine(uint32_t counter, uint32_t thickness, ThicknessRange range);

// How the test takes thickness judgement away from the scanner: the USB models get limits
// 0..15, all others host thickness mode.
enum class ThicknessSetUp { HostMode, WideLimits };
ThicknessSetUp ThicknessSetUpFor(int modelIndex);

// ---- print ----

inline const char* const PrintCharacters = " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_";
inline const char* const DefaultPrintString = "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_";

enum class PrintStringCheck { Ok, Empty, InvalidCharacter };
// Upper-cases the ASCII letters of text in place (other bytes stay), then checks every
// character against the printer's set.
PrintStringCheck CheckPrintString(std::string& text);

// ---- select stacker ----

struct StackerChoice {
    bool main = true;
    bool select = false;
    bool secondary = false;
    bool Any() const { return main || select || secondary; }
};
// 1 main, 2 select, 3 secondary select; 0 when none is chosen.
int FirstStacker(const StackerChoice& choice);
// The next chosen stacker in the cycle 1 -> 2 -> 3 -> 1 (the same when it is the only one).
int NextStacker(const StackerChoice& choice, int current);
// "MAIN STACKER", "SELECT STACKER", "SECONDARY SELECT STACKER".
const char* StackerName(int stacker);

// ---- display panel ----

inline const char* const DisplayCharacters =
    " !\"#$%'()*+-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^abcdefghijklmnopqrstuvwxyz";
inline constexpr int DisplayLineCount = 4;
inline constexpr int DisplayLineLength = 40;
using DisplayLines = std::array<std::string, DisplayLineCount>;

// The first line (0..3) holding a character the panel cannot show, or -1.
int FirstInvalidDisplayLine(const DisplayLines& lines);
// "{22%s}|" with the line: what the panel is sent.
std::string DisplayPanelText(const std::string& line);
// The next non-empty line after current, cyclically; current when no other line has text.
int NextDisplayLine(const DisplayLines& lines, int current);

// ---- throughput ----

// Milliseconds from a monotonic source; 64 bits, so it does not wrap.
using MonotonicClock = std::function<uint64_t()>;
MonotonicClock SteadyClockMilliseconds();

// count * 3600000 / elapsed in whole sheets per hour, 0 when no time has passed; no overflow.
uint64_t SheetsPerHour(uint64_t count, uint64_t elapsedMs);
// "%02u:%02u:%02u.%u " (hours, minutes, seconds, tenths; each truncated).
std::string ElapsedTimeText(uint64_t elapsedMs);

// The throughput dialog's counting: the first sheet sets the time origin and shows no rate;
// every later one shows the sheets after the first over the time since it.
class ThroughputMeter {
public:
    explicit ThroughputMeter(MonotonicClock clock) : clock(std::move(clock)) {}

    struct SheetTexts {
        std::string count;   // "%u " of the sheets before this one
        std::string rate;    // "%u "; empty for the first sheet (the field keeps its text)
        bool first = false;  // the time origin was taken now
    };
    void Reset();
    SheetTexts OnSheet();
    std::string Elapsed() const;  // the elapsed time field, from the origin
    uint64_t Count() const { return count; }
    bool Started() const { return started; }

private:
    MonotonicClock clock;
    uint64_t count = 0;
    uint64_t origin = 0;
    bool started = false;
};

// Sheets per hour over a rolling window, for the rate chart: after each sheet, the rate over the
// last `span` sheet-to-sheet gaps (fewer at the start); the newest `kept` rates are kept. A window
// that took no measurable time gives no rate rather than a false 0.
class RollingRate {
public:
    explicit RollingRate(size_t span = 10, size_t kept = 50) : span(span), kept(kept) {}
    void Reset();
    void OnSheet(uint64_t ms);
    const std::vector<double>& Rates() const { return rates; }  // oldest first

private:
    size_t span, kept;
    std::deque<uint64_t> times;
    std::vector<double> rates;
};
