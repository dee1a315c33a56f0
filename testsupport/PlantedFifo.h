// A FIFO planted where a program expects a file, for the tests that it is refused without
// waiting. Should a reader block on it anyway, a watchdog opens the other end after `patience`
// and closes it again, so the blocked open or read returns and the test fails instead of hanging.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class PlantedFifo {
public:
    explicit PlantedFifo(std::string path, std::chrono::milliseconds patience = std::chrono::seconds(5));
    ~PlantedFifo();
    PlantedFifo(const PlantedFifo&) = delete;
    PlantedFifo& operator=(const PlantedFifo&) = delete;

    const std::string& Path() const { return path; }
    // Whether the watchdog had to release a reader that blocked on the FIFO.
    bool Rescued() const { return rescued; }
    // Whether the FIFO is still a FIFO (nothing replaced it with a file).
    bool StillThere() const;

private:
    void Watch(std::chrono::milliseconds patience);

    std::string path;
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    std::atomic<bool> rescued{false};
    std::thread watchdog;
};
