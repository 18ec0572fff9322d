// Node ids printed by one command work in every command that takes one, given the options that shaped
// the tree; an id that names no node gets one message and one exit status everywhere.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/mtools_image.h"
#include "support/test_environment.h"

namespace tabulon {
namespace {

using test::RunCommand;
using test::ShellQuote;

// Every test gets an image with /Sales/book.xls. `path` is kept unquoted so it can be compared
// inside messages, while `stick` and `cli` are shell-quoted for building commands.
class NodeIds : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::MtoolsImage::ToolsAvailable()) << "needs mkfs.fat and mtools (scripts/install-deps.sh)";
        ASSERT_TRUE(test::MakeWorkbook(dir.File("book.xls"), 40, 4, 1, 3));
        // The MtoolsImage object is local to SetUp; only its path is kept, and the image file
        // stays in `dir`.
        test::MtoolsImage image(dir.File("stick.img"));
        ASSERT_TRUE(image.Create(test::MtoolsImage::Format::Of(16, 16384, 4))) << image.LastOutput();
        ASSERT_TRUE(image.MakeDirectory("/Sales"));
        ASSERT_TRUE(image.CopyIn(dir.File("book.xls"), "/Sales/book.xls"));
        path = image.Path();
        stick = ShellQuote(path);
    }
    test::TempDir dir;
    std::string path;
    std::string stick;
    const std::string cli = ShellQuote(test::CliPath());
};

// Without directories the workbook is only found by content, as 2/0; through them it is 0/0/0, and 2/0
// names nothing.
TEST_F(NodeIds, IdsOfAScanWithoutDirectoriesWorkWithTheSameOption) {
    // 2>&1 merges stderr into the output. The ASSERT_NE below requires the scan to have printed
    // the id 2/0 before the later commands use it.
    auto scan = RunCommand(cli + " scan --no-directories " + stick + " 2>&1");
    ASSERT_EQ(scan.exitStatus, 0) << scan.output;
    ASSERT_NE(scan.output.find("[2/0] "), std::string::npos) << scan.output;
    const std::string fromFile = RunCommand(cli + " preview " + ShellQuote(dir.File("book.xls")) + " --format csv").output;

    auto preview = RunCommand(cli + " preview " + stick + " --node 2/0 --no-directories --format csv 2>/dev/null");
    EXPECT_EQ(preview.exitStatus, 0) << preview.output;
    EXPECT_EQ(preview.output, fromFile);
    // The same book through the folders, without the option: category 0, folder Sales, first file.
    EXPECT_EQ(RunCommand(cli + " preview " + stick + " --node 0/0/0 --format csv 2>/dev/null").output, fromFile);

    auto exported = RunCommand(cli + " export " + stick + " --node 2/0 --no-directories --to " +
                               ShellQuote(dir.File("out.xls")) + " 2>&1");
    EXPECT_EQ(exported.exitStatus, 0) << exported.output;
    auto saved = RunCommand(cli + " save " + stick + " --node 2/0 --no-directories --to " + ShellQuote(dir.File("s")) + " 2>&1");
    EXPECT_EQ(saved.exitStatus, 0) << saved.output;
    // The fragment scan takes the id; without a file system it then asks for the block size.
    auto fragments = RunCommand(cli + " fragments " + stick + " --node 2/0 --no-directories 2>&1");
    // The command fails with status 1, but over --block-size and not "no node", which shows the id
    // itself was accepted.
    EXPECT_EQ(fragments.exitStatus, 1);
    EXPECT_NE(fragments.output.find("--block-size"), std::string::npos) << fragments.output;
    EXPECT_EQ(fragments.output.find("no node"), std::string::npos) << fragments.output;
}

TEST_F(NodeIds, AnIdThatNamesNoNodeIsOneMessageAndStatusOne) {
    const std::string to = " --to " + ShellQuote(dir.File("t"));
    // Every command that takes --node. export carries its own --to, and only save uses `to`.
    for (const std::string& command : {"preview " + stick, "export " + stick + " --to " + ShellQuote(dir.File("x.xls")),
                                       "fragments " + stick, "save " + stick + to}) {
        // "x" is no id at all, "0/7" is out of range, and "2/0" names nothing once folders are
        // walked. All three give the same single line.
        for (const char* id : {"0/7", "x", "2/0"}) {
            SCOPED_TRACE(command + " " + id);
            auto result = RunCommand(cli + " " + command + " --node " + id + " 2>&1");
            EXPECT_EQ(result.exitStatus, 1);
            // The whole output is compared, so the message must be exactly one line with nothing
            // else printed.
            EXPECT_EQ(result.output, "tabulon: no node '" + std::string(id) + "' in '" + path + "' (see tabulon scan for the ids)\n");
        }
    }
    // 0/0 is the Sales folder, so preview fails with its own message rather than "no node".
    auto folder = RunCommand(cli + " preview " + stick + " --node 0/0 2>&1");
    EXPECT_EQ(folder.exitStatus, 1);
    EXPECT_NE(folder.output.find("node '0/0' of '" + path + "' is a folder, not a file"), std::string::npos) << folder.output;
}

// --codepage wherever names are shown or used, with scan's meaning: an unknown one is refused alike.
TEST_F(NodeIds, EveryCommandThatShowsOrUsesNamesTakesTheCodePage) {
    const std::string to = " --to " + ShellQuote(dir.File("cp"));
    for (const std::string& command : {"scan " + stick, "ls " + stick, "recover " + stick + to, "save " + stick + to,
                                       "preview " + stick + " --node 0/0/0", "export " + stick + " --node 0/0/0 --to " +
                                           ShellQuote(dir.File("cp.xls")),
                                       "fragments " + stick + " --node 0/0/0"}) {
        SCOPED_TRACE(command);
        // An unknown code page is status 1, a failed run, not the usage status 2.
        auto bad = RunCommand(cli + " " + command + " --codepage NO-SUCH-PAGE 2>&1");
        EXPECT_EQ(bad.exitStatus, 1);
        EXPECT_NE(bad.output.find("tabulon: unknown code page 'NO-SUCH-PAGE'"), std::string::npos) << bad.output;
        auto good = RunCommand(cli + " " + command + " --codepage 1252 2>&1");
        // A known page must get past option checking. The command may still fail for other
        // reasons, so only status 2 and any code-page complaint are ruled out.
        EXPECT_NE(good.exitStatus, 2) << good.output;
        EXPECT_EQ(good.output.find("code page"), std::string::npos) << good.output;
    }
}

}  // namespace
}  // namespace tabulon
