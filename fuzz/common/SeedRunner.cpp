// A fuzzer's entry fed once with each seed file named on the command line (a folder: each file in
// it), outside the fuzz build: the fuzzer's sources build with every change, and its seeds run
// under the sanitizers as a test.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "winkit/core/InputFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

bool RunSeed(const std::filesystem::path& path) {
    InputFile file(path.string());
    std::vector<uint8_t> bytes;
    uint8_t block[4096];
    ssize_t got = 0;
    while (file.IsOpen() && (got = file.Read(block, sizeof block)) > 0) bytes.insert(bytes.end(), block, block + got);
    if (!file.IsOpen() || got < 0) {
        std::fprintf(stderr, "cannot read seed %s\n", path.c_str());
        return false;
    }
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    size_t seeds = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path where(argv[i]);
        std::error_code error;
        if (std::filesystem::is_directory(where, error)) {
            for (const auto& entry : std::filesystem::directory_iterator(where, error)) {
                if (!entry.is_regular_file(error)) continue;
                if (!RunSeed(entry.path())) return 1;
                ++seeds;
            }
        } else {
            if (!RunSeed(where)) return 1;
            ++seeds;
        }
    }
    std::printf("%zu seeds run\n", seeds);
    return seeds > 0 ? 0 : 1;
}
