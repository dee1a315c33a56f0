// The scanner calibration deck as a calibrated head reads it. Sheets 2 to 5 carry the same
// printing on their face: 27 timing marks, white, black and patterned rows, and a ladder of
// grey rows of known density. Their back is blank. Fed face down, the bottom head sees the face
// with its rows in reverse order (TM t shows printed row 28 - t) and the top head the blank back.
#pragma once

#include <cstdint>
#include <vector>

#include "simulator/common/DeckSetting.h"
#include "simulator/common/SimulatedScanner.h"

struct CalibrationCellOverride {
    int sheet = -1;  // deck sheet index from 0, -1 every sheet
    int side = 0;    // as read: 0 top head (front of the record), 1 bottom head
    int tm = 1;      // as read, from 1
    int cell = 1;    // from 1
    uint8_t level = 0;
};

struct CalibrationDeckOptions {
    int firstSheet = 2;  // printed sheet numbers firstSheet .. firstSheet + count - 1
    int count = 4;
    bool faceDown = false;
    int sideCount = 2;       // 1: no bottom head, the back reads nothing
    int cells = 47;          // cells printed across the sheet (47, 40 or 24)
    uint32_t qaNumber = 31;  // printed on the edge (and in rows 17 and 18)
    uint32_t seed = 1;       // the small noise of each read
    bool noise = true;
    uint32_t thickness = 4;
    std::vector<CalibrationCellOverride> overrides;
};

inline constexpr int CalibrationTMs = 27;

// How a calibrated head reads a cell of the face (row and cell from 1): one read gives a level
// from low to high (the paper's small unevenness and the head's noise).
struct PrintedCell {
    uint8_t low;
    uint8_t high;
};
PrintedCell CalibrationFace(int row, int cell, uint32_t qaNumber);

std::vector<SimulatedSheet> BuildCalibrationDeck(const CalibrationDeckOptions& options);

// For the demo's deck menu: the deck for the configured head, face up.
std::vector<SimulatedSheet> CalibrationDemoDeck(const DeckSetting& setting, bool faceDown, int count);
