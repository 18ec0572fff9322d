// Deleted short names as a user sees them: the character the deletion mark overwrote is shown as "_",
// in the directories and in lost folders alike, never merged with the next byte into another character.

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

TEST(DeletedNames, LostFirstCharacterIsAnUnderscoreInPlaceAndInLostFolders) {
    if (!test::MtoolsImage::ToolsAvailable()) GTEST_SKIP() << "needs mkfs.fat and mtools";
    test::TempDir dir;
    ASSERT_TRUE(test::MakeWorkbook(dir.File("w.xls"), 30, 4, 1, 5));
    const auto book = test::ReadFileBytes(dir.File("w.xls"));
    const auto format = test::MtoolsImage::Format::Of(16, 16384);
    test::MtoolsImage image(dir.File("stick.img"));
    ASSERT_TRUE(image.Create(format));
    ASSERT_TRUE(image.WriteFile("/OLD.XLS", book));
    ASSERT_TRUE(image.MakeDirectory("/ARCHIVE"));
    ASSERT_TRUE(image.WriteFile("/ARCHIVE/OLD.XLS", book));
    ASSERT_TRUE(image.WriteFile("/ARCHIVE/KEEP.XLS", book));
    ASSERT_TRUE(image.DeleteFile("/OLD.XLS"));
    ASSERT_TRUE(image.DeleteFile("/ARCHIVE/OLD.XLS"));

    auto ls = RunCommand(Cli() + " ls --deleted " + ShellQuote(image.Path()) + " 2>&1");
    EXPECT_EQ(ls.exitStatus, 0) << ls.output;
    EXPECT_NE(ls.output.find("/_LD.XLS\tdeleted\t"), std::string::npos) << ls.output;
    EXPECT_NE(ls.output.find("/ARCHIVE/_LD.XLS\tdeleted\t"), std::string::npos) << ls.output;

    // A quick format loses the root directory: ARCHIVE is found again as a lost folder.
    ASSERT_TRUE(image.Reformat(format));
    auto scan = RunCommand(Cli() + " scan --json " + ShellQuote(image.Path()) + " 2>/dev/null");
    ASSERT_EQ(scan.exitStatus, 0) << scan.output;
    const auto lost = nlohmann::json::parse(scan.output)["categories"][1]["children"];
    ASSERT_EQ(lost.size(), 1u) << lost.dump();
    std::vector<std::string> names;
    for (const auto& child : lost[0]["children"]) names.push_back(child["name"]);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> {"KEEP.XLS", "_LD.XLS"})) << lost.dump();
}

}  // namespace
}  // namespace tabulon
