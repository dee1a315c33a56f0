/*
 * Runs rounds of setup, template load, scanning and saving until the operator cancels setup.
 * RunOnce builds an engine for the round and hands control to the operator interface, which calls
 * back into Tick for one sheet at a time. Tick reads, identifies, compares and stacks the sheet,
 * while button clicks only set flags that it looks at between steps. The engine holds the live
 * statistics during a round; RunOnce copies them back before destroying it, so the progress texts
 * can be built with or without an engine.
 */
#include "vetra/verification/ReadVerificationRun.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int StackerMain = 1;
constexpr int StackerSelect = 2;
constexpr int LastStacker = -1;

bool FileExists(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Text beyond 2047 characters is cut. Strings must be passed as c_str(), since the arguments go
// straight to snprintf.
std::string Format(const char* format, auto... args) {
    char text[2048];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

}  // namespace

// The settings are held by reference, so what the setup dialog changes reaches the caller's
// object, which must outlive the run along with scanner and op.
ReadVerificationRun::ReadVerificationRun(ReadVerificationSettings& settings, ReadVerificationEnvironment environment,
                                         SheetSource& scanner, VerificationOperator& op)
    : settings(settings),
      environment(std::move(environment)),
      scanner(scanner),
      op(op),
      record(std::make_unique<SheetRecord>()) {
    record->Clear();
}

std::string ReadVerificationRun::TemplatesFolder() const { return environment.rootDirectory + "Vetra Templates"; }

std::string ReadVerificationRun::DefaultTemplatePath() const {
    return TemplatesFolder() + (environment.manufacturingMode ? "/Mfg.tpl" : "/Desktst.tpl");
}

int ReadVerificationRun::ImageRangeLow() const {
    // One level above the highest low, capped at the top level: 3 gives 4, 15 stays 15.
    return static_cast<int>(std::min<uint32_t>(settings.highestLow + 1, 15));
}

void ReadVerificationRun::ApplyStartDefaults() {
    const std::string path = DefaultTemplatePath();
    // Without the default file the path from the previous run stays. The report settings are not
    // reset either.
    if (FileExists(path)) settings.templatePath = path;
    settings.highestLow = 3;
    settings.lowestHigh = 10;
    settings.stopOnErrors = environment.manufacturingMode;
    settings.resume = false;
    // The setup dialog's file dialogs start in the current directory. A missing folder leaves it
    // (a cast to void does not quiet the unused-result warning of a fortified build).
    if (::chdir(TemplatesFolder().c_str()) != 0) return;
}

void ReadVerificationRun::Run() {
    // Defaults are applied once, before the loop, so each return to setup shows the operator's
    // last choices.
    ApplyStartDefaults();
    while (op.Setup(settings)) RunOnce();
}

void ReadVerificationRun::RunOnce() {
    try {
        tpl.Load(settings.templatePath);
    } catch (...) {
        // Must be called inside the handler, because it rethrows the current exception to find its
        // type. A failed Load has already emptied the template.
        op.ShowError(TemplateLoadErrorMessage());
        return;
    }
    const std::string statsPath = StatisticsPath(settings.templatePath);
    stats.Reset();
    if (settings.resume && !LoadStatistics(statsPath, stats)) {
        op.ShowError("Unable to load previous statistics.");
        tpl.Free();
        return;
    }
    // Giving up the wait goes back to setup without a message.
    if (!scanner.WaitUntilReady()) {
        tpl.Free();
        return;
    }
    engine = std::make_unique<VerificationEngine>(tpl, environment.sideCount,
                                                  VerificationLimits{settings.highestLow, settings.lowestHigh});
    // Resumed totals go into the engine, which counts on from them; without resume they are the
    // freshly reset ones.
    engine->Statistics() = stats;
    // Until a sheet is identified the progress shows "<NONE>", and an image request cannot bring
    // up the record of an earlier round.
    lastSheet = -1;
    imageRequested = stopRequested = false;
    op.RunProgress(*this);
    // Copied while the engine still exists; from the reset below on, Statistics() answers from
    // this copy.
    stats = engine->Statistics();
    scanner.FlushTransport(LastStacker);
    // The total includes resumed sheets. A round ending at 99 leaves the statistics file as it
    // was, without a message.
    if (stats.sheetsScanned >= 100 && !StoreStatistics(statsPath, stats)) op.ShowError("Unable to store statistics.");
    if (settings.reportToFile && !WriteReport(settings.reportPath, settings.templatePath, engine->Limits(), stats))
        op.ShowError("Unable to write report file.");
    engine.reset();
    tpl.Free();
}

// Returns false on a stop request, a failed read, No to an unidentified sheet, an internal error
// or Stop in the errors dialog. RunOnce then does the final flush and saving.
bool ReadVerificationRun::Tick() {
    // A click is handled only between two ticks: what it asked for acts on the sheet that was in
    // hand then, and a stop is not held over another sheet.
    if (imageRequested && lastSheet >= 0) {
        // Cleared before the view opens, so a request raised meanwhile is kept. With no sheet yet,
        // the request waits and is served after the first one.
        imageRequested = false;
        op.ShowImage(*record, nullptr, "", ImageRangeLow());
    }
    if (stopRequested) return false;
    op.RefreshProgress(*this);
    int sheet;
    for (;;) {
        if (!scanner.ReadSheet(*record, 0)) return false;  // stacked once compared
        // A negative result means no template sheet fits. Yes in the dialog makes the scanner
        // ready and reads another sheet within the same tick.
        sheet = engine->Identify(*record);
        if (sheet >= 0) break;
        // An unidentified sheet counts nowhere.
        scanner.FlushTransport(LastStacker);
        IdentifyChoice choice;
        while ((choice = op.AskIdentify()) == IdentifyChoice::Image) op.ShowImage(*record, nullptr, "", 1);
        if (choice == IdentifyChoice::No) return false;
        scanner.SetReady(true);
    }
    // Set before the refresh so the dialog already names this sheet while it is being compared.
    lastSheet = sheet;
    op.RefreshProgress(*this);
    const auto result = engine->CompareSheet(static_cast<uint32_t>(sheet), *record);
    // Leaves before the sheet is stacked; the flush in RunOnce follows.
    if (result.outcome == VerificationEngine::Outcome::InternalError) {
        op.ShowError(Format("Internal error %u %u %u %u.", result.internal.side, result.internal.tm,
                            result.internal.cell, result.internal.code));
        return false;
    }
    const VerificationStatistics& s = engine->Statistics();
    const bool errors = result.outcome == VerificationEngine::Outcome::Errors;
    // The stacker depends on the outcome, so the sheet can be released only after the comparison.
    scanner.StackSheet(VerificationEngine::ChooseStacker(errors, environment.hasSelectStacker,
                                                         environment.manufacturingMode, s.sheetsScanned));
    if (errors && settings.stopOnErrors) {
        scanner.FlushTransport(LastStacker);
        op.RefreshProgress(*this);
        // Stop skips the periodic store below; RunOnce still stores a total of 100 or more.
        if (op.ShowErrors(*this) == ErrorsChoice::Stop) return false;
        scanner.SetReady(true);
    }
    StoreStatisticsPeriodically();
    // Serves a click made during this sheet while its record is still in hand, before the next
    // read overwrites it.
    if (imageRequested) {
        imageRequested = false;
        op.ShowImage(*record, nullptr, "", ImageRangeLow());
    }
    return !stopRequested;
}

void ReadVerificationRun::StoreStatisticsPeriodically() {
    // A failure here is not reported; the end of the run tries again.
    if (engine->Statistics().sheetsScanned % 100 == 0)
        (void)StoreStatistics(StatisticsPath(settings.templatePath), engine->Statistics());
}

std::vector<ReadVerificationRun::ProgressField> ReadVerificationRun::Progress() const {
    const VerificationStatistics& s = Statistics();
    std::vector<ProgressField> fields;
    fields.push_back({3100, TemplateDisplayName(settings.templatePath)});
    fields.push_back({3101, Format("%X", settings.highestLow)});
    fields.push_back({3102, Format("%X", settings.lowestHigh)});
    // The index is checked against the loaded template, since lastSheet outlives the round it was
    // set in.
    if (lastSheet >= 0 && static_cast<uint32_t>(lastSheet) < tpl.SheetCount()) {
        fields.push_back({3103, tpl.Name(static_cast<uint32_t>(lastSheet))});
        fields.push_back({3104, Format("%u", tpl.TMCount(static_cast<uint32_t>(lastSheet), 0))});
        fields.push_back({3105, Format("%u", tpl.TMCount(static_cast<uint32_t>(lastSheet), 1))});
    } else {
        fields.push_back({3103, "<NONE>"});
        fields.push_back({3104, ""});
        fields.push_back({3105, ""});
    }
    fields.push_back({3106, Format("%u", s.sheetsScanned)});
    fields.push_back({3109, Format("%u", s.sheetsInError)});
    fields.push_back({3107, Format("%u", s.lastTMInError)});
    fields.push_back({3108, Format("%u", s.cellsInError)});
    fields.push_back({3110, Format("%X", s.worstLowLevel)});
    fields.push_back({3111, Format("%X", s.worstHighLevel)});
    return fields;
}

const VerificationStatistics& ReadVerificationRun::Statistics() const { return engine ? engine->Statistics() : stats; }

std::vector<std::string> ReadVerificationRun::ErrorLines() const {
    std::vector<std::string> lines;
    // Errors live in the engine, so between rounds the list is empty.
    if (!engine) return lines;
    lines.reserve(engine->Errors().size());
    for (const CellError& e : engine->Errors()) lines.push_back(FormatErrorLine(e));
    return lines;
}

std::string FormatErrorLine(const CellError& e) {
    // A low or white cell is in error above its limit, a high or black one below it.
    std::string expected;
    // The side of the limit tells which range was expected: level 12 with limit 3 gives "0-3",
    // level 5 with limit 10 gives "A-F". A range of one level is written as a single digit.
    if (e.level > e.limit)
        expected = e.limit == 0 ? "0" : Format("0-%X", e.limit);
    else
        expected = e.limit == 15 ? "F" : Format("%X-F", e.limit);
    // Timing marks and cells are stored from 0 and shown from 1.
    return Format("%s\t%3u\t%2u\t%X\t%s", e.side == 0 ? "Front" : "Back", e.tm + 1, e.cell + 1, e.level,
                  expected.c_str());
}

std::string TemplateDisplayName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Searched after the folder is cut off, so a dot in a folder name does no harm. Only the last
    // extension goes: "a.b.tpl" becomes "a.b".
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    return name;
}

bool StatisticsFileExists(const std::string& templatePath) {
    return !templatePath.empty() && FileExists(StatisticsPath(templatePath));
}
