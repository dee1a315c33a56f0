// The scanner's end of a pseudo-terminal: the host opens the slave path as its tty.
#pragma once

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

private:
    int master = -1;
    int slaveHold = -1;  // keeps the slave side alive between host sessions
    std::string slavePath;
};
