// The demo without a desktop: the program's own commands against the simulated scanner, with the
// demo's answers, on a fresh demo folder as tools/run.sh prepares it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QProcess>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include <unistd.h>

#include "vetra/demo/DemoSimulator.h"
#include "vetra/app/MainWindow.h"
#include "markhub/OMRFactory.h"
#include "winkit/ui/testing/ScriptedOperator.h"
#include "vetra/demo/UnattendedDemo.h"
#include "vetra/core/Configuration.h"
#include "testsupport/ProgramSandbox.h"

namespace {

// Binary mode keeps the "\r\n" line ends that the checks look for. A file that cannot be opened
// gives an empty string, so a missing report shows up as a failed content check and not as an
// exception.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(UnattendedDemo, AFirstStartWritesTheReportTheStatisticsAndPicturesOfTheWindows) {
    EnsureTestApplication();
    namespace fs = std::filesystem;
    // The process id keeps test programs running at the same time out of each other's folders.
    const fs::path root =
        fs::path(QDir::tempPath().toStdString()) / ("vetra-unattended-demo-" + std::to_string(::getpid()));
    // Ids are reused, so a folder left by an earlier process may carry this name. A Vetra.cfg in
    // it would make this something other than a first start.
    fs::remove_all(root);
    fs::create_directories(root / "Vetra Templates");
    for (const char* name : {"Desktst.tpl", "Mfg.tpl"})
        fs::copy_file(fs::path(VETRA_SAMPLE_TEMPLATES) / name, root / "Vetra Templates" / name);
    // The closing slash belongs to the value: the paths expected below are made by plain
    // concatenation, rootText + "Vetra Templates/...".
    const std::string rootText = root.string() + "/";

    Configuration config;
    config.Load(rootText);
    // NotFound is the precondition of the whole test. It is what makes the first recorded message
    // a "not found" question and the later Vetra.cfg a file written by the run itself.
    ASSERT_EQ(ConfigurationStatus::NotFound, config.Status());
    OMRFactory factory;
    ProcedureContext context;
    context.configuration = &config;
    context.factory = &factory;
    context.rootDirectory = rootText;
    DemoSimulator demo(config);
    demo.rootDirectory = rootText;
    ASSERT_TRUE(demo.Attach());
    UnattendedDemoOutcome outcome;
    {
        // The inner scope destroys the window before the results are checked, while the outcome is
        // declared outside so that it survives. context.parent can be set only once the window
        // exists, and it dangles after the scope, so the context must not be used further down.
        MainWindow window(context, &demo);
        context.parent = &window;
        // Both hooks are fixed so that the run depends neither on the keyboard's state nor on a
        // quit that would reach the test program.
        window.quit = [] {};
        window.shiftHeld = [] { return false; };
        window.resize(600, 400);
        window.show();
        UnattendedDemoScanner scanner;
        scanner.simulator = &demo;
        outcome = RunUnattendedDemo(window, context, scanner, root.string());
    }
    EXPECT_TRUE(outcome.ok) << outcome.failure;

    // The first start's question, then nothing but the run's own.
    ASSERT_FALSE(outcome.messages.empty());
    EXPECT_NE(std::string::npos, outcome.messages[0].find("not found")) << outcome.messages[0];
    EXPECT_TRUE(fs::exists(root / "Vetra.cfg")) << "the accepted Configure wrote the file";

    const std::string report = Read(outcome.reportPath);
    // Position 0 means the file begins with this title, not merely that it contains it.
    EXPECT_EQ(0u, report.find("Vetra II Read Verification Report File\r\n")) << report;
    EXPECT_NE(std::string::npos, report.find("  Sheets scanned:      100\r\n")) << report;
    EXPECT_NE(std::string::npos, report.find("  Template path:       " + rootText + "Vetra Templates/Desktst.tpl\r\n"));
    EXPECT_EQ((root / "Vetra Templates" / "Desktst.sts").string(), outcome.statisticsPath);
    const std::string stats = Read(outcome.statisticsPath);
    // This has to be an ASSERT, because the next lines index into the string and a shorter file
    // would be read past its end.
    ASSERT_EQ(24u, stats.size());
    // The sheet count is read from two bytes, low byte first: 0x64 and 0x00 give 0x64 | 0x00 << 8
    // = 100. The casts matter where char is signed, since a byte of 0x80 or more would otherwise
    // turn negative and spoil the sum.
    EXPECT_EQ(100, static_cast<uint8_t>(stats[0]) | static_cast<uint8_t>(stats[1]) << 8);
    EXPECT_GT(static_cast<uint8_t>(stats[4]), 0) << "the demo deck has sheets in error";

    for (const char* shot : {"main-window.png", "configure.png", "about.png", "read-verification-setup.png",
                             "read-verification-progress.png", "read-verification-errors.png", "sheet-image-errors.png",
                             "scanning-error-hopper-empty.png", "main-window-after-run.png"}) {
        SCOPED_TRACE(shot);
        // The list and the file are checked separately, so a picture that is reported but not
        // saved fails too, as does one saved but not reported.
        EXPECT_NE(outcome.screenshots.end(), std::find(outcome.screenshots.begin(), outcome.screenshots.end(), shot));
        const QImage image(QString::fromStdString(outcome.screenshotFolder + "/" + shot));
        // QImage reports an unreadable or missing file as a null image of width 0, not by
        // throwing.
        EXPECT_FALSE(image.isNull());
        EXPECT_GT(image.width(), 100);
    }
    const auto summary = UnattendedDemoSummary(outcome);
    ASSERT_EQ(4u, summary.size());
    EXPECT_NE(std::string::npos, summary[1].find(outcome.reportPath));
    EXPECT_NE(std::string::npos, summary[2].find(outcome.statisticsPath));
    EXPECT_NE(std::string::npos, summary[3].find(outcome.screenshotFolder));
    // Reached only when no ASSERT has failed. A failed one returns early and leaves the folder and
    // its files in place.
    fs::remove_all(root);
}

// The built program as tools/run.sh starts it on a machine without a desktop: a fresh demo folder,
// a settings store naming it as the root directory, the simulated scanner, no display.
TEST(UnattendedDemo, TheBuiltProgramRunsItWithoutADesktopAndSaysWhereItsFilesAre) {
    namespace fs = std::filesystem;
    // A prefix of its own keeps this folder apart from the first test's, as both tests may run in
    // one process and so share the id.
    const fs::path root =
        fs::path(QDir::tempPath().toStdString()) / ("vetra-unattended-program-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "Vetra Templates");
    for (const char* name : {"Desktst.tpl", "Mfg.tpl"})
        fs::copy_file(fs::path(VETRA_SAMPLE_TEMPLATES) / name, root / "Vetra Templates" / name);
    // The sandbox is made anew from the same root wherever it is needed. The store written here
    // and the environment given to the program belong together through that root, so both must
    // name the same folder.
    const std::string store = ProgramSandbox(root.string()).StoreFile();
    {
        // The scope closes the stream, and with it flushes the text, before the program is started
        // and reads the store.
        std::ofstream out(store, std::ios::binary);
        out << "[HKEY_LOCAL_MACHINE\\Software\\Pellam]\r\n\"RootDirectory\"=\"" << root.string() << "/\"\r\n";
    }
    // Starts the program and waits for its end. It uses EXPECT because ASSERT returns without a
    // value, which does not compile in a function that returns the process.
    const auto run = [&](bool simulator) {
        QProcessEnvironment env = ProgramSandbox(root.string()).Environment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("VETRA_UNATTENDED_DEMO", QString::fromStdString(root.string()));
        if (simulator)
            env.insert("CORVAN_SIMULATOR", "1");
        else
            env.remove("CORVAN_SIMULATOR");
        // A QProcess cannot be copied, so it is handed out by pointer. It still holds the output
        // of the ended program, which the callers read afterwards.
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        process->start(QStringLiteral(VETRA_PROGRAM), {});
        EXPECT_TRUE(process->waitForStarted(10000));
        EXPECT_TRUE(process->waitForFinished(240000)) << "the demo waited for something";
        return process;
    };

    // Without the simulated scanner there is nothing to run against: it says so and fails.
    {
        const auto process = run(false);
        // The exit code means something only after a normal exit, so a crash is told apart first.
        EXPECT_EQ(QProcess::NormalExit, process->exitStatus());
        EXPECT_EQ(1, process->exitCode());
        EXPECT_TRUE(process->readAllStandardError().contains("needs the simulated scanner"));
    }

    const auto process = run(true);
    const std::string out = process->readAllStandardOutput().toStdString();
    const std::string err = process->readAllStandardError().toStdString();
    ASSERT_EQ(QProcess::NormalExit, process->exitStatus()) << err;
    EXPECT_EQ(0, process->exitCode()) << out;
    // Run on the offscreen platform as tools/run.sh runs it: none of the platform's notes.
    EXPECT_EQ(std::string::npos, err.find("propagateSizeHints")) << err;
    // Each path the program prints is one it wrote.
    std::map<std::string, std::string> said;
    std::istringstream lines(out);
    // Splits each line at its first colon and drops the blanks after it: "Report:   /tmp/a"
    // becomes said["Report"] = "/tmp/a". Later colons stay in the value, lines without a colon are
    // skipped, and a repeated label keeps its last value.
    for (std::string line; std::getline(lines, line);) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        const auto start = line.find_first_not_of(' ', colon + 1);
        said[line.substr(0, colon)] = start == std::string::npos ? "" : line.substr(start);
    }
    // A label that was never printed yields an empty string from operator[], so the comparison
    // fails with the whole output shown.
    EXPECT_EQ((root / "Read Verification Report.txt").string(), said["Report"]) << out;
    EXPECT_EQ((root / "Vetra Templates" / "Desktst.sts").string(), said["Statistics"]) << out;
    // Only the start is compared, as the program adds text in parentheses after the folder.
    EXPECT_EQ(0u, said["Screenshots"].find((root / "screenshots").string() + " (")) << out;
    EXPECT_NE(std::string::npos, Read(said["Report"]).find("  Sheets scanned:      100\r\n"));
    EXPECT_EQ(24u, Read(said["Statistics"]).size());
    EXPECT_FALSE(
        QImage(QString::fromStdString((root / "screenshots" / "read-verification-progress.png").string())).isNull());
    // The configuration the demo's Configure accepted is kept for the next start.
    EXPECT_TRUE(fs::exists(root / "Vetra.cfg"));
    fs::remove_all(root);
}

// Runs nobody can answer end rather than wait: Vetra without a display says it needs one, and the
// unattended demo ends at a box it did not plan for (here: a store with a bad line hides the root
// directory), printing the box.
TEST(UnattendedDemo, WithoutAnAnswerTheBuiltProgramEndsWithOneAndSaysWhy) {
    namespace fs = std::filesystem;
    const fs::path root =
        fs::path(QDir::tempPath().toStdString()) / ("vetra-unanswered-program-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    const std::string store = ProgramSandbox(root.string()).StoreFile();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the program starts. Unlike the store of the test above, name and value stand without quotes,
    // which makes this the bad line.
    std::ofstream(store, std::ios::binary) << "[HKEY_LOCAL_MACHINE\\Software\\Pellam]\r\nRootDirectory=/srv\r\n";
    struct Case {
        const char* what;
        bool demo;
        std::string err;
    };
    const Case cases[] = {
        {"no display", false,
         "Vetra: no display (neither DISPLAY nor WAYLAND_DISPLAY is set): Vetra needs a desktop.\n"
         "Without one, VETRA_UNATTENDED_DEMO=DIR CORVAN_SIMULATOR=1 runs its unattended demo.\n"},
        {"unplanned box in the demo", true,
         std::string("error: Warning\n") + MissingRootDirectoryMessage +
             "\nThe unattended run ends: nobody can answer this message.\n"},
    };
    for (const Case& c : cases) {
        QProcessEnvironment env = ProgramSandbox(root.string()).Environment();
        // With all three removed, neither case can fall back on the desktop of the machine running
        // the tests.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
        // Set in both cases, so that a missing simulator cannot be the reason for exit code 1.
        env.insert("CORVAN_SIMULATOR", "1");
        if (c.demo) env.insert("VETRA_UNATTENDED_DEMO", QString::fromStdString(root.string()));
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(VETRA_PROGRAM), {});
        ASSERT_TRUE(process.waitForStarted(10000));
        ASSERT_TRUE(process.waitForFinished(60000)) << c.what << ": the run waited for an answer";
        EXPECT_EQ(QProcess::NormalExit, process.exitStatus()) << c.what;
        EXPECT_EQ(1, process.exitCode()) << c.what;
        // Compared as a whole: one additional line on standard error, even a note from Qt, fails
        // the case.
        EXPECT_EQ(c.err, process.readAllStandardError().toStdString()) << c.what;
    }
    fs::remove_all(root);
}
