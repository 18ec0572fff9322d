// Sources that hold nothing to find, given by mistake: an empty file, a short text file, a long text file.
// Each command says so plainly instead of printing empty categories.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/test_environment.h"

namespace tabulon {
namespace {

using test::RunCommand;
using test::ShellQuote;

TEST(SourcesWithoutWorkbooks, SourcesShorterThanASectorAreNamedAsEmpty) {
    test::TempDir dir;
    const std::string cli = ShellQuote(test::CliPath());
    struct Source {
        std::string name;
        std::vector<uint8_t> bytes;
    };
    // An empty file and a six-byte text file, both below one sector, so each command must stop
    // with the same line naming the byte count, such as "holds 6 bytes".
    for (const Source& source : {Source {"empty.img", {}}, Source {"note.txt", {'h', 'e', 'l', 'l', 'o', '\n'}}}) {
        const std::string path = dir.File(source.name);
        ASSERT_TRUE(test::WriteFileBytes(path, source.bytes));
        const std::string expected = "tabulon: nothing found: '" + path + "' holds " + std::to_string(source.bytes.size()) +
                                     " bytes, less than one sector\n";
        // Every command that reads a source, with text or JSON output, is expected to stop before
        // its own work and print only that message.
        for (const std::string& command :
             {"scan " + ShellQuote(path), "scan --json " + ShellQuote(path), "recover " + ShellQuote(path) + " --to " + ShellQuote(dir.File("r")),
              "save " + ShellQuote(path) + " --to " + ShellQuote(dir.File("s")), "preview " + ShellQuote(path) + " --node 2/0",
              "fragments " + ShellQuote(path) + " --node 2/0"}) {
            // Labels any failure below with the command that produced it, since all commands share
            // one expected line.
            SCOPED_TRACE(command);
            // Standard error is merged into the output, so the expected line must be the whole of
            // what the command printed.
            auto result = RunCommand(cli + " " + command + " 2>&1");
            EXPECT_EQ(result.exitStatus, 1);
            EXPECT_EQ(result.output, expected);
        }
    }
}

TEST(SourcesWithoutWorkbooks, ALongTextFileIsScannedAndNothingIsFound) {
    test::TempDir dir;
    const std::string cli = ShellQuote(test::CliPath());
    const std::string path = dir.File("notes.txt");
    std::string text;
    while (text.size() < 200000) text += "a line of notes, nothing else\n";
    ASSERT_TRUE(test::WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end())));

    auto scan = RunCommand(cli + " scan " + ShellQuote(path) + " 2>&1");
    EXPECT_EQ(scan.exitStatus, 0) << scan.output;
    // The scan still ends with status 0; the nothing-found line stands on its own line after the
    // listing, and no "[0]" child entry is printed.
    EXPECT_NE(scan.output.find("\nnothing found: no workbook on the source\n"), std::string::npos) << scan.output;
    EXPECT_EQ(scan.output.find("[0]"), std::string::npos) << scan.output;
    // Programs still get the whole document, with its four empty categories.
    auto json = nlohmann::json::parse(RunCommand(cli + " scan --json " + ShellQuote(path) + " 2>/dev/null").output);
    // Standard error was discarded above, so the parse sees only standard output; any stray
    // message there would make the parse throw.
    ASSERT_EQ(json["categories"].size(), 4u);
    for (const auto& category : json["categories"]) EXPECT_TRUE(category["children"].empty());
}

}  // namespace
}  // namespace tabulon
