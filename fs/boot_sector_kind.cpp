/*
 * Classifies a 512-byte boot sector as FAT12/16, FAT32, NTFS or none by checking its parameter
 * fields against each other, and gives each kind a display name. The caller must pass a whole
 * sector, because ClassifyBootSector reads fixed offsets in it.
 */
#include "fs/boot_sector_kind.h"

#include "common/fat_format.h"
#include "common/little_endian.h"

namespace tabulon {

BootSectorKind ClassifyBootSector(const uint8_t* sector) {
    namespace field = fat_boot_field;
    const uint16_t bytesPerSector = LoadU16(sector + field::kBytesPerSector);
    const uint8_t sectorsPerCluster = sector[field::kSectorsPerCluster];
    // Sectors per cluster must be a power of two from 1 to 64. x & (x - 1) clears the lowest set
    // bit, so the result is zero only for powers of two (8 & 7 == 0, but 12 & 11 == 8).
    const bool clusterSizeValid = sectorsPerCluster != 0 && sectorsPerCluster <= 64 &&
                                  (sectorsPerCluster & (sectorsPerCluster - 1)) == 0;
    if (bytesPerSector != 512 || !clusterSizeValid) return BootSectorKind::None;

    const uint8_t fatCount = sector[field::kFatCount];
    const uint16_t rootEntries = LoadU16(sector + field::kRootEntries);
    const uint16_t smallTotal = LoadU16(sector + field::kSmallTotalSectors);
    const uint16_t sectorsPerFat16 = LoadU16(sector + field::kSectorsPerFat16);
    const uint32_t total32 = LoadU32(sector + field::kTotalSectors32);
    // With two tables, a 16-bit table size plus root entries means FAT12/16. Failing that, a
    // 32-bit table size, a 32-bit total and no root entries mean FAT32.
    if (fatCount == 2) {
        if (sectorsPerFat16 != 0 && rootEntries != 0 && (total32 != 0 || smallTotal != 0))
            return BootSectorKind::Fat1216;
        if (LoadU32(sector + field::kSectorsPerFat32) != 0 && total32 != 0 && rootEntries == 0) return BootSectorKind::Fat32;
        return BootSectorKind::None;
    }
    if (fatCount == 0) {
        // NTFS keeps the first cluster of its master file table at 48 and its sector count at 40.
        if (LoadU64(sector + 48) != 0 && LoadU64(sector + 40) != 0 && total32 == 0) return BootSectorKind::Ntfs;
    }
    return BootSectorKind::None;
}

const char* BootSectorKindName(BootSectorKind kind) {
    switch (kind) {
        case BootSectorKind::Fat1216: return "FAT12/16";
        case BootSectorKind::Fat32: return "FAT32";
        case BootSectorKind::Ntfs: return "NTFS";
        case BootSectorKind::None: break;
    }
    return "none";
}

}  // namespace tabulon
