/*
 * Turns a read verification template into simulated sheets by drawing a random level for each cell
 * from a range that fits the cell's code. BuildDemoDeck does the work; the other two functions
 * load a template file first and return an empty result if loading throws. One generator, seeded
 * from the options, runs through the whole deck, so adding or skipping a draw changes the levels
 * after it.
 */
#include "vetra/demo/VerificationDemoDeck.h"

#include <algorithm>
#include <random>

#include "simulator/common/DemoDeckBuilder.h"

namespace {

struct Range {
    int low, high;  // inclusive; empty when low > high
    bool Empty() const { return low > high; }
};

// The range must not be empty: {1, 0} would make the divisor 0.
uint8_t Pick(std::mt19937& rng, Range r) {
    return static_cast<uint8_t>(r.low + static_cast<int>(rng() % static_cast<uint32_t>(r.high - r.low + 1)));
}

}  // namespace

DemoDeck BuildDemoDeck(const ReadVerificationTemplate& tpl, const DemoDeckOptions& options) {
    DemoDeck deck;
    // Without this return, the modulo that picks the template sheet would divide by zero.
    if (tpl.SheetCount() == 0) return deck;
    const uint32_t count = options.sheetCount ? options.sheetCount : tpl.SheetCount();
    const int lo = static_cast<int>(std::min<uint32_t>(options.limits.highestLow, 15));
    const int hi = static_cast<int>(std::min<uint32_t>(options.limits.lowestHigh, 15));
    // Good levels satisfy both identification (B >= 8, W <= 7) and verification.
    const Range goodLow{0, lo}, goodWhite{0, std::min(lo, 7)};
    const Range goodHigh{hi, 15}, goodBlack{std::max(hi, 8), 15};
    const Range anyLevel{0, std::min(lo, 2)};
    // Bad levels fail verification only; Form ID cells still identify the sheet.
    const Range badLow{lo + 1, 15}, badWhite{lo + 1, 7};
    // With a low limit of 5 a white cell is good at 0 to 5 and bad at 6 or 7. With a limit of 7 or
    // more badWhite is empty, as badBlack is with a high limit of 8 or less, and such cells are
    // never planted wrong.
    const Range badHigh{0, hi - 1}, badBlack{8, hi - 1};
    std::mt19937 rng(options.seed);
    // Scales the rate to the generator's 32-bit output: 0.5 gives 2147483647, and 1.0 lets every
    // draw pass.
    const uint32_t threshold = static_cast<uint32_t>(std::clamp(options.cellErrorRate, 0.0, 1.0) * 4294967295.0);

    deck.sheets.reserve(count);
    for (uint32_t n = 0; n < count; ++n) {
        const uint32_t index = n % tpl.SheetCount();
        const TemplateSheet& t = tpl.Sheet(index);
        DemoSheetShape shape;
        for (int s = 0; s < 2; ++s) {
            shape.tms[s] = s < options.sideCount ? static_cast<int>(t.TMCount(s)) : 0;
            shape.cells[s] = static_cast<int>(ReadVerificationTemplate::Cells);
        }
        shape.optionText = std::string(1, '\0');
        shape.thickness = options.thickness;
        uint32_t planted = 0;
        deck.sheets.push_back(BuildDemoSheet(shape, [&](int s, int tm, int c) {
            const uint8_t code = t.Code(s, static_cast<uint32_t>(tm), static_cast<uint32_t>(c));
            Range good = anyLevel, bad{1, 0};
            switch (code) {
            case OpLow:
                good = goodLow;
                bad = badLow;
                break;
            case OpWhite:
                good = goodWhite;
                bad = badWhite;
                break;
            case OpHigh:
                good = goodHigh;
                bad = badHigh;
                break;
            case OpBlack:
                good = goodBlack;
                bad = badBlack;
                break;
            default: break;
            }
            // The zero test matters because a draw of 0 would pass a threshold of 0. Unchecked
            // cells and a zero rate use up no draw here.
            const bool wrong = code != OpAny && threshold != 0 && rng() <= threshold && !bad.Empty();
            if (wrong) ++planted;
            return Pick(rng, wrong ? bad : (good.Empty() ? anyLevel : good));
        }));
        deck.templateSheet.push_back(index);
        deck.plantedErrors.push_back(planted);
    }
    return deck;
}

DemoDeck BuildDemoDeckFromFile(const std::string& templatePath, const DemoDeckOptions& options) {
    ReadVerificationTemplate tpl;
    try {
        tpl.Load(templatePath);
    } catch (...) {
        return {};
    }
    return BuildDemoDeck(tpl, options);
}

std::vector<SimulatedSheet> DefaultTemplateDemoDeck(const std::string& rootDirectory, bool manufacturingMode,
                                                    int sideCount, uint32_t count, uint32_t thickness, uint32_t seed) {
    ReadVerificationTemplate tpl;
    try {
        // The root is joined as it stands, so it must end with a separator.
        tpl.Load(rootDirectory + "Vetra Templates/" + (manufacturingMode ? "Mfg.tpl" : "Desktst.tpl"));
    } catch (...) {
        return {};
    }
    // Spread the errors so that about a fifth of the sheets carry one.
    uint64_t checked = 0;
    for (uint32_t i = 0; i < tpl.SheetCount(); ++i)
        for (int s = 0; s < sideCount && s < 2; ++s)
            for (uint32_t t = 0; t < tpl.TMCount(i, s); ++t)
                for (uint32_t c = 0; c < ReadVerificationTemplate::Cells; ++c) checked += tpl.Code(i, s, t, c) != OpAny;
    DemoDeckOptions options;
    options.sideCount = sideCount;
    options.sheetCount = count;
    options.seed = seed;
    options.thickness = thickness;
    const double cellsPerSheet = tpl.SheetCount() ? static_cast<double>(checked) / tpl.SheetCount() : 0;
    // With 200 checked cells per sheet the rate is 0.001, an average of 0.2 errors per sheet. Some
    // sheets get two, so slightly fewer than a fifth have one.
    options.cellErrorRate = cellsPerSheet > 0 ? 0.2 / cellsPerSheet : 0;
    return BuildDemoDeck(tpl, options).sheets;
}
