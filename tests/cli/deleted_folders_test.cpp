// Folders deleted with everything in them (mdeltree) are listed in their place, under their own names and
// paths, and saved there; a deleted folder whose cluster now belongs to someone else lists nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "support/mtools_image.h"
#include "support/test_environment.h"

namespace tabulon {
namespace {

using test::RunCommand;
using test::ShellQuote;

using test::Cli;

// `ls` lines by path: "deleted" or "-", and the first cluster.
struct Listed {
    std::string state;
    std::string start;
};

std::map<std::string, Listed> ListDeleted(const std::string& image) {
    auto result = RunCommand(Cli() + " ls --deleted " + ShellQuote(image) + " 2>/dev/null");
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    std::map<std::string, Listed> lines;
    std::istringstream in(result.output);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
        if (fields.size() >= 4) lines[fields[0]] = {fields[1], fields[3]};
    }
    return lines;
}

// A file saved from its clusters: the planted bytes, then at most the rest of its last cluster.
void ExpectSavedWhole(const std::string& saved, const std::vector<uint8_t>& planted) {
    const auto bytes = test::ReadFileBytes(saved);
    ASSERT_GE(bytes.size(), planted.size()) << saved;
    EXPECT_LT(bytes.size(), planted.size() + 65536) << saved;
    EXPECT_TRUE(std::equal(planted.begin(), planted.end(), bytes.begin())) << saved;
}

class DeletedFolders : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        if (!test::MtoolsImage::ToolsAvailable()) GTEST_SKIP() << "needs mkfs.fat and mtools";
        for (int i = 0; i < 3; ++i) {
            const std::string path = dir.File("w" + std::to_string(i) + ".xls");
            ASSERT_TRUE(test::MakeWorkbook(path, 40 + 30 * i, 4, 1, 10 + i));
            books.push_back(test::ReadFileBytes(path));
        }
        ASSERT_TRUE(image.Create(test::MtoolsImage::Format::Of(GetParam(), GetParam() == 32 ? 65536 : 16384)))
            << image.LastOutput();
    }
    test::TempDir dir;
    test::MtoolsImage image {dir.File("stick.img")};
    std::vector<std::vector<uint8_t>> books;
};

TEST_P(DeletedFolders, NestedTreeIsListedAndSavedInPlaceAndNotAsLostFolders) {
    ASSERT_TRUE(image.MakeDirectory("/Reports"));
    ASSERT_TRUE(image.MakeDirectory("/Reports/Quarter 2"));
    ASSERT_TRUE(image.WriteFile("/Reports/Annual report.xls", books[0]));
    ASSERT_TRUE(image.WriteFile("/Reports/Quarter 2/June figures.xls", books[1]));
    ASSERT_TRUE(image.WriteFile("/kept.xls", books[2]));
    ASSERT_TRUE(image.DeleteTree("/Reports")) << image.LastOutput();

    auto listed = ListDeleted(image.Path());
    EXPECT_EQ(listed["/Reports/"].state, "deleted");
    EXPECT_EQ(listed["/Reports/Annual report.xls"].state, "deleted");
    EXPECT_EQ(listed["/Reports/Quarter 2/"].state, "deleted");
    EXPECT_EQ(listed["/Reports/Quarter 2/June figures.xls"].state, "deleted");
    EXPECT_EQ(listed["/kept.xls"].state, "-");

    auto scan = RunCommand(Cli() + " scan --json " + ShellQuote(image.Path()) + " 2>/dev/null");
    ASSERT_EQ(scan.exitStatus, 0) << scan.output;
    auto json = nlohmann::json::parse(scan.output);
    EXPECT_TRUE(json["categories"][1]["children"].empty()) << json["categories"][1].dump();  // no lost folders

    const std::string out = dir.File("out");
    auto recover = RunCommand(Cli() + " recover " + ShellQuote(image.Path()) + " --to " + ShellQuote(out));
    EXPECT_EQ(recover.exitStatus, 0) << recover.output;
    ExpectSavedWhole(out + "/Root folder/Reports/Annual report.xls", books[0]);
    ExpectSavedWhole(out + "/Root folder/Reports/Quarter 2/June figures.xls", books[1]);
    ExpectSavedWhole(out + "/Root folder/kept.xls", books[2]);
}

TEST_P(DeletedFolders, FolderWhoseClusterWasTakenAgainListsNoStrangers) {
    ASSERT_TRUE(image.MakeDirectory("/Keep"));
    ASSERT_TRUE(image.MakeDirectory("/Old"));
    ASSERT_TRUE(image.WriteFile("/Old/mine.xls", books[0]));
    ASSERT_TRUE(image.DeleteTree("/Old"));
    // FAT32 keeps a hint where the next free cluster is; without it the next folder takes the lowest
    // free cluster, as the FAT16 one does: the one the deleted folder had.
    if (GetParam() == 32) {
        ASSERT_TRUE(image.Patch(512 + 0x1EC, {0xFF, 0xFF, 0xFF, 0xFF}));
    }
    ASSERT_TRUE(image.MakeDirectory("/Keep/New"));
    ASSERT_TRUE(image.WriteFile("/Keep/New/stranger.xls", books[1]));

    auto listed = ListDeleted(image.Path());
    ASSERT_EQ(listed["/Old/"].state, "deleted");
    ASSERT_EQ(listed["/Old/"].start, listed["/Keep/New/"].start) << "the new folder did not take the old one's cluster";
    for (const auto& entry : listed)
        EXPECT_FALSE(entry.first.rfind("/Old/", 0) == 0 && entry.first != "/Old/") << "listed in the old folder: " << entry.first;
    EXPECT_EQ(listed["/Keep/New/stranger.xls"].state, "-");
}

INSTANTIATE_TEST_SUITE_P(FatKinds, DeletedFolders, ::testing::Values(16, 32),
                         [](const ::testing::TestParamInfo<int>& kind) { return "Fat" + std::to_string(kind.param); });

}  // namespace
}  // namespace tabulon
