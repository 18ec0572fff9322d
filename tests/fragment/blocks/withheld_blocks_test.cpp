/*
 * Checks that WithheldBlocks passes through the source's count, block size, offered blocks and
 * filler bytes, except that each withheld block comes back empty and reports no filler.
 */
#include "fragment/blocks/withheld_blocks.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/memory_block_source.h"

namespace tabulon {
namespace {

TEST(WithheldBlocks, OffersEveryBlockButTheWithheldOnes) {
    test::MemoryBlockSource source(512, 20);
    const std::vector<uint8_t> bytes(512, 0x41);
    for (int32_t block : {4, 5, 6}) source.Put(block, bytes);
    source.PutFiller(9, 0x00);
    source.PutFiller(10, 0xFF);
    // The withheld list is given out of order and mixes data blocks (5, 6) with a filler block
    // (10).
    WithheldBlocks offered(source, {6, 5, 10});
    EXPECT_EQ(offered.BlockCount(), 20);
    EXPECT_EQ(offered.BlockBytes(), 512);
    // A passed-through block holds 8 bytes beyond BlockBytes, so its size is not the block size.
    EXPECT_EQ(offered.GetBlock(4).size(), 512u + 8u);
    EXPECT_TRUE(offered.GetBlock(5).empty());
    EXPECT_TRUE(offered.GetBlock(6).empty());
    EXPECT_EQ(offered.FillerByte(9), 0x00);
    EXPECT_EQ(offered.FillerByte(10), -1);  // a withheld filler block is no filler to run through either
}

}  // namespace
}  // namespace tabulon
