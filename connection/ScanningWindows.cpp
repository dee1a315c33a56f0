#include "connection/ScanningWindows.h"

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
#include <functional>
#include <thread>

#include "winkit/ui/OperatorInteraction.h"
#include "winkit/ui/ThreadHandOff.h"
#include "winkit/ui/WindowFit.h"
#include "connection/WindowPlacement.h"

// ---- ReadyWatcher ----

ReadyWatcher::ReadyWatcher(OMRScanner& driver, std::function<void()> readyAgain, int pauseMs)
    : driver(driver), readyAgain(std::move(readyAgain)), pauseMs(pauseMs), thread([this] { Run(); }) {}

// Destroying a std::thread that is still joinable terminates the program, so the thread has to be
// joined first.
ReadyWatcher::~ReadyWatcher() { Stop(); }

void ReadyWatcher::Stop() {
    {
        // Without the lock the change could fall between Run's test of the flag and its going to
        // sleep; the notification would be lost and the join would last for the rest of the pause.
        std::lock_guard lock(mutex);
        watch = false;
    }
    wake.notify_all();
    if (thread.joinable()) thread.join();
}

void ReadyWatcher::Run() {
    // Answers ready, ready, not ready, ready report on the fourth; a scanner that is ready from
    // the start and stays so reports nothing.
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
                // Stop may have come during IsReady, hence the second look at the flag. The
                // callback runs on this thread, so it must not call Stop, which would make the
                // thread join itself.
                if (watch.load()) readyAgain();
                break;
            }
        }
        // A short pause between polls, cut short when the window closes.
        std::unique_lock lock(mutex);
        wake.wait_for(lock, std::chrono::milliseconds(pauseMs), [this] { return !watch.load(); });
    }
    ended = true;
}

// ---- Scanning Error ----

namespace {

// The buttons' result codes are the ScanningErrorChoice values. Ignore is 0, the same as
// QDialog::Rejected, so without the reject override Escape or the close box would count as Ignore.
class ScanningErrorWindow : public QDialog {
public:
    ScanningErrorWindow(QWidget* owner, const std::vector<std::string>& lines) : QDialog(owner) {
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
            // Push buttons in a dialog are auto-default at first and take Enter when focused; with
            // this off for the other two, Enter stays with Retry.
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

}  // namespace

ScanningErrorChoice RunScanningErrorWindow(QWidget* owner, OMRScanner& driver, const std::vector<std::string>& lines,
                                           QRect& frame) {
    ScanningErrorWindow window(owner, lines);
    window.adjustSize();
    QPointer<QDialog> target(&window);
    ReadyWatcher watcher(driver, [target] {
        PostToThreadOf(qApp, [target] {
            if (target) target->done(ScanningErrorRetry);
        });
    });
    if (frame.width() > 0 && frame.height() > 0) {
        // The window may be larger than when it closed there (more lines, a larger font): it is
        // kept on the work area at the size it has now, its title bar and borders included.
        FitWindow(window);  // the size it will show at
        const int titleBar = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
        const int border = window.style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &window);
        const QRect now(frame.topLeft(), frame.size().expandedTo(window.size() + QSize(2 * border, titleBar + border)));
        QScreen* screen = PlacementScreen(&window);
        window.move(screen ? ShiftIntoWorkArea(screen->availableGeometry(), now) : frame.topLeft());
    }
    const int result = RunDialog(window);
    // The driver is free again only once the watcher has left IsReady for good.
    watcher.Stop();
    frame = window.frameGeometry();
    if (result == ScanningErrorRetry || result == ScanningErrorIgnore || result == ScanningErrorAbort)
        return static_cast<ScanningErrorChoice>(result);
    return ScanningErrorAbort;
}

// ---- Scanning... ----

namespace {

// A window whose Cancel or Stop is its way out: Escape and the title bar's close press it
// rather than hide the window while the work it shows goes on.
class StopOnEscapeDialog : public QDialog {
public:
    StopOnEscapeDialog(QWidget* owner, std::function<void()> stop) : QDialog(owner), stop(std::move(stop)) {}
    void reject() override { stop(); }

private:
    std::function<void()> stop;
};

}  // namespace

std::string ScanningProgressText(uint32_t index, uint32_t total) {
    // Index 0 of 5 gives sheet 1, index 7 gives sheet 5. The lower limit comes last, so a total of
    // 0 still shows sheet 1.
    uint32_t n = index + 1;
    if (n > total) n = total;
    if (n < 1) n = 1;
    char text[64];
    std::snprintf(text, sizeof text, "Scanning sheet %u of %u...", n, total);
    return text;
}

ScanningProgress::ScanningProgress(QWidget* owner, uint32_t total)
    : dialog(std::make_unique<StopOnEscapeDialog>(owner, [this] { stop = true; })), total(total) {
    dialog->setObjectName("SCANNINGPROGRESS");
    dialog->setWindowTitle("Scanning...");
    // Up while a procedure reads sheet after sheet and processes events between them: nothing
    // else of the program may start meanwhile.
    dialog->setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(dialog.get());
    text = new QLabel(dialog.get());
    text->setAlignment(Qt::AlignCenter);
    // Room for the widest line it will show: the last sheet of the run.
    text->setMinimumWidth(text->fontMetrics().horizontalAdvance(
                              QString::fromStdString(ScanningProgressText(total ? total - 1 : 0, total))) +
                          2 * text->fontMetrics().averageCharWidth());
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

// Defined here because the unique_ptr needs the complete QDialog to delete it, and the header only
// declares the class.
ScanningProgress::~ScanningProgress() = default;

void ScanningProgress::Update(uint32_t index) {
    text->setText(QString::fromStdString(ScanningProgressText(index, total)));
    // The bar counts finished sheets: at index 2 of 5 the text says sheet 3 and the bar stands at
    // 2.
    bar->setValue(static_cast<int>(std::min(index, total)));
}

void ScanningProgress::Complete() {
    bar->setValue(static_cast<int>(total));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    dialog->hide();
}

// Events go first, so a click already queued counts in this call. The flag is never cleared: each
// later call returns true again.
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
QString waitingTitle;
QPointer<QDialog> waitingDialog;
bool waitingCancel = false;
size_t waitsGoneOn = 0;
}  // namespace

void WaitingForSheet::SetOwner(QWidget* owner, const QString& title) {
    waitingOwner = owner;
    waitingTitle = title;
}
QDialog* WaitingForSheet::Dialog() { return waitingDialog.data(); }
void WaitingForSheet::PressCancel() { waitingCancel = true; }
void WaitingForSheet::Close() { delete waitingDialog.data(); }
size_t WaitingForSheet::WaitsGoneOn() { return waitsGoneOn; }

bool WaitingForSheet::Callback(int32_t* state) {
    const int32_t s = state ? *state : WaitGoesOn;
    if (s == WaitBegins) {
        delete waitingDialog.data();
        auto* d = new StopOnEscapeDialog(waitingOwner.data(), [] { waitingCancel = true; });
        d->setObjectName("WAITINGFORSHEET");
        d->setWindowTitle(waitingTitle);
        // The driver waits inside a read: no other window may start anything meanwhile.
        d->setWindowModality(Qt::ApplicationModal);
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
        QApplication::processEvents();  // only once the window is up and modal
        return true;
    }
    if (s == WaitGoesOn) {
        QApplication::processEvents();  // keep the window alive while the driver waits
        if (waitingDialog) {
            waitingDialog->raise();
            waitingDialog->activateWindow();
        }
        if (!waitingCancel) ++waitsGoneOn;
        return !waitingCancel;
    }
    delete waitingDialog.data();
    return true;
}
