#include "app/temporary_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace tabulon {

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

TemporaryFile::~TemporaryFile() { Discard(); }

bool TemporaryFile::Fail(int error) {
    error_ = error != 0 ? error : EIO;
    return false;
}

bool TemporaryFile::Create(const std::string& folder) {
    Discard();
    error_ = 0;
    written_ = 0;
    std::string name = folder;
    if (name.empty() || name.back() != '/') name += '/';
    name += ".tabulon-XXXXXX.part";
    int fd = mkostemps(name.data(), 5, O_CLOEXEC);
    if (fd < 0) return Fail(errno);
    fd_ = fd;
    path_ = std::move(name);
    fchmod(fd_, 0644);  // on failure the file keeps 0600: still readable by its owner
    return true;
}

bool TemporaryFile::Write(const uint8_t* data, size_t size) {
    if (fd_ < 0) return Fail(error_ != 0 ? error_ : EBADF);
    while (size > 0) {
        ssize_t n = write(fd_, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Fail(errno);
        if (n == 0) return Fail(ENOSPC);
        data += n;
        size -= size_t(n);
        written_ += uint64_t(n);
    }
    return true;
}

bool TemporaryFile::Finish() {
    if (fd_ < 0) return Fail(error_ != 0 ? error_ : EBADF);
    int fd = fd_;
    fd_ = -1;
    if (fdatasync(fd) != 0) {
        int error = errno;
        close(fd);
        return Fail(error);
    }
    // A close that fails may mean data never reached the file (network file systems report it late).
    if (close(fd) != 0) return Fail(errno);
    return true;
}

bool TemporaryFile::Publish(const std::string& path, bool replace) {
    if (fd_ >= 0 || path_.empty()) return Fail(EBADF);
    if (replace) {
        if (rename(path_.c_str(), path.c_str()) != 0) return Fail(errno);
        path_.clear();
        return true;
    }
    if (renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
        path_.clear();
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) return Fail(errno);
    // The target file system cannot rename without replacing (vfat, some network ones): a hard link
    // is refused where the name exists; where links are unsupported as well, the name is checked first.
    if (link(path_.c_str(), path.c_str()) == 0) {
        unlink(path_.c_str());
        path_.clear();
        return true;
    }
    if (errno == EEXIST) return Fail(EEXIST);
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0) return Fail(EEXIST);
    if (rename(path_.c_str(), path.c_str()) != 0) return Fail(errno);
    path_.clear();
    return true;
}

void TemporaryFile::Discard() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!path_.empty()) unlink(path_.c_str());
    path_.clear();
}

bool SyncFileSystemOf(const std::string& folder, int& error) {
    error = 0;
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return false;
    }
    bool ok = syncfs(fd) == 0;
    if (!ok) error = errno;
    close(fd);
    return ok;
}

}  // namespace tabulon
