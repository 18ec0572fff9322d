#include "fragment/search/candidate_ranking.h"

#include <algorithm>
#include <limits>


namespace tabulon {

bool NearerOnDisk(int32_t a, int32_t b, int32_t last) {
    const bool aForward = a > last, bForward = b > last;
    if (aForward != bForward) return aForward;
    // Forward, the nearer comes first; behind `last`, where the allocator comes only after wrapping
    // from the volume's end to its start, the one nearer the start.
    return a < b;
}

uint64_t CellDistance(const StreamCursor& before, const StreamCursor& after) {
    const int32_t row = after.FedFirstCellRow();
    const int32_t lastRow = before.LastCellRow();
    if (row < 0 || lastRow < 0) {
        // Without cells on both sides, the sheet's ROW records tell how far the rows moved on.
        const int32_t rowRecord = after.FedFirstRowRecord(), lastRowRecord = before.LastRowRecord();
        if (rowRecord > lastRowRecord && lastRowRecord >= 0) return uint64_t(rowRecord - lastRowRecord) << 32;
        // The sheet's first cells after a block of ROW records lie in its rows: writers put a block's ROW
        // records before the cells of its rows. That goes on as closely as a few rows do, no closer: the
        // blocks of another sheet of the same template open alike.
        const int32_t blockStart = before.RowBlockStart();
        if (row >= 0 && lastRow < 0 && blockStart >= 0 && row >= blockStart && row <= lastRowRecord)
            return uint64_t(row - blockStart + 2) << 32;
        return std::numeric_limits<uint64_t>::max() / 2;
    }
    const int32_t column = after.FedFirstCellColumn();
    const int32_t gap = row == lastRow ? column - before.LastCellColumn() : column;
    return (uint64_t(row - lastRow) << 32) | uint32_t(std::max(gap, 0));
}

int CellReach(uint64_t cellDistance) {
    constexpr uint64_t kUnknown = std::numeric_limits<uint64_t>::max() / 2;
    if (cellDistance >= kUnknown) return kReachUnknown;
    const uint64_t rows = cellDistance >> 32;
    if (rows <= 1) return kReachNext;
    return rows <= 64 ? kReachFewRows : kReachFar;
}

void SortCandidates(std::vector<WalkCandidate>& candidates, const StreamCursor& cursor, int32_t blockBytes, int32_t last) {
    // A string table's own next bytes end about as many strings per block as its bytes so far did;
    // bytes read at a wrong place in a table read as one endless string, or as a swarm of tiny ones.
    // Fewer bytes than a block tell too little of the rate (a table's first strings are often its
    // column headings), and every candidate then counts as typical.
    const bool rateKnown = cursor.StringBytes() >= blockBytes;
    const double expected = cursor.StringsPerByte() * blockBytes;
    auto typicalStrings = [expected, rateKnown](const WalkCandidate& candidate) {
        if (!rateKnown) return true;
        return expected > 0 && candidate.stringsEnded * 2.0 >= expected && candidate.stringsEnded <= expected * 2.0;
    };
    // The block next on disk whose cells go on near the last ones, though not in order, ranks with the
    // blocks that keep the order: by how near its cells go on.
    constexpr uint64_t kUnknownDistance = std::numeric_limits<uint64_t>::max() / 2;
    auto rankedFallback = [](const WalkCandidate& candidate) {
        return candidate.fallback == 2 && candidate.cellDistance < kUnknownDistance ? uint8_t(0) : candidate.fallback;
    };
    std::stable_sort(candidates.begin(), candidates.end(), [&](const WalkCandidate& a, const WalkCandidate& b) {
        if (rankedFallback(a) != rankedFallback(b)) return rankedFallback(a) < rankedFallback(b);
        if (CellReach(a.cellDistance) != CellReach(b.cellDistance)) return CellReach(a.cellDistance) < CellReach(b.cellDistance);
        // An endless string swallows the blocks after it too: judge by the strings first.
        const bool aStrings = typicalStrings(a), bStrings = typicalStrings(b);
        if (aStrings != bStrings) return aStrings;
        // Among blocks that go on alike, the allocator's order: the file went on in the first block free
        // when it was written. Other deleted files of the same writer go on as well, however far (their
        // strings alike, their records as regular), and far more of them lie further away than nearer.
        if (a.block != b.block) return NearerOnDisk(a.block, b.block, last);
        return a.cellDistance < b.cellDistance;
    });
}

void SortContainerCandidates(std::vector<WalkCandidate>& candidates, int32_t last) {
    std::stable_sort(candidates.begin(), candidates.end(), [last](const WalkCandidate& a, const WalkCandidate& b) {
        if (a.cellDistance != b.cellDistance) return a.cellDistance < b.cellDistance;
        if (a.lookAhead != b.lookAhead) return a.lookAhead > b.lookAhead;
        return NearerOnDisk(a.block, b.block, last);
    });
}

}  // namespace tabulon
