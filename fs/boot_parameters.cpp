/*
 * Keeps a copy of a boot sector's opening bytes and reads each field from it little-endian at the
 * offsets named in fat_boot_field, so later changes to the disk do not reach the parameters.
 */
#include "fs/boot_parameters.h"

#include <cstring>

#include "common/fat_format.h"
#include "common/little_endian.h"

namespace tabulon {

// Zero is excluded explicitly because 0 & (0 - 1) is 0. Example: 96 fails since 96 & 95 is 64; 64
// passes with max 128.
bool IsPowerOfTwoUpTo(uint32_t value, uint32_t max) { return value != 0 && value <= max && (value & (value - 1)) == 0; }

void BootParameters::AssignSector(const uint8_t* sector) {
    std::memcpy(bytes_.data(), sector, kCopyBytes);
    // The word at 60 lies just past the 60 copied bytes, which is why the sector must hold 62.
    word60_ = LoadU16(sector + 60);
}

void BootParameters::Assign(const std::array<uint8_t, kCopyBytes>& bytes, uint16_t word60) {
    bytes_ = bytes;
    word60_ = word60;
}

// word60_ keeps its earlier value.
void BootParameters::AssignFirst60(const uint8_t* bytes) { std::memcpy(bytes_.data(), bytes, kCopyBytes); }

bool BootParameters::HasUsableCoreFields(uint32_t maxSectorsPerCluster) const {
    return BytesPerSector() == 512 && IsPowerOfTwoUpTo(SectorsPerCluster(), maxSectorsPerCluster);
}

uint16_t BootParameters::BytesPerSector() const { return U16(fat_boot_field::kBytesPerSector); }
uint8_t BootParameters::SectorsPerCluster() const { return bytes_[fat_boot_field::kSectorsPerCluster]; }
uint16_t BootParameters::ReservedSectors() const { return U16(fat_boot_field::kReservedSectors); }
uint8_t BootParameters::FatCount() const { return bytes_[fat_boot_field::kFatCount]; }
uint16_t BootParameters::RootEntries() const { return U16(fat_boot_field::kRootEntries); }
uint16_t BootParameters::SmallTotalSectors() const { return U16(fat_boot_field::kSmallTotalSectors); }
uint16_t BootParameters::SectorsPerFat16() const { return U16(fat_boot_field::kSectorsPerFat16); }
uint32_t BootParameters::TotalSectors32() const { return U32(fat_boot_field::kTotalSectors32); }
uint32_t BootParameters::SectorsPerFat32() const { return U32(fat_boot_field::kSectorsPerFat32); }
uint32_t BootParameters::RootCluster() const { return U32(fat_boot_field::kRootCluster); }
// Changes the copy only; nothing is written back to the device.
void BootParameters::SetSectorsPerCluster(uint8_t value) { bytes_[fat_boot_field::kSectorsPerCluster] = value; }

uint16_t BootParameters::U16(size_t offset) const { return LoadU16(bytes_.data() + offset); }
uint32_t BootParameters::U32(size_t offset) const { return LoadU32(bytes_.data() + offset); }

}  // namespace tabulon
