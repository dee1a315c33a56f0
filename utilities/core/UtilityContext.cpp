#include "UtilityContext.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <thread>

#include "OMRFactory.h"

namespace {
constexpr int SliceMs = 50;
bool OnGuiThread() {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}
}  // namespace

OMRScanner* UtilityContext::CreateDriver(Model model) {
    if (createDriver) return createDriver(model);
    if (!factory) throw OMRFactory::Error();
    return factory->Create(model);
}

void UtilityContext::Pause(int ms) {
    if (pause) pause(ms);
    else WaitResponsively(ms);
}

void KeepWindowAlive() {
    if (OnGuiThread()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void WaitResponsively(int ms) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(std::max(ms, 0));
    for (;;) {
        KeepWindowAlive();
        const auto now = Clock::now();
        if (now >= end) return;
        std::this_thread::sleep_for(std::min<Clock::duration>(end - now, std::chrono::milliseconds(SliceMs)));
    }
}
