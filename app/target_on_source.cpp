#include "app/target_on_source.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>

#include "source/source_name.h"

namespace tabulon {
namespace {

// The device number of the file system holding `path` or its nearest existing parent.
bool FileSystemDevice(std::string path, dev_t& device) {
    while (!path.empty()) {
        struct stat info {};
        if (stat(path.c_str(), &info) == 0) {
            device = info.st_dev;
            return true;
        }
        size_t slash = path.rfind('/');
        if (slash == std::string::npos) path = ".";
        else if (slash == 0 && path.size() > 1) path = "/";
        else if (slash == 0) return false;
        else path.resize(slash);
    }
    return false;
}

// The whole disk a partition belongs to, from sysfs (/sys/dev/block/M:m is the partition's folder,
// inside the disk's folder); false when `partition` is no partition.
bool DiskOfPartition(dev_t partition, dev_t& disk) {
    const std::string folder =
        "/sys/dev/block/" + std::to_string(major(partition)) + ":" + std::to_string(minor(partition));
    struct stat info {};
    if (stat((folder + "/partition").c_str(), &info) != 0) return false;
    std::ifstream in(folder + "/../dev");
    unsigned diskMajor = 0, diskMinor = 0;
    char colon = 0;
    if (!(in >> diskMajor >> colon >> diskMinor) || colon != ':') return false;
    disk = makedev(diskMajor, diskMinor);
    return true;
}

}  // namespace

bool TargetIsOnSource(const std::string& source, const std::string& folder) {
    auto name = SourceName::Parse(source);  // HDn names the disk it stands for
    if (!name) return false;
    struct stat sourceInfo {};
    if (stat(name->devicePath.c_str(), &sourceInfo) != 0 || !S_ISBLK(sourceInfo.st_mode)) return false;
    dev_t target = 0;
    if (!FileSystemDevice(folder, target)) return false;
    if (target == sourceInfo.st_rdev) return true;
    dev_t disk = 0;
    return DiskOfPartition(target, disk) && disk == sourceInfo.st_rdev;
}

}  // namespace tabulon
