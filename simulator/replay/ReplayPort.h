// One port of a replayed session: it answers what the scanner answered once the host has done
// what it did then, and stops answering at the first sent byte, break or line setting that
// differs from the recording (the divergence, told on standard error and in the session folder).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "simulator/replay/SessionPolls.h"
#include "simulator/replay/SessionRecording.h"

// The scanner's end of the line a replay serves: a virtual line in the process, or a
// pseudo-terminal. What the host did is seen through counters and its waiting bytes.
class ReplayLine {
public:
    using Clock = std::chrono::steady_clock;
    virtual ~ReplayLine() = default;

    // Takes waiting host bytes without waiting; all of them came after `breaksBefore` break
    // starts (when nothing is taken, the breaks started so far).
    virtual size_t TakeHostBytes(uint8_t* buffer, size_t max, uint32_t& breaksBefore) = 0;
    virtual bool HostBreakHeld() = 0;
    // Counters of host acts; nullopt where the line cannot see them (a pseudo-terminal).
    virtual std::optional<uint32_t> HostConfigures() = 0;
    virtual std::optional<uint32_t> HostPurges() = 0;
    // The host's line settings as last applied, as "153600 8N1".
    virtual std::string HostSettingsText() = 0;
    // The settings the host's configure number `configure` applied (the line's count of them); a
    // line that keeps no history tells the latest.
    virtual std::string HostSettingsTextOf(uint32_t configure) {
        (void)configure;
        return HostSettingsText();
    }

    // What the scanner sent before the host's purge number `purgesBefore` + 1: dropped (false)
    // once the host has made that purge, which would have discarded it. A line that cannot see
    // purges sends.
    virtual bool Send(uint32_t purgesBefore, const uint8_t* data, size_t count) = 0;
    virtual bool SendLineErrors(uint32_t purgesBefore, uint8_t bits) = 0;
    // The DSR the host sees: on or off, or following its own DTR.
    virtual void SetDsr(bool on, bool looped) = 0;

    // Waits until the host may have done something new or the deadline passes; false once the
    // line is stopped.
    virtual bool WaitHost(std::optional<Clock::time_point> deadline) = 0;
    virtual void Stop() = 0;
};

// Where divergences are told: standard error, and the session folder's report file.
class DivergenceReport {
public:
    static constexpr const char* FileName = "replay-divergence.txt";
    explicit DivergenceReport(std::string sessionFolder) : folder(std::move(sessionFolder)) {}
    void Tell(const std::string& text);
    std::string Folder() const { return folder; }

private:
    std::mutex mutex;
    std::string folder;
};

class ReplayPort {
public:
    ReplayPort(const PortRecording& recording, ReplayLine& line, DivergenceReport& report, bool paced);

    // Serves the recording until the line is stopped (the port stays silent once the recording
    // is used up or has diverged).
    void Run();

    bool Diverged() const { return diverged; }
    // The records done so far, and whether all were.
    size_t RecordsDone() const { return position; }
    bool Complete() const { return position >= recording.records.size() && !diverged; }
    const PortRecording& Recording() const { return recording; }
    // Records of the scanner not sent because the host had already purged past them.
    size_t PurgedPast() const { return purgedPast; }
    // Waits until the recording is used up, the port diverged or stopped; Complete() then.
    bool WaitComplete(std::chrono::milliseconds timeout);
    // The text of the divergence (empty when none).
    std::string DivergenceText() const;

private:
    using Clock = ReplayLine::Clock;
    bool Step(const SessionRecord& r);
    // Before a host act after or inside a run of polls: waits until what the host does shows
    // where the recording goes on (the act as recorded, one poll more, or the rest of the run
    // left out) and moves there; false once the line is stopped.
    bool Arbitrate();
    // Takes waiting host bytes into `pending` when it is empty (the bytes up to the next break).
    void Collect();
    // Takes more waiting host bytes behind `pending`; those after a new break are held back.
    void CollectMore();
    bool WaitHost(std::optional<Clock::time_point> deadline = std::nullopt);
    void HostActed(const SessionRecord& r);
    // When a record is due as recorded: as long after the host's last act as it was then.
    Clock::time_point DueAt(const SessionRecord& r) const;
    void WaitUntilDue(const SessionRecord& r);
    void Diverge(const SessionRecord& r, const std::string& what, const std::string& recorded, const std::string& sent);
    void Silence();

    const PortRecording& recording;
    ReplayLine& line;
    DivergenceReport& report;
    bool paced;
    std::atomic<size_t> position{0};
    std::atomic<bool> diverged{false};
    std::atomic<bool> stopped{false};
    std::atomic<size_t> purgedPast{0};
    mutable std::mutex textMutex;
    std::condition_variable progressed;  // with textMutex; at each record done and at the end
    bool ended = false;
    std::string divergence;

    // Host bytes taken and not yet matched, with the breaks before them; then those taken after
    // a later break, until `pending` is used up.
    std::deque<uint8_t> pending;
    uint32_t pendingBreaks = 0;
    std::vector<uint8_t> held;
    uint32_t heldBreaks = 0;
    // The polls of the recording, and the place to go back to after one more of them.
    SessionPolls polls;
    static constexpr size_t NotRepeating = static_cast<size_t>(-1);
    // How long a path that fits the host's bytes whole waits for the rest of a longer one.
    static constexpr int GraceMs = 50;
    size_t resumeAt = NotRepeating;
    size_t repeatEnd = 0;
    uint32_t breaksSeen = 0;
    uint32_t configuresSeen = 0;
    uint32_t purgesSeen = 0;
    uint64_t hostOffset = 0;                     // host bytes matched so far
    std::deque<uint8_t> lastSent;                // the last host bytes matched, for the report
    size_t sentInRecord = 0;                     // bytes of the current Sent record matched
    std::optional<std::string> settingsToCheck;  // a pseudo-terminal checks them at the first bytes
    const SessionRecord* settingsRecord = nullptr;
    int64_t lastActUs = 0;  // the recorded time of the host's last act matched
    Clock::time_point lastActAt = Clock::now();
};

// "1E 02 41" (at most `max` bytes, "..." after them).
std::string HexText(const uint8_t* bytes, size_t count, size_t max = 16);
