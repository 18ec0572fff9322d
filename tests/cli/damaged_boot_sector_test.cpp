// FAT32 volumes whose boot sector is lost, loaded the way a user runs the program: from the backup copy
// where it survives, rebuilt from the FATs and the root directory where it does not, for every cluster
// size a formatter picks for such volumes.

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "support/mtools_image.h"
#include "support/test_environment.h"

namespace tabulon {
namespace {

using test::RunCommand;
using test::ShellQuote;

using test::Cli;

// A file saved from its clusters: the planted bytes, then at most the rest of its last cluster.
void ExpectSavedWhole(const std::string& saved, const std::vector<uint8_t>& planted, size_t clusterBytes) {
    const auto bytes = test::ReadFileBytes(saved);
    ASSERT_GE(bytes.size(), planted.size()) << saved;
    EXPECT_LT(bytes.size(), planted.size() + clusterBytes) << saved;
    EXPECT_TRUE(std::equal(planted.begin(), planted.end(), bytes.begin())) << saved;
}

TEST(DamagedBootSector, Fat32VolumeIsRecoveredWholeFromItsBackupOrItsTables) {
    if (!test::MtoolsImage::ToolsAvailable()) GTEST_SKIP() << "needs mkfs.fat and mtools";
    test::TempDir dir;
    ASSERT_TRUE(test::MakeWorkbook(dir.File("a.xls"), 60, 5, 1, 3));
    ASSERT_TRUE(test::MakeWorkbook(dir.File("b.xls"), 200, 6, 2, 4));
    const auto a = test::ReadFileBytes(dir.File("a.xls"));
    const auto b = test::ReadFileBytes(dir.File("b.xls"));
    const std::vector<uint8_t> zeroSector(512, 0);

    for (int sectorsPerCluster : {1, 8, 32, 64}) {
        for (bool backupLost : {false, true}) {
            SCOPED_TRACE("sectors per cluster " + std::to_string(sectorsPerCluster) +
                         (backupLost ? ", sectors 0 and 6 zeroed" : ", sector 0 zeroed"));
            const std::string tag = std::to_string(sectorsPerCluster) + (backupLost ? "b" : "a");
            test::MtoolsImage image(dir.File("fat32-" + tag + ".img"));
            // mtools takes a volume of fewer than 65,525 clusters for FAT16, so the larger clusters need
            // larger (sparse) images, as on real sticks.
            const uint32_t sizeKiB = std::max<uint32_t>(65536, uint32_t(sectorsPerCluster) * 35 * 1024);
            ASSERT_TRUE(image.Create(test::MtoolsImage::Format::Of(32, sizeKiB, sectorsPerCluster))) << image.LastOutput();
            ASSERT_TRUE(image.MakeDirectory("/Sales")) << image.LastOutput();
            ASSERT_TRUE(image.WriteFile("/Sales/a.xls", a)) << image.LastOutput();
            ASSERT_TRUE(image.WriteFile("/b.xls", b)) << image.LastOutput();
            ASSERT_TRUE(image.Patch(0, zeroSector));
            if (backupLost) {
                ASSERT_TRUE(image.Patch(6 * 512, zeroSector));
            }

            auto scan = RunCommand(Cli() + " scan --json " + ShellQuote(image.Path()) + " 2>/dev/null");
            ASSERT_EQ(scan.exitStatus, 0) << scan.output;
            auto json = nlohmann::json::parse(scan.output);
            EXPECT_EQ(json["fatFound"], true);
            EXPECT_EQ(json["fatKind"], "FAT32");
            EXPECT_EQ(json["blockSectors"], sectorsPerCluster);

            const std::string out = dir.File("out-" + tag);
            auto recover = RunCommand(Cli() + " recover " + ShellQuote(image.Path()) + " --to " + ShellQuote(out));
            EXPECT_EQ(recover.exitStatus, 0) << recover.output;
            ExpectSavedWhole(out + "/Root folder/Sales/a.xls", a, size_t(sectorsPerCluster) * 512);
            ExpectSavedWhole(out + "/Root folder/b.xls", b, size_t(sectorsPerCluster) * 512);
        }
    }
}

}  // namespace
}  // namespace tabulon
