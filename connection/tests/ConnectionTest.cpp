/*
 * Checks the connection code without a scanner: window placement, the sheet read with its
 * recovery, the refusal of a second read, and the texts for failed opening. The placement
 * arithmetic and the open texts run as plain tables; the other tests need the application, which
 * the fixture provides on an offscreen platform with two screens. For reads, a scripted driver
 * plays wait states into the real wait callback, lets the test act in the middle of the wait, and
 * then returns or throws, so the real windows and recovery loop are exercised.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <climits>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "winkit/ui/DebugWnd.h"
#include "markhub/OMRFactory.h"
#include "connection/ScanningWindows.h"
#include "winkit/ui/testing/ScriptedOperator.h"
#include "drivers/serial/SerialPort.h"
#include "connection/SheetReading.h"
#include "connection/WindowPlacement.h"

namespace {

// Before the test application exists: the offscreen platform with two screens.
const bool twoScreens = [] {
    // Qt reads this variable when the application object is created, so it is set during static
    // initialization, ahead of main.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" CORVAN_TWO_SCREENS_CONFIG);
    return true;
}();

class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(twoScreens);
        EnsureTestApplication();
    }
    // The waiting window is program-wide state: one left up by a failed test would otherwise still
    // stand in the next.
    void TearDown() override { WaitingForSheet::Close(); }
};

// A driver whose ReadSheet runs a script: wait callback states, then an outcome. It counts
// the reads in progress, so a read started from inside another one is seen.
class ScriptedReadDriver : public OMRScanner {
public:
    std::vector<int32_t> waitStates;        // handed to the wait callback, in order
    std::function<void()> duringWait;       // run once, after the first WaitGoesOn
    std::function<void()> outcome = [] {};  // throws to end the read with an error
    // depth counts the ReadSheet calls running now and deepest its highest value, so a deepest of
    // 2 means the driver was entered again during a read.
    int reads = 0, depth = 0, deepest = 0, readies = 0;

    void SetWaitCallback(WaitCallback c) override { callback = std::move(c); }
    int ReadSheet(SheetRecord*, int, bool) override {
        ++reads;
        deepest = std::max(deepest, ++depth);
        // Lowers depth even when the outcome throws. Without it, three failing reads in a row
        // would leave deepest at 3 although none was nested.
        struct Leave {
            int& d;
            ~Leave() { --d; }
        } leave{depth};
        for (int32_t state : waitStates) {
            // The callback's answer is ignored: the script plays to its end whatever the window
            // says, and outcome alone decides how the read ends.
            if (callback) callback(&state);
            if (state == WaitGoesOn && duringWait) std::exchange(duringWait, nullptr)();  // once per driver
        }
        outcome();
        return 0;
    }
    void SetReady(bool) override { ++readies; }

private:
    WaitCallback callback;
};

SheetReadTexts Texts() { return {"unsupported", "driver error: %s", "unexpected"}; }

}  // namespace

// ---- Placement ----

TEST(WindowPlacement, ShiftAndCentreMeasureFromTheWorkAreasOwnEdges) {
    const QRect area(1024, 120, 1280, 900);  // right edge 2304, bottom 1020
    struct Shift {
        QRect rect;
        QPoint expected;
    };
    // Third row: the right edge 2200 + 300 = 2500 passes 2304, so x becomes 2304 - 300 = 2004; the
    // bottom 900 + 200 = 1100 passes 1020, so y becomes 1020 - 200 = 820.
    const Shift shifts[] = {
        {QRect(1100, 200, 300, 200), QPoint(1100, 200)},  // inside: stays
        {QRect(900, 100, 300, 200), QPoint(1024, 120)},   // left of and above the area
        {QRect(2200, 900, 300, 200), QPoint(2004, 820)},  // beyond right and bottom
        // Saved places at the ends of the coordinate range come back without overflowing.
        {QRect(INT_MIN, INT_MIN, 300, 200), QPoint(1024, 120)},
        {QRect(INT_MAX - 300, INT_MAX - 200, 300, 200), QPoint(2004, 820)},
    };
    for (const Shift& s : shifts) EXPECT_EQ(ShiftIntoWorkArea(area, s.rect), s.expected) << s.rect.x();

    struct Centre {
        QRect area, frame;
        QPoint expected;
    };
    // Second row: 1280 - 400 leaves 880, half of it is 440, and 1024 + 440 = 1464. Last row: (1024
    // + 2304 - 401) / 2 = 2927 / 2, which integer division cuts to 1463.
    const Centre centres[] = {
        {QRect(0, 0, 1024, 768), QRect(0, 0, 400, 300), QPoint(312, 234)},
        {area, QRect(0, 0, 400, 300), QPoint(1464, 420)},                    // from anywhere into the second screen
        {QRect(0, 32, 1024, 736), QRect(5, 5, 400, 300), QPoint(312, 250)},  // under a top panel
        {area, QRect(0, 0, 401, 301), QPoint(1463, 419)},                    // odd leftovers round towards the edge
    };
    for (const Centre& c : centres) EXPECT_EQ(CentredInWorkArea(c.area, c.frame), c.expected) << c.area.x();
}

TEST_F(ConnectionTest, AWindowIsCentredOnTheScreenOfItsParent) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    // With a single screen the loop below would pass without showing that the parent's screen
    // matters.
    ASSERT_EQ(screens.size(), 2) << "the offscreen platform did not take the two-screen layout";
    for (QScreen* screen : screens) {
        SCOPED_TRACE(screen->name().toStdString());
        const QRect area = screen->availableGeometry();
        QWidget parent;
        parent.setScreen(screen);
        parent.setGeometry(area.left() + 40, area.top() + 40, 300, 200);
        parent.show();
        // The dialog is given no screen of its own here; placement has to find the right one
        // through the parent.
        QDialog window(&parent);
        window.resize(320, 240);
        window.show();
        CentreInWorkArea(&window);
        const QRect frame = window.frameGeometry();
        // One pixel of tolerance covers the halves lost to integer division, both in the shift and
        // in QRect::center.
        EXPECT_LE(std::abs(frame.center().x() - area.center().x()), 1) << frame.x() << "," << frame.y();
        EXPECT_LE(std::abs(frame.center().y() - area.center().y()), 1) << frame.x() << "," << frame.y();
    }
}

// ---- Reads ----

TEST_F(ConnectionTest, WaitingWindowIsModalWhileUpAndGoesWhenTheReadEnds) {
    struct Case {
        const char* what;
        std::vector<int32_t> states;
        std::function<void()> outcome;
        SheetReadResult result;
    };
    // The two failing cases leave out WaitEnds, so the callback is not told to close the window;
    // the read's own clean-up has to do it.
    const Case cases[] = {
        {"sheet read", {WaitBegins, WaitGoesOn, WaitEnds}, [] {}, SheetReadResult::Read},
        {"device error in the wait",
         {WaitBegins, WaitGoesOn},
         [] { throw OMRScanner::DeviceReadTimeout("/dev/ttyS0"); },
         SheetReadResult::Failed},
        {"document error in the wait",
         {WaitBegins, WaitGoesOn},
         [] { throw OMRScanner::CommandJamError(); },
         SheetReadResult::Aborted},
    };
    QWidget owner;
    owner.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedReadDriver driver;
        driver.waitStates = c.states;
        driver.outcome = c.outcome;
        bool seenModal = false;
        // Called from inside ReadSheet after the first WaitGoesOn, when the window is up and
        // events have been processed.
        driver.duringWait = [&] {
            QDialog* waiting = WaitingForSheet::Dialog();
            ASSERT_NE(waiting, nullptr);
            EXPECT_EQ(waiting->windowTitle(), "Program Title");
            EXPECT_EQ(waiting->parentWidget(), &owner);
            EXPECT_EQ(waiting->windowModality(), Qt::ApplicationModal);
            EXPECT_EQ(QApplication::activeModalWidget(), waiting);
            // Set last: a failed ASSERT leaves just this lambda, and the check after the read then
            // finds the flag still false.
            seenModal = true;
        };
        std::vector<std::string> shown;
        // Starts as true so that the check below also fails if the "Scanning Error" window was not
        // asked for at all.
        bool errorWindowSawWaiting = true;
        SheetReadOptions options;
        options.handFed = true;
        options.owner = &owner;
        options.title = "Program Title";
        SheetRecord record{};
        const SheetReadResult result = ReadSheetWithRecovery(driver, record, 1, options, Texts(),
                                                             {[&](const SheetRecord&) {
                                                                  errorWindowSawWaiting =
                                                                      WaitingForSheet::Dialog() != nullptr;
                                                                  return ScanningErrorAbort;
                                                              },
                                                              [&](const std::string& text) { shown.push_back(text); }});
        EXPECT_EQ(result, c.result);
        EXPECT_TRUE(seenModal);
        EXPECT_EQ(WaitingForSheet::Dialog(), nullptr) << "the waiting window outlived the read";
        // Of the three cases, only the document error asks the operator, so only there is the flag
        // meaningful.
        if (c.result == SheetReadResult::Aborted) {
            EXPECT_FALSE(errorWindowSawWaiting) << "the waiting window still stood under the Scanning Error window";
        }
        if (c.result == SheetReadResult::Failed) {
            // The driver's message takes the place of "%s" in the program's format, and the box
            // appears exactly once.
            EXPECT_EQ(shown, std::vector<std::string>{"driver error: Device Read Timeout on /dev/ttyS0"});
        }
    }
}

TEST_F(ConnectionTest, AScanCommandDuringAReadDoesNotReEnterTheDriver) {
    // A program window with a "Scan" command that reads a sheet, as a procedure's button does.
    ScriptedReadDriver driver;
    // The nested attempt comes after the first WaitGoesOn; the second one shows that the outer
    // read carries on normally afterwards.
    driver.waitStates = {WaitBegins, WaitGoesOn, WaitGoesOn, WaitEnds};
    SheetReadOptions options;
    options.handFed = true;
    options.title = "Program Title";
    // Results are stored as reads finish, so the refused inner attempt comes first and the outer
    // read last.
    std::vector<SheetReadResult> results;
    QWidget window;
    auto* scan = new QPushButton("&Scan", &window);
    SheetRecord record{};
    QObject::connect(scan, &QPushButton::clicked, &window,
                     [&] { results.push_back(ReadSheetWithRecovery(driver, record, 1, options, Texts(), {})); });
    window.show();
    // The click below needs a native window that is already on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    bool modalBlockedTheClick = false;
    driver.duringWait = [&] {
        // A click through the window system meets the modal waiting window.
        const size_t before = results.size();
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, scan->geometry().center());
        // Even a refused read would add a Busy result, so an unchanged size proves that the modal
        // window stopped the click, not the read guard.
        modalBlockedTheClick = results.size() == before;
        // The command run anyway (a shortcut, a queued call): refused without touching the driver.
        scan->click();
        // The refused attempt has come and gone by now; its guard must not have released the slot
        // of the outer read.
        EXPECT_TRUE(ReadInProgress::Active());
    };
    scan->click();
    EXPECT_EQ(driver.deepest, 1) << "a second read entered the driver in the middle of the first";
    // The refused attempt must not reach ReadSheet at all, so the outer read is the only one
    // counted.
    EXPECT_EQ(driver.reads, 1);
    ASSERT_GE(results.size(), 2u);
    EXPECT_EQ(results.front(), SheetReadResult::Busy);
    EXPECT_EQ(results.back(), SheetReadResult::Read);
    EXPECT_TRUE(modalBlockedTheClick);
    EXPECT_FALSE(ReadInProgress::Active());
}

TEST_F(ConnectionTest, RetryIgnoreAbortAndFailureTexts) {
    struct Case {
        const char* what;
        std::vector<ScanningErrorChoice> choices;  // answers of the Scanning Error window, in order
        std::function<void()> outcome;             // each read throws this until the choices run out
        SheetReadResult result;
        int reads, readies;
        std::string shown;
    };
    const auto jam = [] { throw OMRScanner::CommandJamError(); };
    // Each Retry readies the scanner once and reads again: two retries and an abort make 3 reads
    // and 2 readies. The last case throws an int, which no driver error clause matches, so it ends
    // in the catch-all.
    const Case cases[] = {
        {"ignore", {ScanningErrorIgnore}, jam, SheetReadResult::Ignored, 1, 0, ""},
        {"retry twice then abort",
         {ScanningErrorRetry, ScanningErrorRetry, ScanningErrorAbort},
         jam,
         SheetReadResult::Aborted,
         3,
         2,
         ""},
        {"unsupported read mode",
         {},
         [] { throw OMRScanner::SetReadModeError(); },
         SheetReadResult::Failed,
         1,
         0,
         "unsupported"},
        {"anything else", {}, [] { throw 7; }, SheetReadResult::Failed, 1, 0, "unexpected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedReadDriver driver;
        driver.outcome = c.outcome;
        size_t asked = 0;
        std::string shown;
        SheetRecord record{};
        // The scripted driver leaves the record untouched, so this 9 survives unless the read
        // clears the record, which the last check expects for Abort alone.
        record.Side(SheetRecord::Front).tmCount = 9;
        // at() throws when the window is opened more often than the case has answers, so the cases
        // with an empty list also prove that no question is asked.
        const SheetReadResult result = ReadSheetWithRecovery(
            driver, record, 1, SheetReadOptions{}, Texts(),
            {[&](const SheetRecord&) { return c.choices.at(asked++); }, [&](const std::string& t) { shown = t; }});
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(driver.reads, c.reads);
        EXPECT_EQ(driver.readies, c.readies);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(record.Side(SheetRecord::Front).tmCount, c.result == SheetReadResult::Aborted ? 0u : 9u);
    }
}

TEST(OpenFailures, TextByClassAndTheReasonInTheDebugLog) {
    const OpenFailureTexts texts{"factory", "open %s", "setup", "device", "unexpected", "other"};
    struct Case {
        const char* what;
        std::function<void()> raise;
        std::string text;
        std::string logged;  // "" when nothing is logged
    };
    // The device open error expects no log line because its device text already stands in the
    // message. The OS error is neither a device error nor an unexpected one, so it falls through
    // to the general clause and its text "other".
    const Case cases[] = {
        {"factory", [] { throw OMRFactory::Error(); }, "factory", "driver module: libX.so not found in /a"},
        {"device open", [] { throw OMRScanner::DeviceOpenError("/dev/ttyS0\nSystem Message: busy"); },
         "open /dev/ttyS0\nSystem Message: busy", ""},
        {"device setup", [] { throw OMRScanner::DeviceSetupError("/dev/ttyS1", "set line settings", 22); }, "setup",
         "open: Device Setup Error (/dev/ttyS1: set line settings failed: Invalid argument)"},
        {"other device error", [] { throw OMRScanner::DeviceWriteTimeout("/dev/ttyS2", 0, 4); }, "device",
         "open: Device Write Timeout (/dev/ttyS2: write timed out after 0 of 4 bytes)"},
        {"unexpected", [] { throw OMRScanner::NotOpen(); }, "unexpected", ""},
        {"OS error", [] { throw OMRScanner::OSError(5, "/dev/ttyS3", "read"); }, "other",
         "open: OS Error 5: Input/output error (/dev/ttyS3: read failed: Input/output error)"},
        {"anything else", [] { throw 1; }, "other", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> log;
        // The sink writes to this iteration's log, so the previous sink must be back before log
        // goes out of scope; a check that returns early in between would skip that.
        const DebugSink previous = SetDebugSink([&](std::string_view line) { log.emplace_back(line); });
        std::exception_ptr failure;
        try {
            c.raise();
        } catch (...) {
            // The exception pointer keeps the exception alive after this block, so it can be
            // rethrown inside DescribeOpenFailure.
            failure = std::current_exception();
        }
        // The loader's reason is passed in every case, though only the factory error may log it.
        EXPECT_EQ(DescribeOpenFailure(failure, texts, "libX.so not found in /a"), c.text);
        SetDebugSink(previous);
        // Compares the whole log, so an extra line fails as well as a missing one.
        EXPECT_EQ(log, c.logged.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.logged});
    }
}
