/*
 * Merges four sheet reads into one by taking the median of each byte, finds the side whose
 * identification rows are in range, and checks the QA rows on that side. Identify and Check both
 * start by clearing the one shared error list, so the overlay and the text lines describe the
 * latest call. An error does not record its side, which is why the overlay has to be given the
 * same head as that check.
 */
#include "vetra/readqa/ReadQAEngine.h"

#include <algorithm>
#include <cstdio>

namespace {

// The arguments go through C varargs, so their types must match the format and strings are passed
// as c_str(). Text beyond 2047 characters is cut off.
std::string Format(const char* format, auto... args) {
    char text[2048];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

}  // namespace

ReadQAEngine::ReadQAEngine(std::array<int, 2> cellsOnSide, bool twoSided) : cells(cellsOnSide), twoSided(twoSided) {
    // CheckRow uses the count as its loop bound, so it is kept within the cells a side holds.
    for (int& n : cells) n = std::clamp(n, 0, SheetSide::CellCount);
    errors.reserve(MaxErrors);
}

uint8_t ReadQAEngine::Median(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    std::array<uint8_t, 4> v{a, b, c, d};
    std::sort(v.begin(), v.end());
    return static_cast<uint8_t>((v[1] + v[2]) / 2);
}

void ReadQAEngine::BuildComposite(const std::array<const SheetRecord*, DeckSheets>& sheets, SheetRecord& composite) {
    composite.Clear();
    for (int s = 0; s < 2; ++s) {
        composite.Side(s).tmCount = DeckTMs;
        for (uint32_t t = 0; t < DeckTMs; ++t) {
            const uint8_t* r0 = sheets[0]->Side(s).Row(static_cast<int>(t));
            const uint8_t* r1 = sheets[1]->Side(s).Row(static_cast<int>(t));
            const uint8_t* r2 = sheets[2]->Side(s).Row(static_cast<int>(t));
            const uint8_t* r3 = sheets[3]->Side(s).Row(static_cast<int>(t));
            uint8_t* out = composite.Side(s).Row(static_cast<int>(t));
            for (int b = 0; b < SheetSide::RowBytes; ++b) {
                // Median of four by a fixed network: the smaller of the two maxima and the larger
                // of the two minima are the middle pair.
                const uint8_t lo1 = std::min(r0[b], r1[b]), hi1 = std::max(r0[b], r1[b]);
                const uint8_t lo2 = std::min(r2[b], r3[b]), hi2 = std::max(r2[b], r3[b]);
                // For 2, 9, 3 and 4 the minima are 2 and 3 and the maxima 9 and 4, so the middle
                // pair is 3 and 4 and the result 3. The sum is an int and does not wrap at 255.
                out[b] = static_cast<uint8_t>((std::max(lo1, lo2) + std::min(hi1, hi2)) / 2);
            }
        }
    }
}

// deckTM must be 1 to 27, as the subtraction is unsigned. Deck TM 16 gives 15 on the front and 11
// on the back.
uint32_t ReadQAEngine::TMIndexOnSide(uint32_t deckTM, int side) {
    return side == SheetRecord::Back ? DeckTMs - deckTM : deckTM - 1;
}

void ReadQAEngine::CheckRow(const SheetRecord& composite, int side, const DeckRow& row) {
    const uint32_t tm = TMIndexOnSide(row.deckTM, side);
    const uint8_t* levels = composite.Side(side).Row(static_cast<int>(tm));
    for (int c = 0; c < cells[side]; ++c) {
        const uint8_t level = levels[c];
        if (level >= row.low && level <= row.high) continue;
        // A full list drops further errors, so the reported count stops at MaxErrors while the
        // check still fails.
        if (errors.size() < MaxErrors) errors.push_back({tm, static_cast<uint32_t>(c), level, row.low, row.high});
    }
}

ReadHead ReadQAEngine::Identify(const SheetRecord& composite) {
    errors.clear();
    for (const DeckRow& row : IdentificationRows) CheckRow(composite, SheetRecord::Front, row);
    if (errors.empty()) return ReadHead::Top;
    if (!twoSided) return ReadHead::None;
    // The front's errors must go first, or a matching back would still count as a failure.
    errors.clear();
    for (const DeckRow& row : IdentificationRows) CheckRow(composite, SheetRecord::Back, row);
    return errors.empty() ? ReadHead::Bottom : ReadHead::None;
}

bool ReadQAEngine::Check(const SheetRecord& composite, ReadHead head) {
    errors.clear();
    if (head == ReadHead::None) return false;
    for (const DeckRow& row : QARows) CheckRow(composite, static_cast<int>(head), row);
    return errors.empty();
}

SheetRecord ReadQAEngine::ErrorOverlay(ReadHead head) const {
    SheetRecord overlay;
    overlay.Clear();
    if (head == ReadHead::None) return overlay;
    SheetSide& side = overlay.Side(static_cast<int>(head));
    // The list holds just levels outside their range, so one that is not below it must be above.
    for (const QAError& e : errors) side.rows[e.tm][e.cell] = e.level < e.low ? 1 : 2;
    return overlay;
}

std::vector<std::string> ReadQAEngine::ErrorLines() const {
    std::vector<std::string> lines;
    lines.reserve(errors.size());
    for (const QAError& e : errors)
        lines.push_back(
            Format("%u\t%u\t%X\t%X-%X", e.tm + 1, e.cell + 1, unsigned{e.level}, unsigned{e.low}, unsigned{e.high}));
    return lines;
}

std::string ReadHeadName(ReadHead head) { return head == ReadHead::Bottom ? "bottom" : "top"; }

std::string QAPassedMessage(ReadHead head) { return Format("The %s read head passed.", ReadHeadName(head).c_str()); }

std::string QAFailedQuestion(ReadHead head, size_t errors) {
    const char* plural = errors == 1 ? "" : "s";
    return Format("The %s read head failed with %d error%s.\nDo you want to see the error location%s?",
                  ReadHeadName(head).c_str(), static_cast<int>(errors), plural, plural);
}
