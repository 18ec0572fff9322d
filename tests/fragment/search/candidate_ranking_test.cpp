#include "fragment/search/candidate_ranking.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "support/biff_bytes.h"

namespace tabulon {
namespace {

std::vector<int32_t> BlocksOf(const std::vector<WalkCandidate>& candidates) {
    std::vector<int32_t> blocks;
    for (const auto& candidate : candidates) blocks.push_back(candidate.block);
    return blocks;
}

WalkCandidate Made(int32_t block, uint64_t cellDistance, int32_t lookAhead = 0, uint8_t fallback = 0) {
    WalkCandidate candidate;
    candidate.block = block;
    candidate.cellDistance = cellDistance;
    candidate.lookAhead = lookAhead;
    candidate.fallback = fallback;
    return candidate;
}

// The allocation order: forward from the last block, then wrapped round from the volume's start.
TEST(CandidateRanking, ForwardOnDiskComesFirstThenTheNearestThenFromTheStart) {
    struct Case {
        int32_t a, b;
        bool aFirst;
    };
    const Case cases[] = {{105, 90, true}, {90, 105, false}, {110, 105, false}, {95, 80, false}, {80, 95, true},
                          {2, 99, true}, {101, 101, false}};
    for (const Case& c : cases) EXPECT_EQ(NearerOnDisk(c.a, c.b, 100), c.aFirst) << c.a << " before " << c.b;
}

// A fallback goes last; then the blocks whose cells go on near the last ones (the next cell or row) before
// those a few rows on, before those further, before those with no cells to compare; among those alike,
// the allocator's order: forward from the last block, nearest first.
TEST(CandidateRanking, ChoicePointOrder) {
    std::vector<WalkCandidate> candidates {Made(12, 0, 8, 1), Made(30, 5), Made(11, 1), Made(10, 1), Made(200, 1, 3)};
    SortCandidates(candidates, StreamCursor {}, 512, 9);
    EXPECT_EQ(BlocksOf(candidates), (std::vector<int32_t> {10, 11, 30, 200, 12}));

    // The block next on disk whose cells go on near the last ones, though out of order further in (a
    // writer's array formulas), ranks by that nearness among the blocks that keep the order: before a
    // block elsewhere that shows no cells to compare.
    const uint64_t unknown = std::numeric_limits<uint64_t>::max() / 2;
    std::vector<WalkCandidate> broken {Made(500, unknown, 32), Made(41, 2, 32, 2), Made(700, 1, 32), Made(42, unknown, 32, 2)};
    SortCandidates(broken, StreamCursor {}, 1024, 40);
    EXPECT_EQ(BlocksOf(broken), (std::vector<int32_t> {41, 700, 500, 42}));

    // Blocks of other deleted files of the same writer go on as well as the file's own, however far they
    // go on: the one a FAT allocator takes first comes first. Cells that go on in the next row come before
    // cells many rows on, however near the block; past the volume's end the allocator starts again at its
    // start.
    const uint64_t nextRow = uint64_t(1) << 32, manyRows = uint64_t(500) << 32;
    std::vector<WalkCandidate> alike {Made(5000, 1, 64), Made(110, 1, 3), Made(120, 1, 13), Made(105, manyRows, 64),
                                      Made(50, nextRow, 2)};
    SortCandidates(alike, StreamCursor {}, 512, 100);
    EXPECT_EQ(BlocksOf(alike), (std::vector<int32_t> {110, 120, 5000, 50, 105}));

    // A container cluster's candidates know no fallback or run: forward and nearest after look-ahead.
    std::vector<WalkCandidate> container {Made(5, 1, 2), Made(40, 1, 2), Made(20, 1, 2), Made(7, 0, 0), Made(60, 1, 4)};
    SortContainerCandidates(container, 10);
    EXPECT_EQ(BlocksOf(container), (std::vector<int32_t> {7, 60, 20, 40, 5}));
}

// A sheet's first cells come after a block of ROW records and lie in its rows: a block whose first cell
// lies in them goes on a few rows on (as near as that, no nearer: another sheet of the same template
// opens alike); one whose cells lie before or past them tells nothing.
TEST(CandidateRanking, TheFirstCellsAfterABlockOfRowRecordsLieInItsRows) {
    using test::Join;
    test::BiffBytes rows = Join({test::Bof(0x0005), test::Eof(), test::Bof(0x0010)});
    for (uint16_t row = 5; row <= 9; ++row) rows.Append(test::Row(row).Bytes());
    StreamCursor before;
    ASSERT_EQ(before.Feed(rows.Bytes(), {false, nullptr}), StreamCursor::Result::Continues);
    ASSERT_EQ(before.RowBlockStart(), 5);
    const uint64_t unknown = std::numeric_limits<uint64_t>::max() / 2;
    const struct {
        uint16_t row;
        uint64_t distance;
    } cases[] = {{5, uint64_t(2) << 32}, {7, uint64_t(4) << 32}, {3, unknown}, {12, unknown}};
    for (const auto& c : cases) {
        StreamCursor after = before;
        ASSERT_EQ(after.Feed(Join({test::Number(c.row, 0), test::Number(c.row, 1)}).Bytes(), {false, nullptr}),
                  StreamCursor::Result::Continues);
        EXPECT_EQ(CellDistance(before, after), c.distance) << "first cell in row " << c.row;
    }
}

}  // namespace
}  // namespace tabulon
