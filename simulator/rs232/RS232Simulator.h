// A virtual RS-232 scanner: plays the scanner's side of the serial command protocol for
// one model on the device end of a line (a virtual line or a pseudo-terminal).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "drivers/interface/OMRScanner.h"
#include "simulator/common/SimulatedScanner.h"

// The scanner's end of a line.
class RS232SimLink {
public:
    virtual ~RS232SimLink() = default;
    // Waits up to timeoutMs for bytes; returns how many were taken (0 on timeout).
    // Throws std::runtime_error when the line is gone for good.
    virtual size_t Read(uint8_t* buffer, size_t max, int timeoutMs) = 0;
    virtual void Write(const uint8_t* data, size_t count) = 0;
    // Damages what the host receives next (line error bits); false where the line cannot.
    virtual bool CanDamage() const { return false; }
    virtual void InjectLineErrors(uint8_t) {}
    // Waits (bounded) until the host has started taking the bytes written so far.
    virtual void AwaitHostReading(int) {}
    // Bytes take the time the host's line settings give them; false where the line cannot.
    virtual bool SetPacing(bool) { return false; }
};

// The simulated scanner's visible state, for tests and the demo.
struct RS232SimState {
    char scanMode = 'i';
    char config[4] = {'s', 'x', 's', '1'};  // feed, letter 2, thickness mode, print orientation
    bool ready = false;                     // as the host and the operator left it
    char readMode = '0';                    // Lucen: read mode character of status page 8
    char formType[2] = {'0', '0'};          // Lucen: form type characters of status page 8
    std::string readerSetUp;                // Corvan8: last "F?S?M?" set-up
    bool sheetInTransport = false;
    uint32_t sheetsFed = 0;
};

class RS232Simulator final : public SimulatedScanner {
public:
    RS232Simulator(Model model, std::unique_ptr<RS232SimLink> link);
    ~RS232Simulator() override;
    RS232Simulator(const RS232Simulator&) = delete;
    RS232Simulator& operator=(const RS232Simulator&) = delete;

    SimulatedDeck& Deck() override { return deck; }
    void SetOperatorReady(bool ready) override;
    void SetStandingFault(SheetFault fault) override;
    SimulatorLog Log() const override;
    void PressButton(int button, int replies = 2) override;
    void SetPaced(bool on) override;
    void SetFeedInterval(int ms) override;

    Model GetModel() const { return model; }
    RS232SimState State() const;
    // Every byte the host sent, in order (for checks of exact command bytes).
    std::vector<uint8_t> Received() const;
    void ClearReceived();
    std::vector<std::vector<uint8_t>> OptionData() const;

    // Scanner set-up and per-command faults.
    void SetReaderBits(uint8_t bits);  // full status byte 2, bits 0..2
    // The bar code reader fitted, by the reader option a driver reports for it (0 none, 1 the
    // two-channel BCR-I, 2 the BCR-II with label positions), in full status byte 2 as the
    // model's family reports it; false, and nothing changes, for a kind the status cannot name.
    // The reader's data goes in each sheet reply's option section, as the sheet carries it.
    bool FitBarCodeReader(int kind);
    // The status byte 2 bits that report the kind on the model (none: the model cannot say it
    // has that reader; BCR-III, reader option 4, is only ever reported by a USB scanner).
    static std::optional<uint8_t> BarCodeReaderBits(Model model, int kind);
    // The bits of the optical character reader (the series-8 Corvan 8 only).
    static std::optional<uint8_t> OpticalCharacterReaderBits(Model model);
    void SetButton(int button, bool pressed);                   // display panel buttons 0 and 1
    void SetScanModeLetter(char letter);                        // as if switched at the panel
    void SetConfigLetter(int index, char letter);               // configuration letters 1..4 (index 0..3)
    void SetHoldAfterModeSwitch(bool hold);                     // status byte 34 'I': a proceed follows a switch
    void SetRefuseModeSwitch(bool refuse);                      // mode switches are ignored
    void SetRefuseDownloads(bool refuse);                       // downloads and reader set-up answer "E"
    void SetSupportedReadModes(const std::string& characters);  // Lucen: page 8 characters it takes
    void SetManualFeedTimeout(int ms);                          // hand feed: give up after this long
    void SetThicknessOfNextSheets(int thickness);               // -1: each sheet's own
    // In scanner thickness mode, a sheet measured outside low..high fails with a thickness
    // error; host mode leaves the judgement to the host. low -1: no check (the default).
    void SetScannerThicknessCheck(int low, int high);
    void DamageNextReplies(int count);    // line errors on the next replies
    void SilenceNextCommands(int count);  // no reply to the next commands

    // Why the sheet reply cannot carry the record's option text (empty when it can): the
    // letters 'a' to 'd' delimit the reply's sections and fields, and the section holds 256
    // bytes. The deck refuses such sheets with this text.
    static std::string OptionTextProblem(const SheetRecord& record);
    // The reply the scanner sends for a sheet (before the run-length coding).
    static std::vector<uint8_t> SheetReplyText(const SimulatedSheet& sheet);
    // A reply as it goes on the line: runs coded, CR LF at the end.
    static std::vector<uint8_t> EncodeLine(const std::vector<uint8_t>& text);

private:
    enum class Collect {
        None,
        Display,
        OptionData,
        PrintPosition,
        PrintText,
        Mode,
        Application,
        Runtime,
        SetUp,
        Status,
        Escape
    };
    enum class Pending { None, Application, Runtime, ReaderSetUp };

    void Serve();
    void Feed(uint8_t byte);
    void Finish(Collect what, const std::vector<uint8_t>& body);
    void Proceed();
    void StartRead();
    void TakeSheet();
    void FeedSheet(SimulatedSheet sheet);
    void Stacked(int stacker);
    void ApplyFault(SheetFault fault);
    void CheckPendingRead();
    void Reply(const std::vector<uint8_t>& text, bool damage = false);
    void SendEncoded(const std::vector<uint8_t>& line, bool damage);
    void StatusReply(uint8_t page);
    std::vector<uint8_t> FullStatus() const;
    bool HandFed() const;
    bool ModeLetterKnown(char letter) const;
    bool OnLine() const { return state.ready && operatorReady && standing != SheetFault::NotReady; }
    // A scanner with an empty input hopper does not go ready (hand-fed models wait for a sheet).
    bool IsReady() const { return OnLine() && (HandFed() || deck.Size() > 0); }
    // Bed status bits: not ready, input hopper empty, jam.
    uint8_t BedStatus() const;
    bool HopperEmpty() const;
    void ResetScanner();
    // The operator has cleared a jam: the sheet is out of the path and back on top of the hopper.
    void ClearJam();

    const Model model;
    std::unique_ptr<RS232SimLink> link;
    SimulatedDeck deck;

    mutable std::mutex mutex;
    RS232SimState state;
    SimulatorLog log;
    std::vector<uint8_t> received;
    std::vector<std::vector<uint8_t>> optionData;
    bool operatorReady = true;
    SheetFault standing = SheetFault::None;
    uint8_t readerBits = 0;
    bool buttons[2] = {false, false};
    int buttonPresses[2] = {0, 0};  // full status replies that still report a momentary press
    int feedIntervalMs = 0;
    bool feedDelayed = false;  // a feed waits for its interval to pass
    std::chrono::steady_clock::time_point feedAt{};
    int printPosition = 0;  // for the next print text
    int thicknessCheckLow = -1, thicknessCheckHigh = 255;
    bool holdAfterSwitch = false;
    bool refuseModeSwitch = false;
    bool refuseDownloads = false;
    std::string readModes = "012345";
    int manualFeedTimeoutMs = 30000;
    int thicknessOverride = -1;
    int damageNext = 0;
    int silenceNext = 0;

    // Protocol state.
    Collect collecting = Collect::None;
    std::vector<uint8_t> body;
    bool goOnExpected = false;  // the next proceed only lets the scanner go on
    Pending pending = Pending::None;
    uint8_t readErrors = 0;     // status byte 6 bits of the last read
    uint8_t commandErrors = 0;  // status byte 7 bits of the last read
    uint32_t thickness = 0;
    bool readPending = false;
    std::chrono::steady_clock::time_point readDeadline{};
    std::vector<uint8_t> lastLine;
    // The sheet that jammed, stuck in the path (no stacker takes it), as it lies in the hopper.
    std::optional<SimulatedSheet> jammedSheet;

    std::atomic<bool> stopping{false};
    std::thread server;
};

// Creates and registers the virtual line NAME ("virtual:NAME" reaches it) and serves a
// scanner of the model on its device end until the simulator is destroyed.
std::unique_ptr<RS232Simulator> CreateRS232Simulator(Model model, const std::string& lineName);

// Demo sheets: sheet n has `frontTMs` and `backTMs` rows of levels that depend on n, the row
// and the cell, TM track level 15, thickness 40 + n % 50 and, when asked, two option fields.
SimulatedSheet MakeDemoSheet(int n, int frontTMs = 40, int backTMs = 40, bool optionText = false);
std::vector<SimulatedSheet> MakeDemoDeck(int count, int frontTMs = 40, int backTMs = 40, bool optionText = false);
