// The scanner's end of a pseudo-terminal, shared by the simulator and the replay that serve one.
#pragma once

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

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
