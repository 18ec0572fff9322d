/*
 * Decides whether a save folder lies on the block device being recovered by comparing device
 * numbers. The folder's file system device is checked against the source device itself and, for a
 * whole-disk source, against the disk that owns the folder's partition, which is looked up through
 * sysfs.
 */
#include "app/save_target_check.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>

#include "source/source_name.h"

namespace tabulon {
namespace {

std::string DeviceNumbers(dev_t device) { return std::to_string(major(device)) + ":" + std::to_string(minor(device)); }

// The whole disk that holds the partition `device`, as "MAJOR:MINOR"; empty when it is no partition.
std::string ParentDisk(dev_t device, const std::string& sysDevBlock) {
    std::error_code error;
    const std::filesystem::path entry = std::filesystem::canonical(sysDevBlock + "/" + DeviceNumbers(device), error);
    // The code relies on a partition's sysfs directory holding a partition file and sitting inside
    // its disk's directory, whose dev file gives the disk's numbers. An unreadable dev file leaves
    // the result empty, which never equals a "MAJOR:MINOR" string.
    if (error || !std::filesystem::exists(entry / "partition", error)) return {};
    std::ifstream in(entry.parent_path() / "dev");
    std::string numbers;
    in >> numbers;
    return numbers;
}

}  // namespace

bool SaveTargetIsOnSource(const std::string& targetFolder, const std::string& sourceName, const std::string& sysDevBlock) {
    auto name = SourceName::Parse(sourceName);
    if (!name) return false;
    struct stat source {};
    if (stat(name->devicePath.c_str(), &source) != 0 || !S_ISBLK(source.st_mode)) return false;

    std::filesystem::path folder = std::filesystem::absolute(targetFolder).lexically_normal();
    struct stat target {};
    // Walks up to the nearest existing folder, so /mnt/usb/new/sub with only /mnt/usb present is
    // judged by /mnt/usb.
    while (stat(folder.c_str(), &target) != 0) {
        if (!folder.has_parent_path() || folder.parent_path() == folder) return false;
        folder = folder.parent_path();
    }
    if (target.st_dev == source.st_rdev) return true;
    // Example: source /dev/sdb is 8:16 and the folder sits on 8:17, whose parent disk is 8:16, so
    // the result is true.
    return ParentDisk(target.st_dev, sysDevBlock) == DeviceNumbers(source.st_rdev);
}

}  // namespace tabulon
