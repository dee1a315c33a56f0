#include <gtest/gtest.h>

#include <string>

#include "vetra/core/ProcedureContext.h"

namespace {

struct Remembered {
    std::string path;
    int count;  // value-initialised: 0
};

}  // namespace

TEST(ProcedureContext, KeptValuesLastForTheContextAndStartFresh) {
    ProcedureContext run;
    Remembered& first = run.Kept<Remembered>();
    EXPECT_EQ("", first.path);
    EXPECT_EQ(0, first.count);
    first.path = "a.tpl";
    first.count = 3;
    run.Kept<int>() = 7;
    // The same object on every later call, one per type.
    EXPECT_EQ(&first, &run.Kept<Remembered>());
    EXPECT_EQ("a.tpl", run.Kept<Remembered>().path);
    EXPECT_EQ(7, run.Kept<int>());
    // Another program run starts from the initial values.
    ProcedureContext other;
    EXPECT_EQ("", other.Kept<Remembered>().path);
    EXPECT_EQ(0, other.Kept<int>());
    EXPECT_EQ(3, run.Kept<Remembered>().count);
}
