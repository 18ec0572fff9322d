#pragma once
// The compound document (OLE2) on disk: its signature, the special sector numbers of its allocation
// tables, where the header keeps its fields, and the layout of a 128-byte directory entry. Everything
// that reads or writes compound documents takes these from here.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "common/little_endian.h"

namespace tabulon {

inline constexpr std::array<uint8_t, 8> kCompoundSignature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// The signature's first four bytes: enough to pick out candidate header sectors in a scan.
inline constexpr size_t kCompoundSignaturePrefixBytes = 4;

// True when `bytes` begin with the first `compared` bytes of the signature (all eight by default).
inline bool StartsWithCompoundSignature(std::span<const uint8_t> bytes, size_t compared = kCompoundSignature.size()) {
    compared = std::min(compared, kCompoundSignature.size());
    return bytes.size() >= compared && std::equal(kCompoundSignature.begin(), kCompoundSignature.begin() + compared, bytes.begin());
}

// Special sector numbers of the allocation tables, and the link that names no directory entry.
inline constexpr uint32_t kMaxRegularSector = 0xFFFFFFFA;  // larger values are reserved or special
inline constexpr uint32_t kDifatSector = 0xFFFFFFFC;       // the sector holds part of the master table
inline constexpr uint32_t kFatSector = 0xFFFFFFFD;         // the sector holds part of the allocation table
inline constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
inline constexpr uint32_t kFreeSector = 0xFFFFFFFF;
inline constexpr uint32_t kNoStream = 0xFFFFFFFF;

inline constexpr uint32_t kCompoundHeaderBytes = 512;
inline constexpr uint32_t kVersion3SectorBytes = 512;
inline constexpr uint32_t kVersion4SectorBytes = 4096;
inline constexpr uint16_t kVersion3SectorShift = 9;
inline constexpr uint16_t kVersion4SectorShift = 12;
inline constexpr uint16_t kMiniSectorShift = 6;
inline constexpr uint32_t kMiniSectorSize = 64;
inline constexpr uint32_t kMiniStreamCutoff = 4096;  // smaller streams live in the mini stream
inline constexpr uint16_t kByteOrderMark = 0xFFFE;
inline constexpr uint32_t kHeaderFatEntries = 109;   // allocation-table sectors the header names itself

// Byte offsets of the header's fields.
namespace compound_header_field {
inline constexpr size_t kMinorVersion = 0x18;
inline constexpr size_t kMajorVersion = 0x1A;
inline constexpr size_t kByteOrder = 0x1C;
inline constexpr size_t kSectorShift = 0x1E;
inline constexpr size_t kMiniSectorShift = 0x20;
inline constexpr size_t kDirectorySectorCount = 0x28;
inline constexpr size_t kFatSectorCount = 0x2C;
inline constexpr size_t kFirstDirectorySector = 0x30;
inline constexpr size_t kTransactionSignature = 0x34;
inline constexpr size_t kMiniStreamCutoff = 0x38;
inline constexpr size_t kFirstMiniFatSector = 0x3C;
inline constexpr size_t kMiniFatSectorCount = 0x40;
inline constexpr size_t kFirstDifatSector = 0x44;
inline constexpr size_t kDifatSectorCount = 0x48;
inline constexpr size_t kFatSectors = 0x4C;  // kHeaderFatEntries sector numbers of 4 bytes
}  // namespace compound_header_field

enum class CompoundEntryType : uint8_t { Empty = 0, Storage = 1, Stream = 2, Root = 5 };

inline constexpr uint32_t kDirectoryEntrySize = 128;
inline constexpr uint32_t kMaxEntryNameBytes = 64;  // 31 UTF-16 characters and the terminator

// Byte offsets of a directory entry's fields.
namespace compound_entry_field {
inline constexpr size_t kName = 0;
inline constexpr size_t kNameBytes = 64;  // the name's length in bytes, terminator included
inline constexpr size_t kType = 66;
inline constexpr size_t kColour = 67;
inline constexpr size_t kLeftSibling = 68;
inline constexpr size_t kRightSibling = 72;
inline constexpr size_t kChild = 76;
inline constexpr size_t kClassId = 80;
inline constexpr size_t kStateBits = 96;
inline constexpr size_t kCreationTime = 100;
inline constexpr size_t kModificationTime = 108;
inline constexpr size_t kStartSector = 116;
inline constexpr size_t kSize = 120;
inline constexpr size_t kSizeHigh = 124;
}  // namespace compound_entry_field

// Reads the fields of one directory entry from untrusted bytes; nothing is checked beyond the length,
// so a caller judges the values itself. An empty view (fewer than 128 bytes) reads as all zeros.
class CompoundEntryView {
public:
    explicit CompoundEntryView(std::span<const uint8_t> bytes)
        : bytes_(bytes.size() >= kDirectoryEntrySize ? bytes.first(kDirectoryEntrySize) : std::span<const uint8_t> {}) {}

    bool Valid() const { return !bytes_.empty(); }
    uint16_t NameBytes() const { return U16(compound_entry_field::kNameBytes); }
    // Code unit `i` of the name (0 <= i < 32).
    char16_t NameUnit(size_t i) const { return i < kMaxEntryNameBytes / 2 ? char16_t(U16(compound_entry_field::kName + 2 * i)) : 0; }
    // The name: the characters NameBytes() counts before its terminator (never over 31), up to the
    // first zero among them.
    std::u16string Name() const {
        std::u16string name;
        const size_t withTerminator = std::min<size_t>(NameBytes(), kMaxEntryNameBytes) / 2;
        const size_t units = withTerminator > 0 ? withTerminator - 1 : 0;
        for (size_t i = 0; i < units && NameUnit(i) != 0; ++i) name.push_back(NameUnit(i));
        return name;
    }
    uint8_t TypeCode() const { return Byte(compound_entry_field::kType); }
    bool HasType(CompoundEntryType type) const { return TypeCode() == uint8_t(type); }
    uint8_t Colour() const { return Byte(compound_entry_field::kColour); }  // 0 red, 1 black
    uint32_t LeftSibling() const { return U32(compound_entry_field::kLeftSibling); }
    uint32_t RightSibling() const { return U32(compound_entry_field::kRightSibling); }
    uint32_t Child() const { return U32(compound_entry_field::kChild); }
    uint32_t StartSector() const { return U32(compound_entry_field::kStartSector); }
    // The low 32 bits of the size: version 3 writers may leave garbage in the high ones.
    uint32_t Size() const { return U32(compound_entry_field::kSize); }
    uint64_t Size64() const { return bytes_.empty() ? 0 : LoadU64(bytes_.data() + compound_entry_field::kSize); }

private:
    uint8_t Byte(size_t at) const { return bytes_.empty() ? 0 : bytes_[at]; }
    uint16_t U16(size_t at) const { return bytes_.empty() ? 0 : LoadU16(bytes_.data() + at); }
    uint32_t U32(size_t at) const { return bytes_.empty() ? 0 : LoadU32(bytes_.data() + at); }

    std::span<const uint8_t> bytes_;
};

}  // namespace tabulon
