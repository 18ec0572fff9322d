#include "app/node_bytes.h"

#include <algorithm>

#include "source/sector_reader.h"

namespace tabulon {

NodeBytes ReadNodeBytes(std::vector<uint32_t> sectors, const std::string& sourceName, size_t limit) {
    NodeBytes result;
    SectorReader reader;
    if (!reader.Open(sourceName)) return result;
    result.sourceOpened = true;
    const size_t count = std::min(sectors.size(), limit / 512);
    result.bytes.assign(count * 512, 0);
    for (size_t i = 0; i < count; ++i) {
        if (reader.ReadSectors(result.bytes.data() + i * 512, 512, sectors[i])) continue;
        // A short read at the end of the source may have left part of the sector written.
        std::fill_n(result.bytes.data() + i * 512, 512, uint8_t(0));
        if (result.unreadableSectors++ == 0) result.firstUnreadableSector = sectors[i];
    }
    return result;
}

}  // namespace tabulon
