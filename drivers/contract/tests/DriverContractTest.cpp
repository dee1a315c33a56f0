// What every driver module owes the programs through OMRScanner, whatever the model and its
// link: the eight RS-232 modules and the two USB modules, each from the factory on a simulated
// scanner of its model.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "drivers/contract/tests/ContractBench.h"
#include "drivers/module/ModuleVersion.h"

// The lambdas copy the driver pointer as it is now, so a list must be asked for again after
// Recreate. They reach buffer and count through this, so the bench must outlive the list.
std::vector<ContractOp> RS232ContractBench::NeedOpen() {
    OMRScanner* d = driver;
    // Static because the lambdas run after this function has returned; a local record would be
    // gone by then.
    static SheetRecord record;
    return {
        {"Display", [d] { d->Display("x", 1); }},
        {"IsDisplayButtonPressed", [d] { d->IsDisplayButtonPressed(5); }},
        {"DownloadApplication", [this, d] { d->DownloadApplication(buffer, 1, buffer, 8, &count, nullptr); }},
        {"DownloadRuntimeParameters", [this, d] { d->DownloadRuntimeParameters(buffer, 1, buffer, 8, &count, true); }},
        {"FlushTransport", [d] { d->FlushTransport(-1); }},
        {"IsManualFeed", [d] { d->IsManualFeed(); }},
        {"GetReaderOption", [d] { d->GetReaderOption(); }},
        {"IsPrintInverted", [d] { d->IsPrintInverted(); }},
        {"IsReady", [d] { d->IsReady(); }},
        {"GetScanMode", [d] { d->GetScanMode(); }},
        {"IsHostThicknessMode", [d] { d->IsHostThicknessMode(); }},
        {"Print", [d] { d->Print("x", 1, 0); }},
        {"ReadSheetRaw", [this, d] { d->ReadSheetRaw(buffer, sizeof buffer, &count, 10, 9); }},
        {"ReadSheet", [d] { d->ReadSheet(&record, 9, false); }},
        {"GetStatusPage3", [this, d] { d->GetStatusPage3(buffer); }},
        {"GetStatusPage3 without a buffer", [d] { d->GetStatusPage3(nullptr); }},
        {"SetPrintInverted", [d] { d->SetPrintInverted(7); }},
        {"SetReady", [d] { d->SetReady(true); }},
        {"SetScanMode", [d] { d->SetScanMode(99); }},
        {"SetThicknessMode", [d] { d->SetThicknessMode(1); }},
        {"StackSheet", [d] { d->StackSheet(1); }},
        {"SendOptionData", [this, d] { d->SendOptionData(buffer, 1); }},
    };
}

// Mostly the values just past the end of a range: stackers -1 and 3 are refused on this link,
// whereas the USB list starts its upper refusals at 4.
std::vector<ContractOp> RS232ContractBench::OutOfRange() {
    OMRScanner* d = driver;
    return {
        {"StackSheet(3)", [d] { d->StackSheet(3); }},
        {"StackSheet(-1)", [d] { d->StackSheet(-1); }},
        {"FlushTransport(0)", [d] { d->FlushTransport(0); }},
        {"FlushTransport(3)", [d] { d->FlushTransport(3); }},
        {"SetScanMode(10)", [d] { d->SetScanMode(10); }},
        {"SetThicknessMode(2)", [d] { d->SetThicknessMode(2); }},
        {"SetPrintInverted(2)", [d] { d->SetPrintInverted(2); }},
        {"IsDisplayButtonPressed(2)", [d] { d->IsDisplayButtonPressed(2); }},
        {"ReadSheet stacker 3", [d] { d->ReadSheet(nullptr, 3, false); }},
    };
}

// The arguments are ordinary ones, such as controller 0 or limits 1 and 2, so that the error can
// be put down to the operation and not to its argument.
std::vector<ContractOp> RS232ContractBench::NotOffered() {
    OMRScanner* d = driver;
    return {
        {"GetController", [d] { d->GetController(0); }},
        {"IsPrePick", [d] { d->IsPrePick(); }},
        {"OpenUSB", [d] { d->OpenUSB(0, false); }},
        {"GetStatus21", [this, d] { d->GetStatus21(buffer); }},
        {"GetReadHeadStatus15", [this, d] { d->GetReadHeadStatus15(buffer); }},
        {"GetBedStatus10", [this, d] { d->GetBedStatus10(buffer); }},
        {"SuppressHeadBreak", [d] { d->SuppressHeadBreak(true); }},
        {"SetPrePick", [d] { d->SetPrePick(true); }},
        {"SetThicknessLimits", [d] { d->SetThicknessLimits(1, 2); }},
    };
}

// Some calls come back in OutOfRange with the same arguments: SetReadMode(99) and
// SetThicknessLimits(9, 2) must give NotOpen on a closed driver and InvalidArgument on an open
// one. That pins the order of the two checks.
std::vector<ContractOp> USBContractBench::NeedOpen() {
    OMRScanner* d = driver;
    static SheetRecord record;
    return {
        {"FlushTransport", [d] { d->FlushTransport(-1); }},
        {"IsManualFeed", [d] { d->IsManualFeed(); }},
        {"GetReaderOption", [d] { d->GetReaderOption(); }},
        {"IsReady", [d] { d->IsReady(); }},
        {"IsHostThicknessMode", [d] { d->IsHostThicknessMode(); }},
        {"Print", [d] { d->Print("x", 1, 0); }},
        {"ReadSheet", [d] { d->ReadSheet(&record, 9, false); }},
        {"SetPrintInverted", [d] { d->SetPrintInverted(7); }},
        {"SetReady", [d] { d->SetReady(true); }},
        {"StackSheet", [d] { d->StackSheet(1); }},
        {"SetThicknessLimits", [d] { d->SetThicknessLimits(9, 2); }},
        {"SetPrePick", [d] { d->SetPrePick(true); }},
        {"SetReadMode", [d] { d->SetReadMode(99); }},
        {"SuppressHeadBreak", [d] { d->SuppressHeadBreak(true); }},
    };
}

// Controllers are numbered from 0 and there are four lines, so GetController(4) is the first
// number past the end.
std::vector<ContractOp> USBContractBench::OutOfRange() {
    OMRScanner* d = driver;
    return {
        {"StackSheet(4)", [d] { d->StackSheet(4); }},
        {"StackSheet(-1)", [d] { d->StackSheet(-1); }},
        {"FlushTransport(0)", [d] { d->FlushTransport(0); }},
        {"FlushTransport(4)", [d] { d->FlushTransport(4); }},
        {"SetPrintInverted(2)", [d] { d->SetPrintInverted(2); }},
        {"SetReadMode(99)", [d] { d->SetReadMode(99); }},
        {"SetThicknessLimits(9, 2)", [d] { d->SetThicknessLimits(9, 2); }},
        {"SetThicknessLimits(-1, 2)", [d] { d->SetThicknessLimits(-1, 2); }},
        {"Print without a text", [d] { d->Print(nullptr, 3, 0); }},
        {"ReadSheet stacker 4", [d] { d->ReadSheet(nullptr, 4, false); }},
        {"GetController(4)", [d] { d->GetController(4); }},
    };
}

// Open is refused here as OpenUSB is on the RS-232 side: each family has just one way to open, and
// ContractBench::Open hides which.
std::vector<ContractOp> USBContractBench::NotOffered() {
    OMRScanner* d = driver;
    return {
        {"Open", [d] { d->Open(0, PortSettings{}); }},
        {"Display", [d] { d->Display("x", 1); }},
        {"IsDisplayButtonPressed", [d] { d->IsDisplayButtonPressed(1); }},
        {"GetScanMode", [d] { d->GetScanMode(); }},
        {"SetScanMode", [d] { d->SetScanMode(4); }},
        {"SetThicknessMode", [d] { d->SetThicknessMode(1); }},
        {"ReadSheetRaw", [this, d] { d->ReadSheetRaw(buffer, sizeof buffer, &count, 10, 1); }},
        {"GetStatusPage3", [this, d] { d->GetStatusPage3(buffer); }},
        {"SendOptionData", [this, d] { d->SendOptionData(buffer, 1); }},
    };
}

namespace {

// Each test of each model gets a bench of its own, so no open port, jam or leftover sheet passes
// from one test to another.
class DriverContract : public testing::TestWithParam<Model> {
protected:
    // The bench comes with a driver that is created but not yet opened; a test that needs it open
    // calls Open itself.
    void SetUp() override { bench = MakeContractBench(GetParam()); }
    void TearDown() override { bench.reset(); }
    std::unique_ptr<ContractBench> bench;
};

// GoogleTest appends this to the test name, so the stems must be unique among the models and hold
// only letters, digits and underscores.
std::string ModuleName(const testing::TestParamInfo<Model>& info) { return ModelEntryOf(info.param).moduleStem; }

// Follows one driver through closed, open, closed, open and closed again. Close tells the states
// apart: it returns 0 when there was nothing to close and something else when it closed an open
// driver.
TEST_P(DriverContract, LifecycleAndOpenChecks) {
    OMRScanner* d = bench->Driver();
    EXPECT_EQ(d->Close(), 0) << "never opened";
    EXPECT_EQ(d->GetModel(), GetParam()) << "no open needed";
    for (const ContractOp& op : bench->NeedOpen()) {
        SCOPED_TRACE(op.name);
        // Caught by hand, not by EXPECT_THROW, because the message is checked as well. An
        // exception of another type leaves the test and fails it, for instance InvalidArgument
        // from a driver that looks at the argument before the open state.
        try {
            op.call();
            ADD_FAILURE() << "no error";
        } catch (const OMRScanner::NotOpen& e) {
            EXPECT_STREQ(e.message, "Unexpected Port Not Open Error");
        }
    }

    bench->Open();
    // The refused second open must not disturb the first: the Close that follows still finds an
    // open driver and returns nonzero.
    EXPECT_THROW(bench->Open(), OMRScanner::AlreadyOpen);
    EXPECT_NE(d->Close(), 0);
    EXPECT_EQ(d->Close(), 0);
    // Reopenable, and a first port outside the port table is refused.
    bench->Open();
    d->Close();
    // A refused open must leave nothing half open, which is why the Close after it has to return
    // 0.
    EXPECT_THROW(bench->OpenAt(SerialPort::PortCount), OMRScanner::InvalidArgument);
    EXPECT_EQ(d->Close(), 0);
}

TEST_P(DriverContract, ArgumentsOutsideTheirRangeSendNothing) {
    bench->Open();
    // Taken after the open, so that whatever opening sends is not counted. On RS-232 each call of
    // Taken makes a status round trip and subtracts it again: raw counts of 10 and then 12 would
    // both come out as 8.
    const size_t before = bench->Taken();
    for (const ContractOp& op : bench->OutOfRange()) {
        SCOPED_TRACE(op.name);
        try {
            op.call();
            ADD_FAILURE() << "no error";
        } catch (const OMRScanner::InvalidArgument& e) {
            EXPECT_STREQ(e.message, "Unexpected Invalid Argument Error");
        }
    }
    // Compared once after the whole list, so a difference shows that some call sent something but
    // not which one.
    EXPECT_EQ(bench->Taken(), before) << "a refused argument sends nothing";
}

// The driver is opened first so that the open check cannot be what stops the call.
TEST_P(DriverContract, TheOtherLinksOperationsAreNotImplemented) {
    bench->Open();
    for (const ContractOp& op : bench->NotOffered()) {
        SCOPED_TRACE(op.name);
        EXPECT_THROW(op.call(), OMRScanner::FunctionNotImplemented);
    }
}

// A sheet of `tms` front TMs (one more on the back) whose levels step with `seed`.
SimulatedSheet PatternSheet(uint32_t tms, uint32_t seed, SheetFault fault = SheetFault::None) {
    SimulatedSheet sheet;
    sheet.record.Clear();
    // The level is (TM + cell + side + seed) modulo 16. With seed 5, TM 3, cell 20 on the back
    // gives 29, so 13. Neighbouring cells, TMs and sides therefore differ, and a shifted or
    // swapped read shows up.
    for (int side = 0; side < 2; ++side) {
        SheetSide& s = sheet.record.Side(side);
        // The sides have unequal counts, 12 and 13 for a sheet of 12, so that mixing up front and
        // back already fails on the count.
        s.tmCount = tms + static_cast<uint32_t>(side);
        for (uint32_t t = 0; t < s.tmCount; ++t)
            for (int c = 0; c < 47; ++c)
                s.rows[t][c] = static_cast<uint8_t>((t + static_cast<uint32_t>(c) + side + seed) % 16);
    }
    sheet.record.thickness = 4;
    sheet.fault = fault;
    return sheet;
}

// Reads one sheet and checks that the record holds `want`'s TMs and levels on both sides.
void ExpectReadAs(OMRScanner& d, const SimulatedSheet& want) {
    auto record = std::make_unique<SheetRecord>();
    // Filled with 0xFF so that a cell the driver never wrote reads 255, which no pattern level
    // from 0 to 15 can match by chance.
    std::memset(record.get(), 0xFF, sizeof *record);
    d.ReadSheet(record.get(), 1, false);
    for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE(side);
        const SheetSide& got = record->Side(side);
        const SheetSide& expected = want.record.Side(side);
        // The cells are compared only when the counts agree. An ASSERT leaves just this function,
        // so the caller goes on to its next step.
        ASSERT_EQ(got.tmCount, expected.tmCount);
        for (uint32_t t = 0; t < expected.tmCount; ++t)
            for (int c = 0; c < 47; ++c) ASSERT_EQ(got.rows[t][c], expected.rows[t][c]) << "TM " << t << " cell " << c;
    }
    EXPECT_EQ(record->thickness, want.record.thickness);
}

// The plain path without faults: the sheet lies on the hopper before the scanner is made ready,
// and a single read must return it.
TEST_P(DriverContract, ReadsASheetIntoTheRecord) {
    bench->Open();
    const SimulatedSheet sheet = PatternSheet(12, 0);
    bench->AddSheet(sheet);
    OMRScanner* d = bench->Driver();
    d->SetReady(true);
    ExpectReadAs(*d, sheet);
}

// A sheet that jams stays in the scanner's path until the operator clears the jam: he takes it
// out, lays it back on the hopper and readies the scanner, by its own ready switch or by
// answering Retry in the "Scanning Error" dialog, which readies it from the host. The read that
// follows reads that sheet whole, then the next; a read asked for while the jam stands is refused
// and brings no sheet.
TEST_P(DriverContract, AJammedSheetIsReadWholeOnceTheOperatorClearsTheJam) {
    // Each row is a different way from the jam to the final SetReady(true); what is read
    // afterwards must be the same in all three.
    const struct {
        const char* name;
        bool readBeforeClearing;  // as after Ignore
        bool operatorSwitch;      // off and on again at the scanner, before the host's Retry
    } cases[] = {
        {"Retry", false, false},
        {"Ignore, then Retry", true, false},
        {"the scanner's ready switch, then Retry", false, true},
    };
    bench->Open();
    // Because the scanner is shared, a jam or sheet left behind by one row would upset the next
    // one.
    for (const auto& c : cases) {  // one after the other on the same scanner
        SCOPED_TRACE(c.name);
        const SimulatedSheet jammed = PatternSheet(12, 0, SheetFault::Jam);
        // Differs from the jammed sheet in length and seed, 9 and 10 TMs against 12 and 13, so
        // reading the wrong one of the two fails at once.
        const SimulatedSheet next = PatternSheet(9, 5);
        bench->AddSheet(jammed);
        bench->AddSheet(next);
        OMRScanner* d = bench->Driver();
        d->SetReady(true);
        auto record = std::make_unique<SheetRecord>();
        EXPECT_THROW(d->ReadSheet(record.get(), 1, false), OMRScanner::CommandJamError);
        // If this refused read took a sheet after all, the two reads below would be one sheet off.
        if (c.readBeforeClearing) {
            EXPECT_THROW(d->ReadSheet(record.get(), 1, false), OMRScanner::CommandError);
        }
        // Switching back on at the scanner does not replace the host's SetReady(true), which
        // follows in this row too.
        if (c.operatorSwitch) {
            bench->Sim().SetOperatorReady(false);
            bench->Sim().SetOperatorReady(true);
        }
        d->SetReady(true);  // Retry
        // A copy with the fault removed stands for the sheet laid back on the hopper; its TMs and
        // levels are unchanged, so a partly read sheet would not match.
        SimulatedSheet whole = jammed;
        whole.fault = SheetFault::None;
        {
            SCOPED_TRACE("the jammed sheet, again");
            ExpectReadAs(*d, whole);
        }
        {
            SCOPED_TRACE("the next sheet");
            ExpectReadAs(*d, next);
        }
        // Both sheets must have left the deck, which shows that the jammed one was neither left
        // over nor laid back twice.
        EXPECT_EQ(bench->Sim().Deck().Size(), 0u);
    }
}

TEST_P(DriverContract, DriverVersionComesFromTheModuleFile) {
    OMRScanner* d = bench->Driver();
    char version[64];
    // Prefilled with a visible character, so that text the driver left unwritten or unterminated
    // does not pass for a proper string.
    std::memset(version, 'x', sizeof version);
    d->GetDriverVersion(version, sizeof version);  // no open needed
    EXPECT_STREQ(version, CORVAN_EXPECTED_VERSION);

    // The same text, read from the file without loading it.
    const std::string file =
        std::string(CORVAN_MODULE_DIR_FOR_TESTS) + "/lib" + ModelEntryOf(GetParam()).moduleStem + ".so";
    std::string fromFile;
    // An ASSERT, since comparing the text makes no sense if the file could not be read.
    ASSERT_TRUE(corvan::ReadModuleVersion(file.c_str(), fromFile));
    EXPECT_EQ(fromFile, version);

    // A short buffer gets a cut, terminated text.
    char small[3];
    std::memset(small, 'x', sizeof small);
    d->GetDriverVersion(small, sizeof small);
    // Three bytes hold two characters and the terminator, so a version of "1.2.3" would come back
    // as "1.".
    EXPECT_EQ(std::string(small), std::string(CORVAN_EXPECTED_VERSION).substr(0, 2));
}

// The driver is left open on purpose: there is no Close before Recreate, so the destruction alone
// has to free the ports.
TEST_P(DriverContract, DestroyingADriverClosesItsPorts) {
    bench->Open();
    // The factory destroys the open driver before it hands out the next; the ports are free again.
    bench->Recreate();
    // Opens the new driver on the same ports as the old one. Pointers taken from Driver() before
    // Recreate are dangling by now, so the driver is asked for again below.
    EXPECT_NO_THROW(bench->Open());
    EXPECT_EQ(bench->Driver()->GetModel(), GetParam());
}

// Runs each test above once for each model listed. A new model joins the contract by being added
// here; MakeContractBench then chooses its bench by IsUSBModel.
INSTANTIATE_TEST_SUITE_P(AllModules, DriverContract,
                         testing::Values(ModelCorvan2, ModelCorvan3, ModelCorvan4, ModelPellamScore, ModelCorvan6,
                                         ModelCorvan8, ModelCorvanLucen2, ModelCorvanLucen4, ModelCorvan15USB,
                                         ModelCorvan21USB),
                         ModuleName);

}  // namespace
