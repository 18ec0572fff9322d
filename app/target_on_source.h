#pragma once
// Whether a target folder lies on the device being recovered. Saving there writes into the free
// clusters that still hold the deleted data, so it is refused unless the user asks for it.

#include <string>

namespace tabulon {

// True when `folder` (or, where it does not exist yet, its nearest existing parent) is on the file
// system of `source` when that is a block device: the same device, or a partition of a whole-disk
// source. An image file or a source that cannot be examined is never "the same device".
bool TargetIsOnSource(const std::string& source, const std::string& folder);

}  // namespace tabulon
