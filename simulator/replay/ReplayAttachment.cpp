/*
 * Puts a replay behind each port of a recorded session. The constructor reads the session, builds
 * a virtual line and a ReplayPort per recording, points the port table at the lines and then
 * starts one thread per port. The threads share one divergence report, while the status methods
 * ask each port in turn. Detach stops the lines, joins the threads and clears the table entries,
 * in that order.
 */
#include "simulator/replay/ReplayAttachment.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "drivers/serial/SerialPort.h"
#include "drivers/serial/VirtualLine.h"
#include "simulator/replay/ReplayLines.h"

// What one replayed port owns. The replay refers to end, so end is declared first and outlives it.
// The thread uses both and must be joined before a Port is destroyed, which Detach does.
struct ReplayAttachment::Port {
    std::shared_ptr<VirtualLine> line;
    std::unique_ptr<VirtualReplayLine> end;
    std::unique_ptr<ReplayPort> replay;
    std::thread thread;
    int index = -1;
};

bool ReplayAttachment::Requested() {
    const char* v = std::getenv("CORVAN_REPLAY");
    return v && *v;
}

bool ReplayAttachment::PacedRequested() {
    const char* v = std::getenv("CORVAN_REPLAY_PACED");
    return v && *v && std::strcmp(v, "0") != 0;
}

std::unique_ptr<ReplayAttachment> ReplayAttachment::FromEnvironment() {
    if (!Requested()) return nullptr;
    auto attachment = std::make_unique<ReplayAttachment>(std::getenv("CORVAN_REPLAY"), PacedRequested());
    if (attachment->Failed()) std::fprintf(stderr, "Replay: %s\n", attachment->Error().c_str());
    // Set only here, so an attachment constructed directly stays silent when the host stops early.
    attachment->tellUnfinished = true;
    return attachment;
}

ReplayAttachment::ReplayAttachment(const std::string& sessionPath, bool paced) {
    std::optional<SessionRecording> read = ReadSessionRecording(sessionPath, error);
    // With error set and no ports, Failed() is true and Detach has nothing to undo.
    if (!read) return;
    // Failed() goes by the text alone, so anything left in it after a good read would count as a
    // failure.
    error.clear();
    session = std::move(*read);
    report = std::make_unique<DivergenceReport>(session.folder);
    for (const PortRecording& recording : session.ports) {
        auto port = std::make_unique<Port>();
        port->index = recording.index;
        port->line = VirtualLine::Create("replay-" + std::to_string(getpid()) + "-" + recording.port);
        port->end = std::make_unique<VirtualReplayLine>(port->line);
        port->replay = std::make_unique<ReplayPort>(recording, *port->end, *report, paced);
        PortTable::SetOverride(port->index, "virtual:" + port->line->Name());
        ports.push_back(std::move(port));
    }
    // The captured pointer stays valid because the vector holds the ports by unique_ptr.
    for (auto& port : ports) port->thread = std::thread([p = port.get()] { p->replay->Run(); });
}

ReplayAttachment::~ReplayAttachment() { Detach(); }

void ReplayAttachment::Detach() {
    // The exchange lets the message appear once at most, although the destructor calls Detach
    // again. The short wait lets the threads finish what the host has already caused; a divergence
    // has been told by the report.
    if (std::exchange(tellUnfinished, false) && !ports.empty() && !WaitComplete(std::chrono::milliseconds(200)) &&
        !Diverged())
        std::fprintf(stderr, "Replay: the program stopped before the recording did:\n%s", Summary().c_str());
    // Stopping wakes a thread that waits for its host, so the joins below can end. All lines are
    // stopped first, and the threads wind down together.
    for (auto& port : ports) port->end->Stop();
    for (auto& port : ports) {
        if (port->thread.joinable()) port->thread.join();
        PortTable::SetOverride(port->index, "");
    }
}

std::vector<int> ReplayAttachment::Ports() const {
    std::vector<int> indices;
    for (const auto& port : ports) indices.push_back(port->index);
    return indices;
}

bool ReplayAttachment::Diverged() const {
    for (const auto& port : ports)
        if (port->replay->Diverged()) return true;
    return false;
}

bool ReplayAttachment::Complete() const {
    // Without this, a session that failed to load would count as complete.
    if (ports.empty()) return false;
    for (const auto& port : ports)
        if (!port->replay->Complete()) return false;
    return true;
}

bool ReplayAttachment::WaitComplete(std::chrono::milliseconds timeout) const {
    // One deadline serves all ports: of 200 ms, a first port that takes 150 leaves about 50 for
    // the second. A port reached after the deadline is still asked, with a wait of 0.
    const auto until = std::chrono::steady_clock::now() + timeout;
    bool all = !ports.empty();
    for (const auto& port : ports) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        // The wait stands left of the &&, so a port is waited for even when an earlier one was not
        // complete.
        all = port->replay->WaitComplete(std::max(left, std::chrono::milliseconds(0))) && all;
    }
    return all;
}

std::string ReplayAttachment::Summary() const {
    std::string text;
    for (const auto& port : ports) {
        const ReplayPort& r = *port->replay;
        text += r.Recording().port + ": " + std::to_string(r.RecordsDone()) + " of " +
                std::to_string(r.Recording().records.size()) + " records" +
                (r.PurgedPast() ? ", " + std::to_string(r.PurgedPast()) + " purged before sent" : "") +
                (r.Diverged() ? ", diverged" : "") + "\n";
    }
    return text;
}
