// Read QA without any window: the composite of the four calibration deck sheets, which read
// head the deck passed, and the check of the deck's grey rows on that head's side.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "drivers/interface/SheetRecord.h"

// One row of the calibration deck: its TM as the top head sees it (from 1) and the levels a
// calibrated head reads there (both ends allowed).
struct DeckRow {
    uint32_t deckTM;
    uint8_t low;
    uint8_t high;
};

inline constexpr std::array<DeckRow, 2> IdentificationRows{{{16, 12, 15}, {22, 0, 4}}};
inline constexpr std::array<DeckRow, 8> QARows{
    {{19, 13, 15}, {20, 11, 14}, {21, 8, 12}, {22, 0, 3}, {23, 6, 10}, {24, 5, 7}, {25, 4, 6}, {26, 0, 4}}};

struct QAError {
    uint32_t tm;    // from 0, in the numbering of the side checked
    uint32_t cell;  // from 0
    uint8_t level;
    uint8_t low;
    uint8_t high;
    bool operator==(const QAError&) const = default;
};

enum class ReadHead { None = -1, Top = 0, Bottom = 1 };

class ReadQAEngine {
public:
    static constexpr uint32_t DeckTMs = 27;
    static constexpr size_t MaxErrors = 2048;
    static constexpr uint32_t DeckSheets = 4;

    // cellsOnSide: the cells checked on each side (47, 40 or 24); twoSided: a bottom head to try.
    ReadQAEngine(std::array<int, 2> cellsOnSide, bool twoSided);

    // The median of four reads: the middle two of the sorted values, summed and halved down.
    static uint8_t Median(uint8_t a, uint8_t b, uint8_t c, uint8_t d);
    // The composite sheet: TM count 27 on both sides and, for TMs 1 to 27, every byte of each
    // level row the median of the four sheets; everything else zero.
    static void BuildComposite(const std::array<const SheetRecord*, DeckSheets>& sheets, SheetRecord& composite);

    // The head the composite's identification rows match: top first, then (with two heads)
    // bottom. Leaves the errors of the last side tried.
    ReadHead Identify(const SheetRecord& composite);
    // Checks the QA rows on the head's side; true when every cell lies in its row's range.
    bool Check(const SheetRecord& composite, ReadHead head);

    const std::vector<QAError>& Errors() const { return errors; }
    // A record-shaped buffer, zero except at each error's level position on the head's side:
    // 1 when the level is below its row's range, 2 when above.
    SheetRecord ErrorOverlay(ReadHead head) const;
    // "%u\t%u\t%X\t%X-%X": TM number, cell number, level read and the allowed range.
    std::vector<std::string> ErrorLines() const;

    // The TM index (from 0) of a deck row on a side: as printed on the front, mirrored (28 - n)
    // on the back.
    static uint32_t TMIndexOnSide(uint32_t deckTM, int side);
    int CellsOnSide(int side) const { return cells[side]; }

private:
    void CheckRow(const SheetRecord& composite, int side, const DeckRow& row);

    std::array<int, 2> cells;
    bool twoSided;
    std::vector<QAError> errors;
};

// "The top read head passed." and the other texts of the results.
std::string ReadHeadName(ReadHead head);  // "top" / "bottom"
std::string QAPassedMessage(ReadHead head);
std::string QAFailedQuestion(ReadHead head, size_t errors);
