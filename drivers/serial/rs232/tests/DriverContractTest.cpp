// What every RS-232 driver owes the programs through OMRScanner beyond the contract of every
// module (drivers/contract): the reset on open, the line settings, the whole sheet record with
// its option text, a reset scanner that waits to be made ready.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "testsupport/RS232DriverBench.h"

namespace {

// Holds each RS-232 model to the same promises: which calls need an open port, which arguments are
// refused, what opening sends, how a sheet fills a record, where the version text comes from and
// that a destroyed driver frees its port. The fixture carries no state; each test builds a
// DriverBench for the model in GetParam(). Checks on sent bytes compare what the simulator
// received, either from the start or from a mark.
class DriverContract : public testing::TestWithParam<Model> {};

}  // namespace

// The bench starts closed, so the first half sees a driver that was never opened; the second half
// opens it and goes through double open, double close and refused settings.
TEST_P(DriverContract, LifecycleAndOpenChecks) {
    DriverBench bench(GetParam(), false);
    OMRScanner* d = bench.driver;
    EXPECT_EQ(d->Close(), 0) << "never opened";
    EXPECT_EQ(d->GetModel(), GetParam()) << "no open needed";

    uint8_t buffer[64];
    uint32_t count = 0;
    SheetRecord record;
    struct Op {
        const char* name;
        std::function<void()> call;
    };
    // Several calls also carry a bad argument, such as scan mode 99 or stacker 9. NotOpen must
    // still win, which fixes the order of the two checks in the drivers.
    const Op needOpen[] = {
        {"Display", [&] { d->Display("x", 1); }},
        {"IsDisplayButtonPressed", [&] { d->IsDisplayButtonPressed(5); }},  // open check before the argument
        {"DownloadApplication", [&] { d->DownloadApplication(buffer, 1, buffer, 8, &count, nullptr); }},
        {"DownloadRuntimeParameters", [&] { d->DownloadRuntimeParameters(buffer, 1, buffer, 8, &count, true); }},
        {"FlushTransport", [&] { d->FlushTransport(-1); }},
        {"IsManualFeed", [&] { d->IsManualFeed(); }},
        {"GetReaderOption", [&] { d->GetReaderOption(); }},
        {"IsPrintInverted", [&] { d->IsPrintInverted(); }},
        {"IsReady", [&] { d->IsReady(); }},
        {"GetScanMode", [&] { d->GetScanMode(); }},
        {"IsHostThicknessMode", [&] { d->IsHostThicknessMode(); }},
        {"Print", [&] { d->Print("x", 1, 0); }},
        {"ReadSheetRaw", [&] { d->ReadSheetRaw(buffer, sizeof buffer, &count, 10, 9); }},
        {"ReadSheet", [&] { d->ReadSheet(&record, 9, false); }},
        {"GetStatusPage3", [&] { d->GetStatusPage3(buffer); }},
        {"GetStatusPage3 without a buffer", [&] { d->GetStatusPage3(nullptr); }},  // the port's NotOpen first
        {"SetPrintInverted", [&] { d->SetPrintInverted(7); }},
        {"SetReady", [&] { d->SetReady(true); }},
        {"SetScanMode", [&] { d->SetScanMode(99); }},
        {"SetThicknessMode", [&] { d->SetThicknessMode(1); }},
        {"StackSheet", [&] { d->StackSheet(1); }},
        {"SendOptionData", [&] { d->SendOptionData(buffer, 1); }},
    };
    for (const Op& op : needOpen) {
        SCOPED_TRACE(op.name);
        // A plain try is used because the message is compared as well; an exception of another
        // type leaves the test body and fails the test.
        try {
            op.call();
            ADD_FAILURE() << "no error";
        } catch (const OMRScanner::NotOpen& e) {
            EXPECT_STREQ(e.message, "Unexpected Port Not Open Error");
        }
    }
    // Setting the callback needs no port, so it is the exception to the list above.
    EXPECT_NO_THROW(d->SetWaitCallback(nullptr));

    bench.Open();
    EXPECT_THROW(d->Open(0, PortSettings{}), OMRScanner::AlreadyOpen);
    // The result tells whether there was something to close: nonzero for an open port, 0 on the
    // second call.
    EXPECT_NE(d->Close(), 0);
    EXPECT_EQ(d->Close(), 0);
    // Reopenable, and bad port settings are refused by the port.
    bench.Open();
    // Without this close, the calls below could fail with AlreadyOpen instead of reaching the
    // check of the settings.
    d->Close();
    EXPECT_THROW(d->Open(20, PortSettings{}), OMRScanner::InvalidArgument);
    PortSettings bad;
    bad.baudRate = 10;
    EXPECT_THROW(d->Open(0, bad), OMRScanner::InvalidArgument);
    // A refused Open must leave the driver closed, hence 0.
    EXPECT_EQ(d->Close(), 0);
}

TEST_P(DriverContract, OpenResetsTheScanner) {
    DriverBench bench(GetParam());
    // Reset, its trailer, then the full status.
    EXPECT_EQ(bench.sim->Received(), Bytes({0x14, 0x04, 0x0D, 0x0A}) + Bytes("s0"));
}

TEST_P(DriverContract, ReadsASheetIntoTheRecord) {
    DriverBench bench(GetParam());
    const SimulatedSheet sheet = MakeDemoSheet(9, 100, 60, true);
    bench.sim->Deck().Add(sheet);
    bench.driver->SetReady(true);
    auto record = std::make_unique<SheetRecord>();
    // Fills the record with nonzero bytes, so a field that ReadSheet leaves untouched spoils the
    // comparison.
    std::memset(record.get(), 0xFF, sizeof *record);
    bench.driver->ReadSheet(record.get(), 1, false);
    EXPECT_EQ(*record, sheet.record);
    EXPECT_EQ(record->OptionFields(), (std::vector<std::string>{"1 00010009", "DEMO"}));
    // 49 is 0x31: the low nibbles 3 and 1 of full status bytes 24 and 25, joined as 3 * 16 + 1.
    EXPECT_EQ(record->thickness, 49u);
}

TEST_P(DriverContract, DestroyingADriverClosesItsPort) {
    DriverBench bench(GetParam());
    // The factory destroys the open driver before it hands out the next; the port is free again.
    bench.driver = bench.factory.Create(GetParam());
    // Opens the same port on the same line that the destroyed driver still had open.
    EXPECT_NO_THROW(bench.Open());
    EXPECT_FALSE(bench.driver->IsReady()) << "a reset scanner waits to be made ready";
}

// A model missing from this list is not tested at all, while one that is listed but missing from
// allModels makes FactsOf throw. Both lists have to grow together.
INSTANTIATE_TEST_SUITE_P(AllRS232Models, DriverContract,
                         testing::Values(ModelCorvan2, ModelCorvan3, ModelCorvan4, ModelPellamScore, ModelCorvan6,
                                         ModelCorvan8, ModelCorvanLucen2, ModelCorvanLucen4),
                         ModelTestName);
