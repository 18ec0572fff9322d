// Which sources the data dialog and `tabulon sources` offer: a fake /sys tree over image files made
// with mkfs.fat, and a real loop device.

#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include "source/source_discovery.h"
#include "support/loop_device.h"
#include "support/test_environment.h"

namespace tabulon {
namespace {

namespace fs = std::filesystem;

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// A block device of the fake tree: its /sys folder (with "size", and "partition" for partitions) and
// its device node, a regular file holding `content`.
struct FakeDevice {
    std::string name;
    bool partition = false;
    std::string content;  // "fat12", "fat32", "zeros" or "" (no node at all)
    std::string label;
    uint64_t sysSectors = 20480;
};

class FakeSysTree {
public:
    FakeSysTree() {
        paths_.sysClassBlock = dir_.File("sys/class/block");
        paths_.sysBlock = dir_.File("sys/block");
        paths_.devDir = dir_.File("dev");
        fs::create_directories(paths_.sysClassBlock);
        fs::create_directories(paths_.sysBlock);
        fs::create_directories(paths_.devDir);
    }
    void Add(const FakeDevice& device) {
        const std::string folder = paths_.sysClassBlock + "/" + device.name;
        fs::create_directories(folder);
        WriteText(folder + "/size", std::to_string(device.sysSectors) + "\n");
        if (device.partition) WriteText(folder + "/partition", "1\n");
        else fs::create_directories(paths_.sysBlock + "/" + device.name);
        const std::string node = paths_.devDir + "/" + device.name;
        if (device.content == "zeros") {
            ASSERT_EQ(test::RunCommand("truncate -s 10M " + node).exitStatus, 0);
        } else if (device.content == "fat12" || device.content == "fat32") {
            const std::string bits = device.content == "fat12" ? "12 -C " + node + " 1440" : "32 -C " + node + " 40960";
            const std::string label = device.label.empty() ? "" : " -n " + device.label;
            auto made = test::RunCommand("mkfs.fat" + label + " -F " + bits);
            ASSERT_EQ(made.exitStatus, 0) << made.output;
        }
    }
    const DiscoveryPaths& Paths() const { return paths_; }
    std::string Device(const std::string& name) const { return paths_.devDir + "/" + name; }

private:
    test::TempDir dir_;
    DiscoveryPaths paths_;
};

TEST(SourceDiscovery, ListsFatVolumesAndWholeDisksFromTheSysTree) {
    ASSERT_TRUE(test::HasProgram("mkfs.fat"));
    FakeSysTree tree;
    tree.Add({"sdb", false, "zeros", "", 20480});          // a disk with a partition table: HD0, no volume
    tree.Add({"sdb1", true, "fat32", "PHOTOS", 81920});     // a FAT32 partition with a label
    tree.Add({"sdb2", true, "zeros", "", 20480});           // a partition without a file system
    tree.Add({"sdc", false, "fat12", "", 2880});            // a stick formatted without a partition table
    tree.Add({"loop0", false, "fat12", "", 0});             // an empty loop device (size 0)
    tree.Add({"ram0", false, "fat12", "", 2880});           // RAM disks are never offered
    tree.Add({"sdd1", true, "", "", 2048});                 // announced in /sys without a device node
    const DiscoveryResult found = DiscoverSources(tree.Paths());

    std::vector<std::string> names;
    for (const auto& source : found.sources) names.push_back(source.name);
    EXPECT_EQ(names, (std::vector<std::string> {tree.Device("sdb1"), tree.Device("sdc"), "HD0", "HD1"}));
    ASSERT_EQ(found.sources.size(), 4u);
    const DiscoveredSource& photos = found.sources[0];
    EXPECT_EQ(photos.kind, DiscoveredSource::Kind::Volume);
    EXPECT_EQ(photos.fileSystem, "FAT32");
    EXPECT_EQ(photos.volumeLabel, "PHOTOS");
    EXPECT_EQ(photos.sectorCount, 81920u);
    EXPECT_EQ(photos.label, tree.Device("sdb1") + "  [PHOTOS]  (40.00M)");
    EXPECT_EQ(found.sources[1].fileSystem, "FAT");
    EXPECT_EQ(found.sources[1].label, tree.Device("sdc") + "  (1.41M)");
    EXPECT_EQ(found.sources[2].kind, DiscoveredSource::Kind::Disk);
    EXPECT_EQ(found.sources[2].devicePath, tree.Device("sdb"));
    EXPECT_EQ(found.sources[2].label, "HD0  (10.00M)");
    EXPECT_EQ(found.sources[3].devicePath, tree.Device("sdc"));
    EXPECT_EQ(found.refused, 0);
}

TEST(SourceDiscovery, AnEmptySysTreeOffersNothing) {
    FakeSysTree tree;
    const DiscoveryResult found = DiscoverSources(tree.Paths());
    EXPECT_TRUE(found.sources.empty());
    EXPECT_EQ(found.refused, 0);
}

TEST(SourceDiscovery, SizeTextSwitchesToGigabytesAtTheSameSectorCount) {
    const std::pair<uint64_t, const char*> cases[] = {
        {0, "0.00M"},
        {2048, "1.00M"},
        {2091008, "1021.00M"},
        {2091009, "1.00G"},
        {uint64_t(1) << 33, "4096.00G"},  // 4 TiB: beyond 32-bit sector counts
    };
    for (const auto& [sectors, text] : cases) EXPECT_EQ(SourceSizeText(sectors), text) << sectors;
    EXPECT_EQ(SourceLabel("/dev/sdb1", "", 2048), "/dev/sdb1  (1.00M)");
}

// A stick image attached as /dev/loopN carries FAT without a partition table: it is listed as a
// volume, by the library and by `tabulon sources --json`.
TEST(SourceDiscovery, ListsALoopAttachedFatImage) {
    ASSERT_EQ(geteuid(), 0u) << "attaching a loop device needs root";
    ASSERT_TRUE(test::HasProgram("losetup") && test::HasProgram("mkfs.fat"));
    test::TempDir dir;
    const std::string image = dir.File("stick.img");
    ASSERT_EQ(test::RunCommand("mkfs.fat -F 16 -n LOOPSTICK -C " + image + " 32768").exitStatus, 0);
    test::LoopDevice loop(image);
    ASSERT_FALSE(loop.Path().empty()) << "losetup could not attach " << image;

    const DiscoveryResult found = DiscoverSources();
    auto listed = std::find_if(found.sources.begin(), found.sources.end(),
                               [&](const DiscoveredSource& source) { return source.name == loop.Path(); });
    ASSERT_NE(listed, found.sources.end()) << loop.Path() << " not discovered";
    EXPECT_EQ(listed->fileSystem, "FAT");
    EXPECT_EQ(listed->volumeLabel, "LOOPSTICK");
    EXPECT_EQ(listed->sectorCount, 65536u);

    const std::string json = dir.File("sources.json");
    auto run = test::RunCommand("(" + test::CliPath() + " sources --json 2>/dev/null) > " + json);
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    const std::vector<uint8_t> printed = test::ReadFileBytes(json);
    auto document = nlohmann::json::parse(printed.begin(), printed.end());
    bool inJson = false;
    for (const auto& source : document["sources"])
        if (source["name"] == loop.Path()) {
            inJson = true;
            EXPECT_EQ(source["kind"], "volume");
            EXPECT_EQ(source["sectorCount"], 65536);
            EXPECT_EQ(source["text"], loop.Path() + "  [LOOPSTICK]  (32.00M)");
        }
    EXPECT_TRUE(inJson) << std::string(printed.begin(), printed.end());
}

}  // namespace
}  // namespace tabulon
