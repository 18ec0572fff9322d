/*
 * Reads FAT directory slots: recognises "." and ".." slots, converts FAT times, reads first
 * clusters, builds 8.3 and long names, and fills a FileEntry from a slot.
 */
#include "fs/directory_slot.h"

#include <array>
#include <cstring>

#include "common/little_endian.h"
#include "fs/code_page.h"

namespace tabulon {
namespace {

constexpr uint8_t kLowerBaseName = 0x08;
constexpr uint8_t kLowerExtension = 0x10;

uint8_t LowerAscii(uint8_t b) { return (b >= 'A' && b <= 'Z') ? static_cast<uint8_t>(b - 'A' + 'a') : b; }

void DropTrailingSpaces(std::u16string& text) {
    while (!text.empty() && text.back() == u' ') text.pop_back();
}

}  // namespace

bool StartsWithDotSlots(const uint8_t* slots) {
    static constexpr char kDot[] = ".          ";
    static constexpr char kDotDot[] = "..         ";
    // Only the 8-byte base names are compared; the extension bytes of both slots are not looked
    // at.
    return std::memcmp(slots, kDot, 8) == 0 && std::memcmp(slots + 32, kDotDot, 8) == 0;
}

uint32_t ConvertFatTime(uint16_t t) {
    // Example: FAT time 0x73CA (14:30:20) has 10 in the 2-second field, 30 minutes and 14 hours,
    // and becomes 20 | 30 << 6 | 14 << 12.
    const uint32_t seconds = (t & 0x1Fu) * 2;
    const uint32_t minutes = (t >> 5) & 0x3Fu;
    const uint32_t hours = (t >> 11) & 0x1Fu;
    return seconds | (minutes << 6) | (hours << 12);
}

uint32_t SlotFirstCluster(const uint8_t* slot, FatType type) {
    const uint32_t low = LoadU16(slot + fat_slot_field::kFirstClusterLow);
    return type == FatType::Fat32 ? (uint32_t(LoadU16(slot + fat_slot_field::kFirstClusterHigh)) << 16) | low : low;
}

std::u16string ShortSlotName(const uint8_t* slot, uint8_t firstByte, bool withExtension) {
    std::array<uint8_t, kShortNameBytes> bytes {};
    std::memcpy(bytes.data(), slot + fat_slot_field::kName, kShortNameBytes);
    // The first byte is replaced before the case bits are applied, so a substituted letter is
    // lowered too when the base-name bit is set.
    bytes[0] = firstByte;
    const uint8_t caseBits = slot[fat_slot_field::kCaseBits];
    if (caseBits & kLowerBaseName)
        for (int i = 0; i < 8; ++i) bytes[i] = LowerAscii(bytes[i]);
    if (caseBits & kLowerExtension)
        for (int i = 8; i < 11; ++i) bytes[i] = LowerAscii(bytes[i]);
    std::u16string name = DecodeShortNameBytes(bytes.data(), 8);
    DropTrailingSpaces(name);
    // A one-letter name whose letter reads as a space (a zeroed first byte) keeps that space: without it the
    // name would be only its extension (".xls"), which the extension test refuses, and the deleted file
    // would not be listed at all.
    if (name.empty() && bytes[0] == ' ') name.push_back(u' ');
    // A zero first extension byte, or three spaces, means there is no extension. Example: "REPORT
    // XLS" with case bit 0x08 gives "report.XLS".
    const bool hasExtension = bytes[8] != 0 && !(bytes[8] == ' ' && bytes[9] == ' ' && bytes[10] == ' ');
    if (withExtension && hasExtension) {
        std::u16string extension = DecodeShortNameBytes(bytes.data() + 8, 3);
        DropTrailingSpaces(extension);
        name += u'.';
        name += extension;
    }
    return name;
}

void AppendLongNameCharacters(std::u16string& name, const uint8_t* slot) {
    for (int offset : kLongNameOffsets) {
        const char16_t unit = static_cast<char16_t>(LoadU16(slot + offset));
        // Stopping at NUL or 0xFFFF means the padded final part of a name adds only its real
        // characters.
        if (unit == 0 || unit == 0xFFFF) return;
        name.push_back(unit);
    }
}

void FillEntryFromSlot(FileEntry& entry, const uint8_t* slot, FatType type) {
    namespace field = fat_slot_field;
    entry.attributes = slot[field::kAttributes];
    entry.creationTime = ConvertFatTime(LoadU16(slot + field::kCreationTime));
    entry.creationDate = LoadU16(slot + field::kCreationDate);
    entry.accessDate = LoadU16(slot + field::kAccessDate);
    entry.modificationTime = ConvertFatTime(LoadU16(slot + field::kModificationTime));
    entry.modificationDate = LoadU16(slot + field::kModificationDate);
    entry.size = LoadU32(slot + field::kSize);
    entry.start = SlotFirstCluster(slot, type);
    // Only the Directory flag changes; flags the caller set earlier, such as Deleted, are kept.
    if (entry.attributes & kDirectoryAttribute)
        entry.flags |= FileEntryFlags::Directory;
    else
        entry.flags &= ~FileEntryFlags::Directory;
}

}  // namespace tabulon
