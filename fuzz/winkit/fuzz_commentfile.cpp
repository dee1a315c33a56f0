// Arbitrary bytes through the comment-skipping reader: no more characters out than in, the
// end of the file reached within a bounded number of reads, and the same text after Rewind.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "winkit/core/CommentFile.h"
#include "fuzz/winkit/MemoryFile.h"

namespace {

constexpr int Thrown = 1000;

std::vector<int> ReadAll(CommentFile& reader, size_t size) {
    // Each Read consumes a byte of the file or hands out the one kept pending, so the file is
    // used up after at most 2 * size + 2 reads; from then on every read is the end of the file.
    std::vector<int> out;
    const size_t reads = 2 * size + 4;
    for (size_t i = 0; i < reads; ++i) {
        try {
            out.push_back(reader.Read());
        } catch (const CommentFile::EOFInComment&) {
            out.push_back(Thrown);
        }
    }
    if (out[reads - 1] != CommentFile::EndOfFile || out[reads - 2] != CommentFile::EndOfFile) std::abort();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MemoryFile file;
    file.Fill(data, size);
    CommentFile reader(file.Path());
    const std::vector<int> first = ReadAll(reader, size);
    size_t produced = 0;
    for (int c : first)
        if (c != CommentFile::EndOfFile && c != Thrown) ++produced;
    if (produced > size) std::abort();
    reader.Rewind();
    if (ReadAll(reader, size) != first) std::abort();
    return 0;
}
