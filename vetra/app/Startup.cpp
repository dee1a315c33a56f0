/*
 * Takes the program from its command line to its exit code. RunVetra settles the start mode,
 * creates the QApplication and loads the configuration, then builds the driver factory, the
 * optional simulator and the window around one ProcedureContext. The window's stored rectangle is
 * applied at once and corrected by FrameFitter when the frame's margins become known. Work that
 * must end the event loop is posted with zero timers, so that it runs inside the loop. Teardown
 * goes window, factory, simulator, and the configuration is saved last, with whatever closing the
 * window put into it.
 */
#include "vetra/app/Startup.h"

#include "winkit/ui/WindowFit.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "vetra/core/ConfigureRules.h"
#include "vetra/demo/DemoSimulator.h"
#include "vetra/app/MainWindow.h"
#include "markhub/OMRFactory.h"
#include "winkit/ui/OperatorInteraction.h"
#include "winkit/ui/ProgramIcons.h"
#include "connection/ProgramStart.h"
#include "vetra/core/ProgramTitle.h"
#include "vetra/demo/UnattendedDemo.h"

// ConfigRect holds edges one past the last pixel, so they are built from left plus width and not
// from QRect::right(). A work area at 1920, 0 of 1280 x 1024 becomes 1920, 0, 3200, 1024.
QRect InitialMainWindowRect(const Configuration& configuration, const QRect& workArea) {
    const ConfigRect area{workArea.left(), workArea.top(), workArea.left() + workArea.width(),
                          workArea.top() + workArea.height()};
    const ConfigRect r = MainWindowRectangle(configuration.Record().mainWindow, area);
    return QRect(r.left, r.top, static_cast<int>(r.Width()), static_cast<int>(r.Height()));
}

namespace {

// Watches a window until its frame margins are known, then fits its inner size to the frame.
class FrameFitter : public QObject {
public:
    // The window is the parent, so it deletes the fitter even if the margins never appear.
    FrameFitter(QWidget& window, const QRect& frame) : QObject(&window), window(window), frame(frame) {
        window.installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Expose:
        case QEvent::WindowStateChange: Fit(); break;
        default: break;
        }
        // False lets the window handle the event as usual; the fitter only listens.
        return false;
    }

private:
    // Fits once and then retires. Until then each early return leaves the filter in place for the
    // next event, so a window that starts maximized is fitted after it goes back to normal size.
    void Fit() {
        if (fitting || !window.isVisible()) return;
        const QRect outer = window.frameGeometry(), inner = window.geometry();
        if (outer == inner) return;  // not decorated yet
        if (window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return;
        // The two right edges, and the two bottom edges, are counted the same way, so their
        // differences are true widths. An outer frame of 800 x 600 at 100, 100 with an inner area
        // of 792 x 566 at 104, 130 gives margins of 4 left, 30 top, 4 right and 4 bottom.
        const QMargins m(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
        // setGeometry sends move and resize events straight back into eventFilter; without this
        // flag Fit would call itself again.
        fitting = true;
        window.setGeometry(frame.marginsRemoved(m));
        window.removeEventFilter(this);
        // Not a plain delete, because the fitter is still inside its own eventFilter call.
        deleteLater();
    }

    QWidget& window;
    const QRect frame;
    bool fitting = false;
};

}  // namespace

void RestoreWindowFrame(QWidget& window, const QRect& frame) {
    // Until the margins are known: the frame's corner and the inner size of the whole frame.
    window.move(frame.topLeft());
    window.resize(frame.size());
    // Not leaked: the fitter deletes itself after fitting, or goes with the window. RunVetra calls
    // this before show(), whose events then drive the fitter.
    new FrameFitter(window, frame);
}

int RunVetra(int argc, char** argv, const VetraSeams& seams) {
    const auto started = std::chrono::steady_clock::now();
    // Read before the QApplication exists, because its constructor takes the options Qt knows out
    // of argc and argv.
    const StartMode mode = ReadStartMode(argc, argv, VetraStartVariables);
    if (mode.headless && !mode.Unattended()) {
        std::fprintf(stderr,
                     "Vetra: no display (neither DISPLAY nor WAYLAND_DISPLAY is set): Vetra needs a desktop.\n"
                     "Without one, VETRA_UNATTENDED_DEMO=DIR CORVAN_SIMULATOR=1 runs its unattended demo.\n");
        return 1;
    }
    // Comes before the QApplication, whose constructor already chooses and opens the display
    // platform.
    PrepareHeadless(mode);
    QApplication app(argc, argv);
    QApplication::setWindowIcon(ProgramIcon(ProgramIconKind::Vetra));
    InstallWindowFit();
    // Nobody answers the unattended demo: a box before its own operator takes over ends the run.
    const std::unique_ptr<OperatorInteraction> startOperator = StartOperator(mode);
    const OperatorScope startScope(startOperator.get());

    // Before any window: the configuration, then the factory.
    Configuration configuration;
    // The callback's box has no parent since no window exists yet, but it does need the
    // QApplication created above.
    const std::string root = GetRootDirectory([] {
        ShowMessage(nullptr, MessageKind::Ok | MessageKind::IconError, QStringLiteral("Warning"),
                    QString::fromUtf8(MissingRootDirectoryMessage));
    });
    configuration.Load(root);
    int code = 0;
    {
        // A recorded scanner (CORVAN_REPLAY) takes the place of the simulated one; it outlives the drivers.
        const std::shared_ptr<void> replay = DemoSimulator::AttachRecordedSession();
        auto factory = std::make_unique<OMRFactory>();

        std::string commandLine;
        // Joins the arguments without the program name, each with a space in front: two arguments
        // a and b give " a b".
        for (int i = 1; i < argc; ++i) commandLine += std::string(" ") + argv[i];
        ProcedureContext context;
        context.configuration = &configuration;
        // A plain pointer: the factory stays owned by the unique_ptr here, and is reset only after
        // the window that uses the context is gone.
        context.factory = factory.get();
        context.modes = ProgramModes::FromCommandLine(commandLine);
        context.rootDirectory = root;
        context.createDriver = seams.createDriver;

        std::unique_ptr<DemoSimulator> demo;
        // Never both: a recorded session leaves demo null, even when the simulator is requested
        // too.
        if (!replay && DemoSimulator::Requested()) {
            demo = std::make_unique<DemoSimulator>(configuration);
            demo->rootDirectory = root;
            demo->manufacturingMode = context.modes.manufacturing;
            demo->Attach();
        }
        {
            // The simulator is also the window's wing, or null for none. The inner block destroys
            // the window while the simulator still exists.
            MainWindow window(context, demo.get());
            context.parent = &window;
            QScreen* screen = QGuiApplication::primaryScreen();
            // Without a screen, a work area of 1024 x 768 stands in.
            const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
            const QRect r = InitialMainWindowRect(configuration, area);
            RestoreWindowFrame(window, r);
            window.show();
            if (seams.onWindow) seams.onWindow(window);
            // Both special modes skip ReportConfigurationStatus, so no warning box or Configure
            // sheet opens in them. Their lambdas capture locals by reference, which holds because
            // app.exec() returns before those locals go.
            if (mode.Unattended()) {
                // No desktop: the demo runs by itself, says where its files are, and ends.
                QTimer::singleShot(0, &window, [&, folder = mode.unattendedFolder] {
                    if (!demo && !replay) {
                        std::fprintf(stderr,
                                     "The unattended demo needs the simulated scanner (CORVAN_SIMULATOR=1) or a "
                                     "recorded one (CORVAN_REPLAY=SESSION-FOLDER).\n");
                        QApplication::exit(1);
                        return;
                    }
                    UnattendedDemoScanner scanner;
                    // Null when a recorded session is replayed.
                    scanner.simulator = demo.get();
                    if (seams.unattendedScanner) seams.unattendedScanner(scanner);
                    const UnattendedDemoOutcome outcome = RunUnattendedDemo(window, context, scanner, folder);
                    for (const std::string& line : UnattendedDemoSummary(outcome)) std::printf("%s\n", line.c_str());
                    // The summary may go to a pipe or file, where printf holds it back in a
                    // buffer.
                    std::fflush(stdout);
                    QApplication::exit(outcome.ok ? 0 : 1);
                });
            } else if (mode.reportStartupTime) {
                // Report once the window has been shown and painted, then leave.
                QTimer::singleShot(0, &window, [&] {
                    // Counted in microseconds and then divided, which keeps the fraction: 12345 us
                    // prints as 12.3 ms.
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
    // Reached however the loop ended, so changes made during the session are saved even if the
    // window was not closed by its frame.
    configuration.Save();
    return code;
}
