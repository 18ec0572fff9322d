// The scan, save and recover commands on images made with mkfs.fat and mtools.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <tuple>

#include "common/version.h"
#include "support/mtools_image.h"
#include "support/test_environment.h"

namespace tabulon {
namespace {

namespace fs = std::filesystem;
using test::RunCommand;
using test::ShellQuote;

using test::Cli;

// Only the command's standard output (stderr goes to a file). The group keeps RunCommand's own "2>&1"
// from sending stderr back into the output.
test::CommandResult RunStdout(const std::string& command, const std::string& errFile) {
    return RunCommand("{ " + command + " 2>" + ShellQuote(errFile) + "; }");
}

// Saved files may be longer than the original, since sectors are copied whole, so only the prefix
// is compared.
bool StartsWith(const std::vector<uint8_t>& saved, const std::vector<uint8_t>& original) {
    return saved.size() >= original.size() && std::equal(original.begin(), original.end(), saved.begin());
}

class CliEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // The test skips, rather than fails, when the image tools are missing.
        if (!test::MtoolsImage::ToolsAvailable()) GTEST_SKIP() << "needs mkfs.fat and mtools";
        ASSERT_TRUE(test::MakeWorkbook(dir.File("a.xls"), 50, 4, 1, 1));
        ASSERT_TRUE(test::MakeWorkbook(dir.File("b.xls"), 300, 6, 2, 2));
        a = test::ReadFileBytes(dir.File("a.xls"));
        b = test::ReadFileBytes(dir.File("b.xls"));
        test::MtoolsImage::Format layout;
        layout.fatBits = 16;
        // A 16 MiB image formatted as FAT16, holding a.xls in /Sales and b.xls in the root.
        layout.sizeKiB = 16384;
        ASSERT_TRUE(image.Create(layout));
        ASSERT_TRUE(image.MakeDirectory("/Sales"));
        ASSERT_TRUE(image.WriteFile("/Sales/a.xls", a));
        ASSERT_TRUE(image.WriteFile("/b.xls", b));
    }
    test::TempDir dir;
    test::MtoolsImage image {dir.File("stick.img")};
    std::vector<uint8_t> a, b;
};

TEST_F(CliEndToEnd, ScanPrintsTheTreeAsJson) {
    // --with-sectors adds each file's full sector list to the JSON.
    auto result = RunStdout(Cli() + " scan --json --with-sectors " + ShellQuote(image.Path()), dir.File("err"));
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_EQ(result.output.find('\r'), std::string::npos);  // no progress line when stderr is not a terminal
    auto json = nlohmann::json::parse(result.output);
    EXPECT_EQ(json["source"], image.Path());
    EXPECT_EQ(json["fatFound"], true);
    EXPECT_EQ(json["fatKind"], "FAT16");  // told apart from FAT12 by the cluster count
    EXPECT_GT(json["blockSectors"].get<int>(), 0);
    // Four categories in fixed order, with ids "0" to "3" and English titles.
    ASSERT_EQ(json["categories"].size(), 4u);
    const char* titles[] = {"Root folder", "Lost folders", "Found by content", "Rebuilt from fragments"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(json["categories"][i]["id"], std::to_string(i));
        EXPECT_EQ(json["categories"][i]["title"], titles[i]);
    }
    const auto& root = json["categories"][0]["children"];
    ASSERT_EQ(root.size(), 2u);
    EXPECT_EQ(root[0]["name"], "Sales");
    EXPECT_EQ(root[0]["kind"], "folder");
    // Node ids join child indexes with '/': "0/0/0" is category 0, its child 0 (Sales), then that
    // folder's child 0.
    EXPECT_EQ(root[0]["id"], "0/0");
    const auto& fileA = root[0]["children"][0];
    EXPECT_EQ(fileA["id"], "0/0/0");
    EXPECT_EQ(fileA["name"], "a.xls");
    EXPECT_EQ(fileA["kind"], "file");
    EXPECT_EQ(fileA["deleted"], false);
    EXPECT_EQ(fileA["flags"], 4);
    EXPECT_FALSE(fileA.contains("children"));
    // The listed sectors match sectorCount and begin at firstSector, and together they cover at
    // least the file's size.
    EXPECT_EQ(fileA["sectors"].size(), fileA["sectorCount"].get<size_t>());
    EXPECT_EQ(fileA["sectors"][0], fileA["firstSector"]);
    EXPECT_GE(fileA["sectorCount"].get<size_t>() * 512, a.size());
    EXPECT_EQ(fileA["created"].get<std::string>().size(), 19u);
}

// The mount tells FAT12 from FAT16 by the cluster count; scan says which, as text and as JSON.
TEST(CliScan, NamesTheFatTypeTheMountFound) {
    // This test asserts instead of skipping, so a missing mkfs.fat fails it.
    ASSERT_TRUE(test::HasProgram("mkfs.fat")) << "needs mkfs.fat (scripts/install-deps.sh)";
    test::TempDir dir;
    for (const auto& [bits, size, name] : {std::tuple {"12", "1440K", "FAT12"}, std::tuple {"16", "32M", "FAT16"},
                                           std::tuple {"32", "40M", "FAT32"}}) {
        SCOPED_TRACE(name);
        const std::string image = dir.File(std::string("fat") + bits + ".img");
        ASSERT_EQ(RunCommand("truncate -s " + std::string(size) + " " + ShellQuote(image) + " && mkfs.fat -F " + bits + " " +
                             ShellQuote(image) + " >/dev/null")
                      .exitStatus,
                  0);
        auto text = RunCommand(Cli() + " scan " + ShellQuote(image) + " 2>&1");
        // The text output must name the FAT kind that matches each formatted size.
        EXPECT_NE(text.output.find(std::string("file system: ") + name + " volume at sector 0"), std::string::npos) << text.output;
        auto json = nlohmann::json::parse(RunStdout(Cli() + " scan --json " + ShellQuote(image), dir.File("err")).output);
        EXPECT_EQ(json["fatKind"], name);
    }
}

TEST_F(CliEndToEnd, SavingTwiceIntoOneFolderNumbersTheSecondCopies) {
    const std::string out = dir.File("out");
    for (int round = 0; round < 2; ++round) {
        // Both rounds print the same count; only the file names on disk differ between them.
        auto result = RunStdout(Cli() + " save " + ShellQuote(image.Path()) + " --to " + ShellQuote(out), dir.File("err"));
        EXPECT_EQ(result.exitStatus, 0) << result.output;
        EXPECT_EQ(result.output, "saved 2 files to " + out + "\n");
    }
    for (const char* name : {"Root folder/Sales/a.xls", "Root folder/Sales/a_1.xls"})
        EXPECT_TRUE(StartsWith(test::ReadFileBytes(out + "/" + name), a)) << name;
    for (const char* name : {"Root folder/b.xls", "Root folder/b_1.xls"})
        EXPECT_TRUE(StartsWith(test::ReadFileBytes(out + "/" + name), b)) << name;

    // One node by its id: a file goes straight into the folder.
    const std::string one = dir.File("one");
    // Node 0/1 is b.xls, category 0 child 1; saved alone, it goes straight into the folder without
    // category folders.
    auto result = RunStdout(Cli() + " save " + ShellQuote(image.Path()) + " --to " + ShellQuote(one) + " --node 0/1",
                            dir.File("err"));
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_TRUE(StartsWith(test::ReadFileBytes(one + "/b.xls"), b));
    // A node id with no node behind it makes the command exit with status 1.
    EXPECT_EQ(RunCommand(Cli() + " save " + ShellQuote(image.Path()) + " --to " + ShellQuote(one) + " --node 0/9").exitStatus, 1);
}

TEST_F(CliEndToEnd, CodePageOption) {
    EXPECT_EQ(RunCommand(Cli() + " scan --codepage 1252 " + ShellQuote(image.Path()) + " >/dev/null").exitStatus, 0);
    auto bad = RunCommand(Cli() + " scan --codepage NO-SUCH-PAGE " + ShellQuote(image.Path()));
    // An unknown code page is a work failure (1), not a usage error (2), and is named in the
    // message.
    EXPECT_EQ(bad.exitStatus, 1);
    EXPECT_EQ(bad.output, "tabulon: unknown code page 'NO-SUCH-PAGE'\n");
}

TEST_F(CliEndToEnd, FilesNotSavedWholeAreNamedAndFailTheCommand) {
    const std::string out = dir.File("out");
    fs::create_directories(out + "/Root folder");
    ASSERT_TRUE(test::WriteFileBytes(out + "/Root folder/Sales", {1}));  // a file where the folder should go
    auto result = RunCommand(Cli() + " save " + ShellQuote(image.Path()) + " --to " + ShellQuote(out));
    // Sales is blocked by a file, so its one file is skipped and the command exits 1. b.xls is
    // still saved, and the summary counts one file.
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.output.find("not saved whole: " + out +
                                 "/Root folder/Sales: the folder could not be created: Not a directory; 1 file in it not saved"),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("saved 1 file to " + out), std::string::npos) << result.output;
    EXPECT_TRUE(StartsWith(test::ReadFileBytes(out + "/Root folder/b.xls"), b));
}

// The version shown is the one the build declares, not a copy kept in the program.
TEST(CliVersion, ShowsTheVersionTheBuildDeclares) {
    std::ifstream buildFile(test::SourceDir() + "/CMakeLists.txt");
    std::stringstream text;
    text << buildFile.rdbuf();
    const std::string content = text.str();
    const std::string opening = "project(Tabulon VERSION ";
    const size_t at = content.find(opening);
    ASSERT_NE(at, std::string::npos);
    const size_t from = at + opening.size();
    // The version is the text up to the next space after the opening; the assert below rejects an
    // empty result.
    const std::string declared = content.substr(from, content.find(' ', from) - from);
    ASSERT_FALSE(declared.empty());
    // Both the built-in kVersion and the --version output must equal the declared text.
    EXPECT_EQ(std::string(kVersion), declared);
    const auto result = RunCommand(Cli() + " --version");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.output, "tabulon " + declared + "\n");
}

TEST(CliDemo, RecoverFillsThreeCategoriesFromTheDemoImage) {
    if (!test::MtoolsImage::ToolsAvailable()) GTEST_SKIP() << "needs mkfs.fat and mtools";
    test::TempDir dir;
    const std::string image = dir.File("demo.img");
    // The demo image comes from the project's own script; a non-zero exit fails the test here.
    ASSERT_EQ(RunCommand(ShellQuote(test::SourceDir() + "/tools/make_demo_image.sh") + " " + ShellQuote(image)).exitStatus, 0);
    const std::string out = dir.File("recovered");
    auto result = RunStdout(Cli() + " recover " + ShellQuote(image) + " --to " + ShellQuote(out) + " --fragments",
                            dir.File("err"));
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    for (const char* expected : {"[0] Root folder\n", "budget.xls", "quarterly report.xls", "[1] Lost folders\n",
                                 "archive 2019.xls", "contracts.xls", "[2] Found by content\n",
                                 "[3] Rebuilt from fragments\n"})
        EXPECT_NE(result.output.find(expected), std::string::npos) << expected << "\n" << result.output;
    for (const char* category : {"Root folder", "Lost folders", "Found by content"}) {
        size_t files = 0;
        // Counts regular files in each category folder; the fragments category is checked
        // separately below through the rebuilt candidate.
        for (const auto& entry : fs::recursive_directory_iterator(out + "/" + category)) files += entry.is_regular_file();
        EXPECT_GT(files, 0u) << category;
    }
    // The deleted workbook in two pieces: its plain copy is broken, the rebuilt candidate is whole.
    const std::string sales = dir.File("sales.xls");
    // Generates a workbook with fixed parameters to serve as the original the recovered copies are
    // compared against.
    ASSERT_EQ(RunCommand("/usr/bin/python3 " + ShellQuote(test::SourceDir() + "/tools/make_workbook.py") + " " +
                         ShellQuote(sales) + " --rows 900 --cols 6 --sheets 2 --seed 5 --title Sales")
                  .exitStatus,
              0);
    const auto original = test::ReadFileBytes(sales);
    EXPECT_FALSE(StartsWith(test::ReadFileBytes(out + "/Root folder/sales 2026.xls"), original));
    // The rebuilt candidate sits in a folder named after the file and carries the _1 suffix.
    EXPECT_TRUE(StartsWith(test::ReadFileBytes(out + "/Rebuilt from fragments/sales 2026/sales 2026_1.xls"), original))
        << result.output;
}

}  // namespace
}  // namespace tabulon
