#include "app/cluster_ownership.h"

#include <algorithm>
#include <new>

#include "fs/allocation_table.h"
#include "fs/boot_parameters.h"
#include "source/volume_device.h"

namespace tabulon {
namespace {

constexpr uint32_t kFat12MaxClusters = 4085;
// The table is read in slices of this many sectors: three sectors hold a whole number of FAT12 entries,
// so every slice begins with an entry of an even cluster, as the table itself does.
constexpr uint32_t kSliceSectors = 3 * 2048;

// Whether an allocation-table entry gives its cluster to a file. The end-of-chain values 0xFFF8 and
// 0x0FFFFFF8 count as free, like free, reserved and bad clusters; FAT12 entries follow the 16-bit rule
// in their own width. The top four bits of a 32-bit entry are reserved and not part of the value.
bool EntryOwnsCluster(FatType type, uint32_t value) {
    switch (type) {
        case FatType::Fat12: return (value >= 2 && value <= 0xFF0) || value == 0xFFF;
        case FatType::Fat16: return (value >= 2 && value <= 0xFFF0) || value == 0xFFFF;
        case FatType::Fat32: value &= 0x0FFFFFFF; return value >= 2 && value != 0x0FFFFFF8;
        case FatType::None: break;
    }
    return false;
}

uint64_t EntriesIn(FatType type, uint64_t tableBytes) {
    return type == FatType::Fat12 ? tableBytes * 2 / 3 : tableBytes / (type == FatType::Fat32 ? 4 : 2);
}

void SetBit(std::vector<uint64_t>& bits, uint64_t i) {
    if (size_t(i >> 6) < bits.size()) bits[size_t(i >> 6)] |= uint64_t(1) << (i & 63);
}

ClusterOwnershipResult Read(const std::string& sourceName, const std::array<uint8_t, 62>& bootCopy,
                            uint32_t partitionStart, uint32_t dataStartSector, ScanProgress* progress,
                            ClusterOwnership& ownership) {
    VolumeDevice device;
    device.SetPath(sourceName);
    if (!device.Open()) return ClusterOwnershipResult::Unreadable;

    BootParameters boot;
    boot.AssignSector(bootCopy.data());
    if (!boot.HasUsableCoreFields() || boot.ReservedSectors() == 0) return ClusterOwnershipResult::BadLayout;
    const bool fat32 = boot.SectorsPerFat16() == 0;
    const uint32_t tableSectors = fat32 ? boot.SectorsPerFat32() : boot.SectorsPerFat16();
    const uint32_t totalSectors = boot.SmallTotalSectors() != 0 ? boot.SmallTotalSectors() : boot.TotalSectors32();
    const uint32_t spc = boot.SectorsPerCluster();
    if (tableSectors == 0 || dataStartSector == 0) return ClusterOwnershipResult::BadLayout;

    // Clusters that exist in the data area; without a usable total the table alone bounds them.
    const uint64_t clusters = totalSectors > dataStartSector ? (totalSectors - dataStartSector) / spc : 0;
    const FatType type = fat32 ? FatType::Fat32 : clusters != 0 && clusters < kFat12MaxClusters ? FatType::Fat12 : FatType::Fat16;
    const uint64_t entries = EntriesIn(type, uint64_t(tableSectors) * 512);
    const uint64_t count = clusters != 0 ? std::min<uint64_t>(entries, clusters + 2) : entries;
    if (count <= 2 || count > 0x7FFFFFFF) return ClusterOwnershipResult::BadLayout;
    const uint64_t tableStart = uint64_t(partitionStart) + boot.ReservedSectors();
    const uint64_t dataStart = uint64_t(partitionStart) + dataStartSector;
    if (tableStart + tableSectors > device.SectorCount() || dataStart >= device.SectorCount() || dataStart > 0xFFFFFFFFu)
        return ClusterOwnershipResult::BadLayout;

    ownership.firstDataSector = uint32_t(dataStart);
    ownership.sectorsPerCluster = int32_t(spc);
    ownership.clusterCount = int32_t(count);
    ownership.owned.assign((size_t(count) + 63) / 64, 0);
    if (progress) {
        progress->SetMax(int32_t(count));
        progress->SetPos(0);
    }
    const uint64_t perSlice = EntriesIn(type, uint64_t(kSliceSectors) * 512);
    AllocationTable table;
    table.Configure(type, &device, partitionStart);
    uint64_t cluster = 0;
    for (uint32_t done = 0; done < tableSectors && cluster < count; done += kSliceSectors) {
        if (progress && progress->StopRequested()) return ClusterOwnershipResult::Stopped;
        table.SetLayout(boot.ReservedSectors() + done, std::min(kSliceSectors, tableSectors - done));
        if (!table.LoadWholeTable()) return ClusterOwnershipResult::Unreadable;
        const uint64_t sliceFirst = uint64_t(done / kSliceSectors) * perSlice;
        for (; cluster < count && cluster < sliceFirst + perSlice; ++cluster)
            if (cluster >= 2 && EntryOwnsCluster(type, table.NextCluster(uint32_t(cluster - sliceFirst))))
                SetBit(ownership.owned, cluster);
        if (progress) progress->SetPos(int32_t(cluster));
    }
    return ClusterOwnershipResult::Ready;
}

}  // namespace

ClusterOwnershipResult ReadClusterOwnership(const std::string& sourceName, const std::array<uint8_t, 62>& bootCopy,
                                            uint32_t partitionStart, uint32_t dataStartSector, ScanProgress* progress,
                                            ClusterOwnership& ownership) {
    ownership = ClusterOwnership {};
    ClusterOwnershipResult result = ClusterOwnershipResult::OutOfMemory;
    try {
        result = Read(sourceName, bootCopy, partitionStart, dataStartSector, progress, ownership);
    } catch (const std::bad_alloc&) {
    }
    if (result != ClusterOwnershipResult::Ready) ownership = ClusterOwnership {};
    return result;
}

}  // namespace tabulon
