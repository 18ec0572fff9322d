#pragma once
// One 128-byte directory entry of a compound document, and the order of entry names.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "workbook/compound_header.h"

namespace tabulon {

inline constexpr size_t kMaxEntryNameLength = kMaxEntryNameBytes / 2 - 1;  // characters, without the terminator

struct CompoundDirectoryEntry {
    std::u16string name;
    CompoundEntryType type = CompoundEntryType::Storage;
    uint8_t colour = 1;  // black
    uint32_t leftSibling = kNoStream;
    uint32_t rightSibling = kNoStream;
    uint32_t child = kNoStream;
    std::array<uint8_t, 16> classId {};
    uint32_t stateBits = 0;
    uint64_t creationTime = 0;
    uint64_t modificationTime = 0;
    uint32_t startSector = kEndOfChain;
    uint32_t size = 0;

    uint16_t NameLengthBytes() const { return static_cast<uint16_t>((name.size() + 1) * 2); }
    void Serialize(uint8_t* out) const;  // 128 bytes
    // An unused slot: all zero but for the three links, which name no entry.
    static void SerializeUnused(uint8_t* out);
};

// The order of directory entries: shorter names first, then code unit by code unit after folding
// a-z to upper case (readers search the sibling trees with this comparison).
int CompareEntryNames(std::u16string_view a, std::u16string_view b);

}  // namespace tabulon
