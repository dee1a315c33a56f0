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
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "connection/ScanningWindows.h"
#include "vetra/analyze/AnalyzeDialogs.h"
#include "vetra/app/ConfigureSheet.h"
#include "vetra/app/MainWindow.h"
#include "vetra/core/Configuration.h"
#include "vetra/core/ProcedureContext.h"
#include "vetra/readers/BarCodeQAChart.h"
#include "vetra/readers/ReaderDialogs.h"
#include "vetra/readqa/QAPlot.h"
#include "vetra/sheetaverage/SheetAverageDialogs.h"
#include "vetra/sheetimage/SheetImageDialogs.h"
#include "vetra/templatecreation/TemplateCreationDialogs.h"
#include "vetra/app/CommandTable.h"
#include "vetra/core/Scanner.h"
#include "vetra/demo/VerificationDemoDeck.h"
#include "vetra/alignment/AlignmentDialogs.h"
#include "simulator/decks/AlignmentSheets.h"
#include "simulator/decks/CalibrationDeck.h"
#include "simulator/common/DemoDeckBuilder.h"
#include "vetra/transport/ThicknessTestDialog.h"
#include "vetra/transport/ThroughputTestDialog.h"
#include "simulator/readers/ReaderSheets.h"
#include "vetra/sheetimage/TextView.h"
#include "testsupport/ScratchDirectory.h"
#include "vetra/transport/DisplayTestDialog.h"
#include "vetra/transport/PrintStackerDialogs.h"
#include "vetra/transport/tests/TransportRig.h"
#include "vetra/verification/ReadVerificationDialogs.h"
#include "winkit/ui/testing/LayoutCheck.h"
#include "winkit/ui/testing/ScreenPlacement.h"
#include "winkit/ui/testing/ScriptedOperator.h"

namespace {

// One screen of the size of a common desktop (the windows' widest fields are capped by it).
const bool desktopScreen = UseScreenConfiguration(CORVAN_DESKTOP_SCREEN);

// Windows still known to fail; each is taken off as it is mended.
const std::set<QString> KnownToFail = {};

void AddMainWindow(WindowCatalogue& catalogue) {
    static const struct {
        const char* state;
        ProgramModes modes;
    } modes[] = {{"", {}}, {"maintenance mode", {false, true}}, {"manufacturing mode", {true, true}}};
    catalogue.Add("Vetra main window", [](WindowCheck& check) {
        for (const auto& m : modes) {
            Configuration config;
            ProcedureContext context;
            context.configuration = &config;
            context.modes = m.modes;
            MainWindow window(context);
            check.Check(window, m.state);
        }
    });
    catalogue.Add("About", [](WindowCheck& check) {
        Configuration config;
        ProcedureContext context;
        context.configuration = &config;
        MainWindow window(context);
        ScriptedOperator op;
        op.ExpectDialog("ABOUT").Do([&](QDialog& d) {
            check.CheckShowing(d);
            d.reject();
        });
        for (QAction* a : window.findChildren<QAction*>())
            if (a->text() == "&About...") a->trigger();
    });
}

void AddConfigure(WindowCatalogue& catalogue) {
    catalogue.Add("Configure", [](WindowCheck& check) {
        ConfigureSheet sheet(nullptr, Configuration::Default());
        auto* tabs = sheet.findChild<QTabWidget*>();
        ASSERT_TRUE(tabs);
        for (int page = 0; page < tabs->count(); ++page) {
            tabs->setCurrentIndex(page);
            check.Check(sheet, tabs->tabText(page));
        }
    });
}

void AddProcedureSetups(WindowCatalogue& catalogue) {
    catalogue.Add("Analyze Setup", [](WindowCheck& check) {
        for (bool twoSided : {false, true}) {
            AnalyzeSetupDialog d(nullptr, AnalyzeStartSettings(47, twoSided ? 47 : 0, twoSided), 47, twoSided ? 47 : 0,
                                 twoSided);
            check.Check(d, twoSided ? "two-sided" : "one-sided");
        }
    });
    catalogue.Add("Analyze Results", [](WindowCheck& check) {
        AnalyzeSettings settings = AnalyzeStartSettings(47, 47, true);
        settings.sheets = 9999;
        AnalyzeTallies tallies;
        for (int side = 0; side < 2; ++side)
            for (int level = 0; level < 16; ++level) tallies.count[side][level] = 999999u * (level + 1);
        AnalyzeResultsDialog d(nullptr, settings, tallies);
        check.Check(d);
        ScriptedOperator op;
        op.ExpectDialog("ANALYZECHART").Do([&](QDialog& chart) {
            check.CheckShowing(chart, "chart");
            chart.reject();
        });
        d.show();
        d.findChild<QPushButton*>("chart")->click();
        d.hide();
    });
    catalogue.Add("Read Verification Setup", [](WindowCheck& check) {
        ReadVerificationSettings settings;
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
            std::string path = "/home/technician/.local/share/corvan-demo/Sheets/Average.sht";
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
        const struct {
            const char* state;
            StackerAvailability available;
        } cases[] = {{"select stacker", {true, false, false}},
                     {"both select stackers and printer", {true, true, true}}};
        for (const auto& c : cases) {
            SelectStackerSetupDialog d(nullptr, SelectStackerStartSettings(true, c.available.secondary), c.available);
            check.Check(d, c.state);
        }
    });
    catalogue.Add("Reader setups", [](WindowCheck& check) {
        const ReaderOutputSettings output{true, "/home/technician/.local/share/corvan-demo/Reader Output.txt"};
        ReaderSetupDialog barCode(nullptr, BarCodeTestSetupLayout, "BCR-III", {}, "", output);
        check.Check(barCode, "bar code reader test");
        ReaderSetupDialog ocr(nullptr, OpticalCharacterTestSetupLayout, "OCR-A", {}, "", output);
        check.Check(ocr, "optical character reader test");
        ReaderSetupDialog qa(nullptr, BarCodeQASetupLayout, "BCR-III", {"25", "30", "53"}, "53", output);
        check.Check(qa, "bar code reader QA");
    });
    catalogue.Add("Label Position Summary", [](WindowCheck& check) {
        LabelPositionSummaryDialog d(nullptr, {"Label 1: positions 25 to 30", "Label 2: positions 48 to 53"});
        check.Check(d);
    });
}

void AddSheetViews(WindowCatalogue& catalogue) {
    catalogue.Add("Display Sheet Image", [](WindowCheck& check) {
        for (bool twoSided : {false, true}) {
            SheetRecord record{};
            SheetViewState state;
            state.record = &record;
            state.frontCells = 47;
            state.backCells = twoSided ? 47 : 0;
            SheetImageDialog d(nullptr, QStringLiteral("Composite Calibration Sheet"), state, {}, {});
            check.Check(d, twoSided ? "two-sided" : "one-sided");
        }
    });
    catalogue.Add("Print Sheet Image", [](WindowCheck& check) {
        SheetRecord record{};
        SheetViewState state;
        state.record = &record;
        state.frontCells = 47;
        state.backCells = 47;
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
        data.labels = {{"Label 1", {1, 2, 3}, true, 25, 30}, {"Label 2", {1, 1, 2}, false, 0, 0}};
        BarCodeQAChartDialog d(nullptr, data);
        check.Check(d);
    });
}

// The transport tests' windows on the simulated scanner, idle and while they run.
void AddTransportTests(WindowCatalogue& catalogue) {
    catalogue.Add(DisplayTestCaption, [](WindowCheck& check) {
        TransportRig rig;
        Scanner scanner(rig.context);
        ASSERT_TRUE(scanner.Open(nullptr));
        DisplayTestDialog d(nullptr, scanner);
        check.Check(d, "idle");
        d.show();
        d.RunButton()->click();
        check.CheckShowing(d, "running");
        d.RunButton()->click();
        check.CheckShowing(d, "after a run");
        d.hide();
    });
}

// A template of two sheets with the longest names a sheet has, for the windows of runs.
std::string RunTemplateText() {
    std::string text = "Template {\n";
    for (const char* name : {"Desk Test Sheet 1 Face Down", "Desk Test Sheet 2 Face Down"}) {
        text += std::string("  Sheet \"") + name + "\" {\n";
        for (const char* side : {"Front", "Back"}) {
            text += std::string("    ") + side + " {\n";
            for (int t = 0; t < 8; ++t) {
                std::string line(47, 'L');
                for (int c = 0; c < 47; ++c)
                    if ((c + t) % 4 == 0) line[c] = 'H';
                if (t == 0) line.replace(0, 3, name[15] == '1' ? "BWW" : "WBW");
                text += "      " + line + "\n";
            }
            text += "    }\n";
        }
        text += "  }\n";
    }
    return text + "}\n";
}

// The windows of a read verification run on the simulated scanner: progress while it scans,
// the errors of a sheet once it stops on them.
void AddVerificationRun(WindowCatalogue& catalogue) {
    catalogue.Add("Read Verification run", [](WindowCheck& check) {
        ScratchDirectory folder;
        const std::string root = folder.Dir().string() + "/";
        std::filesystem::create_directories(root + "Vetra Templates");
        const std::string templatePath = root + "Vetra Templates/Desktst.tpl";
        std::ofstream(templatePath, std::ios::binary) << RunTemplateText();
        ReadVerificationTemplate tpl;
        ASSERT_NO_THROW(tpl.Load(templatePath));
        TransportRig rig;
        rig.context.rootDirectory = root;
        DemoDeckOptions options;
        options.sheetCount = 6;
        options.cellErrorRate = 0.05;
        rig.sim->Deck().Set(BuildDemoDeck(tpl, options).sheets);
        ScriptedOperator op;
        op.OtherwiseAnswer(Button::Ok);
        op.ExpectDialog("READVERIFICATIONSETUP").Do([&](QDialog& d) {
            d.findChild<QLineEdit*>("3000")->setText(QString::fromStdString(templatePath));
            d.findChild<QCheckBox*>("3006")->setChecked(true);
            d.findChild<QPushButton*>("1")->click();
        });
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
        op.ExpectDialog("READVERIFICATIONSETUP").Result(QDialog::Rejected);
        RunReadVerification(rig.context);
        op.Verify();
    });
}

// Checks the message box of every message the run shows.
std::function<void(const Interaction&)> CheckTheBox(WindowCheck& check) {
    return [&check](const Interaction& i) { CheckMessageBox(check, {nullptr, i.caption, i.text, i.style}); };
}

// Read QA on the simulated scanner: a top head with many cells read low (its results box and
// errors list), then a clean deck (the box of a head that passed).
void AddReadQARun(WindowCatalogue& catalogue) {
    catalogue.Add("Read QA run", [](WindowCheck& check) {
        for (bool faulty : {true, false}) {
            TransportRig rig(static_cast<Model>(Configuration().ModelIndex()));
            rig.configuration.CurrentModelSettings().readHeadType = 7;  // "Dual Line .166"
            CalibrationDeckOptions deck;
            if (faulty)
                // Rows 19 (read 13 to 15) and 21 (8 to 12) read as paper.
                for (int row : {19, 21})
                    for (int cell = 1; cell <= 47; ++cell) deck.overrides.push_back({-1, 0, row, cell, 1});
            rig.sim->Deck().Set(BuildCalibrationDeck(deck));
            ScriptedOperator op;
            op.OtherwiseAnswer(Button::Cancel);
            op.ExpectMessage().Caption("Read QA Setup").OnShow(CheckTheBox(check)).Answer(Button::Ok);
            op.ExpectMessage()
                .Caption("Read QA Results")
                .OnShow(CheckTheBox(check))
                .Answer(faulty ? Button::Yes : Button::Ok);
            if (faulty)
                op.ExpectDialog("READQAERRORS").Do([&](QDialog& d) {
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
    catalogue.Add("Line Read Head Alignment Results", [](WindowCheck& check) {
        TransportRig rig(static_cast<Model>(9));
        rig.configuration.CurrentModelSettings().readHeadType = 2;  // "Single Line .166"
        AlignmentSheetOptions o;
        o.sideCount = 2;
        o.cells = {rig.configuration.CellsOnSide(0), rig.configuration.CellsOnSide(1)};
        o.thickness = static_cast<uint32_t>(rig.configuration.CurrentModelSettings().sheetThickness);
        for (AlignmentReading& r : o.reading) {
            r.topInboard = 9.0;
            r.topOutboard = 6.0;
        }
        rig.sim->Deck().Set(BuildAlignmentSheets(o));
        ScriptedOperator op;
        op.OtherwiseAnswer(Button::Ok);
        op.ExpectDialog("LINEREADHEADALIGNMENTRESULTS").Do([&](QDialog& d) {
            auto& dialog = static_cast<AlignmentResultsDialog&>(d);
            ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.FirstScanDone(); }, 20000));
            check.CheckShowing(d, "advice");
            d.findChild<QPushButton*>("3403")->click();
            check.CheckShowing(d, "details");
            d.reject();
        });
        op.ExpectMessage().OnShow(CheckTheBox(check)).Answer(Button::Ok);  // the placement question
        RunLineReadHeadAlignment(rig.context);
        op.Verify();
    });
}

// Calibration sheet average on the simulated scanner: both groups scanned, their comparison
// listing the cells of a whole row that differ.
void AddSheetAverageRun(WindowCatalogue& catalogue) {
    catalogue.Add("Calibration Sheet Average run", [](WindowCheck& check) {
        TransportRig rig(static_cast<Model>(Configuration().ModelIndex()));
        rig.configuration.CurrentModelSettings().readHeadType = 7;  // "Dual Line .166"
        auto feed = [&](bool faceDown, uint32_t seed, bool differ) {
            CalibrationDeckOptions o;
            o.faceDown = faceDown;
            o.count = 8;
            o.seed = seed;
            if (differ)
                for (int cell = 1; cell <= 47; ++cell) o.overrides.push_back({-1, 1, 4, cell, 12});
            for (const SimulatedSheet& s : BuildCalibrationDeck(o)) rig.sim->Deck().Add(s);
        };
        feed(false, 1, false);
        feed(true, 2, false);
        feed(false, 3, false);
        feed(true, 4, true);
        ScriptedOperator op;
        op.OtherwiseAnswer(Button::Ignore);
        op.ExpectDialog("CALIBRATIONSHEETAVERAGESETUP").Do([](QDialog& d) { d.findChild<QPushButton*>("1")->click(); });
        op.ExpectDialog("CALIBRATIONSHEETAVERAGE").Do([&](QDialog& d) {
            check.CheckShowing(d, "nothing scanned");
            d.findChild<QPushButton*>("4300")->click();
            d.findChild<QPushButton*>("4304")->click();
            check.CheckShowing(d, "both groups scanned");
            d.findChild<QPushButton*>("4308")->click();
            d.findChild<QPushButton*>("2")->click();
        });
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

// The reader tests' progress windows on the simulated scanner, after the first sheet.
void AddReaderRuns(WindowCatalogue& catalogue) {
    catalogue.Add("Reader test progress", [](WindowCheck& check) {
        {
            TransportRig rig(ModelCorvan6);
            rig.configuration.CurrentModelSettings().optionalReader = 1;
            rig.sim->SetReaderBits(0x01);
            BarCodeSheetPlan plan;
            plan.readerKind = SimBCR1;
            plan.formPosition = "30";
            plan.sheets = 1;
            plan.markers = true;
            rig.sim->Deck().Set(MakeBarCodeSheets(plan));
            ScriptedOperator op;
            op.OtherwiseAnswer(Button::Ok);
            op.ExpectDialog("BARCODEREADERTESTSETUP").Do([](QDialog& d) { d.findChild<QPushButton*>("1")->click(); });
            op.ExpectDialog("BARCODEREADERTESTPROGRESS")
                .Do([&](QDialog& d) {
                    auto* data = d.findChild<QLabel*>("3602");
                    ASSERT_TRUE(data);
                    ASSERT_TRUE(QTest::qWaitFor([&] { return !data->text().isEmpty(); }, 20000));
                    check.CheckShowing(d, "two channels read");
                    d.findChild<QPushButton*>("2")->click();
                })
                .Within(60000);
            op.ExpectDialog("BARCODEREADERTESTSETUP").Result(QDialog::Rejected);
            RunBarCodeReaderTest(rig.context);
            op.Verify();
        }
        {
            TransportRig rig(ModelCorvan8);
            rig.configuration.CurrentModelSettings().optionalReader = 2;
            rig.sim->SetReaderBits(0x04);
            rig.sim->Deck().Set(MakeOpticalCharacterSheets({"HELLO 123"}));
            ScriptedOperator op;
            op.OtherwiseAnswer(Button::Ok);
            op.ExpectDialog("OPTICALCHARACTERREADERTESTSETUP").Do([](QDialog& d) {
                d.findChild<QPushButton*>("1")->click();
            });
            op.ExpectDialog("OPTICALCHARACTERREADERTESTPROGRESS")
                .Do([&](QDialog& d) {
                    auto* view = d.findChild<TextView*>("3800");
                    ASSERT_TRUE(view);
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
        TransportRig rig(ModelCorvanLucen4);
        rig.configuration.CurrentModelSettings().optionalReader = 1;
        rig.sim->SetReaderBits(0x02);
        BarCodeSheetPlan plan;
        plan.readerKind = SimBCR2;
        plan.formPosition = "25";
        plan.sheets = 3;
        plan.positionLow = 100;
        plan.positionHigh = 200;
        plan.misreads = {{1, 0, 0, Misread::Star}};
        rig.sim->Deck().Set(MakeBarCodeSheets(plan));
        ScriptedOperator op;
        op.OtherwiseAnswer(Button::Ok);
        op.ExpectDialog("BARCODEREADERQASETUP").Do([](QDialog& d) {
            auto* positions = d.findChild<QComboBox*>("3901");
            positions->setCurrentIndex(positions->findText("25"));
            d.findChild<QPushButton*>("1")->click();
        });
        op.ExpectDialog("BARCODEREADERQAPROGRESS")
            .Do([&](QDialog& d) {
                check.CheckShowing(d, "scanning");
                ASSERT_TRUE(QTest::qWaitFor([&] { return !d.isVisible(); }, 60000));
            })
            .Within(60000);
        op.ExpectDialog("BARCODEREADERQALABELPOSITIONSUMMARY").Do([&](QDialog& d) {
            check.CheckShowing(d, "after a run");
            d.reject();
        });
        op.ExpectDialog("BARCODEREADERQASETUP").Result(QDialog::Rejected);
        RunBarCodeReaderQA(rig.context);
        op.Verify();
    });
}

// The transport tests' windows after sheets went through: the thickness list with its
// judgements, the print and select stacker setups as they come back after a pass.
void AddTransportRuns(WindowCatalogue& catalogue) {
    catalogue.Add("Thickness Test run", [](WindowCheck& check) {
        TransportRig rig;
        rig.configuration.CurrentModelSettings().sheetThickness = 4;
        rig.sim->Deck().Set(MakeVariedThicknessDeck(12, 2));
        ScriptedOperator op;
        op.OtherwiseAnswer(Button::Ok);
        op.ExpectDialog("THICKNESSTESTSETUP").Do([&](QDialog& d) {
            auto* list = d.findChild<QListWidget*>("2200");
            auto* scan = d.findChild<QPushButton*>("1");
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
        rig.sim->Deck().Set(MakeDemoDeck(400, 2, 2));
        rig.sim->SetFeedInterval(5);
        Scanner scanner(rig.context);
        ASSERT_TRUE(scanner.Open(nullptr));
        {
            ThroughputTestDialog d(nullptr, scanner);
            check.Check(d, "idle");
            d.show();
            d.RunButton()->click();
            ASSERT_TRUE(ProcessEventsUntil([&] { return d.State() == ThroughputState::Running; }));
            ASSERT_TRUE(ProcessEventsUntil([&] { return d.Field(4701).trimmed().toInt() >= 3; }));  // sheets counted
            check.CheckShowing(d, "running");
            d.RunButton()->click();
            ASSERT_TRUE(ProcessEventsUntil([&] { return d.State() == ThroughputState::Idle; }));
            check.CheckShowing(d, "after a run");
            d.hide();
        }
        scanner.Close();
    });
    catalogue.Add("Print and Select Stacker Test runs", [](WindowCheck& check) {
        {
            TransportRig rig;
            rig.sim->Deck().Set(MakeDemoDeck(2, 2, 2));
            ScriptedOperator op;
            op.OtherwiseAnswer(Button::Ok);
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
            rig.configuration.CurrentModelSettings().selectStacker = 1;
            rig.configuration.CurrentModelSettings().transportPrinter = 1;
            rig.sim->Deck().Set(MakeDemoDeck(2, 2, 2));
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

void AddConnectionWindows(WindowCatalogue& catalogue) {
    catalogue.Add("Scanning...", [](WindowCheck& check) {
        ScanningProgress progress(nullptr, 9999);
        progress.Update(9998);
        check.Check(*progress.Dialog());
    });
    catalogue.Add("Message boxes",
                  [](WindowCheck& check) { CheckMessageBoxKinds(check, "Calibration Sheet Average Errors", "Done."); });
}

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
    return catalogue;
}

}  // namespace

TEST(VetraLayout, EveryWindowFitsItsTextsAtBothFonts) {
    ASSERT_TRUE(desktopScreen);
    EnsureTestApplication();
    const LayoutReport report = RunLayoutCheck(VetraWindows(), KnownToFail, std::cout);
    for (const LayoutFailure& f : report.failures) ADD_FAILURE() << f.Describe().toStdString();
    for (const QString& m : report.mended) ADD_FAILURE() << m.toStdString() << " no longer fails: take it off the list";
    EXPECT_GE(report.windows, 30);
}
