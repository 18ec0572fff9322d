#pragma once
// Where a piece of a workbook stream may open in each block of a source. At a break the walk looks for
// the block whose bytes go on where the stream stands: its next record header stands a known number of
// bytes into that block, and from there the headers must chain to the block's end (or to an end of
// file). Most free blocks (pictures, text, other data) have no such chain at that offset, and even
// another workbook's block has one only at its own record starts. The index keeps, per block, the offsets
// from which a chain of headers runs through, so that a break costs lookups instead of reading every
// free block again. It is built in one pass over the blocks, the first time a search asks, and only
// ever answers "may": the walk still feeds every block it lets through.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace tabulon {

class BlockSource;

class PieceOpenings {
public:
    // Offsets listed over all blocks, at most (4 bytes each: 128 MiB): past this, blocks may open anywhere.
    // Random data lists about 50 offsets a block, most in its last 320 bytes (where a header's record
    // runs past the block): the bound holds some 640 K blocks, 20 GiB of 32 KiB clusters, 2.5 GiB of 4 KiB
    // ones. Blocks past it are read at each break, as without the index.
    static constexpr size_t kMaxListedOffsets = size_t(32) << 20;

    // Reads every block of `blocks` once. False when `stopRequested` said so; the index is then empty.
    bool Build(BlockSource& blocks, const std::function<bool()>& stopRequested);
    bool Built() const { return built_; }
    void Clear();

    // The searches of one source share one index, built from all its blocks (not from those one search
    // is offered) when the first of them asks: Attach names the source, Ready builds at the first call.
    void Attach(BlockSource* source) {
        Clear();
        source_ = source;
    }
    bool Ready(const std::function<bool()>& stopRequested) {
        return built_ || (source_ != nullptr && Build(*source_, stopRequested));
    }

    // What block `index` shows where a stream's next record header stands `offset` bytes into it:
    // kNoOpening where the block cannot go on from there (it is not offered, or no chain of record headers
    // starting there runs to the block's end), else the type of the header there, which must be one that
    // may follow the stream's last record. kAnywhere where that is not known: a header cut by the block's
    // end, a block holding an allocation-table sector (which a stream steps over), a block the index had
    // no room for, and every block before Build.
    static constexpr int32_t kNoOpening = -1;
    static constexpr int32_t kAnywhere = -2;
    int32_t OpeningType(int32_t index, uint64_t offset) const;
    // Whether block `index` may open a piece at any offset.
    bool OpensAnywhere(int32_t index) const;
    // Whether a 512-byte sector of block `index` reads as a document's own: an allocation-table sector, a
    // short-stream or master table sector, or the opening of a directory. True before Build.
    bool MayHoldOwnSectors(int32_t index) const;

    // The offsets of `block` from which record headers chain to its end, in ascending order: each header
    // is a record's, with a length within the format's bound, and where the record can be judged inside
    // the block, a type not known to the format has a body of a size such records have; the chain ends
    // where a header is cut by the block's end, where a record runs past it, or at an end of file record.
    // Whatever a stream cursor accepts from that offset on is such a chain, and more.
    static void ChainStarts(std::span<const uint8_t> block, std::vector<uint16_t>& starts);

private:
    enum State : uint8_t { kAbsent, kListed, kUnlisted };
    BlockSource* source_ = nullptr;
    bool built_ = false;
    int32_t blockBytes_ = 0;
    std::vector<uint8_t> state_;
    std::vector<uint8_t> ownSectors_;  // per block, MayHoldOwnSectors
    std::vector<uint32_t> first_;  // per block, its offsets' first index in offsets_; one more at the end
    std::vector<uint16_t> offsets_;
    std::vector<uint16_t> types_;  // the record type at each offset
};

}  // namespace tabulon
