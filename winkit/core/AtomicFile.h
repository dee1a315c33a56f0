// Files that are replaced whole or not at all: the new content goes to a temporary file beside
// the target and is renamed over it only after every write, the flush and the close succeeded.
// A crash, a full disk or an abandoned write leaves the previous file as it was.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "winkit/core/WinkitCoreExport.h"

// Streaming form: open, write any number of pieces, then Commit (or Abort). Every call reports
// failure as false; the first failure sticks, so a caller may check each call or only Commit.
// Destroying an open writer that was not committed aborts it.
class WINKIT_EXPORT AtomicFileWriter {
public:
    AtomicFileWriter() = default;
    virtual ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Creates the temporary file beside path (an open writer is aborted first); false when path
    // names something that is not a regular file. The target is not touched until Commit. A
    // replaced file keeps its permission bits; a new one gets 0666 less the umask, as any file.
    bool Open(const std::string& path);
    // Gives the file these permission bits instead (before Finish).
    bool SetMode(mode_t mode);
    bool Write(const void* data, size_t size);
    bool Write(std::string_view text) { return Write(text.data(), text.size()); }
    // Writes what is buffered, syncs and closes the temporary file, which stays beside the
    // target until Commit or Abort: several files can be made complete before any is renamed.
    bool Finish();
    // Finishes (when not done yet) and renames the temporary file over the target. On any
    // failure the temporary file is removed and the target is left alone.
    bool Commit();
    // Closes and removes the temporary file; the target is left alone.
    void Abort();

    bool IsOpen() const { return fd >= 0 || finished; }
    bool Failed() const { return failed; }
    // The errno of the first failure (0 while none).
    int Error() const { return error; }
    const std::string& Path() const { return target; }

protected:
    // The one place bytes leave the process (tests put a failing device here): writes all of
    // size bytes or returns false.
    virtual bool WriteAll(int fd, const char* data, size_t size);

private:
    bool Flush();
    void Fail();

    std::string target;
    std::string temporary;
    std::string buffer;
    int fd = -1;
    bool failed = false;
    int error = 0;
    bool finished = false;  // the temporary file is complete and closed
};

// Whole-file form: the content in one piece.
WINKIT_EXPORT bool ReplaceFileAtomically(const std::string& path, const void* data, size_t size);

// Copies the regular file `from` over `to`, replaced atomically as above, with the mode of `from`
// (a copy is readable by no one the original was not). False (and `to` left as it was) when
// `from` cannot be read or holds more than limit bytes, or `to` cannot be written.
WINKIT_EXPORT bool CopyFileAtomically(const std::string& from, const std::string& to, size_t limit);
