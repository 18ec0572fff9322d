/*
 * DeviceHandle opens a source by name through PlatformFile, counts its 512-byte sectors, takes the
 * sector size and sectors per cylinder from the device geometry, and reads at positions of
 * unitSize bytes. Open always starts with Close, so each open begins from the defaults that Close
 * restores. Read applies the readers' zero-fill rule on top of PlatformFile::ReadAt.
 */
#include "source/device_handle.h"

#include <cstring>

#include "source/source_name.h"

namespace tabulon {

uint32_t ImageSectorsPerCylinder(uint64_t fileBytes) {
    constexpr uint64_t kNineGiB = 9ull << 30;
    // Exactly 9 GiB still counts as small: a 4 GiB image gives 63, a 10 GiB image gives 16065.
    return fileBytes <= kNineGiB ? 63 : 16065;
}

bool DeviceHandle::Open() {
    Close();
    auto name = SourceName::Parse(path_);
    if (!name) return false;
    if (!handle_.Open(name->devicePath, static_cast<int>(extraAccess))) return false;

    uint64_t bytes = handle_.Size();
    // Counted in 512-byte units whatever the geometry reports: 1,000,000 bytes gives 1953 sectors,
    // and the last 64 bytes fall past the final counted sector.
    sectorCount_ = bytes >> 9;
    if (auto geometry = handle_.Geometry()) {
        bytesPerSector_ = geometry->bytesPerSector;
        sectorsPerCylinder_ = geometry->tracksPerCylinder * geometry->sectorsPerTrack;
    } else if (!handle_.IsBlockDevice()) {
        sectorsPerCylinder_ = ImageSectorsPerCylinder(bytes);
    }
    isOpen_ = true;
    return true;
}

void DeviceHandle::Close() {
    handle_.Close();
    isOpen_ = false;
    bytesPerSector_ = 0;
    sectorCount_ = 0;
    sectorsPerCylinder_ = kDefaultSectorsPerCylinder;
}

bool DeviceHandle::Read(void* buffer, int32_t byteCount, uint32_t sector) {
    if (buffer == nullptr || byteCount < 0) return false;
    // The rule of every reader: what could not be read becomes zero, and only a whole read is true.
    size_t read = 0;
    // A sector at or past the count is never requested, so `read` stays 0 and the whole buffer is
    // zeroed below, with false.
    bool ok = isOpen_ && uint64_t(sector) < sectorCount_ &&
              handle_.ReadAt(buffer, static_cast<size_t>(byteCount), uint64_t(unitSize) * sector, &read);
    if (read < size_t(byteCount)) std::memset(static_cast<uint8_t*>(buffer) + read, 0, size_t(byteCount) - read);
    return ok && read == size_t(byteCount);
}

}  // namespace tabulon
