// The base of the diagnostics program's sheet source fakes: a test overrides the calls its run
// makes, and any other call fails the test, so a run that starts using the scanner in a new way
// is seen.
#pragma once

#include <gtest/gtest.h>

#include "vetra/core/SheetSource.h"

class SheetSourceDouble : public SheetSource {
public:
    bool WaitUntilReady() override { return Unexpected("WaitUntilReady"); }
    bool SetReady(bool) override { return Unexpected("SetReady"); }
    bool ReadSheet(SheetRecord&, int) override { return Unexpected("ReadSheet"); }
    bool ReadSheetCheckingTMs(SheetRecord&, int, int, int) override { return Unexpected("ReadSheetCheckingTMs"); }
    bool StackSheet(int) override { return Unexpected("StackSheet"); }
    bool FlushTransport(int) override { return Unexpected("FlushTransport"); }
    int GetReaderOption() override { return Unexpected("GetReaderOption"); }
    bool SetThicknessMode(int) override { return Unexpected("SetThicknessMode"); }
    bool SetThicknessLimits(int, int) override { return Unexpected("SetThicknessLimits"); }
    bool SetPrintInverted(int) override { return Unexpected("SetPrintInverted"); }
    bool Print(const char*, int, int) override { return Unexpected("Print"); }
    bool Display(const char*, int) override { return Unexpected("Display"); }
    bool IsDisplayButtonPressed(int) override { return Unexpected("IsDisplayButtonPressed"); }

private:
    static bool Unexpected(const char* call) {
        ADD_FAILURE() << "the run called " << call << ", which this test's scanner does not expect";
        return false;
    }
};
