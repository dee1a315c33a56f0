/*
 * Moves a function onto another object's thread through Qt's event queue, either leaving at once
 * or waiting until it has run. RunOnThreadOf builds on PostToThreadOf and blocks, so the target
 * thread must be running its event loop.
 */
#include "winkit/ui/ThreadHandOff.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// Held while the call is posted and taken first when it runs, before its captures are read.
std::mutex& HandOffMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

void PostToThreadOf(QObject* context, std::function<void()> fn) {
    std::lock_guard posting(HandOffMutex());
    QMetaObject::invokeMethod(
        context,
        [fn = std::move(fn)] {
            { std::lock_guard seen(HandOffMutex()); }
            fn();
        },
        Qt::QueuedConnection);
}

void RunOnThreadOf(QObject* context, const std::function<void()>& fn) {
    if (QThread::currentThread() == context->thread()) {
        fn();
        return;
    }
    struct Call {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
    };
    // Shared ownership keeps the mutex and condition alive for the notify, which can come after
    // the waiter has already returned.
    auto call = std::make_shared<Call>();
    PostToThreadOf(context, [call, &fn] {
        fn();
        {
            std::lock_guard lock(call->mutex);
            call->done = true;
        }
        call->ended.notify_all();
    });
    std::unique_lock lock(call->mutex);
    call->ended.wait(lock, [&] { return call->done; });
}
