// The bed routines against a recording bed link: what goes out, in which order, and what a
// failure leaves behind.
#include <gtest/gtest.h>

#include <thread>

#include "utilities/helpers/BedRoutines.h"
#include "testsupport/ServiceRecordingDriver.h"

namespace {

// A bed link that records register writes and can fail the n-th one.
class BedLink : public RecordingController {
public:
    BedLink(std::vector<std::string>& log) : RecordingController(log, 0), log(log) {}
    int failWrite = -1;         // index of the write that fails (from 0)
    bool failAllAfter = false;  // and every write after it
    uint8_t adValues[3] = {0x80, 0x40, 0x08};
    int writes = 0;

    void WriteRegister(uint16_t address, uint8_t value) override {
        const int n = writes++;
        log.push_back("R" + std::to_string(address) + "=" + Hex(value, 2));
        if (n == failWrite || (failAllAfter && failWrite >= 0 && n > failWrite)) throw OMRScanner::DeviceWriteTimeout();
    }
    void ReadRegisters(uint16_t address, uint8_t* buffer, size_t count) override {
        log.push_back("read " + std::to_string(address) + "+" + std::to_string(count));
        for (size_t i = 0; i < count; ++i) buffer[i] = adValues[i];
    }

private:
    std::vector<std::string>& log;
};

// Motor per model: run value every interval while running, then the stop value.
TEST(Motor, RunsWhileRunningThenStopsWithTheModelsRegisterAndValues) {
    struct Case {
        Model model;
        const char *run, *stop;
    };
    const Case cases[] = {{ModelCorvan15USB, "R7=00", "R7=80"},
                          {ModelCorvan21USB, "R7=00", "R7=80"},
                          {ModelCorvan10, "R26=80", "R26=40"}};
    for (const Case& c : cases) {
        std::vector<std::string> log;
        BedLink bed(log);
        RunControl control;
        control.Set(RunMode::Running);
        std::vector<int> waits;
        RunMotor(bed, c.model, control, [&](int ms) {
            waits.push_back(ms);
            if (waits.size() == 3) control.RequestStop();
        });
        EXPECT_EQ(log, (std::vector<std::string>{c.run, c.run, c.run, c.stop})) << c.model;
        EXPECT_EQ(waits, (std::vector<int>{250, 250, 250}));
    }
}

// A failed run write must not leave the motor running: one stop write is tried, then the first
// failure goes on (a failure of that stop write does not replace it).
TEST(Motor, AFailedRunWriteStillWritesStopAndReportsTheFirstFailure) {
    for (const bool stopFailsToo : {false, true}) {
        std::vector<std::string> log;
        BedLink bed(log);
        bed.failWrite = 1;  // the second run write
        bed.failAllAfter = stopFailsToo;
        RunControl control;
        control.Set(RunMode::Running);
        try {
            RunMotor(bed, ModelCorvan15USB, control, [](int) {});
            ADD_FAILURE() << "no failure";
        } catch (const OMRScanner::DeviceWriteTimeout&) {
        }
        EXPECT_EQ(log, (std::vector<std::string>{"R7=00", "R7=00", "R7=80"})) << stopFailsToo;
        EXPECT_EQ(MapWorkerFailure(std::make_exception_ptr(OMRScanner::DeviceWriteTimeout())).id, 5u);
    }
}

// The feed: folded command first (not on 10USB), ready, then per sheet the feed command by
// pre-pick, the test line when printing, stacker 1; a single feed runs once.
class FeedDriver : public ServiceRecordingDriver {
public:
    using ServiceRecordingDriver::ServiceRecordingDriver;
    void SetReady(bool ready) override { log.push_back(ready ? "Ready" : "NotReady"); }
    void Print(const char* text, int length, int position) override {
        log.push_back("Print " + std::to_string(length) + "@" + std::to_string(position) + ":" + std::string(text, 3));
    }
    void StackSheet(int stacker) override { log.push_back("Stack " + std::to_string(stacker)); }
};

TEST(Feed, CommandsPerModelAndOptions) {
    struct Case {
        Model model;
        bool prePick, print, folded;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {ModelCorvan15USB, false, false, false, {"0:C25", "Ready", "0:C19", "Stack 1"}},
        {ModelCorvan21USB, true, true, true, {"0:C26", "Ready", "0:C20", "Print 64@0: !\"", "Stack 1"}},
        {ModelCorvan10, true, false, true, {"Ready", "0:C20", "Stack 1"}},
    };
    for (const Case& c : cases) {
        FeedDriver driver(c.model);
        FeedOptions options;
        options.prePick = c.prePick;
        options.print = c.print;
        options.folded = c.folded;
        RunControl control;  // idle: one sheet
        FeedSheets(driver, c.model, options, control);
        EXPECT_EQ(driver.log, c.expected) << c.model;
    }
}

// Continuous: the check boxes are read again for each sheet.
TEST(Feed, ContinuousReadsTheOptionsForEachSheetAndEndsAfterTheStop) {
    FeedOptions options;
    RunControl control;
    control.Set(RunMode::Running);
    int sheets = 0;
    class Counting : public FeedDriver {
    public:
        using FeedDriver::FeedDriver;
        std::function<void()> onStack;
        void StackSheet(int stacker) override {
            FeedDriver::StackSheet(stacker);
            onStack();
        }
    } counting(ModelCorvan15USB);
    counting.onStack = [&] {
        ++sheets;
        if (sheets == 1) options.prePick = true;
        if (sheets == 2) control.RequestStop();
    };
    FeedSheets(counting, ModelCorvan15USB, options, control);
    EXPECT_EQ(counting.log, (std::vector<std::string>{"0:C25", "Ready", "0:C19", "Stack 1", "0:C20", "Stack 1"}));
}

// The solenoid: 15/16USB every cycle, 21USB on change only (and the first cycle), 10USB never.
TEST(AdPoll, SolenoidWritesPerModelAndValuesOnlyOnChange) {
    struct Case {
        Model model;
        std::vector<bool> boxes;
        std::vector<std::string> writes;
    };
    const Case cases[] = {
        {ModelCorvan15USB, {false, false, true}, {"R155=00", "R155=00", "R155=02"}},
        {ModelCorvan21USB, {false, false, false}, {"R155=00"}},
        {ModelCorvan21USB, {false, true, true, false}, {"R155=00", "R155=02", "R155=00"}},
        {ModelCorvan10, {true, false}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        BedLink bed(log);
        AdPoller poller(bed, c.model);
        int changes = 0;
        for (bool box : c.boxes)
            if (poller.Cycle(box)) ++changes;
        std::vector<std::string> writes;
        for (const auto& l : log)
            if (l.rfind("R", 0) == 0) writes.push_back(l);
        EXPECT_EQ(writes, c.writes) << c.model;
        EXPECT_EQ(changes, 1) << "unchanged values are handed out once";
    }
}

TEST(AdPoll, ANewValueIsHandedOutAndTheSolenoidGoesOffAtTheEnd) {
    std::vector<std::string> log;
    BedLink bed(log);
    AdPoller poller(bed, ModelCorvan21USB);
    ASSERT_TRUE(poller.Cycle(true));
    EXPECT_FALSE(poller.Cycle(true));
    bed.adValues[2] = 0x09;
    const auto v = poller.Cycle(true);
    ASSERT_TRUE(v);
    EXPECT_EQ(AdText(*v), "80 40 09");
    log.clear();
    poller.SolenoidOff();
    EXPECT_EQ(log, (std::vector<std::string>{"R155=00"}));
    bed.failWrite = bed.writes;  // a failing off write is ignored
    EXPECT_NO_THROW(poller.SolenoidOff());
}

// The poll loop never spins: a cycle that costs nothing still takes the floor.
TEST(PollLoop, ACheapCycleStillTakesTheFloor) {
    std::atomic<bool> running{true};
    int cycles = 0;
    const auto start = std::chrono::steady_clock::now();
    PollWhile(running, std::chrono::milliseconds(5), [&] {
        if (++cycles == 20) running = false;
    });
    EXPECT_EQ(cycles, 20);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(95));
}

TEST(WorkerFailures, MessageNumbersAndKeptTexts) {
    using S = OMRScanner;
    EXPECT_EQ(MapWorkerFailure(std::make_exception_ptr(S::EndOfOperationTimeout("virtual:bed"))).id, 5u);
    EXPECT_EQ(MapWorkerFailure(std::make_exception_ptr(S::UnexpectedError())).id, 6u);
    const WorkerFailure nak = MapWorkerFailure(std::make_exception_ptr(S::ProtocolNAKError("virtual:bed")));
    EXPECT_EQ(nak.id, 1u);
    EXPECT_FALSE(nak.text.empty()) << "a driver error keeps its text";
    const WorkerFailure other = MapWorkerFailure(std::make_exception_ptr(std::runtime_error("x")));
    EXPECT_EQ(other.id, 1u);
    EXPECT_TRUE(other.text.empty());
}

}  // namespace
