// Every window of Vetra through the layout check, at the normal font and at 1.5 times it. A new
// window is checked by adding its entry to the catalogue below.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>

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
#include "vetra/core/Scanner.h"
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
