// The virtual USB scanner: bed, top head, bottom head and printer controllers, each on its
// own virtual line, and an optional bar code reader on a fifth line. It plays the scanner's
// side only: command bytes in, replies, data streams and end-of-operation signals out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "drivers/interface/OMRScanner.h"
#include "simulator/common/SimulatedScanner.h"

enum class USBSimReader {
    None,
    KindA,         // 9600 baud; answers the detection, sends each sheet's text as it passes
    KindAWithDtr,  // as KindA, but sends the text when the host raises DTR again
    KindB,         // 19200 baud; "ready" greeting, sends each sheet's text as it passes
};

// Faults of one link, for the next command that matches (any command with -1).
enum class USBLinkFault {
    Nak,               // N-ZEB: 0xD5 instead of the acknowledgement
    NoAck,             // N-ZEB: no acknowledgement (the command is lost); earlier board: ignored
    WrongAck,          // N-ZEB: a stray byte instead of the acknowledgement
    NoEndOfOperation,  // the command is carried out but its end is never signalled
};

struct USBSimulatorOptions {
    bool nZeb = true;    // N-ZEB interface board (DSR looped to DTR); else the earlier board
    bool paced = false;  // bytes take the time the wire would take (SetPaced adds the transport's time)
    USBSimReader reader = USBSimReader::None;
    uint8_t thicknessBaseline = 8;  // bed register 138 with no sheet
    int thicknessCountsPerMil = 4;  // register 139 after a sheet: baseline + this * the sheet's mils
    int sheetExitMs = 10;           // from the last head byte to the bed's end of operation
    bool fiberLoopback = false;     // start with the fiber-optic loopback wiring (SetFiberLoopback)
};

// A cable fault of the fiber-optic loopback wiring, on the direction from one host line. Bytes
// are counted per burst: a burst ends when traffic has come the other way or the line has been
// quiet for 50 ms. Bursts are counted from when the fault is set.
struct USBFiberFault {
    enum Kind { None, DropAfter, FlipBits } kind = None;
    int from = 0;         // the sending line: USBSimulator::Bed .. Printer
    size_t byte = 0;      // DropAfter: the bytes of a burst that get through; FlipBits: the spoiled byte (from 1)
    uint8_t mask = 0x01;  // FlipBits: the bits flipped
    int everyNth = 1;     // of the bursts reaching `byte`: the first, then every n-th
};

// One register write or memory write stream as a controller took it.
struct USBWriteRecord {
    bool toMemory = true;  // command 5; command 4 writes registers
    uint16_t start = 0;    // address of the first byte
    std::vector<uint8_t> bytes;
    bool bootLoader = false;  // taken by the boot loader (bare framing), else by the firmware
};

// What a controller's boot loader saw since it was last entered (execute at 0020h, or power-up
// without firmware). Entering it again starts a new session.
struct USBBootLoaderSession {
    bool entered = false;
    size_t bytesWritten = 0;  // bytes written into memory during the session
    size_t strayBytes = 0;    // bytes it took outside a write: commands it does not know
    bool running = false;     // an execute elsewhere has started the downloaded image
    uint16_t entry = 0;       // where it started
    uint32_t imageSum = 0;    // identity of the image: sum of address * 257 + byte over the session's writes
};

// What crossed one controller's line, for timing the host against the wire: bytes each way and the
// commands by framing (a bare command is one the boot loader took without the N-ZEB prefix).
struct USBLineTally {
    uint64_t bytesFromHost = 0;
    uint64_t bytesToHost = 0;
    size_t framedCommands = 0;
    size_t bareCommands = 0;
    size_t bareSetAddresses = 0;
    size_t executes = 0;
};

// The same identity computed from an image's (address, bytes) blocks.
uint32_t USBImageSum(const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& blocks);

class USBSimulator : public SimulatedScanner {
public:
    enum Controller : int { Bed = 0, TopHead = 1, BottomHead = 2, Printer = 3, Reader = 4 };

    virtual void InjectLinkFault(int controller, USBLinkFault fault, int command = -1) = 0;
    // A transport moved by hand: each sheet waits at every place on its path (entry, reaching
    // the heads, under the heads, exit) until StepFeed moves it on, so a host can look at each
    // place however slowly it runs. AwaitFeedStep waits until the sheet stands at its next place;
    // StepFeed moves it on and waits until it stands at the next one or has arrived. Both say
    // false when that does not happen within timeoutMs.
    virtual void SetFeedStepped(bool on) = 0;
    virtual bool AwaitFeedStep(int timeoutMs) = 0;
    virtual bool StepFeed(int timeoutMs) = 0;
    // A controller that takes bytes and never answers, until told otherwise.
    virtual void SetSilent(int controller, bool silent) = 0;
    // The next reply of the controller to one of its own commands (a status, a gain reply) is
    // cut to the first `bytes` bytes.
    virtual void CutNextReply(int controller, size_t bytes) = 0;
    // Which head's data a sheet with SheetFault::DataLost loses (the top head's by default).
    virtual void SetDataLostHead(int controller) = 0;
    // The controller's line vanishes (the host's port operations fail from now on).
    virtual void Unplug(int controller) = 0;

    virtual uint8_t Register(int controller, uint8_t index) const = 0;
    virtual void SetRegister(int controller, uint8_t index, uint8_t value) = 0;
    virtual std::vector<uint8_t> Memory(int controller, uint16_t address, size_t count) const = 0;
    virtual bool InBootLoader(int controller) const = 0;
    virtual void SetBootLoader(int controller, bool on) = 0;  // as after power-up without firmware

    // Command bytes each controller received, in order (the bytes after the N-ZEB prefix).
    virtual std::vector<uint8_t> Commands(int controller) const = 0;
    virtual USBLineTally Tally(int controller) const = 0;
    virtual std::vector<bool> PrintedInverted() const = 0;  // one entry per printed text
    virtual bool Folded() const = 0;                        // bed commands 25/26
    virtual std::pair<int, int> ThicknessLimits() const = 0;
    virtual size_t HostBreaks(int controller) const = 0;  // breaks the host sent
    // Register writes and memory streams each controller took, in order (finished ones).
    virtual std::vector<USBWriteRecord> Writes(int controller) const = 0;
    virtual USBBootLoaderSession BootLoaderSession(int controller) const = 0;

    // The fiber-optic loopback wiring: the controllers are cut off and the host lines patched
    // bed to top and bottom to printer, both ways, bytes and breaks at the lines' pace.
    virtual void SetFiberLoopback(bool on) = 0;
    virtual void SetFiberFault(const USBFiberFault& fault) = 0;
    // Memory cells first..last of a controller hold the bits of mask at value whatever is written
    // (mask 0: healthy again); the link and its acknowledgements stay intact.
    virtual void SetStuckBits(int controller, uint16_t first, uint16_t last, uint8_t mask, uint8_t value) = 0;
    // Whether the host has the controller's line open.
    virtual bool IsHostOpen(int controller) const = 0;
};

// Creates the five virtual lines under the given names ("virtual:<name>" reaches them through
// the port table) and starts the scanner. An empty reader name means no reader line.
// model: ModelCorvan10, ModelCorvan15USB or ModelCorvan21USB (the motor register differs).
std::unique_ptr<USBSimulator> CreateUSBSimulator(Model model, const std::string names[4], const std::string& readerName,
                                                 const USBSimulatorOptions& options = {});

// The calibration deck: 27 TMs per sheet with a black, a white, a level 7 and a level F row
// in raw readings (0..63, read mode 2). Face up the top head sees the printed face; face down
// the bottom head sees it, last TM first. Each sheet varies a little from the others.
std::vector<SimulatedSheet> CalibrationDeck(bool faceUp, int sheets = 5);

// The bytes a head sends for one side in a read mode (without the end-of-data signal):
// levels packed two per byte in mode 1, one byte per cell otherwise, then the pad byte.
std::vector<uint8_t> USBHeadStreamFor(const SheetSide& side, int readMode);
