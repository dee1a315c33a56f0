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
    // $XDG_RUNTIME_DIR/NAME.lock, else NAME.lock in the user's private folder corvan-UID of the
    // temporary folder (created 0700); the socket beside it.
    explicit SingleInstance(const QString& name);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this process now holds the lock (it then listens for raise requests). False
    // either because another instance holds it or because the lock's place is not the user's
    // own (Unchecked()).
    bool Acquire();
    // After a failed Acquire: the private folder or the lock file is taken by someone else (a
    // link, another owner, a mode others can write), so no instance can be told apart; the
    // program runs without the check. Why() says what was found.
    bool Unchecked() const { return unchecked; }
    // What Acquire found, for standard error: who holds the lock, or why it could not be checked.
    const QString& Why() const { return why; }
    // Asks the running instance to raise its window; true when it answered.
    bool AskRunningToRaise(int timeoutMs = 2000);
    // Called on the user-interface thread for every raise request.
    std::function<void()> onRaise;

    const QString& LockPath() const { return lockPath; }
    const QString& SocketPath() const { return socketPath; }
    // The private folder (empty with XDG_RUNTIME_DIR).
    const QString& PrivateFolder() const { return privateFolder; }

private:
    void Listen();
    bool PrivateFolderIsOurs();
    void Refuse(const QString& reason);

    QString privateFolder;
    QString lockPath;
    QString socketPath;
    int lockFd = -1;
    bool unchecked = false;
    QString why;
    std::unique_ptr<QLocalServer> server;
};
