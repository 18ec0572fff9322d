/*
 * Decides from a file's first sector whether it is a disk or volume. A compound-document signature
 * rules that out first; any recognised boot sector rules it in; otherwise it needs a partition
 * table with at least one plausible entry.
 */
#include "app/disk_start_check.h"

#include "common/compound_format.h"
#include "fs/boot_sector_kind.h"
#include "fs/partition_table.h"

namespace tabulon {

bool StartsLikeDiskOrVolume(const uint8_t* data, size_t length) {
    if (length < 512 || StartsWithCompoundSignature({data, length})) return false;
    if (ClassifyBootSector(data) != BootSectorKind::None) return true;
    const auto table = ReadPartitionTable(data);
    if (!table) return false;
    // An entry counts if it has a non-zero type, a boot flag of 0 or 0x80, and a non-zero start
    // and length.
    for (const PartitionEntry& entry : *table)
        if (entry.type != 0 && (entry.bootFlag == 0 || entry.bootFlag == 0x80) && entry.firstSector != 0 &&
            entry.sectorCount != 0)
            return true;
    return false;
}

}  // namespace tabulon
