/*
 * Scans raw device sectors window by window for runs that look like directory content and turns
 * each run into a found folder. SearchWindow caches one plausibility verdict per sector and lets
 * runs reach into a look-ahead past the window. Between calls it keeps how far the last run
 * reached (heldBack_). It also keeps the cluster origin and size of the last folder that began
 * with "." and "..", so that a later folder that agrees confirms the cluster size. These carried
 * values assume that each window follows the previous one on the device.
 */
#include "fs/directory_run_search.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/fat_format.h"
#include "fs/boot_parameters.h"
#include "fs/directory_parser.h"
#include "fs/directory_plausibility.h"
#include "fs/directory_slot.h"
#include "fs/name_pool.h"

namespace tabulon {
namespace {

constexpr size_t kSlotsPerSector = kSectorBytes / kSlotBytes;

const char16_t* FolderName(uint32_t sector) {
    const std::string text = "Folder " + std::to_string(sector);
    return NamePool::Global().Add(std::u16string(text.begin(), text.end()));
}

}  // namespace

bool IsAllZero(const uint8_t* data, size_t bytes) {
    size_t i = 0;
    // Whole 8-byte words are compared first, copied through memcpy so the buffer needs no
    // particular alignment; the remaining bytes are then compared one at a time.
    for (; i + 8 <= bytes; i += 8) {
        uint64_t word;
        std::memcpy(&word, data + i, 8);
        if (word != 0) return false;
    }
    for (; i < bytes; ++i)
        if (data[i] != 0) return false;
    return true;
}

int64_t FolderOrigin(const FoundFolder& folder) {
    if (folder.ownCluster == 0 || folder.confirmedSectorsPerCluster == 0) return 0;
    // The origin is the device sector where cluster 0 would begin. Example: start 10000, 8 sectors
    // per cluster and own cluster 100 give 9200. A non-positive result gives 0.
    const int64_t origin = int64_t(folder.start) - int64_t(folder.confirmedSectorsPerCluster) * folder.ownCluster;
    return origin > 0 ? origin : 0;
}

// The device's sector count, clipped to 32 bits, bounds the cluster numbers, since every cluster
// takes at least one sector.
DirectoryRunSearch::DirectoryRunSearch(uint64_t deviceSectors)
    : clusterBound_(static_cast<uint32_t>(std::min<uint64_t>(deviceSectors, UINT32_MAX))),
      dataBytes_(deviceSectors * kSectorBytes) {}

bool DirectoryRunSearch::Plausible(const uint8_t* buffer, size_t index) {
    // verdicts_ holds -1 for an untested sector and 0 or 1 once tested. A sector met both as a
    // run's end and as a run start is therefore tested only once.
    int8_t& verdict = verdicts_[index];
    if (verdict < 0)
        verdict = IsPlausibleDirectoryData(buffer + index * kSectorBytes, kSlotsPerSector, clusterBound_, FatType::Fat32,
                                           dataBytes_)
                      ? 1
                      : 0;
    return verdict == 1;
}

size_t DirectoryRunSearch::SearchWindow(const uint8_t* buffer, size_t windowSectors, size_t availableSectors,
                                        uint32_t windowStart, std::vector<FoundFolder>& found) {
    const size_t before = found.size();
    // One sector past the look-ahead is kept only for counting zero sectors; runLimit keeps runs
    // from starting or growing into it.
    availableSectors = std::min(availableSectors, windowSectors + kRunLookAhead + 1);
    const size_t runLimit = std::min(availableSectors, windowSectors + kRunLookAhead);
    verdicts_.assign(availableSectors, -1);

    // Sectors at the head of this window that the previous call's run already took are skipped.
    size_t p = std::min(heldBack_, windowSectors);
    heldBack_ = 0;
    while (p < windowSectors && p < runLimit) {
        if (!Plausible(buffer, p)) {
            ++p;
            continue;
        }
        // The run goes on while sectors look like directory content. A sector that begins with "." and
        // ".." starts another folder: it ends the run before it, even right after the first sector
        // (folders of one-sector clusters lie side by side).
        size_t end = p + 1;
        while (end < runLimit && Plausible(buffer, end) && !StartsWithDotSlots(buffer + end * kSectorBytes)) ++end;
        const size_t runSectors = end - p;
        const uint8_t* run = buffer + p * kSectorBytes;
        const uint32_t sector = windowStart + static_cast<uint32_t>(p);

        FoundFolder folder;
        folder.flags = FileEntryFlags::Deleted | FileEntryFlags::Directory | FileEntryFlags::RawFound;
        folder.attributes = kDirectoryAttribute;
        folder.start = sector;
        folder.foundSector = sector;
        if (StartsWithDotSlots(run)) {
            folder.ownCluster = SlotFirstCluster(run, FatType::Fat32);
            folder.parentCluster = SlotFirstCluster(run + kSlotBytes, FatType::Fat32);
            size_t zeroTail = 0;
            while (zeroTail < kMaxZeroTail && end + zeroTail < availableSectors &&
                   IsAllZero(buffer + (end + zeroTail) * kSectorBytes, kSectorBytes))
                ++zeroTail;
            // Example: 3 content sectors followed by 5 zero sectors give a cluster size of 8. A
            // size that is not a power of two up to kMaxClusterSectors confirms nothing.
            const size_t clusterSize = runSectors + zeroTail;
            if (IsPowerOfTwoUpTo(static_cast<uint32_t>(clusterSize), kMaxClusterSectors)) {
                const int64_t origin = int64_t(sector) - int64_t(clusterSize) * folder.ownCluster;
                // Example: a folder at 10040 with own cluster 105 and size 8 gives origin 9200.
                // This matches a previous folder at 10000 with cluster 100, so size 8 is
                // confirmed.
                if (origin > 0 && origin == lastOrigin_ && clusterSize == lastClusterSize_)
                    folder.confirmedSectorsPerCluster = static_cast<uint32_t>(clusterSize);
                lastClusterSize_ = static_cast<uint32_t>(clusterSize);
                lastOrigin_ = origin;
            }
        }
        // A run whose slots yield no entry is not recorded.
        if (ParseLostFolderSlots(folder, run, runSectors * kSlotsPerSector, FatType::Fat32) > 0) {
            folder.name = FolderName(sector);
            found.push_back(std::move(folder));
        }
        p = end;
    }
    // A run that reached into the look-ahead took the first sectors of the next window.
    if (p > windowSectors) heldBack_ = p - windowSectors;
    return found.size() - before;
}

}  // namespace tabulon
