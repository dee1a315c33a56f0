/*
 * Drives the QA from setup to summary without knowing about windows. Run repeats setup and one run
 * until setup is cancelled; within a run the operator's progress dialog calls Tick, which reads a
 * sheet, adds it to the statistics, writes the output and reports back. Buttons only set request
 * flags, which Tick looks at between steps. Progress turns the current state into texts keyed by
 * control number.
 */
#include "vetra/readers/BarCodeQARun.h"

#include <cstdio>

namespace {

constexpr int LastStacker = -1;
constexpr int MainStacker = 1;

std::string Format(const char* format, auto... args) {
    char text[2048];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

}  // namespace

// Empty statistics with no labels are created here so that Statistics and Progress can be called
// before the first run.
BarCodeQARun::BarCodeQARun(BarCodeQASettings& settings, SheetSource& scanner, BarCodeQAOperator& op,
                           FileWriterFactory makeWriter)
    : settings(settings),
      scanner(scanner),
      op(op),
      output(std::move(makeWriter), [this] { this->op.ShowError(UnableToWriteOutput); }),
      stats(std::make_unique<BarCodeQAStatistics>(0, std::vector<ExpectedLabel>{})),
      record(std::make_unique<SheetRecord>()) {
    record->Clear();
}

void BarCodeQARun::Run() {
    readerKind = scanner.GetReaderOption();
    while (op.Setup(settings, *this)) RunOnce();
}

void BarCodeQARun::RunOnce() {
    std::vector<ExpectedLabel> expected = ExpectedLabels(readerKind, settings.formPosition);
    // Nothing to compare: the setup dialog does not offer "&Scan" for such a kind.
    if (expected.empty()) return;
    stats = std::make_unique<BarCodeQAStatistics>(readerKind, std::move(expected));
    last = BarCodeQAStatistics::SheetOutcome{};
    goodHistory.assign(stats->LabelCount(), {});
    if (settings.output.outputToFile && !output.Open(settings.output.outputPath)) {
        op.ShowError(UnableToCreateOutput);
        return;
    }
    if (!scanner.WaitUntilReady()) {
        output.Close();
        return;
    }
    // Cleared before the progress dialog starts, or a stop left from the previous run would end
    // this one at its first tick.
    stopRequested = summaryRequested = chartRequested = false;
    op.RunProgress(*this);
    scanner.FlushTransport(LastStacker);
    output.Close();
    if (stats->PositionsSeen()) op.ShowPositionSummary(stats->PositionSummaryLines());
}

bool BarCodeQARun::Tick() {
    // A request raised between two sheets is not held over another sheet.
    if (stopRequested) return false;
    record->Clear();
    if (!scanner.ReadSheet(*record, MainStacker)) return false;
    last = stats->AddSheet(ReaderStrings(*record));
    // Keeps the running total after each sheet: good, bad, good is stored as 1, 1, 2.
    for (uint32_t k = 0; k < stats->LabelCount(); ++k) goodHistory[k].push_back(stats->Good(k));
    op.RefreshProgress(*this);
    for (int c = 0; c < 2; ++c)
        if (last.warn[c]) op.ShowWarning(Format("Operating rate for Channel %u has fallen below 50%%", c + 1));
    for (uint32_t i = 0; i < stats->LabelCount(); ++i)
        output.Write(QuotedLine(last.merged.At(0, static_cast<int>(i)).text));
    output.Write("\r\n");
    if (summaryRequested) {
        // The flag is cleared before the dialog opens, so a request raised while it is showing is
        // kept for the next sheet.
        summaryRequested = false;
        op.ShowPositionSummary(stats->PositionSummaryLines());
    }
    if (chartRequested) {
        chartRequested = false;
        op.ShowChart(*this);
    }
    // Catches a stop raised while this sheet was handled, for instance during a warning, without
    // waiting for another tick.
    return !stopRequested;
}

BarCodeQARun::View BarCodeQARun::Progress() const {
    View view;
    const BarCodeQAStatistics& s = *stats;
    const uint32_t n = s.LabelCount();
    view.rows = n;
    view.twoChannels = readerKind == ReaderBCR1;
    view.showPositions = readerKind != ReaderBCR1 && s.PositionsSeen();
    view.fields.push_back({4000, ReaderKindText()});
    if (view.twoChannels) {
        const bool counted = s.Sheets() > 0;
        for (int c = 0; c < 2; ++c) {
            const std::string rate = FormatRate(s.ChannelRateTenths(c));
            view.fields.push_back(
                {c == 0 ? 4001 : 4014, counted ? Format("Channel %u Label Data (%s%%)", c + 1, rate.c_str())
                                               : Format("Channel %u Label Data", c + 1)});
        }
    } else {
        view.fields.push_back({4001, view.showPositions ? "Label Data/Position" : "Label Data"});
    }
    // Control numbers are a base plus the label index, so label 2 has its text in 4004 and its
    // position in 4010. The blocks leave room for six labels: a seventh text would land on 4008,
    // the first position field.
    for (uint32_t i = 0; i < n; ++i) {
        const int label = static_cast<int>(i);
        view.fields.push_back({4002 + label, last.read.At(0, label).text});
        view.fields.push_back({4015 + label, last.read.At(1, label).text});
        const uint32_t position = last.read.At(0, label).position;
        view.fields.push_back({4008 + label, position ? Format("%u", position) : ""});
        view.fields.push_back({4023 + label, s.Expected()[i].name});
        view.fields.push_back({4029 + label, Format("%u", s.Good(i))});
        view.fields.push_back({4035 + label, Format("%u", s.Bad(i))});
        view.fields.push_back({4041 + label, FormatRate(s.LabelRateTenths(i))});
    }
    view.fields.push_back({4021, Format("%u", s.Sheets())});
    view.fields.push_back({4022, FormatRate(s.TotalRateTenths())});
    return view;
}
