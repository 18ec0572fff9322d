#pragma once
// Refuses saving onto the device being recovered: every file written there may land on the free
// clusters that still hold the deleted data the user is trying to get back.

#include <string>

namespace tabulon {

// True when `targetFolder` (or, while it does not exist yet, its nearest existing parent) lies on the
// block device of `sourceName`, or on a partition of it when the source is a whole disk. An image file
// as the source never refuses: writing beside it does not change the file. `sysDevBlock` is a seam for
// tests (/sys/dev/block, one entry "MAJOR:MINOR" per block device).
bool SaveTargetIsOnSource(const std::string& targetFolder, const std::string& sourceName,
                          const std::string& sysDevBlock = "/sys/dev/block");

}  // namespace tabulon
