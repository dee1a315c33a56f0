/*
 * Provides the progress window for a run of sheets and the slot through which another
 * implementation can replace it. OpenSheetProgress asks the installed factory first and builds a
 * ScanningWindow when there is none. Pressing "Stop" only sets a flag; the reading loop learns of
 * it from its next Poll, so it has to call Poll between sheets.
 */
#include "SheetProgress.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

#include "UtilityContext.h"

namespace {

// A local static is built at first use, so the slot is ready even when called during the start-up
// of other statics.
SheetProgressFactory& Installed() {
    static SheetProgressFactory factory;
    return factory;
}

// The "Scanning..." window: a text line, a bar and "Stop"; application-modal while shown.
class ScanningWindow : public SheetProgress {
public:
    ScanningWindow(QWidget* owner, uint32_t total) : dialog(owner), total(total) {
        dialog.setObjectName(QStringLiteral("SCANNINGPROGRESS"));
        dialog.setWindowTitle(QStringLiteral("Scanning..."));
        dialog.setWindowModality(Qt::ApplicationModal);
        auto* layout = new QVBoxLayout(&dialog);
        text = new QLabel(&dialog);
        text->setAlignment(Qt::AlignCenter);
        text->setMinimumWidth(220);
        bar = new QProgressBar(&dialog);
        bar->setRange(0, static_cast<int>(total));
        bar->setTextVisible(false);
        auto* stopButton = new QPushButton(QStringLiteral("Stop"), &dialog);
        stopButton->setObjectName(QStringLiteral("stop"));
        QObject::connect(stopButton, &QPushButton::clicked, &dialog, [this] { stop = true; });
        layout->addWidget(text);
        layout->addWidget(bar);
        layout->addWidget(stopButton, 0, Qt::AlignCenter);
        // Fills in the text before the window first appears.
        Update(0);
        dialog.show();
    }

    void Update(uint32_t index) override {
        // The text counts from 1, the bar counts finished sheets. With 30 sheets, index 0 shows "1
        // of 30" and an empty bar; index 30 still shows "30 of 30".
        const uint32_t shown = std::clamp<uint32_t>(index + 1, 1, total);
        char line[64];
        std::snprintf(line, sizeof line, "Scanning sheet %u of %u...", shown, total);
        text->setText(QString::fromUtf8(line));
        bar->setValue(static_cast<int>(std::min(index, total)));
    }

    bool Poll() override {
        // Only this window's own events between sheets.
        QApplication::processEvents(QEventLoop::AllEvents);
        // The flag is not cleared again, so later calls also return true, each after another wait.
        if (!stop) return false;
        WaitResponsively(100);
        dialog.hide();
        return true;
    }

    void Complete() override {
        // While the last sheet is read the bar stands at total - 1; this adds the final step.
        bar->setValue(static_cast<int>(total));
        WaitResponsively(100);
        dialog.hide();
    }

private:
    QDialog dialog;
    QLabel* text = nullptr;
    QProgressBar* bar = nullptr;
    uint32_t total;
    bool stop = false;
};

}  // namespace

std::unique_ptr<SheetProgress> OpenSheetProgress(QWidget* owner, uint32_t total) {
    if (Installed()) return Installed()(owner, total);
    return std::make_unique<ScanningWindow>(owner, total);
}

SheetProgressFactory SetSheetProgressFactory(SheetProgressFactory factory) {
    // The old factory is moved out before the slot is overwritten, so the caller can hand it back
    // later to restore it.
    SheetProgressFactory previous = std::move(Installed());
    Installed() = std::move(factory);
    return previous;
}
