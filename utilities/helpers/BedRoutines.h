// What the "Bed Helper" and its two displays do to the scanner, without widgets: the motor run,
// the feed, the A/D and bed status polls. They run on a worker thread or on the dialog's thread;
// everything they share with the dialog is atomic.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "utilities/worker/DialogWorker.h"
#include "drivers/interface/OMRScanner.h"
#include "drivers/interface/ScannerController.h"
#include "models/ModelCatalogue.h"

// ---- Motor ----
// The model's motor register from the model catalogue.
using MotorValues = MotorRegister;
MotorValues MotorValuesFor(Model model);
inline constexpr int MotorRunIntervalMs = 250;

// Writes the run value every interval while the run mode is Running, then the stop value. When
// a run write fails, one stop write is still tried (its own failure ignored) before the first
// failure goes on: the motor must not be left running.
void RunMotor(ScannerController& bed, Model model, const RunControl& control, const std::function<void(int ms)>& wait);

// ---- Feed ----
// The check boxes, written by the dialog, read by the feed at the top of each sheet.
struct FeedOptions {
    std::atomic<bool> prePick{false};
    std::atomic<bool> print{false};
    std::atomic<bool> folded{false};
};

// The test line printed on each fed sheet: the 64 codes 20h..5Fh in ascending order.
std::string FeedTestLine();
inline constexpr uint8_t CommandNotFolded = 25, CommandFolded = 26, CommandFeed = 19, CommandFeedPrePick = 20;
inline constexpr int FeedEndWaitMs = 5000, FoldedEndWaitMs = 100, MainStacker = 1;

// Feeds one sheet, or sheets while the run mode is Running.
void FeedSheets(OMRScanner& driver, Model model, const FeedOptions& options, const RunControl& control);

// ---- Worker failures ----
// Message number of a worker's failure: device 5 (a controller that does not answer among
// them), unexpected 6, anything else 1; text is the driver error's own message (empty for
// anything else), detail the line naming the controller it met (ControllerFailureLine).
struct WorkerFailure {
    unsigned id = 0;
    std::string text;
    std::string detail;
};
WorkerFailure MapWorkerFailure(const std::exception_ptr& error);

// ---- The displays ----
// A poll loop never spins a core: each cycle takes at least this long (against a real scanner
// the link's own answer takes longer; against an unpaced simulator the floor paces it).
inline constexpr std::chrono::milliseconds PollFloor{5};
// Runs cycle() while running is set, no faster than one cycle per floor.
void PollWhile(const std::atomic<bool>& running, std::chrono::milliseconds floor, const std::function<void()>& cycle);

struct AdValues {
    uint8_t input = 0xFF;
    uint8_t output = 0xFF;
    uint8_t thickness = 0xFF;
    bool operator==(const AdValues&) const = default;
};
std::string AdText(const AdValues& v);  // "%02X %02X %02X"

inline constexpr uint16_t RegSolenoid = 155, RegAdInput = 136;

// One A/D cycle: the solenoid write the model asks for, then the three registers; the values
// when they differ from the last ones handed out.
class AdPoller {
public:
    AdPoller(ScannerController& bed, Model model) : bed(bed), model(model) {}
    std::optional<AdValues> Cycle(bool solenoid);
    // Solenoid off when the display closes (models with a solenoid; failure ignored).
    void SolenoidOff();

private:
    ScannerController& bed;
    Model model;
    AdValues previous;  // FFh FFh FFh before the first cycle
    int previousSolenoid = -1;
};

using BedStatus = std::array<uint8_t, 10>;
std::string BedStatusText(const BedStatus& s);  // ten "%02X" separated by spaces

// A feed started from one of the displays while its poll goes on (their "&Feed"): one sheet with
// the Bed Helper's choices. Each status report or register read is an operation of its own on the
// bed's link and takes the place of the feed's end signal there, so the feed's end is read from
// the bed status: the sheet waits at the stacking position with the path clear (it is then printed
// on when asked and stacked in the main stacker, as the Bed Helper's feed does), or byte 0 tells
// not ready, hopper empty or jam (the sheet stays where it is), or FeedEndWaitMs passed.
class DisplayFeed {
public:
    DisplayFeed(OMRScanner& driver, Model model, const FeedOptions* options)
        : driver(driver), model(model), options(options) {}
    // last: the status last read; a sheet it shows waiting at the stacking position is stacked
    // first, so the sheet that arrives there is this feed's.
    void Start(const BedStatus& last);
    bool Running() const { return running; }
    // With each status read while running: ends the feed when the status says it is over.
    void Watch(const BedStatus& now);
    BedStatus ReadStatus();  // with the model's status operation

private:
    OMRScanner& driver;
    Model model;
    const FeedOptions* options;
    bool running = false;
    std::chrono::steady_clock::time_point start{};
};

// What the bed status display shows: the ten bytes, and whether a feed it started is under way.
struct BedStatusReport {
    BedStatus status{};
    bool feeding = false;
    bool operator==(const BedStatusReport&) const = default;
};

// One bed status cycle with the model's status operation; the report when it changed. With feed
// set, a DisplayFeed starts at the top of the cycle.
class BedStatusPoller {
public:
    BedStatusPoller(OMRScanner& driver, Model model, const FeedOptions* options = nullptr)
        : driver(driver), model(model), feed(driver, model, options) {
        previous.status.fill(0xFF);
    }
    std::optional<BedStatusReport> Cycle(bool startFeed = false);

private:
    OMRScanner& driver;
    Model model;
    DisplayFeed feed;
    BedStatusReport previous;
};

// What the A/D display shows: the three readings, and whether a feed it started is under way.
struct AdReport {
    AdValues values;
    bool feeding = false;
    bool operator==(const AdReport&) const = default;
};

// The A/D cycle of AdPoller, and while a DisplayFeed it started runs, the bed status that tells
// the feed's end.
class AdFeedPoller {
public:
    AdFeedPoller(OMRScanner& driver, Model model, const FeedOptions* options)
        : poller(*driver.GetController(0), model), feed(driver, model, options) {}
    std::optional<AdReport> Cycle(bool solenoid, bool startFeed);

private:
    AdPoller poller;
    DisplayFeed feed;
    AdReport previous;
};

// Names of the bed status bits the scanner defines (empty where a bit has no meaning of its own).
const char* BedStatusBitName(int byte, int bit);
