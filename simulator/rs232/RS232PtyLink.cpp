#include "simulator/rs232/RS232PtyLink.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

#include "simulator/common/PseudoTerminal.h"

RS232PtyLink::RS232PtyLink() {
    PseudoTerminal pty = OpenPseudoTerminal();
    master = pty.master;
    slaveHold = pty.slaveHold;
    slavePath = std::move(pty.slavePath);
}

RS232PtyLink::~RS232PtyLink() {
    if (slaveHold >= 0) ::close(slaveHold);
    if (master >= 0) ::close(master);
}

size_t RS232PtyLink::Read(uint8_t* buffer, size_t max, int timeoutMs) {
    pollfd pfd{master, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, timeoutMs);
    if (ready < 0) {
        if (errno == EINTR) return 0;
        throw std::runtime_error(std::string("pseudo-terminal: ") + std::strerror(errno));
    }
    if (ready == 0) return 0;
    if ((pfd.revents & POLLIN) == 0) {
        // Hang-up without data: nobody on the slave side right now; wait out the slice.
        if (timeoutMs > 0) ::poll(nullptr, 0, timeoutMs);
        return 0;
    }
    const ssize_t n = ::read(master, buffer, max);
    if (n < 0) {
        if (errno == EINTR || errno == EAGAIN || errno == EIO) return 0;
        throw std::runtime_error(std::string("pseudo-terminal: ") + std::strerror(errno));
    }
    return static_cast<size_t>(n);
}

void RS232PtyLink::Write(const uint8_t* data, size_t count) {
    const std::optional<VirtualLine::Settings> settings = paced ? PseudoTerminalHostSettings(master) : std::nullopt;
    const auto character = settings ? VirtualLine::CharacterTime(*settings) : std::chrono::nanoseconds(0);
    if (character.count() == 0) return WriteAll(data, count);
    // Each piece leaves once the line would have carried it, so no byte comes before its time.
    constexpr size_t Piece = 16;
    const auto start = std::chrono::steady_clock::now();
    for (size_t sent = 0; sent < count;) {
        const size_t n = std::min(Piece, count - sent);
        std::this_thread::sleep_until(start + static_cast<int64_t>(sent + n) * character);
        WriteAll(data + sent, n);
        sent += n;
    }
}

void RS232PtyLink::WriteAll(const uint8_t* data, size_t count) {
    int idleMs = 0;
    while (count > 0) {
        const ssize_t n = ::write(master, data, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                // Nobody is taking the bytes: after a while they are lost, as on a wire.
                if (idleMs >= 5000) return;
                pollfd pfd{master, POLLOUT, 0};
                ::poll(&pfd, 1, 100);
                idleMs += 100;
                continue;
            }
            throw std::runtime_error(std::string("pseudo-terminal: ") + std::strerror(errno));
        }
        idleMs = 0;
        data += n;
        count -= static_cast<size_t>(n);
    }
}
