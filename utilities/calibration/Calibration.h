// The calibration procedures: the thickness sensor from one 4-mil sheet, and each read head
// from the calibration deck (gain on the first sheet, four sheets averaged into the conversion
// table). Each writes its table files and the controller's memory, and reports its own failures.
#pragma once

#include <array>
#include <cstdint>

#include "utilities/calibration/CalibrationMath.h"
#include "utilities/core/FailureReport.h"

struct UtilityContext;
class OMRScanner;
class ScannerController;

inline constexpr const char* CalibrateThicknessTitle = "Calibrate Thickness Sensor";
inline constexpr const char* CalibrateTopTitle = "Calibrate Top Read Head";
inline constexpr const char* CalibrateBottomTitle = "Calibrate Bottom Read Head";
inline constexpr int DeckSheets = 5;
inline constexpr size_t GainReplySize = 50;
inline constexpr int ThicknessRegister = 138;  // with no sheet
inline constexpr int LastThicknessRegister = 139;

// Every procedure's failure table (rows for all three; each can raise only its own).
const FailureTable& CalibrationFailureTable();

struct DeckReading {
    std::array<uint8_t, GainReplySize> gainReply{};
    std::array<SheetRecord, 4> records{};
};

// Reads the deck for the head: the calibration firmware in place when the head needs it, the
// gain sheet, four checked sheets, the normal firmware back (also when anything fails).
void ReadCalibrationDeck(UtilityContext& context, OMRScanner& scanner, Calibration::Head head, DeckReading& out);

// The procedures (argument: the head, 0 top, 1 bottom).
bool CalibrateThicknessSensor(UtilityContext& context, int argument, bool fromCommandLine);
bool CalibrateReadHead(UtilityContext& context, int head, bool fromCommandLine);
