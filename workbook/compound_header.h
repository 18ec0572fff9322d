#pragma once
// The 512-byte header of a compound document (version 3, 512-byte sectors), as the writer keeps it.

#include <array>
#include <cstdint>

#include "common/compound_format.h"

namespace tabulon {

// The writer makes version 3 documents only.
inline constexpr uint32_t kSectorSize = kVersion3SectorBytes;
inline constexpr uint32_t kEntriesPerFatSector = kSectorSize / 4;

struct CompoundHeader {
    uint16_t minorVersion = 0x003B;
    uint16_t majorVersion = 3;
    uint16_t byteOrder = kByteOrderMark;
    uint16_t sectorShift = kVersion3SectorShift;
    uint16_t miniSectorShift = kMiniSectorShift;
    uint32_t directorySectorCount = 0;
    uint32_t fatSectorCount = 1;
    uint32_t firstDirectorySector = 1;
    uint32_t transactionSignature = 0;
    uint32_t miniStreamCutoff = kMiniStreamCutoff;
    uint32_t firstMiniFatSector = kEndOfChain;
    uint32_t miniFatSectorCount = 0;
    uint32_t firstDifatSector = kEndOfChain;
    uint32_t difatSectorCount = 0;
    std::array<uint32_t, kHeaderFatEntries> fatSectors {};  // first 109 FAT sector numbers

    CompoundHeader();
    uint32_t SectorSize() const { return 1u << sectorShift; }
    uint32_t MiniSectorSize() const { return 1u << miniSectorShift; }
    void Serialize(uint8_t* block) const;  // 512 bytes
};

}  // namespace tabulon
