/*
 * Holds the decisions and arithmetic of the transport tests as functions of their arguments, plus
 * two small counters fed once per sheet. ThroughputMeter gives the average since the first sheet
 * and reads its own clock, while RollingRate gives the recent rate from times passed in. Both need
 * Reset before another run, or the old sheets count in it.
 */
#include "vetra/transport/TransportRules.h"
#include "models/ModelCatalogue.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

// Clamping is done on signed values, before the cast, so a small t cannot wrap: t = 1 gives 0 to
// 3, and t = 14 gives 12 to 15.
ThicknessRange ThicknessRangeFor(int t) {
    return ThicknessRange{static_cast<uint32_t>(std::clamp(t - 2, 0, 15)),
                          static_cast<uint32_t>(std::clamp(t + 2, 0, 15))};
}

// The newly chosen limit wins and the other follows, so min never ends above max: from 2 to 6, a
// min of 8 gives 8 to 8, and a max of 1 gives 1 to 1.
ThicknessRange ChooseThicknessMin(ThicknessRange range, uint32_t min) {
    range.min = min;
    if (min > range.max) range.max = min;
    return range;
}

ThicknessRange ChooseThicknessMax(ThicknessRange range, uint32_t max) {
    range.max = max;
    if (max <= range.min) range.min = max;
    return range;
}

std::string ThicknessLine(uint32_t counter, uint32_t thickness, ThicknessRange range) {
    const char* verdict = thickness < range.min ? "Too thin" : thickness > range.max ? "Too thick" : "";
    // Two ten-digit numbers, two tabs and the longer verdict take 31 characters, so the text
    // always fits.
    char text[64];
    std::snprintf(text, sizeof text, "%u\t%u\t%s", counter, thickness, verdict);
    return text;
}

ThicknessSetUp ThicknessSetUpFor(int modelIndex) {
    // The USB controllers judge against limits the host sets; the RS-232 scanners hand the
    // judgement to the host.
    return IsUSBModel(modelIndex) ? ThicknessSetUp::WideLimits : ThicknessSetUp::HostMode;
}

// The caller's text stays upper-cased even when the answer is InvalidCharacter.
PrintStringCheck CheckPrintString(std::string& text) {
    if (text.empty()) return PrintStringCheck::Empty;
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // strchr also finds the terminating zero of the set, so a zero byte has to be refused
    // separately.
    for (char c : text)
        if (c == '\0' || std::strchr(PrintCharacters, c) == nullptr) return PrintStringCheck::InvalidCharacter;
    return PrintStringCheck::Ok;
}

int FirstStacker(const StackerChoice& choice) {
    if (choice.main) return 1;
    if (choice.select) return 2;
    if (choice.secondary) return 3;
    return 0;
}

int NextStacker(const StackerChoice& choice, int current) {
    const bool chosen[4] = {false, choice.main, choice.select, choice.secondary};
    for (int step = 1; step <= 3; ++step) {
        // Shifts to 0..2 for the wrap and back to 1..3. From 1 with main and secondary chosen,
        // step 1 gives 2, which is not chosen, and step 2 gives 3. Step 3 comes back to current
        // itself.
        const int next = (current - 1 + step) % 3 + 1;
        if (chosen[next]) return next;
    }
    return current;
}

const char* StackerName(int stacker) {
    switch (stacker) {
    case 1: return "MAIN STACKER";
    case 2: return "SELECT STACKER";
    case 3: return "SECONDARY SELECT STACKER";
    default: return "";
    }
}

int FirstInvalidDisplayLine(const DisplayLines& lines) {
    for (int i = 0; i < DisplayLineCount; ++i)
        for (char c : lines[i])
            if (c == '\0' || std::strchr(DisplayCharacters, c) == nullptr) return i;
    return -1;
}

std::string DisplayPanelText(const std::string& line) {
    char text[DisplayLineLength * 4 + 16];
    std::snprintf(text, sizeof text, "{22%s}|", line.c_str());
    return text;
}

// current must not be negative. It is tried last, so it comes back when it alone has text, and
// also when every line is empty.
int NextDisplayLine(const DisplayLines& lines, int current) {
    for (int step = 1; step <= DisplayLineCount; ++step) {
        const int next = (current + step) % DisplayLineCount;
        if (!lines[next].empty()) return next;
    }
    return current;
}

MonotonicClock SteadyClockMilliseconds() {
    return [] {
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    };
}

uint64_t SheetsPerHour(uint64_t count, uint64_t elapsedMs) {
    if (elapsedMs == 0) return 0;
    // count * 3600000 in 128 bits: no sheet count can overflow it.
    __extension__ typedef unsigned __int128 Wide;
    // 10 sheets in 4000 ms give 36000000 / 4000 = 9000; a fraction is cut off. A result too large
    // for 64 bits becomes the largest value instead of wrapping.
    const Wide rate = static_cast<Wide>(count) * 3600000u / elapsedMs;
    return rate > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(rate);
}

std::string ElapsedTimeText(uint64_t ms) {
    // Hours are not wrapped at 24. For 3725460 ms the parts are 1, 2, 5 and 4, giving "01:02:05.4
    // ".
    const unsigned long long hours = ms / 3600000;
    const unsigned minutes = static_cast<unsigned>(ms / 60000 % 60);
    const unsigned seconds = static_cast<unsigned>(ms / 1000 % 60);
    const unsigned tenths = static_cast<unsigned>(ms / 100 % 10);
    char text[64];
    std::snprintf(text, sizeof text, "%02llu:%02u:%02u.%u ", hours, minutes, seconds, tenths);
    return text;
}

void ThroughputMeter::Reset() {
    count = 0;
    origin = 0;
    started = false;
}

// The count is written before it is raised, so it equals the gaps since the origin. With sheets at
// 0, 500 and 1000 ms the third shows "2 " and 2 * 3600000 / 1000 = "7200 ".
ThroughputMeter::SheetTexts ThroughputMeter::OnSheet() {
    SheetTexts texts;
    char text[32];
    std::snprintf(text, sizeof text, "%llu ", static_cast<unsigned long long>(count));
    texts.count = text;
    if (!started) {
        origin = clock();
        started = true;
        texts.first = true;
    } else {
        const uint64_t now = clock();
        std::snprintf(text, sizeof text, "%llu ",
                      static_cast<unsigned long long>(SheetsPerHour(count, now >= origin ? now - origin : 0)));
        texts.rate = text;
    }
    ++count;
    return texts;
}

std::string ThroughputMeter::Elapsed() const {
    if (!started) return ElapsedTimeText(0);
    const uint64_t now = clock();
    return ElapsedTimeText(now >= origin ? now - origin : 0);
}

void RollingRate::Reset() {
    times.clear();
    rates.clear();
}

void RollingRate::OnSheet(uint64_t ms) {
    times.push_back(ms);
    // span gaps lie between span + 1 times, so the default 10 keeps 11 times.
    if (times.size() > span + 1) times.pop_front();
    if (times.size() < 2 || times.back() <= times.front()) return;
    // Gaps, not sheets, are divided by the time: 11 times spread over 5000 ms make 10 gaps and a
    // rate of 7200.
    const double gaps = static_cast<double>(times.size() - 1);
    rates.push_back(gaps * 3600000.0 / static_cast<double>(times.back() - times.front()));
    if (rates.size() > kept) rates.erase(rates.begin());
}
