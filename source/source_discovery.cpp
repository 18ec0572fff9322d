/*
 * Discovery makes two passes. The first walks the sysfs block folder in name order and skips RAM
 * and optical devices, empty devices and names with no device node. It opens each remaining device
 * read-only, to tell a permission refusal from other failures, and keeps only those libblkid
 * reports as FAT. The second resolves up to eight whole-disk aliases and keeps each one that
 * opens. Refusals from both passes go into one set, so a device refused in both counts once. Each
 * kept source gets its list text from SourceLabel.
 */
#include "source/source_discovery.h"

#include <blkid/blkid.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <set>

#include "source/sector_reader.h"
#include "source/source_name.h"

namespace tabulon {
namespace {

constexpr int kDiskAliases = 8;  // HD0..HD7
// Sizes below this many sectors are shown in megabytes: 2,091,008 sectors gives "1021.00M" and
// 2,091,009 gives "1.00G".
constexpr uint64_t kFirstGigabyteLabel = 2091009;

bool FileExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// The "size" attribute of a block device in 512-byte sectors; -1 when it cannot be read.
int64_t SysSize(const std::string& folder) {
    // A missing or unreadable attribute yields -1, which is not 0, so such a device is not skipped
    // for being empty.
    std::ifstream in(folder + "/size");
    int64_t sectors = -1;
    if (!(in >> sectors)) return -1;
    return sectors;
}

std::vector<std::string> SortedEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
    }
    // Byte order, so "sdb" comes before "sdb1" and "sdc", and "sdb10" comes before "sdb2".
    std::sort(names.begin(), names.end());
    return names;
}

// Devices that never hold a user's stick: RAM disks and optical drives.
bool IsNeverASource(const std::string& name) {
    // Each test is a prefix match, so "sr0" and "zram0" are skipped, as is any name starting with
    // these letters.
    return name.rfind("ram", 0) == 0 || name.rfind("zram", 0) == 0 || name.rfind("sr", 0) == 0;
}

struct Probe {
    std::string fileSystem;  // "FAT", "FAT32", "NTFS", ... as the sector reader names it
    std::string label;
};

Probe ProbeFileSystem(int fd) {
    Probe result;
    blkid_probe probe = blkid_new_probe();
    if (!probe) return result;
    if (blkid_probe_set_device(probe, fd, 0, 0) == 0) {
        blkid_probe_enable_superblocks(probe, 1);
        blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_TYPE | BLKID_SUBLKS_VERSION | BLKID_SUBLKS_LABEL);
        if (blkid_do_safeprobe(probe) == 0) {
            const char* type = nullptr;
            const char* version = nullptr;
            const char* label = nullptr;
            blkid_probe_lookup_value(probe, "TYPE", &type, nullptr);
            blkid_probe_lookup_value(probe, "VERSION", &version, nullptr);
            blkid_probe_lookup_value(probe, "LABEL", &label, nullptr);
            // Types other than vfat stay as libblkid spells them; only the two FAT names are
            // compared later.
            if (type && std::string(type) == "vfat")
                result.fileSystem = version && std::string(version) == "FAT32" ? "FAT32" : "FAT";
            else if (type)
                result.fileSystem = type;
            if (label) result.label = label;
        }
    }
    blkid_free_probe(probe);
    return result;
}

enum class OpenCheck { Opened, Refused, Failed };

// Opens read-only the way a load does, tells a permission refusal from other failures and probes the
// file system on success.
OpenCheck CheckDevice(const std::string& path, Probe* probe, uint64_t& sectorCount) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // errno is read straight after the failed open; only EACCES and EPERM count as refused.
    if (fd < 0) return errno == EACCES || errno == EPERM ? OpenCheck::Refused : OpenCheck::Failed;
    if (probe) *probe = ProbeFileSystem(fd);
    close(fd);
    SectorReader reader;
    // The device is opened again through SectorReader. Less than one sector of data fails, and the
    // 64-bit count comes from TotalBytes, so a disk above 2 TiB is not clamped.
    if (!reader.Open(path) || reader.TotalBytes() < 512) return OpenCheck::Failed;
    sectorCount = reader.TotalBytes() / 512;
    return OpenCheck::Opened;
}

}  // namespace

std::string SourceSizeText(uint64_t sectorCount) {
    char text[48];
    if (sectorCount < kFirstGigabyteLabel)
        std::snprintf(text, sizeof text, "%.2fM", double(sectorCount) / 2048.0);
    else
        std::snprintf(text, sizeof text, "%.2fG", double(sectorCount) / 2097152.0);
    // snprintf follows LC_NUMERIC; the label always uses ".".
    for (char& c : text)
        if (c == ',') c = '.';
    return text;
}

std::string SourceLabel(const std::string& name, const std::string& volumeLabel, uint64_t sectorCount) {
    std::string label = name;
    // "/dev/sdb1" with label "DATA" and 2,000,000 sectors gives "/dev/sdb1  [DATA]  (976.56M)".
    if (!volumeLabel.empty()) label += "  [" + volumeLabel + "]";
    return label + "  (" + SourceSizeText(sectorCount) + ")";
}

DiscoveryResult DiscoverSources(const DiscoveryPaths& paths) {
    DiscoveryResult result;
    std::set<std::string> refused;  // a disk refused as a volume candidate is refused as HDn too
    for (const std::string& name : SortedEntries(paths.sysClassBlock)) {
        if (IsNeverASource(name)) continue;
        const std::string folder = paths.sysClassBlock + "/" + name;
        if (SysSize(folder) == 0) continue;  // an empty loop device or a card reader without a card
        const std::string device = paths.devDir + "/" + name;
        if (!FileExists(device)) continue;
        Probe probe;
        uint64_t sectors = 0;
        switch (CheckDevice(device, &probe, sectors)) {
            // This `continue` leaves the switch and skips to the next device in the loop.
            case OpenCheck::Refused: refused.insert(device); continue;
            case OpenCheck::Failed: continue;
            case OpenCheck::Opened: break;
        }
        // Partitions and whole disks alike: a stick formatted without a partition table is a disk
        // that carries FAT itself.
        if (probe.fileSystem != "FAT" && probe.fileSystem != "FAT32") continue;
        DiscoveredSource source;
        source.kind = DiscoveredSource::Kind::Volume;
        source.name = device;
        source.devicePath = device;
        source.fileSystem = probe.fileSystem;
        source.volumeLabel = probe.label;
        source.sectorCount = sectors;
        source.label = SourceLabel(device, probe.label, sectors);
        result.sources.push_back(std::move(source));
    }
    for (int n = 0; n < kDiskAliases; ++n) {
        std::string device = DiskAliasPath(n, paths.sysBlock);
        // An empty alias ends the pass, so later aliases are not tried once one is missing.
        if (device.empty()) break;
        // Rebases the node under a test tree: "/dev/sda" keeps "/sda" after `devDir`.
        if (paths.devDir != "/dev" && device.rfind("/dev/", 0) == 0) device = paths.devDir + device.substr(4);
        uint64_t sectors = 0;
        const OpenCheck check = CheckDevice(device, nullptr, sectors);
        // The same set as the volume pass, so a disk refused there and here is counted once.
        if (check == OpenCheck::Refused) refused.insert(device);
        if (check != OpenCheck::Opened) continue;
        DiscoveredSource source;
        source.kind = DiscoveredSource::Kind::Disk;
        source.name = "HD" + std::to_string(n);
        source.devicePath = device;
        source.sectorCount = sectors;
        source.label = SourceLabel(source.name, {}, sectors);
        result.sources.push_back(std::move(source));
    }
    result.refused = int(refused.size());
    return result;
}

}  // namespace tabulon
