#include "testsupport/PlantedFifo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

PlantedFifo::PlantedFifo(std::string fifoPath, std::chrono::milliseconds patience) : path(std::move(fifoPath)) {
    if (::mkfifo(path.c_str(), 0666) != 0) throw std::runtime_error("cannot make the FIFO " + path);
    watchdog = std::thread([this, patience] { Watch(patience); });
}

PlantedFifo::~PlantedFifo() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    wake.notify_all();
    watchdog.join();
    ::unlink(path.c_str());
}

bool PlantedFifo::StillThere() const {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

void PlantedFifo::Watch(std::chrono::milliseconds patience) {
    std::unique_lock<std::mutex> lock(mutex);
    if (wake.wait_for(lock, patience, [this] { return done; })) return;
    // A writer's open succeeds only while a reader holds (or waits in) its open; its close then
    // ends the reader's reads. Repeated, since a reader may open the FIFO again.
    while (!wake.wait_for(lock, std::chrono::milliseconds(100), [this] { return done; })) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            rescued = true;
            ::close(fd);
        }
    }
}
