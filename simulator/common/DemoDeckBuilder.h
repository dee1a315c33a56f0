// The one builder of the simulated scanners' decks: the demo decks of both programs, the named
// decks of the deck catalogue and the simulators' own decks all make their sheets through it.
// A sheet is a cleared record; each side gets its rows of cell levels with the timing-mark track
// marked on every row; then the option text and the thickness.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "simulator/common/DeckSetting.h"
#include "simulator/common/SimulatedScanner.h"

struct DemoSheetShape {
    int tms[2] = {0, 0};                                          // rows on each side (0..MaxTMs)
    int cells[2] = {SheetSide::CellCount, SheetSide::CellCount};  // cells given a level on each side
    uint8_t tmTrack = 15;                                         // the track's level on every row
    // The option area's bytes exactly as the scanner sends them: each field ends in a NUL and the
    // list in one more ("" leaves the area empty).
    std::string optionText;
    uint32_t thickness = 4;
};

// The option text of these fields: each followed by a NUL, then the closing NUL.
inline std::string DemoOptionText(const std::vector<std::string>& fields) {
    std::string text;
    for (const std::string& field : fields) {
        text += field;
        text += '\0';
    }
    text += '\0';
    return text;
}

// One sheet of this shape; level(side, row, cell) (all from 0, as the record holds them) gives
// the levels, asked side by side, row by row, cell by cell, so levels drawn from a random source
// come out in one fixed order.
template <typename Level>
SimulatedSheet BuildDemoSheet(const DemoSheetShape& shape, Level&& level) {
    SimulatedSheet sheet;
    SheetRecord& r = sheet.record;
    r.Clear();
    for (int s = 0; s < 2; ++s) {
        SheetSide& side = r.Side(s);
        const int tms = std::clamp(shape.tms[s], 0, SheetSide::MaxTMs);
        const int cells = std::clamp(shape.cells[s], 0, SheetSide::CellCount);
        side.tmCount = static_cast<uint32_t>(tms);
        for (int t = 0; t < tms; ++t) {
            for (int c = 0; c < cells; ++c) side.rows[t][c] = level(s, t, c);
            side.rows[t][SheetSide::TMTrack] = shape.tmTrack;
        }
    }
    if (shape.optionText.size() > sizeof r.optionText)
        throw std::length_error("an option text of " + std::to_string(shape.optionText.size()) +
                                " bytes does not fit the option area of " + std::to_string(sizeof r.optionText));
    std::memcpy(r.optionText, shape.optionText.data(), shape.optionText.size());
    r.optionTextLength = static_cast<uint32_t>(shape.optionText.size());
    r.thickness = shape.thickness;
    return sheet;
}

// `count` sheets; sheet(n) makes sheet n (from 0).
template <typename Sheet>
std::vector<SimulatedSheet> BuildDemoSheets(int count, Sheet&& sheet) {
    std::vector<SimulatedSheet> deck;
    deck.reserve(static_cast<size_t>(std::max(count, 0)));
    for (int n = 0; n < count; ++n) deck.push_back(sheet(n));
    return deck;
}

// White answer sheets of 40 rows for the scanner's read heads, with a little noise and one mark
// in every group of five cells of the answer rows; option text "DEMO".
inline std::vector<SimulatedSheet> AnswerSheetDeck(const DeckSetting& setting, int count) {
    return BuildDemoSheets(count, [&](int n) {
        DemoSheetShape shape;
        for (int s = 0; s < 2; ++s) {
            shape.tms[s] = s < setting.sideCount ? 40 : 0;
            shape.cells[s] = setting.cellsOnSide[s];
        }
        shape.optionText = DemoOptionText({"DEMO"});
        shape.thickness = setting.thickness;
        return BuildDemoSheet(shape, [n](int, int t, int c) {
            if (t >= 4 && t < 36 && c % 5 == (t + n) % 5) return static_cast<uint8_t>(13 + (t + c) % 3);
            return static_cast<uint8_t>(1 + (n + t + c) % 2);
        });
    });
}

// Sheets whose measured thickness steps 0, 1, .. 15, 14, .. 1, 0, 1, .. (so every value of a
// thickness range is seen), with `tms` rows of light levels on each side, for the thickness test.
inline std::vector<SimulatedSheet> MakeVariedThicknessDeck(int count, int tms = 40) {
    return BuildDemoSheets(count, [&](int n) {
        DemoSheetShape shape;
        shape.tms[0] = shape.tms[1] = tms;
        shape.optionText = std::string(1, '\0');
        const int step = n % 30;
        shape.thickness = static_cast<uint32_t>(step <= 15 ? step : 30 - step);
        return BuildDemoSheet(shape, [n](int, int t, int c) { return static_cast<uint8_t>((t + c + n) % 3); });
    });
}
