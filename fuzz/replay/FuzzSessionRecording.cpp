// A session file as a technician drops it in: any bytes end in an error or a recording, and a
// recording read back is served to a host that does exactly what it says the program did; that
// host must get through every record without a divergence, unpaced, and paced until the first
// wait for a due time; on a pseudo-terminal it must not meet a divergence.
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "simulator/replay/ReplayPort.h"
#include "simulator/replay/SessionRecording.h"

namespace {

// The program's side of the recording, one act each time the replay waits for the host.
class ScriptedHost final : public ReplayLine {
public:
    explicit ScriptedHost(const PortRecording& recording) {
        using K = SessionRecord::Kind;
        for (const SessionRecord& r : recording.records)
            if (r.kind == K::Open || r.kind == K::Sent || r.kind == K::BreakOn || r.kind == K::BreakOff ||
                r.kind == K::Purge)
                script.push_back(&r);
    }

    size_t TakeHostBytes(uint8_t* buffer, size_t max, uint32_t& breaksBefore) override {
        if (waiting.empty()) {
            breaksBefore = breaks;
            return 0;
        }
        Chunk& chunk = waiting.front();
        breaksBefore = chunk.breaksBefore;
        size_t n = 0;
        while (n < max && !chunk.bytes.empty()) {
            buffer[n++] = chunk.bytes.front();
            chunk.bytes.pop_front();
        }
        if (chunk.bytes.empty()) waiting.pop_front();
        return n;
    }
    bool HostBreakHeld() override { return breakHeld; }
    std::optional<uint32_t> HostConfigures() override { return pty ? std::nullopt : std::optional(configures); }
    std::optional<uint32_t> HostPurges() override { return pty ? std::nullopt : std::optional(purges); }
    std::string HostSettingsText() override { return settings; }
    bool Send(uint32_t, const uint8_t*, size_t count) override {
        received += count;
        return true;
    }
    bool SendLineErrors(uint32_t, uint8_t) override { return true; }
    void SetDsr(bool, bool) override {}
    bool WaitHost(std::optional<Clock::time_point> deadline) override {
        // Paced: the line is stopped at the first wait for a due time (the fuzzer does not wait).
        if (deadline && stopAtDeadline) return false;
        if (next >= script.size()) return false;
        const SessionRecord& r = *script[next++];
        using K = SessionRecord::Kind;
        switch (r.kind) {
        case K::Open:
            settings = r.SettingsText();
            ++configures;
            break;
        case K::Sent:
            if (!waiting.empty() && waiting.back().breaksBefore == breaks)
                waiting.back().bytes.insert(waiting.back().bytes.end(), r.bytes.begin(), r.bytes.end());
            else
                waiting.push_back({breaks, {r.bytes.begin(), r.bytes.end()}});
            break;
        case K::BreakOn:
            ++breaks;
            breakHeld = true;
            break;
        case K::BreakOff: breakHeld = false; break;
        default: ++purges; break;
        }
        return true;
    }
    void Stop() override { next = script.size(); }

    size_t received = 0;
    bool stopAtDeadline = false;
    bool pty = false;  // a pseudo-terminal: opens and purges cannot be seen

private:
    struct Chunk {
        uint32_t breaksBefore = 0;
        std::deque<uint8_t> bytes;
    };
    std::vector<const SessionRecord*> script;
    size_t next = 0;
    std::deque<Chunk> waiting;
    uint32_t breaks = 0;
    bool breakHeld = false;
    uint32_t configures = 0;
    uint32_t purges = 0;
    std::string settings = "9600 8N1";
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const std::optional<PortRecording> recording = ParsePortRecording(text, "COM3.trace", error);
    if (!recording) {
        if (error.empty()) abort();
        return 0;
    }
    using K = SessionRecord::Kind;
    size_t toHost = 0;
    for (const SessionRecord& r : recording->records) {
        if ((r.kind == K::Sent || r.kind == K::Received) && r.bytes.empty()) abort();
        if (r.line < 2) abort();
        if (r.kind == K::Received) toHost += r.bytes.size();
    }
    if (recording->index < 0 || recording->index >= 20) abort();

    ScriptedHost host(*recording);
    DivergenceReport report("");
    ReplayPort port(*recording, host, report, false);
    port.Run();
    if (port.Diverged() || !port.Complete() || host.received != toHost) abort();

    // As recorded: every gap between the records is taken as it stands (years apart, backwards)
    // until the line stops.
    ScriptedHost pacedHost(*recording);
    pacedHost.stopAtDeadline = true;
    ReplayPort paced(*recording, pacedHost, report, true);
    paced.Run();
    if (paced.Diverged()) abort();

    // On a pseudo-terminal a purge is waited out by the recorded gap, which the host may spend
    // on its next acts: the replay may end early, but never diverges from a faithful host.
    ScriptedHost ptyHost(*recording);
    ptyHost.pty = true;
    ReplayPort onPty(*recording, ptyHost, report, false);
    onPty.Run();
    if (onPty.Diverged()) abort();
    return 0;
}
