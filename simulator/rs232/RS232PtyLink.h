// The scanner's end of a pseudo-terminal: the host opens the slave path as its tty.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "simulator/rs232/RS232Simulator.h"

class RS232PtyLink final : public RS232SimLink {
public:
    // Creates a pseudo-terminal pair in raw mode; throws std::runtime_error on failure.
    RS232PtyLink();
    ~RS232PtyLink() override;

    const std::string& DevicePath() const { return slavePath; }

    size_t Read(uint8_t* buffer, size_t max, int timeoutMs) override;
    void Write(const uint8_t* data, size_t count) override;
    // A pseudo-terminal carries bytes at once; paced, Write lets them out at the rate and
    // character size the host set on its end, a few at a time.
    bool SetPacing(bool on) override {
        paced = on;
        return true;
    }

private:
    void WriteAll(const uint8_t* data, size_t count);

    std::atomic<bool> paced{false};
    int master = -1;
    int slaveHold = -1;  // keeps the slave side alive between host sessions
    std::string slavePath;
};
