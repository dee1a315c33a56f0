// A pseudo-terminal pair for tests: the port side is the slave device path, the far side
// the master descriptor, which stands for the scanner at the other end of the wire.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

class PtyPair {
public:
    PtyPair() {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) throw std::runtime_error("no pseudo-terminal");
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        path = ptsname(master);
        // Holding the slave open keeps its settings between the opens of a test.
        keeper = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    }
    ~PtyPair() {
        CloseMaster();
        if (keeper >= 0) close(keeper);
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& SlavePath() const { return path; }
    int Keeper() const { return keeper; }

    void Send(const uint8_t* data, size_t count) {
        size_t done = 0;
        while (done < count) {
            const ssize_t n = write(master, data + done, count - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
            } else {
                pollfd p{master, POLLOUT, 0};
                if (poll(&p, 1, 2000) <= 0) throw std::runtime_error("pty master write stalled");
            }
        }
    }
    void Send(const std::string& text) { Send(reinterpret_cast<const uint8_t*>(text.data()), text.size()); }

    // Reads until `count` bytes came or `timeoutMs` passed without any.
    std::vector<uint8_t> Receive(size_t count, int timeoutMs = 1000) {
        std::vector<uint8_t> got;
        uint8_t chunk[4096];
        while (got.size() < count) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, timeoutMs) <= 0) break;
            const ssize_t n = read(master, chunk, sizeof chunk);
            if (n <= 0) break;
            got.insert(got.end(), chunk, chunk + n);
        }
        return got;
    }

    void CloseMaster() {
        if (master >= 0) close(master);
        master = -1;
    }

private:
    int master = -1;
    int keeper = -1;
    std::string path;
};
