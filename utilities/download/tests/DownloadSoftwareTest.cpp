#include <gtest/gtest.h>

#include <QWidget>

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "utilities/download/DownloadSoftware.h"
#include "testsupport/PlantedFifo.h"
#include "testsupport/HexTestFiles.h"
#include "winkit/core/IntelHexFile.h"
#include "markhub/OMRFactory.h"
#include "testsupport/ServiceRecordingDriver.h"
#include "winkit/ui/testing/ScriptedOperator.h"
#include "utilities/core/UtilityContext.h"
#include "utilities/core/UtilityErrors.h"
#include "utilities/core/UtilityStrings.h"
#include "testsupport/ServiceSettingsStore.h"

namespace {

// ---- The failure table ----

struct TableCase {
    const char* name;
    // A function rather than a finished exception, so each error is created when its test runs.
    std::function<std::exception_ptr()> error;
    unsigned id;
    // True when the caption is the title, " - " and the error's own text; false for the bare
    // title.
    bool composed;
};

// GoogleTest finds this by argument type and shows the case name where it would otherwise dump the
// struct's bytes.
void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

class DownloadTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(DownloadTable, RowsInOrder) {
    RegisterUtilityStrings();
    const TableCase& c = GetParam();
    const std::exception_ptr error = c.error();
    const FailureMessage m = MapFailure(DownloadSoftwareFailureTable(), error, DownloadSoftwareTitle);
    EXPECT_EQ(m.id, c.id);
    std::string caption = DownloadSoftwareTitle;
    if (c.composed) {
        // The text is taken from the exception itself, so the expected caption follows the
        // driver's wording. A composed case must hold an OMRScanner::Error; another type would
        // escape this catch and fail the test.
        try {
            std::rethrow_exception(error);
        } catch (const OMRScanner::Error& e) {
            caption += std::string(" - ") + e.message;
        }
    }
    EXPECT_EQ(m.caption, caption);
}

// E is named by the caller and the arguments are deduced. They are captured by value, so string
// literals are held as pointers, which stay valid for the whole run.
template <typename E, typename... A>
std::function<std::exception_ptr()> Make(A... args) {
    return [=] { return std::make_exception_ptr(E(args...)); };
}

// Both timeouts must reach message 7, since a silent bed shows up as either of them.
// CommandJamError and bad_alloc share message 1 but not the caption, which shows that the driver's
// general row is met before the closing one. The two kinds of file open error share message 24.
INSTANTIATE_TEST_SUITE_P(
    Rows, DownloadTable,
    ::testing::Values(TableCase{"Factory", Make<OMRFactory::Error>(), 2, false},
                      TableCase{"DeviceOpen", Make<OMRScanner::DeviceOpenError>("/dev/ttyUSB0"), 3, true},
                      TableCase{"DeviceSetup", Make<OMRScanner::DeviceSetupError>(), 4, true},
                      TableCase{"EndOfOperation", Make<OMRScanner::EndOfOperationTimeout>("virtual:bed"), 7, true},
                      TableCase{"AckTimeout", Make<OMRScanner::ProtocolACKTimeoutError>("virtual:bed"), 7, true},
                      TableCase{"Unexpected", Make<OMRScanner::InvalidArgument>(), 6, true},
                      TableCase{"OtherDriverError", Make<OMRScanner::CommandJamError>(), 1, true},
                      TableCase{"HexOpen", Make<IntelHexFile::FileOpenError>("/fw/a.hex"), 24, false},
                      TableCase{"PathTooLong", Make<Utilities::FileOpenError>("/fw/a.hex"), 24, false},
                      TableCase{"Checksum", Make<IntelHexFile::ChecksumError>("/fw/a.hex", 3u), 43, false},
                      TableCase{"Character", Make<IntelHexFile::UnexpectedCharacter>("/fw/a.hex", 2u, uint8_t{'G'}), 42,
                                false},
                      TableCase{"EndOfFile", Make<IntelHexFile::UnexpectedEndOfFile>("/fw/a.hex"), 44, false},
                      TableCase{"RecordType", Make<Utilities::UnsupportedRecordType>("/fw/a.hex"), 41, false},
                      TableCase{"Anything", [] { return std::make_exception_ptr(std::bad_alloc()); }, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A head silent after its download: message 5 (the firmware is not all in place), captioned with
// the link's own error, which names the head's device.
TEST(DownloadTableTexts, AHeadNotConfirmedGivesMessageFiveWithTheLinksError) {
    RegisterUtilityStrings();
    const OMRScanner::EndOfOperationTimeout silence("virtual:top");
    const FailureMessage m =
        MapFailure(DownloadSoftwareFailureTable(),
                   std::make_exception_ptr(Utilities::HeadNotConfirmed(1, silence.message)), DownloadSoftwareTitle);
    EXPECT_EQ(m.id, 5u);
    EXPECT_EQ(m.text,
              "Error communicating with the scanner.  Make sure that the firmware has been properly downloaded to the "
              "scanner.");
    EXPECT_EQ(m.caption, std::string("Download Software - ") + silence.message);
}

TEST(DownloadTableTexts, CarryPathLineAndCharacter) {
    RegisterUtilityStrings();
    const auto text = [](std::exception_ptr e) {
        return MapFailure(DownloadSoftwareFailureTable(), e, DownloadSoftwareTitle).text;
    };
    // 'G' is 0x47 in ASCII, so the text must show the code in hexadecimal and the line in decimal.
    EXPECT_EQ(text(std::make_exception_ptr(IntelHexFile::UnexpectedCharacter("/fw/a.hex", 12, 'G'))),
              "Unexpected character (0x47) in file '/fw/a.hex' line 12.");
    EXPECT_EQ(text(std::make_exception_ptr(IntelHexFile::ChecksumError("/fw/a.hex", 3))),
              "Checksum error in file '/fw/a.hex' line 3.");
    // 301 characters, over MaxPathLength, and still expected whole in the message.
    const std::string longPath = "/" + std::string(300, 'p');
    EXPECT_EQ(text(std::make_exception_ptr(Utilities::FileOpenError(longPath))),
              "Unable to open file '" + longPath + "'.");
}

// ---- The operation against a recording driver ----

class DownloadSoftwareRun : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterUtilityStrings();
        context.parent = &window;
        context.settings.model = ModelCorvan15USB;
        context.settings.port = 2;
        // Hands out the fixture's own driver, so its log can be read after the operation has
        // ended. The counter shows whether a driver was asked for at all.
        context.createDriver = [this](Model) {
            ++created;
            return &driver;
        };
        // Records the wait instead of sitting through it, which also fixes its place between the
        // other log entries.
        context.pause = [this](int ms) { driver.log.push_back("pause " + std::to_string(ms)); };
    }
    std::string Firmware(const std::string& name, const std::string& text) { return dir.Write(name, text); }

    QWidget window;
    Scratch dir;
    ServiceRecordingDriver driver;
    UtilityContext context;
    ScriptedOperator op;
    int created = 0;
};

TEST_F(DownloadSoftwareRun, CancelInTheDialogTouchesNoScanner) {
    op.ExpectDialog("DOWNLOADSOFTWARE").Result(QDialog::Rejected);
    EXPECT_FALSE(DownloadSoftware(context, 0, false));
    EXPECT_EQ(created, 0);
    EXPECT_TRUE(driver.log.empty());
    EXPECT_EQ(op.Count(DialogKind::Message), 0);
}

// With four empty paths there is no execute, address or data entry, yet framing is cleared on
// every controller and the bed is still asked for its status.
TEST_F(DownloadSoftwareRun, NoFilesStillClearsBootLoaderSettlesAndChecksTheBed) {
    EXPECT_TRUE(DownloadSoftware(context, 0, true));
    EXPECT_EQ(driver.log, (std::vector<std::string>{"OpenUSB 2", "0:B0", "1:B0", "2:B0", "3:B0", "pause 10000",
                                                    "BedStatus15", "Close"}));
    EXPECT_EQ(op.Count(DialogKind::Message), 0);  // no "Download complete." from the command line
}

TEST_F(DownloadSoftwareRun, FromTheMenuTheDialogsFilesAreSentAndCompletionShown) {
    context.settings.bedSoftware = Firmware("bed.hex", HexRecordLine(0, 0x0040, {9}) + HexEnd());
    context.settings.transportPrinterInstalled = false;
    context.settings.printerSoftware = "";
    const std::string top = Firmware("top.hex", HexRecordLine(0, 0x0000, {7, 8}) + HexEnd());
    op.ExpectDialog("DOWNLOADSOFTWARE").Do([&](QDialog& d) {
        auto* bed = d.findChild<QLineEdit*>("bed");
        auto* printer = d.findChild<QLineEdit*>("printer");
        EXPECT_EQ(bed->text().toStdString(), context.settings.bedSoftware);
        EXPECT_FALSE(printer->isEnabled());
        EXPECT_FALSE(d.findChild<QPushButton*>("printerBrowse")->isEnabled());
        QTest::mouseClick(d.findChild<QPushButton*>("topBrowse"), Qt::LeftButton);
        EXPECT_EQ(d.findChild<QLineEdit*>("top")->text().toStdString(), top);
        d.accept();
    });
    op.ExpectOpenFile().Caption("Browse For Software File").AnswerFile(QString::fromStdString(top));
    op.ExpectMessage("Download complete.").Caption("Download Software").Icon(MessageIcon::Information).Owner(&window);
    EXPECT_TRUE(DownloadSoftware(context, 0, false));
    const std::vector<std::string> expected = {
        "OpenUSB 2", "0:X0020", "0:B1", "0:A0040", "0:C5", "0:D09",       "1:X0020",     "1:B1",  "1:A0000", "1:C5",
        "1:D07,08",  "0:B0",    "1:B0", "2:B0",    "3:B0", "pause 10000", "BedStatus15", "1:C32", "Close"};
    EXPECT_EQ(driver.log, expected);
    const auto files = op.Record();
    ASSERT_GE(files.size(), 2u);
    EXPECT_TRUE(files[1].filter.contains("*.hex *.HEX")) << files[1].filter.toStdString();
}

TEST_F(DownloadSoftwareRun, ABadFileIsReportedAndNothingIsSent) {
    std::string badSum = HexRecordLine(0, 0x10, {1}) + HexRecordLine(0, 0x11, {2});
    badSum[badSum.size() - 3] = badSum[badSum.size() - 3] == '0' ? '1' : '0';
    const std::string fifoPath = dir.File("fifo.hex");
    PlantedFifo fifo(fifoPath);
    struct Case {
        std::string bottom;  // the bottom head's file
        std::string message;
    } cases[] = {
        {Firmware("sum.hex", badSum), "Checksum error in file '" + dir.File("sum.hex") + "' line 2."},
        // Every line whole, the end record missing: cut at a line boundary.
        {Firmware("cut.hex", HexRecordLine(0, 0x10, {1}) + HexRecordLine(0, 0x11, {2})),
         "Unexpected end-of-file in file '" + dir.File("cut.hex") + "'."},
        {fifoPath, "Unable to open file '" + fifoPath + "'."},
    };
    context.settings.bedSoftware = Firmware("bed.hex", HexRecordLine(0, 0x0040, {9}) + HexEnd());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        driver.log.clear();
        context.settings.bottomReadHeadSoftware = c.bottom;
        op.ExpectMessage(QString::fromStdString(c.message)).Caption("Download Software").Icon(MessageIcon::Error);
        EXPECT_FALSE(DownloadSoftware(context, 0, true));
        op.Verify();
        EXPECT_EQ(driver.log, (std::vector<std::string>{"OpenUSB 2", "Close"}));
    }
    EXPECT_FALSE(fifo.Rescued());
}

TEST_F(DownloadSoftwareRun, ASilentBedAfterTheSettleGivesMessageSevenWithTheComposedCaption) {
    for (bool nZeb : {false, true}) {
        // The driver outlives each round of the loop, so the first round's entries have to go.
        driver.log.clear();
        driver.SetNZeb(nZeb);
        const std::exception_ptr silence =
            nZeb ? std::make_exception_ptr(OMRScanner::ProtocolACKTimeoutError("virtual:bed"))
                 : std::make_exception_ptr(OMRScanner::EndOfOperationTimeout("virtual:bed"));
        driver.onBedStatus = [silence] { std::rethrow_exception(silence); };
        std::string text;
        try {
            std::rethrow_exception(silence);
        } catch (const OMRScanner::Error& e) {
            text = e.message;
        }
        op.ExpectMessage()
            .TextContains("Communication error confirming the bed software was properly downloaded.")
            .Caption(QString::fromStdString("Download Software - " + text))
            .Icon(MessageIcon::Error);
        EXPECT_FALSE(DownloadSoftware(context, 0, true));
        // The status read throws before the explicit Close() is reached, so this entry comes from
        // the connection being torn down as the exception leaves the block.
        EXPECT_EQ(driver.log.back(), "Close");
    }
}

}  // namespace
