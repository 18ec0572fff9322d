/*
 * Writes compound document directory entries into 128-byte slots and orders entry names. Serialize
 * zeroes the slot first, so the name's padding and terminator and every field not stored stay
 * zero. It then stores the name as 16-bit little-endian code units, cut to kMaxEntryNameLength,
 * followed by the links, times, start sector and size.
 */
#include "workbook/compound_directory_entry.h"

#include <cstring>

#include "common/little_endian.h"

namespace tabulon {

void CompoundDirectoryEntry::Serialize(uint8_t* out) const {
    std::memset(out, 0, kDirectoryEntrySize);
    // Longer names are cut silently; the terminator is the zero left by memset.
    size_t length = name.size() < kMaxEntryNameLength ? name.size() : kMaxEntryNameLength;
    for (size_t i = 0; i < length; ++i) StoreU16(out + 2 * i, name[i]);
    namespace field = compound_entry_field;
    // Counts the stored units plus the terminator, two bytes each: "Sheet" gives 12.
    StoreU16(out + field::kNameBytes, static_cast<uint16_t>((length + 1) * 2));
    out[field::kType] = static_cast<uint8_t>(type);
    out[field::kColour] = colour;
    StoreU32(out + field::kLeftSibling, leftSibling);
    StoreU32(out + field::kRightSibling, rightSibling);
    StoreU32(out + field::kChild, child);
    std::memcpy(out + field::kClassId, classId.data(), classId.size());
    StoreU32(out + field::kStateBits, stateBits);
    StoreU64(out + field::kCreationTime, creationTime);
    StoreU64(out + field::kModificationTime, modificationTime);
    StoreU32(out + field::kStartSector, startSector);
    StoreU32(out + field::kSize, size);
    // The high size word is always written as zero, so only sizes up to 32 bits are stored.
    StoreU32(out + field::kSizeHigh, 0);
}

void CompoundDirectoryEntry::SerializeUnused(uint8_t* out) {
    std::memset(out, 0, kDirectoryEntrySize);
    StoreU32(out + compound_entry_field::kLeftSibling, kNoStream);
    StoreU32(out + compound_entry_field::kRightSibling, kNoStream);
    StoreU32(out + compound_entry_field::kChild, kNoStream);
}

int CompareEntryNames(std::u16string_view a, std::u16string_view b) {
    // Length decides first, so "B" sorts before "AA".
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (size_t i = 0; i < a.size(); ++i) {
        // Only ASCII a-z are folded; every other code unit is compared as it stands.
        char16_t x = (a[i] >= u'a' && a[i] <= u'z') ? static_cast<char16_t>(a[i] - 32) : a[i];
        char16_t y = (b[i] >= u'a' && b[i] <= u'z') ? static_cast<char16_t>(b[i] - 32) : b[i];
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

}  // namespace tabulon
