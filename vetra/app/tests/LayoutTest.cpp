// Every window of Vetra through the layout check, at the normal font and at 1.5 times it. A new
// window is checked by adding its entry to the catalogue below.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "connection/ScanningWindows.h"
#include "vetra/analyze/AnalyzeDialogs.h"
#include "vetra/app/ConfigureSheet.h"
#include "vetra/app/MainWindow.h"
#include "vetra/app/tests/VerificationRunRig.h"
#include "vetra/core/Configuration.h"
#include "vetra/core/ProcedureContext.h"
#include "vetra/readers/BarCodeQAChart.h"
#include "vetra/readers/ReaderDialogs.h"
#include "vetra/readqa/QAPlot.h"
#include "vetra/sheetaverage/SheetAverageDialogs.h"
#include "vetra/sheetimage/SheetImageDialogs.h"
#include "vetra/templatecreation/TemplateCreationDialogs.h"
#include "vetra/app/CommandTable.h"
#include "vetra/core/ProgramTitle.h"
#include "vetra/core/ScanningDialogs.h"
#include "vetra/core/Scanner.h"
#include "vetra/demo/VerificationDemoDeck.h"
#include "vetra/alignment/AlignmentDialogs.h"
#include "models/ModelCatalogue.h"
#include "simulator/decks/AlignmentSheets.h"
#include "simulator/decks/CalibrationDeck.h"
#include "simulator/common/DemoDeckBuilder.h"
#include "vetra/transport/ThicknessTestDialog.h"
#include "vetra/transport/ThroughputTestDialog.h"
#include "simulator/readers/ReaderSheets.h"
#include "vetra/sheetimage/TextView.h"
#include "testsupport/RecordingDriver.h"
#include "testsupport/ScratchDirectory.h"
#include "vetra/transport/DisplayTestDialog.h"
#include "vetra/transport/PrintStackerDialogs.h"
#include "vetra/transport/tests/TransportRig.h"
#include "vetra/verification/ReadVerificationDialogs.h"
#include "winkit/ui/WaitDialog.h"
#include "winkit/ui/OperatorInteraction.h"
#include "winkit/ui/testing/LayoutCheck.h"
#include "winkit/ui/testing/ScreenPlacement.h"
#include "winkit/ui/testing/ScriptedOperator.h"

namespace {

// One screen of the size of a common desktop (the windows' widest fields are capped by it).
const bool desktopScreen = UseScreenConfiguration(CORVAN_DESKTOP_SCREEN);

// Windows still known to fail; each is taken off as it is mended.
const std::set<QString> KnownToFail = {};

// The model axis: one model of each group whose windows differ (status family, set-up, options
// offered), with the optional reader it is checked with. `simulated`: a simulated scanner of the
// model exists, so the windows of whole runs can be checked on it too.
struct ModelGroup {
    // Goes into the label of each check by way of InModel, so a failure names the model group it
    // was found on.
    const char* name;
    Model model;
    // The reader set in the model's settings; the entries here use 0, 1 and 2, and an entry that
    // leaves it out gets 0.
    int32_t optionalReader = 0;
    bool simulated = true;
};
// ForEachModel walks the table in this order. The last two fields may be left out, but an entry
// that sets `simulated` has to spell out the reader before it, as the Corvan 10 USB does with its
// 0.
const ModelGroup ModelGroups[] = {
    {"Lucen", ModelCorvanLucen4},
    {"series 2, hand-fed", ModelCorvan2},
    {"series 8 with the optical character reader", ModelCorvan8, 2},
    {"Corvan 10 USB", ModelCorvan10, 0, false},
    {"Corvan 15/16 USB with the bar code reader", ModelCorvan15USB, 1},
    {"Corvan 21 USB", ModelCorvan21USB},
};

// The configuration a technician has for the group's model: its defaults, its reader.
Configuration ConfigurationOf(const ModelGroup& group) {
    // Starts from the defaults and returns by value, so each caller has a configuration of its own
    // and can change it further, as the select stacker check does, without touching the next
    // group's.
    Configuration config;
    config.Record().model = group.model;
    // The model goes in before the settings are fetched, because they are asked for as those of
    // the current model; in the other order the reader could land with the default one.
    config.CurrentModelSettings().optionalReader = group.optionalReader;
    return config;
}

// Runs `each` once per model group (the simulated ones only when asked).
void ForEachModel(const std::function<void(const ModelGroup&)>& each, bool simulatedOnly = false) {
    // With `simulatedOnly` false the condition holds for every group, so all six run. With it true
    // the Corvan 10 USB is passed over and five are left.
    for (const ModelGroup& group : ModelGroups)
        if (group.simulated || !simulatedOnly) each(group);
}

// Builds the label of a check from the group's name and, if there is one, a state: "Lucen" alone,
// or "Lucen, every status bit set". An empty state leaves the comma out too.
QString InModel(const ModelGroup& group, const QString& state = {}) {
    return state.isEmpty() ? QString::fromUtf8(group.name) : QString::fromUtf8(group.name) + ", " + state;
}

void AddMainWindow(WindowCatalogue& catalogue) {
    // Static, so that the lambda below can use the table without capturing it, and so that it
    // still exists when the catalogue is run, which is after this function has returned.
    static const struct {
        const char* state;
        ProgramModes modes;
    } modes[] = {{"", {}}, {"maintenance mode", {false, true}}, {"manufacturing mode", {true, true}}};
    catalogue.Add("Vetra main window", [](WindowCheck& check) {
        for (const auto& m : modes) {
            // The context holds a pointer to `config`, and the window is built from the context.
            // Declared in this order, they are destroyed the other way round, the window first, so
            // the pointer stays good for as long as the window lives.
            Configuration config;
            ProcedureContext context;
            context.configuration = &config;
            context.modes = m.modes;
            MainWindow window(context);
            check.Check(window, m.state);
        }
        // The title names the model; the menu greys the commands of the options it lacks.
        ForEachModel([&](const ModelGroup& group) {
            Configuration config = ConfigurationOf(group);
            ProcedureContext context;
            context.configuration = &config;
            // The same pair as "maintenance mode" in the table above; the model changes from
            // window to window here and the mode stays.
            context.modes = {false, true};
            MainWindow window(context);
            // Title and menu are brought up to date before the check, so that what is measured is
            // this group's model name and greyed commands.
            window.UpdateTitle();
            window.UpdateMenuEnabling();
            check.Check(window, InModel(group));
        });
    });
    catalogue.Add("About", [](WindowCheck& check) {
        Configuration config;
        ProcedureContext context;
        context.configuration = &config;
        MainWindow window(context);
        ScriptedOperator op;
        // The expectation has to stand before the action is triggered: the dialog is handled while
        // the trigger call is still running, and it is this reject that ends it.
        op.ExpectDialog("ABOUT").Do([&](QDialog& d) {
            check.CheckShowing(d);
            d.reject();
        });
        // The action has no name to look it up by here, so it is found by its menu text. The text
        // includes the ampersand of the shortcut letter, and a change to the menu's wording has to
        // be made here as well.
        for (QAction* a : window.findChildren<QAction*>())
            if (a->text() == "&About...") a->trigger();
    });
}

void AddConfigure(WindowCatalogue& catalogue) {
    // Every page for every model group: the lists, the enabled controls, the optical character
    // reader's controls and the port's line settings are the model's.
    catalogue.Add("Configure", [](WindowCheck& check) {
        // One sheet is built for each group and its tabs are turned one after another, so a check
        // covers the whole sheet with that page in front. The label joins group and tab text,
        // which tells the pages apart in the report.
        ForEachModel([&](const ModelGroup& group) {
            ConfigureSheet sheet(nullptr, ConfigurationOf(group).Record());
            auto* tabs = sheet.findChild<QTabWidget*>();
            // A failed ASSERT returns from the function it stands in, here the inner lambda, so
            // the remaining groups are still checked.
            ASSERT_TRUE(tabs);
            for (int page = 0; page < tabs->count(); ++page) {
                tabs->setCurrentIndex(page);
                check.Check(sheet, InModel(group, tabs->tabText(page)));
            }
        });
    });
}

void AddProcedureSetups(WindowCatalogue& catalogue) {
    catalogue.Add("Analyze Setup", [](WindowCheck& check) {
        for (bool twoSided : {false, true}) {
            // A one-sided head is given as 0 cells on the back, and the same counts go to the
            // start settings and to the dialog, so the two agree about which sides there are.
            AnalyzeSetupDialog d(nullptr, AnalyzeStartSettings(47, twoSided ? 47 : 0, twoSided), 47, twoSided ? 47 : 0,
                                 twoSided);
            check.Check(d, twoSided ? "two-sided" : "one-sided");
        }
    });
    catalogue.Add("Analyze Results", [](WindowCheck& check) {
        AnalyzeSettings settings = AnalyzeStartSettings(47, 47, true);
        // Large numbers, to make the texts wide. The tallies run from 999999 at level 0 to 16
        // times that, 15999984, at level 15, which is eight digits and still fits 32 bits.
        settings.sheets = 9999;
        AnalyzeTallies tallies;
        for (int side = 0; side < 2; ++side)
            for (int level = 0; level < 16; ++level) tallies.count[side][level] = 999999u * (level + 1);
        AnalyzeResultsDialog d(nullptr, settings, tallies);
        check.Check(d);
        // The chart is a second dialog opened from the results. Its handler is set up before the
        // button is clicked, checks the chart while it is open and then rejects it, which gives
        // control back to the click.
        ScriptedOperator op;
        op.ExpectDialog("ANALYZECHART").Do([&](QDialog& chart) {
            check.CheckShowing(chart, "chart");
            chart.reject();
        });
        d.show();
        // The button is looked up by its object name. click() does nothing on a disabled button,
        // so the results have to be ones that can be charted; the tallies above are all above
        // zero.
        d.findChild<QPushButton*>("chart")->click();
        d.hide();
    });
    catalogue.Add("Read Verification Setup", [](WindowCheck& check) {
        ReadVerificationSettings settings;
        // A long path, so that the field and the layout around it are measured with text of the
        // length found in use and not with an empty line.
        settings.templatePath = "/home/technician/.local/share/corvan-demo/Vetra Templates/Desktst.tpl";
        settings.reportPath = "/home/technician/.local/share/corvan-demo/Read Verification Report.txt";
        ReadVerificationSetupDialog d(nullptr, settings);
        check.Check(d);
    });
    catalogue.Add("Read Verification Form Identification", [](WindowCheck& check) {
        ReadVerificationIdentifyDialog d(nullptr);
        check.Check(d);
    });
    catalogue.Add("Calibration Sheet Average Setup", [](WindowCheck& check) {
        SheetAverageSetupDialog d(nullptr, SheetAverageSettings{});
        check.Check(d);
    });
    catalogue.Add("Load Sheet / Save Sheet", [](WindowCheck& check) {
        for (bool load : {true, false}) {
            // Declared inside the loop, so the load form and the save form both start from this
            // same path.
            std::string path = "/home/technician/.local/share/corvan-demo/Sheets/Average.sht";
            // The last argument is a callback; this one ignores the path and returns an empty
            // string, so no sheet file is read or written by the check.
            SheetFileDialog d(nullptr, load, path, [](const std::string&) { return std::string(); });
            check.Check(d, load ? "load" : "save");
        }
    });
    catalogue.Add("Create Template Setup", [](WindowCheck& check) {
        TemplateCreationSettings settings;
        settings.templatePath = "/home/technician/.local/share/corvan-demo/Vetra Templates/New.tpl";
        TemplateCreationSetupDialog d(nullptr, settings);
        check.Check(d);
    });
    catalogue.Add("Print Test Setup", [](WindowCheck& check) {
        PrintTestSetupDialog d(nullptr, PrintTestSettings{});
        check.Check(d);
    });
    catalogue.Add("Select Stacker Test Setup", [](WindowCheck& check) {
        // The three flags are the select stacker, the secondary one and the printer, in the order
        // the StackerAvailability below is filled. This is the smallest set: a select stacker and
        // nothing else.
        SelectStackerSetupDialog plain(nullptr, SelectStackerStartSettings(true, false), {true, false, false});
        check.Check(plain, "select stacker, no printer");
        // The stackers and the printer each model group starts with (the command is greyed
        // without a select stacker).
        ForEachModel([&](const ModelGroup& group) {
            Configuration config = ConfigurationOf(group);
            // Set before the availability is read, since the three values below are taken from
            // this configuration. Without it a group could be checked with no select stacker at
            // all, a state in which the command is greyed.
            config.CurrentModelSettings().selectStacker = 1;
            const StackerAvailability available{config.HasSelectStacker(), config.HasSecondarySelectStacker(),
                                                config.HasTransportPrinter()};
            SelectStackerSetupDialog d(nullptr, SelectStackerStartSettings(available.select, available.secondary),
                                       available);
            check.Check(d, InModel(group));
        });
    });
    catalogue.Add("Reader setups", [](WindowCheck& check) {
        // One output setting shared by the three dialogs below: a true flag and a long path, so
        // the path field is filled in each of them.
        const ReaderOutputSettings output{true, "/home/technician/.local/share/corvan-demo/Reader Output.txt"};
        ReaderSetupDialog barCode(nullptr, BarCodeTestSetupLayout, "BCR-III", {}, "", output);
        check.Check(barCode, "bar code reader test");
        ReaderSetupDialog ocr(nullptr, OpticalCharacterTestSetupLayout, "OCR-A", {}, "", output);
        check.Check(ocr, "optical character reader test");
        // The QA setup alone is given form positions to choose from, and the last of the three is
        // the one chosen. The two test setups above pass an empty list and an empty choice.
        ReaderSetupDialog qa(nullptr, BarCodeQASetupLayout, "BCR-III", {"25", "30", "53"}, "53", output);
        check.Check(qa, "bar code reader QA");
    });
    catalogue.Add("Label Position Summary", [](WindowCheck& check) {
        // Two lines in the form the summary shows after a run; the dialog is checked again with
        // the lines of a real run among the reader runs.
        LabelPositionSummaryDialog d(nullptr, {"Label 1: positions 25 to 30", "Label 2: positions 48 to 53"});
        check.Check(d);
    });
}

void AddSheetViews(WindowCatalogue& catalogue) {
    catalogue.Add("Display Sheet Image", [](WindowCheck& check) {
        for (bool twoSided : {false, true}) {
            // Cleared, so this is the view of a blank sheet. The state keeps a pointer to the
            // record, so the record is declared before it and has to outlive the dialog.
            SheetRecord record{};
            SheetViewState state;
            state.record = &record;
            state.frontCells = 47;
            state.backCells = twoSided ? 47 : 0;
            SheetImageDialog d(nullptr, QStringLiteral("Composite Calibration Sheet"), state, {}, {});
            check.Check(d, twoSided ? "two-sided" : "one-sided");
        }
        // A read sheet on each cell pitch (47, 40 and 24 cells, and 40 front beside 47 back):
        // the ruler's digits, the TM numbers and the levels, front and back.
        for (int type : {5, 6, 9, 10}) {
            // The type is an index into the table of read heads, and the cell counts and the name
            // in the label are taken from the entry. If that table is reordered, the four numbers
            // above have to be looked up again.
            const ReadHeadType& head = ReadHeadTypes[static_cast<size_t>(type)];
            SheetRecord record{};
            for (SheetSide& data : record.sides) {
                // Rows 0 to 119 are filled below with the level (row + cell) % 16: row 5, cell 3
                // gives 8, and row 14, cell 3 gives 17 % 16 = 1. Any sixteen neighbouring cells in
                // a row therefore hold each level once, so all sixteen are drawn. The whole row is
                // filled, whatever number of cells the head has.
                data.tmCount = 120;
                for (int tm = 0; tm < 120; ++tm)
                    for (int cell = 0; cell < SheetSide::RowBytes; ++cell)
                        data.rows[tm][cell] = static_cast<uint8_t>((tm + cell) % 16);
            }
            SheetViewState state;
            state.record = &record;
            state.frontCells = head.frontCells;
            state.backCells = head.backCells;
            state.showTMValue = true;
            for (int side = 0; side < 2; ++side) {
                // Set before the dialog is built, since the state is handed over in its
                // constructor; a new dialog is made for each side.
                state.side = side;
                SheetImageDialog d(nullptr, QStringLiteral("Read Verification"), state, {}, {});
                check.Check(d, QStringLiteral("%1, %2 side").arg(head.name, side == 0 ? "front" : "back"));
            }
        }
    });
    catalogue.Add("Print Sheet Image", [](WindowCheck& check) {
        SheetRecord record{};
        SheetViewState state;
        state.record = &record;
        state.frontCells = 47;
        state.backCells = 47;
        // Starts out with its defaults, as for someone who has not printed yet, and has to live as
        // long as the dialog it is passed to.
        SheetPrintDestination remembered;
        PrintSheetImageDialog d(nullptr, QStringLiteral("Read Verification"), state, remembered);
        check.Check(d);
    });
    catalogue.Add("Read QA Plot", [](WindowCheck& check) {
        SheetRecord composite{};
        QAPlotDialog d(nullptr, composite, ReadHead::Bottom, 47);
        check.Check(d);
    });
    catalogue.Add("Bar Code Reader QA Chart", [](WindowCheck& check) {
        BarCodeQAChartData data;
        data.sheets = 3;
        // Two unlike labels on three sheets: one with its flag set and 25 and 30 beside it, one
        // with the flag clear and zeros. The chart is so laid out with both kinds at once.
        data.labels = {{"Label 1", {1, 2, 3}, true, 25, 30}, {"Label 2", {1, 1, 2}, false, 0, 0}};
        BarCodeQAChartDialog d(nullptr, data);
        check.Check(d);
    });
}

// The transport tests' windows on the simulated scanner, idle and while they run.
void AddTransportTests(WindowCatalogue& catalogue) {
    catalogue.Add(DisplayTestCaption, [](WindowCheck& check) {
        // The scanner works through the rig's context and the dialog through the scanner, so the
        // three are declared in that order and go away in the reverse one.
        TransportRig rig;
        Scanner scanner(rig.context);
        ASSERT_TRUE(scanner.Open(nullptr));
        DisplayTestDialog d(nullptr, scanner);
        check.Check(d, "idle");
        // Check takes a window that is not open yet; from here on the dialog is shown by the test
        // itself and CheckShowing looks at it as it stands. That is needed to catch it in the
        // middle of a run.
        d.show();
        // The same button starts the run and, clicked again below, stops it. The second click also
        // leaves the scanner idle before the dialog and the scanner are destroyed.
        d.RunButton()->click();
        check.CheckShowing(d, "running");
        d.RunButton()->click();
        check.CheckShowing(d, "after a run");
        d.hide();
    });
}

// The windows of a read verification run on the simulated scanner: progress while it scans,
// the errors of a sheet once it stops on them.
void AddVerificationRun(WindowCatalogue& catalogue) {
    catalogue.Add("Read Verification run", [](WindowCheck& check) {
        DemoDeckOptions options;
        options.sheetCount = 6;
        // One cell in twenty is in error, so that a sheet among the six gives the run something to
        // stop on; the errors dialog expected below would not open on a deck without errors.
        options.cellErrorRate = 0.05;
        VerificationRunRig run(options);
        TransportRig& rig = run.rig;
        const std::string& templatePath = run.templatePath;
        ScriptedOperator op;
        // Answers the messages that no expectation below speaks for, so that a box the check is
        // not about doesn't hold up the run.
        op.OtherwiseAnswer(Button::Ok);
        // The expectations follow the path of a run: setup, progress, errors of a sheet, then
        // setup again. This first one fills in the rig's template and starts with button "1"; the
        // children are found by object names that are the control numbers.
        op.ExpectDialog("READVERIFICATIONSETUP").Do([&](QDialog& d) {
            d.findChild<QLineEdit*>("3000")->setText(QString::fromStdString(templatePath));
            d.findChild<QCheckBox*>("3006")->setChecked(true);
            d.findChild<QPushButton*>("1")->click();
        });
        // The progress window is only looked at and not closed here: it has to stay open behind
        // the errors dialog, whose handler checks it a second time.
        op.ExpectDialog("READVERIFICATIONPROGRESS")
            .Do([&](QDialog& d) { check.CheckShowing(d, "scanning"); })
            .Within(60000);
        op.ExpectDialog("READVERIFICATIONERRORS").Do([&](QDialog& d) {
            check.CheckShowing(d, "errors of a sheet");
            // The progress window behind it shows the sheet's name and counts.
            auto* progress = qobject_cast<QDialog*>(d.parentWidget());
            ASSERT_TRUE(progress && progress->objectName() == "READVERIFICATIONPROGRESS");
            check.CheckShowing(*progress, "after a sheet");
            d.findChild<QPushButton*>("2")->click();
        });
        // The setup comes back when the run has ended. Rejecting it is what lets
        // RunReadVerification return; it is the same dialog name as the first expectation, and the
        // two are met in the order they were added.
        op.ExpectDialog("READVERIFICATIONSETUP").Result(QDialog::Rejected);
        RunReadVerification(rig.context);
        op.Verify();
    });
}

// Checks the message box of every message the run shows.
std::function<void(const Interaction&)> CheckTheBox(WindowCheck& check) {
    // The check is captured by reference, so the function returned must be used up before the
    // catalogue entry ends. The box is described afresh from the caption, text, style and detail
    // of the message, with no parent.
    return [&check](const Interaction& i) { CheckMessageBox(check, {nullptr, i.caption, i.text, i.style, i.detail}); };
}

// Read QA on the simulated scanner: a top head with many cells read low (its results box and
// errors list), then a clean deck (the box of a head that passed).
void AddReadQARun(WindowCatalogue& catalogue) {
    catalogue.Add("Read QA run", [](WindowCheck& check) {
        for (bool faulty : {true, false}) {
            // A default configuration is made just to ask for its model, so the rig simulates the
            // model the program starts with.
            TransportRig rig(static_cast<Model>(Configuration().ModelIndex()));
            rig.configuration.CurrentModelSettings().readHeadType = 7;  // "Dual Line .166"
            CalibrationDeckOptions deck;
            // Two rows of 47 cells make 94 overrides. In the second round none are added, and the
            // deck keeps the levels it is built with.
            if (faulty)
                // Rows 19 (read 13 to 15) and 21 (8 to 12) read as paper.
                for (int row : {19, 21})
                    for (int cell = 1; cell <= 47; ++cell) deck.overrides.push_back({-1, 0, row, cell, 1});
            rig.Sim().Deck().Set(BuildCalibrationDeck(deck));
            ScriptedOperator op;
            // A message that isn't expected is cancelled, so a run that goes astray is brought to
            // an end and not led further on.
            op.OtherwiseAnswer(Button::Cancel);
            op.ExpectMessage().Caption("Read QA Setup").OnShow(CheckTheBox(check)).Answer(Button::Ok);
            op.ExpectMessage()
                .Caption("Read QA Results")
                .OnShow(CheckTheBox(check))
                .Answer(faulty ? Button::Yes : Button::Ok);
            // The errors list belongs to the faulty round, where the results box is answered Yes;
            // the passing head's box is answered OK and no list follows. The expectation is left
            // out there because Verify would find it unmet.
            if (faulty)
                op.ExpectDialog("READQAERRORS").Do([&](QDialog& d) {
                    // The title shows that the fault was put down to the top head, the one whose
                    // cells were overridden.
                    EXPECT_EQ(d.windowTitle(), "Read QA Errors - Top Read Head");
                    check.CheckShowing(d);
                    d.reject();
                });
            RunReadQA(rig.context);
            op.Verify();
        }
    });
}

// Line read head alignment on the simulated scanner: a head turned so the advice lines are the
// longest ones, with and without the details.
void AddAlignmentRun(WindowCatalogue& catalogue) {
    // The advice is the mirror image on the USB models.
    catalogue.Add("Line Read Head Alignment Results", [](WindowCheck& check) {
        // One model for each wording of the advice: the Lucen stands for the RS-232 models and the
        // Corvan 15/16 for the USB ones. The label is worked out from IsUSBModel and not from the
        // position in this list.
        for (Model model : {ModelCorvanLucen4, ModelCorvan15USB}) {
            TransportRig rig(model);
            // Chosen before the sheets are described, because the cell counts below are read from
            // the configuration and have to be those of this head.
            rig.configuration.CurrentModelSettings().readHeadType = 2;  // "Single Line .166"
            AlignmentSheetOptions o;
            o.sideCount = 2;
            o.cells = {rig.configuration.CellsOnSide(0), rig.configuration.CellsOnSide(1)};
            o.thickness = static_cast<uint32_t>(rig.configuration.CurrentModelSettings().sheetThickness);
            // Each reading gets 9.0 inboard and 6.0 outboard. The difference of 3.0 between the
            // two ends is what makes the head look turned and calls for advice.
            for (AlignmentReading& r : o.reading) {
                r.topInboard = 9.0;
                r.topOutboard = 6.0;
            }
            rig.Sim().Deck().Set(BuildAlignmentSheets(o));
            ScriptedOperator op;
            op.OtherwiseAnswer(Button::Ok);
            op.ExpectDialog("LINEREADHEADALIGNMENTRESULTS").Do([&](QDialog& d) {
                // The cast goes unchecked and rests on the object name in the expectation, which
                // this dialog class carries.
                auto& dialog = static_cast<AlignmentResultsDialog&>(d);
                // The advice depends on a scan, so the window is measured after the first one is
                // done. qWaitFor keeps events running meanwhile and gives up after 20 seconds.
                ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.FirstScanDone(); }, 20000));
                const QString group = IsUSBModel(model) ? "USB model" : "RS-232 model";
                check.CheckShowing(d, group + ", advice");
                // Brings out the details, which makes the same window larger; it is checked again
                // without being closed in between.
                d.findChild<QPushButton*>("3403")->click();
                check.CheckShowing(d, group + ", details");
                d.reject();
            });
            op.ExpectMessage().OnShow(CheckTheBox(check)).Answer(Button::Ok);  // the placement question
            RunLineReadHeadAlignment(rig.context);
            op.Verify();
        }
    });
}

// Calibration sheet average on the simulated scanner: both groups scanned, their comparison
// listing the cells of a whole row that differ.
void AddSheetAverageRun(WindowCatalogue& catalogue) {
    catalogue.Add("Calibration Sheet Average run", [](WindowCheck& check) {
        TransportRig rig(static_cast<Model>(Configuration().ModelIndex()));
        rig.configuration.CurrentModelSettings().readHeadType = 7;  // "Dual Line .166"
        // Adds 8 sheets to the end of the deck, where Set would replace those already there; the
        // four calls below make a deck of 32. With `differ` the 47 cells of one row on one side
        // are overridden, and the seed gives each batch its own variation.
        auto feed = [&](bool faceDown, uint32_t seed, bool differ) {
            CalibrationDeckOptions o;
            o.faceDown = faceDown;
            o.count = 8;
            o.seed = seed;
            if (differ)
                for (int cell = 1; cell <= 47; ++cell) o.overrides.push_back({-1, 1, 4, cell, 12});
            for (const SimulatedSheet& s : BuildCalibrationDeck(o)) rig.Sim().Deck().Add(s);
        };
        // The order is the order of scanning: the first group face up and face down, then the
        // second group the same way. Just the last batch differs, so the comparison of the groups
        // has a whole row of cells to list.
        feed(false, 1, false);
        feed(true, 2, false);
        feed(false, 3, false);
        feed(true, 4, true);
        ScriptedOperator op;
        op.OtherwiseAnswer(Button::Ignore);
        op.ExpectDialog("CALIBRATIONSHEETAVERAGESETUP").Do([](QDialog& d) { d.findChild<QPushButton*>("1")->click(); });
        op.ExpectDialog("CALIBRATIONSHEETAVERAGE").Do([&](QDialog& d) {
            check.CheckShowing(d, "nothing scanned");
            // One button scans each group. There is no wait between the clicks and the check after
            // them, so a click has to return with its group scanned.
            d.findChild<QPushButton*>("4300")->click();
            d.findChild<QPushButton*>("4304")->click();
            check.CheckShowing(d, "both groups scanned");
            // Compares the groups and brings up the errors dialog, which has its own expectation
            // below; this handler goes on to close the window once that dialog has been rejected.
            d.findChild<QPushButton*>("4308")->click();
            d.findChild<QPushButton*>("2")->click();
        });
        // Four boxes under this caption, as many as the batches fed. A change in the number of
        // batches or prompts has to be made in both places.
        op.ExpectMessage().Caption("Calibration Sheet Average").OnShow(CheckTheBox(check)).Times(4);
        op.ExpectMessage().OnShow(CheckTheBox(check)).Answer(Button::Ignore);  // the failed validation
        op.ExpectDialog("CALIBRATIONSHEETAVERAGEERRORS").Do([&](QDialog& d) {
            check.CheckShowing(d);
            d.reject();
        });
        op.ExpectDialog("CALIBRATIONSHEETAVERAGESETUP").Result(QDialog::Rejected);
        RunCalibrationSheetAverage(rig.context);
        op.Verify();
    });
}

// The reader kinds, each on a scanner that carries it: the RS-232 scanners report BCR-I and
// BCR-II in their status; BCR-III is a reader beside a USB scanner (the USB scanners' other
// readers show the windows of BCR-I and BCR-II). `qa`: its QA progress window differs from the
// others' (two channels with their rates; labels with positions).
struct BarCodeCase {
    // Used in the labels of the checks, where it tells the readers apart.
    const char* state;
    Model model;
    int kind;              // the reader's, and its sheets' labels
    const char* position;  // the form position the sheets carry
    bool positions;        // BCR-II labels with their positions
    bool qa;
};
// The reader test runs all three; the QA progress check takes the first two, which have `qa` set.
// Just the second asks for labels with positions, and so it alone leads to the label position
// summary.
const BarCodeCase BarCodeCases[] = {
    {"BCR-I, two channels", ModelCorvan6, SimBCR1, "30", false, true},
    {"BCR-II, labels with positions", ModelCorvanLucen4, SimBCR2, "25", true, true},
    {"Corvan 15/16 USB, BCR-III", ModelCorvan15USB, SimBCR3, "25", false, false},
};

std::vector<SimulatedSheet> BarCodeSheets(const BarCodeCase& c, int sheets) {
    // What a case doesn't set keeps the plan's default: the positions stay untouched unless the
    // case asks for them, and then lie between 100 and 200.
    BarCodeSheetPlan plan;
    plan.readerKind = c.kind;
    plan.formPosition = c.position;
    plan.sheets = sheets;
    plan.markers = c.kind == SimBCR1;
    if (c.positions) {
        plan.positionLow = 100;
        plan.positionHigh = 200;
    }
    // One misread is planted in the plan whatever the case, so the windows have a misread to deal
    // with as well as good labels.
    plan.misreads = {{1, 0, 0, Misread::Star}};
    return MakeBarCodeSheets(plan);
}

// The reader tests' progress windows on the simulated scanner, after the first sheet.
void AddReaderRuns(WindowCatalogue& catalogue) {
    catalogue.Add("Reader test progress", [](WindowCheck& check) {
        for (const BarCodeCase& c : BarCodeCases) {
            // The reader is named twice, once for the simulated scanner here and once in the
            // configuration on the next line. The two have to agree, or the program would look for
            // a reader the scanner doesn't carry.
            TransportRig rig(c.model, SimulatedReaders{c.kind});
            rig.configuration.CurrentModelSettings().optionalReader = 1;
            rig.Sim().Deck().Set(BarCodeSheets(c, 1));
            ScriptedOperator op;
            op.OtherwiseAnswer(Button::Ok);
            op.ExpectDialog("BARCODEREADERTESTSETUP").Do([](QDialog& d) { d.findChild<QPushButton*>("1")->click(); });
            op.ExpectDialog("BARCODEREADERTESTPROGRESS")
                .Do([&](QDialog& d) {
                    auto* data = d.findChild<QLabel*>("3602");
                    ASSERT_TRUE(data);
                    // The label is empty until data of the first sheet arrives, so its text is the
                    // sign that a sheet was read. Checking sooner would measure the window without
                    // the text it is there to show.
                    ASSERT_TRUE(QTest::qWaitFor([&] { return !data->text().isEmpty(); }, 20000));
                    check.CheckShowing(d, QStringLiteral("%1, a sheet read").arg(c.state));
                    d.findChild<QPushButton*>("2")->click();
                })
                .Within(60000);
            op.ExpectDialog("BARCODEREADERTESTSETUP").Result(QDialog::Rejected);
            RunBarCodeReaderTest(rig.context);
            op.Verify();
        }
        {
            // The character reader has its own setup, progress window and run function, so it
            // stands apart from the loop. Its block ends the rig and the operator before the
            // lambda goes on.
            TransportRig rig(ModelCorvan8);
            rig.configuration.CurrentModelSettings().optionalReader = 2;
            // Gives the simulated scanner its reader after it has been built, where the bar code
            // cases pass theirs to the constructor. It has to be done before the run opens the
            // scanner, and to go with the reader 2 configured above.
            rig.sim->SetReaderBits(0x04);
            rig.Sim().Deck().Set(MakeOpticalCharacterSheets({"HELLO 123"}));
            ScriptedOperator op;
            op.OtherwiseAnswer(Button::Ok);
            op.ExpectDialog("OPTICALCHARACTERREADERTESTSETUP").Do([](QDialog& d) {
                d.findChild<QPushButton*>("1")->click();
            });
            op.ExpectDialog("OPTICALCHARACTERREADERTESTPROGRESS")
                .Do([&](QDialog& d) {
                    auto* view = d.findChild<TextView*>("3800");
                    ASSERT_TRUE(view);
                    // The same wait as for the bar code label, on a text view: it is empty until
                    // the line on the one sheet has been read.
                    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->Text().isEmpty(); }, 20000));
                    check.CheckShowing(d, "a line read");
                    d.findChild<QPushButton*>("2")->click();
                })
                .Within(60000);
            op.ExpectDialog("OPTICALCHARACTERREADERTESTSETUP").Result(QDialog::Rejected);
            RunOpticalCharacterReaderTest(rig.context);
            op.Verify();
        }
    });
    catalogue.Add("Bar Code Reader QA Progress", [](WindowCheck& check) {
        for (const BarCodeCase& c : BarCodeCases) {
            if (!c.qa) continue;
            TransportRig rig(c.model, SimulatedReaders{c.kind});
            rig.configuration.CurrentModelSettings().optionalReader = 1;
            rig.Sim().Deck().Set(BarCodeSheets(c, 3));
            ScriptedOperator op;
            op.OtherwiseAnswer(Button::Ok);
            op.ExpectDialog("BARCODEREADERQASETUP").Do([&](QDialog& d) {
                auto* positions = d.findChild<QComboBox*>("3901");
                // The position chosen has to be the one printed on the sheets, so both come from
                // the case: "30" for BCR-I and "25" for BCR-II. If the list lacked it, findText
                // would give -1 and the box would be left with no choice.
                positions->setCurrentIndex(positions->findText(c.position));
                d.findChild<QPushButton*>("1")->click();
            });
            op.ExpectDialog("BARCODEREADERQAPROGRESS")
                .Do([&](QDialog& d) {
                    check.CheckShowing(d, QStringLiteral("%1, scanning").arg(c.state));
                    // No button is clicked here: the window closes by itself when the three sheets
                    // are through, and the handler stays until then, for 60 seconds at most.
                    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.isVisible(); }, 60000));
                })
                .Within(60000);
            // Expected just where the labels carry positions; for the other reader the run goes
            // from the progress window straight back to the setup.
            if (c.positions)
                op.ExpectDialog("BARCODEREADERQALABELPOSITIONSUMMARY").Do([&](QDialog& d) {
                    check.CheckShowing(d, "after a run");
                    d.reject();
                });
            op.ExpectDialog("BARCODEREADERQASETUP").Result(QDialog::Rejected);
            RunBarCodeReaderQA(rig.context);
            op.Verify();
        }
    });
}

// The transport tests' windows after sheets went through: the thickness list with its
// judgements, the print and select stacker setups as they come back after a pass.
void AddTransportRuns(WindowCatalogue& catalogue) {
    catalogue.Add("Thickness Test run", [](WindowCheck& check) {
        TransportRig rig;
        rig.configuration.CurrentModelSettings().sheetThickness = 4;
        rig.Sim().Deck().Set(MakeVariedThicknessDeck(12, 2));
        ScriptedOperator op;
        op.OtherwiseAnswer(Button::Ok);
        op.ExpectDialog("THICKNESSTESTSETUP").Do([&](QDialog& d) {
            auto* list = d.findChild<QListWidget*>("2200");
            auto* scan = d.findChild<QPushButton*>("1");
            // Each click on scan adds one line to the list. Waiting for the count to reach i + 1
            // makes sure one scan is over before the next is asked for, and nine lines give the
            // list something to show.
            for (int i = 0; i < 9; ++i) {
                scan->click();
                ASSERT_TRUE(ProcessEventsUntil([&] { return list->count() == i + 1; }, 10000));
            }
            check.CheckShowing(d, "sheets listed");
            d.reject();
        });
        RunThicknessTest(rig.context);
        op.Verify();
    });
    catalogue.Add("Throughput Test run", [](WindowCheck& check) {
        TransportRig rig;
        rig.Sim().Deck().Set(MakeDemoDeck(400, 2, 2));
        // Sets the pace of the simulated feed. The large deck and the pace go together: the run
        // must reach three sheets soon and still have sheets left when the window is checked.
        rig.Sim().SetFeedInterval(5);
        Scanner scanner(rig.context);
        ASSERT_TRUE(scanner.Open(nullptr));
        {
            // The inner block destroys the dialog before the scanner is closed, since the dialog
            // holds on to the scanner.
            ThroughputTestDialog d(nullptr, scanner);
            check.Check(d, "idle");
            d.show();
            d.RunButton()->click();
            // The run starts and stops on later events and not within the click, so each change of
            // state is waited for before the next step. The check marked "running" would otherwise
            // see a window that is still idle.
            ASSERT_TRUE(ProcessEventsUntil([&] { return d.State() == ThroughputState::Running; }));
            // toInt gives 0 for a blank field or text that isn't a number, so the wait simply goes
            // on until a count of 3 or more stands there.
            ASSERT_TRUE(ProcessEventsUntil([&] { return d.Field(4701).trimmed().toInt() >= 3; }));  // sheets counted
            check.CheckShowing(d, "running");
            d.RunButton()->click();
            // Stopping takes time as well: the window is checked once it is idle, and the scanner
            // is closed after that.
            ASSERT_TRUE(ProcessEventsUntil([&] { return d.State() == ThroughputState::Idle; }));
            check.CheckShowing(d, "after a run");
            d.hide();
        }
        scanner.Close();
    });
    catalogue.Add("Print and Select Stacker Test runs", [](WindowCheck& check) {
        {
            TransportRig rig;
            rig.Sim().Deck().Set(MakeDemoDeck(2, 2, 2));
            ScriptedOperator op;
            op.OtherwiseAnswer(Button::Ok);
            // Two expectations of the same name, met in turn: the first starts a pass, the second
            // finds the setup as it comes back, checks it and leaves with button "2".
            op.ExpectDialog("PRINTTESTSETUP").Do([](QDialog& d) { d.findChild<QPushButton*>("1")->click(); });
            op.ExpectDialog("PRINTTESTSETUP").Do([&](QDialog& d) {
                check.CheckShowing(d, "after a pass");
                d.findChild<QPushButton*>("2")->click();
            });
            RunPrintTest(rig.context);
            op.Verify();
        }
        {
            TransportRig rig;
            // Both options are switched on, so that the setup opens with the select stacker and
            // the printer on offer.
            rig.configuration.CurrentModelSettings().selectStacker = 1;
            rig.configuration.CurrentModelSettings().transportPrinter = 1;
            rig.Sim().Deck().Set(MakeDemoDeck(2, 2, 2));
            ScriptedOperator op;
            op.OtherwiseAnswer(Button::Ok);
            op.ExpectDialog("SELECTSTACKERTESTSETUP").Do([](QDialog& d) { d.findChild<QPushButton*>("1")->click(); });
            op.ExpectDialog("SELECTSTACKERTESTSETUP").Do([&](QDialog& d) {
                check.CheckShowing(d, "after a pass");
                d.findChild<QPushButton*>("2")->click();
            });
            RunSelectStackerTest(rig.context);
            op.Verify();
        }
    });
}

// The file dialogs of the template and report fields, over a folder holding the demo's files.
void AddFileDialogs(WindowCatalogue& catalogue) {
    catalogue.Add("Browse For Template File / Report File", [](WindowCheck& check) {
        // Made for this entry and kept until both dialogs have been checked, since they list its
        // files.
        ScratchDirectory dir;
        // Four files of three kinds: the template filter lets the two .tpl names through, the text
        // filter the one report. Each holds 4100 bytes, so a size column has something to show.
        for (const char* name : {"Desktst.tpl", "Mfg.tpl", "Desktst.sts", "Read Verification Report.txt"})
            std::ofstream(dir.Dir() / name, std::ios::binary) << std::string(4100, 'x');
        const QString folder = QString::fromStdString(dir.Dir().string());
        CheckFileDialog(
            check, {nullptr, "Browse For Template File", folder, "Desktst.tpl", "Template Files (*.tpl)", "tpl", true},
            false);
        CheckFileDialog(check,
                        {nullptr, "Browse For Report File", folder, "Read Verification Report.txt",
                         "Text Files (*.txt);;All Files (*)", "txt", true},
                        true);
    });
}

void AddConnectionWindows(WindowCatalogue& catalogue) {
    catalogue.Add("Scanning...", [](WindowCheck& check) {
        // 9998 of 9999 keeps both numbers at four digits, the widest this total allows.
        ScanningProgress progress(nullptr, 9999);
        progress.Update(9998);
        check.Check(*progress.Dialog());
    });
    // The status every bit of the model group's family sets, with data lost on both sides: the
    // longest lines the list shows.
    catalogue.Add("Scanning Error", [](WindowCheck& check) {
        ForEachModel([&](const ModelGroup& group) {
            // The driver just hands back what is put into it, so a status no real scanner would
            // report at once can be shown: every byte is set to 0xFF.
            RecordingDriver driver;
            std::fill(std::begin(driver.status), std::end(driver.status), uint8_t{0xFF});
            SheetRecord record{};
            // The largest 32-bit number, 4294967295, is ten digits long, the widest that the count
            // of lost data can become.
            record.Side(SheetRecord::Front).dataLost = 4294967295u;
            record.Side(SheetRecord::Back).dataLost = 4294967295u;
            Configuration config = ConfigurationOf(group);
            ScriptedOperator op;
            op.ExpectDialog("SCANNINGERROR").Do([&](QDialog& d) {
                // The handler checks and rejects the dialog while RunScanningErrorDialog is still
                // waiting on it, which is why the expectation comes before the call.
                check.CheckShowing(d, InModel(group, "every status bit set"));
                d.reject();
            });
            RunScanningErrorDialog(nullptr, driver, record, config);
            op.Verify();
        });
        // Last closed in the work area's bottom right corner when it was smaller: it comes back
        // whole, at the size it has now.
        RecordingDriver driver;
        SheetRecord record{};
        Configuration config;
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // QRect's right() and bottom() are the last pixel inside, so 1 is added to get the outer
        // edge. In an area 1000 wide starting at 0, right() is 999 and the stored edges are 799
        // and 1000: a window 201 wide and, likewise, 121 high, flush with the corner.
        config.Record().scanningErrorDialog = {area.right() - 200, area.bottom() - 120, area.right() + 1,
                                               area.bottom() + 1};
        ScriptedOperator op;
        op.ExpectDialog("SCANNINGERROR").Do([&](QDialog& d) {
            check.CheckShowing(d, "closed smaller in the corner last time");
            d.reject();
        });
        RunScanningErrorDialog(nullptr, driver, record, config);
        op.Verify();
    });
    // The hand-fed models' wait for a sheet, and the notice while a scanner opens.
    catalogue.Add("Waiting for sheet...", [](WindowCheck& check) {
        // The window belongs to the class and not to an object here, so the owner and title are
        // set first and the state is passed through the callback.
        WaitingForSheet::SetOwner(nullptr, QString::fromUtf8(ProgramTitle));
        int32_t state = WaitBegins;
        WaitingForSheet::Callback(&state);
        ASSERT_NE(WaitingForSheet::Dialog(), nullptr);
        check.CheckShowing(*WaitingForSheet::Dialog());
        // The wait has to be ended again: the window is shared, and it would otherwise stay open
        // over the windows checked after it.
        state = WaitEnds;
        WaitingForSheet::Callback(&state);
    });
    catalogue.Add("Initializing scanner...", [](WindowCheck& check) {
        WaitDialog notice(nullptr, QStringLiteral("Initializing scanner..."));
        // Checked without a call to show it, since the notice is up from its construction until it
        // goes out of scope.
        check.CheckShowing(*notice.dialog());
    });
    catalogue.Add("Message boxes",
                  [](WindowCheck& check) { CheckMessageBoxKinds(check, "Calibration Sheet Average Errors", "Done."); });
}

// A function that adds entries counts for nothing until it is called here. Each test builds a
// catalogue of its own, and the windows are not made until RunLayoutCheck goes through it.
WindowCatalogue VetraWindows() {
    WindowCatalogue catalogue;
    AddMainWindow(catalogue);
    AddConfigure(catalogue);
    AddProcedureSetups(catalogue);
    AddSheetViews(catalogue);
    AddTransportTests(catalogue);
    AddVerificationRun(catalogue);
    AddReadQARun(catalogue);
    AddAlignmentRun(catalogue);
    AddSheetAverageRun(catalogue);
    AddReaderRuns(catalogue);
    AddTransportRuns(catalogue);
    AddConnectionWindows(catalogue);
    AddFileDialogs(catalogue);
    return catalogue;
}

}  // namespace

TEST(VetraLayout, EveryWindowFitsItsTextsAtBothFonts) {
    // The screen is chosen while the file's globals are initialised, before main and so before the
    // application exists. Testing the result here stops the case when that failed, as the
    // measurements would belong to another screen.
    ASSERT_TRUE(desktopScreen);
    // Widgets can't be built without an application, so this comes before the check, which makes
    // the windows.
    EnsureTestApplication();
    const LayoutReport report = RunLayoutCheck(VetraWindows(), KnownToFail, std::cout);
    // ADD_FAILURE doesn't end the test, so one run reports all the failures together.
    for (const LayoutFailure& f : report.failures) ADD_FAILURE() << f.Describe().toStdString();
    // A window on the KnownToFail list that passes is a failure too, which forces the list to be
    // kept up to date.
    for (const QString& m : report.mended) ADD_FAILURE() << m.toStdString() << " no longer fails: take it off the list";
    // A floor under the number of windows checked, so that a catalogue that comes out nearly empty
    // can't pass for lack of failures.
    EXPECT_GE(report.windows, 30);
}

// The same windows on a 144-DPI screen of 1280 by 1024 pixels: Qt scales every size by 1.5, the
// fixed ones too, and the screen holds 853 by 683 of them, so windows open at their least size.
// The screen's DPI is set before the application exists: ctest runs this case alone with
// QT_FONT_DPI=144 (the test "...AHighDpiScreen/144dpi").
TEST(VetraLayout, EveryWindowFitsAHighDpiScreen) {
    ASSERT_TRUE(desktopScreen);
    EnsureTestApplication();
    // Asked after the application exists, as the resolution is that of its screen. At any other
    // resolution the case is skipped before a window is built.
    if (ScreenDpi() != 144) GTEST_SKIP() << "runs with QT_FONT_DPI=144";
    // Goes through the windows at the normal font alone: the screen already enlarges everything by
    // 1.5.
    const LayoutReport report = RunLayoutCheck(VetraWindows(), KnownToFail, std::cout, LayoutPasses::NormalFont);
    for (const LayoutFailure& f : report.failures) ADD_FAILURE() << f.Describe().toStdString();
    for (const QString& m : report.mended) ADD_FAILURE() << m.toStdString() << " no longer fails: take it off the list";
    EXPECT_GE(report.windows, 25);
}
