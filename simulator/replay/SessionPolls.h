// The polls of a recorded port: where the host asked the same thing again and the scanner
// answered the same, so a replay may take a poll more or a poll less than the recording holds
// (docs/session-format.md, "Polls"). Worked out once from the records, before the replay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "simulator/replay/SessionRecording.h"

// One exchange: bytes the host sent in one write (one record) and the scanner's answer to them,
// records [first, end).
struct SessionExchange {
    size_t first = 0, end = 0;
    std::vector<uint8_t> request, answer;
    size_t runEnd = 0;     // the record after the last exchange of its run (equal exchanges in a row)
    bool runStart = true;  // the first exchange of its run
    bool poll = false;     // its request is a poll: somewhere the recording asks it twice in a row, answered the same
};

class SessionPolls {
public:
    explicit SessionPolls(const std::vector<SessionRecord>& records);

    const std::vector<SessionExchange>& Exchanges() const { return exchanges; }
    // The poll exchange the host finished just before record `index` (only records the replay
    // does not check between), when the recording does not go on with the same exchange there.
    // `index` may be the end of the records.
    const SessionExchange* RepeatableBefore(size_t index) const;
    // Where the recording goes on when the host stops polling at record `index`: the record after
    // the run, when `index` starts a poll exchange that is not the first of its run.
    std::optional<size_t> SkippableAt(size_t index) const;
    // The first record at or after `index` the replay checks or sends (not DTR, drain, note, close).
    size_t NextActed(size_t index) const;
    // The bytes the host sends from record `index` on, up to the first record that is not sent
    // bytes (DTR, drains and notes between them do not count).
    std::vector<uint8_t> SentFrom(size_t index) const;

    // Records the replay neither checks nor sends.
    static bool Unchecked(SessionRecord::Kind kind);

private:
    const std::vector<SessionRecord>& records;
    std::vector<SessionExchange> exchanges;
    std::vector<int> startingAt;  // per record: the exchange starting there, or -1
    std::vector<int> endingAt;    // per record index (and the end): the exchange ending just before it, or -1
};
