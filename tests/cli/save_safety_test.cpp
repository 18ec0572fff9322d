// What save, recover and export promise a user about their files: a stop keeps what was found, a
// failure is said with its reason, nothing partial sits under a final name, nothing is overwritten.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// Runs `commandLine` through the shell with `signals` already pending and blocked, as if they were
// sent the moment the program started; it meets them when it installs its stop handler. Returns
// the exit status (-1 when killed).
int RunWithPendingSignals(const std::string& commandLine, std::initializer_list<int> signals) {
    const std::string shellLine = "exec " + commandLine;
    pid_t child = fork();
    if (child == 0) {
        sigset_t set;
        sigemptyset(&set);
        for (int signal : signals) sigaddset(&set, signal);
        sigprocmask(SIG_BLOCK, &set, nullptr);
        for (int signal : signals) kill(getpid(), signal);
        execl("/bin/sh", "sh", "-c", shellLine.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadText(const std::string& path) {
    auto bytes = test::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> FilesBelow(const std::string& root) {
    std::vector<std::string> found;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error))
        if (it->is_regular_file()) found.push_back(fs::relative(it->path(), root).string());
    std::sort(found.begin(), found.end());
    return found;
}

class SaveSafety : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::MtoolsImage::ToolsAvailable()) GTEST_SKIP() << "needs mkfs.fat and mtools";
        ASSERT_TRUE(test::MakeWorkbook(dir.File("a.xls"), 400, 6, 1, 1));
        a = test::ReadFileBytes(dir.File("a.xls"));
        ASSERT_GT(a.size(), 16u * 1024);
        ASSERT_TRUE(image.Create(test::MtoolsImage::Format::Of(16, 16384)));
        ASSERT_TRUE(image.WriteFile("/a.xls", a));
    }
    std::string Redirect() const { return " >" + ShellQuote(dir.File("out.txt")) + " 2>" + ShellQuote(dir.File("err.txt")); }

    test::TempDir dir;
    test::MtoolsImage image {dir.File("stick.img")};
    std::vector<uint8_t> a;
};

TEST_F(SaveSafety, AStopDuringTheLoadSavesWhatWasFoundAndSaysSo) {
    for (auto [signal, status] : {std::pair {SIGINT, 130}, std::pair {SIGTERM, 143}}) {
        for (const char* command : {"recover", "save"}) {
            const std::string out = dir.File(std::string(command) + std::to_string(signal));
            int exitStatus = RunWithPendingSignals(Cli() + " " + command + " " + ShellQuote(image.Path()) + " --to " +
                                                 ShellQuote(out) + Redirect(),
                                             {signal});
            const std::string err = ReadText(dir.File("err.txt"));
            EXPECT_EQ(exitStatus, status) << command << " " << err;
            EXPECT_NE(err.find("stopped; what was found before the stop is saved"), std::string::npos) << err;
            EXPECT_NE(ReadText(dir.File("out.txt")).find("saved 1 file to " + out + "\n"), std::string::npos);
            const auto saved = test::ReadFileBytes(out + "/Root folder/a.xls");
            EXPECT_TRUE(saved.size() >= a.size() && std::equal(a.begin(), a.end(), saved.begin())) << command;
        }
    }
}

// A stop during the load of a command that then searches the free blocks ends the command: the search
// is not started, and the status says it was stopped.
TEST_F(SaveSafety, AStopDuringTheLoadEndsAFragmentSearchBeforeItStarts) {
    ASSERT_TRUE(image.DeleteFile("/a.xls"));
    const std::string stick = ShellQuote(image.Path());
    for (const std::string& command : {" fragments " + stick + " --node 0/0", " preview " + stick + " --node 0/0:0"}) {
        EXPECT_EQ(RunWithPendingSignals(Cli() + command + Redirect(), {SIGINT}), 130) << command;
        EXPECT_EQ(ReadText(dir.File("out.txt")), "") << command;
    }
    // Without the stop, the same commands find the deleted workbook's candidate.
    EXPECT_EQ(RunCommand(Cli() + " fragments " + stick + " --node 0/0" + Redirect()).exitStatus, 0);
    EXPECT_NE(ReadText(dir.File("out.txt")).find("0/0:0"), std::string::npos) << ReadText(dir.File("err.txt"));
}

TEST_F(SaveSafety, ASecondStopEndsAtOnceAndLeavesNoPartialFile) {
    const std::string out = dir.File("out");
    int exitStatus = RunWithPendingSignals(
        Cli() + " recover " + ShellQuote(image.Path()) + " --to " + ShellQuote(out) + Redirect(), {SIGINT, SIGTERM});
    EXPECT_TRUE(exitStatus == 130 || exitStatus == 143) << exitStatus;
    EXPECT_NE(ReadText(dir.File("err.txt")).find("stopped at once"), std::string::npos);
    EXPECT_EQ(ReadText(dir.File("out.txt")).find("saved"), std::string::npos);
    EXPECT_EQ(FilesBelow(out), std::vector<std::string> {});
}

TEST_F(SaveSafety, TheTargetIsCheckedBeforeTheLoadWithItsReason) {
    ASSERT_TRUE(test::WriteFileBytes(dir.File("plain"), {1}));
    const std::pair<std::string, std::string> cases[] = {
        {"/proc/tabulon-target", "cannot create the target folder '/proc/tabulon-target': No such file or directory"},
        {dir.File("plain") + "/sub", "cannot create the target folder '" + dir.File("plain") + "/sub': Not a directory"},
        {"/proc/self", "cannot write into the target folder '/proc/self': "},
    };
    for (const auto& [target, message] : cases) {
        for (const char* command : {"recover", "save"}) {
            // The source does not even exist: the target's fault is what the user hears first.
            auto result = RunCommand(Cli() + " " + command + " " + ShellQuote(dir.File("missing.img")) + " --to " +
                                     ShellQuote(target) + (std::string(command) == "recover" ? " --fragments" : ""));
            EXPECT_EQ(result.exitStatus, 1) << command;
            EXPECT_EQ(result.output.rfind("tabulon: " + message, 0), 0u) << result.output;
            EXPECT_EQ(result.output.find("cannot open source"), std::string::npos) << result.output;
        }
    }
}

TEST_F(SaveSafety, AFullTargetIsNamedWithItsReasonAndLeavesNothingBehind) {
    // A file-size limit in a child process makes every write past 8 KiB fail, as a full stick does.
    const std::string out = dir.File("out");
    fs::create_directories(out);
    auto result = RunCommand("/bin/bash -c " +
                             ShellQuote("trap '' XFSZ; ulimit -f 8; exec " + Cli() + " save " + ShellQuote(image.Path()) +
                                        " --to " + ShellQuote(out)));
    EXPECT_EQ(result.exitStatus, 1) << result.output;
    EXPECT_NE(result.output.find("not saved whole: " + out + "/Root folder/a.xls: the target refused the data: File too large"),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("saved 0 files to " + out), std::string::npos) << result.output;
    // No partial copy, no temporary file: only the run's record, which lists no saved file.
    EXPECT_EQ(FilesBelow(out), std::vector<std::string> {"report.xml"});
    EXPECT_EQ(ReadText(out + "/report.xml").find("<fileobject"), std::string::npos);
}

TEST_F(SaveSafety, ExportNeverDestroysWhatTheTargetHeld) {
    const std::string book = dir.File("a.xls");
    const std::string out = dir.File("export.xls");
    const std::vector<uint8_t> old {'o', 'l', 'd'};
    ASSERT_TRUE(test::WriteFileBytes(out, old));
    fs::create_directories(dir.File("folder"));
    const std::string exportFile = Cli() + " export " + ShellQuote(book) + " --to ";
    const std::pair<std::string, std::string> refusals[] = {
        {exportFile + ShellQuote(out), "'" + out + "' exists; give --force to replace it"},
        {"ulimit -f 1; trap '' XFSZ; " + exportFile + ShellQuote(out) + " --force",
         "cannot write '" + out + "': File too large; nothing was changed there"},
        {exportFile + "/dev/full --force", "'/dev/full' is a device, pipe or socket, not a file"},
        {exportFile + ShellQuote(dir.File("folder")) + " --force", "is a folder"},
        {exportFile + ShellQuote(book) + " --force", "'" + book + "' is the source being read"},
        {Cli() + " export " + ShellQuote(image.Path()) + " --node 0/0 --force --to " + ShellQuote(image.Path()),
         "is the source being read"},
    };
    for (const auto& [command, message] : refusals) {
        auto result = RunCommand("/bin/bash -c " + ShellQuote(command));
        EXPECT_EQ(result.exitStatus, 1) << command;
        EXPECT_NE(result.output.find(message), std::string::npos) << command << "\n" << result.output;
        EXPECT_EQ(test::ReadFileBytes(out), old);
    }
    EXPECT_TRUE(fs::exists("/dev/full"));
    EXPECT_TRUE(std::equal(a.begin(), a.end(), test::ReadFileBytes(book).begin()));

    // Replacing is asked for: the new workbook takes the name, and no temporary file is left.
    auto replaced = RunCommand(exportFile + ShellQuote(out) + " --force");
    ASSERT_EQ(replaced.exitStatus, 0) << replaced.output;
    auto reread = RunCommand(Cli() + " preview " + ShellQuote(out) + " --format csv");
    EXPECT_EQ(reread.exitStatus, 0) << reread.output;
    EXPECT_EQ(reread.output.rfind("Column 1,Column 2", 0), 0u);
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".tabulon-"), std::string::npos) << entry.path();
}

TEST_F(SaveSafety, SavingOntoTheDeviceBeingRecoveredIsRefused) {
    // A block device node for the very device that holds the temporary folder: saving below that
    // folder writes onto the "source". The refusal comes before the device is ever read.
    struct stat folder {};
    ASSERT_EQ(stat(dir.Path().c_str(), &folder), 0);
    const std::string device = dir.File("device");
    if (mknod(device.c_str(), S_IFBLK | 0600, folder.st_dev) != 0) GTEST_SKIP() << "mknod needs root";
    const std::string out = dir.File("out");
    for (const char* command : {"save", "recover"}) {
        auto result = RunCommand(Cli() + " " + command + " " + ShellQuote(device) + " --to " + ShellQuote(out));
        EXPECT_EQ(result.exitStatus, 1) << result.output;
        EXPECT_NE(result.output.find("is on '" + device + "', the device being recovered"), std::string::npos) << result.output;
        EXPECT_NE(result.output.find("--allow-same-device"), std::string::npos);
        EXPECT_FALSE(fs::exists(out));  // not even the folder was made
    }
    auto exported = RunCommand(Cli() + " export " + ShellQuote(device) + " --node 0/0 --to " + ShellQuote(dir.File("x.xls")));
    EXPECT_EQ(exported.exitStatus, 1);
    EXPECT_NE(exported.output.find("is on the device being recovered"), std::string::npos) << exported.output;
}

TEST_F(SaveSafety, AFileCutAtTheSourceEndIsReportedNotSavedWhole) {
    auto scan = RunCommand(Cli() + " scan --json --with-sectors " + ShellQuote(image.Path()) + " 2>/dev/null");
    ASSERT_EQ(scan.exitStatus, 0) << scan.output;
    const auto node = nlohmann::json::parse(scan.output)["categories"][0]["children"][0];
    ASSERT_EQ(node["name"], "a.xls");
    // The image ends 8 sectors into the workbook, as a copy of the stick's first part does.
    const uint64_t end = (node["firstSector"].get<uint64_t>() + 8) * 512;
    ASSERT_EQ(truncate(image.Path().c_str(), off_t(end)), 0);

    const std::string out = dir.File("out");
    auto result = RunCommand(Cli() + " recover " + ShellQuote(image.Path()) + " --to " + ShellQuote(out));
    EXPECT_EQ(result.exitStatus, 1) << result.output;
    EXPECT_NE(result.output.find("not saved whole: " + out + "/Root folder/a.xls: the source ends inside the file"),
              std::string::npos)
        << result.output;
    const auto saved = test::ReadFileBytes(out + "/Root folder/a.xls");
    ASSERT_EQ(saved.size(), 8u * 512);
    EXPECT_TRUE(std::equal(saved.begin(), saved.end(), a.begin()));
}

}  // namespace
}  // namespace tabulon
