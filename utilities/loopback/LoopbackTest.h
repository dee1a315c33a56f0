// The loopback tests: blocks of pseudo-random bytes sent through the links, pass after pass, and
// compared with what comes back. Mode 1 loops the host lines through fiber-optic cables (bed to
// top, bottom to printer); modes 2 and 3 write each block into a controller's memory and read it
// back (with the firmware running, or with the boot loader after power-up).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ScannerController;
class RunControl;

enum LoopbackMode : int { FiberOptic = 1, ControllerFirmware = 2, ControllerBootLoader = 3 };

inline constexpr uint32_t LoopbackPassLimit = 50000;  // passes run while below it
inline constexpr int FiberReadTimeoutMs = 1000;
inline constexpr uint16_t ControllerBlockAddress = 0xC000;

const char* LoopbackCaption(int mode);
const char* LoopbackNote(int mode);
const char* LoopbackChannelName(int channel);  // "Bed", "Top", "Bottom", "Printer"

// The four blocks of a run, in the order bed, top, bottom, printer: 1024 bytes in mode 1, 16
// otherwise, from a generator with a fixed seed, so every run sends the same bytes; never 1Eh.
using LoopbackBlocks = std::array<std::vector<uint8_t>, 4>;
LoopbackBlocks MakeLoopbackBlocks(int mode);

// One pass as the dialog shows it.
struct LoopbackPass {
    uint32_t pass = 0;
    std::array<bool, 4> failed{};  // bed, top, bottom, printer
    uint32_t failCount = 0;        // passes so far with any channel failed
    std::string errorText;         // this pass's messages, one a line
};

// "%u\t%s\t%s\t%s\t%s\t%u": pass number, Pass or Fail per channel, fail count.
std::string LoopbackPassLine(const LoopbackPass& pass);
// "%02u:%02u:%02u.%u " of a time in milliseconds.
std::string LoopbackElapsedText(uint64_t ms);

// The worker's routine as a plain class: no widgets, state in the run control.
class LoopbackRunner {
public:
    using LinkFor = std::function<ScannerController&(int controller)>;

    LoopbackRunner(LinkFor links, int mode);

    const LoopbackBlocks& Blocks() const { return blocks; }

    // Mode 3 only: the N-ZEB board's controllers take bare commands in their boot loader.
    void Prepare();
    // The four steps of one pass; step failures are results, never errors.
    LoopbackPass RunPass(uint32_t pass, uint32_t& failCount);
    // Passes while the control says run and below the limit; each is reported before the next
    // begins. The caller sets the control to running before the routine starts, so a stop asked
    // for at once is never overwritten.
    void Run(RunControl& control, const std::function<void(const LoopbackPass&)>& report,
             uint32_t limit = LoopbackPassLimit);

private:
    void FiberStep(int channel, int from, int to, LoopbackPass& result);
    void ControllerStep(int channel, LoopbackPass& result);
    static void Fail(LoopbackPass& result, int channel, const std::string& text);

    LinkFor links;
    int mode;
    LoopbackBlocks blocks;
};
