// tabulon fragments and recover --fragments on a stick image where a deleted workbook lies in two
// pieces around a live file.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/fat_image_builder.h"
#include "support/mtools_image.h"
#include "support/test_environment.h"

namespace tabulon {
namespace {

using test::RunCommand;
using test::ShellQuote;
using Bytes = std::vector<uint8_t>;

// Whether some .xls file below `folder` begins with `original`.
bool SomeFileBeginsWith(const std::string& folder, const Bytes& original) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".xls") continue;
        const Bytes bytes = test::ReadFileBytes(entry.path().string());
        if (bytes.size() >= original.size() && std::equal(original.begin(), original.end(), bytes.begin())) return true;
    }
    return false;
}

class FragmentsCommand : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::MtoolsImage::ToolsAvailable()) GTEST_SKIP() << "needs mkfs.fat and mtools";
        ASSERT_TRUE(test::MakeWorkbook(dir.File("book.xls"), 700, 5, 2, 9));
        book = test::ReadFileBytes(dir.File("book.xls"));
        test::MtoolsImage image(dir.File("stick.img"));
        ASSERT_TRUE(image.Create(test::MtoolsImage::Format::Of(16, 16384, 4))) << image.LastOutput();
        ASSERT_TRUE(image.WriteFile("/hole.bin", test::PatternBytes(2048 * 16, 1)));
        ASSERT_TRUE(image.WriteFile("/live.bin", test::PatternBytes(2048 * 3, 2)));
        ASSERT_TRUE(image.DeleteFile("/hole.bin"));
        ASSERT_TRUE(image.CopyIn(dir.File("book.xls"), "/REPORT.XLS"));
        ASSERT_TRUE(image.DeleteFile("/REPORT.XLS"));
        stick = image.Path();
    }

    test::TempDir dir;
    Bytes book;
    std::string stick;
    const std::string cli = ShellQuote(test::CliPath());
};

TEST_F(FragmentsCommand, ListsAndSavesTheCandidates) {
    const std::string out = dir.File("out");
    auto run = RunCommand(cli + " fragments " + ShellQuote(stick) + " --node 0/0 --to " + ShellQuote(out) + " 2>&1");
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_NE(run.output.find("for _EPORT.XLS (0/0) in _EPORT"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("0/0:0  _EPORT_1.xls"), std::string::npos) << run.output;
    EXPECT_TRUE(std::filesystem::exists(out + "/_EPORT/_EPORT_1.xls")) << run.output;
    EXPECT_TRUE(SomeFileBeginsWith(out, book)) << run.output;

    for (const char* node : {"0", "0/5", "x"}) {
        auto refused = RunCommand(cli + " fragments " + ShellQuote(stick) + " --node " + node + " 2>&1");
        EXPECT_EQ(refused.exitStatus, 1) << node << ": " << refused.output;
    }
    EXPECT_EQ(RunCommand(cli + " fragments " + ShellQuote(stick) + " --node 0/0 --block-size 200 2>&1").exitStatus, 2);
}

// A candidate's printed id names it in every later command: the file is scanned again and the same
// candidate is found, with the same bytes as the one the fragments command saved.
TEST_F(FragmentsCommand, CandidateIdsWorkInEveryCommandThatTakesAnId) {
    const std::string out = dir.File("out");
    auto listed = RunCommand(cli + " fragments " + ShellQuote(stick) + " --node 0/0 --max-steps 5000 --to " +
                             ShellQuote(out) + " 2>&1");
    ASSERT_EQ(listed.exitStatus, 0) << listed.output;
    ASSERT_NE(listed.output.find("  0/0:0  _EPORT_1.xls"), std::string::npos) << listed.output;
    const Bytes candidate = test::ReadFileBytes(out + "/_EPORT/_EPORT_1.xls");
    ASSERT_TRUE(std::equal(book.begin(), book.end(), candidate.begin())) << listed.output;

    const std::string one = dir.File("one");
    auto saved = RunCommand(cli + " save " + ShellQuote(stick) + " --node 0/0:0 --max-steps 5000 --to " + ShellQuote(one) + " 2>&1");
    ASSERT_EQ(saved.exitStatus, 0) << saved.output;
    EXPECT_EQ(test::ReadFileBytes(one + "/_EPORT_1.xls"), candidate);

    auto fromFile = RunCommand(cli + " preview " + ShellQuote(out + "/_EPORT/_EPORT_1.xls") + " --format csv --sheet 2");
    auto fromId = RunCommand(cli + " preview " + ShellQuote(stick) + " --node 0/0:0 --max-steps 5000 --format csv --sheet 2 2>/dev/null");
    ASSERT_EQ(fromId.exitStatus, 0) << fromId.output;
    EXPECT_EQ(fromId.output, fromFile.output);
    EXPECT_GT(fromId.output.size(), 1000u);
    auto exported = RunCommand(cli + " export " + ShellQuote(stick) + " --node 0/0:0 --to " + ShellQuote(dir.File("c.xls")) + " 2>&1");
    EXPECT_EQ(exported.exitStatus, 0) << exported.output;

    auto again = RunCommand(cli + " fragments " + ShellQuote(stick) + " --node 0/0:0 2>&1");
    EXPECT_EQ(again.exitStatus, 1);
    EXPECT_NE(again.output.find("result of fragment scanning"), std::string::npos) << again.output;
    for (const char* id : {"0/0:7", "0/9:0", "0:0", "0/0:x"}) {
        auto missing = RunCommand(cli + " preview " + ShellQuote(stick) + " --node " + id + " 2>&1");
        EXPECT_EQ(missing.exitStatus, 1) << id;
        EXPECT_NE(missing.output.find(std::string("no node '") + id + "' in"), std::string::npos) << missing.output;
    }
}

TEST_F(FragmentsCommand, NegativeStepAndCandidateCountsAreRefused) {
    for (const std::string& command : {" fragments " + ShellQuote(stick) + " --node 0/0", " recover " + ShellQuote(stick) + " --to " +
                                           ShellQuote(dir.File("r")) + " --fragments"}) {
        auto refused = RunCommand(cli + command + " --max-steps -1 2>&1");
        EXPECT_EQ(refused.exitStatus, 2) << refused.output;
        EXPECT_NE(refused.output.find("--max-steps: '-1' is negative"), std::string::npos) << refused.output;
        refused = RunCommand(cli + command + " --candidates -2 2>&1");
        EXPECT_EQ(refused.exitStatus, 2) << refused.output;
        EXPECT_NE(refused.output.find("--candidates: '-2' is negative: give a number of candidates"), std::string::npos)
            << refused.output;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("r")));
    // 0 stays "until done".
    EXPECT_EQ(RunCommand(cli + " fragments " + ShellQuote(stick) + " --node 0/0 --max-steps 0 2>&1").exitStatus, 0);
}

TEST_F(FragmentsCommand, RecoverRebuildsDeletedWorkbooksBeforeSaving) {
    const std::string out = dir.File("all");
    auto run = RunCommand(cli + " recover " + ShellQuote(stick) + " --to " + ShellQuote(out) + " --fragments 2>&1");
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_NE(run.output.find("fragment scan: 1 of 1 deleted or content-found files gave"), std::string::npos) << run.output;
    // The tree names the rebuilt folder and candidates by ids that hold in a later run.
    EXPECT_NE(run.output.find("\n  [0/0:] _EPORT/"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\n    [0/0:0] _EPORT_1.xls"), std::string::npos) << run.output;
    EXPECT_TRUE(SomeFileBeginsWith(out + "/Rebuilt from fragments", book)) << run.output;
    // The plain copy of the deleted entry is saved too, as it always was.
    EXPECT_TRUE(std::filesystem::exists(out + "/Root folder/_EPORT.XLS")) << run.output;
}

TEST_F(FragmentsCommand, ASourceWithoutFileSystemNeedsABlockSize) {
    Bytes disk(512 * 2048, 0);
    std::copy(book.begin(), book.end(), disk.begin() + 512 * 64);
    const std::string bare = dir.File("bare.img");
    ASSERT_TRUE(test::WriteFileBytes(bare, disk));
    auto without = RunCommand(cli + " fragments " + ShellQuote(bare) + " --node 2/0 2>&1");
    EXPECT_EQ(without.exitStatus, 1);
    EXPECT_NE(without.output.find("--block-size"), std::string::npos) << without.output;
    const std::string out = dir.File("bare-out");
    auto with = RunCommand(cli + " fragments " + ShellQuote(bare) + " --node 2/0 --block-size 8 --in-memory --to " +
                           ShellQuote(out) + " 2>&1");
    ASSERT_EQ(with.exitStatus, 0) << with.output;
    EXPECT_TRUE(SomeFileBeginsWith(out, book)) << with.output;
}


// Byte runs (image offset, length) that report.xml gives the file named `name`.
std::vector<std::pair<uint64_t, uint64_t>> RunsOf(const std::string& report, const std::string& name) {
    std::vector<std::pair<uint64_t, uint64_t>> runs;
    const size_t at = report.find("<filename>" + name + "</filename>");
    if (at == std::string::npos) return runs;
    const size_t end = report.find("</fileobject>", at);
    for (size_t run = report.find("<byte_run ", at); run < end; run = report.find("<byte_run ", run + 1)) {
        const size_t offset = report.find("img_offset=\"", run) + 12, length = report.find("len=\"", run) + 5;
        runs.emplace_back(std::stoull(report.substr(offset)), std::stoull(report.substr(length)));
    }
    return runs;
}

// Two deleted copies of one workbook, written into the holes of a stick: B1 | live | A1 | B2 | live | A2.
// A's first piece runs on disk into B's second, which continues it just as well; B's directory entry took
// A's slot, so A is found by content. Each free block ends up in one file's first candidate: the file that
// loses more without the shared blocks keeps them, the other is rebuilt from its own and keeps its earlier
// candidate last, and every rebuilt candidate holds the whole workbook (the one found by content too, up to
// its document's end).
TEST(FragmentClaims, TwoDeletedFilesNeverShareABlockInTheirFirstCandidates) {
    ASSERT_TRUE(test::MtoolsImage::ToolsAvailable()) << "needs mkfs.fat and mtools (scripts/install-deps.sh)";
    test::TempDir dir;
    ASSERT_TRUE(test::MakeWorkbook(dir.File("book.xls"), 700, 5, 2, 9));
    const Bytes book = test::ReadFileBytes(dir.File("book.xls"));
    const size_t cluster = 2048, clusters = (book.size() + cluster - 1) / cluster, half = clusters / 2;
    test::MtoolsImage image(dir.File("stick.img"));
    ASSERT_TRUE(image.Create(test::MtoolsImage::Format::Of(16, 16384, 4))) << image.LastOutput();
    ASSERT_TRUE(image.WriteFile("/H1.BIN", test::PatternBytes(half * cluster, 1)));
    ASSERT_TRUE(image.WriteFile("/L1.BIN", test::PatternBytes(cluster, 2)));
    ASSERT_TRUE(image.WriteFile("/H2.BIN", test::PatternBytes(half * cluster, 3)));
    ASSERT_TRUE(image.WriteFile("/X.BIN", test::PatternBytes((clusters - half) * cluster, 4)));
    ASSERT_TRUE(image.WriteFile("/L2.BIN", test::PatternBytes(cluster, 5)));
    ASSERT_TRUE(image.DeleteFile("/H2.BIN"));
    ASSERT_TRUE(image.CopyIn(dir.File("book.xls"), "/A.XLS"));
    ASSERT_TRUE(image.DeleteFile("/H1.BIN"));
    ASSERT_TRUE(image.DeleteFile("/X.BIN"));
    ASSERT_TRUE(image.CopyIn(dir.File("book.xls"), "/B.XLS"));
    ASSERT_TRUE(image.DeleteFile("/A.XLS"));
    ASSERT_TRUE(image.DeleteFile("/B.XLS"));

    const std::string out = dir.File("out");
    auto run = RunCommand(ShellQuote(test::CliPath()) + " recover " + ShellQuote(image.Path()) + " --to " +
                          ShellQuote(out) + " --fragments 2>&1");
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_NE(run.output.find("_.XLS: gave "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("its earlier candidate comes last"), std::string::npos) << run.output;

    const std::string rebuilt = out + "/Rebuilt from fragments";
    std::vector<std::string> firsts;
    for (const auto& folder : std::filesystem::directory_iterator(rebuilt)) {
        const std::string name = folder.path().filename().string();
        for (const auto& candidate : std::filesystem::directory_iterator(folder.path())) {
            const Bytes bytes = test::ReadFileBytes(candidate.path().string());
            EXPECT_TRUE(bytes.size() >= book.size() && std::equal(book.begin(), book.end(), bytes.begin()))
                << candidate.path();
        }
        firsts.push_back(name + "_1.xls");
    }
    EXPECT_TRUE(std::filesystem::exists(rebuilt + "/_/__2.xls")) << run.output;
    ASSERT_EQ(firsts.size(), 2u) << run.output;
    const Bytes reportBytes = test::ReadFileBytes(out + "/report.xml");
    const std::string report(reportBytes.begin(), reportBytes.end());
    const auto first = RunsOf(report, firsts[0]), second = RunsOf(report, firsts[1]);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    for (const auto& [a, aLength] : first)
        for (const auto& [b, bLength] : second) EXPECT_TRUE(a + aLength <= b || b + bLength <= a) << a << " " << b;
}

// The allocator reached the volume's last cluster while writing the workbook and went on at the first
// free cluster after the data area's start. The deleted entry's clusters, taken as consecutive, end with
// the volume, short of the size it records: its plain copy is said to be cut (exit status 1), and the
// search still runs to the recorded size and rebuilds the file.
TEST(WrappedAllocation, AWorkbookThatWrappedAtTheVolumesEndIsRebuiltWhole) {
    test::TempDir dir;
    ASSERT_TRUE(test::MakeWorkbook(dir.File("book.xls"), 700, 5, 2, 9));
    const Bytes book = test::ReadFileBytes(dir.File("book.xls"));
    test::FatImageBuilder volume = test::FatImageBuilder::Fat16(16384, 1);
    const uint32_t bytesPerCluster = volume.ClusterBytes(), last = volume.ClusterCount() + 1;
    const uint32_t clusters = uint32_t((book.size() + bytesPerCluster - 1) / bytesPerCluster), atEnd = 30;
    ASSERT_GT(clusters, 2 * atEnd);
    // A live file in clusters 2 to 39; the workbook's last 30 clusters, then clusters 40 onwards.
    std::vector<uint32_t> live, placed;
    for (uint32_t c = 2; c < 40; ++c) live.push_back(c);
    for (uint32_t c = last + 1 - atEnd; c <= last; ++c) placed.push_back(c);
    for (uint32_t c = 40; placed.size() < clusters; ++c) placed.push_back(c);
    volume.Chain(live);
    volume.WriteData(live, test::PatternBytes(live.size() * bytesPerCluster, 7));
    volume.WriteData(placed, book);
    volume.WriteSlots(volume.RootDirSector(), 0,
                      {test::FatImageBuilder::ShortSlot("LIVE    BIN", 0x20, 2, uint32_t(live.size() * bytesPerCluster)),
                       test::FatImageBuilder::ShortSlot("\xE5" "EPORT  XLS", 0x20, placed.front(), uint32_t(book.size()))});
    ASSERT_TRUE(volume.SaveTo(dir.File("stick.img")));

    const std::string out = dir.File("out");
    auto run = RunCommand(test::Cli() + " recover " + ShellQuote(dir.File("stick.img")) + " --to " + ShellQuote(out) +
                          " --fragments 2>&1");
    EXPECT_EQ(run.exitStatus, 1) << run.output;
    EXPECT_NE(run.output.find("not saved whole: " + out + "/Root folder/_EPORT.XLS: the source ends inside the file"),
              std::string::npos)
        << run.output;
    ASSERT_TRUE(std::filesystem::exists(out + "/Rebuilt from fragments")) << run.output;
    EXPECT_TRUE(SomeFileBeginsWith(out + "/Rebuilt from fragments", book)) << run.output;
}

}  // namespace
}  // namespace tabulon
