/*
 * VolumeDevice wraps one DeviceHandle and forwards the path, the open and the reads only while its
 * kind is kDeviceKind. It also keeps a 60-byte boot snapshot with the word at offset 60, and a
 * region. SetBootSnapshot or SetRegion called with `given` true makes later ReadBootSector calls
 * keep what was handed over instead of reading the source.
 */
#include "source/volume_device.h"

#include <cstring>
#include <vector>

namespace tabulon {

void VolumeDevice::SetPath(const std::string& sourceName) {
    sourceName_ = sourceName;
    if (kind_ == kDeviceKind) device_.SetPath(sourceName);
}

bool VolumeDevice::Open() {
    if (kind_ != kDeviceKind) {
        isOpen_ = false;
        return false;
    }
    // Reopening releases the old handle before the path is set again.
    if (isOpen_) device_.Close();
    device_.SetPath(sourceName_);
    isOpen_ = device_.Open();
    return isOpen_;
}

bool VolumeDevice::Read(void* buffer, int32_t byteCount, uint32_t sector) {
    if (buffer == nullptr || byteCount < 0) return false;
    if (!isOpen_ || kind_ != kDeviceKind) {
        // The whole buffer is zeroed, so even an unopened device keeps the readers' zero-fill
        // rule.
        std::memset(buffer, 0, size_t(byteCount));
        return false;
    }
    return device_.Read(buffer, byteCount, sector);
}

bool VolumeDevice::ReadBootSector(uint32_t sector) {
    // A handed-over snapshot wins; the call succeeds without touching the source.
    if (snapshotGiven_) return true;
    // One sector holds everything kept; a boot sector in the source's last sector is still read.
    std::vector<uint8_t> buffer(512);
    if (!Read(buffer.data(), static_cast<int32_t>(buffer.size()), sector)) return false;
    std::memcpy(bootSnapshot_.data(), buffer.data(), bootSnapshot_.size());
    // Little-endian: bytes 0x00 then 0x02 give 0x0200, that is 512.
    bootWord60_ = static_cast<uint16_t>(buffer[60] | (buffer[61] << 8));
    return true;
}

void VolumeDevice::SetBootSnapshot(const uint8_t* sector, bool given) {
    std::memcpy(bootSnapshot_.data(), sector, bootSnapshot_.size());
    bootWord60_ = static_cast<uint16_t>(sector[60] | (sector[61] << 8));
    snapshotGiven_ = given;
}

void VolumeDevice::SetRegion(uint32_t unitSize, uint64_t firstSector, uint64_t count, bool given) {
    region_ = {unitSize, firstSector, count};
    // `given` also sets the snapshot flag, so ReadBootSector afterwards returns true without
    // reading.
    snapshotGiven_ = given;
}

}  // namespace tabulon
