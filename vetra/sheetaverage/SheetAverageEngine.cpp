/*
 * Does the arithmetic behind the sheet average, without any window or scanner. SampleAccumulator
 * is reset, fed one record per sheet and then divided into an average record; ValidateSide checks
 * such an average against the level ranges that ValidationRange gives for a calibration sheet.
 * SheetComparison sets two records against each other and keeps a difference record, an overlay
 * marking what exceeds the allowed delta, and a capped error list that ErrorLines turns into text.
 * Row and cell numbers in the validation rules and in the text count from 1, stored indexes from
 * 0.
 */
#include "vetra/sheetaverage/SheetAverageEngine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

std::string Format(const char* format, auto... args) {
    // Text longer than 2047 characters is cut off, not overrun.
    char text[2048];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

constexpr int DeckTMs = 27;
// Covers every value a byte can hold, so such a cell cannot fail validation.
constexpr LevelRange Any{0, 255};

}  // namespace

SampleAccumulator::SampleAccumulator() : sums(std::make_unique<decltype(sums)::element_type>()) {}

// Must come before the first Add of a sample. It clears both dimensions in full, so nothing of an
// earlier, larger sample remains, and limits the TM count to the rows a side can hold.
void SampleAccumulator::Reset(const HeadLayout& l, uint32_t n) {
    layout = l;
    tms = std::min<uint32_t>(n, SheetSide::MaxTMs);
    for (auto& side : *sums)
        for (auto& tm : side) tm.fill(0);
}

void SampleAccumulator::Add(const SheetRecord& sheet) {
    for (int s = 0; s < layout.sides; ++s)
        for (uint32_t t = 0; t < tms; ++t)
            for (int c = 0; c < SheetSide::CellCount; ++c) (*sums)[s][t][c] += sheet.Side(s).rows[t][c];
}

// Divides with truncation: levels 14 and 15 from two sheets sum to 29 and average to 14. With no
// sheets the result is just the cleared record.
void SampleAccumulator::Average(uint32_t sheets, int countedSide, SheetRecord& average) const {
    average.Clear();
    if (sheets == 0) return;
    for (int s = 0; s < layout.sides; ++s)
        for (uint32_t t = 0; t < tms; ++t)
            for (int c = 0; c < SheetSide::CellCount; ++c)
                average.Side(s).rows[t][c] = static_cast<uint8_t>(std::min<uint32_t>((*sums)[s][t][c] / sheets, 255));
    // Only the side named by the caller gets a TM count, although the levels of all the layout's
    // sides are filled in.
    average.Side(countedSide).tmCount = tms;
    average.optionTextLength = 0;
    average.thickness = 0;
}

LevelRange ValidationRange(int headCells, int row, int cell) {
    // Cells the head does not have are accepted with any level.
    if (cell > headCells) return Any;
    const bool fine = headCells == SheetSide::CellCount;  // the 47-cell set
    const bool odd = cell % 2 == 1;
    switch (row) {
    case 1:
    case 4:
    case 22:
    case 27: return {0, 1};
    // The finest head sees single columns, so rows 2 and 3 alternate in opposite phase: in row 2
    // cell 3 must be light (0 to 2) and cell 4 full (15), in row 3 the reverse. Other heads are
    // not checked here.
    case 2: return fine ? (odd ? LevelRange{0, 2} : LevelRange{15, 15}) : Any;
    case 3: return fine ? (odd ? LevelRange{15, 15} : LevelRange{0, 2}) : Any;
    case 5: return {12, 15};
    case 16: return {15, 15};
    case 17:
    case 18: return Any;
    case 19: return {14, 15};
    case 20: return {12, 14};
    case 21: return {10, 12};
    case 23: return {8, 10};
    case 24: return {6, 7};
    case 25: return {4, 6};
    case 26: return {0, 4};
    default:
        // A diagonal with one full cell in ten, moving one cell per row: row 6 has it at cells 8,
        // 18, 28 and 38, row 7 at 9, 19, 29 and 39.
        if (row >= 6 && row <= 15 && fine) return (cell - row - 2) % 10 == 0 ? LevelRange{15, 15} : LevelRange{0, 2};
        return Any;
    }
}

bool ValidateSide(const SheetRecord& average, int side, int headCells) {
    for (int t = 1; t <= DeckTMs; ++t) {
        // Seen from the back the rows run the other way: the first TM there is row 27 and the
        // tenth is row 18.
        const int row = side == SheetRecord::Back ? DeckTMs + 1 - t : t;
        for (int c = 1; c <= SheetSide::CellCount; ++c) {
            const LevelRange r = ValidationRange(headCells, row, c);
            const uint8_t level = average.Side(side).rows[t - 1][c - 1];
            if (level < r.low || level > r.high) return false;
        }
    }
    return true;
}

SheetComparison::SheetComparison()
    : difference(std::make_unique<SheetRecord>()), overlay(std::make_unique<SheetRecord>()) {
    difference->Clear();
    overlay->Clear();
    errors.reserve(MaxErrors);
}

void SheetComparison::Compare(const SheetRecord& reference, const SheetRecord& sample, const HeadLayout& layout,
                              uint32_t tms, uint32_t maxDelta) {
    errors.clear();
    difference->Clear();
    overlay->Clear();
    tms = std::min<uint32_t>(tms, SheetSide::MaxTMs);
    for (int s = 0; s < layout.sides; ++s) {
        difference->Side(s).tmCount = tms;
        const int n = std::clamp(layout.cells[s], 0, SheetSide::CellCount);
        for (uint32_t t = 1; t <= tms; ++t) {
            // Rows 17 and 18 of a calibration sheet (10 and 11 seen from the back) carry its QA
            // number, which differs from deck to deck.
            const bool numberRow = tms == DeckTMs && (s == 0 ? (t == 17 || t == 18) : (t == 10 || t == 11));
            uint8_t* diff = difference->Side(s).rows[t - 1];
            uint8_t* over = overlay->Side(s).rows[t - 1];
            // Skipped rows keep the zeros from Clear, so they show neither a difference nor an
            // error.
            if (numberRow) continue;
            const uint8_t* ref = reference.Side(s).rows[t - 1];
            const uint8_t* smp = sample.Side(s).rows[t - 1];
            // Branch-free over the row (the compiler vectorizes it); the list is filled below.
            for (int c = 0; c < n - 1; ++c) {
                const int delta = int(smp[c]) - int(ref[c]);
                const int size = delta < 0 ? -delta : delta;
                diff[c] = static_cast<uint8_t>(size);
                // Marks 1 where the sample is lower and 2 where it is higher. With a maximum delta
                // of 2, reference 12 and sample 9 differ by 3 and give 1; a difference of exactly
                // 2 gives 0.
                over[c] = static_cast<uint8_t>(static_cast<uint32_t>(size) > maxDelta ? (delta < 0 ? 1 : 2) : 0);
            }
            // A full list stops only the listing; later rows still get their differences and
            // marks.
            if (errors.size() == MaxErrors) continue;
            for (int c = 0; c < n - 1; ++c)
                if (over[c] && errors.size() < MaxErrors)
                    errors.push_back({uint32_t(s), t - 1, uint32_t(c), ref[c], smp[c]});
        }
    }
}

std::vector<std::string> SheetComparison::ErrorLines() const {
    std::vector<std::string> lines;
    lines.reserve(errors.size());
    // A front error with tm 4, cell 9, reference 12 and sample 9 becomes Front, 5, 10, C, 9 and
    // -3: the levels in hexadecimal, the delta signed as sample minus reference.
    for (const CompareError& e : errors)
        lines.push_back(Format("%s\t%3u\t%2u\t%X\t%X\t%+d", e.side == 0 ? "Front" : "Back", e.tm + 1, e.cell + 1,
                               unsigned{e.reference}, unsigned{e.sample}, int(e.sample) - int(e.reference)));
    return lines;
}

std::string PlacementQuestion(uint32_t sheets, int side) {
    return Format("Place %u sheet%s face %s in the input hopper.", sheets, sheets == 1 ? "" : "s",
                  side == 0 ? "up" : "down");
}
