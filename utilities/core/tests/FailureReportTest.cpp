/*
 * Checks how a caught error becomes what the operator sees: message id, text, caption and the
 * detail line below. Errors are built as exception_ptr values and go through MapFailure with a
 * table, through ControllerFailureLine for the detail alone, or through ReportFailure for the box,
 * which ScriptedOperator checks. The texts have to be registered before an error is mapped, and
 * the detail line also depends on the port last given to ControllerLinks::Remember.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include <cstring>
#include <functional>
#include <stdexcept>

#include "utilities/core/FailureReport.h"
#include "drivers/serial/SerialPort.h"
#include "utilities/core/ControllerFailure.h"
#include "markhub/OMRFactory.h"
#include "drivers/interface/OMRScanner.h"
#include "winkit/ui/testing/ScriptedOperator.h"
#include "utilities/core/UtilityErrors.h"
#include "utilities/core/UtilityStrings.h"

namespace {

// A driver error with a long text of its own, as a module may raise.
class LongDeviceError : public OMRScanner::DeviceError {
public:
    // 1500 characters are well above the 1023 at which the composed caption stops, so the cut is
    // sure to be needed.
    LongDeviceError() { SetMessage(MessageSize - 1, "%s", std::string(1500, 'e').c_str()); }
};

// Wraps an error without a throw in the test. The caller names E and the argument types are
// deduced; E has to be copyable, because make_exception_ptr stores a copy.
template <typename E, typename... A>
std::exception_ptr Make(A... args) {
    return std::make_exception_ptr(E(args...));
}

// The error is held as a function, so each case builds its own when the test runs and not when the
// parameter list is set up.
struct MapCase {
    const char* name;
    std::function<std::exception_ptr()> error;
    unsigned id;
    std::string text;
};

void PrintTo(const MapCase& c, std::ostream* os) { *os << c.name; }

class StandardTable : public ::testing::TestWithParam<MapCase> {
protected:
    void SetUp() override { RegisterUtilityStrings(); }
};

TEST_P(StandardTable, FirstMatchingRowGivesTheMessage) {
    const MapCase& c = GetParam();
    // Rows are tried in order and the first that fits decides, so moving a row in the standard
    // table can change the ids expected here.
    const FailureMessage m = MapFailure(StandardFailureTable(), c.error(), "Bed Helper");
    EXPECT_EQ(m.id, c.id);
    EXPECT_EQ(m.text, c.text);
    // The standard table leaves the caption as the title alone; the error's own text is added only
    // by a row with CaptionKind::Composed.
    EXPECT_EQ(m.caption, "Bed Helper");
}

// Shared by the cases that fall to the last row. Among them are a std::runtime_error and a plain
// int, so that row must accept a thrown value of whatever type.
const char* const Unexpected =
    "An unexpected error has occurred.\nIf the problem persists, please contact Pellam Customer Support for "
    "assistance.";

// Each row gives a name, an error, the id and the finished text: DeviceOpenError with
// "/dev/ttyUSB4" selects text 3, and the path takes the place of %s. The two time-outs give 5,
// while the refused command, ProtocolNAKError, falls through to 1. The names become parts of the
// test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, StandardTable,
    ::testing::Values(
        MapCase{"Factory", [] { return Make<OMRFactory::Error>(); }, 2,
                "The scanner interface module could not be found or is corrupt."},
        MapCase{"DeviceOpen", [] { return Make<OMRScanner::DeviceOpenError>("/dev/ttyUSB4"); }, 3,
                "Unable to open device /dev/ttyUSB4.\nThe device may be improperly installed or may be in use by "
                "another program."},
        MapCase{"DeviceSetupBeforeDevice", [] { return Make<OMRScanner::DeviceSetupError>(); }, 4,
                "Unable to set up device communication characteristics."},
        MapCase{"EndOfOperationIsDevice", [] { return Make<OMRScanner::EndOfOperationTimeout>("virtual:bed"); }, 5,
                "Error communicating with the scanner.  Make sure that the firmware has been properly downloaded to "
                "the scanner."},
        // The N-ZEB board's silent controller: the same link time-out, the same row.
        MapCase{"AcknowledgementTimeoutIsDevice",
                [] { return Make<OMRScanner::ProtocolACKTimeoutError>("virtual:bed", 0x11u, 200); }, 5,
                "Error communicating with the scanner.  Make sure that the firmware has been properly downloaded to "
                "the scanner."},
        MapCase{"NotOpenIsUnexpected", [] { return Make<OMRScanner::NotOpen>(); }, 6,
                "An unexpected error has occurred while accessing the scanner.\nIf the problem persists, please "
                "contact Pellam Customer Support for assistance."},
        MapCase{"ProtocolFallsToLast", [] { return Make<OMRScanner::ProtocolNAKError>("virtual:bed"); }, 1, Unexpected},
        MapCase{"HexErrorFallsToLast", [] { return Make<Utilities::UnsupportedRecordType>("a.hex"); }, 1, Unexpected},
        MapCase{"StandardException", [] { return std::make_exception_ptr(std::runtime_error("x")); }, 1, Unexpected},
        MapCase{"NotAnException", [] { return std::make_exception_ptr(42); }, 1, Unexpected}),
    [](const auto& info) { return std::string(info.param.name); });

// The line under the message: the controller whose link the error names (the connection's four
// lines from the configured port on), what happened and the command; nothing for an error that
// names no controller.
TEST(FailureReport, TheLineUnderTheMessageNamesTheControllerTheErrorMet) {
    RegisterUtilityStrings();
    // The paths follow the controller order from the first port on: bed 2, top read head 3, bottom
    // read head 4, printer 5. The texts count from 1, so these appear as COM3 to COM6.
    const std::string bed = PortTable::DevicePath(2), top = PortTable::DevicePath(3), bottom = PortTable::DevicePath(4),
                      printer = PortTable::DevicePath(5);
    // The detail line finds a controller by comparing the error's device with the remembered
    // lines, so this has to come before the first mapping. Otherwise the expected names would not
    // fit the paths above.
    ControllerLinks::Remember(2);  // COM3 on
    struct Case {
        const char* name;
        std::exception_ptr error;
        std::string line;
    };
    // Command bytes appear as two hexadecimal digits and an h, so 0x2A reads "2Ah".
    // ProtocolACKExpectedError takes the answer before the device and the command: 0x5A and 0x12
    // give "command 12h answered with 5Ah". HeadNotConfirmed carries a controller index instead of
    // a path; 2 is the bottom read head, on port 2 + 2 = 4, shown as COM5. "virtual:elsewhere" is
    // none of the four lines, so its detail is empty.
    const Case cases[] = {
        {"unacknowledged", Make<OMRScanner::ProtocolACKTimeoutError>(top.c_str(), 0x2Au, 200),
         "The top read head controller (COM4) does not answer: command 2Ah not acknowledged within 200 ms."},
        {"unended", Make<OMRScanner::EndOfOperationTimeout>(bed.c_str(), 0x11, 100),
         "The bed controller (COM3) does not answer: command 11h not ended within 100 ms."},
        {"no reply", Make<OMRScanner::DeviceReadTimeout>(bottom.c_str()),
         "The bottom read head controller (COM5) does not answer."},
        {"refused", Make<OMRScanner::ProtocolNAKError>(printer.c_str(), 0x31u),
         "The printer controller (COM6) refuses a command: command 31h refused."},
        {"out of turn", Make<OMRScanner::ProtocolACKExpectedError>(0x5Au, bed.c_str(), 0x12u),
         "The bed controller (COM3) answers out of turn: command 12h answered with 5Ah."},
        {"sheet read", Make<OMRScanner::EndOfOperationTimeout>("Bed/Head/Head", 10000, "bed, top head"),
         "The bed and read head controllers do not answer: sheet read not ended within 10000 ms; still busy: bed, "
         "top head."},
        {"port failure", Make<OMRScanner::OSError>(5, top.c_str(), "read"),
         "The line to the top read head controller (COM4) fails: read failed: Input/output error."},
        {"head after its download", Make<Utilities::HeadNotConfirmed>(2, "x", "command 20h not acknowledged"),
         "The bottom read head controller (COM5) does not answer after its download: command 20h not "
         "acknowledged."},
        {"another device", Make<OMRScanner::ProtocolACKTimeoutError>("virtual:elsewhere", 0x10u, 200), ""},
        {"no device", Make<OMRScanner::DeviceSetupError>(), ""},
        {"not the link's", Make<Utilities::UnsupportedRecordType>("a.hex"), ""},
    };
    for (const Case& c : cases) {
        // Adds the row's name to a failure, since the rows share the same two checks.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ControllerFailureLine(c.error), c.line);
        // Rows with an empty line count too: MapFailure must then leave the detail empty.
        EXPECT_EQ(MapFailure(StandardFailureTable(), c.error, "Bed Helper").detail, c.line) << "the one mapping";
    }
    // Shown under the message's own text, which stays as the table gives it.
    ScriptedOperator op;
    op.ExpectMessage(
          "Error communicating with the scanner.  Make sure that the firmware has been properly downloaded to the "
          "scanner.")
        .Caption("Folded Sheet Operation")
        .Detail("The bed controller (COM3) does not answer: command 1Ah not acknowledged within 200 ms.")
        .Icon(MessageIcon::Error);
    // The error's type picks the message text, while its path and command byte show up only in the
    // detail, here as COM3 and 1Ah.
    ReportFailure(nullptr, StandardFailureTable(), Make<OMRScanner::ProtocolACKTimeoutError>(bed.c_str(), 0x1Au, 200),
                  "Folded Sheet Operation");
    op.Verify();
}

TEST(FailureReport, ComposedCaptionJoinsTitleAndErrorTextAndStopsAt1023) {
    RegisterUtilityStrings();
    // A single row on the base class catches both errors used below, so the two captions differ
    // only by the error's own text.
    const FailureTable table = {FailureOn<OMRScanner::DeviceError>(Msg::BedNotConfirmed, CaptionKind::Composed)};
    const FailureMessage shortOne =
        MapFailure(table, Make<OMRScanner::EndOfOperationTimeout>("virtual:bed"), "Download Software");
    // Compared with the message of an equal error built here, so the test does not fix that
    // message's wording.
    EXPECT_EQ(shortOne.caption,
              std::string("Download Software - ") + OMRScanner::EndOfOperationTimeout("virtual:bed").message);
    const FailureMessage longOne = MapFailure(table, Make<LongDeviceError>(), "Download Software");
    // "Download Software - " takes 20 characters, which leaves 1003 of the 1023 for the error's
    // text.
    EXPECT_EQ(longOne.caption.size(), 1023u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(longOne.caption.rfind("Download Software - eee", 0), 0u);
}

TEST(FailureReport, ShownOnceWithTheErrorIconAndOwner) {
    RegisterUtilityStrings();
    ScriptedOperator op;
    QWidget owner;
    op.ExpectMessage("Unable to set up device communication characteristics.")
        .Caption("Calibrate Top Read Head")
        .Icon(MessageIcon::Error)
        .Owner(&owner);
    // The expectation above is set first, because the box is shown during this call.
    ReportFailure(&owner, StandardFailureTable(), Make<OMRScanner::DeviceSetupError>(), "Calibrate Top Read Head");
    EXPECT_EQ(op.Count(DialogKind::Message), 1);
}

TEST(FailureReport, StringTableHoldsEveryTextExactly) {
    RegisterUtilityStrings();
    // Spot checks of the placeholders and line breaks the formatter relies on.
    EXPECT_EQ(StringTable::Load(42), "Unexpected character (0x%02X) in file '%s' line %u.");
    EXPECT_EQ(StringTable::Load(205), "Sheet format error.\nExpected %u TMs, found %u TMs.");
    EXPECT_EQ(StringTable::Load(801), "Ready");
    EXPECT_EQ(StringTable::Load(812), "Display program information and copyright");
    // No id is 0, so the first entry passes; the strict comparison then catches a repeated id as
    // well as one out of order.
    unsigned previous = 0;
    for (const auto& [id, text] : UtilityStringEntries()) {
        EXPECT_GT(id, previous) << "ids in order, once each";
        EXPECT_GT(std::strlen(text), 0u) << id;
        previous = id;
    }
    // Adding or removing a text means changing this number.
    EXPECT_EQ(UtilityStringEntries().size(), 44u);
}

}  // namespace
