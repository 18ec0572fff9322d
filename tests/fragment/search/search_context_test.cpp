#include "fragment/search/search_context.h"

#include <gtest/gtest.h>

#include <vector>

#include "fragment/records/record_succession_table.h"
#include "support/memory_block_source.h"

namespace tabulon {
namespace {

TEST(SearchContext, PiecesAreRunsOfConsecutiveBlocks) {
    struct Case {
        std::vector<int32_t> chain;
        size_t pieces;
    };
    const Case cases[] = {{{}, 0}, {{7}, 1}, {{7, 8, 9}, 1}, {{7, 8, 20, 21, 3}, 3}, {{9, 8}, 2}};
    for (const Case& c : cases) EXPECT_EQ(PieceCount(c.chain), c.pieces) << ::testing::PrintToString(c.chain);
}

// A search that finds more candidates than it may keep keeps those with the fewest pieces, in the order
// found among equals, and counts them all.
TEST(SearchContext, KeepsTheCandidatesWithTheFewestPiecesAndCountsTheRest) {
    test::MemoryBlockSource source(512, 100);
    RecordSuccessionTable table;
    SearchContext context(source, table);
    context.maxResults = 2;
    int32_t reported = 0;
    context.onFound = [&](int32_t found) { reported = found; };
    const std::vector<std::vector<int32_t>> found {
        {2, 3, 50, 51, 70},  // 3 pieces
        {2, 3, 60, 61},      // 2 pieces
        {2, 3, 40, 80},      // 3 pieces, found later: gives way first
        {2, 3, 4, 5},        // 1 piece
        {2, 90},             // 2 pieces: no better than the two kept
    };
    // Each with where its stream's records ended, which stays with it.
    for (const auto& chain : found) context.AddResult(chain, uint64_t(chain.back()));
    EXPECT_EQ(context.resultsFound, 5u);
    EXPECT_EQ(reported, 5);
    const std::vector<std::vector<int32_t>> kept {{2, 3, 60, 61}, {2, 3, 4, 5}};
    EXPECT_EQ(context.results, kept);
    EXPECT_EQ(context.recordsEnds, (std::vector<uint64_t> {61, 5}));

    SearchContext all(source, table);
    all.maxResults = 0;
    for (const auto& chain : found) all.AddResult(chain);
    EXPECT_EQ(all.results, found);
}

}  // namespace
}  // namespace tabulon
