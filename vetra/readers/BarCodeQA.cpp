/*
 * Chooses the labels expected for a reader kind and form position, and counts how well a run of
 * sheets matches them. The expected labels go into BarCodeQAStatistics, and AddSheet then parses
 * each sheet, for BCR1 merges its two channels, and updates the counters from which the rates are
 * worked out on demand. The counters build up until Reset, so a rate covers the run so far and not
 * the last sheet.
 */
#include "vetra/readers/BarCodeQA.h"

#include <algorithm>
#include <cstdio>

namespace {

// The labels printed on the diagnostic sheets, as the QA expects to read them.
const std::vector<ExpectedLabel> BCR1Labels = {
    {"UPC-A", "A012345678905"}, {"CODABAR", "A012345B"}, {"I 2 OF 5", "012345"}, {"CODE 39", "CODE 39"}};
const std::vector<ExpectedLabel> SixLabels = {{"UPC-A", "012345678905"},      {"EAN-13", "7012345678908"},
                                              {"CODE 128 A", "CODE 128A"},    {"CODABAR", "A012345B"},
                                              {"I 2 OF 5", "25012345678925"}, {"CODE 39", "CODE 39"}};
const std::vector<ExpectedLabel> FourLabels = {
    {"UPC-A", "012345678905"}, {"CODABAR", "A012345B"}, {"I 2 OF 5", "012345"}, {"CODE 39", "CODE 39"}};
const std::vector<ExpectedLabel> Position53Labels = {
    {"EAN-8", "40123455"}, {"UPC-E", "00166690"}, {"CODE 128 C", "12801234567128"}, {"CODE 128 B", "Z9Y8X7W6V5"}};

// The text must match exactly but may stand in any of the first n rows, so the order in which the
// labels were read does not matter.
bool ReadAmong(const std::string& data, const LabelTable& table, int channel, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        if (table.At(channel, static_cast<int>(i)).text == data) return true;
    return false;
}

// A lone "*" counts as no read, just like an empty text.
bool Unread(const std::string& text) { return text.empty() || text == "*"; }

}  // namespace

std::vector<std::string> FormPositions(int readerOption) {
    if (readerOption == ReaderBCR1) return {"30", "67", "75"};
    if (readerOption == ReaderBCR2 || readerOption == ReaderBCR3) return {"25", "30", "53", "62", "67", "75", "80"};
    return {};
}

std::vector<ExpectedLabel> ExpectedLabels(int readerOption, const std::string& formPosition) {
    const std::vector<std::string> positions = FormPositions(readerOption);
    // Unknown positions must be turned away here, as the last return would give them the six
    // labels. That return is meant for 25, 62 and 80 alone.
    if (std::find(positions.begin(), positions.end(), formPosition) == positions.end()) return {};
    if (readerOption == ReaderBCR1) return BCR1Labels;
    if (formPosition == "53") return Position53Labels;
    if (formPosition == "30" || formPosition == "67" || formPosition == "75") return FourLabels;
    return SixLabels;
}

uint32_t RateTenths(uint64_t count, uint64_t divisor) {
    if (divisor == 0) return 0;
    // Works in hundredths of a percent, then rounds to tenths: 2 of 3 gives 20000 / 3 = 6666, plus
    // 5 is 6671, and a tenth of that is 667, shown as 66.7.
    const uint64_t tenths = (count * 10000 / divisor + 5) / 10;
    return static_cast<uint32_t>(std::min<uint64_t>(tenths, std::numeric_limits<uint32_t>::max()));
}

std::string FormatRate(uint32_t tenths) {
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u", tenths / 10, tenths % 10);
    return text;
}

BarCodeQAStatistics::BarCodeQAStatistics(int readerOption, std::vector<ExpectedLabel> expected)
    : readerOption(readerOption), expected(std::move(expected)) {
    // The parameter of the same name has been moved from, hence this->. The cut keeps every label
    // index inside the fixed arrays of LabelTable::Labels entries.
    if (this->expected.size() > LabelTable::Labels) this->expected.resize(LabelTable::Labels);
    Reset();
}

void BarCodeQAStatistics::Reset() {
    sheets = 0;
    good.fill(0);
    totalGood = 0;
    channelMatches.fill(0);
    // Starts as "already warned", so a channel that is poor from the first sheet on gives no
    // warning until it has once reached 50.0.
    warningSet.fill(true);
    positionsSeen = false;
    // The highest possible value lets the first real position win the minimum.
    lowest.fill(NoPosition);
    highest.fill(0);
    labelPositionSeen.fill(false);
}

// Goes down the rows until the channels first differ, and that row decides all later ones. If row
// 0 agrees and row 1 is read by channel 2 alone, rows 1 and up come from channel 2, even where
// channel 1 has a text.
void BarCodeQAStatistics::Merge(LabelTable& table, uint32_t n) {
    enum class Decision { Open, Channel1, Channel2, Drop } decision = Decision::Open;
    for (uint32_t i = 0; i < n; ++i) {
        BarCodeLabel& one = table.At(0, static_cast<int>(i));
        const BarCodeLabel& two = table.At(1, static_cast<int>(i));
        switch (decision) {
        case Decision::Channel1: break;
        case Decision::Channel2: one = two; break;
        case Decision::Drop: one = BarCodeLabel{}; break;
        case Decision::Open:
            if (Unread(one.text)) {
                if (!Unread(two.text)) {
                    one = two;
                    decision = Decision::Channel2;
                } else {
                    // Neither channel read this row: it stays as it is, and all later rows are
                    // emptied.
                    decision = Decision::Drop;
                }
            } else if (Unread(two.text)) {
                decision = Decision::Channel1;
            } else if (one.text != two.text) {
                // Two different texts: this row keeps channel 1's, and the rows after it are
                // emptied.
                decision = Decision::Drop;
            }
            break;
        }
    }
}

BarCodeQAStatistics::SheetOutcome BarCodeQAStatistics::AddSheet(const std::vector<std::string>& strings) {
    SheetOutcome outcome;
    const uint32_t n = LabelCount();
    ++sheets;
    outcome.read = ParseReaderData(strings, ReaderHasPositions(readerOption));
    // Merging changes its table, so it works on a copy and the reader's own data stays intact for
    // display.
    outcome.merged = outcome.read;
    if (readerOption == ReaderBCR1) {
        for (int c = 0; c < 2; ++c)
            for (const ExpectedLabel& e : expected)
                if (ReadAmong(e.data, outcome.read, c, n)) ++channelMatches[c];
        Merge(outcome.merged, n);
    }
    // Stays set for the rest of the run once a sheet has carried positions.
    if (outcome.read.positionsSeen) positionsSeen = true;
    if (positionsSeen) {
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t p = outcome.read.At(0, static_cast<int>(i)).position;
            if (p == 0) continue;
            lowest[i] = std::min(lowest[i], p);
            highest[i] = std::max(highest[i], p);
            labelPositionSeen[i] = true;
        }
    }
    for (uint32_t k = 0; k < n; ++k) {
        // Credit goes to the expected label k, not to the row it was read in, and at most once per
        // sheet.
        if (ReadAmong(expected[k].data, outcome.merged, 0, n)) {
            ++good[k];
            ++totalGood;
        }
    }
    if (readerOption == ReaderBCR1) {
        for (int c = 0; c < 2; ++c) {
            // 500 is 50.0 percent over the run. With four labels, a full first sheet clears the
            // flag; after two empty ones the rate is 4 of 12, or 33.3, which warns, and a fourth
            // empty sheet stays silent because the flag is set again.
            if (ChannelRateTenths(c) >= 500) {
                warningSet[c] = false;
            } else if (!warningSet[c]) {
                warningSet[c] = true;
                outcome.warn[c] = true;
            }
        }
    }
    return outcome;
}

std::vector<std::string> BarCodeQAStatistics::PositionSummaryLines() const {
    std::vector<std::string> lines;
    for (uint32_t i = 0; i < LabelCount(); ++i) {
        if (!labelPositionSeen[i]) continue;
        char line[64];
        std::snprintf(line, sizeof line, "%u\t%u\t%u", i + 1, lowest[i], highest[i]);
        lines.push_back(line);
    }
    return lines;
}
