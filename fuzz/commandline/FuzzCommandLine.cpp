// Any arguments (the input split at its zero bytes) as both programs take them: the service
// program joins them into one text and matches it whole, in any case, against its option table
// (first open row wins, closed gates and unbuilt operations fall through); Vetra finds its two
// switches anywhere in its line, and a further argument never takes a switch away.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "utilities/core/Commands.h"
#include "vetra/core/ProgramModes.h"

namespace {

bool Ran(UtilityContext&, int, bool) { return true; }

const std::vector<CommandLineOption>& Table() {
    using O = CommandLineOption;
    static const std::vector<CommandLineOption> table = {
        {"/CalibrateThicknessSensor", Gate::ThicknessCapable, O::Run, "Thickness", Ran, 0},
        {"/Download", Gate::Always, O::Run, "Download", Ran, 0},
        {"/DOWNLOAD", Gate::Always, O::Run, "Second", Ran, 1},  // never reached: the first wins
        {"/NotBuilt", Gate::Always, O::Run, "Not built", nullptr, 0},
        {"/Help", Gate::Always, O::Help, "", nullptr, 0},
        {"/?", Gate::Always, O::Help, "", nullptr, 0},
        {"", Gate::Always, O::Help, "", nullptr, 0},
    };
    return table;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool Includes(const ProgramModes& later, const ProgramModes& earlier) {
    return (later.manufacturing || !earlier.manufacturing) && (later.maintenance || !earlier.maintenance);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args{"program"};
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    args.push_back(current);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    const std::string text = JoinArguments(static_cast<int>(args.size()), argv.data());
    std::string expected;
    for (size_t i = 1; i < args.size(); ++i) expected += (i > 1 ? " " : "") + args[i];
    if (text != expected) std::abort();

    for (const Model model : {ModelCorvan15USB, ModelCorvan21USB}) {
        UtilitySettings settings;
        settings.model = model;
        const CommandLineMatch match = MatchCommandLine(Table(), text, settings);
        const CommandLineOption* first = nullptr;
        for (const CommandLineOption& row : Table()) {
            if (!SameIgnoringCase(row.option, text) || !GateOpen(row.gate, settings)) continue;
            if (row.kind == CommandLineOption::Run && !row.run) continue;
            first = &row;
            break;
        }
        if (match.option != first) std::abort();
    }

    // Vetra's line: each argument after a blank.
    std::string line;
    ProgramModes before;
    for (size_t i = 1; i < args.size(); ++i) {
        line += " " + args[i];
        const ProgramModes modes = ProgramModes::FromCommandLine(line);
        if (modes.manufacturing && !modes.maintenance) std::abort();
        if (!Includes(modes, before)) std::abort();
        before = modes;
    }
    return 0;
}
