// A batch's connection and "Scanning..." window over a list of sheets, for the procedures' run
// tests: reads take the next sheet, the expected TM counts are recorded, Stop can be pressed
// before a chosen sheet and a read can fail.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "vetra/core/SheetBatch.h"
#include "simulator/common/SimulatedScanner.h"

struct DeckBatch : BatchScanner, BatchProgress {
    std::deque<SimulatedSheet> sheets;
    bool ready = true;
    int stopBefore = -1;  // Stop is pressed before this read (counted over the whole run, from 0)
    int failAt = -1;      // this read fails
    int reads = 0;
    std::vector<std::pair<int, int>> expected;  // (front, back) of each checked read
    std::vector<int> flushes;
    std::vector<std::string> calls;

    void Load(const std::vector<SimulatedSheet>& deck) { sheets.insert(sheets.end(), deck.begin(), deck.end()); }

    bool WaitUntilReady() override {
        calls.push_back("wait");
        return ready;
    }
    bool SetReady(bool r) override {
        calls.push_back(r ? "ready" : "not ready");
        return true;
    }
    bool ReadSheet(SheetRecord& record, int) override { return Take(record); }
    bool ReadSheetCheckingTMs(SheetRecord& record, int front, int back, int) override {
        expected.emplace_back(front, back);
        return Take(record);
    }
    bool FlushTransport(int stacker) override {
        flushes.push_back(stacker);
        calls.push_back("flush");
        return true;
    }
    void Open(uint32_t total) override { calls.push_back("open " + std::to_string(total)); }
    void Update(uint32_t) override {}
    bool StopPressed() override { return reads == stopBefore; }
    void Complete() override { calls.push_back("complete"); }
    void Close() override { calls.push_back("close"); }

    bool Take(SheetRecord& record) {
        const int n = reads++;
        if (n == failAt || sheets.empty()) return false;
        record = sheets.front().record;
        sheets.pop_front();
        return true;
    }
};
