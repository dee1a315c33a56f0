/*
 * Generates the test blocks, sends them through the scanner links and judges what returns. Run
 * prepares the controllers, then calls RunPass until it is stopped or reaches the limit, handing
 * each result to the caller's function. RunPass takes the four channels in turn, by FiberStep in
 * mode 1 and ControllerStep otherwise, and both record mismatches through Fail. The remaining
 * functions supply the texts the dialog and timeline show.
 */
#include "utilities/loopback/LoopbackTest.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "utilities/worker/DialogWorker.h"
#include "drivers/interface/OMRScanner.h"
#include "drivers/interface/ScannerController.h"
#include "drivers/serial/SerialPort.h"

// Any value other than the first two modes gets the boot loader caption, so there is always a
// string to return; LoopbackNote chooses the same way.
const char* LoopbackCaption(int mode) {
    switch (mode) {
    case FiberOptic: return "Fiber-optic Loopback Test";
    case ControllerFirmware: return "Controller Loopback Test (Firmware)";
    default: return "Controller Loopback Test (Bootloader)";
    }
}

const char* LoopbackNote(int mode) {
    switch (mode) {
    case FiberOptic:
        return "Make sure you have connected the fiber-optic cables BED(1) to TOP(2) and BOTTOM(3) to PRINTER(4) "
               "before initiating this test.";
    case ControllerFirmware:
        return "Make sure you have downloaded the firmware into the scanner before starting this test, otherwise "
               "all channels will fail.";
    default:
        return "Make sure you have powered the scanner off and then back on before performing this test, otherwise "
               "all channels will fail.";
    }
}

const char* LoopbackChannelName(int channel) {
    static const char* const names[4] = {"Bed", "Top", "Bottom", "Printer"};
    // The mask keeps the index inside the table: 4 gives "Bed" again.
    return names[channel & 3];
}

// One generator state runs on through all four blocks, so they take successive stretches of the
// sequence. From seed 1 the first state is 2745024, and its bits 16 to 23 give 29h.
LoopbackBlocks MakeLoopbackBlocks(int mode) {
    const size_t length = mode == FiberOptic ? 1024 : 16;
    uint32_t state = 1;  // the same seed in every run
    LoopbackBlocks blocks;
    for (auto& block : blocks) {
        block.reserve(length);
        // Loops on the size, not a counter, so a skipped byte is replaced by the next and the
        // block still reaches its full length.
        while (block.size() < length) {
            state = state * 214013u + 2531011u;
            const auto byte = static_cast<uint8_t>(state >> 16);
            if (byte == 0x1E) continue;  // the command prefix never goes into a block
            block.push_back(byte);
        }
    }
    return blocks;
}

std::string LoopbackPassLine(const LoopbackPass& p) {
    auto word = [](bool failed) { return failed ? "Fail" : "Pass"; };
    char text[128];
    std::snprintf(text, sizeof text, "%u\t%s\t%s\t%s\t%s\t%u", p.pass, word(p.failed[0]), word(p.failed[1]),
                  word(p.failed[2]), word(p.failed[3]), p.failCount);
    return text;
}

// Cuts off rather than rounds: 3723456 ms gives "01:02:03.4 ". Hours do not wrap at 24 and grow
// past two digits from 100 on.
std::string LoopbackElapsedText(uint64_t ms) {
    const auto tenths = static_cast<unsigned>(ms / 100 % 10);
    const uint64_t seconds = ms / 1000;
    char text[64];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u.%u ", static_cast<unsigned>(seconds / 3600),
                  static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60), tenths);
    return text;
}

LoopbackRunner::LoopbackRunner(LinkFor links, int mode)
    : links(std::move(links)), mode(mode), blocks(MakeLoopbackBlocks(mode)) {}

void LoopbackRunner::Prepare() {
    if (mode != ControllerBootLoader) return;
    // Controller 0 answers for the board; if it is the N-ZEB interface, all four links are
    // switched.
    if (!links(0).IsNZebInterface()) return;
    for (int i = 0; i < 4; ++i) links(i).SetBootLoaderMode(true);
}

// Marks the channel and appends the text on a new line, so one pass can carry messages from
// several channels.
void LoopbackRunner::Fail(LoopbackPass& result, int channel, const std::string& text) {
    result.failed[channel] = true;
    if (!result.errorText.empty()) result.errorText += '\n';
    result.errorText += text;
}

// Bytes left in the receiving link (wake-up bytes of the open that crossed the loop, the tail of
// a block that came too late for the last pass) would be taken for this block's: they go first.
void LoopbackRunner::FiberStep(int channel, int from, int to, LoopbackPass& result) {
    const std::vector<uint8_t>& block = blocks[channel];
    std::vector<uint8_t> received(block.size());
    size_t got = 0;
    links(to).GetPort().PurgeInput();
    links(from).WriteBytes(block.data(), block.size());
    links(to).ReadBytes(received.data(), received.size(), &got, FiberReadTimeoutMs);
    // The count is checked too: the buffer starts as zeros, so after a short read a block ending
    // in zeros could otherwise compare equal.
    if (got != block.size() || received != block)
        Fail(result, channel, std::string("Block Compare Error - ") + LoopbackChannelName(channel));
}

// Only for the 16-byte blocks of modes 2 and 3: a 1024-byte block would run past the local buffer
// in the comparison.
void LoopbackRunner::ControllerStep(int channel, LoopbackPass& result) {
    const std::vector<uint8_t>& block = blocks[channel];
    ScannerController& link = links(channel);
    uint8_t back[17] = {};
    link.WriteMemoryBlock(ControllerBlockAddress, block.data(), block.size());
    link.ReadMemoryBlock(ControllerBlockAddress, back, sizeof back);
    // The comparison covers the block's own length, so the 17th byte read has no effect on the
    // result.
    if (!std::equal(block.begin(), block.end(), back))
        Fail(result, channel, std::string("Block Compare Error - ") + LoopbackChannelName(channel));
}

LoopbackPass LoopbackRunner::RunPass(uint32_t pass, uint32_t& failCount) {
    LoopbackPass result;
    result.pass = pass;
    // Fiber wiring: bed sends to top, top to bed, bottom to printer, printer to bottom.
    static const int fiberPeer[4] = {1, 0, 3, 2};
    for (int channel = 0; channel < 4; ++channel) {
        try {
            if (mode == FiberOptic)
                FiberStep(channel, channel, fiberPeer[channel], result);
            else
                ControllerStep(channel, result);
        } catch (const OMRScanner::Error& e) {
            // Caught per channel, so an error on one link still lets the others be tested in the
            // same pass.
            Fail(result, channel, e.message);
        }
    }
    // Counts passes, not channels: with a count of 1 so far, a pass where two channels fail makes
    // it 2.
    if (result.failed[0] || result.failed[1] || result.failed[2] || result.failed[3]) ++failCount;
    result.failCount = failCount;
    return result;
}

void LoopbackRunner::Run(RunControl& control, const std::function<void(const LoopbackPass&)>& report, uint32_t limit) {
    uint32_t failCount = 0;
    Prepare();
    // The control is asked before each pass, so a stop never cuts one short. The limit itself is
    // not run: a limit of 3 reports passes 1 and 2.
    for (uint32_t pass = 1; control.KeepRunning() && pass < limit; ++pass) report(RunPass(pass, failCount));
}
