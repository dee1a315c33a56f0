#include "Startup.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "ConfigureRules.h"
#include "DemoSimulator.h"
#include "MainWindow.h"
#include "OMRFactory.h"
#include "OperatorInteraction.h"
#include "ProgramTitle.h"

QRect InitialMainWindowRect(const Configuration& configuration, const QRect& workArea) {
    const ConfigRect area{workArea.left(), workArea.top(), workArea.left() + workArea.width(),
                          workArea.top() + workArea.height()};
    const ConfigRect r = MainWindowRectangle(configuration.Record().mainWindow, area);
    return QRect(r.left, r.top, r.Width(), r.Height());
}

void ReportConfigurationStatus(MainWindow& window, const Configuration& configuration) {
    if (configuration.Status() == ConfigurationStatus::Loaded) {
        window.UpdateTitle();
        return;
    }
    ShowWarning(&window, ConfigurationStatusMessage(configuration.Status()));
    QTimer::singleShot(0, &window, [&window] { window.RunCommand(Command::Configure); });
}

int RunVetra(int argc, char** argv) {
    const auto started = std::chrono::steady_clock::now();
    QApplication app(argc, argv);

    // Before any window: the configuration, then the factory.
    Configuration configuration;
    const std::string root = GetRootDirectory([] {
        ShowMessage(nullptr, MessageKind::Ok | MessageKind::IconError, QStringLiteral("Warning"),
                    QString::fromUtf8(MissingRootDirectoryMessage));
    });
    configuration.Load(root);
    int code = 0;
    {
        auto factory = std::make_unique<OMRFactory>();

        std::string commandLine;
        for (int i = 1; i < argc; ++i) commandLine += std::string(" ") + argv[i];
        ProcedureContext context;
        context.configuration = &configuration;
        context.factory = factory.get();
        context.modes = ProgramModes::FromCommandLine(commandLine);
        context.rootDirectory = root;

        std::unique_ptr<DemoSimulator> demo;
        if (DemoSimulator::Requested()) {
            demo = std::make_unique<DemoSimulator>(configuration);
            demo->rootDirectory = root;
            demo->manufacturingMode = context.modes.manufacturing;
            demo->Attach();
        }
        {
            MainWindow window(context, demo.get());
            context.parent = &window;
            QScreen* screen = QGuiApplication::primaryScreen();
            const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
            const QRect r = InitialMainWindowRect(configuration, area);
            window.resize(r.size());
            window.move(r.topLeft());
            window.show();
            if (std::getenv("VETRA_STARTUP_TIME")) {
                // Report once the window has been shown and painted, then leave.
                QTimer::singleShot(0, &window, [&] {
                    const auto ms = std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::steady_clock::now() - started)
                                        .count() /
                                    1000.0;
                    const long long epochUs = std::chrono::duration_cast<std::chrono::microseconds>(
                                                  std::chrono::system_clock::now().time_since_epoch())
                                                  .count();
                    std::fprintf(stderr, "main window shown %.1f ms after main, at %lld us\n", ms, epochUs);
                    QApplication::exit(0);
                });
            } else {
                ReportConfigurationStatus(window, configuration);
            }
            code = app.exec();
        }
        // After the window: the factory (closing any driver), then the simulated scanner.
        factory.reset();
        demo.reset();
    }
    configuration.Save();
    return code;
}
