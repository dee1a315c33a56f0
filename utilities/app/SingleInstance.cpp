/*
 * Keeps a second copy of the program from running beside the first. The constructor only works out
 * paths; Acquire vets the place, takes an flock on the lock file and then opens the socket. A
 * refused start can connect to that socket, send a line and wait for a reply. The lock alone
 * decides who runs: without the socket only the raising is lost. The descriptor must stay open for
 * the object's life, as closing it gives up the lock.
 */
#include "utilities/app/SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {
constexpr char RaiseRequest[] = "raise\n";

// Masks off the file type bits and pads to four digits: a st_mode of 040755 reads as 0755.
QString Octal(mode_t mode) { return QString::number(mode & 07777, 8).rightJustified(4, '0'); }
}  // namespace

SingleInstance::SingleInstance(const QString& name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    QString folder;
    if (runtime && *runtime) {
        folder = QString::fromLocal8Bit(runtime);
    } else {
        // The temporary folder is shared: a folder of the user's own keeps others from planting
        // the lock first.
        privateFolder = QDir(QDir::tempPath()).filePath(QStringLiteral("corvan-") + QString::number(::getuid()));
        folder = privateFolder;
    }
    lockPath = QDir(folder).filePath(name + QStringLiteral(".lock"));
    socketPath = QDir(folder).filePath(name + QStringLiteral(".socket"));
}

// The socket goes before the lock. In the other order a new start could already have its own
// socket at that path when this server closes and removes the file.
SingleInstance::~SingleInstance() {
    server.reset();
    if (lockFd >= 0) {
        ::flock(lockFd, LOCK_UN);
        ::close(lockFd);
    }
}

// Sets the flag that tells a failed check from a lock held by another instance; the latter fills
// in only the reason.
void SingleInstance::Refuse(const QString& reason) {
    unchecked = true;
    why = reason;
}

// An existing folder passes only if its type, owner and mode fit. Mode 0750 is refused, because
// 0750 & 077 leaves 050.
bool SingleInstance::PrivateFolderIsOurs() {
    const QByteArray path = QFile::encodeName(privateFolder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        Refuse(privateFolder + QStringLiteral(" cannot be created: ") + QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat st {};
    // lstat looks at the entry itself, where stat would follow a link and describe its target.
    if (::lstat(path.constData(), &st) != 0) {
        Refuse(privateFolder + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        Refuse(privateFolder + (S_ISLNK(st.st_mode) ? QStringLiteral(" is a link") : QStringLiteral(" is no folder")));
        return false;
    }
    if (st.st_uid != ::getuid()) {
        Refuse(privateFolder + QStringLiteral(" belongs to user ") + QString::number(st.st_uid));
        return false;
    }
    if ((st.st_mode & 077) != 0) {
        Refuse(privateFolder + QStringLiteral(" has mode ") + Octal(st.st_mode) + QStringLiteral(", not 0700"));
        return false;
    }
    return true;
}

bool SingleInstance::Acquire() {
    if (!privateFolder.isEmpty() && !PrivateFolderIsOurs()) return false;
    const QByteArray path = QFile::encodeName(lockPath);
    // O_NOFOLLOW makes a link at this path fail to open; O_CLOEXEC keeps programs started from
    // here from inheriting the descriptor and with it the lock.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        Refuse(lockPath + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        ::close(fd);
        Refuse(lockPath + QStringLiteral(" is not a file of this user's own"));
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // The holder wrote its process number into the file.
        char text[32] = {};
        // One byte stays zero as terminator. An empty file, as when the holder has not written
        // yet, gives ? for the process.
        const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
        const QString pid = QString::fromLatin1(text, n > 0 ? static_cast<int>(n) : 0).trimmed();
        why = QStringLiteral("another instance (process %1) holds %2").arg(pid.isEmpty() ? "?" : pid, lockPath);
        ::close(fd);
        return false;
    }
    // The file is emptied first, or a shorter number would leave old digits behind: 987 written
    // over 123456 would be followed by 56.
    const std::string pid = std::to_string(::getpid()) + "\n";
    // The number only explains a refusal to the next start; the lock is what counts.
    if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, pid.data(), pid.size(), 0);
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
                // The ok goes out after onRaise has returned, and also when onRaise is empty or
                // the request was something else.
                if (peer->readAll().startsWith("raise") && onRaise) onRaise();
                peer->write("ok\n");
                peer->flush();
            });
        }
    });
}

// Each of the three waits gets the full timeout, so the default 2000 ms can add up to about 6
// seconds. Any reply counts; its text is not read.
bool SingleInstance::AskRunningToRaise(int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(RaiseRequest);
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    return socket.waitForReadyRead(timeoutMs);
}
