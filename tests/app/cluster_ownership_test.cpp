// Which clusters live files own, read from real FAT images for the fragment search's block store.

#include "app/cluster_ownership.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "common/little_endian.h"
#include "support/mtools_image.h"
#include "support/test_environment.h"

namespace tabulon {
namespace {

using test::MtoolsImage;
using Bytes = std::vector<uint8_t>;

// Takes the first 62 bytes of sector 0, the boot parameters ReadClusterOwnership is given, so a
// test can spoil single fields in a copy without touching the image.
std::array<uint8_t, 62> BootCopyOf(const MtoolsImage& image) {
    const Bytes boot = image.ReadAt(0, 512);
    std::array<uint8_t, 62> copy {};
    std::copy_n(boot.begin(), copy.size(), copy.begin());
    return copy;
}

// The first data sector, from the boot sector on its own.
uint32_t DataStartOf(const MtoolsImage& image) {
    const Bytes boot = image.ReadAt(0, 512);
    // Sectors per table: the 16-bit field at offset 22 is zero on FAT32, which keeps the count in
    // the 32-bit field at offset 36 instead.
    const uint32_t perFat = LoadU16(boot.data() + 22) != 0 ? LoadU16(boot.data() + 22) : LoadU32(boot.data() + 36);
    // Reserved sectors, plus the number of tables times the sectors per table, plus the root
    // directory sectors rounded up. For example, 512 root entries take 512*32 = 16384 bytes, and
    // (16384+511)/512 = 32 sectors.
    return LoadU16(boot.data() + 14) + boot[16] * perFat + (LoadU16(boot.data() + 17) * 32u + 511) / 512;
}

// Builds the layout that BlockStore::Prepare takes, filling its clusters from the image with
// partition start 0 and no progress. EXPECT is used rather than ASSERT because gtest's ASSERT
// macros only work in functions that return void.
BlockStoreLayout LayoutOfImage(const MtoolsImage& image) {
    BlockStoreLayout layout;
    layout.sourceName = image.Path();
    layout.fatFound = true;
    EXPECT_EQ(ReadClusterOwnership(image.Path(), BootCopyOf(image), 0, DataStartOf(image), nullptr, layout.clusters),
              ClusterOwnershipResult::Ready);
    return layout;
}

// Which allocation-table values give a cluster away: written into a live file's entry on real images.
TEST(ClusterOwnership, AllocationValuesFollowTheTableWidth) {
    if (!MtoolsImage::ToolsAvailable()) GTEST_SKIP() << "mkfs.fat and mtools are not installed";
    struct Case {
        int fatBits;
        uint32_t value;
        bool allocated;
    };
    // Per table width, the value written into cluster 5's entry and whether the cluster must then
    // count as allocated. 0xF0000003 must count as allocated on FAT32, as 3 does.
    const Case cases[] = {
        {16, 0xFFFF, true},      {16, 0xFFF8, false},     {16, 0xFFF7, false},     {16, 0x0003, true},
        {16, 0x0001, false},     {32, 0x0FFFFFFF, true},  {32, 0x0FFFFFF8, false}, {32, 0x00000003, true},
        {32, 0xF0000003, true},  {32, 0x00000000, false}, {12, 0xFFF, true},       {12, 0xFF8, false},
        {12, 0x003, true},       {12, 0x000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "FAT" << c.fatBits << " value " << std::hex << c.value);
        test::TempDir temp;
        MtoolsImage image(temp.File("v.img"));
        const uint32_t size = c.fatBits == 12 ? 1440 : c.fatBits == 16 ? 16384 : 65536;
        ASSERT_TRUE(image.Create(MtoolsImage::Format::Of(c.fatBits, size, c.fatBits == 32 ? 1 : 4)));
        // The first table starts right after the reserved sectors, read from bytes 14-15 and
        // counted in 512-byte sectors.
        const uint32_t fatOffset = uint32_t(LoadU16(image.ReadAt(0, 512).data() + 14)) * 512;
        // Cluster 5's entry; the volume is empty, so only this entry decides.
        const int32_t cluster = 5;
        // Each entry is patched in the first table at cluster*width/8: FAT12 at 5*3/2 = 7, FAT16
        // at 5*2 = 10, FAT32 at 5*4 = 20.
        if (c.fatBits == 12) {
            Bytes pair = image.ReadAt(fatOffset + 7, 2);  // cluster 5 is odd: the high 12 bits of bytes 7-8
            // Keeps the low four bits, which belong to cluster 4's entry, and shifts the value
            // above them, so 0xFFF becomes 0xFFF0 combined with that nibble.
            uint16_t word = uint16_t(LoadU16(pair.data()) & 0x000F) | uint16_t(c.value << 4);
            StoreU16(pair.data(), word);
            ASSERT_TRUE(image.Patch(fatOffset + 7, pair));
        } else if (c.fatBits == 16) {
            Bytes entry(2);
            StoreU16(entry.data(), uint16_t(c.value));
            ASSERT_TRUE(image.Patch(fatOffset + 10, entry));
        } else {
            Bytes entry(4);
            StoreU32(entry.data(), c.value);
            // All 32 bits are written, so the 0xF0000003 case also sets the entry's top four bits.
            ASSERT_TRUE(image.Patch(fatOffset + 20, entry));
        }
        BlockStore store;
        ASSERT_EQ(store.Prepare(LayoutOfImage(image), nullptr), BlockStore::PrepareResult::Ready);
        EXPECT_EQ(store.IsAllocated(cluster), c.allocated);
        // The neighbours must stay free, so a wrong entry offset, or a FAT12 nibble spilling into
        // cluster 4 or 6, would show up here.
        EXPECT_FALSE(store.IsAllocated(cluster + 1));
        EXPECT_FALSE(store.IsAllocated(cluster - 1));
    }
}

// A stop request ends the reading, and boot parameters that do not describe a table, or a source that
// cannot be opened, give no ownership at all.
TEST(ClusterOwnership, StopsAndRefusesWhatIsNoTable) {
    if (!MtoolsImage::ToolsAvailable()) GTEST_SKIP() << "mkfs.fat and mtools are not installed";
    test::TempDir temp;
    MtoolsImage image(temp.File("v.img"));
    // One live file on a FAT16 image of four-sector clusters, so the ownership read has something
    // to mark.
    ASSERT_TRUE(image.Create(MtoolsImage::Format::Of(16, 16384, 4)));
    ASSERT_TRUE(image.WriteFile("/live.bin", test::PatternBytes(4 * 2048, 1)));
    const auto boot = BootCopyOf(image);
    const uint32_t dataStart = DataStartOf(image);

    ClusterOwnership ownership;
    ScanProgress progress;
    ASSERT_EQ(ReadClusterOwnership(image.Path(), boot, 0, dataStart, &progress, ownership), ClusterOwnershipResult::Ready);
    EXPECT_EQ(ownership.firstDataSector, dataStart);
    EXPECT_EQ(ownership.sectorsPerCluster, 4);
    // With a progress given, the read reports every cluster: its final position equals the cluster
    // count.
    EXPECT_EQ(progress.progressPos.load(), ownership.clusterCount);
    EXPECT_NE(ownership.owned.at(0), 0u) << "the live file's clusters";

    // A stop already requested before the call ends the read with Stopped. It also leaves owned
    // empty rather than holding the previous read's marks.
    progress.stopRequested = 1;
    EXPECT_EQ(ReadClusterOwnership(image.Path(), boot, 0, dataStart, &progress, ownership), ClusterOwnershipResult::Stopped);
    EXPECT_TRUE(ownership.owned.empty());

    struct Case {
        const char* what;
        size_t offset;
        uint16_t value;
        ClusterOwnershipResult result;
    };
    // Each case spoils one field of a copy of the boot parameters: byte 13 alone, the others as
    // 16-bit words. A per-table count of 0xFFFF sectors is 65535*512 = 33,553,920 bytes for one
    // table, more than this image holds.
    const Case cases[] = {
        {"sectors per cluster not a power of two", 13, 3, ClusterOwnershipResult::BadLayout},
        {"no reserved sectors", 14, 0, ClusterOwnershipResult::BadLayout},
        {"a table larger than the source", 22, 0xFFFF, ClusterOwnershipResult::BadLayout},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto bad = boot;
        if (c.offset == 13) bad[13] = uint8_t(c.value);
        else StoreU16(bad.data() + c.offset, c.value);
        EXPECT_EQ(ReadClusterOwnership(image.Path(), bad, 0, dataStart, nullptr, ownership), c.result);
        // A refused layout also leaves owned empty.
        EXPECT_TRUE(ownership.owned.empty());
    }
    // A data start of 0 is refused whatever the boot parameters say. A path that cannot be opened
    // gives Unreadable rather than BadLayout.
    EXPECT_EQ(ReadClusterOwnership(image.Path(), boot, 0, 0, nullptr, ownership), ClusterOwnershipResult::BadLayout);
    EXPECT_EQ(ReadClusterOwnership(temp.File("missing.img"), boot, 0, dataStart, nullptr, ownership),
              ClusterOwnershipResult::Unreadable);
}

}  // namespace
}  // namespace tabulon
