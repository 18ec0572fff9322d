#include "preview/workbook_stream_reader.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/little_endian.h"

namespace tabulon {
namespace {

constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr uint32_t kHeaderDifatEntries = 109;
constexpr size_t kDirectoryEntryBytes = 128;
constexpr uint8_t kStreamObject = 2;
constexpr uint8_t kRootObject = 5;

class Container {
public:
    Container(const uint8_t* data, size_t length) : data_(data), length_(length) {}

    bool ReadHeader() {
        if (length_ < 512 || std::memcmp(data_, kSignature, sizeof kSignature) != 0) return false;
        if (LoadU16(data_ + 0x1C) != 0xFFFE) return false;
        const uint16_t shift = LoadU16(data_ + 0x1E);
        if ((shift != 9 && shift != 12) || LoadU16(data_ + 0x20) != 6) return false;
        sectorSize_ = size_t(1) << shift;
        sectorCount_ = length_ / sectorSize_ > 0 ? length_ / sectorSize_ - 1 : 0;
        miniCutoff_ = LoadU32(data_ + 0x38);
        return ReadAllocationTable();
    }

    // The chain from `first`, bounded by the sectors the data holds; empty when it leaves the data,
    // loops or is shorter than `needed` sectors. `table` is the allocation table or the mini one.
    std::vector<uint32_t> Chain(const std::vector<uint32_t>& table, uint32_t first, size_t needed, size_t bound) const {
        std::vector<uint32_t> chain;
        std::vector<bool> seen(bound, false);
        uint32_t sector = first;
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
        uint32_t sector = LoadU32(data_ + 0x30);
        std::vector<bool> seen(sectorCount_, false);
        while (sector != kEndOfChain) {
            if (sector >= sectorCount_ || sector >= fat_.size() || seen[sector]) return false;
            seen[sector] = true;
            const uint8_t* bytes = SectorData(sector);
            for (size_t i = 0; i + kDirectoryEntryBytes <= sectorSize_; i += kDirectoryEntryBytes)
                directory_.push_back(bytes + i);
            sector = fat_[sector];
        }
        return !directory_.empty() && directory_[0][0x42] == kRootObject;
    }

    // The root storage's stream named Workbook, else Book (names compare without case).
    const uint8_t* FindWorkbookEntry() const {
        const uint8_t* book = nullptr;
        std::vector<uint32_t> pending {LoadU32(directory_[0] + 0x4C)};
        std::vector<bool> visited(directory_.size(), false);
        while (!pending.empty()) {
            const uint32_t index = pending.back();
            pending.pop_back();
            if (index >= directory_.size() || visited[index]) continue;
            visited[index] = true;
            const uint8_t* entry = directory_[index];
            pending.push_back(LoadU32(entry + 0x44));
            pending.push_back(LoadU32(entry + 0x48));
            if (entry[0x42] != kStreamObject) continue;
            const std::u16string name = EntryName(entry);
            if (name == u"workbook") return entry;
            if (name == u"book") book = entry;
        }
        return book;
    }

    std::optional<std::vector<uint8_t>> StreamBytes(const uint8_t* entry) const {
        const uint32_t size = LoadU32(entry + 0x78);
        const uint32_t first = LoadU32(entry + 0x74);
        if (size == 0 || size > length_) return std::nullopt;
        std::vector<uint8_t> bytes;
        bytes.reserve(size);
        if (size < miniCutoff_) {
            if (!ReadMiniStream(first, size, bytes)) return std::nullopt;
        } else {
            const auto chain = Chain(fat_, first, (size + sectorSize_ - 1) / sectorSize_, sectorCount_);
            if (chain.empty()) return std::nullopt;
            for (uint32_t sector : chain) Append(bytes, SectorData(sector), sectorSize_, size);
        }
        return bytes;
    }

private:
    const uint8_t* SectorData(uint32_t sector) const { return data_ + (size_t(sector) + 1) * sectorSize_; }

    static void Append(std::vector<uint8_t>& bytes, const uint8_t* from, size_t count, size_t total) {
        const size_t take = std::min(count, total - bytes.size());
        bytes.insert(bytes.end(), from, from + take);
    }

    static std::u16string EntryName(const uint8_t* entry) {
        const uint16_t nameBytes = LoadU16(entry + 0x40);
        std::u16string name;
        for (size_t i = 0; i + 2 < nameBytes && i + 2 <= 64; i += 2) {
            char16_t c = static_cast<char16_t>(LoadU16(entry + i));
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
            name.push_back(c);
        }
        return name;
    }

    bool ReadAllocationTable() {
        const uint32_t fatSectors = LoadU32(data_ + 0x2C);
        const size_t entriesPerSector = sectorSize_ / 4;
        if (fatSectors == 0 || fatSectors > sectorCount_) return false;
        std::vector<uint32_t> where;
        for (uint32_t i = 0; i < kHeaderDifatEntries && where.size() < fatSectors; ++i)
            where.push_back(LoadU32(data_ + 0x4C + 4 * i));
        uint32_t difat = LoadU32(data_ + 0x44);
        std::vector<bool> seen(sectorCount_, false);
        while (where.size() < fatSectors) {
            if (difat >= sectorCount_ || seen[difat]) return false;
            seen[difat] = true;
            const uint8_t* bytes = SectorData(difat);
            for (size_t i = 0; i + 1 < entriesPerSector && where.size() < fatSectors; ++i)
                where.push_back(LoadU32(bytes + 4 * i));
            difat = LoadU32(bytes + 4 * (entriesPerSector - 1));
        }
        fat_.reserve(where.size() * entriesPerSector);
        for (uint32_t sector : where) {
            if (sector >= sectorCount_) return false;
            const uint8_t* bytes = SectorData(sector);
            for (size_t i = 0; i < entriesPerSector; ++i) fat_.push_back(LoadU32(bytes + 4 * i));
        }
        return true;
    }

    // A small stream lives in 64-byte pieces of the root entry's stream, listed by the mini table.
    bool ReadMiniStream(uint32_t first, uint32_t size, std::vector<uint8_t>& bytes) const {
        constexpr size_t kMiniSector = 64;
        const uint8_t* root = directory_[0];
        const uint32_t rootSize = LoadU32(root + 0x78);
        const auto rootChain = Chain(fat_, LoadU32(root + 0x74), (rootSize + sectorSize_ - 1) / sectorSize_, sectorCount_);
        if (rootChain.empty()) return false;
        const uint32_t miniTableSectors = LoadU32(data_ + 0x40);
        const auto tableChain = Chain(fat_, LoadU32(data_ + 0x3C), miniTableSectors, sectorCount_);
        if (tableChain.empty()) return false;
        std::vector<uint32_t> miniTable;
        for (uint32_t sector : tableChain) {
            const uint8_t* entries = SectorData(sector);
            for (size_t i = 0; i < sectorSize_ / 4; ++i) miniTable.push_back(LoadU32(entries + 4 * i));
        }
        const size_t miniSectors = std::min<size_t>(rootSize / kMiniSector, rootChain.size() * sectorSize_ / kMiniSector);
        const auto chain = Chain(miniTable, first, (size + kMiniSector - 1) / kMiniSector, miniSectors);
        if (chain.empty()) return false;
        for (uint32_t mini : chain) {
            const size_t offset = size_t(mini) * kMiniSector;
            Append(bytes, SectorData(rootChain[offset / sectorSize_]) + offset % sectorSize_, kMiniSector, size);
        }
        return true;
    }

    const uint8_t* data_;
    size_t length_;
    size_t sectorSize_ = 512;
    size_t sectorCount_ = 0;  // whole sectors after the header
    uint32_t miniCutoff_ = 4096;
    std::vector<uint32_t> fat_;
    std::vector<const uint8_t*> directory_;
};

}  // namespace

std::optional<std::vector<uint8_t>> ReadWorkbookStream(const uint8_t* data, size_t length) {
    if (data == nullptr) return std::nullopt;
    Container container(data, length);
    if (!container.ReadHeader() || !container.ReadDirectory()) return std::nullopt;
    const uint8_t* entry = container.FindWorkbookEntry();
    if (entry == nullptr) return std::nullopt;
    return container.StreamBytes(entry);
}

}  // namespace tabulon
