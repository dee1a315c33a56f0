// The calibration deck the USB calibration procedures read.
#include "USBSimulator.h"

std::vector<SimulatedSheet> CalibrationDeck(bool faceUp, int sheets) {
    constexpr int TMs = 27;
    // 0-based rows on the printed face as the top head sees it face up.
    constexpr int BlackRow = 15, WhiteRow = 21, Level7Row = 23, LevelFRow = 18;
    std::vector<SimulatedSheet> deck;
    for (int s = 0; s < sheets; ++s) {
        SimulatedSheet sheet;
        SheetRecord& rec = sheet.record;
        rec.Clear();
        SheetSide& printed = rec.Side(faceUp ? SheetRecord::Front : SheetRecord::Back);
        SheetSide& blank = rec.Side(faceUp ? SheetRecord::Back : SheetRecord::Front);
        printed.tmCount = blank.tmCount = TMs;
        for (int t = 0; t < TMs; ++t) {
            const int row = faceUp ? t : TMs - 1 - t;  // face down the bottom head meets the last TM first
            for (int c = 0; c < SheetSide::CellCount; ++c) {
                const int wobble = (s * 7 + c * 3 + t) % 3;
                uint8_t v;
                switch (t) {
                case BlackRow: v = static_cast<uint8_t>(56 + wobble); break;
                case WhiteRow: v = static_cast<uint8_t>(8 + wobble); break;
                case Level7Row: v = static_cast<uint8_t>(28 + wobble); break;
                case LevelFRow: v = static_cast<uint8_t>(50 + wobble); break;
                default: v = static_cast<uint8_t>(12 + (t * 5 + c) % 36); break;
                }
                printed.rows[row][c] = v;
                blank.rows[row][c] = static_cast<uint8_t>(8 + wobble);
            }
            printed.rows[row][SheetSide::TMTrack] = 55;
            blank.rows[row][SheetSide::TMTrack] = 55;
        }
        rec.optionText[0] = '\0';
        rec.optionTextLength = 1;
        rec.thickness = 4;
        deck.push_back(sheet);
    }
    return deck;
}
