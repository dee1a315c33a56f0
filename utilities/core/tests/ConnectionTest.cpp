/*
 * Checks the order of the driver calls that ScannerConnection makes and the way Pause and
 * WaitResponsively wait. A recording driver, put in through createDriver, logs its calls as text,
 * and the tests compare the whole log; onOpen and onFlush make it fail at a chosen point.
 */
#include <gtest/gtest.h>

#include "markhub/OMRFactory.h"
#include "testsupport/ServiceRecordingDriver.h"
#include "utilities/core/ScannerConnection.h"
#include "utilities/core/UtilityContext.h"

namespace {

// The log is the complete expected sequence, so an extra or missing call fails the case. With
// failInside the scope is left by an error instead of normally.
struct ConnectionCase {
    bool flushAtOpen;
    bool flushAtClose;
    bool failInside;
    std::vector<std::string> log;
};

class Connection : public ::testing::TestWithParam<ConnectionCase> {};

TEST_P(Connection, OpensOnThePortAndClosesOnEveryWayOut) {
    const ConnectionCase& c = GetParam();
    ServiceRecordingDriver driver;
    UtilityContext context;
    // Differs from the default 0, so "OpenUSB 4" proves that the setting reached the driver.
    context.settings.port = 4;
    // Starts as a model other than the one in the settings, so the check below proves that the
    // hook was called with the configured one.
    Model asked = ModelCorvan2;
    context.createDriver = [&](Model m) {
        asked = m;
        return &driver;
    };
    try {
        ScannerConnection connection(context, c.flushAtOpen, c.flushAtClose);
        EXPECT_EQ(&connection.Controller(ScannerConnection::Printer), &driver.links[3]);
        // Leaves the connection's scope, so its destructor has run before the handler is entered.
        if (c.failInside) throw OMRScanner::DeviceError();
    } catch (const OMRScanner::DeviceError&) {
        EXPECT_TRUE(c.failInside);
    }
    EXPECT_EQ(asked, ModelCorvan15USB);
    EXPECT_EQ(driver.log, c.log);
    EXPECT_FALSE(driver.open);
}

INSTANTIATE_TEST_SUITE_P(Flags, Connection,
                         ::testing::Values(ConnectionCase{false, false, false, {"OpenUSB 4", "Close"}},
                                           ConnectionCase{true, false, false, {"OpenUSB 4", "Flush -1", "Close"}},
                                           ConnectionCase{false, true, true, {"OpenUSB 4", "Flush -1", "Close"}},
                                           ConnectionCase{
                                               true, true, true, {"OpenUSB 4", "Flush -1", "Flush -1", "Close"}}));

TEST(ConnectionFailures, FlushAtCloseFailureIsIgnoredAndFlushAtOpenFailureCloses) {
    ServiceRecordingDriver driver;
    UtilityContext context;
    context.createDriver = [&](Model) { return &driver; };
    driver.onFlush = [] { throw OMRScanner::DeviceError(); };
    {
        ScannerConnection connection(context, false, true);
        connection.Close();
        // Neither this call nor the destructor after it adds to the log.
        connection.Close();  // once only
    }
    EXPECT_EQ(driver.log, (std::vector<std::string>{"OpenUSB 0", "Flush -1", "Close"}));
    driver.log.clear();
    // The "Close" in the log comes from the constructor's own handler, since no object exists to
    // be destroyed.
    EXPECT_THROW(ScannerConnection(context, true, false), OMRScanner::DeviceError);
    EXPECT_EQ(driver.log, (std::vector<std::string>{"OpenUSB 0", "Flush -1", "Close"}));
}

TEST(ConnectionFailures, WithoutFactoryOrDriverNothingIsOpened) {
    UtilityContext context;
    EXPECT_THROW(ScannerConnection(context, false, false), OMRFactory::Error);
    ServiceRecordingDriver driver;
    driver.onOpen = [] { throw OMRScanner::DeviceOpenError("/dev/ttyUSB0"); };
    context.createDriver = [&](Model) { return &driver; };
    EXPECT_THROW(ScannerConnection(context, false, false), OMRScanner::DeviceOpenError);
    // There is no "Close", because the connection takes the driver over only after OpenUSB has
    // returned.
    EXPECT_EQ(driver.log, (std::vector<std::string>{"OpenUSB 0"}));
}

TEST(Pause, GoesThroughTheSeamOrWaitsAtLeastTheTime) {
    UtilityContext context;
    std::vector<int> waits;
    context.pause = [&](int ms) { waits.push_back(ms); };
    context.Pause(10000);
    EXPECT_EQ(waits, std::vector<int>{10000});
    // An empty hook sends Pause to WaitResponsively. Only the lower bound is checked, as a busy
    // machine can lengthen the wait.
    context.pause = nullptr;
    const auto start = std::chrono::steady_clock::now();
    context.Pause(30);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

}  // namespace

#include <QApplication>
#include <QTimer>

namespace {

// A long wait keeps timers (and with them painting and the window manager's pings) going, and
// does not spin: the thread sleeps in the event loop between them.
TEST(WaitResponsively, RunsTimersWhileWaitingWithoutSpinning) {
    // Ticks can come only on the application's thread; elsewhere WaitResponsively sleeps and the
    // count stays 0.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    timespec cpu0{}, cpu1{};
    // Counts this thread's processor time alone, so work on other threads does not disturb the
    // result.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0);
    const auto start = std::chrono::steady_clock::now();
    WaitResponsively(200);
    const auto wall = std::chrono::steady_clock::now() - start;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu1);
    const double cpuMs = (cpu1.tv_sec - cpu0.tv_sec) * 1e3 + (cpu1.tv_nsec - cpu0.tv_nsec) / 1e6;
    EXPECT_GE(wall, std::chrono::milliseconds(200));
    // A 10 ms timer has room for about 20 ticks in 200 ms; asking for 5 leaves a margin for a
    // loaded machine.
    EXPECT_GE(ticks, 5) << "timers ran during the wait";
    // A loop that spun would use close to the full 200 ms.
    EXPECT_LT(cpuMs, 100) << "the wait spun";
}

}  // namespace
