/*
 * Starts the utilities, runs either the main window or one command line, and returns the exit
 * code. The entry function settles how the program starts and builds the application object unless
 * one exists; Run then loads the settings, takes the one-instance lock and fills a context that
 * the window and the operations share. With no arguments left it enters the event loop; otherwise
 * it runs the command line with the window minimized. The context holds plain pointers to local
 * objects, so the order in which these are made and dropped matters.
 */
#include "utilities/app/UtilitiesStartup.h"

#include "winkit/ui/WindowFit.h"

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <memory>
#include <optional>

#include "connection/ProgramStart.h"
#include "utilities/app/ServiceCommandTable.h"
#include "utilities/core/ProgressLines.h"
#include "winkit/ui/FormatMessageBox.h"
#include "winkit/ui/TerminalOperator.h"
#include "utilities/app/LastChance.h"
#include "markhub/OMRFactory.h"
#include "winkit/core/RegistryKey.h"
#include "utilities/app/SingleInstance.h"
#include "utilities/demo/UnattendedTour.h"
#include "utilities/demo/UtilitiesDemo.h"
#include "utilities/app/UtilitiesMainWindow.h"
#include "utilities/core/UtilityContext.h"
#include "utilities/core/UtilityStrings.h"

namespace {

// Nothing thrown inside an event handler may cross the event loop.
class UtilitiesApplication : public QApplication {
public:
    using QApplication::QApplication;
    // Qt delivers events through here. LastChance does not return, so the catch branch needs no
    // result.
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            LastChance();
        }
    }
};

// While the main window is minimized (command-line mode), a box owned by it may stay hidden with
// it: such boxes are shown as windows of their own, still modal to the program.
class VisibleOwnerOperator : public OperatorInteraction {
public:
    explicit VisibleOwnerOperator(OperatorInteraction& inner) : inner(inner) {}

    // The request arrives const, so a copy carries the changed owner. Prompt, the two file
    // requests and Print work the same way.
    Button Message(const MessageRequest& r) override {
        MessageRequest request = r;
        request.owner = Visible(r.owner);
        return inner.Message(request);
    }
    std::optional<QString> Prompt(const PromptRequest& r) override {
        PromptRequest request = r;
        request.owner = Visible(r.owner);
        return inner.Prompt(request);
    }
    std::optional<QString> OpenFile(const FileRequest& r) override {
        FileRequest request = r;
        request.owner = Visible(r.owner);
        return inner.OpenFile(request);
    }
    std::optional<QString> SaveFile(const FileRequest& r) override {
        FileRequest request = r;
        request.owner = Visible(r.owner);
        return inner.SaveFile(request);
    }
    bool Print(QPrinter& printer, const PrintRequest& r) override {
        PrintRequest request = r;
        request.owner = Visible(r.owner);
        return inner.Print(printer, request);
    }
    // The dialog arrives already built, so there is no request whose owner could be replaced.
    int RunDialog(QDialog& dialog) override { return inner.RunDialog(dialog); }

private:
    // A button in a minimized window gives null, the same button in a normal window gives itself,
    // and null stays null.
    static QWidget* Visible(QWidget* owner) {
        QWidget* window = owner ? owner->window() : nullptr;
        return window && window->isMinimized() ? nullptr : owner;
    }
    OperatorInteraction& inner;
};

constexpr char ProgramName[] = "CorvanUtilities";

// Uses the initial title, since the model that decides the final one is unknown until the settings
// are loaded.
void ShowStartupFailure(unsigned id) {
    FormatMessageBox(nullptr, MessageKind::Ok | MessageKind::IconError, QString::fromUtf8(InitialProgramTitle), id);
}

int Run(int argc, char** argv, const UtilitiesSeams& seams, const StartMode& mode) {
    const auto started = std::chrono::steady_clock::now();
    RegisterUtilityStrings();
    // From the first box on: the terminal without a display, the end of the run in the demo.
    const std::unique_ptr<OperatorInteraction> startOperator = StartOperator(mode);
    // Declared after startOperator, so the scope ends before the operator it points to is
    // destroyed.
    const OperatorScope startScope(startOperator.get());
    UtilityContext context;
    try {
        context.settings = LoadUtilitySettings();
    } catch (const RegistryKey::Error&) {
        std::fprintf(stderr, "%s: %s\n", ProgramName, SettingsDiagnostic().c_str());
        ShowStartupFailure(Msg::ConfigurationInvalid);
        return 1;
    } catch (...) {
        ShowStartupFailure(Msg::UnexpectedError);
        return 1;
    }
    context.programTitle = ProgramTitleFor(context.settings.model);
    SetLastChanceTitle(context.programTitle);
    InstallLastChanceHandler();

    // Lives until Run returns, so the lock is still held while the window, the factory and the
    // simulator are taken down.
    SingleInstance instance(QStringLiteral("corvan-utilities"));
    if (!instance.Acquire()) {
        if (!instance.Unchecked()) {
            std::fprintf(stderr, "%s: %s; this start exits with code 1.\n", ProgramName,
                         instance.Why().toLocal8Bit().constData());
            // The answer does not change the outcome: this start ends with 1 even if no window was
            // raised.
            instance.AskRunningToRaise();
            return 1;
        }
        std::fprintf(stderr, "%s: runs without the one-instance check: %s.\n", ProgramName,
                     instance.Why().toLocal8Bit().constData());
    }

    const std::string commandLine = JoinArguments(argc, argv);
    // A recorded scanner (CORVAN_REPLAY) takes the place of the simulated one; it outlives the drivers.
    const std::shared_ptr<void> replay = UtilitiesDemo::AttachRecordedSession();
    auto factory = std::make_unique<OMRFactory>();
    context.factory = factory.get();
    context.createDriver = seams.createDriver;
    context.pause = seams.pause;
    std::unique_ptr<UtilitiesDemo> demo;
    // A recorded session wins when both are asked for; demo then stays null, and the unattended
    // tour below ends with code 1.
    if (!replay && UtilitiesDemo::Requested()) demo = std::make_unique<UtilitiesDemo>(context.settings);

    int code = 0;
    {
        UtilitiesMainWindow window(context);
        context.parent = &window;
        if (demo) demo->AddMenu(window.menuBar(), &window);
        instance.onRaise = [&window] {
            if (window.isMinimized()) window.showNormal();
            window.raise();
            window.activateWindow();
        };
        if (commandLine.empty()) {
            window.show();
            if (seams.onWindow) seams.onWindow(window);
            if (mode.Unattended()) {
                // No desktop: the tour runs by itself, says where its pictures are, and ends.
                QTimer::singleShot(0, &window, [&, folder = mode.unattendedFolder] {
                    // A zero timer fires only once the event loop runs, so the exit calls here
                    // have a loop to end. The locals captured by reference are still alive,
                    // because exec returns inside this block.
                    if (!demo) {
                        std::fprintf(stderr, "The unattended demo needs the simulated scanner (CORVAN_SIMULATOR=1).\n");
                        QApplication::exit(1);
                        return;
                    }
                    const UnattendedTourOutcome outcome = RunUnattendedTour(window, context, *demo, folder);
                    for (const std::string& line : UnattendedTourSummary(outcome)) std::printf("%s\n", line.c_str());
                    std::fflush(stdout);
                    QApplication::exit(outcome.ok ? 0 : 1);
                });
            } else if (mode.reportStartupTime) {
                // For a headless check: report once the window is up, then leave.
                QTimer::singleShot(0, &window, [started] {
                    // Counted from the start of Run, so building the application object is not
                    // included.
                    const double ms =
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
                    std::fprintf(stderr, "main window shown %.1f ms after start\n", ms);
                    QApplication::exit(0);
                });
            }
            code = QApplication::exec();
        } else {
            window.showMinimized();
            if (seams.onWindow) seams.onWindow(window);
            // Wraps the operator now in force. The scope declared after it ends first, while the
            // wrapper still exists.
            VisibleOwnerOperator visible(Operator());
            OperatorScope scope(&visible);
            ProgressLines progress;
            context.progress = &progress;
            code = RunCommandLine(context, CommandLineOptions(), commandLine);
            // progress is about to go out of scope, so the context must not keep its address.
            context.progress = nullptr;
        }
        context.parent = nullptr;
    }
    // After the window: the factory (closing any driver), then the simulated scanner.
    factory.reset();
    // Left to the end of the function, demo would go first, as it was declared after factory; the
    // explicit resets turn that order round.
    demo.reset();
    return code;
}

}  // namespace

int RunCorvanUtilities(int argc, char** argv, const UtilitiesSeams& seams) {
    StartMode mode = ReadStartMode(argc, argv, UtilitiesStartVariables);
    // Qt allows one application object per process. With one already in place, neither the
    // exception guard of UtilitiesApplication nor the window fitting is set up here.
    if (QCoreApplication::instance()) {
        mode.headless = false;  // the application in place has its platform
        return Run(argc, argv, seams, mode);
    }
    // Without a display, a start with /Help passes because argc is 2, while a bare start stops
    // here.
    if (mode.headless && argc < 2 && !mode.Unattended()) {
        std::fprintf(stderr,
                     "%s: no display (neither DISPLAY nor WAYLAND_DISPLAY is set): the main window needs a "
                     "desktop.\nWithout one, give an option, for example: %s /Help\n",
                     ProgramName, ProgramName);
        return 1;
    }
    // No window is ever seen, and nothing waits for a click; the offscreen platform keeps quiet.
    PrepareHeadless(mode);
    // Made after PrepareHeadless, since Qt picks its platform during construction. It takes argc
    // by reference and lowers it, so a start with only toolkit arguments such as -style fusion
    // counts as one without a command.
    UtilitiesApplication app(argc, argv);  // removes the toolkit's own arguments
    InstallWindowFit();
    return Run(argc, argv, seams, mode);
}
