// A driver double that records every call as text and can be told to fail or to answer.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "drivers/interface/OMRScanner.h"

// Stands in for a scanner driver: most overrides turn the call and its arguments into text and
// pass it to Record, which appends it to calls and then runs failWith if one is set. Answers come
// from fields the test fills beforehand: readerOption, ready, status and the queue of reads. The
// calls list has no lock, so recorded calls must not overlap between threads, while ready and
// isReadyCalls are atomic and can be used from another thread meanwhile.
class RecordingDriver : public OMRScanner {
public:
    std::vector<std::string> calls;
    // Throws from the named operation (once per entry, in order of the calls).
    std::function<void(const std::string& call)> failWith;
    int readerOption = 0;
    // What each ReadSheet does, in turn; when empty the read succeeds with an empty record.
    std::deque<std::function<void(SheetRecord&)>> reads;
    std::atomic<bool> ready{true};
    std::atomic<int> isReadyCalls{0};
    // One array answers all five status queries: GetStatus and GetStatus6 copy 50 bytes, the other
    // three the first 12, and the caller's buffer must hold that many.
    uint8_t status[50] = {};

    void Record(const std::string& call) {
        // The call is stored before failWith runs, so a call that throws still appears in the
        // list, but nothing after the Record line of its override happens. failWith gets the full
        // text, such as SetReady(1), not just the name.
        calls.push_back(call);
        if (failWith) failWith(call);
    }
    std::string Joined() const {
        std::string all;
        for (const auto& c : calls) all += (all.empty() ? "" : " ") + c;
        return all;
    }

    int Close() override {
        // Added directly rather than through Record, so failWith is not run for Close.
        calls.push_back("Close");
        return 1;
    }
    void Display(const char* text, int length) override {
        // Exactly length characters are taken, so text needs no terminating zero; a null text is
        // recorded as Display().
        Record(text ? "Display(" + std::string(text, static_cast<size_t>(length)) + ")" : "Display()");
    }
    bool IsDisplayButtonPressed(int b) override {
        Record("IsDisplayButtonPressed(" + std::to_string(b) + ")");
        return true;
    }
    void FlushTransport(int s) override { Record("FlushTransport(" + std::to_string(s) + ")"); }
    int GetReaderOption() override {
        Record("GetReaderOption");
        return readerOption;
    }
    bool IsReady() override {
        // Calls are counted here but not added to the list, so polling does not change what Joined
        // returns.
        ++isReadyCalls;
        return ready.load();
    }
    void OpenUSB(int port, bool detect) override {
        Record("OpenUSB(" + std::to_string(port) + "," + (detect ? "1" : "0") + ")");
    }
    int Open(int port, const PortSettings& s) override {
        // The four settings are joined without separators: port 0 with 9600, 8, 0 and 1 gives
        // Open(0,9600801).
        Record("Open(" + std::to_string(port) + "," + std::to_string(s.baudRate) + std::to_string(s.dataBits) +
               std::to_string(s.parity) + std::to_string(s.stopBits) + ")");
        return 1;
    }
    void Print(const char* text, int length, int position) override {
        Record("Print(" + std::string(text, static_cast<size_t>(length)) + "," + std::to_string(position) + ")");
    }
    int ReadSheet(SheetRecord* record, int stacker, bool noHeadCheck) override {
        Record("ReadSheet(" + std::to_string(stacker) + "," + (noHeadCheck ? "1" : "0") + ")");
        if (!reads.empty()) {
            // The step is copied and removed before it runs, so one that throws is used up and the
            // next read gets the following step. With no step queued, the record stays as the
            // caller passed it.
            auto step = reads.front();
            reads.pop_front();
            step(*record);
        }
        return 0;
    }
    void GetStatus(uint8_t* s) override {
        Record("GetStatus");
        std::copy(status, status + 50, s);
    }
    void GetStatus6(uint8_t* s) override {
        Record("GetStatus6");
        std::copy(status, status + 50, s);
    }
    int GetStatus15(uint8_t* s) override {
        Record("GetStatus15");
        std::copy(status, status + 12, s);
        return 0;
    }
    int GetStatus10(uint8_t* s) override {
        Record("GetStatus10");
        std::copy(status, status + 12, s);
        return 0;
    }
    int GetStatus21(uint8_t* s) override {
        Record("GetStatus21");
        std::copy(status, status + 12, s);
        return 0;
    }
    void SuppressHeadBreak(bool b) override { Record(std::string("SuppressHeadBreak(") + (b ? "1" : "0") + ")"); }
    void SetManualFeed(int m) override { Record("SetManualFeed(" + std::to_string(m) + ")"); }
    int SetOpticalCharacterReaderMode(int font, bool spaces, bool inverted) override {
        Record("SetOpticalCharacterReaderMode(" + std::to_string(font) + "," + (spaces ? "1" : "0") + "," +
               (inverted ? "1" : "0") + ")");
        return 0;
    }
    void SetPrePick(bool b) override { Record(std::string("SetPrePick(") + (b ? "1" : "0") + ")"); }
    void SetPrintInverted(int i) override { Record("SetPrintInverted(" + std::to_string(i) + ")"); }
    void SetWaitCallback(WaitCallback cb) override {
        Record("SetWaitCallback");
        // The callback is only stored; nothing in this class calls it, so a test has to invoke
        // waitCallback itself.
        waitCallback = std::move(cb);
    }
    void SetFormType(int f) override { Record("SetFormType(" + std::to_string(f) + ")"); }
    void SetReadMode(int m) override { Record("SetReadMode(" + std::to_string(m) + ")"); }
    void SetReady(bool r) override { Record(std::string("SetReady(") + (r ? "1" : "0") + ")"); }
    void SetScanMode(int m) override { Record("SetScanMode(" + std::to_string(m) + ")"); }
    void SetThicknessMode(int h) override { Record("SetThicknessMode(" + std::to_string(h) + ")"); }
    int SetThicknessLimits(int lo, int hi) override {
        Record("SetThicknessLimits(" + std::to_string(lo) + "," + std::to_string(hi) + ")");
        return 0;
    }
    void StackSheet(int s) override { Record("StackSheet(" + std::to_string(s) + ")"); }

    WaitCallback waitCallback;
};
