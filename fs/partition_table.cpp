/*
 * Parses the four 16-byte primary entries of a sector's partition table, only when the sector
 * carries its signature, and tests a type byte against five listed values.
 */
#include "fs/partition_table.h"

#include "common/fat_format.h"
#include "common/little_endian.h"

namespace tabulon {

std::optional<PartitionTable> ReadPartitionTable(const uint8_t* sector) {
    if (!HasSectorSignature(sector)) return std::nullopt;
    PartitionTable table;
    for (int i = 0; i < 4; ++i) {
        // Entry i starts at byte 446 + 16 × i, so entry 2 starts at 478 and its first sector field
        // sits at 486.
        const uint8_t* entry = sector + 446 + 16 * i;
        table[i].bootFlag = entry[0];
        table[i].type = entry[4];
        table[i].firstSector = LoadU32(entry + 8);
        table[i].sectorCount = LoadU32(entry + 12);
    }
    return table;
}

bool IsFatPartitionType(uint8_t type) {
    return type == 4 || type == 6 || type == 11 || type == 12 || type == 14;
}

}  // namespace tabulon
