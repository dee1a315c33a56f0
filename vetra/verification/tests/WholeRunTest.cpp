// The whole procedure, headless: the operator's side scripted through the toolkit's
// operator-interaction service, the scanner's side played by the RS-232 scanner simulator
// behind the real driver module from the factory.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "vetra/core/Configuration.h"
#include "vetra/demo/VerificationDemoDeck.h"
#include "markhub/OMRFactory.h"
#include "simulator/rs232/RS232Simulator.h"
#include "vetra/verification/ReadVerificationDialogs.h"
#include "drivers/serial/SerialPort.h"
#include "testsupport/ScratchDirectory.h"
#include "vetra/core/ProcedureContext.h"
#include "vetra/verification/VerificationCommands.h"
#include "winkit/ui/WindowFit.h"
#include "winkit/ui/testing/ScriptedOperator.h"

namespace {

// Also the number of mark lines in each side block; the decks alter TM 5 (index 4), so it must not
// drop below 5.
constexpr int TMs = 8;

// Two sheets told apart by the black Form ID in cell 1 or 2 of TM 1.
std::string TemplateText() {
    std::string text = "Template {\n";
    // i picks the sheet and its Form ID. Both sheets otherwise carry the same marks, so only that
    // ID can tell them apart.
    for (int i = 0; i < 2; ++i) {
        text += "  Sheet \"Test Sheet " + std::to_string(i + 1) + "\" {\n";
        for (const char* side : {"Front", "Back"}) {
            text += std::string("    ") + side + " {\n";
            for (int t = 0; t < TMs; ++t) {
                std::string line(47, 'L');
                // H falls on every fourth column, shifted by one per TM. For TM 5 (t = 4) columns
                // 0, 4, 8 up to 44 are H, which leaves columns 43 and 45 as L for Sheets to
                // darken.
                for (int c = 0; c < 47; ++c)
                    if ((c + t) % 4 == 0) line[c] = 'H';
                // Overwrites three characters in place, so the line keeps its 47 columns. It is
                // done last because the H pattern would otherwise put marks over the Form ID.
                if (t == 0) line.replace(0, 3, i == 0 ? "BWW" : "WBW");
                text += "      " + line + "\n";
            }
            text += "    }\n";
        }
        text += "  }\n";
    }
    return text + "}\n";
}

// An unidentifiable sheet: no TMs on either side.
SimulatedSheet BlankSheet() {
    SimulatedSheet s;
    s.record.Clear();
    s.record.optionTextLength = 1;
    return s;
}

// A missing label gives "?", so the comparison in the test fails with a readable value instead of
// dereferencing null.
QString Text(QDialog& d, const char* name) {
    if (auto* label = d.findChild<QLabel*>(name)) return label->text();
    return "?";
}

// Fixture that builds a template file, a simulated scanner and a procedure context for each test.
// A test loads the simulator's deck, scripts the dialogs on op in the order they will appear, and
// only then calls RunReadVerification, which works through that script before it returns.
class WholeRun : public ::testing::Test {
protected:
    void SetUp() override {
        // Kept so that TearDown can put the working directory back while the scratch folder still
        // exists.
        original = std::filesystem::current_path();
        root = folder.Dir().string() + "/";
        std::filesystem::create_directories(root + "Vetra Templates");
        // The stem Desktst comes back in the tests as the name in the progress dialog and as the
        // statistics file Desktst.sts beside the template.
        templatePath = root + "Vetra Templates/Desktst.tpl";
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // Load below reads a complete file.
        std::ofstream(templatePath, std::ios::binary) << TemplateText();
        ASSERT_NO_THROW(tpl.Load(templatePath));
        reportPath = root + "report.txt";

        // Each test gets a new fixture object, so the counter has to be static to give every one
        // its own line name: verification-run-0, then verification-run-1.
        static std::atomic<int> serial{0};
        const std::string line = "verification-run-" + std::to_string(serial++);
        // A reference into the fixture's configuration: the stacker set here is what the procedure
        // sees through context.
        ModelSettings& m = configuration.CurrentModelSettings();
        m.selectStacker = 1;
        sim = CreateRS232Simulator(static_cast<Model>(configuration.ModelIndex()), line);
        // The configured port is redirected to the same line name the simulator was created with;
        // if the two names differ, the driver and the simulator do not meet.
        PortTable::SetOverride(static_cast<int>(m.port), "virtual:" + line);
        sim->SetOperatorReady(true);

        context.configuration = &configuration;
        context.factory = &factory;
        context.rootDirectory = root;
        // A scanning error is answered with abort straight away, so it needs no dialog in the
        // script.
        context.scanningError = [](QWidget*, OMRScanner*, const SheetRecord&) { return ScanningErrorAbort; };
    }
    void TearDown() override {
        PortTable::SetOverride(static_cast<int>(configuration.CurrentModelSettings().port), "");
        std::filesystem::current_path(original);
    }

    // Deck sheets cycling through the template; the listed ones get two low cells read dark
    // on the back of TM 5: cell 2 at level 9 and cell 4 at level 12 (a back line lists cells
    // 47 to 1, so these are its 46th and 44th characters, both "L").
    std::vector<SimulatedSheet> Sheets(uint32_t count, const std::vector<uint32_t>& inError) {
        DemoDeckOptions options;
        options.sheetCount = count;
        options.sideCount = 2;
        // The seed follows from the count alone, so asking for the same number of sheets asks for
        // the same deck.
        options.seed = count;
        DemoDeck deck = BuildDemoDeck(tpl, options);
        // The entries are indexes from 0 and must be below count: in a deck of 120, 119 is the
        // last sheet.
        for (uint32_t i : inError) {
            // All indexes count from 0: sides[1] is the back, rows[4] is TM 5, and entries 1 and 3
            // are cells 2 and 4.
            deck.sheets[i].record.sides[1].rows[4][1] = 9;
            deck.sheets[i].record.sides[1].rows[4][3] = 12;
        }
        return deck.sheets;
    }

    Expectation& ExpectSetup(bool resume) {
        // resume is captured by value because the handler runs later, inside RunReadVerification,
        // when this function has long returned. The expectation is returned so that a caller can
        // add to it, as the second setup does with OnShow.
        return op.ExpectDialog("READVERIFICATIONSETUP").Do([this, resume](QDialog& d) {
            auto* path = d.findChild<QLineEdit*>("3000");
            EXPECT_EQ(path->text().toStdString(), templatePath) << "the default template";
            auto* resumeBox = d.findChild<QCheckBox*>("3007");
            EXPECT_EQ(resumeBox->isEnabled(), resume) << "enabled only when the statistics file exists";
            resumeBox->setChecked(resume);
            d.findChild<QCheckBox*>("3008")->setChecked(true);
            d.findChild<QLineEdit*>("3009")->setText(QString::fromStdString(reportPath));
            d.findChild<QPushButton*>("1")->click();
        });
    }

    VerificationStatistics StoredStatistics() {
        VerificationStatistics s;
        // The marker value separates a file that could not be loaded from one that holds a count
        // of 0.
        if (!LoadStatistics(root + "Vetra Templates/Desktst.sts", s)) s.sheetsScanned = 0xFFFFFFFF;
        return s;
    }

    // Declared first and so destroyed last, after the members that work with files in it.
    ScratchDirectory folder;
    std::filesystem::path original;
    std::string root, templatePath, reportPath;
    ReadVerificationTemplate tpl;
    Configuration configuration;
    OMRFactory factory;
    std::unique_ptr<RS232Simulator> sim;
    // Holds plain pointers to configuration and factory, which are declared above it and therefore
    // outlive it.
    ProcedureContext context;
    ScriptedOperator op;
};

// One RunReadVerification call covers two runs. The first goes through setup, progress and two
// identification questions, and answering No to the second returns to setup. The second run
// resumes from the stored statistics, ends at its own blank sheet, and rejecting the third setup
// leaves the procedure.
TEST_F(WholeRun, HundredTwentySheetsThenResumeWithSixtyMore) {
    // 120 sheets with five in error; blank sheets before the 100th and after the last ask the
    // identification question, where the statistics file is looked at.
    const std::vector<uint32_t> inError = {3, 40, 77, 98, 119};
    std::vector<SimulatedSheet> deck = Sheets(120, inError);
    // Goes in after 99 deck sheets (indexes 0 to 98), so the first question comes with 99 sheets
    // compared, one short of the first store.
    deck.insert(deck.begin() + 99, BlankSheet());
    deck.push_back(BlankSheet());
    const auto more = Sheets(60, {10});
    // The deck now holds 120 + 1 + 1 + 60 sheets, and the last blank makes 183. The second run
    // simply continues with what the first left in the feeder.
    deck.insert(deck.end(), more.begin(), more.end());
    deck.push_back(BlankSheet());
    sim->Deck().Set(deck);

    ExpectSetup(false);
    op.ExpectDialog("READVERIFICATIONPROGRESS")
        .Do([](QDialog& d) {
            EXPECT_EQ(Text(d, "3100"), "Desktst");
            EXPECT_EQ(Text(d, "3103"), "<NONE>");
        })
        .Within(120000);
    op.ExpectDialog("READVERIFICATIONIDENTIFYSHEET")
        .OnShow([this](const Interaction&) {
            EXPECT_EQ(StoredStatistics().sheetsScanned, 0xFFFFFFFFu) << "nothing stored before 100 sheets";
        })
        .Result(ReadVerificationIdentifyDialog::Yes);
    op.ExpectDialog("READVERIFICATIONIDENTIFYSHEET")
        .OnShow([this](const Interaction&) {
            // By now 120 sheets have been compared, but the file still says 100: the other 20 are
            // stored only when the run ends, as firstStats shows.
            EXPECT_EQ(StoredStatistics().sheetsScanned, 100u) << "stored when the 100th sheet was compared";
        })
        .Result(ReadVerificationIdentifyDialog::No);
    // The report exists from the first run on: the overwrite question of the second setup.
    // The first run's results are taken when that setup appears.
    std::string firstReport;
    VerificationStatistics firstStats;
    std::vector<int> firstStacked;
    // The second run rewrites the report and the statistics and adds to the stacker log, so this
    // is the last moment to copy them. Capturing locals by reference works because the handler
    // runs while this test body is still active.
    ExpectSetup(true).OnShow([&](const Interaction&) {
        firstReport = ScratchDirectory::Read(reportPath);
        firstStats = StoredStatistics();
        firstStacked = sim->Log().stacked;
    });
    op.ExpectMessage(
          QString("Report file \"%1\"already exists.  Overwrite it?").arg(QString::fromStdString(reportPath)))
        .Caption("Read Verification")
        .Icon(MessageIcon::None)
        .Buttons(MessageButtons::YesNo)
        .Answer(Button::Yes);
    op.ExpectDialog("READVERIFICATIONPROGRESS").Do([](QDialog&) {}).Within(120000);
    op.ExpectDialog("READVERIFICATIONIDENTIFYSHEET").Result(ReadVerificationIdentifyDialog::No);
    op.ExpectDialog("READVERIFICATIONSETUP").Result(QDialog::Rejected);

    RunReadVerification(context);
    op.Verify();

    // The values stand in the order of the report lines below; the levels 15 and 12 are printed
    // there as F and C.
    EXPECT_EQ(firstStats, (VerificationStatistics{120, 5, 5, 2, 15, 12}));
    EXPECT_EQ(firstReport,
              "Vetra II Read Verification Report File\r\n"
              "\r\n"
              "Setup\r\n"
              "  Template path:       " +
                  templatePath +
                  "\r\n"
                  "  Highest low level:   3\r\n"
                  "  Lowest high level:   A\r\n"
                  "\r\n"
                  "Statistics\r\n"
                  "  Sheets scanned:      120\r\n"
                  "  Sheets in error:     5\r\n"
                  "  Last TM in error:    5\r\n"
                  "  Cells in error:      2\r\n"
                  "  Worst low level:     F\r\n"
                  "  Worst high level:    C\r\n");
    // Identified sheets go to the main stacker, sheets in error to the select stacker; the two
    // unidentified sheets were flushed out with -1, which on this model is the select stacker.
    std::string expected;
    // Builds one digit per sheet fed in the first run, 122 in all: 115 times "1", and "2" for the
    // five sheets in error and the two blanks. The blank's digit goes before index 99, just as the
    // deck was built.
    for (uint32_t i = 0; i < 120; ++i) {
        if (i == 99) expected += "2";
        expected += std::count(inError.begin(), inError.end(), i) ? "2" : "1";
    }
    expected += "2";
    std::string stacked;
    for (int s : firstStacked) stacked += std::to_string(s);
    EXPECT_EQ(stacked, expected);

    // 120 + 60 sheets and 5 + 1 in error.
    EXPECT_EQ(StoredStatistics(), (VerificationStatistics{180, 6, 5, 2, 15, 12})) << "resume adds to the loaded counts";
    EXPECT_NE(ScratchDirectory::Read(reportPath).find("  Sheets scanned:      180\r\n"), std::string::npos);
}

// With the limit raised to 9, only cell 4 of the second sheet fails, and the run stops there with
// its error list.
TEST_F(WholeRun, StopOnErrorsShowsTheErrorsAndTheirImage) {
    std::vector<SimulatedSheet> deck = Sheets(3, {1});
    sim->Deck().Set(deck);
    op.ExpectDialog("READVERIFICATIONSETUP").Do([](QDialog& d) {
        d.findChild<QCheckBox*>("3006")->setChecked(true);
        d.findChild<QComboBox*>("3004")->setCurrentIndex(9);  // 9 passes, 12 fails
        d.findChild<QPushButton*>("1")->click();
    });
    op.ExpectDialog("READVERIFICATIONPROGRESS").Do([](QDialog&) {}).Within(60000);
    op.ExpectDialog("READVERIFICATIONERRORS").Do([](QDialog& d) {
        auto* list = d.findChild<QListWidget*>("3300");
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->count(), 1);
        // Side, TM, cell, the level read (12 as C) and the accepted range. Cell 2 at level 9 lies
        // within 0-9 and has no row.
        EXPECT_EQ(list->item(0)->text(), "Back\t  5\t 4\tC\t0-9");
        // Must come before the click on 2, which leaves the list; the image it opens is answered
        // by the next expectation.
        d.findChild<QPushButton*>("3301")->click();  // the image with the errors over it
        d.findChild<QPushButton*>("2")->click();
    });
    op.ExpectDialog("DISPLAYSHEETIMAGE").Do([](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Display Sheet Image - Errors");
        const auto combos = d.findChildren<QComboBox*>();
        ASSERT_EQ(combos.size(), 2);
        // 9 + 1 = 10, shown as the hexadecimal digit A.
        EXPECT_EQ(combos[0]->currentText(), "A") << "range low: highest acceptable low level + 1";
        d.accept();
    });
    op.ExpectDialog("READVERIFICATIONSETUP").Result(QDialog::Rejected);
    RunReadVerification(context);
    op.Verify();
    EXPECT_EQ(sim->Deck().Size(), 1u) << "the run stopped after the second sheet";
}

// Both buttons are clicked as soon as the progress dialog is up: the image still appears, and then
// the run ends.
TEST_F(WholeRun, ProgressButtonsActAfterTheCurrentSheet) {
    sim->Deck().Set(Sheets(6, {}));
    op.ExpectDialog("READVERIFICATIONSETUP").Do([](QDialog& d) { d.findChild<QPushButton*>("1")->click(); });
    op.ExpectDialog("READVERIFICATIONPROGRESS").Do([](QDialog& d) {
        d.findChild<QPushButton*>("1")->click();
        d.findChild<QPushButton*>("2")->click();
        EXPECT_TRUE(d.isVisible()) << "Stop only raises a request";
    });
    op.ExpectDialog("DISPLAYSHEETIMAGE").Do([](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Display Sheet Image");
        // The default limit of 3 gives 3 + 1 = 4.
        EXPECT_EQ(d.findChildren<QComboBox*>()[0]->currentText(), "4");
        d.accept();
    });
    op.ExpectDialog("READVERIFICATIONSETUP").Result(QDialog::Rejected);
    RunReadVerification(context);
    op.Verify();
    // At most two of the six sheets may have been fed.
    EXPECT_GE(sim->Deck().Size(), 4u) << "the run ended after the sheet in hand";
    EXPECT_FALSE(std::filesystem::exists(root + "Vetra Templates/Desktst.sts")) << "fewer than 100 sheets";
}

TEST_F(WholeRun, DialogsShowTheirCaptionsPathsAndNamesWhole) {
    // The sample template's sheet names and a path as long as a demo root gives.
    std::string text = TemplateText();
    for (const char* n : {"1", "2"}) {
        // The quotes are part of the search text, so exactly the sheet's name is replaced. It must
        // be found: replace throws when given npos.
        const std::string from = std::string("\"Test Sheet ") + n + "\"";
        text.replace(text.find(from), from.size(), std::string("\"Desk Test Sheet ") + n + " Face Down\"");
    }
    // As long as the demo's "/home/<user>/.local/share/corvan-demo/Vetra Templates/Desktst.tpl".
    const std::filesystem::path top = std::filesystem::temp_directory_path() /
                                      ("home-technician-local-share-corvan-demo-" + std::to_string(::getpid()));
    const std::string deep = (top / "Vetra Templates").string() + "/";
    std::filesystem::create_directories(deep);
    // Removes the folder on every way out of the test; it lies outside the fixture's scratch
    // folder, which would not clean it up.
    struct Cleanup {
        std::filesystem::path path;
        ~Cleanup() { std::filesystem::remove_all(path); }
    } cleanup{top};
    const std::string longPath = deep + "Desktst.tpl";
    std::ofstream(longPath, std::ios::binary) << text;
    // These sheets come from the fixture's template, whose marks equal those of the renamed copy,
    // so they are identified there under the longer names.
    sim->Deck().Set(Sheets(4, {}));

    // Compares the text's width in the widget's own font with the space inside its frame, so a
    // cut-off text is noticed.
    auto wholeIn = [](const QWidget* w, const QString& shown) {
        return w->contentsRect().width() >= QFontMetrics(w->font()).horizontalAdvance(shown);
    };
    op.ExpectDialog("READVERIFICATIONSETUP").Do([&](QDialog& d) {
        EXPECT_GE(d.width(), CaptionWidth(d)) << "the caption fits the title bar";
        auto* path = d.findChild<QLineEdit*>("3000");
        path->setText(QString::fromStdString(longPath));
        d.findChild<QPushButton*>("1")->click();
    });
    op.ExpectDialog("READVERIFICATIONPROGRESS")
        .Do([&](QDialog& d) {
            EXPECT_GE(d.width(), CaptionWidth(d));
            auto* name = d.findChild<QLabel*>("3103");
            // The name stays <NONE> until a sheet is identified; waiting here keeps events running
            // so that the scan can get that far.
            ASSERT_TRUE(QTest::qWaitFor([&] { return name->text() != "<NONE>"; }, 20000));
            EXPECT_EQ(name->text(), "Desk Test Sheet 1 Face Down");
            // Taken before the pending events are processed, so a resize caused by the longer name
            // would show in the comparison below.
            const int width = d.width();
            QApplication::processEvents();
            EXPECT_TRUE(wholeIn(name, name->text())) << name->contentsRect().width();
            EXPECT_EQ(d.width(), width) << "the name fits without the dialog growing";
            d.findChild<QPushButton*>("2")->click();
        })
        .Within(60000);
    op.ExpectDialog("READVERIFICATIONSETUP").Do([&](QDialog& d) {
        auto* path = d.findChild<QLineEdit*>("3000");
        EXPECT_EQ(path->text().toStdString(), longPath) << "the path entered stays";
        EXPECT_TRUE(wholeIn(path, path->text())) << path->width() << " for " << path->text().size() << " characters";
        d.reject();
    });
    RunReadVerification(context);
    op.Verify();
}

}  // namespace
