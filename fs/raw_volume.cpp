/*
 * RawVolume serves a source on which no FAT boot sector was found, so it has no clusters: each
 * entry is a set of sector runs counted from the partition start. Mount empties both roots and,
 * unless the boot-copy flag is set, passes the device and owner to the raw disk scan. BuildChain
 * turns an entry into runs, and GetSizes, ReadFileData and ReadWholeFile all work from that chain,
 * reading through ReadSectors, which adds the partition start to each sector.
 */
#include "fs/raw_volume.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/fat_format.h"
#include "fs/disk_node.h"
#include "fs/name_pool.h"
#include "fs/read_success_flag.h"
#include "source/volume_device.h"

namespace tabulon {
namespace {

// Sectors read at once when copying a run.
constexpr uint32_t kReadSectors = 128;

// Rounds a byte count up to whole sectors; with 512-byte sectors, 1000 bytes gives 1024 and 0
// stays 0.
uint64_t RoundUpToSector(uint64_t bytes) {
    // Adding sector size minus one would wrap near UINT64_MAX, so those values clamp to the
    // largest whole-sector multiple instead.
    return bytes > UINT64_MAX - (kSectorBytes - 1) ? UINT64_MAX & ~(kSectorBytes - 1)
                                                     : (bytes + kSectorBytes - 1) / kSectorBytes * kSectorBytes;
}

}  // namespace

RawVolume::RawVolume() {
    root_.flags = FileEntryFlags::Directory;
    root_.name = NamePool::Global().Add(u"ROOT");
    second_.flags = FileEntryFlags::Directory;
}

RawVolume::~RawVolume() = default;

bool RawVolume::Mount() {
    // Clearing first means a repeated Mount never keeps entries from an earlier call.
    root_.children.clear();
    second_.children.clear();
    // A nonzero flag skips the scan and still counts as success.
    if (BootCopyFlag() != 0) return true;
    return ScanRawDisk();
}

bool RawVolume::ScanRawDisk() {
    if (device_ == nullptr || owner_ == nullptr) return false;
    return tabulon::ScanRawDisk(*device_, *owner_, PartitionStart(), options_, progress_, summary_);
}

// Appends without clearing `chain`, so callers pass an empty chain. An entry's own runs win;
// otherwise one run starts at `entry.start`, and a size of 0 appends nothing.
bool RawVolume::BuildChain(const FileEntry& entry, ClusterChain& chain, uint32_t* extra) {
    if (extra) *extra = 0;
    if (entry.runs && !entry.runs->Empty()) {
        for (const auto& run : entry.runs->Runs()) chain.Append(run.start, run.count);
        return true;
    }
    const uint64_t sectors = RoundUpToSector(entry.size) / kSectorBytes;
    if (sectors == 0) return true;
    // A run counts at most 2^32 - 1 sectors, more than a device can address past the start sector.
    chain.Append(entry.start, static_cast<uint32_t>(std::min<uint64_t>(sectors, UINT32_MAX)));
    return true;
}

bool RawVolume::GetSizes(const FileEntry& entry, ClusterChain& chain, uint64_t& allocatedOut, uint64_t& sizeOut) {
    if (!BuildChain(entry, chain, nullptr)) return false;
    sizeOut = entry.size;
    allocatedOut = RoundUpToSector(entry.size);
    return true;
}

bool RawVolume::GetSizes(const FileEntry& entry, uint64_t& allocatedOut, uint64_t& sizeOut) {
    ClusterChain chain;
    return GetSizes(entry, chain, allocatedOut, sizeOut);
}

bool RawVolume::GetExtent(const FileEntry& entry, uint64_t& allocatedOut, uint32_t& startSectorOut) {
    // The two roots have no data on the device, so they report one sector at sector 0.
    if (IsRoot(entry)) {
        allocatedOut = kSectorBytes;
        startSectorOut = 0;
        return true;
    }
    allocatedOut = RoundUpToSector(entry.size);
    startSectorOut = entry.start;
    return true;
}

bool RawVolume::ReadSectors(uint8_t* buffer, uint32_t byteCount, uint32_t sector, bool) {
    // The device read takes a signed 32-bit count, and the absolute sector must fit in 32 bits.
    if (buffer == nullptr || device_ == nullptr || byteCount > uint32_t(INT32_MAX)) return false;
    const uint64_t at = uint64_t(PartitionStart()) + sector;
    if (at > UINT32_MAX) return false;
    return device_->Read(buffer, static_cast<int32_t>(byteCount), static_cast<uint32_t>(at));
}

bool RawVolume::ReadFileData(const FileEntry& entry, uint8_t* buffer, size_t bufferSize, uint64_t offset,
                             uint32_t count, const ClusterChain& chain) {
    if (device_ == nullptr || buffer == nullptr || bufferSize == 0 || count > bufferSize) return false;
    if (count == 0) return true;
    ClusterChain own;
    const ClusterChain* runs = &chain;
    // An empty chain from the caller is rebuilt here, so a caller may pass no chain at all.
    if (chain.Empty()) {
        BuildChain(entry, own, nullptr);
        runs = &own;
    }
    // The runs must hold every byte asked for.
    if (runs->TotalCount() * kSectorBytes < offset + count) return false;

    std::vector<uint8_t> block(size_t(kReadSectors) * kSectorBytes);
    // For example, offset 1300 and count 100 give skip 2 and within 276; wanted is (276 + 100 +
    // 511) / 512 = 1 sector, and the 100 bytes are copied from byte 276 of that block.
    uint64_t skip = offset / kSectorBytes;  // whole sectors before the first byte
    size_t within = static_cast<size_t>(offset % kSectorBytes);
    size_t done = 0;
    for (const auto& run : runs->Runs()) {
        // Runs that lie wholly before the offset are passed over, using up `skip`.
        if (skip >= run.count) {
            skip -= run.count;
            continue;
        }
        uint64_t index = skip;
        skip = 0;
        while (index < run.count && done < count) {
            // Only the sectors that hold bytes still wanted are read.
            const uint64_t wanted = (within + (count - done) + kSectorBytes - 1) / kSectorBytes;
            const uint32_t sectors = static_cast<uint32_t>(std::min<uint64_t>({kReadSectors, run.count - index, wanted}));
            const uint64_t sector = uint64_t(run.start) + index;
            // A read that meets the end of the device must not leave the last block's bytes behind.
            std::memset(block.data(), 0, sectors * kSectorBytes);
            if (sector > UINT32_MAX ||
                !ReadSectors(block.data(), sectors * uint32_t(kSectorBytes), static_cast<uint32_t>(sector), true)) {
                // A failed read also clears the process-wide read success flag before returning
                // false.
                ReadSuccessFlag().store(false);
                return false;
            }
            // Only the first block of the read starts part-way in; after it, `within` is 0.
            const size_t n = std::min<size_t>(sectors * kSectorBytes - within, count - done);
            std::memcpy(buffer + done, block.data() + within, n);
            done += n;
            within = 0;
            index += sectors;
        }
        if (done == count) return true;
    }
    return done == count;
}

// Reads the sector-rounded size, not the exact size, so the bytes after the end of the file in its
// last sector are included.
bool RawVolume::ReadWholeFile(const FileEntry& entry, std::vector<uint8_t>& bufferOut, uint64_t& allocatedOut,
                              uint64_t& sizeOut) {
    bufferOut.clear();
    ClusterChain chain;
    if (!GetSizes(entry, chain, allocatedOut, sizeOut)) return false;
    if (allocatedOut == 0) return true;
    // ReadFileData takes a 32-bit count, so larger files are refused.
    if (allocatedOut > UINT32_MAX) return false;
    try {
        bufferOut.resize(static_cast<size_t>(allocatedOut));
    } catch (const std::bad_alloc&) {
        // When allocation fails, the function returns false and leaves the buffer empty.
        bufferOut.clear();
        return false;
    }
    return ReadFileData(entry, bufferOut.data(), bufferOut.size(), 0, static_cast<uint32_t>(allocatedOut), chain);
}

}  // namespace tabulon
