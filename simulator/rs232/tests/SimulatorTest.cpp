// The simulated scanner seen from the host end of the line, byte by byte.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "simulator/common/DemoDeckBuilder.h"
#include "simulator/rs232/RS232Simulator.h"
#include "drivers/serial/SerialPort.h"
#include "drivers/serial/VirtualLine.h"
#include "models/ModelCatalogue.h"

namespace {

// Takes text commands and replies. A literal passed here ends at its first zero byte, so control
// bytes go through the overload below.
std::vector<uint8_t> B(const std::string& s) { return {s.begin(), s.end()}; }
// Each int is cut to a byte, which lets one list mix characters and hex codes, such as {'A',
// 0x0D}; values must lie in 0..255.
std::vector<uint8_t> B(std::initializer_list<int> v) {
    std::vector<uint8_t> out;
    for (int x : v) out.push_back(static_cast<uint8_t>(x));
    return out;
}

// A host port on a fresh simulator.
struct Host {
    // The counter gives every host its own line name, so no test meets bytes left on another's
    // line. The simulator has to exist before the port opens, because creating it registers the
    // name that the override points to. Port 0's override is shared by the whole process, so hosts
    // must not overlap in time.
    explicit Host(Model model, const SerialSettings& settings = {}) {
        static std::atomic<int> n{0};
        name = "rs232-sim-test-" + std::to_string(n++);
        sim = CreateRS232Simulator(model, name);
        PortTable::SetOverride(0, "virtual:" + name);
        port.Open(0, settings);
    }
    // Looks the line up by name, which relies on the constructor having registered it; the pace
    // tests use it to reach the line's clock and pacing switch.
    VirtualLine& Wire() const { return *VirtualLine::Find(name); }
    // Closes the port while the simulator still serves the other end: members are destroyed after
    // this body, in reverse order, so sim outlives port.
    ~Host() {
        port.Close();
        PortTable::SetOverride(0, "");
    }
    // Adds no framing: the caller supplies whatever end a command needs, such as 0x04 or 0x04 CR
    // LF.
    void Send(const std::vector<uint8_t>& bytes) { port.Write(bytes.data(), bytes.size()); }
    // Reads up to and including the next CR LF (as sent: the simulator never sends a bare CR).
    std::vector<uint8_t> Line(int timeoutMs = 1000) {
        std::vector<uint8_t> line;
        // The size test comes first so that line.size() - 2 cannot wrap around. The timeout
        // applies to each byte, not the whole line, and a silent scanner ends the loop with the
        // exception ReadByte throws. A reply without text comes back as just CR LF.
        while (line.size() < 2 || line[line.size() - 2] != 0x0D || line.back() != 0x0A)
            line.push_back(port.ReadByte(timeoutMs));
        return line;
    }
    std::string name;
    std::unique_ptr<RS232Simulator> sim;
    SerialPort port;
};

// The left operand is taken by value and extended, so a chain of several parts builds up one
// command from left to right.
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// bed9 is the low nibble of the bed status (s[9]): 1 not ready, 2 input hopper empty, 8 jam;
// bed2 the low nibble of bed 2 (s[11]): 1 input hopper empty.
std::vector<uint8_t> FullStatusText(char mode, uint8_t byte7, char bed9, char bed2 = '0') {
    // The reply is 50 characters with '0' as the resting value; the indices below count from the
    // leading 's' at 0.
    std::vector<uint8_t> s(50, '0');
    s[0] = 's';
    // byte7 must fit in the low nibble, since OR-ing it with 0x30 makes the character: 8 becomes
    // '8', while 10 would become ':'.
    s[7] = static_cast<uint8_t>(0x30 | byte7);
    s[9] = static_cast<uint8_t>(bed9);
    s[11] = static_cast<uint8_t>(bed2);
    // These four are the configuration letters a fresh RS232SimState starts with, so the text fits
    // a scanner that has had no "e" configuration command.
    s[44] = 's';
    s[45] = 'x';
    s[46] = 's';
    s[47] = '1';
    s[48] = static_cast<uint8_t>(mode);
    return s;
}

}  // namespace

TEST(RS232SimulatorCoding, RunsAndCarriageReturns) {
    struct Case {
        const char* what;
        std::vector<uint8_t> text, line;
    };
    // A run is coded as 0x15, then 0x40 plus the count, then the byte: four '0's give 0x15 0x44
    // '0'. Six bits hold the count, so 64 'F's become a run of 63 (0x7F) and one plain 'F'. Three
    // equal bytes stay as they are because the code itself takes three.
    const Case cases[] = {
        {"empty", {}, B({0x0D, 0x0A})},
        {"short runs stay plain", B("AAAB"), B({'A', 'A', 'A', 'B', 0x0D, 0x0A})},
        {"four make a run", B("0000"), B({0x15, 0x44, '0', 0x0D, 0x0A})},
        {"runs stop at 63", std::vector<uint8_t>(64, 'F'), B({0x15, 0x7F, 'F', 'F', 0x0D, 0x0A})},
        {"CR always coded", B({'A', 0x0D, 0x0A}), B({'A', 0x15, 0x41, 0x0D, 0x0A, 0x0D, 0x0A})},
        {"escape byte always coded", B({0x15}), B({0x15, 0x41, 0x15, 0x0D, 0x0A})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RS232Simulator::EncodeLine(c.text), c.line);
    }
}

TEST(RS232SimulatorCoding, SheetReplySections) {
    SimulatedSheet sheet = MakeDemoSheet(0, 1, 0, true);
    auto text = RS232Simulator::SheetReplyText(sheet);
    const std::string s(text.begin(), text.end());
    // Side letter 'a', one row of 48 digits, 'c', the ten characters "1 00010000", 'd', "DEMO" and
    // a closing 'd': 66 in all. Asserted because the indexing below relies on the length.
    ASSERT_EQ(s.size(), 1u + 48 + 1 + 10 + 1 + 4 + 1);
    EXPECT_EQ(s[0], 'a');
    EXPECT_EQ(s.substr(1, 5), "05AF4");  // (c * 5) % 16 for cells 0..4
    EXPECT_EQ(s[48], 'F');               // TM track
    EXPECT_EQ(s.substr(49), "c1 00010000dDEMOd");
    // The back gets two rows so that the reply has a 'b' section, whose position then shows how
    // far the front's data reaches.
    sheet.record.Side(1).tmCount = 2;
    sheet.fault = SheetFault::DataLost;
    text = RS232Simulator::SheetReplyText(sheet);
    const std::string t(text.begin(), text.end());
    // Level digits above 9 are upper case, so the search for a lower-case 'b' cannot stop at a
    // level. With three extra digits it stands at index 52.
    EXPECT_EQ(t.find('b'), 1u + 48 + 3) << "three extra front digits, then the back";
}

TEST(RS232Simulator, StatusPagesPerFamily) {
    struct Case {
        Model model;
        bool page8;
    };
    const Case cases[] = {{ModelCorvanLucen2, true}, {ModelCorvan8, false}, {ModelCorvan3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.model));
        Host host(c.model);
        host.Send(B("s0"));
        // Not ready; the models with a hopper also report it empty (the Lucen 2 is fed by hand).
        const bool hopper = c.model != ModelCorvanLucen2;
        // No 'r' has been sent, so the bed nibble is 1 for not ready, plus 2 for an empty hopper:
        // '3'. The hand-fed model shows '1' and leaves bed 2 at '0'.
        EXPECT_EQ(host.Line(),
                  RS232Simulator::EncodeLine(FullStatusText('i', 0, hopper ? '3' : '1', hopper ? '1' : '0')));
        host.Send(B("s1"));
        // The first digit holds the last read's command errors, the second whether the scanner is
        // not ready: nothing failed, but it is not ready.
        EXPECT_EQ(host.Line(), B({'s', '0', '1', 0x0D, 0x0A}));
        host.Send(B("s3"));
        EXPECT_EQ(host.Line(), B({'s', '0', '0', '0', 0x0D, 0x0A}));
        host.Send(B("s8"));
        if (c.page8) {
            // Five '0's follow the 's', enough for a run: 0x40 + 5 is 0x45. The three of page 3
            // above stay plain.
            EXPECT_EQ(host.Line(), B({'s', 0x15, 0x45, '0', 0x0D, 0x0A}));
        } else {
            // An unknown page gets no reply at all, not an error line, so the check has to wait
            // out a timeout; 200 ms keeps that short.
            EXPECT_THROW(host.Line(200), OMRScanner::DeviceReadTimeout);
        }
    }
}

TEST(RS232Simulator, ConfigurationResetAndReady) {
    Host host(ModelCorvan3);
    host.sim->Deck().Add(MakeDemoSheet(1, 3, 3));  // an empty hopper would keep it from ready
    host.Send(B({'r'}));
    // With a space after 'e' come the four configuration letters; without one, as in the next
    // command, a single letter switches the scan mode.
    host.Send(B("e sxh2") + B({0x04, 0x0D, 0x0A}));
    host.Send(B("ed") + B({0x04, 0x0D, 0x0A}));
    // None of the commands above is answered. Commands are handled in order, so once this status
    // reply is in, they have taken effect and State() can be read without a race.
    host.Send(B("s0"));
    host.Line();
    RS232SimState s = host.sim->State();
    EXPECT_TRUE(s.ready);
    EXPECT_EQ(std::string(s.config, 4), "sxh2");
    EXPECT_EQ(s.scanMode, 'd');
    host.Send(B({0x14, 0x04, 0x0D, 0x0A}));
    host.Send(B("s1"));
    // The hopper still holds its sheet, so the not ready digit can come only from the reset.
    EXPECT_EQ(host.Line(), B({'s', '0', '1', 0x0D, 0x0A})) << "reset drops ready";
    EXPECT_EQ(host.sim->State().scanMode, 'd') << "a reset keeps the mode";
}

TEST(RS232Simulator, EmptyHopper) {
    struct Case {
        Model model;
        int timeoutMs;  // of the hand feed; 0 for an automatic feeder
    };
    // The automatic feeder gives up at once on an empty hopper; the hand-fed model waits for a
    // sheet until its timeout runs out.
    const Case cases[] = {{ModelCorvan4, 0}, {ModelCorvan2, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.model));
        Host host(c.model);
        host.sim->SetManualFeedTimeout(c.timeoutMs);
        host.Send(B({'r', 0x11}));
        const auto start = std::chrono::steady_clock::now();
        // A lone CR LF is the answer to a read that got no sheet. The 2000 ms leave room for the
        // 300 ms hand feed wait.
        EXPECT_EQ(host.Line(2000), B({0x0D, 0x0A}));
        // The clock starts after the send, when the simulator may already be counting, hence the
        // 20 ms of tolerance.
        EXPECT_GE(std::chrono::steady_clock::now() - start,
                  std::chrono::milliseconds(c.timeoutMs > 0 ? c.timeoutMs - 20 : 0));
        host.Send(B("s1"));
        // Command digit 2 reports the empty hopper in both cases. The automatic feeder also drops
        // out of ready, while the hand-fed model stays ready because its readiness does not depend
        // on the hopper.
        EXPECT_EQ(host.Line(), B({'s', '2', c.model == ModelCorvan4 ? '1' : '0', 0x0D, 0x0A}));
    }
}

TEST(RS232Simulator, RepeatSendsTheLastReplyAgain) {
    Host host(ModelCorvanLucen4);
    host.sim->Deck().Add(MakeDemoSheet(2, 3, 3));
    host.Send(B({'r', 0x11}));
    const auto first = host.Line();
    EXPECT_EQ(first, RS232Simulator::EncodeLine(RS232Simulator::SheetReplyText(MakeDemoSheet(2, 3, 3))));
    // The deck held one sheet, so a second feed would bring an empty line; getting the same bytes
    // shows that 0x1A resends the kept line.
    host.Send(B({0x1A}));
    EXPECT_EQ(host.Line(), first);
    host.Send(B({0x12}));
    // 0x12 stacks the sheet without a reply, so a status exchange has to follow before the log is
    // read.
    host.Send(B("s3"));
    host.Line();
    // One entry: the repeated reply did not count as another sheet.
    EXPECT_EQ(host.sim->Log().stacked, std::vector<int>{1});
}

TEST(RS232Simulator, OperatorReadySwitchClearsAJam) {
    // What clears the jam is the switch going from off to on. It starts out on, so setting it on
    // again changes nothing, and off alone leaves the scanner not ready. A second off and on finds
    // no jam and keeps the scanner ready.
    const struct {
        const char* name;
        std::vector<bool> switchPositions;  // the operator's moves after the jam
        bool readyAfter;
    } cases[] = {
        {"OffThenOn", {false, true}, true},
        {"OffOnOffOn", {false, true, false, true}, true},
        {"LeftOn", {true}, false},
        {"OnlyOff", {false}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Host host(ModelCorvan4);
        // The second sheet is sound and different, so the reply at the end tells whether the
        // jammed sheet went back on top or was skipped.
        host.sim->Deck().Set({SimulatedSheet{MakeDemoSheet(1, 3, 3).record, SheetFault::Jam}, MakeDemoSheet(2, 3, 3)});
        host.Send(B({'r', 0x11}));
        host.Line();
        host.Send(B("s1"));
        // Command digit 8 is the jam. Asserted, since the switch moves prove nothing unless the
        // scanner has jammed first.
        ASSERT_EQ(host.Line(), B({'s', '8', '1', 0x0D, 0x0A})) << "jammed and not ready";
        for (bool on : c.switchPositions) host.sim->SetOperatorReady(on);
        host.Send(B("s1"));
        const std::vector<uint8_t> expected =
            c.readyAfter ? B({'s', '0', '0', 0x0D, 0x0A}) : B({'s', '8', '1', 0x0D, 0x0A});
        EXPECT_EQ(host.Line(), expected);
        EXPECT_EQ(host.sim->State().ready, c.readyAfter);
        // Made ready by the operator, who laid the jammed sheet back on the hopper, the scanner
        // feeds it again without the host's ready.
        host.Send(B({0x12, 0x11}));
        const auto reply = host.Line();
        if (c.readyAfter)
            EXPECT_EQ(reply, RS232Simulator::EncodeLine(RS232Simulator::SheetReplyText(MakeDemoSheet(1, 3, 3))));
        else
            EXPECT_EQ(reply, B({0x0D, 0x0A})) << "no sheet while not ready";
    }
}

// The sheet reply's letters 'a' to 'd' delimit sections and fields: option text holding them,
// or more than the option section holds, is refused when the sheet is loaded.
TEST(RS232Simulator, RefusesOptionTextTheReplyCannotCarry) {
    Host host(ModelCorvan6);
    // The text brings its own zero after each field, and the length counts one byte more: 21 bytes
    // of text give 22. The demo text is wiped first so that none of it remains behind a shorter
    // one. The text must fit the record's array.
    auto withText = [](const std::string& text) {
        SimulatedSheet sheet = MakeDemoSheet(0, 1, 0);
        std::memset(sheet.record.optionText, 0, sizeof sheet.record.optionText);
        std::memcpy(sheet.record.optionText, text.data(), text.size());
        sheet.record.optionTextLength = static_cast<uint32_t>(text.size() + 1);
        return sheet;
    };
    struct Case {
        std::string text;
        bool refused;
    };
    const std::string full(127, 'X');
    // The lengths are spelled out because the literals contain zeros: "1 CODE 39" and "2 A012345B"
    // with their ends make 10 + 11 = 21. "Code" is refused for its lower-case 'd', while
    // upper-case letters pass.
    const Case cases[] = {
        {std::string("1 CODE 39\0"
                     "2 A012345B\0",
                     21),
         false},
        {std::string("1 Code 39\0", 10), true},
        {std::string("1 X\0"
                     "2 abc\0",
                     10),
         true},
        {full + '\0' + full + '\0', false},           // 256 bytes with the field ends
        {std::string(256, 'X'), true},                // no room left for its field end
        {std::string("1 \x01\x7f\xe9\0", 6), false},  // any other byte is carried
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const SimulatedSheet sheet = withText(c.text);
        EXPECT_EQ(RS232Simulator::OptionTextProblem(sheet.record).empty(), !c.refused);
        if (c.refused) {
            EXPECT_THROW(host.sim->Deck().Add(sheet), std::invalid_argument);
            // A good sheet stands before the bad one: the size of 0 below shows that Set refuses
            // the whole deck instead of keeping the part before the fault.
            EXPECT_THROW(host.sim->Deck().Set({MakeDemoSheet(1), sheet}), std::invalid_argument);
            EXPECT_EQ(host.sim->Deck().Size(), 0u);
        } else {
            EXPECT_NO_THROW(host.sim->Deck().Add(sheet));
            EXPECT_EQ(host.sim->Deck().Size(), 1u);
            // The host is shared by all cases, so the deck has to be empty again before the next
            // one checks its size.
            host.sim->Deck().Set({});
        }
    }
}

// A reply line back to its text: runs expanded, CR LF dropped.
static std::vector<uint8_t> DecodeLine(const std::vector<uint8_t>& line) {
    std::vector<uint8_t> text;
    // Stopping two bytes short drops the CR LF, and writing the bound as k + 2 keeps it from
    // wrapping on a line shorter than that. It also keeps both bytes after a 0x15 within the line.
    for (size_t k = 0; k + 2 < line.size(); ++k) {
        if (line[k] == 0x15) {
            // The low six bits are the count: 0x45 gives five copies of the byte that follows.
            // With the loop's own step, the jump below passes all three bytes of the code.
            text.insert(text.end(), line[k + 1] & 0x3F, line[k + 2]);
            k += 2;
        } else {
            text.push_back(line[k]);
        }
    }
    return text;
}

TEST(RS232SimulatorPanel, MomentaryButtonPressShowsInTheNextFullStatusRepliesOnly) {
    Host host(ModelCorvanLucen4);
    // Different counts for the two buttons show that each press runs down on its own.
    host.sim->PressButton(0, 2);
    host.sim->PressButton(1, 1);
    std::vector<std::pair<uint8_t, uint8_t>> seen;
    for (int i = 0; i < 4; ++i) {
        host.Send(B("s0"));
        host.Send(B("s1"));  // a short status page does not use the press up
        const auto line = host.Line();
        host.Line();
        // Positions 28 and 29 hold only once the runs are expanded, because coding shortens the
        // line in front of them.
        const auto text = DecodeLine(line);
        ASSERT_EQ(text.size(), 50u);
        seen.push_back({text[28], text[29]});
    }
    // Button 0 shows '2' in two replies and button 1 in one; after that both read '0', although a
    // short page was asked for in between.
    const std::vector<std::pair<uint8_t, uint8_t>> expected = {{'2', '2'}, {'2', '0'}, {'0', '0'}, {'0', '0'}};
    EXPECT_EQ(seen, expected);
}

TEST(RS232SimulatorTransport, EventLogKeepsPrintsWithPositionAndOrientationInOrder) {
    Host host(ModelCorvanLucen4);
    host.sim->Deck().Set(MakeDemoDeck(2, 2, 0));
    const std::vector<uint8_t> end = B({0x04});
    host.Send(B({'r', 0x11}));
    host.Line();
    // 0x31 sets the print position, 0x32 carries the text and 0x12 stacks the sheet. Printing has
    // to come before stacking, while the sheet is still in the transport.
    host.Send(B({0x31}) + B("12") + end + B({0x32}) + B("ABC") + end + B({0x12}));
    host.Send(B("e sxs2") + B({0x04, 0x0D, 0x0A}));  // print orientation: inverted
    host.Send(B({0x07}) + B("{22One}|") + end);
    host.Send(B({0x11}));
    host.Line();
    // No position is sent this time, so the expected 0 shows that the 12 was used up by the first
    // print. The sheet is not stacked either, which is why the list below has one Stacked event.
    host.Send(B({0x32}) + B("X") + end + B({0x07, 0x60, 0x04}) + B("s1"));
    host.Line();  // the status reply: everything before it has been taken

    const SimulatorLog log = host.sim->Log();
    using K = SimulatorEvent::Kind;
    // Fed events count sheets from 1, but the demo sheets start at n = 0, so thickness 40 + n % 50
    // gives 40 and 41. The prints carry position and orientation: 12 upright, then 0 inverted.
    const std::vector<SimulatorEvent> expected = {
        {K::Fed, "", 1, false, 40}, {K::Printed, "ABC", 12, false}, {K::Stacked, "", 1}, {K::Displayed, "{22One}|"},
        {K::Fed, "", 2, false, 41}, {K::Printed, "X", 0, true},     {K::Displayed, ""},
    };
    ASSERT_EQ(log.events.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(log.events[i], expected[i]) << i;
    const std::vector<SimulatedPrint> prints = {{"ABC", 12, false}, {"X", 0, true}};
    EXPECT_EQ(log.prints, prints);
}

TEST(RS232SimulatorTransport, FeedIntervalPacesEverySheet) {
    Host host(ModelCorvanLucen4);
    host.sim->Deck().Set(MakeDemoDeck(3, 1, 0));
    host.sim->SetFeedInterval(120);
    host.Send(B({'r'}));
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) {
        // The first 0x12 finds no sheet to stack, which lets all three rounds send the same bytes.
        host.Send(B({0x12, 0x11}));
        host.Line(3000);
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // Three intervals, not two: the first sheet waits for its 120 ms as well.
    EXPECT_GE(took.count(), 3 * 120);
    EXPECT_LT(took.count(), 3 * 120 + 5000) << "paced, not stalled";
    EXPECT_EQ(host.sim->State().sheetsFed, 3u);
}

// Paced as a real scanner, a sheet takes the model's transport time from the proceed to its reply,
// and the reply's bytes the host's line: each character its start, data, parity and stop bits at
// the host's baud rate, so half the baud rate takes twice as long. Told on the line's own clock
// (when each byte is due), not by the wall clock.
TEST(RS232SimulatorPace, ASheetTakesTheTransportTimeAndItsReplyTheLinesTime) {
    struct Case {
        const char* name;
        SerialSettings settings;  // baud rate, data bits, parity, stop bits indices
        int bitsPerCharacter;
        int baud;
    };
    SerialSettings fast, half, sevenOddTwo;
    fast.baudRate = 8;  // 115200, 8 data bits, no parity, 1 stop bit
    half.baudRate = 6;  // 57600
    sevenOddTwo.baudRate = 6;
    // The settings are indices, not values: data bits 0 is seven, parity 1 odd and stop bits 1
    // two. With the start bit that makes 1 + 7 + 1 + 2 = 11 bits a character.
    sevenOddTwo.dataBits = 0;
    sevenOddTwo.parity = 1;
    sevenOddTwo.stopBits = 1;
    const Case cases[] = {
        {"115200 8N1", fast, 10, 115200}, {"57600 8N1", half, 10, 57600}, {"57600 7O2", sevenOddTwo, 11, 57600}};
    const int transportMs = ModelEntryOf(ModelCorvanLucen4).sheetTransportMs;
    // With a transport time of zero the check on the first byte below would pass without testing
    // anything.
    ASSERT_GT(transportMs, 0);
    std::vector<std::chrono::nanoseconds> wire;
    size_t replyBytes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host host(ModelCorvanLucen4, c.settings);
        host.sim->Deck().Set(MakeDemoDeck(1, 2, 2));
        host.sim->SetPaced(true);
        host.Send(B({'r', 0x11}));
        // The first byte is read by itself because LastArrival moves on with every byte taken: its
        // due time must be noted before the rest is read.
        const uint8_t first = host.port.ReadByte(3000);
        const auto firstDue = host.Wire().HostEnd().LastArrival();
        // The proceed 0x11 was the last byte sent, so the device end's last arrival is the moment
        // the transport's time starts from.
        const auto proceedDue = host.Wire().DeviceEnd().LastArrival();
        const std::vector<uint8_t> rest = host.Line(3000);
        const auto lastDue = host.Wire().HostEnd().LastArrival();
        EXPECT_EQ(first, 'a');
        EXPECT_GE(firstDue - proceedDue, std::chrono::milliseconds(transportMs)) << "the transport's time";
        // The reply leaves in one piece: its characters follow each other at the line's rate.
        const auto character = std::chrono::nanoseconds(1000000000LL * c.bitsPerCharacter / c.baud);
        // From the first byte to the last there is one character time for each byte of rest. Exact
        // equality works because both sides use whole nanoseconds, for example 86805 at 115200
        // baud.
        EXPECT_EQ(lastDue - firstDue, static_cast<int64_t>(rest.size()) * character);
        if (replyBytes == 0) replyBytes = rest.size() + 1;
        EXPECT_EQ(rest.size() + 1, replyBytes) << "the same sheet";
        EXPECT_EQ(replyBytes, 4u * 48 + 4) << "two rows a side of 48 digits, the side letters, CR LF";
        wire.push_back(lastDue - firstDue);
    }
    EXPECT_NEAR(static_cast<double>(wire[1].count()) / static_cast<double>(wire[0].count()), 2.0, 0.01)
        << "half the baud rate, twice the time";
    EXPECT_NEAR(static_cast<double>(wire[2].count()) / static_cast<double>(wire[1].count()), 11.0 / 10.0, 0.01)
        << "seven data bits, parity and two stop bits: eleven bits a character instead of ten";

    // Unpaced again, the line answers at once (the switch tests and benchmarks run with).
    Host host(ModelCorvanLucen4);
    EXPECT_FALSE(host.Wire().Pacing()) << "unpaced from the start";
    host.sim->SetPaced(true);
    EXPECT_TRUE(host.Wire().Pacing());
    host.sim->SetPaced(false);
    EXPECT_FALSE(host.Wire().Pacing());
}

TEST(RS232SimulatorTransport, ScannerThicknessCheckOnlyInScannerMode) {
    struct Case {
        const char* config;  // configuration letters after 'e' and the leading space
        // Against the limits 2..6 set below, 9 is too thick, 1 too thin and 4 within. The last
        // case repeats 9 with the third letter 'h', host mode, where the scanner does not judge.
        uint32_t thickness;
        bool error;
    } cases[] = {{"sxs1", 9, true}, {"sxs1", 1, true}, {"sxs1", 4, false}, {"sxh1", 9, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.config) + " " + std::to_string(c.thickness));
        Host host(ModelCorvanLucen4);
        host.sim->SetScannerThicknessCheck(2, 6);
        auto deck = MakeVariedThicknessDeck(1, 1);
        deck[0].record.thickness = c.thickness;
        host.sim->Deck().Set(deck);
        host.Send(B("e ") + B(c.config) + B({0x04, 0x0D, 0x0A}));
        host.Send(B({'r', 0x11}));
        host.Line();
        host.Send(B("s0"));
        const auto line = host.Line();
        const auto text = DecodeLine(line);
        ASSERT_GT(text.size(), 6u);
        // Bit 0 of status byte 6 is the thickness error. The mask works on the character itself,
        // since '0' is 0x30 and has that bit clear.
        EXPECT_EQ((text[6] & 0x01) != 0, c.error);
    }
}

TEST(SimulatedDecks, VariedThicknessStepsThroughTheWholeRange) {
    const auto deck = MakeVariedThicknessDeck(31, 3);
    std::vector<uint32_t> t;
    for (const auto& s : deck) t.push_back(s.record.thickness);
    EXPECT_EQ(t[0], 0u);
    // Thickness climbs from 0 to 15 and comes back down without repeating the peak, so 31 sheets
    // cover one full cycle: index 16 is 14 and index 30 is 0 again.
    EXPECT_EQ(t[15], 15u);
    EXPECT_EQ(t[16], 14u);
    EXPECT_EQ(t[30], 0u);
    EXPECT_EQ(deck[5].record.Side(0).tmCount, 3u);
    EXPECT_EQ(deck[5].record.Side(1).tmCount, 3u);
}

TEST(RS232Simulator, FullStatusShowsJamAndEmptyHopperOnTheBed) {
    // Full status bytes 7 (command), 9 (bed) and 11 (bed 2) after each step, as nibbles.
    struct Step {
        const char* what;
        char byte7, byte9, byte11;
    };
    Host host(ModelCorvan4);
    auto status = [&] {
        host.Send(B("s0"));
        return DecodeLine(host.Line());
    };
    auto expect = [&](const Step& s) {
        SCOPED_TRACE(s.what);
        const auto text = status();
        // Guards the index 11 read below; a shorter reply ends this check instead of reading past
        // the text.
        ASSERT_GE(text.size(), 12u);
        EXPECT_EQ(s.byte7, static_cast<char>(text[7]));
        EXPECT_EQ(s.byte9, static_cast<char>(text[9]));
        EXPECT_EQ(s.byte11, static_cast<char>(text[11]));
    };
    expect({"empty hopper, not readied", '0', '3', '1'});
    // The host's ready is remembered although the status does not show it yet: once the deck is
    // loaded below, the scanner reports ready without another 'r'.
    host.Send(B({'r'}));
    expect({"readied with an empty hopper: still not ready", '0', '3', '1'});
    host.sim->Deck().Set({SimulatedSheet{MakeDemoSheet(1, 3, 3).record, SheetFault::Jam}, MakeDemoSheet(2, 3, 3)});
    expect({"sheets loaded: ready", '0', '0', '0'});
    host.Send(B({0x11}));
    host.Line();
    // Bed nibble 9 is jam 8 plus not ready 1. Bed 2 stays '0' because the second sheet still lies
    // in the hopper.
    expect({"jammed: the command and the bed say so", '8', '9', '0'});
    host.sim->SetOperatorReady(false);
    host.sim->SetOperatorReady(true);
    expect({"cleared by the operator", '0', '0', '0'});
    host.Send(B({0x12, 0x11}));
    EXPECT_EQ(host.Line(), RS232Simulator::EncodeLine(RS232Simulator::SheetReplyText(MakeDemoSheet(1, 3, 3))))
        << "the jammed sheet, laid back on the hopper";
    // Feeds the second sheet, which empties the hopper; the read after it is the one that fails.
    host.Send(B({0x12, 0x11}));
    host.Line();
    host.Send(B({0x12, 0x11}));
    EXPECT_EQ(host.Line(), B({0x0D, 0x0A}));
    // The command nibble is now 2 for the empty hopper, and the bed shows 3, not ready and empty,
    // with no trace of the earlier jam.
    expect({"fed its last sheet and asked for one more", '2', '3', '1'});
}
