/*
 * Turns eight scanned sheets into average levels, and those into advice for adjusting the read
 * heads. Average has to run first, since the rows hold zeros until then. ResultLines takes the
 * means of two cell runs from RunAverage, subtracts them and passes the difference to the verdict
 * functions, while ImageRecord rounds the same averages back to bytes. Rows and cells count from 1
 * in the interface and are shifted to 0 at the array access.
 */
#include "vetra/alignment/AlignmentEngine.h"

#include <algorithm>
#include <cstdio>

#include "models/ModelCatalogue.h"

namespace {

// Text beyond 2047 characters is cut off. The arguments pass through C varargs, so they must be
// plain types such as int, float or const char*, not std::string.
std::string Format(const char* format, auto... args) {
    char text[2048];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// The order matters: each RIGHT text is followed by its LEFT partner, so flipping the lowest index
// bit swaps the direction and keeps the strength.
const char* const Advice[4] = {
    "Move outboard end of read head to the RIGHT >>",
    "Move outboard end of read head to the LEFT  <<",
    "Move outboard end of read head to the RIGHT > ",
    "Move outboard end of read head to the LEFT  < ",
};

}  // namespace

// 47 cells give 1, 3 .. 47 (24 cells) here and 2, 4 .. 46 (23 cells) in EvenCells; with 48 cells
// this run still ends at 47.
CellRun OddCells(int cells) { return {1, cells - (cells % 2 == 0 ? 1 : 0), 2}; }
CellRun EvenCells(int cells) { return {2, cells - (cells % 2), 2}; }
CellRun InboardCells(int cells) { return {1, cells < 40 ? 5 : 10, 1}; }
CellRun OutboardCells(int cells) { return {cells - (cells < 40 ? 5 : 10), cells, 1}; }

// The difference is odd minus even. Both comparisons are strict, so exactly 3.5 either way is
// still OK.
const char* DistanceVerdict(float difference) {
    if (difference < -3.5f) return "Move head AWAY from rail";
    if (difference > 3.5f) return "Move head TOWARD rail";
    return "OK";
}

int SkewAdvice(float difference) {
    // The wide limits have to be tested before the narrow ones, or -3.0 would come out as the
    // slight advice 3 instead of 1. Exactly -2.75 falls through to 3.
    if (difference < -2.75f) return 1;
    if (difference > 2.75f) return 2;
    if (difference < -1.5f) return 3;
    if (difference > 1.5f) return 4;
    return 0;
}

const char* SkewAdviceText(int modelGroup, SkewRow row, int advice) {
    if (advice < 1 || advice > 4) return "OK";
    // The bottom rows and the mirrored heads of group 1 each swap RIGHT and LEFT.
    const bool swap = (row == SkewRow::Bottom) != (modelGroup == 1);
    int index = advice - 1;
    // Advice 1 for a bottom row in group 0 goes from index 0 to 1, LEFT <<. In group 1 the two
    // swaps cancel and it stays RIGHT >>.
    if (swap) index ^= 1;
    return Advice[index];
}

const char* ThickVerdict(float average) {
    const double a = average;
    if (a < 8.89) return "Too LIGHT";
    if (a > 12.11) return "Too DARK";
    return "OK";
}

const char* ThinVerdict(float average) {
    const double a = average;
    if (a < 4.99) return "Too LIGHT";
    if (a > 8.01) return "Too DARK";
    return "OK";
}

int AlignmentModelGroup(int model) { return IsUSBModel(model) ? 1 : 0; }

// The rows live on the heap and average is a reference to them, so averageStore must stay declared
// before average: members are initialised in declaration order.
AlignmentEngine::AlignmentEngine(std::array<int, 2> cells, int sides, int modelGroup)
    : cells(cells),
      sides(std::clamp(sides, 1, 2)),
      modelGroup(modelGroup),
      averageStore(std::make_unique<std::array<Rows, 2>>()),
      average(*averageStore) {
    // The parameter hides the member of the same name; without this-> only the parameter's copy
    // would be clamped.
    for (int& n : this->cells) n = std::clamp(n, 1, SheetSide::CellCount);
    for (Rows& rows : average)
        for (auto& row : rows) row.fill(0.0f);
}

void AlignmentEngine::Average(const std::array<const SheetRecord*, Sheets>& sheets) {
    for (Rows& rows : average)
        for (auto& row : rows) row.fill(0.0f);
    for (int s = 0; s < sides; ++s)
        for (int t = 0; t < SheetTMs; ++t)
            for (int b = 0; b < SheetSide::RowBytes; ++b) {
                float sum = 0.0f;
                for (const SheetRecord* sheet : sheets) sum += static_cast<float>(sheet->Side(s).rows[t][b]);
                // The factor is 1/8 and so tied to Sheets: levels adding up to 60 give 7.5. A
                // different sheet count needs a different factor.
                average[s][t][b] = sum * 0.125f;
            }
    hasAverage = true;
}

float AlignmentEngine::RunAverage(int side, int tm, CellRun run) const {
    float sum = 0.0f;
    int taken = 0;
    for (int c = run.first; c <= run.last && c <= SheetSide::CellCount; c += run.step) {
        sum += average[side][tm - 1][c - 1];
        ++taken;
    }
    // An empty run yields 0 instead of a division by zero, as with the even cells of a one-cell
    // head, {2, 0, 2}.
    return taken ? sum / static_cast<float>(taken) : 0.0f;
}

std::vector<std::string> AlignmentEngine::ResultLines(bool details) const {
    std::vector<std::string> lines;
    for (int s = 0; s < sides; ++s) {
        const int n = cells[s];
        if (s == 1) lines.emplace_back("");
        lines.push_back(Format("%s read head (%d cells)", s == 0 ? "Top" : "Bottom", n));
        lines.emplace_back("\tDistance from rail (in-out)");
        for (int tm : DistanceTMs) {
            const float odd = RunAverage(s, tm, OddCells(n));
            const float even = RunAverage(s, tm, EvenCells(n));
            // Taken from the unrounded means, so the printed figures may disagree in the last
            // digit: 7.504 and 5.496 print as 7.50 and 5.50, their difference as +2.01.
            const float difference = odd - even;
            lines.push_back(Format("\t\tTM %02d = %s", tm, DistanceVerdict(difference)));
            if (details) {
                lines.push_back(Format("\t\t\tOdd cells average = %.2f", odd));
                lines.push_back(Format("\t\t\tEven cells average = %.2f", even));
                lines.push_back(Format("\t\t\tDifference = %+.2f", difference));
            }
        }
        lines.emplace_back("\tPerpendicularity to rail (skew)");
        for (SkewRow row : {SkewRow::Top, SkewRow::Bottom}) {
            lines.push_back(Format("\t\tMarks aligned with %s of TM", row == SkewRow::Top ? "top" : "bottom"));
            for (int tm : row == SkewRow::Top ? SkewTopTMs : SkewBottomTMs) {
                const float inboard = RunAverage(s, tm, InboardCells(n));
                const float outboard = RunAverage(s, tm, OutboardCells(n));
                const float difference = inboard - outboard;
                lines.push_back(
                    Format("\t\t\tTM %02d = %s", tm, SkewAdviceText(modelGroup, row, SkewAdvice(difference))));
                if (details) {
                    lines.push_back(Format("\t\t\t\tInboard cells average = %.2f", inboard));
                    lines.push_back(Format("\t\t\t\tOutboard cells average = %.2f", outboard));
                    lines.push_back(Format("\t\t\t\tDifference = %+.2f", difference));
                }
            }
        }
        // The thick and thin verdicts appear only with details on, unlike the distance and skew
        // verdicts, which are listed either way.
        if (!details) continue;
        lines.emplace_back("\tThick and thin marks centered on TM");
        for (bool thick : {true, false}) {
            lines.push_back(Format("\t\t%s marks", thick ? "Thick" : "Thin"));
            for (int tm : thick ? ThickTMs : ThinTMs) {
                const float a = RunAverage(s, tm, {1, n, 1});
                lines.push_back(Format("\t\t\tTM %02d = %s", tm, thick ? ThickVerdict(a) : ThinVerdict(a)));
                lines.push_back(Format("\t\t\t\tCells average = %.2f", a));
            }
        }
    }
    return lines;
}

SheetRecord AlignmentEngine::ImageRecord() const {
    SheetRecord record;
    record.Clear();
    for (int s = 0; s < sides; ++s) {
        record.Side(s).tmCount = SheetTMs;
        // Adding 0.5 before the truncating cast rounds to the nearest level, 7.5 to 8 and 7.4 to
        // 7. A side that was not read stays as Clear left it.
        for (int t = 0; t < SheetTMs; ++t)
            for (int b = 0; b < SheetSide::RowBytes; ++b)
                record.Side(s).rows[t][b] = static_cast<uint8_t>(average[s][t][b] + 0.5f);
    }
    return record;
}
