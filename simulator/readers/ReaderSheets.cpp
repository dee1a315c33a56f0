/*
 * Makes blank sheets whose option text carries what a bar code or character reader would report.
 * For bar codes, a plan picks the reader kind and form position, a table gives the labels printed
 * there, and each sheet's strings are made from them with misreads, positions and markers mixed
 * in. Both kinds of deck end in the same sheet maker, which checks the strings and packs them. The
 * random source is seeded from the plan's seed and the sheet index, so the same plan gives the
 * same deck again.
 */
#include "simulator/readers/ReaderSheets.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <stdexcept>

#include "simulator/common/DemoDeckBuilder.h"

namespace {

// What is printed on the diagnostic sheets, per kind and form position.
struct PrintedForm {
    int kind;
    const char* position;
    std::vector<std::string> labels;
};

// The table is built on the first call and kept until the program ends, so the returned reference
// stays valid between calls.
const std::vector<PrintedForm>& PrintedForms() {
    static const std::vector<std::string> twoChannel = {"A012345678905", "A012345B", "012345", "CODE 39"};
    static const std::vector<std::string> six = {"012345678905", "7012345678908",  "CODE 128A",
                                                 "A012345B",     "25012345678925", "CODE 39"};
    static const std::vector<std::string> four = {"012345678905", "A012345B", "012345", "CODE 39"};
    static const std::vector<std::string> small = {"40123455", "00166690", "12801234567128", "Z9Y8X7W6V5"};
    static const std::vector<PrintedForm> forms = [] {
        std::vector<PrintedForm> f;
        for (const char* p : {"30", "67", "75"}) f.push_back({SimBCR1, p, twoChannel});
        for (int kind : {SimBCR2, SimBCR3}) {
            f.push_back({kind, "25", six});
            f.push_back({kind, "30", four});
            f.push_back({kind, "53", small});
            f.push_back({kind, "62", six});
            f.push_back({kind, "67", four});
            f.push_back({kind, "75", four});
            f.push_back({kind, "80", six});
        }
        return f;
    }();
    return forms;
}

// Another text of the same length: the last character changed.
std::string WrongText(const std::string& text) {
    std::string wrong = text.empty() ? "?" : text;
    char& last = wrong.back();
    // 9 wraps to 0 and Z to A, so a digit stays a digit and a capital stays a capital: CODE 39
    // becomes CODE 30, and A012345B becomes A012345C.
    last = last == '9' ? '0' : last == 'Z' ? 'A' : static_cast<char>(last + 1);
    return wrong;
}

}  // namespace

std::vector<std::string> SimulatedFormPositions(int readerKind) {
    // A kind with no entry gives an empty list here, while PrintedLabels throws for it.
    std::vector<std::string> positions;
    for (const PrintedForm& f : PrintedForms())
        if (f.kind == readerKind) positions.push_back(f.position);
    std::sort(positions.begin(), positions.end());
    return positions;
}

std::vector<std::string> PrintedLabels(int readerKind, const std::string& formPosition) {
    for (const PrintedForm& f : PrintedForms())
        if (f.kind == readerKind && formPosition == f.position) return f.labels;
    throw std::invalid_argument("no bar code diagnostic sheet for reader kind " + std::to_string(readerKind) +
                                " at form position \"" + formPosition + "\"");
}

std::vector<std::string> BarCodeReaderStrings(const BarCodeSheetPlan& plan, int index) {
    const std::vector<std::string> labels = PrintedLabels(plan.readerKind, plan.formPosition);
    const int channels = plan.readerKind == SimBCR1 ? 2 : 1;
    // One stream per sheet, so a sheet reads the same whatever else the plan holds.
    std::mt19937 random(plan.seed * 7919u + static_cast<uint32_t>(index));
    // The bounds may be given in either order; without this, high - low could wrap around.
    const uint32_t low = std::min(plan.positionLow, plan.positionHigh);
    const uint32_t high = std::max(plan.positionLow, plan.positionHigh);
    std::vector<std::string> strings;
    if (plan.markers) strings.push_back("1 <<");
    for (int c = 0; c < channels; ++c) {
        if (plan.markers && c == 1) strings.push_back("1 <>");
        for (size_t l = 0; l < labels.size(); ++l) {
            Misread how = Misread::None;
            if (plan.misreadPercent > 0 && static_cast<int>(random() % 100) < plan.misreadPercent)
                how = plan.rateMisread;
            // Planned misreads come after the random draw and replace its result, even with None;
            // if several match the same label, the last in the list wins.
            for (const PlannedMisread& m : plan.misreads)
                if (m.sheet == index && m.channel == c && m.label == static_cast<int>(l)) how = m.how;
            // A missing label leaves no string and draws no position, so later labels on this
            // sheet get different random values.
            if (how == Misread::Missing) continue;
            std::string text = how == Misread::Star ? "*" : how == Misread::Wrong ? WrongText(labels[l]) : labels[l];
            std::string s = c == 0 ? "1 " : "2 ";
            if (plan.readerKind == SimBCR2) {
                // The 64-bit sum matters for the full range 0 to 4294967295: in 32 bits the span
                // plus one would wrap to 0 and the remainder would divide by zero.
                const uint32_t position = low + static_cast<uint32_t>(random() % (uint64_t{high} - low + 1));
                s += "[" + std::to_string(position) + "]";
            }
            strings.push_back(s + text);
        }
    }
    if (plan.markers) strings.push_back("1 >>");
    return strings;
}

SimulatedSheet MakeReaderSheet(const std::vector<std::string>& strings, int frontTMs, int backTMs, int thickness) {
    // A NUL ends each string in the option text, so one inside a string would split it, and an
    // empty string would look like the end of the list.
    for (const std::string& s : strings)
        if (s.empty() || s.find('\0') != std::string::npos)
            throw std::invalid_argument("a reader string is empty or holds a NUL");
    DemoSheetShape shape;
    shape.tms[0] = frontTMs;
    shape.tms[1] = backTMs;
    shape.cells[0] = shape.cells[1] = 0;  // blank paper: only the timing marks read
    shape.optionText = DemoOptionText(strings);
    shape.thickness = static_cast<uint32_t>(std::clamp(thickness, 0, 255));
    return BuildDemoSheet(shape, [](int, int, int) { return uint8_t{0}; });
}

std::vector<SimulatedSheet> MakeBarCodeSheets(const BarCodeSheetPlan& plan) {
    std::vector<SimulatedSheet> sheets;
    for (int i = 0; i < plan.sheets; ++i)
        sheets.push_back(MakeReaderSheet(BarCodeReaderStrings(plan, i), plan.frontTMs, plan.backTMs, plan.thickness));
    return sheets;
}

std::vector<SimulatedSheet> MakeOpticalCharacterSheets(const std::vector<std::string>& texts, int frontTMs, int backTMs,
                                                       int thickness) {
    std::vector<SimulatedSheet> sheets;
    // Each text gets a sheet of its own, with the same prefix as the first bar code channel. An
    // empty text passes the check because the prefix is already there.
    for (const std::string& t : texts) sheets.push_back(MakeReaderSheet({"1 " + t}, frontTMs, backTMs, thickness));
    return sheets;
}
