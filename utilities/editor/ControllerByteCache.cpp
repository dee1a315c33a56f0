#include "utilities/editor/ControllerByteCache.h"

#include <algorithm>
#include <utility>

#include "drivers/interface/OMRScanner.h"
#include "drivers/interface/ScannerController.h"
#include "utilities/core/ControllerFailure.h"

ControllerByteCache::ControllerByteCache(LinkFor links, int controller, int space)
    : links(std::move(links)), controller(controller), space(space), entries(65536, NotLoaded) {}

void ControllerByteCache::Select(int newController, int newSpace) {
    if (newController == controller && newSpace == space) return;
    controller = newController;
    space = newSpace;
    Clear();
}

void ControllerByteCache::Clear() { std::fill(entries.begin(), entries.end(), NotLoaded); }

uint8_t ControllerByteCache::Fetch(unsigned address) {
    address &= 0xFFFF;
    if (entries[address] == NotLoaded) ReadLine(address & ~0xFu);
    return static_cast<uint8_t>(entries[address]);
}

void ControllerByteCache::ReadLine(unsigned base) {
    uint8_t line[16] = {};
    try {
        ScannerController& link = links(controller);
        if (space == Registers)
            link.ReadRegisters(static_cast<uint16_t>(base), line, 16);
        else
            link.ReadMemoryBlock(static_cast<uint16_t>(base), line, 16);
    } catch (const OMRScanner::Error&) {
        std::fill(std::begin(line), std::end(line), uint8_t{0});
        Failed();
    }
    for (unsigned i = 0; i < 16; ++i) entries[base + i] = line[i];
}

void ControllerByteCache::Write(unsigned address, uint8_t value) {
    address &= 0xFFFF;
    const uint16_t before = entries[address];
    entries[address] = value;
    try {
        ScannerController& link = links(controller);
        if (space == Registers)
            link.WriteRegister(static_cast<uint16_t>(address), value);
        else
            link.WriteMemory(static_cast<uint16_t>(address), value);
    } catch (const OMRScanner::Error&) {
        entries[address] = before;
        Failed();
    }
}

// In a handler: the first failure until the flag is taken names the controller.
void ControllerByteCache::Failed() {
    if (!error) errorLine = ControllerFailureLine(std::current_exception());
    error = true;
}

bool ControllerByteCache::TakeError() { return std::exchange(error, false); }
