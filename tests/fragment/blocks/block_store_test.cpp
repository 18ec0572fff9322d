#include "fragment/blocks/block_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "app/cluster_ownership.h"
#include "common/little_endian.h"
#include "support/mtools_image.h"
#include "support/test_environment.h"

namespace tabulon {
namespace {

using test::MtoolsImage;
using test::PatternBytes;
using Bytes = std::vector<uint8_t>;

// The volume facts a load records, computed here from the boot sector on its own, and the clusters live
// files own as the application reads them.
BlockStoreLayout LayoutOfImage(const MtoolsImage& image, bool inMemory) {
    BlockStoreLayout layout;
    layout.sourceName = image.Path();
    layout.fatFound = true;
    const Bytes boot = image.ReadAt(0, 512);
    std::array<uint8_t, 62> bootCopy {};
    std::copy_n(boot.begin(), bootCopy.size(), bootCopy.begin());
    const uint32_t reserved = LoadU16(boot.data() + 14);
    const uint32_t fats = boot[16];
    const uint32_t rootEntries = LoadU16(boot.data() + 17);
    const uint32_t perFat = LoadU16(boot.data() + 22) != 0 ? LoadU16(boot.data() + 22) : LoadU32(boot.data() + 36);
    const uint32_t dataStart = reserved + fats * perFat + (rootEntries * 32 + 511) / 512;
    EXPECT_EQ(ReadClusterOwnership(image.Path(), bootCopy, 0, dataStart, nullptr, layout.clusters),
              ClusterOwnershipResult::Ready);
    layout.inMemory = inMemory;
    return layout;
}

// The block holding `chunk` (found on the image at a block boundary); -1 when absent.
int32_t BlockHolding(const Bytes& imageBytes, const BlockStore& store, const Bytes& chunk) {
    const size_t b = size_t(store.BlockBytes());
    for (size_t at = size_t(store.FirstSector()) * 512; at + chunk.size() <= imageBytes.size(); at += b)
        if (std::equal(chunk.begin(), chunk.end(), imageBytes.begin() + ptrdiff_t(at)))
            return int32_t((at / 512 - store.FirstSector()) / uint32_t(store.SectorsPerBlock()) + 2);
    return -1;
}

struct FatCase {
    const char* name;
    int fatBits;
    uint32_t sizeKiB;
    int sectorsPerCluster;
};

class BlockStoreOnFat : public ::testing::TestWithParam<FatCase> {
protected:
    void SetUp() override {
        if (!MtoolsImage::ToolsAvailable()) GTEST_SKIP() << "mkfs.fat and mtools are not installed";
    }
    test::TempDir temp;
};

// A live file, a deleted file and a deleted file of 0xFF bytes: only the deleted file's blocks are
// offered, in both modes, and its bytes come back unchanged.
TEST_P(BlockStoreOnFat, OffersOnlyTheBlocksOfDeletedFilesThatHoldData) {
    const FatCase& c = GetParam();
    MtoolsImage image(temp.File("volume.img"));
    ASSERT_TRUE(image.Create(MtoolsImage::Format::Of(c.fatBits, c.sizeKiB, c.sectorsPerCluster))) << image.LastOutput();
    const size_t b = size_t(c.sectorsPerCluster) * 512;
    const Bytes live = PatternBytes(b * 3, 1);
    const Bytes gone = PatternBytes(b * 4, 2);
    const Bytes ones(b * 2, 0xFF);
    ASSERT_TRUE(image.WriteFile("/live.bin", live));
    ASSERT_TRUE(image.WriteFile("/gone.bin", gone));
    ASSERT_TRUE(image.WriteFile("/ones.bin", ones));
    ASSERT_TRUE(image.DeleteFile("/gone.bin"));
    ASSERT_TRUE(image.DeleteFile("/ones.bin"));
    const Bytes imageBytes = test::ReadFileBytes(image.Path());

    BlockStore direct, memory;
    ASSERT_EQ(direct.Prepare(LayoutOfImage(image, false), nullptr), BlockStore::PrepareResult::Ready);
    ASSERT_EQ(memory.Prepare(LayoutOfImage(image, true), nullptr), BlockStore::PrepareResult::Ready);
    ASSERT_EQ(direct.BlockBytes(), int32_t(b));
    ASSERT_EQ(direct.BlockCount(), memory.BlockCount());

    for (size_t k = 0; k < 3; ++k) {
        const int32_t block = BlockHolding(imageBytes, direct, Bytes(live.begin() + ptrdiff_t(k * b), live.begin() + ptrdiff_t((k + 1) * b)));
        ASSERT_GE(block, 2);
        EXPECT_TRUE(direct.IsAllocated(block));
        EXPECT_TRUE(direct.GetBlock(block).empty());
        EXPECT_TRUE(memory.GetBlock(block).empty());
        EXPECT_EQ(direct.FillerByte(block), -1);
        EXPECT_EQ(memory.FillerByte(block), -1);
    }
    for (size_t k = 0; k < 4; ++k) {
        const Bytes chunk(gone.begin() + ptrdiff_t(k * b), gone.begin() + ptrdiff_t((k + 1) * b));
        const int32_t block = BlockHolding(imageBytes, direct, chunk);
        ASSERT_GE(block, 2);
        for (BlockStore* store : {&direct, &memory}) {
            const auto data = store->GetBlock(block);
            ASSERT_GE(data.size(), b) << "block " << block;
            EXPECT_TRUE(std::equal(chunk.begin(), chunk.end(), data.begin()));
            EXPECT_EQ(store->FillerByte(block), -1);
        }
    }

    // Every block offered in one mode is offered in the other, with the same bytes; in memory mode
    // each kept block ends with the first bytes of the next kept one.
    int32_t offered = 0;
    Bytes previous;
    for (int32_t i = 2; i < direct.BlockCount(); ++i) {
        const auto inMemory = memory.GetBlock(i);
        const auto read = direct.GetBlock(i);
        const Bytes fromDisk(read.begin(), read.end());
        ASSERT_EQ(inMemory.empty(), fromDisk.empty()) << "block " << i;
        if (inMemory.empty()) continue;
        ++offered;
        EXPECT_TRUE(std::equal(inMemory.begin(), inMemory.begin() + ptrdiff_t(b), fromDisk.begin()));
        if (!previous.empty()) {
            EXPECT_TRUE(std::equal(previous.begin() + ptrdiff_t(b), previous.end(), inMemory.begin()));
        }
        previous.assign(inMemory.begin(), inMemory.end());
    }
    EXPECT_GE(offered, 4);  // the deleted file, and whatever formatting left that is not filler
    const int32_t onesBlock = BlockHolding(imageBytes, direct, Bytes(b, 0xFF));
    ASSERT_GE(onesBlock, 2);
    EXPECT_TRUE(memory.GetBlock(onesBlock).empty());
    const uint64_t reads = direct.BlockReads();
    EXPECT_TRUE(direct.GetBlock(onesBlock).empty());
    EXPECT_EQ(direct.BlockReads(), reads) << "a filler block is read only once";
    // Filler blocks are not offered, but which byte fills them is told, for a stream that runs through
    // one inside a long record; a fresh direct store reads the block to tell.
    EXPECT_EQ(memory.FillerByte(onesBlock), 0xFF);
    EXPECT_EQ(direct.FillerByte(onesBlock), 0xFF);
    BlockStore fresh;
    ASSERT_EQ(fresh.Prepare(LayoutOfImage(image, false), nullptr), BlockStore::PrepareResult::Ready);
    EXPECT_EQ(fresh.FillerByte(onesBlock), 0xFF);
    const int32_t zerosBlock = BlockHolding(imageBytes, direct, Bytes(b, 0x00));
    ASSERT_GE(zerosBlock, 2);
    const int expected = direct.IsAllocated(zerosBlock) ? -1 : 0x00;
    EXPECT_EQ(memory.FillerByte(zerosBlock), expected);
    EXPECT_EQ(fresh.FillerByte(zerosBlock), expected);
    EXPECT_EQ(fresh.FillerByte(fresh.BlockCount()), -1);

    // A file's next piece lies in the free blocks after its last one, past live files' blocks, and wraps
    // from the volume's end to its start as the allocator does where asked to.
    const int32_t goneFirst = BlockHolding(imageBytes, direct, Bytes(gone.begin(), gone.begin() + ptrdiff_t(b)));
    const int32_t last = direct.BlockCount() - 1;
    ASSERT_FALSE(direct.IsAllocated(last));
    EXPECT_EQ(direct.NextFreeBlock(goneFirst), goneFirst + 1);
    EXPECT_EQ(direct.NextFreeBlock(last), -1);
    int32_t firstFree = 2;
    while (direct.IsAllocated(firstFree)) ++firstFree;
    ASSERT_LE(firstFree, goneFirst);
    EXPECT_EQ(direct.NextFreeBlock(last, true), firstFree) << "the blocks live files own are passed over";
    EXPECT_EQ(direct.PreviousFreeBlock(firstFree), -1);
    EXPECT_EQ(direct.PreviousFreeBlock(firstFree, true), last);
    EXPECT_EQ(direct.PreviousFreeBlock(goneFirst), firstFree < goneFirst ? firstFree : -1) << "the live file is passed over";
}

INSTANTIATE_TEST_SUITE_P(Formats, BlockStoreOnFat,
                         ::testing::Values(FatCase {"fat12", 12, 1440, 1}, FatCase {"fat12_2k", 12, 4096, 4},
                                           FatCase {"fat16", 16, 16384, 4}, FatCase {"fat32", 32, 40960, 1}),
                         [](const ::testing::TestParamInfo<FatCase>& param) { return std::string(param.param.name); });

TEST(BlockStore, WithoutAFileSystemTheGridFollowsTheWorkbooksFoundByContent) {
    test::TempDir temp;
    const std::string path = temp.File("raw.img");
    Bytes bytes(512 * 400, 0);
    for (size_t s = 20; s < 60; ++s) bytes[s * 512 + 3] = uint8_t(s);  // data, so the blocks are kept
    ASSERT_TRUE(test::WriteFileBytes(path, bytes));

    BlockStoreLayout layout;
    layout.sourceName = path;
    layout.blockSectors = 8;
    layout.contentStarts = {21, 5, 29, 37, 6};  // remainder 5 twice first, then 5 three times
    for (bool inMemory : {false, true}) {
        layout.inMemory = inMemory;
        BlockStore store;
        ASSERT_EQ(store.Prepare(layout, nullptr), BlockStore::PrepareResult::Ready);
        EXPECT_EQ(store.FirstSector(), 5u);
        EXPECT_EQ(store.BlockAtSector(21), 4);
        EXPECT_EQ(store.BlockAtSector(22), -1);
        EXPECT_EQ(store.BlockAtSector(4), -1);
        EXPECT_EQ(store.BlockCount(), int32_t((400 - 5) / 8 + 2));
        const auto block = store.GetBlock(4);
        ASSERT_GE(block.size(), 8u * 512);
        EXPECT_EQ(block[3], 21);
        EXPECT_TRUE(store.GetBlock(2).empty());  // zeros
        EXPECT_TRUE(store.GetBlock(store.BlockCount() - 1).empty());
        EXPECT_TRUE(store.GetBlock(store.BlockCount()).empty());
    }

    BlockStore store;
    layout.blockSectors = 0;
    EXPECT_EQ(store.Prepare(layout, nullptr), BlockStore::PrepareResult::NoBlockSize);
    layout.blockSectors = 129;
    EXPECT_EQ(store.Prepare(layout, nullptr), BlockStore::PrepareResult::BadLayout);
    layout.blockSectors = 8;
    layout.sourceName = temp.File("missing.img");
    EXPECT_EQ(store.Prepare(layout, nullptr), BlockStore::PrepareResult::Unreadable);
    EXPECT_TRUE(store.Empty());
}

// Direct mode reads ahead while requests go forward. Whatever the order of requests (a scan in disk
// order, backward steps, jumps, a scan that runs into the source's end), each block comes back as the
// source holds it, with the sector after it, or zeros after the source's last block; and a scan in
// order takes far fewer reads than it has blocks.
TEST(BlockStore, DirectReadsGiveTheSourceBytesInAnyOrder) {
    test::TempDir temp;
    const std::string path = temp.File("raw.img");
    const Bytes bytes = PatternBytes(512 * 2000, 7);  // the last block ends the source
    ASSERT_TRUE(test::WriteFileBytes(path, bytes));
    BlockStoreLayout layout;
    layout.sourceName = path;
    layout.blockSectors = 4;
    BlockStore store;
    ASSERT_EQ(store.Prepare(layout, nullptr), BlockStore::PrepareResult::Ready);
    const size_t b = 4 * 512;
    const int32_t last = store.BlockCount() - 1;
    ASSERT_EQ(last, 2 + 2000 / 4 - 1);
    const auto expectBlock = [&](int32_t index) {
        const auto data = store.GetBlock(index);
        ASSERT_EQ(data.size(), b + 512) << "block " << index;
        const size_t at = size_t(store.SectorOfBlock(index)) * 512;
        for (size_t i = 0; i < b + 512; ++i) {
            const uint8_t expected = at + i < bytes.size() ? bytes[at + i] : 0;
            ASSERT_EQ(data[i], expected) << "block " << index << " byte " << i;
        }
    };
    const uint64_t before = store.BlockReads();
    for (int32_t i = 2; i <= last; ++i) expectBlock(i);
    const uint64_t scanReads = store.BlockReads() - before;
    EXPECT_LT(scanReads, uint64_t(last - 1) / 8) << "a scan in order reads ahead";
    std::vector<int32_t> order;
    for (int32_t i = last; i >= 2; i -= 37) order.push_back(i);  // backward
    for (int32_t i : {5, 6, 7, 300, 9, 301, 302, 303, 304, 400, 401, 402, 403, 200, 2}) order.push_back(i);
    for (int32_t i = last - 20; i <= last; i += 3) order.push_back(i);  // forward with gaps, to the end
    for (int32_t i = 2; i <= last; i += 60) order.push_back(i);        // gaps too wide to read ahead
    for (const int32_t i : order) expectBlock(i);
}

TEST(BlockStore, AStopDuringPreparationLeavesNoBlocks) {
    test::TempDir temp;
    const std::string path = temp.File("raw.img");
    ASSERT_TRUE(test::WriteFileBytes(path, PatternBytes(512 * 64, 3)));
    BlockStoreLayout layout;
    layout.sourceName = path;
    layout.blockSectors = 1;
    layout.inMemory = true;
    ScanProgress progress;
    progress.stopRequested = 1;
    BlockStore store;
    EXPECT_EQ(store.Prepare(layout, &progress), BlockStore::PrepareResult::Stopped);
    EXPECT_TRUE(store.Empty());
    EXPECT_TRUE(store.GetBlock(3).empty());
}

}  // namespace
}  // namespace tabulon
