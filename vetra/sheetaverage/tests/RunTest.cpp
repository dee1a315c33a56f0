// Calibration sheet average's flow and windows with the operator scripted and the sheets
// served by a fake connection.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "simulator/decks/CalibrationDeck.h"
#include "vetra/core/ProcedureContext.h"
#include "testsupport/DeckBatch.h"
#include "winkit/ui/NumberField.h"
#include "vetra/sheetaverage/SheetAverageDialogs.h"
#include "vetra/sheetaverage/SheetFile.h"
#include "winkit/ui/testing/ScriptedOperator.h"

namespace {

// Only the errors dialog is replaced here. The placement, validation and "no errors" messages
// still go through the Qt views, where the scripted operator answers them.
struct RecordingViews : QtSheetAverageViews {
    RecordingViews() : QtSheetAverageViews(context) {}
    ProcedureContext context;
    std::vector<std::vector<std::string>> shown;
    // The lines are copied at once, because the next Compare overwrites the comparison held in the
    // keep object.
    void ShowErrors(SheetAverageRun& run) override { shown.push_back(run.Comparison().ErrorLines()); }
};

// Builds the sheets for one pass. The count of 8 matches the sheet count of StartSettings, so
// decks loaded one after another line up with the passes that read them.
std::vector<SimulatedSheet> Calibration(bool faceDown, std::vector<CalibrationCellOverride> overrides = {},
                                        uint32_t seed = 1) {
    CalibrationDeckOptions o;
    o.faceDown = faceDown;
    o.count = 8;
    o.seed = seed;
    o.overrides = std::move(overrides);
    return BuildCalibrationDeck(o);
}

// Holds everything a run refers to, so the kept averages and the batch carry over from one run to
// the next within a test. The same batch object serves the sheets and acts as the progress sink.
// Decks loaded into it queue up and are read in the order of loading.
class SheetAverageRunTest : public ::testing::Test {
protected:
    SheetAverageRunTest() {
        settings = StartSettings(7, false);  // "Dual Line .166"
    }
    // The run copies the settings and derives its layout when it is built, so a test must change
    // them before calling this. The run also refers back to this fixture and must not outlive it.
    std::unique_ptr<SheetAverageRun> Run(SheetAverageViews* shownBy = nullptr) {
        OpenConnection open = [this]() -> std::unique_ptr<SheetSource> {
            // Counted before the connection check, so a refused connection counts as an attempt
            // too.
            ++opened;
            if (!connects) return nullptr;
            // A scan destroys its source when it ends. This wrapper works on the fixture's batch,
            // so the recorded calls and unread decks survive for the next scan.
            return std::make_unique<BorrowedSheetSource>(batch);
        };
        return std::make_unique<SheetAverageRun>(settings, keep, open, batch, shownBy ? *shownBy : views);
    }
    // Expectations are queued in the order in which the windows will appear, so each one must be
    // set before the scan that triggers it.
    void ExpectPlacement(const char* text, Button answer = Button::Ok) {
        op.ExpectMessage(text)
            .Caption("Calibration Sheet Average")
            .Icon(MessageIcon::None)
            .Buttons(MessageButtons::OkCancel)
            .Answer(answer);
    }

    SheetAverageSettings settings;
    SheetAverageKeep keep;
    DeckBatch batch;
    RecordingViews views;
    ScriptedOperator op;
    int opened = 0;
    bool connects = true;
};

TEST_F(SheetAverageRunTest, TwoHeadsScanFaceUpThenFaceDown) {
    batch.Load(Calibration(false));
    batch.Load(Calibration(true));
    auto run = Run();
    ExpectPlacement("Place 8 sheets face up in the input hopper.");
    ExpectPlacement("Place 8 sheets face down in the input hopper.");
    ASSERT_TRUE(run->Scan(SheetGroup::Reference));
    op.Verify();
    const SheetRecord& r = run->Record(SheetGroup::Reference);
    EXPECT_EQ(27u, r.Side(0).tmCount);
    EXPECT_EQ(27u, r.Side(1).tmCount);
    // The same printed row shows up at mirrored TMs: row 16 is index 15 on the front, and TM 28 -
    // 16 = 12, index 11, on the back.
    EXPECT_EQ(15, r.Side(0).rows[15][10]);  // the black bar face up
    EXPECT_EQ(15, r.Side(1).rows[11][10]);  // and seen from the back
    EXPECT_EQ(0, r.Side(0).rows[15][SheetSide::TMTrack]);
    // Each pass: flush, ready, the batch's own flush; TM counts on the counted side only.
    EXPECT_EQ((std::vector<std::string>{"flush", "ready", "open 8", "complete", "close", "flush", "flush", "ready",
                                        "open 8", "complete", "close", "flush"}),
              batch.calls);
    // Each entry pairs the expected front and back counts of a batch: 27 and -1 for the face-up
    // pass, then -1 and 27 for the face-down pass.
    EXPECT_EQ(27, batch.expected.front().first);
    EXPECT_EQ(-1, batch.expected.front().second);
    EXPECT_EQ(-1, batch.expected.back().first);
    EXPECT_EQ(27, batch.expected.back().second);
}

// A head type without a back makes a single pass, so a second placement question would be
// unexpected. The back of the record stays as the scan cleared it, with a TM count of 0.
TEST_F(SheetAverageRunTest, OneHeadScansFaceUpOnly) {
    settings.readHeadType = 2;  // "Single Line .166"
    batch.Load(Calibration(false));
    auto run = Run();
    ExpectPlacement("Place 8 sheets face up in the input hopper.");
    ASSERT_TRUE(run->Scan(SheetGroup::Sample));
    op.Verify();
    const SheetRecord& r = run->Record(SheetGroup::Sample);
    EXPECT_EQ(0u, r.Side(1).tmCount);
    for (const auto& row : r.Side(1).rows)
        for (uint8_t level : row) ASSERT_EQ(0, level);
}

// The group's record is replaced only when every pass succeeded.
TEST_F(SheetAverageRunTest, AnEndedScanKeepsTheEarlierAverage) {
    const struct {
        const char* name;
        Button secondPlacement;
        int stopBefore;
    } cases[] = {{"face-down question cancelled", Button::Cancel, -1},
                 {"Stop during the face-down pass", Button::Ok, 16 + 8 + 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new batch starts its sheet count at 0 again, which the stop position of the second
        // case relies on.
        batch = DeckBatch{};
        // The altered third deck has level 0 in row 20, which validation would reject. With
        // validation off, no extra question interrupts the scripted order.
        settings.validate = false;
        batch.Load(Calibration(false));
        batch.Load(Calibration(true));
        // This deck must differ from the first one. Otherwise a face-up average stored too early
        // would have the same bytes as the earlier record and go unnoticed.
        batch.Load(Calibration(false, {{-1, 0, 20, 1, 0}}));
        batch.Load(Calibration(true));
        auto run = Run();
        ExpectPlacement("Place 8 sheets face up in the input hopper.");
        ExpectPlacement("Place 8 sheets face down in the input hopper.");
        ASSERT_TRUE(run->Scan(SheetGroup::Reference));
        const SheetRecord before = run->Record(SheetGroup::Reference);
        // Set only after the first scan, which has to complete and leave an average to protect.
        batch.stopBefore = c.stopBefore;
        ExpectPlacement("Place 8 sheets face up in the input hopper.");
        ExpectPlacement("Place 8 sheets face down in the input hopper.", c.secondPlacement);
        EXPECT_FALSE(run->Scan(SheetGroup::Reference));
        op.Verify();
        // Comparing the bytes covers the whole record, so a changed TM count or option field would
        // show up as well as a changed level.
        EXPECT_EQ(0, std::memcmp(&before, &run->Record(SheetGroup::Reference), sizeof before));
    }
}

// The connection is tried before any question. No message is expected here, and the batch must not
// see a single call, not even a flush.
TEST_F(SheetAverageRunTest, NoConnectionNoScan) {
    connects = false;
    auto run = Run();
    EXPECT_FALSE(run->Scan(SheetGroup::Reference));
    EXPECT_EQ(1, opened);
    EXPECT_TRUE(batch.calls.empty());
}

TEST_F(SheetAverageRunTest, ValidationFailureAsksAbortRetryIgnore) {
    settings.readHeadType = 2;
    const struct {
        Button answer;
        bool scanned;
        // Retry reads a second batch of 8, which brings the total to 16. Abort and Ignore stop
        // after the first 8.
        int reads;
    } cases[] = {{Button::Abort, false, 8}, {Button::Ignore, true, 8}, {Button::Retry, true, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(ToString(c.answer));
        batch = DeckBatch{};
        batch.Load(Calibration(false, {{-1, 0, 16, 4, 3}}));  // a light cell in the black bar
        batch.Load(Calibration(false));
        auto run = Run();
        ExpectPlacement("Place 8 sheets face up in the input hopper.");
        op.ExpectMessage("Image validation failed.")
            .Caption("Calibration Sheet Average")
            .Buttons(MessageButtons::AbortRetryIgnore)
            .Answer(c.answer);
        // Retry repeats the whole pass, so the operator is asked to place the sheets again before
        // the second deck is read.
        if (c.answer == Button::Retry) ExpectPlacement("Place 8 sheets face up in the input hopper.");
        EXPECT_EQ(c.scanned, run->Scan(SheetGroup::Reference));
        op.Verify();
        EXPECT_EQ(c.reads, batch.reads);
        if (c.scanned) {
            // Ignore keeps the average of the faulty deck, with its light cell at 3. Retry must
            // give 15 from the second deck alone: sums left over from the first would give (8 x 3
            // + 8 x 15) / 8 = 18.
            EXPECT_EQ(c.answer == Button::Ignore ? 3 : 15, run->Record(SheetGroup::Reference).Side(0).rows[15][3]);
        }
    }
    // Validation off: the same sheets pass without a question.
    settings.validate = false;
    batch = DeckBatch{};
    batch.Load(Calibration(false, {{-1, 0, 16, 4, 3}}));
    auto run = Run();
    ExpectPlacement("Place 8 sheets face up in the input hopper.");
    EXPECT_TRUE(run->Scan(SheetGroup::Reference));
    op.Verify();
}

TEST_F(SheetAverageRunTest, CompareShowsNoErrorsOrTheList) {
    batch.Load(Calibration(false));
    batch.Load(Calibration(true));
    // The sample decks use another seed, and the planted level 13 is 4 above the reference average
    // of 9. The test expects just this one line, so whatever else the seed changes must stay
    // within the maximum delta of 1.
    batch.Load(Calibration(false, {{-1, 0, 23, 30, 13}}, 2));
    batch.Load(Calibration(true, {}, 2));
    settings.validate = false;
    settings.maxDelta = 1;
    auto run = Run();
    for (SheetGroup g : {SheetGroup::Reference, SheetGroup::Sample}) {
        ExpectPlacement("Place 8 sheets face up in the input hopper.");
        ExpectPlacement("Place 8 sheets face down in the input hopper.");
        ASSERT_TRUE(run->Scan(g));
    }
    run->Compare();
    ASSERT_EQ(1u, views.shown.size());
    ASSERT_EQ(1u, views.shown[0].size());
    // A find result of 0 means that the line begins with this text.
    EXPECT_EQ(0u, views.shown[0][0].find("Front\t 23\t30\t9\tD\t+4")) << views.shown[0][0];
    // The same average against itself.
    *keep.groups[1] = *keep.groups[0];
    op.ExpectMessage("No errors encountered.").Caption("Calibration Sheet Average").Icon(MessageIcon::None);
    run->Compare();
    op.Verify();
    EXPECT_EQ(1u, views.shown.size());
}

// ---- Windows ---------------------------------------------------------------------------------

TEST(SheetAverageSetup, TMFieldDrivesTheValidationBoxAndOKChecksTheNumbersInOrder) {
    ScriptedOperator op;
    SheetAverageSetupDialog dialog(nullptr, StartSettings(3, false));
    auto* tms = dialog.findChild<NumberField*>("4205");
    auto* validate = dialog.findChild<QCheckBox*>("4207");
    EXPECT_EQ("Single Line .200", dialog.findChild<QComboBox*>("4200")->currentText());
    EXPECT_EQ(11, dialog.findChild<QComboBox*>("4200")->count());
    EXPECT_TRUE(validate->isChecked());
    // Validation goes with 27 TMs. At 26 the box is cleared and disabled, and stepping back up to
    // 27 ticks and enables it again.
    tms->Edit()->setText("26");
    EXPECT_FALSE(validate->isChecked());
    EXPECT_FALSE(validate->isEnabled());
    tms->stepBy(1);
    EXPECT_TRUE(validate->isChecked());
    EXPECT_TRUE(validate->isEnabled());

    const struct {
        const char* delta;
        const char* sheets;
        const char* tms;
        const char* message;
    } cases[] = {{"16", "0", "0", "Please enter a number between 0 and 15."},
                 {"15", "0", "0", "Please enter a number between 1 and 9999."},
                 {"15", "9999", "257", "Please enter a number between 1 and 256."}};
    for (const auto& c : cases) {
        dialog.findChild<NumberField*>("4201")->Edit()->setText(c.delta);
        dialog.findChild<NumberField*>("4202")->Edit()->setText(c.sheets);
        tms->Edit()->setText(c.tms);
        op.ExpectMessage(c.message).Icon(MessageIcon::Error).Owner(&dialog);
        dialog.accept();
        op.Verify();
        // A failed check must leave the dialog unaccepted, so the same dialog can be corrected and
        // tried again in the next case.
        EXPECT_EQ(QDialog::Rejected, dialog.result());
    }
    // All three fields now hold their upper limits of 15, 9999 and 256, which must be accepted.
    // Validation comes back off because the TM count is not 27.
    tms->Edit()->setText("256");
    dialog.accept();
    EXPECT_EQ(QDialog::Accepted, dialog.result());
    EXPECT_EQ(15u, dialog.Settings().maxDelta);
    EXPECT_EQ(9999u, dialog.Settings().sheets);
    EXPECT_EQ(256u, dialog.Settings().tms);
    EXPECT_FALSE(dialog.Settings().validate);
    EXPECT_FALSE(StartSettings(3, true).validate);  // manufacturing mode starts without validation
}

// Adds a temporary directory of its own to each test, so that sheet files can be saved and loaded
// for real.
class SheetAverageWindows : public SheetAverageRunTest {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "sheetavg-XXXXXX").string();
        // The call writes the final name into the string it is given, so the pattern has to be a
        // modifiable copy.
        dir = ::mkdtemp(pattern.data());
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // The controls carry their numeric ids as object names, which is how the tests find them.
    bool Enabled(QDialog& d, int id) { return d.findChild<QPushButton*>(QString::number(id))->isEnabled(); }
    // Answers the load or save dialog with a path; `stays` failures keep it open, then Cancel.
    void ExpectFileDialog(const char* caption, const std::string& path, std::function<void(QDialog&)> more = {}) {
        // The handler runs later, when the dialog opens, so it captures the arguments by value.
        op.ExpectDialog("CALIBRATIONSHEETAVERAGESERIALNUMBER").Do([=](QDialog& d) {
            EXPECT_EQ(caption, d.windowTitle());
            d.findChild<QLineEdit*>("4500")->setText(QString::fromStdString(path));
            d.findChild<QPushButton*>("1")->click();
            if (more) more(d);
            // A successful load or save has already closed the dialog. One that stayed open after
            // a failure is cancelled here, so the script can go on.
            if (d.isVisible()) d.reject();
        });
    }
    std::string dir;
};

// Runs the windows from loading two files to saving their difference. The handlers click buttons
// that open further dialogs, and the expectations below are listed in the order in which those
// windows appear, not nested as the clicks are.
TEST_F(SheetAverageWindows, LoadSaveCompareAndTheErrorsDialog) {
    // Two sheet files, the sample darker in one cell.
    auto reference = std::make_unique<SheetRecord>();
    reference->Clear();
    for (int s = 0; s < 2; ++s) reference->Side(s).tmCount = 27;
    reference->Side(0).rows[4][6] = 5;
    auto sample = std::make_unique<SheetRecord>(*reference);
    sample->Side(0).rows[4][6] = 7;
    ASSERT_EQ(SheetFileResult::Ok, SaveSheetFile(dir + "/ref.sht", *reference));
    ASSERT_EQ(SheetFileResult::Ok, SaveSheetFile(dir + "/sample.sht", *sample));
    // This is shorter than one record, so loading it fails while reading and not while opening.
    std::ofstream(dir + "/short.sht", std::ios::binary) << std::string(24855, 'x');

    ProcedureContext context;
    QtSheetAverageViews windows(context);
    auto run = Run(&windows);
    SheetAverageDialog dialog(context, *run);
    op.ExpectDialog("CALIBRATIONSHEETAVERAGE").Do([&](QDialog& d) {
        // Neither group holds an average yet, so the buttons that need one are disabled. Loading
        // the reference enables its own two, 4302 and 4303, while Compare (4308) also waits for
        // the sample.
        for (int id : {4302, 4303, 4306, 4307, 4308}) EXPECT_FALSE(Enabled(d, id)) << id;
        d.findChild<QPushButton*>("4301")->click();  // Load reference: empty, missing, short, then good
        EXPECT_TRUE(Enabled(d, 4302));
        EXPECT_TRUE(Enabled(d, 4303));
        EXPECT_FALSE(Enabled(d, 4308));
        // The failed load must not make the sample look available, so its button stays disabled
        // until the next click loads a whole file.
        d.findChild<QPushButton*>("4305")->click();  // Load sample: a short file, cancelled
        EXPECT_FALSE(Enabled(d, 4306));
        d.findChild<QPushButton*>("4305")->click();  // Load sample
        EXPECT_TRUE(Enabled(d, 4308));
        d.findChild<QPushButton*>("4308")->click();  // Compare
        d.reject();
    });
    op.ExpectDialog("CALIBRATIONSHEETAVERAGESERIALNUMBER").Do([&](QDialog& d) {
        EXPECT_EQ("Load Sheet", d.windowTitle());
        auto* edit = d.findChild<QLineEdit*>("4500");
        auto* ok = d.findChild<QPushButton*>("1");
        edit->clear();
        ok->click();
        edit->setText(QString::fromStdString(dir + "/none.sht"));
        ok->click();
        EXPECT_EQ(edit->text(), edit->selectedText());  // the path is selected after a failure
        edit->setText(QString::fromStdString(dir + "/ref.sht"));
        ok->click();
    });
    op.ExpectMessage("Please enter a string.").Icon(MessageIcon::Error);
    op.ExpectMessage(QString::fromStdString("Sheet file \"" + dir + "/none.sht\" does not exist."))
        .Caption("Calibration Sheet Average")
        .Icon(MessageIcon::Error);
    op.ExpectDialog("CALIBRATIONSHEETAVERAGESERIALNUMBER").Do([&](QDialog& d) {
        // The path of the last load fills the field.
        EXPECT_EQ(QString::fromStdString(dir + "/ref.sht"), d.findChild<QLineEdit*>("4500")->text());
        d.findChild<QLineEdit*>("4500")->setText(QString::fromStdString(dir + "/short.sht"));
        d.findChild<QPushButton*>("1")->click();
        EXPECT_TRUE(d.isVisible());
        d.reject();
    });
    op.ExpectMessage("Can't read sheet file.").Caption("Calibration Sheet Average").Icon(MessageIcon::Error);
    ExpectFileDialog("Load Sheet", dir + "/sample.sht");
    op.ExpectDialog("CALIBRATIONSHEETAVERAGEERRORS").Do([&](QDialog& d) {
        auto* list = d.findChild<QListWidget*>("4400");
        ASSERT_EQ(1, list->count());
        // Index 4 and 6 in the record become TM 5 and cell 7 in the line, and 7 - 5 gives +2 for
        // the darker sample.
        EXPECT_EQ("Front\t  5\t 7\t5\t7\t+2", list->item(0)->text());
        d.findChild<QPushButton*>("4402")->click();  // View...
        d.findChild<QPushButton*>("4401")->click();  // Save... the difference
        d.reject();
    });
    op.ExpectDialog("DISPLAYSHEETIMAGE").Do([](QDialog& d) {
        EXPECT_EQ("Display Sheet Image - Errors", d.windowTitle());
        d.reject();
    });
    op.ExpectDialog("CALIBRATIONSHEETAVERAGESERIALNUMBER").Do([&](QDialog& d) {
        EXPECT_EQ("Save Sheet", d.windowTitle());
        auto* edit = d.findChild<QLineEdit*>("4500");
        edit->setText(QString::fromStdString(dir + "/ref.sht"));
        // The reference file is chosen on purpose, because it exists and so brings up the
        // overwrite question, which is answered with No below.
        d.findChild<QPushButton*>("1")->click();  // exists: No keeps the dialog open
        EXPECT_TRUE(d.isVisible());
        edit->setText(QString::fromStdString(dir + "/difference.sht"));
        d.findChild<QPushButton*>("1")->click();
    });
    op.ExpectMessage(QString::fromStdString("Sheet file " + dir + "/ref.sht already exists.  Overwrite it?"))
        .Icon(MessageIcon::None)
        .Buttons(MessageButtons::YesNo)
        .Answer(Button::No);
    // Everything above only prepares the script. The windows open and the clicks happen during
    // this call, and Verify then checks that each expected window did appear.
    RunDialog(dialog);
    op.Verify();
    // The short file left the sample untouched; the saved difference holds |7 - 5|.
    auto difference = std::make_unique<SheetRecord>();
    ASSERT_EQ(SheetFileResult::Ok, LoadSheetFile(dir + "/difference.sht", *difference));
    EXPECT_EQ(2, difference->Side(0).rows[4][6]);
    EXPECT_EQ(27u, difference->Side(1).tmCount);
    // With a maximum delta of 1, the errors view starts at 2, the smallest difference that counts
    // as an error.
    EXPECT_EQ(2, keep.errorsView.rangeLow);  // maximum delta + 1
}

// Browsing only fills in the path field. Nothing is loaded or saved, since OK is never clicked and
// the callback passed in has no work to do.
TEST_F(SheetAverageWindows, BrowseOpensForLoadingAndSavesUnderANewName) {
    std::string path;
    const struct {
        bool load;
        DialogKind kind;
    } cases[] = {{true, DialogKind::OpenFile}, {false, DialogKind::SaveFile}};
    for (const auto& c : cases) {
        SheetFileDialog dialog(nullptr, c.load, path, [](const std::string&) { return std::string(); });
        (c.load ? op.ExpectOpenFile() : op.ExpectSaveFile())
            .Caption("Browse For Sheet File")
            .AnswerFile(QString::fromStdString(dir + "/new.sht"));
        dialog.findChild<QPushButton*>("4501")->click();
        op.Verify();
        EXPECT_EQ(QString::fromStdString(dir + "/new.sht"), dialog.findChild<QLineEdit*>("4500")->text());
        // The last recorded window shows which file dialog was used: an open dialog for loading,
        // and a save dialog for saving, which accepts a name that does not exist yet.
        EXPECT_EQ(c.kind, op.Record().back().kind);
        EXPECT_EQ("Sheet Files (*.sht)", op.Record().back().filter);
    }
}

}  // namespace
