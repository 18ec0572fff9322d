#pragma once
// Whether a source is so large that a fragment scan of it should be started only with a warning: the
// scan reads every free block many times over.

#include <cstdint>
#include <string>

namespace tabulon {

inline constexpr uint32_t kLargeSourceSectors = 1171875;  // 600,000,000 bytes

// True when `source` opens and holds more than kLargeSourceSectors sectors.
bool FragmentScanTakesLong(const std::string& source);

}  // namespace tabulon
