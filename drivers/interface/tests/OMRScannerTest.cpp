/*
 * Pins two things that separately built callers of OMRScanner depend on: the position of each
 * virtual operation in the class's table, and the error classes with their texts, bases and length
 * limits. The table tests use SlotOf to turn member pointers into slot numbers, so no scanner is
 * opened and nothing is called. The default test runs a class that overrides nothing. The error
 * tests throw each exception and catch it through a base reference, as calling code would, then
 * compare the stored message and, where a device is involved, the separate detail. The tests share
 * no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <typeinfo>

#include "drivers/interface/OMRScanner.h"
#include "drivers/interface/tests/VtableSlot.h"

namespace {

// The array index is the expected slot: Close must be 0, Display 1, and so on to SendOptionData at
// 51. An operation inserted in the class after Display would push each later one up by one, so the
// failures start at the place of the change. SlotOf deduces its type from the member pointer, so
// overloading one of these names would stop the test from compiling.
TEST(OMRScannerTable, SlotsStandInTheFixedOrder) {
    const long slots[] = {
        SlotOf(&OMRScanner::Close),
        SlotOf(&OMRScanner::Display),
        SlotOf(&OMRScanner::IsDisplayButtonPressed),
        SlotOf(&OMRScanner::DownloadApplication),
        SlotOf(&OMRScanner::DownloadRuntimeParameters),
        SlotOf(&OMRScanner::FlushTransport),
        SlotOf(&OMRScanner::GetController),
        SlotOf(&OMRScanner::IsManualFeed),
        SlotOf(&OMRScanner::GetModel),
        SlotOf(&OMRScanner::GetReaderOption),
        SlotOf(&OMRScanner::IsPrePick),
        SlotOf(&OMRScanner::IsPrintInverted),
        SlotOf(&OMRScanner::GetFormType),
        SlotOf(&OMRScanner::GetReadMode),
        SlotOf(&OMRScanner::IsReady),
        SlotOf(&OMRScanner::GetScanMode),
        SlotOf(&OMRScanner::IsHostThicknessMode),
        SlotOf(&OMRScanner::GetDriverVersion),
        SlotOf(&OMRScanner::OpenUSB),
        SlotOf(&OMRScanner::Open),
        SlotOf(&OMRScanner::Print),
        SlotOf(&OMRScanner::ReadSheetRaw),
        SlotOf(&OMRScanner::ReadSheet),
        SlotOf(&OMRScanner::GetReadModeStatus),
        SlotOf(&OMRScanner::GetShortStatus6),
        SlotOf(&OMRScanner::GetStatus6),
        SlotOf(&OMRScanner::GetShortStatus),
        SlotOf(&OMRScanner::GetStatus),
        SlotOf(&OMRScanner::GetStatus21),
        SlotOf(&OMRScanner::GetReadHeadStatus21),
        SlotOf(&OMRScanner::GetBedStatus21),
        SlotOf(&OMRScanner::GetStatus15),
        SlotOf(&OMRScanner::GetReadHeadStatus15),
        SlotOf(&OMRScanner::GetBedStatus15),
        SlotOf(&OMRScanner::GetStatus10),
        SlotOf(&OMRScanner::GetReadHeadStatus10),
        SlotOf(&OMRScanner::GetBedStatus10),
        SlotOf(&OMRScanner::GetStatusPage3),
        SlotOf(&OMRScanner::SuppressHeadBreak),
        SlotOf(&OMRScanner::SetManualFeed),
        SlotOf(&OMRScanner::SetOpticalCharacterReaderMode),
        SlotOf(&OMRScanner::SetPrePick),
        SlotOf(&OMRScanner::SetPrintInverted),
        SlotOf(&OMRScanner::SetWaitCallback),
        SlotOf(&OMRScanner::SetFormType),
        SlotOf(&OMRScanner::SetReadMode),
        SlotOf(&OMRScanner::SetReady),
        SlotOf(&OMRScanner::SetScanMode),
        SlotOf(&OMRScanner::SetThicknessMode),
        SlotOf(&OMRScanner::SetThicknessLimits),
        SlotOf(&OMRScanner::StackSheet),
        SlotOf(&OMRScanner::SendOptionData),
    };
    // ASSERT leaves the test when the count is wrong, because the loop below reads exactly 52
    // entries. Inside the loop EXPECT carries on, so one run shows the whole extent of a shift.
    ASSERT_EQ(std::size(slots), 52u);
    for (long i = 0; i < 52; ++i) EXPECT_EQ(slots[i], i) << "operation " << i << " moved";
}

// The destructor stands last: a class derived with one more virtual gets slot 52 + the
// destructor's entries, so the first new slot after the table is 54 (complete + deleting dtor).
struct Extended : OMRScanner {
    // Its address is taken for the slot number; the body does not matter.
    virtual void Extra() {}
};
// Slot 54 alone would not show where the destructor is, since its two entries count the same at
// either end. Together with the test above, which puts the operations in 0 to 51, it leaves 52 and
// 53 for the destructor.
TEST(OMRScannerTable, DestructorIsTheLastSlot) { EXPECT_EQ(SlotOf(&Extended::Extra), 54); }

// Overrides nothing, so it can be instantiated just as long as OMRScanner has no pure virtual
// operation.
struct Bare : OMRScanner {};

// Samples the defaults a driver inherits for operations it does not override. Close differs from
// the rest: it returns 0, so closing such a scanner is not an error. The arguments are
// placeholders, as the calls are expected to throw.
TEST(OMRScannerDefaults, EveryOperationThrowsFunctionNotImplemented) {
    Bare s;
    uint8_t buf[64] = {};
    EXPECT_EQ(s.Close(), 0);
    EXPECT_THROW(s.SetReadMode(1), OMRScanner::FunctionNotImplemented);
    EXPECT_THROW(s.GetController(0), OMRScanner::FunctionNotImplemented);
    EXPECT_THROW(s.SetPrePick(true), OMRScanner::FunctionNotImplemented);
    EXPECT_THROW(s.GetStatus10(buf), OMRScanner::FunctionNotImplemented);
    EXPECT_THROW(s.ReadSheet(nullptr, 1, false), OMRScanner::FunctionNotImplemented);
    // Written out by hand because EXPECT_THROW does not give access to the exception. Catching
    // UnexpectedError also checks that the not-implemented error can be handled as one. FAIL
    // reports a call that returns normally.
    try {
        s.SendOptionData(buf, 1);
        FAIL();
    } catch (const OMRScanner::UnexpectedError& e) {
        EXPECT_STREQ(e.message, "Function Not Implemented Error");
    }
}

// Throws a copy of error with static type E and catches it as Base, which matches just when Base
// is E itself or an accessible, unambiguous base of it. The text is then read through Base, so it
// must be reachable without knowing E. If the base does not match, catch (...) turns the escape
// into a failure naming both types. Base cannot be deduced from the arguments, so callers spell
// out both types.
template <typename E, typename Base>
void ExpectMessage(const E& error, const char* text) {
    try {
        throw error;
    } catch (const Base& caught) {
        EXPECT_STREQ(caught.message, text) << typeid(E).name();
    } catch (...) {
        ADD_FAILURE() << typeid(E).name() << " is not a " << typeid(Base).name();
    }
}

// The second type is the handler each error must still reach, which need not be its direct parent.
// Changing a base can therefore break callers even though the text stays the same.
TEST(OMRScannerErrors, TextsAndBaseChains) {
    using S = OMRScanner;
    ExpectMessage<S::Error, S::Error>(S::Error(), "Unknown Error");
    ExpectMessage<S::NotOpen, S::UnexpectedError>(S::NotOpen(), "Unexpected Port Not Open Error");
    ExpectMessage<S::AlreadyOpen, S::UnexpectedError>(S::AlreadyOpen(), "Unexpected Port Already Open Error");
    ExpectMessage<S::InvalidArgument, S::UnexpectedError>(S::InvalidArgument(), "Unexpected Invalid Argument Error");
    ExpectMessage<S::DeviceSetupError, S::DeviceError>(S::DeviceSetupError(), "Device Setup Error");
    ExpectMessage<S::DeviceReadError, S::DeviceError>(S::DeviceReadError(), "Device Read Error");
    ExpectMessage<S::DeviceReadTimeout, S::DeviceError>(S::DeviceReadTimeout("/dev/ttyS0"),
                                                        "Device Read Timeout on /dev/ttyS0");
    ExpectMessage<S::DeviceWriteTimeout, S::Error>(S::DeviceWriteTimeout(), "Device Write Timeout");
    ExpectMessage<S::EndOfOperationTimeout, S::DeviceError>(S::EndOfOperationTimeout("Bed/Head/Head"),
                                                            "End Of Operation Timeout on Bed/Head/Head");
    ExpectMessage<S::ProtocolNAKError, S::ProtocolError>(S::ProtocolNAKError("COM4"),
                                                         "Protocol received NAK Error on COM4");
    ExpectMessage<S::ProtocolACKTimeoutError, S::ProtocolError>(S::ProtocolACKTimeoutError("COM4"),
                                                                "Wait for ACK Timeout Error on COM4");
    // The unexpected byte appears as two upper-case hex digits without a prefix: 0xC6 gives "Got
    // C6".
    ExpectMessage<S::ProtocolACKExpectedError, S::ProtocolError>(S::ProtocolACKExpectedError(0xC6, "COM4"),
                                                                 "Protocol ACK Not Received Error (Got C6) on COM4");
    ExpectMessage<S::DownloadApplicationTranslationError, S::DownloadError>(S::DownloadApplicationTranslationError(),
                                                                            "Download Application Translation Error");
    ExpectMessage<S::DownloadRuntimeParameterError, S::ScannerError>(S::DownloadRuntimeParameterError(),
                                                                     "Download Runtime Parameter Error");
    ExpectMessage<S::ImageError, S::ScannerError>(S::ImageError(), "Image Error");
    ExpectMessage<S::SetReadModeError, S::ScannerError>(S::SetReadModeError(), "Set Read Mode Error");
    ExpectMessage<S::SetScanModeError, S::ScannerError>(S::SetScanModeError(), "Set Scan Mode Error");
    ExpectMessage<S::SetOpticalCharacterReaderModeError, S::ScannerError>(S::SetOpticalCharacterReaderModeError(),
                                                                          "Set Optical Character Reader Mode Error");
    ExpectMessage<S::DocumentReadAborted, S::DocumentReadError>(S::DocumentReadAborted(), "Document Read Aborted");
    ExpectMessage<S::CommandError, S::DocumentReadError>(S::CommandError(), "Unknown Command Error");
    // Chains combine: this line makes the error a CommandError and the line above makes that a
    // DocumentReadError, so a handler for failed sheet reads gets it too.
    ExpectMessage<S::CommandNotReadyError, S::CommandError>(S::CommandNotReadyError(), "Command Not Ready Error");
    ExpectMessage<S::CommandInputHopperEmptyError, S::CommandError>(S::CommandInputHopperEmptyError(),
                                                                    "Command Input Hopper Empty Error");
    ExpectMessage<S::CommandJamError, S::DocumentReadError>(S::CommandJamError(), "Command Jam Error");
    ExpectMessage<S::CommandThicknessError, S::CommandError>(S::CommandThicknessError(), "Command Thickness Error");
    ExpectMessage<S::CommandSkewError, S::CommandError>(S::CommandSkewError(), "Command Skew Error");
    ExpectMessage<S::CommandReadHeadError, S::CommandError>(S::CommandReadHeadError(), "Command Read Head Error");
    ExpectMessage<S::CommandStackerFullError, S::ScannerError>(S::CommandStackerFullError(),
                                                               "Command Stacker Full Error");
    ExpectMessage<S::ReadHeadLightCheckError, S::ReadHeadError>(S::ReadHeadLightCheckError(),
                                                                "Read Head Light Check Error");
    ExpectMessage<S::ReadHeadDarkCheckError, S::DocumentReadError>(S::ReadHeadDarkCheckError(),
                                                                   "Read Head Dark Check Error");
    // The argument may already hold a line break and the system's text; all of it follows "Device
    // Open Error on " unchanged.
    ExpectMessage<S::DeviceOpenError, S::DeviceError>(
        S::DeviceOpenError("/dev/ttyS0\nSystem Message: Device or resource busy"),
        "Device Open Error on /dev/ttyS0\nSystem Message: Device or resource busy");
}

// The expected words are the C library's own text for error 2, so they depend on the platform and
// its message language.
TEST(OMRScannerErrors, OSErrorCarriesTheSystemText) {
    OMRScanner::OSError e(2);
    EXPECT_STREQ(e.message, "OS Error 2: No such file or directory");
}

TEST(OMRScannerErrors, DeviceErrorsKeepTheirTextAndNameTheDeviceInTheDetail) {
    using S = OMRScanner;
    // The exceptions have different types, so each row stores a function that throws its own
    // instead of an exception object. The what text labels a failure through SCOPED_TRACE.
    struct Case {
        const char* what;
        std::function<void()> raise;
        const char* message;
        const char* detail;
    };
    // The constructor arguments decide the wording of the detail. An error number of 0 drops the
    // system text, so the configure case ends at "failed". Command bytes are shown in hex with an
    // h, 0x2A as "2Ah", and a command of -1 gives the wording without a command. With a string as
    // third argument, EndOfOperationTimeout takes the second as the time limit and the string as
    // the units still busy.
    const Case cases[] = {
        {"write timeout", [] { throw S::DeviceWriteTimeout("/dev/ttyS0", 3, 10); }, "Device Write Timeout",
         "/dev/ttyS0: write timed out after 3 of 10 bytes"},
        {"OS error", [] { throw S::OSError(EIO, "/dev/ttyUSB2", "read"); }, "OS Error 5: Input/output error",
         "/dev/ttyUSB2: read failed: Input/output error"},
        {"setup error with system text", [] { throw S::DeviceSetupError("/dev/ttyS1", "set line settings", ENOTTY); },
         "Device Setup Error", "/dev/ttyS1: set line settings failed: Inappropriate ioctl for device"},
        {"setup error without", [] { throw S::DeviceSetupError("virtual:a", "configure", 0); }, "Device Setup Error",
         "virtual:a: configure failed"},
        // Classes built without a device: no detail, and nothing of a base's longer text is
        // mistaken for one ("Unknown Device Error" is longer than "Device Setup Error").
        {"plain setup error", [] { throw S::DeviceSetupError(); }, "Device Setup Error", ""},
        {"plain write timeout", [] { throw S::DeviceWriteTimeout(); }, "Device Write Timeout", ""},
        {"plain OS error", [] { throw S::OSError(2); }, "OS Error 2: No such file or directory", ""},
        {"read timeout", [] { throw S::DeviceReadTimeout("/dev/ttyS0"); }, "Device Read Timeout on /dev/ttyS0", ""},
        // A link's errors name the command its controller did not take.
        {"acknowledgement timeout", [] { throw S::ProtocolACKTimeoutError("virtual:top", 0x2A, 200); },
         "Wait for ACK Timeout Error on virtual:top", "command 2Ah not acknowledged within 200 ms"},
        {"refused", [] { throw S::ProtocolNAKError("virtual:bed", 0x10); },
         "Protocol received NAK Error on virtual:bed", "command 10h refused"},
        {"out of turn", [] { throw S::ProtocolACKExpectedError(0x5A, "virtual:bed", 0x12); },
         "Protocol ACK Not Received Error (Got 5A) on virtual:bed", "command 12h answered with 5Ah"},
        {"unended", [] { throw S::EndOfOperationTimeout("/dev/ttyUSB0", 0x11, 100); },
         "End Of Operation Timeout on /dev/ttyUSB0", "command 11h not ended within 100 ms"},
        {"unended, no command", [] { throw S::EndOfOperationTimeout("/dev/ttyUSB0", -1, 150); },
         "End Of Operation Timeout on /dev/ttyUSB0", "no end of operation within 150 ms"},
        {"sheet read unended", [] { throw S::EndOfOperationTimeout("Bed/Head/Head", 10000, "bed, top head"); },
         "End Of Operation Timeout on Bed/Head/Head",
         "sheet read not ended within 10000 ms; still busy: bed, top head"},
        {"plain acknowledgement timeout", [] { throw S::ProtocolACKTimeoutError("virtual:top"); },
         "Wait for ACK Timeout Error on virtual:top", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.raise();
            ADD_FAILURE() << "nothing thrown";
        } catch (const S::Error& e) {
            EXPECT_STREQ(e.message, c.message);
            EXPECT_STREQ(e.Detail(), c.detail);
            // Copying into a plain Error slices off the derived part, so this passes just if the
            // detail is stored in Error itself and not in a derived class.
            const S::Error copy = e;  // the copy carries the detail with the text
            EXPECT_STREQ(copy.Detail(), c.detail);
        }
    }

    // A long device name is cut to the room after the text; the message stays whole.
    const std::string longPath(4000, 'p');
    // The sum counts the message, the detail and a terminator for each, and stops one byte short
    // of the buffer size. The message here has 30 characters, which leaves MessageSize - 33 for
    // the detail.
    S::OSError cut(EIO, longPath.c_str(), "write");
    EXPECT_STREQ(cut.message, "OS Error 5: Input/output error");
    EXPECT_EQ(std::strlen(cut.message) + 1 + std::strlen(cut.Detail()) + 1, S::Error::MessageSize - 1);
    // A message that fills the buffer leaves no room: the detail is empty, never past the end.
    S::DeviceReadTimeout full(longPath.c_str());
    EXPECT_STREQ(full.Detail(), "");
}

// The 3000-character name exceeds each limit tested here, so the lengths show where each class
// cuts. DeviceOpenError cuts the name itself to 259 characters, giving a message of 21 + 259 =
// 280; the others are cut as whole messages.
TEST(OMRScannerErrors, LengthLimitsCutTheTexts) {
    const std::string longText(3000, 'x');
    OMRScanner::DeviceOpenError open(longText.c_str());
    EXPECT_EQ(std::strlen(open.device), 259u);
    EXPECT_EQ(std::strlen(open.message), std::strlen("Device Open Error on ") + 259);

    OMRScanner::DeviceReadTimeout timeout(longText.c_str());
    // 2047 characters and the terminator make 2048 bytes. The fixed start takes 23 characters, so
    // 2024 of the name remain.
    EXPECT_EQ(std::strlen(timeout.message), 2047u);
    OMRScanner::EndOfOperationTimeout eoo(longText.c_str());
    EXPECT_EQ(std::strlen(eoo.message), 1023u);
    OMRScanner::ProtocolACKExpectedError ack(0x41, longText.c_str());
    EXPECT_EQ(std::strlen(ack.message), 1023u);
    // The cut falls at the end: the 37 characters before the hex byte are intact.
    EXPECT_EQ(std::string(ack.message).substr(0, 37), "Protocol ACK Not Received Error (Got ");

    // A copy carries the whole text of its most derived class.
    OMRScanner::DeviceReadTimeout original("/dev/ttyUSB3");
    const OMRScanner::DeviceError& asBase = original;
    try {
        // Throwing original keeps its full type in the copy; throwing asBase would slice it to
        // DeviceError.
        throw original;
    } catch (const OMRScanner::DeviceError& e) {
        EXPECT_STREQ(e.message, asBase.message);
        EXPECT_STREQ(e.message, "Device Read Timeout on /dev/ttyUSB3");
    }
}

}  // namespace
