#pragma once
// The reader used by scan control: opens a source by name and reads 512-byte sectors at absolute
// positions. Read-only, unbuffered; each read is one positioned read of the device or file.

#include <cstdint>
#include <string>

#include "source/platform_file.h"

namespace tabulon {

class SectorReader {
public:
    static constexpr uint32_t kDefaultSectorsPerCylinder = 16065;

    SectorReader() = default;
    ~SectorReader() { Close(); }
    SectorReader(const SectorReader&) = delete;
    SectorReader& operator=(const SectorReader&) = delete;

    bool Open(const std::string& sourceName);
    void Close();
    // Reads `byteCount` bytes from byte 512 x `firstSector`. The rule of every reader: what could not be
    // read (past the end of the source, or refused by the device) becomes zero in the buffer, and the
    // result is true only when every byte was read.
    [[nodiscard]] bool ReadSectors(void* buffer, uint32_t byteCount, uint32_t firstSector);

    bool IsOpen() const { return isOpen_; }
    const std::string& SourceName() const { return sourceName_; }
    // Sectors in the source, at most 2^32 - 1: a larger source (over 2 TiB) is read up to there, and
    // SizeIsClamped() says so.
    uint32_t SectorCount() const { return sectorCount_; }
    bool SizeIsClamped() const { return (totalBytes_ >> 9) > 0xFFFFFFFFull; }
    uint64_t TotalBytes() const { return totalBytes_; }
    uint32_t SectorsPerCylinder() const { return sectorsPerCylinder_; }
    const std::string& FileSystemName() const { return fileSystemName_; }

private:
    std::string sourceName_;
    PlatformFile handle_;
    bool isOpen_ = false;
    uint64_t totalBytes_ = 0;
    uint32_t sectorCount_ = 0;  // 32 bits: larger sources are clamped
    uint32_t sectorsPerCylinder_ = kDefaultSectorsPerCylinder;
    std::string fileSystemName_;
};

}  // namespace tabulon
