#include "app/make_directories.h"

#include <sys/stat.h>

#include <cerrno>

namespace tabulon {
namespace {

bool IsFolder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// One level: made now, or there already as a folder (or a link to one).
bool MakeOne(const std::string& path, int& error) {
    if (mkdir(path.c_str(), 0755) == 0) return true;
    int reason = errno;
    if (reason == EEXIST) {
        if (IsFolder(path)) return true;
        reason = ENOTDIR;
    }
    error = reason;
    return false;
}

}  // namespace

bool MakeDirectories(const std::string& path, int& error) {
    error = 0;
    if (path.empty() || path.front() != '/') {
        error = EINVAL;
        return false;
    }
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        // Parents that are folders already are passed over, so one the user may not write to (/home)
        // is no failure.
        std::string parent = path.substr(0, slash);
        if (!parent.empty() && parent.back() != '/' && !IsFolder(parent) && !MakeOne(parent, error)) return false;
    }
    return IsFolder(path) || MakeOne(path, error);
}

bool MakeDirectories(const std::string& path) {
    int error = 0;
    return MakeDirectories(path, error);
}

}  // namespace tabulon
