// The FAT format: allocation-table entries decoded in all three widths, from packed bytes and from
// volumes made by mkfs.fat and mtools.

#include "common/fat_format.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/mtools_image.h"
#include "support/test_environment.h"

namespace tabulon {
namespace {

TEST(FatFormat, EntriesDecodeInEachWidth) {
    // FAT12 packs clusters 0..3 as 0xFF8, 0xFFF, 0x003, 0xABC in six bytes.
    const std::vector<uint8_t> fat12 = {0xF8, 0xFF, 0xFF, 0x03, 0xC0, 0xAB};
    const std::vector<uint8_t> fat16 = {0xF8, 0xFF, 0xFF, 0xFF, 0x03, 0x00, 0xF7, 0xFF};
    const std::vector<uint8_t> fat32 = {0xF8, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0x00, 0x00, 0xF0};
    struct Case {
        FatType type;
        const std::vector<uint8_t>& table;
        uint32_t cluster;
        uint64_t offset;
        uint32_t value;
    };
    const Case cases[] = {
        {FatType::Fat12, fat12, 0, 0, 0xFF8}, {FatType::Fat12, fat12, 1, 1, 0xFFF},
        {FatType::Fat12, fat12, 2, 3, 0x003}, {FatType::Fat12, fat12, 3, 4, 0xABC},
        {FatType::Fat16, fat16, 0, 0, 0xFFF8}, {FatType::Fat16, fat16, 2, 4, 0x0003},
        {FatType::Fat16, fat16, 3, 6, 0xFFF7},
        {FatType::Fat32, fat32, 0, 0, 0x0FFFFFF8}, {FatType::Fat32, fat32, 1, 4, 0xFFFFFFFF},
        // The reserved top bits are kept: callers mask them when they compare.
        {FatType::Fat32, fat32, 2, 8, 0xF0000003},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(FatEntryOffset(c.type, c.cluster), c.offset) << int(c.type) << " cluster " << c.cluster;
        ASSERT_LE(c.offset + FatEntryBytes(c.type), c.table.size());
        EXPECT_EQ(DecodeFatEntry(c.type, c.cluster, c.table.data() + c.offset), c.value)
            << int(c.type) << " cluster " << c.cluster;
    }
    EXPECT_EQ(DecodeFatEntry(FatType::Fat32, 2, fat32.data() + 8) & kFat32EntryMask, 3u);
    EXPECT_EQ(FatEntryOffset(FatType::None, 5), 0u);
}

// mkfs.fat writes the media byte into entry 0 and an end-of-chain mark into entry 1; on FAT32 the root
// folder's cluster ends its chain at once. The boot sector says where the table starts.
TEST(FatFormat, FreshVolumesFromMkfsDecode) {
    if (!test::MtoolsImage::ToolsAvailable()) GTEST_SKIP() << "needs mkfs.fat and mtools";
    test::TempDir dir;
    struct Case {
        int bits;
        uint32_t sizeKiB;
        FatType type;
    };
    for (const Case& c : {Case {12, 1024, FatType::Fat12}, Case {16, 16384, FatType::Fat16}, Case {32, 65536, FatType::Fat32}}) {
        SCOPED_TRACE(c.bits);
        test::MtoolsImage image(dir.File("fat" + std::to_string(c.bits) + ".img"));
        ASSERT_TRUE(image.Create(test::MtoolsImage::Format::Of(c.bits, c.sizeKiB))) << image.LastOutput();
        const std::vector<uint8_t> boot = image.ReadAt(0, 512);
        ASSERT_EQ(boot.size(), 512u);
        EXPECT_TRUE(HasSectorSignature(boot.data()));
        EXPECT_EQ(LoadU16(boot.data() + fat_boot_field::kBytesPerSector), 512);
        const uint32_t reserved = LoadU16(boot.data() + fat_boot_field::kReservedSectors);
        const std::vector<uint8_t> table = image.ReadAt(uint64_t(reserved) * 512, 512);
        ASSERT_EQ(table.size(), 512u);

        const FatMarkers marks = MarkersOf(c.type);
        const uint8_t media = boot[fat_boot_field::kMedia];
        const uint32_t mask = c.type == FatType::Fat32 ? kFat32EntryMask : marks.last;
        EXPECT_EQ(DecodeFatEntry(c.type, 0, table.data() + FatEntryOffset(c.type, 0)) & mask, (marks.last & ~0xFFu) | media);
        EXPECT_GE(DecodeFatEntry(c.type, 1, table.data() + FatEntryOffset(c.type, 1)) & mask, marks.endOfChain);
        if (c.type == FatType::Fat32) {
            const uint32_t root = LoadU32(boot.data() + fat_boot_field::kRootCluster);
            ASSERT_LT(FatEntryOffset(c.type, root) + 4, table.size());
            EXPECT_GE(DecodeFatEntry(c.type, root, table.data() + FatEntryOffset(c.type, root)) & mask, marks.endOfChain);
            EXPECT_EQ(boot[fat_boot_field::kExtendedSignature32], kExtendedBootSignature);
        } else {
            EXPECT_EQ(boot[fat_boot_field::kExtendedSignature16], kExtendedBootSignature);
        }
    }
}

}  // namespace
}  // namespace tabulon
