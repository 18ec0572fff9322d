#include "fragment/container/container_prediction.h"

#include <algorithm>

#include "common/little_endian.h"
#include "fragment/blocks/block_source.h"

namespace tabulon {
namespace {

constexpr uint32_t kMaxDirectorySectors = 4096;
constexpr uint32_t kMaxMiniFatSectors = 4096;
// A property set's header: byte order mark, format version, class id, section count, then per section
// a format id and an offset.
constexpr uint32_t kPropertySetHeaderBytes = 48;
// Entries for sectors inside the file that a table sector must hold before all of them free tells.
constexpr uint32_t kMinTableEntriesJudged = 4;

// Whether `bytes` open a property set stream of `size` bytes: the byte order mark, a format version,
// one or two sections, the first listed right after the header, and its format identifier where known.
bool OpensPropertySet(const uint8_t* bytes, uint32_t size, const std::array<uint8_t, 16>* formatId) {
    const uint32_t sections = LoadU32(bytes + 24);
    if (LoadU16(bytes) != 0xFFFE || LoadU16(bytes + 2) > 1 || (sections != 1 && sections != 2) ||
        LoadU32(bytes + 44) != 28 + 20 * sections || LoadU32(bytes + 44) + 8 > size)
        return false;
    return formatId == nullptr || std::equal(formatId->begin(), formatId->end(), bytes + 28);
}

}  // namespace

ContainerPrediction::ContainerPrediction(BlockSource& blocks, const CompoundLayout& layout, uint64_t size,
                                         const std::vector<int32_t>& placed)
    : blocks_(blocks), layout_(layout), placed_(placed), b_(uint64_t(blocks.BlockBytes())), s_(layout.sectorBytes),
      perSector_(layout.EntriesPerSector()),
      fileSectors_(size > s_ ? uint32_t(std::min<uint64_t>((size - s_ + s_ - 1) / s_, 0xFFFFFFF0u)) : 0),
      clusters_(placed.size()) {}

std::optional<bool> ContainerPrediction::AfterStream(size_t cluster) const {
    if (!streamKnown_) return std::nullopt;
    return cluster * b_ >= layout_.OffsetOf(streamChainEnd_) + s_;
}

uint32_t ContainerPrediction::PredictedBytes(uint64_t cluster) { return Judge(cluster, Unknown()).known; }

bool ContainerPrediction::HoldsStructure(uint64_t cluster) const {
    const auto [first, last] = SectorsIn(cluster);
    for (uint64_t sector = first; sector < last; ++sector)
        if (roles_.contains(uint32_t(sector))) return true;
    return false;
}

bool ContainerPrediction::HoldsTableOrDirectory(uint64_t cluster) const {
    const auto [first, last] = SectorsIn(cluster);
    for (uint64_t sector = first; sector < last; ++sector)
        if (IsTableSector(uint32_t(sector)) || RoleIs(uint32_t(sector), SectorRole::Directory)) return true;
    return false;
}

size_t ContainerPrediction::StreamStartCluster() {
    const uint64_t directory = layout_.OffsetOf(layout_.firstDirectorySector);
    if (layout_.firstDirectorySector >= fileSectors_ || directory + s_ > b_) return 0;
    std::array<uint8_t, kDirectoryEntrySize> entry {};
    for (uint64_t at = directory; at < directory + s_; at += kDirectoryEntrySize) {
        CompoundEntry parsed;
        if (!ReadPlaced(at, entry) || !ReadCompoundEntry(entry, parsed)) return 0;
        if (IsWorkbookStreamEntry(entry, parsed) && parsed.size >= layout_.miniStreamCutoff &&
            parsed.startSector < fileSectors_)
            return size_t(layout_.OffsetOf(parsed.startSector) / b_);
    }
    return 0;
}

// Bytes of the file from the placed clusters; `out` must not cross a 512-byte boundary.
bool ContainerPrediction::ReadPlaced(uint64_t offset, std::span<uint8_t> out) {
    const uint64_t cluster = offset / b_;
    if (!IsPlaced(size_t(cluster))) return false;
    const auto data = blocks_.GetBlock(placed_[size_t(cluster)]);
    const size_t at = size_t(offset % b_);
    if (data.size() < b_ || at + out.size() > b_) return false;
    std::copy_n(data.begin() + long(at), out.size(), out.begin());
    return true;
}

bool ContainerPrediction::ReadU32(uint64_t offset, uint32_t& value) {
    std::array<uint8_t, 4> bytes {};
    if (!ReadPlaced(offset, bytes)) return false;
    value = LoadU32(bytes.data());
    return true;
}

// Reads every placed table sector once per round: chains are followed entry by entry, and block
// contents under evaluation must not be displaced by reads.
void ContainerPrediction::ReadPlacedFatSectors() {
    fatSectors_.clear();
    std::vector<uint8_t> bytes(s_);
    for (uint32_t index = 0; index < fat_.size(); ++index)
        if (ReadPlacedSector(fat_[index], bytes)) fatSectors_.emplace(index, Entries(bytes));
}

// The allocation table's entry for `sector`, when the table sector holding it is placed.
bool ContainerPrediction::FatEntry(uint32_t sector, uint32_t& value) const {
    const auto it = fatSectors_.find(sector / perSector_);
    if (it == fatSectors_.end()) return false;
    value = it->second[sector % perSector_];
    return true;
}

// Whether the chain from `start` holds `size` bytes, as far as the placed table tells.
bool ContainerPrediction::ChainLengthAgrees(uint32_t start, uint32_t size) const {
    const uint64_t wanted = (uint64_t(size) + s_ - 1) / s_;
    uint32_t sector = start;
    for (uint64_t n = 1; n <= wanted; ++n) {
        if (sector >= fileSectors_) return false;
        uint32_t next = 0;
        if (!FatEntry(sector, next)) return true;
        if (n == wanted) return next == kEndOfChain;
        sector = next;
    }
    return true;
}

void ContainerPrediction::Assign(uint32_t sector, SectorRole role, uint32_t index) {
    if (sector < fileSectors_) roles_.try_emplace(sector, RoleOf {role, index});
}

// Bytes from `from` (within the sector) to the sector's end are predicted zero.
void ContainerPrediction::ZeroFrom(uint32_t sector, uint64_t from) {
    if (sector >= fileSectors_ || from >= s_) return;
    const auto [it, inserted] = zeroFrom_.try_emplace(sector, uint32_t(from));
    if (!inserted) it->second = std::min(it->second, uint32_t(from));
}

void ContainerPrediction::Learn() {
    roles_.clear();
    zeroFrom_.clear();
    propertySets_.clear();
    fat_.clear();
    chainSteps_ = 0;
    const uint32_t fatCount = std::min(layout_.fatSectorCount, fileSectors_);
    for (uint32_t i = 0; i < fatCount && i < kHeaderFatEntries; ++i)
        fat_.push_back(layout_.headerFatSectors[i]);
    uint32_t difat = layout_.firstDifatSector;
    for (uint32_t k = 0; k < layout_.difatSectorCount && difat < fileSectors_ && fat_.size() < fatCount; ++k) {
        Assign(difat, SectorRole::Difat, k);
        uint32_t value = 0;
        for (uint32_t i = 0; i + 1 < perSector_ && fat_.size() < fatCount; ++i) {
            if (!ReadU32(layout_.OffsetOf(difat) + 4 * uint64_t(i), value)) break;
            fat_.push_back(value);
        }
        if (!ReadU32(layout_.OffsetOf(difat) + 4 * uint64_t(perSector_ - 1), difat)) break;
    }
    for (uint32_t i = 0; i < fat_.size(); ++i) Assign(fat_[i], SectorRole::Fat, i);
    ReadPlacedFatSectors();

    std::vector<uint32_t> directory;
    uint32_t sector = layout_.firstDirectorySector;
    directoryEntries_ = 0;
    miniSectors_ = 0;
    shortStreams_.clear();
    for (uint32_t k = 0; k < kMaxDirectorySectors && sector < fileSectors_; ++k) {
        if (roles_.contains(sector)) break;
        Assign(sector, SectorRole::Directory, k);
        directory.push_back(sector);
        if (!FatEntry(sector, sector)) break;
        if (sector == kEndOfChain) directoryEntries_ = uint32_t(directory.size()) * (s_ / kDirectoryEntrySize);
    }
    directoryLinks_.clear();
    shortSets_.clear();
    rootChain_.clear();
    rootSize_ = 0;
    for (uint32_t k = 0; k < directory.size(); ++k) LearnEntries(directory[k], k);
    LearnShortPropertySets();
    linkCounts_.clear();
    for (const auto& entry : directoryLinks_)
        for (const uint32_t id : entry.second) ++linkCounts_[id];

    // The short-stream table's sectors: the header names the first and their count, the allocation table
    // chains them as far as it is placed.
    sector = layout_.firstMiniFatSector;
    miniFatSectors_.clear();
    std::vector<uint8_t> bytes(s_);
    for (uint32_t k = 0; k < layout_.miniFatSectorCount && k < kMaxMiniFatSectors && sector < fileSectors_; ++k) {
        if (roles_.contains(sector)) break;
        Assign(sector, SectorRole::MiniFat, k);
        if (ReadPlacedSector(sector, bytes)) miniFatSectors_.emplace(k, Entries(bytes));
        if (!FatEntry(sector, sector)) break;
    }
}

// The 32-bit entries of a table sector.
std::vector<uint32_t> ContainerPrediction::Entries(std::span<const uint8_t> sector) const {
    std::vector<uint32_t> entries(perSector_);
    for (uint32_t i = 0; i < perSector_; ++i) entries[i] = LoadU32(sector.data() + 4 * i);
    return entries;
}

// Reads sector `sector` whole from the placed clusters.
bool ContainerPrediction::ReadPlacedSector(uint32_t sector, std::span<uint8_t> out) {
    if (sector >= fileSectors_ || out.size() != s_) return false;
    const uint64_t offset = layout_.OffsetOf(sector);
    for (uint32_t at = 0; at < s_; at += 512)
        if (!ReadPlaced(offset + at, out.subspan(at, 512))) return false;
    return true;
}

// Whether the placed short-stream table chains a short stream of `count` 64-byte sectors from `start`
// for as long, as far as its placed sectors tell: another document's directory sector of the same writer
// lists streams of the same form whose chains this table does not hold.
bool ContainerPrediction::ShortChainRuns(uint32_t start, uint32_t count) const {
    return ShortChainHolds(start, count, [this](uint32_t sector) -> std::optional<uint32_t> {
        const auto it = miniFatSectors_.find(sector / perSector_);
        if (it == miniFatSectors_.end()) return std::nullopt;  // that part of the table is not placed
        return it->second[sector % perSector_];
    });
}

// The sectors of the chain from `start` that the placed allocation table tells, at most `count`.
// A sound document's chains share no sector, so all of them together take at most every sector once;
// a damaged table that loops or joins chains stops there.
std::vector<uint32_t> ContainerPrediction::Chain(uint32_t start, uint64_t count) {
    std::vector<uint32_t> chain;
    uint32_t sector = start;
    while (sector < fileSectors_ && chain.size() < count && chainSteps_ < fileSectors_) {
        ++chainSteps_;
        chain.push_back(sector);
        if (chain.size() == count || !FatEntry(sector, sector)) break;
    }
    return chain;
}

void ContainerPrediction::LearnEntries(uint32_t directorySector, uint32_t chainIndex) {
    std::array<uint8_t, kDirectoryEntrySize> entry {};
    for (uint32_t i = 0; i < s_ / kDirectoryEntrySize; ++i) {
        if (!ReadPlaced(layout_.OffsetOf(directorySector) + uint64_t(i) * kDirectoryEntrySize, entry)) return;
        if (i == 0) directoryLinks_[chainIndex];  // placed, links or none
        CompoundEntry parsed;
        if (!ReadCompoundEntry(entry, parsed)) continue;
        const CompoundEntryView view(entry);
        for (const uint32_t id : {view.LeftSibling(), view.RightSibling(), view.Child()})
            if (!view.HasType(CompoundEntryType::Empty) && id != kFreeSector) directoryLinks_[chainIndex].push_back(id);
        const bool root = view.HasType(CompoundEntryType::Root);
        const bool propertySet = !root && parsed.nameBytes >= 4 && LoadU16(entry.data()) == 0x0005;
        if (root) {
            miniSectors_ = (parsed.size + kMiniSectorSize - 1) / kMiniSectorSize;
            rootSize_ = parsed.size;
        }
        if (!root && view.HasType(CompoundEntryType::Stream) && parsed.size > 0 && parsed.size < layout_.miniStreamCutoff) {
            shortStreams_.push_back({parsed.startSector, (parsed.size + kMiniSectorSize - 1) / kMiniSectorSize});
            if (propertySet && parsed.size >= kPropertySetHeaderBytes)
                shortSets_.push_back({parsed.startSector, {0, parsed.size, SummaryFormatId(entry, parsed)}});
        }
        if (!root && (!view.HasType(CompoundEntryType::Stream) || parsed.size < layout_.miniStreamCutoff)) continue;
        if (parsed.startSector >= fileSectors_ || parsed.size == 0) continue;
        // The document's own workbook stream: the first such entry (later Learn rounds meet it again).
        const bool ownStream = IsWorkbookStreamEntry(entry, parsed) && (!streamKnown_ || parsed.startSector == streamStart_);
        if (ownStream && !streamKnown_) {
            streamKnown_ = streamStartKnown_ = true;
            streamStart_ = parsed.startSector;
            streamChainEnd_ = parsed.startSector;
            for (uint64_t n = 1; n < (parsed.size + s_ - 1) / s_ && streamChainEnd_ < fileSectors_; ++n)
                streamChainEnd_ = NextRunSector(streamChainEnd_);
            streamEndKnown_ = true;
        }
        const uint64_t sectors = (uint64_t(parsed.size) + s_ - 1) / s_;
        const auto chain = Chain(parsed.startSector, sectors);
        if (root) rootChain_ = chain;
        // Writers pad a stream's last sector with zeros, and the workbook stream's bytes after its records.
        if (chain.size() == sectors && parsed.size % s_ != 0) ZeroFrom(chain.back(), parsed.size % s_);
        if (ownStream && recordsEnd_ != 0 && recordsEnd_ < parsed.size)
            for (uint64_t k = recordsEnd_ / s_; k < chain.size(); ++k)
                ZeroFrom(chain[k], k == recordsEnd_ / s_ ? recordsEnd_ % s_ : 0);
        if (propertySet) LearnPropertySet(chain, parsed.size, SummaryFormatId(entry, parsed));
    }
}

// Where the root's stream, as far as the placed allocation table chains it, puts the openings of the short
// property set streams: a cluster of the root's stream then holds a prediction of its own.
void ContainerPrediction::LearnShortPropertySets() {
    shortSetOpenings_.clear();
    for (auto [start, set] : shortSets_) {
        const uint64_t offset = uint64_t(start) * kMiniSectorSize;
        if (offset + kPropertySetHeaderBytes > rootSize_ || offset / s_ >= rootChain_.size()) continue;
        set.offset = uint32_t(offset % s_);
        shortSetOpenings_[rootChain_[size_t(offset / s_)]].push_back(set);
    }
}


// A property set stream opens with its header; what its sections leave of the stream is zeros.
void ContainerPrediction::LearnPropertySet(const std::vector<uint32_t>& chain, uint32_t size,
                                           const std::array<uint8_t, 16>* formatId) {
    if (chain.empty() || size < kPropertySetHeaderBytes) return;
    Assign(chain.front(), SectorRole::PropertySetStart, uint32_t(propertySets_.size()));
    propertySets_.push_back({chain, size, formatId});
    const uint64_t start = layout_.OffsetOf(chain.front());
    uint32_t sections = 0;
    if (!ReadU32(start + 24, sections) || sections < 1 || sections > 2) return;
    uint64_t contentEnd = 0;
    for (uint32_t k = 0; k < sections; ++k) {
        uint32_t offset = 0, length = 0;
        if (!ReadU32(start + 44 + 20 * k, offset) || offset % 4 != 0 || uint64_t(offset) + 8 > size) return;
        const uint64_t sector = offset / s_;
        if (sector >= chain.size()) return;
        if (!ReadU32(layout_.OffsetOf(chain[sector]) + offset % s_, length)) return;
        contentEnd = std::max(contentEnd, uint64_t(offset) + length);
    }
    if (contentEnd > size) return;
    for (uint64_t i = contentEnd / s_; i < chain.size(); ++i)
        ZeroFrom(chain[i], std::max(contentEnd, i * s_) - i * s_);
}

void ContainerPrediction::GuessStreamFromResult(size_t resultBlocks) {
    constexpr uint8_t kGlobalsBof[8] = {0x09, 0x08, 0x10, 0x00, 0x00, 0x06, 0x05, 0x00};
    constexpr size_t kMaxStartClusters = 4096;
    if (resultBlocks < 4) return;
    const uint64_t coveredEnd = (uint64_t(resultBlocks) - 3) * b_;
    for (uint64_t offset = s_; offset + 8 <= coveredEnd && offset / b_ < kMaxStartClusters; offset += s_) {
        std::array<uint8_t, 8> bytes {};
        if (!ReadPlaced(offset, bytes) || !std::equal(bytes.begin(), bytes.end(), kGlobalsBof)) continue;
        const uint64_t start = offset / s_ - 1, end = coveredEnd / s_ - 1;  // sectors [start, end)
        if (end <= start + 1 || end > fileSectors_) return;
        streamStartKnown_ = true;
        streamStart_ = uint32_t(start);
        streamChainEnd_ = uint32_t(end - 1);
        // The stream's bytes end before the two blocks after its last one.
        const uint64_t endsBefore = (uint64_t(resultBlocks) - 2) * b_;
        if (endsBefore > s_) streamLastAtMost_ = uint32_t(std::min<uint64_t>((endsBefore - 1) / s_ - 1, fileSectors_));
        return;
    }
}

// Sectors that share file cluster `cluster`, as the first and one past the last.
std::pair<uint64_t, uint64_t> ContainerPrediction::SectorsIn(uint64_t cluster) const {
    const uint64_t begin = cluster * b_, end = begin + b_;
    const uint64_t first = begin / s_ == 0 ? 0 : begin / s_ - 1;
    return {first, std::min<uint64_t>((end + s_ - 1) / s_ - 1, fileSectors_)};
}

bool ContainerPrediction::Distinctive(uint64_t cluster, uint32_t known) const {
    if (known >= b_) return true;
    const auto [first, last] = SectorsIn(cluster);
    for (uint64_t s = first; s < last; ++s) {
        if (shortSetOpenings_.contains(uint32_t(s))) return true;
        const auto it = roles_.find(uint32_t(s));
        if (it == roles_.end()) continue;
        if (it->second.role != SectorRole::PropertySetStart || layout_.OffsetOf(uint32_t(s)) >= cluster * b_) return true;
    }
    return false;
}

bool ContainerPrediction::ValidSector(uint32_t value) const {
    return value < fileSectors_ || value == kFreeSector || value == kEndOfChain ||
           value == kFatSector || value == kDifatSector;
}

bool ContainerPrediction::RoleIs(uint32_t sector, SectorRole role) const {
    const auto it = roles_.find(sector);
    return it != roles_.end() && it->second.role == role;
}

// The sector after `sector` in the workbook stream's run: writers put the allocation table's own
// sectors inside a long stream's run, and the stream's chain steps over them.
uint32_t ContainerPrediction::NextRunSector(uint32_t sector) const {
    do ++sector;
    while (sector < fileSectors_ && IsTableSector(sector));
    return sector;
}

// Whether the allocation table entry of `described` (the sector it describes) may hold `value`.
bool ContainerPrediction::FatEntryAgrees(uint32_t described, uint32_t value) const {
    if (described >= fileSectors_) return value == kFreeSector;
    if (!ValidSector(value)) return false;
    if (value == kFatSector && !RoleIs(described, SectorRole::Fat)) return false;
    if (value == kDifatSector && !RoleIs(described, SectorRole::Difat)) return false;
    // Some writers leave the table's own sectors unmarked: an end of chain, or a chain through them. None
    // calls a sector that the header names for the table free, nor leads a stream's chain into one or into
    // the directory's first sector: a table that does is another document's.
    if (IsTableSector(described))
        return value == kFatSector || value == kDifatSector || value == kEndOfChain || IsTableSector(value);
    if (IsTableSector(value) || value == layout_.firstDirectorySector) return false;
    if (described >= streamStart_ && described < streamChainEnd_) return value == NextRunSector(described);
    if (described == streamChainEnd_ && streamEndKnown_) return value == kEndOfChain;
    return true;
}

// A directory run that is this document's: sound entries, the workbook stream's entry where the
// stream is known to start, and chains as long as the entries' sizes where the table is placed.
bool ContainerPrediction::DirectoryAgrees(std::span<const uint8_t> bytes, uint32_t chainIndex, uint64_t firstUnit) const {
    if (!IsDirectoryRun(bytes, chainIndex == 0 && firstUnit == 0)) return false;
    if (!TreeAgrees(bytes, chainIndex, firstUnit)) return false;
    // A writer takes a directory sector for entries: a whole sector of unused ones is empty space.
    bool used = bytes.size() < s_;
    for (size_t at = 0; at < bytes.size() && !used; at += kDirectoryEntrySize)
        used = !CompoundEntryView(bytes.subspan(at)).HasType(CompoundEntryType::Empty);
    if (!used) return false;
    for (size_t at = 0; at + kDirectoryEntrySize <= bytes.size(); at += kDirectoryEntrySize) {
        const auto entry = bytes.subspan(at, kDirectoryEntrySize);
        CompoundEntry parsed;
        if (!ReadCompoundEntry(entry, parsed)) return false;
        if (parsed.type == uint8_t(CompoundEntryType::Empty)) continue;
        // Tree links name entries of the directory, or none.
        const CompoundEntryView view(entry);
        for (const uint32_t id : {view.LeftSibling(), view.RightSibling(), view.Child()}) {
            if (directoryEntries_ != 0 && id != kFreeSector && id >= directoryEntries_) return false;
        }
        const bool isStream = parsed.type == uint8_t(CompoundEntryType::Stream);
        const bool inSectors = parsed.type == uint8_t(CompoundEntryType::Root) ||
                               (isStream && parsed.size >= layout_.miniStreamCutoff);
        if (isStream && !inSectors && parsed.size != 0 && miniSectors_ != 0 &&
            uint64_t(parsed.startSector) + (parsed.size + kMiniSectorSize - 1) / kMiniSectorSize > miniSectors_)
            return false;  // a small stream lies in the mini stream
        if (isStream && !inSectors && parsed.size != 0 &&
            !ShortChainRuns(parsed.startSector, uint32_t((parsed.size + kMiniSectorSize - 1) / kMiniSectorSize)))
            return false;
        if (!inSectors || parsed.size == 0) continue;
        // The document's own stream has its entry in the directory's first sector; one further on may
        // be that of an embedded workbook, which starts elsewhere.
        if (streamStartKnown_ && chainIndex == 0 && IsWorkbookStreamEntry(entry, parsed) && parsed.startSector != streamStart_)
            return false;
        if (!ChainLengthAgrees(parsed.startSector, parsed.size)) return false;
    }
    return true;
}

// The directory's entries form a tree from the root: an entry that a placed entry links to is in
// use, and once every other directory sector is placed, an entry in use is one that some entry links
// to (the root aside).
bool ContainerPrediction::TreeAgrees(std::span<const uint8_t> bytes, uint32_t chainIndex, uint64_t firstUnit) const {
    const uint32_t perSector = s_ / kDirectoryEntrySize;
    // Links from the other placed sectors (all placed ones, less this sector's own when it is placed),
    // and from the candidate's entries. This runs for every free block a search tries.
    const auto own = directoryLinks_.find(chainIndex);
    std::vector<uint32_t> candidateLinks;
    for (size_t at = 0; at + kDirectoryEntrySize <= bytes.size(); at += kDirectoryEntrySize) {
        const CompoundEntryView entry(bytes.subspan(at, kDirectoryEntrySize));
        if (!entry.HasType(CompoundEntryType::Empty))
            candidateLinks.insert(candidateLinks.end(), {entry.LeftSibling(), entry.RightSibling(), entry.Child()});
    }
    const auto linked = [&](uint32_t id) {
        if (std::find(candidateLinks.begin(), candidateLinks.end(), id) != candidateLinks.end()) return true;
        const auto total = linkCounts_.find(id);
        if (total == linkCounts_.end()) return false;
        const auto ownCount = own == directoryLinks_.end() ? 0 : std::count(own->second.begin(), own->second.end(), id);
        return total->second > uint32_t(ownCount);
    };
    const size_t others = directoryLinks_.size() - (directoryLinks_.contains(chainIndex) ? 1 : 0);
    const bool allOthers = directoryEntries_ != 0 && others + 1 == directoryEntries_ / perSector;
    for (size_t at = 0; at + kDirectoryEntrySize <= bytes.size(); at += kDirectoryEntrySize) {
        const uint32_t id = chainIndex * perSector + uint32_t((firstUnit + at) / kDirectoryEntrySize);
        const CompoundEntryView entry(bytes.subspan(at, kDirectoryEntrySize));
        const bool empty = entry.HasType(CompoundEntryType::Empty);
        if (empty && linked(id)) return false;
        if (!empty && !entry.HasType(CompoundEntryType::Root) && allOthers && !linked(id)) return false;
    }
    return true;
}

// A property set's opening in `bytes` (its first sector's bytes within cluster `cluster`, from the
// sector's start): byte order mark, version 0 or 1, one or two sections, the first section right after
// the section list, sections that end within the stream, and zeros after the last section where the
// stream's sectors lie in this cluster. Adds the bytes it checked to `verdict`.
void ContainerPrediction::CheckPropertySetStart(uint64_t cluster, std::span<const uint8_t> data,
                                                const PropertySetStream& set, const uint8_t* bytes, uint64_t length,
                                                Verdict& verdict) const {
    if (length < kPropertySetHeaderBytes) return;
    verdict.known += kPropertySetHeaderBytes;
    if (!OpensPropertySet(bytes, set.size, set.formatId)) {
        verdict.fits = false;
        return;
    }
    const uint32_t sections = LoadU32(bytes + 24);
    uint64_t contentEnd = 0;
    for (uint32_t k = 0; k < sections; ++k) {
        const uint32_t offset = LoadU32(bytes + 44 + 20 * k);
        if (uint64_t(offset) + 8 > set.size) {
            verdict.fits = false;
            return;
        }
        if (offset + 4 > length) return;  // the section's length lies outside this sector
        contentEnd = std::max(contentEnd, uint64_t(offset) + LoadU32(bytes + offset));
    }
    if (contentEnd > set.size) {
        verdict.fits = false;
        return;
    }
    const uint64_t begin = cluster * b_, end = begin + b_;
    for (uint64_t i = contentEnd / s_; i < set.chain.size(); ++i) {
        const uint64_t sectorBegin = layout_.OffsetOf(set.chain[i]);
        const uint64_t from = std::max(begin, sectorBegin + std::max(contentEnd, i * s_) - i * s_);
        const uint64_t to = std::min(end, sectorBegin + s_);
        if (from >= to) continue;
        verdict.known += uint32_t(to - from);
        const uint8_t* z = data.data() + (from - begin);
        if (std::any_of(z, z + (to - from), [](uint8_t byte) { return byte != 0; })) verdict.fits = false;
    }
}

// Whether the short-stream table sector `index`, holding `bytes`, chains every short stream the placed
// directory lists as long as its size, as far as the chains run through this sector: another document's
// table of the same writer agrees with the entries' form but not with this directory's streams.
bool ContainerPrediction::ShortChainsAgree(uint32_t index, const uint8_t* bytes) const {
    const uint64_t first = uint64_t(index) * perSector_, end = first + perSector_;
    const auto entry = [&](uint32_t sector) -> std::optional<uint32_t> {
        if (sector < first || sector >= end) return std::nullopt;  // the chain goes on in another table sector
        return LoadU32(bytes + 4 * (sector - first));
    };
    for (const auto& [start, count] : shortStreams_)
        if (!ShortChainHolds(start, count, entry)) return false;
    return true;
}

// Whether the short-stream table whose entries `entry` gives (nullopt where not known) chains a short
// stream of `count` 64-byte sectors from `start` for as long, as far as the entries are known.
template <typename Entry>
bool ContainerPrediction::ShortChainHolds(uint32_t start, uint32_t count, Entry entry) const {
    uint32_t sector = start;
    for (uint32_t n = 1; n <= count; ++n) {
        const std::optional<uint32_t> value = entry(sector);
        if (!value) return true;
        if (n == count) return *value == kEndOfChain;
        if (*value == kEndOfChain || *value == kFreeSector || (miniSectors_ != 0 && *value >= miniSectors_)) return false;
        sector = *value;
    }
    return true;
}

Verdict ContainerPrediction::Judge(uint64_t cluster, std::span<const uint8_t> data) const {
    Verdict verdict;
    if (data.size() < b_) return Verdict {false, 0};
    const uint64_t begin = cluster * b_, end = begin + b_;
    const auto [first, last] = SectorsIn(cluster);
    for (uint64_t s = first; s < last; ++s) {
        const uint64_t sectorBegin = layout_.OffsetOf(uint32_t(s));
        const uint64_t from = std::max(begin, sectorBegin), to = std::min(end, sectorBegin + s_);
        const uint8_t* bytes = data.data() + (from - begin);
        const uint64_t firstUnit = from - sectorBegin;
        if (const auto zero = zeroFrom_.find(uint32_t(s)); zero != zeroFrom_.end()) {
            const uint64_t zeroBegin = std::max(from, sectorBegin + zero->second);
            if (zeroBegin < to) {
                verdict.known += uint32_t(to - zeroBegin);
                const uint8_t* z = data.data() + (zeroBegin - begin);
                if (std::any_of(z, z + (to - zeroBegin), [](uint8_t byte) { return byte != 0; })) verdict.fits = false;
            }
        }
        if (const auto sets = shortSetOpenings_.find(uint32_t(s)); sets != shortSetOpenings_.end()) {
            for (const ShortPropertySet& set : sets->second) {
                const uint64_t at = sectorBegin + set.offset;
                if (at < from || at + kPropertySetHeaderBytes > to) continue;
                verdict.known += kPropertySetHeaderBytes;
                if (!OpensPropertySet(data.data() + (at - begin), set.size, set.formatId)) verdict.fits = false;
            }
        }
        const auto it = roles_.find(uint32_t(s));
        if (it == roles_.end()) continue;
        verdict.known += uint32_t(to - from);
        bool agrees = true;
        switch (it->second.role) {
            case SectorRole::Fat: {
                // A writer keeps table sectors for the sectors it uses: one that marks every sector of the
                // file it describes free is a run of 0xFF bytes (a white picture, empty space).
                uint32_t inFile = 0, free = 0;
                for (uint64_t at = 0; at < to - from && agrees; at += 4) {
                    const uint64_t described = uint64_t(it->second.index) * perSector_ + (firstUnit + at) / 4;
                    const uint32_t value = LoadU32(bytes + at);
                    agrees = FatEntryAgrees(uint32_t(std::min<uint64_t>(described, 0xFFFFFFFFu)), value);
                    if (described < fileSectors_) {
                        ++inFile;
                        if (value == kFreeSector) ++free;
                    }
                }
                if (inFile >= kMinTableEntriesJudged && free == inFile) agrees = false;
                break;
            }
            case SectorRole::Difat:
                for (uint64_t at = 0; at < to - from && agrees; at += 4) {
                    const uint32_t value = LoadU32(bytes + at);
                    agrees = value < fileSectors_ || value == kFreeSector || value == kEndOfChain;
                }
                break;
            case SectorRole::Directory:
                agrees = DirectoryAgrees({bytes, size_t(to - from)}, it->second.index, firstUnit);
                break;
            case SectorRole::MiniFat: {
                // Each entry names the next 64-byte sector of a short stream's chain, ends the chain or is
                // free. No chain goes on in the mini stream's first sector, the first stream's start; a
                // table sector with no entry in use describes nothing.
                const uint64_t limit = miniSectors_ != 0 ? miniSectors_ : uint64_t(fileSectors_) * (s_ / kMiniSectorSize);
                uint32_t used = 0;
                for (uint64_t at = 0; at < to - from && agrees; at += 4) {
                    const uint32_t value = LoadU32(bytes + at);
                    if (value == kFreeSector) continue;
                    ++used;
                    agrees = value == kEndOfChain || (value != 0 && value < limit);
                }
                if (to - from == s_ && used == 0) agrees = false;
                if (agrees && firstUnit == 0 && to - from == s_) agrees = ShortChainsAgree(it->second.index, bytes);
                break;
            }
            case SectorRole::PropertySetStart:
                verdict.known -= uint32_t(to - from);
                if (firstUnit == 0)
                    CheckPropertySetStart(cluster, data, propertySets_[it->second.index], bytes, to - from, verdict);
                break;
        }
        if (!agrees) verdict.fits = false;
    }
    return verdict;
}

Verdict ContainerPrediction::JudgeBlock(uint64_t cluster, int32_t block) {
    if (block < 0) return Verdict {false, 0};
    const auto data = blocks_.GetBlock(block);
    if (!data.empty()) return Judge(cluster, data);
    const int filler = blocks_.FillerByte(block);
    if (filler < 0) return Verdict {false, 0};
    PrepareFiller();
    return Judge(cluster, filler_[filler == 0 ? 0 : 1]);
}

std::vector<size_t> ContainerPrediction::PredictedClusters() const {
    std::vector<size_t> clusters;
    const auto add = [&](uint32_t sector) {
        const uint64_t begin = layout_.OffsetOf(sector);
        for (uint64_t c = begin / b_; c <= (begin + s_ - 1) / b_ && c < clusters_; ++c) clusters.push_back(size_t(c));
    };
    for (const auto& entry : roles_) add(entry.first);
    for (const auto& entry : zeroFrom_) add(entry.first);
    for (const auto& entry : shortSetOpenings_) add(entry.first);
    std::sort(clusters.begin(), clusters.end());
    clusters.erase(std::unique(clusters.begin(), clusters.end()), clusters.end());
    return clusters;
}

// A block of zeros as long as a cluster: evaluated, it tells how many bytes the prediction covers.
std::span<const uint8_t> ContainerPrediction::Unknown() {
    PrepareFiller();
    return filler_[0];
}

void ContainerPrediction::PrepareFiller() {
    if (filler_[0].size() == b_) return;
    filler_[0].assign(size_t(b_), 0x00);
    filler_[1].assign(size_t(b_), 0xFF);
}

// Calls `visit(described, value)` for each allocation-table entry of the table sectors that `data` holds as
// file cluster `cluster`, `described` being the sector the entry is for; stops when `visit` returns false.
template <typename Visit>
void ContainerPrediction::ForEachTableEntry(uint64_t cluster, std::span<const uint8_t> data, Visit visit) const {
    if (data.size() < b_) return;
    const uint64_t begin = cluster * b_;
    const auto [first, last] = SectorsIn(cluster);
    for (uint64_t sector = first; sector < last; ++sector) {
        const auto it = roles_.find(uint32_t(sector));
        if (it == roles_.end() || it->second.role != SectorRole::Fat) continue;
        const uint64_t sectorBegin = layout_.OffsetOf(uint32_t(sector));
        const uint64_t from = std::max(begin, sectorBegin), to = std::min(begin + b_, sectorBegin + s_);
        for (uint64_t at = from; at + 4 <= to; at += 4) {
            const uint64_t described = uint64_t(it->second.index) * perSector_ + (at - sectorBegin) / 4;
            if (!visit(described, LoadU32(data.data() + (at - begin)))) return;
        }
    }
}

uint32_t ContainerPrediction::ForwardEntries(uint64_t cluster, std::span<const uint8_t> data) const {
    uint32_t forward = 0;
    ForEachTableEntry(cluster, data, [&](uint64_t described, uint32_t value) {
        if (value == described + 1) ++forward;
        return true;
    });
    return forward;
}

bool ContainerPrediction::EndsStreamByResult(uint64_t cluster, std::span<const uint8_t> data) const {
    if (streamLastAtMost_ == 0 || streamEndKnown_) return false;
    bool ends = false;
    ForEachTableEntry(cluster, data, [&](uint64_t described, uint32_t value) {
        ends = described >= streamChainEnd_ && described <= streamLastAtMost_ && value == kEndOfChain;
        return !ends;
    });
    return ends;
}

uint64_t ContainerPrediction::PredictedBytesIn(uint64_t from, uint64_t to) const {
    uint64_t predicted = 0;
    for (uint64_t sector = from < s_ ? 0 : from / s_ - 1; sector < fileSectors_; ++sector) {
        const uint64_t sectorBegin = layout_.OffsetOf(uint32_t(sector));
        if (sectorBegin >= to) break;
        const uint64_t a = std::max(from, sectorBegin), e = std::min(to, sectorBegin + s_);
        if (a >= e) continue;
        const auto role = roles_.find(uint32_t(sector));
        if (role != roles_.end() && role->second.role != SectorRole::PropertySetStart) {
            predicted += e - a;
        } else if (const auto zero = zeroFrom_.find(uint32_t(sector)); zero != zeroFrom_.end()) {
            const uint64_t z = std::max(a, sectorBegin + zero->second);
            if (z < e) predicted += e - z;
        }
    }
    return predicted;
}

}  // namespace tabulon
