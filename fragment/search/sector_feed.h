#pragma once
// A disk block's bytes fed to a StreamCursor as the workbook stream's next bytes, stepping over the
// compound document's own sectors that writers put inside the stream's run of sectors: allocation-table
// sectors, and where asked, a few other sectors of the document (its directory, its short-stream tables).

#include <cstdint>
#include <span>

#include "fragment/walks/stream_cursor.h"

namespace tabulon {

inline constexpr int kMaxSkippedSectors = 2;  // allocation sectors stepped over in one block
inline constexpr int kMaxForeignSectors = 2;  // other sectors of the document stepped over in a block next on disk

// Whether a 512-byte sector of `block` reads as an allocation-table sector.
bool HoldsAllocationSector(std::span<const uint8_t> block);

// Feeds a block's stream bytes to a copy of `from`, left in `after`. Allocation-table sectors inside the
// block are stepped over, at most kMaxSkippedSectors of them; `foreign` bounds the other sectors of the
// document stepped over, where a later sector boundary of the block (or, when the rest of the block is
// the body of one record, the block after it on disk, `following`) shows a record the rules know.
// `holdsTableSector` is HoldsAllocationSector(block) where the caller knows it (1 or 0), else -1.
StreamCursor::Result FeedBlock(const StreamCursor& from, std::span<const uint8_t> block,
                               const StreamCursor::Judging& judging, StreamCursor& after, int foreign = 0,
                               std::span<const uint8_t> following = {}, int holdsTableSector = -1);

}  // namespace tabulon
