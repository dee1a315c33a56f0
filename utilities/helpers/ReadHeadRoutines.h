// What the "Read Head Helper" does to the two read heads, and the cell line text it shows: plain
// code without widgets, run on the dialog's thread or on its worker.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "utilities/worker/DialogWorker.h"
#include "drivers/interface/ScannerController.h"

inline constexpr int CellPositions = 48;  // cells 1 to 47 and the TM column
using CellValues = std::array<uint8_t, CellPositions>;
using PackedCells = std::array<uint8_t, CellPositions / 2>;

// The three-line ruler over the cell positions.
const std::string& CellRuler();
// One byte per position: a line of high nibbles, then a line of low nibbles.
std::string NibbleLines(const CellValues& values);
// Two positions per byte, high nibble first: one line.
std::string PackedLine(const PackedCells& values);

// ---- Gain ----
inline constexpr uint8_t CommandCalibrateGain = 41, CommandReadGain = 44, CommandTestScan1 = 39, CommandTestScan2 = 40,
                         CommandPackedLine = 37;
inline constexpr int CalibrateGainWaitMs = 100;

struct HeadPair {
    ScannerController& top;
    ScannerController& bottom;
};

// Each head's gain registers 0..47 with their high nibbles cleared.
void SetGain(HeadPair heads);
void CalibrateGain(HeadPair heads);
struct GainValues {
    CellValues top{};
    CellValues bottom{};
};
GainValues ReadGain(HeadPair heads);
std::string GainText(const GainValues& gain);
// Command 39 ("Scan 1") or 40 ("Scan 2") to the top head, then to the bottom head.
void TestScan(HeadPair heads, uint8_t command);

// ---- Scans ----
enum class ScanMode : int { KeepAll = 0, KeepLightest = 1, KeepDarkest = 2, DarkScan = 3 };
// The command of the chosen mode; heads other than the line read head always keep all.
uint8_t ScanModeCommand(ScanMode mode, bool lineReadHead);

struct HeadScan {
    CellValues cells{};    // the scan mode's line, one byte per position
    PackedCells packed{};  // the same line packed (command 37)
};
struct ScanValues {
    HeadScan top;
    HeadScan bottom;
};
ScanValues ScanHeads(HeadPair heads, uint8_t scanCommand);
std::string ScanText(const ScanValues& scan);
