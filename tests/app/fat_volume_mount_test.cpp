// Mounting a source's FAT volume through the application layer, as the command line's ls and the
// desktop program do, on images made with mkfs.fat and mtools.

#include "app/fat_volume_mount.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/mtools_image.h"
#include "support/test_environment.h"

namespace tabulon {
namespace {

using test::MtoolsImage;

bool HasChild(const FileEntry& folder, const std::u16string& name) {
    for (const FileEntry& child : folder.children)
        if (child.Name() == name) return true;
    return false;
}

TEST(FatVolumeMount, MountsAndMountsAgain) {
    if (!MtoolsImage::ToolsAvailable()) GTEST_SKIP() << "mkfs.fat and mtools are not installed";
    test::TempDir dir;
    MtoolsImage image(dir.File("stick.img"));
    ASSERT_TRUE(image.Create(MtoolsImage::Format::Of(16, 16384, 4))) << image.LastOutput();
    ASSERT_TRUE(image.WriteFile("/Budget.xls", std::vector<uint8_t>(3000, 1)));

    MountedFatVolume mounted;
    ASSERT_EQ(MountFatVolume(image.Path(), false, mounted), FatMountOutcome::Mounted);
    ASSERT_NE(mounted.volume, nullptr);
    EXPECT_TRUE(HasChild(*mounted.volume->RootEntry(), u"Budget.xls"));

    // Mounting again into the same result releases the previous volume first.
    ASSERT_EQ(MountFatVolume(image.Path(), true, mounted), FatMountOutcome::Mounted);
    EXPECT_TRUE(HasChild(*mounted.volume->RootEntry(), u"Budget.xls"));
    EXPECT_NE(mounted.volume->LostEntry(), nullptr);
}

TEST(FatVolumeMount, SaysWhyNothingWasMounted) {
    test::TempDir dir;
    MountedFatVolume mounted;
    EXPECT_EQ(MountFatVolume(dir.File("missing.img"), false, mounted), FatMountOutcome::SourceUnopenable);
    const std::string zeros = dir.File("zeros.img");
    ASSERT_TRUE(test::WriteFileBytes(zeros, std::vector<uint8_t>(1 << 20, 0)));
    EXPECT_EQ(MountFatVolume(zeros, false, mounted), FatMountOutcome::NoFatVolume);
    EXPECT_EQ(mounted.volume, nullptr);
    EXPECT_EQ(mounted.disk, nullptr);
}

}  // namespace
}  // namespace tabulon
