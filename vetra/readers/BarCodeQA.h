// The bar code reader QA without any window: the labels printed on the maker's diagnostic
// sheets per reader kind and form position, and the statistics of a run over such sheets.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "vetra/readers/ReaderData.h"

struct ExpectedLabel {
    const char* name;  // symbology, shown as the label's type
    const char* data;  // the text the reader should deliver
};

// The form positions of a reader kind, ascending; none for a kind without expected labels.
std::vector<std::string> FormPositions(int readerOption);
// The labels printed at a form position (4 or 6); none for an unknown kind or position.
std::vector<ExpectedLabel> ExpectedLabels(int readerOption, const std::string& formPosition);

// A rate in tenths of a percent: count × 1000 ÷ divisor, rounded half up, in 64 bits so long
// runs cannot overflow; 0 for a zero divisor. Clamped to the 32-bit range.
uint32_t RateTenths(uint64_t count, uint64_t divisor);
// "99.8" for 998.
std::string FormatRate(uint32_t tenths);

class BarCodeQAStatistics {
public:
    static constexpr uint32_t NoPosition = std::numeric_limits<uint32_t>::max();

    BarCodeQAStatistics(int readerOption, std::vector<ExpectedLabel> expected);

    // Back to the start of a run.
    void Reset();

    struct SheetOutcome {
        LabelTable read;    // as the reader delivered it (shown in the label rows)
        LabelTable merged;  // channel 1 after taking in channel 2 (BCR-I), compared and written
        // Channels whose rate has just fallen below 50.0 (BCR-I): warn once per fall.
        std::array<bool, 2> warn{};
    };
    // Counts one sheet from its reader strings.
    SheetOutcome AddSheet(const std::vector<std::string>& strings);

    int ReaderOptionValue() const { return readerOption; }
    uint32_t LabelCount() const { return static_cast<uint32_t>(expected.size()); }
    const std::vector<ExpectedLabel>& Expected() const { return expected; }
    uint32_t Sheets() const { return sheets; }
    uint32_t Good(uint32_t label) const { return good[label]; }
    uint32_t Bad(uint32_t label) const { return sheets - good[label]; }
    uint64_t TotalGood() const { return totalGood; }
    uint32_t ChannelMatches(int channel) const { return channelMatches[channel]; }
    bool PositionsSeen() const { return positionsSeen; }
    // Lowest and highest non-zero position of a label; NoPosition and 0 while none was seen.
    uint32_t LowestPosition(uint32_t label) const { return lowest[label]; }
    uint32_t HighestPosition(uint32_t label) const { return highest[label]; }
    bool LabelPositionSeen(uint32_t label) const { return labelPositionSeen[label]; }

    uint32_t TotalRateTenths() const { return RateTenths(totalGood, uint64_t{sheets} * LabelCount()); }
    uint32_t LabelRateTenths(uint32_t label) const { return RateTenths(good[label], sheets); }
    uint32_t ChannelRateTenths(int channel) const {
        return RateTenths(channelMatches[channel], uint64_t{sheets} * LabelCount());
    }
    // "%u\t%u\t%u" (label, lowest, highest) for each label that has seen a position.
    std::vector<std::string> PositionSummaryLines() const;

private:
    static void Merge(LabelTable& table, uint32_t n);

    int readerOption;
    std::vector<ExpectedLabel> expected;
    uint32_t sheets = 0;
    std::array<uint32_t, LabelTable::Labels> good{};
    uint64_t totalGood = 0;
    std::array<uint32_t, 2> channelMatches{};
    std::array<bool, 2> warningSet{};
    bool positionsSeen = false;
    std::array<uint32_t, LabelTable::Labels> lowest{};
    std::array<uint32_t, LabelTable::Labels> highest{};
    std::array<bool, LabelTable::Labels> labelPositionSeen{};
};
