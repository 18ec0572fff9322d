#pragma once
// The 32-byte FAT directory slot: field access, names and time conversion shared by the directory
// parsers (live directories, lost folders, the raw disk scan).

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/fat_format.h"
#include "fs/file_entry.h"
#include "fs/volume_analyser.h"

namespace tabulon {

inline bool IsLongNameSlot(const uint8_t* slot) { return slot[fat_slot_field::kAttributes] == kLongNameAttributes; }
inline bool IsDeletionMark(uint8_t firstByte) { return firstByte == kEscapedE5 || firstByte == kDeletedSlot || firstByte == 0xEB; }
inline bool IsDeletedSlotStart(uint8_t firstByte) { return firstByte != kEscapedE5 && IsDeletionMark(firstByte); }
// The deletion mark overwrote a deleted short name's first byte. Where the byte after it is a single-byte
// character, the lost character is shown as "_", which a user can see and type; left in place, the
// mark would join the next byte into one double-byte character of the code page ("OLD" would read as
// a CJK character and "D"). Where the next byte is not, the mark stays for the code page to decide.
inline uint8_t ShownDeletedFirstByte(const uint8_t* slot) {
    return slot[1] >= 0x01 && slot[1] <= 0x7F ? uint8_t('_') : slot[0];
}
// "." padded with spaces at the start of a cluster, followed by ".." padded with spaces: the first two
// slots of every subdirectory. `slots` holds at least 64 bytes.
bool StartsWithDotSlots(const uint8_t* slots);

// FAT time (2-second units) to the entry layout: seconds in bits 0-5, minutes 6-11, hours 12-16.
uint32_t ConvertFatTime(uint16_t fatTime);
// The slot's first cluster: the low word on FAT12/16, high word << 16 | low word on FAT32.
uint32_t SlotFirstCluster(const uint8_t* slot, FatType type);

// The 8.3 name: NT case bits applied, bytes converted through the short-name code page, trailing
// spaces dropped, "." and the extension appended when `withExtension` and there is one. `firstByte`
// replaces the slot's first byte (deletion marks and the 0x00 rule).
std::u16string ShortSlotName(const uint8_t* slot, uint8_t firstByte, bool withExtension);
// Appends the 13 characters of a long-name slot up to the first NUL (or 0xFFFF padding).
void AppendLongNameCharacters(std::u16string& name, const uint8_t* slot);

// Copies attributes, dates, converted times, size and first cluster into `entry`; `Directory` follows
// attribute bit 4.
void FillEntryFromSlot(FileEntry& entry, const uint8_t* slot, FatType type);

}  // namespace tabulon
