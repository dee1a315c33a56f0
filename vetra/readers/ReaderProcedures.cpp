// "&Bar Code Reader Test...", "&Bar Code Reader QA..." and "&Optical Character Reader Test...":
// the procedures on a real scanner connection.
#include "vetra/core/Configuration.h"
#include "simulator/common/DeckCatalogue.h"
#include "vetra/readers/ReaderDialogs.h"
#include "simulator/readers/ReaderSheets.h"
#include "vetra/core/Scanner.h"
#include "vetra/core/ProcedureContext.h"
#include "vetra/core/Procedures.h"

namespace {

constexpr int MainStacker = 1;

// Demo decks: the diagnostic sheets at form position "30" (printed for every kind), a few labels
// misread, and sheets with a line of optical characters.
std::vector<SimulatedSheet> DemoBarCodeSheets(int kind, const DeckSetting& setting) {
    BarCodeSheetPlan plan;
    plan.readerKind = kind;
    plan.formPosition = "30";
    plan.sheets = 20;
    plan.backTMs = setting.sideCount == 2 ? 40 : 0;
    plan.thickness = static_cast<int>(setting.thickness);
    plan.markers = kind == SimBCR1;
    plan.misreadPercent = 3;
    plan.misreads = {{2, 0, 1, Misread::Wrong}, {5, 0, 3, Misread::Missing}, {9, 0, 0, Misread::Star}};
    return MakeBarCodeSheets(plan);
}

const DeckRegistration twoChannelDeck("Bar Code Sheets, BCR-&I",
                                      [](const DeckSetting& s) { return DemoBarCodeSheets(SimBCR1, s); });
const DeckRegistration positionDeck("Bar Code Sheets, BCR-I&I",
                                    [](const DeckSetting& s) { return DemoBarCodeSheets(SimBCR2, s); });
const DeckRegistration oneChannelDeck("Bar Code Sheets, BCR-II&I",
                                      [](const DeckSetting& s) { return DemoBarCodeSheets(SimBCR3, s); });
const DeckRegistration opticalDeck("&Optical Character Sheets", [](const DeckSetting& s) {
    return MakeOpticalCharacterSheets({"HELLO 0123456789", "CORVAN SERVICE", "ACCOUNT 4711-0815", "END OF DECK"}, 40,
                                      s.sideCount == 2 ? 40 : 0, static_cast<int>(s.thickness));
});

class ConnectionScanner : public ReaderScanner {
public:
    ConnectionScanner(Scanner& scanner, QWidget* owner) : scanner(scanner), owner(owner) {}
    bool ReadSheet(SheetRecord& record) override { return scanner.ReadSheet(owner, record, MainStacker); }
    bool WaitUntilReady() override { return scanner.WaitUntilReady(owner); }
    bool FlushTransport(int stacker) override { return scanner.FlushTransport(stacker); }
    bool SetReady(bool ready) override { return scanner.SetReady(ready); }
    int GetReaderOption() override { return scanner.GetReaderOption(); }

private:
    Scanner& scanner;
    QWidget* owner;
};

}  // namespace

void RunBarCodeReaderTest(ProcedureContext& context) {
    Scanner scanner(context);
    if (!scanner.Open(context.parent)) return;
    // Open switches a reader it cannot find off in the live configuration.
    if (!context.configuration->HasBarCodeReader()) return;
    ConnectionScanner connection(scanner, context.parent);
    QtReaderTestOperator dialogs(context.parent);
    ReaderTestRun run(ReaderTest::BarCode, context.Kept<ReaderTestSettings>().barCode, connection, dialogs);
    run.Run();
}

void RunBarCodeReaderQA(ProcedureContext& context) {
    Scanner scanner(context);
    if (!scanner.Open(context.parent)) return;
    if (!context.configuration->HasBarCodeReader()) return;
    ConnectionScanner connection(scanner, context.parent);
    QtBarCodeQAOperator dialogs(context.parent);
    BarCodeQARun run(context.Kept<BarCodeQASettings>(), connection, dialogs);
    run.Run();
}

void RunOpticalCharacterReaderTest(ProcedureContext& context) {
    Scanner scanner(context);
    if (!scanner.Open(context.parent)) return;
    ConnectionScanner connection(scanner, context.parent);
    QtReaderTestOperator dialogs(context.parent);
    ReaderTestRun run(ReaderTest::OpticalCharacter, context.Kept<ReaderTestSettings>().opticalCharacter, connection,
                      dialogs);
    run.Run();
}
