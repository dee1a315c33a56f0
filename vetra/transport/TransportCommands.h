// This folder's menu commands: each one's number and entry point, as Vetra's command table
// (vetra/app/CommandTable.cpp) names them; the table reaches this header through the list of
// every folder's commands header that the build writes (vetra_commands, vetra/CMakeLists.txt).
// The main window calls an entry point with the program's directory as the current directory;
// each reports its own failures.
#pragma once

class ProcedureContext;

namespace Command {
inline constexpr int ThicknessTest = 41001;
inline constexpr int PrintTest = 41002;
inline constexpr int SelectStackerTest = 41003;
inline constexpr int DisplayTest = 41004;
inline constexpr int ThroughputTest = 41103;
}  // namespace Command

void RunThicknessTest(ProcedureContext& context);      // "&Thickness Test..."
void RunPrintTest(ProcedureContext& context);          // "&Print Test..."
void RunSelectStackerTest(ProcedureContext& context);  // "Select &Stacker Test..."
void RunDisplayTest(ProcedureContext& context);        // "&Display Test..."
void RunThroughputTest(ProcedureContext& context);     // "&Throughput Test..."
