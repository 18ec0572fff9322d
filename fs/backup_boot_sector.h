#pragma once
// The copies of a FAT32 boot sector that formatters keep in the reserved sectors: at sector 6 of the
// volume, and on some volumes at sector 12 as well.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace tabulon {

// Reads one 512-byte sector of the source by its absolute number; false when it cannot be read.
using BootSectorReader = std::function<bool(uint32_t sector, uint8_t* out)>;

// The first copy, in the order 6 then 12 after `partitionStart`, that classifies as a FAT32 boot
// sector; nothing when neither does or both lie past `sectorCount`.
std::optional<std::array<uint8_t, 512>> FindBackupBootSector(const BootSectorReader& read, uint32_t partitionStart,
                                                             uint64_t sectorCount);

}  // namespace tabulon
