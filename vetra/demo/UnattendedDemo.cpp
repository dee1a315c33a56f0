#include "vetra/demo/UnattendedDemo.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <map>

#include "vetra/core/Configuration.h"
#include "vetra/demo/DemoSimulator.h"
#include "vetra/app/MainWindow.h"
#include "winkit/ui/OperatorInteraction.h"
#include "winkit/ui/UnattendedOperator.h"

#include "vetra/verification/ReadVerificationRun.h"
#include "vetra/verification/VerificationEngine.h"

namespace {

const char* const ReportName = "Read Verification Report.txt";

// Reads a few sheets into a report, showing the errors and the sheet image once.
class DemoOperator : public UnattendedOperator {
public:
    DemoOperator(const UnattendedDemoOutcome& outcome, QString reportPath)
        : UnattendedOperator(QString::fromStdString(outcome.screenshotFolder)), reportPath(std::move(reportPath)) {}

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
            // The hopper has run empty after the last sheet: the run ends here.
            if (seen == 1) Shot(d, "scanning-error-hopper-empty.png");
            Click(d, "abort");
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
};

}  // namespace

UnattendedDemoOutcome RunUnattendedDemo(MainWindow& window, ProcedureContext& context, DemoSimulator& demo,
                                        const std::string& folder) {
    UnattendedDemoOutcome outcome;
    const std::filesystem::path dir(folder);
    outcome.reportPath = (dir / ReportName).string();
    outcome.screenshotFolder = (dir / "screenshots").string();
    QDir().mkpath(QString::fromStdString(outcome.screenshotFolder));
    std::error_code ignored;
    std::filesystem::remove(outcome.reportPath, ignored);

    DemoOperator op(outcome, QString::fromStdString(outcome.reportPath));
    OperatorInteraction* previous = SetOperator(&op);

    // As at a start: a first start reports the missing configuration file and opens "Configure".
    ReportConfigurationStatus(window, *context.configuration);
    QApplication::processEvents();
    window.UpdateTitle();

    // Unpaced, and enough sheets for the statistics file; the run ends when the hopper is empty.
    demo.SetPaced(false);
    demo.refillDelayMs = 0;
    demo.Refill(UnattendedDemoSheets);

    op.Shot(window, "main-window.png");
    window.RunCommand(Command::About);
    window.RunCommand(Command::ReadVerification);
    op.Shot(window, "main-window-after-run.png");
    SetOperator(previous);
    outcome.screenshots = op.Pictures();
    outcome.messages = op.Messages();

    const std::string templatePath = context.Kept<ReadVerificationSettings>().templatePath;
    outcome.statisticsPath = templatePath.empty() ? std::string() : StatisticsPath(templatePath);
    if (!std::filesystem::exists(outcome.reportPath))
        outcome.failure = "no report was written";
    else if (outcome.statisticsPath.empty() || !std::filesystem::exists(outcome.statisticsPath))
        outcome.failure = "no statistics file was written";
    outcome.ok = outcome.failure.empty();
    return outcome;
}

std::vector<std::string> UnattendedDemoSummary(const UnattendedDemoOutcome& outcome) {
    std::vector<std::string> lines;
    lines.push_back("Unattended demo: read verification of " + std::to_string(UnattendedDemoSheets) +
                    " sheets on the simulated scanner.");
    lines.push_back("Report:      " + outcome.reportPath);
    lines.push_back("Statistics:  " +
                    (outcome.statisticsPath.empty() ? std::string("(none)") : outcome.statisticsPath));
    lines.push_back("Screenshots: " + outcome.screenshotFolder + " (" + std::to_string(outcome.screenshots.size()) +
                    " pictures)");
    if (!outcome.ok) lines.push_back("The demo did not finish: " + outcome.failure + ".");
    return lines;
}
