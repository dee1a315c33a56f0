// What every RS-232 driver owes the programs through OMRScanner, whatever the model.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "drivers/serial/rs232/tests/DriverBench.h"
#include "drivers/module/ModuleVersion.h"

namespace {

class DriverContract : public testing::TestWithParam<Model> {};

}  // namespace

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
        try {
            op.call();
            ADD_FAILURE() << "no error";
        } catch (const OMRScanner::NotOpen& e) {
            EXPECT_STREQ(e.message, "Unexpected Port Not Open Error");
        }
    }
    EXPECT_NO_THROW(d->SetWaitCallback(nullptr));

    bench.Open();
    EXPECT_THROW(d->Open(0, PortSettings{}), OMRScanner::AlreadyOpen);
    EXPECT_NE(d->Close(), 0);
    EXPECT_EQ(d->Close(), 0);
    // Reopenable, and bad port settings are refused by the port.
    bench.Open();
    d->Close();
    EXPECT_THROW(d->Open(20, PortSettings{}), OMRScanner::InvalidArgument);
    PortSettings bad;
    bad.baudRate = 10;
    EXPECT_THROW(d->Open(0, bad), OMRScanner::InvalidArgument);
    EXPECT_EQ(d->Close(), 0);
}

TEST_P(DriverContract, OpenResetsTheScanner) {
    DriverBench bench(GetParam());
    // Reset, its trailer, then the full status.
    EXPECT_EQ(bench.sim->Received(), Bytes({0x14, 0x04, 0x0D, 0x0A}) + Bytes("s0"));
}

TEST_P(DriverContract, ArgumentsOutsideTheirRange) {
    DriverBench bench(GetParam());
    OMRScanner* d = bench.driver;
    struct Op {
        const char* name;
        std::function<void()> call;
    };
    const Op ops[] = {
        {"StackSheet(3)", [&] { d->StackSheet(3); }},
        {"StackSheet(-1)", [&] { d->StackSheet(-1); }},
        {"FlushTransport(0)", [&] { d->FlushTransport(0); }},
        {"FlushTransport(3)", [&] { d->FlushTransport(3); }},
        {"SetScanMode(10)", [&] { d->SetScanMode(10); }},
        {"SetThicknessMode(2)", [&] { d->SetThicknessMode(2); }},
        {"SetPrintInverted(2)", [&] { d->SetPrintInverted(2); }},
        {"IsDisplayButtonPressed(2)", [&] { d->IsDisplayButtonPressed(2); }},
        {"ReadSheet stacker 3", [&] { d->ReadSheet(nullptr, 3, false); }},
    };
    const size_t mark = bench.Mark();
    for (const Op& op : ops) {
        SCOPED_TRACE(op.name);
        try {
            op.call();
            ADD_FAILURE() << "no error";
        } catch (const OMRScanner::InvalidArgument& e) {
            EXPECT_STREQ(e.message, "Unexpected Invalid Argument Error");
        }
    }
    EXPECT_TRUE(bench.SentSince(mark).empty()) << "a refused argument sends nothing";
}

TEST_P(DriverContract, USBOnlyOperationsAreNotImplemented) {
    DriverBench bench(GetParam());
    OMRScanner* d = bench.driver;
    uint8_t buffer[16];
    const std::function<void()> ops[] = {
        [&] { d->GetController(0); },
        [&] { d->IsPrePick(); },
        [&] { d->OpenUSB(0, false); },
        [&] { d->GetStatus21(buffer); },
        [&] { d->GetReadHeadStatus15(buffer); },
        [&] { d->GetBedStatus10(buffer); },
        [&] { d->SuppressHeadBreak(true); },
        [&] { d->SetPrePick(true); },
        [&] { d->SetThicknessLimits(1, 2); },
    };
    for (const auto& op : ops) EXPECT_THROW(op(), OMRScanner::FunctionNotImplemented);
}

TEST_P(DriverContract, ReadsASheetIntoTheRecord) {
    DriverBench bench(GetParam());
    const SimulatedSheet sheet = MakeDemoSheet(9, 100, 60, true);
    bench.sim->Deck().Add(sheet);
    bench.driver->SetReady(true);
    auto record = std::make_unique<SheetRecord>();
    std::memset(record.get(), 0xFF, sizeof *record);
    bench.driver->ReadSheet(record.get(), 1, false);
    EXPECT_EQ(*record, sheet.record);
    EXPECT_EQ(record->OptionFields(), (std::vector<std::string>{"1 00010009", "DEMO"}));
    EXPECT_EQ(record->thickness, 49u);
}

TEST_P(DriverContract, DriverVersionComesFromTheModuleFile) {
    DriverBench bench(GetParam(), false);
    char version[64];
    std::memset(version, 'x', sizeof version);
    bench.driver->GetDriverVersion(version, sizeof version);  // no open needed
    EXPECT_STREQ(version, CORVAN_EXPECTED_VERSION);

    // The same text, read from the file without loading it.
    const std::string file = std::string(CORVAN_MODULE_DIR_FOR_TESTS) + "/lib" + FactsOf(GetParam()).name + ".so";
    std::string fromFile;
    ASSERT_TRUE(corvan::ReadModuleVersion(file.c_str(), fromFile));
    EXPECT_EQ(fromFile, version);

    // A short buffer gets a cut, terminated text.
    char small[3];
    std::memset(small, 'x', sizeof small);
    bench.driver->GetDriverVersion(small, sizeof small);
    EXPECT_EQ(std::string(small), std::string(CORVAN_EXPECTED_VERSION).substr(0, 2));
}

TEST_P(DriverContract, DestroyingADriverClosesItsPort) {
    DriverBench bench(GetParam());
    // The factory destroys the open driver before it hands out the next; the port is free again.
    bench.driver = bench.factory.Create(GetParam());
    EXPECT_NO_THROW(bench.Open());
    EXPECT_FALSE(bench.driver->IsReady()) << "a reset scanner waits to be made ready";
}

INSTANTIATE_TEST_SUITE_P(AllRS232Models, DriverContract,
                         testing::Values(ModelCorvan2, ModelCorvan3, ModelCorvan4, ModelPellamScore, ModelCorvan6,
                                         ModelCorvan8, ModelCorvanLucen2, ModelCorvanLucen4),
                         ModelTestName);
