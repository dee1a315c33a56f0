// Only the kernel's own headers here: <asm/termbits.h> defines a struct termios of its own.
#include "drivers/serial/TtyLine.h"

#include <asm/termbits.h>
#include <linux/serial.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

namespace ttyline {

namespace {
// Settings holds the kernel's struct as raw bytes; TCGETS2 would write past them if the struct
// were larger.
static_assert(sizeof(termios2) <= sizeof(Settings::bytes));

termios2& T(Settings& s) { return *reinterpret_cast<termios2*>(s.bytes); }
const termios2& T(const Settings& s) { return *reinterpret_cast<const termios2*>(s.bytes); }

int Result(int r) { return r < 0 ? errno : 0; }
}  // namespace

int Get(int fd, Settings& out) {
    memset(out.bytes, 0, sizeof out.bytes);
    return Result(ioctl(fd, TCGETS2, &T(out)));
}

// TCSETS2 takes effect at once without waiting for output, so TtyDevice drains before it restores
// the saved settings.
int Set(int fd, const Settings& settings) { return Result(ioctl(fd, TCSETS2, &T(settings))); }

// Edits the settings in memory; nothing reaches the line until Set. Other values fall back: data
// bits other than 7 mean 8, stop bits other than 2 mean 1, parity outside 1 to 4 means none.
void MakeRaw(Settings& settings, uint32_t baud, int dataBits, int parity, int stopBits) {
    termios2& t = T(settings);
    // Input: report parity and framing errors and breaks as marked bytes (0xFF 0x00 x),
    // a literal 0xFF doubled; no stripping, no translation, no software flow control.
    t.c_iflag &= ~(IGNBRK | BRKINT | IGNPAR | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | IUCLC | IMAXBEL);
    t.c_iflag |= INPCK | PARMRK;
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ICANON | ECHO | ECHOE | ECHOK | ECHONL | ISIG | IEXTEN | NOFLSH | TOSTOP);
    // Speed bits are cleared in both the output and the input position, since BOTHER is ORed in
    // below and leftover bits would change the code.
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= CLOCAL | CREAD | (dataBits == 7 ? CS7 : CS8) | (stopBits == 2 ? CSTOPB : 0);
    switch (parity) {
    case 1: t.c_cflag |= PARENB | PARODD; break;
    case 2: t.c_cflag |= PARENB; break;
    case 3: t.c_cflag |= PARENB | CMSPAR | PARODD; break;  // stick parity, always 1
    case 4: t.c_cflag |= PARENB | CMSPAR; break;           // stick parity, always 0
    default: break;
    }
    // BOTHER makes the kernel take the rates as plain numbers from the two speed fields, so 250000
    // can be asked for without a B constant; the shifted copy covers input.
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = baud;
    t.c_ospeed = baud;
    // The descriptor is non-blocking; VMIN 1 makes an empty read EAGAIN, so that a read of
    // 0 bytes means the line hung up.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

uint32_t Baud(const Settings& settings) { return T(settings).c_ospeed; }
int DataBits(const Settings& settings) { return (T(settings).c_cflag & CSIZE) == CS7 ? 7 : 8; }
bool ParityOn(const Settings& settings) { return (T(settings).c_cflag & PARENB) != 0; }

// Raises only the lines passed as true; false leaves a line as it is, so SetDtr can move DTR
// without touching RTS.
int SetModemLines(int fd, bool dtr, bool rts) {
    int bits = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
    return Result(ioctl(fd, TIOCMBIS, &bits));
}

int ClearModemLines(int fd, bool dtr, bool rts) {
    int bits = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
    return Result(ioctl(fd, TIOCMBIC, &bits));
}

int GetDsr(int fd, bool& dsr) {
    int bits = 0;
    if (ioctl(fd, TIOCMGET, &bits) < 0) return errno;
    dsr = (bits & TIOCM_DSR) != 0;
    return 0;
}

int SetBreak(int fd, bool on) { return Result(ioctl(fd, on ? TIOCSBRK : TIOCCBRK)); }
int FlushInput(int fd) { return Result(ioctl(fd, TCFLSH, TCIFLUSH)); }
// The argument matters: with 0, TCSBRK would send a break.
int Drain(int fd) { return Result(ioctl(fd, TCSBRK, 1)); }  // tcdrain
int InputWaiting(int fd, int& count) { return Result(ioctl(fd, FIONREAD, &count)); }
int SetExclusive(int fd, bool on) { return Result(ioctl(fd, on ? TIOCEXCL : TIOCNXCL)); }

// The counts are running totals, so new errors show as a difference between two readings. On
// failure out is left untouched.
int GetCounters(int fd, Counters& out) {
    serial_icounter_struct icount{};
    if (ioctl(fd, TIOCGICOUNT, &icount) < 0) return errno;
    out.frame = static_cast<uint32_t>(icount.frame);
    out.overrun = static_cast<uint32_t>(icount.overrun);
    out.parity = static_cast<uint32_t>(icount.parity);
    out.brk = static_cast<uint32_t>(icount.brk);
    out.bufOverrun = static_cast<uint32_t>(icount.buf_overrun);
    return 0;
}

// On success was holds the flag as it stood before the call, so the caller knows whether to
// restore it at close. The other fields go back as read.
int SetLowLatency(int fd, bool on, bool& was) {
    serial_struct info{};
    if (ioctl(fd, TIOCGSERIAL, &info) < 0) return errno;
    was = (info.flags & ASYNC_LOW_LATENCY) != 0;
    if (was == on) return 0;
    if (on)
        info.flags |= ASYNC_LOW_LATENCY;
    else
        info.flags &= ~ASYNC_LOW_LATENCY;
    return Result(ioctl(fd, TIOCSSERIAL, &info));
}

}  // namespace ttyline
