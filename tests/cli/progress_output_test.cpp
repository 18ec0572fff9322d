// The progress of long work on stderr as a user sees it: redrawn in place on a terminal and kept within
// its width, a plain line every few seconds into a file or pipe, nothing with --quiet. A 256 MiB image
// takes the content scan a fraction of a second; the test shortens the intervals to see its lines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/display_width.h"
#include "app/utf_text.h"
#include "support/mtools_image.h"
#include "support/test_environment.h"

namespace tabulon {
namespace {

using test::RunCommand;
using test::ShellQuote;

const std::string kShortInterval = "TABULON_PROGRESS_TEST_DELAY_MS=20 ";

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The log's progress lines: status, percentage, MiB of MiB and the time.
std::vector<std::string> ProgressLogLines(const std::string& output) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = output.substr(start, end - start);
        if (line.rfind("tabulon: Scanning for lost files", 0) == 0 && line.find("%  ") != std::string::npos &&
            line.find(" MiB") != std::string::npos && (EndsWith(line, " elapsed") || EndsWith(line, " left")))
            lines.push_back(line);
    }
    return lines;
}

class ProgressOutput : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!test::MtoolsImage::ToolsAvailable()) return;
        dir = new test::TempDir;
        image = new test::MtoolsImage(dir->File("large.img"));
        ASSERT_TRUE(image->Create(test::MtoolsImage::Format::Of(32, 256 * 1024, 1)));
    }
    static void TearDownTestSuite() {
        delete image;
        delete dir;
    }
    void SetUp() override {
        ASSERT_TRUE(test::MtoolsImage::ToolsAvailable()) << "needs mkfs.fat and mtools (scripts/install-deps.sh)";
    }
    static std::string Scan(const std::string& environment, const std::string& before, const std::string& after) {
        return environment + ShellQuote(test::CliPath()) + " --lang en " + before + " scan " + ShellQuote(image->Path()) + " " + after;
    }
    static test::TempDir* dir;
    static test::MtoolsImage* image;
};

test::TempDir* ProgressOutput::dir = nullptr;
test::MtoolsImage* ProgressOutput::image = nullptr;

TEST_F(ProgressOutput, IntoAPipeAPlainLineEveryIntervalAndNoneForShortWork) {
    const auto logged = RunCommand(Scan(kShortInterval, "", ""));
    ASSERT_EQ(logged.exitStatus, 0) << logged.output;
    EXPECT_GE(ProgressLogLines(logged.output).size(), 2u) << logged.output;
    // No terminal control reaches a log.
    EXPECT_EQ(logged.output.find('\r'), std::string::npos);
    EXPECT_EQ(logged.output.find('\x1b'), std::string::npos);
    EXPECT_NE(logged.output.find("source: "), std::string::npos) << logged.output;

    // At the 5 s interval the scan ends before a line is due.
    const auto quick = RunCommand(Scan("", "", ""));
    ASSERT_EQ(quick.exitStatus, 0) << quick.output;
    EXPECT_EQ(quick.output.find("Scanning"), std::string::npos) << quick.output;
}

TEST_F(ProgressOutput, QuietBeforeOrAfterTheCommandShowsNoProgressButTheSummaryAndErrors) {
    for (const auto& [before, after] : {std::pair {"--quiet", ""}, std::pair {"", "--quiet"}}) {
        SCOPED_TRACE(std::string(before) + after);
        const auto run = RunCommand(Scan(kShortInterval, before, after));
        ASSERT_EQ(run.exitStatus, 0) << run.output;
        EXPECT_EQ(run.output.find("Scanning"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("source: "), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("nothing found: no workbook on the source"), std::string::npos) << run.output;
    }
    const auto missing = RunCommand(ShellQuote(test::CliPath()) + " --lang en scan --quiet " + ShellQuote(dir->File("missing.img")));
    EXPECT_EQ(missing.exitStatus, 1);
    EXPECT_EQ(missing.output, "tabulon: cannot open source '" + dir->File("missing.img") + "' for reading\n");
}

// On a terminal (a pseudo-terminal of `script`, its width set by stty) the line is redrawn in place,
// fits the width in display columns whatever the language, and is cleared before the results print.
TEST_F(ProgressOutput, OnATerminalOneLineRedrawnWithinTheWidthAndClearedAtTheEnd) {
    ASSERT_TRUE(test::HasProgram("script")) << "needs script (util-linux, scripts/install-deps.sh)";
    struct Case {
        const char* language;
        int columns;
        const char* status;  // the start of the status text
    };
    const Case cases[] = {{"en", 100, "Scanning"}, {"en", 40, "Scanning"}, {"zh", 60, "正在扫描"}, {"zh", 30, "正在"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.columns));
        const std::string inner = "stty cols " + std::to_string(c.columns) + "; " + kShortInterval + ShellQuote(test::CliPath()) +
                                  " --lang " + c.language + " scan " + ShellQuote(image->Path());
        const auto run = RunCommand("script -qec " + ShellQuote(inner) + " /dev/null");
        ASSERT_EQ(run.exitStatus, 0) << run.output;
        const std::string redraw = "\r\x1b[K";
        std::vector<std::string> lines;
        size_t at = 0;
        while ((at = run.output.find(redraw, at)) != std::string::npos) {
            at += redraw.size();
            lines.push_back(run.output.substr(at, run.output.find('\r', at) - at));
        }
        ASSERT_GE(lines.size(), 2u) << run.output;  // at least one line drawn and the clearing
        // Earlier steps of the load (the root folder) may show a line of their own first.
        bool scanShown = false;
        for (size_t i = 0; i + 1 < lines.size(); ++i) {
            scanShown |= lines[i].rfind(c.status, 0) == 0 && lines[i].find('%') != std::string::npos;
            EXPECT_LT(DisplayColumns(FromUtf8(lines[i])), size_t(c.columns)) << lines[i];
        }
        EXPECT_TRUE(scanShown) << run.output;
        // The last redraw is the clearing: what follows is the scan's own output.
        EXPECT_EQ(lines.back().find('%'), std::string::npos) << lines.back();
        EXPECT_EQ(lines.back().rfind(c.language == std::string("en") ? "source: " : "数据源：", 0), 0u) << lines.back();
    }
    // A terminal that cannot clear a line gets the plain lines of a log.
    const auto dumb = RunCommand("script -qec " + ShellQuote("TERM=dumb " + Scan(kShortInterval, "", "")) + " /dev/null");
    ASSERT_EQ(dumb.exitStatus, 0) << dumb.output;
    EXPECT_EQ(dumb.output.find('\x1b'), std::string::npos) << dumb.output;
    EXPECT_NE(dumb.output.find("tabulon: Scanning for lost files"), std::string::npos) << dumb.output;
}

}  // namespace
}  // namespace tabulon
