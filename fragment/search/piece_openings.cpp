/*
 * Builds a per-block index of the offsets where a chain of BIFF record headers runs through to the
 * block's end, so a piece break can be judged by lookup instead of by reading each block again.
 * Build reads each block once: ChainStarts finds its offsets, which are appended to one flat
 * offsets_ array with their record types kept in types_, while first_ marks where each block's run
 * begins. OpeningType then binary-searches that run. Blocks holding an allocation-table sector,
 * and blocks past the index's size bound, are left unlisted and answer kAnywhere; blocks too short
 * to read answer kNoOpening.
 */
#include "fragment/search/piece_openings.h"

#include <algorithm>

#include "common/biff_records.h"
#include "common/compound_format.h"
#include "common/little_endian.h"
#include "fragment/container/allocation_sector.h"
#include "fragment/container/compound_layout.h"
#include "fragment/blocks/block_source.h"
#include "fragment/records/block_profile.h"
#include "fragment/search/sector_feed.h"
#include "fragment/walks/stream_cursor.h"

namespace tabulon {
namespace {

// Types a cursor may count as known: named ones, the later records that repeat their type in the body,
// and chart records.
bool MayBeKnown(uint16_t type) {
    return IsNamedRecordType(type) || (type & 0xFF00) == 0x0800 || (type & 0xFF00) == 0x1000;
}

// Whether a 512-byte sector of `block` reads as a short-stream or master table sector or a directory's
// opening (allocation-table sectors are asked of the block apart).
bool HoldsOtherOwnSector(std::span<const uint8_t> block) {
    // Only whole 512-byte sectors are tested; a tail shorter than a sector is not read.
    for (size_t at = 0; at + kVersion3SectorBytes <= block.size(); at += kVersion3SectorBytes) {
        const auto sector = block.subspan(at, kVersion3SectorBytes);
        if (LooksLikeSectorTable(sector) || IsDirectoryRun(sector, true)) return true;
    }
    return false;
}

}  // namespace

void PieceOpenings::ChainStarts(std::span<const uint8_t> block, std::vector<uint16_t>& starts) {
    starts.clear();
    // Offsets are stored as uint16_t, so only the first 0xFFFF bytes count; under 4 bytes no
    // header fits.
    const uint32_t b = uint32_t(std::min<size_t>(block.size(), 0xFFFF));
    if (b < 4) return;
    // Whether a chain runs through from each offset, found from the block's end backwards: a header's
    // chain goes on at the header after its record.
    std::vector<uint8_t> runs(b + 1, 0);
    // Walking backwards means runs[next] is already settled, since next is always greater than e.
    for (uint32_t e = b - 4 + 1; e-- > 0;) {
        const uint16_t type = LoadU16(block.data() + e);
        const uint32_t length = LoadU16(block.data() + e + 2);
        if (IsFiller(type) || length > kMaxRecordBody) continue;
        // An unknown type whose long body lies wholly inside the block or window is refused, so
        // runs[e] stays 0.
        if (e + std::min<uint32_t>(length + 4, StreamCursor::kWindow) <= b && length >= StreamCursor::kMaxUnknownLength &&
            !MayBeKnown(type))
            continue;
        const uint32_t next = e + 4 + length;
        // With b = 512, a header at 508 with length 0 gives next = 512, and 516 > 512 marks it; a
        // header at 500 with length 4 then reaches 508 and is marked too. runs[next] is read only
        // when next + 4 <= b, so it stays inside the vector.
        runs[e] = next + 4 > b || (type == Code(RecordType::Eof) && length == 0) || runs[next] != 0;
    }
    // Ascending order here is what lets OpeningType use lower_bound.
    for (uint32_t e = 0; e + 4 <= b; ++e)
        if (runs[e] != 0) starts.push_back(uint16_t(e));
}

void PieceOpenings::Clear() {
    built_ = false;
    blockBytes_ = 0;
    state_.clear();
    state_.shrink_to_fit();
    ownSectors_.clear();
    ownSectors_.shrink_to_fit();
    first_.clear();
    first_.shrink_to_fit();
    offsets_.clear();
    offsets_.shrink_to_fit();
    types_.clear();
    types_.shrink_to_fit();
}

bool PieceOpenings::Build(BlockSource& blocks, const std::function<bool()>& stopRequested) {
    Clear();
    const int32_t count = std::max(blocks.BlockCount(), 0);
    const int32_t b = blocks.BlockBytes();
    // A size above 0xFFFF could hold offsets that no longer fit in uint16_t.
    if (b <= 0 || b > 0xFFFF) return false;
    state_.assign(size_t(count), kAbsent);
    ownSectors_.assign(size_t(count), 0);
    first_.assign(size_t(count) + 1, 0);
    std::vector<uint16_t> starts;
    for (int32_t i = 0; i < count; ++i) {
        // This is set before any skip, so absent and unlisted blocks get an empty range.
        first_[size_t(i)] = uint32_t(offsets_.size());
        if ((i & 1023) == 0 && stopRequested && stopRequested()) {
            Clear();
            return false;
        }
        const auto data = blocks.GetBlock(i);
        // A short block keeps kAbsent, which OpeningType answers with kNoOpening.
        if (data.size() < size_t(b)) continue;
        const auto block = data.first(size_t(b));
        const bool tableSector = HoldsAllocationSector(block);
        ownSectors_[size_t(i)] = tableSector || HoldsOtherOwnSector(block);
        // Such a block is listed as opening anywhere, because a stepped-over sector shifts where
        // its headers stand.
        if (tableSector) {
            state_[size_t(i)] = kUnlisted;
            continue;
        }
        ChainStarts(block, starts);
        if (offsets_.size() + starts.size() > kMaxListedOffsets || offsets_.size() + starts.size() > UINT32_MAX) {
            state_[size_t(i)] = kUnlisted;
            continue;
        }
        offsets_.insert(offsets_.end(), starts.begin(), starts.end());
        for (const uint16_t start : starts) types_.push_back(LoadU16(block.data() + start));
        state_[size_t(i)] = kListed;
    }
    // This sentinel closes the last block's range for first_[index + 1].
    first_[size_t(count)] = uint32_t(offsets_.size());
    blockBytes_ = b;
    built_ = true;
    return true;
}

bool PieceOpenings::OpensAnywhere(int32_t index) const {
    if (!built_) return true;
    return index >= 0 && size_t(index) < state_.size() && state_[size_t(index)] == kUnlisted;
}

bool PieceOpenings::MayHoldOwnSectors(int32_t index) const {
    if (!built_) return true;
    return index >= 0 && size_t(index) < ownSectors_.size() && ownSectors_[size_t(index)] != 0;
}

int32_t PieceOpenings::OpeningType(int32_t index, uint64_t offset) const {
    if (!built_) return kAnywhere;
    if (index < 0 || size_t(index) >= state_.size() || state_[size_t(index)] == kAbsent) return kNoOpening;
    // Besides a cut header, this check keeps offset below 0xFFFF, so the uint16_t cast below is
    // exact.
    if (state_[size_t(index)] == kUnlisted || offset + 4 > uint64_t(blockBytes_)) return kAnywhere;
    const auto begin = offsets_.begin() + ptrdiff_t(first_[size_t(index)]);
    const auto end = offsets_.begin() + ptrdiff_t(first_[size_t(index) + 1]);
    const auto found = std::lower_bound(begin, end, uint16_t(offset));
    if (found == end || *found != offset) return kNoOpening;
    // types_ runs parallel to offsets_, so the same position gives the header's type.
    return types_[size_t(found - offsets_.begin())];
}

}  // namespace tabulon
