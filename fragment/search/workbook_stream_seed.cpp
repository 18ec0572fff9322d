#include "fragment/search/workbook_stream_seed.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <vector>

#include "common/little_endian.h"
#include "fragment/blocks/block_source.h"
#include "fragment/container/compound_layout.h"

namespace tabulon {
namespace {

constexpr uint8_t kBof[4] = {0x09, 0x08, 0x10, 0x00};
// A BIFF8 BOF record that opens workbook globals: version 0x0600, substream type 0x0005.
constexpr uint8_t kGlobalsBof[8] = {0x09, 0x08, 0x10, 0x00, 0x00, 0x06, 0x05, 0x00};
constexpr uint32_t kMaxDirectorySectors = 64;  // the workbook entry is near the directory's start
constexpr int32_t kMaxSeedBlocks = 4096;       // blocks from the document's first to the stream's
constexpr size_t kMaxOtherStarts = 4;          // further blocks that may hold a stream's start found anywhere

bool HasAt(std::span<const uint8_t> data, size_t offset, const uint8_t* bytes, size_t count) {
    return data.size() >= offset + count && std::memcmp(data.data() + offset, bytes, count) == 0;
}
bool HasAt(std::span<const uint8_t> data, size_t offset, const uint8_t (&bytes)[4]) {
    return HasAt(data, offset, bytes, 4);
}

// Block `index` without the bytes the source offers after it (the next sector in direct mode, a few bytes
// in memory), so that what is found in a block does not depend on the mode.
std::span<const uint8_t> OwnBytes(BlockSource& blocks, int32_t index) {
    const auto data = blocks.GetBlock(index);
    return data.first(std::min(data.size(), size_t(std::max(blocks.BlockBytes(), 0))));
}

bool StartsWithBof(BlockSource& blocks, int32_t index) { return HasAt(OwnBytes(blocks, index), 0, kBof); }

struct StreamStart {
    int32_t block = -1;
    int32_t offset = 0;
    // File clusters before the stream's block, taken to follow the header block on disk; -1 when the
    // stream's block itself does (as many as lie between them).
    int32_t clustersBefore = -1;
};

// The places where a compound document puts its workbook stream when that is its first stream.
StreamStart AtFixedPlaces(BlockSource& blocks, int32_t headerBlock, int32_t sectorsPerBlock) {
    if (sectorsPerBlock == 1) {
        if (StartsWithBof(blocks, headerBlock + 1)) return {headerBlock + 1, 0};
        if (StartsWithBof(blocks, headerBlock + 3)) return {headerBlock + 3, 0};
    } else if (sectorsPerBlock == 2) {
        if (HasAt(OwnBytes(blocks, headerBlock), 512, kBof)) return {headerBlock, 512};
        if (HasAt(OwnBytes(blocks, headerBlock + 1), 512, kBof)) return {headerBlock + 1, 512};
    } else {
        const auto first = OwnBytes(blocks, headerBlock);
        if (HasAt(first, 512, kBof)) return {headerBlock, 512};
        if (HasAt(first, 1536, kBof)) return {headerBlock, 1536};
    }
    return {};
}

// The document's bytes read as if it lay contiguously from its header block, as its first piece does.
class ContiguousView {
public:
    ContiguousView(BlockSource& blocks, int32_t headerBlock) : blocks_(blocks), headerBlock_(headerBlock), b_(blocks.BlockBytes()) {}

    // The block holding file offset `offset`; -1 past the source's end.
    int32_t BlockAt(uint64_t offset) const {
        const uint64_t block = uint64_t(headerBlock_) + offset / uint64_t(b_);
        return block < uint64_t(blocks_.BlockCount()) ? int32_t(block) : -1;
    }

    // Copies `out.size()` bytes from `offset`, which must not cross a 512-byte boundary.
    bool Read(uint64_t offset, std::span<uint8_t> out) {
        const int32_t block = BlockAt(offset);
        if (block < 0) return false;
        const auto data = blocks_.GetBlock(block);
        const size_t at = size_t(offset % uint64_t(b_));
        if (data.size() < size_t(b_) || at + out.size() > size_t(b_)) return false;
        std::copy_n(data.begin() + long(at), out.size(), out.begin());
        return true;
    }

private:
    BlockSource& blocks_;
    const int32_t headerBlock_;
    const int32_t b_;
};

// The sector after `sector` in the document's allocation table, read where a contiguous document puts
// the table's first sectors. False past the header's table sectors or where the table cannot be read.
bool NextSector(ContiguousView& view, const CompoundLayout& layout, uint32_t sector, uint32_t& next) {
    const uint32_t fatIndex = sector / layout.EntriesPerSector();
    if (fatIndex >= kHeaderFatEntries || fatIndex >= layout.fatSectorCount) return false;
    std::array<uint8_t, 4> entry {};
    const uint64_t at = layout.OffsetOf(layout.headerFatSectors[fatIndex]) + 4 * uint64_t(sector % layout.EntriesPerSector());
    if (!view.Read(at, entry)) return false;
    next = LoadU32(entry.data());
    return true;
}

// The file offset of byte `offset` of the stream whose chain starts at `first`, its chain followed
// through the allocation table where a contiguous document puts it. False where the chain ends first.
bool ChainOffset(ContiguousView& view, const CompoundLayout& layout, uint32_t first, uint64_t offset, uint64_t& out) {
    uint32_t sector = first;
    for (uint64_t k = offset / layout.sectorBytes; k > 0; --k)
        if (sector >= kDifatSector || !NextSector(view, layout, sector, sector)) return false;
    if (sector >= kDifatSector) return false;
    out = layout.OffsetOf(sector) + offset % layout.sectorBytes;
    return true;
}

// The workbook stream's start as the directory gives it, the directory and the stream's first sector
// being read where a contiguous document puts them. A stream smaller than the mini-stream cutoff lies in
// the root entry's stream, in 64-byte mini sectors: writers give it consecutive ones, so its bytes follow
// each other in the root's sectors as a stream's do in the file.
StreamStart ThroughDirectory(BlockSource& blocks, int32_t headerBlock) {
    const auto first = blocks.GetBlock(headerBlock);
    std::array<uint8_t, 512> header {};
    if (first.size() < header.size()) return {};
    std::copy_n(first.begin(), header.size(), header.begin());
    CompoundLayout layout;
    if (!ReadCompoundLayout(header, layout)) return {};

    ContiguousView view(blocks, headerBlock);
    const uint32_t entriesPerSector = layout.sectorBytes / kDirectoryEntrySize;
    uint32_t sector = layout.firstDirectorySector;
    std::array<uint8_t, kDirectoryEntrySize> entry {};
    uint32_t miniStreamStart = kEndOfChain;  // the root entry's stream
    for (uint32_t visited = 0; visited < kMaxDirectorySectors; ++visited) {
        for (uint32_t i = 0; i < entriesPerSector; ++i) {
            if (!view.Read(layout.OffsetOf(sector) + uint64_t(i) * kDirectoryEntrySize, entry)) return {};
            CompoundEntry parsed;
            if (!IsDirectoryRun(entry, visited == 0 && i == 0) || !ReadCompoundEntry(entry, parsed)) return {};
            if (visited == 0 && i == 0) miniStreamStart = parsed.startSector;
            if (!IsWorkbookStreamEntry(entry, parsed)) continue;
            uint64_t offset = layout.OffsetOf(parsed.startSector);
            if (parsed.size < layout.miniStreamCutoff &&
                !ChainOffset(view, layout, miniStreamStart, uint64_t(parsed.startSector) * kMiniSectorSize, offset))
                return {};
            const int32_t block = view.BlockAt(offset);
            const int32_t within = int32_t(offset % uint64_t(blocks.BlockBytes()));
            if (block < 0 || !HasAt(blocks.GetBlock(block), size_t(within), kBof)) return {};
            return {block, within};
        }
        // The next directory sector, from the allocation table sector that covers this one.
        if (!NextSector(view, layout, sector, sector) || sector >= kDifatSector) return {};
    }
    return {};
}

// A workbook-globals BOF at a sector boundary among the document's first sectors after the header, in
// the blocks that follow the header block on disk while each is offered: the stream follows small ones,
// or lies in the root entry's mini stream after the tables, and the directory lies in a piece of its own
// (small documents keep it at their end). A gap in those blocks ends the look: what lies after it need
// not be the document's.
StreamStart InFirstSectors(BlockSource& blocks, int32_t headerBlock) {
    constexpr uint64_t kLeadingSectors = 16;
    const uint64_t b = uint64_t(blocks.BlockBytes());
    for (uint64_t offset = 512; offset <= kLeadingSectors * 512; offset += 512) {
        const int64_t block = headerBlock + int64_t(offset / b);
        if (block >= blocks.BlockCount()) break;
        const auto data = OwnBytes(blocks, int32_t(block));
        if (data.size() < b || (block != headerBlock && StartsWithCompoundSignature(data, kCompoundSignaturePrefixBytes)))
            break;
        if (HasAt(data, size_t(offset % b), kGlobalsBof, sizeof kGlobalsBof)) return {int32_t(block), int32_t(offset % b)};
    }
    return {};
}

// The workbook stream's entry in the directory's first sector: in the header block, which surely is the
// document's own, or in a later block where a contiguous first piece puts it, when it opens with the root
// entry as a directory does (a block of anything else does not).
struct EntryInFirstPiece {
    bool found = false;
    uint32_t startSector = 0;
    uint32_t size = 0;
    uint64_t startOffset = 0;  // in the file
    bool startKnown = false;   // startOffset read from the document's own chains, not guessed
};

EntryInFirstPiece WorkbookEntryInFirstPiece(BlockSource& blocks, int32_t headerBlock) {
    const auto first = blocks.GetBlock(headerBlock);
    CompoundLayout layout;
    if (first.size() < 512 || !ReadCompoundLayout(first.first(512), layout)) return {};
    if (layout.firstDirectorySector >= kDifatSector) return {};
    const uint64_t directory = layout.OffsetOf(layout.firstDirectorySector);
    std::vector<uint8_t> sector(layout.sectorBytes);
    ContiguousView view(blocks, headerBlock);
    for (size_t at = 0; at < sector.size(); at += kDirectoryEntrySize)
        if (!view.Read(directory + at, std::span(sector).subspan(at, kDirectoryEntrySize))) return {};
    if (directory + layout.sectorBytes > uint64_t(blocks.BlockBytes()) && !IsDirectoryRun(sector, true)) return {};
    uint32_t miniStreamStart = kEndOfChain;
    for (size_t at = 0; at < sector.size(); at += kDirectoryEntrySize) {
        const auto entry = std::span<const uint8_t>(sector).subspan(at, kDirectoryEntrySize);
        // The header places this sector: an entry that does not read (a damaged name) hides neither the
        // others nor the sector.
        CompoundEntry parsed;
        if (!ReadCompoundEntry(entry, parsed)) continue;
        if (at == 0) miniStreamStart = parsed.startSector;  // the root entry's
        if (!IsWorkbookStreamEntry(entry, parsed) || parsed.startSector >= kDifatSector) continue;
        if (parsed.size >= layout.miniStreamCutoff)
            return {true, parsed.startSector, parsed.size, layout.OffsetOf(parsed.startSector), true};
        // In the mini stream: where the root's chain puts it, or, where the table is not in the first
        // piece, where the root's stream continued from its first sector puts it (a block that holds a
        // workbook-globals BOF there is looked for).
        if (miniStreamStart >= kDifatSector) return {};
        const uint64_t inMiniStream = uint64_t(parsed.startSector) * kMiniSectorSize;
        uint64_t offset = 0;
        const bool chained = ChainOffset(view, layout, miniStreamStart, inMiniStream, offset);
        if (!chained) offset = layout.OffsetOf(miniStreamStart) + inMiniStream;
        return {true, parsed.startSector, parsed.size, offset, chained};
    }
    return {};
}

// The stream's start where the directory in the first piece puts it, in a block of its own that may lie
// anywhere: the first pieces of the document may break before it. Its block holds a workbook-globals BOF
// at the offset the start sector gives; the nearest such block after the header block is taken, the one
// where a contiguous first piece puts it first, and the next few are kept for the search to try when the
// stream cannot be followed from it (another document's stream, whose pieces also broke before its
// start, may begin at the same offset). A block that opens with the compound-document signature is
// another document's first block: it is passed over.
StreamStart AnywhereThroughFirstPiece(BlockSource& blocks, int32_t headerBlock, const EntryInFirstPiece& entry,
                                      std::vector<int32_t>& others) {
    const int32_t b = blocks.BlockBytes();
    if (!entry.found || entry.startOffset < uint64_t(b)) return {};
    const uint64_t k = entry.startOffset / uint64_t(b);
    const size_t within = size_t(entry.startOffset % uint64_t(b));
    if (k >= uint64_t(kMaxSeedBlocks) || within + sizeof kGlobalsBof > size_t(b)) return {};
    const int32_t count = blocks.BlockCount();
    const int32_t expected = headerBlock + int32_t(k);
    if (expected < count && HasAt(blocks.GetBlock(expected), within, kGlobalsBof, sizeof kGlobalsBof))
        return {expected, int32_t(within), -1};
    StreamStart start;
    for (int32_t n = 1; n < count - 2 && others.size() < kMaxOtherStarts; ++n) {
        const int32_t index = 2 + (headerBlock - 2 + n) % (count - 2);
        if (index >= headerBlock && index <= expected) continue;  // the blocks the contiguous view takes
        const auto data = blocks.GetBlock(index);
        if (!HasAt(data, within, kGlobalsBof, sizeof kGlobalsBof) ||
            StartsWithCompoundSignature(data, kCompoundSignaturePrefixBytes))
            continue;
        // Right after another document's first block, at the same offset, it is that document's stream.
        if (k == 1 && StartsWithCompoundSignature(OwnBytes(blocks, index - 1), kCompoundSignaturePrefixBytes)) continue;
        if (start.block < 0)
            start = {index, int32_t(within), int32_t(k)};
        else
            others.push_back(index);
    }
    return start;
}

// The stream's opening where the document's allocation table, read in its first piece, shows that the
// stream's first sectors do not lie in stream order: writers that rewrite a stream's start put it after
// sectors that come later in the stream (sectors 11..19 first, then 3..10, then on from 20). Followed
// from the stream's start, after a step back the chain must reach a sector beyond every one before it,
// from which it runs in order to its block's end: from there on the stream lies block after block again,
// as the search follows it. The opening's sectors in stream order go to `bytes`; `lastBlock` is the last
// block they take, counted from the document's first. False where the chain runs in order, or where the
// table or the handover is not found within the first kMaxOpeningBlocks blocks (kMaxOpeningBytes at least).
bool OutOfOrderOpening(BlockSource& blocks, int32_t headerBlock, const CompoundLayout& layout, uint32_t startSector,
                       std::vector<uint8_t>& bytes, int32_t& lastBlock) {
    constexpr uint64_t kMaxOpeningBlocks = 16, kMaxOpeningBytes = 65536;
    const uint64_t b = uint64_t(blocks.BlockBytes());
    const uint64_t limit = std::max(kMaxOpeningBlocks * b, kMaxOpeningBytes), s = layout.sectorBytes;
    if (s != 512) return false;  // a 4096-byte sector fills a block of its own at most cluster sizes
    ContiguousView view(blocks, headerBlock);
    const auto next = [&](uint32_t sector, uint32_t& value) {
        const uint32_t index = sector / layout.EntriesPerSector();
        if (index >= kHeaderFatEntries || index >= layout.fatSectorCount) return false;
        const uint64_t at = layout.OffsetOf(layout.headerFatSectors[index]) + 4 * uint64_t(sector % layout.EntriesPerSector());
        std::array<uint8_t, 4> entry {};
        if (at + 4 > limit || !view.Read(at, entry)) return false;
        value = LoadU32(entry.data());
        return true;
    };
    std::vector<uint32_t> opening;
    uint64_t highest = 0;  // one past the furthest byte of the opening's sectors
    bool backwards = false;
    for (uint32_t sector = startSector; opening.size() < limit / s;) {
        const uint64_t offset = layout.OffsetOf(sector);
        if (offset + s > limit) return false;
        if (backwards && offset >= highest) {
            // The handover: the chain runs on in order to the end of this block, which the opening takes.
            const uint64_t blockEnd = (offset / b + 1) * b;
            for (uint64_t at = offset; at < blockEnd; at += s, ++sector) {
                opening.push_back(sector);
                uint32_t following = 0;
                if (at + s < blockEnd && (!next(sector, following) || following != sector + 1)) return false;
            }
            lastBlock = int32_t(offset / b);
            if (offset % b == 0) {  // a block boundary: the search takes the block as the stream's next
                opening.resize(opening.size() - size_t(b / s));
                --lastBlock;
            }
            bytes.assign(opening.size() * s, 0);
            for (size_t i = 0; i < opening.size(); ++i)
                if (!view.Read(layout.OffsetOf(opening[i]), std::span(bytes).subspan(i * s, s))) return false;
            return true;
        }
        // Only a step back marks the opening out of order: a step forward passes over the table's own
        // sectors inside the stream's run, which the search passes over itself.
        if (!opening.empty() && sector < opening.back()) backwards = true;
        opening.push_back(sector);
        highest = std::max(highest, offset + s);
        if (!next(sector, sector) || sector >= kDifatSector) return false;
    }
    return false;
}

// Whether the header places one of the document's own sectors (a table or the directory) at sector 0.
bool HoldsOwnSectorAtZero(const CompoundLayout& layout) {
    const uint32_t fatSectors = std::min<uint32_t>(layout.fatSectorCount, kHeaderFatEntries);
    return layout.firstDirectorySector == 0 || layout.firstMiniFatSector == 0 || layout.firstDifatSector == 0 ||
           std::find(layout.headerFatSectors.begin(), layout.headerFatSectors.begin() + fatSectors, 0u) !=
               layout.headerFatSectors.begin() + fatSectors;
}

}  // namespace

bool FindWorkbookStreamSeed(BlockSource& blocks, int32_t headerBlock, int32_t sectorsPerBlock, WorkbookStreamSeed& out) {
    out = WorkbookStreamSeed {};
    const int32_t b = blocks.BlockBytes();
    if (headerBlock < 2 || sectorsPerBlock < 1 || b != sectorsPerBlock * 512) return false;
    if (!StartsWithCompoundSignature(blocks.GetBlock(headerBlock), kCompoundSignaturePrefixBytes)) return false;
    CompoundLayout layout;
    const auto headerBytes = OwnBytes(blocks, headerBlock);
    const bool headerRead = headerBytes.size() >= 512 && ReadCompoundLayout(headerBytes.first(512), layout);

    const EntryInFirstPiece entry = WorkbookEntryInFirstPiece(blocks, headerBlock);
    StreamStart start = AtFixedPlaces(blocks, headerBlock, sectorsPerBlock);
    if (start.block < 0) start = ThroughDirectory(blocks, headerBlock);
    if (start.block < 0) {
        start = InFirstSectors(blocks, headerBlock);
        // A workbook BOF where the directory puts no workbook stream opens another one: an embedded
        // document's, whose storage the file holds too.
        if (start.block >= 0 && entry.startKnown &&
            uint64_t(start.block - headerBlock) * uint64_t(b) + uint64_t(start.offset) != entry.startOffset)
            start = {};
    }
    std::vector<int32_t> otherStarts;
    if (start.block < 0) start = AnywhereThroughFirstPiece(blocks, headerBlock, entry, otherStarts);
    if (start.block < 0 && !entry.found) {
        // Without the directory, where writers put the stream when it is the document's first: at sector
        // 0, where the header places none of the document's own sectors.
        if (headerRead && !HoldsOwnSectorAtZero(layout)) {
            EntryInFirstPiece first;
            first.found = true;
            first.startOffset = layout.OffsetOf(0);
            start = AnywhereThroughFirstPiece(blocks, headerBlock, first, otherStarts);
        }
    }
    if (start.clustersBefore < 0) start.clustersBefore = start.block - headerBlock;
    if (start.block < 0 || start.clustersBefore < 0 || start.clustersBefore >= kMaxSeedBlocks) return false;
    out.streamSize = entry.found ? entry.size : 0;

    // A stream whose opening sectors lie out of order in a contiguous first piece starts with them (its
    // start sector is where the piece puts the start).
    std::vector<uint8_t> opening;
    int32_t openingEnd = 0;
    const uint64_t startOffset = uint64_t(start.clustersBefore) * uint64_t(b) + uint64_t(start.offset);
    if (start.block == headerBlock + start.clustersBefore && startOffset >= 512 && startOffset % 512 == 0 && headerRead &&
        OutOfOrderOpening(blocks, headerBlock, layout, uint32_t(startOffset / 512 - 1), opening, openingEnd) &&
        openingEnd >= start.clustersBefore && headerBlock + openingEnd < blocks.BlockCount()) {
        for (int32_t k = 0; k <= openingEnd; ++k) out.chain.Append(headerBlock + k);
        const auto last = blocks.GetBlock(headerBlock + openingEnd);
        if (last.size() < size_t(b)) return false;
        out.data = std::move(opening);
        out.length = int32_t(out.data.size());
        out.data.insert(out.data.end(), last.begin() + b, last.end());  // the bytes the source adds
        out.streamBlock = headerBlock + openingEnd;
        return true;
    }

    for (int32_t k = 0; k < start.clustersBefore; ++k) out.chain.Append(headerBlock + k);
    out.chain.Append(start.block);
    out.otherStreamBlocks = std::move(otherStarts);
    // Read last, so that the data stay valid whatever the source keeps of earlier reads.
    const auto data = blocks.GetBlock(start.block);
    if (data.size() < size_t(b)) return false;
    out.data.assign(data.begin() + start.offset, data.end());
    out.length = b - start.offset;
    out.streamBlock = start.block;
    return true;
}

bool ReseedAt(BlockSource& blocks, const WorkbookStreamSeed& seed, int32_t block, WorkbookStreamSeed& out) {
    const int32_t b = blocks.BlockBytes();
    if (seed.chain.blocks.empty() || seed.length <= 0 || seed.length > b) return false;
    const auto data = blocks.GetBlock(block);
    if (data.size() < size_t(b)) return false;
    out = WorkbookStreamSeed {};
    for (size_t k = 0; k + 1 < seed.chain.blocks.size(); ++k) out.chain.Append(seed.chain.blocks[k]);
    out.chain.Append(block);
    out.data.assign(data.begin() + (b - seed.length), data.end());
    out.length = seed.length;
    out.streamBlock = block;
    out.streamSize = seed.streamSize;
    return true;
}

}  // namespace tabulon
