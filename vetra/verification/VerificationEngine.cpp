/*
 * Matches a scanned sheet to a template sheet, checks its cells against the acceptable levels and
 * keeps the running counts for the statistics and report files. The constructor turns operator
 * codes into per-byte level bounds and a list of Form ID cells; Identify reads only that list,
 * while CompareSheet walks the bounds through CompareRow. The error list covers just the latest
 * compared sheet, so ErrorOverlay has to be called before the next CompareSheet, whereas the
 * statistics run on across sheets.
 */
#include "vetra/verification/VerificationEngine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "winkit/core/AtomicFile.h"
#include "winkit/core/InputFile.h"

VerificationEngine::VerificationEngine(const ReadVerificationTemplate& tpl, int sideCount, VerificationLimits limits)
    : tpl(tpl), sideCount(sideCount == 2 ? 2 : 1), limits(limits) {
    errors.reserve(MaxListedErrors);
    // The limits are 32-bit but the bounds are bytes, so cap them first; a bare cast would turn
    // 256 into 0.
    const uint8_t lo = static_cast<uint8_t>(std::min<uint32_t>(limits.highestLow, 255));
    const uint8_t hi = static_cast<uint8_t>(std::min<uint32_t>(limits.lowestHigh, 255));
    // Identification looks only at the Form ID cells, so keep just those per sheet and side.
    compiled.resize(tpl.SheetCount());
    for (uint32_t i = 0; i < tpl.SheetCount(); ++i) {
        for (int s = 0; s < 2; ++s) {
            CompiledSide& side = compiled[i][s];
            side.tmCount = std::min<uint32_t>(tpl.TMCount(i, s), SheetSide::MaxTMs);
            side.bounds.resize(side.tmCount);
            for (uint32_t t = 0; t < side.tmCount; ++t) {
                uint8_t* lowest = side.bounds[t].data();
                uint8_t* highest = lowest + SheetSide::RowBytes;
                for (uint32_t c = 0; c < static_cast<uint32_t>(SheetSide::RowBytes); ++c) {
                    // The 48th byte holds no cell, so it is treated as OpAny and nothing in it can
                    // make a row suspect.
                    const uint8_t code =
                        c < ReadVerificationTemplate::Cells ? tpl.Code(i, s, t, c) : static_cast<uint8_t>(OpAny);
                    switch (code) {
                    case OpAny:
                        lowest[c] = 0;
                        highest[c] = 255;
                        break;
                    case OpLow:
                    case OpWhite:
                        lowest[c] = 0;
                        highest[c] = lo;
                        break;
                    case OpHigh:
                    case OpBlack:
                        lowest[c] = hi;
                        highest[c] = 255;
                        break;
                    default:
                        // With lowest 255 above highest 0 the row fails the quick test whatever
                        // was read, so CompareRow reaches the unknown code and reports it.
                        lowest[c] = 255;
                        highest[c] = 0;
                        break;  // no level fits: the row gets a closer look
                    }
                    // Offsets run through the side's rows as one block: TM 1, cell 5 gives 1 * 48
                    // + 5 = 53.
                    if (c < ReadVerificationTemplate::Cells && (code == OpBlack || code == OpWhite))
                        side.formIds.push_back({static_cast<uint16_t>(t * SheetSide::RowBytes + c), code == OpBlack});
                }
            }
        }
    }
}

// A template sheet without Form ID cells matches on its TM counts alone, and so hides later sheets
// with the same counts.
int VerificationEngine::Identify(const SheetRecord& record) const {
    for (size_t i = 0; i < compiled.size(); ++i) {
        bool match = true;
        for (int s = 0; s < sideCount && match; ++s) {
            const CompiledSide& side = compiled[i][s];
            if (side.tmCount != record.sides[s].tmCount) {
                match = false;
                break;
            }
            const uint8_t* levels = &record.sides[s].rows[0][0];
            for (const FormIdCell& cell : side.formIds) {
                const uint8_t level = levels[cell.offset];
                // Black and white split at a fixed 7/8 here, whatever the acceptable levels are: a
                // white cell read at 7 still identifies the sheet, and CompareRow then lists it
                // under a limit of 3.
                if (cell.black ? level < 8 : level > 7) {
                    match = false;
                    break;
                }
            }
        }
        if (match) return static_cast<int>(i);
    }
    return -1;
}

// Returns false only for an unknown operator code, with its position in result. Cell errors still
// return true, and those found before the unknown code stay recorded.
bool VerificationEngine::CompareRow(int side, uint32_t tm, const uint8_t* codes, const uint8_t* bounds,
                                    const uint8_t* levels, SheetResult& result) {
    // Most rows are clean: find that out branch-free over the whole row first.
    const uint8_t* lowest = bounds;
    const uint8_t* highest = bounds + SheetSide::RowBytes;
    uint8_t suspect = 0;
    for (int c = 0; c < SheetSide::RowBytes; ++c)
        suspect |= static_cast<uint8_t>((levels[c] < lowest[c]) | (levels[c] > highest[c]));
    if (!suspect) return true;
    for (uint32_t c = 0; c < ReadVerificationTemplate::Cells; ++c) {
        const uint8_t code = codes[c], level = levels[c];
        uint32_t limit;
        switch (code) {
        case OpAny: continue;
        case OpLow:
        case OpWhite:
            if (level <= limits.highestLow) continue;
            limit = limits.highestLow;
            stats.worstLowLevel = std::max<uint32_t>(stats.worstLowLevel, level);
            break;
        case OpHigh:
        case OpBlack:
            if (level >= limits.lowestHigh) continue;
            limit = limits.lowestHigh;
            stats.worstHighLevel = std::min<uint32_t>(stats.worstHighLevel, level);
            break;
        default:
            result.outcome = Outcome::InternalError;
            result.internal = {static_cast<uint32_t>(side), tm, c, code};
            return false;
        }
        // The cap applies to the list alone: the worst levels above and the last TM below also
        // follow errors past the 2048th.
        if (errors.size() < MaxListedErrors) errors.push_back({static_cast<uint32_t>(side), tm, c, level, limit});
        stats.lastTMInError = tm + 1;
    }
    return true;
}

// The index must be valid, so a -1 from Identify must not be passed on. The rows to compare are
// counted from the template, not from the record.
VerificationEngine::SheetResult VerificationEngine::CompareSheet(uint32_t templateSheet, const SheetRecord& record) {
    SheetResult result;
    ++stats.sheetsScanned;
    errors.clear();
    const TemplateSheet& sheet = tpl.Sheet(templateSheet);
    for (int s = 0; s < sideCount; ++s) {
        const CompiledSide& side = compiled[templateSheet][s];
        for (uint32_t t = 0; t < side.tmCount; ++t)
            if (!CompareRow(s, t, sheet.sides[s][t].data(), side.bounds[t].data(), record.sides[s].rows[t], result))
                return result;
    }
    // A sheet with an unknown code has already returned, so it counts as scanned but not as in
    // error. A clean sheet leaves cellsInError as it was.
    if (!errors.empty()) {
        result.outcome = Outcome::Errors;
        ++stats.sheetsInError;
        stats.cellsInError = static_cast<uint32_t>(errors.size());
    }
    return result;
}

// The count should include the sheet being placed: good sheets at counts 1, 2, 3, 4 then go to
// stackers 1, 2, 1, 2. Sheets with errors advance the count too.
int VerificationEngine::ChooseStacker(bool hadErrors, bool hasSelectStacker, bool manufacturingMode,
                                      uint32_t sheetsScanned) {
    if (hadErrors) return hasSelectStacker ? 2 : 1;
    // In manufacturing mode good sheets alternate between the two stackers.
    return manufacturingMode && hasSelectStacker && sheetsScanned % 2 == 0 ? 2 : 1;
}

SheetRecord VerificationEngine::ErrorOverlay() const {
    SheetRecord overlay;
    overlay.Clear();
    // A listed low cell lies above its limit and a listed high cell below it, so one comparison
    // tells dark from light: 8 against 3 gives 2, 1 against 10 gives 1.
    for (const CellError& e : errors) overlay.sides[e.side].rows[e.tm][e.cell] = e.level < e.limit ? 1 : 2;
    return overlay;
}

std::string StatisticsPath(const std::string& templatePath) {
    const size_t slash = templatePath.find_last_of("/\\");
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = templatePath.rfind('.');
    // A dot before the file name belongs to a folder: in /x.d/plain it is at 2 and the name starts
    // at 5, so the suffix is appended.
    if (dot == std::string::npos || dot < nameStart) return templatePath + ".sts";
    return templatePath.substr(0, dot) + ".sts";
}

bool LoadStatistics(const std::string& path, VerificationStatistics& stats) {
    InputFile file;
    if (!file.Open(path)) return false;
    struct stat st;
    VerificationStatistics loaded;
    // Reading into a local copy keeps stats whole when the read fails. The size is checked as well
    // because reading 24 bytes would also succeed on a longer file.
    const bool ok = ::fstat(file.Descriptor(), &st) == 0 && st.st_size == static_cast<off_t>(sizeof loaded) &&
                    file.Read(&loaded, sizeof loaded) == static_cast<ssize_t>(sizeof loaded);
    if (ok) stats = loaded;
    return ok;
}

bool StoreStatistics(const std::string& path, const VerificationStatistics& stats) {
    return ReplaceFileAtomically(path, &stats, sizeof stats);
}

std::string FormatReport(const std::string& templatePath, const VerificationLimits& limits,
                         const VerificationStatistics& stats) {
    std::string text;
    char line[2048];
    auto add = [&](const char* s) {
        text += s;
        text += "\r\n";
    };
    add("Vetra II Read Verification Report File");
    add("");
    add("Setup");
    std::snprintf(line, sizeof line, "  Template path:       %s", templatePath.c_str());
    add(line);
    // Levels print in hexadecimal and counts in decimal, so a limit of 10 shows as A.
    std::snprintf(line, sizeof line, "  Highest low level:   %X", limits.highestLow);
    add(line);
    std::snprintf(line, sizeof line, "  Lowest high level:   %X", limits.lowestHigh);
    add(line);
    add("");
    add("Statistics");
    std::snprintf(line, sizeof line, "  Sheets scanned:      %u", stats.sheetsScanned);
    add(line);
    std::snprintf(line, sizeof line, "  Sheets in error:     %u", stats.sheetsInError);
    add(line);
    std::snprintf(line, sizeof line, "  Last TM in error:    %u", stats.lastTMInError);
    add(line);
    std::snprintf(line, sizeof line, "  Cells in error:      %u", stats.cellsInError);
    add(line);
    // The report names the two worst levels the other way round from the progress dialog.
    std::snprintf(line, sizeof line, "  Worst low level:     %X", stats.worstHighLevel);
    add(line);
    std::snprintf(line, sizeof line, "  Worst high level:    %X", stats.worstLowLevel);
    add(line);
    return text;
}

bool WriteReport(const std::string& path, const std::string& templatePath, const VerificationLimits& limits,
                 const VerificationStatistics& stats) {
    const std::string text = FormatReport(templatePath, limits, stats);
    return ReplaceFileAtomically(path, text.data(), text.size());
}
