/*
 * Turns the writer's header fields into the first 512-byte block of the container: the signature,
 * then each field little-endian at its offset from compound_header_field. The constructor starts
 * the header-held FAT list with sector 0 and marks the rest free, which matches the FAT sector
 * that CompoundFile::Reset places at sector 0.
 */
#include "workbook/compound_header.h"

#include <cstring>

#include "common/little_endian.h"

namespace tabulon {

CompoundHeader::CompoundHeader() {
    // Every unused slot must carry the free mark, because Serialize writes all kHeaderFatEntries
    // slots.
    fatSectors.fill(kFreeSector);
    fatSectors[0] = 0;
}

void CompoundHeader::Serialize(uint8_t* block) const {
    namespace field = compound_header_field;
    // Zeroing first fills the reserved bytes and any gaps between the stored fields.
    std::memset(block, 0, kCompoundHeaderBytes);
    std::memcpy(block, kCompoundSignature.data(), kCompoundSignature.size());
    StoreU16(block + field::kMinorVersion, minorVersion);
    StoreU16(block + field::kMajorVersion, majorVersion);
    StoreU16(block + field::kByteOrder, byteOrder);
    StoreU16(block + field::kSectorShift, sectorShift);
    StoreU16(block + field::kMiniSectorShift, miniSectorShift);
    StoreU32(block + field::kDirectorySectorCount, directorySectorCount);
    StoreU32(block + field::kFatSectorCount, fatSectorCount);
    StoreU32(block + field::kFirstDirectorySector, firstDirectorySector);
    StoreU32(block + field::kTransactionSignature, transactionSignature);
    StoreU32(block + field::kMiniStreamCutoff, miniStreamCutoff);
    StoreU32(block + field::kFirstMiniFatSector, firstMiniFatSector);
    StoreU32(block + field::kMiniFatSectorCount, miniFatSectorCount);
    StoreU32(block + field::kFirstDifatSector, firstDifatSector);
    StoreU32(block + field::kDifatSectorCount, difatSectorCount);
    // All slots are written; FinishOperation refreshes them from its FAT sector list before each
    // call.
    for (uint32_t i = 0; i < kHeaderFatEntries; ++i) StoreU32(block + field::kFatSectors + 4 * i, fatSectors[i]);
}

}  // namespace tabulon
