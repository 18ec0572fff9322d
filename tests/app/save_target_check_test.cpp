// Saving onto the device being recovered is refused: the folder's file system is the source device
// itself, or a partition of the source disk. Device nodes are made with mknod (root).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>

#include "app/save_target_check.h"
#include "support/test_environment.h"

namespace tabulon {
namespace {

namespace fs = std::filesystem;

std::string Numbers(dev_t device) { return std::to_string(major(device)) + ":" + std::to_string(minor(device)); }

class SaveTargetCheck : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(stat(dir.Path().c_str(), &folder), 0);
        fakeSys = dir.File("sys-dev-block");
        fs::create_directories(fakeSys);
    }
    // A block device node with the given numbers.
    std::string Node(const std::string& name, dev_t numbers) {
        const std::string path = dir.File(name);
        EXPECT_EQ(mknod(path.c_str(), S_IFBLK | 0400, numbers), 0) << "mknod needs root";
        return path;
    }
    test::TempDir dir;
    struct stat folder {};
    std::string fakeSys;
};

TEST_F(SaveTargetCheck, RefusesAFolderOnTheSourceDeviceItself) {
    const std::string source = Node("volume", folder.st_dev);
    EXPECT_TRUE(SaveTargetIsOnSource(dir.Path(), source, fakeSys));
    // A folder that does not exist yet is judged by the nearest existing parent.
    EXPECT_TRUE(SaveTargetIsOnSource(dir.File("new/deeper"), source, fakeSys));
    const std::string other = Node("other", makedev(major(folder.st_dev), minor(folder.st_dev) + 1));
    EXPECT_FALSE(SaveTargetIsOnSource(dir.Path(), other, fakeSys));
}

TEST_F(SaveTargetCheck, RefusesAFolderOnAPartitionOfTheSourceDisk) {
    // /sys/dev/block/<folder's device> is a partition whose disk is 8:16.
    const fs::path disk = fs::path(fakeSys) / "devices" / "sdb";
    fs::create_directories(disk / "sdb1");
    std::ofstream(disk / "dev") << "8:16\n";
    std::ofstream(disk / "sdb1" / "partition") << "1\n";
    fs::create_directory_symlink(disk / "sdb1", fs::path(fakeSys) / Numbers(folder.st_dev));
    EXPECT_TRUE(SaveTargetIsOnSource(dir.Path(), Node("disk", makedev(8, 16)), fakeSys));
    EXPECT_FALSE(SaveTargetIsOnSource(dir.Path(), Node("another-disk", makedev(8, 32)), fakeSys));
}

TEST_F(SaveTargetCheck, AnImageFileSourceNeverRefuses) {
    const std::string image = dir.File("stick.img");
    ASSERT_TRUE(test::WriteFileBytes(image, std::vector<uint8_t>(4096, 0)));
    EXPECT_FALSE(SaveTargetIsOnSource(dir.Path(), image, fakeSys));
    EXPECT_FALSE(SaveTargetIsOnSource(dir.Path(), dir.File("missing.img"), fakeSys));
    EXPECT_FALSE(SaveTargetIsOnSource(dir.Path(), "", fakeSys));
}

}  // namespace
}  // namespace tabulon
