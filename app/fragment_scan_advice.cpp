/*
 * Opens a source briefly to compare its size with fixed limits, both for the scan warning and for
 * loading its blocks into memory.
 */
#include "app/fragment_scan_advice.h"

#include <unistd.h>

#include "source/sector_reader.h"

namespace tabulon {

bool FragmentScanTakesLong(const std::string& source) {
    SectorReader reader;
    return reader.Open(source) && reader.SectorCount() > kLargeSourceSectors;
}

bool FragmentBlocksFitInMemory(const std::string& source) {
    SectorReader reader;
    if (!reader.Open(source)) return false;
    const uint64_t bytes = uint64_t(reader.SectorCount()) * 512;
    const long pages = sysconf(_SC_AVPHYS_PAGES), pageBytes = sysconf(_SC_PAGESIZE);
    // When sysconf cannot report free memory, the source is not loaded into memory.
    if (pages <= 0 || pageBytes <= 0) return false;
    return bytes <= kInMemorySourceBytes && bytes <= uint64_t(pages) * uint64_t(pageBytes) / 4;
}

}  // namespace tabulon
