#include "fragment/container/allocation_sector.h"

#include "common/compound_format.h"
#include "common/little_endian.h"

namespace tabulon {
namespace {

constexpr uint32_t kFirstMark = kDifatSector;  // master-table sector, table sector, end of chain, free
// Sectors of a 4 GiB file: no workbook is larger. Most other data fails this within a few entries.
constexpr uint32_t kMaxSector = 0x00800000;
constexpr int kEntries = kVersion3SectorBytes / 4;
constexpr int kChainedEnough = 64;  // entries that chain to the next sector, of a table inside a stream
constexpr int kFreeEnough = 16;     // free entries at the end of the table's last sector

}  // namespace

bool LooksLikeAllocationSector(std::span<const uint8_t> sector) {
    if (sector.size() < kVersion3SectorBytes) return false;
    int chained = 0;
    int freeSuffix = 0;  // free entries from the last used one to the end
    bool marksTable = false;
    uint32_t previous = kFirstMark;
    for (int j = 0; j < kEntries; ++j) {
        const uint32_t entry = LoadU32(sector.data() + 4 * j);
        if (entry == kFreeSector) {
            ++freeSuffix;
        } else {
            freeSuffix = 0;
            if (entry == kFatSector) marksTable = true;
            if (entry < kFirstMark) {
                if (entry >= kMaxSector) return false;
                if (previous < kFirstMark && entry == previous + 1) ++chained;
            }
        }
        previous = entry;
    }
    // The table's last sector describes the end of the file: its chains stop where the free entries begin.
    // In a small file they are short (streams of a sector or two end in end-of-chain marks at once), but
    // the sector that holds the table's end usually lies in the range it describes and marks itself.
    const int used = kEntries - freeSuffix;
    return chained >= kChainedEnough ||
           (freeSuffix >= kFreeEnough && used > 0 && (chained * 2 >= used || marksTable));
}

bool LooksLikeSectorTable(std::span<const uint8_t> sector) {
    if (sector.size() < kVersion3SectorBytes) return false;
    for (int j = 0; j < kEntries; ++j) {
        const uint32_t entry = LoadU32(sector.data() + 4 * j);
        if (entry < kFirstMark && entry >= kMaxSector) return false;
    }
    return true;
}

}  // namespace tabulon
