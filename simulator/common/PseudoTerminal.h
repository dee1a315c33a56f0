// The scanner's end of a pseudo-terminal, shared by the simulator and the replay that serve one.
#pragma once

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

#include "drivers/serial/TtyLine.h"
#include "drivers/serial/VirtualLine.h"

struct PseudoTerminal {
    int master = -1;
    int slaveHold = -1;  // keeps the master readable while no host has the port open
    std::string slavePath;
};

// A raw, non-blocking master (a host that stops reading mid-reply must not hang the scanner) and
// the slave held open; throws with the system's reason, leaving nothing open.
inline PseudoTerminal OpenPseudoTerminal() {
    PseudoTerminal pty;
    pty.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty.master < 0 || ::grantpt(pty.master) != 0 || ::unlockpt(pty.master) != 0) {
        const std::string text = std::strerror(errno);
        if (pty.master >= 0) ::close(pty.master);
        throw std::runtime_error("pseudo-terminal: " + text);
    }
    const char* name = ::ptsname(pty.master);
    if (name == nullptr) {
        ::close(pty.master);
        throw std::runtime_error("pseudo-terminal: no slave name");
    }
    pty.slavePath = name;
    ::fcntl(pty.master, F_SETFL, ::fcntl(pty.master, F_GETFL) | O_NONBLOCK);
    pty.slaveHold = ::open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    if (::tcgetattr(pty.master, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(pty.master, TCSANOW, &tio);
    }
    return pty;
}

// The line settings the host last set on its end, as the master sees them (nothing when it cannot
// say; baud rate 0 for a rate it does not know).
inline std::optional<VirtualLine::Settings> PseudoTerminalHostSettings(int master) {
    termios tio{};
    if (::tcgetattr(master, &tio) != 0) return std::nullopt;
    static const struct {
        speed_t speed;
        uint32_t baud;
    } rates[] = {{B1200, 1200},     {B2400, 2400},     {B4800, 4800},     {B9600, 9600},
                 {B19200, 19200},   {B38400, 38400},   {B57600, 57600},   {B115200, 115200},
                 {B230400, 230400}, {B460800, 460800}, {B500000, 500000}, {B921600, 921600}};
    VirtualLine::Settings settings;
    for (const auto& r : rates)
        if (cfgetospeed(&tio) == r.speed) settings.baudRate = r.baud;
    // The host's tty code sets any rate through the arbitrary-rate record.
    ttyline::Settings any;
    if (settings.baudRate == 0 && ttyline::Get(master, any) == 0) settings.baudRate = ttyline::Baud(any);
    if (tio.c_cflag & PARENB) {
        if (tio.c_cflag & CMSPAR)
            settings.parity = (tio.c_cflag & PARODD) ? 3 : 4;
        else
            settings.parity = (tio.c_cflag & PARODD) ? 1 : 2;
    }
    settings.dataBits = (tio.c_cflag & CSIZE) == CS7 ? 7 : 8;
    settings.stopBits = (tio.c_cflag & CSTOPB) ? 2 : 1;
    return settings;
}
