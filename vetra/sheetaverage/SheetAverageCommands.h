// This folder's menu commands: each one's number and entry point, as Vetra's command table
// (vetra/app/CommandTable.cpp) names them; the table reaches this header through the list of
// every folder's commands header that the build writes (vetra_commands, vetra/CMakeLists.txt).
// The main window calls an entry point with the program's directory as the current directory;
// each reports its own failures.
#pragma once

class ProcedureContext;

namespace Command {
inline constexpr int CalibrationSheetAverage = 41101;
}  // namespace Command

void RunCalibrationSheetAverage(ProcedureContext& context);  // "&Calibration Sheet Average..."
