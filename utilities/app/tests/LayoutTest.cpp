// Every window of CorvanUtilities through the layout check, at the normal font and at 1.5 times
// it, on the virtual USB scanner. A new window is checked by adding its entry to the catalogue.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>

#include <fstream>
#include <iostream>
#include <memory>

#include "testsupport/ServiceRecordingDriver.h"
#include "testsupport/SimulatedUSBRig.h"
#include "utilities/about/AboutBox.h"
#include "utilities/app/UtilitiesMainWindow.h"
#include "utilities/calibration/Calibration.h"
#include "utilities/calibration/CalibrationMath.h"
#include "utilities/calibration/ConversionCurves.h"
#include "utilities/calibration/SheetProgress.h"
#include "testsupport/ScratchDirectory.h"
#include "utilities/calibration/TableDownload.h"
#include "drivers/serial/SerialPort.h"
#include "utilities/core/ControllerFailure.h"
#include "utilities/core/UtilitySettings.h"
#include "utilities/core/UtilityStrings.h"
#include "utilities/download/DownloadSoftware.h"
#include "utilities/editor/EditController.h"
#include "utilities/helpers/BedHelper.h"
#include "utilities/helpers/ReadHeadHelper.h"
#include "utilities/loopback/LoopbackDialog.h"
#include "winkit/ui/OperatorInteraction.h"
#include "winkit/ui/testing/LayoutCheck.h"
#include "winkit/ui/testing/ScreenPlacement.h"
#include "winkit/ui/testing/ScriptedOperator.h"

namespace {

const bool desktopScreen = UseScreenConfiguration(CORVAN_DESKTOP_SCREEN);

// Windows still known to fail; each is taken off as it is mended.
const std::set<QString> KnownToFail = {};

void Click(QWidget& w, const char* name) {
    auto* b = w.findChild<QAbstractButton*>(QString::fromUtf8(name));
    ASSERT_NE(b, nullptr) << name;
    b->click();
}

// Runs an operation of the program on the rig; the dialog named `dialog` is checked in each of
// the states `drive` puts it in (drive ends it).
void CheckOperationDialog(WindowCheck& check, const char* dialog, const std::function<bool(UtilityContext&)>& run,
                          const std::function<void(QDialog&, WindowCheck&)>& drive, Model model = ModelCorvan15USB,
                          int readHeadType = 1, USBSimulatorOptions options = {}) {
    static int serial = 0;
    SimulatedUSBRig rig("layout-" + std::to_string(serial++), model, options);
    rig.context.settings.readHeadType = readHeadType;
    ScriptedOperator op;
    op.OtherwiseAnswer(Button::Ok);
    op.ExpectDialog(dialog).Within(60000).Do([&](QDialog& d) { drive(d, check); });
    run(rig.context);
}

// The model axis: each USB model the program serves, with the settings and the interface board
// that change its windows (the sub-model line, the thickness sensor, the printer, the head type,
// the board's name). Corvan 10 has no simulator: its windows open on a recording driver.
struct ServiceModel {
    const char* name;
    Model model;
    int subModel;
    int readHeadType;
    bool printer;
    bool nZeb;
};
const ServiceModel ServiceModels[] = {
    {"Corvan 10, sub-model 60, .200 Offset heads, no printer, earlier board", ModelCorvan10, 3, 2, false, false},
    {"Corvan 15/16, .166 heads, N-ZEB board", ModelCorvan15USB, -1, 0, true, true},
    {"Corvan 21, .200 LR heads, earlier board", ModelCorvan21USB, -1, 4, true, false},
};

bool Simulated(const ServiceModel& m) { return m.model != ModelCorvan10; }

// Runs the operation on a scanner of the model (simulated where a simulator exists) with the
// model's settings; `dialog` is checked in the states `drive` puts it in.
void CheckOnModel(WindowCheck& check, const ServiceModel& m, const char* dialog,
                  const std::function<bool(UtilityContext&)>& run,
                  const std::function<void(QDialog&, WindowCheck&)>& drive) {
    auto configure = [&](UtilityContext& c) {
        c.settings.model = m.model;
        c.settings.subModel = m.subModel;
        c.settings.readHeadType = m.readHeadType;
        c.settings.transportPrinterInstalled = m.printer;
        c.programTitle = ProgramTitleFor(m.model);
    };
    ScriptedOperator op;
    op.OtherwiseAnswer(Button::Ok);
    op.ExpectDialog(dialog).Within(60000).Do([&](QDialog& d) { drive(d, check); });
    if (Simulated(m)) {
        static int serial = 0;
        USBSimulatorOptions options;
        options.nZeb = m.nZeb;
        SimulatedUSBRig rig("layout-model-" + std::to_string(serial++), m.model, options);
        configure(rig.context);
        run(rig.context);
    } else {
        ServiceRecordingDriver driver(m.model);
        driver.SetNZeb(m.nZeb);
        UtilityContext context;
        configure(context);
        context.settings.port = 2;
        context.createDriver = [&](Model) { return &driver; };
        context.pause = [](int) {};
        run(context);
    }
    op.Verify();
}

QString Named(const ServiceModel& m, const QString& state = {}) {
    return state.isEmpty() ? QString::fromUtf8(m.name) : QString::fromUtf8(m.name) + ", " + state;
}

void AddMainWindow(WindowCatalogue& catalogue) {
    catalogue.Add("CorvanUtilities main window", [](WindowCheck& check) {
        UtilityContext context;
        UtilitiesMainWindow window(context);
        check.Check(window);
        // The title names the model; Corvan 10 has no thickness sensor to calibrate.
        for (const ServiceModel& m : ServiceModels) {
            UtilityContext c;
            c.settings.model = m.model;
            c.settings.subModel = m.subModel;
            c.programTitle = ProgramTitleFor(m.model);
            UtilitiesMainWindow w(c);
            check.Check(w, Named(m));
        }
    });
    catalogue.Add("About", [](WindowCheck& check) {
        CheckOperationDialog(
            check, "ABOUT", [](UtilityContext& c) { return ShowAbout(c, 0, false); },
            [](QDialog& d, WindowCheck& check) {
                check.CheckShowing(d, "scanner answering");
                d.accept();
            });
        // No scanner: the port cannot be opened.
        ServiceRecordingDriver driver(ModelCorvan21USB);
        driver.onOpen = [] { throw OMRScanner::DeviceOpenError("COM3"); };
        UtilityContext context;
        context.settings.model = ModelCorvan21USB;
        context.createDriver = [&](Model) { return &driver; };
        ScriptedOperator op;
        op.ExpectDialog("ABOUT").Do([&](QDialog& d) {
            check.CheckShowing(d, "no scanner");
            d.accept();
        });
        ShowAbout(context, 0, false);
        // The configuration lines and the board's name of each model.
        for (const ServiceModel& m : ServiceModels)
            CheckOnModel(
                check, m, "ABOUT", [](UtilityContext& c) { return ShowAbout(c, 0, false); },
                [&m](QDialog& d, WindowCheck& check) {
                    check.CheckShowing(d, Named(m, "scanner answering"));
                    d.accept();
                });
    });
}

void AddDownloads(WindowCatalogue& catalogue) {
    catalogue.Add(DownloadSoftwareTitle, [](WindowCheck& check) {
        for (bool printer : {true, false}) {
            SoftwareFileSet files{"/home/technician/.local/share/corvan-demo/Firmware/Bed.hex",
                                  "/home/technician/.local/share/corvan-demo/Firmware/TopReadHead.hex",
                                  "/home/technician/.local/share/corvan-demo/Firmware/BottomReadHead.hex",
                                  "/home/technician/.local/share/corvan-demo/Firmware/Printer.hex"};
            ScriptedOperator op;
            op.ExpectDialog("DOWNLOADSOFTWARE").Do([&](QDialog& d) {
                check.CheckShowing(d, printer ? "transport printer" : "no transport printer");
                d.reject();
            });
            RunDownloadSoftwareDialog(nullptr, files, printer);
        }
    });
    catalogue.Add(DownloadCalibrationTablesTitle, [](WindowCheck& check) {
        for (bool thickness : {true, false}) {
            CalibrationTablePaths paths;
            for (auto& p : paths) p = "/home/technician/.local/share/corvan-demo/Tables/TopReadHead.cnv";
            ScriptedOperator op;
            op.ExpectDialog("DOWNLOADCALIBRATIONTABLES").Do([&](QDialog& d) {
                check.CheckShowing(d, thickness ? "thickness sensor" : "no thickness sensor");
                d.reject();
            });
            RunDownloadCalibrationTablesDialog(nullptr, paths, thickness);
        }
    });
    catalogue.Add("Service messages", [](WindowCheck& check) {
        const MessageRequest messages[] = {
            {nullptr, DownloadSoftwareTitle, "Download complete.", MessageKind::Ok | MessageKind::IconInformation, {}},
            {nullptr,
             DownloadCalibrationTablesTitle,
             "Download complete.",
             MessageKind::Ok | MessageKind::IconInformation,
             {}},
            {nullptr,
             CalibrateBottomTitle,
             "Calibration complete.",
             MessageKind::Ok | MessageKind::IconInformation,
             {}},
            {nullptr,
             CalibrateThicknessTitle,
             "Place a 4-mil sheet in the input hopper.",
             MessageKind::OkCancel | MessageKind::IconInformation,
             {}},
            {nullptr, CalibrateTopTitle, "Calibration aborted.", MessageKind::Ok | MessageKind::IconWarning, {}},
        };
        for (const MessageRequest& m : messages) CheckMessageBox(check, m);
        // A silent read head met by a calibration: the message and the line naming the controller.
        ControllerLinks::Remember(2);
        const FailureMessage silent = MapFailure(
            CalibrationFailureTable(),
            std::make_exception_ptr(OMRScanner::ProtocolACKTimeoutError(PortTable::DevicePath(3).c_str(), 0x2A, 200)),
            CalibrateTopTitle);
        EXPECT_FALSE(silent.detail.empty());
        CheckMessageBox(check, {nullptr, QString::fromStdString(silent.caption), QString::fromStdString(silent.text),
                                MessageKind::Ok | MessageKind::IconError, QString::fromStdString(silent.detail)});
        CheckMessageBoxKinds(check, EditControllerTitle, "Done.");
    });
}

void AddHelpers(WindowCatalogue& catalogue) {
    catalogue.Add(BedHelperTitle, [](WindowCheck& check) {
        // Every model idle (Corvan 10 greys pre-pick and folded, no printer greys print); on the
        // simulated ones also while the motor runs and while sheets feed continuously.
        for (const ServiceModel& m : ServiceModels)
            CheckOnModel(
                check, m, "BEDHELPER", [](UtilityContext& c) { return BedHelper(c, 0, false); },
                [&m](QDialog& d, WindowCheck& check) {
                    check.CheckShowing(d, Named(m, "idle"));
                    if (Simulated(m))
                        for (const char* button : {"run", "feedContinuous"}) {
                            Click(d, button);
                            check.CheckShowing(d, Named(m, QStringLiteral("%1 running").arg(button)));
                            Click(d, button);
                            QTRY_VERIFY_WITH_TIMEOUT(d.findChild<QAbstractButton*>("close")->isEnabled(), 20000);
                        }
                    check.CheckShowing(d, Named(m, "after a run"));
                    d.reject();
                });
    });
    // The two displays of the bed helper, each while it polls: the bed status on one model,
    // the A/D values on each (Corvan 10 has no thickness roller solenoid).
    catalogue.Add("Bed helper displays", [](WindowCheck& check) {
        auto poll = [](const char* button, const char* name, const QString& state) {
            return [=](QDialog& bed, WindowCheck& check) {
                ScriptedOperator inner;
                inner.OtherwiseAnswer(Button::Ok);
                inner.ExpectDialog(name).Within(30000).Do([&](QDialog& d) {
                    QTest::qWait(150);  // a few readings
                    check.CheckShowing(d, state);
                    QTest::keyClick(&d, Qt::Key_Escape);
                    QTRY_VERIFY_WITH_TIMEOUT(!d.isVisible(), 20000);
                });
                Click(bed, button);
                bed.reject();
            };
        };
        CheckOperationDialog(
            check, "BEDHELPER", [](UtilityContext& c) { return BedHelper(c, 0, false); },
            poll("bedStatus", "BEDSTATUS", "polling"));
        for (const ServiceModel& m : ServiceModels)
            CheckOnModel(
                check, m, "BEDHELPER", [](UtilityContext& c) { return BedHelper(c, 0, false); },
                poll("adValues", "ADVALUES", Named(m, "A/D values polling")));
    });
    catalogue.Add(ReadHeadHelperTitle, [](WindowCheck& check) {
        // Each model's heads: after the gain is read, and while it scans continuously (the
        // line read head of Corvan 21 offers the scan modes).
        for (const ServiceModel& m : ServiceModels)
            CheckOnModel(
                check, m, "READHEADHELPER", [](UtilityContext& c) { return ReadHeadHelper(c, 0, false); },
                [&m](QDialog& d, WindowCheck& check) {
                    check.CheckShowing(d, Named(m, "idle"));
                    if (!Simulated(m)) return d.reject();
                    Click(d, "readGain");
                    check.CheckShowing(d, Named(m, "gain read"));
                    auto* text = d.findChild<QPlainTextEdit*>("text");
                    ASSERT_NE(text, nullptr);
                    const QString gain = text->toPlainText();
                    Click(d, "scanContinuous");
                    QTRY_VERIFY_WITH_TIMEOUT(text->toPlainText() != gain, 20000);
                    check.CheckShowing(d, Named(m, "scanning continuously"));
                    Click(d, "scanContinuous");
                    QTRY_VERIFY_WITH_TIMEOUT(d.findChild<QAbstractButton*>("close")->isEnabled(), 20000);
                    check.CheckShowing(d, Named(m, "after a scan"));
                    d.reject();
                });
        for (int headType : {1, 3}) {
            CheckOperationDialog(
                check, "READHEADHELPER", [](UtilityContext& c) { return ReadHeadHelper(c, 0, false); },
                [headType](QDialog& d, WindowCheck& check) {
                    check.CheckShowing(d, QStringLiteral("read head type %1").arg(headType));
                    d.reject();
                },
                ModelCorvan15USB, headType);
        }
    });
    catalogue.Add(EditControllerTitle, [](WindowCheck& check) {
        CheckOperationDialog(
            check, "EDITCONTROLLER", [](UtilityContext& c) { return EditController(c, 0, false); },
            [](QDialog& d, WindowCheck& check) {
                check.CheckShowing(d);
                d.accept();
            });
        // Registers and memory of each model's controllers (no printer greys "&Printer").
        for (const ServiceModel& m : ServiceModels)
            CheckOnModel(
                check, m, "EDITCONTROLLER", [](UtilityContext& c) { return EditController(c, 0, false); },
                [&m](QDialog& d, WindowCheck& check) {
                    Click(d, "top");
                    Click(d, "memory");
                    check.CheckShowing(d, Named(m, "top read head memory"));
                    Click(d, "bed");
                    Click(d, "registers");
                    d.accept();
                });
    });
    catalogue.Add("Loopback tests", [](WindowCheck& check) {
        for (int mode : {FiberOptic, ControllerFirmware, ControllerBootLoader}) {
            CheckOperationDialog(
                check, "LOOPBACKTEST", [mode](UtilityContext& c) { return LoopbackTest(c, mode, false); },
                [mode](QDialog& d, WindowCheck& check) {
                    check.CheckShowing(d, QString::fromUtf8(LoopbackCaption(mode)));
                    d.reject();
                });
        }
        // While passes run and after them, on the fiber-optic wiring with a cable that spoils
        // what the bed sends: every pass fails, the last error message names the channel.
        USBSimulatorOptions fiber;
        fiber.fiberLoopback = true;
        static int serial = 0;
        SimulatedUSBRig rig("layout-loopback-" + std::to_string(serial++), ModelCorvan15USB, fiber);
        rig.Sim().SetFiberFault({USBFiberFault::FlipBits, USBSimulator::Bed, 1, 0x01, 1});
        ScriptedOperator op;
        op.OtherwiseAnswer(Button::Ok);
        op.ExpectDialog("LOOPBACKTEST").Within(60000).Do([&](QDialog& d) {
            auto* passes = d.findChild<QListWidget*>("passes");
            ASSERT_NE(passes, nullptr);
            Click(d, "run");
            QTRY_VERIFY_WITH_TIMEOUT(passes->count() >= 2, 20000);
            check.CheckShowing(d, "fiber-optic, failing passes running");
            Click(d, "run");
            QTRY_VERIFY_WITH_TIMEOUT(d.findChild<QAbstractButton*>("close")->isEnabled(), 20000);
            check.CheckShowing(d, "fiber-optic, after failing passes");
            d.reject();
        });
        LoopbackTest(rig.context, FiberOptic, false);
        op.Verify();
    });
}

// The calibrations' windows: the prompt of each, the "Scanning..." window while sheets go
// through, and the conversion curves of a downloaded table beside one whose file is missing.
// The file dialogs of the table and software fields, over folders holding the demo's files.
void AddFileDialogs(WindowCatalogue& catalogue) {
    catalogue.Add("Browse For Calibration Table File", [](WindowCheck& check) {
        ScratchDirectory dir;
        for (const char* name :
             {"Thickness.c", "TopReadHead.g", "TopReadHead.c", "BottomReadHead.g", "BottomReadHead.c"})
            std::ofstream(dir.Dir() / name, std::ios::binary) << std::string(3010, '\x20');
        const QString folder = QString::fromStdString(dir.Dir().string());
        CheckFileDialog(check,
                        {nullptr, "Browse For Calibration Table File", folder, "Thickness.c",
                         "Conversion Table Files (*.c *.C);;Gain Table Files (*.g *.G);;All Files (*)", "", true},
                        false);
    });
    catalogue.Add("Browse For Software File", [](WindowCheck& check) {
        ScratchDirectory dir;
        for (const char* name : {"Bed.hex", "TopReadHead.hex", "BottomReadHead.hex", "Printer.hex", "Damaged.hex"})
            std::ofstream(dir.Dir() / name, std::ios::binary) << ":00000001FF\n";
        const QString folder = QString::fromStdString(dir.Dir().string());
        CheckFileDialog(check, {nullptr, "Browse For Software File", folder, "Bed.hex", "All Files (*)", "", true},
                        false);
    });
}

void AddCalibrations(WindowCatalogue& catalogue) {
    catalogue.Add("Calibration prompts", [](WindowCheck& check) {
        const std::function<bool(UtilityContext&)> calibrations[] = {
            [](UtilityContext& c) { return CalibrateReadHead(c, 0, false); },
            [](UtilityContext& c) { return CalibrateReadHead(c, 1, false); },
            [](UtilityContext& c) { return CalibrateThicknessSensor(c, 0, false); }};
        for (const auto& calibrate : calibrations) {
            ServiceRecordingDriver driver;
            UtilityContext context;
            context.settings.port = 2;
            context.createDriver = [&](Model) { return &driver; };
            ScriptedOperator op;
            op.ExpectMessage()
                .OnShow([&](const Interaction& i) {
                    CheckMessageBox(check, {nullptr, i.caption, i.text, i.style, i.detail});
                })
                .Answer(Button::Cancel);
            calibrate(context);
            op.Verify();
        }
    });
    catalogue.Add("Calibration progress", [](WindowCheck& check) {
        auto progress = OpenSheetProgress(nullptr, 9999);
        progress->Update(9998);
        QWidget* window = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "SCANNINGPROGRESS" && w->isVisible()) window = w;
        ASSERT_NE(window, nullptr);
        check.CheckShowing(*window, "last sheet");
        progress->Complete();
    });
    catalogue.Add("Conversion curves", [](WindowCheck& check) {
        ScratchDirectory dir;
        using namespace Calibration;
        DeckRows rows{};
        const DeckLayout l = LayoutFor(Head::Top);
        for (int c = 0; c < CellCount; ++c) {
            rows[l.white][c] = 10;
            rows[l.level7][c] = 30;
            rows[l.levelF][c] = 50;
        }
        const ConversionTable table = BuildConversionTable(rows, Head::Top);
        const std::string top = dir.Dir().string() + "/TopReadHead.cnv";
        std::ofstream(top, std::ios::binary)
            .write(reinterpret_cast<const char*>(table.data()), static_cast<std::streamsize>(table.size()));
        ScriptedOperator op;
        op.OtherwiseAnswer(Button::Ok);
        op.ExpectDialog("CONVERSIONCURVES").Do([&](QDialog& d) {
            check.CheckShowing(d, "one table missing");
            d.reject();
        });
        ShowConversionCurves(nullptr, top, dir.Dir().string() + "/Tables/BottomReadHead.cnv");
        op.Verify();
    });
}

WindowCatalogue UtilitiesWindows() {
    WindowCatalogue catalogue;
    AddMainWindow(catalogue);
    AddDownloads(catalogue);
    AddHelpers(catalogue);
    AddCalibrations(catalogue);
    AddFileDialogs(catalogue);
    return catalogue;
}

}  // namespace

TEST(UtilitiesLayout, EveryWindowFitsItsTextsAtBothFonts) {
    ASSERT_TRUE(desktopScreen);
    EnsureTestApplication();
    RegisterUtilityStrings();
    const LayoutReport report = RunLayoutCheck(UtilitiesWindows(), KnownToFail, std::cout);
    for (const LayoutFailure& f : report.failures) ADD_FAILURE() << f.Describe().toStdString();
    for (const QString& m : report.mended) ADD_FAILURE() << m.toStdString() << " no longer fails: take it off the list";
    EXPECT_GE(report.windows, 25);
}

// The same windows on a 144-DPI screen of 1280 by 1024 pixels: Qt scales every size by 1.5, the
// fixed ones too, and the screen holds 853 by 683 of them, so windows open at their least size.
// The screen's DPI is set before the application exists: ctest runs this case alone with
// QT_FONT_DPI=144 (the test "...AHighDpiScreen/144dpi").
TEST(UtilitiesLayout, EveryWindowFitsAHighDpiScreen) {
    ASSERT_TRUE(desktopScreen);
    EnsureTestApplication();
    if (ScreenDpi() != 144) GTEST_SKIP() << "runs with QT_FONT_DPI=144";
    RegisterUtilityStrings();
    const LayoutReport report = RunLayoutCheck(UtilitiesWindows(), KnownToFail, std::cout, LayoutPasses::NormalFont);
    for (const LayoutFailure& f : report.failures) ADD_FAILURE() << f.Describe().toStdString();
    for (const QString& m : report.mended) ADD_FAILURE() << m.toStdString() << " no longer fails: take it off the list";
    EXPECT_GE(report.windows, 25);
}
