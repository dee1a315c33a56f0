#include "ScanningDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "OperatorInteraction.h"
#include "ProgramTitle.h"
#include "ScannerStatus.h"

// ---- ReadyWatcher ----

ReadyWatcher::ReadyWatcher(OMRScanner& driver, std::function<void()> readyAgain, int pauseMs)
    : driver(driver), readyAgain(std::move(readyAgain)), pauseMs(pauseMs), thread([this] { Run(); }) {}

ReadyWatcher::~ReadyWatcher() { Stop(); }

void ReadyWatcher::Stop() {
    {
        std::lock_guard lock(mutex);
        watch = false;
    }
    wake.notify_all();
    if (thread.joinable()) thread.join();
}

void ReadyWatcher::Run() {
    bool seenNotReady = false;
    while (watch.load()) {
        bool ready = false;
        bool answered = true;
        try {
            ready = driver.IsReady();
        } catch (...) {
            answered = false;  // errors are ignored; keep watching
        }
        if (answered) {
            if (!ready) {
                seenNotReady = true;
            } else if (seenNotReady) {
                if (watch.load()) readyAgain();
                break;
            }
        }
        // A short pause between polls, cut short when the dialog closes.
        std::unique_lock lock(mutex);
        wake.wait_for(lock, std::chrono::milliseconds(pauseMs), [this] { return !watch.load(); });
    }
    ended = true;
}

// ---- Placement ----

void ShiftIntoWorkArea(const ConfigRect& area, ConfigRect& rect) {
    int32_t dx = 0, dy = 0;
    if (rect.left < area.left)
        dx = area.left - rect.left;
    else if (rect.right > area.right)
        dx = area.right - rect.right;
    if (rect.top < area.top)
        dy = area.top - rect.top;
    else if (rect.bottom > area.bottom)
        dy = area.bottom - rect.bottom;
    rect.left += dx;
    rect.right += dx;
    rect.top += dy;
    rect.bottom += dy;
}

// ---- Scanning Error ----

std::vector<std::string> ScanningErrorDialogLines(OMRScanner& driver, int model, const SheetRecord& record) {
    ScannerStatusBytes status;
    bool read = true;
    try {
        status = ReadScannerStatus(driver, model);
    } catch (...) {
        read = false;
    }
    return ScanningErrorLines(model, read ? &status : nullptr, record.Side(SheetRecord::Front).dataLost,
                              record.Side(SheetRecord::Back).dataLost);
}

namespace {

class ScanningErrorDialog : public QDialog {
public:
    ScanningErrorDialog(QWidget* owner, const std::vector<std::string>& lines) : QDialog(owner) {
        setObjectName("SCANNINGERROR");
        setWindowTitle("Scanning Error");
        auto* layout = new QHBoxLayout(this);
        list = new QListWidget(this);
        list->setObjectName("list");
        list->setSelectionMode(QAbstractItemView::NoSelection);
        // The bit lines start with a tab: indent them under their header.
        const QString indent(QStringLiteral("      "));
        for (const std::string& line : lines) {
            QString text = QString::fromStdString(line);
            if (text.startsWith('\t')) text = indent + text.mid(1);
            list->addItem(text);
        }
        list->setMinimumSize(340, 220);
        layout->addWidget(list, 1);
        auto* buttons = new QVBoxLayout;
        auto* abort = new QPushButton("&Abort", this);
        auto* retry = new QPushButton("&Retry", this);
        auto* ignore = new QPushButton("&Ignore", this);
        abort->setObjectName("abort");
        retry->setObjectName("retry");
        ignore->setObjectName("ignore");
        retry->setDefault(true);
        for (QPushButton* b : {abort, retry, ignore}) {
            b->setAutoDefault(b == retry);
            buttons->addWidget(b);
        }
        buttons->addStretch(1);
        layout->addLayout(buttons);
        connect(retry, &QPushButton::clicked, this, [this] { done(ScanningErrorRetry); });
        connect(abort, &QPushButton::clicked, this, [this] { done(ScanningErrorAbort); });
        connect(ignore, &QPushButton::clicked, this, [this] { done(ScanningErrorIgnore); });
    }

    // Closing the window with its close box counts as Abort, the safe answer.
    void reject() override { done(ScanningErrorAbort); }

    QListWidget* list = nullptr;
};

ConfigRect ToRect(const QRect& r) { return ConfigRect{r.left(), r.top(), r.right() + 1, r.bottom() + 1}; }

}  // namespace

ScanningErrorChoice RunScanningErrorDialog(QWidget* owner, OMRScanner& driver, const SheetRecord& record,
                                           Configuration& configuration) {
    ScanningErrorDialog dialog(owner, ScanningErrorDialogLines(driver, configuration.ModelIndex(), record));
    dialog.adjustSize();
    QPointer<QDialog> target(&dialog);
    ReadyWatcher watcher(driver, [target] {
        QMetaObject::invokeMethod(
            qApp,
            [target] {
                if (target) target->done(ScanningErrorRetry);
            },
            Qt::QueuedConnection);
    });
    ConfigRect saved = configuration.Record().scanningErrorDialog;
    if (!saved.IsEmpty()) {
        QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
        if (screen) ShiftIntoWorkArea(ToRect(screen->availableGeometry()), saved);
        dialog.move(saved.left, saved.top);
    }
    const int result = RunDialog(dialog);
    // The driver is free again only once the watcher has left IsReady for good.
    watcher.Stop();
    configuration.Record().scanningErrorDialog = ToRect(dialog.frameGeometry());
    if (result == ScanningErrorRetry || result == ScanningErrorIgnore || result == ScanningErrorAbort)
        return static_cast<ScanningErrorChoice>(result);
    return ScanningErrorAbort;
}

// ---- Scanning... ----

std::string ScanningProgressText(uint32_t index, uint32_t total) {
    uint32_t n = index + 1;
    if (n > total) n = total;
    if (n < 1) n = 1;
    char text[64];
    std::snprintf(text, sizeof text, "Scanning sheet %u of %u...", n, total);
    return text;
}

ScanningProgress::ScanningProgress(QWidget* owner, uint32_t total)
    : dialog(std::make_unique<QDialog>(owner)), total(total) {
    dialog->setObjectName("SCANNINGPROGRESS");
    dialog->setWindowTitle("Scanning...");
    dialog->setModal(false);
    auto* layout = new QVBoxLayout(dialog.get());
    text = new QLabel(dialog.get());
    text->setAlignment(Qt::AlignCenter);
    text->setMinimumWidth(220);
    bar = new QProgressBar(dialog.get());
    bar->setRange(0, static_cast<int>(total));
    bar->setValue(0);
    bar->setTextVisible(false);
    auto* stopButton = new QPushButton("Stop", dialog.get());
    stopButton->setObjectName("stop");
    QObject::connect(stopButton, &QPushButton::clicked, dialog.get(), [this] { stop = true; });
    layout->addWidget(text);
    layout->addWidget(bar);
    layout->addWidget(stopButton, 0, Qt::AlignCenter);
    dialog->show();
}

ScanningProgress::~ScanningProgress() = default;

void ScanningProgress::Update(uint32_t index) {
    text->setText(QString::fromStdString(ScanningProgressText(index, total)));
    bar->setValue(static_cast<int>(std::min(index, total)));
}

void ScanningProgress::Complete() {
    bar->setValue(static_cast<int>(total));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    dialog->hide();
}

bool ScanningProgress::Poll() {
    QApplication::processEvents();
    if (!stop) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    dialog->hide();
    return true;
}

QDialog* ScanningProgress::Dialog() const { return dialog.get(); }
std::string ScanningProgress::Text() const { return text->text().toStdString(); }
int ScanningProgress::BarValue() const { return bar->value(); }

// ---- Waiting for sheet... ----

namespace {
QPointer<QWidget> waitingOwner;
QPointer<QDialog> waitingDialog;
bool waitingCancel = false;
}  // namespace

void WaitingForSheet::SetOwner(QWidget* owner) { waitingOwner = owner; }
QDialog* WaitingForSheet::Dialog() { return waitingDialog.data(); }
void WaitingForSheet::PressCancel() { waitingCancel = true; }

bool WaitingForSheet::Callback(int32_t* state) {
    QApplication::processEvents();  // keep the window alive while the driver waits
    const int32_t s = state ? *state : WaitGoesOn;
    if (s == WaitBegins) {
        delete waitingDialog.data();
        auto* d = new QDialog(waitingOwner.data());
        d->setObjectName("WAITINGFORSHEET");
        d->setWindowTitle(QString::fromUtf8(ProgramTitle));
        auto* layout = new QHBoxLayout(d);
        auto* icon = new QLabel(d);
        icon->setPixmap(d->style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
        layout->addWidget(icon);
        layout->addWidget(new QLabel("Waiting for sheet...", d), 1);
        auto* cancel = new QPushButton("Cancel", d);
        cancel->setObjectName("cancel");
        QObject::connect(cancel, &QPushButton::clicked, d, [] { waitingCancel = true; });
        layout->addWidget(cancel);
        waitingCancel = false;
        waitingDialog = d;
        d->show();
        return true;
    }
    if (s == WaitGoesOn) {
        if (waitingDialog) {
            waitingDialog->raise();
            waitingDialog->activateWindow();
        }
        return !waitingCancel;
    }
    delete waitingDialog.data();
    return true;
}
