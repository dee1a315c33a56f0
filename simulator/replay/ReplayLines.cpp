/*
 * Lets ReplayPort serve a host through either an in-process line or a pseudo-terminal. Its thread
 * takes waiting host bytes, sends recorded answers and sleeps in WaitHost until the host acts or a
 * deadline passes. The virtual line also counts configures, purges and breaks; the pseudo-terminal
 * cannot, so there the replay relies on the bytes. Stop may come from another thread and makes
 * WaitHost return false, which ends the replay.
 */
#include "simulator/replay/ReplayLines.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "drivers/serial/TtyLine.h"
#include "simulator/common/PseudoTerminal.h"
#include "drivers/serial/VirtualLine.h"

namespace {

// Baud rate 9600 with 8 data bits, parity 2 and 1 stop bit gives "9600 8E1". ReplayPort compares
// this text with the recorded settings, so the two formats must stay equal. A parity outside 0 to
// 4 is shown as N.
std::string SettingsText(uint32_t baud, int dataBits, int parity, int stopBits) {
    static const char letters[] = "NOEMS";
    return std::to_string(baud) + " " + std::to_string(dataBits) + letters[parity >= 0 && parity < 5 ? parity : 0] +
           std::to_string(stopBits);
}

// Without a deadline the result is -1, which poll takes as no limit. Part of a millisecond is
// rounded up: 0.4 ms left as 0 would make the caller spin until the deadline. A past deadline
// gives 0, and the upper limit keeps the value within int.
int TimeoutMs(std::optional<ReplayLine::Clock::time_point> deadline) {
    if (!deadline) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - ReplayLine::Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

}  // namespace

VirtualReplayLine::VirtualReplayLine(std::shared_ptr<VirtualLine> l) : line(std::move(l)) {
    seen = line->DeviceEnd().EventNumber();
}

// ReplayPort also calls this with max 0, to learn the break count without taking bytes.
size_t VirtualReplayLine::TakeHostBytes(uint8_t* buffer, size_t max, uint32_t& breaksBefore) {
    try {
        return line->DeviceEnd().ReadSegment(buffer, max, 0, breaksBefore);
    } catch (const std::runtime_error&) {
        return 0;  // stopped
    }
}

bool VirtualReplayLine::HostBreakHeld() { return line->DeviceEnd().PeerBreak(); }
std::optional<uint32_t> VirtualReplayLine::HostConfigures() { return line->HostConfigureCount(); }
std::optional<uint32_t> VirtualReplayLine::HostPurges() { return line->HostPurgeCount(); }

std::string VirtualReplayLine::HostSettingsText() {
    const VirtualLine::Settings s = line->HostSettings();
    return SettingsText(s.baudRate, s.dataBits, s.parity, s.stopBits);
}

std::string VirtualReplayLine::HostSettingsTextOf(uint32_t configure) {
    // Asked by number, because the host may have configured the port again since. The current
    // settings stand in when the line has none for that number.
    const std::optional<VirtualLine::Settings> s = line->HostSettingsOfConfigure(configure);
    if (!s) return HostSettingsText();
    return SettingsText(s->baudRate, s->dataBits, s->parity, s->stopBits);
}

bool VirtualReplayLine::Send(uint32_t purgesBefore, const uint8_t* data, size_t count) {
    return line->DeviceSendBeforePurge(purgesBefore, data, count);
}
bool VirtualReplayLine::SendLineErrors(uint32_t purgesBefore, uint8_t bits) {
    return line->DeviceLineErrorsBeforePurge(purgesBefore, bits);
}

void VirtualReplayLine::SetDsr(bool on, bool looped) {
    line->LoopHostDsrToDtr(looped);
    line->DeviceEnd().SetDtr(on);
}

bool VirtualReplayLine::WaitHost(std::optional<Clock::time_point> deadline) {
    if (line->IsUnplugged()) return false;
    seen = line->DeviceEnd().WaitEvent(seen, TimeoutMs(deadline));
    // Checked again, since the line may have been unplugged during the wait.
    return !line->IsUnplugged();
}

void VirtualReplayLine::Stop() { line->Unplug(); }

PtyReplayLine::PtyReplayLine() {
    PseudoTerminal pty = OpenPseudoTerminal();
    master = pty.master;
    slaveHold = pty.slaveHold;
    slavePath = std::move(pty.slavePath);
    if (::pipe2(stopPipe, O_CLOEXEC) != 0) {
        // Taken before the closes, which may change errno. They are needed because the destructor
        // does not run when a constructor throws.
        const std::string text = std::strerror(errno);
        ::close(slaveHold);
        ::close(master);
        throw std::runtime_error("pseudo-terminal: " + text);
    }
}

PtyReplayLine::~PtyReplayLine() {
    for (int fd : {slaveHold, master, stopPipe[0], stopPipe[1]})
        if (fd >= 0) ::close(fd);
}

size_t PtyReplayLine::TakeHostBytes(uint8_t* buffer, size_t max, uint32_t& breaksBefore) {
    breaksBefore = 0;
    if (max == 0) return 0;
    // The end of input and errors count as no bytes, just like an empty line.
    const ssize_t n = ::read(master, buffer, max);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

std::string PtyReplayLine::HostSettingsText() {
    const std::optional<VirtualLine::Settings> s = PseudoTerminalHostSettings(master);
    if (!s) return "unknown";
    return SettingsText(s->baudRate, s->dataBits, s->parity, s->stopBits);
}

bool PtyReplayLine::Send(uint32_t, const uint8_t* data, size_t count) {
    int idleMs = 0;
    while (count > 0) {
        const ssize_t n = ::write(master, data, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN || idleMs >= 5000) return true;  // nobody takes them: lost, as on a wire
            // A full terminal is retried in steps of up to 100 ms, about 5 seconds without
            // progress. The stop pipe is polled too, so Stop does not have to wait that out.
            pollfd pfd[2] = {{master, POLLOUT, 0}, {stopPipe[0], POLLIN, 0}};
            if (::poll(pfd, 2, 100) > 0 && pfd[1].revents) return true;
            idleMs += 100;
            continue;
        }
        // Any progress restarts the limit, so a slow reader still gets the whole answer.
        idleMs = 0;
        data += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

bool PtyReplayLine::WaitHost(std::optional<Clock::time_point> deadline) {
    pollfd pfd[2] = {{master, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
    const int ready = ::poll(pfd, 2, TimeoutMs(deadline));
    // Only a stop gives false. A timeout or an interrupted poll counts as a wake-up, after which
    // the caller looks at the line and its own deadline again.
    if (ready > 0 && pfd[1].revents) return false;
    return true;
}

void PtyReplayLine::Stop() {
    // Nobody reads this byte, so the pipe stays readable and later waits end at once too.
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(stopPipe[1], &byte, 1);
}
