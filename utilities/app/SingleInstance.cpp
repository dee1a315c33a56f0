#include "utilities/app/SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace {
constexpr char RaiseRequest[] = "raise\n";
}

SingleInstance::SingleInstance(const QString& name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    QString base;
    if (runtime && *runtime) {
        base = QDir(QString::fromLocal8Bit(runtime)).filePath(name);
    } else {
        // The temporary folder is shared: the uid keeps users apart, and the file is opened
        // without following links and checked to be this user's own.
        base = QDir(QDir::tempPath()).filePath(name + QStringLiteral("-") + QString::number(::getuid()));
    }
    lockPath = base + QStringLiteral(".lock");
    socketPath = base + QStringLiteral(".socket");
}

SingleInstance::~SingleInstance() {
    server.reset();
    if (lockFd >= 0) {
        ::flock(lockFd, LOCK_UN);
        ::close(lockFd);
    }
}

bool SingleInstance::Acquire() {
    const QByteArray path = QFile::encodeName(lockPath);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid() ||
        ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    lockFd = fd;
    Listen();
    return true;
}

void SingleInstance::Listen() {
    // Holding the lock, any socket file left there belongs to an instance that has ended.
    QLocalServer::removeServer(socketPath);
    server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(socketPath)) return;  // raising is a courtesy; the lock is what counts
    QObject::connect(server.get(), &QLocalServer::newConnection, server.get(), [this] {
        while (QLocalSocket* peer = server->nextPendingConnection()) {
            QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            QObject::connect(peer, &QLocalSocket::readyRead, peer, [this, peer] {
                if (peer->readAll().startsWith("raise") && onRaise) onRaise();
                peer->write("ok\n");
                peer->flush();
            });
        }
    });
}

bool SingleInstance::AskRunningToRaise(int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(RaiseRequest);
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    return socket.waitForReadyRead(timeoutMs);
}
