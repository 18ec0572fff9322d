/*
 * Writes a compound document from scratch and keeps the whole FAT, mini FAT, directory and a tree
 * of storage nodes in memory. Create resets to an empty container. Each MakeStorage, MakeStream or
 * WriteStream call then edits those tables and ends in FinishOperation, which rewrites the
 * directory, DIFAT, FAT, mini FAT and header and then flushes. Streams below the cut-off live in
 * miniStream_, which is itself stored as the root entry's chain of ordinary sectors. Directory
 * entries stay sorted by CompareEntryNames from index 1 on, and StorageNode objects refer to them
 * by index, so every insertion renumbers both. Sector n of the container is block n + 1 of the
 * file, because block 0 is the header.
 */
#include "workbook/compound_file.h"

#include <algorithm>
#include <cstring>

#include "common/little_endian.h"
#include "common/utf8_text.h"

namespace tabulon {
namespace {

constexpr char16_t kSeparator = u'\\';
// kEntriesPerFatSector is kSectorSize / 4, so each DIFAT sector carries one fewer FAT sector
// number than a FAT sector has entries.
constexpr uint32_t kDifatEntriesPerSector = kEntriesPerFatSector - 1;  // the last entry links on
// A directory entry's size is a uint32_t, so WriteStream rejects larger data before it casts the
// length.
constexpr uint64_t kMaxStreamSize = 0xFFFFFFFFull;

}  // namespace

CompoundFile::CompoundFile() = default;

CompoundFile::~CompoundFile() { Close(); }

// Sets the tables to an empty container whose only entry is the root; Create calls it before its
// first FinishOperation.
void CompoundFile::Reset() {
    header_ = CompoundHeader();
    fat_.assign(kEntriesPerFatSector, kFreeSector);
    // Sector 0 holds the FAT itself, which matches the header's default fatSectors[0] of 0. Sector
    // 1 is reserved as a one-sector chain, so the first directory write, which starts from the
    // header's default firstDirectorySector of 1, reuses it.
    fat_[0] = kFatSector;
    fat_[1] = kEndOfChain;
    fatSectors_ = {0};
    difatSectors_.clear();
    miniFat_.clear();
    miniFatSectors_.clear();
    miniStream_.clear();
    // Sectors 0 and 1 are already taken, so free-sector searches start at 2.
    freeHint_ = 2;
    miniFreeHint_ = 0;

    CompoundDirectoryEntry root;
    root.name = u"Root Entry";
    root.type = CompoundEntryType::Root;
    // Entry 0 is the root; AddEntry inserts from index 1 on, so the root never moves.
    entries_.assign(1, root);
    nodes_.clear();
    // The root node's default entry of 0 ties it to the root entry; it has no parent, so ".."
    // stops there.
    nodes_.push_back(std::make_unique<StorageNode>());
    current_ = nodes_.front().get();
}

// Close runs first so that a previously open file and its tables are dropped. The FinishOperation
// that follows writes the header, the FAT sector and the directory, so even an empty container is
// complete on disk.
bool CompoundFile::Create(const std::string& path) {
    Close();
    Reset();
    if (!file_.Create(path) || FinishOperation() != kCompoundOk) {
        Close();
        return false;
    }
    return true;
}

bool CompoundFile::Create(std::u16string_view path) { return Create(Utf16ToUtf8(path)); }

// The close result is taken first; the tables are cleared whatever it was. header_ is not cleared,
// and with current_ null, ChangeStorage reports not found until the next Create.
bool CompoundFile::Close() {
    const bool written = file_.Close();
    fat_.clear();
    miniFat_.clear();
    fatSectors_.clear();
    difatSectors_.clear();
    miniFatSectors_.clear();
    miniStream_.clear();
    entries_.clear();
    nodes_.clear();
    current_ = nullptr;
    return written;
}

// A linear scan of one storage's children; a match is CompareEntryNames returning 0.
CompoundFile::StorageNode* CompoundFile::FindChild(const StorageNode* storage, std::u16string_view name) const {
    for (StorageNode* child : storage->children)
        if (CompareEntryNames(entries_[child->entry].name, name) == 0) return child;
    return nullptr;
}

// With start at the root, "A\\B" walks A and then B. "\\A" restarts at the root. An empty path
// returns start, and "A\\" returns null. Every component must be a storage, so a stream in the
// middle of the path fails.
CompoundFile::StorageNode* CompoundFile::ResolveStorage(StorageNode* start, std::u16string_view path) const {
    if (!start || nodes_.empty()) return nullptr;
    StorageNode* node = start;
    if (!path.empty() && path.front() == kSeparator) {
        node = nodes_.front().get();
        path.remove_prefix(1);
    }
    while (!path.empty()) {
        size_t end = path.find(kSeparator);
        std::u16string_view component = path.substr(0, end);
        StorageNode* child = FindChild(node, component);
        if (!child || entries_[child->entry].type != CompoundEntryType::Storage) return nullptr;
        node = child;
        if (end == std::u16string_view::npos) break;
        path.remove_prefix(end + 1);
        if (path.empty()) return nullptr;  // a trailing separator names nothing
    }
    return node;
}

// "." and ".." are handled only as the whole path; inside a longer path they are looked up as
// ordinary names. ".." at the root stays at the root and still succeeds.
int CompoundFile::ChangeStorage(std::u16string_view path) {
    if (!current_) return kCompoundStorageNotFound;
    if (path == u".") return kCompoundOk;
    if (path == u"..") {
        if (current_->parent) current_ = current_->parent;
        return kCompoundOk;
    }
    StorageNode* node = ResolveStorage(current_, path);
    if (!node) return kCompoundStorageNotFound;
    current_ = node;
    return kCompoundOk;
}

int CompoundFile::MakeStorage(std::u16string_view path) { return AddEntry(path, CompoundEntryType::Storage); }
int CompoundFile::MakeStorage(std::string_view path) { return MakeStorage(Utf8ToUtf16(path)); }
int CompoundFile::MakeStream(std::u16string_view path) { return AddEntry(path, CompoundEntryType::Stream); }
int CompoundFile::MakeStream(std::string_view path) { return MakeStream(Utf8ToUtf16(path)); }

// Only the last component is created; the others are resolved from current_ or from the root. The
// new entry goes into entries_ at its sorted position, a node is added under the storage, that
// storage's sibling tree is rebuilt, and FinishOperation writes the result.
int CompoundFile::AddEntry(std::u16string_view path, CompoundEntryType type) {
    if (!IsOpen() || file_.Failed()) return kCompoundWriteFailed;
    size_t split = path.rfind(kSeparator);
    std::u16string_view name = split == std::u16string_view::npos ? path : path.substr(split + 1);
    if (name.empty() || name.size() > kMaxEntryNameLength) return kCompoundBadName;

    StorageNode* storage = current_;
    if (split == 0) {
        storage = nodes_.front().get();
    } else if (split != std::u16string_view::npos) {
        std::u16string_view storagePath = path.substr(0, split);
        storage = ResolveStorage(current_, storagePath);
        if (!storage) {
            // Missing parent storages are made recursively: for "A\\B\\C" with nothing present,
            // this adds "A\\B", whose own call adds "A", and each level runs its own
            // FinishOperation.
            int code = AddEntry(storagePath, CompoundEntryType::Storage);
            if (code != kCompoundOk) return code;
            storage = ResolveStorage(current_, storagePath);
            if (!storage) return kCompoundStorageNotFound;
        }
    }
    if (FindChild(storage, name)) return kCompoundNameExists;

    // The search starts at 1 so the root stays first. Equal names in other storages sort after the
    // new entry, because the loop stops at the first name that is not smaller.
    uint32_t position = 1;
    while (position < entries_.size() && CompareEntryNames(entries_[position].name, name) < 0) ++position;
    if (position < entries_.size()) {
        // Every index at or past the insertion point moves up by one before the insert. For
        // example, with root, "B" and "D", adding "C" takes index 2, so "D" and every link to it
        // become 3.
        for (auto& node : nodes_)
            if (node->entry >= position) ++node->entry;
        for (auto& entry : entries_) {
            // kNoStream is excluded explicitly; the comparison with position alone would shift it.
            for (uint32_t* link : {&entry.leftSibling, &entry.rightSibling, &entry.child})
                if (*link != kNoStream && *link >= position) ++*link;
        }
    }
    CompoundDirectoryEntry entry;
    entry.name.assign(name);
    entry.type = type;
    entries_.insert(entries_.begin() + position, entry);

    auto node = std::make_unique<StorageNode>();
    node->parent = storage;
    node->entry = position;
    // Children stay ordered by entry number, and because entries_ is sorted, that is also name
    // order, which RebuildSiblingTree relies on.
    auto where = std::find_if(storage->children.begin(), storage->children.end(),
                              [position](const StorageNode* child) { return child->entry > position; });
    storage->children.insert(where, node.get());
    nodes_.push_back(std::move(node));
    // Only this storage's links are rebuilt; links in other storages were already renumbered
    // above.
    RebuildSiblingTree(storage);
    return FinishOperation();
}

// For four children, the middle is index 2 and becomes the storage's child. Child 1 links left to
// child 0, child 2 links left to child 1 and right to child 3, and children 0 and 3 have no links.
// A single child has no siblings.
void CompoundFile::RebuildSiblingTree(StorageNode* storage) {
    const auto& children = storage->children;
    size_t n = children.size();
    if (n == 0) {
        entries_[storage->entry].child = kNoStream;
        return;
    }
    // The middle child is the root of the tree; the ones before it hang off its left chain, the
    // ones after it off its right chain, so every left link goes to a smaller name.
    size_t middle = n / 2;
    entries_[storage->entry].child = children[middle]->entry;
    for (size_t k = 0; k < n; ++k) {
        CompoundDirectoryEntry& entry = entries_[children[k]->entry];
        entry.leftSibling = (k >= 1 && k <= middle) ? children[k - 1]->entry : kNoStream;
        entry.rightSibling = (k >= middle && k + 1 < n) ? children[k + 1]->entry : kNoStream;
    }
}

// Unlike AddEntry, this creates nothing: a missing storage on the path or a missing stream gives
// kCompoundStreamNotFound.
int CompoundFile::WriteStream(std::u16string_view path, std::span<const uint8_t> data) {
    if (!IsOpen() || file_.Failed()) return kCompoundWriteFailed;
    size_t split = path.rfind(kSeparator);
    std::u16string_view name = split == std::u16string_view::npos ? path : path.substr(split + 1);
    StorageNode* storage = current_;
    if (split == 0)
        storage = nodes_.front().get();
    else if (split != std::u16string_view::npos)
        storage = ResolveStorage(current_, path.substr(0, split));
    StorageNode* node = storage ? FindChild(storage, name) : nullptr;
    if (!node || entries_[node->entry].type != CompoundEntryType::Stream) return kCompoundStreamNotFound;
    if (data.size() > kMaxStreamSize) return kCompoundStreamTooLarge;

    // A stream that stays on one side of the cut-off keeps its chain, and the chain writers reuse,
    // shorten or extend it. A stream that grows from small to at least the cut-off gives back its
    // mini chain first and gets a fresh ordinary chain.
    uint32_t index = node->entry;
    uint32_t oldSize = entries_[index].size;
    uint32_t start = entries_[index].startSector;
    size_t length = data.size();
    // A stream lives in the mini stream below the cut-off and in ordinary sectors from it on; a
    // stream that changes sides gives its old chain back first.
    if (oldSize < kMiniStreamCutoff && length >= kMiniStreamCutoff) {
        ReleaseMiniChain(start);
        start = kEndOfChain;
    } else if (oldSize >= kMiniStreamCutoff && length < kMiniStreamCutoff) {
        ReleaseChain(start);
        start = kEndOfChain;
    }
    if (length >= kMiniStreamCutoff)
        start = WriteChain(data.data(), length, start);
    else
        start = WriteMiniChain(data.data(), length, start);
    // The start sector and size change only in memory here; FinishOperation writes them into the
    // directory.
    entries_[index].startSector = start;
    entries_[index].size = static_cast<uint32_t>(length);
    return FinishOperation();
}

int CompoundFile::WriteStream(std::string_view path, std::span<const uint8_t> data) {
    return WriteStream(Utf8ToUtf16(path), data);
}

void CompoundFile::WriteBlock(uint64_t block, const uint8_t* data) {
    // A failure is remembered by the block file and reported when the operation finishes.
    file_.WriteBlock(block, data);
}

// The new FAT sector takes the first sector the grown table now covers. For example, when fat_
// grows from 128 to 256 entries, sector 128 becomes a FAT sector.
void CompoundFile::GrowFat() {
    uint32_t sector = static_cast<uint32_t>(fat_.size());
    fat_.resize(fat_.size() + kEntriesPerFatSector, kFreeSector);
    fat_[sector] = kFatSector;
    fatSectors_.push_back(sector);
    if (fatSectors_.size() <= kHeaderFatEntries) return;
    // FAT sectors past the 109 of the header are listed in DIFAT sectors, 127 to a sector.
    size_t needed = (fatSectors_.size() - kHeaderFatEntries + kDifatEntriesPerSector - 1) / kDifatEntriesPerSector;
    // The first DIFAT sector is needed at the 110th FAT sector, and the second at the 237th.
    if (needed <= difatSectors_.size()) return;
    // The DIFAT sector is taken from the newly added, otherwise free range just after the new FAT
    // sector.
    for (uint32_t i = sector + 1; i < fat_.size(); ++i) {
        if (fat_[i] == kFreeSector) {
            fat_[i] = kDifatSector;
            difatSectors_.push_back(i);
            return;
        }
    }
}

// The returned sector is marked end-of-chain; the caller links it behind the previous one.
uint32_t CompoundFile::AllocateSector() {
    for (;;) {
        for (uint32_t i = freeHint_; i < fat_.size(); ++i) {
            if (fat_[i] == kFreeSector) {
                fat_[i] = kEndOfChain;
                freeHint_ = i + 1;
                return i;
            }
        }
        // Once the table is full, the hint moves to the old end, and the next pass finds the first
        // sector of the grown range that GrowFat left free.
        freeHint_ = static_cast<uint32_t>(fat_.size());
        GrowFat();
    }
}

// When the mini FAT is full, it grows by one ordinary sector, and the loop then hands out the
// first entry of that new range.
uint32_t CompoundFile::AllocateMiniSector() {
    for (;;) {
        for (uint32_t i = miniFreeHint_; i < miniFat_.size(); ++i) {
            if (miniFat_[i] == kFreeSector) {
                miniFat_[i] = kEndOfChain;
                miniFreeHint_ = i + 1;
                return i;
            }
        }
        miniFreeHint_ = static_cast<uint32_t>(miniFat_.size());
        // The mini FAT grows by one sector, chained through the FAT behind the previous one.
        uint32_t sector = AllocateSector();
        // FinishOperation rewrites firstMiniFatSector from miniFatSectors_ anyway.
        if (miniFatSectors_.empty())
            header_.firstMiniFatSector = sector;
        else
            fat_[miniFatSectors_.back()] = sector;
        miniFatSectors_.push_back(sector);
        miniFat_.resize(miniFat_.size() + kEntriesPerFatSector, kFreeSector);
    }
}

// The walk stops at the first entry that is not a valid index into table, such as the end-of-chain
// or free mark. It also stops after table.size() steps, so a cycle cannot loop forever.
std::vector<uint32_t> CompoundFile::CollectChain(uint32_t first, const std::vector<uint32_t>& table) const {
    std::vector<uint32_t> chain;
    uint32_t sector = first;
    while (sector < table.size() && chain.size() < table.size()) {
        chain.push_back(sector);
        sector = table[sector];
    }
    return chain;
}

// Freed sectors are zero-filled on disk, and the hint is lowered so the next allocation can reuse
// them.
void CompoundFile::ReleaseChain(uint32_t first) {
    static const uint8_t kZeros[kSectorSize] = {};
    for (uint32_t sector : CollectChain(first, fat_)) {
        fat_[sector] = kFreeSector;
        freeHint_ = std::min(freeHint_, sector);
        WriteBlock(uint64_t(sector) + 1, kZeros);
    }
}

// Freed mini sectors are zeroed only in miniStream_; disk sees that when the mini stream is next
// written.
void CompoundFile::ReleaseMiniChain(uint32_t first) {
    for (uint32_t sector : CollectChain(first, miniFat_)) {
        miniFat_[sector] = kFreeSector;
        miniFreeHint_ = std::min(miniFreeHint_, sector);
        size_t offset = size_t(sector) * kMiniSectorSize;
        if (offset + kMiniSectorSize <= miniStream_.size())
            std::memset(miniStream_.data() + offset, 0, kMiniSectorSize);
    }
}

// The existing chain is reused in order, trimmed or extended to ceil(length / kSectorSize)
// sectors. With 1300 bytes, 3 sectors are needed: a chain of 5 ends after its third sector and its
// last two are freed and zeroed, while a chain of 1 gets two new sectors linked after it.
uint32_t CompoundFile::WriteChain(const uint8_t* data, size_t length, uint32_t first) {
    if (length == 0 && first == kEndOfChain) return kEndOfChain;
    std::vector<uint32_t> chain = CollectChain(first, fat_);
    size_t needed = (length + kSectorSize - 1) / kSectorSize;
    if (chain.size() > needed) {
        // With length 0, the whole chain is freed and the head becomes end-of-chain.
        if (needed > 0) fat_[chain[needed - 1]] = kEndOfChain;
        for (size_t k = needed; k < chain.size(); ++k) {
            static const uint8_t kZeros[kSectorSize] = {};
            fat_[chain[k]] = kFreeSector;
            freeHint_ = std::min(freeHint_, chain[k]);
            WriteBlock(uint64_t(chain[k]) + 1, kZeros);
        }
        chain.resize(needed);
    }
    // The head is computed after the trim, so an emptied chain returns end-of-chain.
    uint32_t head = chain.empty() ? kEndOfChain : chain.front();
    uint32_t previous = kEndOfChain;
    uint8_t block[kSectorSize];
    for (size_t k = 0; k < needed; ++k) {
        uint32_t sector;
        if (k < chain.size()) {
            sector = chain[k];
        } else {
            sector = AllocateSector();
            if (previous == kEndOfChain)
                head = sector;
            else
                fat_[previous] = sector;
        }
        previous = sector;
        size_t offset = k * kSectorSize;
        // The last sector is zero-padded so no stale bytes remain after the data.
        size_t bytes = std::min<size_t>(kSectorSize, length - offset);
        std::memcpy(block, data + offset, bytes);
        std::memset(block + bytes, 0, kSectorSize - bytes);
        WriteBlock(uint64_t(sector) + 1, block);
    }
    return head;
}

// Works like WriteChain on the mini FAT; mini sector n occupies bytes n * kMiniSectorSize onward
// of miniStream_.
uint32_t CompoundFile::WriteMiniChain(const uint8_t* data, size_t length, uint32_t first) {
    if (length == 0 && first == kEndOfChain) return kEndOfChain;
    std::vector<uint32_t> chain = CollectChain(first, miniFat_);
    size_t needed = (length + kMiniSectorSize - 1) / kMiniSectorSize;
    if (chain.size() > needed) {
        if (needed > 0) miniFat_[chain[needed - 1]] = kEndOfChain;
        for (size_t k = needed; k < chain.size(); ++k) {
            miniFat_[chain[k]] = kFreeSector;
            miniFreeHint_ = std::min(miniFreeHint_, chain[k]);
            size_t offset = size_t(chain[k]) * kMiniSectorSize;
            if (offset + kMiniSectorSize <= miniStream_.size())
                std::memset(miniStream_.data() + offset, 0, kMiniSectorSize);
        }
        chain.resize(needed);
    }
    uint32_t head = chain.empty() ? kEndOfChain : chain.front();
    uint32_t previous = kEndOfChain;
    for (size_t k = 0; k < needed; ++k) {
        uint32_t sector;
        if (k < chain.size()) {
            sector = chain[k];
        } else {
            sector = AllocateMiniSector();
            if (previous == kEndOfChain)
                head = sector;
            else
                miniFat_[previous] = sector;
        }
        previous = sector;
        size_t offset = size_t(sector) * kMiniSectorSize;
        if (miniStream_.size() < offset + kMiniSectorSize) miniStream_.resize(offset + kMiniSectorSize, 0);
        size_t source = k * kMiniSectorSize;
        size_t bytes = std::min<size_t>(kMiniSectorSize, length - source);
        std::memcpy(miniStream_.data() + offset, data + source, bytes);
        std::memset(miniStream_.data() + offset + bytes, 0, kMiniSectorSize - bytes);
    }
    // The mini stream is the root entry's content, kept in ordinary sectors.
    CompoundDirectoryEntry& root = entries_.front();
    // The whole mini stream is rewritten through the root's chain after every mini write;
    // miniStream_ only grows, so the root's size never shrinks.
    root.startSector = WriteChain(miniStream_.data(), miniStream_.size(), root.startSector);
    root.size = static_cast<uint32_t>(miniStream_.size());
    return head;
}

// Runs at the end of every operation, so the file is a complete container after each call.
// Block-file write failures show up only in the flush result.
int CompoundFile::FinishOperation() {
    uint8_t block[kSectorSize];

    // The directory first: it may need new sectors, which changes the FAT written below.
    size_t slots = (entries_.size() + 3) / 4 * 4;
    // The entry count is rounded up to a multiple of four, and the extra slots are written as
    // unused entries; for example, 5 entries give 8 slots.
    std::vector<uint8_t> directory(slots * kDirectoryEntrySize);
    for (size_t i = 0; i < slots; ++i) {
        uint8_t* out = directory.data() + i * kDirectoryEntrySize;
        if (i < entries_.size())
            entries_[i].Serialize(out);
        else
            CompoundDirectoryEntry::SerializeUnused(out);
    }
    // The directory is written first because its chain may need new sectors, which can grow the
    // FAT and add DIFAT sectors before those are written.
    header_.firstDirectorySector = WriteChain(directory.data(), directory.size(), header_.firstDirectorySector);

    header_.fatSectorCount = static_cast<uint32_t>(fatSectors_.size());
    // The header lists the first kHeaderFatEntries FAT sectors; the remaining slots get the free
    // mark.
    for (uint32_t i = 0; i < kHeaderFatEntries; ++i)
        header_.fatSectors[i] = i < fatSectors_.size() ? fatSectors_[i] : kFreeSector;
    header_.difatSectorCount = static_cast<uint32_t>(difatSectors_.size());
    header_.firstDifatSector = difatSectors_.empty() ? kEndOfChain : difatSectors_.front();
    // DIFAT sector j lists FAT sectors from index kHeaderFatEntries + j * kDifatEntriesPerSector
    // on, so sector 0 covers 109 to 235. Unused slots get the free mark.
    for (size_t j = 0; j < difatSectors_.size(); ++j) {
        for (uint32_t k = 0; k < kDifatEntriesPerSector; ++k) {
            size_t index = kHeaderFatEntries + j * kDifatEntriesPerSector + k;
            StoreU32(block + 4 * k, index < fatSectors_.size() ? fatSectors_[index] : kFreeSector);
        }
        // The last slot links to the next DIFAT sector, or ends the chain.
        StoreU32(block + 4 * kDifatEntriesPerSector, j + 1 < difatSectors_.size() ? difatSectors_[j + 1] : kEndOfChain);
        WriteBlock(uint64_t(difatSectors_[j]) + 1, block);
    }
    // fat_ grows only by whole sectors, so FAT sector i always has entries i *
    // kEntriesPerFatSector onward to copy.
    for (size_t i = 0; i < fatSectors_.size(); ++i) {
        for (uint32_t k = 0; k < kEntriesPerFatSector; ++k) StoreU32(block + 4 * k, fat_[i * kEntriesPerFatSector + k]);
        WriteBlock(uint64_t(fatSectors_[i]) + 1, block);
    }
    // Mini FAT sectors are written the same way and are chained through the FAT by
    // AllocateMiniSector.
    header_.miniFatSectorCount = static_cast<uint32_t>(miniFatSectors_.size());
    header_.firstMiniFatSector = miniFatSectors_.empty() ? kEndOfChain : miniFatSectors_.front();
    for (size_t i = 0; i < miniFatSectors_.size(); ++i) {
        for (uint32_t k = 0; k < kEntriesPerFatSector; ++k)
            StoreU32(block + 4 * k, miniFat_[i * kEntriesPerFatSector + k]);
        WriteBlock(uint64_t(miniFatSectors_[i]) + 1, block);
    }
    // The header goes last, once every sector number it records is final.
    header_.Serialize(block);
    WriteBlock(0, block);
    return file_.Flush() ? kCompoundOk : kCompoundWriteFailed;
}

}  // namespace tabulon
