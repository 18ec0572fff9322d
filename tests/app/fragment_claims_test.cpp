#include "app/fragment_claims.h"

#include <gtest/gtest.h>

namespace tabulon {
namespace {

TEST(FragmentClaims, PiecesAndSharedSectors) {
    EXPECT_EQ(PieceCount({}), 0u);
    EXPECT_EQ(PieceCount({7, 8, 9}), 1u);
    EXPECT_EQ(PieceCount({7, 8, 20, 21, 9}), 3u);  // a jump back starts a piece too
    EXPECT_EQ(SharedSectors({9, 3, 4, 5}, {5, 9, 10, 9}), (std::vector<uint32_t> {5, 9}));
    EXPECT_TRUE(SharedSectors({1, 2}, {3, 4}).empty());
}

TEST(FragmentClaims, TheFileThatLosesMoreKeepsTheBlocks) {
    struct Case {
        size_t firstPieces;
        std::optional<size_t> firstWithout;
        size_t secondPieces;
        std::optional<size_t> secondWithout;
        ClaimKeeper keeper;
    } cases[] = {
        {2, std::nullopt, 2, 3, ClaimKeeper::First},             // no other way for the first
        {2, 3, 3, std::nullopt, ClaimKeeper::Second},            // nor for the second
        {1, 3, 2, 3, ClaimKeeper::First},                        // two more pieces against one
        {2, 2, 1, 2, ClaimKeeper::Second},                       // an equal other way costs nothing
        {2, 3, 1, 2, ClaimKeeper::Neither},                      // equal losses decide nothing
        {2, std::nullopt, 2, std::nullopt, ClaimKeeper::Neither},  // neither can do without them
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecideClaim(c.firstPieces, c.firstWithout, c.secondPieces, c.secondWithout), c.keeper)
            << c.firstPieces << " " << c.secondPieces;
}

}  // namespace
}  // namespace tabulon
