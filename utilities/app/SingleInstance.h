// One running instance per user: an exclusive lock on a per-user lock file, and a local socket
// through which a second start asks the first to bring its window to the front.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;

class SingleInstance {
public:
    // $XDG_RUNTIME_DIR/NAME.lock, else NAME-UID.lock in the temporary folder; the socket beside it.
    explicit SingleInstance(const QString& name);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this process now holds the lock (it then listens for raise requests).
    bool Acquire();
    // Asks the running instance to raise its window; true when it answered.
    bool AskRunningToRaise(int timeoutMs = 2000);
    // Called on the user-interface thread for every raise request.
    std::function<void()> onRaise;

    const QString& LockPath() const { return lockPath; }
    const QString& SocketPath() const { return socketPath; }

private:
    void Listen();

    QString lockPath;
    QString socketPath;
    int lockFd = -1;
    std::unique_ptr<QLocalServer> server;
};
