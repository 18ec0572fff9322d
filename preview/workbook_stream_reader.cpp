/*
 * Pulls the Workbook (or Book) stream's bytes out of a compound document held in memory.
 * ReadWorkbookStream drives a local Container through a fixed order: ReadHeader checks the header
 * and builds the allocation table, ReadDirectory collects the directory entries, FindWorkbookEntry
 * picks the stream, and StreamBytes gathers it from whole sectors or, below the mini cutoff, from
 * 64-byte pieces of the root entry's stream. Sector size, sector count, table and directory are
 * shared state filled by the earlier steps. Every chain is bounded by the sectors the data holds
 * and rejects loops, and any failure yields nullopt.
 */
#include "preview/workbook_stream_reader.h"

#include <algorithm>
#include <string>

#include "common/compound_format.h"
#include "common/little_endian.h"

namespace tabulon {
namespace {

class Container {
public:
    Container(const uint8_t* data, size_t length) : data_(data), length_(length) {}

    bool ReadHeader() {
        if (length_ < kCompoundHeaderBytes || !StartsWithCompoundSignature({data_, length_})) return false;
        if (HeaderU16(compound_header_field::kByteOrder) != kByteOrderMark) return false;
        const uint16_t shift = HeaderU16(compound_header_field::kSectorShift);
        if ((shift != kVersion3SectorShift && shift != kVersion4SectorShift) ||
            HeaderU16(compound_header_field::kMiniSectorShift) != kMiniSectorShift)
            return false;
        // The shift is a power of two: a shift of 9 gives 512-byte sectors.
        sectorSize_ = size_t(1) << shift;
        // The header takes the first sector, so 4096 bytes with 512-byte sectors leave 7; data
        // shorter than one sector leaves 0, and every later sector lookup then fails.
        sectorCount_ = length_ / sectorSize_ > 0 ? length_ / sectorSize_ - 1 : 0;
        miniCutoff_ = HeaderU32(compound_header_field::kMiniStreamCutoff);
        return ReadAllocationTable();
    }

    // The chain from `first`, bounded by the sectors the data holds; empty when it leaves the data,
    // loops or is shorter than `needed` sectors. `table` is the allocation table or the mini one.
    std::vector<uint32_t> Chain(const std::vector<uint32_t>& table, uint32_t first, size_t needed, size_t bound) const {
        std::vector<uint32_t> chain;
        // Sized to bound; the range test at 192 runs before seen is indexed.
        std::vector<bool> seen(bound, false);
        uint32_t sector = first;
        // The walk stops after `needed` sectors without looking for an end marker, so a stream of
        // 1000 bytes in 512-byte sectors reads exactly 2; needed 0 returns an empty chain, which
        // callers treat as failure.
        while (chain.size() < needed) {
            if (sector >= bound || sector >= table.size() || seen[sector]) return {};
            seen[sector] = true;
            chain.push_back(sector);
            sector = table[sector];
        }
        return chain;
    }

    // Every entry of the directory's chain, run to its end.
    bool ReadDirectory() {
        uint32_t sector = HeaderU32(compound_header_field::kFirstDirectorySector);
        std::vector<bool> seen(sectorCount_, false);
        while (sector != kEndOfChain) {
            if (sector >= sectorCount_ || sector >= fat_.size() || seen[sector]) return false;
            seen[sector] = true;
            const uint8_t* bytes = SectorData(sector);
            // Each sector yields sectorSize_ / kDirectoryEntrySize entries; any bytes left over
            // are ignored.
            for (size_t i = 0; i + kDirectoryEntrySize <= sectorSize_; i += kDirectoryEntrySize)
                directory_.emplace_back(std::span<const uint8_t>(bytes + i, kDirectoryEntrySize));
            sector = fat_[sector];
        }
        // Later steps read directory_[0] as the root without checking it, so this test has to hold
        // first.
        return !directory_.empty() && directory_[0].HasType(CompoundEntryType::Root);
    }

    // The root storage's stream named Workbook, else Book (names compare without case).
    const CompoundEntryView* FindWorkbookEntry() const {
        const CompoundEntryView* book = nullptr;
        // Only the root's child and its sibling tree are searched, never deeper storages; indexes
        // past the directory, such as a no-sibling marker, are dropped at 223.
        std::vector<uint32_t> pending {directory_[0].Child()};
        std::vector<bool> visited(directory_.size(), false);
        while (!pending.empty()) {
            const uint32_t index = pending.back();
            pending.pop_back();
            if (index >= directory_.size() || visited[index]) continue;
            visited[index] = true;
            const CompoundEntryView& entry = directory_[index];
            pending.push_back(entry.LeftSibling());
            pending.push_back(entry.RightSibling());
            if (!entry.HasType(CompoundEntryType::Stream)) continue;
            const std::u16string name = LowerCaseName(entry);
            if (name == u"workbook") return &entry;
            // Book is kept as a fallback while the search goes on, since a Workbook stream found
            // later wins.
            if (name == u"book") book = &entry;
        }
        return book;
    }

    std::optional<std::vector<uint8_t>> StreamBytes(const CompoundEntryView& entry) const {
        const uint32_t size = entry.Size();
        const uint32_t first = entry.StartSector();
        // No stream can hold more bytes than the data itself.
        if (size == 0 || size > length_) return std::nullopt;
        std::vector<uint8_t> bytes;
        bytes.reserve(size);
        if (size < miniCutoff_) {
            if (!ReadMiniStream(first, size, bytes)) return std::nullopt;
        } else {
            // Rounds up: 1000 bytes in 512-byte sectors need 2 sectors.
            const auto chain = Chain(fat_, first, (size + sectorSize_ - 1) / sectorSize_, sectorCount_);
            if (chain.empty()) return std::nullopt;
            for (uint32_t sector : chain) Append(bytes, SectorData(sector), sectorSize_, size);
        }
        return bytes;
    }

private:
    // Sector 0 starts right after the header sector, at byte sectorSize_.
    const uint8_t* SectorData(uint32_t sector) const { return data_ + (size_t(sector) + 1) * sectorSize_; }

    static void Append(std::vector<uint8_t>& bytes, const uint8_t* from, size_t count, size_t total) {
        // Takes only what the stream still lacks, so the last sector is cut: 1000 bytes take 512,
        // then 488.
        const size_t take = std::min(count, total - bytes.size());
        bytes.insert(bytes.end(), from, from + take);
    }

    uint16_t HeaderU16(size_t field) const { return LoadU16(data_ + field); }
    uint32_t HeaderU32(size_t field) const { return LoadU32(data_ + field); }

    // The entry's name with ASCII capitals lowered: stream names compare without case.
    static std::u16string LowerCaseName(const CompoundEntryView& entry) {
        std::u16string name = entry.Name();
        for (char16_t& c : name)
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        return name;
    }

    bool ReadAllocationTable() {
        const uint32_t fatSectors = HeaderU32(compound_header_field::kFatSectorCount);
        const size_t entriesPerSector = sectorSize_ / 4;
        // A table longer than the sectors the data holds cannot be real.
        if (fatSectors == 0 || fatSectors > sectorCount_) return false;
        std::vector<uint32_t> where;
        // The header lists the first kHeaderFatEntries table sectors; the rest come from the DIFAT
        // chain.
        for (uint32_t i = 0; i < kHeaderFatEntries && where.size() < fatSectors; ++i)
            where.push_back(HeaderU32(compound_header_field::kFatSectors + 4 * i));
        uint32_t difat = HeaderU32(compound_header_field::kFirstDifatSector);
        std::vector<bool> seen(sectorCount_, false);
        while (where.size() < fatSectors) {
            if (difat >= sectorCount_ || seen[difat]) return false;
            seen[difat] = true;
            const uint8_t* bytes = SectorData(difat);
            // A DIFAT sector holds entriesPerSector - 1 locations (127 with 512-byte sectors); its
            // last word links the next DIFAT sector.
            for (size_t i = 0; i + 1 < entriesPerSector && where.size() < fatSectors; ++i)
                where.push_back(LoadU32(bytes + 4 * i));
            difat = LoadU32(bytes + 4 * (entriesPerSector - 1));
        }
        fat_.reserve(where.size() * entriesPerSector);
        for (uint32_t sector : where) {
            // Each table sector must lie in the data before it is read.
            if (sector >= sectorCount_) return false;
            const uint8_t* bytes = SectorData(sector);
            for (size_t i = 0; i < entriesPerSector; ++i) fat_.push_back(LoadU32(bytes + 4 * i));
        }
        return true;
    }

    // A small stream lives in 64-byte pieces of the root entry's stream, listed by the mini table.
    bool ReadMiniStream(uint32_t first, uint32_t size, std::vector<uint8_t>& bytes) const {
        constexpr size_t kMiniSector = kMiniSectorSize;
        const CompoundEntryView& root = directory_[0];
        const uint32_t rootSize = root.Size();
        // The mini stream is the root entry's stream, so a broken root chain makes every small
        // stream unreadable.
        const auto rootChain = Chain(fat_, root.StartSector(), (rootSize + sectorSize_ - 1) / sectorSize_, sectorCount_);
        if (rootChain.empty()) return false;
        const uint32_t miniTableSectors = HeaderU32(compound_header_field::kMiniFatSectorCount);
        const auto tableChain = Chain(fat_, HeaderU32(compound_header_field::kFirstMiniFatSector), miniTableSectors, sectorCount_);
        if (tableChain.empty()) return false;
        std::vector<uint32_t> miniTable;
        for (uint32_t sector : tableChain) {
            const uint8_t* entries = SectorData(sector);
            for (size_t i = 0; i < sectorSize_ / 4; ++i) miniTable.push_back(LoadU32(entries + 4 * i));
        }
        // Mini sectors are bounded by both the root size and the bytes the chain covers: root size
        // 1280 over 3 chain sectors of 512 gives min(20, 24) = 20.
        const size_t miniSectors = std::min<size_t>(rootSize / kMiniSector, rootChain.size() * sectorSize_ / kMiniSector);
        const auto chain = Chain(miniTable, first, (size + kMiniSector - 1) / kMiniSector, miniSectors);
        if (chain.empty()) return false;
        for (uint32_t mini : chain) {
            // Mini sector 9 sits at offset 576, which is byte 64 of the second root sector.
            const size_t offset = size_t(mini) * kMiniSector;
            Append(bytes, SectorData(rootChain[offset / sectorSize_]) + offset % sectorSize_, kMiniSector, size);
        }
        return true;
    }

    const uint8_t* data_;
    size_t length_;
    size_t sectorSize_ = kVersion3SectorBytes;
    size_t sectorCount_ = 0;  // whole sectors after the header
    uint32_t miniCutoff_ = kMiniStreamCutoff;
    std::vector<uint32_t> fat_;
    std::vector<CompoundEntryView> directory_;
};

}  // namespace

std::optional<std::vector<uint8_t>> ReadWorkbookStream(const uint8_t* data, size_t length) {
    if (data == nullptr) return std::nullopt;
    Container container(data, length);
    // ReadDirectory follows fat_, so the header and table must be read first.
    if (!container.ReadHeader() || !container.ReadDirectory()) return std::nullopt;
    const CompoundEntryView* entry = container.FindWorkbookEntry();
    if (entry == nullptr) return std::nullopt;
    return container.StreamBytes(*entry);
}

}  // namespace tabulon
