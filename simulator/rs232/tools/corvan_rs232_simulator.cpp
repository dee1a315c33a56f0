// Serves a simulated RS-232 scanner on a pseudo-terminal and prints the device path, so the
// drivers (and the programs) can be run against it through the real tty code.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "simulator/common/PtyTool.h"
#include "simulator/readers/ReaderSheets.h"
#include "simulator/rs232/RS232PtyLink.h"
#include "simulator/rs232/RS232Simulator.h"

namespace {

// Turns the command line into a scanner model, a deck of sheets and a few settings, then runs the
// simulator until the stop object's wait returns. Arguments and the bar code reader kind are
// checked before the line is opened, so a bad option ends with exit code 2; a line that does not
// open or a sheet file that cannot be read ends with 1. The device path is printed only once deck
// and settings are in place. At the end a summary of what the scanner did goes to stderr.
struct ModelName {
    const char* name;
    Model model;
};
// Used both to parse --model and to name the model in the bar code reader error. The usage text
// lists names and numbers by hand, so a change here has to be made there too.
const ModelName models[] = {
    {"Corvan2", ModelCorvan2},           {"Corvan3", ModelCorvan3},         {"Corvan4", ModelCorvan4},
    {"Corvan6", ModelCorvan6},           {"Corvan8", ModelCorvan8},         {"CorvanLucen2", ModelCorvanLucen2},
    {"CorvanLucen4", ModelCorvanLucen4}, {"PellamScore", ModelPellamScore},
};

void Usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s --model NAME|NUMBER [--sheets N] [--front-tms N] [--back-tms N]\n"
                 "          [--option-text] [--sheet-file FILE]... [--reader-bits N] [--bar-code-reader KIND]\n"
                 "          [--manual-timeout MS] [--paced]\n"
                 "models: Corvan2 (0), Corvan3 (1), Corvan4 (2), Corvan6 (3), Corvan8 (4),\n"
                 "        CorvanLucen2 (8), CorvanLucen4 (9), PellamScore (10)\n",
                 program);
}

// The name must match exactly, including case. A number is compared as decimal text, so "10" can
// match where "010" does not. On failure the model is left untouched.
bool ParseModel(const char* text, Model& model) {
    for (const ModelName& m : models) {
        if (std::strcmp(text, m.name) == 0 || std::to_string(static_cast<int>(m.model)) == text) {
            model = m.model;
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    Model model{};
    bool haveModel = false;
    int sheets = 10, frontTMs = 40, backTMs = 40, readerBits = 0, manualTimeout = 30000, barCodeReader = 0;
    bool optionText = false, paced = false;
    std::vector<std::string> sheetFiles;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but comes last matches no branch below and ends in the
        // usage text.
        const bool hasValue = i + 1 < argc;
        if (arg == "--model" && hasValue) {
            haveModel = ParseModel(argv[++i], model);
            if (!haveModel) {
                std::fprintf(stderr, "unknown RS-232 model: %s\n", argv[i]);
                return 2;
            }
        } else if (arg == "--sheets" && hasValue) {
            sheets = std::atoi(argv[++i]);
        } else if (arg == "--front-tms" && hasValue) {
            frontTMs = std::atoi(argv[++i]);
        } else if (arg == "--back-tms" && hasValue) {
            backTMs = std::atoi(argv[++i]);
        } else if (arg == "--option-text") {
            optionText = true;
        } else if (arg == "--paced") {
            paced = true;
        } else if (arg == "--sheet-file" && hasValue) {
            // May be repeated. One file is enough to replace the generated deck, and the sheet and
            // timing mark counts then go unused.
            sheetFiles.emplace_back(argv[++i]);
        } else if (arg == "--reader-bits" && hasValue) {
            readerBits = std::atoi(argv[++i]);
        } else if (arg == "--bar-code-reader" && hasValue) {
            barCodeReader = std::atoi(argv[++i]);
        } else if (arg == "--manual-timeout" && hasValue) {
            manualTimeout = std::atoi(argv[++i]);
        } else {
            Usage(argv[0]);
            return 2;
        }
    }
    if (!haveModel) {
        Usage(argv[0]);
        return 2;
    }
    // The bar code reader is reported in the full status as the model's family can report it.
    std::optional<uint8_t> barCodeBits;
    if (barCodeReader != 0) {
        // An empty result means this model cannot report that kind.
        barCodeBits = RS232Simulator::BarCodeReaderBits(model, barCodeReader);
        if (!barCodeBits) {
            const char* name = "";
            for (const ModelName& m : models)
                if (m.model == model) name = m.name;
            // Asks about kind 1 whatever kind was requested, only to word the list of kinds the
            // model accepts.
            const bool twoChannel = RS232Simulator::BarCodeReaderBits(model, SimBCR1).has_value();
            std::fprintf(stderr, "%s cannot report a bar code reader of kind %d (it reports %s)\n", name, barCodeReader,
                         twoChannel ? "1 BCR-I or 2 BCR-II" : "2 BCR-II only");
            return 2;
        }
    }

    // Declared before the link and the scanner, so it is destroyed after both.
    PtyToolStop stop;
    std::unique_ptr<RS232PtyLink> link = OpenPtyToolLine<RS232PtyLink>();
    if (!link) return 1;
    // Taken now because the link is moved into the scanner below and is null here afterwards.
    const std::string path = link->DevicePath();

    std::vector<SimulatedSheet> deck;
    if (sheetFiles.empty() && barCodeBits) {
        // The reader's diagnostic sheets at the first form position its kind prints.
        BarCodeSheetPlan plan;
        plan.readerKind = barCodeReader;
        plan.formPosition = SimulatedFormPositions(barCodeReader).front();
        plan.sheets = sheets;
        plan.frontTMs = frontTMs;
        plan.backTMs = backTMs;
        plan.markers = barCodeReader == SimBCR1;
        deck = MakeBarCodeSheets(plan);
    } else if (sheetFiles.empty()) {
        deck = MakeDemoDeck(sheets, frontTMs, backTMs, optionText);
    } else {
        // The deck keeps the order of the files on the command line.
        for (const std::string& file : sheetFiles) {
            SimulatedSheet sheet;
            if (!ReadSheetFile(file.c_str(), sheet.record)) {
                std::fprintf(stderr, "cannot read sheet file %s\n", file.c_str());
                return 1;
            }
            deck.push_back(sheet);
        }
    }

    RS232Simulator scanner(model, std::move(link));
    // The two sources are combined bit by bit: 4 from --reader-bits and 1 from the bar code reader
    // give 5. The cast keeps the low eight bits, so 257 alone becomes 1.
    scanner.SetReaderBits(static_cast<uint8_t>(readerBits | barCodeBits.value_or(0)));
    scanner.SetManualFeedTimeout(manualTimeout);
    scanner.SetPaced(paced);
    scanner.Deck().Set(std::move(deck));

    // Whoever reads the path may open the device at once, so this follows the whole setup.
    PrintDevicePath(path);
    stop.Wait();

    const SimulatorLog log = scanner.Log();
    // The fed count comes from the scanner's state, the other four from the log copied just
    // before.
    std::fprintf(stderr, "sheets fed %u, stacked %zu, displayed %zu, printed %zu, downloads %zu\n",
                 scanner.State().sheetsFed, log.stacked.size(), log.displayed.size(), log.printed.size(),
                 log.downloads.size());
    return 0;
}
