/*
 * Turns a directory's raw 32-byte slots into FileEntry children. ParseDirectorySlots handles a
 * mounted directory: it skips the long-name parts and gives their name to the short entry that
 * follows them. ParseLostFolderSlots does the same for folders found without a parent, with
 * stricter long-name rules and a size test for deleted folders. Both store names in the global
 * NamePool and end with FinishChildren, which sorts the children before resolving duplicate names.
 */
#include "fs/directory_parser.h"

#include <algorithm>

#include "common/little_endian.h"
#include "fs/directory_slot.h"
#include "fs/duplicate_names.h"
#include "fs/name_pool.h"

namespace tabulon {
namespace {

void TrimSpaces(std::u16string& text) {
    size_t begin = 0;
    while (begin < text.size() && text[begin] == u' ') ++begin;
    size_t end = text.size();
    while (end > begin && text[end - 1] == u' ') --end;
    text = text.substr(begin, end - begin);
}

// Live rules: consecutive long-name slots before the entry, walked backwards, each up to its NUL.
std::u16string LiveLongName(const uint8_t* slots, size_t index) {
    std::u16string name;
    // Long-name parts are stored in reverse, with the last part nearest the short entry, so
    // walking back from index appends the parts in reading order.
    for (size_t k = index; k > 0; --k) {
        const uint8_t* slot = slots + (k - 1) * kSlotBytes;
        if (!IsLongNameSlot(slot)) break;
        AppendLongNameCharacters(name, slot);
    }
    return name;
}

// Lost-folder rules: as above, with the sequence check for live entries, and never across a "." slot,
// a volume label or the start of the data.
std::u16string LostLongName(const uint8_t* slots, size_t index, bool checkSequence) {
    std::u16string name;
    uint32_t expected = 1;
    // expected counts the parts walked so far: the nearest part must carry sequence 1, the next 2,
    // and so on.
    for (size_t k = index; k > 0; --k, ++expected) {
        const uint8_t* slot = slots + (k - 1) * kSlotBytes;
        if (!IsLongNameSlot(slot)) break;
        if (slot[0] == '.') break;
        const int8_t first = static_cast<int8_t>(slot[0]);
        if (checkSequence && first < 0x41 && uint32_t(slot[0]) != expected) break;
        AppendLongNameCharacters(name, slot);
        // A first byte of 0x41 or more marks the final part of the name, so no slot before it
        // belongs to this name.
        if (first >= 0x41) break;
    }
    return name;
}

void FinishChildren(FileEntry& parent) {
    SortChildren(parent);
    ResolveDuplicateNames(parent);
}

}  // namespace

bool ParseDirectorySlots(FileEntry& parent, const uint8_t* slots, size_t slotCount, FatType type,
                         std::vector<FileEntry>& scratch) {
    // The old children are dropped even when slots is null, so a failed parse leaves the parent
    // empty rather than stale.
    parent.children.clear();
    if (slots == nullptr) return false;
    scratch.clear();
    if (scratch.capacity() < slotCount) scratch.reserve(slotCount);
    NamePool& pool = NamePool::Global();

    for (size_t i = 0; i < slotCount; ++i) {
        const uint8_t* slot = slots + i * kSlotBytes;
        uint8_t first = slot[0];
        if (IsLongNameSlot(slot)) {
            // The slot that ends a long name (0x41..0x7F) tells how many parts follow it.
            const int8_t signedFirst = static_cast<int8_t>(first);
            // Example: a three-part name begins with a slot whose first byte is 0x43. Adding 2
            // moves i to the third part, and the loop's ++i lands on the short entry. A first byte
            // of 0x80 or more reads as negative, skips nothing, and the parts are passed one at a
            // time.
            if (signedFirst > 0x40) i += static_cast<size_t>(signedFirst - 0x41);
            continue;
        }
        if (first == '.' || (slot[fat_slot_field::kAttributes] & kVolumeLabelAttribute)) continue;
        // Children of a deleted folder inherit its Deleted flag; only an entry whose own slot is
        // marked also gets OwnDeleted.
        uint32_t flags = parent.flags & FileEntryFlags::Deleted;
        if (first == 0) {
            // Two zero bytes end the directory. A zero first byte followed by data is kept as an
            // entry whose first character shows as a space.
            if (slot[1] == 0) break;
            first = ' ';
        } else if (first == kEscapedE5) {
            first = 0xE5;
        } else if (IsDeletedSlotStart(first)) {
            first = ShownDeletedFirstByte(slot);
            flags = FileEntryFlags::Deleted | FileEntryFlags::OwnDeleted;
        }

        FileEntry entry;
        entry.flags = flags;
        FillEntryFromSlot(entry, slot, type);
        std::u16string name = i > 0 ? LiveLongName(slots, i) : std::u16string();
        if (name.empty()) name = ShortSlotName(slot, first, true);
        entry.name = pool.Add(name);
        entry.parent = &parent;
        scratch.push_back(std::move(entry));
    }
    if (scratch.empty()) return true;
    parent.children = std::move(scratch);
    // Swapping with an empty vector resets scratch after its storage moved to the parent; the next
    // call reserves space again.
    std::vector<FileEntry>().swap(scratch);
    FinishChildren(parent);
    return true;
}

size_t ParseLostFolderSlots(FileEntry& record, const uint8_t* slots, size_t slotCount, FatType type) {
    if (slots == nullptr) return 0;
    static constexpr uint32_t kClusterSizedFat12 = 512;
    static constexpr uint32_t kClusterSizedFat16 = 8192;
    static constexpr uint32_t kClusterSizedFat32 = 4096;
    const uint32_t clusterSized = type == FatType::Fat32   ? kClusterSizedFat32
                                  : type == FatType::Fat16 ? kClusterSizedFat16
                                                           : kClusterSizedFat12;
    NamePool& pool = NamePool::Global();
    size_t added = 0;
    for (size_t i = 0; i < slotCount; ++i) {
        const uint8_t* slot = slots + i * kSlotBytes;
        uint8_t first = slot[0];
        if (first == 0) break;
        if ((slot[fat_slot_field::kAttributes] & kVolumeLabelAttribute) || first == '.') continue;
        const bool deleted = IsDeletedSlotStart(first);
        if (first == kEscapedE5) first = 0xE5;
        else if (deleted) first = ShownDeletedFirstByte(slot);

        FileEntry entry;
        entry.flags = deleted ? (FileEntryFlags::Deleted | FileEntryFlags::OwnDeleted)
                              : (record.flags & FileEntryFlags::Deleted);
        FillEntryFromSlot(entry, slot, type);
        // A deleted slot keeps its directory flag only when its size is zero or equals the
        // cluster-sized value for the table type. Any other size lists it as a file.
        if (entry.IsDirectory() && deleted && entry.size != 0 && entry.size != clusterSized)
            entry.flags &= ~FileEntryFlags::Directory;
        // Long names of live entries are sequence-checked only when the short entry's first byte
        // is even.
        const bool checkSequence = !deleted && (slot[0] & 1) == 0;
        std::u16string name = i > 0 ? LostLongName(slots, i, checkSequence) : std::u16string();
        if (name.empty()) name = ShortSlotName(slot, first, !entry.IsDirectory());
        TrimSpaces(name);
        entry.name = pool.Add(name);
        record.children.push_back(std::move(entry));
        ++added;
    }
    if (added > 0) FinishChildren(record);
    return added;
}

}  // namespace tabulon
