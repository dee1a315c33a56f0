#include "simulator/replay/SessionPolls.h"

#include <set>
#include <string>

namespace {

using Kind = SessionRecord::Kind;

// Records that may stand inside an exchange without ending it.
bool Inside(Kind kind) { return kind == Kind::Dtr || kind == Kind::Drain || kind == Kind::Note; }

bool SameExchange(const SessionExchange& a, const SessionExchange& b) {
    return a.request == b.request && a.answer == b.answer;
}

}  // namespace

bool SessionPolls::Unchecked(SessionRecord::Kind kind) { return Inside(kind) || kind == Kind::Close; }

SessionPolls::SessionPolls(const std::vector<SessionRecord>& r)
    : records(r), startingAt(r.size(), -1), endingAt(r.size() + 1, -1) {
    // The exchanges: one sent record (one write of the host), then the received ones.
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].kind != Kind::Sent) continue;
        SessionExchange e;
        e.first = i;
        e.request = records[i].bytes;
        for (size_t j = i + 1; j < records.size() && (records[j].kind == Kind::Received || Inside(records[j].kind));
             ++j)
            if (records[j].kind == Kind::Received) {
                e.answer.insert(e.answer.end(), records[j].bytes.begin(), records[j].bytes.end());
                e.end = j + 1;
            }
        if (e.answer.empty()) continue;  // sent bytes nothing answered: not an exchange
        startingAt[e.first] = static_cast<int>(exchanges.size());
        endingAt[e.end] = static_cast<int>(exchanges.size());
        i = e.end - 1;
        exchanges.push_back(std::move(e));
    }
    // Runs of equal exchanges with nothing checked between them; a request asked twice in a row
    // and answered the same is a poll.
    // Kept as text: the ordered set of byte vectors trips a false bound warning of GCC 12's
    // optimiser (-Wstringop-overread), which the Release build treats as an error.
    std::set<std::string> polls;
    for (size_t k = 0; k < exchanges.size();) {
        size_t last = k;
        while (last + 1 < exchanges.size() && SameExchange(exchanges[k], exchanges[last + 1])) {
            size_t between = exchanges[last].end;
            while (between < exchanges[last + 1].first && Inside(records[between].kind)) ++between;
            if (between != exchanges[last + 1].first) break;
            ++last;
        }
        for (size_t m = k; m <= last; ++m) {
            exchanges[m].runStart = m == k;
            exchanges[m].runEnd = exchanges[last].end;
        }
        if (last > k) polls.emplace(exchanges[k].request.begin(), exchanges[k].request.end());
        k = last + 1;
    }
    for (SessionExchange& e : exchanges) e.poll = polls.count(std::string(e.request.begin(), e.request.end())) > 0;
}

size_t SessionPolls::NextActed(size_t index) const {
    while (index < records.size() && Unchecked(records[index].kind)) ++index;
    return index;
}

const SessionExchange* SessionPolls::RepeatableBefore(size_t index) const {
    if (index > records.size()) return nullptr;
    size_t k = index;
    while (k > 0 && Unchecked(records[k - 1].kind)) --k;
    // Closes are passed over backwards only: the host may poll once more before it closes.
    const int before = endingAt[k];
    if (before < 0 || !exchanges[static_cast<size_t>(before)].poll) return nullptr;
    const SessionExchange& e = exchanges[static_cast<size_t>(before)];
    if (index < records.size() && startingAt[index] >= 0 &&
        SameExchange(e, exchanges[static_cast<size_t>(startingAt[index])]))
        return nullptr;  // the recording polls again itself
    return &e;
}

std::optional<size_t> SessionPolls::SkippableAt(size_t index) const {
    if (index >= records.size() || startingAt[index] < 0) return std::nullopt;
    const SessionExchange& e = exchanges[static_cast<size_t>(startingAt[index])];
    if (!e.poll || e.runStart) return std::nullopt;
    return e.runEnd;
}

std::vector<uint8_t> SessionPolls::SentFrom(size_t index) const {
    std::vector<uint8_t> bytes;
    for (; index < records.size() && (records[index].kind == Kind::Sent || Inside(records[index].kind)); ++index)
        if (records[index].kind == Kind::Sent)
            bytes.insert(bytes.end(), records[index].bytes.begin(), records[index].bytes.end());
    return bytes;
}
