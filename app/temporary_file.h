#pragma once
// A file written under a hidden temporary name in the folder of its final name, and given that name
// only once every byte is written and flushed to the device. An interrupted or failed write therefore
// never leaves a partial file under the name a user looks for; the temporary file is removed unless
// it was published.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tabulon {

// The folder that holds `path` ("." for a bare name), where its temporary file is made.
std::string FolderOf(const std::string& path);

class TemporaryFile {
public:
    TemporaryFile() = default;
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Creates ".tabulon-XXXXXX.part" in `folder` (mode 0644). False with Error() set when it cannot.
    [[nodiscard]] bool Create(const std::string& folder);
    // Writes all of `data` at the end; false with Error() set (a short write counts as ENOSPC).
    [[nodiscard]] bool Write(const uint8_t* data, size_t size);
    // Flushes the data to the device and closes the file; false with Error() set.
    [[nodiscard]] bool Finish();
    // Gives the finished file the name `path`. Without `replace` an existing name is never taken over
    // (Error() is EEXIST); with it, an existing file is replaced in one step.
    [[nodiscard]] bool Publish(const std::string& path, bool replace);
    // Closes and removes the temporary file (nothing once published).
    void Discard();

    const std::string& Path() const { return path_; }
    uint64_t BytesWritten() const { return written_; }
    int Error() const { return error_; }

private:
    bool Fail(int error);

    int fd_ = -1;
    std::string path_;  // empty once published or discarded
    uint64_t written_ = 0;
    int error_ = 0;
};

// Flushes every file of the file system that holds `folder` to its device (a saved folder before the
// summary says it was saved). False with `error` set when the flush reports a failure.
[[nodiscard]] bool SyncFileSystemOf(const std::string& folder, int& error);

}  // namespace tabulon
