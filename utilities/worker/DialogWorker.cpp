#include "utilities/worker/DialogWorker.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <deque>

namespace worker_detail {

struct Mailbox::State {
    std::mutex mutex;
    std::condition_variable ran;
    bool closed = false;
    std::deque<std::pair<unsigned long, std::function<void()>>> queue;
    unsigned long posted = 0;
    unsigned long done = 0;  // the last call that ran (or was dropped)

    // Runs what is queued, one call at a time, without holding the lock while it runs.
    void Drain() {
        for (;;) {
            std::pair<unsigned long, std::function<void()>> next;
            {
                std::lock_guard lock(mutex);
                if (closed || queue.empty()) return;
                next = std::move(queue.front());
                queue.pop_front();
            }
            next.second();
            {
                std::lock_guard lock(mutex);
                done = next.first;
            }
            ran.notify_all();
        }
    }
};

namespace {

// Woken by a queued call by name: Qt makes and deletes that event inside its own library, so
// nothing of it is touched by this code on two threads. The calls wait in the mailbox's queue.
class MailboxObject : public QObject {
    Q_OBJECT
public:
    explicit MailboxObject(std::shared_ptr<Mailbox::State> state) : state(std::move(state)) {}
    Q_INVOKABLE void Drain() { state->Drain(); }

private:
    std::shared_ptr<Mailbox::State> state;
};

}  // namespace

Mailbox::Mailbox(QObject* receiver)
    : state(std::make_shared<State>()), box(new MailboxObject(state)), receiverThread(receiver->thread()) {
    box->moveToThread(receiverThread);
}

Mailbox::~Mailbox() {
    Close();
    delete box;  // its pending events go with it
}

bool Mailbox::OnReceiverThread() const { return QThread::currentThread() == receiverThread; }

void Mailbox::Post(std::function<void()> fn) {
    {
        std::lock_guard lock(state->mutex);
        if (state->closed) return;
        state->queue.emplace_back(++state->posted, std::move(fn));
    }
    QMetaObject::invokeMethod(box, "Drain", Qt::QueuedConnection);
}

void Mailbox::Call(std::function<void()> fn) {
    unsigned long ticket = 0;
    {
        std::lock_guard lock(state->mutex);
        if (state->closed) return;
        ticket = ++state->posted;
        state->queue.emplace_back(ticket, std::move(fn));
    }
    QMetaObject::invokeMethod(box, "Drain", Qt::QueuedConnection);
    std::unique_lock lock(state->mutex);
    state->ran.wait(lock, [&] { return state->closed || state->done >= ticket; });
}

void Mailbox::Close() {
    std::deque<std::pair<unsigned long, std::function<void()>>> dropped;
    {
        std::lock_guard lock(state->mutex);
        state->closed = true;
        dropped.swap(state->queue);
    }
    state->ran.notify_all();
}

bool Mailbox::Closed() const {
    std::lock_guard lock(state->mutex);
    return state->closed;
}

}  // namespace worker_detail

#include "DialogWorker.moc"
