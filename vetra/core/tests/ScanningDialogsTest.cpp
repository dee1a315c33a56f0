/*
 * Checks the scanning error dialog: where it is placed, what it lists and how it ends.
 * RunScanningErrorDialog blocks until the dialog closes, so each test gives the operator a
 * function beforehand that works on the open dialog, sometimes through a timer. While the dialog
 * is open the driver is asked whether it is ready. The configuration carries the window's place
 * from one run to the next.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <cstdint>

#include "vetra/core/Configuration.h"
#include "testsupport/RecordingDriver.h"
#include "vetra/core/ScanningDialogs.h"
#include "winkit/ui/testing/ScriptedOperator.h"

namespace {

// Gives an empty list when the dialog has no widget named "list", so a missing list shows as a
// failed comparison and not as a crash.
QStringList ListOf(QDialog& d) {
    QStringList lines;
    auto* list = d.findChild<QListWidget*>("list");
    for (int i = 0; list && i < list->count(); ++i) lines << list->item(i)->text();
    return lines;
}

}  // namespace

// Rectangles are left, top, right, bottom, and a shift keeps their size. {1800, 900, 2200, 1200}
// is 400 by 300, so it moves to left 1920 - 400 = 1520 and top 1040 - 300 = 740.
TEST(ScanningDialogs, ShiftIntoWorkArea) {
    const ConfigRect area{0, 0, 1920, 1040};
    const struct {
        ConfigRect in, out;
    } cases[] = {
        {{100, 100, 500, 400}, {100, 100, 500, 400}},
        {{-50, 10, 350, 310}, {0, 10, 400, 310}},
        {{1800, 900, 2200, 1200}, {1520, 740, 1920, 1040}},
        {{10, -30, 410, 270}, {10, 0, 410, 300}},
        // A saved place from a damaged file: far corners come back, a size no screen holds stays.
        {{INT32_MIN, INT32_MIN, INT32_MIN + 400, INT32_MIN + 300}, {0, 0, 400, 300}},
        {{INT32_MAX - 400, INT32_MAX - 300, INT32_MAX, INT32_MAX}, {1520, 740, 1920, 1040}},
        {{INT32_MIN, 0, INT32_MAX, 300}, {INT32_MIN, 0, INT32_MAX, 300}},
    };
    // The last case is 4294967295 wide, more than a 32-bit int holds, so sizes must be worked out
    // in a wider type.
    for (const auto& c : cases) {
        ConfigRect r = c.in;
        ShiftIntoWorkArea(area, r);
        EXPECT_EQ(c.out, r);
    }
}

TEST(ScanningDialogs, WatcherEndsTheDialogAsRetryWhenTheScannerIsReadiedAgain) {
    EnsureTestApplication();
    Configuration config;
    config.Record().model = 0;
    RecordingDriver driver;
    // The status bytes are ASCII digits: 0x30 and 0x31 at 6 and 7 read as "01", the command code
    // in the list, and those at 8 and 9 give the bed code.
    driver.status[6] = 0x30;
    driver.status[7] = 0x31;  // feed failed: not ready
    driver.status[8] = 0x30;
    driver.status[9] = 0x31;
    SheetRecord record{};
    record.Side(1).dataLost = 3;
    ScriptedOperator op;
    QStringList shown;
    op.ExpectDialog("SCANNINGERROR").Do([&](QDialog& d) {
        shown = ListOf(d);
        EXPECT_EQ("Scanning Error", d.windowTitle());
        auto* retry = d.findChild<QPushButton*>("retry");
        ASSERT_NE(nullptr, retry);
        EXPECT_TRUE(retry->isDefault());
        EXPECT_EQ("&Abort", d.findChild<QPushButton*>("abort")->text());
        EXPECT_EQ("&Ignore", d.findChild<QPushButton*>("ignore")->text());
        const QString dir = QString(VETRA_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        d.grab().save(dir + "/scanning-error.png");
        // The operator takes the scanner off line, clears the jam and readies it again.
        driver.ready = false;
        // The delay gives the watcher time to see the scanner not ready first, since it is the
        // change back to ready that ends the dialog. With d as context the timer is dropped if the
        // dialog goes first.
        QTimer::singleShot(150, &d, [&] { driver.ready = true; });
    });
    // No button is pressed in this test, so Retry can come from the watcher alone.
    const ScanningErrorChoice choice = RunScanningErrorDialog(nullptr, driver, record, config);
    EXPECT_EQ(ScanningErrorRetry, choice);
    EXPECT_EQ(
        (QStringList{"Command = 01", "      Feed failed because the scanner is not ready", "", "Bed = 01",
                     "      Scanner is not ready", "", "Data Lost (Top, Bottom) = 0, 3", "", "Sheet thickness = 0"}),
        shown);
    // Closing the dialog stores its place, even when the watcher closed it.
    EXPECT_FALSE(config.Record().scanningErrorDialog.IsEmpty());
    op.Verify();
}

TEST(ScanningDialogs, AScannerLeftReadyDoesNotEndTheDialog) {
    EnsureTestApplication();
    Configuration config;
    RecordingDriver driver;
    driver.ready = true;
    SheetRecord record{};
    ScriptedOperator op;
    op.ExpectDialog("SCANNINGERROR").Do([&](QDialog& d) {
        QTimer::singleShot(250, &d, [&] {
            // Proves that the watcher has already asked and been told ready, and that the dialog
            // is still open.
            EXPECT_GT(driver.isReadyCalls.load(), 0);
            d.findChild<QPushButton*>("ignore")->click();
        });
    });
    EXPECT_EQ(ScanningErrorIgnore, RunScanningErrorDialog(nullptr, driver, record, config));
    op.ExpectDialog("SCANNINGERROR").Do([&](QDialog& d) { d.findChild<QPushButton*>("abort")->click(); });
    EXPECT_EQ(ScanningErrorAbort, RunScanningErrorDialog(nullptr, driver, record, config));
}

TEST(ScanningDialogs, StatusThatCannotBeReadIsOneLine) {
    EnsureTestApplication();
    Configuration config;
    config.Record().model = 6;
    RecordingDriver driver;
    driver.failWith = [](const std::string& call) {
        // Model 6 has its status read by this call. When it fails, the single line replaces the
        // whole list, the data lost counts included, though one is set below.
        if (call == "GetStatus15") throw OMRScanner::EndOfOperationTimeout("Bed/Head/Head");
    };
    SheetRecord record{};
    record.Side(0).dataLost = 2;
    EXPECT_EQ(std::vector<std::string>{"Scanner status unavailable"}, ScanningErrorDialogLines(driver, 6, record));
}

TEST(ScanningDialogs, SavedPositionIsUsedAgain) {
    EnsureTestApplication();
    Configuration config;
    config.Record().scanningErrorDialog = ConfigRect{40, 50, 400, 350};
    RecordingDriver driver;
    SheetRecord record{};
    ScriptedOperator op;
    QPoint at;
    op.ExpectDialog("SCANNINGERROR").Do([&](QDialog& d) {
        at = d.frameGeometry().topLeft();
        d.findChild<QPushButton*>("retry")->click();
    });
    EXPECT_EQ(ScanningErrorRetry, RunScanningErrorDialog(nullptr, driver, record, config));
    EXPECT_EQ(QPoint(40, 50), at);
    // The place is stored again on closing, and a dialog that was not moved must store the same
    // corner.
    EXPECT_EQ(40, config.Record().scanningErrorDialog.left);
    EXPECT_EQ(50, config.Record().scanningErrorDialog.top);
}
