// Sending the calibration tables to the controllers: "Download Calibration Tables" (the five
// table files, chosen in its dialog) and "Download All" (the firmware, the settle, then the
// tables to the fresh firmware and the bed status check).
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "utilities/core/FailureReport.h"
#include "drivers/interface/ScannerController.h"

struct UtilityContext;
struct UtilitySettings;
class OMRScanner;
class QWidget;

inline constexpr const char* DownloadCalibrationTablesTitle = "Download Calibration Tables";
inline constexpr const char* DownloadAllTitle = "Download All";
inline constexpr int TablePauseMs = 100;  // after every table
inline constexpr uint16_t TableMemoryAddress = 0xE000;

// The five tables in the order they are sent.
enum CalibrationTable : int { ThicknessConversion, TopGain, TopConversion, BottomGain, BottomConversion };
struct CalibrationTableRow {
    size_t size;
    int controller;  // index of GetController
    bool memory;     // memory from E000h, else registers from 00h
};
const std::array<CalibrationTableRow, 5>& CalibrationTableRows();
using CalibrationTablePaths = std::array<std::string, 5>;
CalibrationTablePaths TablePathsOf(const UtilitySettings& settings);

// Read the first size bytes of the file, write them to the controller, pause 100 ms.
void DownloadMemoryTable(UtilityContext& context, const std::string& path, ScannerController& link, uint16_t address,
                         size_t size);
void DownloadRegisterTable(UtilityContext& context, const std::string& path, ScannerController& link, uint16_t address,
                           size_t size);
// Every row whose path is not empty, in order.
void SendCalibrationTables(UtilityContext& context, OMRScanner& scanner, const CalibrationTablePaths& paths);

const FailureTable& DownloadCalibrationTablesFailureTable();
const FailureTable& DownloadAllFailureTable();

// The dialog: true on OK (paths then hold the five fields), false on Cancel. Without a thickness
// sensor its group is disabled.
bool RunDownloadCalibrationTablesDialog(QWidget* owner, CalibrationTablePaths& paths, bool thicknessCapable);

bool DownloadCalibrationTables(UtilityContext& context, int argument, bool fromCommandLine);
bool DownloadAll(UtilityContext& context, int argument, bool fromCommandLine);
