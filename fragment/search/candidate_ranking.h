#pragma once
// The order in which the stream walk tries the blocks that may continue a workbook stream where its next
// piece must be chosen: what each candidate showed when it was fed, and the comparison that puts the most
// likely continuation first.

#include <cstdint>
#include <vector>

#include "fragment/walks/stream_cursor.h"

namespace tabulon {

// A block that continues the stream at a choice point, with what ranks it.
struct WalkCandidate {
    int32_t block = 0;
    StreamCursor cursor;  // after the block
    bool ends = false;
    uint64_t cellDistance = 0;
    int32_t lookAhead = 0;
    int32_t stringsEnded = 0;
    // Whether the block passes only as a fallback: 0 it keeps the order; 1 it is the block next on disk
    // and passes once sectors of the document's own inside it are stepped over; 2 it is the block next on
    // disk and passes only when the row and cell order is not enforced.
    uint8_t fallback = 0;
    // Taken for the records where the unjudged body it continues ends, in the blocks after it on disk:
    // the cell distance is theirs.
    bool across = false;
    uint64_t acrossDistance = 0;
    // Blocks taken with it, in order, after it: the rest of a body's run of one byte value and the block
    // where the body ends.
    std::vector<int32_t> following;
};

// The allocator goes on forward from where the last piece ended, and from the volume's end wraps to its
// start: whether block `a` comes before block `b` in that order as the next piece after block `last`.
bool NearerOnDisk(int32_t a, int32_t b, int32_t last);

// How far the first cell fed to `after` lies past the last cell `before` had reached: rows in the high
// 32 bits, columns in the low ones. Without cells on both sides the sheet's ROW records tell the rows;
// without those either, a distance greater than any such.
uint64_t CellDistance(const StreamCursor& before, const StreamCursor& after);

// How far a cell distance reaches, coarsely: the next cell of the row or the next row; a few rows on;
// further; not known.
constexpr int kReachNext = 0, kReachFewRows = 1, kReachFar = 2, kReachUnknown = 3;
int CellReach(uint64_t cellDistance);

// Sorts a choice point's candidates best first, their cell distance filled in.
// `cursor` is the stream before them, `blockBytes` the block size, `last` the chain's last block.
void SortCandidates(std::vector<WalkCandidate>& candidates, const StreamCursor& cursor, int32_t blockBytes, int32_t last);

// Sorts candidates for a cluster of the document's own sectors: the cells that go on nearest first, then
// the blocks after them that go on furthest, then forward and nearest.
void SortContainerCandidates(std::vector<WalkCandidate>& candidates, int32_t last);

}  // namespace tabulon
