#include "app/fragment_scan_advice.h"

#include "source/sector_reader.h"

namespace tabulon {

bool FragmentScanTakesLong(const std::string& source) {
    SectorReader reader;
    return reader.Open(source) && reader.SectorCount() > kLargeSourceSectors;
}

}  // namespace tabulon
