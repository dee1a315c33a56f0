// The Configure sheet on a desktop of two screens, the second one's work area starting neither
// at x 0 nor at y 0 (as beside a first monitor and under a top panel).
#include <gtest/gtest.h>

#include "vetra/core/Configuration.h"
#include "vetra/app/ConfigureSheet.h"
#include "winkit/ui/testing/ScreenPlacement.h"
#include "winkit/ui/testing/ScriptedOperator.h"

namespace {

// Before the test application exists.
const bool twoScreens = UseScreenConfiguration(VETRA_TWO_SCREENS_CONFIG);

TEST(ConfigureSheetPlacement, CentredOnTheWorkAreaOfItsParentsScreen) {
    ASSERT_TRUE(twoScreens);
    EnsureTestApplication();
    ExpectCentredOnEachScreen(
        [](QWidget* parent) { return std::make_unique<ConfigureSheet>(parent, Configuration::Default()); });
}

}  // namespace
