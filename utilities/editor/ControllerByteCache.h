// What the register and memory editor knows of one controller: one entry per address, either
// a byte read from the controller or "not loaded". Bytes are read in aligned 16-byte lines and
// kept until the cache is cleared, so a byte is never read from the controller on its own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ScannerController;

class ControllerByteCache {
public:
    enum Space : int { Registers = 0, Memory = 1 };
    static constexpr uint16_t NotLoaded = 0xFFFF;

    // The link of a controller by index (0 bed, 1 top head, 2 bottom head, 3 printer).
    using LinkFor = std::function<ScannerController&(int controller)>;

    ControllerByteCache(LinkFor links, int controller, int space);

    int Controller() const { return controller; }
    int AddressSpace() const { return space; }
    // Highest address of the space: FFh for registers, FFFFh for memory.
    static unsigned LastAddress(int space) { return space == Registers ? 0xFFu : 0xFFFFu; }

    // Takes a controller and space; the cache is cleared when either differs from the one held.
    void Select(int controller, int space);
    void Clear();

    bool IsLoaded(unsigned address) const { return entries[address & 0xFFFF] != NotLoaded; }
    // The byte at the address, reading its line first when it is not loaded. A line that cannot be
    // read becomes 16 zeros (until the next clear) and sets the error flag.
    uint8_t Fetch(unsigned address);
    // Writes a typed byte to the controller. When the write fails the entry takes back what it held
    // before, so the view never shows a value the controller was not given, and the flag is set.
    void Write(unsigned address, uint8_t value);

    bool HasError() const { return error; }
    // The line naming the controller that failed first since the flag was last taken (empty when
    // the error names none).
    const std::string& ErrorLine() const { return errorLine; }
    // The error flag, cleared.
    bool TakeError();

private:
    void ReadLine(unsigned base);
    void Failed();

    LinkFor links;
    int controller;
    int space;
    std::vector<uint16_t> entries;
    bool error = false;
    std::string errorLine;
};
