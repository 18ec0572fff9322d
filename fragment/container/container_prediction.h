#pragma once
// What a compound document's own structures predict about the clusters of its file, learnt from its
// header and from the blocks already placed: which sectors hold the allocation table, the DIFAT and the
// directory, where the workbook stream's chain runs, which sectors open a property set, and which bytes
// pad a stream or a property set with zeros. A candidate block is judged against what is predicted for
// a cluster; each placed table or directory sector lets the prediction tell more.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fragment/container/compound_layout.h"

namespace tabulon {

class BlockSource;

// How a block's bytes compare with what is predicted for a file cluster.
struct Verdict {
    bool fits = true;    // no predicted structure broken and no predicted byte different
    uint32_t known = 0;  // bytes the prediction covered
};

class ContainerPrediction {
public:
    // `placed` holds the block of each file cluster, -1 while unknown, for a file of `size` bytes; the
    // prediction reads it (through `blocks`) and must not outlive it.
    ContainerPrediction(BlockSource& blocks, const CompoundLayout& layout, uint64_t size,
                        const std::vector<int32_t>& placed);

    // Learns what the header and the placed clusters tell. Called again after blocks were placed or
    // taken away.
    void Learn();

    // The workbook stream's position after its last EOF record, as the search found it: writers pad the
    // stream's bytes after it, up to the size its entry records, with zeros. 0: not known.
    void SetStreamRecordsEnd(uint64_t position) { recordsEnd_ = position; }

    // Before the directory is placed: the stream starts at the first workbook-globals BOF at a sector
    // boundary, and the search ends a result at most two blocks after the block where the stream ends,
    // so the stream holds every sector before the third block from the end of the `resultBlocks` first
    // clusters.
    void GuessStreamFromResult(size_t resultBlocks);

    // The cluster holding the workbook stream's first sector, where the directory's first sector lies in
    // the first cluster, which is surely the document's own; 0 when it does not or names no such stream.
    size_t StreamStartCluster();

    // Whether file cluster `cluster` lies wholly after the workbook stream's chain; nothing when the
    // directory has not told where the stream lies.
    std::optional<bool> AfterStream(size_t cluster) const;

    // How block contents `data` compare with what is predicted for file cluster `cluster`.
    Verdict Judge(uint64_t cluster, std::span<const uint8_t> data) const;
    // The same for block `block`; a free block the source does not offer for holding one byte value
    // throughout is judged as that.
    Verdict JudgeBlock(uint64_t cluster, int32_t block);
    // Bytes of file cluster `cluster` that the prediction covers.
    uint32_t PredictedBytes(uint64_t cluster);
    // Whether the prediction for a cluster is distinctive enough to look for its block among all free
    // blocks: it holds a table or directory sector or a property set's opening, or every byte of it is
    // predicted. Zero padding alone is not: any empty block would agree.
    bool Distinctive(uint64_t cluster, uint32_t known) const;
    // Whether file cluster `cluster` holds a table or directory sector or a property set's opening: once
    // placed, it tells about the clusters after it.
    bool HoldsStructure(uint64_t cluster) const;
    // Whether file cluster `cluster` holds an allocation-table, DIFAT or directory sector: these tell the
    // most about the others, so they are placed first.
    bool HoldsTableOrDirectory(uint64_t cluster) const;
    // The clusters that hold a sector with a role or with zero padding, in file order.
    std::vector<size_t> PredictedClusters() const;
    // File bytes in [from, to) that a table, DIFAT or directory sector or zero padding predicts.
    uint64_t PredictedBytesIn(uint64_t from, uint64_t to) const;
    // Entries of the allocation-table sectors in `data` (as file cluster `cluster`) that lead a chain on
    // to the sector right after theirs.
    uint32_t ForwardEntries(uint64_t cluster, std::span<const uint8_t> data) const;
    // Whether an allocation-table sector in `data` (as file cluster `cluster`) ends the workbook stream's
    // chain where the search's result puts the stream's end: before the two blocks the search took after
    // it. Another document of the writer may hold a table sector that agrees as well, but for a longer
    // stream.
    bool EndsStreamByResult(uint64_t cluster, std::span<const uint8_t> data) const;

private:
    enum class SectorRole : uint8_t { Fat, Difat, Directory, MiniFat, PropertySetStart };

    struct RoleOf {
        SectorRole role;
        uint32_t index;  // position in the allocation table, the DIFAT chain or the directory chain
    };

    struct PropertySetStream {
        std::vector<uint32_t> chain;  // as far as the placed allocation table tells
        uint32_t size = 0;
        const std::array<uint8_t, 16>* formatId = nullptr;  // of its first section, where its name tells
    };

    // A property set stream in the short stream, whose opening lies `offset` bytes into a sector of the
    // root's stream.
    struct ShortPropertySet {
        uint32_t offset = 0;
        uint32_t size = 0;
        const std::array<uint8_t, 16>* formatId = nullptr;
    };

    bool IsPlaced(size_t cluster) const { return cluster < clusters_ && placed_[cluster] >= 0; }
    bool ReadPlaced(uint64_t offset, std::span<uint8_t> out);
    bool ReadU32(uint64_t offset, uint32_t& value);
    void ReadPlacedFatSectors();
    bool FatEntry(uint32_t sector, uint32_t& value) const;
    bool ChainLengthAgrees(uint32_t start, uint32_t size) const;
    void Assign(uint32_t sector, SectorRole role, uint32_t index);
    void ZeroFrom(uint32_t sector, uint64_t from);
    std::vector<uint32_t> Chain(uint32_t start, uint64_t count);
    void LearnEntries(uint32_t directorySector, uint32_t chainIndex);
    void LearnPropertySet(const std::vector<uint32_t>& chain, uint32_t size, const std::array<uint8_t, 16>* formatId);
    void LearnShortPropertySets();
    std::pair<uint64_t, uint64_t> SectorsIn(uint64_t cluster) const;
    bool ValidSector(uint32_t value) const;
    bool RoleIs(uint32_t sector, SectorRole role) const;
    bool IsTableSector(uint32_t sector) const { return RoleIs(sector, SectorRole::Fat) || RoleIs(sector, SectorRole::Difat); }
    uint32_t NextRunSector(uint32_t sector) const;
    bool FatEntryAgrees(uint32_t described, uint32_t value) const;
    bool DirectoryAgrees(std::span<const uint8_t> bytes, uint32_t chainIndex, uint64_t firstUnit) const;
    bool TreeAgrees(std::span<const uint8_t> bytes, uint32_t chainIndex, uint64_t firstUnit) const;
    bool ShortChainsAgree(uint32_t index, const uint8_t* bytes) const;
    bool ShortChainRuns(uint32_t start, uint32_t count) const;
    template <typename Entry>
    bool ShortChainHolds(uint32_t start, uint32_t count, Entry entry) const;
    bool ReadPlacedSector(uint32_t sector, std::span<uint8_t> out);
    std::vector<uint32_t> Entries(std::span<const uint8_t> sector) const;
    void CheckPropertySetStart(uint64_t cluster, std::span<const uint8_t> data, const PropertySetStream& set,
                               const uint8_t* bytes, uint64_t length, Verdict& verdict) const;
    std::span<const uint8_t> Unknown();
    void PrepareFiller();
    template <typename Visit>
    void ForEachTableEntry(uint64_t cluster, std::span<const uint8_t> data, Visit visit) const;

    BlockSource& blocks_;
    const CompoundLayout& layout_;
    const std::vector<int32_t>& placed_;
    const uint64_t b_;
    const uint32_t s_;
    const uint32_t perSector_;
    const uint32_t fileSectors_;  // sectors after the header that the recorded size holds
    const size_t clusters_;
    std::unordered_map<uint32_t, RoleOf> roles_;
    std::unordered_map<uint32_t, uint32_t> zeroFrom_;  // sector → first byte of its zero padding
    std::vector<uint32_t> fat_;                        // the allocation table's sectors, in table order
    std::unordered_map<uint32_t, std::vector<uint32_t>> fatSectors_;  // entries of the placed table sectors
    std::unordered_map<uint32_t, std::vector<uint32_t>> miniFatSectors_;  // and of the short-stream table's
    std::vector<PropertySetStream> propertySets_;     // by the index of their opening sector's role
    std::array<std::vector<uint8_t>, 2> filler_;      // a cluster of zeros and one of ones
    uint32_t directoryEntries_ = 0;  // entries in the directory's whole chain; 0 while not known
    std::unordered_map<uint32_t, std::vector<uint32_t>> directoryLinks_;  // placed directory sectors' tree links
    std::unordered_map<uint32_t, uint32_t> linkCounts_;  // how often each entry is linked to, over all of them
    uint32_t miniSectors_ = 0;  // 64-byte sectors of the mini stream; 0 while not known
    // The short streams the placed directory lists: their first 64-byte sector and their length in them.
    std::vector<std::pair<uint32_t, uint32_t>> shortStreams_;
    // The short property set streams it lists, by their first 64-byte sector, and where the root's
    // stream puts their openings, by sector.
    std::vector<std::pair<uint32_t, ShortPropertySet>> shortSets_;
    std::unordered_map<uint32_t, std::vector<ShortPropertySet>> shortSetOpenings_;
    std::vector<uint32_t> rootChain_;  // the root's stream: its chain as far as placed, and its size
    uint32_t rootSize_ = 0;
    uint64_t recordsEnd_ = 0;
    uint32_t chainSteps_ = 0;   // chain entries followed while learning
    // The workbook stream's chain: entries from its first sector to streamChainEnd_ lead to the next
    // sector that is not the table's own; that of streamChainEnd_ ends the chain when the directory told
    // the stream's size.
    bool streamKnown_ = false;       // from the directory
    bool streamStartKnown_ = false;  // from the directory or from the search's result
    bool streamEndKnown_ = false;
    uint32_t streamStart_ = 0, streamChainEnd_ = 0;
    uint32_t streamLastAtMost_ = 0;  // the last sector the stream can have by the search's result; 0 = not known
};

}  // namespace tabulon
