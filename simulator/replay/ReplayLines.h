// The two lines a replay serves: the device end of an in-process virtual line (what the
// programs' ports reach through the port table) and a pseudo-terminal (corvan-replay).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "simulator/replay/ReplayPort.h"

class VirtualLine;

class VirtualReplayLine final : public ReplayLine {
public:
    explicit VirtualReplayLine(std::shared_ptr<VirtualLine> line);
    size_t TakeHostBytes(uint8_t* buffer, size_t max, uint32_t& breaksBefore) override;
    bool HostBreakHeld() override;
    std::optional<uint32_t> HostConfigures() override;
    std::optional<uint32_t> HostPurges() override;
    std::string HostSettingsText() override;
    std::string HostSettingsTextOf(uint32_t configure) override;
    bool Send(uint32_t purgesBefore, const uint8_t* data, size_t count) override;
    bool SendLineErrors(uint32_t purgesBefore, uint8_t bits) override;
    void SetDsr(bool on, bool looped) override;
    bool WaitHost(std::optional<Clock::time_point> deadline) override;
    void Stop() override;

private:
    std::shared_ptr<VirtualLine> line;
    uint64_t seen = 0;
};

class PtyReplayLine final : public ReplayLine {
public:
    // Creates a pseudo-terminal pair in raw mode; throws std::runtime_error on failure.
    PtyReplayLine();
    ~PtyReplayLine() override;
    const std::string& DevicePath() const { return slavePath; }

    size_t TakeHostBytes(uint8_t* buffer, size_t max, uint32_t& breaksBefore) override;
    bool HostBreakHeld() override { return false; }
    std::optional<uint32_t> HostConfigures() override { return std::nullopt; }
    std::optional<uint32_t> HostPurges() override { return std::nullopt; }
    std::string HostSettingsText() override;
    bool Send(uint32_t purgesBefore, const uint8_t* data, size_t count) override;
    bool SendLineErrors(uint32_t, uint8_t) override { return true; }  // a pseudo-terminal carries none
    void SetDsr(bool, bool) override {}                               // nor modem lines
    bool WaitHost(std::optional<Clock::time_point> deadline) override;
    void Stop() override;

private:
    int master = -1;
    int slaveHold = -1;  // keeps the master readable while no host has the port open
    int stopPipe[2] = {-1, -1};
    std::string slavePath;
};
