#include "vetra/demo/UnattendedDemo.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <functional>
#include <map>

#include "vetra/core/Configuration.h"
#include "vetra/demo/DemoSimulator.h"
#include "vetra/app/MainWindow.h"
#include "winkit/core/InputFile.h"
#include "winkit/ui/OperatorInteraction.h"
#include "winkit/ui/UnattendedOperator.h"

#include "vetra/verification/ReadVerificationRun.h"
#include "vetra/verification/VerificationEngine.h"

namespace {

const char* const ReportName = "Read Verification Report.txt";

// The "Scanning Error" window tells of the empty hopper (the end of the deck) among its lines.
bool TellsOfEmptyHopper(QDialog& d) {
    if (const auto* list = d.findChild<QListWidget*>("list"))
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text().contains("hopper is empty", Qt::CaseInsensitive)) return true;
    return false;
}

// Reads a few sheets into a report, showing the errors and the sheet image once.
class DemoOperator : public UnattendedOperator {
public:
    DemoOperator(const UnattendedDemoOutcome& outcome, QString reportPath, DemoSimulator* simulator)
        : UnattendedOperator(QString::fromStdString(outcome.screenshotFolder)),
          reportPath(std::move(reportPath)),
          simulator(simulator) {}

    // The demo operator takes this long to clear a jam, and the scanner as long to come ready.
    static constexpr int ClearJamMs = 150;
    // A fault nobody clears (a scanner that stays off line) ends the run after this long.
    static constexpr int GiveUpMs = 10000;

    // An error box (a scanner that stopped answering) is answered, and fails the demo.
    Button Message(const MessageRequest& request) override {
        if ((request.style & MessageKind::IconMask) == MessageKind::IconError)
            errors.push_back((request.caption + ": " + request.text).toStdString());
        return UnattendedOperator::Message(request);
    }
    const std::vector<std::string>& Errors() const { return errors; }

protected:
    void Drive(QDialog& d, const QString& name, int seen) override {
        if (name == "Configure") {
            Shot(d, "configure.png");
            d.accept();  // the defaults: a Corvan Lucen 4 on COM1
        } else if (name == "READVERIFICATIONSETUP") {
            if (seen > 1) return d.reject();  // one run, then the procedure ends
            if (auto* c = d.findChild<QCheckBox*>("3007")) c->setChecked(false);
            if (auto* c = d.findChild<QCheckBox*>("3006")) c->setChecked(true);  // show the errors
            if (auto* c = d.findChild<QCheckBox*>("3008")) c->setChecked(true);
            if (auto* e = d.findChild<QLineEdit*>("3009")) e->setText(reportPath);
            Shot(d, "read-verification-setup.png");
            Click(d, "1");
        } else if (name == "READVERIFICATIONPROGRESS") {
            // A picture once a few sheets are counted; the run closes the dialog by itself.
            auto* timer = new QTimer(&d);
            QObject::connect(timer, &QTimer::timeout, &d, [this, &d, timer] {
                const auto* scanned = d.findChild<QLabel*>("3106");
                if (scanned && scanned->text().toInt() < 10) return;
                timer->stop();
                Shot(d, "read-verification-progress.png");
            });
            timer->start(20);
        } else if (name == "READVERIFICATIONERRORS") {
            if (seen == 1) {
                Shot(d, "read-verification-errors.png");
                Click(d, "3301");  // the sheet image with the errors over it, then resume
            }
            d.accept();
        } else if (name == "DISPLAYSHEETIMAGE") {
            if (seen == 1) Shot(d, "sheet-image-errors.png");
            d.accept();
        } else if (name == "SCANNINGERROR") {
            if (TellsOfEmptyHopper(d)) {
                // The hopper has run empty after the last sheet: the run ends here.
                if (++emptyHoppers == 1) Shot(d, "scanning-error-hopper-empty.png");
                Click(d, "abort");
                return;
            }
            // Another fault (a jam): the operator clears it and readies the scanner; the window's
            // watcher then sees it ready and retries by itself. On a replayed scanner the
            // recording comes ready again when it did then.
            if (++faults == 1) Shot(d, "scanning-error-jam.png");
            if (simulator)
                QTimer::singleShot(ClearJamMs, &d, [sim = simulator] { sim->NotReadyForAWhile(ClearJamMs); });
            QTimer::singleShot(GiveUpMs, &d, [&d] { Click(d, "abort"); });
        } else if (name == "ABOUT") {
            Shot(d, "about.png");
            d.accept();
        } else {
            Shot(d, name.toLower() + ".png");
            ClickDefault(d);
        }
    }

private:
    QString reportPath;
    DemoSimulator* simulator;
    std::vector<std::string> errors;
    int emptyHoppers = 0;
    int faults = 0;
};

// "  Sheets scanned:      N" of the report.
unsigned SheetsScanned(const std::string& reportPath) {
    InputFile file(reportPath);
    std::string text;
    char chunk[4096];
    for (ssize_t n; file.IsOpen() && (n = file.Read(chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<size_t>(n));
    std::istringstream in(text);
    const std::string label = "  Sheets scanned:";
    for (std::string line; std::getline(in, line);)
        if (line.rfind(label, 0) == 0)
            return static_cast<unsigned>(std::strtoul(line.c_str() + label.size(), nullptr, 10));
    return 0;
}

}  // namespace

UnattendedDemoOutcome RunUnattendedDemo(MainWindow& window, ProcedureContext& context,
                                        const UnattendedDemoScanner& scanner, const std::string& folder) {
    UnattendedDemoOutcome outcome;
    outcome.replayed = !scanner.simulator;
    const std::filesystem::path dir(folder);
    outcome.reportPath = (dir / ReportName).string();
    outcome.screenshotFolder = (dir / "screenshots").string();
    QDir().mkpath(QString::fromStdString(outcome.screenshotFolder));
    std::error_code ignored;
    std::filesystem::remove(outcome.reportPath, ignored);

    DemoOperator op(outcome, QString::fromStdString(outcome.reportPath), scanner.simulator);
    OperatorInteraction* previous = SetOperator(&op);

    // As at a start: a first start reports the missing configuration file and opens "Configure".
    ReportConfigurationStatus(window, *context.configuration);
    QApplication::processEvents();
    window.UpdateTitle();

    // Unpaced, and enough sheets for the statistics file; the run ends when the hopper is empty.
    if (DemoSimulator* demo = scanner.simulator) {
        demo->SetPaced(false);
        demo->refillDelayMs = 0;
        demo->Refill(scanner.sheets, scanner.jammedSheets);
    }

    op.Shot(window, "main-window.png");
    window.RunCommand(Command::About);
    window.RunCommand(Command::ReadVerification);
    op.Shot(window, "main-window-after-run.png");
    SetOperator(previous);
    outcome.screenshots = op.Pictures();
    outcome.messages = op.Messages();

    const std::string templatePath = context.Kept<ReadVerificationSettings>().templatePath;
    outcome.statisticsPath = templatePath.empty() ? std::string() : StatisticsPath(templatePath);
    outcome.sheetsScanned = SheetsScanned(outcome.reportPath);
    // The statistics file comes at the hundredth sheet; a recorded session may hold fewer.
    const bool statisticsDue = outcome.sheetsScanned >= 100 || (scanner.simulator && scanner.sheets >= 100);
    if (!op.Errors().empty())
        outcome.failure = "an error came up (" + op.Errors().front() + ")";
    else if (!std::filesystem::exists(outcome.reportPath))
        outcome.failure = "no report was written";
    else if (statisticsDue && (outcome.statisticsPath.empty() || !std::filesystem::exists(outcome.statisticsPath)))
        outcome.failure = "no statistics file was written";
    outcome.ok = outcome.failure.empty();
    return outcome;
}

std::vector<std::string> UnattendedDemoSummary(const UnattendedDemoOutcome& outcome) {
    std::vector<std::string> lines;
    lines.push_back("Unattended demo: read verification of " + std::to_string(outcome.sheetsScanned) +
                    " sheets on the " + (outcome.replayed ? "replayed" : "simulated") + " scanner.");
    lines.push_back("Report:      " + outcome.reportPath);
    // The statistics file is written from the hundredth sheet on.
    const bool statistics = !outcome.statisticsPath.empty() && std::filesystem::exists(outcome.statisticsPath);
    lines.push_back("Statistics:  " + (statistics ? outcome.statisticsPath : std::string("(none)")));
    lines.push_back("Screenshots: " + outcome.screenshotFolder + " (" + std::to_string(outcome.screenshots.size()) +
                    " pictures)");
    if (!outcome.ok) lines.push_back("The demo did not finish: " + outcome.failure + ".");
    return lines;
}
