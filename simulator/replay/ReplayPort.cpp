#include "simulator/replay/ReplayPort.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

constexpr size_t ShownBytes = 16;
// The longest recorded gap a paced replay keeps: a file's times are outside input (a clock
// step, a damaged stamp, years apart), and a longer gap would overflow the clock's arithmetic.
constexpr int64_t LongestGapUs = int64_t{24} * 3600 * 1000000;

}  // namespace

std::string HexText(const uint8_t* bytes, size_t count, size_t max) {
    std::string text;
    char hex[4];
    for (size_t i = 0; i < std::min(count, max); ++i) {
        snprintf(hex, sizeof hex, i ? " %02X" : "%02X", bytes[i]);
        text += hex;
    }
    if (count > max) text += " ...";
    if (count == 0) text = "(nothing)";
    return text;
}

void DivergenceReport::Tell(const std::string& text) {
    std::lock_guard lock(mutex);
    fputs(text.c_str(), stderr);
    fflush(stderr);
    if (folder.empty()) return;
    const std::string path = folder + "/" + FileName;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const char* p = text.data();
        size_t left = text.size();
        while (left > 0) {
            const ssize_t n = write(fd, p, left);
            if (n <= 0) break;
            p += n;
            left -= static_cast<size_t>(n);
        }
    }
    close(fd);
}

ReplayPort::ReplayPort(const PortRecording& recording, ReplayLine& line, DivergenceReport& report, bool paced)
    : recording(recording), line(line), report(report), paced(paced), polls(recording.records) {
    configuresSeen = line.HostConfigures().value_or(0);
    purgesSeen = line.HostPurges().value_or(0);
    uint8_t none[1];
    line.TakeHostBytes(none, 0, breaksSeen);
    // The modem lines as the program first saw them; on until it tells otherwise.
    bool dsr = true, looped = false;
    for (const SessionRecord& r : recording.records)
        if (r.kind == SessionRecord::Kind::Dsr) {
            dsr = r.on;
            looped = r.looped;
            break;
        }
    line.SetDsr(dsr, looped);
}

std::string ReplayPort::DivergenceText() const {
    std::lock_guard lock(textMutex);
    return divergence;
}

bool ReplayPort::WaitComplete(std::chrono::milliseconds timeout) {
    std::unique_lock lock(textMutex);
    progressed.wait_for(lock, timeout, [&] { return ended || position >= recording.records.size(); });
    return Complete();
}

void ReplayPort::Run() {
    const auto& records = recording.records;
    if (!records.empty()) lastActUs = records.front().timeUs;
    lastActAt = Clock::now();
    while (!stopped && !diverged) {
        if (resumeAt == NotRepeating && !Arbitrate()) break;
        if (position >= records.size()) break;
        if (!Step(records[position])) break;
        if (resumeAt != NotRepeating && position == repeatEnd) position = std::exchange(resumeAt, NotRepeating);
        std::lock_guard lock(textMutex);
        progressed.notify_all();
    }
    {
        std::lock_guard lock(textMutex);
        ended = true;
        progressed.notify_all();
    }
    Silence();
}

// Host bytes sent after the end of the recording or a divergence are dropped.
void ReplayPort::Silence() {
    uint8_t buffer[4096];
    uint32_t breaks = 0;
    while (!stopped) {
        while (line.TakeHostBytes(buffer, sizeof buffer, breaks) > 0) {
        }
        if (!line.WaitHost(std::nullopt)) break;
    }
}

bool ReplayPort::WaitHost(std::optional<Clock::time_point> deadline) {
    if (!line.WaitHost(deadline)) {
        stopped = true;
        return false;
    }
    return true;
}

void ReplayPort::Collect() {
    // Bytes after a new break wait until the bytes before it are matched.
    if (!pending.empty()) return;
    if (!held.empty()) {
        pending.assign(held.begin(), held.end());
        pendingBreaks = heldBreaks;
        held.clear();
        return;
    }
    uint8_t buffer[4096];
    uint32_t breaks = 0;
    const size_t n = line.TakeHostBytes(buffer, sizeof buffer, breaks);
    if (n == 0) return;
    pending.insert(pending.end(), buffer, buffer + n);
    pendingBreaks = breaks;
}

void ReplayPort::CollectMore() {
    Collect();
    uint8_t buffer[4096];
    while (!pending.empty() && held.empty()) {
        uint32_t breaks = 0;
        const size_t n = line.TakeHostBytes(buffer, sizeof buffer, breaks);
        if (n == 0) return;
        if (breaks == pendingBreaks) {
            pending.insert(pending.end(), buffer, buffer + n);
        } else {
            held.assign(buffer, buffer + n);
            heldBreaks = breaks;
        }
    }
}

namespace {

enum class Fit { No, Partly, Whole };

// How the host's waiting bytes fit what a path of the recording has it send next.
Fit FitOf(const std::deque<uint8_t>& sent, const std::optional<std::vector<uint8_t>>& expected) {
    if (!expected || expected->empty()) return Fit::No;
    const size_t n = std::min(sent.size(), expected->size());
    if (!std::equal(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(n), expected->begin())) return Fit::No;
    return sent.size() >= expected->size() ? Fit::Whole : Fit::Partly;
}

}  // namespace

bool ReplayPort::Arbitrate() {
    using K = SessionRecord::Kind;
    const auto& records = recording.records;
    const size_t at = position;
    const bool atEnd = at >= records.size();
    if (!atEnd && (sentInRecord != 0 || !(records[at].kind == K::Sent || records[at].kind == K::BreakOn ||
                                          records[at].kind == K::Purge || records[at].kind == K::Open)))
        return true;
    const SessionExchange* again = polls.RepeatableBefore(at);
    const std::optional<size_t> skipTo = polls.SkippableAt(at);
    if (!again && !skipTo) return true;
    // A line that cannot show purges and reopens (a pseudo-terminal) is judged by its bytes alone.
    const bool actsSeen = line.HostConfigures().has_value();
    if (!atEnd && records[at].kind != K::Sent && !actsSeen) return true;

    // The three paths: the record as it stands, one more poll, the rest of the run left out.
    std::optional<std::vector<uint8_t>> asRecorded, oneMore, leftOut;
    if (!atEnd && records[at].kind == K::Sent) asRecorded = polls.SentFrom(at);
    if (again) oneMore = again->request;
    const size_t skipAct = skipTo ? polls.NextActed(*skipTo) : records.size();
    if (skipTo && skipAct < records.size() && records[skipAct].kind == K::Sent) leftOut = polls.SentFrom(skipAct);
    const auto repeat = [&] {
        resumeAt = at;
        repeatEnd = again->end;
        position = again->first;
    };

    // A path that fits the bytes whole is taken, unless one before it in the order (as recorded,
    // then the run left out, then one more poll) still fits in part: its rest may be on the way.
    std::optional<Clock::time_point> graceUntil;
    for (;;) {
        CollectMore();
        if (!pending.empty()) {
            // Bytes after a later break cannot complete a path.
            const bool more = held.empty();
            Fit fits[3] = {FitOf(pending, asRecorded), FitOf(pending, leftOut), FitOf(pending, oneMore)};
            if (!more)
                for (Fit& f : fits)
                    if (f == Fit::Partly) f = Fit::No;
            int chosen = -1;
            bool earlierPartly = false, grace = false;
            for (int k = 0; k < 3; ++k) {
                if (fits[k] == Fit::Whole) {
                    // A host that polls waits for the answer: the rest of a longer path before
                    // it would come at once if that were what the host sends.
                    if (earlierPartly) {
                        if (!graceUntil) graceUntil = Clock::now() + std::chrono::milliseconds(GraceMs);
                        grace = Clock::now() < *graceUntil;
                    }
                    if (!grace) chosen = k;
                    break;
                }
                if (fits[k] == Fit::Partly) earlierPartly = true;
            }
            if (chosen < 0 && !grace) {
                if (!earlierPartly) return true;  // nothing fits: the record tells the divergence
                // Only paths that fit in part: the one, once no other does.
                int partly = 0;
                for (int k = 0; k < 3; ++k)
                    if (fits[k] == Fit::Partly && partly++ == 0) chosen = k;
                if (partly > 1) chosen = -1;
            }
            if (chosen == 0) return true;
            if (chosen == 1) {
                position = *skipTo;
                return true;
            }
            if (chosen == 2) {
                repeat();
                return true;
            }
            if (!WaitHost(graceUntil)) return false;
            continue;
        } else if (actsSeen) {
            uint32_t breaks = 0;
            uint8_t none[1];
            line.TakeHostBytes(none, 0, breaks);
            const bool broke = breaks != breaksSeen;
            const bool purged = line.HostPurges().value_or(0) != purgesSeen;
            const bool reopened = line.HostConfigures().value_or(0) != configuresSeen;
            if (broke || purged || reopened) {
                const auto fits = [&](size_t i) {
                    if (i >= records.size()) return false;
                    const K kind = records[i].kind;
                    return (broke && kind == K::BreakOn) || (purged && kind == K::Purge) ||
                           (reopened && kind == K::Open);
                };
                if (!fits(at) && skipTo && fits(skipAct)) position = *skipTo;
                return true;
            }
        }
        if (!WaitHost()) return false;
    }
}

void ReplayPort::HostActed(const SessionRecord& r) {
    lastActUs = r.timeUs;
    lastActAt = Clock::now();
}

ReplayPort::Clock::time_point ReplayPort::DueAt(const SessionRecord& r) const {
    // Both stamps lie within years 0..9999, so their difference fits; a backward step is no gap.
    return lastActAt + std::chrono::microseconds(std::clamp<int64_t>(r.timeUs - lastActUs, 0, LongestGapUs));
}

void ReplayPort::WaitUntilDue(const SessionRecord& r) {
    if (!paced) return;
    const auto due = DueAt(r);
    while (!stopped && Clock::now() < due) WaitHost(due);
}

void ReplayPort::Diverge(const SessionRecord& r, const std::string& what, const std::string& recorded,
                         const std::string& sent) {
    std::vector<uint8_t> before(lastSent.begin(), lastSent.end());
    char head[512];
    snprintf(head, sizeof head, "Replay diverged on %s (%s line %d, record %zu): %s\n", recording.port.c_str(),
             recording.file.c_str(), r.line, position + 1, what.c_str());
    std::string text = head;
    text += "  recorded: " + recorded + "\n";
    text += "  sent:     " + sent + "\n";
    text += "  before:   " + HexText(before.data(), before.size()) + "\n";
    {
        std::lock_guard lock(textMutex);
        divergence = text;
    }
    diverged = true;
    report.Tell(text);
}

bool ReplayPort::Step(const SessionRecord& r) {
    using K = SessionRecord::Kind;
    switch (r.kind) {
    case K::Received:
        // A replay that fell behind may find the host already past its next purge: what the
        // scanner sent before that purge was discarded by it, and is not sent late.
        WaitUntilDue(r);
        if (stopped) return false;
        if (!line.Send(purgesSeen, r.bytes.data(), r.bytes.size())) ++purgedPast;
        break;
    case K::LineErrors:
        WaitUntilDue(r);
        if (stopped) return false;
        if (!line.SendLineErrors(purgesSeen, r.errors)) ++purgedPast;
        break;
    case K::Dsr: line.SetDsr(r.on, r.looped); break;
    case K::Open: {
        // A pseudo-terminal cannot show the reopen: bytes before it are checked by the records after it.
        if (!pending.empty() && line.HostConfigures()) {
            Diverge(r, "sent bytes where the port was reopened", "open " + r.SettingsText(),
                    HexText(std::vector<uint8_t>(pending.begin(), pending.end()).data(), pending.size()));
            return false;
        }
        if (line.HostConfigures()) {
            // Waits for the reopen; bytes or a break instead are checked by the records after it.
            for (;;) {
                if (*line.HostConfigures() != configuresSeen) break;
                Collect();
                if (!pending.empty()) break;
                if (!WaitHost()) return false;
            }
            // One reopen at a time: a host that closed and reopened again before this thread
            // looked has its later reopen checked by the next open record.
            const bool reopened = *line.HostConfigures() != configuresSeen;
            if (reopened) ++configuresSeen;
            const std::string now = reopened ? line.HostSettingsTextOf(configuresSeen) : line.HostSettingsText();
            if (now != r.SettingsText()) {
                Diverge(r, "line settings", r.SettingsText(), now);
                return false;
            }
        } else {
            settingsToCheck = r.SettingsText();
            settingsRecord = &r;
        }
        HostActed(r);
        break;
    }
    case K::Sent: {
        while (sentInRecord < r.bytes.size()) {
            Collect();
            if (pending.empty()) {
                uint32_t breaks = 0;
                uint8_t none[1];
                line.TakeHostBytes(none, 0, breaks);
                if (breaks != breaksSeen) {
                    Diverge(r, "a break where bytes were recorded at sent byte offset " + std::to_string(hostOffset),
                            HexText(r.bytes.data() + sentInRecord, r.bytes.size() - sentInRecord), "break");
                    return false;
                }
                if (!WaitHost()) return false;
                continue;
            }
            if (pendingBreaks != breaksSeen) {
                Diverge(r, "a break where bytes were recorded at sent byte offset " + std::to_string(hostOffset),
                        HexText(r.bytes.data() + sentInRecord, r.bytes.size() - sentInRecord), "break");
                return false;
            }
            if (settingsToCheck) {
                const std::string now = line.HostSettingsText();
                if (now != *settingsToCheck) {
                    Diverge(*settingsRecord, "line settings", *settingsToCheck, now);
                    return false;
                }
                settingsToCheck.reset();
            }
            while (!pending.empty() && sentInRecord < r.bytes.size()) {
                if (pending.front() != r.bytes[sentInRecord]) {
                    const std::vector<uint8_t> sent(pending.begin(), pending.end());
                    Diverge(r, "sent byte offset " + std::to_string(hostOffset),
                            HexText(r.bytes.data() + sentInRecord, r.bytes.size() - sentInRecord),
                            HexText(sent.data(), sent.size()));
                    return false;
                }
                lastSent.push_back(pending.front());
                if (lastSent.size() > ShownBytes) lastSent.pop_front();
                pending.pop_front();
                ++sentInRecord;
                ++hostOffset;
            }
        }
        sentInRecord = 0;
        HostActed(r);
        break;
    }
    case K::BreakOn: {
        for (;;) {
            Collect();
            if (!pending.empty() && pendingBreaks == breaksSeen) {
                const std::vector<uint8_t> sent(pending.begin(), pending.end());
                Diverge(r, "bytes where a break was recorded at sent byte offset " + std::to_string(hostOffset),
                        "break", HexText(sent.data(), sent.size()));
                return false;
            }
            uint32_t breaks = 0;
            uint8_t none[1];
            if (pending.empty()) line.TakeHostBytes(none, 0, breaks);
            if (!pending.empty()) breaks = pendingBreaks;
            if (breaks != breaksSeen) break;
            if (!WaitHost()) return false;
        }
        ++breaksSeen;
        HostActed(r);
        break;
    }
    case K::BreakOff:
        while (line.HostBreakHeld())
            if (!WaitHost()) return false;
        HostActed(r);
        break;
    case K::Purge:
        if (line.HostPurges()) {
            // Waits for the purge, so what follows it is not purged; anything else the host does
            // instead goes on to the records after it.
            for (;;) {
                if (*line.HostPurges() != purgesSeen) break;
                Collect();
                if (!pending.empty() || line.HostConfigures().value_or(0) != configuresSeen) break;
                if (!WaitHost()) return false;
            }
            // One purge at a time, as each open: the host may have purged again since.
            if (*line.HostPurges() != purgesSeen) ++purgesSeen;
        } else {
            // The purge cannot be seen: what follows it waits as long after the host's last act
            // as it did then, or until the host sends again.
            const auto due = DueAt(r);
            while (!stopped && Clock::now() < due) {
                Collect();
                if (!pending.empty()) break;
                WaitHost(due);
            }
        }
        HostActed(r);
        break;
    case K::Close:
    case K::Dtr:
    case K::Drain:
    case K::Note: break;
    }
    ++position;
    return !stopped;
}
