// A small file system of its own (a tmpfs mounted in a scratch folder), for the tests of what a
// full disk does to the files the programs write. Mounting needs the right to mount; where the
// test runs without it, Mounted() is false and the test says it was skipped.
#pragma once

#include <cstddef>
#include <string>

#include "testsupport/ScratchDirectory.h"

class SmallFilesystem {
public:
    explicit SmallFilesystem(size_t bytes = 64 * 1024);
    ~SmallFilesystem();
    SmallFilesystem(const SmallFilesystem&) = delete;
    SmallFilesystem& operator=(const SmallFilesystem&) = delete;

    bool Mounted() const { return mounted; }
    std::string File(const std::string& name) const { return folder.File(name); }
    std::string Write(const std::string& name, const std::string& bytes) const { return folder.Write(name, bytes); }
    // Takes every free byte with a filler file: the next write of any size fails with ENOSPC.
    void Fill() const;

private:
    ScratchDirectory folder;
    bool mounted = false;
};
