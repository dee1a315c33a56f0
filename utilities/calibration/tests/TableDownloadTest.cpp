// "Download Calibration Tables" and "Download All" against a recording driver: which table goes
// where, in which order, with its pause, and what each failure tells the operator.
#include <gtest/gtest.h>

#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include "testsupport/HexTestFiles.h"
#include "testsupport/ServiceRecordingDriver.h"
#include "winkit/ui/testing/ScriptedOperator.h"
#include "utilities/calibration/TableDownload.h"
#include "utilities/core/UtilityContext.h"
#include "utilities/core/UtilityErrors.h"
#include "utilities/core/UtilityStrings.h"
#include "testsupport/ServiceSettingsStore.h"

namespace {

// Runs the two table downloads against a driver that records instead of sending, and compares what
// it recorded with the expected commands. The fixture writes five table files with distinct
// contents, enters their paths in the context's settings, and points the context at its own driver
// and pause. Commands and pauses land in one log, so their relative order can be checked, while
// the bytes sent are kept per controller in the driver's links. Dialogs and messages are answered
// by the scripted operator, whose expectations must be queued before the download starts.
class TableRun : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterUtilityStrings();
        context.parent = &window;
        context.settings.model = ModelCorvan15USB;
        context.settings.port = 2;
        // The driver belongs to the fixture, so its log and links can still be read once the
        // download has finished with it.
        context.createDriver = [this](Model) { return &driver; };
        // Nothing waits here: the pause becomes a log entry between the commands around it, so
        // even the 10000 ms settling pause costs the test no time.
        context.pause = [this](int ms) { driver.log.push_back("pause " + std::to_string(ms)); };
        auto& s = context.settings;
        s.thicknessSensorConversionTable = dir.Write("thick.c", Table(66, 1));
        s.topReadHeadGainTable = dir.Write("top.g", Table(48, 2));
        s.topReadHeadConversionTable = dir.Write("top.c", Table(4000, 3));  // longer than the table
        s.bottomReadHeadGainTable = dir.Write("bottom.g", Table(48, 4));
        s.bottomReadHeadConversionTable = dir.Write("bottom.c", Table(3008, 5));
    }
    // A byte depends only on its index and the seed, so different seeds here differ at each
    // position and a shorter table is a prefix of a longer one with the same seed. With seed 3 the
    // bytes run 3, 10, 17, and index 37 gives 262, which wraps to 6.
    static std::string Table(size_t n, int seed) {
        std::string t;
        for (size_t i = 0; i < n; ++i) t += static_cast<char>((i * 7 + seed) & 0xFF);
        return t;
    }
    // The same bytes as uint8_t, the form in which the links record them; values above 127 survive
    // the trip through char.
    static std::vector<uint8_t> Bytes(size_t n, int seed) {
        const std::string t = Table(n, seed);
        return {t.begin(), t.end()};
    }

    // Members are destroyed in reverse order, so the context goes before the window and the driver
    // it points to.
    QWidget window;
    Scratch dir;
    ServiceRecordingDriver driver;
    UtilityContext context;
    ScriptedOperator op;
};

// The digit before the colon is the index of the controller's link, and the last number is the
// byte count: 66 for thickness, 48 for a gain table, 3008 for a conversion table. The last row has
// its pause too.
const std::vector<std::string> AllFiveRows = {
    "0:WriteMemoryBlock E000 66",   "pause 100", "1:WriteRegisters 0000 48", "pause 100",
    "1:WriteMemoryBlock E000 3008", "pause 100", "2:WriteRegisters 0000 48", "pause 100",
    "2:WriteMemoryBlock E000 3008", "pause 100"};

TEST_F(TableRun, EveryTableToItsControllerInOrderEachFollowedByItsPause) {
    // With true as the last argument no dialog opens and success is not announced; a failure still
    // brings up its message.
    EXPECT_TRUE(DownloadCalibrationTables(context, 0, true));
    std::vector<std::string> expected = {"OpenUSB 2"};
    expected.insert(expected.end(), AllFiveRows.begin(), AllFiveRows.end());
    expected.push_back("Close");
    EXPECT_EQ(driver.log, expected);
    // The log holds only addresses and lengths, so the contents are compared separately; the seeds
    // show that no two files were swapped.
    EXPECT_EQ(driver.links[0].written, (std::vector<std::vector<uint8_t>>{Bytes(66, 1)}));
    EXPECT_EQ(driver.links[1].written,
              (std::vector<std::vector<uint8_t>>{Bytes(48, 2), Bytes(3008, 3)}));  // the first 3008 of 4000
    EXPECT_EQ(driver.links[2].written, (std::vector<std::vector<uint8_t>>{Bytes(48, 4), Bytes(3008, 5)}));
    EXPECT_EQ(op.Count(DialogKind::Message), 0);
}

TEST_F(TableRun, FromTheMenuWithNoPathsNothingIsSentAndCompletionFollows) {
    op.ExpectDialog("DOWNLOADCALIBRATIONTABLES").Do([](QDialog& d) {
        // An empty path skips its row along with its pause, yet the driver is still opened and
        // closed and the run counts as a success.
        for (auto* field : d.findChildren<QLineEdit*>()) field->clear();
        d.accept();
    });
    op.ExpectMessage("Download complete.").Caption("Download Calibration Tables").Icon(MessageIcon::Information);
    EXPECT_TRUE(DownloadCalibrationTables(context, 0, false));
    EXPECT_EQ(driver.log, (std::vector<std::string>{"OpenUSB 2", "Close"}));
}

TEST_F(TableRun, TheDialogShowsTheCopiesBrowsesWithTheRowsFilterAndCancelTouchesNothing) {
    const std::string chosen = dir.Write("other.g", Table(48, 9));
    op.ExpectDialog("DOWNLOADCALIBRATIONTABLES").Do([&](QDialog& d) {
        EXPECT_TRUE(d.findChild<QGroupBox*>("thickness")->isEnabled());
        EXPECT_EQ(d.findChild<QLineEdit*>("topConversion")->text().toStdString(),
                  context.settings.topReadHeadConversionTable);
        QTest::mouseClick(d.findChild<QPushButton*>("bottomGainBrowse"), Qt::LeftButton);
        // This browse is cancelled and serves to show the conversion filter; the file picked for
        // the bottom gain must still stand afterwards.
        QTest::mouseClick(d.findChild<QPushButton*>("thicknessConversionBrowse"), Qt::LeftButton);
        EXPECT_EQ(d.findChild<QLineEdit*>("bottomGain")->text().toStdString(), chosen);
        d.reject();
    });
    op.ExpectOpenFile().Caption("Browse For Calibration Table File").AnswerFile(QString::fromStdString(chosen));
    op.ExpectOpenFile().Caption("Browse For Calibration Table File").Cancel();
    EXPECT_FALSE(DownloadCalibrationTables(context, 0, false));
    // Not even the port is opened when the operator cancels.
    EXPECT_TRUE(driver.log.empty());
    const auto record = op.Record();
    // Entry 0 is the dialog itself, 1 the gain browse and 2 the conversion browse, in the order
    // they opened.
    ASSERT_EQ(record.size(), 3u);
    EXPECT_TRUE(record[1].filter.startsWith("Gain Table Files (*.g *.G)")) << record[1].filter.toStdString();
    EXPECT_TRUE(record[2].filter.startsWith("Conversion Table Files (*.c *.C)")) << record[2].filter.toStdString();
    EXPECT_EQ(record[1].directory.toStdString(), dir.Path());
}

TEST_F(TableRun, TenUSBGreysTheThicknessGroupAndSkipsItsRow) {
    context.settings.model = ModelCorvan10;
    context.settings.thicknessSensorConversionTable = "";
    op.ExpectDialog("DOWNLOADCALIBRATIONTABLES").Do([](QDialog& d) {
        auto* group = d.findChild<QGroupBox*>("thickness");
        EXPECT_FALSE(group->isEnabled());
        // Qt disables the children of a disabled group, so the browse button cannot be clicked
        // either.
        EXPECT_FALSE(d.findChild<QPushButton*>("thicknessConversionBrowse")->isEnabled());
        EXPECT_TRUE(d.findChild<QGroupBox*>("top")->isEnabled());
        d.accept();
    });
    op.ExpectMessage("Download complete.");
    EXPECT_TRUE(DownloadCalibrationTables(context, 0, false));
    EXPECT_TRUE(driver.links[0].written.empty());
    EXPECT_EQ(driver.links[1].written.size(), 2u);
}

TEST_F(TableRun, AShortOrMissingFileStopsAtItsRowAndKeepsWhatWasSent) {
    // One byte short of the 3008 needed. The file is refused before any of it is sent, so the log
    // shows neither a write nor a pause for that row, and the bottom head's rows are not reached,
    // but the driver is still closed.
    context.settings.topReadHeadConversionTable = dir.Write("short.c", Table(3007, 3));
    op.ExpectMessage("Unable to read file.").Caption("Download Calibration Tables").Icon(MessageIcon::Error);
    EXPECT_FALSE(DownloadCalibrationTables(context, 0, true));
    EXPECT_EQ(driver.log, (std::vector<std::string>{"OpenUSB 2", "0:WriteMemoryBlock E000 66", "pause 100",
                                                    "1:WriteRegisters 0000 48", "pause 100", "Close"}));
    // The log accumulates across runs. The second run fails at the first row, on a file that
    // cannot be opened rather than one that is too short, so its message differs.
    driver.log.clear();
    context.settings.thicknessSensorConversionTable = dir.File("gone.c");
    op.ExpectMessage("Unable to open file '" + QString::fromStdString(dir.File("gone.c")) + "'.");
    EXPECT_FALSE(DownloadCalibrationTables(context, 0, true));
}

TEST_F(TableRun, DownloadAllSendsTheFirmwareSettlesThenTheTablesThenReadsTheBed) {
    // One data byte, 9, at address 0040, which come back in the log as D09 and A0040.
    context.settings.bedSoftware = dir.Write("bed.hex", HexRecordLine(0, 0x0040, {9}) + HexEnd());
    EXPECT_TRUE(DownloadAll(context, 0, true));
    std::vector<std::string> expected = {"OpenUSB 2", "0:X0020", "0:B1", "0:A0040", "0:C5",       "0:D09",
                                         "0:B0",      "1:B0",    "2:B0", "3:B0",    "pause 10000"};
    expected.insert(expected.end(), AllFiveRows.begin(), AllFiveRows.end());
    // The bed status is read once the last table and its pause are through, while the driver is
    // still open.
    expected.insert(expected.end(), {"BedStatus15", "Close"});
    EXPECT_EQ(driver.log, expected);
}

TEST_F(TableRun, DownloadAllWithAMissingGainFileKeepsTheFirmwareAndNamesTheFile) {
    context.settings.bedSoftware = dir.Write("bed.hex", HexRecordLine(0, 0x0040, {9}) + HexEnd());
    context.settings.topReadHeadGainTable = dir.File("missing.g");
    op.ExpectMessage("Unable to open file '" + QString::fromStdString(dir.File("missing.g")) + "'.")
        .Caption("Download All")
        .Icon(MessageIcon::Error);
    EXPECT_FALSE(DownloadAll(context, 0, true));
    // Index 5 follows from the full sequence in the previous test: OpenUSB 2, X0020, B1, A0040,
    // C5, then D09.
    EXPECT_EQ(driver.log[5], "0:D09");  // the firmware went out
    EXPECT_EQ(driver.log.back(), "Close");
    // A failed table ends the run before the bed status is read.
    EXPECT_EQ(std::count(driver.log.begin(), driver.log.end(), "BedStatus15"), 0);
}

// The same exception goes through both failure tables: a file read error gives message 25 in each,
// while a device read error gives 5 for the tables alone and 7 for Download All.
TEST(TableFailureTables, FileRowsAndTheDownloadAllCaption) {
    RegisterUtilityStrings();
    const auto map = [](const FailureTable& t, std::exception_ptr e, const char* title) {
        return MapFailure(t, e, title);
    };
    const auto read = std::make_exception_ptr(Utilities::FileReadError());
    EXPECT_EQ(map(DownloadCalibrationTablesFailureTable(), read, DownloadCalibrationTablesTitle).id, 25u);
    EXPECT_EQ(map(DownloadAllFailureTable(), read, DownloadAllTitle).id, 25u);
    const auto device = std::make_exception_ptr(OMRScanner::DeviceReadError());
    EXPECT_EQ(map(DownloadCalibrationTablesFailureTable(), device, DownloadCalibrationTablesTitle).id, 5u);
    const FailureMessage all = map(DownloadAllFailureTable(), device, DownloadAllTitle);
    EXPECT_EQ(all.id, 7u);
    // Finding the text at position 0 makes this a starts-with check; the rest of the caption is
    // left open.
    EXPECT_EQ(all.caption.rfind("Download All - ", 0), 0u) << all.caption;
    // A thrown int matches no error class, so it shows the message given to an unknown failure.
    EXPECT_EQ(map(DownloadAllFailureTable(), std::make_exception_ptr(42), DownloadAllTitle).id, 1u);
}

}  // namespace
