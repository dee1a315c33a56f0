// Decoding a sheet reply: run-length line decoding and the sheet decoder.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "drivers/serial/rs232/ReplyReader.h"
#include "drivers/serial/rs232/SheetDecoder.h"

namespace {

// Builds one synthetic two-sided reply in memory and times decoding it in two ways. One benchmark
// hands the plain text straight to the sheet decoder; the other codes it as a line and runs
// DecodeReply first, so the gap between their times is roughly the cost of line decoding. Inputs
// are built outside the timed loops.
std::vector<uint8_t> TwoSidedReplyText(int tms) {
    const char digits[] = "0123456789ABCDEF";
    std::vector<uint8_t> text;
    for (int s = 0; s < 2; ++s) {
        text.push_back(s == 0 ? 'a' : 'b');
        // Index 47 of a row is fixed at F; the other cells step by 5 modulo 16, so row 0 of side 0
        // starts 0, 5, A, F, 4.
        for (int t = 0; t < tms; ++t)
            for (int c = 0; c < 48; ++c) text.push_back(digits[c == 47 ? 15 : (t * 3 + c * 5 + s) % 16]);
    }
    const char option[] = "c1 00012345dDEMOd";
    text.insert(text.end(), option, option + sizeof option - 1);
    return text;
}

// The line as a scanner sends it: long runs coded, CR LF at the end.
std::vector<uint8_t> Line(const std::vector<uint8_t>& text) {
    std::vector<uint8_t> line;
    size_t i = 0;
    while (i < text.size()) {
        size_t run = 1;
        while (i + run < text.size() && text[i + run] == text[i] && run < 63) ++run;
        // A code takes three bytes, so it pays only from a run of four: five A's become 0x15 0x45
        // A. The cap of 63 keeps the count in the low six bits; 100 equal bytes split into 63 and
        // 37.
        if (run >= 4)
            line.insert(line.end(), {0x15, static_cast<uint8_t>(0x40 | run), text[i]});
        else
            line.insert(line.end(), run, text[i]);
        i += run;
    }
    line.push_back(0x0D);
    line.push_back(0x0A);
    return line;
}

void BM_DecodeTwoSided256TMReply(benchmark::State& state) {
    const auto text = TwoSidedReplyText(256);
    auto record = std::make_unique<SheetRecord>();
    for (auto _ : state) {
        record->Clear();
        rs232::DecodeSheetReply(text.data(), text.size(), nullptr, *record);
        benchmark::DoNotOptimize(record->sides[1].rows[255][46]);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeTwoSided256TMReply)->Unit(benchmark::kMicrosecond);

void BM_ReadLineAndDecodeTwoSided256TMReply(benchmark::State& state) {
    const auto line = Line(TwoSidedReplyText(256));
    std::vector<uint8_t> reply(rs232::SheetReplyCapacity);
    auto record = std::make_unique<SheetRecord>();
    for (auto _ : state) {
        MemoryByteSource source(line.data(), line.size());
        const size_t n = rs232::DecodeReply(source, reply.data(), reply.size(), 5000);
        record->Clear();
        // Only the first n bytes belong to this reply; the buffer is larger.
        rs232::DecodeSheetReply(reply.data(), n, nullptr, *record);
        benchmark::DoNotOptimize(record->sides[1].rows[255][46]);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_ReadLineAndDecodeTwoSided256TMReply)->Unit(benchmark::kMicrosecond);

}  // namespace
