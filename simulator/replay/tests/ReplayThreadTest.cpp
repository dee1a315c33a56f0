// The recording's writer threads and the replay's port threads against the driver's and the
// simulators' threads: a sheet read recorded on each kind of line, then replayed through the
// driver as fast as the host goes and as recorded. With -DCORVAN_TSAN=ON, `ctest -L tsan` runs
// them under ThreadSanitizer.
#include <gtest/gtest.h>

#include "simulator/replay/tests/SessionCase.h"

namespace {

using namespace session_case;

struct ThreadCase {
    const char* session;  // the folder under sessions/ whose case is run
};

class RecordAndReplay : public ::testing::TestWithParam<ThreadCase> {};

TEST_P(RecordAndReplay, ASheetReadRecordedWhileItRunsReplaysPacedAndUnpaced) {
    const fs::path folder = fs::path(CORVAN_REPLAY_SESSIONS) / GetParam().session;
    const Case c = ReadCase(folder);
    const std::vector<std::string> expected = Lines(ReadText(folder / "expected.txt"));
    Scratch session;
    EXPECT_EQ(Record(c, session.path), expected) << "recording leaves the read as it was";
    for (const bool paced : {false, true}) {
        SCOPED_TRACE(paced ? "paced" : "unpaced");
        const Replayed r = Replay(c, session.path, paced);
        EXPECT_EQ(r.outcome, expected);
        EXPECT_TRUE(r.complete) << r.summary;
        EXPECT_FALSE(r.diverged) << r.summary;
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, RecordAndReplay,
                         ::testing::Values(ThreadCase{"corvan3-sheet-read"}, ThreadCase{"corvan15-nzeb-sheet-read"},
                                           ThreadCase{"corvan21-earlier-sheet-read"}),
                         [](const auto& info) {
                             std::string name = info.param.session;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
