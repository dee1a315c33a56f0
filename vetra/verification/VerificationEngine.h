// The read verification run without any window: which template sheet a read sheet is, which
// of its cells are outside the acceptable levels, the running statistics, where the sheet goes,
// and the statistics and report files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vetra/verification/ReadVerificationTemplate.h"
#include "drivers/interface/SheetRecord.h"

// Six unsigned 32-bit values; also the byte layout of the ".sts" file.
struct VerificationStatistics {
    uint32_t sheetsScanned = 0;
    uint32_t sheetsInError = 0;
    uint32_t lastTMInError = 0;    // TM number (from 1) of the most recent cell error
    uint32_t cellsInError = 0;     // errors listed for the most recent sheet in error
    uint32_t worstHighLevel = 15;  // lowest level read where a high level was expected
    uint32_t worstLowLevel = 0;    // highest level read where a low level was expected

    void Reset() { *this = VerificationStatistics{}; }
    bool operator==(const VerificationStatistics&) const = default;
};
static_assert(sizeof(VerificationStatistics) == 24);

struct CellError {
    uint32_t side;  // 0 front, 1 back
    uint32_t tm;    // from 0
    uint32_t cell;  // from 0
    uint32_t level;
    uint32_t limit;  // the acceptable level the cell was compared with
    bool operator==(const CellError&) const = default;
};

struct VerificationLimits {
    uint32_t highestLow = 3;
    uint32_t lowestHigh = 10;
};

// An operator code outside 0..4 met during a comparison.
struct InternalCodeError {
    uint32_t side, tm, cell, code;
};

class VerificationEngine {
public:
    static constexpr size_t MaxListedErrors = 2048;

    // sideCount: 1 compares the front only, 2 both sides. The template must outlive the engine
    // and stay unchanged while it is used.
    VerificationEngine(const ReadVerificationTemplate& tpl, int sideCount, VerificationLimits limits);

    // The first template sheet (in file order) that the record matches by TM counts and Form ID
    // cells, or -1.
    int Identify(const SheetRecord& record) const;

    enum class Outcome { Clean, Errors, InternalError };
    struct SheetResult {
        Outcome outcome = Outcome::Clean;
        InternalCodeError internal{};
    };
    // Counts the sheet as scanned, rebuilds the error list by comparing every cell of the sides
    // compared, and updates the statistics (a sheet in error also counts in sheets in error and
    // sets cells in error). On an operator code outside 0..4 the comparison stops there.
    SheetResult CompareSheet(uint32_t templateSheet, const SheetRecord& record);

    // Stacker for a compared sheet: 1 main, 2 select.
    static int ChooseStacker(bool hadErrors, bool hasSelectStacker, bool manufacturingMode, uint32_t sheetsScanned);

    // A record-shaped buffer, zero except at the level position of every listed error:
    // 1 when the cell read too light, 2 when too dark.
    SheetRecord ErrorOverlay() const;

    const std::vector<CellError>& Errors() const { return errors; }
    VerificationStatistics& Statistics() { return stats; }
    const VerificationStatistics& Statistics() const { return stats; }
    const VerificationLimits& Limits() const { return limits; }
    int SideCount() const { return sideCount; }

private:
    struct FormIdCell {
        uint16_t offset;  // tm * 48 + cell within the side's rows
        bool black;
    };
    struct CompiledSide {
        uint32_t tmCount = 0;
        std::vector<FormIdCell> formIds;
        // Per TM line, the acceptable levels of each of its 48 bytes (lowest, then highest):
        // a row whose levels all lie inside needs no closer look.
        std::vector<std::array<uint8_t, 2 * SheetSide::RowBytes>> bounds;
    };

    bool CompareRow(int side, uint32_t tm, const uint8_t* codes, const uint8_t* bounds, const uint8_t* levels,
                    SheetResult& result);

    const ReadVerificationTemplate& tpl;
    int sideCount;
    VerificationLimits limits;
    std::vector<std::array<CompiledSide, 2>> compiled;
    std::vector<CellError> errors;
    VerificationStatistics stats;
};

// The ".sts" file beside a template: the template path with its extension replaced.
std::string StatisticsPath(const std::string& templatePath);
// Accepts only a file of exactly 24 bytes, all read; stats is unchanged on failure.
bool LoadStatistics(const std::string& path, VerificationStatistics& stats);
bool StoreStatistics(const std::string& path, const VerificationStatistics& stats);

// The fourteen CR LF lines of the report.
std::string FormatReport(const std::string& templatePath, const VerificationLimits& limits,
                         const VerificationStatistics& stats);
bool WriteReport(const std::string& path, const std::string& templatePath, const VerificationLimits& limits,
                 const VerificationStatistics& stats);
