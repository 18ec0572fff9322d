#include "fragment/search/stream_walk_search.h"

#include <algorithm>
#include <utility>

#include "common/biff_records.h"
#include "fragment/blocks/block_source.h"
#include "fragment/container/allocation_sector.h"
#include "fragment/container/compound_layout.h"
#include "fragment/search/candidate_ranking.h"
#include "fragment/search/piece_openings.h"
#include "fragment/search/search_context.h"
#include "fragment/search/sector_feed.h"
#include "fragment/walks/stream_cursor.h"

namespace tabulon {
namespace {

constexpr uint64_t kLongTail = 64 * 1024;
// Bytes a writer may leave in the workbook stream after its last record: some pad it to whole 4 KiB.
constexpr uint64_t kMaxStreamPadding = 4096;

// Whether a stream fed up to `after` agrees with the size the document's directory gives it (0: not
// known): it does not run past that size, and where it ends, it ends within the padding before it.
bool AgreesWithStreamSize(const StreamCursor& after, StreamCursor::Result result, uint64_t streamSize) {
    if (streamSize == 0 || result == StreamCursor::Result::Fails) return true;
    const uint64_t at = uint64_t(std::max<int64_t>(after.Position(), 0));
    if (at > streamSize) return false;
    return result != StreamCursor::Result::Ends || streamSize - at < kMaxStreamPadding;
}
constexpr uint64_t kMinSheetBytes = 24;  // a sheet's BOF and EOF records
// Blocks after a piece's first that an unjudged record body may fill: the longest body, in the smallest
// blocks.
constexpr int32_t kMaxAcross = int32_t(kMaxRecordBody / 512) + 1;
constexpr size_t kMaxAcrossCandidates = 8;  // the nearest blocks that fit there, tried
// Bytes of one value opening the block where a body ends that tell the body ran so through the blocks
// before.
constexpr uint64_t kRunBeforeBodyEnd = 256;

// A choice point: the candidates for the block after the first `pathLength` blocks, best first. Where
// the block next on disk was taken without a choice, the frame only keeps the cursor before it, and its
// candidates are sought when the search comes back to it: a block of another file may continue a
// piece's last block for a while, and the true next piece is then found where that went wrong.
struct WalkFrame {
    size_t pathLength = 0;
    int32_t lastBlock = -1;  // the chain's last block when the candidates were sought
    std::vector<WalkCandidate> candidates;
    size_t next = 0;
    bool deferred = false;
    StreamCursor cursor;      // deferred: the cursor before the block taken
    int32_t taken = -1;       // deferred: the block taken, not to be tried again
    // The chain's last blocks when the candidates were sought, where a doubt of them was tried first.
    std::vector<int32_t> retake;
};

class Walk {
public:
    Walk(SearchContext& context, std::vector<int32_t> chain)
        : context_(context), blocks_(context.blocks), b_(context.blocks.BlockBytes()), path_(std::move(chain)),
          used_(size_t(std::max(blocks_.BlockCount(), 0)), 0) {
        for (int32_t block : path_) Mark(block, 1);
        results_ = context.results.size();
        if (context.sizeLimit != 0) maxBlocks_ = size_t((context.sizeLimit + uint64_t(b_) - 1) / uint64_t(b_));
        LearnContainerSectors();
    }

    void Run(StreamCursor cursor, StreamCursor::Result seeded) {
        cursor_ = std::move(cursor);
        Search(seeded == StreamCursor::Result::Ends ? Next::Report : Next::Advance);
        if (context_.results.size() == results_ && !unlikely_.empty()) context_.AddResult(unlikely_);
    }

private:
    enum class Next : uint8_t { Advance, Report, Pick };

    void Search(Next next) {
        while (true) {
            if (next == Next::Report) {
                if (LeavesTooMuch()) {
                    // Kept in case nothing better turns up.
                    if (unlikely_.empty()) unlikely_ = Chain();
                } else {
                    context_.AddResult(Chain(), uint64_t(std::max<int64_t>(cursor_.Position(), 0)));
                    if (context_.results.size() >= results_ + StreamWalkSearch::kMaxResults) return;
                }
                next = Next::Pick;
            } else if (next == Next::Advance) {
                WalkFrame frame;
                if (Advance(frame)) {
                    stack_.push_back(std::move(frame));
                } else if (found_) {
                    found_ = false;
                    next = Next::Report;
                    continue;
                } else {
                    deadEnd_ = path_.size();
                }
                next = Next::Pick;
            } else {
                if (!NextCandidate()) return;
                next = next_;
            }
        }
    }

    // A stream that ends long before the file's recorded size would: the rest would be a container tail
    // larger than the stream itself. Writers do leave such tails (pictures, other streams), but a stream
    // of another file that happened to fit ends like this far more often.
    bool LeavesTooMuch() const {
        if (context_.sizeLimit == 0) return false;
        const uint64_t chainBytes = uint64_t(path_.size()) * uint64_t(b_);
        if (chainBytes >= context_.sizeLimit) return false;
        const uint64_t rest = context_.sizeLimit - chainBytes;
        return rest > kLongTail && rest > chainBytes;
    }

    // Takes the best untried candidate of the latest choice into the chain; false when none is left.
    bool NextCandidate() {
        while (!stack_.empty() && !context_.StopRequested()) {
            WalkFrame& top = stack_.back();
            if (top.deferred) {
                // Only blocks taken just before a dead end are doubted: further back, the blocks after
                // them went on fitting.
                if (deadEnd_ > top.pathLength + StreamWalkSearch::kDeferredReach) {
                    stack_.pop_back();
                    continue;
                }
                Truncate(top.pathLength);
                cursor_ = std::move(top.cursor);
                const int32_t taken = top.taken;
                WalkFrame found;
                const bool any = Choose(found, taken, false);
                stack_.pop_back();
                if (any) stack_.push_back(std::move(found));
                continue;
            }
            if (top.next >= top.candidates.size()) {
                stack_.pop_back();
                continue;
            }
            WalkCandidate& candidate = top.candidates[top.next++];
            if (!top.retake.empty()) {
                // The blocks before the choice, which a doubt of them took away meanwhile.
                Truncate(top.pathLength - top.retake.size());
                for (const int32_t block : top.retake) Append(block);
            }
            Truncate(top.pathLength);
            ReplaceLast(top.lastBlock);  // a later choice may have taken another block there
            Append(candidate.block);
            for (const int32_t block : candidate.following) Append(block);
            cursor_ = std::move(candidate.cursor);
            next_ = candidate.ends ? Next::Report : Next::Advance;
            return true;
        }
        return false;
    }

    void Mark(int32_t block, uint8_t value) {
        if (block >= 0 && size_t(block) < used_.size()) used_[size_t(block)] = value;
    }
    bool Used(int32_t block) const { return block < 0 || size_t(block) >= used_.size() || used_[size_t(block)] != 0; }
    void Append(int32_t block) {
        path_.push_back(block);
        Mark(block, 1);
    }
    void ReplaceLast(int32_t block) {
        if (path_.empty() || block < 0 || path_.back() == block) return;
        Mark(path_.back(), 0);
        path_.back() = block;
        Mark(block, 1);
    }
    void Truncate(size_t length) {
        while (path_.size() > length) {
            Mark(path_.back(), 0);
            path_.pop_back();
        }
    }
    bool Full() const { return maxBlocks_ != 0 && path_.size() >= maxBlocks_; }

    // The chain as a result, with the two blocks after it on disk, where the container's tail usually
    // lies (and which the tail completion checks), as far as the file's recorded size reaches.
    std::vector<int32_t> Chain() const {
        std::vector<int32_t> chain = path_;
        for (int32_t k = 1; k <= 2 && !chain.empty() && (maxBlocks_ == 0 || chain.size() < maxBlocks_); ++k) {
            if (int64_t(path_.back()) + k >= blocks_.BlockCount() || !IsFreeBlock(blocks_, path_.back() + k)) break;
            chain.push_back(path_.back() + k);
        }
        return chain;
    }

    // Feeds the block `block` as the file's cluster `at` (by default the one after the chain), as Fed
    // does; a stream that then disagrees with the size its directory gives fails.
    StreamCursor::Result Try(const StreamCursor& from, int32_t block, const StreamCursor::Judging& judging,
                             StreamCursor& after, bool stepping = false, bool offeredOnly = false, size_t at = 0) {
        const auto data = blocks_.GetBlock(block);
        const size_t cluster = at == 0 ? path_.size() : at;
        const auto result = Sized(Fed(from, block, data, judging, after, stepping, offeredOnly, cluster), after);
        if (result != StreamCursor::Result::Fails) return result;
        return EndsAtStreamSize(from, block, cluster, judging, after);
    }

    // The stream holds the directory's size of bytes, however its last record ends: where that size ends
    // inside block `block`, the file's cluster `at`, and the rest of its sector is the sector's zero
    // padding, the bytes up to it complete the stream (a stream cut short inside its last record, or
    // without an EOF record, whose bytes after the size would otherwise be read as records and fail). The
    // document's own sectors after the stream's end are the completion's to judge.
    StreamCursor::Result EndsAtStreamSize(const StreamCursor& from, int32_t block, size_t at,
                                          const StreamCursor::Judging& judging, StreamCursor& after) {
        const uint64_t size = context_.streamSize;
        if (size == 0 || from.Position() < 0 || uint64_t(from.Position()) >= size ||
            size - uint64_t(from.Position()) >= uint64_t(b_))
            return StreamCursor::Result::Fails;
        // Read again: feeding the block may have read the one after it into the source's buffer.
        const auto data = blocks_.GetBlock(block);
        if (data.size() < size_t(b_)) return StreamCursor::Result::Fails;
        std::span<const uint8_t> bytes = data.first(size_t(b_));
        if (HoldsOwnSectors(at)) {
            StreamBytesAt(bytes, at, false);
            bytes = stripped_;
        }
        const uint64_t left = size - uint64_t(from.Position());
        const uint64_t padding = (kVersion3SectorBytes - size % kVersion3SectorBytes) % kVersion3SectorBytes;
        if (padding == 0 || left + padding > bytes.size()) return StreamCursor::Result::Fails;
        const auto pad = bytes.subspan(size_t(left), size_t(padding));
        if (std::any_of(pad.begin(), pad.end(), [](uint8_t byte) { return byte != 0; })) return StreamCursor::Result::Fails;
        const auto result = FeedBlock(from, bytes.first(size_t(left)), judging, after);
        if (result == StreamCursor::Result::Fails || uint64_t(after.Position()) != size) return StreamCursor::Result::Fails;
        return Sized(StreamCursor::Result::Ends, after);
    }

    // Feeds `block`, the bytes of the file's cluster `at`, leaving out the document's own sectors that the
    // header places in that cluster: a table or directory sector inside a block of several sectors
    // interrupts the stream there. Those sectors must read as what they are.
    StreamCursor::Result FeedAt(const StreamCursor& from, std::span<const uint8_t> block, size_t at,
                                const StreamCursor::Judging& judging, StreamCursor& after, int foreign = 0,
                                std::span<const uint8_t> following = {}, int holdsTableSector = -1) {
        if (block.size() < size_t(b_) || !HoldsOwnSectors(at))
            return FeedBlock(from, block, judging, after, foreign, following, holdsTableSector);
        if (!StreamBytesAt(block, at)) return StreamCursor::Result::Fails;
        if (stripped_.empty()) {
            after = from;
            return StreamCursor::Result::Continues;
        }
        return FeedBlock(from, stripped_, judging, after, foreign, following);
    }

    // Leaves in stripped_ the stream's bytes of `block`, the file's cluster `at`: the block without the
    // document's own sectors that the header places there. False where, `checked`, one of those does not
    // read as what it is.
    bool StreamBytesAt(std::span<const uint8_t> block, size_t at, bool checked = true) {
        const uint64_t firstSector = uint64_t(at) * uint64_t(b_) / kVersion3SectorBytes - 1;
        const size_t sectors = size_t(b_) / kVersion3SectorBytes;
        stripped_.clear();
        for (size_t j = 0; j < sectors; ++j) {
            const auto sector = block.subspan(j * kVersion3SectorBytes, kVersion3SectorBytes);
            const int kind = ContainerSectorKind(firstSector + j);
            const bool fits = kind != 0 && FitsContainerSector(sector, kind);
            if (kind == 0 || (kind == kAssumedTableSector && !fits))
                stripped_.insert(stripped_.end(), sector.begin(), sector.end());
            else if (!fits && checked)
                return false;
        }
        return true;
    }

    // Whether the header names sectors of the document's own for the block at stream block `at`.
    bool HoldsOwnSectors(size_t at) const {
        if (containerSectors_.empty() || at == 0) return false;
        const uint64_t firstSector = uint64_t(at) * uint64_t(b_) / kVersion3SectorBytes - 1;
        for (uint64_t j = 0; j < uint64_t(b_) / kVersion3SectorBytes; ++j)
            if (ContainerSectorKind(firstSector + j) != 0) return true;
        return false;
    }

    // Whether every sector of the document's own in the block at stream block `at` must read as one for
    // the block to be taken: not an assumed table sector (else the stream's) nor another stream's.
    bool OwnSectorsMustFit(size_t at) const {
        const uint64_t firstSector = uint64_t(at) * uint64_t(b_) / kVersion3SectorBytes - 1;
        for (uint64_t j = 0; j < uint64_t(b_) / kVersion3SectorBytes; ++j) {
            const int kind = ContainerSectorKind(firstSector + j);
            if (kind == kAssumedTableSector || kind == kOtherStreamSector) return false;
        }
        return true;
    }

    // A continuation must keep the stream within its size: the directory's, else the file's recorded size
    // (which also holds the header). Files of one template share their first records, and another file's
    // sheet list that reaches past this file's end shows a block of that file.
    StreamCursor::Result Sized(StreamCursor::Result result, const StreamCursor& after) const {
        if (!AgreesWithStreamSize(after, result, context_.streamSize)) return StreamCursor::Result::Fails;
        const uint64_t room = context_.streamSize != 0 ? context_.streamSize : context_.sizeLimit;
        const int64_t sheet = after.FurthestListedSheet();
        if (result != StreamCursor::Result::Fails && room != 0 && sheet >= 0 && uint64_t(sheet) + kMinSheetBytes > room)
            return StreamCursor::Result::Fails;
        return result;
    }

    // Feeds block `block` holding `data`. With `stepping`, up to kMaxForeignSectors sectors of the
    // document's own that stand in it are stepped over. A block of one byte value throughout, which the
    // source does not offer, is taken where a record body that cannot be judged runs through all of it (a
    // long record of zeros), unless `offeredOnly`.
    StreamCursor::Result Fed(const StreamCursor& from, int32_t block, std::span<const uint8_t> data,
                             const StreamCursor::Judging& judging, StreamCursor& after, bool stepping, bool offeredOnly,
                             size_t at) {
        if (data.size() < size_t(b_)) {
            if (offeredOnly || from.AtRecordStart() || from.BodyLeft() < uint32_t(b_) || from.JudgesBody(uint64_t(b_)))
                return StreamCursor::Result::Fails;
            const int filler = blocks_.FillerByte(block);
            if (filler < 0) return StreamCursor::Result::Fails;
            held_.assign(size_t(b_), uint8_t(filler));
            return FeedBlock(from, held_, judging, after);
        }
        const auto result = FeedAt(from, data.first(size_t(b_)), at, judging, after, 0, {},
                                   HoldsTableSector(block, data.first(size_t(b_))) ? 1 : 0);
        if (result != StreamCursor::Result::Fails || !stepping) return result;
        // Stepping over sectors may need the block after this one; the source's buffer is reused.
        held_.assign(data.begin(), data.begin() + b_);
        std::span<const uint8_t> following;
        if (int64_t(block) + 1 < blocks_.BlockCount()) {
            following = blocks_.GetBlock(block + 1);
            following = following.size() >= size_t(b_) ? following.first(size_t(b_)) : std::span<const uint8_t> {};
        }
        return FeedAt(from, held_, at, judging, after, kMaxForeignSectors, following);
    }

    // The document's own sectors that the header in the chain's first block names: the allocation
    // table's, and the first of the short-stream table, the DIFAT and the directory. Writers that grow the
    // document as they write put them inside the stream's run (one writer a run of twenty table sectors at
    // each 64 KiB of the stream): the stream's bytes pass over the blocks they fill and over the sectors
    // they take inside a block.
    void LearnContainerSectors() {
        if (path_.empty() || b_ % int32_t(kVersion3SectorBytes) != 0) return;
        const auto first = blocks_.GetBlock(path_.front());
        CompoundLayout layout;
        if (first.size() < kVersion3SectorBytes || !ReadCompoundLayout(first.first(kVersion3SectorBytes), layout) ||
            layout.sectorBytes != kVersion3SectorBytes)
            return;
        const uint32_t count = std::min<uint32_t>(layout.fatSectorCount, kHeaderFatEntries);
        for (uint32_t i = 0; i < count; ++i) containerSectors_.emplace_back(layout.headerFatSectors[i], kTableSector);
        containerSectors_.emplace_back(layout.firstMiniFatSector, kOtherTableSector);
        containerSectors_.emplace_back(layout.firstDifatSector, kOtherTableSector);
        // The short-stream table and the master table are usually written in one go, their sectors one
        // after the other; only the first one's place is known.
        for (const auto& [tableStart, tableSectors] : {std::pair(layout.firstMiniFatSector, layout.miniFatSectorCount),
                                                       std::pair(layout.firstDifatSector, layout.difatSectorCount)})
            for (uint32_t j = 1; j < std::min<uint32_t>(tableSectors, kMaxAssumedTableSectors) && tableStart < kDifatSector - j; ++j)
                containerSectors_.emplace_back(tableStart + j, kAssumedTableSector);
        LearnOtherStreamStarts(layout);
        containerSectors_.emplace_back(layout.firstDirectorySector, kDirectorySector);
        std::sort(containerSectors_.begin(), containerSectors_.end());
    }

    // The first sectors of the other streams that the directory's first sector names (the root's short
    // stream among them), where that sector lies in the blocks known: writers put them inside the
    // stream's run as well.
    void LearnOtherStreamStarts(const CompoundLayout& layout) {
        const uint64_t offset = layout.OffsetOf(layout.firstDirectorySector);
        const uint64_t cluster = offset / uint64_t(b_);
        if (layout.firstDirectorySector >= kDifatSector || cluster >= path_.size()) return;
        const auto block = blocks_.GetBlock(path_[size_t(cluster)]);
        const size_t at = size_t(offset % uint64_t(b_));
        if (block.size() < at + kVersion3SectorBytes) return;
        for (size_t entry = 0; entry < kVersion3SectorBytes; entry += kDirectoryEntrySize) {
            const auto bytes = block.subspan(at + entry, kDirectoryEntrySize);
            CompoundEntry parsed;
            if (!ReadCompoundEntry(bytes, parsed) || IsWorkbookStreamEntry(bytes, parsed)) continue;
            const bool own = parsed.type == uint8_t(CompoundEntryType::Root) ||
                             (parsed.type == uint8_t(CompoundEntryType::Stream) && parsed.size >= layout.miniStreamCutoff);
            if (own && parsed.size > 0 && parsed.startSector < kDifatSector)
                containerSectors_.emplace_back(parsed.startSector, kOtherStreamSector);
        }
        std::sort(containerSectors_.begin(), containerSectors_.end());
    }

    // The kind of the document's own sector `sector`: 0 none the header names, else one of the five. An
    // assumed table sector is one only where it reads as one; otherwise it is the stream's. Another
    // stream's sector may hold anything. Where a sector has two kinds, the lower, known one holds.
    static constexpr uint8_t kTableSector = 1, kDirectorySector = 2, kOtherTableSector = 3, kOtherStreamSector = 4,
                             kAssumedTableSector = 5;
    static constexpr uint32_t kMaxAssumedTableSectors = 64;
    int ContainerSectorKind(uint64_t sector) const {
        if (sector >= kDifatSector) return 0;
        const std::pair<uint32_t, uint8_t> key(uint32_t(sector), 0);
        const auto it = std::lower_bound(containerSectors_.begin(), containerSectors_.end(), key);
        if (it == containerSectors_.end() || it->first != sector) return 0;
        return it->second;
    }

    // Whether `sector` reads as the document's own sector of kind `kind`.
    static bool FitsContainerSector(std::span<const uint8_t> sector, int kind) {
        switch (kind) {
            case kTableSector: return LooksLikeAllocationSector(sector);
            case kDirectorySector: return IsDirectoryRun(sector, true);
            case kOtherTableSector:
            case kAssumedTableSector: return LooksLikeSectorTable(sector);
            case kOtherStreamSector: return true;
        }
        return false;
    }

    // Whether every sector of the file's cluster `cluster` is one of the document's own that the header
    // names.
    bool ContainerCluster(size_t cluster) const {
        if (containerSectors_.empty() || cluster == 0) return false;
        const uint64_t begin = uint64_t(cluster) * uint64_t(b_), end = begin + uint64_t(b_);
        for (uint64_t offset = begin; offset < end; offset += kVersion3SectorBytes) {
            const int kind = ContainerSectorKind(offset / kVersion3SectorBytes - 1);
            if (kind == 0 || kind == kAssumedTableSector) return false;
        }
        return true;
    }

    // Whether block `block` reads, sector by sector, as the document's own sectors of file cluster
    // `cluster`: table sectors, and the directory's opening.
    bool FitsContainerCluster(int32_t block, size_t cluster) {
        const auto data = blocks_.GetBlock(block);
        if (data.size() < size_t(b_)) return false;
        for (size_t at = 0; at < size_t(b_); at += kVersion3SectorBytes) {
            const auto sector = data.subspan(at, kVersion3SectorBytes);
            const int kind = ContainerSectorKind((uint64_t(cluster) * uint64_t(b_) + at) / kVersion3SectorBytes - 1);
            if (kind == 0 || !FitsContainerSector(sector, kind)) return false;
        }
        return true;
    }

    // Whether block `index`, holding `block`, has a sector that reads as an allocation-table sector.
    // Every pass over the blocks asks this of most of them; the answer never changes, so it is kept.
    bool HoldsTableSector(int32_t index, std::span<const uint8_t> block) {
        if (index < 0) return HoldsAllocationSector(block);
        std::vector<int8_t>& verdicts = context_.tableSectors != nullptr ? *context_.tableSectors : tableSector_;
        if (verdicts.size() <= size_t(index)) verdicts.resize(size_t(std::max(index + 1, blocks_.BlockCount())), -1);
        int8_t& known = verdicts[size_t(index)];
        if (known < 0) known = HoldsAllocationSector(block) ? 1 : 0;
        return known != 0;
    }

    // The index of where blocks may open a piece: the source's shared one, else the search's own, built
    // at the first pass that asks; null when a stop came first.
    const PieceOpenings* Openings() {
        if (!openingsAsked_) {
            openingsAsked_ = true;
            const auto stop = [this] { return context_.StopRequested(); };
            if (context_.openings != nullptr ? context_.openings->Ready(stop) : ownOpenings_.Build(blocks_, stop))
                openings_ = context_.openings != nullptr ? context_.openings : &ownOpenings_;
        }
        return openings_;
    }

    // Whether block `block` may go on from `cursor`, whose next record header stands `offset` bytes into
    // it, as the index tells without reading the block.
    bool MayOpen(const PieceOpenings& openings, int32_t block, uint64_t offset, const StreamCursor& cursor) const {
        const int32_t type = openings.OpeningType(block, offset);
        return type == PieceOpenings::kAnywhere ||
               (type >= 0 && cursor.MayBeFollowedBy(uint16_t(type), &context_.table));
    }

    // Takes block `block`, next on disk, into the chain without a choice; the frame kept lets a later
    // dead end doubt it.
    void TakeNextOnDisk(int32_t block) {
        WalkFrame deferred;
        deferred.deferred = true;
        deferred.pathLength = path_.size();
        deferred.cursor = cursor_;
        deferred.taken = block;
        stack_.push_back(std::move(deferred));
        Append(block);
    }

    // Where the file's next cluster holds the document's own sectors and the block next on disk does not,
    // the file's piece broke there: the candidates are the blocks that hold such sectors and whose next
    // block on disk continues the stream; those whose cells go on nearest first, then those whose blocks
    // after them go on furthest, then forward and nearest.
    bool ChooseContainerBlock(WalkFrame& frame) {
        if (scans_ >= StreamWalkSearch::kMaxScans) return false;
        ++scans_;
        ++context_.steps;
        const StreamCursor::Judging strict {true, &context_.table, true};
        const int32_t count = blocks_.BlockCount();
        for (int32_t i = 0; i + 1 < count; ++i) {
            if (Used(i) || Used(i + 1)) continue;
            if ((i & 1023) == 0 && context_.StopRequested()) return false;
            if (!FitsContainerCluster(i, path_.size())) continue;
            WalkCandidate candidate;
            candidate.block = i;
            candidate.cursor = cursor_;
            WalkCandidate next;
            next.block = i + 1;
            const auto result = Try(cursor_, i + 1, strict, next.cursor, false, false, path_.size() + 1);
            if (result == StreamCursor::Result::Fails) continue;
            candidate.cellDistance = CellDistance(cursor_, next.cursor);
            candidate.lookAhead = result == StreamCursor::Result::Ends ? lookAheadBlocks_ : LookAhead(next);
            frame.candidates.push_back(std::move(candidate));
        }
        if (frame.candidates.empty()) return false;
        const int32_t last = path_.back();
        SortContainerCandidates(frame.candidates, last);
        frame.pathLength = path_.size();
        frame.lastBlock = last;
        return true;
    }

    // Follows the blocks after the chain on disk while they continue the stream. True with a choice point
    // in `frame` when the next piece must be chosen; false when the stream ended (found_) or nothing
    // continues it.
    bool Advance(WalkFrame& frame) {
        const StreamCursor::Judging natural {true, nullptr};
        while (!context_.StopRequested()) {
            if (Full()) return false;
            const int32_t c = path_.back() + 1;
            if (ContainerCluster(path_.size())) {
                // The document's own sectors: the stream's bytes go on in the block after it.
                if (!Used(c) && FitsContainerCluster(c, path_.size())) {
                    TakeNextOnDisk(c);
                    continue;
                }
                return ChooseContainerBlock(frame);
            }
            StreamCursor after;
            StreamCursor::Result result = StreamCursor::Result::Fails;
            if (!Used(c)) result = Try(cursor_, c, natural, after);
            if (result == StreamCursor::Result::Fails) {
                if (!Choose(frame, -1, true)) return false;
                DoubtBlocksBefore(frame);
                return true;
            }
            TakeNextOnDisk(c);
            cursor_ = std::move(after);
            if (result == StreamCursor::Result::Ends) {
                found_ = true;
                return false;
            }
        }
        return false;
    }

    // Where the stream goes on only with its row and cell order broken, the block taken next on disk just
    // before is more likely another file's that happened to fit than the stream's: the blocks that may
    // take its place are tried first. The continuation with the order broken stays, for writers that do
    // not keep their rows in order, beneath them. Where it goes on only far further on in the rows, the
    // blocks taken next on disk just before are doubted so, up to kFarDoubtReach of them: files of one
    // writer and template fit each other's blocks for a block or two, after which only far blocks fit.
    void DoubtBlocksBefore(WalkFrame& frame) {
        const auto& candidates = frame.candidates;
        const bool orderBroken = std::all_of(candidates.begin(), candidates.end(),
                                             [](const WalkCandidate& candidate) { return candidate.fallback == 2; });
        int nearest = kReachUnknown;
        for (const WalkCandidate& candidate : candidates) nearest = std::min(nearest, CellReach(candidate.cellDistance));
        const bool farOnly = nearest == kReachFar;
        if (!orderBroken && !farOnly) return;
        const size_t doubtReach = orderBroken ? 1 : StreamWalkSearch::kFarDoubtReach;
        // Of the blocks that may be doubted, the one whose replacement goes on most closely; at equal
        // closeness the earlier, which explains more of the blocks after it.
        size_t doubtedBack = 0, examined = 0;
        WalkFrame best;
        StreamCursor after = cursor_;  // the cursor after the block doubted
        for (size_t back = 1; back <= doubtReach && back <= stack_.size() && back < path_.size(); ++back) {
            const WalkFrame& deferred = stack_[stack_.size() - back];
            const size_t at = path_.size() - back;
            if (!deferred.deferred || deferred.pathLength != at || deferred.taken != path_[at]) break;
            examined = back;
            // The alternatives are sought from where the stream stood before the block, and the chain and
            // cursor are then put back as the frame has them.
            const std::vector<int32_t> tail(path_.begin() + long(at), path_.end());
            StreamCursor current = std::move(cursor_);
            Truncate(at);
            cursor_ = deferred.cursor;
            WalkFrame alternatives;
            const bool any = Choose(alternatives, deferred.taken, false);
            const uint64_t takenDistance = CellDistance(cursor_, after);
            cursor_ = std::move(current);
            for (const int32_t block : tail) Append(block);
            after = deferred.cursor;
            // A block that went on from the cells before it more closely than any that may take its place
            // is the stream's own: the order breaks, or the rows jump, in the stream itself.
            if (!any) continue;
            const uint64_t distance = alternatives.candidates.front().cellDistance;
            if (distance > takenDistance || (!orderBroken && CellReach(distance) == kReachFar)) continue;
            if (doubtedBack != 0 && distance > best.candidates.front().cellDistance) continue;
            doubtedBack = back;
            best = std::move(alternatives);
        }
        if (doubtedBack == 0) {
            // No block can take its place: it stays, as a later doubt would leave it.
            if (orderBroken && examined != 0) stack_.pop_back();
            return;
        }
        frame.retake.assign(path_.end() - long(doubtedBack), path_.end());
        stack_.erase(stack_.end() - long(doubtedBack), stack_.end());
        stack_.push_back(std::move(frame));
        frame = std::move(best);
    }

    int32_t LookAhead(const WalkCandidate& candidate) {
        const StreamCursor::Judging natural {true, nullptr};
        const StreamCursor::Judging loose {false, nullptr};
        StreamCursor cursor = candidate.cursor;
        int32_t passed = 0;
        for (int32_t k = 1; k <= lookAheadBlocks_; ++k) {
            const int32_t block = candidate.block + k;
            if (Used(block)) break;
            StreamCursor after;
            auto result = Try(cursor, block, natural, after, false, false, path_.size() + size_t(k));
            // The walk takes the block next on disk with its cells out of order too, where nothing else
            // continues the stream (writers that do not keep rows sorted): so does the look-ahead, or a
            // candidate's own stream would count for less than another file's at its first such place.
            if (result == StreamCursor::Result::Fails)
                result = Try(cursor, block, loose, after, false, false, path_.size() + size_t(k));
            if (result == StreamCursor::Result::Fails) break;
            ++passed;
            if (result == StreamCursor::Result::Ends) {
                passed = lookAheadBlocks_;
                break;
            }
            cursor = std::move(after);
        }
        return passed;
    }

    // The next piece: every offered block that continues the stream, best first.
    bool Choose(WalkFrame& frame, int32_t skip, bool withNextLoose) {
        if (scans_ >= StreamWalkSearch::kMaxScans) return false;
        ++scans_;
        ++context_.steps;
        const StreamCursor::Judging strict {true, &context_.table, true};
        const int32_t count = blocks_.BlockCount();
        if (!cursor_.AtRecordStart() && cursor_.BodyLeft() >= uint32_t(b_) && !cursor_.JudgesBody(uint64_t(b_))) {
            if (!ChooseAcross(frame, skip)) return false;
            return Rank(frame);
        }
        // Where the next header stands in the block and no sector of the document's own moves it, only
        // blocks whose headers chain from there can go on; where the block holds the document's own
        // sectors, which must read as such, only blocks with such a sector.
        const int64_t entry = cursor_.NextHeaderOffset();
        const bool ownSectors = HoldsOwnSectors(path_.size());
        const PieceOpenings* openings =
            (ownSectors ? OwnSectorsMustFit(path_.size()) : entry >= 0 && entry + 4 <= b_) ? Openings() : nullptr;
        for (int32_t i = 0; i < count; ++i) {
            if (Used(i) || i == skip) continue;
            if ((i & 1023) == 0 && context_.StopRequested()) return false;
            if (openings != nullptr &&
                !(ownSectors ? openings->MayHoldOwnSectors(i) : MayOpen(*openings, i, uint64_t(entry), cursor_)))
                continue;
            const auto data = blocks_.GetBlock(i);
            if (data.size() < size_t(b_)) continue;
            const auto block = data.first(size_t(b_));
            const bool tableSector = HoldsTableSector(i, block);
            if (!tableSector && !cursor_.MayContinueWith(block, strict.succession)) continue;
            WalkCandidate candidate;
            candidate.block = i;
            const auto result =
                Sized(FeedAt(cursor_, block, path_.size(), strict, candidate.cursor, 0, {}, tableSector ? 1 : 0),
                      candidate.cursor);
            if (result == StreamCursor::Result::Fails) continue;
            // A block with no record header of its own shows too little to be told from others.
            if (result == StreamCursor::Result::Continues && candidate.cursor.FedKnownRecords() == 0 &&
                !cursor_.JudgesBody(uint64_t(b_)))
                continue;
            candidate.ends = result == StreamCursor::Result::Ends;
            candidate.stringsEnded = candidate.cursor.FedStringsEnded();
            frame.candidates.push_back(std::move(candidate));
        }
        // The block next on disk may continue the stream past sectors of the document that are not the
        // stream's (its directory, its short-stream tables), or with its cells out of order: some writers
        // do not keep rows sorted. Either comes after every block that continues the stream as it is: a
        // later piece of the same stream often passes too once a sector or two are stepped over.
        const int32_t c = path_.back() + 1;
        if (withNextLoose && !Used(c)) {
            const StreamCursor::Judging natural {true, nullptr};
            const StreamCursor::Judging loose {false, nullptr};
            for (const uint8_t fallback : {uint8_t(1), uint8_t(2)}) {
                WalkCandidate candidate;
                candidate.block = c;
                const auto result = fallback == 1 ? Try(cursor_, c, natural, candidate.cursor, true)
                                                  : Try(cursor_, c, loose, candidate.cursor);
                if (result == StreamCursor::Result::Fails) continue;
                candidate.ends = result == StreamCursor::Result::Ends;
                candidate.fallback = fallback;
                frame.candidates.push_back(std::move(candidate));
            }
        }
        return Rank(frame);
    }

    // The next piece begins inside a record body that cannot be judged and fills the whole block: any block
    // would do as its first. A block is taken for what the blocks after it on disk show where the body
    // ends: records that continue the stream, judged as strictly as a piece's first block, or at least the
    // header of one that may follow the body's record (long records follow each other: a drawing and its
    // continuations). Where many blocks fit, the evidence does not tell the piece's first block but the
    // allocator does: the nearest after the chain's last block in its order are kept. The first block may
    // be one the source does not offer, of one byte value throughout, where the body is such a run (a
    // drawing group's table of zeros): the evidence after it is offered, and the block is fed once per
    // byte value.
    bool ChooseAcross(WalkFrame& frame, int32_t skip) {
        const int32_t across = int32_t(cursor_.BodyLeft() / uint32_t(b_));  // the block, after the first, where the body ends
        if (across > kMaxAcross) return false;
        const bool headerInside = cursor_.BodyLeft() % uint32_t(b_) + 4 <= uint32_t(b_);  // the next header, in that block
        const StreamCursor::Judging natural {true, nullptr};
        const StreamCursor::Judging strict {true, &context_.table, true};
        const int32_t count = blocks_.BlockCount();
        struct FillerFeed {
            int value;
            bool continues;
            StreamCursor cursor;
        };
        std::vector<FillerFeed> fillerFeeds;
        // Where no sector of the document's own stands in these blocks, the body ends at a known place of
        // the block after it: a first look there passes over most blocks before any is fed.
        bool plainBody = true;
        for (int32_t k = 0; k <= across && plainBody; ++k) plainBody = !HoldsOwnSectors(path_.size() + size_t(k));
        // Nearest first in the allocator's order (forward, then from the volume's start): where many
        // blocks fit, the nearest are the likeliest.
        for (int64_t n = 1; n < count; ++n) {
            const int32_t i = int32_t((int64_t(path_.back()) + n) % count);
            if (Used(i) || i == skip || i + across >= count) continue;
            if ((n & 1023) == 0 && context_.StopRequested()) return false;
            bool available = true;
            for (int32_t k = 1; k <= across && available; ++k) available = !Used(i + k);
            if (!available) continue;
            if (plainBody && !MayEndBodyIn(i, across)) continue;
            WalkCandidate candidate;
            candidate.block = i;
            if (blocks_.GetBlock(i).size() >= size_t(b_)) {
                if (Try(cursor_, i, natural, candidate.cursor, false, true) != StreamCursor::Result::Continues) continue;
            } else {
                const int filler = blocks_.FillerByte(i);
                if (filler < 0) continue;
                auto fed = std::find_if(fillerFeeds.begin(), fillerFeeds.end(),
                                        [filler](const FillerFeed& feed) { return feed.value == filler; });
                if (fed == fillerFeeds.end()) {
                    FillerFeed feed {filler, false, {}};
                    feed.continues = Try(cursor_, i, natural, feed.cursor) == StreamCursor::Result::Continues;
                    fed = fillerFeeds.insert(fillerFeeds.end(), std::move(feed));
                }
                if (!fed->continues) continue;
                candidate.cursor = fed->cursor;
            }
            StreamCursor probe = candidate.cursor;
            bool body = true;
            for (int32_t k = 1; k < across && body; ++k) {
                StreamCursor next;
                body = Try(probe, i + k, natural, next, false, false, path_.size() + size_t(k)) == StreamCursor::Result::Continues;
                probe = std::move(next);
            }
            if (!body) continue;
            const auto data = blocks_.GetBlock(i + across);
            if (data.size() < size_t(b_)) continue;
            const auto last = data.first(size_t(b_));
            if (!probe.MayContinueWith(last, strict.succession) && !HoldsTableSector(i + across, last)) continue;
            StreamCursor after;
            const auto result = Sized(FeedAt(probe, last, path_.size() + size_t(across), strict, after, 0, {},
                                             HoldsTableSector(i + across, last) ? 1 : 0),
                                      after);
            if (result == StreamCursor::Result::Fails) continue;
            if (result == StreamCursor::Result::Continues && after.FedKnownRecords() == 0 && !headerInside) continue;
            candidate.across = true;
            candidate.acrossDistance = CellDistance(cursor_, after);
            frame.candidates.push_back(std::move(candidate));
            if (frame.candidates.size() >= kMaxAcrossCandidates) break;
        }
        // A piece whose body blocks are the run's value throughout holds the same bytes as the run made of
        // blocks anywhere, and its end lies where its blocks put it: it is taken instead.
        WalkCandidate run;
        if (plainBody && FillerRun(across, headerInside, skip, run) &&
            std::none_of(frame.candidates.begin(), frame.candidates.end(), [&](const WalkCandidate& candidate) {
                for (int32_t k = 0; k < across; ++k)
                    if (blocks_.FillerByte(candidate.block + k) != RunValue()) return false;
                return true;
            }))
            frame.candidates.push_back(std::move(run));
        return !frame.candidates.empty();
    }

    // The byte value a body's run between blocks is taken to have: the one it ran into the block's end
    // with, else zero.
    int RunValue() const { return cursor_.BodyRunByte() >= 0 ? cursor_.BodyRunByte() : 0; }

    // A body that runs as one byte value into the block's end, or whose last block opens with a long run
    // of zeros (a printer's settings padded with zeros), is most likely that value between. Its blocks
    // are then free blocks of that value throughout, which the source does not offer and any of which
    // holds its bytes: the nearest `across` in the allocator's order, then the nearest block after them
    // that opens with that value (up to kRunBeforeBodyEnd bytes, or the body's end) and whose records
    // after the body continue the stream, judged as strictly as a piece's first block.
    bool FillerRun(int32_t across, bool headerInside, int32_t skip, WalkCandidate& out) {
        const int value = RunValue();
        const uint64_t evidence = cursor_.BodyRunByte() >= 0 ? 0 : kRunBeforeBodyEnd;
        if (cursor_.BodyLeft() % uint32_t(b_) < evidence) return false;
        const StreamCursor::Judging natural {true, nullptr};
        const StreamCursor::Judging strict {true, &context_.table, true};
        const int32_t count = blocks_.BlockCount();
        std::vector<int32_t> run;
        StreamCursor cursor = cursor_;
        for (int64_t n = 1; n < count && run.size() < size_t(across); ++n) {
            const int32_t i = int32_t((int64_t(path_.back()) + n) % count);
            if ((n & 1023) == 0 && context_.StopRequested()) return false;
            if (Used(i) || i == skip || blocks_.FillerByte(i) != value) continue;
            StreamCursor after;
            if (Try(cursor, i, natural, after, false, false, path_.size() + run.size()) != StreamCursor::Result::Continues)
                return false;
            cursor = std::move(after);
            run.push_back(i);
        }
        if (run.size() < size_t(across)) return false;
        const uint64_t bodyEnd = cursor.BodyLeft();
        const PieceOpenings* openings = Openings();
        for (int64_t n = 1; n < count; ++n) {
            const int32_t i = int32_t((int64_t(run.back()) + n) % count);
            if ((n & 1023) == 0 && context_.StopRequested()) return false;
            if (Used(i) || i == skip || std::find(run.begin(), run.end(), i) != run.end()) continue;
            if (openings != nullptr && !MayOpen(*openings, i, bodyEnd, cursor)) continue;
            const auto data = blocks_.GetBlock(i);
            if (data.size() < size_t(b_)) continue;
            const auto last = data.first(size_t(b_));
            const long runInLast = long(std::min(bodyEnd, kRunBeforeBodyEnd));
            if (std::any_of(last.begin(), last.begin() + runInLast, [value](uint8_t byte) { return byte != value; }) ||
                !cursor.MayContinueWith(last, strict.succession))
                continue;
            StreamCursor after;
            const auto result = Sized(FeedAt(cursor, last, path_.size() + run.size(), strict, after), after);
            if (result == StreamCursor::Result::Fails ||
                (result == StreamCursor::Result::Continues && after.FedKnownRecords() == 0 && !headerInside))
                continue;
            out.block = run.front();
            out.following.assign(run.begin() + 1, run.end());
            out.following.push_back(i);
            out.cursor = std::move(after);
            out.ends = result == StreamCursor::Result::Ends;
            out.across = true;
            out.acrossDistance = CellDistance(cursor_, out.cursor);
            return true;
        }
        return false;
    }

    // Whether the block `across` blocks after block `i` may hold the end of the current record's body and
    // the record after it, as far as a first look at it tells; blocks that hold a table sector, which
    // would move the body's end, are not judged by it.
    bool MayEndBodyIn(int32_t i, int32_t across) {
        if (const PieceOpenings* openings = Openings();
            openings != nullptr && !MayOpen(*openings, i + across, cursor_.BodyLeft() - uint64_t(across) * uint64_t(b_), cursor_)) {
            bool stepped = false;  // a table sector in the body's blocks moves where the body ends
            for (int32_t k = 0; k < across && !stepped; ++k) stepped = openings->OpensAnywhere(i + k);
            if (!stepped) return false;
        }
        const auto data = blocks_.GetBlock(i + across);
        if (data.size() < size_t(b_)) return false;
        const auto last = data.first(size_t(b_));
        if (HoldsTableSector(i + across, last) ||
            cursor_.MayContinueAfterBody(uint64_t(across) * uint64_t(b_), last, &context_.table))
            return true;
        for (int32_t k = 0; k < across; ++k) {
            const auto body = blocks_.GetBlock(i + k);
            if (body.size() >= size_t(b_) && HoldsTableSector(i + k, body.first(size_t(b_)))) return true;
        }
        return false;
    }

    // Ranks a choice point's candidates, best first.
    bool Rank(WalkFrame& frame) {
        if (frame.candidates.empty()) return false;
        for (WalkCandidate& candidate : frame.candidates)
            candidate.cellDistance = candidate.across ? candidate.acrossDistance : CellDistance(cursor_, candidate.cursor);
        SortCandidates(frame.candidates, cursor_, b_, path_.back());
        frame.pathLength = path_.size();
        frame.lastBlock = path_.back();
        return true;
    }

    SearchContext& context_;
    BlockSource& blocks_;
    const int32_t b_;
    std::vector<int32_t> path_;
    std::vector<uint8_t> used_;
    size_t maxBlocks_ = 0;
    StreamCursor cursor_;
    std::vector<WalkFrame> stack_;
    std::vector<uint8_t> held_;  // a block kept while the one after it is read
    std::vector<uint8_t> stripped_;  // a block's stream bytes without the document's own sectors
    std::vector<int8_t> tableSector_;  // per block, where the context shares none: as SearchContext::tableSectors
    PieceOpenings ownOpenings_;        // where the context shares none
    const PieceOpenings* openings_ = nullptr;
    bool openingsAsked_ = false;
    size_t deadEnd_ = 0;               // chain length at the latest dead end
    std::vector<int32_t> unlikely_;    // a whole stream that leaves too much of the file unexplained
    // The document's own sectors the header names, sorted, with their kinds.
    std::vector<std::pair<uint32_t, uint8_t>> containerSectors_;
    // Blocks after a candidate on disk tried to rank it: where blocks are small, enough to cover
    // kLookAheadBytes, as small blocks show little each and pieces run over more of them.
    const int32_t lookAheadBlocks_ = std::max<int32_t>(StreamWalkSearch::kLookAheadBlocks,
                                                       int32_t(StreamWalkSearch::kLookAheadBytes / std::max(b_, 1)));
    Next next_ = Next::Advance;
    bool found_ = false;
    uint64_t scans_ = 0;
    size_t results_ = 0;  // results the context held before this search
};

}  // namespace

void StreamWalkSearch::Run(SearchContext& context, const std::vector<int32_t>& chain,
                           std::span<const uint8_t> streamBytes) {
    if (chain.empty() || streamBytes.empty() || context.blocks.BlockBytes() <= 0) return;
    StreamCursor cursor;
    const auto seeded = FeedBlock(StreamCursor {}, streamBytes, StreamCursor::Judging {false, nullptr}, cursor);
    if (seeded == StreamCursor::Result::Fails || !AgreesWithStreamSize(cursor, seeded, context.streamSize)) return;
    Walk walk(context, chain);
    walk.Run(std::move(cursor), seeded);
}

}  // namespace tabulon
