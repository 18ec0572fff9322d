#pragma once
// Telling a disk or volume from a workbook file by its first sector, for the commands that read a file
// as a workbook: the tolerant preview reader finds "sheets" in any bytes, so a disk image given where
// a workbook belongs must be named as such instead of shown.

#include <cstddef>
#include <cstdint>

namespace tabulon {

// True when `data` (the start of a file) does not begin a compound document and its first sector holds
// a FAT or NTFS boot sector or a partition table with a partition in it.
bool StartsLikeDiskOrVolume(const uint8_t* data, size_t length);

}  // namespace tabulon
