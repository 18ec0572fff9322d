#pragma once
// Creating a target folder with all its parents.

#include <string>

namespace tabulon {

// Refuses (false, EINVAL) a path that is not absolute (does not start with "/"). Otherwise creates the
// folder named by the text before every "/" after the first, then the whole path; folders that exist
// already are used. True when the whole path names a folder at the end; otherwise false with `error`
// set to the reason (ENOTDIR where a file takes a folder's name, EACCES, ENOSPC, EROFS, ...).
[[nodiscard]] bool MakeDirectories(const std::string& path, int& error);
[[nodiscard]] bool MakeDirectories(const std::string& path);

}  // namespace tabulon
