/*
 * The Linux side of PlatformFile holds one file descriptor, owned by the object and closed by
 * Close or the destructor. Open accepts only regular files and block devices, read-only. ReadAt
 * loops pread until the count, the end or an error. Size asks the kernel for a block device's size
 * and uses fstat for a file. Geometry combines the geometry ioctl, the logical sector size and
 * Size. FileSystemName asks libblkid for the type and maps it to the names the readers use.
 */
#include "source/platform_file.h"

#include <blkid/blkid.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/hdreg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace tabulon {

PlatformFile::~PlatformFile() { Close(); }

bool PlatformFile::Open(const std::string& path, int extraFlags) {
    Close();
    if (path.empty()) return false;
    // The type is checked before opening: opening a pipe waits for a writer for ever, and opening some
    // character devices acts on them (a tape rewinds). O_NONBLOCK covers a path swapped in between.
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !(S_ISREG(info.st_mode) || S_ISBLK(info.st_mode))) return false;
    // These flags are stripped from `extraFlags`, and O_RDONLY is zero, so no caller flag can turn
    // the open into a write, a create or a truncate.
    const int forbidden = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (extraFlags & ~forbidden));
    if (fd < 0) return false;
    // Checked again on the opened descriptor, because the path may name something else by now.
    if (fstat(fd, &info) != 0 || !(S_ISREG(info.st_mode) || S_ISBLK(info.st_mode))) {
        ::close(fd);
        return false;
    }
    // Non-blocking mode was only for the open itself; unless the caller asked for it, reads then
    // block as usual.
    if (!(extraFlags & O_NONBLOCK)) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    fd_ = fd;
    isBlockDevice_ = S_ISBLK(info.st_mode);
    return true;
}

void PlatformFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    isBlockDevice_ = false;
}

bool PlatformFile::ReadAt(void* buffer, size_t count, uint64_t offset, size_t* bytesRead) const {
    size_t done = 0;
    bool ok = fd_ >= 0;
    auto* out = static_cast<unsigned char*>(buffer);
    while (ok && done < count) {
        // The offset advances with `done`, so a partial read resumes where it stopped, and an
        // EINTR retries the same range.
        ssize_t n = ::pread(fd_, out + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
        } else if (n == 0) {
            // `ok` stays true here: a read that meets the end succeeds with fewer bytes.
            break;  // end of the source
        } else {
            done += static_cast<size_t>(n);
        }
    }
    // Set on error too, so the caller learns how many bytes arrived before the failure.
    if (bytesRead) *bytesRead = done;
    return ok;
}

uint64_t PlatformFile::Size() const {
    if (fd_ < 0) return 0;
    if (isBlockDevice_) {
        uint64_t bytes = 0;
        if (ioctl(fd_, BLKGETSIZE64, &bytes) == 0) return bytes;
        // A failed size request reports 0, so the source looks empty.
        return 0;
    }
    struct stat info {};
    if (fstat(fd_, &info) != 0 || info.st_size < 0) return 0;
    return static_cast<uint64_t>(info.st_size);
}

std::optional<DiskGeometry> PlatformFile::Geometry() const {
    if (fd_ < 0 || !isBlockDevice_) return std::nullopt;
    hd_geometry geometry {};
    // Zero heads or sectors give no geometry, so callers keep their defaults.
    if (ioctl(fd_, HDIO_GETGEO, &geometry) != 0 || geometry.heads == 0 || geometry.sectors == 0)
        return std::nullopt;
    DiskGeometry result;
    result.tracksPerCylinder = geometry.heads;
    result.sectorsPerTrack = geometry.sectors;
    int logicalSector = 0;
    // A failed sector-size request falls back to 512.
    result.bytesPerSector = ioctl(fd_, BLKSSZGET, &logicalSector) == 0 ? static_cast<uint32_t>(logicalSector) : 512;
    // The kernel's cylinder field is 16-bit; derive the count from the exact size instead.
    uint64_t perCylinder = uint64_t(result.tracksPerCylinder) * result.sectorsPerTrack * 512;
    // With 255 heads and 63 sectors, a cylinder is 8,225,280 bytes, so a 16,000,000,000-byte
    // device has 1945 cylinders, the remainder dropped.
    result.cylinders = perCylinder ? Size() / perCylinder : 0;
    return result;
}

std::string PlatformFile::FileSystemName() const {
    if (fd_ < 0) return {};
    blkid_probe probe = blkid_new_probe();
    if (!probe) return {};
    std::string name;
    // Offset 0 and size 0 make libblkid probe the whole device from its start.
    if (blkid_probe_set_device(probe, fd_, 0, 0) == 0) {
        blkid_probe_enable_superblocks(probe, 1);
        blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_TYPE | BLKID_SUBLKS_VERSION);
        // Only an unambiguous single match returns 0; nothing found or a conflict leaves `name`
        // empty.
        if (blkid_do_safeprobe(probe) == 0) {
            const char* type = nullptr;
            const char* version = nullptr;
            blkid_probe_lookup_value(probe, "TYPE", &type, nullptr);
            blkid_probe_lookup_value(probe, "VERSION", &version, nullptr);
            std::string typeText = type ? type : "";
            std::string versionText = version ? version : "";
            if (typeText == "vfat") {
                // A vfat version other than FAT32, such as FAT12 or FAT16, becomes "FAT".
                name = versionText == "FAT32" ? "FAT32" : "FAT";
            } else if (typeText == "exfat") {
                name = "exFAT";
            } else if (typeText == "ntfs") {
                name = "NTFS";
            } else {
                name = typeText;
                // Other types are upper-cased: "ext4" becomes "EXT4".
                std::transform(name.begin(), name.end(), name.begin(),
                               [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            }
        }
    }
    blkid_free_probe(probe);
    return name;
}

}  // namespace tabulon
