#include "fragment/container/container_tail.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <unordered_map>
#include <unordered_set>

#include "fragment/blocks/block_source.h"
#include "fragment/blocks/block_store.h"
#include "fragment/container/compound_layout.h"
#include "fragment/container/container_prediction.h"

namespace tabulon {
namespace {

// Passes over all free blocks for one file: each costs a read of the whole free space in direct mode.
constexpr int kMaxFreeSpacePasses = 16;
// Each round places what the blocks placed before tell; a table or directory sector tells more.
constexpr int kMaxRounds = 8;
// Bytes at each edge of a block compared when two blocks meet.
constexpr uint32_t kMaxLikeness = 1024;

class TailCompletion {
public:
    TailCompletion(BlockSource& blocks, const FreeNeighbours& free, const CompoundLayout& layout, uint64_t size,
                   std::vector<int32_t>& fileBlocks, uint64_t recordsEnd)
        : blocks_(blocks), free_(free), list_(fileBlocks), b_(uint64_t(blocks.BlockBytes())),
          clusters_(size_t((size + b_ - 1) / b_)), placed_(clusters_, -1), prediction_(blocks, layout, size, placed_) {
        prediction_.SetStreamRecordsEnd(recordsEnd);
        // Blocks past the recorded size are no part of the file.
        for (size_t c = 0; c < fileBlocks.size() && c < clusters_; ++c) Place(c, fileBlocks[c]);
    }

    void Run() {
        const size_t taken = list_.size();
        const size_t found = std::min(taken, clusters_);
        prediction_.GuessStreamFromResult(list_.size());
        // Where the header block's own directory puts the stream's start in a later cluster and the
        // stream's block does not lie where a contiguous first piece puts it, the file broke before the
        // stream: the clusters between were taken in disk order after the first block and may be wrong.
        size_t headEnd = prediction_.StreamStartCluster();
        if (headEnd >= found || int64_t(placed_[headEnd]) == int64_t(placed_[0]) + int64_t(headEnd)) headEnd = 0;
        for (size_t c = 1; c < headEnd; ++c) head_.push_back(c);
        // A search result ends with the two blocks that follow the stream's last block on disk; the blocks
        // before them hold the stream the search followed and stay.
        for (size_t c = std::max({taken, size_t(3), headEnd + 2}) - 2; c < found; ++c) tentative_.push_back(c);
        for (int round = 0; round < kMaxRounds; ++round) {
            prediction_.Learn();
            const bool headDropped = DropDisagreeing(head_);
            const bool dropped = DropDisagreeing(tentative_) || headDropped;
            if (!PlacePredicted() && !dropped) break;
        }
        prediction_.Learn();
        // A head block that nothing predicts is weighed with the other runs when its gap is filled.
        for (const size_t c : head_)
            if (IsPlaced(c) && prediction_.PredictedBytes(c) == 0) Unplace(c);
        // A block taken after the stream that nothing predicts is no likelier than any other run: the gap
        // filling weighs it with the rest. Where the recorded size ends first the search takes fewer blocks
        // after the stream, so without the directory to tell where the stream ends, a full list may end
        // with stream blocks, which stay.
        for (const size_t c : tentative_) {
            const bool afterStream = prediction_.AfterStream(c).value_or(found < clusters_);
            if (afterStream && prediction_.PredictedBytes(c) == 0) Unplace(c);
        }
        FillGaps();
        list_.clear();
        for (size_t c = 0; c < clusters_ && placed_[c] >= 0; ++c) list_.push_back(placed_[c]);
    }

    // The first cluster where another block agreed as well as the one taken, if any.
    std::optional<TailTie> Tie() const { return tie_; }
    // Keeps the block of `tie` out of its cluster.
    void Avoid(const TailTie& tie) { avoid_ = tie; }

private:
    void Place(size_t cluster, int32_t block) {
        placed_[cluster] = block;
        used_.insert(block);
    }

    void Unplace(size_t cluster) {
        used_.erase(placed_[cluster]);
        placed_[cluster] = -1;
    }

    // Where a block taken in disk order disagrees with what the placed clusters now predict, the file's
    // piece broke there: it and the blocks taken after it in the same run go. True when any went.
    bool DropDisagreeing(std::vector<size_t>& taken) {
        for (size_t i = 0; i < taken.size(); ++i) {
            if (prediction_.JudgeBlock(taken[i], placed_[taken[i]]).fits) continue;
            for (size_t k = i; k < taken.size(); ++k) Unplace(taken[k]);
            taken.resize(i);
            return true;
        }
        return false;
    }

    bool IsPlaced(size_t cluster) const { return cluster < clusters_ && placed_[cluster] >= 0; }

    int32_t NextUnused(int32_t block) const {
        int32_t next = free_.next(block);
        while (next >= 0 && used_.contains(next)) next = free_.next(next);
        return next;
    }

    int32_t PreviousUnused(int32_t block) const {
        int32_t previous = free_.previous(block);
        while (previous >= 0 && used_.contains(previous)) previous = free_.previous(previous);
        return previous;
    }


    // Places each unplaced cluster with a prediction: the disk-next block of the cluster before or the
    // disk-previous block of the cluster after when it agrees; a cluster whose prediction is distinctive
    // otherwise takes the first free block that agrees. Table and directory sectors go first: they predict
    // the others. True when any cluster was placed.
    bool PlacePredicted() {
        bool placedAny = false;
        for (const bool tablesFirst : {true, false})
            for (const size_t c : prediction_.PredictedClusters())
                if (!IsPlaced(c) && (!tablesFirst || prediction_.HoldsTableOrDirectory(c))) placedAny |= PlacePredicted(c);
        return placedAny;
    }

    bool PlacePredicted(size_t c) {
        if (c == 0) return false;
        const uint32_t known = prediction_.PredictedBytes(c);
        if (known == 0) return false;
        int32_t chosen = -1;
        if (IsPlaced(c - 1)) {
            const int32_t next = NextUnused(placed_[c - 1]);
            if (next >= 0 && prediction_.JudgeBlock(c, next).fits) chosen = next;
        }
        if (chosen < 0 && IsPlaced(c + 1)) {
            const int32_t previous = PreviousUnused(placed_[c + 1]);
            if (previous >= 0 && prediction_.JudgeBlock(c, previous).fits) chosen = previous;
        }
        if (chosen < 0 && passes_ < kMaxFreeSpacePasses && prediction_.Distinctive(c, known)) {
            ++passes_;
            chosen = FindAgreeing(c, LastPlacedBefore(c));
        }
        if (chosen < 0) return false;
        Place(c, chosen);
        // A placed table or directory sector or property set opening tells about the clusters after it.
        if (prediction_.HoldsStructure(c)) prediction_.Learn();
        return true;
    }

    // Whether block `block` may be file cluster `cluster` as the allocator orders a file written in one
    // go: forward from its first block, wrapping once from the volume's end to its start, so at least as
    // many blocks after the placed cluster before it and before the placed cluster after it as there are
    // clusters between.
    bool InOrder(size_t cluster, int32_t block) const {
        const int64_t count = blocks_.BlockCount(), first = placed_[0];
        if (first < 0 || count <= 0) return true;
        const auto distance = [&](int64_t x) { return ((x - first) % count + count) % count; };
        const int64_t at = distance(block);
        for (size_t c = cluster; c-- > 0;)
            if (IsPlaced(c)) {
                if (at - distance(placed_[c]) < int64_t(cluster - c)) return false;
                break;
            }
        for (size_t c = cluster + 1; c < clusters_; ++c)
            if (IsPlaced(c)) return distance(placed_[c]) - at >= int64_t(c - cluster);
        return true;
    }

    int32_t LastPlacedBefore(size_t cluster) const {
        while (cluster > 0 && !IsPlaced(--cluster)) {}
        return placed_[cluster];
    }

    // The free block that agrees with the prediction and whose edges are most alike those of the placed
    // clusters beside it; among equals the first from the one after `last` on and round. Other files of
    // one writer may hold a block that agrees as well as the right one.
    int32_t FindAgreeing(uint64_t cluster, int32_t last) {
        constexpr size_t kMaxAgreeing = 64;
        const int32_t count = blocks_.BlockCount();
        if (count <= 2) return -1;
        const int32_t start = std::clamp(last + 1, 2, count - 1);
        std::vector<int32_t> agreeing;
        for (int32_t n = 0; n < count - 2 && agreeing.size() < kMaxAgreeing; ++n) {
            const int32_t index = 2 + (start - 2 + n) % (count - 2);
            if (used_.contains(index)) continue;
            if (avoid_ && avoid_->cluster == cluster && avoid_->block == index) continue;
            if (prediction_.Judge(cluster, blocks_.GetBlock(index)).fits) agreeing.push_back(index);
        }
        // Of the blocks that agree, those in the allocator's order with the placed clusters around.
        std::vector<int32_t> inOrder;
        std::copy_if(agreeing.begin(), agreeing.end(), std::back_inserter(inOrder),
                     [&](int32_t index) { return InOrder(cluster, index); });
        if (!inOrder.empty()) agreeing = std::move(inOrder);
        int32_t best = -1;
        uint64_t bestLikeness = 0;
        bool tied = false;
        for (const int32_t index : agreeing) {
            // A table sector that ends the stream's chain where the search found the stream's end counts
            // first. Chains mostly run on to the next sector: a table sector of this file holds more such
            // entries than another file's that merely agrees. That counts before how the edges meet.
            const auto data = blocks_.GetBlock(index);
            uint64_t likeness = (uint64_t(prediction_.EndsStreamByResult(cluster, data)) << 48) |
                                (uint64_t(prediction_.ForwardEntries(cluster, data)) << 32);
            if (cluster > 0 && IsPlaced(cluster - 1)) likeness += Likeness(placed_[cluster - 1], index);
            if (IsPlaced(cluster + 1)) likeness += Likeness(index, placed_[cluster + 1]);
            tied = tied || (best >= 0 && likeness == bestLikeness);
            if (best < 0 || likeness > bestLikeness) {
                tied = false;
                best = index;
                bestLikeness = likeness;
            }
        }
        if (tied && !tie_) tie_ = TailTie {cluster, best};
        return best;
    }


    // Fills every run of unplaced clusters. Between two placed clusters the run is the disk-next blocks
    // of the one before, then the disk-previous blocks of the one after: the split where every block
    // agrees with the prediction and the most predicted bytes agree wins, the most forward among equals.
    // Without a placed cluster after it, or without any split that agrees, it takes the disk-next blocks.
    void FillGaps() {
        for (size_t gapFirst = 1; gapFirst < clusters_; ++gapFirst) {
            if (IsPlaced(gapFirst)) continue;
            size_t gapLast = gapFirst;
            while (gapLast + 1 < clusters_ && !IsPlaced(gapLast + 1)) ++gapLast;
            const size_t k = gapLast - gapFirst + 1;
            const auto forward = Run(placed_[gapFirst - 1], k, true);
            const auto backward = IsPlaced(gapLast + 1) ? Run(placed_[gapLast + 1], k, false) : std::vector<int32_t> {};
            // Predicted bytes that agree, summed from the run's start (forward) or end (backward); -1 once
            // a block disagrees.
            const auto sums = [&](const std::vector<int32_t>& run, bool ahead) {
                std::vector<int64_t> sum(run.size() + 1, 0);
                for (size_t i = 0; i < run.size(); ++i) {
                    const Verdict verdict = prediction_.JudgeBlock(ahead ? gapFirst + i : gapLast - i, run[i]);
                    sum[i + 1] = sum[i] < 0 || !verdict.fits ? -1 : sum[i] + verdict.known;
                }
                return sum;
            };
            const auto forwardSum = sums(forward, true), backwardSum = sums(backward, false);
            // How alike the bytes are where one block of the run meets the next: the least alike junction
            // of each side's blocks, from the placed neighbour on (forward) or back from it (backward).
            const int32_t before = placed_[gapFirst - 1], after = IsPlaced(gapLast + 1) ? placed_[gapLast + 1] : -1;
            const auto leastAlike = [&](const std::vector<int32_t>& run, bool ahead) {
                std::vector<uint32_t> least(run.size() + 1, kMaxLikeness);
                for (size_t i = 0; i < run.size(); ++i) {
                    const int32_t neighbour = i == 0 ? (ahead ? before : after) : run[i - 1];
                    const size_t second = ahead ? gapFirst + i : gapLast - i + 1;  // the cluster after the junction
                    least[i + 1] = std::min(least[i], ahead ? Junction(second, neighbour, run[i]) : Junction(second, run[i], neighbour));
                }
                return least;
            };
            const auto forwardLeast = leastAlike(forward, true), backwardLeast = leastAlike(backward, false);
            // A split j (j blocks forward, k - j backward) may not take one block twice.
            std::vector<int> clash(k + 2, 0);
            std::unordered_map<int32_t, size_t> backwardAt;
            for (size_t i = 0; i < backward.size(); ++i) backwardAt.emplace(backward[i], i);
            for (size_t a = 0; a < forward.size(); ++a) {
                const auto it = backwardAt.find(forward[a]);
                if (it == backwardAt.end() || a + 1 >= k - it->second) continue;
                ++clash[a + 1];  // splits a+1 .. k-b-1 take forward[a] and backward[b] both
                --clash[k - it->second];
            }
            // The split whose blocks agree with the most predicted bytes, then whose least alike junction
            // (the one where the two sides meet included) is the most alike, the most forward among equals.
            size_t bestSplit = forward.size();
            int64_t bestKnown = -1;
            uint32_t bestLikeness = 0;
            int running = 0;
            for (size_t j = 0; j <= std::min(k, forward.size()); ++j) {
                running += clash[j];
                const size_t m = k - j;
                if (m > backward.size() || running > 0) continue;
                if (forwardSum[j] < 0 || backwardSum[m] < 0) continue;
                const int32_t left = j > 0 ? forward[j - 1] : before, right = m > 0 ? backward[m - 1] : after;
                const uint32_t meet = right < 0 ? kMaxLikeness : Junction(gapFirst + j, left, right);
                const uint32_t likeness = std::min({forwardLeast[j], backwardLeast[m], meet});
                const int64_t known = forwardSum[j] + backwardSum[m];
                if (known > bestKnown || (known == bestKnown && likeness >= bestLikeness)) {
                    bestKnown = known;
                    bestLikeness = likeness;
                    bestSplit = j;
                }
            }
            if (bestKnown < 0) bestSplit = forward.size();
            for (size_t i = 0; i < bestSplit; ++i) Place(gapFirst + i, forward[i]);
            if (bestKnown < 0) {
                if (forward.size() < k) return;  // the volume ends: the list stops here
            } else {
                for (size_t i = 0; i < k - bestSplit; ++i) Place(gapLast - i, backward[i]);
            }
            gapFirst = gapLast;
        }
    }

    // How alike blocks `first` and `second` are where they meet as clusters `second` - 1 and `second`.
    // Bytes that the document's structures predict (tables, directory, zero padding) were judged by the
    // prediction already: where they fill most of either edge, as where a stream's last bytes meet its
    // padding, the edge's bytes tell nothing about the meeting and any block pair is as alike as can be.
    uint32_t Junction(size_t secondCluster, int32_t first, int32_t second) {
        const uint64_t edge = std::min<uint64_t>(kMaxLikeness, b_);
        const uint64_t meet = uint64_t(secondCluster) * b_;
        if (meet < edge) return Likeness(first, second);
        const auto mostlyPredicted = [&](uint64_t from) { return 4 * prediction_.PredictedBytesIn(from, from + edge) >= 3 * edge; };
        if (mostlyPredicted(meet - edge) || mostlyPredicted(meet)) return kMaxLikeness;
        return Likeness(first, second);
    }


    // How alike the end of block `first` and the start of block `second` are: the shared part of the
    // counts of the high four bits of their kEdgeBytes bytes there, from 0 to kMaxLikeness.
    uint32_t Likeness(int32_t first, int32_t second) {
        const auto& a = EdgeProfile(first, false);
        const auto& b = EdgeProfile(second, true);
        uint32_t shared = 0;
        for (size_t i = 0; i < a.size(); ++i) shared += std::min(a[i], b[i]);
        return shared;
    }

    const std::array<uint16_t, 16>& EdgeProfile(int32_t block, bool head) {
        const int64_t key = int64_t(block) * 2 + (head ? 1 : 0);
        const auto [it, inserted] = edges_.try_emplace(key);
        if (inserted) {
            const auto data = blocks_.GetBlock(block);
            const size_t edge = size_t(std::min<uint64_t>(kMaxLikeness, b_));
            if (data.size() < b_) {
                const int filler = blocks_.FillerByte(block);
                if (filler >= 0) it->second[size_t(filler) >> 4] = uint16_t(kMaxLikeness);
            } else {
                const uint8_t* bytes = data.data() + (head ? 0 : b_ - edge);
                // Scaled to kMaxLikeness counts, so that blocks shorter than the edge compare alike.
                for (size_t i = 0; i < edge; ++i) it->second[bytes[i] >> 4] += uint16_t(kMaxLikeness / edge);
            }
        }
        return it->second;
    }

    // Up to `count` unused free blocks from `block` on, forward or backward on disk.
    std::vector<int32_t> Run(int32_t block, size_t count, bool ahead) const {
        std::vector<int32_t> run;
        std::unordered_set<int32_t> seen;
        while (run.size() < count) {
            block = ahead ? NextUnused(block) : PreviousUnused(block);
            if (block < 0 || !seen.insert(block).second) break;
            run.push_back(block);
        }
        return run;
    }

    BlockSource& blocks_;
    const FreeNeighbours& free_;
    std::vector<int32_t>& list_;
    const uint64_t b_;
    const size_t clusters_;
    std::vector<int32_t> placed_;  // the block of each file cluster, -1 while unknown
    ContainerPrediction prediction_;  // reads placed_
    std::vector<size_t> tentative_;  // clusters the search's result took in disk order after the stream
    std::vector<size_t> head_;       // clusters taken in disk order between the first block and the stream's
    std::unordered_set<int32_t> used_;
    std::unordered_map<int64_t, std::array<uint16_t, 16>> edges_;  // by block and edge
    int passes_ = 0;
    std::optional<TailTie> tie_, avoid_;
};

}  // namespace

bool CompleteContainerTail(BlockSource& blocks, const FreeNeighbours& free, std::span<const uint8_t> header,
                           uint64_t size, std::vector<int32_t>& fileBlocks, std::optional<TailTie>* tie,
                           const TailTie* avoid, uint64_t recordsEnd) {
    CompoundLayout layout;
    if (!ReadCompoundLayout(header, layout)) return false;
    if (fileBlocks.empty() || blocks.BlockBytes() <= 0 || blocks.BlockBytes() % 512 != 0) return true;
    TailCompletion completion(blocks, free, layout, size, fileBlocks, recordsEnd);
    if (avoid) completion.Avoid(*avoid);
    completion.Run();
    if (tie) *tie = completion.Tie();
    return true;
}

namespace {

// Completes a search result to `size` bytes as it is saved: through the document's structures when its
// first block holds a compound-document header, else with the blocks that follow on disk.
void Complete(BlockStore& store, std::vector<int32_t>& fileBlocks, uint64_t size, std::optional<TailTie>* tie,
              const TailTie* avoid, uint64_t recordsEnd) {
    if (fileBlocks.empty() || size == 0) return;
    std::array<uint8_t, 512> header {};
    const auto first = store.GetBlock(fileBlocks.front());
    const bool read = first.size() >= header.size();
    if (read) std::copy_n(first.begin(), header.size(), header.begin());
    // The allocator wraps from the volume's end to its start, and so does a file's next piece.
    const FreeNeighbours free {[&store](int32_t block) { return store.NextFreeBlock(block, true); },
                               [&store](int32_t block) { return store.PreviousFreeBlock(block, true); }};
    if (!read || !CompleteContainerTail(store, free, header, size, fileBlocks, tie, avoid, recordsEnd))
        store.ExtendToSize(fileBlocks, size);
}

}  // namespace

std::vector<std::vector<int32_t>> CompletedCandidates(BlockStore& store, const std::vector<int32_t>& fileBlocks,
                                                      uint64_t size, bool alternative, uint64_t recordsEnd) {
    std::vector<std::vector<int32_t>> completed(1, fileBlocks);
    std::optional<TailTie> tie;
    Complete(store, completed[0], size, alternative ? &tie : nullptr, nullptr, recordsEnd);
    if (!tie) return completed;
    std::vector<int32_t> other = fileBlocks;
    Complete(store, other, size, nullptr, &*tie, recordsEnd);
    if (other != completed[0]) completed.push_back(std::move(other));
    return completed;
}

}  // namespace tabulon
