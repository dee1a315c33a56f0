/*
 * Drives a reader test as a loop of setup, progress dialog and clean-up that ends when the setup
 * is cancelled. While the dialog runs, ScanSheet reads a sheet, turns its strings into the state
 * the dialog shows, and copies them to the output file, which ignores writes unless Run opened it.
 */
#include "vetra/readers/ReaderTestRun.h"

namespace {

constexpr int LastStacker = -1;
constexpr int MainStacker = 1;

}  // namespace

std::string OverwriteQuestion(const std::string& path) {
    return "Output file \"" + path + "\"already exists.  Overwrite it?";
}

ReaderTestRun::ReaderTestRun(ReaderTest test, ReaderOutputSettings& settings, SheetSource& scanner,
                             ReaderTestOperator& op, FileWriterFactory makeWriter)
    : test(test),
      settings(settings),
      scanner(scanner),
      op(op),
      output(std::move(makeWriter), [this] { this->op.ShowError(UnableToWriteOutput); }),
      record(std::make_unique<SheetRecord>()) {
    record->Clear();
}

const char* ReaderTestRun::Caption() const {
    return test == ReaderTest::BarCode ? "Bar Code Reader Test" : "Optical Character Reader Test";
}

void ReaderTestRun::Run() {
    // Cleared once before the loop, so the choice made in one setup is still there for the next.
    settings.outputToFile = false;
    if (test == ReaderTest::BarCode) readerKind = scanner.GetReaderOption();
    while (op.Setup(settings, *this)) {
        if (settings.outputToFile && !output.Open(settings.outputPath)) {
            op.ShowError(UnableToCreateOutput);
            continue;
        }
        labels = LabelTable{};
        positionsShown = false;
        characterText.clear();
        op.RunProgress(*this);
        scanner.FlushTransport(LastStacker);
        output.Close();
    }
}

void ReaderTestRun::StartScan() { scanner.SetReady(true); }

bool ReaderTestRun::ScanSheet() {
    record->Clear();
    if (!scanner.ReadSheet(*record, MainStacker)) return false;
    ++sheetsRead;
    const std::vector<std::string> strings = ReaderStrings(*record);
    if (test == ReaderTest::OpticalCharacter) {
        characterText = OpticalCharacterText(strings);
        output.Write(QuotedLine(characterText));
        return true;
    }
    readerKind = scanner.GetReaderOption();
    labels = ParseReaderData(strings, ReaderHasPositions(readerKind));
    // Only ever set here: a later sheet without positions keeps the fields until Run starts the
    // next round.
    if (labels.positionsSeen) positionsShown = true;
    for (const std::string& s : strings) output.Write(QuotedLine(s));
    // An empty line ends each sheet's group of quoted strings.
    output.Write("\r\n");
    return true;
}
