// The kernel's tty line interface, kept in one source because the arbitrary-rate settings
// record (termios2, needed for 76800 and 153600 baud) cannot share a file with <termios.h>.
// Every function returns 0 or the system error number.
#pragma once

#include <cstdint>

namespace ttyline {

// A complete copy of a line's settings, arbitrary rate included; opaque outside.
struct Settings {
    alignas(8) unsigned char bytes[64];
};

int Get(int fd, Settings& out);
int Set(int fd, const Settings& settings);
// From `base`: raw 8-bit transfer at `baud` (any rate), 7 or 8 data bits, parity 0 none,
// 1 odd, 2 even, 3 mark, 4 space, 1 or 2 stop bits, no flow control, errors marked in the
// input, a read of 0 bytes only at hang-up. Other settings stay as in `base`.
void MakeRaw(Settings& settings, uint32_t baud, int dataBits, int parity, int stopBits);
uint32_t Baud(const Settings& settings);
int DataBits(const Settings& settings);
bool ParityOn(const Settings& settings);

int SetModemLines(int fd, bool dtr, bool rts);  // raises the lines that are true
int ClearModemLines(int fd, bool dtr, bool rts);
int GetDsr(int fd, bool& dsr);
int SetBreak(int fd, bool on);
int FlushInput(int fd);
int Drain(int fd);
int InputWaiting(int fd, int& count);
int SetExclusive(int fd, bool on);

// The error counters of the driver (ENOTTY or EINVAL where it keeps none).
struct Counters {
    uint32_t frame = 0, overrun = 0, parity = 0, brk = 0, bufOverrun = 0;
};
int GetCounters(int fd, Counters& out);

// USB-serial adapters with a latency timer: ask for the low-latency mode; `was` tells the
// previous state so it can be put back.
int SetLowLatency(int fd, bool on, bool& was);

}  // namespace ttyline
