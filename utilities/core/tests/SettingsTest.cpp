/*
 * Checks how stored service settings become a UtilitySettings, mostly through a table of cases run
 * by one parameterized test. Each row edits a fresh copy of a valid store, the store is put in
 * use, and LoadUtilitySettings must then either give settings or throw the expected kind of error.
 * Rows that load can go on to inspect the result. A separate plain test covers the display name
 * functions and the values they refuse.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "utilities/core/UtilityErrors.h"
#include "utilities/core/UtilitySettings.h"
#include "testsupport/ServiceSettingsStore.h"

namespace {

// The two errors are kept apart: in the rows below, a missing, overlong or wrongly typed value
// gives RegistryError, and a readable value that isn't accepted gives ConfigError.
enum class Outcome { Loaded, RegistryError, ConfigError };

// One row of the table. The name becomes part of the test's name, so it must be unique and hold
// only letters, digits and underscores. A null check is allowed and means there is nothing to
// inspect.
struct SettingsCase {
    const char* name;
    std::function<void(StoreContents&)> change;
    Outcome outcome;
    std::function<void(const UtilitySettings&)> check;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SettingsCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

// Makes text for the length limits: a path of 259 characters loads and one of 260 is refused. A
// model of 80 characters ends in RegistryError, not in the ConfigError that an unknown model such
// as "22USB" gives.
const std::string Long(size_t n) { return std::string(n, 'x'); }

// Rows don't build on each other: each states only its difference from the valid store, which the
// first row loads unchanged.
const SettingsCase Cases[] = {
    {"Complete15USB", [](StoreContents&) {}, Outcome::Loaded,
     [](const UtilitySettings& s) {
         EXPECT_EQ(s.model, ModelCorvan15USB);
         EXPECT_EQ(s.subModel, -1);
         EXPECT_EQ(s.readHeadType, 1);
         EXPECT_TRUE(s.transportPrinterInstalled);
         EXPECT_EQ(s.port, 2);
         EXPECT_EQ(s.bedSoftware, "/srv/fw/bed.hex");
         EXPECT_EQ(s.printerSoftware, "/srv/fw/printer.hex");
         EXPECT_EQ(s.thicknessSensorConversionTable, "/srv/fw/thick.tbl");
         EXPECT_EQ(s.bottomReadHeadConversionTable, "/srv/fw/bottom.cnv");
         EXPECT_TRUE(s.topReadHeadCalibrationSoftware.empty());
         EXPECT_EQ(ProgramTitleFor(s.model), "Corvan\u00AE 15/16 Utilities");
     }},
    {"SixteenInLowerCase", [](StoreContents& c) { c.keys[""]["Model"] = StoreContents::Text("16usb"); },
     Outcome::Loaded,
     [](const UtilitySettings& s) {
         // 15 and 16 share one model constant and one title, and the case of the stored text
         // doesn't matter.
         EXPECT_EQ(s.model, ModelCorvan15USB);
         EXPECT_EQ(ProgramTitleFor(s.model), "Corvan\u00AE 15/16 Utilities");
     }},
    {"TenWithSubModelAndNoThicknessTable",
     [](StoreContents& c) {
         c.keys[""]["Model"] = StoreContents::Text("10USB");
         c.keys[""]["SubModel"] = StoreContents::Text("55");
         // A model 10 loads without this table; the same erasure under "21USB" further down is a
         // RegistryError.
         c.keys["Files\\Calibration Tables"].erase("ThicknessSensorConversion");
     },
     Outcome::Loaded,
     [](const UtilitySettings& s) {
         EXPECT_EQ(s.model, ModelCorvan10);
         // The field holds an index, not the stored number: "55" becomes 2.
         EXPECT_EQ(s.subModel, 2);
         EXPECT_TRUE(s.thicknessSensorConversionTable.empty());
         EXPECT_FALSE(s.IsThicknessCapable());
     }},
    {"TenWithoutSubModel", [](StoreContents& c) { c.keys[""]["Model"] = StoreContents::Text("10USB"); },
     Outcome::RegistryError, nullptr},
    {"TenWithUnknownSubModel",
     [](StoreContents& c) {
         c.keys[""]["Model"] = StoreContents::Text("10USB");
         c.keys[""]["SubModel"] = StoreContents::Text("50");
     },
     Outcome::ConfigError, nullptr},
    {"NoPrinterAndNoPrinterValue",
     [](StoreContents& c) {
         // Written as a dword because the flag is refused as text, see PrinterFlagAsText. With the
         // flag at zero the Printer value may be missing; in the next row, with the flag left as
         // it was, the same erasure fails.
         c.keys[""]["TransportPrinterInstalled"] = "dword:00000000";
         c.keys["Files\\Software"].erase("Printer");
     },
     Outcome::Loaded,
     [](const UtilitySettings& s) {
         EXPECT_FALSE(s.transportPrinterInstalled);
         EXPECT_TRUE(s.printerSoftware.empty());
     }},
    {"PrinterWithoutPrinterValue", [](StoreContents& c) { c.keys["Files\\Software"].erase("Printer"); },
     Outcome::RegistryError, nullptr},
    {"LineHeadWithoutCalibrationKey",
     [](StoreContents& c) { c.keys[""]["ReadHeadType"] = StoreContents::Text(".200 LR"); }, Outcome::Loaded,
     [](const UtilitySettings& s) { EXPECT_TRUE(s.HasLineReadHead()); }},
    {"SpcWithCalibrationKey",
     [](StoreContents& c) {
         c.keys[""]["ReadHeadType"] = StoreContents::Text(".200 spc");
         // Adds the whole key with both values. The ".200 Offset" row leaves it out and fails,
         // while ".200 LR" loads without it.
         c.keys["Files\\Software\\Calibration"] = {{"TopReadHead", StoreContents::Text("/c/top.hex")},
                                                   {"BottomReadHead", StoreContents::Text("/c/bottom.hex")}};
     },
     Outcome::Loaded,
     [](const UtilitySettings& s) {
         EXPECT_EQ(s.readHeadType, 3);
         EXPECT_EQ(s.topReadHeadCalibrationSoftware, "/c/top.hex");
         EXPECT_EQ(s.bottomReadHeadCalibrationSoftware, "/c/bottom.hex");
     }},
    {"OffsetWithoutCalibrationKey",
     [](StoreContents& c) { c.keys[""]["ReadHeadType"] = StoreContents::Text(".200 Offset"); }, Outcome::RegistryError,
     nullptr},
    {"PortCom6", [](StoreContents& c) { c.keys[""]["Port"] = StoreContents::Text("COM6"); }, Outcome::ConfigError,
     nullptr},
    {"UnknownModel", [](StoreContents& c) { c.keys[""]["Model"] = StoreContents::Text("22USB"); }, Outcome::ConfigError,
     nullptr},
    {"ModelWithBlank", [](StoreContents& c) { c.keys[""]["Model"] = StoreContents::Text(" 15USB"); },
     Outcome::ConfigError, nullptr},
    {"UnknownReadHeadType", [](StoreContents& c) { c.keys[""]["ReadHeadType"] = StoreContents::Text(".300"); },
     Outcome::ConfigError, nullptr},
    {"PrinterFlagAsText", [](StoreContents& c) { c.keys[""]["TransportPrinterInstalled"] = StoreContents::Text("1"); },
     Outcome::RegistryError, nullptr},
    {"TextOverItsBuffer", [](StoreContents& c) { c.keys[""]["Model"] = StoreContents::Text(Long(80)); },
     Outcome::RegistryError, nullptr},
    {"PathOverItsBuffer", [](StoreContents& c) { c.keys["Files\\Software"]["Bed"] = StoreContents::Text(Long(260)); },
     Outcome::RegistryError, nullptr},
    {"PathAtItsLimit", [](StoreContents& c) { c.keys["Files\\Software"]["Bed"] = StoreContents::Text(Long(259)); },
     Outcome::Loaded, [](const UtilitySettings& s) { EXPECT_EQ(s.bedSoftware.size(), 259u); }},
    {"TwentyOneWithoutThicknessTable",
     [](StoreContents& c) {
         c.keys[""]["Model"] = StoreContents::Text("21USB");
         c.keys["Files\\Calibration Tables"].erase("ThicknessSensorConversion");
     },
     Outcome::RegistryError, nullptr},
    {"NoTablesKey", [](StoreContents& c) { c.keys.erase("Files\\Calibration Tables"); }, Outcome::RegistryError,
     nullptr},
};

class SettingsTest : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsTest, StoreContentsGiveSettingsOrTheirError) {
    const SettingsCase& c = GetParam();
    Scratch dir;
    StoreContents store = StoreContents::Valid();
    // The edit has to come before Use, so that the load meets the changed contents.
    c.change(store);
    store.Use(dir);
    std::optional<UtilitySettings> loaded;
    Outcome outcome = Outcome::Loaded;
    try {
        loaded = LoadUtilitySettings();
    } catch (const Utilities::ConfigError&) {
        // This handler must stay first: a ConfigError is also a RegistryKey::Error, so in the
        // other order each invalid setting would be recorded as RegistryError.
        outcome = Outcome::ConfigError;
    } catch (const RegistryKey::Error&) {
        outcome = Outcome::RegistryError;
    }
    // The casts make a mismatch print as plain numbers, 0 for Loaded, 1 for RegistryError and 2
    // for ConfigError. ASSERT leaves the test here, so no check runs after a wrong outcome.
    ASSERT_EQ(static_cast<int>(outcome), static_cast<int>(c.outcome));
    // After an expected error loaded is still empty, and calling a null check would throw
    // std::bad_function_call.
    if (loaded && c.check) c.check(*loaded);
}

// Names each case after its row instead of its index, for example
// Store/SettingsTest.StoreContentsGiveSettingsOrTheirError/PortCom6.
INSTANTIATE_TEST_SUITE_P(Store, SettingsTest, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsNames, DisplayNamesAndTheirLimits) {
    EXPECT_STREQ(ModelDisplayName(ModelCorvan10), "10");
    EXPECT_STREQ(ModelDisplayName(ModelCorvan21USB), "21");
    EXPECT_STREQ(SubModelDisplayName(3), "60");
    EXPECT_STREQ(ReadHeadTypeDisplayName(2), ".200 Offset");
    EXPECT_EQ(ProgramTitleFor(ModelCorvan10), "Corvan\u00AE 10 Utilities");
    // Having a model constant isn't enough: this one has no display name and is refused.
    EXPECT_THROW(ModelDisplayName(ModelCorvan4), Utilities::ConfigError);
    // -1, which a 15USB load leaves in subModel, has no name, so callers must not ask for one.
    // With 3 accepted above, -1 and 4 lie just outside the two ends of the range.
    EXPECT_THROW(SubModelDisplayName(-1), Utilities::ConfigError);
    EXPECT_THROW(SubModelDisplayName(4), Utilities::ConfigError);
    EXPECT_THROW(ReadHeadTypeDisplayName(5), Utilities::ConfigError);
    // Every handler of registry failures also handles invalid settings.
    EXPECT_THROW(ModelDisplayName(99), RegistryKey::Error);
}

}  // namespace
