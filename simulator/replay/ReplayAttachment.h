// A recorded scanner in place of the real one: with CORVAN_REPLAY=<session folder> a program's
// ports named in the session reach in-process lines that answer as the scanner did then (see
// docs/session-format.md). Attached like the simulated scanner: through the port table, for the
// life of the attachment.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "simulator/replay/ReplayPort.h"
#include "simulator/replay/SessionRecording.h"

class VirtualLine;
class VirtualReplayLine;

class ReplayAttachment {
public:
    // CORVAN_REPLAY set and not empty.
    static bool Requested();
    // CORVAN_REPLAY_PACED set to anything but "" or "0": answers as long after the host's acts as
    // they came then; otherwise as soon as the host has done what it did before them.
    static bool PacedRequested();
    // The attachment CORVAN_REPLAY asks for; null when it is not set. A session that cannot be
    // read is told on standard error, and no port is attached (the program then finds no scanner).
    static std::unique_ptr<ReplayAttachment> FromEnvironment();

    // Reads the session (a folder or one port file); Failed() tells whether it could.
    ReplayAttachment(const std::string& sessionPath, bool paced);
    ~ReplayAttachment();  // Detach()
    ReplayAttachment(const ReplayAttachment&) = delete;
    ReplayAttachment& operator=(const ReplayAttachment&) = delete;

    bool Failed() const { return !error.empty(); }
    const std::string& Error() const { return error; }
    // The port table entries pointed at the replay.
    std::vector<int> Ports() const;
    bool Diverged() const;
    // Every port went through its whole recording without a divergence.
    bool Complete() const;
    // Waits (bounded) for the ports to finish the records the host has already caused; Complete().
    bool WaitComplete(std::chrono::milliseconds timeout) const;
    // One line per port: records done of all, and a divergence.
    std::string Summary() const;
    // Stops the ports and gives the port table back (also done by the destructor).
    void Detach();

private:
    struct Port;
    SessionRecording session;
    std::string error;
    std::unique_ptr<DivergenceReport> report;
    std::vector<std::unique_ptr<Port>> ports;
    bool tellUnfinished = false;  // a program's attachment says at the end when the host stopped early
};
