/*
 * Runs Scanner against a recording driver and compares the calls the driver received, the messages
 * the operator saw and the values returned. The configuration picks the model and its settings,
 * and the context hands Scanner the fixture's driver when it opens. The driver's call list, queued
 * reads and failWith hook are shared by all steps of a test, so steps that compare calls clear the
 * list first. Expected messages and dialogs are set before the call that raises them.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "vetra/core/Configuration.h"
#include "markhub/OMRFactory.h"
#include "vetra/core/ProgramTitle.h"
#include "testsupport/RecordingDriver.h"
#include "vetra/core/Scanner.h"
#include "winkit/ui/testing/ScriptedOperator.h"

namespace {

// The driver is a member of the fixture, so code that gets its pointer must not delete it.
// Scanners are locals of the test bodies and are destroyed before the fixture, so their closing
// calls still reach a live driver and configuration.
class ScannerTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureTestApplication();
        // The context holds a pointer, so a model or option changed after Open is seen by a
        // scanner that is already open; the manual feed and data lost tests depend on this.
        context.configuration = &config;
        // Notes which model was asked for, so a test can check that Open passes the configured one
        // on.
        context.createDriver = [this](Model m) {
            requested = m;
            return &driver;
        };
    }
    void UseModel(int model) { config.Record().model = model; }
    // Returns the settings of the model chosen last, so call UseModel first. Each model has its
    // own settings: a port set for model 3 does not show up on model 9.
    ModelSettings& M() { return config.CurrentModelSettings(); }
    std::string CallsWithout(const char* prefix) const {
        std::string all;
        for (const auto& c : driver.calls)
            if (c.rfind(prefix, 0) != 0) all += (all.empty() ? "" : " ") + c;
        return all;
    }

    Configuration config;
    RecordingDriver driver;
    ProcedureContext context;
    ScriptedOperator op;
    // -1 is no model in these tests, so it means that no driver has been requested yet.
    int requested = -1;
};

const QString Title = QString::fromUtf8(ProgramTitle);

}  // namespace

// The whole call string is compared, so order counts as much as content. Models 3 and 4 add
// SetManualFeed to the common sequence, 8 and 9 add the read mode and form type, and 5 to 7 open
// by USB, where 6 and 7 also set head break suppression and pre-pick.
TEST_F(ScannerTest, OpenSetsUpEachModelInItsOwnOrder) {
    const struct {
        int model;
        const char* calls;
    } cases[] = {
        {0, "Open(0,5011) Display() FlushTransport(-1) SetThicknessMode(0) SetScanMode(4) SetPrintInverted(0)"},
        {1, "Open(0,5011) Display() FlushTransport(-1) SetThicknessMode(0) SetScanMode(4) SetPrintInverted(0)"},
        {2, "Open(0,5011) Display() FlushTransport(-1) SetThicknessMode(0) SetScanMode(4) SetPrintInverted(0)"},
        {10, "Open(0,5011) Display() FlushTransport(-1) SetThicknessMode(0) SetScanMode(4) SetPrintInverted(0)"},
        {3,
         "Open(0,5011) Display() FlushTransport(-1) SetManualFeed(0) SetThicknessMode(0) SetScanMode(4) "
         "SetPrintInverted(0)"},
        {4,
         "Open(0,5011) Display() FlushTransport(-1) SetManualFeed(0) SetThicknessMode(0) SetScanMode(4) "
         "SetPrintInverted(0)"},
        {5, "OpenUSB(2,0) FlushTransport(-1) SetThicknessLimits(2,6)"},
        {6, "OpenUSB(2,0) SuppressHeadBreak(1) FlushTransport(-1) SetPrePick(1) SetThicknessLimits(2,6)"},
        {7, "OpenUSB(2,0) SuppressHeadBreak(1) FlushTransport(-1) SetPrePick(1) SetThicknessLimits(2,6)"},
        {8,
         "Open(0,5011) Display() FlushTransport(-1) SetThicknessMode(0) SetScanMode(4) SetReadMode(5) "
         "SetFormType(0) SetPrintInverted(0)"},
        {9,
         "Open(0,5011) Display() FlushTransport(-1) SetThicknessMode(0) SetScanMode(4) SetReadMode(5) "
         "SetFormType(0) SetPrintInverted(0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        driver.calls.clear();
        UseModel(c.model);
        {
            // The inner block ends the scanner's life before the closing calls are checked. The
            // list is cleared just before the block ends, so what remains comes from the
            // destructor alone.
            Scanner scanner(context);
            ASSERT_TRUE(scanner.Open(nullptr));
            EXPECT_EQ(c.model, requested);
            EXPECT_EQ(c.calls, driver.Joined());
            driver.calls.clear();
        }
        EXPECT_EQ("FlushTransport(-1) Close", driver.Joined());  // closed on leaving scope
    }
}

TEST_F(ScannerTest, OpenPassesTheConfiguredSettings) {
    UseModel(3);
    M().port = 7;
    M().baudRate = 8;
    M().dataBits = 1;
    M().parity = 2;
    M().stopBits = 0;
    M().feedMode = 1;
    M().thicknessMode = 1;
    Scanner scanner(context);
    ASSERT_TRUE(scanner.Open(nullptr));
    // The second argument of Open shows baud rate, data bits, parity and stop bits side by side as
    // one digit each: 8, 1, 2 and 0 give 8120. The defaults appear as 5011.
    EXPECT_EQ(
        "Open(7,8120) Display() FlushTransport(-1) SetManualFeed(1) SetThicknessMode(1) SetScanMode(4) "
        "SetPrintInverted(0)",
        driver.Joined());
    // The first scanner stays open beside the second and both use the one driver. Their closing
    // calls come at the end of the test, after the last comparison.
    driver.calls.clear();
    UseModel(9);
    M().readMode = 8;
    M().formType = 2;
    Scanner lucen(context);
    ASSERT_TRUE(lucen.Open(nullptr));
    EXPECT_EQ(
        "Open(0,5011) Display() FlushTransport(-1) SetThicknessMode(0) SetScanMode(4) SetReadMode(8) "
        "SetFormType(2) SetPrintInverted(0)",
        driver.Joined());
}

// The limits are the sheet thickness minus and plus 2, cut to 0 and 15. Thickness 1 would give -1
// to 3 and becomes 0 to 3; 14 would give 12 to 16 and becomes 12 to 15.
TEST_F(ScannerTest, USBThicknessLimitsStayWithin0And15) {
    const struct {
        int thickness;
        const char* limits;
    } cases[] = {{1, "SetThicknessLimits(0,3)"},
                 {14, "SetThicknessLimits(12,15)"},
                 {2, "SetThicknessLimits(0,4)"},
                 {15, "SetThicknessLimits(13,15)"}};
    for (int model : {5, 6, 7}) {
        for (const auto& c : cases) {
            // Joins both values in one number for the failure text: model 6 with thickness 14
            // shows as 614.
            SCOPED_TRACE(model * 100 + c.thickness);
            driver.calls.clear();
            UseModel(model);
            M().sheetThickness = c.thickness;
            Scanner scanner(context);
            ASSERT_TRUE(scanner.Open(nullptr));
            // On the USB models the limits are the last step of Open, so the last call is the one
            // to compare.
            EXPECT_EQ(c.limits, driver.calls.back());
        }
    }
}

// A configured reader (1 bar code, 2 optical character) is compared with the option the driver
// reports. A mismatch or a failed set-up costs one message and switches the reader off in the
// configuration, but Open still succeeds, since the reader is optional.
TEST_F(ScannerTest, OptionalReaderChecks) {
    const char* barCode = "The optional bar code reader was not found.\nThe reader will be disabled.";
    const char* usb =
        "The optional bar code reader was not found or failed to initialize.\nThe reader will be disabled.";
    const char* ocr = "The optical character reader option was not found.\nThe reader will be disabled.";
    const char* ocrSetUp =
        "Unable to set up the optional optical character reader characteristics.\nThe reader will be disabled.";
    const struct {
        int model, reader, option;
        bool ocrModeFails;
        const char* message;  // null: none
        MessageIcon icon;
    } cases[] = {
        {0, 1, 0, false, barCode, MessageIcon::Warning},
        {0, 1, 2, false, nullptr, MessageIcon::None},
        {9, 1, 0, false, barCode, MessageIcon::Warning},
        {10, 1, 4, false, nullptr, MessageIcon::None},
        {3, 1, 0, false, barCode, MessageIcon::Warning},
        {4, 1, 3, false, barCode, MessageIcon::Warning},  // an optical character reader is no bar code reader
        {4, 1, 0, false, barCode, MessageIcon::Warning},
        {4, 1, 2, false, nullptr, MessageIcon::None},
        {4, 2, 3, false, nullptr, MessageIcon::None},
        {4, 2, 1, false, ocr, MessageIcon::Warning},
        {4, 2, 3, true, ocrSetUp, MessageIcon::Error},
        {3, 2, 0, false, nullptr, MessageIcon::None},  // not checked on other models
        {6, 1, 0, false, usb, MessageIcon::Warning},
        {7, 1, 1, false, nullptr, MessageIcon::None},
        {5, 1, 0, false, usb, MessageIcon::Warning},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.model) + "/" + std::to_string(c.reader) + "/" + std::to_string(c.option));
        UseModel(c.model);
        M().optionalReader = c.reader;
        M().characterFont = 1;
        M().spaces = 1;
        driver.calls.clear();
        driver.readerOption = c.option;
        // Throws for the character reader set-up call alone, so the rest of Open runs normally and
        // the error must be handled at that one step.
        driver.failWith = [&](const std::string& call) {
            if (c.ocrModeFails && call.rfind("SetOpticalCharacterReaderMode", 0) == 0)
                throw OMRScanner::SetOpticalCharacterReaderModeError();
        };
        if (c.message) op.ExpectMessage(c.message).Icon(c.icon).Caption(Title).Buttons(MessageButtons::Ok);
        Scanner scanner(context);
        EXPECT_TRUE(scanner.Open(nullptr));
        op.Verify();
        // A message goes with a reader reset to 0; without one the configured reader must be
        // unchanged.
        EXPECT_EQ(c.message ? 0 : c.reader, M().optionalReader);
        // This also holds for the case whose set-up fails, because the driver records a call
        // before failWith throws.
        if (c.model == 4 && c.reader == 2 && c.option == 3) {
            EXPECT_NE(std::string::npos, driver.Joined().find("SetOpticalCharacterReaderMode(1,1,0)"));
        }
        // The USB cases here all have a bar code reader configured, which makes the second
        // argument 1 instead of 0. It is 1 even when no reader is found, since the device is
        // opened before the check.
        if (c.model >= 5 && c.model <= 7) {
            EXPECT_EQ("OpenUSB(2,1)", driver.calls.front());
        }
        M().optionalReader = c.reader;
    }
}

// Every kind of error, foreign exceptions included, must stop at Open: one message, a false result
// and a scanner that is not open. Errors without a message of their own, such as the protocol
// error, share the catch-all text.
TEST_F(ScannerTest, OpenFailuresEndInOneMessageAndFalse) {
    const struct {
        const char* name;
        std::function<void()> raise;
        const char* message;
    } cases[] = {
        {"Factory", [] { throw OMRFactory::Error(); },
         "The scanner interface module could not be found or is corrupt. (Open Error Scanner)"},
        {"DeviceOpen", [] { throw OMRScanner::DeviceOpenError("/dev/ttyS3"); },
         "Unable to open device /dev/ttyS3.\nThe device may not be properly installed or may be in use by another "
         "program."},
        {"DeviceSetup", [] { throw OMRScanner::DeviceSetupError(); },
         "Unable to set up device communication characteristics. (Open DeviceSetupError Scanner)"},
        {"DeviceReadTimeout", [] { throw OMRScanner::DeviceReadTimeout("/dev/ttyS3"); },
         "Error communicating with the scanner (Open DeviceError Scanner)."},
        {"NotImplemented", [] { throw OMRScanner::FunctionNotImplemented(); },
         "An unexpected error has occurred in the scanner interface module. (Open UnexpectedError Scanner)"},
        {"Protocol", [] { throw OMRScanner::ProtocolNAKError("/dev/ttyS3"); },
         "An unexpected error has occurred. (Open Catch-all Scanner)"},
        {"Foreign", [] { throw std::runtime_error("x"); },
         "An unexpected error has occurred. (Open Catch-all Scanner)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UseModel(0);
        driver.calls.clear();
        // A factory error means no driver was ever obtained, so it is raised from createDriver.
        // The others are raised by the driver in the middle of the set-up.
        const bool fromFactory = std::string(c.name) == "Factory";
        if (fromFactory) {
            context.createDriver = [&](Model) -> OMRScanner* {
                c.raise();
                return nullptr;
            };
        } else {
            context.createDriver = [&](Model) { return &driver; };
            driver.failWith = [&](const std::string& call) {
                // SetScanMode(4) is the fifth call for model 0, so the device has already been
                // opened and flushed when the error arrives. Other calls do not throw, which lets
                // the closing calls go through.
                if (call == "SetScanMode(4)") c.raise();
            };
        }
        op.ExpectMessage(c.message).Icon(MessageIcon::Error).Caption(Title);
        {
            Scanner scanner(context);
            EXPECT_FALSE(scanner.Open(nullptr));
            EXPECT_FALSE(scanner.IsOpen());
        }
        op.Verify();
        driver.failWith = nullptr;
        // A driver obtained before the failure is still closed.
        if (!fromFactory) {
            EXPECT_EQ("Close", driver.calls.back());
        }
    }
}

// Covers the three answers to the scanning error dialog. Each function in driver.reads stands for
// one read: it fills the record and may throw.
TEST_F(ScannerTest, ReadSheetRetryIgnoreAbort) {
    UseModel(9);
    Scanner scanner(context);
    ASSERT_TRUE(scanner.Open(nullptr));
    // Writes to the record before throwing, so the later steps can tell a record that was kept
    // from one that was cleared.
    auto jam = [](SheetRecord& r) {
        r.Side(0).tmCount = 17;
        r.Side(0).rows[3][5] = 9;
        throw OMRScanner::CommandJamError();
    };
    auto good = [](SheetRecord& r) { r.Side(0).tmCount = 63; };

    // Retry twice, then a good read.
    driver.calls.clear();
    driver.reads = {jam, jam, good};
    // Two jams bring up the dialog twice. Each time the status is fetched for the dialog, and
    // after Retry the scanner is made ready again before the next read, which gives the call
    // string checked below.
    op.ExpectDialog("SCANNINGERROR").Result(ScanningErrorRetry).Times(2);
    SheetRecord record{};
    EXPECT_TRUE(scanner.ReadSheet(nullptr, record, 1));
    EXPECT_EQ(63u, record.Side(0).tmCount);
    EXPECT_EQ("ReadSheet(1,0) GetStatus SetReady(1) ReadSheet(1,0) GetStatus SetReady(1) ReadSheet(1,0)",
              driver.Joined());
    op.Verify();

    // Ignore keeps what the driver left in the record.
    driver.reads = {jam};
    op.ExpectDialog("SCANNINGERROR").Result(ScanningErrorIgnore);
    // Removes the 63 left by the good read, so the 17 found afterwards must come from the jammed
    // one.
    record.Clear();
    EXPECT_TRUE(scanner.ReadSheet(nullptr, record, 2));
    EXPECT_EQ(17u, record.Side(0).tmCount);
    EXPECT_EQ(9, record.Side(0).rows[3][5]);
    op.Verify();

    // Abort clears every byte.
    driver.reads = {jam};
    op.ExpectDialog("SCANNINGERROR").Result(ScanningErrorAbort);
    // The jam does not touch this field, so the comparison with an empty record fails if just the
    // sides are cleared.
    record.optionTextLength = 5;
    EXPECT_FALSE(scanner.ReadSheet(nullptr, record, 0));
    const SheetRecord zero{};
    EXPECT_TRUE(record == zero);
    op.Verify();
}

// The driver reports lost data by a flag in the record and does not throw. One side is enough to
// bring up the same dialog as a jam.
TEST_F(ScannerTest, DataLostIsADocumentReadErrorUnlessTheCheckIsOff) {
    UseModel(6);
    Scanner scanner(context);
    ASSERT_TRUE(scanner.Open(nullptr));
    auto lostOnBack = [](SheetRecord& r) { r.Side(1).dataLost = 1; };
    driver.reads = {lostOnBack};
    op.ExpectDialog("SCANNINGERROR").Result(ScanningErrorAbort);
    SheetRecord record{};
    EXPECT_FALSE(scanner.ReadSheet(nullptr, record, 1));
    op.Verify();

    // Takes effect on the scanner that is already open. The read now succeeds with the flag still
    // in the record, and no status is fetched. The second argument of ReadSheet is 1 here, where
    // the tests that leave noReadHeadCheck alone show 0.
    config.Record().noDataLostCheck = 1;
    config.Record().noReadHeadCheck = 1;
    driver.calls.clear();
    driver.reads = {lostOnBack};
    EXPECT_TRUE(scanner.ReadSheet(nullptr, record, 1));
    EXPECT_EQ(1u, record.Side(1).dataLost);
    EXPECT_EQ("ReadSheet(1,1)", driver.Joined());
}

// These errors offer no Retry or Ignore: the operator gets a plain message and the read returns
// false. The driver error's own text is carried into the message as its cause.
TEST_F(ScannerTest, OtherReadErrorsEndWithAMessage) {
    const struct {
        const char* name;
        std::function<void(SheetRecord&)> read;
        const char* message;
    } cases[] = {
        {"ReadMode", [](SheetRecord&) { throw OMRScanner::SetReadModeError(); },
         "The scanner does not support the configured Form Type and/or Read Mode.\nCheck configuration scanning "
         "options. (SetReadModeError ReadSheet Scanner)"},
        {"Driver", [](SheetRecord&) { throw OMRScanner::DeviceReadTimeout("/dev/ttyS0"); },
         "An error has occurred in the scanner interface module. (Cause:Device Read Timeout on /dev/ttyS0 ReadSheet "
         "Scanner)"},
        {"Foreign", [](SheetRecord&) { throw std::bad_alloc(); },
         "An unexpected error has occurred. (Catch-all ReadSheet Scanner)"},
    };
    // One scanner serves all cases, so a failed read must leave it able to take the next one.
    UseModel(8);
    Scanner scanner(context);
    ASSERT_TRUE(scanner.Open(nullptr));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        driver.reads = {c.read};
        op.ExpectMessage(c.message).Icon(MessageIcon::Error).Caption(Title);
        SheetRecord record{};
        EXPECT_FALSE(scanner.ReadSheet(nullptr, record, 1));
        op.Verify();
    }
}

// In feed mode 1 the callback has to be in place before the read begins. No read is queued, and
// the driver then simply succeeds.
TEST_F(ScannerTest, ManualFeedInstallsTheWaitCallbackFirst) {
    UseModel(8);  // feed mode 1 by default
    Scanner scanner(context);
    ASSERT_TRUE(scanner.Open(nullptr));
    driver.calls.clear();
    SheetRecord record{};
    EXPECT_TRUE(scanner.ReadSheet(nullptr, record, 1));
    EXPECT_EQ("SetWaitCallback ReadSheet(1,0)", driver.Joined());
    ASSERT_TRUE(driver.waitCallback);
    // Changes the model under the open scanner. The feed mode is looked up at each read, so the
    // callback is not installed again.
    UseModel(9);
    driver.calls.clear();
    EXPECT_TRUE(scanner.ReadSheet(nullptr, record, 1));
    EXPECT_EQ("ReadSheet(1,0)", driver.Joined());
}

TEST_F(ScannerTest, TimingMarkChecks) {
    UseModel(9);
    Scanner scanner(context);
    ASSERT_TRUE(scanner.Open(nullptr));
    auto tms = [](uint32_t front, uint32_t back) {
        // Copies both counts, because the returned function runs after tms has ended and its
        // parameters are gone.
        return [=](SheetRecord& r) {
            r.Side(0).tmCount = front;
            r.Side(1).tmCount = back;
        };
    };
    SheetRecord record{};

    // Short on the front, Yes, then right.
    driver.calls.clear();
    // The first sheet has 61 marks where 63 are expected, so the message says 2 short. Yes flushes
    // the transport and makes the scanner ready before the second read, as the call string below
    // shows.
    driver.reads = {tms(61, 63), tms(63, 63)};
    op.ExpectMessage("Front was 2 timing marks short.  Retry?")
        .Icon(MessageIcon::Question)
        .Buttons(MessageButtons::YesNo)
        .Caption(Title)
        .Answer(Button::Yes);
    EXPECT_TRUE(scanner.ReadSheetCheckingTMs(nullptr, record, 63, 63, 1));
    EXPECT_EQ("ReadSheet(1,0) FlushTransport(-1) SetReady(1) ReadSheet(1,0)", driver.Joined());
    op.Verify();

    // One long on the back, No.
    driver.reads = {tms(63, 64)};
    // 64 against 63 is one too many, and the text uses the singular. No gives up and returns
    // false.
    op.ExpectMessage("Back was 1 timing mark long.  Retry?").Answer(Button::No);
    EXPECT_FALSE(scanner.ReadSheetCheckingTMs(nullptr, record, 63, 63, 1));
    op.Verify();

    // -1 accepts any count, as a plain read does.
    driver.reads = {tms(7, 9)};
    EXPECT_TRUE(scanner.ReadSheetCheckingTMs(nullptr, record, -1, -1, 1));
    // Counts the messages of the whole test: the two above and none for the read with -1.
    EXPECT_EQ(2, op.Count(DialogKind::Message));
}

// A ready scanner passes without a message; otherwise the operator decides, OK giving true and
// Cancel false.
TEST_F(ScannerTest, WaitUntilReady) {
    UseModel(9);
    Scanner scanner(context);
    ASSERT_TRUE(scanner.Open(nullptr));
    driver.ready = true;
    EXPECT_TRUE(scanner.WaitUntilReady(nullptr));
    driver.ready = false;
    op.ExpectMessage("Load sheets and ready the scanner.")
        .Icon(MessageIcon::Warning)
        .Buttons(MessageButtons::OkCancel)
        .Caption(Title)
        .Answer(Button::Ok);
    EXPECT_TRUE(scanner.WaitUntilReady(nullptr));
    op.ExpectMessage("Load sheets and ready the scanner.").Answer(Button::Cancel);
    EXPECT_FALSE(scanner.WaitUntilReady(nullptr));
    driver.ready = true;
    // The driver says it is ready but refuses to be made ready. That counts as not ready, so the
    // message appears, and one OK still gives true although the call goes on failing.
    driver.failWith = [](const std::string& call) {
        if (call == "SetReady(1)") throw OMRScanner::DeviceWriteTimeout();
    };
    op.ExpectMessage("Load sheets and ready the scanner.").Answer(Button::Ok);
    EXPECT_TRUE(scanner.WaitUntilReady(nullptr));
    op.Verify();
}

TEST_F(ScannerTest, WrappersTurnEveryErrorIntoFalse) {
    UseModel(9);
    Scanner scanner(context);
    ASSERT_TRUE(scanner.Open(nullptr));
    driver.readerOption = 2;
    EXPECT_EQ(2, scanner.GetReaderOption());
    EXPECT_TRUE(scanner.Print("AB", 2, 3));
    EXPECT_TRUE(scanner.IsDisplayButtonPressed(1));
    // Every driver call now throws. The wrappers must not let an exception out: they return false,
    // and GetReaderOption returns 0.
    driver.failWith = [](const std::string&) { throw OMRScanner::DeviceReadError(); };
    EXPECT_EQ(0, scanner.GetReaderOption());
    EXPECT_FALSE(scanner.SetThicknessMode(1));
    EXPECT_FALSE(scanner.SetThicknessLimits(1, 2));
    EXPECT_FALSE(scanner.SetPrintInverted(1));
    EXPECT_FALSE(scanner.SetReady(true));
    EXPECT_FALSE(scanner.Print("AB", 2, 0));
    EXPECT_FALSE(scanner.StackSheet(2));
    EXPECT_FALSE(scanner.FlushTransport(-1));
    EXPECT_FALSE(scanner.Display("HI", 2));
    EXPECT_FALSE(scanner.IsDisplayButtonPressed(0));
    // Must be cleared before the scanner leaves scope, because its closing calls go to the same
    // driver.
    driver.failWith = nullptr;
}
