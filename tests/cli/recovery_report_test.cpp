// report.xml of recover and save, read by Python's XML parser: every saved file's byte runs must give
// its bytes from the image, rebuilt and deleted files included, and its digests must match.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "support/mtools_image.h"
#include "support/test_environment.h"

namespace tabulon {
namespace {

namespace fs = std::filesystem;
using test::RunCommand;
using test::ShellQuote;

using test::Cli;

// The checker's JSON line, or a failure with its reason.
nlohmann::json CheckReport(const std::string& report, const std::string& image) {
    auto result = RunCommand("/usr/bin/python3 " + ShellQuote(test::SourceDir() + "/tests/cli/check_dfxml_report.py") + " " +
                             ShellQuote(report) + " " + ShellQuote(image));
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    if (result.exitStatus != 0) return {};
    return nlohmann::json::parse(result.output);
}

TEST(RecoveryReport, RecoverOnTheDemoImageRecordsRunsThatReproduceEveryFile) {
    if (!test::MtoolsImage::ToolsAvailable()) GTEST_SKIP() << "needs mkfs.fat and mtools";
    test::TempDir dir;
    const std::string image = dir.File("demo.img");
    ASSERT_EQ(RunCommand(ShellQuote(test::SourceDir() + "/tools/make_demo_image.sh") + " " + ShellQuote(image)).exitStatus, 0);
    const std::string out = dir.File("recovered");
    auto run = RunCommand("{ " + Cli() + " recover " + ShellQuote(image) + " --to " + ShellQuote(out) +
                          " --fragments --hash-source --json 2>" + ShellQuote(dir.File("err")) + "; }");
    ASSERT_EQ(run.exitStatus, 0) << run.output;

    const nlohmann::json checked = CheckReport(out + "/report.xml", image);
    ASSERT_TRUE(checked.contains("counts"));
    for (const char* category : {"live", "deleted", "lost", "content-found", "rebuilt"})
        EXPECT_GT(checked["counts"].value(category, 0), 0) << category << ": " << checked.dump();
    // The workbook written in two pieces around a live file: its rebuilt copy comes from more than one
    // run, and its plain deleted copy keeps the name from the directory.
    bool pieces = false, deletedName = false;
    for (const auto& file : checked["files"]) {
        pieces |= file["category"] == "rebuilt" && file["runs"].get<int>() > 1;
        deletedName |= file["category"] == "deleted" && file["filename"] == "/sales 2026.xls";
    }
    EXPECT_TRUE(pieces) << checked.dump();
    EXPECT_TRUE(deletedName) << checked.dump();

    // Standard output is the summary alone, with the report's facts.
    const auto summary = nlohmann::json::parse(run.output);
    EXPECT_EQ(summary["report"], out + "/report.xml");
    EXPECT_EQ(summary["source"]["path"], image);
    EXPECT_EQ(summary["source"]["size"], fs::file_size(image));
    EXPECT_EQ(summary["source"]["sha256"].get<std::string>().size(), 64u);
    size_t files = 0;
    for (const auto& [category, count] : checked["counts"].items()) files += count.get<size_t>();
    EXPECT_EQ(summary["files"].size(), files);
    for (const auto& file : summary["files"]) {
        ASSERT_TRUE(fs::exists(out + "/" + file["savedPath"].get<std::string>())) << file.dump();
        EXPECT_FALSE(file["byteRuns"].empty()) << file.dump();
    }

    // A second run into the same folder keeps the first report and writes its own beside it.
    const auto first = test::ReadFileBytes(out + "/report.xml");
    auto again = RunCommand(Cli() + " save " + ShellQuote(image) + " --to " + ShellQuote(out) + " --node 0 >/dev/null 2>&1");
    EXPECT_EQ(again.exitStatus, 0) << again.output;
    EXPECT_EQ(test::ReadFileBytes(out + "/report.xml"), first);
    const nlohmann::json second = CheckReport(out + "/report_1.xml", image);
    EXPECT_GT(second["counts"].value("deleted", 0), 0) << second.dump();
    EXPECT_FALSE(second["counts"].contains("rebuilt")) << second.dump();
}

}  // namespace
}  // namespace tabulon
