// The tty backend of the device layer: a Linux serial device (or a pseudo-terminal) used
// without blocking in the kernel; every wait is a poll on the descriptor with a deadline.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <thread>
#include <utility>

#include "drivers/serial/MarkedInput.h"
#include "drivers/serial/SerialDevice.h"
#include "drivers/serial/SerialPort.h"
#include "drivers/serial/TtyLine.h"

namespace {

// What we take out of the kernel ahead of the reader. The kernel keeps more behind it (its
// line discipline and flip buffers), so together nothing is lost while the program is busy
// for longer than the 8192 bytes of the Windows queue would cover.
constexpr size_t InputCapacity = 64 * 1024;

bool NoSuchFeature(int e) { return e == ENOTTY || e == EINVAL; }

class TtyDevice final : public SerialDevice {
public:
    TtyDevice(int fd, std::string path) : fd(fd), path(std::move(path)) {}
    ~TtyDevice() override { Close(); }

    void Configure(const SerialLineParams& p) override {
        if (int e = ttyline::Get(fd, saved); e != 0) Fail("get line settings", e);
        ttyline::Settings line = saved;
        ttyline::MakeRaw(line, p.baudRate, p.dataBits, p.parity, p.stopBits);
        configured = true;  // from here on Close puts the saved settings back
        if (int e = ttyline::Set(fd, line); e != 0) Fail("set line settings", e);
        // DTR and RTS held on. A pseudo-terminal has no modem lines; that is no failure.
        if (int e = ttyline::SetModemLines(fd, true, true); e != 0 && !NoSuchFeature(e)) Fail("raise DTR and RTS", e);
        bool was = false;
        if (ttyline::SetLowLatency(fd, true, was) == 0) lowLatencyChanged = !was;
        countersOk = ttyline::GetCounters(fd, counters) == 0;
        marks.SetMode(p.parity != 0, countersOk);
    }

    size_t ReadSome(uint8_t* buffer, size_t max) override {
        if (input.size() < max) Fill();
        const size_t n = std::min(max, input.size());
        std::copy_n(input.begin(), n, buffer);
        input.erase(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(n));
        return n;
    }

    bool WaitReadable(Deadline deadline) override {
        if (!input.empty()) return true;
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            const int r = Poll(p, deadline);
            if (r == 0) return false;
            if (p.revents & POLLNVAL) SystemFailure(EBADF, "poll");
            Fill();
            if (!input.empty()) return true;
            // Hung up with nothing to read: the device is gone; never poll it again in a loop.
            if (p.revents & (POLLHUP | POLLERR)) SystemFailure(EIO, "read (hung up)");
        }
    }

    size_t Write(const uint8_t* data, size_t count, Deadline deadline) override {
        size_t written = 0;
        while (written < count) {
            const ssize_t n = ::write(fd, data + written, count - written);
            if (n > 0) {
                written += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN) SystemFailure(errno, "write");
            pollfd p{fd, POLLOUT, 0};
            if (Poll(p, deadline) == 0) break;
            if (p.revents & POLLNVAL) SystemFailure(EBADF, "poll");
            if ((p.revents & (POLLHUP | POLLERR)) && !(p.revents & POLLOUT)) SystemFailure(EIO, "write (hung up)");
        }
        return written;
    }

    // No flow control is set, so the queue empties at the line's rate: the wait is bounded by
    // what was written, and tcdrain cannot be given a deadline.
    bool DrainOutput(Deadline) override {
        if (int e = ttyline::Drain(fd); e != 0 && !NoSuchFeature(e)) throw OMRScanner::OSError(e);
        return true;
    }

    size_t InputWaiting() override {
        Fill();
        size_t waiting = input.size();
        if (waiting >= InputCapacity) {
            int more = 0;
            if (ttyline::InputWaiting(fd, more) == 0 && more > 0) waiting += static_cast<size_t>(more);
        }
        return waiting;
    }

    uint8_t TakeLineErrors() override {
        Fill();  // marked errors travel with the data
        uint8_t errors = marks.TakeErrors();
        if (countersOk) {
            ttyline::Counters now;
            if (int e = ttyline::GetCounters(fd, now); e != 0) SystemFailure(e, "get line error counters");
            if (now.bufOverrun != counters.bufOverrun) errors |= LineInputOverflow;
            if (now.overrun != counters.overrun) errors |= LineOverrun;
            if (now.parity != counters.parity) errors |= LineParity;
            if (now.frame != counters.frame) errors |= LineFraming;
            if (now.brk != counters.brk) errors |= LineBreak;
            counters = now;
        }
        return errors;
    }

    void PurgeInput() override {
        if (int e = ttyline::FlushInput(fd); e != 0) SystemFailure(e, "flush input");
        input.clear();
        marks.Reset();
    }

    void SetDtr(bool on) override {
        const int e = on ? ttyline::SetModemLines(fd, true, false) : ttyline::ClearModemLines(fd, true, false);
        if (e != 0 && !NoSuchFeature(e)) SystemFailure(e, on ? "raise DTR" : "drop DTR");
    }

    void SetBreak(bool on) override {
        if (int e = ttyline::SetBreak(fd, on); e != 0 && !NoSuchFeature(e)) SystemFailure(e, "set break");
    }

    std::optional<bool> Dsr() override {
        bool dsr = false;
        if (ttyline::GetDsr(fd, dsr) != 0) return std::nullopt;
        return dsr;
    }

    int Close() noexcept override {
        if (fd < 0) return 0;
        if (configured) {
            ttyline::Drain(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ttyline::Set(fd, saved);
            bool was = false;
            if (lowLatencyChanged) ttyline::SetLowLatency(fd, false, was);
        }
        ttyline::SetExclusive(fd, false);
        flock(fd, LOCK_UN);
        const int r = ::close(fd);
        fd = -1;
        return r == 0 ? 1 : 0;
    }

private:
    [[noreturn]] void Fail(const char* call, int errorNumber) {
        Close();
        throw OMRScanner::DeviceSetupError(path.c_str(), call, errorNumber);
    }

    [[noreturn]] void SystemFailure(int errorNumber, const char* call) {
        throw OMRScanner::OSError(errorNumber, path.c_str(), call);
    }

    // Waits with ppoll until the descriptor is ready or the deadline passes; 0 on timeout.
    int Poll(pollfd& p, Deadline deadline) {
        for (;;) {
            timespec wait{};
            timespec* bound = nullptr;
            if (deadline) {
                const auto left = *deadline - Clock::now();
                if (left <= Clock::duration::zero()) return 0;
                const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
                wait.tv_sec = static_cast<time_t>(ns / 1000000000);
                wait.tv_nsec = static_cast<long>(ns % 1000000000);
                bound = &wait;
            }
            const int r = ppoll(&p, 1, bound, nullptr);
            if (r > 0) return r;
            if (r < 0 && errno != EINTR) SystemFailure(errno, "poll");
        }
    }

    // Moves what the kernel holds into `input`, taking the error marks out.
    void Fill() {
        uint8_t chunk[4096];
        while (input.size() < InputCapacity) {
            const ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, InputCapacity - input.size()));
            if (n > 0) {
                marks.Decode(chunk, static_cast<size_t>(n), input);
                if (static_cast<size_t>(n) < sizeof chunk) return;
                continue;
            }
            if (n == 0) SystemFailure(EIO, "read (hung up)");  // the device has vanished
            if (errno == EINTR) continue;
            if (errno == EAGAIN) return;
            SystemFailure(errno, "read");
        }
    }

    int fd;
    std::string path;
    ttyline::Settings saved{};
    bool configured = false;
    bool lowLatencyChanged = false;
    bool countersOk = false;
    ttyline::Counters counters;
    std::deque<uint8_t> input;
    MarkedInput marks;
};

}  // namespace

std::unique_ptr<SerialDevice> OpenTtyDevice(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) ThrowDeviceOpenError(path, errno);
    // flock keeps out every other program (root included); TIOCEXCL keeps out those that
    // do not take the lock.
    if (flock(fd, LOCK_EX | LOCK_NB) < 0) {
        const int e = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        ThrowDeviceOpenError(path, e);
    }
    ttyline::SetExclusive(fd, true);
    return std::make_unique<TtyDevice>(fd, path);
}
