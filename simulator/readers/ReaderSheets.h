// Sheets that carry optional reader data, as the scanner's readers deliver it: the maker's bar
// code diagnostic sheets read by each bar code reader kind, and sheets with a line of optical
// characters. The labels printed on the diagnostic sheets are this file's own table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "simulator/common/SimulatedScanner.h"

// Bar code reader kinds by the value the driver reports for them.
inline constexpr int SimBCR1 = 1;  // two channels, each reads every label
inline constexpr int SimBCR2 = 2;  // one channel, labels prefixed by their position "[n]"
inline constexpr int SimBCR3 = 4;  // one channel

// How one label read goes wrong.
enum class Misread {
    None,
    Missing,  // the reader reports nothing for the label
    Star,     // the reader reports "*"
    Wrong,    // the reader reports another text
};

struct PlannedMisread {
    int sheet;    // from 0
    int channel;  // 0 or 1 (1 only for the two-channel reader)
    int label;    // from 0, in printed order
    Misread how;
};

struct BarCodeSheetPlan {
    int readerKind = SimBCR1;
    std::string formPosition = "30";
    int sheets = 10;
    int frontTMs = 40;
    int backTMs = 0;
    int thickness = 4;  // as the scanner measures it; USB scanners check it against their limits
    // "1 <<" before, "1 <>" between the channels, "1 >>" after the labels.
    bool markers = false;
    // Positions of the position-reporting reader, drawn from this range per label read.
    uint32_t positionLow = 100;
    uint32_t positionHigh = 900;
    // Every label read goes wrong this way at this rate (0..100), drawn from the seed.
    int misreadPercent = 0;
    Misread rateMisread = Misread::Star;
    uint32_t seed = 1;
    std::vector<PlannedMisread> misreads;
};

// The form positions the diagnostic sheets print for a reader kind, and their labels in order.
std::vector<std::string> SimulatedFormPositions(int readerKind);
std::vector<std::string> PrintedLabels(int readerKind, const std::string& formPosition);

// The reader's strings for sheet `index` of the plan (throws std::invalid_argument for an
// unknown kind or form position).
std::vector<std::string> BarCodeReaderStrings(const BarCodeSheetPlan& plan, int index);
std::vector<SimulatedSheet> MakeBarCodeSheets(const BarCodeSheetPlan& plan);

// One sheet per text; the optical character reader reports it as "1 " + text.
std::vector<SimulatedSheet> MakeOpticalCharacterSheets(const std::vector<std::string>& texts, int frontTMs = 40,
                                                       int backTMs = 0, int thickness = 4);

// A blank sheet with TM marks and the given reader strings in its option text. Throws
// std::length_error when the strings do not fit the option area.
SimulatedSheet MakeReaderSheet(const std::vector<std::string>& strings, int frontTMs, int backTMs, int thickness = 4);
