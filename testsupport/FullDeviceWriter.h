// A file writer on a device that takes `room` bytes and then refuses every write, for the tests
// of what a full disk leaves behind.
#pragma once

#include <cstddef>

#include "winkit/core/AtomicFile.h"

class FullDeviceWriter : public AtomicFileWriter {
public:
    explicit FullDeviceWriter(size_t room) : room(room) {}

protected:
    bool WriteAll(int fd, const char* data, size_t size) override {
        if (size > room) return false;
        room -= size;
        return AtomicFileWriter::WriteAll(fd, data, size);
    }

private:
    size_t room;
};
