#include "fragment/search/candidate_ranking.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "fragment/search/stream_walk_search.h"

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
        return std::numeric_limits<uint64_t>::max() / 2;
    }
    const int32_t column = after.FedFirstCellColumn();
    const int32_t gap = row == lastRow ? column - before.LastCellColumn() : column;
    return (uint64_t(row - lastRow) << 32) | uint32_t(std::max(gap, 0));
}

void NumberRuns(std::vector<WalkCandidate>& candidates, const std::function<bool(int32_t block)>& open) {
    constexpr int32_t kMaxRunGap = StreamWalkSearch::kLookAheadBlocks;
    std::vector<size_t> order(candidates.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t x, size_t y) { return candidates[x].block < candidates[y].block; });
    int32_t run = 0;
    for (size_t k = 0; k < order.size(); ++k) {
        if (k > 0) {
            const int32_t from = candidates[order[k - 1]].block, to = candidates[order[k]].block;
            bool joined = to - from <= kMaxRunGap;
            for (int32_t x = from + 1; x < to && joined; ++x) joined = open(x);
            if (!joined) ++run;
        }
        candidates[order[k]].run = run;
    }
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
    // How far a block's strings are from that rate, as a factor either way (0 where it tells nothing).
    auto rateDistance = [expected, rateKnown](const WalkCandidate& candidate) {
        if (!rateKnown || expected <= 0 || candidate.stringsEnded <= 0) return 0.0;
        return std::abs(std::log(candidate.stringsEnded / expected));
    };
    // The block next on disk whose cells go on near the last ones, though not in order, ranks with the
    // blocks that keep the order: by how near its cells go on.
    constexpr uint64_t kUnknownDistance = std::numeric_limits<uint64_t>::max() / 2;
    auto rankedFallback = [](const WalkCandidate& candidate) {
        return candidate.fallback == 2 && candidate.cellDistance < kUnknownDistance ? uint8_t(0) : candidate.fallback;
    };
    std::stable_sort(candidates.begin(), candidates.end(), [&](const WalkCandidate& a, const WalkCandidate& b) {
        if (rankedFallback(a) != rankedFallback(b)) return rankedFallback(a) < rankedFallback(b);
        if (a.cellDistance != b.cellDistance) return a.cellDistance < b.cellDistance;
        // An endless string swallows the blocks after it too: judge by the strings first.
        const bool aStrings = typicalStrings(a), bStrings = typicalStrings(b);
        if (aStrings != bStrings) return aStrings;
        // Among string tables alike in form, neighbouring strings resemble each other; a table of
        // another file alike in form has strings of its own.
        if (a.stringSimilarity != b.stringSimilarity) return a.stringSimilarity > b.stringSimilarity;
        // A block that fits by chance is soon contradicted by the blocks after it on disk: a record
        // boundary the stream does not have, a cell out of order. Past a few blocks, going on further
        // shows a longer piece, not a better one: another file of the same writer goes on as well.
        const int32_t aAhead = std::min(a.lookAhead, StreamWalkSearch::kLookAheadBlocks);
        const int32_t bAhead = std::min(b.lookAhead, StreamWalkSearch::kLookAheadBlocks);
        if (aAhead != bAhead) return aAhead > bAhead;
        // Of string tables alike so far, the one nearer the table's own rate.
        const double aRate = rateDistance(a), bRate = rateDistance(b);
        if (aRate != bRate) return aRate < bRate;
        // Two blocks of one run of free blocks that fit alike: the run is most likely one piece of the
        // file, which the earlier one opens. A later one fits as well where the stream repeats itself
        // (runs of like records), and taking it would leave the blocks before it out.
        if (a.run == b.run) return a.block < b.block;
        return NearerOnDisk(a.block, b.block, last);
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
