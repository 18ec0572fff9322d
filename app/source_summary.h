#pragma once
// What a source is before anything is loaded from it: its kind and size, and what its first sector
// and the boot sectors of its FAT partitions hold. The command line's info command and the desktop
// program's source details both show this.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fs/boot_sector_kind.h"
#include "fs/partition_table.h"
#include "source/source_name.h"

namespace tabulon {

struct PartitionSummary {
    PartitionEntry entry;
    bool fatType = false;  // the partition type names a FAT file system
    // Only for a FAT partition: whether its boot sector could be read, and what it holds.
    bool bootReadable = false;
    BootSectorKind bootKind = BootSectorKind::None;
};

struct SourceSummary {
    SourceKind kind = SourceKind::Image;
    std::string devicePath;
    uint64_t totalBytes = 0;
    uint32_t sectorCount = 0;
    bool sizeIsClamped = false;  // larger than 32-bit sector numbers reach: only the first 2 TiB are read
    uint32_t sectorsPerCylinder = 0;
    std::string fileSystem;  // for a volume, as the system names it; may be empty
    bool firstSectorReadable = false;
    BootSectorKind firstSectorKind = BootSectorKind::None;
    bool hasPartitionTable = false;  // sector 0 ends in 55 AA
    std::vector<PartitionSummary> partitions;
};

// Reads sector 0 and the boot sectors of FAT partitions; nothing when the source cannot be opened.
std::optional<SourceSummary> SummariseSource(const std::string& source);

}  // namespace tabulon
