// The program as a process: one instance per user, and what becomes of an exception nothing caught.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QLocalSocket>
#include <QProcess>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "utilities/app/LastChance.h"
#include "winkit/ui/OperatorInteraction.h"
#include "utilities/app/SingleInstance.h"
#include "utilities/core/UtilityStrings.h"
#include "testsupport/ServiceSettingsStore.h"
#include "testsupport/ProgramSandbox.h"

namespace {

// Starts from the sandbox's environment for the scratch folder. The offscreen platform lets the
// program run without a display.
QProcessEnvironment ProgramEnvironment(const Scratch& dir) {
    QProcessEnvironment env = ProgramSandbox(dir.Path()).Environment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // Keeps a value inherited from the caller's shell from reaching the program; the tour below
    // sets it again where it wants the simulator.
    env.remove("CORVAN_SIMULATOR");
    return env;
}

TEST(SecondInstance, ExitsWithOneEvenWithAnOptionWhileTheFirstRuns) {
    Scratch dir;
    StoreContents::Valid().Use(dir);
    QProcess first;
    first.setProcessEnvironment(ProgramEnvironment(dir));
    first.start(QStringLiteral(CORVAN_UTILITIES_PROGRAM), {});
    ASSERT_TRUE(first.waitForStarted(10000));
    // The first instance listens once it holds the lock.
    SingleInstance probe(QStringLiteral("corvan-utilities"));
    const QString socketPath = QString::fromStdString(dir.Path()) + "/corvan-utilities.socket";
    bool listening = false;
    // Each failed try waits at most 100 ms for the connection and 100 ms on the process, so the
    // loop gives up after about a minute. A refused connection returns at once, and the second
    // wait then sets the pace.
    for (int attempt = 0; attempt < 300 && !listening; ++attempt) {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        listening = socket.waitForConnected(100);
        if (!listening) first.waitForFinished(100);  // bounded wait; also notices an early exit
        ASSERT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().toStdString();
    }
    // The second instance may start only now; earlier, the two would race for the lock and either
    // could win.
    ASSERT_TRUE(listening);

    QProcess second;
    second.setProcessEnvironment(ProgramEnvironment(dir));
    second.start(QStringLiteral(CORVAN_UTILITIES_PROGRAM), {QStringLiteral("/Help")});
    ASSERT_TRUE(second.waitForFinished(30000)) << "the second instance waited for something";
    // Checked along with the exit code because QProcess gives a meaningful code only after a
    // normal exit.
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_EQ(first.state(), QProcess::Running);
    first.kill();
    // Lets the process end before the scratch folder goes out of scope.
    first.waitForFinished(10000);
}

TEST(SingleInstanceLock, PerUserFileOpenedWithoutFollowingLinks) {
    Scratch dir;
    ::setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
    {
        // Two objects in one process stand in for two programs, so the lock must also conflict
        // within a process. POSIX record locks taken with fcntl() would not, as they belong to the
        // process.
        SingleInstance one(QStringLiteral("lock-test"));
        SingleInstance two(QStringLiteral("lock-test"));
        EXPECT_TRUE(one.Acquire());
        EXPECT_FALSE(two.Acquire());
        // The mask keeps only group read and the read and write bits of others, and none may be
        // set: mode 0600 passes, 0640 fails.
        EXPECT_EQ(QFileInfo(one.LockPath()).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup),
                  QFileDevice::Permissions());
    }
    // A link planted where the lock file goes is not followed.
    const std::string target = dir.File("elsewhere");
    // create_symlink() throws if the name is already taken.
    std::filesystem::remove(dir.File("planted.lock"));
    std::filesystem::create_symlink(target, dir.File("planted.lock"));
    SingleInstance planted(QStringLiteral("planted"));
    EXPECT_FALSE(planted.Acquire());
    // The link dangles, so an open that followed it and created the file would have left one here.
    EXPECT_FALSE(std::filesystem::exists(target));
    ::unsetenv("XDG_RUNTIME_DIR");
    SingleInstance shared(QStringLiteral("lock-test"));
    // For user 1000 the path ends in "/corvan-1000/lock-test.lock". Only the path is compared; the
    // lock is not taken.
    EXPECT_TRUE(shared.LockPath().endsWith("/corvan-" + QString::number(::getuid()) + "/lock-test.lock"))
        << shared.LockPath().toStdString();
}

// Without a runtime folder the lock lives in a folder of the user's own in the shared temporary
// folder. Whatever was planted there first is not obeyed: the program runs without the check.
TEST(SingleInstanceLock, APrivateFolderOthersCannotPlantOrTake) {
    Scratch dir;
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", dir.Path().c_str(), 1);
    // The path the program is expected to choose under TMPDIR, and the place where the cases plant
    // something first.
    const std::string folder = dir.File("corvan-" + std::to_string(::getuid()));
    namespace fs = std::filesystem;
    // One situation found at startup: plant() runs before the instance exists, and what names the
    // case in failure messages.
    struct Planted {
        const char* what;
        std::function<void()> plant;
        const char* why;  // the end of Why(); nullptr: the lock is taken
    };
    const Planted cases[] = {
        {"nothing", [] {}, nullptr},
        {"a link to a folder", [&] { fs::create_directory_symlink(dir.Path(), folder); }, " is a link"},
        {"a file", [&] { dir.Write("corvan-" + std::to_string(::getuid()), "x"); }, " is no folder"},
        {"a folder others may write",
         [&] {
             // The umask cuts the mode of a new folder, typically to 0755, so chmod() sets the
             // wanted mode exactly.
             fs::create_directory(folder);
             ::chmod(folder.c_str(), 0777);
         },
         " has mode 0777, not 0700"},
        {"a folder of another user",
         [&] {
             fs::create_directory(folder);
             ::chmod(folder.c_str(), 0700);
             // Only root can give a folder away. For any other user it stays their own with mode
             // 0700, and the case then expects the lock to be taken.
             if (::getuid() == 0) (void)!::chown(folder.c_str(), 65534, 65534);
         },
         ::getuid() == 0 ? " belongs to user 65534" : nullptr},
        {"a link in place of the lock file",
         [&] {
             fs::create_directory(folder);
             ::chmod(folder.c_str(), 0700);
             // The folder itself is in order here, so the refusal has to come from opening the
             // lock file. Its text is that of ELOOP, which open() reports for a final link it was
             // told not to follow.
             fs::create_symlink(dir.File("elsewhere"), folder + "/lock-test.lock");
         },
         ": Too many levels of symbolic links"},
    };
    for (const Planted& c : cases) {
        // Clears what the last case left. remove_all() deletes a link itself and not its target,
        // which matters after the second case, where the link points to the scratch folder.
        fs::remove_all(folder);
        c.plant();
        SingleInstance instance(QStringLiteral("lock-test"));
        EXPECT_EQ(instance.PrivateFolder().toStdString(), folder);
        if (!c.why) {
            EXPECT_TRUE(instance.Acquire()) << c.what << ": " << instance.Why().toStdString();
            struct stat st {};
            // lstat() and not stat(), so a link to a folder would not pass for a folder.
            ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_mode & 0777, 0700u) << c.what;
            continue;
        }
        EXPECT_FALSE(instance.Acquire()) << c.what;
        // Acquire() is also false when another instance holds the lock, as in the test above, so
        // its result alone does not show that the check was given up.
        EXPECT_TRUE(instance.Unchecked()) << c.what;
        // Only the ending is compared, which leaves the wording in front of it open.
        EXPECT_TRUE(instance.Why().endsWith(QString::fromUtf8(c.why)))
            << c.what << ": " << instance.Why().toStdString();
        EXPECT_FALSE(fs::exists(dir.File("elsewhere"))) << c.what;
    }
    fs::remove_all(folder);
    ::unsetenv("TMPDIR");
}

// Writes what would be shown, so the dying child tells its parent.
class PrintingOperator : public OperatorInteraction {
public:
    Button Message(const MessageRequest& r) override {
        // The "box" prefix marks text that went through the operator, which lets the death test
        // tell it from a line written straight to stderr.
        std::fprintf(stderr, "box [%s] %s\n", r.caption.toUtf8().constData(), r.text.toUtf8().constData());
        return Button::Ok;
    }
    std::optional<QString> Prompt(const PromptRequest&) override { return std::nullopt; }
    std::optional<QString> OpenFile(const FileRequest&) override { return std::nullopt; }
    std::optional<QString> SaveFile(const FileRequest&) override { return std::nullopt; }
    bool Print(QPrinter&, const PrintRequest&) override { return false; }
    int RunDialog(QDialog&) override { return 0; }
};

// Nothing above catches what f throws.
void EscapeEverything(void (*f)()) noexcept { f(); }

TEST(LastChanceDeathTest, MessageOneOnTheWindowThreadStderrElsewhereExitOne) {
    // In this style the child starts the test binary afresh and runs this test from its top, so
    // the title and the handler set below are in place there too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    RegisterUtilityStrings();
    SetLastChanceTitle("Corvan\u00AE 21 Utilities");
    InstallLastChanceHandler();
    // The exception hits the noexcept boundary of EscapeEverything() and ends in std::terminate().
    // The statement runs in the child only, so the operator on its stack is never left set in the
    // parent.
    EXPECT_EXIT(
        {
            PrintingOperator printing;
            SetOperator(&printing);
            EscapeEverything([] { throw OMRScanner::DeviceError(); });
        },
        ::testing::ExitedWithCode(1), "box \\[Corvan\u00AE 21 Utilities\\] An unexpected error has occurred.");
    // An exception leaving a thread's function calls std::terminate() on that thread. An int is
    // thrown, so the handler cannot count on std::exception. The colon after the title matches
    // only the plain line, as the box form has a bracket there.
    EXPECT_EXIT(
        {
            PrintingOperator printing;
            SetOperator(&printing);
            std::thread worker([] { throw 7; });
            worker.join();
        },
        ::testing::ExitedWithCode(1), "Corvan\u00AE 21 Utilities: An unexpected error has occurred.");
}

}  // namespace

// The built program as tools/run.sh starts it without a desktop: the tour drives the helpers, the
// editor and the three loopback tests on the simulated scanner and leaves their pictures.
TEST(UnattendedTour, TheBuiltProgramDrivesEveryHelperAndLoopbackTestWithoutADesktop) {
    Scratch dir;
    StoreContents::Valid(dir.Path()).Use(dir);
    // Runs the tour to its end and hands back the finished process for its exit code and output.
    // The checks inside are EXPECT because ASSERT returns without a value and cannot be used in a
    // lambda that returns one.
    const auto run = [&](bool simulator) {
        QProcessEnvironment env = ProgramEnvironment(dir);
        env.insert("CORVAN_UTILITIES_UNATTENDED_DEMO", QString::fromStdString(dir.Path()));
        if (simulator) env.insert("CORVAN_SIMULATOR", "1");
        // A QProcess can be neither copied nor moved, so it is returned through a pointer.
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        process->start(QStringLiteral(CORVAN_UTILITIES_PROGRAM), {});
        EXPECT_TRUE(process->waitForStarted(10000));
        EXPECT_TRUE(process->waitForFinished(240000)) << "the tour waited for something";
        return process;
    };
    {
        const auto process = run(false);
        // Without the simulator the tour must refuse with an error instead of starting.
        EXPECT_EQ(1, process->exitCode());
        EXPECT_TRUE(process->readAllStandardError().contains("needs the simulated scanner"));
    }
    const auto process = run(true);
    // Reading empties the process's buffer, so both streams are kept for the checks and failure
    // messages below.
    const std::string out = process->readAllStandardOutput().toStdString();
    const std::string err = process->readAllStandardError().toStdString();
    ASSERT_EQ(QProcess::NormalExit, process->exitStatus()) << err;
    EXPECT_EQ(0, process->exitCode()) << out;
    // Run on the offscreen platform as tools/run.sh runs it: none of the platform's notes.
    EXPECT_EQ(std::string::npos, err.find("propagateSizeHints")) << err;
    // Every loopback test passed every pass it ran, with the fiber wiring for the first.
    for (const char* test : {"Fiber-optic Loopback Test: ", "Controller Loopback Test (Firmware): ",
                             "Controller Loopback Test (Bootloader): "}) {
        const auto at = out.find(std::string("Loopback:    ") + test);
        ASSERT_NE(std::string::npos, at) << out;
        // Cuts out this test's line alone, so the passes of another test cannot satisfy the check.
        // Without a final newline, substr() stops at the end of the text.
        const std::string line = out.substr(at, out.find('\n', at) - at);
        EXPECT_NE(std::string::npos, line.find(" Pass Pass Pass Pass 0")) << line;
    }
    const std::filesystem::path pictures = std::filesystem::path(dir.Path()) / "screenshots";
    // The text is compared only up to the opening parenthesis.
    EXPECT_NE(std::string::npos, out.find("Screenshots: " + pictures.string() + " (")) << out;
    // Each picture is loaded and not just looked for: QImage is null for a missing file and also
    // for one it cannot decode.
    for (const char* name : {"main-window.png", "about.png", "read-head-helper-gain.png", "read-head-helper-scan.png",
                             "read-head-helper-continuous.png", "bed-helper-motor.png", "advalues.png", "bedstatus.png",
                             "bed-helper.png", "edit-controller-registers.png", "edit-controller-memory.png",
                             "loopback-test-1.png", "loopback-test-2.png", "loopback-test-3.png"})
        EXPECT_FALSE(QImage(QString::fromStdString((pictures / name).string())).isNull()) << name;
}
