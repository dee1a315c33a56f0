/*
 * Holds the fixed list of commands that ties each number to its popup, wording, availability test
 * and handler. A row fills in either the procedure pointer or the main window member pointer and
 * leaves the other null, so a dispatcher can tell the two kinds apart by which one is set. Callers
 * either walk the whole list in menu order or look up a single row by number.
 */
#include "vetra/app/CommandTable.h"

#include <algorithm>

#include "vetra/core/Configuration.h"
#include "vetra/app/MainWindow.h"

namespace {

// These small wrappers exist because the enabled field is a plain function pointer, which a member
// function of Configuration cannot convert to. They keep no state, so the answer follows the
// configuration passed in at the time of the call, and a caller has to ask again after the
// settings change.
bool TransportPrinter(const Configuration& c) { return c.HasTransportPrinter(); }
bool SelectStacker(const Configuration& c) { return c.HasSelectStacker(); }
bool DisplayPanel(const Configuration& c) { return c.HasDisplayPanel(); }
bool LineReadHead(const Configuration& c) { return c.IsLineReadHead(); }
bool BarCodeReader(const Configuration& c) { return c.HasBarCodeReader(); }
bool OpticalCharacterReader(const Configuration& c) { return c.HasOpticalCharacterReader(); }

// Becomes a null enabled pointer in a row, so code that reads the table must test the pointer
// before calling through it.
constexpr auto Always = nullptr;
// Names for the separatorBefore flag, so a row reads without counting fields. For example,
// Separator on the Thickness Test row puts the line between Sheet Image and Thickness Test.
constexpr bool Separator = true, Follows = false;
using P = MenuPlace;

// clang-format off
const CommandEntry Commands[] = {
    {Command::Configure, P::File, Follows, "&Configure...",
     "Configure scanner model and options, scanning options, and I/O settings (hold down Shift key for defaults)",
     Always, nullptr, &MainWindow::ConfigureScanner},
    {Command::Exit, P::File, Separator, "E&xit", "Exit program", Always, nullptr, &MainWindow::Exit},

    {Command::SheetImage, P::Diagnostic, Follows, "Sheet &Image", "Scan sheets and display read level images",
     Always, RunSheetImage, nullptr},
    {Command::ThicknessTest, P::Diagnostic, Separator, "&Thickness Test...", "Scan sheets and display thickness values",
     Always, RunThicknessTest, nullptr},
    {Command::PrintTest, P::Diagnostic, Follows, "&Print Test...", "Scan sheets and print a user-defined string on them",
     TransportPrinter, RunPrintTest, nullptr},
    {Command::SelectStackerTest, P::Diagnostic, Follows, "Select &Stacker Test...",
     "Scan sheets and stack them to a user-defined group of output hoppers",
     SelectStacker, RunSelectStackerTest, nullptr},
    {Command::DisplayTest, P::Diagnostic, Follows, "&Display Test...", "Exercise scanner display panel and buttons",
     DisplayPanel, RunDisplayTest, nullptr},
    {Command::Analyze, P::Diagnostic, Separator, "&Analyze...",
     "Scan sheets and display a histogram of read levels in a user-defined rectangular area",
     Always, RunAnalyze, nullptr},
    {Command::ReadQA, P::Diagnostic, Follows, "Read &QA...", "Scan a calibration deck and validate calibrated read levels",
     Always, RunReadQA, nullptr},
    {Command::ReadVerification, P::Diagnostic, Follows, "Read &Verification...",
     "Scan sheets and verify marks are sufficiently light or dark based on a template (.tpl) file",
     Always, RunReadVerification, nullptr},
    {Command::LineReadHeadAlignment, P::Diagnostic, Follows, "&Line Read Head Alignment...",
     "Scan sheets and verify alignment of line read head",
     LineReadHead, RunLineReadHeadAlignment, nullptr},
    {Command::BarCodeReaderTest, P::Diagnostic, Separator, "&Bar Code Reader Test...", "Scan sheets and display bar code data",
     BarCodeReader, RunBarCodeReaderTest, nullptr},
    {Command::OpticalCharacterReaderTest, P::Diagnostic, Follows, "&Optical Character Reader Test...",
     "Scan sheets and display optical character data",
     OpticalCharacterReader, RunOpticalCharacterReaderTest, nullptr},

    {Command::BarCodeReaderQA, P::Advanced, Follows, "&Bar Code Reader QA...",
     "Scan bar code diagnostic sheets and report statistics",
     BarCodeReader, RunBarCodeReaderQA, nullptr},
    {Command::CalibrationSheetAverage, P::Advanced, Follows, "&Calibration Sheet Average...",
     "Compare the average of a group of sheets to the average of another group of sheets",
     Always, RunCalibrationSheetAverage, nullptr},
    {Command::CreateTemplate, P::Advanced, Follows, "Create T&emplate...", "Create a Read Verification template (.tpl) file",
     Always, RunCreateTemplate, nullptr},
    {Command::ThroughputTest, P::Advanced, Follows, "&Throughput Test...",
     "Scan sheets and display throughput in sheets per hour",
     Always, RunThroughputTest, nullptr},

    {Command::About, P::Help, Follows, "&About...", "Display program information and copyright",
     Always, nullptr, &MainWindow::ShowAbout},
    {Command::SaveDiagnosticReport, P::Help, Follows, "Save &Diagnostic Report...",
     "Save the versions, ports, settings, configuration and recent sessions in one file for support",
     Always, nullptr, &MainWindow::SaveDiagnosticReport},
};
// clang-format on

}  // namespace

// The span takes its length from the array, so a new row needs no count changed. It refers to
// static storage, so pointers to rows stay valid while the program runs.
std::span<const CommandEntry> VetraCommands() { return Commands; }

// Searches from the top, so if two rows shared a number the first would win and the second could
// not be reached by number.
const CommandEntry* FindCommand(int number) {
    const auto it = std::find_if(std::begin(Commands), std::end(Commands),
                                 [number](const CommandEntry& e) { return e.number == number; });
    // The end test has to come before the dereference, since end refers to no row. Looking up
    // 42000 gives the address of the About row inside the table, not a copy.
    return it == std::end(Commands) ? nullptr : &*it;
}
