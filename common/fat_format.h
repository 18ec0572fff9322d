#pragma once
// The FAT file system on disk: where the boot sector keeps its fields, how FAT12, FAT16 and FAT32
// allocation-table entries are stored and which values are special, and the layout of a 32-byte
// directory slot. Everything that reads FAT volumes takes these from here.

#include <cstddef>
#include <cstdint>

#include "common/little_endian.h"

namespace tabulon {

enum class FatType : uint8_t { None = 0, Fat12 = 1, Fat16 = 2, Fat32 = 3 };

// Disks and images are read in 512-byte sectors, whatever sector size a volume declares.
inline constexpr size_t kSectorBytes = 512;

// A volume with fewer clusters than this is FAT12; with fewer than kFat16MaxClusters, FAT16.
inline constexpr uint32_t kFat12MaxClusters = 4085;
inline constexpr uint32_t kFat16MaxClusters = 65525;

// Byte offsets of the boot sector's fields.
namespace fat_boot_field {
inline constexpr size_t kBytesPerSector = 11;
inline constexpr size_t kSectorsPerCluster = 13;
inline constexpr size_t kReservedSectors = 14;
inline constexpr size_t kFatCount = 16;
inline constexpr size_t kRootEntries = 17;
inline constexpr size_t kSmallTotalSectors = 19;
inline constexpr size_t kMedia = 21;
inline constexpr size_t kSectorsPerFat16 = 22;
inline constexpr size_t kSectorsPerTrack = 24;
inline constexpr size_t kHeads = 26;
inline constexpr size_t kHiddenSectors = 28;
inline constexpr size_t kTotalSectors32 = 32;
inline constexpr size_t kSectorsPerFat32 = 36;
inline constexpr size_t kRootCluster = 44;
inline constexpr size_t kFsInfoSector = 48;
inline constexpr size_t kBackupBootSector = 50;
inline constexpr size_t kExtendedSignature16 = 38;  // 0x29 when the FAT12/16 volume fields follow
inline constexpr size_t kExtendedSignature32 = 66;  // the same on FAT32
inline constexpr size_t kSectorSignature = 510;     // 0x55 0xAA, as in a partition table's sector
}  // namespace fat_boot_field

// Where formatters put the copy of a FAT32 boot sector, in sectors from the volume's start: sector 6
// (the value the boot sector's own field names as a rule), and on some volumes sector 12 as well.
inline constexpr uint32_t kBackupBootSectorPlaces[] = {6, 12};

inline constexpr uint8_t kSectorSignature[2] = {0x55, 0xAA};
inline constexpr uint8_t kExtendedBootSignature = 0x29;

// True when a 512-byte sector ends in the boot or partition-table signature.
inline bool HasSectorSignature(const uint8_t* sector) {
    return sector[fat_boot_field::kSectorSignature] == kSectorSignature[0] &&
           sector[fat_boot_field::kSectorSignature + 1] == kSectorSignature[1];
}

// The special values of an allocation-table entry, in the entry's own width.
struct FatMarkers {
    uint32_t firstReserved;  // this value up to `bad` is reserved; cluster numbers stay below it
    uint32_t bad;            // a bad cluster
    uint32_t endOfChain;     // from this value up, the chain ends
    uint32_t last;           // the largest value, the end-of-chain mark writers use
};

inline constexpr FatMarkers MarkersOf(FatType type) {
    switch (type) {
        case FatType::Fat12: return {0xFF0, 0xFF7, 0xFF8, 0xFFF};
        case FatType::Fat16: return {0xFFF0, 0xFFF7, 0xFFF8, 0xFFFF};
        case FatType::Fat32: return {0x0FFFFFF0, 0x0FFFFFF7, 0x0FFFFFF8, 0x0FFFFFFF};
        case FatType::None: break;
    }
    return {0, 0, 0, 0};
}

// The top four bits of a FAT32 entry are reserved and not part of the value.
inline constexpr uint32_t kFat32EntryMask = 0x0FFFFFFF;

// Byte offset of cluster `cluster`'s entry from the table's start: FAT12 packs two entries in three bytes.
inline constexpr uint64_t FatEntryOffset(FatType type, uint32_t cluster) {
    switch (type) {
        case FatType::Fat12: return uint64_t(cluster) + cluster / 2;
        case FatType::Fat16: return uint64_t(cluster) * 2;
        case FatType::Fat32: return uint64_t(cluster) * 4;
        case FatType::None: break;
    }
    return 0;
}

// Bytes to read at FatEntryOffset to decode one entry.
inline constexpr size_t FatEntryBytes(FatType type) { return type == FatType::Fat32 ? 4 : 2; }

// The entry of cluster `cluster` as stored (FAT32: the top four bits are kept); `entry` points at
// FatEntryBytes(type) bytes from FatEntryOffset.
inline uint32_t DecodeFatEntry(FatType type, uint32_t cluster, const uint8_t* entry) {
    switch (type) {
        case FatType::Fat12: {
            const uint16_t value = LoadU16(entry);
            return (cluster & 1) ? uint32_t(value >> 4) : uint32_t(value & 0xFFF);
        }
        case FatType::Fat16: return LoadU16(entry);
        case FatType::Fat32: return LoadU32(entry);
        case FatType::None: break;
    }
    return 0;
}

// The 32-byte directory slot.
inline constexpr size_t kSlotBytes = 32;

// Byte offsets of a directory slot's fields.
namespace fat_slot_field {
inline constexpr size_t kName = 0;  // 8 bytes of base name, then 3 of extension, space padded
inline constexpr size_t kExtension = 8;
inline constexpr size_t kAttributes = 11;
inline constexpr size_t kCaseBits = 12;  // lower-case base name and extension
inline constexpr size_t kCreationTime = 14;
inline constexpr size_t kCreationDate = 16;
inline constexpr size_t kAccessDate = 18;
inline constexpr size_t kFirstClusterHigh = 20;  // FAT32 only
inline constexpr size_t kModificationTime = 22;
inline constexpr size_t kModificationDate = 24;
inline constexpr size_t kFirstClusterLow = 26;
inline constexpr size_t kSize = 28;
}  // namespace fat_slot_field

inline constexpr size_t kShortNameBytes = 11;
inline constexpr uint8_t kReadOnlyAttribute = 0x01;
inline constexpr uint8_t kHiddenAttribute = 0x02;
inline constexpr uint8_t kSystemAttribute = 0x04;
inline constexpr uint8_t kVolumeLabelAttribute = 0x08;
inline constexpr uint8_t kDirectoryAttribute = 0x10;
inline constexpr uint8_t kArchiveAttribute = 0x20;
inline constexpr uint8_t kLongNameAttributes = 0x0F;  // read-only, hidden, system and volume label at once

// First bytes of a slot's name with a meaning of their own.
inline constexpr uint8_t kEndOfDirectory = 0x00;
inline constexpr uint8_t kDeletedSlot = 0xE5;
// A live entry whose name starts with the byte 0xE5 (a lead byte of double-byte code pages such as
// GBK and Shift-JIS) stores 0x05 instead, so that it is not taken for deleted.
inline constexpr uint8_t kEscapedE5 = 0x05;

// The offsets of a long-name slot's 13 UTF-16 characters.
inline constexpr int kLongNameOffsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

}  // namespace tabulon
