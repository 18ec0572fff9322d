/*
 * Finds and mounts a FAT volume on a source. It tries sector 0 as a boot sector, then the first
 * FAT partition in sector 0's table, then a FAT32 backup boot sector, then boot parameters rebuilt
 * from the allocation tables. The chosen boot sector goes to the device as a snapshot before
 * FatVolume::Mount runs. The volume reads through the SourceDisk it is given as owner, so `out`
 * receives both together, and only on success.
 */
#include "app/fat_volume_mount.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "fs/backup_boot_sector.h"
#include "fs/boot_parameter_reconstruction.h"
#include "fs/boot_sector_kind.h"
#include "fs/partition_table.h"

namespace tabulon {
namespace {

bool IsFat(BootSectorKind kind) { return kind == BootSectorKind::Fat1216 || kind == BootSectorKind::Fat32; }

// The boot sector of the first FAT partition in sector 0's table, when it can be read.
void UsePartitionTable(VolumeDevice& device, std::array<uint8_t, 512>& boot, uint32_t& partitionStart, BootSectorKind& kind) {
    const auto table = ReadPartitionTable(boot.data());
    if (!table) return;
    for (const PartitionEntry& entry : *table) {
        // Skips entries of non-FAT types and those starting at sector 0 or beyond the device.
        if (!IsFatPartitionType(entry.type) || entry.firstSector == 0 || entry.firstSector >= device.SectorCount()) continue;
        std::array<uint8_t, 512> candidate {};
        // Only the first usable entry is tried; if its sector cannot be read, boot and
        // partitionStart stay as they were.
        if (device.Read(candidate.data(), 512, entry.firstSector)) {
            partitionStart = entry.firstSector;
            boot = candidate;
            // The partition's sector may still not be FAT, in which case the later fallbacks
            // search from partitionStart.
            kind = ClassifyBootSector(boot.data());
        }
        return;
    }
}

}  // namespace

FatMountOutcome MountFatVolume(const std::string& source, bool scanLost, MountedFatVolume& out) {
    out.volume.reset();  // before the disk it reads through
    out.disk.reset();
    auto disk = std::make_unique<SourceDisk>();
    VolumeDevice& device = disk->Device();
    device.SetPath(source);
    if (!device.Open()) return FatMountOutcome::SourceUnopenable;

    // An unreadable sector 0 holds neither a boot sector nor a partition table; the allocation tables
    // may still give the boot parameters.
    std::array<uint8_t, 512> boot {};
    uint32_t partitionStart = 0;
    BootSectorKind kind = BootSectorKind::None;
    if (device.Read(boot.data(), 512, 0)) {
        kind = ClassifyBootSector(boot.data());
        if (!IsFat(kind)) UsePartitionTable(device, boot, partitionStart, kind);
    } else {
        // A failed read may have filled part of the buffer, so it is cleared to all zeros.
        boot.fill(0);
    }
    if (!IsFat(kind)) {
        // A FAT32 volume keeps a copy of its boot sector a few sectors in.
        auto read = [&device](uint32_t sector, uint8_t* sectorOut) { return device.Read(sectorOut, 512, sector); };
        if (auto copy = FindBackupBootSector(read, partitionStart, device.SectorCount())) {
            boot = *copy;
            kind = BootSectorKind::Fat32;
        }
    }
    if (!IsFat(kind)) {
        std::array<uint8_t, 512> rebuilt {};
        // Counts the sectors from the partition start to the device end, capped to 32 bits.
        const auto sectors = static_cast<uint32_t>(std::min<uint64_t>(device.SectorCount() - partitionStart, 0xFFFFFFFFu));
        if (ReconstructBootParameters(device, partitionStart, FatType::Fat16, sectors, true, rebuilt)) {
            boot = rebuilt;
            kind = ClassifyRebuiltBootSector(rebuilt);
        }
    }
    if (!IsFat(kind)) return FatMountOutcome::NoFatVolume;

    auto volume = std::make_unique<FatVolume>();
    // Only FAT32 or FAT16 is declared here.
    volume->SetDeclaredFatType(kind == BootSectorKind::Fat32 ? FatType::Fat32 : FatType::Fat16);
    volume->SetOwner(disk.get());
    device.SetBootSnapshot(boot.data(), true);
    volume->SetBootCopyFlag(1);
    volume->SetTotalSectors(device.SectorCount());
    volume->SetPartitionStart(partitionStart);
    // On failure the local disk and volume are destroyed, and `out` stays empty from the resets
    // above.
    if (!volume->Mount() || volume->RootEntry() == nullptr) return FatMountOutcome::NoFatVolume;
    if (scanLost) {
        volume->ScanLostFolders();
        // First-cluster recovery is run only on FAT32 volumes.
        if (volume->GetFatType() == FatType::Fat32) volume->RecoverFirstClusters();
    }
    out.disk = std::move(disk);
    out.volume = std::move(volume);
    return FatMountOutcome::Mounted;
}

}  // namespace tabulon
