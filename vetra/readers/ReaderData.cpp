/*
 * Takes the reader's raw option text apart in two steps. ReaderStrings cuts the area into strings,
 * and ParseReaderData sorts these into channels and label slots, removing the channel prefix and
 * the bracketed position on the way.
 */
#include "vetra/readers/ReaderData.h"

#include <limits>

std::string ReaderKindName(int option) {
    switch (option) {
    case ReaderBCR1: return "BCR-I";
    case ReaderBCR2: return "BCR-II";
    case ReaderBCR3: return "BCR-III";
    default: return "";
    }
}

std::vector<std::string> ReaderStrings(const char* area, size_t size) {
    std::vector<std::string> strings;
    size_t at = 0;
    while (at < size && area[at] != '\0') {
        size_t end = at;
        while (end < size && area[end] != '\0') ++end;
        strings.emplace_back(area + at, end - at);
        at = end + 1;
    }
    return strings;
}

namespace {

bool IsMarker(const std::string& s) { return s == "1 >>" || s == "1 <<" || s == "1 <>"; }

// Reads "[digits]" at the start of text into position; false (text untouched) without a "]".
bool TakePosition(std::string& text, uint32_t& position) {
    if (text.empty() || text[0] != '[') return false;
    const size_t close = text.find(']');
    if (close == std::string::npos) return false;
    constexpr uint32_t Most = std::numeric_limits<uint32_t>::max();
    uint32_t value = 0;
    for (size_t i = 1; i < close; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') continue;
        const uint32_t digit = static_cast<uint32_t>(c - '0');
        // Checked before multiplying, so the value cannot wrap: 4294967295 is still read exactly,
        // 4294967296 becomes 4294967295, and further digits leave it there. Other characters are
        // skipped, so "[1a2]" gives 12.
        value = value > (Most - digit) / 10 ? Most : value * 10 + digit;
    }
    position = value;
    text.erase(0, close + 1);
    return true;
}

}  // namespace

LabelTable ParseReaderData(const std::vector<std::string>& strings, bool positions) {
    LabelTable table;
    std::array<int, LabelTable::Channels> used{};
    for (const std::string& s : strings) {
        if (IsMarker(s)) continue;
        int channel = 0;
        std::string text;
        // "2 ABC" is the text "ABC" in channel index 1; a string without such a prefix goes to
        // index 0 unchanged.
        if (s.size() >= 2 && (s[0] == '1' || s[0] == '2') && s[1] == ' ') {
            channel = s[0] - '1';
            text = s.substr(2);
        } else {
            text = s;
        }
        uint32_t position = 0;
        // Done before the slot check, so even a label dropped for lack of a free slot marks
        // positions as seen.
        if (positions && TakePosition(text, position)) table.positionsSeen = true;
        if (used[channel] >= LabelTable::Labels) continue;
        BarCodeLabel& label = table.At(channel, used[channel]++);
        // Cut only now, so that the prefix and position do not use up the text limit.
        if (text.size() > BarCodeLabel::MaxText) text.resize(BarCodeLabel::MaxText);
        label.text = std::move(text);
        label.position = position;
    }
    return table;
}

std::string OpticalCharacterText(const std::vector<std::string>& strings) {
    if (strings.empty()) return "";
    const std::string& first = strings.front();
    return first.compare(0, 2, "1 ") == 0 ? first.substr(2) : first;
}
