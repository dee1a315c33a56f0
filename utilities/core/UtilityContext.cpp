/*
 * Gives operations their driver, their waits and their progress output, with hooks that can
 * replace the first two. Settle wraps Pause in a countdown, and Pause falls back to
 * WaitResponsively, which handles events on the application's thread and sleeps elsewhere.
 */
#include "utilities/core/UtilityContext.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <thread>

#include "markhub/OMRFactory.h"
#include "utilities/core/ProgressLines.h"

namespace {
bool OnGuiThread() {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}
}  // namespace

OMRScanner* UtilityContext::CreateDriver(Model model) {
    // The hook wins, so a factory is needed just when the hook is empty.
    if (createDriver) return createDriver(model);
    if (!factory) throw OMRFactory::Error();
    return factory->Create(model);
}

void UtilityContext::Pause(int ms) {
    if (pause)
        pause(ms);
    else
        WaitResponsively(ms);
}

void UtilityContext::Step(const std::string& text) {
    if (progress) progress->Step(text);
}

void UtilityContext::Count(const std::string& text, bool final) {
    if (progress) progress->Count(text, final);
}

void UtilityContext::Settle(int ms, const std::string& what) {
    if (progress) progress->StartCountdown(what, ms);
    Pause(ms);
    if (progress) progress->StopCountdown();
}

void KeepWindowAlive() {
    if (OnGuiThread()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void WaitResponsively(int ms) {
    // A negative wait counts as 0.
    ms = std::max(ms, 0);
    if (!OnGuiThread()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    // Blocks in the event loop (no spinning) until the timer ends it; input stays queued.
    QEventLoop loop;
    // Even at 0 ms the timer fires inside the loop, so quit arrives after exec has started and
    // ends it.
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}
