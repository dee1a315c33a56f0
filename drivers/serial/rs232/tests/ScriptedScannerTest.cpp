// The drivers against a scripted scanner: each step waits for the exact bytes the host must
// send and then answers with fixed reply bytes, so these checks do not lean on the simulator's
// own reading of the protocol.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "markhub/OMRFactory.h"
#include "drivers/serial/SerialPort.h"
#include "drivers/serial/VirtualLine.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes B(const std::string& text) { return {text.begin(), text.end()}; }
Bytes B(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}
// The left operand is taken by value, so appending changes a copy and shared constants such as
// trailer stay intact.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Bytes trailer = B({0x04, 0x0D, 0x0A});
const Bytes crlf = B({0x0D, 0x0A});

// A full status reply: 's', '0' fill, configuration letters "sxs1" and scan mode 'i', with the
// given bytes replaced, then CR LF.
Bytes Status(std::initializer_list<std::pair<int, int>> changes = {}) {
    // Fifty bytes before the CR LF. The five letters fill indexes 44 to 48, which puts the scan
    // mode at 48; the loop stops before the literal's closing NUL. Replacements come last, so {48,
    // 'd'} overrides the 'i'.
    Bytes s(50, '0');
    s[0] = 's';
    const char letters[] = "sxs1i";
    for (int i = 0; i < 5; ++i) s[44 + i] = static_cast<uint8_t>(letters[i]);
    for (const auto& [at, value] : changes) s[static_cast<size_t>(at)] = static_cast<uint8_t>(value);
    return s + crlf;
}

// One exchange of the script. Only the length of the expected bytes decides when the reply goes
// out; their content is compared later by ScriptedBench::ExpectScriptSent.
struct Step {
    Bytes expect;  // what the host sends next
    Bytes reply;   // what the scanner answers once it has all of it (may be empty)
};

// The device end of a virtual line playing a fixed script.
class ScriptedScanner {
public:
    ScriptedScanner(const std::string& name, std::vector<Step> script)
        : line(VirtualLine::Create(name)), steps(std::move(script)) {
        // Started in the body, when every member the thread uses has been constructed.
        worker = std::thread([this] { Run(); });
    }
    ~ScriptedScanner() {
        // The flag is looked at only between reads, so the join lasts until the current Read
        // returns. Joining here keeps the thread from outliving the members it uses.
        stopping = true;
        worker.join();
    }
    // Everything the host sent, once at least `count` bytes are in (bounded wait).
    Bytes Received(size_t count) {
        std::unique_lock lock(mutex);
        // When the wait runs out, the bytes received so far are returned, so a driver that sends
        // too little shows up as a failed comparison and not as a hang.
        arrived.wait_for(lock, std::chrono::seconds(5), [&] { return received.size() >= count; });
        return received;
    }

private:
    // Collects the host's bytes and answers each step once enough have arrived in total. The open
    // step takes 6 bytes (0x14, the three trailer bytes and "s0"), so a following "s0" step is
    // answered when the total reaches 8.
    void Run() {
        // Number of bytes that belong to the steps already answered.
        size_t due = 0;
        size_t next = 0;
        uint8_t buffer[256];
        while (!stopping) {
            size_t n = 0;
            try {
                n = line->DeviceEnd().Read(buffer, sizeof buffer, 20);
            } catch (const std::exception&) {
                // An exception leaving a thread function would end the whole test program, so a
                // failed read just ends the script.
                return;
            }
            std::lock_guard lock(mutex);
            received.insert(received.end(), buffer, buffer + n);
            arrived.notify_all();
            // A loop, because one read may bring in the bytes of several steps. Reads may also
            // split a step, which is why the total is compared and not the size of the last read.
            while (next < steps.size() && received.size() >= due + steps[next].expect.size()) {
                due += steps[next].expect.size();
                // A step without a reply still counts as done, so the steps after it keep their
                // place.
                if (!steps[next].reply.empty())
                    line->DeviceEnd().Write(steps[next].reply.data(), steps[next].reply.size());
                ++next;
            }
        }
    }

    std::shared_ptr<VirtualLine> line;
    std::vector<Step> steps;
    std::mutex mutex;
    std::condition_variable arrived;
    // Guarded by mutex: the worker appends to it while the test thread waits in Received.
    Bytes received;
    // Atomic because the destructor sets it while the worker reads it without the mutex.
    std::atomic<bool> stopping{false};
    std::thread worker;
};

// A driver from the factory, opened on a scripted scanner whose first step answers the open.
class ScriptedBench {
public:
    // The order matters: the scanner must be running and port 0 redirected to its line before
    // Open, which sends the first step's bytes and needs the status reply.
    ScriptedBench(Model model, const Bytes& statusAtOpen, std::vector<Step> script) {
        // Numbers the lines so that each bench in the run gets a name of its own.
        static std::atomic<int> serial{0};
        const std::string name = "rs232-scripted-" + std::to_string(serial++);
        script.insert(script.begin(), Step{B({0x14}) + trailer + B("s0"), statusAtOpen});
        // Must come before the script is moved into the scanner.
        for (const Step& s : script) expected = expected + s.expect;
        scanner = std::make_unique<ScriptedScanner>(name, std::move(script));
        PortTable::SetOverride(0, "virtual:" + name);
        driver = factory.Create(model);
        driver->Open(0, PortSettings{});
    }
    // The driver is closed while the scanner still exists, since members are destroyed only after
    // this body has run.
    ~ScriptedBench() {
        driver->Close();
        PortTable::SetOverride(0, "");
    }
    // What the host sent, checked against the script.
    void ExpectScriptSent() { EXPECT_EQ(scanner->Received(expected.size()), expected); }

    OMRFactory factory;
    std::unique_ptr<ScriptedScanner> scanner;
    OMRScanner* driver = nullptr;
    Bytes expected;
};

// Hex digits in a pattern that runs through all 16 values before it repeats, so a shifted or
// swapped position is noticed. Seed 1 starts "18F".
std::string Digits(int count, int seed) {
    std::string s;
    for (int i = 0; i < count; ++i) s += "0123456789ABCDEF"[(i * 7 + seed) % 16];
    return s;
}

}  // namespace

// The script holds nothing beyond the open exchange, so the option has to come from that status
// reply. The same byte can mean different options: 0x34 gives 3 on ModelCorvan8 but 0 on
// ModelCorvan6.
TEST(ScriptedScanner, ReaderOptionFromStatusByte2AtOpen) {
    const struct {
        Model model;
        int byte2;
        int option;
    } cases[] = {
        {ModelCorvan8, 0x34, 3}, {ModelCorvan6, 0x34, 0}, {ModelCorvan8, 0x33, 1}, {ModelCorvan8, 0x36, 2},
        {ModelCorvan6, 0x36, 2}, {ModelCorvan6, 0x37, 1}, {ModelCorvan3, 0x33, 2}, {ModelCorvanLucen4, 0x35, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "model " << c.model << " byte 2 0x" << std::hex << c.byte2);
        ScriptedBench bench(c.model, Status({{2, c.byte2}}), {});
        EXPECT_EQ(bench.driver->GetReaderOption(), c.option);
        bench.ExpectScriptSent();
    }
}

// A reply is refused when it does not start with 's' or decodes to fewer than four bytes, and the
// fifth refusal is an error. Length counts after decoding: 's', CR and a run of two 'z' (0x42 has
// low six bits 2) make exactly four bytes, while "s12345" is cut to "s123".
TEST(ScriptedScanner, StatusQueryAsksAgainForBadReplies) {
    const Bytes notS = B("x000") + crlf;
    const Bytes good = B("s123") + crlf;
    const struct {
        const char* what;
        std::vector<Bytes> replies;
        bool fails;
        std::string page;  // the stored page when it succeeds
    } cases[] = {
        {"five replies without 's'", {notS, notS, notS, notS, notS}, true, ""},
        {"four bad, the fifth good", {notS, B("s0") + crlf, notS, B("s") + crlf, good}, false, "s123"},
        {"a short reply is asked for again", {B("s12") + crlf, good}, false, "s123"},
        {"a long reply keeps the page's bytes", {B("s12345") + crlf}, false, "s123"},
        {"runs and a lone CR count as decoded", {B({'s', 0x0D, 0x15, 0x42, 'z', 0x0D, 0x0A})}, false, "s\rzz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Step> script;
        // Each attempt must send its own "s3", so five replies mean ten bytes after the open.
        for (const Bytes& r : c.replies) script.push_back({B("s3"), r});
        ScriptedBench bench(ModelCorvan4, Status(), script);
        uint8_t page[4] = {};
        if (c.fails) {
            EXPECT_THROW(bench.driver->GetStatusPage3(page), OMRScanner::DeviceReadError);
        } else {
            bench.driver->GetStatusPage3(page);
            EXPECT_EQ(std::string(page, page + 4), c.page);
        }
        // Also reached after the expected exception, so the failing case must have sent all five
        // queries.
        bench.ExpectScriptSent();
    }
}

// Runs one driver operation per case and compares everything sent with the script. The status at
// open always reports mode 'i'; where a case then answers "s0" with another mode, the driver has
// to follow the newer reply. That is why the first case goes from 'd' through 'w' to 'i' instead
// of finding itself already there.
TEST(ScriptedScanner, CommandSequences) {
    struct Case {
        const char* what;
        Model model;
        // A command and the "s0" after it share a step when the scanner answers only the query. An
        // empty reply marks bytes the scanner does not answer.
        std::vector<Step> script;  // after the open
        // Makes the driver call and checks its results or its exception, so that no expected
        // exception reaches the loop below.
        std::function<void(OMRScanner&)> call;
    };
    const std::string front = Digits(96, 1), back = Digits(48, 2);
    // A configuration command sends back the letters just read from the status with one of them
    // changed. From mode 'i' and "sxs1", SetThicknessMode(1) gives "eisxh1"; from mode 'h',
    // SetManualFeed(1) gives "ehmxs1". Mode changes are confirmed by a status query after each
    // switch, except for 'a'. The optical reader case begins in 'h' and has to end there again,
    // passing through 'w' both ways.
    const Case cases[] = {
        {"scan mode 'd' to 'i' goes through 'w'",
         ModelCorvan3,
         {{B("s0"), Status({{48, 'd'}})},
          {B("ew") + trailer + B("s0"), Status({{48, 'w'}})},
          {B("ei") + trailer + B("s0"), Status({{48, 'i'}})}},
         [](OMRScanner& d) { d.SetScanMode(4); }},
        {"a holding scanner gets a proceed after each switch",
         ModelCorvan4,
         {{B("s0"), Status({{48, 'd'}, {34, 'A'}})},
          {B("ew") + trailer + B({0x11}) + B("s0"), Status({{48, 'w'}, {34, 'I'}})},
          {B("ex") + trailer + B({0x11}) + B("s0"), Status({{48, 'x'}})}},
         [](OMRScanner& d) { d.SetScanMode(9); }},
        {"scan mode 'a' is not polled",
         ModelCorvanLucen4,
         {{B("s0"), Status({{48, 'w'}})}, {B("ea") + trailer, {}}},
         [](OMRScanner& d) { d.SetScanMode(0); }},
        {"series-8 configuration starts with the scan mode letter",
         ModelCorvan8,
         {{B("s0"), Status()}, {B("eisxh1") + trailer, {}}},
         [](OMRScanner& d) { d.SetThicknessMode(1); }},
        {"series-2 configuration starts with a space",
         ModelPellamScore,
         {{B("s0"), Status({{46, 'h'}})}, {B("e sxh2") + trailer, {}}},
         [](OMRScanner& d) { d.SetPrintInverted(1); }},
        {"manual feed letter",
         ModelCorvan6,
         {{B("s0"), Status({{48, 'h'}})}, {B("ehmxs1") + trailer, {}}},
         [](OMRScanner& d) { d.SetManualFeed(1); }},
        {"Corvan6 flushes into the main stacker",
         ModelCorvan6,
         {{B({0x0E, 0x12}), {}}},
         [](OMRScanner& d) { d.FlushTransport(-1); }},
        {"display cleared and print cut",
         ModelCorvan2,
         {{B({0x07, 0x60, 0x04}) + B({0x31}) + B("63") + B({0x04, 0x32}) + B(std::string(63, 'Q')) + B({0x04}), {}}},
         [](OMRScanner& d) {
             d.Display(nullptr, 0);
             // Longer than what may go out: of these 100 characters only 63 appear in the expected
             // bytes.
             const std::string text(100, 'Q');
             d.Print(text.c_str(), 100, 200);
         }},
        {"Lucen read mode 8 keeps the reported form type bytes",
         ModelCorvanLucen2,
         {{B("s8"), B("s1xy00") + crlf},
          {B({0x1E, '0', '3', 'x', 'y', 0x04}) + B("s8"), B("s3xy00") + crlf},
          {B({0x11}), B("a") + B(front) + B("b") + B(back) + B("c12345d678d9") + crlf},
          {B({0x12}) + B("s0"), Status({{24, 0x3A}, {25, 0x35}})}},
         [&](OMRScanner& d) {
             // The scanner first reports "s1xy00". The command that follows changes the mode to
             // '3' but must carry the reported 'x' and 'y' along, and a second "s8" confirms it
             // before the sheet is read.
             d.SetReadMode(8);
             SheetRecord record;
             // Filled with a non-zero pattern so that the zeros checked below must have been
             // written by ReadSheet.
             std::memset(&record, 0x5A, sizeof record);
             EXPECT_EQ(d.ReadSheet(&record, 1, false), '0');
             // Each row takes 48 digits, so the 96 front digits give 2 and the 48 back digits give
             // 1.
             EXPECT_EQ(record.Side(0).tmCount, 2u);
             EXPECT_EQ(record.Side(1).tmCount, 1u);
             EXPECT_EQ(record.Side(0).dataLost + record.Side(1).dataLost, 0u);
             // Digits are stored as values, not characters. For i = 50 the reply holds 'F', which
             // must arrive as 15 in row 1, column 2. A failed ASSERT leaves only this lambda, and
             // the sent bytes are still compared afterwards.
             for (int i = 0; i < 96; ++i) ASSERT_EQ(record.Side(0).rows[i / 48][i % 48], (i * 7 + 1) % 16);
             for (int i = 0; i < 48; ++i) ASSERT_EQ(record.Side(1).rows[0][i], (i * 7 + 2) % 16);
             // The first row after the received data is cleared.
             EXPECT_EQ(record.Side(0).rows[2][0], 0);
             // Each 'd' in the option text becomes a NUL, and the last of the 11 positions holds a
             // NUL instead of the '9'. The explicit length keeps the embedded NULs in the
             // comparison. The literal is split because "\0678" would be read as the octal escape
             // \067 followed by '8'.
             EXPECT_EQ(std::string(record.optionText, 11), std::string("12345\0"
                                                                       "678\0\0",
                                                                       11));
             EXPECT_EQ(record.optionTextLength, 11u);
             // Built from the low halves of status bytes 24 and 25: 0x3A gives A and 0x35 gives 5.
             EXPECT_EQ(record.thickness, 0xA5u);
         }},
        {"Lucen form type 2 with the default read mode",
         ModelCorvanLucen4,
         {{B("s8"), B("s4xy00") + crlf}, {B({0x1E, '0', '4', '2', '2', 0x04}) + B("s8"), B("s4xy00") + crlf}},
         [](OMRScanner& d) {
             // The command asks for form type bytes '2' '2', but the confirming reply still shows
             // 'x' 'y'. ReadSheet must give up there, so the script has no 0x11.
             d.SetFormType(2);
             EXPECT_THROW(d.ReadSheet(nullptr, 1, false), OMRScanner::SetReadModeError);
         }},
        {"command errors after stacking, skew first",
         ModelCorvan3,
         {{B({0x11}), B("a") + B(Digits(48, 3)) + crlf}, {B({0x1B, 0x12}) + B("s0"), Status({{6, 0x33}, {7, 0x3F}})}},
         [](OMRScanner& d) {
             // Byte 7 is 0x3F here too, which by itself gives the jam error in the next case, so
             // skew must be tested first. The later cases drop one bit of byte 7 at a time to fix
             // the rest of the order: 0x3F jam, 0x37 hopper, 0x35 not ready, 0x34 read head. The
             // record is filled even though the call throws.
             SheetRecord record;
             EXPECT_THROW(d.ReadSheet(&record, 2, false), OMRScanner::CommandSkewError);
             EXPECT_EQ(record.Side(0).tmCount, 1u);
         }},
        {"command errors: jam before hopper, not ready and read head",
         ModelCorvan3,
         {{B({0x11}), crlf}, {B({0x12}) + B("s0"), Status({{7, 0x3F}})}},
         [](OMRScanner& d) { EXPECT_THROW(d.ReadSheet(nullptr, 1, false), OMRScanner::CommandJamError); }},
        {"command errors: hopper before not ready",
         ModelCorvan3,
         {{B({0x11}), crlf}, {B({0x12}) + B("s0"), Status({{7, 0x37}})}},
         [](OMRScanner& d) { EXPECT_THROW(d.ReadSheet(nullptr, 1, false), OMRScanner::CommandInputHopperEmptyError); }},
        {"command errors: not ready before read head",
         ModelCorvan3,
         {{B({0x11}), crlf}, {B({0x12}) + B("s0"), Status({{7, 0x35}})}},
         [](OMRScanner& d) { EXPECT_THROW(d.ReadSheet(nullptr, 1, false), OMRScanner::CommandNotReadyError); }},
        {"raw read checks the status before it stacks",
         ModelCorvan8,
         {{B({0x11}), B({'a', 0x15, 0x43, '7'}) + crlf}, {B("s0"), Status({{7, 0x34}})}},
         [](OMRScanner& d) {
             // The run count 0x43 means 3, so the reply decodes to "a777". Data and count are
             // delivered before the exception, and no stacking byte is sent because the status is
             // checked first.
             uint8_t raw[8] = {};
             uint32_t count = 0;
             EXPECT_THROW(d.ReadSheetRaw(raw, sizeof raw, &count, 1000, 2), OMRScanner::CommandReadHeadError);
             EXPECT_EQ(count, 4u);
             EXPECT_EQ(std::string(raw, raw + 4), "a777");
         }},
        {"application download",
         ModelCorvan4,
         {{B({0x0E}) + B("s0"), Status()},
          {B("ew") + trailer + B("s0"), Status({{48, 'w'}})},
          {B({0x1C, 'I', 'M', 'G'}) + trailer + B("s0"), Status({{48, 'w'}})},
          {B("et") + trailer + B("s0"), Status({{48, 't'}})},
          {B({0x11}), B("G") + crlf},
          {B({0x11}), {}}},
         [](OMRScanner& d) {
             // The status shows mode 'i', so the driver has to switch to 'w' before sending the
             // data and to 't' after it. The 'G' is handed back as a one-byte reply, and a closing
             // 0x11 follows.
             uint8_t reply[4] = {};
             uint32_t count = 0;
             d.DownloadApplication(reinterpret_cast<const uint8_t*>("IMG"), 3, reply, sizeof reply, &count, nullptr);
             EXPECT_EQ(count, 1u);
         }},
        {"refused runtime parameters",
         ModelCorvanLucen2,
         {{B({0x0E}) + B("s0"), Status({{48, 'w'}})},
          {B({0x1D, 'P', 0x00}) + trailer + B("s0"), Status({{48, 'w'}})},
          {B("ed") + trailer + B("s0"), Status({{48, 'd'}})},
          {B({0x11}), B("E") + crlf},
          {B({0x11}), {}}},
         [](OMRScanner& d) {
             uint8_t reply[4] = {};
             uint32_t count = 0;
             // Contains a zero byte, so the length argument and not a terminator must decide how
             // much is sent. The scanner answers 'E', which raises the error, yet the final 0x11
             // is still expected.
             const uint8_t data[] = {'P', 0x00};
             EXPECT_THROW(d.DownloadRuntimeParameters(data, 2, reply, sizeof reply, &count, false),
                          OMRScanner::DownloadRuntimeParameterError);
         }},
        {"optical character reader set-up",
         ModelCorvan8,
         {{B("s0"), Status({{48, 'h'}})},
          {B("s0"), Status({{48, 'h'}})},
          {B("ew") + trailer + B("s0"), Status({{48, 'w'}})},
          {B({0x1E}) + B("F2S1M0") + trailer + B("s0"), Status({{48, 'w'}})},
          {B("eo") + trailer + B("s0"), Status({{48, 'o'}})},
          {B({0x11}), B("G") + crlf},
          {B({0x11}) + B("s0"), Status({{48, 'o'}})},
          {B("ew") + trailer + B("s0"), Status({{48, 'w'}})},
          {B("eh") + trailer + B("s0"), Status({{48, 'h'}})}},
         [](OMRScanner& d) { EXPECT_EQ(d.SetOpticalCharacterReaderMode(1, true, false), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new bench for each case, destroyed at the end of the pass, so port 0 is free before
        // the next one opens it.
        ScriptedBench bench(c.model, Status(), c.script);
        c.call(*bench.driver);
        // The call may return before the worker has read the last unanswered bytes, so this check
        // waits for them.
        bench.ExpectScriptSent();
    }
}
