// tabulon fragments and recover --fragments on a stick image where a deleted workbook lies in two
// pieces around a live file.

#include <gtest/gtest.h>

#include <filesystem>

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

}  // namespace
}  // namespace tabulon
