/*
 * Returns FAT entries either from a whole in-memory copy or through a two-sector window keyed by
 * sector index. Every setter that moves the table, including the device, partition, layout and
 * rebuilt flag, invalidates the window. When rebuilt_ is set, the whole table is taken from the
 * second copy and the window from the first; otherwise the reverse. LoadWholeTable clamps the copy
 * to the device, reads it in pieces and zeros the unreadable ones. ReleaseWholeTable returns
 * lookups to the window.
 */
#include "fs/allocation_table.h"

#include <algorithm>
#include <cstring>

#include "common/little_endian.h"

namespace tabulon {
namespace {

// Reads go 128 sectors at a time, so one failing read loses at most 128 sectors.
constexpr uint32_t kPieceBytes = 65536;

}  // namespace

void AllocationTable::Configure(FatType type, VolumeDevice* device, uint32_t partitionStart) {
    type_ = type;
    device_ = device;
    partitionStart_ = partitionStart;
    InvalidateWindow();
}

void AllocationTable::SetLayout(uint32_t reservedSectors, uint32_t sectorsPerFat) {
    reservedSectors_ = reservedSectors;
    sectorsPerFat_ = sectorsPerFat;
    InvalidateWindow();
}

bool AllocationTable::LoadWholeTable() {
    ReleaseWholeTable();
    unreadableSectors_ = 0;
    if (sectorsPerFat_ == 0) return false;
    // Example: 32 reserved sectors and 1000 per FAT, rebuilt, give sectors 1032 to 2031.
    const uint64_t first = uint64_t(reservedSectors_) + (rebuilt_ ? sectorsPerFat_ : 0);
    uint64_t last = first + sectorsPerFat_ - 1;
    // A table cannot reach past the end of the device; boot parameters that claim otherwise are not
    // allowed to make us allocate for sectors that do not exist.
    const uint64_t deviceSectors = device_ ? device_->SectorCount() : 0;
    if (deviceSectors > 0) {
        const uint64_t absoluteFirst = partitionStart_ + first;
        if (absoluteFirst >= deviceSectors) {
            unreadableSectors_ = sectorsPerFat_;
            return false;
        }
        const uint64_t claimedLast = last;
        // Continuing the example on a 2000-sector device at partition start 0: last becomes 1999
        // and 32 sectors count as unreadable.
        last = std::min(last, deviceSectors - 1 - partitionStart_);
        unreadableSectors_ = claimedLast - last;
    }
    if (last < first) return false;
    const uint64_t bytes = (last - first + 1) * 512;
    whole_.assign(bytes, 0);
    for (uint64_t done = 0; done < bytes; done += kPieceBytes) {
        // Only the final piece can be shorter; bytes is a multiple of 512, so piece / 512 is
        // exact.
        const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(kPieceBytes, bytes - done));
        const uint64_t sector = partitionStart_ + first + done / 512;
        bool ok = device_ != nullptr && device_->IsOpen() && sector <= 0xFFFFFFFFu &&
                  device_->Read(whole_.data() + done, static_cast<int32_t>(piece), static_cast<uint32_t>(sector));
        if (!ok) {
            std::memset(whole_.data() + done, 0, piece);
            unreadableSectors_ += piece / 512;
        }
    }
    loaded_ = true;
    return true;
}

void AllocationTable::ReleaseWholeTable() {
    whole_.clear();
    whole_.shrink_to_fit();
    loaded_ = false;
}

uint32_t AllocationTable::NextCluster(uint32_t c) {
    if (type_ == FatType::None) return 0;
    const uint64_t offset = FatEntryOffset(type_, c);
    const size_t size = FatEntryBytes(type_);
    if (loaded_) {
        // Entries past a clamped table read as 0.
        if (offset + size > whole_.size()) return 0;
        return DecodeFatEntry(type_, c, whole_.data() + offset);
    }
    // The window holds the entry's first sector and the one after, so an entry crossing a sector
    // boundary decodes from one buffer. Example: FAT16 cluster 300 has offset 600, index 1, byte
    // 88 in the window.
    const uint64_t index = offset / 512;
    if (index != windowIndex_) {
        const uint64_t firstFat = uint64_t(reservedSectors_) + (rebuilt_ ? 0 : sectorsPerFat_);
        const uint64_t sector = uint64_t(partitionStart_) + firstFat + index;
        std::memset(window_, 0, sizeof window_);  // the device's last sector has only zeros after it
        // On the device's last sector only 512 bytes are read; the second half stays zero.
        const bool lastSector = device_ != nullptr && sector + 1 >= device_->SectorCount();
        const int32_t bytes = lastSector ? 512 : static_cast<int32_t>(sizeof window_);
        if (device_ == nullptr || sector > 0xFFFFFFFFu ||
            !device_->Read(window_, bytes, static_cast<uint32_t>(sector))) {
            // A failed read leaves no window, so the next lookup tries the device again.
            InvalidateWindow();
            return 0;
        }
        windowIndex_ = index;
    }
    return DecodeFatEntry(type_, c, window_ + (offset - index * 512));
}

bool AllocationTable::ContinuesFileChain(FatType type, uint32_t next) {
    const FatMarkers marks = MarkersOf(type);
    switch (type) {
        case FatType::Fat12: return next > 1 && next < marks.firstReserved;
        case FatType::Fat16: return next > 1 && next < marks.firstReserved && next != 0xFBFF;
        case FatType::Fat32: return next > 1 && next < marks.last && next != marks.endOfChain;
        case FatType::None: break;
    }
    return false;
}

// Same as the file rule except that for FAT12 and FAT16 next equal to firstReserved also
// continues.
bool AllocationTable::ContinuesDirectoryChain(FatType type, uint32_t next) {
    const FatMarkers marks = MarkersOf(type);
    switch (type) {
        case FatType::Fat12: return next >= 2 && next <= marks.firstReserved;
        case FatType::Fat16: return next >= 2 && next <= marks.firstReserved && next != 0xFBFF;
        case FatType::Fat32: return next >= 2 && next < marks.last && next != marks.endOfChain;
        case FatType::None: break;
    }
    return false;
}

}  // namespace tabulon
