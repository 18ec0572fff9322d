/*
 * Tries each backup place after the partition start in turn and returns the first copy that
 * classifies as a FAT32 boot sector.
 */
#include "fs/backup_boot_sector.h"

#include "common/fat_format.h"
#include "fs/boot_sector_kind.h"

namespace tabulon {

std::optional<std::array<uint8_t, 512>> FindBackupBootSector(const BootSectorReader& read, uint32_t partitionStart,
                                                             uint64_t sectorCount) {
    for (uint32_t offset : kBackupBootSectorPlaces) {
        const uint64_t sector = uint64_t(partitionStart) + offset;
        // Once a place lies past the device or beyond 32-bit sector numbers, the later places are
        // not tried.
        if (sector >= sectorCount || sector > 0xFFFFFFFFu) break;
        std::array<uint8_t, 512> copy {};
        // An unreadable place is passed over.
        if (!read(uint32_t(sector), copy.data())) continue;
        if (ClassifyBootSector(copy.data()) == BootSectorKind::Fat32) return copy;
    }
    return std::nullopt;
}

}  // namespace tabulon
