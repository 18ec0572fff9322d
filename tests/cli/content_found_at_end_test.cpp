// A workbook found by content in the last sectors of a source: its node ends with the source, so it is
// saved, previewed and exported like any other, whole or cut short by the source's end.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_environment.h"

namespace tabulon {
namespace {

namespace fs = std::filesystem;
using test::RunCommand;
using test::ShellQuote;

using test::Cli;

// The one workbook saved below `folder` (beside the run's report.xml).
std::vector<uint8_t> OnlySavedFile(const std::string& folder) {
    EXPECT_TRUE(fs::is_regular_file(folder + "/report.xml"));
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().filename() != "report.xml") files.push_back(entry.path().string());
    EXPECT_EQ(files.size(), 1u);
    return files.empty() ? std::vector<uint8_t> {} : test::ReadFileBytes(files[0]);
}

TEST(ContentFoundAtEnd, WorkbookInTheLastSectorsIsSavedPreviewedAndExported) {
    test::TempDir dir;
    ASSERT_TRUE(test::MakeWorkbook(dir.File("w.xls"), 60, 5, 1, 7));
    const auto book = test::ReadFileBytes(dir.File("w.xls"));
    ASSERT_EQ(book.size() % 512, 0u);
    const size_t plantedAt = 1 << 20;  // zeroed space before it: no file system

    for (size_t missingSectors : {0, 1}) {
        SCOPED_TRACE(std::to_string(missingSectors) + " of its sectors past the source's end");
        const size_t kept = book.size() - missingSectors * 512;
        std::vector<uint8_t> bytes(plantedAt, 0);
        bytes.insert(bytes.end(), book.begin(), book.begin() + std::ptrdiff_t(kept));
        const std::string image = dir.File("end" + std::to_string(missingSectors) + ".img");
        ASSERT_TRUE(test::WriteFileBytes(image, bytes));

        const std::string out = dir.File("out" + std::to_string(missingSectors));
        auto recover = RunCommand(Cli() + " recover " + ShellQuote(image) + " --to " + ShellQuote(out));
        EXPECT_EQ(recover.exitStatus, 0) << recover.output;
        EXPECT_EQ(OnlySavedFile(out), std::vector<uint8_t>(book.begin(), book.begin() + std::ptrdiff_t(kept)));

        auto preview = RunCommand(Cli() + " preview " + ShellQuote(image) + " --node 2/0 --format csv 2>&1");
        EXPECT_EQ(preview.exitStatus, 0) << preview.output;
        EXPECT_NE(preview.output.find("Column 5"), std::string::npos) << preview.output;
        auto exported = RunCommand(Cli() + " export " + ShellQuote(image) + " --node 2/0 --to " +
                                   ShellQuote(dir.File("export" + std::to_string(missingSectors) + ".xls")) + " 2>&1");
        EXPECT_EQ(exported.exitStatus, 0) << exported.output;
    }
}

}  // namespace
}  // namespace tabulon
