/*
 * SectorReader opens a named source through PlatformFile and keeps its exact byte size alongside a
 * 32-bit count of 512-byte sectors. ReadSectors trims each read to the end of the source, or to
 * the clamped count, and zero-fills the rest. Open parses the name before it closes anything, so a
 * name that does not parse leaves the current source open.
 */
#include "source/sector_reader.h"

#include <algorithm>
#include <cstring>

#include "source/source_name.h"

namespace tabulon {

bool SectorReader::Open(const std::string& sourceName) {
    auto name = SourceName::Parse(sourceName);
    if (!name) return false;
    // Reached only after the name parsed; from here the old source is gone even if the new one
    // fails to open.
    Close();
    sourceName_ = sourceName;
    if (!handle_.Open(name->devicePath)) return false;

    totalBytes_ = handle_.Size();
    if (auto geometry = handle_.Geometry())
        sectorsPerCylinder_ = geometry->tracksPerCylinder * geometry->sectorsPerTrack;
    // Only volumes are probed; whole disks keep an empty file-system name.
    if (name->kind == SourceKind::Volume) fileSystemName_ = handle_.FileSystemName();
    // 3,000,000,000,000 bytes is 5,859,375,000 sectors, above 4,294,967,295, so the count clamps
    // and SizeIsClamped() turns true.
    sectorCount_ = static_cast<uint32_t>(std::min<uint64_t>(totalBytes_ >> 9, 0xFFFFFFFFull));
    isOpen_ = true;
    return true;
}

void SectorReader::Close() {
    handle_.Close();
    isOpen_ = false;
    totalBytes_ = 0;
    sectorCount_ = 0;
    sectorsPerCylinder_ = kDefaultSectorsPerCylinder;
    fileSystemName_.clear();
}

bool SectorReader::ReadSectors(void* buffer, uint32_t byteCount, uint32_t firstSector) {
    if (buffer == nullptr) return false;
    size_t read = 0;
    // A clamped source is read up to its sector count, never on into what the count does not cover.
    const uint64_t end = SizeIsClamped() ? uint64_t(sectorCount_) * 512 : totalBytes_;
    const uint64_t offset = uint64_t(firstSector) * 512;
    // With a 1000-byte source, sector 1 and 1024 bytes wanted: the offset is 512, 488 bytes are
    // read, and the other 536 are zeroed, with false.
    const size_t wanted = offset >= end ? 0 : size_t(std::min<uint64_t>(byteCount, end - offset));
    // When nothing lies within range, `wanted` is 0, so no read happens and the whole buffer is
    // zeroed.
    bool ok = isOpen_ && wanted > 0 && handle_.ReadAt(buffer, wanted, offset, &read);
    if (read < byteCount) std::memset(static_cast<uint8_t*>(buffer) + read, 0, byteCount - read);
    return ok && read == byteCount;
}

}  // namespace tabulon
