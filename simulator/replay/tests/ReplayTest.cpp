// Recorded sessions replayed through the real driver modules in place of the scanner: each folder
// under sessions/ holds a session (COMn.trace), what was run (case.txt) and what it gave then
// (expected.txt). CORVAN_RECORD_SESSIONS=1 records them again against the simulators.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "drivers/serial/SerialPort.h"
#include "drivers/serial/SerialTrace.h"
#include "drivers/serial/VirtualLine.h"
#include "markhub/OMRFactory.h"
#include "simulator/replay/ReplayAttachment.h"
#include "simulator/replay/ReplayLines.h"
#include "simulator/replay/SessionRecording.h"
#include "simulator/replay/tests/SessionCase.h"
#include "simulator/replay/tests/SessionScript.h"
#include "simulator/rs232/RS232Simulator.h"
#include "simulator/usb/USBSimulator.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace session_case;

std::vector<fs::path> SessionFolders() {
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(CORVAN_REPLAY_SESSIONS))
        if (entry.is_directory() && fs::exists(entry.path() / "case.txt") &&
            ReadText(entry.path() / "case.txt").find("program ") == std::string::npos)  // a program's own test
            folders.push_back(entry.path());
    std::sort(folders.begin(), folders.end());
    return folders;
}

class RecordedSession : public ::testing::TestWithParam<fs::path> {};

TEST_P(RecordedSession, ReplaysThroughTheDriverWithTheRecordedOutcome) {
    const fs::path folder = GetParam();
    const Case c = ReadCase(folder);
    ASSERT_FALSE(c.steps.empty()) << folder;
    if (const char* record = std::getenv("CORVAN_RECORD_SESSIONS"); record && *record == '1') {
        std::ofstream out(folder / "expected.txt");
        for (const std::string& line : Record(c, folder)) out << line << "\n";
    }
    const std::vector<std::string> expected = Lines(ReadText(folder / "expected.txt"));
    ASSERT_EQ(expected.size(), c.steps.size() - std::count_if(c.steps.begin(), c.steps.end(),
                                                              [](const auto& s) { return s.rfind("fault:", 0) == 0; }));
    // The divergence report would go into the session folder: replay a copy.
    Scratch copy;
    for (const auto& file : fs::directory_iterator(folder))
        fs::copy_file(file.path(), copy.path / file.path().filename());
    const Replayed r = Replay(c, copy.path);
    EXPECT_EQ(r.outcome, expected);
    EXPECT_TRUE(r.complete) << r.summary;
    EXPECT_FALSE(r.diverged);
    EXPECT_FALSE(fs::exists(copy.path / DivergenceReport::FileName));
}

INSTANTIATE_TEST_SUITE_P(Sessions, RecordedSession, ::testing::ValuesIn(SessionFolders()), [](const auto& info) {
    std::string name = info.param.filename().string();
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
});

// A host that sends another byte than the recording gets the report and then silence.
TEST(ReplayDivergence, TheFirstDifferentByteIsReportedWithWhatCameBefore) {
    const fs::path folder = fs::path(CORVAN_REPLAY_SESSIONS) / "corvan3-sheet-read";
    const Case c = ReadCase(folder);
    Scratch copy;
    for (const auto& file : fs::directory_iterator(folder))
        fs::copy_file(file.path(), copy.path / file.path().filename());
    // The recording's last command gets a different first byte.
    const fs::path trace = copy.path / "COM1.trace";
    std::vector<std::string> lines = Lines(ReadText(trace));
    size_t changed = 0;
    std::string recordedByte;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find(" COM1 > ") != std::string::npos) changed = i;
    ASSERT_GT(changed, 0u);
    const size_t hex = lines[changed].find("  0000  ") + 8;
    recordedByte = lines[changed].substr(hex, 2);
    lines[changed][hex] = lines[changed][hex] == '7' ? '6' : '7';
    ASSERT_GT(changed, 0u);
    std::ofstream(trace) << [&] {
        std::string t;
        for (const auto& l : lines) t += l + "\n";
        return t;
    }();
    std::string error;
    const std::optional<PortRecording> recording = ParsePortRecording(ReadText(trace), "COM1.trace", error);
    ASSERT_TRUE(recording) << error;
    uint64_t offset = 0;
    std::vector<uint8_t> before;
    for (const SessionRecord& r : recording->records) {
        if (r.line == static_cast<int>(changed) + 1) break;
        if (r.kind == SessionRecord::Kind::Sent) {
            offset += r.bytes.size();
            before.insert(before.end(), r.bytes.begin(), r.bytes.end());
        }
    }

    ::testing::internal::CaptureStderr();
    const Replayed r = Replay(c, copy.path);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(r.diverged);
    EXPECT_FALSE(r.complete);
    const std::string report = ReadText(copy.path / DivergenceReport::FileName);
    EXPECT_EQ(err, report) << "standard error and the file tell the same";
    EXPECT_NE(report.find("Replay diverged on COM1 (COM1.trace line " + std::to_string(changed + 1)), std::string::npos)
        << report;
    EXPECT_NE(report.find("sent byte offset " + std::to_string(offset) + "\n"), std::string::npos) << report;
    EXPECT_NE(report.find("  sent:     " + recordedByte), std::string::npos) << "the driver sent what it always sends";
    EXPECT_NE(report.find("  before:   " + HexText(before.data() + (before.size() > 16 ? before.size() - 16 : 0),
                                                   std::min<size_t>(before.size(), 16))),
              std::string::npos)
        << report;
    // Up to there the replay answered as the scanner did; from there on it is silent, and the
    // step fails as it would with no scanner.
    const std::vector<std::string> expected = Lines(ReadText(folder / "expected.txt"));
    ASSERT_EQ(r.outcome.size(), expected.size());
    size_t differing = 0;
    for (size_t i = 0; i < expected.size(); ++i)
        if (r.outcome[i] != expected[i]) {
            ++differing;
            EXPECT_NE(r.outcome[i].find("error"), std::string::npos) << r.outcome[i];
        }
    EXPECT_EQ(differing, 1u);
}

// corvan-replay serves an RS-232 session on a pseudo-terminal: the driver, through the real tty
// code, gets what it got when the session was recorded; the tool then ends cleanly on SIGTERM.
TEST(ReplayOnAPseudoTerminal, TheDriverGetsTheRecordedOutcomeThroughTheTty) {
    const fs::path folder = fs::path(CORVAN_REPLAY_SESSIONS) / "corvan3-sheet-read";
    const Case c = ReadCase(folder);
    Scratch copy;
    for (const auto& file : fs::directory_iterator(folder))
        fs::copy_file(file.path(), copy.path / file.path().filename());
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string session = copy.path.string();
    char* argv[] = {const_cast<char*>(CORVAN_REPLAY_TOOL), const_cast<char*>(session.c_str()), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, CORVAN_REPLAY_TOOL, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    FILE* printed = fdopen(out[0], "r");
    char line[256] = {};
    ASSERT_NE(fgets(line, sizeof line, printed), nullptr);
    std::string device = line;
    device.erase(device.find_last_not_of("\r\n") + 1);
    EXPECT_EQ(device.rfind("/dev/pts/", 0), 0u) << device;

    PortTable::SetOverride(c.port, device);
    std::vector<std::string> outcome;
    {
        OMRFactory factory;
        OMRScanner* driver = factory.Create(c.model);
        ASSERT_NE(driver, nullptr) << factory.LastFailureText();
        outcome = session_script::Run(*driver, c.usb, c.port, c.steps, [](const std::string&) {});
    }
    PortTable::SetOverride(c.port, "");
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    fclose(printed);
    EXPECT_EQ(outcome, Lines(ReadText(folder / "expected.txt")));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "no divergence";
    EXPECT_FALSE(fs::exists(copy.path / DivergenceReport::FileName));
}

// A session of one port written from steps: "A" the host sent A and nothing answered, "s0>ok"
// the host sent s0 and the scanner answered ok.
std::string SessionText(const std::vector<std::string>& steps) {
    std::string text = "# Corvan serial session 1\n# port COM2\n";
    int us = 100000;
    const auto record = [&](const std::string& rest) {
        char stamp[64];
        snprintf(stamp, sizeof stamp, "2027-01-02 10:51:27.%06d COM2 ", us);
        us += 10;
        text += stamp + rest + "\n";
    };
    const auto data = [](char kind, const std::string& bytes) {
        char head[32];
        snprintf(head, sizeof head, "%c %5zu  0000 ", kind, bytes.size());
        std::string line = head;
        for (const char c : bytes) {
            char hex[4];
            snprintf(hex, sizeof hex, " %02X", static_cast<uint8_t>(c));
            line += hex;
        }
        return line + "  |" + bytes + "|";
    };
    record("*  open virtual:poll-line 115200 8N1 link 0");
    for (const std::string& step : steps) {
        const size_t answer = step.find('>');
        record(data('>', step.substr(0, answer)));
        if (answer != std::string::npos) record(data('<', step.substr(answer + 1)));
    }
    record("*  close");
    return text;
}

// Polls: a request the recording asks twice in a row and that is answered the same each time may
// be asked fewer times (at least once) or more, each extra one answered as recorded; anything
// else still diverges at its first byte.
TEST(ReplayPolls, AHostMayPollMoreOrFewerTimesThanRecordedAndNothingElse) {
    const std::vector<std::string> base = {"A", "s0>ok", "s0>ok", "s0>ok", "Z"};
    const struct {
        const char* name;
        std::vector<std::string> recorded, host;
        const char* diverges;  // the report's recorded and sent bytes, or "" for none
    } cases[] = {
        {"as recorded", base, base, ""},
        {"fewer", base, {"A", "s0>ok", "Z"}, ""},
        {"more", base, {"A", "s0>ok", "s0>ok", "s0>ok", "s0>ok", "s0>ok", "s0>ok", "Z"}, ""},
        {"none at all", base, {"A", "Z"}, "  recorded: 73 30\n  sent:     5A\n"},
        {"another request", base, {"A", "s0>ok", "s1>", "Z"}, "  recorded: 30\n  sent:     31"},
        {"a command after the polls is checked", base, {"A", "s0>ok", "Y"}, "  recorded: 73 30\n  sent:     59\n"},
        // The answer changes: the recorded order first, then more of the last answer.
        {"more of the later answer",
         {"s0>no", "s0>no", "s0>ok", "Z"},
         {"s0>no", "s0>no", "s0>ok", "s0>ok", "s0>ok", "Z"},
         ""},
        // A poll asked once at one place (its request repeats elsewhere) may be asked again there.
        {"a single poll of a known request",
         {"s0>ok", "s0>ok", "P", "s0>busy", "Q"},
         {"s0>ok", "P", "s0>busy", "s0>busy", "s0>busy", "Q"},
         ""},
        // A request the recording never repeats is no poll: asking it again diverges.
        {"not a poll", {"q>x", "Z"}, {"q>x", "q>", "Z"}, "  recorded: 5A\n  sent:     71"},
        {"polls before the end", {"A", "s0>ok", "s0>ok"}, {"A", "s0>ok", "s0>ok", "s0>ok", "s0>ok"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch session;
        std::ofstream(session.path / "COM2.trace") << SessionText(c.recorded);
        ::testing::internal::CaptureStderr();
        ReplayAttachment replay(session.path.string(), false);
        ASSERT_FALSE(replay.Failed()) << replay.Error();
        std::vector<std::string> heard, expected;
        {
            SerialPort port;
            port.Open(1, SerialSettings{});
            for (const std::string& step : c.host) {
                const size_t answer = step.find('>');
                const std::string request = step.substr(0, answer);
                port.Write(request.data(), request.size());
                if (answer == std::string::npos) continue;
                expected.push_back(step.substr(answer + 1));
                if (expected.back().empty()) continue;  // silent from here
                char buffer[16] = {};
                size_t got = 0;
                try {
                    port.Read(buffer, expected.back().size(), &got, 300);
                } catch (const OMRScanner::Error&) {
                }
                heard.emplace_back(buffer, got);
            }
            replay.WaitComplete(std::chrono::milliseconds(500));
            port.Close();
        }
        const bool diverged = replay.Diverged();
        const std::string summary = replay.Summary();
        replay.Detach();
        const std::string err = ::testing::internal::GetCapturedStderr();
        expected.erase(std::remove(expected.begin(), expected.end(), ""), expected.end());
        EXPECT_EQ(heard, expected) << summary;
        EXPECT_EQ(diverged, *c.diverges != 0) << summary << err;
        if (*c.diverges) {
            EXPECT_NE(err.find(c.diverges), std::string::npos) << err;
        }
    }
}

// A loaded host may open, close and reopen the line before the replay's thread looks at it:
// each open record is checked against the settings of its own open, not the latest.
TEST(ReplayBehindTheHost, EachReopenIsCheckedAgainstItsOwnSettings) {
    const std::string text =
        "# Corvan serial session 1\n# port COM3\n"
        "2027-01-02 13:50:32.666519 COM3 *  open virtual:behind 76800 8N1 link 0\n"
        "2027-01-02 13:50:32.671085 COM3 *  close\n"
        "2027-01-02 13:50:32.671567 COM3 *  open virtual:behind 153600 8N1 link 1\n"
        "2027-01-02 13:50:32.672261 COM3 >     2  0000  1E 12  |..|\n"
        "2027-01-02 13:50:32.672607 COM3 <     1  0000  C6  |.|\n";
    std::string error;
    const std::optional<PortRecording> recording = ParsePortRecording(text, "COM3.trace", error);
    ASSERT_TRUE(recording) << error;
    constexpr int index = 2;
    auto virtualLine = VirtualLine::Create("replay-behind");
    PortTable::SetOverride(index, "virtual:replay-behind");
    VirtualReplayLine line(virtualLine);
    DivergenceReport report("");
    ReplayPort port(*recording, line, report, false);
    SerialSettings first, second;
    first.baudRate = 7;   // 76800
    second.baudRate = 9;  // 153600
    SerialPort host;
    host.Open(index, first);
    host.Close();
    host.Open(index, second);
    host.Write("\x1E\x12", 2);
    std::thread serving([&] { port.Run(); });
    EXPECT_TRUE(port.WaitComplete(std::chrono::seconds(5))) << port.DivergenceText();
    EXPECT_FALSE(port.Diverged()) << port.DivergenceText();
    EXPECT_EQ(host.ReadByte(1000), 0xC6);
    line.Stop();
    serving.join();
    host.Close();
    PortTable::SetOverride(index, "");
}

// A replay thread that wakes late: the line errors it sends go out only once the host has made
// its first purge (a loaded machine, and a host that did not wait for them).
class LateLine final : public ReplayLine {
public:
    explicit LateLine(std::shared_ptr<VirtualLine> l) : line(l), inner(std::move(l)) {}
    size_t TakeHostBytes(uint8_t* buffer, size_t max, uint32_t& breaksBefore) override {
        return inner.TakeHostBytes(buffer, max, breaksBefore);
    }
    bool HostBreakHeld() override { return inner.HostBreakHeld(); }
    std::optional<uint32_t> HostConfigures() override { return inner.HostConfigures(); }
    std::optional<uint32_t> HostPurges() override { return inner.HostPurges(); }
    std::string HostSettingsText() override { return inner.HostSettingsText(); }
    bool Send(uint32_t purgesBefore, const uint8_t* data, size_t count) override {
        return inner.Send(purgesBefore, data, count);
    }
    bool SendLineErrors(uint32_t purgesBefore, uint8_t bits) override {
        return WakeLate() && inner.SendLineErrors(purgesBefore, bits);
    }
    void SetDsr(bool on, bool looped) override { inner.SetDsr(on, looped); }
    bool WaitHost(std::optional<Clock::time_point> deadline) override { return inner.WaitHost(deadline); }
    void Stop() override { inner.Stop(); }

private:
    bool WakeLate() {
        while (line->HostPurgeCount() == 0)
            if (!inner.WaitHost(std::nullopt)) return false;
        return true;
    }
    std::shared_ptr<VirtualLine> line;
    VirtualReplayLine inner;
};

// A head's end-of-operation break, recorded before the host's next purge, reaches a host that did
// not wait for it only if the replay is in time: once the host has purged past it, it is not sent
// (sent late, it would end the next command's read at once).
TEST(ReplayBehindTheHost, WhatTheScannerSentBeforeAPurgeTheHostMadeIsNotSentLate) {
    const std::string text =
        "# Corvan serial session 1\n# port COM3\n"
        "2027-01-02 13:50:32.748884 COM3 *  open virtual:late 76800 8N1 link 0\n"
        "2027-01-02 13:50:32.761731 COM3 >     1  0000  20  | |\n"
        "2027-01-02 13:50:32.763016 COM3 <     1  0000  00  |.|\n"
        "2027-01-02 13:50:32.763059 COM3 *  line errors 0x10 break\n"
        "2027-01-02 13:50:32.765799 COM3 *  purge input\n"
        "2027-01-02 13:50:32.765866 COM3 >     1  0000  21  |!|\n"
        "2027-01-02 13:50:32.771459 COM3 <     1  0000  7C  ||||\n";
    std::string error;
    const std::optional<PortRecording> recording = ParsePortRecording(text, "COM3.trace", error);
    ASSERT_TRUE(recording) << error;
    constexpr int index = 2;
    auto virtualLine = VirtualLine::Create("replay-late");
    PortTable::SetOverride(index, "virtual:replay-late");
    LateLine line(virtualLine);
    DivergenceReport report("");
    ReplayPort port(*recording, line, report, false);
    std::thread serving([&] { port.Run(); });
    SerialSettings settings;
    settings.baudRate = 7;  // 76800
    SerialPort host;
    host.Open(index, settings);
    host.WriteByte(0x20);
    EXPECT_EQ(host.ReadByte(1000), 0x00);
    host.PurgeInput();
    host.WriteByte(0x21);
    EXPECT_EQ(host.ReadByte(1000), 0x7C);
    EXPECT_EQ(host.GetLineErrors() & LineBreak, 0) << "the stale break came after the purge";
    EXPECT_TRUE(port.WaitComplete(std::chrono::seconds(5))) << port.DivergenceText();
    EXPECT_FALSE(port.Diverged()) << port.DivergenceText();
    EXPECT_EQ(port.PurgedPast(), 1u);
    line.Stop();
    serving.join();
    host.Close();
    PortTable::SetOverride(index, "");
}

// A host that opens the port once and stops the line at the first wait for a due time.
class StopAtDueLine final : public ReplayLine {
public:
    size_t TakeHostBytes(uint8_t*, size_t, uint32_t& breaksBefore) override {
        breaksBefore = 0;
        return 0;
    }
    bool HostBreakHeld() override { return false; }
    std::optional<uint32_t> HostConfigures() override { return configures; }
    std::optional<uint32_t> HostPurges() override { return 0; }
    std::string HostSettingsText() override { return "9600 8N1"; }
    bool Send(uint32_t, const uint8_t*, size_t count) override {
        sent += count;
        return true;
    }
    bool SendLineErrors(uint32_t, uint8_t) override { return true; }
    void SetDsr(bool, bool) override {}
    bool WaitHost(std::optional<Clock::time_point> deadline) override {
        if (deadline) {
            due = *deadline;
            return false;
        }
        if (configures > 0) return false;
        ++configures;
        return true;
    }
    void Stop() override {}

    uint32_t configures = 0;
    size_t sent = 0;
    std::optional<Clock::time_point> due;
};

// A paced replay takes the file's times as they stand: a reply stamped years after the open
// (a clock step, a damaged stamp) waits a bounded time instead of overflowing the clock, and one
// stamped before it is due at once.
TEST(PacedReplay, RecordedGapsAreBoundedAndNeverNegative) {
    using std::chrono::minutes;
    const struct {
        const char* name;
        const char* openStamp;
        const char* replyStamp;
        bool sentAtOnce;
        minutes least, most;  // how long after the open the reply is due
    } cases[] = {
        {"years later", "0001-01-02 10:51:27.120121", "9999-12-31 23:59:59.000000", false, minutes(23 * 60),
         minutes(24 * 60)},
        {"an hour later", "2027-01-02 10:51:27.120121", "2027-01-02 11:51:27.120121", false, minutes(59), minutes(61)},
        {"a year before", "2027-01-02 10:51:27.120121", "2026-01-02 10:51:27.120121", true, minutes(0), minutes(0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = std::string("# Corvan serial session 1\n# port COM2\n") + c.openStamp +
                                 " COM2 *  open /dev/ttyS1 9600 8N1 link 0\n" + c.replyStamp +
                                 " COM2 <     1  0000  41  |A|\n";
        std::string error;
        const std::optional<PortRecording> recording = ParsePortRecording(text, "COM2.trace", error);
        ASSERT_TRUE(recording) << error;
        StopAtDueLine line;
        DivergenceReport report("");
        ReplayPort port(*recording, line, report, true);
        const auto start = std::chrono::steady_clock::now();
        port.Run();
        const auto end = std::chrono::steady_clock::now();
        EXPECT_FALSE(port.Diverged());
        EXPECT_EQ(line.sent, c.sentAtOnce ? 1u : 0u);
        EXPECT_EQ(port.Complete(), c.sentAtOnce);
        EXPECT_EQ(line.due.has_value(), !c.sentAtOnce);
        if (line.due) {
            EXPECT_GE(*line.due, start + c.least);
            EXPECT_LE(*line.due, end + c.most);
        }
    }
}

TEST(SessionRecordingFormat, DamagedFilesAreRefusedWithTheirLine) {
    const std::string header = "# Corvan serial session 1\n# port COM2\n";
    const std::string stamp = "2027-01-02 10:51:27.120121 COM2 ";
    const struct {
        const char* name;
        std::string text;
        const char* error;  // empty: read
    } cases[] = {
        {"good", header + stamp + "*  open /dev/ttyS1 9600 8N1 link 0\n" + stamp + ">     2  0000  1E 02  |..|\n", ""},
        {"not a session", "hello\n", "line 1: not a Corvan serial session"},
        {"later version", "# Corvan serial session 9\n", "line 1: session format version 9 is not known"},
        {"cut data record", header + stamp + ">    18  0000  00 01 02 03 04 05 06 07  08 09 0A 0B 0C 0D 0E 0F  |x|\n",
         "the last data record is cut short"},
        {"bad hex", header + stamp + "<     2  0000  1E 0G  |..|\n", "line 3: damaged data line"},
        {"no stamp", header + "yesterday COM2 *  close\n", "line 3: no time stamp"},
        {"other port", header + "2027-01-02 10:51:27.120121 COM7 *  close\n", "line 3: a record of port COM7"},
        {"stray continuation", header + "      0010  00  |.|\n", "line 3: a continuation line without its record"},
    };
    for (const auto& c : cases) {
        std::string error;
        const std::optional<PortRecording> read = ParsePortRecording(c.text, "COM2.trace", error);
        if (!*c.error) {
            ASSERT_TRUE(read) << c.name << ": " << error;
            EXPECT_EQ(read->index, 1);
            ASSERT_EQ(read->records.size(), 2u);
            EXPECT_EQ(read->records[0].kind, SessionRecord::Kind::Open);
            EXPECT_EQ(read->records[0].device, "/dev/ttyS1");
            EXPECT_EQ(read->records[0].SettingsText(), "9600 8N1");
            EXPECT_EQ(read->records[1].bytes, (std::vector<uint8_t>{0x1E, 0x02}));
        } else {
            EXPECT_FALSE(read) << c.name;
            EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
        }
    }
}

}  // namespace
