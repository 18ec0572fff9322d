#pragma once
// Whether a source is so large that a fragment scan of it should be started only with a warning: the
// scan reads every free block many times over.

#include <cstdint>
#include <string>

namespace tabulon {

inline constexpr uint32_t kLargeSourceSectors = 1171875;  // 600,000,000 bytes

// True when `source` opens and holds more than kLargeSourceSectors sectors.
bool FragmentScanTakesLong(const std::string& source);

// Sources up to this size have their free blocks read into memory for fragment scanning unless the
// machine's free memory is short: every pass of the search then reads memory instead of the source.
inline constexpr uint64_t kInMemorySourceBytes = uint64_t(2) << 30;

// True when `source` opens, holds at most kInMemorySourceBytes and at most a quarter of the memory the
// system has available.
bool FragmentBlocksFitInMemory(const std::string& source);

}  // namespace tabulon
