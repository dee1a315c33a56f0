// A sheet source and "Scanning..." window over a list of sheets, for the diagnostics program's
// run tests: reads take the next sheet, the expected TM counts are recorded, Stop can be pressed
// before a chosen sheet and a read can fail. Any other scanner call fails the test.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "vetra/core/SheetBatch.h"
#include "testsupport/SheetSourceDouble.h"
#include "simulator/common/SimulatedScanner.h"

struct DeckBatch : SheetSourceDouble, BatchProgress {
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

// A connection of its own over a sheet source that outlives it, as a procedure that opens one
// connection per scan gets.
class BorrowedSheetSource : public SheetSource {
public:
    explicit BorrowedSheetSource(SheetSource& source) : source(source) {}
    bool WaitUntilReady() override { return source.WaitUntilReady(); }
    bool SetReady(bool ready) override { return source.SetReady(ready); }
    bool ReadSheet(SheetRecord& record, int stacker) override { return source.ReadSheet(record, stacker); }
    bool ReadSheetCheckingTMs(SheetRecord& record, int front, int back, int stacker) override {
        return source.ReadSheetCheckingTMs(record, front, back, stacker);
    }
    bool StackSheet(int stacker) override { return source.StackSheet(stacker); }
    bool FlushTransport(int stacker) override { return source.FlushTransport(stacker); }
    int GetReaderOption() override { return source.GetReaderOption(); }
    bool SetThicknessMode(int mode) override { return source.SetThicknessMode(mode); }
    bool SetThicknessLimits(int low, int high) override { return source.SetThicknessLimits(low, high); }
    bool SetPrintInverted(int mode) override { return source.SetPrintInverted(mode); }
    bool Print(const char* text, int length, int position) override { return source.Print(text, length, position); }
    bool Display(const char* text, int length) override { return source.Display(text, length); }
    bool IsDisplayButtonPressed(int button) override { return source.IsDisplayButtonPressed(button); }
    QWidget* SetMessageOwner(QWidget* owner) override { return source.SetMessageOwner(owner); }
    void RunWindowsThrough(WindowRunner runner, std::function<bool()> stop) override {
        source.RunWindowsThrough(std::move(runner), std::move(stop));
    }

private:
    SheetSource& source;
};
