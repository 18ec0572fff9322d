#pragma once
// The sources a user can pick without typing a path: FAT volumes (partitions, and whole disks that
// carry FAT directly, as sticks formatted without a partition table do) and the whole disks HD0..HD7,
// each only when it opens for reading. Devices that exist but refuse to open (usually because the
// program does not run as root or as a member of the "disk" group) are counted, so that the front end
// can say why the list is short.

#include <cstdint>
#include <string>
#include <vector>

namespace tabulon {

struct DiscoveredSource {
    enum class Kind { Volume, Disk };
    Kind kind = Kind::Volume;
    std::string name;          // what a load opens: "/dev/sdb1", or "HD0" for a whole disk
    std::string devicePath;    // the block device behind the name
    std::string fileSystem;    // "FAT" or "FAT32" for volumes; empty for disks
    std::string volumeLabel;   // the file system's label, when it has one
    uint64_t sectorCount = 0;  // 512-byte sectors (64-bit: disks above 2 TiB are sized right)
    std::string label;         // the text a list shows, see SourceLabel
};

struct DiscoveryResult {
    std::vector<DiscoveredSource> sources;  // volumes first, in device-name order, then HD0..HD7
    int refused = 0;  // block devices that exist but could not be opened for reading
};

// Where discovery looks; tests point these at a fake tree.
struct DiscoveryPaths {
    std::string sysClassBlock = "/sys/class/block";  // one folder per block device; partitions have "partition"
    std::string sysBlock = "/sys/block";             // whole disks, for the HDn aliases
    std::string devDir = "/dev";                     // where the device nodes are
};

DiscoveryResult DiscoverSources(const DiscoveryPaths& paths = {});

// "1021.00M" below 2,091,009 sectors (sectors / 2048), else "1.00G" (sectors / 2,097,152); "." is the
// decimal separator whatever the locale.
std::string SourceSizeText(uint64_t sectorCount);
// The list text: the name, "  [label]" when the volume has a label, then "  (size)".
std::string SourceLabel(const std::string& name, const std::string& volumeLabel, uint64_t sectorCount);

}  // namespace tabulon
