// Any bytes as a read verification ".sts" file: only a file of exactly the six values is taken,
// and a run resumed from whatever values it holds counts on from them, keeps its worst levels
// and writes a report of fourteen whole lines and a file that loads back the same.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "fuzz/winkit/MemoryFile.h"
#include "vetra/verification/VerificationEngine.h"

namespace {

// One sheet of ten TMs: TM 1 carries the Form ID (cell 1 black), the other cells alternate
// between high and low.
ReadVerificationTemplate OneSheetTemplate() {
    ReadVerificationTemplate tpl;
    TemplateSheet sheet;
    sheet.name = "Sheet";
    for (int tm = 0; tm < 10; ++tm) {
        TemplateLine line{};
        for (uint32_t c = 0; c < ReadVerificationTemplate::Cells; ++c) line[c] = c % 2 ? OpLow : OpHigh;
        if (tm == 0) line[0] = OpBlack;
        sheet.sides[0].push_back(line);
    }
    tpl.Sheets().push_back(sheet);
    return tpl;
}

SheetRecord SheetReading(uint8_t wrongLevel) {
    SheetRecord record{};
    SheetSide& front = record.Side(SheetRecord::Front);
    front.tmCount = 10;
    for (int tm = 0; tm < 10; ++tm)
        for (int c = 0; c < 47; ++c) front.rows[tm][c] = c % 2 ? 0 : 15;
    front.rows[4][1] = wrongLevel;  // a low cell
    return record;
}

size_t CountLines(const std::string& text) {
    size_t lines = 0;
    for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MemoryFile file;
    file.Fill(data, size);
    VerificationStatistics loaded;
    const bool ok = LoadStatistics(file.Path(), loaded);
    if (ok != (size == sizeof loaded)) std::abort();
    if (!ok) {
        if (!(loaded == VerificationStatistics{})) std::abort();  // left alone
        return 0;
    }
    if (std::memcmp(&loaded, data, sizeof loaded) != 0) std::abort();

    static const ReadVerificationTemplate tpl = OneSheetTemplate();
    VerificationEngine engine(tpl, 1, VerificationLimits{});
    engine.Statistics() = loaded;
    const SheetRecord clean = SheetReading(0), wrong = SheetReading(9);
    if (engine.Identify(clean) != 0 || engine.Identify(wrong) != 0) std::abort();
    engine.CompareSheet(0, clean);
    engine.CompareSheet(0, wrong);
    const VerificationStatistics& s = engine.Statistics();
    if (s.sheetsScanned != loaded.sheetsScanned + 2u || s.sheetsInError != loaded.sheetsInError + 1u) std::abort();
    if (s.lastTMInError != 5 || s.cellsInError != 1 || engine.Errors().size() != 1) std::abort();
    if (s.worstLowLevel != std::max<uint32_t>(loaded.worstLowLevel, 9) || s.worstHighLevel != loaded.worstHighLevel)
        std::abort();

    const std::string report = FormatReport("Sheet.tpl", engine.Limits(), s);
    if (CountLines(report) != 14 || report.size() < 2 || report.compare(report.size() - 2, 2, "\r\n") != 0)
        std::abort();

    static const std::string stored = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/fuzz_statistics_XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        static std::string made;
        made = pattern;
        std::atexit([] { std::filesystem::remove_all(made); });
        return pattern + "/Sheet.sts";
    }();
    VerificationStatistics back;
    if (!StoreStatistics(stored, s) || !LoadStatistics(stored, back) || !(back == s)) std::abort();
    return 0;
}
