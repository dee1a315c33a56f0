// The calibration deck the USB calibration procedures read.
#include "simulator/common/DemoDeckBuilder.h"
#include "simulator/usb/USBSimulator.h"

std::vector<SimulatedSheet> CalibrationDeck(bool faceUp, int sheets) {
    constexpr int TMs = 27;
    // 0-based rows on the printed face as the top head sees it face up.
    constexpr int BlackRow = 15, WhiteRow = 21, Level7Row = 23, LevelFRow = 18;
    const int printed = faceUp ? SheetRecord::Front : SheetRecord::Back;
    return BuildDemoSheets(sheets, [&](int s) {
        DemoSheetShape shape;
        shape.tms[0] = shape.tms[1] = TMs;
        shape.tmTrack = 55;
        shape.optionText = std::string(1, '\0');
        shape.thickness = 4;
        return BuildDemoSheet(shape, [&](int side, int row, int c) {
            const int t = faceUp ? row : TMs - 1 - row;  // face down the bottom head meets the last TM first
            const int wobble = (s * 7 + c * 3 + t) % 3;
            if (side != printed) return static_cast<uint8_t>(8 + wobble);
            switch (t) {
            case BlackRow: return static_cast<uint8_t>(56 + wobble);
            case WhiteRow: return static_cast<uint8_t>(8 + wobble);
            case Level7Row: return static_cast<uint8_t>(28 + wobble);
            case LevelFRow: return static_cast<uint8_t>(50 + wobble);
            default: return static_cast<uint8_t>(12 + (t * 5 + c) % 36);
            }
        });
    });
}
