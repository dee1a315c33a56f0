// The editor's byte cache against links that hold bytes and fail where told: aligned line reads,
// zeros and one error for a failed line, the old value back after a failed write, clearing.
#include <gtest/gtest.h>

#include <array>
#include <set>

#include "utilities/editor/ControllerByteCache.h"
#include "testsupport/ServiceRecordingDriver.h"

namespace {

// A controller link backed by two plain arrays. A read is logged before it can throw, so refused
// reads count in `reads` too, and a refused write leaves the arrays untouched.
class ByteLink : public RecordingController {
public:
    // The index goes into both patterns so that one address differs from link to link: register
    // 0x10 is 0x90 on link 0 and 0x93 on link 3. A cache that asked the wrong controller would
    // therefore show.
    ByteLink(std::vector<std::string>& log, int index) : RecordingController(log, index) {
        for (size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<uint8_t>(i * 7 + index);
        for (size_t i = 0; i < regs.size(); ++i) regs[i] = static_cast<uint8_t>(0x80 + i + index);
    }

    std::array<uint8_t, 65536> memory{};
    std::array<uint8_t, 256> regs{};
    std::set<unsigned> failingLines;  // line addresses whose reads fail
    bool failWrites = false;
    std::vector<std::pair<char, unsigned>> reads;  // 'R' or 'M', line address

    void ReadRegisters(uint16_t address, uint8_t* buffer, size_t count) override {
        reads.push_back({'R', address});
        // Only the start address of the request is compared, so an entry of 0x0120 fires when the
        // cache asks from the aligned start of the line, not from 0x0123.
        if (failingLines.count(address)) throw OMRScanner::ProtocolNAKError("virtual:test");
        for (size_t i = 0; i < count; ++i) buffer[i] = regs[(address + i) & 0xFF];
    }
    void ReadMemoryBlock(uint16_t address, uint8_t* buffer, size_t count) override {
        reads.push_back({'M', address});
        if (failingLines.count(address)) throw OMRScanner::ProtocolACKTimeoutError("virtual:test");
        for (size_t i = 0; i < count; ++i) buffer[i] = memory[(address + i) & 0xFFFF];
    }
    void WriteRegister(uint16_t address, uint8_t value) override {
        // Register writes fail with a timeout and memory writes with a NAK, so the write test
        // meets a different error type in each space.
        if (failWrites) throw OMRScanner::EndOfOperationTimeout("virtual:test");
        regs[address & 0xFF] = value;
    }
    void WriteMemory(uint16_t address, uint8_t value) override {
        if (failWrites) throw OMRScanner::ProtocolNAKError("virtual:test");
        memory[address] = value;
    }
};

class ByteCache : public ::testing::Test {
protected:
    std::vector<std::string> log;
    // The links are built from `log`, so `log` has to be declared before them.
    ByteLink links[4] = {{log, 0}, {log, 1}, {log, 2}, {log, 3}};
    // The explicit return type keeps this a reference to the fixture's own link, so bytes and
    // flags that a test changes later are what the cache meets.
    ControllerByteCache::LinkFor linkFor = [this](int i) -> ScannerController& { return links[i]; };
};

TEST_F(ByteCache, ReadsAlignedLinesOnceUntilCleared) {
    ControllerByteCache cache(linkFor, 1, ControllerByteCache::Registers);
    EXPECT_EQ(ControllerByteCache::LastAddress(ControllerByteCache::Registers), 0xFFu);
    EXPECT_EQ(ControllerByteCache::LastAddress(ControllerByteCache::Memory), 0xFFFFu);
    EXPECT_FALSE(cache.IsLoaded(0x35));
    EXPECT_EQ(cache.Fetch(0x35), links[1].regs[0x35]);
    for (unsigned a = 0x30; a <= 0x3F; ++a) {
        EXPECT_TRUE(cache.IsLoaded(a)) << a;
        EXPECT_EQ(cache.Fetch(a), links[1].regs[a]) << a;
    }
    EXPECT_FALSE(cache.IsLoaded(0x40));
    EXPECT_EQ(cache.Fetch(0xFF), links[1].regs[0xFF]);
    // Eighteen fetches so far have cost two reads, one for each line touched.
    EXPECT_EQ(links[1].reads, (std::vector<std::pair<char, unsigned>>{{'R', 0x30}, {'R', 0xF0}}));

    // Kept until cleared, then read again (the controller may have changed meanwhile).
    links[1].regs[0x35] = 0x11;
    // The cached byte is still 0x80 + 0x35 + 1 = 0xB6.
    EXPECT_NE(cache.Fetch(0x35), 0x11);
    cache.Clear();
    EXPECT_EQ(cache.Fetch(0x35), 0x11);
    EXPECT_EQ(links[1].reads.size(), 3u);
    EXPECT_FALSE(cache.HasError());
}

TEST_F(ByteCache, AFailedLineShowsZerosAndRaisesTheFlagOnce) {
    ControllerByteCache cache(linkFor, 0, ControllerByteCache::Memory);
    links[0].failingLines = {0x0120};
    EXPECT_EQ(cache.Fetch(0x0123), 0);
    for (unsigned a = 0x0120; a <= 0x012F; ++a) {
        // A failed line counts as loaded, which is what keeps its other bytes from being asked for
        // again.
        EXPECT_TRUE(cache.IsLoaded(a)) << a;
        EXPECT_EQ(cache.Fetch(a), 0) << a;
    }
    EXPECT_EQ(links[0].reads.size(), 1u) << "the failed line is not read again for each of its bytes";
    // A good read of the next line does not take back the error raised before it; the flag stays
    // up until TakeError.
    EXPECT_EQ(cache.Fetch(0x0130), links[0].memory[0x0130]);
    EXPECT_TRUE(cache.TakeError());
    EXPECT_FALSE(cache.TakeError());

    links[0].failingLines.clear();
    // Without Clear the zeros would stay, since the failed line counts as loaded.
    cache.Clear();
    EXPECT_EQ(cache.Fetch(0x0123), links[0].memory[0x0123]);
    EXPECT_FALSE(cache.HasError());
}

TEST_F(ByteCache, AWriteGoesToTheControllerAndAFailedOneTakesBackTheOldValue) {
    struct Case {
        int space;
        bool fetchedFirst;
    };
    for (const Case c : {Case{ControllerByteCache::Registers, true}, Case{ControllerByteCache::Memory, true},
                         Case{ControllerByteCache::Memory, false}}) {
        SCOPED_TRACE(testing::Message() << "space " << c.space << (c.fetchedFirst ? " fetched" : " not loaded"));
        ByteLink& link = links[2];
        // The three cases share one link, so the refusal switched on at the end of the previous
        // case has to be switched off first.
        link.failWrites = false;
        ControllerByteCache cache(linkFor, 2, c.space);
        auto held = [&](unsigned a) {
            return c.space == ControllerByteCache::Registers ? link.regs[a] : link.memory[a];
        };

        const uint8_t old = held(0x42);
        if (c.fetchedFirst) {
            EXPECT_EQ(cache.Fetch(0x42), old);
        }
        cache.Write(0x42, 0xA5);
        EXPECT_EQ(held(0x42), 0xA5);
        EXPECT_EQ(cache.Fetch(0x42), 0xA5);
        EXPECT_FALSE(cache.HasError());

        link.failWrites = true;
        cache.Write(0x42, 0x5A);
        EXPECT_TRUE(cache.TakeError());
        EXPECT_EQ(held(0x42), 0xA5);
        EXPECT_EQ(cache.Fetch(0x42), 0xA5) << "the view shows what the controller holds, not the failed value";

        if (!c.fetchedFirst) {
            // A byte that was never loaded stays unloaded after a failed write: it is read, not guessed.
            cache.Clear();
            // Address 0x42 has been loaded by the checks above in this case as well, so an
            // untouched address after a Clear is needed to meet the unloaded state.
            cache.Write(0x77, 0x01);
            EXPECT_TRUE(cache.TakeError());
            EXPECT_FALSE(cache.IsLoaded(0x77));
        }
    }
}

TEST_F(ByteCache, ChangingControllerOrSpaceClearsAndReadsTheNewOne) {
    ControllerByteCache cache(linkFor, 0, ControllerByteCache::Registers);
    cache.Fetch(0x10);
    cache.Select(0, ControllerByteCache::Registers);
    EXPECT_TRUE(cache.IsLoaded(0x10)) << "the same selection keeps the cache";

    cache.Select(3, ControllerByteCache::Registers);
    EXPECT_FALSE(cache.IsLoaded(0x10));
    EXPECT_EQ(cache.Fetch(0x10), links[3].regs[0x10]);

    cache.Select(3, ControllerByteCache::Memory);
    EXPECT_FALSE(cache.IsLoaded(0x10));
    EXPECT_EQ(cache.Fetch(0x10), links[3].memory[0x10]);
    // One read for each selection: address 0x10 is cached in the register space and must still be
    // read anew for memory.
    EXPECT_EQ(links[3].reads, (std::vector<std::pair<char, unsigned>>{{'R', 0x10}, {'M', 0x10}}));
    EXPECT_TRUE(links[0].reads.size() == 1 && links[1].reads.empty() && links[2].reads.empty());
}

}  // namespace
