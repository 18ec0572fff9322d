#pragma once
// Mounts the FAT volume of a source for listing: the volume at sector 0, else the first FAT partition
// of its partition table, else a volume whose boot parameters are rebuilt from its allocation tables,
// as the load does. The command line's ls command lists the result; the desktop program can do the same.

#include <memory>
#include <string>

#include "fs/disk_node.h"
#include "fs/fat_volume.h"

namespace tabulon {

struct MountedFatVolume {
    // Declared in this order so that the volume, which reads through the disk's device, goes first.
    std::unique_ptr<SourceDisk> disk;
    std::unique_ptr<FatVolume> volume;
};

enum class FatMountOutcome { Mounted, SourceUnopenable, NoFatVolume };

// Opens `source` read-only and mounts its FAT volume into `out`. With `scanLost` the data area is also
// searched for lost folders (and, on FAT32, their first clusters recovered): they appear below the
// volume's LostEntry().
FatMountOutcome MountFatVolume(const std::string& source, bool scanLost, MountedFatVolume& out);

}  // namespace tabulon
