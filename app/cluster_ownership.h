#pragma once
// Which clusters of the loaded FAT volume live files own, for the fragment search's block store: read
// from the volume's first allocation table with the file-system code. An entry that ends a chain with
// 0xFFF8 (or 0x0FFFFFF8) counts as free, like free, reserved and bad clusters.

#include <array>
#include <cstdint>
#include <string>

#include "common/scan_progress.h"
#include "fragment/blocks/block_store.h"

namespace tabulon {

enum class ClusterOwnershipResult : uint8_t { Ready, BadLayout, Unreadable, Stopped, OutOfMemory };

// `bootCopy` holds the volume's boot parameters, `partitionStart` its first sector on the source and
// `dataStartSector` its first data sector counted from partitionStart. `progress` (may be null) receives
// the table entries done and is polled for a stop request. On any result but Ready `ownership` is empty.
ClusterOwnershipResult ReadClusterOwnership(const std::string& sourceName, const std::array<uint8_t, 62>& bootCopy,
                                            uint32_t partitionStart, uint32_t dataStartSector, ScanProgress* progress,
                                            ClusterOwnership& ownership);

}  // namespace tabulon
